// The player's small controls: clock, identity footer, control and episode buttons, resolution badge,
// dock buttons and the anchored volume and speed panels.
#include "core/theme/app_theme_tokens.h"
#include "player/player_buttons.h"
#include "player/player_popovers.h"
#include "player/player_status_bar.h"

#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/picture_checks.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QMouseEvent>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Turns a wall-clock time of the machine's own zone into microseconds since the epoch. Because the
// zone is the local one, 21:05 here reads as 21:05 wherever the tests run.
Instant localInstant(int year, int month, int day, int hour, int minute)
{
    // Qt gives milliseconds, so the factor 1000 makes the microseconds that setMicros takes.
    // Offsets added by the tests are in that unit too: 40'000'000 is 40 seconds.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
}

// A window with one control placed at a position, shown and active.
struct Stage {
    explicit Stage(QSize size = {800, 600})
    {
        window.resize(size);
    }
    // Puts the widget into the window at window coordinates and returns it with its own type. The
    // parent comes first because move() counts from the parent. The window then owns the widget,
    // so a caller must not delete it through another owner. Place widgets before show(): a child
    // added to a window already visible stays hidden until it is shown itself.
    template <typename W>
    W *place(W *widget, QPoint at)
    {
        widget->setParent(&window);
        widget->adjustSize();
        widget->move(at);
        return widget;
    }
    // Activates the window as well as showing it, since the focus checks below need an active
    // window. A failed wait is recorded, but the test goes on.
    void show()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

} // namespace

TEST(PlayerClock, ShowsTheLanguagesTimeAndDateAndRefreshesEveryMinute)
{
    FakeClock clock;
    clock.setMicros(localInstant(2026, 12, 15, 21, 5));
    FakeTimerScheduler timers;
    QWidget window;
    auto *playerClock = new PlayerClock(&window);
    playerClock->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    playerClock->setClock(&clock);
    playerClock->setTimerScheduler(&timers);
    window.show();
    EXPECT_EQ(playerClock->timeText(), QStringLiteral("9:05 PM")); // the language's own 12-hour form
    EXPECT_EQ(playerClock->dateText(), QStringLiteral("Tue, Dec 15"));
    // The clock stands at 21:05:00, so the next change is a full 60 seconds away. Comparing the
    // whole list also catches a second delay caused by the setters or by showing the window.
    ASSERT_EQ(timers.delays(), (QList<std::chrono::milliseconds>{60000ms}));

    // The time moves before the timer fires, so that the refresh finds 21:06 when it reads the
    // clock.
    clock.setMicros(localInstant(2026, 12, 15, 21, 6));
    ASSERT_TRUE(timers.fireNext());
    EXPECT_EQ(playerClock->timeText(), QStringLiteral("9:06 PM"));
    // The first showing does not count as a refresh; the one fired timer does.
    EXPECT_EQ(playerClock->refreshCount(), 1);
    EXPECT_EQ(timers.pendingCount(), 1); // the next tick

    // French keeps its 24-hour convention; Arabic keeps ASCII digits.
    playerClock->setLocale(QLocale(QLocale::French, QLocale::France));
    // Neither the time nor a timer has moved since the last check, so setLocale alone has to
    // rewrite the text.
    EXPECT_EQ(playerClock->timeText(), QStringLiteral("21:06"));
    playerClock->setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    // A contains check leaves room for the day-period marker that Arabic puts beside the digits.
    EXPECT_TRUE(playerClock->timeText().contains(QStringLiteral("9:06"))) << playerClock->timeText().toStdString();

    // Deleted by hand rather than left to the window, so that the scheduler can still be asked
    // afterwards what is pending.
    delete playerClock;
    EXPECT_EQ(timers.pendingCount(), 0); // disposal cancels the timer
}

