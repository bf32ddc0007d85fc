#include "core/database/metadata_timestamp.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_metadata_backend.h"
#include "core/database/sqlite_statement.h"
#include "testing/catalog_fixtures.h"

#include "testing/fake_clock.h"
#include "testing/sync_counting_vfs.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <limits>

using namespace kestro;
using namespace kestro::testing;

namespace {

class MetadataBackend : public ::testing::Test {
protected:
    TempDir dir;
    FakeClock clock;
    SqliteMetadataBackend db = SqliteMetadataBackend::openPath(dir.file("meta.sqlite"), clock);

    QString text(const QString &sql)
    {
        auto query = db.connection().prepare(sql);
        return query.step() ? query.columnText(0) : QStringLiteral("<none>");
    }
    QStringList ids(const QList<Channel> &channels)
    {
        QStringList result;
        for (const auto &c : channels)
            result << c.id;
        return result;
    }
    QStringList ids(const QList<MediaItem> &items)
    {
        QStringList result;
        for (const auto &i : items)
            result << i.id;
        return result;
    }
};

QStringList columnsOf(SqliteConnection &db, const QString &table)
{
    QStringList names;
    auto info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (info.step())
        names << info.columnText(1);
    return names;
}

} // namespace

TEST(MetadataTimestamp, LocalIsoTextWithMicrosecondsOnlyWhenNotZero)
{
    ScopedTimeZone tz("Europe/Paris");
    const Instant base = QDateTime::fromString("2024-03-05T10:20:30.123Z", Qt::ISODateWithMs).toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(formatMetadataTimestamp(base), "2024-03-05T11:20:30.123");
    EXPECT_EQ(formatMetadataTimestamp(base + 45), "2024-03-05T11:20:30.123045");
    EXPECT_EQ(parseMetadataTimestamp("2024-03-05T11:20:30.123045"), base + 45);
    EXPECT_EQ(parseMetadataTimestamp("2024-03-05T11:20:30.123"), base);
    EXPECT_EQ(parseMetadataTimestamp("2024-03-05T10:20:30Z"), base - 123000);
    EXPECT_EQ(parseMetadataTimestamp("yesterday"), std::nullopt);
    EXPECT_EQ(parseMetadataTimestamp(""), std::nullopt);
    // Text order of the stored form is time order, also across the optional microsecond digits.
    EXPECT_LT(formatMetadataTimestamp(base), formatMetadataTimestamp(base + 1));
    EXPECT_LT(formatMetadataTimestamp(base + 999), formatMetadataTimestamp(base + 1000));
}

TEST(MetadataSchema, MigratesAnOlderFileWithoutTouchingItsRows)
{
    TempDir dir;
    const QString path = dir.file("old.sqlite");
    {
        auto old = SqliteConnection::open(path);
        old.exec("CREATE TABLE source_profiles (id TEXT PRIMARY KEY, name TEXT NOT NULL, playlist_url TEXT, "
                 "local_file_path TEXT, epg_url TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
                 "INSERT INTO source_profiles VALUES ('p1', 'Old', 'http://a', NULL, NULL, 'x', 'y');"
                 "CREATE TABLE favorite_channels (channel_id TEXT PRIMARY KEY, created_at TEXT NOT NULL);"
                 "INSERT INTO favorite_channels VALUES ('c1', '2020-01-01T00:00:00.000');"
                 "CREATE TABLE favorite_media (media_id TEXT PRIMARY KEY, media_type TEXT NOT NULL, "
                 "title TEXT NOT NULL, category TEXT NOT NULL, poster_url TEXT, backdrop_url TEXT, year TEXT, "
                 "rating TEXT, plot TEXT, created_at TEXT NOT NULL);"
                 "INSERT INTO favorite_media VALUES ('m1', 'series', 'T', 'C', NULL, NULL, NULL, NULL, NULL, 'x');"
                 "CREATE TABLE recent_searches (q TEXT)");
    }
    FakeClock clock;
    auto db = SqliteMetadataBackend::openPath(path, clock);
    auto &c = db.connection();
    EXPECT_EQ(columnsOf(c, "source_profiles"),
              QStringList({"id", "name", "playlist_url", "local_file_path", "epg_url", "created_at", "updated_at",
                           "user_agent", "referer", "origin"}));
    EXPECT_EQ(columnsOf(c, "favorite_channels"),
              QStringList({"channel_id", "created_at", "catchup_json", "original_id", "normalized_id", "name",
                           "stream_url", "group_title", "logo_url", "sort_order"}));
    EXPECT_EQ(columnsOf(c, "favorite_media").mid(10), QStringList({"source_id", "playback_url", "tmdb_id"}));
    EXPECT_TRUE(columnsOf(c, "recent_media").endsWith("tmdb_id"));
    EXPECT_TRUE(columnsOf(c, "cached_channels").endsWith("catchup_json"));
    EXPECT_TRUE(columnsOf(c, "recent_searches").isEmpty());
    EXPECT_EQ(columnsOf(c, "catalog_sync_status"),
              QStringList({"source_profile_id", "section", "item_count", "last_synced_at"}));

    const auto profiles = db.loadProfiles();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].playlistUrl, QStringLiteral("http://a"));
    EXPECT_EQ(profiles[0].userAgent, std::nullopt);
    EXPECT_EQ(db.loadFavoriteChannelIds(), QSet<QString>({"c1"}));
    EXPECT_TRUE(db.loadFavoriteChannels().isEmpty()); // no channel data in the old row
    const auto media = db.loadFavoriteMediaItems();
    ASSERT_EQ(media.size(), 1);
    EXPECT_EQ(media[0].sourceId, "m1"); // NULL source id reads as the media id
    EXPECT_EQ(media[0].type, MediaItemType::series);

    // Opening the current shape again changes nothing.
    db.close();
    auto again = SqliteMetadataBackend::openPath(path, clock);
    EXPECT_EQ(columnsOf(again.connection(), "source_profiles").size(), 10);
}

