/*
 * Drives PlaybackController through a fake engine, fake timers and a fake clock, so each outcome
 * follows from calls the test makes and not from real time. A typical test opens a source, feeds
 * playback reports through the engine pointer, then reads the resulting state together with the
 * opens and calls the engine recorded. Retry delays pass when a test fires the next timer, and the
 * clock moves when a test advances it. Published states and diagnostic lines pile up in shared
 * lists, which some tests clear to isolate the part they check.
 */
#include "features/player/application/playback_controller.h"

#include "controller_fixture.h"
#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"

#include <QPromise>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Name and logo address are built from the id, so id 7 gives the name "Channel 7" and a logo file
// 7.png.
Channel makeChannel(const QString &id, const QString &url, const QString &group = QStringLiteral("News"))
{
    Channel channel;
    channel.id = id;
    channel.name = QStringLiteral("Channel ") + id;
    channel.streamUrl = url;
    channel.groupTitle = group;
    channel.logoUrl = QStringLiteral("http://logos.test/") + id + QStringLiteral(".png");
    return channel;
}

// The address is optional because a title can exist without one; passing blank text instead
// exercises the check on content.
MediaItem makeMovie(const QString &id, std::optional<QString> url)
{
    MediaItem item;
    item.id = id;
    item.title = QStringLiteral("Movie ") + id;
    item.category = QStringLiteral("Drama");
    item.playbackUrl = std::move(url);
    item.tmdbId = QStringLiteral("tmdb-") + id;
    return item;
}

using PlaybackControllerTest = ControllerFixture;

} // namespace

TEST_F(PlaybackControllerTest, OpeningALiveChannelPublishesLoadingAndOpensWithHeaders)
{
    playLive();
    // Asserted rather than expected, because the next lines dereference the source.
    ASSERT_TRUE(state().source);
    EXPECT_EQ(state().source->kind, PlaybackSourceKind::live);
    EXPECT_EQ(state().source->id, QStringLiteral("7"));
    EXPECT_EQ(state().source->title, QStringLiteral("Channel 7"));
    EXPECT_EQ(state().source->subtitle, QStringLiteral("News"));
    EXPECT_EQ(state().source->backdropUrl, QStringLiteral("http://logos.test/7.png"));
    EXPECT_EQ(state().currentChannel->id, QStringLiteral("7"));
    EXPECT_TRUE(state().isLoading);
    EXPECT_EQ(state().statusMessage(), QStringLiteral("Loading stream..."));
    EXPECT_EQ(state().playbackRate, 1.0);

    ASSERT_EQ(engine->opens.size(), 1);
    EXPECT_EQ(engine->opens[0].headers.value(QStringLiteral("User-Agent")), QStringLiteral("Box, 1.0"));
    // The playback rate is sent after the open, so it is the last call the engine sees.
    EXPECT_EQ(engine->calls.last(), QStringLiteral("rate 1"));
    // The diagnostic line never carries the secrets of the address or the authorization value.
    ASSERT_EQ(diagnostics.size(), 1);
    EXPECT_EQ(diagnostics[0], QStringLiteral("kind=live url=http://live.test/.../7.ts "
                                             "headers={Authorization=<redacted>, User-Agent=Box, 1.0}"));

    // Buffering alone does not end loading; the report that playback runs does.
    engine->reportBuffering(true);
    EXPECT_TRUE(state().isLoading);
    engine->reportPlaying(true);
    EXPECT_TRUE(state().isPlaying);
    EXPECT_FALSE(state().isLoading);
    EXPECT_FALSE(state().statusMessage());
}

