// The playback controller over the real libmpv engine, playing media made by ffmpeg and served from a
// loopback server.
#include "features/player/application/playback_controller.h"
#include "silent_mpv_engine.h"

#include "ports/errors.h"

#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"

#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <tuple>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Holds the answers of a route until the test opens it: a server that answers late, without the test
// sleeping. Opened at the latest when the fixture ends, so no server thread stays blocked.
class ResponseGate {
public:
    // Runs on the server's thread that answers the request. The result of the wait is ignored, so
    // after 30 s the answer goes out even if the gate never opened.
    void wait()
    {
        // A unique_lock, because wait_for has to release the mutex while it sleeps; otherwise
        // open() could not set the flag.
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::seconds(30), [this] { return _open; });
    }
    void open()
    {
        {
            // The flag changes under the mutex, so a waiter cannot test it, miss the notification
            // and then fall asleep on a gate that is already open.
            std::lock_guard lock(_mutex);
            _open = true;
        }
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    // Never goes back to false: once opened, the gate lets later requests through without waiting.
    bool _open = false;
};

// The flags of every published state, one entry per change of the flags.
class FlagLog {
public:
    // The state already published when the log is made is not recorded, only the changes after it.
    // The controller is held by reference and must stay alive while it can still signal.
    explicit FlagLog(PlaybackController &controller)
    {
        QObject::connect(controller.stateListenable(), &PlaybackStateListenable::changed, &_context,
                         [this, &controller] { record(*controller.state()); });
    }

    // The order of the words is fixed and the tests compare it as text. A title that loads and
    // buffers gives: loading buffering "Loading stream..."; a state with nothing set gives: idle.
    static QString flags(const PlaybackViewState &state)
    {
        QStringList out;
        if (state.isLoading)
            out << QStringLiteral("loading");
        if (state.isPlaying)
            out << QStringLiteral("playing");
        if (state.isBuffering)
            out << QStringLiteral("buffering");
        if (state.isReconnecting)
            out << QStringLiteral("reconnecting");
        if (state.error)
            out << QStringLiteral("error");
        if (state.statusMessage())
            out << QLatin1Char('"') + *state.statusMessage() + QLatin1Char('"');
        return out.isEmpty() ? QStringLiteral("idle") : out.join(QLatin1Char(' '));
    }

    // The entries before the first that plays.
    QString untilPlaying() const
    {
        QStringList before;
        for (const QString &entry : entries) {
            // Loading is written before playing, so an entry that starts with "playing" is one
            // that plays and no longer loads. "playing buffering" ends the search too; if nothing
            // ever plays, every entry is returned.
            if (entry.startsWith(QStringLiteral("playing")))
                break;
            before << entry;
        }
        return before.join(QStringLiteral(" | "));
    }
    std::string all() const { return entries.join(QStringLiteral(" | ")).toStdString(); }

    QStringList entries;
    QList<PlaybackViewState> states; // every published state, also those with unchanged flags

private:
    // Declared after the two lists and so destroyed before them: no signal can append to a list
    // that is already gone.
    QObject _context; // ends the recording with the log
    void record(const PlaybackViewState &state)
    {
        // States are kept without exception, entries only when they differ from the one before.
        // The same flags may therefore occur again later, as a reconnection's do.
        states.append(state);
        const QString entry = flags(state);
        if (entries.isEmpty() || entries.last() != entry)
            entries.append(entry);
    }
};

