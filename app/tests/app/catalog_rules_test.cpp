// The grouping, favourites merge and playback header rules of the composition root.
#include "app/catalog_download_state.h"
#include "app/catalog_rules.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// The one id fills the first three constructor arguments and the stream address, so a test can
// tell channels apart by id alone. Leaving out sortOrder passes an empty optional, which is
// different from passing 0: "6" below has an explicit 0.
Channel channel(const QString &id, const QString &name, const QString &group, std::optional<int> sortOrder = {})
{
    return Channel(id, id, id, name, QStringLiteral("http://h/%1.ts").arg(id), group, std::nullopt, sortOrder,
                   std::nullopt);
}

// Sets only the identity, type, title and a fixed category. The artwork, plot, year and TMDB id
// stay at their defaults, so a merge test sets exactly the fields whose origin it checks.
MediaItem media(const QString &id, MediaItemType type, const QString &title)
{
    MediaItem item;
    item.id = id;
    item.sourceId = id;
    item.type = type;
    item.title = title;
    item.category = QStringLiteral("C");
    return item;
}

// Keeps the list order, so one comparison checks both which channels are there and how they are
// sorted.
QStringList ids(const QList<Channel> &channels)
{
    QStringList out;
    for (const Channel &c : channels)
        out.append(c.id);
    return out;
}

TEST(GroupChannels, GroupsComeInCodeUnitOrderAndChannelsBySortOrderThenName)
{
    // "4" carries 1048576 explicitly, the same value a missing order counts as, so it ties with
    // "1" and "5" instead of sorting after them. "3" has the last name of its group but still
    // comes first through its order 2.
    const QList<Channel> list = {
        channel("1", "b", "news"), channel("2", "a", "News"), channel("3", "z", "news", 2),
        channel("4", "c", "news", 1048576), channel("5", "a", "news"), channel("6", "x", "Sport", 0),
    };
    const GroupedChannels groups = groupChannels(list);
    EXPECT_EQ(groups.keys(), (QStringList{"News", "Sport", "news"})) << "upper case sorts first; no case folding";
    // "3" has an order; "1", "4" and "5" count as 1048576 and then go by name ("a" < "b" < "c").
    EXPECT_EQ(ids(groups.value("news")), (QStringList{"3", "5", "1", "4"}));
    EXPECT_TRUE(groupChannels({}).isEmpty());
}

TEST(FavoriteChannels, StoredRecordsAreReplacedByCatalogChannelsInFavouriteOrder)
{
    // Each id covers one case: "b" is only in the catalogue, "gone" is in neither list, "a" is in
    // both and "c" is only stored. "x" is available but not a favourite, so it must not appear.
    const FavoriteIds favorites(QStringList{"b", "gone", "a", "c"});
    const QList<Channel> persisted = {channel("a", "A stored", "G"), channel("c", "C stored", "G")};
    const QList<Channel> available = {channel("a", "A live", "G"), channel("b", "B live", "G"),
                                      channel("x", "not a favourite", "G")};
    // Both lists have the same type, so swapping them would still compile. The catalogue comes
    // before the stored records here, while mergeFavoriteMedia takes the stored records first.
    const QList<Channel> merged = mergeFavoriteChannels(favorites, available, persisted);
    EXPECT_EQ(ids(merged), (QStringList{"b", "a", "c"})) << "an id found nowhere is left out";
    EXPECT_EQ(merged[1].name, QStringLiteral("A live"));
    EXPECT_EQ(merged[2].name, QStringLiteral("C stored"));
    // The favourite ids alone decide membership: with none of them, stored records and catalogue
    // channels add nothing.
    EXPECT_TRUE(mergeFavoriteChannels(FavoriteIds(), available, persisted).isEmpty());
}