// The clock ticks when the minute changes, wherever in the minute it was first shown, so it never
// shows the minute before.
TEST(PlayerClock, TicksWhenTheMinuteChanges)
{
    FakeClock clock;
    clock.setMicros(localInstant(2026, 12, 15, 18, 1) + 40'000'000); // 18:01:40
    FakeTimerScheduler timers;
    QWidget window;
    auto *playerClock = new PlayerClock(&window);
    playerClock->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    playerClock->setClock(&clock);
    playerClock->setTimerScheduler(&timers);
    window.show();
    EXPECT_EQ(playerClock->timeText(), QStringLiteral("6:01 PM"));
    // 40 seconds of the minute are gone, so 60 - 40 = 20 seconds remain.
    ASSERT_EQ(timers.delays().last(), 20000ms);

    clock.setMicros(localInstant(2026, 12, 15, 18, 2)); // 18:02:00
    ASSERT_TRUE(timers.fireNext());
    EXPECT_EQ(playerClock->timeText(), QStringLiteral("6:02 PM"));
    EXPECT_EQ(timers.delays().last(), 60000ms);

    // A tick that comes a little early shows the same minute and comes again when it changes.
    clock.setMicros(localInstant(2026, 12, 15, 18, 3) - 300'000); // 18:02:59.7
    // The tick comes at 59.7 seconds, so the delay after it is 60,000 - 59,700 = 300 ms. A fixed
    // 60-second repeat would leave 18:02 standing for most of the next minute.
    ASSERT_TRUE(timers.fireNext());
    EXPECT_EQ(playerClock->timeText(), QStringLiteral("6:02 PM"));
    EXPECT_EQ(timers.delays().last(), 300ms);
    clock.setMicros(localInstant(2026, 12, 15, 18, 3) + 20'000); // 18:03:00.02, late
    ASSERT_TRUE(timers.fireNext());
    EXPECT_EQ(playerClock->timeText(), QStringLiteral("6:03 PM"));
    // A late tick does not push the later ones back: 20 ms of the minute have passed, so 60,000 -
    // 20 = 59,980 ms remain.
    EXPECT_EQ(timers.delays().last(), 59980ms);
    // After three ticks one timer is pending, so a tick replaces its predecessor and timers do not
    // pile up.
    EXPECT_EQ(timers.pendingCount(), 1);
}

TEST(PlayerIdentityFooter, FontSizeFollowsTheScreen)
{
    // Both sides of the screen matter. Width 699 gives 10 where 700 gives 12, and 1000 x 450 gives
    // 10 although it is wider than 700. Between 1440 and 1800 the size grows with the width, 12 to
    // 15; at 2400 the same ratio would give 20, but 17 is expected.
    const struct {
        QSizeF screen;
        double size;
    } cases[] = {{{1000, 450}, 10}, {{2400, 900}, 17}, {{1440, 900}, 12}, {{699, 900}, 10}, {{700, 500}, 12},
                 {{1800, 900}, 15}};
    for (const auto &c : cases)
        EXPECT_EQ(PlayerIdentityFooter::fontSizeFor(c.screen), c.size) << c.screen.width() << "x" << c.screen.height();
}

TEST(PlayerIdentityFooter, VersionJoinsTheDisclaimerOnceLoadedAndTheLoaderRunsOnce)
{
    int calls = 0;
    // The test holds the promise, so it decides when the loader's result arrives and can look at
    // the footer before that.
    QPromise<QMap<QString, QString>> promise;
    PlayerIdentityFooter footer(QStringLiteral("Media player only."), [&] {
        ++calls;
        return promise.future();
    });
    EXPECT_EQ(footer.text(), QStringLiteral("Media player only."));
    promise.start();
    promise.addResult(QMap<QString, QString>{{QStringLiteral("app_version"), QStringLiteral("2.4.1")}});
    promise.finish();
    // Lets a result that is handed over through the event loop reach the footer before its text is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(footer.text(), QStringLiteral("Version 2.4.1 · Media player only."));
    // A new size and a new layout must not start the loader again; the count below covers them
    // together with the construction.
    footer.resize(500, 40);
    footer.updateGeometry();
    EXPECT_EQ(calls, 1);

    // A failing loader, and one without a version, leave the disclaimer alone.
    PlayerIdentityFooter failing(QStringLiteral("Only."), [] {
        // The exception is stored in the future and is thrown again when the result is read, so
        // the footer has to deal with it there.
        return QtFuture::makeExceptionalFuture<QMap<QString, QString>>(std::make_exception_ptr(std::runtime_error("x")));
    });
    // This loader succeeds, but its map lacks the app_version key, so there is nothing to put
    // before the disclaimer.
    PlayerIdentityFooter empty(QStringLiteral("Only."),
                               [] { return QtFuture::makeReadyFuture(QMap<QString, QString>{}); });
    QCoreApplication::processEvents();
    EXPECT_EQ(failing.text(), QStringLiteral("Only."));
    EXPECT_EQ(empty.text(), QStringLiteral("Only."));
}

TEST(PlayerButtons, ControlButtonWithoutActionIsDimAndInert)
{
    // No handler is given here, and that alone makes the button disabled, dimmed to 38% white and
    // unable to take focus.
    PlayerControlButton button(playbackGlyph(PlaybackIcon::play), 48);
    EXPECT_TRUE(button.state().disabled);
    EXPECT_EQ(button.iconColor(), withOpacity(Qt::white, 0.38));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    int presses = 0;
    // Setting a handler enables the button at once; the colour and the press are checked without
    // showing it or running events.
    button.setOnPressed([&] { ++presses; });
    EXPECT_EQ(button.iconColor(), QColor(Qt::white));
    button.press();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(button.sizeHint(), QSize(48, 48));
}

TEST(PlayerButtons, EpisodeButtonTakesSpaceSoPlaybackIsNotPaused)
{
    Stage stage;
    int next = 0;
    int reachedParent = 0;
    // Counts the key events that arrive at the window. Qt passes a key event on to the parent when
    // the focused widget does not accept it, so a count above zero means that the button let a key
    // through.
    struct KeyCounter : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
                ++*count;
            // Returning false lets the event continue, so counting does not change what the window
            // receives.
            return false;
        }
    } counter;
    // The pointer has no default value, so it must be set before the filter is installed and can
    // be called.
    counter.count = &reachedParent;
    stage.window.installEventFilter(&counter);
    auto *button = stage.place(new PlayerEpisodeButton(QStringLiteral("Next Episode"), [&] { ++next; }), {100, 100});
    stage.show();
    EXPECT_FALSE(button->showsIconOnly()); // always labelled, also in a narrow window
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Enter);
    // A key click is a press and a release, so four key events make two activations. The zero
    // below shows that the releases were taken as well as the presses.
    EXPECT_EQ(next, 2);
    EXPECT_EQ(reachedParent, 0);
}

