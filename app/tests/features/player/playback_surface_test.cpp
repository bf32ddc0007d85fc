#include "features/player/presentation/playback_surface.h"

#include "controller_fixture.h"
#include "player/player_buttons.h"
#include "player/playback_icon.h"
#include "features/player/presentation/playback_osd.h"
#include "l10n/app_localizations.h"
#include "player/playback_outcome_views.h"
#include "player/player_popovers.h"
#include "player/reference_playback_action.h"
#include "player/reference_playback_chrome.h"
#include "testing/window_helpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace kestro::testing {
namespace {

using namespace std::chrono_literals;

class PlaybackSurfaceTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        surface = std::make_unique<PlaybackSurface>(controller.get(), nullptr, new QWidget);
        // Separate from the fixture's own timers, so the pending count and the recorded delays
        // below speak of the surface alone.
        surface->setTimerScheduler(&surfaceTimers);
        // The loader answers with the fixture's segments as they are when it runs, so a test has
        // to fill them before it shows an episode of known length. It also counts the requests and
        // keeps the duration it was asked with.
        surface->setSegmentsLoader([this](std::optional<QString>, std::optional<int>, std::optional<int>,
                                          std::chrono::microseconds duration) -> QCoro::Task<EpisodeSegments> {
            ++segmentRequests;
            requestedDuration = duration;
            co_return segments;
        });
        surface->resize(960, 540);
    }
    void TearDown() override
    {
        // The surface holds plain pointers to the controller and the scheduler, so it goes before
        // the base class takes its part down.
        surface.reset();
        ControllerFixture::TearDown();
    }

    // Inputs of an interactive fullscreen surface with controls. Without an argument they take the
    // controller's state of this moment; later changes of the controller need a new call and
    // another setInputs().
    PlaybackSurfaceInputs fullscreen(std::optional<PlaybackViewStatePtr> given = std::nullopt)
    {
        PlaybackSurfaceInputs in;
        in.state = given ? *given : controller->state();
        in.isFullscreen = true;
        in.interactive = true;
        in.showControls = true;
        return in;
    }

    // Alters a copy: the surface is shown the change while the controller and the engine keep
    // their own state.
    PlaybackViewStatePtr withChange(const PlaybackViewStateChange &change) { return controller->state()->copyWith(change); }

    FakeTimerScheduler surfaceTimers;
    std::unique_ptr<PlaybackSurface> surface;
    EpisodeSegments segments;
    int segmentRequests = 0;
    std::chrono::microseconds requestedDuration{0};
};

