/*
 * Checks how playlist sources are turned into channels, films and guide programmes, with a local
 * HTTP server as the provider. A profile takes one of two paths: an M3U address or local file that
 * the repository reads itself, or an account that it passes on to a catalog object. Guide work
 * leaves through a pair of callbacks, recorded by a fake in most tests and bound to the real
 * synchroniser in the last. Several tests start two loads at once, and the scripted delays keep
 * the first one open until the second has joined it. Request counts and the process-wide reuse
 * counters then show what was shared.
 */
#include "features/playlists/data/http_playlist_catalog_repository.h"

#include "core/debug/performance_logger.h"
#include "core/network/http_client.h"
#include "features/epg/data/epg_sync_service.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "features/playlists/data/playlist_source_keys.h"
#include "features/playlists/data/xtream_catalog.h"
#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "testing/xmltv_fixture.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;
using kestro::testing::LoopbackServer;
using kestro::testing::ScriptedResponse;
using kestro::testing::TempDir;
using namespace std::chrono_literals;

namespace {

// The numbers in the tests follow from this text: two entries make two channels, the second of
// them also makes one film, and nothing here is a series. The header names two guides separated by
// a comma, of which the first is used.
const QByteArray kPlaylist = "#EXTM3U url-tvg=\"http://guide.example/a.xml, http://guide.example/b.xml\"\n"
                             "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://s/1\n"
                             "#EXTINF:-1 group-title=\"Movies\",Heat (1995)\nhttp://s/heat.mkv\n";

// Records what the repository asks of the guide synchroniser and serves stored programmes.
struct GuideRecorder {
    struct Sync {
        QString key, address;
        HttpHeaders headers;
    };
    QList<Sync> syncs;
    // A key without an entry reads as an empty list, which is how a guide that was not stored yet
    // looks to the repository.
    QHash<QString, QList<EpgProgram>> snapshots;

    // Both callbacks capture this object by pointer, so the recorder has to outlive the repository
    // that holds them and must not be moved meanwhile. The guide scope and the catch-up windows
    // are ignored.
    HttpPlaylistCatalogRepository::Guides guides()
    {
        return {[this](QString key, QString address, HttpHeaders headers, GuideSyncScope) -> QCoro::Task<void> {
                    syncs.append({key, address, headers});
                    co_return;
                },
                [this](QString key, CatchupWindows) -> QCoro::Task<QList<EpgProgram>> { co_return snapshots.value(key); }};
    }
};

// Lets the caller run on before the answer comes, as a network answer would.
QCoro::Task<void> shortWait()
{
    QTimer timer;
    // Ten milliseconds are enough because the two callers under test start their loads back to
    // back, before the event loop runs again. The timer lives in the coroutine's frame and so
    // survives the suspension.
    timer.setSingleShot(true);
    timer.start(10);
    co_await timer;
}

// An Xtream account stand-in: the account branch of the catalog is its own component.
struct AccountStandIn final : XtreamCatalog {
    // Each counter goes up before its load suspends, so it counts loads that were started, not
    // loads that finished. A second caller that joins a running load leaves it unchanged.
    int channelLoads = 0, mediaLoads = 0, detailLoads = 0;
    // A user name alone makes a profile an account. Profiles from m3uProfile have none and stay on
    // the playlist path until a test sets one.
    bool isAccount(const SourceProfile &profile) const override { return profile.username.has_value(); }
    QString guideAddress(const SourceProfile &) const override { return QStringLiteral("http://x.example/xmltv.php?username=u&password=p"); }
    // The requested format comes back as the channel's name, which lets a test see that it was
    // passed through.
    QCoro::Task<QList<Channel>> loadChannels(SourceProfile, QString format) override
    {
        ++channelLoads;
        co_return QList<Channel>{Channel(QStringLiteral("1"), {}, {}, format, {}, {}, {}, {}, {})};
    }
    // The item carries the type asked for, so a test can tell a film request from a series
    // request. The wait keeps the load open long enough for a second caller to join.
    QCoro::Task<QList<MediaItem>> loadMedia(SourceProfile, MediaItemType type) override
    {
        ++mediaLoads;
        co_await shortWait();
        MediaItem item;
        item.type = type;
        co_return QList<MediaItem>{item};
    }
    QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(SourceProfile, MediaItem item) override
    {
        ++detailLoads;
        co_await shortWait();
        MediaDetails details;
        details.item = item;
        co_return details;
    }
    QCoro::Task<std::optional<Instant>> loadExpiration(SourceProfile) override { co_return Instant(42); }
};

// Sets no user name, password, local file or guide address; tests add what their case needs. The
// user agent is there so that requests can be checked for it.
SourceProfile m3uProfile(const QString &url)
{
    SourceProfile profile;
    profile.id = QStringLiteral("p1");
    profile.name = QStringLiteral("Mine");
    profile.playlistUrl = url;
    profile.userAgent = QStringLiteral("Agent/2");
    return profile;
}

// QCoro tasks start running when they are called, so both loads are already under way when they
// arrive here, and awaiting them one after the other does not put them in sequence. If the first
// one throws, the exception leaves at once and the second result is not looked at.
template <typename T>
QCoro::Task<QList<T>> together(QCoro::Task<T> a, QCoro::Task<T> b)
{
    QList<T> results;
    results << co_await std::move(a);
    results << co_await std::move(b);
    co_return results;
}

// The recorder must stay above the repository, which keeps callbacks pointing into it, and the
// client above it as well, since members are destroyed in reverse order.
struct Fixture {
    LoopbackServer server;
    GuideRecorder recorder;
    HttpClient client{HttpClientConfig{}};
    HttpPlaylistCatalogRepository repository{client, recorder.guides()};