TEST(MetadataSchema, ANewFileIsCreatedWithAFewDiskSyncsAndACurrentOneWithNone)
{
    TempDir dir;
    FakeClock clock;
    const QString path = dir.file("new.sqlite");
    SyncCountingVfs disk;
    SqliteMetadataBackend::openPath(path, clock).close();
    EXPECT_LE(disk.syncs(), 6);
    EXPECT_EQ(columnsOf(SqliteMetadataBackend::openPath(path, clock).connection(), "favorite_channels").size(), 10);

    disk.resetSyncs();
    SqliteMetadataBackend::openPath(path, clock).close();
    EXPECT_EQ(disk.syncs(), 0);
}

TEST_F(MetadataBackend, SettingsAndOnboarding)
{
    EXPECT_EQ(db.readAppSetting("k"), std::nullopt);
    db.writeAppSetting("k", "1");
    db.writeAppSetting("k", "2");
    EXPECT_EQ(db.readAppSetting("k"), QStringLiteral("2"));
    db.deleteAppSetting("k");
    db.deleteAppSetting("k");
    EXPECT_EQ(db.readAppSetting("k"), std::nullopt);

    EXPECT_FALSE(db.isOnboardingComplete());
    db.writeAppSetting("onboarding_complete", "TRUE");
    EXPECT_FALSE(db.isOnboardingComplete());
    db.setOnboardingComplete(true);
    EXPECT_TRUE(db.isOnboardingComplete());
    db.setOnboardingComplete(false);
    EXPECT_EQ(db.readAppSetting("onboarding_complete"), QStringLiteral("false"));
}

TEST_F(MetadataBackend, ProfilesKeepCreationTimeAndComeNewestFirstWithCallerSecrets)
{
    SourceProfile a{"a", "A", "http://a/list.m3u", std::nullopt, "http://a/epg", "UA", "http://ref", "http://o",
                    "user", "pass", "tok"};
    SourceProfile b{"b", "B"};
    db.saveProfile(a);
    const QString created = text("SELECT created_at FROM source_profiles WHERE id = 'a'");
    db.saveProfile(b); // same clock value: the stored time still moves forward
    a.name = "A2";
    db.saveProfile(a);
    EXPECT_EQ(text("SELECT created_at FROM source_profiles WHERE id = 'a'"), created);
    EXPECT_EQ(text("SELECT count(*) FROM source_profiles WHERE playlist_url LIKE '%pass%' OR name = 'user'"), "0");

    auto profiles = db.loadProfiles();
    ASSERT_EQ(profiles.size(), 2);
    EXPECT_EQ(profiles[0].id, "a");
    EXPECT_EQ(profiles[0].name, "A2");
    EXPECT_EQ(profiles[0].referer, QStringLiteral("http://ref"));
    EXPECT_EQ(profiles[0].username, std::nullopt); // secrets never come from the database

    profiles = db.loadProfiles({{"a", SourceProfileSecret{"u", std::nullopt, "t"}}});
    EXPECT_EQ(profiles[0].username, QStringLiteral("u"));
    EXPECT_EQ(profiles[0].password, std::nullopt);
    EXPECT_EQ(profiles[0].accessToken, QStringLiteral("t"));
    EXPECT_EQ(profiles[1].username, std::nullopt);
}