TEST(FavoriteMedia, CatalogIdentityAndStoredArtworkMergeAndOnlyTheAskedTypeStays)
{
    // The two "m1" records overlap on title and poster, while the plot and TMDB id exist only here
    // and the backdrop and year only in the catalogue record. Each merged field therefore shows
    // which side it was taken from.
    MediaItem stored = media("m1", MediaItemType::movie, "Old title");
    stored.posterUrl = QStringLiteral("http://stored/poster.jpg");
    stored.plot = QStringLiteral("stored plot");
    stored.tmdbId = QStringLiteral("11");
    MediaItem catalog = media("m1", MediaItemType::movie, "New title");
    catalog.posterUrl = QStringLiteral("http://catalog/poster.jpg");
    catalog.backdropUrl = QStringLiteral("http://catalog/backdrop.jpg");
    catalog.year = QStringLiteral("2020");
    MediaItem storedOnly = media("m2", MediaItemType::movie, "Only stored");
    MediaItem catalogOnly = media("m3", MediaItemType::movie, "Only catalog");
    catalogOnly.tmdbId = QStringLiteral("33");
    MediaItem series = media("s1", MediaItemType::series, "A series");

    // For movies, "s1" drops out by its type and "m4" because no record has it. What remains keeps
    // the favourite order: "m3", "m1", "m2".
    const FavoriteIds favorites(QStringList{"m3", "s1", "m1", "m2", "m4"});
    const QList<MediaItem> movies =
        mergeFavoriteMedia(MediaItemType::movie, favorites, {stored, storedOnly, series}, {catalog, catalogOnly});
    // An assertion rather than an expectation, because the lines below index the list and must not
    // run on a shorter one.
    ASSERT_EQ(movies.size(), 3);
    EXPECT_EQ(movies[0].id, QStringLiteral("m3"));
    EXPECT_EQ(movies[0].tmdbId, std::optional<QString>(QStringLiteral("33")));
    const MediaItem &merged = movies[1];
    EXPECT_EQ(merged.title, QStringLiteral("New title"));
    EXPECT_EQ(merged.posterUrl, stored.posterUrl) << "the stored artwork wins where it has some";
    EXPECT_EQ(merged.backdropUrl, catalog.backdropUrl);
    EXPECT_EQ(merged.year, catalog.year);
    EXPECT_EQ(merged.plot, stored.plot);
    EXPECT_EQ(merged.tmdbId, stored.tmdbId) << "the catalogue has no TMDB id here";
    EXPECT_EQ(movies[2].title, QStringLiteral("Only stored"));

    // With an id on both sides, the catalogue's 22 replaces the stored 11. This is the opposite of
    // the poster rule above, where the stored value wins.
    catalog.tmdbId = QStringLiteral("22");
    EXPECT_EQ(mergeFavoriteMedia(MediaItemType::movie, favorites, {stored}, {catalog})[0].tmdbId,
              std::optional<QString>(QStringLiteral("22")));
    // The catalogue is empty here, so the series comes from its stored record alone, and the
    // stored movie is filtered out although it is a favourite too.
    const QList<MediaItem> seriesList = mergeFavoriteMedia(MediaItemType::series, favorites, {stored, series}, {});
    ASSERT_EQ(seriesList.size(), 1);
    EXPECT_EQ(seriesList[0].id, QStringLiteral("s1"));
}

TEST(FavoriteIds, KeepAddedOrderAcrossTogglesAndReloads)
{
    FavoriteIds set;
    // Each call returns a new set, so the result has to be assigned back. Adding "a" a second time
    // keeps its first position, and removing "b" closes the gap: a, b, c becomes a, c.
    set = set.with("a").with("b").with("a").with("c").without("b");
    EXPECT_EQ(set.ordered(), (QStringList{"a", "c"}));
    EXPECT_TRUE(set.contains("c"));
    EXPECT_FALSE(set.contains("b"));
    // The store lists records newest first; ids without a record follow in a stable order.
    EXPECT_EQ(favoriteIdsInAddedOrder({"a", "b", "c", "z", "y"}, {"c", "a", "b", "deleted"}).ordered(),
              (QStringList{"b", "a", "c", "y", "z"}));
}

