/*
 * Checks how catalog items and discovery entries are ordered for each sort key, and how sort
 * labels and counts are written. Small builders make the entries and the ids() overloads reduce a
 * result to its id order, so expectations are short lists of ids. Besides the order, the tests
 * compare data pointers and sharing, because playlist order is expected to hand back the same data
 * and sorted selections to refer to the original list instead of copying items.
 */
#include "library/catalog_sort.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Rating and year are optional text, as opposed to the numeric rating in entry(), so a case can
// pass values that do not parse as well as leave them out.
MediaItem item(const char *id, const char *title, std::optional<QString> rating, std::optional<QString> year = {})
{
    MediaItem media;
    media.id = QString::fromLatin1(id);
    media.title = QString::fromLatin1(title);
    media.rating = std::move(rating);
    media.year = std::move(year);
    return media;
}

QStringList ids(const QList<MediaItem> &items)
{
    QStringList out;
    for (const MediaItem &media : items)
        out.append(media.id);
    return out;
}

DiscoveryEntry entry(qint64 id, const char *title, std::optional<double> rating, std::optional<QString> year = {})
{
    TmdbContent content;
    content.id = id;
    content.title = QString::fromLatin1(title);
    content.rating = rating;
    content.year = std::move(year);
    return DiscoveryEntry{content, {}};
}

QStringList ids(const QList<DiscoveryEntry> &entries)
{
    QStringList out;
    // The expected ids carry a "movie:" prefix because they come from the entry's own id(), not
    // from the bare number given to entry().
    for (const DiscoveryEntry &e : entries)
        out.append(e.id());
    return out;
}

} // namespace