TEST(PlayerButtons, ResolutionBadgeAndDockButtonSizes)
{
    PlayerResolutionBadge free(QStringLiteral("1920 × 1080"), std::nullopt, 16);
    PlayerResolutionBadge tall(QStringLiteral("1920 × 1080"), 52.8, 18);
    // The requested height of 52.8 is rounded up to whole pixels. Without a requested height, the
    // badge takes its height from its contents and stays under 40.
    EXPECT_EQ(tall.sizeHint().height(), 53);
    EXPECT_LT(free.sizeHint().height(), 40);
    EXPECT_GT(tall.sizeHint().width(), free.sizeHint().width()); // the bigger font
    EXPECT_EQ(tall.layoutDirection(), Qt::LeftToRight);

    EXPECT_EQ(PlaybackDockButton::roundButtonSize({1280, 720}), 52);
    EXPECT_EQ(PlaybackDockButton::roundButtonSize({800, 599}), 48);
}

TEST(PlayerPopoverPlacement, OpensUpwardsWithinTheSafeEdges)
{
    const QSizeF overlay(1000, 600);
    const QMarginsF none;
    // The trigger is x, y, width and height in overlay coordinates; the safe margins are left,
    // top, right and bottom.
    const struct {
        const char *name;
        QMarginsF safe;
        QRectF trigger;
        // An empty width means 56 and an empty height limit means 220, as the first case shows. An
        // infinite limit leaves just the room above the trigger.
        std::optional<double> width, maxHeight;
        // The four numbers are the left edge, the distance of the panel's bottom from the
        // overlay's bottom, the width and the greatest height. In the first case the trigger's
        // centre is 400 + 22 = 422, so left is 422 - 28 = 394, and the bottom distance is 600 -
        // 500 + 8 = 108.
        PlayerPopoverPlacement expected;
    } cases[] = {
        {"centred", none, {400, 500, 44, 44}, std::nullopt, std::nullopt, {394, 108, 56, 220}},
        {"near the right edge", none, {970, 500, 44, 44}, 100, std::nullopt, {892, 108, 100, 220}},
        {"near the left edge", {20, 0, 0, 0}, {0, 500, 44, 44}, 100, std::nullopt, {28, 108, 100, 220}},
        {"room above limits the height", {0, 30, 0, 0}, {400, 100, 44, 44}, std::nullopt, std::nullopt,
         {394, 508, 56, 54}},
        {"less than 16 below the top", {0, 30, 0, 0}, {400, 40, 44, 44}, std::nullopt, std::nullopt,
         {394, 568, 56, 0}},
        {"no height limit of its own", none, {400, 500, 44, 44}, 100, std::numeric_limits<double>::infinity(),
         {372, 108, 100, 484}},
        {"wider than the window", none, {400, 500, 44, 44}, 2000, std::nullopt, {8, 108, 984, 220}},
    };
    // The panel keeps 8 from the safe edges and 8 from the trigger. Near the right edge, left is
    // 1000 - 8 - 100 = 892; near the left edge it is 20 + 8 = 28. The height is the trigger's top
    // less the safe top less 16: 100 - 30 - 16 = 54, while 40 - 30 - 16 is negative and becomes 0.
    // A width of 2000 shrinks to 1000 - 16 = 984.
    for (const auto &c : cases)
        EXPECT_EQ(placePlayerPopover(overlay, c.safe, c.trigger, c.width, c.maxHeight), c.expected) << c.name;
}