TEST_F(MetadataBackend, DeleteProfileRemovesCachesButNotUserData)
{
    db.saveProfile({"p", "P"});
    db.saveProfile({"q", "Q"});
    db.saveCachedChannels("p", {testChannel("1")});
    db.saveCachedChannels("q", {testChannel("1")});
    db.saveCachedMedia("p", MediaItemType::movie, {testMedia("m")});
    db.setFavoriteChannel("1", true, testChannel("1"));
    db.saveRecentChannel(testChannel("1"));
    db.writeAppSetting("selected_source_profile_id", "p");

    db.deleteProfile("p");
    EXPECT_EQ(db.loadProfiles().size(), 1);
    EXPECT_TRUE(db.loadCachedChannels("p").isEmpty());
    EXPECT_TRUE(db.loadCachedMedia("p", MediaItemType::movie).isEmpty());
    EXPECT_EQ(db.loadCatalogCacheSnapshot("p", "live_tv"), CatalogCacheSnapshot::empty());
    EXPECT_EQ(db.loadCachedChannels("q").size(), 1);
    EXPECT_EQ(db.readAppSetting("catchup_metadata:p"), QStringLiteral("1"));
    EXPECT_EQ(db.readAppSetting("selected_source_profile_id"), QStringLiteral("p"));
    EXPECT_EQ(db.loadFavoriteChannels().size(), 1);
    EXPECT_EQ(db.loadRecentChannels(12).size(), 1);
}

TEST_F(MetadataBackend, CachedChannelsRoundTripInCatalogueOrder)
{
    Channel withCatchup = testChannel("3", "news", 2);
    withCatchup.catchup = CatchupConfig("xc", 7, std::nullopt, 1.5);
    Channel noOptional = testChannel("4", "Sport", std::nullopt);
    noOptional.logoUrl.reset();
    db.saveCachedChannels("p", {testChannel("1", "Sport", 5), withCatchup, testChannel("2", "News", 1),
                                noOptional, testChannel("5", "sport", 5)});
    const auto channels = db.loadCachedChannels("p");
    // Group case-insensitively, then sort order (none first), then name.
    EXPECT_EQ(ids(channels), QStringList({"2", "3", "4", "1", "5"}));
    const Channel &c3 = channels[1];
    ASSERT_TRUE(c3.catchup.has_value());
    EXPECT_EQ(c3.catchup->mode, "xc");
    EXPECT_EQ(c3.catchup->days, 7);
    EXPECT_DOUBLE_EQ(c3.catchup->correction, 1.5);
    EXPECT_EQ(c3.originalId, "orig.3");
    EXPECT_EQ(c3.normalizedId, "orig3");
    EXPECT_EQ(c3.streamUrl, "http://tv.example/live/3.ts");
    EXPECT_EQ(channels[2].sortOrder, std::nullopt);
    EXPECT_EQ(channels[2].logoUrl, std::nullopt);
    EXPECT_FALSE(channels[0].catchup.has_value());

    const auto snapshot = db.loadCatalogCacheSnapshot("p", "live_tv");
    EXPECT_EQ(snapshot.itemCount, 5);
    EXPECT_EQ(snapshot.lastSyncedAt, clock.nowMicros());
    EXPECT_EQ(db.readAppSetting("catchup_metadata:p"), QStringLiteral("1"));
    EXPECT_EQ(db.loadCatalogCacheSnapshot("p", "movies"), CatalogCacheSnapshot::empty());

    // An empty list empties the catalogue and records a new time.
    clock.advanceSeconds(60);
    db.writeAppSetting("catchup_metadata:p", "0");
    db.saveCachedChannels("p", {});
    EXPECT_TRUE(db.loadCachedChannels("p").isEmpty());
    EXPECT_EQ(db.loadCatalogCacheSnapshot("p", "live_tv"), (CatalogCacheSnapshot{0, clock.nowMicros()}));
    EXPECT_EQ(db.readAppSetting("catchup_metadata:p"), QStringLiteral("1"));
}

TEST_F(MetadataBackend, CachedChannelsReadBackTextForTextAndShareRepeatedCatchupSettings)
{
    const CatchupConfig shift(QStringLiteral("shift"), 3, std::nullopt, 0);
    QList<Channel> saved;
    // Texts in and outside ASCII, empty ones, a provider id equal to the name and a key equal to it.
    saved.append(Channel("1", "same", "same", "same", "http://s/1", "G", std::nullopt, 1, shift));
    saved.append(Channel("2", QString::fromUtf8("\xC3\x89t\xC3\xA9 \xF0\x9F\x93\xBA"), "ete", QString::fromUtf8("Caf\xC3\xA9"),
                         QString::fromUtf8("http://s/\xC3\xA9"), "G", QString::fromUtf8("http://l/\xC3\xA9.png"), 2, shift));
    saved.append(Channel("3", "", "", "", "http://s/3", "G", QStringLiteral(""), 3,
                         CatchupConfig(QStringLiteral("default"), 2, QStringLiteral("http://c/{utc}"), -1.5)));
    saved.append(Channel("4", "four", "four", "Four", "http://s/4", "G", QStringLiteral("http://l/4.png"), 4,
                         CatchupConfig(QStringLiteral("shift"), 3, std::nullopt, 0)));
    db.saveCachedChannels("p", saved);
    const QList<Channel> read = db.loadCachedChannels("p");
    ASSERT_EQ(read.size(), saved.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        const Channel &r = read[i];
        const Channel &s = saved[i];
        EXPECT_EQ(r.id, s.id);
        EXPECT_EQ(r.originalId, s.originalId) << i;
        EXPECT_EQ(r.normalizedId, s.normalizedId) << i;
        EXPECT_EQ(r.name, s.name) << i;
        EXPECT_EQ(r.streamUrl, s.streamUrl) << i;
        EXPECT_EQ(r.logoUrl, s.logoUrl) << i;
        EXPECT_EQ(r.sortOrder, s.sortOrder) << i;
        ASSERT_TRUE(r.catchup) << i;
        EXPECT_EQ(r.catchup->mode, s.catchup->mode) << i;
        EXPECT_EQ(r.catchup->days, s.catchup->days) << i;
        EXPECT_EQ(r.catchup->source, s.catchup->source) << i;
        EXPECT_EQ(r.catchup->correction, s.catchup->correction) << i;
    }
    EXPECT_FALSE(read[2].name.isNull());
    // Rows that store the same settings read as one shared configuration.
    EXPECT_EQ(&*read[0].catchup, &*read[1].catchup);
    EXPECT_EQ(&*read[0].catchup, &*read[3].catchup);
    EXPECT_NE(&*read[0].catchup, &*read[2].catchup);
    EXPECT_EQ(text("SELECT catchup_json FROM cached_channels WHERE channel_id = '1'"),
              text("SELECT catchup_json FROM cached_channels WHERE channel_id = '4'"));
}

