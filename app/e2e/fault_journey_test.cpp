// Journeys through faults: a provider that refuses, never answers, sends garbage or is gone; a live
// stream that drops and comes back; the keyring locked. Each shows its sentence, and what was stored
// stays.
#include "e2e_app.h"
#include "e2e_provider.h"
#include "journey_steps.h"

#include "app/providers.h"
#include "core/database/local_metadata_store.h"

#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/private_keyring.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"
#include "testing/xtream_stand_in.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

using namespace kestro;
using namespace kestro::e2e;
using namespace kestro::testing;

namespace {

class E2eFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    E2eApp app;
};

class E2eFaultsKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(keyring.busAddress().isEmpty()) << keyring.error().toStdString();
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    // The program and this process (which seeds and reads the store) use a keyring of the journey's own.
    PrivateKeyring keyring;
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8()};
    E2eApp app{E2eApp::Keyring::current};
};

// The movie rows stored for the playlist.
QStringList storedMovies(E2eApp &app)
{
    QStringList titles;
    for (const QStringList &row :
         app.storeRows(QStringLiteral("SELECT title FROM cached_media WHERE media_type = 'movie' ORDER BY title")))
        titles.append(row.value(0));
    return titles;
}

// The movies the provider offers, as stored once downloaded.
const QStringList movieTitles{QStringLiteral("Harbor Lights"), QStringLiteral("River Song")};

void offerMovies(XtreamStandIn &xtream)
{
    xtream.reply("get_vod_streams", ScriptedResponse::json(
                                        R"([{"stream_id":10,"name":"Harbor Lights","category_id":"1","container_extension":"mp4"},)"
                                        R"({"stream_id":11,"name":"River Song","category_id":"1","container_extension":"mp4"}])"));
    xtream.reply("get_vod_categories", ScriptedResponse::json(R"([{"category_id":"1","category_name":"Cinema"}])"));
}

// An M3U provider of one live channel whose stream breaks off a few seconds in, as when a provider's
// encoder restarts: the connection closes mid-stream, the next request is refused (503), and from
// then on the whole stream is served again.
class DroppingLiveChannel {
public:
    static constexpr double streamSeconds = 60;
    static constexpr double secondsBeforeTheDrop = 3;

    DroppingLiveChannel()
    {
        TestMediaOptions media;
        media.seconds = streamSeconds;
        media.frameRate = 10;
        media.container = QStringLiteral("mpegts");
        QFile file(generateTestMedia(_files.file(QStringLiteral("live.ts")), media));
        if (file.open(QIODevice::ReadOnly))
            _stream = file.readAll();
        _server.route("GET", "/playlist.m3u",
                      ScriptedResponse::text("#EXTM3U\n#EXTINF:-1 tvg-id=\"harbour.live\" group-title=\"News\",Harbour Live\n"
                                             + _server.url(QStringLiteral("/live/harbour.ts")).toUtf8() + '\n',
                                             200, "audio/x-mpegurl"));
        // Served as a live stream is: chunked, with no length and no ranges, so that nothing but
        // opening it again gets past the break.
        for (qsizetype at = 0; at < _stream.size(); at += 64 * 1024)
            _chunks.append(_stream.mid(at, 64 * 1024));
        _server.route("GET", "/live/harbour.ts", [this](const RecordedRequest &) {
            const int request = ++_requests;
            if (request == 2)
                return ScriptedResponse::text("encoder restarting", 503);
            ScriptedResponse response = ScriptedResponse::text({}, 200, "video/mp2t");
            response.chunks = _chunks;
            if (request == 1)
                response.cutAfter = qsizetype(double(_stream.size()) * secondsBeforeTheDrop / streamSeconds);
            return response;
        });
    }

    QString playlistUrl() const { return _server.url(QStringLiteral("/playlist.m3u")); }
    int streamRequests() const { return _requests; }
    bool hasStream() const { return !_stream.isEmpty(); }

private:
    TempDir _files;
    QByteArray _stream;
    QList<QByteArray> _chunks;
    std::atomic<int> _requests{0};
    LoopbackServer _server;
};