namespace {

// Records the control's callbacks as text in the order they come, so that a test can compare a
// whole sequence at once. The callbacks hold a pointer to this object, so copying the log does not
// redirect them.
struct VolumeLog {
    QStringList events;
    // The mute tooltip follows the muted flag, as the tests find buttons by their tooltips. Whole
    // volumes are logged without decimals, so 40.0 reads "start 40".
    PlayerVolumeControl::Fields fields(double volume = 40, bool muted = false)
    {
        PlayerVolumeControl::Fields f;
        f.label = QStringLiteral("Volume");
        f.muteTooltip = muted ? QStringLiteral("Unmute") : QStringLiteral("Mute");
        f.volume = volume;
        f.isMuted = muted;
        f.onChanged = [this](double v) { events << QStringLiteral("changed %1").arg(v); };
        f.onInteractionStart = [this](double v) { events << QStringLiteral("start %1").arg(v); };
        f.onInteractionEnd = [this](double v) { events << QStringLiteral("end %1").arg(v); };
        f.onToggleMute = [this] { events << QStringLiteral("mute"); };
        return f;
    }
};

// Searches at every depth and does not ask whether a button is visible, so a missing tooltip means
// that the panel holds no such button.
QStringList visibleButtonTips(QWidget *panel)
{
    QStringList tips;
    for (auto *button : panel->findChildren<KestroPressable *>())
        tips << button->toolTip();
    return tips;
}

} // namespace

