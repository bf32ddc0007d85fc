/*
 * Checks the shared building blocks of the interface: button colours, label line breaking, the
 * scrolling title, modal sizing, playback actions and the confirmation dialog. Colours and sizes
 * come from plain functions that are compared with worked numbers, while the scrolling title runs
 * on a fake clock and fake timers. A timer ends its waiting time and the clock then decides how
 * far it has moved, so tests fire the timer first and advance the clock afterwards. Dialog tests
 * push routes onto a real navigator, and the action builder defined midway supplies buttons to the
 * confirmation dialog and to the modals.
 */
#include "animation/ticker_mode.h"
#include "controls/kestro_control_style.h"
#include "dialogs/confirm_stop_watching.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "dialogs/kestro_dialog_header.h"
#include "dialogs/kestro_modal.h"
#include "dialogs/kestro_modal_sizing.h"
#include "grid/grid_geometry.h"
#include "navigation/navigator.h"
#include "player/reference_playback_action.h"
#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/screenshots.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"
#include "text/kestro_motion.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using namespace std::chrono_literals;

TEST(KestroControlStyle, StateBlendsAndOutlines)
{
    const QColor accent = QColor::fromRgba(0xFF6D4AFF);
    const KestroControlState rest;
    KestroControlState hovered;
    hovered.hovered = true;
    // Focused and hovered together, so the expected focus colours also show that focus wins over
    // hover.
    KestroControlState focused;
    focused.focused = true;
    focused.hovered = true;

    EXPECT_EQ(kestroButtonFill(accent, rest), accent);
    EXPECT_EQ(kestroButtonFill(accent, hovered), lerpColor(accent, Qt::white, 0.10));
    EXPECT_EQ(kestroButtonFill(accent, focused), lerpColor(accent, Qt::white, 0.16));

    // The outline is darker than the fill at rest, lighter when hovered and lighter still when
    // focused, and its width grows from 1 to 1.5 to 2.
    EXPECT_EQ(kestroButtonBorder(accent, rest), (KestroBorderSide{lerpColor(accent, Qt::black, 0.24), 1}));
    EXPECT_EQ(kestroButtonBorder(accent, hovered), (KestroBorderSide{lerpColor(accent, Qt::white, 0.35), 1.5}));
    EXPECT_EQ(kestroButtonBorder(accent, focused), (KestroBorderSide{lerpColor(accent, Qt::white, 0.65), 2}));

    // The default button: thin dark outline at rest, a thick near-white one when focused.
    const KestroButtonStyle neutral = KestroControlStyle::button();
    EXPECT_EQ(neutral.border(rest), (KestroBorderSide{QColor::fromRgba(0xFF262B3E), 1}));
    const KestroBorderSide focusSide = neutral.border(focused);
    EXPECT_EQ(focusSide.width, 2);
    EXPECT_GT(focusSide.color.lightness(), 150);
    // Accent fill without the matching outline: the fill darkened by 24 % at rest.
    const KestroButtonStyle accentButton = KestroControlStyle::button(accent, Qt::white, false);
    EXPECT_EQ(accentButton.border(rest).color, lerpColor(accent, Qt::black, 0.24));
    // Channels are cut to whole numbers and not rounded: 109 × 0.76 = 82.84 gives 82, 74 × 0.76 =
    // 56.24 gives 56, and 255 × 0.76 = 193.8 gives 193.
    EXPECT_EQ(lerpColor(accent, Qt::black, 0.24), QColor(82, 56, 193));
}

