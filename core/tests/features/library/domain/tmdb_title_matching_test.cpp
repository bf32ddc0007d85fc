/*
 * Checks how TMDB entries are paired with items of the local catalog by title. Titles are first
 * normalised, then expanded into variants, and two matchers build on this: discovery compares
 * titles and years, suggestions also accept a title contained in another. Both prefer a TMDB id
 * stored on the local item and return local items keyed by the remote id. Small builders make the
 * local and remote records, and results are compared as lists of ids, so their order counts too.
 */
#include "features/library/domain/tmdb_title_matching.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(TmdbTitleMatching, NormalizesCatalogTitles)
{
    // Language prefixes, bracketed parts and quality words go, dots and underscores become spaces,
    // and the rest is lowercased. A bare "1999" or "1080p" stays, whereas "(1999)" is removed.
    // Quality words count as whole words, so "Hdtv" survives. "FR-CA" goes as a prefix, but
    // "FR-HD" leaves a hyphen behind. A title made of tags alone ends up empty, which the matchers
    // have to handle.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("EN - The.Matrix.1999.1080p [Multi] (1999) HD"), QStringLiteral("the matrix 1999 1080p")},
        {QStringLiteral("FR-CA - Amélie"), QStringLiteral("amélie")},
        {QStringLiteral("FR-HD - Amélie"), QStringLiteral("- amélie")},
        {QStringLiteral("Se7en"), QStringLiteral("se7en")},
        {QStringLiteral("Dune_Part_Two (2024) 4K HDR x265"), QStringLiteral("dune part two")},
        {QStringLiteral("The Shining (1980)"), QStringLiteral("the shining")},
        {QStringLiteral("Mad\u00a0Max   Fury Road"), QStringLiteral("mad max fury road")},
        {QStringLiteral("Hdtv Show"), QStringLiteral("hdtv show")},
        {QStringLiteral("[4K] (2020)"), QString()},
    };
    for (const auto &[title, expected] : cases)
        EXPECT_EQ(normalizeContentTitle(title), expected) << title.toStdString();
}

TEST(TmdbTitleMatching, TitleVariants)
{
    // The order runs from the full title to the shortest: as given, cut at the colon, without the
    // leading article, then both. Variants that come out equal are listed once, so "alien" gives
    // one. An empty title still gives one empty variant, not an empty list.
    EXPECT_EQ(contentTitleVariants(QStringLiteral("the lord of the rings: the two towers")),
              (QStringList{QStringLiteral("the lord of the rings: the two towers"),
                           QStringLiteral("the lord of the rings"), QStringLiteral("lord of the rings: the two towers"),
                           QStringLiteral("lord of the rings")}));
    EXPECT_EQ(contentTitleVariants(QStringLiteral("alien")), QStringList{QStringLiteral("alien")});
    EXPECT_EQ(contentTitleVariants(QString()), QStringList{QString()});
}

namespace {

MediaItem local(const char *id, MediaItemType type, const char *title, std::optional<QString> year = {},
                std::optional<QString> tmdbId = {})
{
    return MediaItem{.id = QLatin1String(id), .sourceId = QLatin1String(id), .type = type,
                     .title = QString::fromUtf8(title), .year = std::move(year), .tmdbId = std::move(tmdbId)};
}

TmdbContent remote(qint64 id, MediaItemType type, const char *title, std::optional<QString> year = {},
                   std::optional<QString> originalTitle = {})
{
    return TmdbContent{.id = id, .type = type, .title = QString::fromUtf8(title), .originalTitle = std::move(originalTitle),
                       .year = std::move(year)};
}

// Keeps the order of the matches, so the comparisons below also fix the order in which local items
// are returned.
QStringList ids(const QList<MediaItem> &items)
{
    QStringList list;
    for (const MediaItem &item : items)
        list.append(item.id);
    return list;
}

constexpr auto movie = MediaItemType::movie;
constexpr auto series = MediaItemType::series;

} // namespace