    Fixture()
    {
        ScriptedResponse slow = ScriptedResponse::text(kPlaylist, 200, "audio/x-mpegurl");
        // The delay holds the first download open. With an instant answer, a second caller might
        // arrive after the end and start a download of its own.
        slow.delay = 100ms;
        server.route("GET", "/list.m3u", slow);
    }
};

} // namespace

TEST(HttpPlaylistCatalogRepository, IdenticalChannelLoadsShareOneDownload)
{
    Fixture f;
    // The counters belong to the whole process and other tests raise them too, so only the
    // difference from here on means anything.
    const int reusedBefore = PerformanceLogger::count(QStringLiteral("request-reuse:channels"));
    const int moviesReusedBefore = PerformanceLogger::count(QStringLiteral("request-reuse:movies"));
    const SourceProfile profile = m3uProfile(f.server.url("/list.m3u"));
    const QList<QList<Channel>> lists = await(
        together(f.repository.loadChannels(profile, QStringLiteral("ts")), f.repository.loadChannels(profile, QStringLiteral("ts"))));
    EXPECT_EQ(f.server.requestsTo("/list.m3u").size(), 1);
    EXPECT_EQ(lists[0].size(), 2);
    EXPECT_EQ(lists[1].size(), 2);
    EXPECT_EQ(lists[0][0].id, lists[1][0].id);
    // Two callers make one reuse: the first starts the download and the second joins it.
    EXPECT_EQ(PerformanceLogger::count(QStringLiteral("request-reuse:channels")), reusedBefore + 1);
    EXPECT_EQ(f.server.requestsTo("/list.m3u").value(0).header("User-Agent"), QByteArray("Agent/2"));

    // Another format is another request; so is each M3U section.
    await(together(f.repository.loadChannels(profile, QStringLiteral("ts")), f.repository.loadChannels(profile, QStringLiteral("m3u8"))));
    // One download from before plus one for each format gives three. The "ts" list was loaded a
    // moment ago and is fetched again, so a finished load is not kept as a cache; only running
    // ones are shared.
    EXPECT_EQ(f.server.requestsTo("/list.m3u").size(), 3);
    const QList<QList<MediaItem>> movies = await(together(f.repository.loadMovies(profile), f.repository.loadMovies(profile)));
    // Both film loads download the list for themselves, taking the count from three to five. Only
    // channel loads are shared for a playlist source.
    EXPECT_EQ(f.server.requestsTo("/list.m3u").size(), 5);
    ASSERT_EQ(movies[0].size(), 1);
    EXPECT_EQ(movies[0][0].title, QStringLiteral("Heat (1995)"));
    EXPECT_TRUE(await(f.repository.loadSeries(profile)).isEmpty());
    EXPECT_EQ(PerformanceLogger::count(QStringLiteral("request-reuse:channels")), reusedBefore + 1);
    // Agrees with the five requests above: no film load was reused. The account test further down
    // expects the opposite for its films.
    EXPECT_EQ(PerformanceLogger::count(QStringLiteral("request-reuse:movies")), moviesReusedBefore);

    // No details and no expiry for an M3U source, and no request for them.
    f.server.clearRequests();
    MediaItem item;
    item.id = QStringLiteral("m3u_movie_1");
    EXPECT_FALSE(await(f.repository.loadMediaDetails(profile, item)).has_value());
    EXPECT_FALSE(await(f.repository.loadExpiration(profile)).has_value());
    EXPECT_EQ(f.server.requestCount(), 0);
}