// Records every open of one file (inotify): proof that the engine never touched it.
class FileOpenWatch {
public:
    // The descriptor is declared before the watch and so is ready when the watch is added. Opens
    // from before the construction are not counted. IN_NONBLOCK lets opens() return when no event
    // is queued instead of blocking.
    explicit FileOpenWatch(const QString &path)
        : _fd(inotify_init1(IN_NONBLOCK)), _watch(inotify_add_watch(_fd, QFile::encodeName(path).constData(), IN_OPEN))
    {
    }
    // Closing the inotify descriptor also removes its watch.
    ~FileOpenWatch() { ::close(_fd); }
    // To be checked before relying on opens(): with a missing file or a failed inotify call the
    // count would be 0 and prove nothing.
    bool valid() const { return _fd >= 0 && _watch >= 0; }
    // Reading takes the events out of the queue, so a second call counts only the opens since the
    // first.
    int opens() const
    {
        // Aligned for inotify_event, since the bytes are read through a pointer of that type.
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (;;) {
            const ssize_t n = ::read(_fd, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read fail, which is the normal end of the
            // count.
            if (n <= 0)
                return count;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // The kernel may queue events that nobody asked for, such as a queue overflow, so
                // the mask is tested.
                count += (event->mask & IN_OPEN) ? 1 : 0;
                // Events vary in size: the fixed part is followed by len bytes of name. One read
                // may return several of them.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int _fd;
    int _watch;
};

class MpvPlaybackTest : public ::testing::Test {
protected:
    // Runs ffmpeg once for the whole suite; the tests share the files and must leave these four as
    // they are.
    static void SetUpTestSuite()
    {
        media = new TempDir;
        generateTestMedia(media->file(QStringLiteral("movie.mp4")),
                          {.seconds = 4, .audioLanguages = {QStringLiteral("eng"), QStringLiteral("fra")}});
        // 150 s long so that a seek to 20 s leaves 130 s, more than the 120 s below which the
        // title would no longer count as unfinished. The small picture and low frame rate keep the
        // file cheap to make.
        generateTestMedia(media->file(QStringLiteral("long.mp4")),
                          {.seconds = 150, .size = {160, 120}, .frameRate = 5, .audioLanguages = {}});
        // Ends after one second, so a test that plays it as a live channel soon sees the stream
        // end.
        generateTestMedia(media->file(QStringLiteral("live.ts")),
                          {.seconds = 1, .audioLanguages = {}, .container = QStringLiteral("mpegts")});
        generateTestMedia(media->file(QStringLiteral("clip.ts")),
                          {.seconds = 3, .audioLanguages = {QStringLiteral("eng")}, .container = QStringLiteral("mpegts")});
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    void SetUp() override
    {
        // Files added to the folder after this are served as well; the subtitle test writes one
        // later.
        server.mount("/media", media->path());
        // The same clip as /media/clip.ts, answered only once the gate is open.
        server.route("GET", "/slow/clip.ts", [this](const RecordedRequest &) {
            // Blocks this request's server thread, not the test, which goes on and looks at the
            // states published meanwhile.
            gate.wait();
            ScriptedResponse response;
            response.contentType = "video/mp2t";
            response.bodyFile = media->file(QStringLiteral("clip.ts"));
            return response;
        });
        // The database lies in the test's own folder, so no saved position carries over from
        // another test.
        store = await(LocalMetadataStore::openWorker(folder.file(QStringLiteral("metadata.db"))));
        makeController(QtFuture::makeReadyFuture(store));
    }

    // Also called within a test to replace the controller that SetUp made. The old player is
    // released first, then the engine pointer and the error spy move to the new engine, so the
    // error count starts again at 0.
    void makeController(MetadataStoreFuture storeFuture)
    {
        if (controller)
            await(controller->releasePlayer());
        auto owned = std::make_unique<MpvPlaybackEngine>(silentMpvOptions());
        // Taken before the move below, after which the controller owns the engine. The pointer is
        // good only as long as that controller exists.
        engine = owned.get();
        errors = std::make_unique<QSignalSpy>(engine, &PlaybackEngine::errorReported);
        PlaybackControllerEnvironment environment;
        // Reconnection delays pass only when a test calls fireNext(), never by the clock.
        environment.timers = &timers;
        controller = std::make_unique<PlaybackController>(std::move(storeFuture), std::move(owned), std::move(environment));
    }

    // The order matters: the gate opens first so that a held request can finish, the player is
    // released while its controller still exists, and the store closes once no controller uses it.
    void TearDown() override
    {
        gate.open();
        // A test may have reset the controller itself, as the one about stop and release does.
        if (controller)
            await(controller->releasePlayer());
        controller.reset();
        await(store->close());
    }

    // Plays the address as a live channel, the kind of source whose end or failure leads to
    // reconnection attempts.
    void playLive(const QString &url)
    {
        Channel channel;
        channel.id = QStringLiteral("1");
        channel.name = QStringLiteral("One");
        channel.streamUrl = url;
        await(controller->playChannel(channel));
    }

    // The id is also the key under which the position is saved. Completion means that the open was
    // handed over, not that the title plays: with /slow/clip.ts the call returns while the gate is
    // still closed. Callers wait for the state they need.
    void playMovie(const QString &id, const QString &path, PlaybackHeaders headers = {})
    {
        await(controller->playStream(std::move(headers), PlaybackSourceKind::movie, id, {}, QStringLiteral("Movie ") + id,
                                     server.url(path)));
    }

    // Asks the controller anew on each call. The waitUntil conditions depend on that, and
    // makeController may have put another controller in its place.
    const PlaybackViewState &state() const { return *controller->state(); }

    static TempDir *media;
    TempDir folder;
    std::shared_ptr<LocalMetadataStore> store;
    LoopbackServer server;
    // Declared before the controller, which holds a pointer to it, and so destroyed after it.
    FakeTimerScheduler timers;
    MpvPlaybackEngine *engine = nullptr;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<PlaybackController> controller;
    ResponseGate gate;
};

TempDir *MpvPlaybackTest::media = nullptr;

} // namespace

TEST_F(MpvPlaybackTest, AFilePlaysAndReportsPositionDurationAndTracks)
{
    // mpv's text form of a header list separates the entries with commas. Values that contain
    // commas show whether each header stays in one piece on its way through the engine.
    await(controller->playStream({{QStringLiteral("User-Agent"), QStringLiteral("Kestro/1.0 (X11, Linux)")},
                                  {QStringLiteral("Referer"), QStringLiteral("http://provider.test/a,b")}},
                                 PlaybackSourceKind::movie, QStringLiteral("m1"), {}, QStringLiteral("Movie"),
                                 server.url(QStringLiteral("/media/movie.mp4"))));
    // A position past 300 ms shows that playback moves on; by then duration, picture size and
    // tracks are checked without further waiting.
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position > 300ms; }));
    EXPECT_FALSE(state().isLoading);
    EXPECT_FALSE(state().error);
    // The duration counts microseconds: 4,000,000 / 1e6 = 4.0 s. The tolerance allows for the
    // container's rounding.
    EXPECT_NEAR(state().duration.count() / 1e6, 4.0, 0.1);
    // movie.mp4 is made without a size of its own, so this is the generator's default.
    EXPECT_EQ(state().videoResolution, QSize(320, 240));
    EXPECT_DOUBLE_EQ(*state().videoAspectRatio, 320.0 / 240.0);