TEST_F(PlaybackControllerTest, LoadingLastsUntilTheSourcePlaysOrFails)
{
    // What the engine reports before a file has started: not buffering, not playing, then waiting.
    const std::function<void()> beforeStart[] = {
        [&] { engine->reportBuffering(false); },
        [&] { engine->reportPlaying(false); },
        [&] { engine->reportBuffering(true); },
        [&] { engine->reportBuffering(false); },
    };
    // All four reports arrive between the open and the first playing report, so none of them may
    // clear the loading flag or its message.
    playLive();
    for (const auto &report : beforeStart) {
        report();
        EXPECT_TRUE(state().isLoading);
        EXPECT_EQ(state().statusMessage(), QStringLiteral("Loading stream..."));
    }
    engine->reportPlaying(true);
    EXPECT_FALSE(state().isLoading);

    // A second open starts loading afresh. This time an error ends it, although the source never
    // played.
    playLive();
    engine->reportBuffering(false);
    engine->reportError(QStringLiteral("stream: refused"));
    EXPECT_FALSE(state().isLoading);
}

TEST_F(PlaybackControllerTest, AddressesThatCannotPlayChangeNothingElse)
{
    playLive();
    engine->reportPlaying(true);
    // Kept for comparison: a rejected address must leave the running source in place and must not
    // reach the engine.
    const auto source = state().source;
    const int opens = engine->opens.size();

    // Three spaces count as empty. The error and its hint are published, yet the current stream
    // goes on playing.
    await(controller->playStream({}, PlaybackSourceKind::movie, {}, {}, QStringLiteral("Blank"), QStringLiteral("   ")));
    EXPECT_EQ(state().error, QStringLiteral("Playback failed. The stream URL was empty."));
    EXPECT_EQ(state().statusMessage(), QStringLiteral("Select another source or retry."));
    EXPECT_EQ(state().source, source);
    EXPECT_TRUE(state().isPlaying);

    // A media item without a usable address gets its own message and hint, different from the ones
    // for a blank stream address.
    await(controller->playMediaItem(makeMovie(QStringLiteral("m"), QStringLiteral("  "))));
    EXPECT_EQ(state().error, QStringLiteral("No stream is available for this title."));
    EXPECT_EQ(state().statusMessage(), QStringLiteral("Open details again or refresh the source."));
    EXPECT_EQ(state().source, source);
    EXPECT_EQ(engine->opens.size(), opens);
}

TEST_F(PlaybackControllerTest, RefusedOpenShowsTheFailureWithoutReconnecting)
{
    // The surrounding spaces are trimmed and the address in the text is shortened: scheme, host,
    // port and file name stay, while the folders with user and password go.
    engine->failNextOpen = QStringLiteral("  Failed to open http://host.test:8080/live/user/secret/9.ts  ");
    playLive();
    EXPECT_EQ(state().error, QStringLiteral("Playback failed. Failed to open http://host.test:8080/9.ts"));
    EXPECT_EQ(state().statusMessage(), QStringLiteral("Retry or choose another stream."));
    EXPECT_FALSE(state().isLoading);
    // A refused open schedules no retry, even for a live channel. Errors reported after a
    // successful open do.
    EXPECT_EQ(timers.pendingCount(), 0);

    // A refusal without any text still has to tell the user something, so a general message takes
    // its place.
    engine->failNextOpen = QString();
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("m1"), {}, QStringLiteral("M"),
                                 QStringLiteral("http://vod.test/m.mp4")));
    EXPECT_EQ(state().error, QStringLiteral("Playback failed. Unknown media error."));
}

TEST_F(PlaybackControllerTest, LateFailureOfAnOlderOpenPublishesNothing)
{
    // Holding the open keeps the first request unfinished while the second one starts.
    engine->holdOpens = true;
    engine->failNextOpen = QStringLiteral("A failed");
    auto first = controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("a"), {}, QStringLiteral("A"),
                                        QStringLiteral("http://vod.test/a.mp4"));
    // From here opens complete at once, so the second source is current before the first one
    // fails.
    engine->holdOpens = false;
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("b"), {}, QStringLiteral("B"),
                                 QStringLiteral("http://vod.test/b.mp4")));
    // The first open now fails too late. Its result must be dropped, or "A failed" would appear
    // over the second source and end its loading.
    engine->releaseOpens();
    await(std::move(first));
    EXPECT_EQ(state().source->id, QStringLiteral("b"));
    EXPECT_FALSE(state().error);
    EXPECT_TRUE(state().isLoading);
}