TEST(PlaybackHeaders, BuiltInAgentAndTrimmedOptionalHeaders)
{
    const QString builtIn = QString::fromLatin1(kBuiltInUserAgent);
    EXPECT_EQ(playbackHeadersFor(std::nullopt),
              (PlaybackHeaders{{"Accept", "*/*"}, {"Connection", "keep-alive"}, {"User-Agent", builtIn}}));

    // One profile is reused for the cases. The loop assigns all three optional fields each time,
    // so no value carries over from the case before.
    SourceProfile profile;
    profile.id = QStringLiteral("p");
    struct Case {
        std::optional<QString> agent, referer, origin;
        PlaybackHeaders expected;
    };
    // The first case has only blank text: the agent falls back to the built-in one and the Referer
    // header is left out instead of being sent empty. The second has surrounding spaces, which are
    // trimmed: " VLC/3 " becomes "VLC/3".
    const QList<Case> cases = {
        {QStringLiteral("  "), QStringLiteral(" "), std::nullopt,
         {{"Accept", "*/*"}, {"Connection", "keep-alive"}, {"User-Agent", builtIn}}},
        {QStringLiteral(" VLC/3 "), QStringLiteral(" http://r/ "), QStringLiteral("http://o"),
         {{"Accept", "*/*"}, {"Connection", "keep-alive"}, {"User-Agent", "VLC/3"}, {"Referer", "http://r/"},
          {"Origin", "http://o"}}},
    };
    for (const Case &c : cases) {
        profile.userAgent = c.agent;
        profile.referer = c.referer;
        profile.origin = c.origin;
        EXPECT_EQ(playbackHeadersFor(profile), c.expected);
    }
}

TEST(CatalogDownloadStates, EachChangeGivesANewMapAndCountsPickTheirPhase)
{
    using namespace catalog_download;
    // A section without an entry reads as the default state, so an empty map is a valid start and
    // needs no filling.
    CatalogDownloadStates states;
    EXPECT_EQ(stateFor(states, HomeCatalogSection::movies), CatalogDownloadUiState{});
    // The map is an implicitly shared container, so isSharedWith shows whether the change
    // detached. A still shared result would mean that nothing was written.
    const CatalogDownloadStates downloading = withDownloading(states, HomeCatalogSection::movies, QString());
    EXPECT_FALSE(downloading.isSharedWith(states));
    EXPECT_EQ(stateFor(downloading, HomeCatalogSection::movies).phase, CatalogDownloadPhase::downloading);
    // The sections come back as plain integers, and movies has the value 1.
    EXPECT_EQ(downloadingSections(downloading), QList<int>{1});

    // The last argument is the number of items received and picks the phase: 3 gives ready, while
    // 0 below gives empty with a message of its own.
    const auto ready = withReady(downloading, HomeCatalogSection::movies, 3);
    EXPECT_EQ(stateFor(ready, HomeCatalogSection::movies),
              (CatalogDownloadUiState{CatalogDownloadPhase::ready, "Download finished. Open this section now."}));
    const auto empty = withReady(ready, HomeCatalogSection::series, 0);
    EXPECT_EQ(stateFor(empty, HomeCatalogSection::series),
              (CatalogDownloadUiState{CatalogDownloadPhase::empty, "Download finished, but no content was returned."}));
    EXPECT_EQ(stateFor(empty, HomeCatalogSection::movies).phase, CatalogDownloadPhase::ready);
    // A null QString compares equal to an empty one, so the expected state can spell the missing
    // message as "".
    const auto failed = withFailed(empty, HomeCatalogSection::liveTv, QString());
    EXPECT_EQ(stateFor(failed, HomeCatalogSection::liveTv), (CatalogDownloadUiState{CatalogDownloadPhase::failed, ""}));
    // Movies went from downloading to ready, series ended empty and live TV failed, so no section
    // counts as downloading any more.
    EXPECT_TRUE(downloadingSections(failed).isEmpty());

    // The printed name and the store key are separate spellings: live TV is
    // "HomeCatalogSection.liveTv" in one and "live_tv" in the other, so one cannot stand in for
    // the other.
    EXPECT_EQ(toString(HomeCatalogSection::liveTv), QStringLiteral("HomeCatalogSection.liveTv"));
    EXPECT_EQ(toString(CatalogDownloadPhase::empty), QStringLiteral("CatalogDownloadPhase.empty"));
    EXPECT_EQ(catalogSectionStoreKey(HomeCatalogSection::liveTv), QStringLiteral("live_tv"));
    EXPECT_EQ(catalogSectionStoreKey(HomeCatalogSection::series), QStringLiteral("series"));
}

} // namespace
} // namespace kestro