    QStringList audio;
    for (const auto &track : state().audioTracks)
        audio << track.id + QLatin1Char('/') + track.language.value_or(QString());
    // Two entries that are no tracks of the file, "auto" and "no", come first and have no
    // language, hence the bare slash. The file's own tracks are numbered from 1.
    EXPECT_EQ(audio, (QStringList{QStringLiteral("auto/"), QStringLiteral("no/"), QStringLiteral("1/eng"),
                                  QStringLiteral("2/fra")}));
    // The selection names the track that really plays, not the "auto" entry that led to it.
    ASSERT_TRUE(state().selectedAudioTrack);
    EXPECT_EQ(state().selectedAudioTrack->id, QStringLiteral("1"));
    // The file has no subtitles, so these two entries are there for any title without them; the
    // resume test counts 3 after adding one.
    EXPECT_EQ(state().subtitleTracks.size(), 2);

    // Headers reach the server as given, commas included.
    const auto request = server.requests().first();
    EXPECT_EQ(request.header("User-Agent"), "Kestro/1.0 (X11, Linux)");
    EXPECT_EQ(request.header("Referer"), "http://provider.test/a,b");
    EXPECT_EQ(errors->size(), 0);
}

TEST_F(MpvPlaybackTest, ASlowServerKeepsTheTitleLoadingUntilItPlays)
{
    // Attached before the open so that the first loading state is in the log.
    FlagLog log(*controller);
    playMovie(QStringLiteral("slow"), QStringLiteral("/slow/clip.ts"));
    // With the request at the server and its answer held, the engine is certain to be waiting for
    // data.
    ASSERT_TRUE(server.waitForRequests(1));
    // The engine waits for the answer: everything it reports meanwhile belongs to loading.
    ASSERT_TRUE(waitUntil([&] { return state().isBuffering; }));
    EXPECT_TRUE(state().isLoading);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));

    // Exactly two entries before playback: buffering joins the loading state, and no idle or
    // playing entry slips in between.
    EXPECT_EQ(log.untilPlaying(), QStringLiteral("loading \"Loading stream...\" | loading buffering \"Loading stream...\""))
        << log.all();
}