TEST(PlayerVolumeControl, PanelShowsWhatItsHeightAllows)
{
    // Only the trigger's top changes, and with it the room above. At 220 the 5% steps go, at 150
    // the percentage goes too, and at 110 mute follows; the slider stays in all four cases.
    const struct {
        int triggerTop;
        bool percent, steps, mute;
    } cases[] = {{500, true, true, true}, {220, true, false, true}, {150, false, false, true}, {110, false, false, false}};
    for (const auto &c : cases) {
        Stage stage;
        VolumeLog log;
        auto *volume = stage.place(new PlayerVolumeControl(log.fields()), {300, c.triggerTop});
        stage.show();
        volume->anchored()->open();
        PlayerVolumePanel *panel = volume->volumePanel();
        ASSERT_TRUE(panel);
        QWidget *surface = volume->anchored()->panel();
        const QStringList tips = visibleButtonTips(surface);
        // Adds the trigger's top to the failure messages that follow, since the four cases share
        // the same checks.
        SCOPED_TRACE(c.triggerTop);
        EXPECT_EQ(surface->findChild<QWidget *>(QStringLiteral("player-volume-percent")) != nullptr, c.percent);
        EXPECT_EQ(tips.contains(QStringLiteral("+5%")), c.steps);
        EXPECT_EQ(tips.contains(QStringLiteral("-5%")), c.steps);
        EXPECT_EQ(tips.contains(QStringLiteral("Mute")), c.mute);
        EXPECT_TRUE(surface->findChild<QWidget *>(QStringLiteral("player-volume-slider")));
        EXPECT_EQ(surface->objectName(), QStringLiteral("player-popover-Volume"));
    }
}

TEST(PlayerVolumeControl, NotificationsLeaveStartStandingWhileOpen)
{
    Stage stage;
    VolumeLog log;
    auto *volume = stage.place(new PlayerVolumeControl(log.fields(40)), {300, 500});
    stage.show();
    // Pressing the trigger opens the panel the way a user does, and opening already reports the
    // first "start 40".
    volume->anchored()->trigger()->press();
    ASSERT_TRUE(volume->anchored()->isOpen());
    auto *slider = volume->anchored()->panel()->findChild<QSlider *>(QStringLiteral("player-volume-slider"));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->value(), 40);
    EXPECT_TRUE(slider->hasFocus());
    for (auto *button : volume->anchored()->panel()->findChildren<KestroPressable *>())
        if (button->toolTip() == QStringLiteral("+5%"))
            button->press();
    QTest::keyClick(slider, Qt::Key_Up); // the slider's own keys move it
    // The first start belongs to the open panel. The +5% button reports start 40, changed 45 and
    // end 45, then a new start 45, because its end would otherwise close the interaction while the
    // panel is still open. The Up key moves by 1 within that interaction, so it reports just the
    // change.
    EXPECT_EQ(log.events.join(u'|').toStdString(), "start 40|start 40|changed 45|end 45|start 45|changed 46");
    log.events.clear();
    QTest::keyClick(slider, Qt::Key_Escape);
    EXPECT_FALSE(volume->anchored()->isOpen());
    // Closing sends the end that matches the standing start, with the latest value.
    EXPECT_EQ(log.events.join(u'|').toStdString(), "end 46");
    EXPECT_TRUE(volume->anchored()->trigger()->hasFocus()); // focus returns to the trigger
}

// The pointer sets the volume slider directly: a press jumps to the value under it (0 at the bottom,
// 100 at the top), a drag follows it, and other buttons do nothing.
TEST(PlayerVolumeControl, TheSliderFollowsThePointer)
{
    PlayerVolumeSlider slider;
    slider.resize(24, 112); // 100 pixels of track between 6-pixel ends
    slider.setValue(10);
    QSignalSpy moves(&slider, &QSlider::sliderMoved);
    // At y = 6 a left press would give 100, so an unchanged 10 shows that the right button is
    // ignored.
    QTest::mousePress(&slider, Qt::RightButton, {}, QPoint(12, 6));
    EXPECT_EQ(slider.value(), 10);
    EXPECT_FALSE(slider.isSliderDown());

    // The track runs from y = 106 for 0 up to y = 6 for 100, so y = 56 gives 106 - 56 = 50.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(12, 56));
    EXPECT_TRUE(slider.isSliderDown());
    EXPECT_EQ(slider.value(), 50);
    // Built by hand so that it carries the left button as held down while naming no button as
    // newly pressed. At y = 0 the sum would be 106, which is limited to 100.
    QMouseEvent drag(QEvent::MouseMove, QPointF(12, 0), QPointF(12, 0), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&slider, &drag);
    EXPECT_EQ(slider.value(), 100) << "past the top end";
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(12, 0));
    EXPECT_FALSE(slider.isSliderDown());
    // The press to 50 and the drag to 100 are the two moves. Setting the value in code, the right
    // press and the release add none.
    EXPECT_EQ(moves.size(), 2);
}