TEST(KestroLabel, TextRunsInTheDirectionOfItsFirstStrongCharacter)
{
    // Digits, spaces and punctuation have no strong direction. So "1996" is passed over and the
    // Hebrew word after it decides, while a playing time or an empty text takes the fallback. The
    // mathematical letter is stored as two UTF-16 units, so it is found to be left to right only
    // if the pair is read as one character.
    const struct {
        const char16_t *text;
        Qt::LayoutDirection fallback;
        Qt::LayoutDirection expected;
    } cases[] = {
        {u"When the lights go out.", Qt::RightToLeft, Qt::LeftToRight},
        {u"\u0627\u0644\u0648\u0635\u0641 plot", Qt::LeftToRight, Qt::RightToLeft},
        {u"1996 \u05e9\u05dc\u05d5\u05dd", Qt::LeftToRight, Qt::RightToLeft},
        {u"41:12 / 1:50:00", Qt::RightToLeft, Qt::RightToLeft},
        {u"", Qt::LeftToRight, Qt::LeftToRight},
        {u"\U0001D400 math letter", Qt::RightToLeft, Qt::LeftToRight},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KestroLabel::contentDirection(QString::fromUtf16(c.text), c.fallback), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}

// The broken lines are kept per width: every change of what they depend on breaks them again.
TEST(KestroLabel, LinesFollowTheTextTheStyleTheLineLimitAndTheWidth)
{
    KestroLabel label(QStringLiteral("one two three four five six seven eight nine ten"));
    AppTextStyle style;
    style.size = 14;
    label.setTextStyle(style);
    label.setMaxLines(0);
    // Measured with the label's own font and on the label as paint device, so the widths agree
    // with those the label works with.
    const QFontMetricsF metrics(style.font(), &label);
    // Rounded up, so that "one two three" just fits and the next word has to move to the second
    // line.
    const int narrow = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("one two three"))));
    const int wide = int(std::ceil(metrics.horizontalAdvance(label.text()))) + 2;
    const QStringList first = label.shownLines(narrow);
    ASSERT_GE(first.size(), 3);
    EXPECT_EQ(first.first(), QStringLiteral("one two three"));
    // Other widths, then the first one again: each its own lines.
    EXPECT_EQ(label.shownLines(wide), QStringList{label.text()});
    // Seven more widths are asked for in between. If lines were kept under the wrong width, or
    // lost and rebuilt differently, the first width would no longer give its first answer.
    for (int width = narrow + 1; width < narrow + 8; ++width)
        label.shownLines(width);
    EXPECT_EQ(label.shownLines(narrow), first);
    // The line height is rounded up before it is multiplied: four lines of 18.2 take 4 × 19 = 76
    // pixels, not 73.
    EXPECT_EQ(label.heightForWidth(narrow), int(first.size()) * int(std::ceil(style.lineHeightPixels())));

    // The width is the same as before, so lines kept from the old text would show up here.
    label.setText(QStringLiteral("short"));
    EXPECT_EQ(label.shownLines(narrow), QStringList{QStringLiteral("short")});
    label.setText(QStringLiteral("one two three four five six seven eight nine ten"));
    label.setMaxLines(2);
    EXPECT_EQ(label.shownLines(narrow).size(), 2);
    // A larger font needs more lines at the same width.
    label.setMaxLines(0);
    style.size = 28;
    label.setTextStyle(style);
    EXPECT_GT(label.shownLines(narrow).size(), first.size());
}