TEST_F(PlaybackSurfaceTest, VideoOrPlaceholderByRenderRules)
{
    playMovie(QStringLiteral("m1"));
    // The last field is the expected result; the others are the conditions. Read together, video
    // needs a source and an interactive surface, an embedded surface gives way to a fullscreen
    // one, and a floating window takes the picture from every surface but its own.
    struct Case {
        const char *name;
        bool hasSource, interactive, surfaceFullscreen, stateFullscreen, floating, keepWhileFloating, video;
    } cases[] = {
        {"no source", false, true, true, false, false, false, false},
        {"interactive with source", true, true, true, false, false, false, true},
        {"not interactive", true, false, true, false, false, false, false},
        {"embedded while the page is fullscreen", true, true, false, true, false, false, false},
        {"fullscreen surface while fullscreen", true, true, true, true, false, false, true},
        {"main window while floating", true, true, true, false, true, false, false},
        {"floating window's own surface", true, true, true, false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The floating mode lives in the controller and not in the inputs. Each case sets it, none
        // included, so that it does not carry over from the case before.
        controller->floatingPlayback()->setValue(c.floating ? FloatingMode::desktop : FloatingMode::none);
        PlaybackViewStateChange change;
        change.isFullscreen = c.stateFullscreen;
        // The update flag with no source given clears the source. Without the flag an unset source
        // leaves the old one in place, as in the other cases.
        if (!c.hasSource)
            change.updateSource = true;
        PlaybackSurfaceInputs in = fullscreen(withChange(change));
        in.interactive = c.interactive;
        in.isFullscreen = c.surfaceFullscreen;
        in.keepVideoWhileFloating = c.keepWhileFloating;
        surface->setInputs(in);
        EXPECT_EQ(surface->canRenderVideo(), c.video);
        EXPECT_EQ(surface->placeholder()->isVisibleTo(surface.get()), !c.video);
        // A view that was never built and one that is hidden both count as no video, so either the
        // placeholder or the video shows, not both.
        EXPECT_EQ(surface->videoView() && surface->videoView()->isVisibleTo(surface.get()), c.video);
    }
}

TEST_F(PlaybackSurfaceTest, VideoViewSurvivesPositionUpdatesAndFollowsDisplayMode)
{
    playMovie(QStringLiteral("m1"));
    surface->setInputs(fullscreen());
    VideoView *first = surface->videoView();
    ASSERT_TRUE(first);
    // Five updates of the position, with playing switched on and off along the way, must not
    // replace the video view.
    for (int second = 1; second <= 5; ++second)
        surface->setInputs(fullscreen(withChange({.isPlaying = second % 2 == 0, .position = std::chrono::seconds(second)})));
    EXPECT_EQ(surface->videoView(), first);
    // The count is checked besides the pointer, since a rebuilt view could happen to get the same
    // address.
    EXPECT_EQ(surface->videoViewsBuilt(), 1);
    EXPECT_EQ(first->fit(), VideoFit::contain);
    EXPECT_EQ(first->aspectRatio(), 16.0 / 9.0);

    surface->setInputs(fullscreen(withChange({.displayMode = PlaybackDisplayMode::cover})));
    // Another display mode does build a new view. Contain works with a fixed 16:9 ratio, cover
    // with none.
    EXPECT_EQ(surface->videoViewsBuilt(), 2);
    EXPECT_EQ(surface->videoView()->fit(), VideoFit::cover);
    EXPECT_FALSE(surface->videoView()->aspectRatio());
}

TEST_F(PlaybackSurfaceTest, HideTimerHidesPlayingControlsUnlessSeeking)
{
    // Without a source the controls hide only while something plays.
    surface->setInputs(fullscreen());
    // The timer is started by the inputs alone, with a delay of 5 s. Firing it here finds neither
    // a source nor playback, so the controls stay.
    ASSERT_EQ(surfaceTimers.delays().last(), 5000ms);
    surfaceTimers.fireNext();
    EXPECT_TRUE(surface->controlsVisible());

    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    surface->setInputs(fullscreen());
    EXPECT_TRUE(surface->controlsVisible());
    surfaceTimers.fireNext();
    EXPECT_FALSE(surface->controlsVisible());
    // The pointer disappears together with the controls.
    EXPECT_EQ(surface->cursor().shape(), Qt::BlankCursor);

    // A position update alone does not bring them back; a new source does.
    surface->setInputs(fullscreen(withChange({.position = 3s})));
    EXPECT_FALSE(surface->controlsVisible());

    // Dragging the progress bar keeps them past the timer; releasing seeks and restarts it.
    surface->handleSurfaceTap();
    // A tap while the controls are hidden brings them back, which the drag below starts from.
    ASSERT_TRUE(surface->controlsVisible());
    surface->beginSeek();
    // Starting the drag cancels the pending timer, so the controls cannot vanish under the
    // pointer.
    EXPECT_EQ(surfaceTimers.pendingCount(), 0);
    // The bar works in fractional milliseconds. 42400.4 is shown as 42400 ms during the drag,
    // before the engine is asked, and reaches it as 42.4000 s on release.
    surface->changeSeek(42'400.4);
    EXPECT_EQ(surface->displayedPosition(), 42'400ms);
    surface->endSeek(42'400.4);
    EXPECT_EQ(surfaceTimers.pendingCount(), 1);
    surfaceTimers.fireNext();
    EXPECT_FALSE(surface->controlsVisible());
    // The seek runs asynchronously through the controller, so it may arrive after endSeek() has
    // returned.
    waitUntil([&] { return !engine->callsStartingWith(QStringLiteral("seek")).isEmpty(); }, 2s);
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("seek")).value(0), QStringLiteral("seek 42.4000"));
}

TEST_F(PlaybackSurfaceTest, TapsAndDoubleTaps)
{
    playMovie(QStringLiteral("m1"));
    int entered = 0, exited = 0, toggled = 0;

    // With controls: a tap toggles them.
    PlaybackSurfaceInputs in = fullscreen();
    in.onExitFullscreen = [&] { ++exited; };
    surface->setInputs(in);
    surface->handleSurfaceTap();
    EXPECT_FALSE(surface->controlsVisible());
    surface->handleSurfaceTap();
    EXPECT_TRUE(surface->controlsVisible());
    // One pending timer after two taps: showing the controls does not stack a second timer on an
    // older one.
    EXPECT_EQ(surfaceTimers.pendingCount(), 1);
    // Double tap leaves a fullscreen surface; with a window toggle it toggles the window.
    surface->toggleFullscreen();
    EXPECT_EQ(exited, 1);
    // The window toggle takes precedence over leaving fullscreen, so the exit count stays at 1
    // although its callback is still set.
    in.onToggleWindowFullscreen = [&] { ++toggled; };
    surface->setInputs(in);
    surface->toggleFullscreen();
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(exited, 1);

    // Without controls: an embedded surface opens the fullscreen player, a fullscreen one does nothing.
    PlaybackSurfaceInputs embedded;
    // Built by hand because fullscreen() would turn the controls on; showControls is left at its
    // default here.
    embedded.state = controller->state();
    embedded.interactive = true;
    embedded.onEnterFullscreen = [&] { ++entered; };
    surface->setInputs(embedded);
    surface->handleSurfaceTap();
    EXPECT_EQ(entered, 1);
    // The enter callback is still set, so the unchanged count shows that being fullscreen is what
    // stops the tap.
    embedded.isFullscreen = true;
    surface->setInputs(embedded);
    surface->handleSurfaceTap();
    EXPECT_EQ(entered, 1);
}

TEST_F(PlaybackSurfaceTest, EpisodeOffersFromSegments)
{
    // The intro covers 0 to 30 s and the credits 550 to 600 s. The two positions used below, 10 s
    // and 560 s, fall into one each.
    segments.intro = {{0ms, 30'000ms}};
    segments.credits = {{550'000ms, 600'000ms}};
    // The controller plays something seekable; the surface is shown an episode run.
    playMovie(QStringLiteral("m0"));
    engine->reportDuration(600s);
    // From here the surface sees an episode while the controller still plays the movie m0. A seek
    // taken from an offer therefore reaches the engine through that movie, whose 600 s make it
    // seekable.
    PlaybackViewStatePtr run = controller->state();
    {
        auto source = std::make_shared<PlaybackSource>();
        source->id = QStringLiteral("episode_s_e1");
        source->kind = PlaybackSourceKind::episode;
        source->url = QStringLiteral("http://vod.test/e1.mkv");
        source->tmdbId = QStringLiteral("77");
        MediaItem series;
        series.id = QStringLiteral("s");
        series.type = MediaItemType::series;
        // With two episodes and the first one active there is a next one to offer.
        QList<MediaEpisode> queue{MediaEpisode{.id = QStringLiteral("e1")}, MediaEpisode{.id = QStringLiteral("e2")}};
        // Fields that may be empty need their update flag; position and duration are taken without
        // one.
        run = run->copyWith({.source = source, .seriesItem = series, .episodeQueue = queue, .activeEpisodeIndex = 0,
                             .position = 10s, .updateSource = true, .updateSeriesItem = true,
                             .updateEpisodeQueue = true, .updateActiveEpisodeIndex = true});
    }
    // Duration unknown: no request yet; a known duration makes a new key.
    run = run->copyWith({.duration = 0s});
    // The run now has a duration of 0, which stands for unknown, so these inputs must not reach
    // the loader.
    PlaybackSurfaceInputs in = fullscreen(run);
    auto *nextDock = new PlaybackDockButton(PlaybackIcon::next, QStringLiteral("Next Episode"), [] {});
    in.trailingActions = {nextDock};
    surface->setInputs(in);
    EXPECT_EQ(segmentRequests, 0);
    in.state = run->copyWith({.duration = 600s});
    surface->setInputs(in);
    // The loader is a coroutine, so the offer may appear after setInputs() has returned.
    waitUntil([&] { return !surface->episodeOfferLabels().isEmpty(); }, 2s);
    EXPECT_EQ(segmentRequests, 1);
    EXPECT_EQ(requestedDuration, 600s);
    EXPECT_EQ(surface->episodeOfferLabels(), QStringList{QStringLiteral("Skip intro")});
    EXPECT_TRUE(surface->shownTrailingActions().contains(nextDock));
    // Taking the offer seeks to the end of the intro.
    ASSERT_EQ(surface->osd()->inputs().episodeActions.size(), 1);
    // The offers are handed to the on-screen display as widgets, so the test presses the very
    // button that a user would get.
    auto *skip = qobject_cast<ReferencePlaybackAction *>(surface->osd()->inputs().episodeActions.first());
    ASSERT_TRUE(skip);
    skip->press();
    ASSERT_TRUE(waitUntil([&] { return !engine->callsStartingWith(QStringLiteral("seek")).isEmpty(); }, 2s));
    // The intro starts at 0 and ends at 30000 ms, hence a target of 30 s and not the position plus
    // some step.
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("seek")).value(0), QStringLiteral("seek 30.0000"));

    // In the credits: the next-episode offer, and the page's own next button leaves the bar.
    in.state = run->copyWith({.position = 560s, .duration = 600s});
    surface->setInputs(in);
    // The same episode with the same duration keeps its segments: moving to 560 s asks for nothing
    // again.
    EXPECT_EQ(segmentRequests, 1);
    EXPECT_EQ(surface->episodeOfferLabels(), QStringList{QStringLiteral("Next Episode")});
    EXPECT_FALSE(surface->shownTrailingActions().contains(nextDock));

    // A movie never asks for segments.
    playMovie(QStringLiteral("m1"));
    // The known duration would be enough for an episode; here the kind of source prevents the
    // request.
    surface->setInputs(fullscreen(withChange({.duration = 600s})));
    EXPECT_EQ(segmentRequests, 1);
    EXPECT_TRUE(surface->episodeOfferLabels().isEmpty());
}

TEST_F(PlaybackSurfaceTest, FloatingActionAndVisibilityProbe)
{
    FloatingPlaybackState *floating = controller->floatingPlayback();
    surface->setInputs(fullscreen());
    // Without a source there is nothing to float.
    EXPECT_FALSE(surface->floatingAction());
    playMovie(QStringLiteral("m1"));
    surface->setInputs(fullscreen());
    EXPECT_FALSE(surface->floatingAction()); // no opener in this window
    EXPECT_FALSE(floating->hasVisibleSurface()); // not on screen
    surface->show();
    EXPECT_TRUE(floating->hasVisibleSurface());

    int opened = 0, exited = 0;
    // Plays the part of the window that opens the floating player: it counts the call and sets the
    // mode, as the surface reads the mode and not the opener's result.
    floating->setOpener([&]() -> QCoro::Task<void> {
        ++opened;
        floating->setValue(FloatingMode::desktop);
        co_return;
    });
    PlaybackSurfaceInputs in = fullscreen();
    in.onExitFullscreen = [&] { ++exited; };
    surface->setInputs(in);
    // With a source and an opener present the action appears.
    ASSERT_TRUE(surface->floatingAction());
    // The first pair of parentheses fetches the callback, the second runs it. It opens the
    // floating player and then leaves the fullscreen surface.
    surface->floatingAction()->onPressed()();
    waitUntil([&] { return exited == 1; }, 2s);
    EXPECT_EQ(opened, 1);
    // While the floating window plays this surface shows its placeholder and reports nothing visible.
    EXPECT_FALSE(surface->canRenderVideo());
    // The widget itself is still shown, so being on screen is not enough to count as a visible
    // surface.
    EXPECT_FALSE(floating->hasVisibleSurface());

    // Now the surface acts as the floating window's own: it keeps the video, offers no further
    // floating and is still not reported as a visible surface.
    in.keepVideoWhileFloating = true;
    surface->setInputs(in);
    EXPECT_TRUE(surface->canRenderVideo());
    EXPECT_FALSE(surface->floatingAction());
    EXPECT_FALSE(floating->hasVisibleSurface());
    // Destroyed before the mode goes back to none. A surface still registered would count as
    // visible again at that point, so the last check shows that it withdrew its report.
    surface.reset();
    floating->setValue(FloatingMode::none);
    EXPECT_FALSE(floating->hasVisibleSurface());
}

TEST_F(PlaybackSurfaceTest, TheOnScreenDisplayAndTheKeysActThroughTheSurface)
{
    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    // Playing is reported so that the first press of play/pause below has to mean pause.
    engine->reportPlaying(true);
    int exited = 0, entered = 0;
    PlaybackSurfaceInputs in = fullscreen();
    in.onExitFullscreen = [&] { ++exited; };
    surface->setInputs(in);
    surface->show();

    // A fullscreen surface shows the full chrome with the progress bar and the speed control.
    PlaybackOsd *osd = surface->osd();
    ASSERT_TRUE(osd && osd->chrome());
    EXPECT_TRUE(osd->chrome()->isVisibleTo(surface.get()));
    EXPECT_TRUE(osd->progressBar()->isVisibleTo(surface.get()));
    // The inputs name no trailing actions; the surface adds its speed control by itself.
    EXPECT_TRUE(surface->shownTrailingActions().contains(static_cast<QWidget *>(surface->speedControl())));
    EXPECT_EQ(osd->inputs().title, QStringLiteral("Movie m1"));

    // The chrome's buttons run the controller and restart the hide timer.
    osd->playPauseAction()->press();
    ASSERT_TRUE(waitUntil([&] { return engine->calls.contains(QStringLiteral("pause")); }, 2s));
    // Cleared so that the waits for pause, volume and seek below cannot be met by earlier calls.
    engine->calls.clear();
    // So does the focus moving to one of them (Tab goes to the focused control, not to the surface).
    const qsizetype started = surfaceTimers.delays().size();
    // The event is sent directly, so the check does not depend on the window being active.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(osd->playPauseAction(), &focusIn);
    // One more start but still one pending timer: the older one was replaced.
    EXPECT_EQ(surfaceTimers.delays().size(), started + 1);
    EXPECT_EQ(surfaceTimers.pendingCount(), 1);
    surfaceTimers.fireNext();
    EXPECT_FALSE(surface->controlsVisible());
    EXPECT_FALSE(osd->inputs().controlsVisible);

    // Keys: Up changes the volume while the controls are hidden (and shows them), Space toggles,
    // M mutes, Escape leaves the fullscreen surface.
    EXPECT_TRUE(sendKey(surface.get(), Qt::Key_Up));
    // Up means volume because the timer has just hidden the controls; with the controls shown it
    // would move the focus instead.
    ASSERT_TRUE(waitUntil([&] { return !engine->callsStartingWith(QStringLiteral("volume")).isEmpty(); }, 2s));
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("volume")).value(0), QStringLiteral("volume 100"));
    EXPECT_TRUE(surface->controlsVisible());
    EXPECT_TRUE(sendKey(surface.get(), Qt::Key_Space));
    // Either call is accepted, as the point is that Space reached the controller's toggle.
    ASSERT_TRUE(waitUntil([&] { return engine->calls.contains(QStringLiteral("pause")) || engine->calls.contains(QStringLiteral("play")); }, 2s));
    EXPECT_TRUE(sendKey(surface.get(), Qt::Key_M));
    // Muting reaches the engine as a volume of 0.
    ASSERT_TRUE(waitUntil([&] { return engine->calls.contains(QStringLiteral("volume 0")); }, 2s));
    EXPECT_TRUE(sendKey(surface.get(), Qt::Key_Escape));
    EXPECT_EQ(exited, 1);
    // Right seeks through the player-wide shortcuts.
    EXPECT_TRUE(sendKey(surface.get(), Qt::Key_Right));
    // The surface has no binding for Right, so this seek shows that keys it passes on arrive at
    // the outer shortcuts.
    ASSERT_TRUE(waitUntil([&] { return !engine->callsStartingWith(QStringLiteral("seek")).isEmpty(); }, 2s));

    // A moving pointer over the controls brings them back; resting where it was does not.
    surface->handleSurfaceTap();
    // The earlier keys had brought the controls back, so the tap hides them and the pointer test
    // starts from hidden controls.
    ASSERT_FALSE(surface->controlsVisible());
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), QPointF(300, 200), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The move goes to the chrome and not to the surface, which has to notice movement over the
    // widgets lying on top of it.
    QApplication::sendEvent(osd->chrome(), &move);
    EXPECT_TRUE(surface->controlsVisible());

    // An embedded surface gets the compact preview, whose fullscreen button opens the player.
    PlaybackSurfaceInputs embedded;
    // The same surface changes from fullscreen to embedded through its inputs alone. The chrome is
    // kept but hidden, and the preview takes its place.
    embedded.state = controller->state();
    embedded.interactive = true;
    embedded.showControls = true;
    embedded.onEnterFullscreen = [&] { ++entered; };
    surface->setInputs(embedded);
    ASSERT_TRUE(osd->preview());
    EXPECT_TRUE(osd->preview()->isVisibleTo(surface.get()));
    EXPECT_FALSE(osd->chrome()->isVisibleTo(surface.get()));
    osd->preview()->fullscreenButton()->press();
    EXPECT_EQ(entered, 1);
    EXPECT_FALSE(sendKey(surface.get(), Qt::Key_Escape)) << "Escape leaves only a fullscreen surface";
}