TEST_F(PlaybackControllerTest, LiveErrorsReconnectAfterOneTwoAndFourSecondsThenStop)
{
    playLive();
    engine->reportPlaying(true);
    QStringList statuses;
    // No playing report comes between the failures, so the retry count keeps growing: three
    // failures are answered with a timer, and the fourth finds the attempts used up.
    for (int failure = 0; failure < 4; ++failure) {
        engine->reportError(QStringLiteral("tcp: Connection to tcp://live.test:80 failed: Connection refused"));
        // The address inside the engine's text is rewritten in normal form, which is where the
        // extra slash after the port comes from.
        EXPECT_EQ(state().error, QStringLiteral("Playback failed. tcp: Connection to tcp://live.test:80/ failed: Connection refused"));
        statuses << state().statusMessage().value_or(QString());
        if (timers.pendingCount() == 0)
            break;
        EXPECT_TRUE(state().isReconnecting);
        // Firing the timer reopens the stream. The error disappears at that point, but the
        // reconnecting flag stays until the stream plays or the attempts run out.
        timers.fireNext();
        EXPECT_EQ(state().statusMessage(), QStringLiteral("Reconnecting live stream..."));
        EXPECT_FALSE(state().error);
        EXPECT_TRUE(state().isReconnecting);
    }
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Retrying in 1s..."), QStringLiteral("Retrying in 2s..."),
                                     QStringLiteral("Retrying in 4s..."), QStringLiteral("Retry or choose another stream.")}));
    EXPECT_EQ(timers.delays(), (QList<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms}));
    EXPECT_FALSE(state().isReconnecting);
    EXPECT_EQ(engine->opens.size(), 4); // the first open and three reconnections
    EXPECT_EQ(engine->opens.last().headers.value(QStringLiteral("User-Agent")), QStringLiteral("Box, 1.0"));
}

TEST_F(PlaybackControllerTest, ReconnectingHoldsFromTheFirstFailureToTheLastAttempt)
{
    playLive();
    engine->reportPlaying(true);
    // Drops the states of the normal start, so the list begins with the first failure.
    published.clear();
    engine->reportError(QStringLiteral("stream: dropped"));
    // The loop ends by itself: the error after the third reopen schedules no timer, so there is
    // nothing left to fire.
    while (timers.fireNext()) {
        // Each reopen starts as a file that does not play yet.
        engine->reportPlaying(false);
        engine->reportBuffering(true);
        engine->reportBuffering(false);
        engine->reportError(QStringLiteral("stream: refused"));
    }
    // Guards the loop below, which would pass without checking anything if few states had been
    // published.
    ASSERT_GT(published.size(), 12);
    // Each state but the last must carry the flag; a single gap would make the reconnecting
    // display flicker between attempts.
    for (qsizetype i = 0; i + 1 < published.size(); ++i)
        EXPECT_TRUE(published[i]->isReconnecting) << i << " " << published[i]->statusMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(published.last()->isReconnecting);
    EXPECT_EQ(published.last()->statusMessage(), QStringLiteral("Retry or choose another stream."));

    // A reopened stream that plays ends the reconnection.
    playLive();
    engine->reportPlaying(true);
    engine->reportError(QStringLiteral("stream: dropped"));
    timers.fireNext();
    // The reopened file reports that it is not playing yet, which must not be taken for the end of
    // the reconnection.
    engine->reportPlaying(false);
    EXPECT_TRUE(state().isReconnecting);
    engine->reportPlaying(true);
    EXPECT_FALSE(state().isReconnecting);
    EXPECT_FALSE(state().error);
}

