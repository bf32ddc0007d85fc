// The player's chrome views: full chrome, compact preview, programme strip and rows, checkpoint panel and
// failure notice.
#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "player/playback_outcome_views.h"
#include "player/player_buttons.h"
#include "player/player_fit_row.h"
#include "player/programme_views.h"
#include "player/reference_playback_chrome.h"
#include "text/app_marquee_text.h"

#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/picture_checks.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Instants are counted in microseconds here: 3'600'000'000 make an hour, and hour / 4 is fifteen
// minutes.
constexpr Instant hour = 3'600'000'000;
// Divides by hour without a remainder, giving 490'500.
constexpr Instant t0 = 1'765'800'000'000'000; // a whole hour

EpgProgram programme(const QString &title, Instant start, Instant end)
{
    return EpgProgram::create(QStringLiteral("news.fr"), title, start, end);
}

ReferencePlaybackAction *action(const QString &label, KestroIcon icon = playbackGlyph(PlaybackIcon::play))
{
    // Made without a parent and with a callback that does nothing. The tests use these actions for
    // their place, size and icon-only state.
    auto *a = new ReferencePlaybackAction(label, icon);
    a->setOnPressed([] {});
    return a;
}

// A chrome filling a themed window of the given size.
struct ChromeStage {
    // Set titles, actions and callbacks on the chrome first and call show() after that, since
    // show() ends with the layout the tests then measure.
    explicit ChromeStage(QSize size)
    {
        AppThemeContext::install(&window);
        window.resize(size);
        chrome = new ReferencePlaybackChrome(&window);
        chrome->setGeometry(window.rect());
        // The delay that separates a tap from a double tap now runs out when the test calls
        // fireNext(), not with real time.
        chrome->setTimerScheduler(&timers);
        // Without a fade, controls are shown or hidden at once, so isVisible() can be checked
        // right after the change.
        chrome->fade()->setDuration(0);
    }
    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // No layout holds the chrome, so it doesn't follow the window by itself. The size is set
        // again because the platform may have changed the window while showing it.
        chrome->setGeometry(window.rect());
        QCoreApplication::processEvents();
    }
    QWidget window;
    FakeTimerScheduler timers;
    ReferencePlaybackChrome *chrome;
};

} // namespace