TEST(AppMarqueeText, OverflowAndLoopDurations)
{
    // An excess of 1 pixel is still accepted and 1.5 is not, so rounding in the layout does not
    // set a title moving.
    EXPECT_FALSE(AppMarqueeText::overflows(61, 60));
    EXPECT_TRUE(AppMarqueeText::overflows(61.5, 60));
    // A box of unlimited width holds a text of whatever length.
    EXPECT_FALSE(AppMarqueeText::overflows(1e9, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(AppMarqueeText::loopDuration(100), 7333ms); // 132 / 18
    // (50 + 32) / 18 is about 4.6 s, which is raised to 6 s. For 3000 it would be about 168 s,
    // which is cut to 120 s.
    EXPECT_EQ(AppMarqueeText::loopDuration(50), 6000ms);  // the shortest loop
    EXPECT_EQ(AppMarqueeText::loopDuration(3000), 120000ms);
}

// Sets up a title that is too long for its 120 pixel box, with time under the test's control. The
// clock and the timers are declared before the window, so they are destroyed after the marquee
// that points to them.
class MarqueeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // KestroMotion is one object for the whole process. The override makes the application
        // count as being in the foreground, and both settings are given a known value because an
        // earlier test may have changed them.
        KestroMotion::instance().setResumedOverride(true);
        KestroMotion::instance().setAnimationsDisabled(false);
        window.resize(300, 60);
        auto *layout = new QVBoxLayout(&window);
        marquee = new AppMarqueeText(QStringLiteral("A programme title that is far too long for its box"));
        // The fakes go in before the window is shown, so that the first wait already lands on the
        // fake scheduler.
        marquee->setClock(&clock);
        marquee->setTimerScheduler(&timers);
        layout->addWidget(marquee);
        marquee->setFixedWidth(120);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Drops the override, so that tests run later see the application's real state again.
    void TearDown() override { KestroMotion::instance().setResumedOverride(std::nullopt); }

    kestro::testing::FakeClock clock;
    kestro::testing::FakeTimerScheduler timers;
    QWidget window;
    AppMarqueeText *marquee = nullptr;
};

TEST_F(MarqueeFixture, WaitsThreeSecondsThenLoopsAndStopsWhenNotWanted)
{
    ASSERT_TRUE(marquee->isOverflowing());
    EXPECT_TRUE(marquee->isWaiting());
    EXPECT_EQ(timers.delays().last(), 3000ms);
    EXPECT_FALSE(marquee->isScrolling());

    // Ends the 3 s wait. From here on the position follows from the clock, so no more timers are
    // fired to move the text.
    ASSERT_TRUE(timers.fireNext());
    EXPECT_TRUE(marquee->isScrolling());
    const auto duration = marquee->currentLoopDuration();
    EXPECT_EQ(duration, AppMarqueeText::loopDuration(marquee->textSize().width()));
    // A quarter of the loop gives 0.25. The whole-number division can lose a fraction of a
    // millisecond, which the tolerance absorbs.
    clock.advanceMillis(duration.count() / 4);
    EXPECT_NEAR(marquee->motionValue(), 0.25, 0.001);
    // A left-to-right text moves to the left, hence a negative offset.
    EXPECT_LT(marquee->rowOffset(), 0);
    clock.advanceMillis(duration.count()); // one more loop: the same place
    EXPECT_NEAR(marquee->motionValue(), 0.25, 0.001);

    // The application leaves the foreground: stopped and back at the start.
    KestroMotion::instance().setResumedOverride(false);
    EXPECT_FALSE(marquee->isScrolling());
    EXPECT_FALSE(marquee->isWaiting());
    EXPECT_EQ(marquee->motionValue(), 0);
    // Back again: a new 3 s wait.
    KestroMotion::instance().setResumedOverride(true);
    EXPECT_TRUE(marquee->isWaiting());

    // Reduced motion: still, at the start.
    KestroMotion::instance().setAnimationsDisabled(true);
    EXPECT_FALSE(marquee->isWaiting());
    EXPECT_EQ(marquee->motionValue(), 0);
    // Animations are on again before the short text is set, so it stays still because it fits and
    // not because motion is off.
    KestroMotion::instance().setAnimationsDisabled(false);

    // A text that fits never starts.
    marquee->setText(QStringLiteral("Short"));
    EXPECT_FALSE(marquee->isOverflowing());
    EXPECT_FALSE(marquee->isWaiting());
}

TEST_F(MarqueeFixture, HiddenOrChangedTextRestartsFromTheBeginning)
{
    ASSERT_TRUE(timers.fireNext());
    clock.advanceMillis(1000);
    // The text must have moved already, otherwise the zero after the change would prove nothing.
    EXPECT_GT(marquee->motionValue(), 0);
    marquee->setText(QStringLiteral("Another programme title that is also far too long"));
    EXPECT_FALSE(marquee->isScrolling());
    EXPECT_EQ(marquee->motionValue(), 0);
    EXPECT_TRUE(marquee->isWaiting());

    // Hiding cancels the wait as well, so no timer can start the motion out of sight.
    marquee->hide();
    EXPECT_FALSE(marquee->isWaiting());
    EXPECT_FALSE(marquee->isActive());
}

TEST_F(MarqueeFixture, AViewSwitchedOffStopsItsTickers)
{
    ASSERT_TRUE(timers.fireNext());
    clock.advanceMillis(1000);
    // Switched off on the window, two levels of meaning apart from hiding: the marquee is still
    // shown but must not move.
    TickerMode::setEnabled(&window, false);
    EXPECT_FALSE(marquee->isScrolling());
    EXPECT_EQ(marquee->motionValue(), 0);
    TickerMode::setEnabled(&window, true);
    // Switching on again begins with a new wait and does not carry on from the place where the
    // text stopped.
    EXPECT_TRUE(marquee->isWaiting());
}

TEST_F(MarqueeFixture, AnOverflowingTextRunsInItsOwnDirectionSoItsBeginningShowsFirst)
{
    // Pairs the window's direction with the direction expected for the text. The Arabic and Latin
    // texts keep their own direction whatever the window has, while the row of years has no strong
    // character and takes the window's.
    const struct {
        const char16_t *text;
        Qt::LayoutDirection layout;
        Qt::LayoutDirection row;
    } cases[] = {
        // An Arabic title in an Arabic window runs from the right and moves towards the right.
        {u"\u0642\u0646\u0627\u0629 \u0627\u0644\u0623\u062e\u0628\u0627\u0631 \u0627\u0644\u0639\u0631\u0628\u064a\u0629 "
         u"\u0627\u0644\u0645\u0628\u0627\u0634\u0631\u0629 \u0637\u0648\u0627\u0644 \u0627\u0644\u064a\u0648\u0645",
         Qt::RightToLeft, Qt::RightToLeft},
        // A Latin channel name in an Arabic window: its first words stay in view, not its last.
        {u"Atlas Sport Premium International HD", Qt::RightToLeft, Qt::LeftToRight},
        {u"\u0642\u0646\u0627\u0629 \u0627\u0644\u0623\u062e\u0628\u0627\u0631 \u0627\u0644\u0639\u0631\u0628\u064a\u0629 "
         u"\u0627\u0644\u0645\u0628\u0627\u0634\u0631\u0629 \u0637\u0648\u0627\u0644 \u0627\u0644\u064a\u0648\u0645",
         Qt::LeftToRight, Qt::RightToLeft},
        {u"2024 2025 2026 2027 2028 2029 2030 2031", Qt::RightToLeft, Qt::RightToLeft},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        marquee->setLayoutDirection(c.layout);
        marquee->setText(QString::fromUtf16(c.text));
        // A text that fits would start no wait, and the timer fired below would then be missing.
        ASSERT_TRUE(marquee->isOverflowing());
        EXPECT_EQ(marquee->rowDirection(), c.row);
        // A new text goes back to waiting, so the wait has to be ended again in each round before
        // there is an offset to read.
        ASSERT_TRUE(timers.fireNext());
        clock.advanceMillis(1000);
        // The sign tells the way of travel: right-to-left text moves to the right, so that its
        // later words come in from the left.
        if (c.row == Qt::RightToLeft) {
            EXPECT_GT(marquee->rowOffset(), 0);
        } else {
            EXPECT_LT(marquee->rowOffset(), 0);
        }
    }
}

TEST_F(MarqueeFixture, CoveredPageStopsTheMotion)
{
    // A marquee on the navigator's first page stops while a modal covers it.
    Navigator navigator;
    navigator.resize(600, 400);
    auto *text = new AppMarqueeText(QStringLiteral("A very long title on the first page of the window"));
    text->setClock(&clock);
    text->setTimerScheduler(&timers);
    text->setFixedWidth(100);
    // The label has no parent until the builder gives it the page, which then owns it. The pointer
    // is captured so that the test can go on asking the label after the push.
    navigator.push(PageRoute::create([text] {
        auto *page = new QWidget;
        text->setParent(page);
        return page;
    }));
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    ASSERT_TRUE(text->isActive());
    navigator.push(ModalRoute::create([] { return new QLabel(QStringLiteral("cover")); }));
    EXPECT_FALSE(text->isActive());
    navigator.pop();
    // Waits for the page to become active again, since closing the modal may take some turns of
    // the event loop. The title then starts over with its 3 s wait.
    EXPECT_TRUE(kestro::testing::waitUntil([&] { return text->isActive(); }));
    EXPECT_TRUE(text->isWaiting());
}

TEST(KestroModalSizing, FromTheWindowAndTheRequest)
{
    struct Case {
        QSizeF window;
        double keyboard;
        double maxWidth;
        double width, maxHeight, margin;
        double bodyPadding;
    };
    // A window of 800 leaves 800 - 2 × 10 = 780 for a request of 800, while one of 1000 has room
    // for all of it. The heights 588 and 420 are 84 % of 700 and 500. A keyboard of 300 leaves 700
    // - 300 - 2 × 18 = 364, and one of 900 would make that negative, so the height stops at 0.
    const Case cases[] = {
        {{1000, 700}, 0, 800, 800, 588, 18, 16},
        {{800, 500}, 0, 800, 780, 420, 10, 12},
        {{1000, 700}, 300, 800, 800, 364, 18, 16},
        {{1000, 700}, 900, 800, 800, 0, 18, 16},
    };
    for (const Case &c : cases) {
        KestroModalSizingInput in;
        in.window = c.window;
        in.keyboardHeight = c.keyboard;
        in.maxWidth = c.maxWidth;
        const KestroModalSizing s = kestroModalSizing(in);
        EXPECT_EQ(s.width, c.width) << c.window.width();
        EXPECT_EQ(s.maxHeight, c.maxHeight) << c.keyboard;
        EXPECT_EQ(s.margin, c.margin);
        EXPECT_EQ(s.bodyPadding.left(), c.bodyPadding);
        EXPECT_EQ(s.minHeight, 0);
    }
}

TEST(KestroModalSizing, GridRequestsSnapToWholeCards)
{
    KestroModalSizingInput in;
    in.window = QSizeF(1600, 1000);
    in.maxWidth = 1120;
    in.gridReferenceWidth = 1200;
    in.grid = KestroGridMetrics{180, 14};
    KestroModalSizing s = kestroModalSizing(in);
    EXPECT_EQ(s.columns, 5);
    // Five cards of 180 with four gaps of 14 make 956, and 24 for the surroundings gives 980. A
    // sixth card would need 1174, more than the 1120 allowed.
    EXPECT_EQ(s.width, 980);
    // Asking for six columns outright gives 6 × 180 + 5 × 14 + 24 = 1174, so the wanted columns
    // take precedence over the maximum width.
    in.gridColumns = 6;
    s = kestroModalSizing(in);
    EXPECT_EQ(s.width, 1174);

    // A narrow window keeps 4 from its edges and still lands on whole cards.
    in.window = QSizeF(650, 900);
    // The wish for six columns is withdrawn, so that the window decides again. 650 less 4 on both
    // sides leaves 642: three cards need 592 and four would need 786.
    in.gridColumns.reset();
    s = kestroModalSizing(in);
    EXPECT_EQ(s.margin, 4);
    EXPECT_EQ(s.columns, 3);
    EXPECT_EQ(s.width, 3 * 180 + 2 * 14 + 8 + 16);

    // An expanding modal takes its full height whatever its content, so the lower limit rises to
    // the upper one.
    in.expand = true;
    s = kestroModalSizing(in);
    EXPECT_EQ(s.minHeight, s.maxHeight);
}

// Without metrics of its own a wide modal takes the window's library grid: on 1920 × 1080 the browsing
// area is 1464 wide with cards of 196 and gaps of 14, so 1120 snaps to 5 cards (1060) and 6 wanted
// columns give 1270.
TEST(KestroModal, GridModeTakesTheWindowsLibraryGrid)
{
    // Both widths are whole cards plus 24: 5 × 196 + 4 × 14 + 24 = 1060 and 6 × 196 + 5 × 14 + 24
    // = 1270. The second is above the 1120 requested.
    for (const auto &[columns, width] : {std::pair{std::optional<int>{}, 1060.0}, std::pair{std::optional<int>{6}, 1270.0}}) {
        QWidget window;
        // The window has its size before the modal is created, because the modal derives its card
        // metrics from it.
        window.resize(1920, 1080);
        KestroModal::Options options;
        options.title = QStringLiteral("Actor works");
        options.body = new QLabel(QStringLiteral("Works"));
        options.maxWidth = kestroModalGridWidth;
        options.gridReferenceWidth = KestroGridGeometry::desktopBrowserWidth(QSizeF(1920, 1080));
        options.gridColumns = columns;
        auto *modal = new KestroModal(options, &window);
        EXPECT_DOUBLE_EQ(*options.gridReferenceWidth, 1464);
        const KestroModalSizing s = modal->sizing();
        EXPECT_TRUE(s.gridMode);
        EXPECT_EQ(s.columns, columns.value_or(5));
        EXPECT_DOUBLE_EQ(s.width, width);
    }
}

TEST(ReferencePlaybackAction, IconOnlyBelowSevenHundred)
{
    // The two widths on either side of the limit: 699 drops the label and 700 keeps it.
    for (int width : {699, 700}) {
        QWidget window;
        window.resize(width, 400);
        auto *action = new ReferencePlaybackAction(QStringLiteral("Subtitles"), KestroIcons::settings, &window);
        window.show();
        EXPECT_EQ(action->showsIconOnly(), width < 700) << width;
        EXPECT_EQ(action->buttonHeight(), 44);
        if (width == 700) {
            // A scope turns it icon-only with its own height.
            ReferencePlaybackActionScope::install(&window, {true, 36.0, 0.62});
            // Taking the action out of the window and putting it back makes it pick up the scope
            // that was installed after it was created. setParent() hides a widget, so it has to be
            // shown again.
            action->setParent(nullptr);
            action->setParent(&window);
            action->show();
            EXPECT_TRUE(action->showsIconOnly());
            EXPECT_EQ(action->buttonHeight(), 36);
            EXPECT_EQ(action->sizeHint(), QSize(36, 36));
            EXPECT_NEAR(action->iconSize(), 20, 0.01); // 0.62 × 36 kept below 36 − 16
        }
    }
    EXPECT_DOUBLE_EQ(ReferencePlaybackAction::scaleFor(1920), 1.35);
    EXPECT_DOUBLE_EQ(ReferencePlaybackAction::scaleFor(800), 1.0);
}

namespace {

// Makes the buttons for the confirmation dialog and for the modals' footers. The label is kept at
// whatever width, and the object name, "stop" for a destructive action and "keep" for the other,
// is how a test finds the button in the widget tree.
QWidget *buildAction(const QString &label, bool destructive, std::function<void()> onPressed)
{
    auto *action = new ReferencePlaybackAction(label, {});
    action->setAlwaysShowLabel(true);
    action->setSelected(destructive);
    action->setObjectName(destructive ? QStringLiteral("stop") : QStringLiteral("keep"));
    action->setOnPressed(std::move(onPressed));
    return action;
}

} // namespace

// Starts from a navigator with one plain page, so a depth of 2 means that the dialog is open.
class ConfirmationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.resize(1000, 700);
        navigator.push(PageRoute::create([] { return new QWidget; }));
        navigator.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    Navigator navigator;
};