TEST_F(PlaybackControllerTest, AStopHeldByItsSaveLeavesASourceOpenedMeanwhile)
{
    // The store is handed over as an unfinished future, so a save has to wait until the test
    // delivers it.
    QPromise<std::shared_ptr<LocalMetadataStore>> held;
    held.start();
    auto fake = std::make_unique<FakePlaybackEngine>();
    // The raw pointer must be taken before the move, because afterwards the unique pointer is
    // empty and the controller owns the engine.
    engine = fake.get();
    controller = std::make_unique<PlaybackController>(held.future(), std::move(fake),
                                                      PlaybackControllerEnvironment{&timers, &clock});
    playMovie(QStringLiteral("a"));
    engine->reportDuration(600s);
    engine->reportPlaying(true);
    // 90 seconds into a title of 600 seconds, the position expected in the store at the end.
    engine->reportPosition(90s);

    // Not awaited here: the store is still missing, so waiting now would never finish.
    auto stopping = controller->stop(); // waits for the store
    playMovie(QStringLiteral("b"));
    const auto opened = state().source;
    // Delivering the store lets the save and then the stop continue, by which time the second
    // title is open.
    held.addResult(store);
    held.finish();
    await(std::move(stopping));

    EXPECT_EQ(state().source, opened);
    EXPECT_TRUE(state().isLoading);
    // A stop reaching the engine now would end the second title instead of the first.
    EXPECT_FALSE(engine->calls.contains(QStringLiteral("stop")));
    // The save that held the stop kept the first title's position.
    EXPECT_EQ(saved(QStringLiteral("a"))->positionMs, 90000);
}

TEST_F(PlaybackControllerTest, ProgressAfterAReconnectionEndsTheFailureAndResetsTheCount)
{
    playLive();
    engine->reportError(QStringLiteral("stream: dropped"));
    timers.fireNext();
    // A position on its own, before the engine reports playing, is not enough to end the
    // reconnection.
    engine->reportPosition(10'000ms);
    EXPECT_TRUE(state().isReconnecting);
    engine->reportPlaying(true);
    engine->reportPosition(10'050ms);
    engine->reportPosition(10'100ms); // two good steps adding up to 100 ms
    EXPECT_FALSE(state().isReconnecting);
    EXPECT_FALSE(state().error);

    // The next delay is one second again. Without the reset, this second failure would wait two
    // seconds.
    engine->reportError(QStringLiteral("stream: dropped again"));
    EXPECT_EQ(state().statusMessage(), QStringLiteral("Retrying in 1s..."));
}

TEST_F(PlaybackControllerTest, ALiveStreamThatEndsIsReconnectedAndAMovieThatEndsIsNot)
{
    playLive();
    engine->reportPlaying(true);
    // The end of a live stream is handled as a failure and takes the same retry path, starting at
    // one second.
    engine->reportCompleted(true);
    EXPECT_EQ(state().error, QStringLiteral("Playback failed. The live stream ended."));
    EXPECT_EQ(state().statusMessage(), QStringLiteral("Retrying in 1s..."));
    timers.fireNext();
    EXPECT_EQ(engine->opens.size(), 2);

    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("m"), {}, QStringLiteral("M"),
                                 QStringLiteral("http://vod.test/m.mp4")));
    // A movie may reach its end: no error is shown and no timer is left.
    engine->reportCompleted(false);
    engine->reportCompleted(true);
    EXPECT_FALSE(state().error);
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(PlaybackControllerTest, ErrorsWithoutASourceKeepTheStatus)
{
    // Nothing has been opened, so there is no source to retry. The error is shown without a hint
    // and without a timer.
    engine->reportError(QStringLiteral("vd: broken"));
    EXPECT_EQ(state().error, QStringLiteral("Playback failed. vd: broken"));
    EXPECT_FALSE(state().statusMessage());
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(PlaybackControllerTest, PositionsAreThrottled)
{
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("m"), {}, QStringLiteral("M"),
                                 QStringLiteral("http://vod.test/m.mp4")));
    // The duration must be known first, because the last step depends on how near the end the
    // position is.
    engine->reportDuration(100s);
    struct Step {
        std::chrono::milliseconds advance;
        std::chrono::milliseconds position;
        bool published;
    };
    // Distance and time count from the last published position, not from the last report. The
    // third step is 1.2 s past the published 5000 ms, although only 0.8 s past the withheld 5400
    // ms. The fifth comes 100 + 600 = 700 ms after the third.
    const Step steps[] = {
        {0ms, 5000ms, true},     // first report: the last publication was at the epoch
        {300ms, 5400ms, false},  // 300 ms later, 0.4 s further
        {0ms, 6200ms, true},     // 1.2 s further on
        {100ms, 6300ms, false},
        {600ms, 6400ms, true},   // 500 ms have passed
        {10ms, 0ms, true},       // zero always goes out
        {10ms, 99'200ms, true},  // within the last second of the media
    };
    for (const auto &step : steps) {
        clock.advanceMillis(step.advance.count());
        const auto before = controller->state();
        engine->reportPosition(step.position);
        EXPECT_EQ(controller->state() != before, step.published) << step.position.count();
        // A withheld report leaves the older position in the state, so only published steps can be
        // compared.
        if (step.published) {
            EXPECT_EQ(state().position, step.position);
        }
    }
}

TEST_F(PlaybackControllerTest, PendingStartPositionSeeksOnceTheDurationIsKnown)
{
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("m"), {}, QStringLiteral("M"),
                                 QStringLiteral("http://vod.test/m.mp4"), {.initialPosition = 125'500ms}));
    // The engine is not asked to seek right after the open; the start position waits for the
    // duration.
    EXPECT_TRUE(engine->callsStartingWith(QStringLiteral("seek")).isEmpty());
    engine->reportDuration(600s);
    // 125,500 ms reaches the engine as seconds with four decimals, while the diagnostic line shows
    // whole seconds.
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("seek")), QStringList{QStringLiteral("seek 125.5000")});
    EXPECT_EQ(diagnostics.last(), QStringLiteral("position=125s"));
    // The pending position is used once, so a later playing report must not seek again.
    engine->reportPlaying(true);
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("seek")).size(), 1);

    // Beyond the end: the seek goes to the end.
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("n"), {}, QStringLiteral("N"),
                                 QStringLiteral("http://vod.test/n.mp4"), {.initialPosition = 900s}));
    engine->reportDuration(300s);
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("seek")).last(), QStringLiteral("seek 300.0000"));
}