TEST(TmdbTitleMatching, DiscoveryMatchesByIdThenTitleAndYear)
{
    // The items differ in one respect at a time: stored id, year, missing year, foreign id, type,
    // and a title that normalises to nothing.
    const QList<MediaItem> library{
        local("byId", movie, "Something Else", std::nullopt, QStringLiteral("603")),
        local("m99", movie, "EN - The Matrix", QStringLiteral("1999")),
        local("mNoYear", movie, "The.Matrix"),
        local("mTagged", movie, "The Matrix", std::nullopt, QStringLiteral("777")),
        local("sMatrix", series, "The Matrix", QStringLiteral("1999")),
        local("orig", movie, "Le Fabuleux Destin", QStringLiteral("2001")),
        local("blank", movie, "[4K]"),
    };
    const TmdbMatches matches = matchTmdbDiscovery(
        library, {remote(603, movie, "The Matrix"), remote(604, movie, "The Matrix", QStringLiteral("1999")),
                  remote(605, movie, "The Matrix", QStringLiteral("2003")),
                  remote(606, movie, "Amelie", QStringLiteral("2001"), QStringLiteral("Le Fabuleux Destin")),
                  remote(607, movie, "(1999)"), remote(608, series, "Nothing")});
    // The id match shuts out title matches: "mNoYear" has the same title as 603 but isn't listed.
    EXPECT_EQ(ids(matches.value(603)), QStringList{QStringLiteral("byId")});
    // A missing local year fits any remote year, so "mNoYear" joins "m99". "mTagged" has the right
    // title but carries the id 777, and "sMatrix" is a series, so both stay out.
    EXPECT_EQ(ids(matches.value(604)), (QStringList{QStringLiteral("m99"), QStringLiteral("mNoYear")}));
    // "m99" drops out because 1999 and 2003 differ.
    EXPECT_EQ(ids(matches.value(605)), QStringList{QStringLiteral("mNoYear")});
    // Found through the original title, as "Amelie" itself is nowhere in the library.
    EXPECT_EQ(ids(matches.value(606)), QStringList{QStringLiteral("orig")});
    // A TMDB title with nothing left after normalising matches nothing, not every untitled item.
    ASSERT_TRUE(matches.contains(607));
    EXPECT_TRUE(matches.value(607).isEmpty());
    // value() gives an empty list for a missing key too, so contains() has to show that discovery
    // keeps an entry for a title without matches.
    ASSERT_TRUE(matches.contains(608));
    EXPECT_TRUE(matches.value(608).isEmpty());
}

TEST(TmdbTitleMatching, SuggestionsMatchByIdVariantsAndSubstrings)
{
    const QList<MediaItem> library{
        local("alien4", movie, "Alien Resurrection"),
        local("alienS", series, "Alien Worlds"),
        local("tagged", movie, "Unrelated Title", std::nullopt, QStringLiteral("348")),
        local("aliens", movie, "Aliens"),
        local("lotr", movie, "The Lord of the Rings: The Two Towers"),
        local("untitled", movie, "[Multi]"),
    };
    const TmdbMatches matches = matchTmdbSuggestions(
        library, {remote(1, movie, "Alien"), remote(348, movie, "Alien"), remote(2, movie, "Lord of the Rings"),
                  remote(3, movie, "Nothing Here"), remote(4, movie, "[HD]"), remote(5, series, "Alien")});
    // "alien" is contained in "alien resurrection" and "aliens". The series is left out by type,
    // and "[Multi]" normalises to nothing and must not match either.
    EXPECT_EQ(ids(matches.value(1)), (QStringList{QStringLiteral("alien4"), QStringLiteral("aliens")}));
    EXPECT_EQ(ids(matches.value(348)), QStringList{QStringLiteral("tagged")});
    // The remote title lacks the article and the part after the colon; the variants of the local
    // title bridge that.
    EXPECT_EQ(ids(matches.value(2)), QStringList{QStringLiteral("lotr")});
    // Unlike discovery, suggestions leave out the key when nothing matches.
    EXPECT_FALSE(matches.contains(3));
    // Every title contains the empty text; an empty TMDB title must not pull in the whole catalog.
    EXPECT_FALSE(matches.contains(4));
    EXPECT_EQ(ids(matches.value(5)), QStringList{QStringLiteral("alienS")});
}