TEST_F(ConfirmationFixture, StopGivesTrueAndEscapeGivesFalse)
{
    // The dialog has to be on the navigator as soon as the call returns, as the depth is checked
    // without waiting. The task is kept, because it delivers the answer later.
    auto first = confirmStopWatching(&navigator, buildAction);
    ASSERT_EQ(navigator.depth(), 2);
    auto *stop = navigator.findChild<ReferencePlaybackAction *>(QStringLiteral("stop"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->label(), QStringLiteral("Stop watching"));
    auto *title = navigator.findChild<QLabel *>(QStringLiteral("confirmation-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Stop watching?"));
    EXPECT_EQ(navigator.findChild<QWidget *>(QStringLiteral("confirmation-dialog"))->width(), 400);
    stop->press();
    EXPECT_TRUE(kestro::testing::await(std::move(first)));

    auto second = confirmStopWatching(&navigator, buildAction);
    // The barrier is looked up once the depth is back at 2, so that Escape goes to a dialog that
    // is open.
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return navigator.depth() == 2; }));
    QWidget *barrier = navigator.findChild<QWidget *>(QStringLiteral("modal-barrier"));
    ASSERT_TRUE(barrier);
    // Escape is sent to the barrier behind the dialog and must count as not stopping.
    QTest::keyClick(barrier, Qt::Key_Escape);
    EXPECT_FALSE(kestro::testing::await(std::move(second)));
}