TEST_F(MpvPlaybackTest, APausedTitleFollowedByANewOpenShowsNothingOfTheOldOne)
{
    playMovie(QStringLiteral("long"), QStringLiteral("/media/long.mp4"));
    // At least one second in, so that the old title has a position which would be noticed if it
    // showed up under the new one.
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position >= 1s; }));
    await(controller->togglePlayPause());
    ASSERT_TRUE(waitUntil([&] { return !state().isPlaying; }));

    // Starts only after the pause, so that every recorded state must belong to the next title.
    FlagLog log(*controller);
    playMovie(QStringLiteral("next"), QStringLiteral("/slow/clip.ts"));
    // The engine may have asked for long.mp4 more than once. One request beyond those is the new
    // title's.
    ASSERT_TRUE(server.waitForRequests(1 + server.requestsTo("/media/long.mp4").size()));
    // Asks the engine itself, so that its reports during the wait have begun before the gate
    // opens.
    ASSERT_TRUE(waitUntil([&] { return engine->isBuffering(); }));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position > 0us; }));

    EXPECT_EQ(log.untilPlaying(), QStringLiteral("loading \"Loading stream...\" | loading buffering \"Loading stream...\""))
        << log.all();
    for (const auto &published : std::as_const(log.states)) {
        // Checked for each published state, since a stale value may show in a state whose flags
        // did not change and which therefore has no entry.
        EXPECT_EQ(published.source->id, QStringLiteral("next"));
        // Neither the old title's length (150 s) nor its position ever shows for the new one.
        EXPECT_LT(published.duration, 10s);
        // The position must stay at zero until the new title plays; only then may it move.
        if (!published.isPlaying) {
            EXPECT_EQ(published.position, 0us);
        }
    }
}

TEST_F(MpvPlaybackTest, ALiveStreamThatEndsAndThenRefusesStaysReconnectingToTheLastAttempt)
{
    playLive(server.url(QStringLiteral("/media/live.ts")));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
    FlagLog log(*controller);
    // The one-second stream has run out. The error comes with a timer for the first reconnection,
    // which stays pending until it is fired below.
    ASSERT_TRUE(waitUntil([&] { return state().error.has_value(); }));
    // From here on every reopen is refused, so the attempts run to their end.
    server.stop();
    const int before = errors->size();
    // fireNext() returns false when no timer is pending, which ends the loop after the last
    // attempt. Each turn waits for its error, because the next timer is set only in answer to it.
    for (int attempt = 1; timers.fireNext(); ++attempt)
        ASSERT_TRUE(waitUntil([&] { return errors->size() == before + attempt; })) << attempt;

    // From the end of the stream to the last refused attempt: one reconnection, state by state.
    const QString retrying = QStringLiteral("reconnecting error \"Retrying in %1s...\"");
    const QString reopening = QStringLiteral("reconnecting \"Reconnecting live stream...\"");
    QStringList steps;
    for (const QString &entry : std::as_const(log.entries)) {
        // Example: buffering reconnecting "Reconnecting live stream..." becomes the plain
        // reopening step and is then dropped as a repeat. The comparison no longer depends on
        // whether the engine had time to report a wait.
        const QString step = QString(entry).remove(QStringLiteral("buffering ")); // a reopen may wait to connect
        if (steps.isEmpty() || steps.last() != step)
            steps << step;
    }
    // Cuts off what was logged while the stream still played.
    const qsizetype ended = steps.indexOf(retrying.arg(1));
    ASSERT_GE(ended, 0) << log.all();
    // Three attempts with delays of 1, 2 and 4 seconds, each followed by a reopening; the last
    // failure leaves an error without "reconnecting".
    EXPECT_EQ(steps.mid(ended), (QStringList{retrying.arg(1), reopening, retrying.arg(2), reopening, retrying.arg(4),
                                             reopening, QStringLiteral("error \"Retry or choose another stream.\"")}))
        << log.all();
    // The same stretch again, now over every published state: from the first error up to the final
    // message, none may drop the reconnecting flag even for a moment.
    qsizetype first = 0;
    while (first < log.states.size() && !log.states[first].error)
        ++first;
    qsizetype gaveUp = first;
    while (gaveUp < log.states.size() && log.states[gaveUp].statusMessage() != QStringLiteral("Retry or choose another stream."))
        ++gaveUp;
    // The search would run to the end of the list if the final message had never been published.
    ASSERT_LT(gaveUp, log.states.size());
    for (qsizetype i = first; i < gaveUp; ++i)
        EXPECT_TRUE(log.states[i].isReconnecting) << i << " " << FlagLog::flags(log.states[i]).toStdString();
    EXPECT_FALSE(state().isReconnecting);
}