TEST_F(MetadataBackend, FailingRowRollsBackTheWholeCatalogueSave)
{
    db.saveCachedChannels("p", {testChannel("1"), testChannel("2")});
    db.saveCachedMedia("p", MediaItemType::series, {testMedia("s", MediaItemType::series)});
    const auto before = db.loadCatalogCacheSnapshot("p", "live_tv");
    db.writeAppSetting("catchup_metadata:p", "0");
    clock.advanceSeconds(10);

    // The repeated channel id breaks the primary key halfway through.
    EXPECT_THROW(db.saveCachedChannels("p", {testChannel("7"), testChannel("7")}), SqliteError);
    EXPECT_EQ(ids(db.loadCachedChannels("p")), QStringList({"1", "2"}));
    EXPECT_EQ(db.loadCatalogCacheSnapshot("p", "live_tv"), before);
    EXPECT_EQ(db.readAppSetting("catchup_metadata:p"), QStringLiteral("0"));

    EXPECT_THROW(db.saveCachedMedia("p", MediaItemType::series,
                                    {testMedia("x", MediaItemType::series), testMedia("x", MediaItemType::series)}),
                 SqliteError);
    EXPECT_EQ(ids(db.loadCachedMedia("p", MediaItemType::series)), QStringList({"s"}));
    EXPECT_FALSE(db.connection().inTransaction());
}

TEST_F(MetadataBackend, ABigCatalogueSaveGivesBackItsLargerPageCacheAlsoWhenItFails)
{
    const QString before = text("PRAGMA cache_size");
    QList<Channel> big;
    for (int i = 0; i < 12'000; ++i)
        big.append(testChannel(QString::number(i), QStringLiteral("Group %1").arg(i % 7), i));
    db.saveCachedChannels("p", big);
    EXPECT_EQ(db.loadCachedChannels("p").size(), big.size());
    EXPECT_EQ(text("PRAGMA cache_size"), before);

    big.append(testChannel("0")); // a repeated id fails the save at its last row
    EXPECT_THROW(db.saveCachedChannels("p", big), SqliteError);
    EXPECT_EQ(text("PRAGMA cache_size"), before);
    EXPECT_EQ(db.loadCachedChannels("p").size(), big.size() - 1);
}

TEST_F(MetadataBackend, CachedMediaPerTypeOrderedAndArtworkCleaned)
{
    MediaItem messy = testMedia("b", MediaItemType::movie, "action");
    messy.posterUrl = "[\"http://img.example/first.jpg\", \"http://img.example/second.jpg\"]";
    messy.backdropUrl = "N/A";
    db.saveCachedMedia("p", MediaItemType::movie, {testMedia("c", MediaItemType::movie, "Drama"), messy,
                                                   testMedia("a", MediaItemType::movie, "Action")});
    db.saveCachedMedia("p", MediaItemType::series, {testMedia("s", MediaItemType::series)});
    const auto movies = db.loadCachedMedia("p", MediaItemType::movie);
    EXPECT_EQ(ids(movies), QStringList({"a", "b", "c"}));
    EXPECT_EQ(movies[1].posterUrl, QStringLiteral("http://img.example/first.jpg"));
    EXPECT_EQ(movies[1].backdropUrl, std::nullopt);
    EXPECT_EQ(movies[0].tmdbId, QStringLiteral("55a"));
    EXPECT_EQ(movies[0].sourceId, "src-a");
    EXPECT_EQ(db.loadCatalogCacheSnapshot("p", "movies").itemCount, 3);
    EXPECT_EQ(db.loadCatalogCacheSnapshot("p", "series").itemCount, 1);
    // Replacing the movies leaves the series.
    db.saveCachedMedia("p", MediaItemType::movie, {});
    EXPECT_EQ(db.loadCachedMedia("p", MediaItemType::series).size(), 1);
    EXPECT_EQ(db.readAppSetting("catchup_metadata:p"), std::nullopt);
}

TEST_F(MetadataBackend, BadStoredRowsFailTheReadButUnreadableTimesDoNot)
{
    db.saveCachedChannels("p", {testChannel("1")});
    db.connection().exec("UPDATE cached_channels SET catchup_json = '[1]'");
    EXPECT_THROW(db.loadCachedChannels("p"), FormatError);
    db.connection().exec("UPDATE cached_channels SET catchup_json = NULL, name = x'00'");
    EXPECT_THROW(db.loadCachedChannels("p"), FormatError);

    db.connection().exec("INSERT INTO catalog_sync_status VALUES ('p', 'movies', 3, 'garbage')");
    EXPECT_EQ(db.loadCatalogCacheSnapshot("p", "movies"), (CatalogCacheSnapshot{3, std::nullopt}));
    db.connection().exec("INSERT INTO playback_progress VALUES ('m', 5, 10, 2, 'garbage')");
    const auto progress = db.loadPlaybackProgress("m");
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->updatedAt, 0);
    EXPECT_FALSE(progress->isCompleted); // only 1 means completed
}