TEST(PlaybackCheckpointPanel, TimeFormat)
{
    // Parts of a second are dropped, so 3'599'999 ms is still 59:59, and the hours appear from
    // 3'600'000 on. 5'025'000 ms is 5025 seconds, that is 1 hour, 23 minutes and 45 seconds.
    // Negative times count as zero.
    const struct {
        std::int64_t ms;
        const char *text;
    } cases[] = {{0, "0:00"},           {65'000, "1:05"},        {3'599'999, "59:59"}, {3'600'000, "1:00:00"},
                 {5'025'000, "1:23:45"}, {-5'000, "0:00"},       {999, "0:00"},        {36'000'000, "10:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatCheckpointTime(c.ms).toStdString(), c.text) << c.ms;
}

TEST(PlaybackCheckpointPanel, ArabicKeepsTheShareOneLeftToRightRunAndLinesAtTheRightEdge)
{
    QWidget window;
    // Language and direction are set on the window before the panel is made, and the panel takes
    // both from it.
    window.setLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(400, 200);
    // 41:12 of 110 minutes is 2'472'000 of 6'600'000 ms, or 37.45 percent, which is shown as 37%.
    auto *panel = new PlaybackCheckpointPanel({(41 * 60 + 12) * 1000, 110 * 60 * 1000, false}, false, std::nullopt,
                                              std::nullopt, &window);
    // Without a layout the panel has to be asked how high it is at this width.
    panel->setGeometry(0, 0, 400, panel->heightForWidth(400));
    window.show();
    QCoreApplication::processEvents();
    // "37%" and not "%37": an Arabic word before the number would otherwise pull the sign to its left.
    const QString share = QChar(0x202A) + QStringLiteral("37%") + QChar(0x202C);
    // The two characters around the share open and close a left-to-right run, which holds the
    // number and the sign together inside the Arabic line.
    EXPECT_TRUE(panel->remainingText().endsWith(share)) << panel->remainingText().toStdString();
    EXPECT_TRUE(panel->remainingText().contains(QStringLiteral("متبقية")));

    // The line starts at the right edge, as the page reads.
    auto *line = panel->findChild<QWidget *>(QStringLiteral("checkpoint-remaining"));
    ASSERT_NE(line, nullptr);
    QImage picture(line->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Draws the children alone on a transparent picture. No background is painted, so every pixel
    // that isn't transparent belongs to the text.
    line->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    // Both start outside the picture on the wrong side. If nothing was drawn, rightmost stays at
    // -1 and the check after the loop stops the test.
    int leftmost = picture.width();
    int rightmost = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
    ASSERT_GE(rightmost, 0) << "nothing drawn";
    EXPECT_GT(rightmost, picture.width() - 12);
    // Ending at the right edge isn't enough, as a line filling the whole width would do so too.
    // The left third has to be empty.
    EXPECT_GT(leftmost, picture.width() / 3);
}

TEST(PlaybackCheckpointPanel, ContentByProgress)
{
    // The position equals the duration of 1:30:00, so nothing remains and the share is full.
    PlaybackCheckpointPanel watched({5'400'000, 5'400'000, true}, false);
    EXPECT_EQ(watched.headingText(), QStringLiteral("Watched"));
    EXPECT_EQ(watched.positionText(), QStringLiteral("1:30:00 / 1:30:00"));
    EXPECT_EQ(watched.remainingText(), QStringLiteral("0:00 remaining · 100%"));
    EXPECT_EQ(watched.fraction(), 1.0);

    // A duration of 0 means the length is unknown: the position of 754 seconds is shown alone, and
    // the line with the remaining time isn't created at all.
    PlaybackCheckpointPanel noDuration({754'000, 0, false}, false);
    EXPECT_EQ(noDuration.headingText(), QStringLiteral("Continue from"));
    EXPECT_EQ(noDuration.positionText(), QStringLiteral("12:34"));
    EXPECT_FALSE(noDuration.findChild<QWidget *>(QStringLiteral("checkpoint-remaining")));

    // A position past the end is held at the end. Without that the share would be 116 percent and
    // the remaining time negative.
    PlaybackCheckpointPanel beyond({700'000, 600'000, false}, false);
    EXPECT_EQ(beyond.remainingText(), QStringLiteral("0:00 remaining · 100%"));

    // 1350 of 3000 seconds is 45 percent and leaves 1650 seconds, or 27:30. The second argument
    // changes the heading from "Continue from" to "Last checkpoint". No episode label and an empty
    // title give an empty line, without a stray separator.
    PlaybackCheckpointPanel series({1'350'000, 3'000'000, false}, true, std::nullopt, QString());
    EXPECT_EQ(series.headingText(), QStringLiteral("Last checkpoint"));
    EXPECT_TRUE(series.episodeLine().isEmpty());
    EXPECT_EQ(series.remainingText(), QStringLiteral("27:30 remaining · 45%"));
    PlaybackCheckpointPanel episode({1'350'000, 3'000'000, false}, true, QStringLiteral("Season 1 · Episode 3"),
                                    QStringLiteral("The Return"));
    EXPECT_EQ(episode.episodeLine(), QStringLiteral("Season 1 · Episode 3 · The Return"));

    PlaybackCheckpointPanel french({0, 0, true}, false);
    // Changed after the panel was made, so the heading has to follow the locale of the moment. The
    // finished mark is enough for this heading, even with a position and duration of 0.
    french.setLocale(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(french.headingText(), QStringLiteral("Regardé"));
}

TEST(PlaybackCheckpointPanel, PositionMovesUnderTheHeadingWhenNarrow)
{
    for (const double scale : {1.0, 1.2}) {
        QWidget window;
        AppThemeContext::install(&window);
        AppThemeContext::setDisplayScale(&window, scale);
        auto *panel = new PlaybackCheckpointPanel({60'000, 120'000, false}, false, {}, {}, &window);
        // The limit grows with the display scale: 280 pixels at 1.0 and 336 at 1.2.
        const int threshold = static_cast<int>(std::ceil(280 * scale));
        panel->resize(threshold, 100);
        EXPECT_TRUE(panel->positionInHeadingRow()) << scale;
        // The window is never shown, so the answer has to follow from the size alone and can't
        // wait for a paint.
        panel->resize(threshold - 1, 100);
        EXPECT_FALSE(panel->positionInHeadingRow()) << scale;
        // The position takes a line of its own below the limit, so one pixel less in width makes
        // the panel higher.
        EXPECT_GT(panel->heightForWidth(threshold - 1), panel->heightForWidth(threshold));
    }
}

TEST(PlaybackFailureNotice, ShowsItsTexts)
{
    PlaybackFailureNotice notice(QStringLiteral("Playback failed"), QStringLiteral("Retrying..."));
    EXPECT_EQ(notice.title(), QStringLiteral("Playback failed"));
    EXPECT_EQ(notice.message(), QStringLiteral("Retrying..."));
    EXPECT_GE(notice.sizeHint().height(), 12 + 32 + 8 + 4 + 12);
}

TEST(LiveProgrammeProgress, StripWithAndWithoutGuide)
{
    FakeClock clock(t0 + hour / 4);
    // A strip without programmes falls back to fixed texts, and its progress is 0.
    LiveProgrammeProgress none;
    none.setClock(&clock);
    EXPECT_EQ(none.nowLine(), QStringLiteral("LIVE"));
    EXPECT_EQ(none.currentTitle(), QStringLiteral("No programme information"));
    EXPECT_FALSE(none.hasProgressRow());
    EXPECT_FALSE(none.hasNextColumn());
    EXPECT_EQ(none.progress(), 0);

    LiveProgrammeProgress strip;
    strip.setClock(&clock);
    // The clock stands a quarter of an hour into the first programme, which gives a progress of
    // 0.25.
    strip.setProgrammes(programme(QStringLiteral("Evening News"), t0, t0 + hour),
                        programme(QStringLiteral("Weather"), t0 + hour, t0 + hour + hour / 4));
    EXPECT_DOUBLE_EQ(strip.progress(), 0.25);
    // The times are formed with programmeTime() here too, so this checks the words and their order
    // and not the clock text.
    EXPECT_EQ(strip.nowLine(), QStringLiteral("NOW · ") + programmeTime(t0) + QStringLiteral(" – ") +
                                   programmeTime(t0 + hour));
    EXPECT_EQ(strip.nextLine(), QStringLiteral("NEXT · ") + programmeTime(t0 + hour));
    EXPECT_TRUE(strip.hasProgressRow());
    EXPECT_GT(strip.heightForWidth(600), none.heightForWidth(600));
    EXPECT_EQ(programmeTime(t0 + 21 * hour).size(), 5); // 24-hour "HH:mm"

    // Before the start, after the end, a programme shorter than a second.
    const struct {
        Instant start, end, now;
        // Progress counts whole seconds. 1'999'999 of 3'000'000 microseconds is 1 of 3 seconds,
        // hence a third, and a programme of 999'999 has a length of 0 seconds and stays at 0,
        // which also avoids dividing by zero. The result is held between 0 and 1.
        double progress;
    } cases[] = {{t0, t0 + hour, t0 - 1, 0},         {t0, t0 + hour, t0 + 2 * hour, 1},
                 {t0, t0 + 999'999, t0 + 500'000, 0}, {t0, t0, t0, 0},
                 {t0, t0 + 3'000'000, t0 + 1'999'999, 1.0 / 3}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(programmeProgress(programme(QStringLiteral("x"), c.start, c.end), c.now), c.progress);
}

TEST(ProgrammeGuideRow, TimingKeyAndTrailingText)
{
    FakeClock clock(t0 + hour / 2);
    const struct {
        Instant start, end;
        ProgrammeGuideRow::Timing timing;
        // An empty text and no text are different results: a past programme has an empty text in a
        // wide window and none in a narrow one.
        std::optional<QString> wide, narrow;
    } cases[] = {
        {t0, t0 + hour, ProgrammeGuideRow::Timing::current, QStringLiteral("NOW"), QStringLiteral("NOW")},
        {t0 + hour, t0 + 2 * hour, ProgrammeGuideRow::Timing::upcoming, QStringLiteral("Next"), std::nullopt},
        {t0 - hour, t0, ProgrammeGuideRow::Timing::past, QString(), std::nullopt},
        {t0 + hour / 2, t0 + hour / 2, ProgrammeGuideRow::Timing::past, QString(), std::nullopt}, // length 0
    };
    for (const auto &c : cases) {
        // Either side of the limit. At 699 the label for an upcoming programme is dropped, while
        // NOW stays.
        for (const int windowWidth : {700, 699}) {
            QWidget window;
            AppThemeContext::install(&window);
            window.resize(windowWidth, 500);
            auto *row = new ProgrammeGuideRow(programme(QStringLiteral("Film"), c.start, c.end), false,
                                              QStringLiteral("Next"), &window);
            row->setClock(&clock);
            // The end doesn't belong to the programme: one that starts and ends exactly at the
            // clock's time is already past.
            EXPECT_EQ(row->timing(), c.timing);
            EXPECT_EQ(row->trailingText(), windowWidth >= 700 ? c.wide : c.narrow) << windowWidth;
            // The name carries the start in milliseconds, so the microseconds are divided by 1000.
            // For t0 that is 1765800000000.
            EXPECT_EQ(row->objectName(), QStringLiteral("programme-%1-Film").arg(c.start / 1000));
            EXPECT_GE(row->sizeHint().height(), 66);
        }
    }
}

TEST(ReferencePlaybackChrome, RegularLayout)
{
    ChromeStage stage({1280, 720});
    stage.chrome->setTitle(QStringLiteral("Big Movie"));
    auto *center = new PlayerControlButton(playbackGlyph(PlaybackIcon::play), 76);
    stage.chrome->setCenterControl(center);
    stage.chrome->setTransportActions({action(QStringLiteral("-10 s")), action(QStringLiteral("Pause")),
                                       action(QStringLiteral("+10 s"))});
    stage.chrome->setUtilityActions({action(QStringLiteral("Original")), action(QStringLiteral("Subtitles"))});
    stage.show();
    EXPECT_EQ(stage.chrome->topBar()->y(), 24);
    // 0.028 × 1280 is 35.84, kept as a fraction. The row below it loses this on both sides, and
    // 1208.32 is cut to 1208.
    EXPECT_EQ(stage.chrome->sideInset(), 0.028 * 1280);
    QWidget *row = stage.chrome->bottomRow();
    EXPECT_TRUE(row->isVisible());
    // QRect::bottom() is the last row of pixels inside, so 1 is added to get the edge: 696.
    EXPECT_EQ(row->geometry().bottom() + 1, 720 - 24);
    EXPECT_EQ(row->width(), static_cast<int>(1280 - 2 * 0.028 * 1280));
    EXPECT_TRUE(center->isVisible());
    // The button is 76 wide and covers 602 to 677, and QRect rounds that centre down to 639. The
    // same happens vertically, so the expected point lies one pixel up and to the left of the
    // middle.
    EXPECT_EQ(center->geometry().center(), QPoint(640, 360) - QPoint(1, 1));
    // The utility group ends the row: its last action touches the row's end.
    const auto actions = row->findChildren<ReferencePlaybackAction *>();
    int rightmost = 0;
    for (auto *a : actions)
        rightmost = std::max(rightmost, a->geometry().right() + 1);
    // Holds when the last action ends exactly where the row does, with no gap left over by
    // rounding.
    EXPECT_EQ(rightmost, row->width());
    // 1280 / 48 is about 26.7, which lies between the limits of 22 and 32 and is used as it is.
    EXPECT_EQ(stage.chrome->headingText()->resolvedStyle().size, std::clamp(1280 / 48.0, 22.0, 32.0));
}

TEST(ReferencePlaybackChrome, ShortAndCompactLayouts)
{
    {
        ChromeStage stage({600, 339}); // short wins over compact: one row, no centre control
        auto *center = new PlayerControlButton(playbackGlyph(PlaybackIcon::play), 76);
        stage.chrome->setCenterControl(center);
        stage.chrome->setTransportActions({action(QStringLiteral("Pause"))});
        stage.chrome->setUtilityActions({action(QStringLiteral("Original"))});
        stage.show();
        EXPECT_FALSE(center->isVisible());
        EXPECT_TRUE(stage.chrome->bottomRow()->isVisible());
        // The short layout keeps 8 pixels free at the top and at the bottom, where the other
        // layouts keep 24.
        EXPECT_EQ(stage.chrome->topBar()->y(), 8);
        EXPECT_EQ(stage.chrome->bottomRow()->geometry().bottom() + 1, 339 - 8);
        // A fixed size. The rule of the regular layout would give no less than 22.
        EXPECT_EQ(stage.chrome->headingText()->resolvedStyle().size, 18);
    }
    {
        ChromeStage stage({600, 700}); // compact: transport above centred utility lines
        auto *pause = action(QStringLiteral("Pause"));
        auto *mode = action(QStringLiteral("Original"));
        stage.chrome->setTransportActions({pause});
        stage.chrome->setUtilityActions({mode});
        stage.show();
        // The single row isn't used here, so the actions have to be found by their own place in
        // the window.
        EXPECT_FALSE(stage.chrome->bottomRow()->isVisible());
        // Mapped to the window, because the two actions may have different parents and could not
        // be compared otherwise.
        const QRect pauseBox(pause->mapTo(&stage.window, QPoint()), pause->size());
        const QRect modeBox(mode->mapTo(&stage.window, QPoint()), mode->size());
        EXPECT_LT(pauseBox.bottom(), modeBox.top());
        EXPECT_NEAR(modeBox.center().x(), 300, 2);
        EXPECT_EQ(modeBox.bottom() + 1, 700 - 24);
        EXPECT_TRUE(pause->showsIconOnly()); // a 600 wide window
    }
}

TEST(ReferencePlaybackChrome, LabelsEitherSideOf700AndTopRightIconOnly)
{
    // Both windows have the same height, so the width alone decides. The transport action changes
    // at 700, and the one at the top right shows its icon alone in both.
    for (const int width : {699, 700}) {
        ChromeStage stage({width, 500});
        auto *pause = action(QStringLiteral("Pause"));
        auto *top = action(QStringLiteral("Floating player"));
        stage.chrome->setTransportActions({pause});
        stage.chrome->setTopActions({top});
        stage.show();
        EXPECT_EQ(pause->showsIconOnly(), width < 700) << width;
        EXPECT_TRUE(top->showsIconOnly());
        // The icon takes 62 percent of the height but leaves at least 16 pixels free. A button 36
        // high would get 20 instead of 22.32, and one 50 high would get 31.
        EXPECT_EQ(top->iconSize(), std::clamp(0.62 * top->buttonHeight(), 0.0, top->buttonHeight() - 16));
    }
}

TEST(ReferencePlaybackChrome, RowsScaleDownToFit)
{
    // At 700 the actions still show their labels, so these rows are far too long for the window
    // and have to shrink.
    ChromeStage stage({700, 600});
    stage.chrome->setResolutionLabel(QStringLiteral("1920 × 1080"));
    QList<QWidget *> tops;
    for (int i = 0; i < 9; ++i)
        tops << action(QStringLiteral("Action %1").arg(i));
    stage.chrome->setTopActions(tops);
    QList<QWidget *> utility;
    for (int i = 0; i < 8; ++i)
        utility << action(QStringLiteral("A rather long utility %1").arg(i));
    stage.chrome->setUtilityActions(utility);
    stage.show();
    auto *topRow = stage.chrome->findChild<PlayerFitRow *>(QStringLiteral("playback-top-actions"));
    ASSERT_TRUE(topRow);
    EXPECT_LT(topRow->fit(), 1.0);
    // The actions at the top get at most half of the width, 350 pixels here, with one pixel
    // allowed for rounding.
    EXPECT_LE(topRow->width(), 0.5 * 700 + 1);
    // The cast isn't checked at run time, so bottomRow() has to remain a PlayerFitRow.
    auto *bottom = static_cast<PlayerFitRow *>(stage.chrome->bottomRow());
    EXPECT_LT(bottom->fit(), 1.0);
    int rightmost = 0;
    for (auto *a : bottom->findChildren<ReferencePlaybackAction *>())
        rightmost = std::max(rightmost, a->geometry().right() + 1);
    // A fit below 1 shows that the row was scaled, and this shows that it was scaled enough: no
    // action reaches past the end.
    EXPECT_LE(rightmost, bottom->width());
    EXPECT_TRUE(stage.chrome->resolutionBadge()->isVisible());
}

TEST(ReferencePlaybackChrome, HiddenControlsKeepTheOffersAndLetTapsThrough)
{
    ChromeStage stage({1280, 720});
    int offers = 0;
    int taps = 0;
    int doubleTaps = 0;
    auto *offer = new PlayerEpisodeButton(QStringLiteral("Next Episode"), [&] { ++offers; });
    stage.chrome->setEpisodeActions({offer});
    stage.chrome->setTransportActions({action(QStringLiteral("Pause"))});
    stage.chrome->setOnTap([&] { ++taps; });
    stage.chrome->setOnDoubleTap([&] { ++doubleTaps; });
    stage.show();
    EXPECT_EQ(stage.chrome->episodeOverlay()->objectName(), QStringLiteral("episode-actions-overlay"));

    // A tap runs once the double-tap time is over; a double tap runs alone.
    QTest::mouseClick(stage.chrome, Qt::LeftButton, {}, QPoint(640, 300));
    EXPECT_EQ(taps, 0);
    // Ends the double-tap time by hand. The result is checked because it tells whether a timer was
    // waiting at all.
    ASSERT_TRUE(stage.timers.fireNext());
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(stage.chrome, Qt::LeftButton, {}, QPoint(640, 300));
    QTest::mouseDClick(stage.chrome, Qt::LeftButton, {}, QPoint(640, 300));
    EXPECT_EQ(doubleTaps, 1);
    // The double tap has also cancelled the timer started by its first click, so no single tap can
    // follow it.
    EXPECT_EQ(stage.timers.pendingCount(), 0);
    EXPECT_EQ(taps, 1);
    // The second click of a double click whose first click was on another view (the card that opened
    // the player) comes as a press and a double-click event: one tap here, never a double tap.
    QTest::mousePress(stage.chrome, Qt::LeftButton, {}, QPoint(640, 300));
    QTest::mouseDClick(stage.chrome, Qt::LeftButton, {}, QPoint(640, 300));
    QTest::mouseRelease(stage.chrome, Qt::LeftButton, {}, QPoint(640, 300));
    EXPECT_EQ(doubleTaps, 1);
    // The whole sequence leaves a single timer waiting, which then runs as one ordinary tap.
    ASSERT_TRUE(stage.timers.fireNext());
    EXPECT_EQ(taps, 2);

    // Hides the controls but not the episode offers, which have to stay visible and keep taking
    // clicks.
    stage.chrome->setControlsVisible(false);
    EXPECT_FALSE(stage.chrome->bottomRow()->isVisible());
    EXPECT_TRUE(offer->isVisible());
    const QPoint onOffer = offer->mapTo(&stage.window, offer->rect().center());
    // childAt() gives the widget that a click at this point would reach, so this is stricter than
    // checking that the offer is visible.
    EXPECT_EQ(stage.window.childAt(onOffer), offer);
    EXPECT_EQ(stage.window.childAt(QPoint(640, 300)), nullptr); // reaches what lies below
    QTest::mouseClick(offer, Qt::LeftButton);
    EXPECT_EQ(offers, 1);

    stage.chrome->setControlsVisible(true);
    QWidget *hit = stage.window.childAt(QPoint(640, 300));
    // With the controls back, the same point belongs to the chrome again, either to itself or to
    // something inside it.
    EXPECT_TRUE(hit == stage.chrome || stage.chrome->isAncestorOf(hit));
}

TEST(ReferenceVideoPreview, BarAndGestures)
{
    QWidget window;
    AppThemeContext::install(&window);
    window.resize(640, 360);
    // Taps wait for this scheduler, so the single tap further down runs when the test fires it.
    FakeTimerScheduler timers;
    auto *preview = new ReferenceVideoPreview(&window);
    preview->setGeometry(window.rect());
    preview->setTimerScheduler(&timers);
    int playPause = 0, fullscreen = 0, taps = 0;
    preview->setLabels(QStringLiteral("Play"), QStringLiteral("Pause"), QStringLiteral("Enter fullscreen"));
    preview->setOnPlayPause([&] { ++playPause; });
    preview->setOnEnterFullscreen([&] { ++fullscreen; });
    preview->setOnTap([&] { ++taps; });
    preview->setTitle(QStringLiteral("Channel 7"));
    preview->setLive(true);
    preview->setResolutionLabel(QStringLiteral("1280 × 720"));
    preview->setPlaying(true);
    auto *top = action(QStringLiteral("Floating player"));
    preview->setTopActions({top});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(preview->liveBadge()->isVisible());
    EXPECT_EQ(preview->resolutionBadge()->objectName(), QStringLiteral("stream-resolution"));
    EXPECT_EQ(preview->resolutionBadge()->fontSize(), 16);
    // The tip names what a press would do, so it reads "Pause" while playing.
    EXPECT_EQ(preview->playPauseButton()->toolTip(), QStringLiteral("Pause"));
    EXPECT_EQ(preview->fullscreenButton()->toolTip(), QStringLiteral("Enter fullscreen"));
    EXPECT_EQ(preview->playPauseButton()->size(), QSize(36, 36));
    // The preview turns its actions into icons as high as its own buttons, although the window is
    // wide enough for a bar of them.
    EXPECT_TRUE(top->showsIconOnly());
    EXPECT_EQ(top->buttonHeight(), 36);
    preview->playPauseButton()->press();
    preview->fullscreenButton()->press();
    // A double click as the display sends it: a click, then the double-click event.
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(300, 150));
    QTest::mouseDClick(preview, Qt::LeftButton, {}, QPoint(300, 150));
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(300, 150));
    // The button and the double click have each asked for fullscreen, which makes 2. The one timer
    // left belongs to the last click and gives the single tap. The first click of the double click
    // adds none.
    timers.fireNext();
    EXPECT_EQ(playPause, 1);
    EXPECT_EQ(fullscreen, 2);
    EXPECT_EQ(taps, 1);
    preview->setShowPlayPause(false);
    EXPECT_FALSE(preview->playPauseButton()->isVisible());
    // The button is hidden by now, but its tip still has to follow the state for when it is shown
    // again.
    preview->setPlaying(false);
    EXPECT_EQ(preview->playPauseButton()->toolTip(), QStringLiteral("Play"));
}

TEST(PlayerOutcomeViews, Screenshots)
{
    // Twenty minutes after t0, so of the three rows below the first is past, the second is current
    // and the third is still to come.
    FakeClock clock(t0 + hour / 3);
    for (const bool arabic : {false, true}) {
        QWidget window;
        AppThemeContext::install(&window);
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        window.setLocale(arabic ? QLocale(QLocale::Arabic, QLocale::Egypt) : QLocale(QLocale::English));
        window.resize(760, 640);
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(new PlaybackCheckpointPanel({1'350'000, 3'000'000, false}, true,
                                                      QStringLiteral("Season 1 · Episode 3"),
                                                      QStringLiteral("The Return")));
        // 240 is below the width of 280 at which the position moves under the heading, so the
        // picture shows that form too.
        auto *narrow = new PlaybackCheckpointPanel({5'400'000, 5'400'000, true}, false);
        narrow->setFixedWidth(240);
        column->addWidget(narrow);
        auto *strip = new LiveProgrammeProgress;
        strip->setClock(&clock);
        strip->setProgrammes(programme(QStringLiteral("Evening News"), t0, t0 + hour),
                             programme(QStringLiteral("Weather"), t0 + hour, t0 + hour + hour / 4));
        column->addWidget(strip);
        for (const auto &[title, start] : {std::pair{QStringLiteral("Morning Show"), t0 - hour},
                                           std::pair{QStringLiteral("Evening News"), t0},
                                           std::pair{QStringLiteral("Late Film"), t0 + hour}}) {
            auto *row = new ProgrammeGuideRow(programme(title, start, start + hour), false,
                                              arabic ? QStringLiteral("التالي") : QStringLiteral("Next"));
            row->setClock(&clock);
            column->addWidget(row);
        }
        auto *notice = new PlaybackFailureNotice(QStringLiteral("Playback failed"), QStringLiteral("Retrying..."));
        // The alignment keeps the notice at its own width in the middle. Without it the column
        // would stretch it from side to side.
        column->addWidget(notice, 0, Qt::AlignHCenter);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // Taken once and used for the saved file as well as for the checks, so both look at the
        // same picture.
        const QImage picture = pictureOf(&window);
        saveScreenshot(picture, arabic ? QStringLiteral("player-outcomes-ar") : QStringLiteral("player-outcomes-en"));

        // Adds the language to the message of any failure from here to the end of this round.
        SCOPED_TRACE(arabic ? "ar" : "en");
        // Each view is whole, drawn, and clear of the next one.
        EXPECT_EQ(widgetsCutOff(&window).join(u", ").toStdString(), "");
        const QColor background = window.palette().color(QPalette::Window);
        // Starts as an empty rectangle, which intersects nothing, so the first view passes without
        // a special case.
        QRect previous;
        // The column holds widgets and no stretches or nested layouts. Adding one of those would
        // make widget() null and stop the test at the next check.
        for (int i = 0; i < column->count(); ++i) {
            QWidget *view = column->itemAt(i)->widget();
            ASSERT_TRUE(view && view->isVisible());
            EXPECT_GT(view->height(), 0) << widgetName(view).toStdString();
            // More than 2 percent of the view has to differ from the window's background. This
            // catches a view that takes up space but draws nothing.
            EXPECT_GT(drawnShare(picture, view->geometry(), background), 0.02) << widgetName(view).toStdString();
            EXPECT_FALSE(view->geometry().intersects(previous)) << widgetName(view).toStdString();
            previous = view->geometry();
        }
        EXPECT_NEAR(notice->geometry().center().x(), window.width() / 2, 1) << "the failure notice is centred";
        EXPECT_EQ(narrow->width(), 240) << "the narrow panel keeps its width";
    }
}