TEST_F(MpvPlaybackTest, AStopHeldByItsSaveLeavesTheTitleOpenedMeanwhilePlaying)
{
    // A store that is still opening: the future has started but has no result until the test gives
    // it one. Playback has to work without it.
    QPromise<std::shared_ptr<LocalMetadataStore>> held;
    held.start();
    makeController(held.future());
    playMovie(QStringLiteral("long"), QStringLiteral("/media/long.mp4"));
    // The title needs a length and at least one second of position, so that there is progress to
    // save when it is stopped.
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position >= 1s && state().duration > 0us; }));

    // Not awaited here: the stop cannot complete before the store arrives, and the test itself
    // delivers the store further down.
    auto stopping = controller->stop(); // the save waits for the store
    playMovie(QStringLiteral("clip"), QStringLiteral("/media/clip.ts"));
    const auto opened = state().source;
    // Lets the stop continue, now that another title is open.
    held.addResult(store);
    held.finish();
    await(std::move(stopping));

    // The rest of the stop belongs to the old title and must neither clear the new source nor stop
    // the engine that now plays it.
    EXPECT_EQ(state().source, opened);
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position > 0us; }));
    EXPECT_EQ(state().source, opened);
    // Saved under the id of the title that was stopped, although the state had long moved on to
    // the next.
    const auto saved = await(store->loadPlaybackProgress(QStringLiteral("long")));
    ASSERT_TRUE(saved);
    EXPECT_GE(saved->positionMs, 1000);
}

TEST_F(MpvPlaybackTest, AManifestOrPlaylistFromTheNetworkNeverOpensALocalFile)
{
    const QString segment = media->file(QStringLiteral("live.ts"));
    // In URL form, as the entry of a manifest or playlist would name a file of this machine.
    const QByteArray local = QUrl::fromLocalFile(segment).toEncoded();
    // Two formats: an HLS manifest that lists segments of one stream, and a plain playlist that
    // lists titles.
    const struct {
        const char *path;
        QByteArray body;
        QByteArray type;
    } cases[] = {
        {"/hls/index.m3u8",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" + local
             + "\n#EXT-X-ENDLIST\n",
         "application/vnd.apple.mpegurl"},
        {"/list.m3u", "#EXTM3U\n#EXTINF:-1,Local\n" + local + "\n", "audio/x-mpegurl"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // A new watch for each case, so that opens from making the file or from the case before do
        // not count.
        FileOpenWatch watch(segment);
        ASSERT_TRUE(watch.valid());
        server.route("GET", c.path, ScriptedResponse::text(c.body, 200, c.type));
        FlagLog log(*controller);
        playMovie(QString::fromLatin1(c.path), QString::fromLatin1(c.path));
        ASSERT_TRUE(waitUntil([&] { return state().error.has_value(); })) << log.all();
        // The request did arrive, so the error comes from what the answer contains and not from a
        // server out of reach.
        EXPECT_FALSE(server.requestsTo(c.path).isEmpty());
        EXPECT_EQ(watch.opens(), 0);
        for (const auto &published : std::as_const(log.states))
            EXPECT_FALSE(published.isPlaying);
    }

    // A playlist of network entries still plays its entry.
    server.route("GET", "/good.m3u",
                 ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,Clip\n" + server.url(QStringLiteral("/media/clip.ts")).toUtf8() + "\n",
                                        200, "audio/x-mpegurl"));
    // The counterpart: playlists as such are accepted, only the local entry was refused.
    playMovie(QStringLiteral("good"), QStringLiteral("/good.m3u"));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position > 0us; }));
    EXPECT_FALSE(state().error);
}