// Whether the desktop channel row at rect (window coordinates) is drawn highlighted: its fill just inside
// the top left corner is the accent violet, not the row's dark fill.
bool rowHighlighted(const QImage &window, const QRect &row)
{
    return qBlue(window.pixel(row.topLeft() + QPoint(12, 8))) > 180;
}

} // namespace

TEST_F(E2eFaults, AfterAChannelThatFailsTheOneOpenedNextIsTheOnlyRowMarked)
{
    // The last channel of the list never plays: its stream is not there (404).
    E2eM3uProvider provider{{{QStringLiteral("one.tv"), QStringLiteral("Good One"), QStringLiteral("News")},
                             {QStringLiteral("two.tv"), QStringLiteral("Good Two"), QStringLiteral("News")},
                             {QStringLiteral("three.tv"), QStringLiteral("Broken Three"), QStringLiteral("News"), QString(),
                              QStringLiteral("/gone/three.ts")}}};
    app.seedM3uPlaylist(QStringLiteral("one-broken"), provider.playlistUrl());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    // The rows and where they are, as the keyboard finds them.
    QList<QRect> rows;
    for (const E2eChannel &channel : provider.channels()) {
        const QString line = QStringLiteral("live channel row: ") + channel.name + QStringLiteral(" now: ");
        if (!app.seen(line)) {
            ASSERT_TRUE(app.waitFor(line));
        }
        const std::optional<QRect> at = app.focusTo(app.linesWith(line).last().section(QStringLiteral(" as "), -1).trimmed());
        ASSERT_TRUE(at);
        rows.append(*at);
    }
    const auto marked = [&] {
        const QImage window = app.grab();
        QList<int> highlighted;
        for (int row = 0; row < rows.size(); ++row)
            if (!window.isNull() && rowHighlighted(window, rows[row]))
                highlighted.append(row);
        return highlighted;
    };

    // The broken channel, clicked: it fails, and its row is the one marked.
    app.skipLog();
    app.click(rows[2].center());
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: error ")));
    EXPECT_EQ(marked(), QList<int>{2});
    app.screenshot(QStringLiteral("e2e-fault-live-4-broken-channel"));

    // The first one, clicked with the pointer left on it: it plays, and only its row is marked (the rows
    // made again for the new selection once took the pointer's hover where they were made, and the
    // failed row, made last, kept it).
    app.click(rows[0].center());
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened live \"Good One\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing at ")));
    EXPECT_EQ(marked(), QList<int>{0});
    app.screenshot(QStringLiteral("e2e-fault-live-5-working-channel-after-the-broken-one"));
    ASSERT_TRUE(quitOrShowStacks(app));
}

TEST_F(E2eFaults, ALiveStreamThatDropsIsReconnectedAndPlaysAgain)
{
    DroppingLiveChannel channel;
    ASSERT_TRUE(channel.hasStream());
    app.seedM3uPlaylist(QStringLiteral("dropping"), channel.playlistUrl());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));

    // Live TV: the channel plays in the preview.
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("live channel row: Harbour Live now: ")));
    const QStringList row = app.linesWith(QStringLiteral("live channel row: Harbour Live now: "));
    ASSERT_TRUE(app.focusTo(row.first().section(QStringLiteral(" as "), -1).trimmed()));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened live \"Harbour Live\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing at ")));
    app.screenshot(QStringLiteral("e2e-fault-live-1-playing"));

    // The stream breaks off and the first reconnection is refused: the player says each time that it
    // will reconnect, with the failure notice over the picture.
    for (const QString &wait : {QStringLiteral("Retrying in 1s..."), QStringLiteral("Reconnecting live stream..."),
                                QStringLiteral("Retrying in 2s...")})
        ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: status \"%1\"").arg(wait)));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback notice: Playback failed | Retrying...")));
    app.screenshot(QStringLiteral("e2e-fault-live-2-retrying"));

    // The provider serves again: the second reconnection plays the channel, its position moving on.
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: status \"Reconnecting live stream...\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing at ")));
    const auto first = nextPosition(app);
    ASSERT_TRUE(first);
    const auto second = nextPosition(app);
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
    app.screenshot(QStringLiteral("e2e-fault-live-3-playing-again"));
    // Once playing again no failure is shown, and the player never gave up.
    const QString log = app.log();
    const qsizetype reconnected = log.lastIndexOf(QStringLiteral("playback 1: status \"Reconnecting live stream...\""));
    EXPECT_FALSE(log.mid(reconnected).contains(QStringLiteral("playback 1: error ")));
    EXPECT_FALSE(log.contains(QStringLiteral("Retry or choose another stream.")));
    EXPECT_EQ(channel.streamRequests(), 3);

    ASSERT_TRUE(quitOrShowStacks(app));
    // The channel stays stored, and so does its being watched.
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT name FROM cached_channels WHERE source_profile_id = 'dropping'")),
              (QList<QStringList>{{QStringLiteral("Harbour Live")}}));
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT name FROM recent_channels")),
              (QList<QStringList>{{QStringLiteral("Harbour Live")}}));
}

