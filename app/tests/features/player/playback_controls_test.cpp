/*
 * Sends playback commands to a controller backed by a fake engine and checks both ends: the state
 * the controller publishes and the text of the calls the engine records. Where a command needs
 * something to play, a movie or a live source is started first, and commands are awaited before
 * their results are read. Within a test the order matters, because later expectations rest on the
 * volume, rate, tracks or fullscreen flag left by earlier steps.
 */
#include "controller_fixture.h"

#include <cmath>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

using PlaybackControlsTest = ControllerFixture;

// The address doubles as the track's id, so adding the same address twice gives two tracks with
// equal ids.
PlaybackSubtitleTrack externalSubtitle(const QString &address)
{
    return PlaybackSubtitleTrack{address, QStringLiteral("Mine"), std::nullopt, true, false};
}

} // namespace

TEST_F(PlaybackControlsTest, SeekingClampsAtZeroAndNeedsADuration)
{
    playLive();
    await(controller->seekTo(5s));
    EXPECT_TRUE(engine->callsStartingWith(QStringLiteral("seek")).isEmpty()); // live, zero duration

    playMovie(QStringLiteral("m1"));
    engine->reportDuration(100s);
    // A negative target is clamped, not refused: -5 s becomes 0 s and still reaches the engine as
    // "seek 0.0000".
    await(controller->seekTo(-5s));
    EXPECT_EQ(state().position, 0s);
    await(controller->seekTo(250s)); // beyond the end: passed on unchanged
    EXPECT_EQ(state().position, 250s);
    await(controller->seekTo(40s));
    // A relative seek counts from the published position: 40 s - 10 s gives "seek 30.0000", and
    // 30000 ms is what gets saved.
    await(controller->seekBy(-10s));
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("seek")),
              (QStringList{QStringLiteral("seek 0.0000"), QStringLiteral("seek 250.0000"), QStringLiteral("seek 40.0000"),
                           QStringLiteral("seek 30.0000")}));
    EXPECT_EQ(saved(QStringLiteral("m1"))->positionMs, 30000); // every seek saves
}

TEST_F(PlaybackControlsTest, RateIsClampedKeptAcrossMoviesAndResetForLive)
{
    struct Case {
        double rate;
        double published;
    };
    // Finite rates are clamped to 0.5 to 2.0. NaN and infinity are ignored, so their rows expect
    // the 1.25 set by the row before them; reordering the rows breaks them.
    const Case cases[] = {{3.0, 2.0}, {0.1, 0.5}, {1.25, 1.25}, {std::nan(""), 1.25}, {INFINITY, 1.25}};
    playMovie(QStringLiteral("m1"));
    for (const auto &c : cases) {
        await(controller->setPlaybackRate(c.rate));
        EXPECT_EQ(state().playbackRate, c.published) << c.rate;
    }
    await(controller->setPlaybackRate(1.5));
    playMovie(QStringLiteral("m2"));
    EXPECT_EQ(state().playbackRate, 1.5);
    // Being the last recorded call pins the order: opening m2 may send nothing to the engine after
    // the rate.
    EXPECT_EQ(engine->calls.last(), QStringLiteral("rate 1.5"));

    playLive();
    EXPECT_EQ(state().playbackRate, 1.0);
    // 2.0 is within the range, yet a live source stays at 1.0.
    await(controller->setPlaybackRate(2.0));
    EXPECT_EQ(state().playbackRate, 1.0);
}

TEST_F(PlaybackControlsTest, MuteRemembersTheVolumeBefore)
{
    await(controller->toggleMute());
    EXPECT_EQ(state().volume, 0);
    EXPECT_TRUE(state().isMuted);
    // No volume has been set yet, so unmuting returns to the starting 100.
    await(controller->toggleMute());
    EXPECT_EQ(state().volume, 100.0);

    await(controller->setVolume(40));
    // Muting again at 40 must replace the remembered 100, or the second toggle would restore the
    // wrong volume.
    await(controller->toggleMute());
    await(controller->toggleMute());
    EXPECT_EQ(state().volume, 40);
    EXPECT_FALSE(state().isMuted);
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("volume")).last(), QStringLiteral("volume 40"));
}