TEST(HttpPlaylistCatalogRepository, AFailedSharedLoadFailsBothCallersAndIsNotKept)
{
    Fixture f;
    ScriptedResponse refused = ScriptedResponse::json(R"({"message":"Account expired"})", 403);
    // Keeps the refusal pending until the second caller has joined, so that both wait on the same
    // failure.
    refused.delay = 100ms;
    f.server.route("GET", "/gone.m3u", refused);
    const SourceProfile profile = m3uProfile(f.server.url("/gone.m3u"));
    // The two tasks are held separately instead of going through together(), which would stop at
    // the first exception and leave the second caller's failure unchecked.
    auto a = f.repository.loadChannels(profile);
    auto b = f.repository.loadChannels(profile);
    for (auto *task : {&a, &b}) {
        try {
            await(std::move(*task));
            ADD_FAILURE() << "the load should fail";
        } catch (const PlaylistLoadException &e) {
            // The text is the message field of the provider's JSON body, carried through to each
            // caller.
            EXPECT_EQ(e.message(), QStringLiteral("Account expired"));
        }
    }
    EXPECT_EQ(f.server.requestsTo("/gone.m3u").size(), 1);
    EXPECT_THROW(await(f.repository.loadChannels(profile)), PlaylistLoadException);
    // A failed load is dropped once it ends. If it were kept, this third call would repeat the old
    // error without asking the provider, and the count would stay at one.
    EXPECT_EQ(f.server.requestsTo("/gone.m3u").size(), 2);

    // An address that cannot be used ends in the same exception type as a refusal, so callers need
    // only one handler for both.
    EXPECT_THROW(await(f.repository.loadChannels(m3uProfile(QStringLiteral("not an address")))), PlaylistLoadException);
}

TEST(HttpPlaylistCatalogRepository, LocalFilesAreReadAndGiveTheirGuide)
{
    Fixture f;
    TempDir dir;
    SourceProfile profile = m3uProfile({});
    // The helper has set an address, even if an empty one. Resetting it leaves the local file as
    // the only source.
    profile.playlistUrl.reset();
    profile.localFilePath = dir.write(QStringLiteral("list.m3u"), kPlaylist);
    EXPECT_EQ(await(f.repository.loadChannels(profile)).size(), 2);
    EXPECT_EQ(await(f.repository.loadMovies(profile)).size(), 1);

    // Without a playlist address the guide attribute is used as written.
    await(f.repository.refreshGuide(profile));
    ASSERT_EQ(f.recorder.syncs.size(), 1);
    EXPECT_EQ(f.recorder.syncs[0].address, QStringLiteral("http://guide.example/a.xml"));
    EXPECT_EQ(f.recorder.syncs[0].key, playlistGuideKey(profile));
    EXPECT_EQ(f.recorder.syncs[0].headers, playlistRequestHeaders(profile));

    // A first line without a guide attribute: no sync, the stored programmes of the key (none yet).
    SourceProfile bare = profile;
    bare.localFilePath = dir.write(QStringLiteral("bare.m3u"), "#EXTM3U\n#EXTINF:-1,A\nhttp://s/1\n");
    EXPECT_TRUE(await(f.repository.loadPrograms(bare)).isEmpty());
    EXPECT_EQ(f.recorder.syncs.size(), 1);

    bare.localFilePath = dir.file(QStringLiteral("missing.m3u"));
    // A file that cannot be read gives a FileSystemError, unlike a failed download, which gives a
    // PlaylistLoadException.
    EXPECT_THROW(await(f.repository.loadChannels(bare)), FileSystemError);
    // The fixture's server was up all along, so zero shows that local sources do not touch the
    // network.
    EXPECT_EQ(f.server.requestCount(), 0);
}