TEST_F(MetadataBackend, FavouriteChannelsKeepTheirPlaceWhenFilledInLater)
{
    db.setFavoriteChannel("old", true, std::nullopt);
    clock.advanceSeconds(1);
    db.setFavoriteChannel("new", true, testChannel("new"));
    EXPECT_EQ(db.loadFavoriteChannelIds(), QSet<QString>({"old", "new"}));
    EXPECT_EQ(ids(db.loadFavoriteChannels()), QStringList({"new"}));

    clock.advanceSeconds(1);
    db.setFavoriteChannel("old", true, std::nullopt); // no change
    db.setFavoriteChannel("old", true, testChannel("old"));
    EXPECT_EQ(ids(db.loadFavoriteChannels()), QStringList({"new", "old"}));
    Channel renamed = testChannel("new");
    renamed.name = "Renamed";
    db.setFavoriteChannel("new", true, renamed);
    const auto favourites = db.loadFavoriteChannels();
    EXPECT_EQ(favourites[0].name, "Renamed");

    db.setFavoriteChannel("new", false, std::nullopt);
    EXPECT_EQ(db.loadFavoriteChannelIds(), QSet<QString>({"old"}));
    db.clearFavoriteChannels();
    EXPECT_TRUE(db.loadFavoriteChannelIds().isEmpty());
}

TEST_F(MetadataBackend, FavouriteMediaKeepsCreationAndRecentsMoveToTheFront)
{
    db.setFavoriteMediaItem("a", true, testMedia("a"));
    db.setFavoriteMediaItem("b", true, testMedia("b", MediaItemType::series));
    db.setFavoriteMediaItem("c", true, std::nullopt); // without an item nothing changes
    MediaItem again = testMedia("a");
    again.title = "New title";
    db.setFavoriteMediaItem("a", true, again);
    const auto favourites = db.loadFavoriteMediaItems();
    EXPECT_EQ(ids(favourites), QStringList({"b", "a"}));
    EXPECT_EQ(favourites[1].title, "New title");
    EXPECT_EQ(db.loadFavoriteMediaIds(), QSet<QString>({"a", "b"}));
    db.setFavoriteMediaItem("b", false, std::nullopt);
    EXPECT_EQ(db.loadFavoriteMediaIds(), QSet<QString>({"a"}));
    db.clearFavoriteMedia();
    EXPECT_TRUE(db.loadFavoriteMediaIds().isEmpty());

    // Recents in one millisecond still keep their order (the clock does not move here).
    db.saveRecentMediaItem(testMedia("m1"));
    db.saveRecentMediaItem(testMedia("s1", MediaItemType::series));
    db.saveRecentMediaItem(testMedia("m2"));
    db.saveRecentMediaItem(testMedia("m1"));
    EXPECT_EQ(ids(db.loadRecentMediaItems(24)), QStringList({"m1", "m2", "s1"}));
    EXPECT_EQ(ids(db.loadRecentMediaItems(2)), QStringList({"m1", "m2"}));
    db.clearRecentMediaItems(QStringLiteral("movie"));
    EXPECT_EQ(ids(db.loadRecentMediaItems(24)), QStringList({"s1"}));
    db.clearRecentMediaItems(std::nullopt);
    EXPECT_TRUE(db.loadRecentMediaItems(24).isEmpty());
}

