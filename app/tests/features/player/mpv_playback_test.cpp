// The playback controller over the real libmpv engine, playing media made by ffmpeg and served from a
// loopback server.
#include "features/player/application/playback_controller.h"
#include "features/player/data/mpv_playback_engine.h"

#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

class MpvPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new TempDir;
        generateTestMedia(media->file(QStringLiteral("movie.mp4")),
                          {.seconds = 4, .audioLanguages = {QStringLiteral("eng"), QStringLiteral("fra")}});
        generateTestMedia(media->file(QStringLiteral("long.mp4")),
                          {.seconds = 150, .size = {160, 120}, .frameRate = 5, .audioLanguages = {}});
        generateTestMedia(media->file(QStringLiteral("live.ts")),
                          {.seconds = 1, .audioLanguages = {}, .container = QStringLiteral("mpegts")});
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    void SetUp() override
    {
        server.mount("/media", media->path());
        MpvPlaybackEngine::Options options;
        options.player.overrides = {{"ao", "null"}};
        auto owned = std::make_unique<MpvPlaybackEngine>(options);
        engine = owned.get();
        errors = std::make_unique<QSignalSpy>(engine, &PlaybackEngine::errorReported);
        store = await(LocalMetadataStore::openWorker(folder.file(QStringLiteral("metadata.db"))));
        PlaybackControllerEnvironment environment;
        environment.timers = &timers;
        controller = std::make_unique<PlaybackController>(QtFuture::makeReadyFuture(store), std::move(owned),
                                                          std::move(environment));
    }

    void TearDown() override
    {
        if (controller)
            await(controller->releasePlayer());
        controller.reset();
        await(store->close());
    }

    const PlaybackViewState &state() const { return *controller->state(); }

    static TempDir *media;
    TempDir folder;
    std::shared_ptr<LocalMetadataStore> store;
    LoopbackServer server;
    FakeTimerScheduler timers;
    MpvPlaybackEngine *engine = nullptr;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<PlaybackController> controller;
};

TempDir *MpvPlaybackTest::media = nullptr;

} // namespace

TEST_F(MpvPlaybackTest, AFilePlaysAndReportsPositionDurationAndTracks)
{
    await(controller->playStream({{QStringLiteral("User-Agent"), QStringLiteral("Kestro/1.0 (X11, Linux)")},
                                  {QStringLiteral("Referer"), QStringLiteral("http://provider.test/a,b")}},
                                 PlaybackSourceKind::movie, QStringLiteral("m1"), {}, QStringLiteral("Movie"),
                                 server.url(QStringLiteral("/media/movie.mp4"))));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position > 300ms; }));
    EXPECT_FALSE(state().isLoading);
    EXPECT_FALSE(state().error);
    EXPECT_NEAR(state().duration.count() / 1e6, 4.0, 0.1);
    EXPECT_EQ(state().videoResolution, QSize(320, 240));
    EXPECT_DOUBLE_EQ(*state().videoAspectRatio, 320.0 / 240.0);

    QStringList audio;
    for (const auto &track : state().audioTracks)
        audio << track.id + QLatin1Char('/') + track.language.value_or(QString());
    EXPECT_EQ(audio, (QStringList{QStringLiteral("auto/"), QStringLiteral("no/"), QStringLiteral("1/eng"),
                                  QStringLiteral("2/fra")}));
    ASSERT_TRUE(state().selectedAudioTrack);
    EXPECT_EQ(state().selectedAudioTrack->id, QStringLiteral("1"));
    EXPECT_EQ(state().subtitleTracks.size(), 2);

    // Headers reach the server as given, commas included.
    const auto request = server.requests().first();
    EXPECT_EQ(request.header("User-Agent"), "Kestro/1.0 (X11, Linux)");
    EXPECT_EQ(request.header("Referer"), "http://provider.test/a,b");
    EXPECT_EQ(errors->size(), 0);
}

TEST_F(MpvPlaybackTest, ARefusedLiveStreamGivesOneErrorPerAttemptAndReconnectsThreeTimes)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/live/user/secret/5.ts").arg(refusedPort());
    Channel channel;
    channel.id = QStringLiteral("5");
    channel.name = QStringLiteral("Five");
    channel.streamUrl = url;
    await(controller->playChannel(channel));

    QSignalSpy ended(engine->player(), &MpvPlayer::fileEnded);
    QStringList statuses;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // The engine prints every line of a failed open before the file's end: one error per attempt.
        ASSERT_TRUE(waitUntil([&] { return ended.size() == attempt; })) << attempt;
        EXPECT_EQ(errors->size(), attempt);
        EXPECT_TRUE(state().error->startsWith(QStringLiteral("Playback failed. ")));
        EXPECT_FALSE(state().error->contains(QStringLiteral("secret")));
        statuses << *state().statusMessage;
        if (!timers.fireNext())
            break;
    }
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Retrying in 1s..."), QStringLiteral("Retrying in 2s..."),
                                     QStringLiteral("Retrying in 4s..."), QStringLiteral("Retry or choose another stream.")}));
    EXPECT_FALSE(state().isReconnecting);
    EXPECT_EQ(timers.delays(), (QList<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms}));
}