TEST(PlayerVolumeControl, MutedShowsZeroAndDisablingClosesThePanel)
{
    Stage stage;
    VolumeLog log;
    auto *volume = stage.place(new PlayerVolumeControl(log.fields(70, true)), {300, 500});
    stage.show();
    EXPECT_EQ(volume->shownVolume(), 0);
    volume->setFields(log.fields(80, true)); // a new volume while muted stays at 0
    EXPECT_EQ(volume->shownVolume(), 0);
    // Unmuting shows 80, the volume given during the mute, not the 70 from before it.
    volume->setFields(log.fields(80, false));
    EXPECT_EQ(volume->shownVolume(), 80);

    volume->anchored()->open();
    // Drops the start sent by opening, so that the log holds just what disabling causes.
    log.events.clear();
    PlayerVolumeControl::Fields disabled = log.fields(80, false);
    disabled.enabled = false;
    volume->setFields(disabled);
    EXPECT_FALSE(volume->anchored()->isOpen());
    // Closing by disabling still reports the end, so whoever received the start is not left
    // waiting.
    EXPECT_EQ(log.events.join(u'|').toStdString(), "end 80");
    EXPECT_TRUE(volume->anchored()->trigger()->state().disabled);

    // Without onChanged the control is disabled as well.
    PlayerVolumeControl::Fields noChange = log.fields();
    noChange.onChanged = {};
    PlayerVolumeControl inert(noChange);
    EXPECT_FALSE(inert.anchored()->controlEnabled());
}