TEST_F(MetadataBackend, RecentChannelsNewestFirstWithinTheLimit)
{
    for (int i = 0; i < 20; ++i) {
        db.saveRecentChannel(testChannel(QString::number(i)));
        clock.advanceMicros(1);
    }
    db.saveRecentChannel(testChannel("3"));
    const auto recent = db.loadRecentChannels(12);
    ASSERT_EQ(recent.size(), 12);
    EXPECT_EQ(recent[0].id, "3");
    EXPECT_EQ(recent[1].id, "19");
    EXPECT_EQ(recent[11].id, "9");
    db.clearRecentChannels();
    EXPECT_TRUE(db.loadRecentChannels(12).isEmpty());
}

TEST_F(MetadataBackend, PlaybackProgressSingleAndBatches)
{
    const Instant at = clock.nowMicros() + 123;
    db.savePlaybackProgress({"m1", 1000, 4000, at, false});
    db.savePlaybackProgress({"m1", 2000, 4000, at, true});
    const auto one = db.loadPlaybackProgress("m1");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, (PlaybackProgress{"m1", 2000, 4000, at, true}));
    EXPECT_DOUBLE_EQ(one->fraction(), 0.5);
    EXPECT_EQ(db.loadPlaybackProgress("none"), std::nullopt);

    // More ids than one statement may bind.
    QStringList many;
    for (int i = 0; i < 40000; ++i)
        many << QStringLiteral("x%1").arg(i);
    many << "m1" << "m1";
    EXPECT_EQ(db.loadPlaybackProgressBatch(many).keys(), QStringList({"m1"}));
    EXPECT_TRUE(db.loadPlaybackProgressBatch({}).isEmpty());
    EXPECT_EQ(db.loadSavedPlaybackProgress().size(), 1);
    db.clearPlaybackProgress("m1");
    EXPECT_TRUE(db.loadSavedPlaybackProgress().isEmpty());
}

TEST_F(MetadataBackend, LatestEpisodeProgressPerSeries)
{
    const Instant t = clock.nowMicros();
    db.savePlaybackProgress({"episode_7_1", 1, 10, t, false});
    db.savePlaybackProgress({"episode_7_12", 2, 10, t, false}); // same time: greater id wins
    db.savePlaybackProgress({"episode_70_1", 3, 10, t + 5000, false});
    db.savePlaybackProgress({"episode_8_1", 4, 10, t - 1, false});
    db.savePlaybackProgress({"episode_8_2", 5, 10, t, false});
    db.savePlaybackProgress({"7", 6, 10, t + 9000, false});

    const auto latest = db.loadLatestEpisodeProgress("7");
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->mediaId, "episode_7_12");
    EXPECT_EQ(db.loadLatestEpisodeProgress("9"), std::nullopt);

    QStringList series;
    for (int i = 100; i < 400; ++i)
        series << QString::number(i);
    series << "8" << "7" << "8" << "70";
    const auto batch = db.loadLatestEpisodeProgressBatch(series);
    EXPECT_EQ(batch.size(), 3);
    EXPECT_EQ(batch.value("8").mediaId, "episode_8_2");
    EXPECT_EQ(batch.value("7").mediaId, "episode_7_12");
    EXPECT_EQ(batch.value("70").positionMs, 3);
}

TEST_F(MetadataBackend, ClosedBackendFails)
{
    db.close();
    EXPECT_THROW(db.readAppSetting("k"), SqliteError);
}