TEST_F(PlaybackSurfaceTest, TheFailureNoticeSaysTheStatusInTheWindowsLanguage)
{
    // The language is installed on the surface itself, so its texts must follow that scope and not
    // a global setting.
    AppLocalizationScope::install(surface.get(), AppLanguage::fr);
    playMovie(QStringLiteral("m1"));
    const QString error = QStringLiteral("Playback failed. Unknown media error.");
    // The raw error text is part of the state, but the notice does not display it: the title is a
    // fixed text and the message comes from the status.
    surface->setInputs(fullscreen(withChange({.error = error, .status = PlaybackStatus{AppText::retryOrChooseAnotherStream}})));
    PlaybackFailureNotice *notice = surface->failureNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisibleTo(surface.get()));
    EXPECT_EQ(notice->title(), AppLocalizations::rawText(AppText::playbackFailed, AppLanguage::fr));
    EXPECT_EQ(notice->message(), AppLocalizations::rawText(AppText::retryOrChooseAnotherStream, AppLanguage::fr));
    // While a reconnection is pending it says that it retries, whatever the status.
    surface->setInputs(fullscreen(withChange({.error = error, .status = PlaybackStatus::retryingIn(2), .isReconnecting = true})));
    // The status carries a retry in 2 s, while the notice shows the plain retrying text without
    // the number.
    EXPECT_EQ(notice->message(), AppLocalizations::rawText(AppText::retrying, AppLanguage::fr));
}

// A language code without a label of its own, such as de, falls back to the English text.
TEST(PlaybackSurfaceSpeedLabel, ByLanguageCode)
{
    EXPECT_EQ(PlaybackSurface::speedLabel(QStringLiteral("fr")), QStringLiteral("Vitesse de lecture"));
    EXPECT_EQ(PlaybackSurface::speedLabel(QStringLiteral("es")), QStringLiteral("Velocidad de reproducción"));
    EXPECT_EQ(PlaybackSurface::speedLabel(QStringLiteral("ar")), QStringLiteral("سرعة التشغيل"));
    EXPECT_EQ(PlaybackSurface::speedLabel(QStringLiteral("de")), QStringLiteral("Playback speed"));
}

} // namespace
} // namespace kestro::testing
