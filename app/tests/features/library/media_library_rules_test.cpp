// The library's rules apart from its views: categories with names that clash with the built-in rows,
// the paging rule, the search documents and filter, and the details page's labels and thresholds.
#include "features/library/application/media_details_rules.h"
#include "features/library/application/media_library_catalog.h"
#include "features/library/domain/media_item_selection.h"

#include "l10n/app_localizations.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kestro {
namespace {

MediaItem item(const QString &id, const QString &category, MediaItemType type = MediaItemType::movie)
{
    MediaItem m;
    m.id = id;
    m.sourceId = id;
    m.type = type;
    m.title = QStringLiteral("Title ") + id;
    m.category = category;
    return m;
}

TEST(LibraryCategoryRows, ProviderCategoriesNamedLikeBuiltInRowsNeverReplaceThem)
{
    const QList<MediaItem> visible = {item(QStringLiteral("1"), QStringLiteral("Drama")),
                                      item(QStringLiteral("2"), QStringLiteral("All")),
                                      item(QStringLiteral("3"), QStringLiteral("Favorites")),
                                      item(QStringLiteral("4"), QStringLiteral("Recently Watched")),
                                      item(QStringLiteral("5"), QStringLiteral("@discovery/trending")),
                                      item(QStringLiteral("6"), QStringLiteral("Action"))};
    MediaCategoryIndex index;
    index.update(visible);
    EXPECT_EQ(index.categories(), (QStringList{QStringLiteral("@discovery/trending"), QStringLiteral("Action"),
                                               QStringLiteral("All"), QStringLiteral("Drama"),
                                               QStringLiteral("Favorites"), QStringLiteral("Recently Watched")}));
    const QList<MediaItem> favorites = {visible[0]};
    const QList<MediaItem> recent = {visible[5], visible[0]};

    const LibraryCategoryRows rows = libraryCategoryRows(visible, index, favorites, recent);
    EXPECT_EQ(rows.keys, (QStringList{QStringLiteral("@discovery/top_rated"), QStringLiteral("@discovery/trending"),
                                      QStringLiteral("@discovery/suggested"), QStringLiteral("Favorites"),
                                      QStringLiteral("Recently Watched"), QStringLiteral("All"),
                                      QStringLiteral("Action"), QStringLiteral("Drama")}));
    EXPECT_EQ(rows.counts.value(QStringLiteral("All")), 6);
    EXPECT_EQ(rows.counts.value(QStringLiteral("Favorites")), 1);
    EXPECT_EQ(rows.counts.value(QStringLiteral("Recently Watched")), 2);
    EXPECT_EQ(rows.groups.value(QStringLiteral("Favorites")).first().id, QStringLiteral("1"));
    EXPECT_EQ(rows.groups.value(QStringLiteral("Recently Watched")).first().id, QStringLiteral("6"));

    // Without recent items there is no "Recently Watched" row, and a provider one does not stand in.
    const LibraryCategoryRows none = libraryCategoryRows(visible, index, {}, {});
    EXPECT_FALSE(none.keys.contains(QStringLiteral("Recently Watched")));
    EXPECT_FALSE(none.groups.contains(QStringLiteral("Recently Watched")));
    EXPECT_EQ(none.counts.value(QStringLiteral("Favorites")), 0);
}

TEST(MediaCategoryIndex, GroupsKeepCatalogueOrderAndAreMadeOncePerList)
{
    const QList<MediaItem> items = {item(QStringLiteral("1"), QStringLiteral("Drama")),
                                    item(QStringLiteral("2"), QStringLiteral("Action")),
                                    item(QStringLiteral("3"), QStringLiteral("Drama")),
                                    item(QStringLiteral("4"), QStringLiteral("Drama"))};
    MediaCategoryIndex index;
    index.update(items);
    EXPECT_EQ(index.count(QStringLiteral("Drama")), 3);
    EXPECT_EQ(index.count(QStringLiteral("Kids")), 0);
    EXPECT_FALSE(index.contains(QStringLiteral("Kids")));
    EXPECT_TRUE(index.group(QStringLiteral("Kids")).isEmpty());
    QStringList ids;
    for (const MediaItem &m : index.group(QStringLiteral("Drama")))
        ids.append(m.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4")}));
    // The same group object until another list comes, which regroups.
    const QList<MediaItem> drama = index.group(QStringLiteral("Drama"));
    EXPECT_TRUE(drama.isSharedWith(index.group(QStringLiteral("Drama"))));
    index.update(QList<MediaItem>(items.mid(0, 2)));
    EXPECT_EQ(index.count(QStringLiteral("Drama")), 1);
    EXPECT_EQ(index.group(QStringLiteral("Drama")).size(), 1);

    // A category that holds the whole catalogue is the catalogue list itself.
    const QList<MediaItem> one = {item(QStringLiteral("5"), QStringLiteral("Kids")), item(QStringLiteral("6"), QStringLiteral("Kids"))};
    index.update(one);
    EXPECT_TRUE(index.group(QStringLiteral("Kids")).isSharedWith(one));
}

TEST(LibraryCategoryRows, CategorySearchKeepsTheDiscoveryLists)
{
    const QStringList keys = {QStringLiteral("@discovery/top_rated"), QStringLiteral("Favorites"), QStringLiteral("All"),
                              QStringLiteral("Kids"), QStringLiteral("Docs")};
    auto label = [](const QString &key) { return key; };
    EXPECT_EQ(filterLibraryCategories(keys, QStringLiteral("  KID "), label),
              (QStringList{QStringLiteral("@discovery/top_rated"), QStringLiteral("Kids")}));
    EXPECT_EQ(filterLibraryCategories(keys, QStringLiteral("   "), label), keys);
}

TEST(LibraryRecents, KeepTheSectionsVisibleItemsInRecentOrder)
{
    MediaItem stale = item(QStringLiteral("1"), QStringLiteral("Drama"));
    stale.title = QStringLiteral("Old title");
    MediaItem fresh = stale;
    fresh.title = QStringLiteral("New title");
    const QList<MediaItem> recent = {item(QStringLiteral("9"), QStringLiteral("Kids")), stale,
                                     item(QStringLiteral("2"), QStringLiteral("Drama"), MediaItemType::series),
                                     item(QStringLiteral("3"), QStringLiteral("Gone"))};
    const QList<MediaItem> visible = {item(QStringLiteral("7"), QStringLiteral("Drama")), fresh};
    const QList<MediaItem> kept = recentMediaForSection(recent, MediaItemType::movie, visible, {QStringLiteral("Kids")});
    ASSERT_EQ(kept.size(), 2) << "hidden and other types go, items no longer listed stay";
    EXPECT_EQ(kept[0].title, QStringLiteral("New title"));
    EXPECT_EQ(kept[1].id, QStringLiteral("3"));
}

TEST(LibrarySearch, DocumentsCarryEveryFieldAndTheFilterTrimsAndFolds)
{
    MediaItem a = item(QStringLiteral("a"), QStringLiteral("Drama"));
    a.title = QStringLiteral("The Lighthouse");
    a.year = QStringLiteral("2019");
    a.rating = QStringLiteral("7.5");
    a.plot = QStringLiteral("Two keepers on an island");
    MediaItem b = item(QStringLiteral("b"), QStringLiteral("Comedy"));
    const QList<MediaSearchDocument> docs = buildMediaDocuments({a, b});
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].searchText, QStringLiteral("the lighthouse drama 2019 7.5 two keepers on an island"));
    EXPECT_EQ(docs[1].searchText, QStringLiteral("title b comedy   "));