// The catch-up text is the compact JSON document of the configuration, however it is written, and any
// JSON form of it reads back as the JSON parser reads it.
TEST_F(MetadataBackend, CatchupConfigurationsAreStoredAsTheirJsonDocumentAndReadAsJson)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<CatchupConfig> configs{
        {"xc", 7, std::nullopt, 0.0},
        {"default", 3, "http://tv.example/{utc}/{duration}?a=1&b=<2>", 0.0},
        {"append", -5, "?start=${start}'", 0.0},
        {"shift", 2147483647, std::nullopt, 0.0},
        {"", 0, QString(), 0.0},
        {"xc", 1, std::nullopt, -0.0},
        {"xc", 1, std::nullopt, 1.5},
        {"xc", 1, std::nullopt, -2.0},
        {"xc", 1, std::nullopt, 1e300},
        {"xc", 1, std::nullopt, nan},
        {"de\"fault", 1, "a\\b", 0.0},
        {"xc", 1, QString::fromUtf8("http://t\xC3\xA9l\xC3\xA9.example/\xF0\x9F\x93\xBA"), 0.0},
        {"xc", 1, QStringLiteral("tab\there\x7f/"), 0.0},
    };
    QList<Channel> channels;
    for (qsizetype i = 0; i < configs.size(); ++i) {
        Channel channel = testChannel(QString::number(100 + i));
        channel.catchup = configs[i];
        channels.append(channel);
    }
    db.saveCachedChannels("p", channels);
    const QList<Channel> loaded = db.loadCachedChannels("p");
    ASSERT_EQ(loaded.size(), configs.size());
    for (const Channel &channel : loaded) {
        const CatchupConfig &config = configs[channel.id.toInt() - 100];
        const QString stored = text(QStringLiteral("SELECT catchup_json FROM cached_channels WHERE channel_id = '%1'").arg(channel.id));
        EXPECT_EQ(stored, QString::fromUtf8(QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact))) << stored.toStdString();
        const CatchupConfig expected = CatchupConfig::fromJson(QJsonDocument::fromJson(stored.toUtf8()).object());
        ASSERT_TRUE(channel.catchup) << stored.toStdString();
        EXPECT_EQ(channel.catchup->mode, expected.mode) << stored.toStdString();
        EXPECT_EQ(channel.catchup->days, expected.days) << stored.toStdString();
        EXPECT_EQ(channel.catchup->source, expected.source) << stored.toStdString();
        EXPECT_EQ(QByteArray::number(channel.catchup->correction), QByteArray::number(expected.correction));
    }

    // Texts written by other versions or by hand: whatever the JSON parser reads from them.
    const QStringList texts{
        R"({"correction":0,"days":7,"mode":"xc","source":null})",
        R"({"correction":0,"days":-0,"mode":"xc","source":null})",
        R"({"correction":0,"days":07,"mode":"xc","source":null})",
        R"({"correction":0,"days":1234567890123,"mode":"xc","source":null})",
        R"({"correction":0,"days":7.9,"mode":"xc","source":null})",
        R"({"correction":0,"days":7,"mode":"x\u0063","source":"a\/b"})",
        R"({"correction":0,"days":7,"mode":"xc","source":"s"} )",
        R"({"correction":0, "days":7,"mode":"xc","source":"s"})",
        R"({"days":7,"mode":"xc"})",
        R"({"correction":0,"days":7,"mode":"xc","source":"s","source":"t"})",
        R"({"correction":0,"days":7,"mode":"xc","source":"s"}x)",
        R"({"correction":0,"days":,"mode":"xc","source":null})",
        R"({"correction":0,"days":7,"mode":"xc","source":nul})",
        R"({"correction":0,"days":7,"mode":"xc","source":"unclosed})",
        R"({"correction":0,"days":7,"mode":1,"source":null})",
    };
    for (const QString &stored : texts) {
        auto update = db.connection().prepare(QStringLiteral("UPDATE cached_channels SET catchup_json = ?"));
        update.bind(1, stored);
        update.execute();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
        std::optional<CatchupConfig> expected;
        try {
            if (error.error == QJsonParseError::NoError && document.isObject())
                expected = CatchupConfig::fromJson(document.object());
        } catch (const FormatError &) {
        }
        if (!expected) {
            EXPECT_THROW(db.loadCachedChannels("p"), FormatError) << stored.toStdString();
            continue;
        }
        const QList<Channel> read = db.loadCachedChannels("p");
        ASSERT_EQ(read.size(), configs.size());
        ASSERT_TRUE(read[0].catchup) << stored.toStdString();
        EXPECT_EQ(read[0].catchup->mode, expected->mode) << stored.toStdString();
        EXPECT_EQ(read[0].catchup->days, expected->days) << stored.toStdString();
        EXPECT_EQ(read[0].catchup->source, expected->source) << stored.toStdString();
        EXPECT_EQ(read[0].catchup->correction, expected->correction) << stored.toStdString();
    }
}

// Texts go in as their UTF-8 bytes, whether they are ASCII or not (a lone surrogate as the replacement
// character, as before).
TEST_F(MetadataBackend, TextsAreBoundAsTheirUtf8Bytes)
{
    const QStringList names{"", "plain ASCII ~\x7f", QString::fromUtf8("Caf\xC3\xA9 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A \xF0\x9F\x93\xBA"),
                            QString(QChar(0xD800)) + "x", "x" + QString(QChar(0xDC00)), QString(QChar(0x80))};
    QList<Channel> channels;
    for (qsizetype i = 0; i < names.size(); ++i) {
        Channel channel = testChannel(QString::number(i));
        channel.name = names[i];
        channels.append(channel);
    }
    db.saveCachedChannels("p", channels);
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto query = db.connection().prepare(QStringLiteral("SELECT name FROM cached_channels WHERE channel_id = ?"));
        query.bind(1, QString::number(i));
        ASSERT_TRUE(query.step());
        const QByteArray stored(reinterpret_cast<const char *>(sqlite3_column_text(query.handle(), 0)),
                                sqlite3_column_bytes(query.handle(), 0));
        EXPECT_EQ(stored, names[i].toUtf8()) << i;
        EXPECT_EQ(query.columnType(0), SQLITE_TEXT) << i;
    }
}

