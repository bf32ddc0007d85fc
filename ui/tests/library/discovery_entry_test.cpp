/*
 * Checks how pages of titles are merged into one list, how an entry forms its id and counts as
 * available, and how a query picks entries. The titles come from the shared test data, and library
 * items are attached through TmdbMatches. All of it is plain data, with no widgets or event loop.
 */
#include "library/discovery_entry.h"

#include "discovery_test_data.h"

#include <gtest/gtest.h>

using namespace kestro;

using kestro::testing::tmdbTitle;
using kestro::testing::entryTitles;

TEST(DiscoveryEntry, IdAndAvailability)
{
    DiscoveryEntry entry{tmdbTitle(603, "The Matrix", MediaItemType::series), {}};
    EXPECT_EQ(entry.id(), QStringLiteral("series:603"));
    EXPECT_FALSE(entry.available());
    entry.matches.append(MediaItem{});
    EXPECT_TRUE(entry.available());
}

TEST(DiscoveryEntry, PagesAppendWithOneEntryPerIdAtItsFirstPositionKeepingTheLastEntry)
{
    // Id 2 comes twice within one page: the place of the first and the title of the second are
    // kept.
    QList<DiscoveryEntry> entries = appendDiscoveryPage({}, {tmdbTitle(1, "One"), tmdbTitle(2, "Two"), tmdbTitle(2, "Two again")}, {});
    EXPECT_EQ(entryTitles(entries), (QStringList{"One", "Two again"}));

    MediaItem local;
    local.id = QStringLiteral("m1");
    TmdbMatches matches;
    matches.insert(1, {local});
    // The series with id 1 is another title than the movie with id 1.
    entries = appendDiscoveryPage(entries, {tmdbTitle(3, "Three"), tmdbTitle(1, "One later"), tmdbTitle(1, "Show", MediaItemType::series)},
                                  matches);
    EXPECT_EQ(entryTitles(entries), (QStringList{"One later", "Two again", "Three", "Show"}));
    EXPECT_TRUE(entries.at(0).available());
    EXPECT_FALSE(entries.at(2).available());
}

TEST(DiscoveryEntry, FilterMatchesTitleYearGenresAndLibraryTitles)
{
    TmdbContent noYear = tmdbTitle(1, "Arrival");
    noYear.genres = {QStringLiteral("Drama")};
    TmdbContent dated = tmdbTitle(2, "Heat");
    dated.year = QStringLiteral("1995");
    MediaItem local;
    local.title = QStringLiteral("Heat (FR)");
    const QList<DiscoveryEntry> entries{{noYear, {}}, {dated, {local}}};
    // Blank queries keep both entries. "(fr)" is found through the library title alone, as the
    // TMDB title is just Heat, and its brackets count as plain characters.
    const std::pair<const char *, QStringList> cases[] = {
        {"", {"Arrival", "Heat"}},     {"  ", {"Arrival", "Heat"}}, {" ARR", {"Arrival"}},
        {"drama", {"Arrival"}},        {"1995", {"Heat"}},         {"(fr)", {"Heat"}},
        {"nothing", {}},
    };
    for (const auto &[query, expected] : cases)
        EXPECT_EQ(entryTitles(filterDiscoveryEntries(entries, QString::fromUtf8(query))), expected) << query;
}