TEST_F(E2eFaults, AProviderThatRefusesNeverAnswersSendsGarbageOrIsGoneKeepsTheStoredMovies)
{
    XtreamStandIn xtream;
    offerMovies(xtream);
    seedXtreamAccount(app, xtream);

    // A provider that does not answer is given up after a second (the program's provider time-out)
    // on each of the catalogue request's tries.
    qputenv("KESTRO_PROVIDER_TIMEOUT_MS", "1000");
    ASSERT_TRUE(app.start());
    qunsetenv("KESTRO_PROVIDER_TIMEOUT_MS");
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Movies")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-prompt-confirm")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("notice: Movies is ready.")));

    struct Fault {
        const char *name;
        std::function<void()> arrange;
        QString sentence;
    };
    ScriptedResponse silent = ScriptedResponse::json("[]");
    silent.delay = std::chrono::milliseconds(2500);
    const QList<Fault> faults = {
        {"refusing", [&] { xtream.reply("get_vod_streams", ScriptedResponse::text({}, 403)); },
         QStringLiteral("The playlist server returned status 403 and refused the request.")},
        {"garbage", [&] { xtream.reply("get_vod_streams", ScriptedResponse::text("<html><body>Bad gateway</body>")); },
         QStringLiteral("The provider returned an invalid catalog. Please try again.")},
        {"silent", [&] { xtream.reply("get_vod_streams", silent); },
         QStringLiteral("The playlist server took too long to respond.")},
        {"gone", [&] { xtream.server().stop(); }, QStringLiteral("The playlist server could not be reached.")},
    };
    // Each time the movies are updated from their tile's refresh button; each fault has its sentence.
    for (const Fault &fault : faults) {
        SCOPED_TRACE(fault.name);
        fault.arrange();
        ASSERT_TRUE(tabTo(app, QStringLiteral("home-refresh-movies")));
        app.skipLog();
        app.key(QStringLiteral("Return"));
        const auto notice = app.waitForMatch(QRegularExpression(QStringLiteral("notice: (.*)$")));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->captured(1), QStringLiteral("Failed to update movies: ") + fault.sentence);
        app.screenshot(QStringLiteral("e2e-fault-provider-%1").arg(QLatin1String(fault.name)));
    }
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_EQ(storedMovies(app), movieTitles);
}