TEST_F(PlaybackControllerTest, EngineReportsBecomeStateFields)
{
    playLive();
    // Muting is derived from the volume: zero sets the flag and a louder value clears it.
    engine->reportVolume(0);
    EXPECT_TRUE(state().isMuted);
    engine->reportVolume(40);
    EXPECT_FALSE(state().isMuted);
    EXPECT_EQ(state().volume, 40);

    engine->reportVideoSize(1920, 1080);
    EXPECT_EQ(state().videoResolution, QSize(1920, 1080));
    // A zero size clears the resolution, unlike the display size below, where zero leaves the
    // earlier ratio.
    engine->reportVideoSize(0, 0);
    EXPECT_FALSE(state().videoResolution);
    engine->reportDisplaySize(1440, 1080);
    // 1440 by 1080 gives 4:3, whereas the 1920 by 1080 video size would give 16:9, so the ratio
    // comes from the display size.
    EXPECT_DOUBLE_EQ(*state().videoAspectRatio, 4.0 / 3.0);
    engine->reportDisplaySize(0, 0);
    EXPECT_DOUBLE_EQ(*state().videoAspectRatio, 4.0 / 3.0); // an unknown size keeps the ratio

    auto audio = FakePlaybackEngine::pseudoAudioTracks();
    audio.append({QStringLiteral("1"), QStringLiteral("Main"), QStringLiteral("eng")});
    auto subtitles = FakePlaybackEngine::pseudoSubtitleTracks();
    engine->reportTracks(audio, subtitles);
    EXPECT_EQ(state().audioTracks.size(), 3);
    EXPECT_EQ(state().subtitleTracks.size(), 2);
    // Index 2 is the track appended above, after the two pseudo entries; the first subtitle entry
    // is the automatic choice.
    engine->reportCurrentTracks(audio[2], subtitles[0]);
    EXPECT_EQ(state().selectedAudioTrack->id, QStringLiteral("1"));
    EXPECT_EQ(state().selectedSubtitleTrack->id, QStringLiteral("auto"));
}