TEST(KestroModal, HeaderStaysLeftToRightAndFooterOnlyWithActions)
{
    for (const auto &[direction, name] :
         {std::pair{Qt::LeftToRight, QStringLiteral("modal-en")}, std::pair{Qt::RightToLeft, QStringLiteral("modal-ar")}}) {
        QWidget window;
        window.resize(1000, 700);
        // Direction and locale are set before the modal is built, so it is created under the
        // conditions it is tested in.
        window.setLayoutDirection(direction);
        if (direction == Qt::RightToLeft)
            window.setLocale(QLocale(QLocale::Arabic));
        auto *body = new QLabel(direction == Qt::RightToLeft ? QStringLiteral("قائمة التشغيل المحفوظة")
                                                             : QStringLiteral("Saved playlist details"));
        KestroModal::Options options;
        options.title = direction == Qt::RightToLeft ? QStringLiteral("الإصدارات") : QStringLiteral("Versions");
        options.icon = KestroIcons::tv;
        options.count = 3;
        options.backButton = new KestroBackButton([] {});
        options.body = body;
        options.actions = {buildAction(QStringLiteral("Cancel"), false, [] {}),
                           buildAction(QStringLiteral("Delete"), true, [] {})};
        auto *modal = new KestroModal(options, &window);
        modal->move(20, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The same figures as in the sizing test for a 1000 by 700 window: 800 wide and at most
        // 588 high.
        EXPECT_EQ(modal->width(), 800);
        EXPECT_LE(modal->height(), 588);
        auto *back = modal->findChild<KestroBackButton *>();
        auto *close = modal->findChild<KestroCloseButton *>();
        // Both buttons must exist before their positions are compared, as the next check uses the
        // pointers.
        ASSERT_TRUE(back && close);
        // Back stays to the left of close in the Arabic window too, so the header is not mirrored.
        // Both positions are mapped into the modal, since the buttons may have different parents.
        EXPECT_LT(back->mapTo(modal, QPoint()).x(), close->mapTo(modal, QPoint()).x());
        EXPECT_TRUE(modal->findChild<QWidget *>(QStringLiteral("modal-actions-footer")));
        EXPECT_EQ(modal->findChild<KestroCountBadge *>(QStringLiteral("version-count"))->text(), QStringLiteral("3"));
        kestro::testing::saveScreenshot(&window, name);
    }
    KestroModal::Options bare;
    bare.title = QStringLiteral("No actions");
    bare.bare = true;
    KestroModal modal(bare);
    // Without actions the footer is not created at all, so there is no empty strip at the bottom.
    // This modal also has no parent window.
    EXPECT_FALSE(modal.findChild<QWidget *>(QStringLiteral("modal-actions-footer")));
}