    const struct {
        std::optional<QString> query;
        std::optional<QString> category;
        QStringList ids;
    } cases[] = {
        {QStringLiteral("  KEEPERS "), std::nullopt, {QStringLiteral("a")}},
        {QStringLiteral("2019"), QStringLiteral("All"), {QStringLiteral("a")}},
        {std::nullopt, QStringLiteral("Comedy"), {QStringLiteral("b")}},
        {QStringLiteral("title"), QStringLiteral("Drama"), {}},
        {QString(), std::nullopt, {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filterMediaIds({c.query, c.category, docs}), c.ids) << c.query.value_or(QStringLiteral("<none>")).toStdString();
}

// The background filter gives places in the list its documents were made from; a document whose item
// is not at its place (the list changed under it) picks nothing.
TEST(LibrarySearch, FilterGivesThePlacesOfTheMatchingItems)
{
    QList<MediaItem> items;
    for (const char *title : {"Night River", "Echo", "River Echo", "Orbit"}) {
        MediaItem media = item(QString::fromLatin1(title).toLower().replace(u' ', u'-'), QStringLiteral("Drama"));
        media.title = QString::fromLatin1(title);
        items.append(media);
    }
    MediaSearchRequest request;
    request.query = QStringLiteral(" ECHO");
    request.items = buildMediaDocuments(items);
    EXPECT_EQ(filterMediaPlaces(request, items), (QList<qsizetype>{1, 2}));
    const MediaItemSelection results(items, filterMediaPlaces(request, items));
    EXPECT_EQ(results.at(1).title, QStringLiteral("River Echo"));

    QList<MediaItem> changed = items;
    changed[1].id = QStringLiteral("other");
    changed.removeLast();
    request.query = QStringLiteral("o");
    EXPECT_EQ(filterMediaPlaces(request, items), (QList<qsizetype>{1, 2, 3}));
    EXPECT_EQ(filterMediaPlaces(request, changed), (QList<qsizetype>{2}));
}

TEST(LibraryPaging, GrowsByAPageOnlyNearTheEndAndBelowTheCount)
{
    const struct {
        double below;
        int limit;
        int count;
        int next;
    } cases[] = {
        {0, 36, 100, 72},      // at the end
        {900, 36, 100, 72},    // exactly the paging distance
        {900.5, 36, 100, 36},  // farther away
        {0, 72, 100, 108},     // the last page may overshoot the count
        {0, 108, 100, 108},    // everything shown
        {0, 36, 36, 36},
        {0, 36, 0, 36},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nextVisibleLimit(c.below, c.limit, c.count), c.next) << c.below << " " << c.limit << " " << c.count;
}

TEST(MediaDetailsRules, ResumeThresholdAndLabel)
{
    const struct {
        std::int64_t position;
        bool completed;
        bool resumable;
        const char *label;
    } cases[] = {
        {14999, false, false, "Resume 0:14"},
        {15000, false, true, "Resume 0:15"},
        {15000, true, false, "Resume 0:15"},
        {2 * 3600 * 1000, true, false, "Resume 120:00"},
        {(62 * 60 + 5) * 1000, false, true, "Resume 62:05"},
        {(95 * 60 + 7) * 1000 + 999, false, true, "Resume 95:07"},
    };
    for (const auto &c : cases) {
        const PlaybackProgress progress{QStringLiteral("m1"), c.position, 3 * 3600 * 1000, 0, c.completed};
        EXPECT_EQ(isResumable(progress), c.resumable) << c.position;
        EXPECT_EQ(resumeLabel(QStringLiteral("Resume"), c.position), QString::fromLatin1(c.label));
    }
    EXPECT_FALSE(isResumable(std::nullopt));
}

TEST(MediaDetailsRules, TrailerAddressesThatMayOpen)
{
    const struct {
        const char *address;
        bool allowed;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abc", true},
        {"http://trailers.example/t.mp4", true},
        {"  HTTPS://Trailers.Example/x  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"kestro-app://open", false},
        {"https:///no-host", false},
        {"https://user:secret@trailers.example/x", false},
        {"https://user@trailers.example/x", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isTrailerAddressAllowed(QString::fromUtf8(c.address)), c.allowed) << c.address;
}

TEST(MediaDetailsRules, SeasonAndEpisodeLabels)
{
    EXPECT_EQ(seasonNumber(QStringLiteral("S02 - 2019")), std::optional<int>(2));
    EXPECT_EQ(seasonNumber(QStringLiteral("Specials")), std::nullopt);
    EXPECT_EQ(episodeWord(u"fr"), QStringLiteral("Épisode"));
    EXPECT_EQ(episodeWord(u"ar"), QStringLiteral("الحلقة"));
    EXPECT_EQ(episodeWord(u"de"), QStringLiteral("Episode"));

    MediaSeason season;
    season.name = QStringLiteral("Season 2");
    MediaEpisode numbered;
    numbered.id = QStringLiteral("e7");
    numbered.episode = 7;
    MediaEpisode plain;
    plain.id = QStringLiteral("e8");
    season.episodes = {numbered, plain};
    QWidget english;
    AppLocalizationScope::install(&english, AppLanguage::en);
    QWidget french;
    AppLocalizationScope::install(&french, AppLanguage::fr);
    EXPECT_EQ(episodeLabel(AppLocalizations::of(&english), season, 0), QStringLiteral("Season 2 · Episode 7"));
    EXPECT_EQ(episodeLabel(AppLocalizations::of(&french), season, 1), QStringLiteral("Saison 2 · Épisode 2"));
    MediaSeason specials;
    specials.name = QStringLiteral("Specials");
    specials.episodes = {plain};
    EXPECT_EQ(episodeLabel(AppLocalizations::of(&french), specials, 0), QStringLiteral("Specials · Épisode 1"));
}

} // namespace
} // namespace kestro