TEST_F(MpvPlaybackTest, ASubtitleFromTheNetworkIsFetchedWithoutTheProvidersHeaders)
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    // Written into the folder that is already mounted, which makes it available under /media at
    // once.
    writeTestSubtitles(media->file(QStringLiteral("remote.srt")), lines);
    playMovie(QStringLiteral("long"), QStringLiteral("/media/long.mp4"),
              {{QStringLiteral("User-Agent"), QStringLiteral("Provider/1.0")},
               {QStringLiteral("Referer"), QStringLiteral("http://provider.test/")},
               {QStringLiteral("X-Provider-Token"), QStringLiteral("t0ken")}});
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));

    const QString address = server.url(QStringLiteral("/media/remote.srt"));
    // The last two values tell what the id is: here an address (true, false); a subtitle passed as
    // text has (false, true).
    await(controller->addSubtitleTrack(PlaybackSubtitleTrack{address, QStringLiteral("Remote"), std::nullopt, true, false}));
    ASSERT_FALSE(server.requestsTo("/media/remote.srt").isEmpty()); // the engine loads it within the call
    for (const auto &request : server.requestsTo("/media/remote.srt")) {
        EXPECT_FALSE(request.hasHeader("Referer"));
        EXPECT_FALSE(request.hasHeader("X-Provider-Token"));
        // Some User-Agent may be sent, but not the one meant for the provider.
        EXPECT_NE(request.header("User-Agent"), "Provider/1.0");
    }
    // value(0) gives an empty string while no line is shown, so the condition simply stays false
    // until a cue appears.
    ASSERT_TRUE(waitUntil([&] { return engine->subtitleLines().value(0).startsWith(QStringLiteral("Line")); }));

    // The stream's own requests carry its headers again afterwards.
    EXPECT_EQ(engine->player()->property("http-header-fields").toStringList(),
              (QStringList{QStringLiteral("Referer: http://provider.test/"), QStringLiteral("User-Agent: Provider/1.0"),
                           QStringLiteral("X-Provider-Token: t0ken")}));
}

TEST_F(MpvPlaybackTest, ARefusedLiveStreamGivesOneErrorPerAttemptAndReconnectsThreeTimes)
{
    // Nothing listens on this port, so each open fails at once. The word "secret" in the path is
    // there to be looked for in the error text.
    playLive(QStringLiteral("http://127.0.0.1:%1/live/user/secret/5.ts").arg(refusedPort()));

    QSignalSpy ended(engine->player(), &MpvPlayer::fileEnded);
    QStringList statuses;
    // Four turns: the first open and three reconnections.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // The engine prints every line of a failed open before the file's end: one error per attempt.
        ASSERT_TRUE(waitUntil([&] { return ended.size() == attempt; })) << attempt;
        EXPECT_EQ(errors->size(), attempt);
        EXPECT_TRUE(state().error->startsWith(QStringLiteral("Playback failed. ")));
        // The engine's messages may quote the address; the text shown to the user must not repeat
        // its account part.
        EXPECT_FALSE(state().error->contains(QStringLiteral("secret")));
        statuses << *state().statusMessage();
        // After the fourth failure no timer is left.
        if (!timers.fireNext())
            break;
    }
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Retrying in 1s..."), QStringLiteral("Retrying in 2s..."),
                                     QStringLiteral("Retrying in 4s..."), QStringLiteral("Retry or choose another stream.")}));
    EXPECT_FALSE(state().isReconnecting);
    // The delays the controller asked for, which double each time and end with the third.
    EXPECT_EQ(timers.delays(), (QList<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms}));
}