TEST_F(PlaybackControlsTest, TracksAndSubtitleDelay)
{
    playMovie(QStringLiteral("m1"));
    auto subtitles = FakePlaybackEngine::pseudoSubtitleTracks();
    subtitles.append(PlaybackSubtitleTrack{QStringLiteral("3"), {}, QStringLiteral("fra"), false, false});
    engine->reportTracks(FakePlaybackEngine::pseudoAudioTracks(), subtitles);

    await(controller->addSubtitleTrack(externalSubtitle(QStringLiteral("/home/u/film.srt"))));
    await(controller->addSubtitleTrack(externalSubtitle(QStringLiteral("https://subs.test/1.srt"))));
    // Adding a known id again makes no duplicate. The track moves to the end of the list and
    // becomes the selected one.
    await(controller->addSubtitleTrack(externalSubtitle(QStringLiteral("/home/u/film.srt"))));
    QStringList ids;
    for (const auto &track : state().subtitleTracks)
        ids << track.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("auto"), QStringLiteral("no"), QStringLiteral("3"),
                                QStringLiteral("https://subs.test/1.srt"), QStringLiteral("/home/u/film.srt")}));
    EXPECT_EQ(state().selectedSubtitleTrack->id, QStringLiteral("/home/u/film.srt"));

    await(controller->setSubtitleTrack(subtitles[1]));
    EXPECT_EQ(state().selectedSubtitleTrack->id, QStringLiteral("no"));
    await(controller->setAudioTrack(PlaybackAudioTrack{QStringLiteral("2"), {}, {}}));
    EXPECT_EQ(engine->calls.last(), QStringLiteral("aid 2"));

    // The delay is limited to 60 s and sent with one decimal, so 75 arrives as 60.0 and -1.24 as
    // -1.2.
    await(controller->setSubtitleDelay(75));
    EXPECT_EQ(controller->subtitleDelay(), 60);
    EXPECT_EQ(engine->calls.last(), QStringLiteral("sub-delay 60.0"));
    await(controller->setSubtitleDelay(-1.24));
    EXPECT_EQ(engine->calls.last(), QStringLiteral("sub-delay -1.2"));
    // A delay belongs to one movie: opening the next resets it and tells the engine so.
    playMovie(QStringLiteral("m2"));
    EXPECT_EQ(controller->subtitleDelay(), 0);
    EXPECT_TRUE(engine->calls.contains(QStringLiteral("sub-delay 0.0")));
}

TEST_F(PlaybackControlsTest, DisplayModeAndFullscreenFlags)
{
    controller->setDisplayMode(PlaybackDisplayMode::cover);
    // Counted after the first change, so setting the same mode again must publish nothing.
    const int count = published.size();
    controller->setDisplayMode(PlaybackDisplayMode::cover);
    EXPECT_EQ(published.size(), count);
    controller->cycleDisplayMode();
    EXPECT_EQ(state().displayMode, PlaybackDisplayMode::ratio16x9);
    controller->cycleDisplayMode();
    EXPECT_EQ(state().displayMode, PlaybackDisplayMode::stretch);

    EXPECT_FALSE(controller->beginFullscreenTransition()); // nothing plays
    playMovie(QStringLiteral("m1"));
    EXPECT_TRUE(controller->beginFullscreenTransition());
    // Refused while a transition is pending, and later refused again while already fullscreen.
    // Both setFullscreen and cancelFullscreenTransition end the pending one.
    EXPECT_FALSE(controller->beginFullscreenTransition());
    controller->setFullscreen(true);
    EXPECT_TRUE(state().isFullscreen);
    EXPECT_FALSE(state().isFullscreenTransitioning);
    EXPECT_FALSE(controller->beginFullscreenTransition());
    controller->setFullscreen(false);
    EXPECT_TRUE(controller->beginFullscreenTransition());
    controller->cancelFullscreenTransition();
    EXPECT_FALSE(state().isFullscreenTransitioning);
}