TEST_F(MpvPlaybackTest, ALiveStreamThatTheServerEndsIsReconnected)
{
    Channel channel;
    channel.id = QStringLiteral("1");
    channel.name = QStringLiteral("One");
    channel.streamUrl = server.url(QStringLiteral("/media/live.ts"));
    await(controller->playChannel(channel));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
    ASSERT_TRUE(waitUntil([&] { return state().error.has_value(); }));
    EXPECT_EQ(state().statusMessage, QStringLiteral("Retrying in 1s..."));
    server.clearRequests();
    ASSERT_TRUE(timers.fireNext());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().first().path, "/media/live.ts");
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying; }));
}

TEST_F(MpvPlaybackTest, DeviceAndFilterInputsAreRefused)
{
    for (const QString &url : {QStringLiteral("lavfi://testsrc"), QStringLiteral("av://lavfi:testsrc"),
                               QStringLiteral("file:///etc/hostname")}) {
        await(controller->playStream({}, PlaybackSourceKind::live, QStringLiteral("x"), {}, QStringLiteral("X"), url));
        EXPECT_EQ(state().error, QStringLiteral("Playback failed. This kind of stream address is not supported."));
        EXPECT_EQ(state().statusMessage, QStringLiteral("Retry or choose another stream."));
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
    ASSERT_TRUE(waitUntil([&] { return !engine->isPlaying(); }));

    await(controller->releasePlayer());
    EXPECT_TRUE(engine->player()->isDisposed());
    EXPECT_EQ(engine->videoOutput(), nullptr);
    controller.reset();
}

TEST_F(MpvPlaybackTest, APositionSavedWhilePlayingIsResumedAndAnAddedSubtitleKeepsItsAddress)
{
    const QString url = server.url(QStringLiteral("/media/long.mp4"));
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("long"), {}, QStringLiteral("Long"), url));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().duration > 0us; }));
    await(controller->seekTo(20s)); // saves at once
    const auto saved = await(store->loadPlaybackProgress(QStringLiteral("long")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->positionMs, 20000);
    EXPECT_EQ(saved->durationMs, 150000);
    EXPECT_FALSE(saved->isCompleted); // more than 120 s remain

    // Stopping saves again: once the engine plays from the new point, that is where it resumes.
    ASSERT_TRUE(waitUntil([&] { return state().position >= 20s; }));
    await(controller->stop());
    EXPECT_GE(await(store->loadPlaybackProgress(QStringLiteral("long")))->positionMs, 20000);
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("long"), {}, QStringLiteral("Long"), url));
    ASSERT_TRUE(waitUntil([&] { return state().isPlaying && state().position >= 19s; }, 10s));

    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    const QString subtitles = writeTestSubtitles(folder.file(QStringLiteral("film.srt")), lines);
    await(controller->addSubtitleTrack(PlaybackSubtitleTrack{subtitles, QStringLiteral("Mine"), std::nullopt, true, false}));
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
    await(controller->addSubtitleTrack(PlaybackSubtitleTrack{text, std::nullopt, std::nullopt, false, true}));
    ASSERT_TRUE(waitUntil([&] { return engine->subtitleLines().value(0).startsWith(QStringLiteral("Cue 2")); }));
    ASSERT_TRUE(waitUntil([&] { return state().subtitleTracks.size() == 4; }));
    EXPECT_EQ(state().selectedSubtitleTrack->id, text);
    EXPECT_TRUE(state().subtitleTracks.last().data);
}

TEST(EngineHeaderLines, LineBreaksNeverReachTheEngine)
{
    const QStringList lines = engineHeaderLines({
        {QStringLiteral("User-Agent"), QStringLiteral("Box, 1.0\r\nX-Injected: 1")},
        {QStringLiteral("Referer"), QStringLiteral(" http://a.test/ ")},
        {QStringLiteral("Bad Name"), QStringLiteral("x")},
        {QStringLiteral(""), QStringLiteral("x")},
        {QStringLiteral("X\nSplit"), QStringLiteral("y")},
    });
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Referer: http://a.test/"),
                                  QStringLiteral("User-Agent: Box, 1.0X-Injected: 1"),
                                  QStringLiteral("XSplit: y")}));
}