TEST(PlayerSpeedControl, RowsTheCurrentRateAndTheOrderOfNotifications)
{
    EXPECT_EQ(PlayerSpeedControl::speeds().size(), 7);
    QStringList texts;
    for (double rate : PlayerSpeedControl::speeds())
        texts << PlayerSpeedControl::speedText(rate);
    // Trailing zeros are dropped, so 1.0 reads "1x" and 0.5 reads "0.5x". The same texts end the
    // row names looked up below.
    EXPECT_EQ(texts.join(u' '), QStringLiteral("0.5x 0.75x 1x 1.25x 1.5x 1.75x 2x"));

    Stage stage;
    QStringList events;
    auto *speed = stage.place(new PlayerSpeedControl(
                                  QStringLiteral("Playback speed"), 1.25,
                                  [&](double rate) { events << QStringLiteral("selected %1").arg(rate); },
                                  [&](bool open) { events << (open ? QStringLiteral("open") : QStringLiteral("closed")); }),
                              {300, 500});
    stage.show();
    speed->anchored()->trigger()->press();
    QWidget *panel = speed->anchored()->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 100);
    // QRect's bottom is the last pixel row inside, so 1 is added to get the edge: 492, with the
    // trigger at 500.
    EXPECT_EQ(panel->geometry().bottom() + 1, 500 - 8); // 8 above the trigger
    auto *current = panel->findChild<KestroPressable *>(QStringLiteral("player-speed-1.25x"));
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->hasFocus());
    panel->findChild<KestroPressable *>(QStringLiteral("player-speed-2x"))->press();
    // The choice is reported before the closing, so a listener knows the new rate by the time it
    // hears "closed".
    EXPECT_EQ(events.join(u'|').toStdString(), "open|selected 2|closed");
    EXPECT_FALSE(speed->anchored()->isOpen());

    // A rate off the list marks no row and gives the focus to the panel itself.
    speed->setRate(1.1);
    speed->anchored()->open();
    // Fetched again after the second opening; the pointer from the first must not be relied on
    // once that panel has closed.
    panel = speed->anchored()->panel();
    for (auto *row : panel->findChildren<KestroPressable *>())
        EXPECT_FALSE(row->hasFocus()) << row->objectName().toStdString();
    // Tapping the barrier closes it.
    QTest::mouseClick(speed->anchored()->barrier(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(speed->anchored()->isOpen());
}

TEST(PlayerPopovers, Screenshots)
{
    for (const bool arabic : {false, true}) {
        Stage stage({900, 520});
        // Positions given to place() are absolute and are not mirrored, so the same geometry
        // checks serve both directions.
        stage.window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        stage.window.setAutoFillBackground(true);
        QPalette palette;
        // The same colour is passed to drawnShare below as the background. Change them together,
        // or empty window area would count as drawn.
        palette.setColor(QPalette::Window, QColor(0x10, 0x13, 0x1B));
        stage.window.setPalette(palette);
        VolumeLog log;
        auto *volume = stage.place(new PlayerVolumeControl(log.fields(65)), {300, 440});
        auto *speed = stage.place(new PlayerSpeedControl(arabic ? QStringLiteral("سرعة التشغيل")
                                                                : QStringLiteral("Playback speed"),
                                                         1.0, [](double) {}, [](bool) {}),
                                  {600, 440});
        auto *clock = stage.place(new PlayerClock, {760, 20});
        if (arabic)
            clock->setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
        auto *badge = stage.place(new PlayerResolutionBadge(QStringLiteral("1920 × 1080"), 44, 18), {40, 20});
        auto *offer = stage.place(new PlayerEpisodeButton(arabic ? QStringLiteral("الحلقة التالية")
                                                                 : QStringLiteral("Next Episode"),
                                                          [] {}),
                                  {40, 100});
        stage.place(new PlaybackDockButton(PlaybackIcon::guide, QStringLiteral("Guide"), [] {}), {40, 440});
        stage.show();
        volume->anchored()->open();
        speed->anchored()->open();
        // Handles the pending layout and paint events before the picture is taken.
        QCoreApplication::processEvents();
        const QImage picture = pictureOf(&stage.window);
        // Saved before the checks, so a failing run still leaves its picture.
        saveScreenshot(picture, arabic ? QStringLiteral("player-controls-ar") : QStringLiteral("player-controls-en"));

        SCOPED_TRACE(arabic ? "ar" : "en");
        // Both panels are open, each whole inside the window and standing above its own button, and drawn.
        for (PlayerAnchoredControl *control : {volume->anchored(), speed->anchored()}) {
            // An ASSERT leaves the whole test, so a failure in the English round also skips the
            // Arabic one.
            ASSERT_TRUE(control->isOpen());
            QWidget *panel = control->panel();
            ASSERT_TRUE(panel);
            ASSERT_TRUE(panel->isVisible());
            // Panel and button are both mapped to window coordinates, which makes their rectangles
            // comparable whatever their parents are.
            const QRect onWindow(panel->mapTo(&stage.window, QPoint()), panel->size());
            const QRect trigger(control->mapTo(&stage.window, QPoint()), control->size());
            EXPECT_TRUE(stage.window.rect().contains(onWindow)) << widgetName(panel).toStdString();
            EXPECT_LE(onWindow.bottom(), trigger.top()) << "the panel opens above its button";
            // Asks just for horizontal overlap, not for equal centres, because the placement may
            // shift a panel sideways to keep it inside the edges.
            EXPECT_TRUE(onWindow.left() <= trigger.right() && onWindow.right() >= trigger.left())
                << "the panel stands over its button";
            // A panel has a filled surface, so over half of its area must differ from the
            // background. The text controls below need 2%, as letters cover little of their area.
            EXPECT_GT(drawnShare(picture, onWindow, QColor(0x10, 0x13, 0x1B)), 0.5);
        }
        EXPECT_FALSE(volume->anchored()->panel()->geometry().intersects(speed->anchored()->panel()->geometry()));
        // The clock, the badge and the episode offer show their texts.
        for (QWidget *shown : std::initializer_list<QWidget *>{clock, badge, offer}) {
            const QRect area(shown->mapTo(&stage.window, QPoint()), shown->size());
            EXPECT_TRUE(stage.window.rect().contains(area)) << widgetName(shown).toStdString();
            EXPECT_GT(drawnShare(picture, area, QColor(0x10, 0x13, 0x1B)), 0.02) << widgetName(shown).toStdString();
        }
    }
}