TEST(SortedCatalog, OrdersByEachKeyWithIdTieBreakAndUnreadableKeysLast)
{
    // The input is out of id order on purpose: "e" precedes "a" with the same rating of 8, so a
    // sort that merely kept input order for ties would fail.
    const QList<MediaItem> items{
        item("e", "delta", QStringLiteral("8")),       item("b", "Alpha", QStringLiteral("8,5"), QStringLiteral("1999")),
        item("d", "charlie", std::nullopt, QStringLiteral("soon")), item("a", "bravo", QStringLiteral("8"), QStringLiteral("2010")),
        item("c", "alpha", QStringLiteral("nan"), QStringLiteral("inf")), item("f", "Echo", QStringLiteral("inf"), QStringLiteral("2010")),
    };
    struct Case {
        CatalogSort sort;
        QStringList expected;
    };
    const Case cases[] = {
        {CatalogSort::title, {"b", "c", "a", "d", "e", "f"}},
        {CatalogSort::rating, {"b", "a", "e", "c", "d", "f"}},
        {CatalogSort::year, {"a", "f", "b", "c", "d", "e"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(sortedCatalog(items, c.sort)), c.expected) << static_cast<int>(c.sort);
}

TEST(SortedCatalog, PlaylistOrderReturnsTheSameListData)
{
    const QList<MediaItem> items{item("b", "b", std::nullopt), item("a", "a", std::nullopt)};
    const QList<MediaItem> sorted = sortedCatalog(items, CatalogSort::playlist);
    // constData() does not detach a QList, so equal pointers show that the returned list shares
    // its buffer with the input.
    EXPECT_EQ(sorted.constData(), items.constData());
    EXPECT_NE(sortedCatalog(items, CatalogSort::title).constData(), items.constData());
}

// A picked part of a list sorts as the same items copied out would, into places of the list it was
// picked from; playlist order keeps the picks as they are.
TEST(SortedCatalog, PickedItemsSortIntoPlacesOfTheirList)
{
    const QList<MediaItem> all{
        item("e", "delta", QStringLiteral("8")),       item("b", "Alpha", QStringLiteral("8,5"), QStringLiteral("1999")),
        item("d", "charlie", std::nullopt, QStringLiteral("soon")), item("a", "bravo", QStringLiteral("8"), QStringLiteral("2010")),
        item("c", "alpha", QStringLiteral("nan"), QStringLiteral("inf")), item("f", "Echo", QStringLiteral("inf"), QStringLiteral("2010")),
    };
    // The numbers are positions in all, in the order picked: 5, 3, 0, 1 give f, a, e, b.
    const MediaItemSelection picked(all, {5, 3, 0, 1});
    ASSERT_EQ(ids(picked.toList()), (QStringList{"f", "a", "e", "b"}));
    for (const CatalogSort sort : catalogSorts) {
        const MediaItemSelection sorted = sortedCatalog(picked, sort);
        // Sorting rearranges the picks and leaves the items in place, so the result still shares
        // the full list. By title, the picks become b, a, e, f.
        EXPECT_TRUE(sorted.items().isSharedWith(all)) << static_cast<int>(sort);
        EXPECT_EQ(ids(sorted.toList()), ids(sortedCatalog(picked.toList(), sort))) << static_cast<int>(sort);
    }
    EXPECT_TRUE(sortedCatalog(picked, CatalogSort::playlist).isSharedWith(picked));
    EXPECT_FALSE(sortedCatalog(picked, CatalogSort::title).isSharedWith(picked));
    // The whole list picks every item in its order, without a copy.
    const MediaItemSelection whole(all);
    // Equal pointers show that toList() returned the original buffer and did not build a new list.
    EXPECT_EQ(whole.toList().constData(), all.constData());
    EXPECT_EQ(ids(sortedCatalog(whole, CatalogSort::title).first(3)), (QStringList{"b", "c", "a"}));
}

TEST(SortedDiscovery, OrdersByTmdbValuesWithIdTieBreak)
{
    const double nan = std::nan("");
    const QList<DiscoveryEntry> entries{
        entry(30, "Zeta", 7.0, QStringLiteral("2001")), entry(4, "alpha", nan, QStringLiteral("x")),
        entry(12, "Beta", 7.0, std::nullopt),          entry(5, "gamma", 9.1, QStringLiteral("2020")),
    };
    // Ignoring case puts "alpha" before "Beta"; a plain code point comparison would put the
    // capitals first.
    EXPECT_EQ(ids(sortedDiscovery(entries, CatalogSort::title)),
              (QStringList{"movie:4", "movie:12", "movie:5", "movie:30"}));
    // The two 7.0 ratings fall back to the id, and NaN sorts last, although it compares as neither
    // less than nor greater than a number.
    EXPECT_EQ(ids(sortedDiscovery(entries, CatalogSort::rating)),
              (QStringList{"movie:5", "movie:12", "movie:30", "movie:4"}));
    // A missing year and "x" both count as unreadable, so 12 and 4 tie. The tie is broken on the
    // id as text, where "movie:12" precedes "movie:4"; a numeric comparison would reverse them.
    EXPECT_EQ(ids(sortedDiscovery(entries, CatalogSort::year)),
              (QStringList{"movie:5", "movie:30", "movie:12", "movie:4"}));
    EXPECT_EQ(sortedDiscovery(entries, CatalogSort::playlist).constData(), entries.constData());
}

TEST(CatalogSortLabel, FollowsTheLanguageWithEnglishForOthers)
{
    // The label holds an en dash, written as an escape, so a plain hyphen would not match.
    EXPECT_EQ(catalogSortLabel(u"en", CatalogSort::title), QString::fromUtf16(u"Title A\u2013Z"));
    EXPECT_EQ(catalogSortLabel(u"fr", CatalogSort::year), QStringLiteral("Année"));
    EXPECT_EQ(catalogSortLabel(u"es", CatalogSort::rating), QStringLiteral("Valoración"));
    EXPECT_EQ(catalogSortLabel(u"ar", CatalogSort::playlist), QStringLiteral("ترتيب القائمة"));
    // German has no label of its own here, so the English text is expected.
    EXPECT_EQ(catalogSortLabel(u"de", CatalogSort::playlist), QStringLiteral("Playlist order"));
}

TEST(FormatCatalogCount, GroupsThousands)
{
    // 999 and 1000 sit on either side of the first separator, and 100000 checks that a full
    // leading group gets no comma in front.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {12345, "12,345"}, {1234567, "1,234,567"}, {100000, "100,000"},
    };
    for (const auto &[count, text] : cases)
        EXPECT_EQ(formatCatalogCount(count), QString::fromLatin1(text)) << count;
}