TEST_F(E2eFaultsKeyring, ALockedKeyringShowsItsSentenceKeepsTheCatalogAndOnceUnlockedTheProgramStartsAsBefore)
{
    // Stored with the keyring unlocked: the account (its password in the keyring) and its movies,
    // whose addresses carry the account's credentials.
    XtreamStandIn xtream;
    offerMovies(xtream);
    seedXtreamAccount(app, xtream);
    app.withContainer([&](ProviderContainer &container) {
        QList<MediaItem> items;
        for (const QString &title : movieTitles) {
            MediaItem item;
            item.sourceId = QString::number(10 + items.size());
            item.id = QStringLiteral("movie_") + item.sourceId;
            item.title = title;
            item.category = QStringLiteral("Cinema");
            item.playbackUrl = xtream.origin() + QStringLiteral("/movie/u/p/") + item.sourceId + QStringLiteral(".mp4");
            items.append(item);
        }
        await(await(container.future(localMetadataStoreProvider))->saveCachedMedia(QStringLiteral("xtream"), MediaItemType::movie, items));
    });
    const QString storedCatalog = QStringLiteral("SELECT title, playback_url FROM cached_media ORDER BY title");
    const QList<QStringList> catalog = app.storeRows(storedCatalog);
    ASSERT_EQ(catalog.size(), movieTitles.size());

    // Locked: the playlists cannot be read, and the entry page says so, also after its Refresh.
    ASSERT_TRUE(keyring.lock()) << keyring.error().toStdString();
    const QString sentence = QStringLiteral("state card: Source library unavailable | The system keyring is missing or locked, so the saved playlist details cannot be read. Start or unlock it, then try again.");
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: sources-error"), sentence}));
    app.screenshot(QStringLiteral("e2e-fault-keyring-locked"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("entry-error-refresh")));
    app.skipLog();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(sentence));
    EXPECT_FALSE(app.seen(QStringLiteral("entry page: shell")));
    EXPECT_TRUE(xtream.apiRequests().isEmpty());
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_EQ(app.storeRows(storedCatalog), catalog);

    // Unlocked again: the program starts as before, and the provider gets the stored password.
    ASSERT_TRUE(keyring.unlock()) << keyring.error().toStdString();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-refresh-movies")));
    app.skipLog();
    app.key(QStringLiteral("Return"));
    const auto notice = app.waitForMatch(QRegularExpression(QStringLiteral("notice: (.*)$")));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->captured(1).startsWith(QStringLiteral("Failed"))) << notice->captured(1).toStdString();
    const QList<RecordedRequest> requests = xtream.apiRequests("get_vod_streams");
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().queryValue("password"), "p");
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_EQ(storedMovies(app), movieTitles);
}

// A playlist whose body has no line break and no end, coming at a steady pace: the program neither
// freezes nor grows without bound while it downloads, and when its window is closed it ends at once,
// whatever the download is doing.
TEST_F(E2eFaults, ClosingTheWindowEndsTheProgramWhileAHostileDownloadRuns)
{
    LoopbackServer provider;
    auto sent = std::make_shared<std::atomic<qint64>>(0);
    ScriptedResponse endless = ScriptedResponse::text({}, 200, "audio/x-mpegurl");
    endless.generate = [sent](qint64 at) {
        sent->store(at);
        const QByteArray piece(64 * 1024, 'x');
        return at == 0 ? QByteArray("#EXTM3U x-tvg-url=\"guide.xml\" ") + piece : piece;
    };
    endless.chunkDelay = std::chrono::milliseconds(20); // about 3 MB/s: the size budget is a minute and more away
    provider.route("GET", "/endless.m3u", endless);
    app.seedM3uPlaylist(QStringLiteral("endless"), provider.url(QStringLiteral("/endless.m3u")));

    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("catalog download live_tv: downloading")));
    QElapsedTimer flowing;
    flowing.start();
    const qint64 from = sent->load();
    while (sent->load() < from + (qint64(8) << 20) && flowing.elapsed() < kHang.count())
        app.waitQuietlyFor(QStringLiteral("\x01"), std::chrono::milliseconds(100));
    ASSERT_GE(sent->load(), from + (qint64(8) << 20)) << "the download did not run";
    app.screenshot(QStringLiteral("e2e-fault-endless-playlist"));

    QElapsedTimer closing;
    closing.start();
    ASSERT_TRUE(quitOrShowStacks(app));
    // Far below what a download in its stride could take, far above any ordinary exit.
    EXPECT_LT(closing.elapsed(), 15000) << "the program waited for the download";
    EXPECT_EQ(app.exitCode(), 0);
    // The guide waits for the channels it belongs to: with none ever stored, it was not asked for.
    EXPECT_TRUE(provider.requestsTo("/guide.xml").isEmpty());
}