TEST_F(PlaybackControllerTest, StopEmptiesThePlayerAndKeepsTheUserSettings)
{
    playLive();
    engine->reportVolume(30);
    // Leaves a retry timer pending, which the stop must cancel, or the stream would reopen after
    // the user stopped it.
    engine->reportError(QStringLiteral("stream: gone"));
    ASSERT_EQ(timers.pendingCount(), 1);
    await(controller->stop());
    EXPECT_FALSE(state().source);
    EXPECT_FALSE(state().currentChannel);
    EXPECT_FALSE(state().error);
    EXPECT_FALSE(state().statusMessage());
    EXPECT_EQ(state().volume, 30);
    EXPECT_EQ(timers.pendingCount(), 0);
    EXPECT_EQ(engine->calls.last(), QStringLiteral("stop"));
}

TEST_F(PlaybackControllerTest, NothingIsPublishedAfterDisposal)
{
    playLive();
    controller->dispose();
    // Taken after disposal, so the comparison covers only what follows it.
    const auto last = controller->state();
    const int count = published.size();
    engine->reportPlaying(true);
    engine->reportError(QStringLiteral("late"));
    // Opening a channel after disposal must still complete, but without changing or publishing the
    // state.
    await(controller->playChannel(makeChannel(QStringLiteral("8"), QStringLiteral("http://live.test/8.ts"))));
    EXPECT_EQ(controller->state(), last);
    EXPECT_EQ(published.size(), count);
    EXPECT_TRUE(engine->disposed);
    // Releasing after disposal has to finish as well.
    await(controller->releasePlayer());
}

TEST_F(PlaybackControllerTest, DiagnosticLineShowsOnlyHostAndFileNameOfTheAddress)
{
    // Scheme, host and port stay visible, while folders and query are cut. An address without a
    // file name ends in the dots, and text that is no address is replaced whole.
    const struct {
        const char *address;
        const char *shown;
    } cases[] = {
        {"http://live.test:8080/live/user/secret/7.ts?token=abc", "http://live.test:8080/.../7.ts"},
        {"https://live.test/", "https://live.test/..."},
        {"https://live.test", "https://live.test/..."},
        {"no address at all", "<invalid-url>"},
    };
    for (const auto &c : cases) {
        playLive(QString::fromUtf8(c.address));
        // Only the start of the line is compared, since the headers are not the subject here.
        EXPECT_TRUE(diagnostics.last().startsWith(QStringLiteral("kind=live url=") + QString::fromUtf8(c.shown)
                                                  + QStringLiteral(" headers=")))
            << diagnostics.last().toStdString();
    }

    Channel channel;
    channel.id = QStringLiteral("8");
    channel.streamUrl = QStringLiteral("http://live.test/8.ts");
    // Both names merely contain the word Authorization, and both values are hidden. The headers
    // come out sorted by name, not in the order given.
    await(controller->playChannel(channel, {{QStringLiteral("X-Authorization-Key"), QStringLiteral("k1")},
                                            {QStringLiteral("Proxy-Authorization"), QStringLiteral("k2")}}));
    EXPECT_TRUE(diagnostics.last().endsWith(
        QStringLiteral("headers={Proxy-Authorization=<redacted>, X-Authorization-Key=<redacted>}")))
        << diagnostics.last().toStdString();

    // Control characters of a playlist's header stay inside the one line of the open.
    diagnostics.clear();
    await(controller->playChannel(channel, {{QStringLiteral("User-Agent"), QStringLiteral("Box\r\nkind=movie url=x\t\x01\\")}}));
    ASSERT_EQ(diagnostics.size(), 1);
    EXPECT_EQ(diagnostics[0], QStringLiteral("kind=live url=http://live.test/.../8.ts "
                                             "headers={User-Agent=Box\\r\\nkind=movie url=x\\t\\u0001\\\\}"));
}