TEST_F(MpvPlaybackTest, ALiveStreamThatTheServerEndsIsReconnected)
{
    playLive(server.url(QStringLiteral("/media/live.ts")));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
    ASSERT_TRUE(waitUntil([&] { return state().error.has_value(); }));
    EXPECT_EQ(state().statusMessage(), QStringLiteral("Retrying in 1s..."));
    // Forgets the requests of the first playback, so that the next one seen must be the reopen.
    server.clearRequests();
    ASSERT_TRUE(timers.fireNext());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().first().path, "/media/live.ts");
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
}

TEST_F(MpvPlaybackTest, DeviceAndFilterInputsAreRefused)
{
    // A filter graph, mpv's direct way to an FFmpeg input device, and a local file passed as a
    // live stream.
    for (const QString &url : {QStringLiteral("lavfi://testsrc"), QStringLiteral("av://lavfi:testsrc"),
                               QStringLiteral("file:///etc/hostname")}) {
        await(controller->playStream({}, PlaybackSourceKind::live, QStringLiteral("x"), {}, QStringLiteral("X"), url));
        // Read without waiting: the refusal is complete when the call is.
        EXPECT_EQ(state().error, QStringLiteral("Playback failed. This kind of stream address is not supported."));
        EXPECT_EQ(state().statusMessage(), QStringLiteral("Retry or choose another stream."));
        // Other failures of a live source are retried; an unsupported address would fail again in
        // the same way, so no timer is set.
        EXPECT_EQ(timers.pendingCount(), 0);
    }
}

TEST_F(MpvPlaybackTest, StopAndReleaseLeaveNoEngineBehind)
{
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("m1"), {}, QStringLiteral("Movie"),
                                 server.url(QStringLiteral("/media/movie.mp4"))));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
    await(controller->stop());
    EXPECT_FALSE(state().source);
    // The controller's state is cleared when stop completes, while the engine reports its own stop
    // later through its events.
    ASSERT_TRUE(waitUntil([&] { return !engine->isPlaying(); }));

    await(controller->releasePlayer());
    // Releasing disposes of the player inside the engine, but the engine object lives until its
    // controller is reset, so it may still be asked here.
    EXPECT_TRUE(engine->player()->isDisposed());
    EXPECT_EQ(engine->videoOutput(), nullptr);
    controller.reset();
}