TEST(HttpPlaylistCatalogRepository, GuideAddressComesFromSettingAccountOrFirstLine)
{
    Fixture f;
    // The attribute is only a file name here and goes by its other spelling, x-tvg-url. It is
    // resolved against the playlist's folder: /iptv/relative.m3u gives /iptv/guide.xml.gz.
    f.server.route("GET", "/iptv/relative.m3u", ScriptedResponse::text("#EXTM3U x-tvg-url=\"guide.xml.gz\"\n", 200));
    f.server.route("GET", "/iptv/local.m3u", ScriptedResponse::text("#EXTM3U url-tvg=\"file:///etc/passwd\"\n", 200));
    struct Case {
        const char *name;
        SourceProfile profile;
        std::optional<QString> expected;
    } cases[] = {
        {"first of several addresses", m3uProfile(f.server.url("/list.m3u")), QStringLiteral("http://guide.example/a.xml")},
        {"relative to the playlist", m3uProfile(f.server.url("/iptv/relative.m3u")), f.server.url("/iptv/guide.xml.gz")},
        {"a setting wins", [&] {
             SourceProfile p = m3uProfile(f.server.url("/list.m3u"));
             // The blanks around the address are deliberate: the setting is trimmed before use.
             // The list behind this profile names a guide of its own, so the case also shows which
             // of the two has priority.
             p.epgUrl = QStringLiteral("  https://epg.example/all.xml ");
             return p;
         }(),
         QStringLiteral("https://epg.example/all.xml")},
    };
    for (auto &c : cases)
        EXPECT_EQ(await(f.repository.resolveGuideAddress(c.profile)), c.expected) << c.name;
    // A guide attribute that is no web address is never followed.
    EXPECT_THROW(await(f.repository.resolveGuideAddress(m3uProfile(f.server.url("/iptv/local.m3u")))), FormatError);

    // An unreachable provider: refreshing fails, the stored programmes still load.
    const SourceProfile dead = m3uProfile(QStringLiteral("http://127.0.0.1:%1/list.m3u").arg(kestro::testing::refusedPort()));
    // The snapshot is filed under the key worked out from the profile, the same key the repository
    // has to arrive at without having read the playlist.
    f.recorder.snapshots.insert(playlistGuideKey(dead), {EpgProgram::create(QStringLiteral("one"), QStringLiteral("News"), 1, 2)});
    // The two calls treat one failure differently: a refresh reports it, while loading programmes
    // falls back to what is stored.
    EXPECT_THROW(await(f.repository.refreshGuide(dead)), HttpError);
    const QList<EpgProgram> stored = await(f.repository.loadPrograms(dead));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].title(), QStringLiteral("News"));
}