// Addresses that hold a playlist's secrets are stored as the redacted text's UTF-8 bytes, exactly as
// redacting into a text and binding that wrote them, and read back as they were saved.
TEST_F(MetadataBackend, AddressesWithSecretsAreStoredAsTheirRedactedTextsBytes)
{
    db.secrets().setTable(std::make_shared<const SecretTable>(
        QList<SecretTable::Entry>{{"user", "0123456789abcdef0123456789abcdef"}, {"p@ss", "fedcba9876543210fedcba9876543210"}},
        QHash<QString, QString>()));
    const QStringList addresses{
        "http://prov.example:8080/live/user/p%40ss/1.ts",
        "http://user:p%40ss@prov.example/get.php?username=user&password=p@ss",
        QString::fromUtf8("http://t\xC3\xA9l\xC3\xA9.example/live/user/p%40ss/\xF0\x9F\x93\xBA.ts"),
        QStringLiteral("http://prov.example/live/user/\u0001r/2.ts"),
        "http://prov.example/live/" + QString(QChar(0xD800)) + "/user/3.ts",
        "http://logos.example/4.png",
        "",
    };
    QList<Channel> channels;
    QList<MediaItem> items;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        Channel channel = testChannel(QString::number(i), "News", int(i));
        channel.streamUrl = addresses[i];
        channel.logoUrl = addresses[addresses.size() - 1 - i];
        channels.append(channel);
        MediaItem item = testMedia(QString::number(i));
        item.playbackUrl = addresses[i];
        item.posterUrl = addresses[(i + 1) % addresses.size()];
        item.backdropUrl = i % 2 ? std::optional<QString>() : addresses[(i + 2) % addresses.size()];
        items.append(item);
    }
    db.saveCachedChannels("p", channels);
    db.saveCachedMedia("p", MediaItemType::movie, items);

    const auto storedBytes = [this](const char *sql, qsizetype i, int column) -> std::optional<QByteArray> {
        auto query = db.connection().prepare(QString::fromLatin1(sql));
        query.bind(1, QString::number(i));
        if (!query.step())
            return QByteArray("<no row>");
        if (query.isNull(column))
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(query.handle(), column)),
                          sqlite3_column_bytes(query.handle(), column));
    };
    const auto redacted = [this](const std::optional<QString> &address) -> std::optional<QByteArray> {
        if (!address)
            return std::nullopt;
        return db.secrets().redact(*address).toUtf8();
    };
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const char *channelRow = "SELECT stream_url, logo_url FROM cached_channels WHERE channel_id = ?";
        EXPECT_EQ(storedBytes(channelRow, i, 0), redacted(channels[i].streamUrl)) << i;
        EXPECT_EQ(storedBytes(channelRow, i, 1), redacted(channels[i].logoUrl)) << i;
        const char *mediaRow = "SELECT playback_url, poster_url, backdrop_url FROM cached_media WHERE media_id = ?";
        EXPECT_EQ(storedBytes(mediaRow, i, 0), redacted(items[i].playbackUrl)) << i;
        EXPECT_EQ(storedBytes(mediaRow, i, 1), redacted(items[i].posterUrl)) << i;
        EXPECT_EQ(storedBytes(mediaRow, i, 2), redacted(items[i].backdropUrl)) << i;
    }
    EXPECT_FALSE(text("SELECT group_concat(stream_url) FROM cached_channels").contains("p%40ss"));

    const QList<Channel> read = db.loadCachedChannels("p");
    ASSERT_EQ(read.size(), channels.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        const Channel &saved = channels[read[i].id.toInt()];
        EXPECT_EQ(read[i].streamUrl, saved.streamUrl.isValidUtf16() ? saved.streamUrl : QString::fromUtf8(saved.streamUrl.toUtf8())) << i;
        EXPECT_EQ(read[i].logoUrl, saved.logoUrl->isValidUtf16() ? *saved.logoUrl : QString::fromUtf8(saved.logoUrl->toUtf8())) << i;
    }
}

// Channels one after the other with settings that differ only where the stored text barely shows it
// each keep their own text; equal settings held apart read back as one.
TEST_F(MetadataBackend, NeighbouringCatchupSettingsKeepTheirOwnStoredText)
{
    const QList<CatchupConfig> configs{
        {"xc", 1, std::nullopt, 0.0}, {"xc", 1, std::nullopt, -0.0}, {"xc", 1, std::nullopt, -0.0},
        {"xc", 1, QString(), -0.0},   {"xc", 1, QString("s"), -0.0}, {"xc", 1, QString("s"), 0.0},
        {"xc", 2, QString("s"), 0.0}, {"XC", 2, QString("s"), 0.0},
    };
    QList<Channel> channels;
    for (qsizetype i = 0; i < configs.size(); ++i) {
        Channel channel = testChannel(QString::number(i), "News", int(i));
        channel.catchup = configs[i];
        channels.append(channel);
    }
    db.saveCachedChannels("p", channels);
    for (qsizetype i = 0; i < configs.size(); ++i) {
        EXPECT_EQ(text(QStringLiteral("SELECT catchup_json FROM cached_channels WHERE channel_id = '%1'").arg(i)),
                  QString::fromUtf8(QJsonDocument(configs[i].toJson()).toJson(QJsonDocument::Compact)))
            << i;
    }
    const QList<Channel> read = db.loadCachedChannels("p");
    ASSERT_EQ(read.size(), configs.size());
    EXPECT_EQ(&*read[1].catchup, &*read[2].catchup);
}