TEST_F(MpvPlaybackTest, APositionSavedWhilePlayingIsResumedAndAnAddedSubtitleKeepsItsAddress)
{
    const QString url = server.url(QStringLiteral("/media/long.mp4"));
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("long"), {}, QStringLiteral("Long"), url));
    // The length must be known, since it is saved together with the position.
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().duration > 0us; }));
    await(controller->seekTo(20s)); // saves at once
    const auto saved = await(store->loadPlaybackProgress(QStringLiteral("long")));
    ASSERT_TRUE(saved);
    // The target itself is saved, 20 s as 20000 ms, whether or not the engine has got there yet.
    EXPECT_EQ(saved->positionMs, 20000);
    EXPECT_EQ(saved->durationMs, 150000);
    EXPECT_FALSE(saved->isCompleted); // more than 120 s remain

    // Stopping saves again: once the engine plays from the new point, that is where it resumes.
    ASSERT_TRUE(waitUntil([&] { return state().position >= 20s; }));
    await(controller->stop());
    EXPECT_GE(await(store->loadPlaybackProgress(QStringLiteral("long")))->positionMs, 20000);
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("long"), {}, QStringLiteral("Long"), url));
    // One second of slack below the saved position, and a longer limit than the default for
    // opening and seeking.
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position >= 19s; }, 10s));

    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    const QString subtitles = writeTestSubtitles(folder.file(QStringLiteral("film.srt")), lines);
    await(controller->addSubtitleTrack(PlaybackSubtitleTrack{subtitles, QStringLiteral("Mine"), std::nullopt, true, false}));
    // The two fixed entries and the added file make three, and the id is the path exactly as it
    // was given.
    ASSERT_TRUE(waitUntil([&] {
        return state().selectedSubtitleTrack && state().selectedSubtitleTrack->id == subtitles
            && state().subtitleTracks.size() == 3;
    }));
    EXPECT_TRUE(state().subtitleTracks.last().uri);
    EXPECT_EQ(state().subtitleTracks.last().id, subtitles);
    ASSERT_TRUE(waitUntil([&] { return engine->subtitleLines().value(0).startsWith(QStringLiteral("Line 2")); }));

    // A subtitle given as text keeps that text as its id and is shown like a file.
    QStringList cues;
    for (int i = 0; i < 60; ++i)
        cues << QStringLiteral("Cue %1").arg(i);
    writeTestSubtitles(folder.file(QStringLiteral("cues.srt")), cues);
    QFile file(folder.file(QStringLiteral("cues.srt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The id holds the whole file's text, marked by the last flag as content rather than an
    // address.
    await(controller->addSubtitleTrack(PlaybackSubtitleTrack{text, std::nullopt, std::nullopt, false, true}));
    ASSERT_TRUE(waitUntil([&] { return engine->subtitleLines().value(0).startsWith(QStringLiteral("Cue 2")); }));
    // Adding a second subtitle keeps the first: two fixed entries, the file and the text.
    ASSERT_TRUE(waitUntil([&] { return state().subtitleTracks.size() == 4; }));
    EXPECT_EQ(state().selectedSubtitleTrack->id, text);
    EXPECT_TRUE(state().subtitleTracks.last().data);
}

// The subtitle delay is the engine's when the call completes: a read right after it gives the value;
// a value the engine refuses fails the call and leaves the delay it had.
TEST_F(MpvPlaybackTest, TheSubtitleDelayIsAppliedWhenItsCallCompletes)
{
    playMovie(QStringLiteral("m1"), QStringLiteral("/media/movie.mp4"));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
    // The engine keeps the value with one decimal (as a float); the controller the clamped value.
    for (const auto &[asked, held, kept] : {std::tuple{2.5, 2.5, 2.5}, std::tuple{75.0, 60.0, 60.0},
                                           std::tuple{-1.24, -1.2, -1.24}, std::tuple{0.0, 0.0, 0.0}}) {
        SCOPED_TRACE(asked);
        await(controller->setSubtitleDelay(asked));
        // The engine's float cannot hold a value like -1.2 exactly, hence the tolerance.
        EXPECT_NEAR(engine->player()->property("sub-delay").toDouble(), held, 1e-6);
        EXPECT_DOUBLE_EQ(controller->subtitleDelay(), kept);
    }
    // A known value other than zero, so that "unchanged" can be told from "reset" after the
    // refusal.
    await(controller->setSubtitleDelay(3));
    // Goes to the engine directly, because the controller takes only numbers and could not pass on
    // such a text.
    EXPECT_THROW(await(engine->setSubtitleDelay(QStringLiteral("soon"))), KestroError);
    EXPECT_NEAR(engine->player()->property("sub-delay").toDouble(), 3.0, 1e-6);
    // A player that is gone refuses too; the controller keeps the delay the engine last held.
    await(controller->releasePlayer());
    EXPECT_ANY_THROW(await(controller->setSubtitleDelay(5)));
    EXPECT_DOUBLE_EQ(controller->subtitleDelay(), 3.0);
}

TEST(EngineHeaderLines, LineBreaksNeverReachTheEngine)
{
    // Two pairs are dropped, one with a space in its name and one without a name. Line breaks are
    // removed from names and values instead of starting a new line, so "X-Injected: 1" stays part
    // of the User-Agent value.
    const QStringList lines = engineHeaderLines({
        {QStringLiteral("User-Agent"), QStringLiteral("Box, 1.0\r\nX-Injected: 1")},
        {QStringLiteral("Referer"), QStringLiteral(" http://a.test/ ")},
        {QStringLiteral("Bad Name"), QStringLiteral("x")},
        {QStringLiteral(""), QStringLiteral("x")},
        {QStringLiteral("X\nSplit"), QStringLiteral("y")},
    });
    // Values are trimmed and the lines come in order of their names, not in the order given.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Referer: http://a.test/"),
                                  QStringLiteral("User-Agent: Box, 1.0X-Injected: 1"),
                                  QStringLiteral("XSplit: y")}));
}