TEST(HttpPlaylistCatalogRepository, AccountsGoToTheXtreamCatalogWithTheirOwnCoalescing)
{
    LoopbackServer server;
    GuideRecorder recorder;
    AccountStandIn account;
    HttpClient client{HttpClientConfig{}};
    // The catalog is passed as a plain pointer and stays owned by the test, so it is declared
    // before the repository and outlives it.
    HttpPlaylistCatalogRepository repository(client, recorder.guides(), &account);
    const int moviesBefore = PerformanceLogger::count(QStringLiteral("request-reuse:movies"));
    const int detailsBefore = PerformanceLogger::count(QStringLiteral("request-reuse:details"));
    // The profile keeps a playlist address on the server although nothing is routed there. Any
    // request along the playlist path would show up in the count at the end.
    SourceProfile profile = m3uProfile(server.url("/get.php"));
    profile.username = QStringLiteral("u");
    profile.password = QStringLiteral("p");

    EXPECT_EQ(await(repository.loadChannels(profile, QStringLiteral("m3u8")))[0].name, QStringLiteral("m3u8"));
    await(together(repository.loadMovies(profile), repository.loadMovies(profile)));
    // Checked before the series load, which raises the same counter to two.
    EXPECT_EQ(account.mediaLoads, 1);
    EXPECT_EQ(await(repository.loadSeries(profile))[0].type, MediaItemType::series);
    MediaItem item;
    item.id = QStringLiteral("movie_1");
    await(together(repository.loadMediaDetails(profile, item), repository.loadMediaDetails(profile, item)));
    EXPECT_EQ(account.detailLoads, 1);
    EXPECT_EQ(await(repository.loadExpiration(profile)), Instant(42));
    // One joined caller each for films and details. The channel, series and expiry loads ran alone
    // and add nothing to these two.
    EXPECT_EQ(PerformanceLogger::count(QStringLiteral("request-reuse:movies")), moviesBefore + 1);
    EXPECT_EQ(PerformanceLogger::count(QStringLiteral("request-reuse:details")), detailsBefore + 1);
    await(repository.refreshGuide(profile));
    ASSERT_EQ(recorder.syncs.size(), 1);
    // The address is the one the account object supplies; the playlist's first line is not fetched
    // for it.
    EXPECT_EQ(recorder.syncs[0].address, QStringLiteral("http://x.example/xmltv.php?username=u&password=p"));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(HttpPlaylistCatalogRepository, ProgrammesComeFromTheRealGuideSyncAndSurviveARefusingProvider)
{
    LoopbackServer server;
    TempDir dir;
    kestro::testing::FakeClock clock(1'700'000'000'000'000);
    // The guide's times are built from the fake clock, not from the real date, so the result does
    // not change with the day the test runs.
    const qint64 nowMillis = clock.nowMillis();
    server.route("GET", "/guide.xml",
                 ScriptedResponse::text(kestro::testing::xmltvFixture({.channels = 2, .programmesPerChannel = 4,
                                                                       .firstStartMillis = nowMillis,
                                                                       .programmeMinutes = 60}),
                                        200, "application/xml"));
    // The guide is named relative to the list, so /list.m3u leads to /guide.xml on the same
    // server.
    server.route("GET", "/list.m3u",
                 ScriptedResponse::text("#EXTM3U url-tvg=\"guide.xml\"\n#EXTINF:-1,A\nhttp://s/1\n", 200));
    // The temporary folder is the synchroniser's support folder and is declared first, so it is
    // still there when the synchroniser is destroyed.
    EpgSyncService guides(clock, []() -> QCoro::Task<void> { co_return; },
                          EpgSyncService::Settings{.supportFolder = dir.path(), .download = {}});
    HttpClient client{HttpClientConfig{}};
    HttpPlaylistCatalogRepository repository(client, HttpPlaylistCatalogRepository::Guides::of(guides));

    SourceProfile profile = m3uProfile(server.url("/list.m3u"));
    const QList<EpgProgram> programmes = await(repository.loadPrograms(profile));
    // Two channels with four programmes each. Loading on an empty store fetches the guide first
    // and then reads it back.
    EXPECT_EQ(programmes.size(), 8);
    EXPECT_EQ(server.requestsTo("/guide.xml").size(), 1);
    // The profile's user agent goes along with the guide download as well, not just with the
    // playlist.
    EXPECT_EQ(server.requestsTo("/guide.xml").value(0).header("User-Agent"), QByteArray("Agent/2"));

    // The provider refuses everything now: the guide cannot be refreshed, the snapshot still answers.
    server.clearRoutes();
    EXPECT_THROW(await(repository.refreshGuide(profile)), HttpError);
    // The same eight programmes again, although neither the playlist nor the guide can be fetched
    // any more.
    EXPECT_EQ(await(repository.loadPrograms(profile)).size(), 8);
}
