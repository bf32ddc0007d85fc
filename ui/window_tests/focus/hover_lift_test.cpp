/*
 * Tests HoverLift, the wrapper that gives a child its highlight, tap action and arrow key moves,
 * alone and around a HomeTileSurface. The fixture provides a window, a fake clock and a lift()
 * helper that ties each lift to that clock. Hover is sent as made-up events and keys go to
 * whichever widget has the focus, so the tests do not depend on the real pointer. Colours can be
 * read as soon as the clock has moved, but scrolling is applied by a frame timer, so the scroll
 * test must also let event loop turns pass.
 */
#include "core/theme/app_theme_context.h"
#include "focus/focus_traversal.h"
#include "focus/home_tile_surface.h"
#include "focus/hover_lift.h"
#include "focus/input_modality.h"
#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/window_helpers.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// Makes a plain widget of fixed size to stand as a lift's content or as a nested control. It has
// no parent yet, so the caller has to hand it to one.
QWidget *block(const QString &name, QSize size, bool focusable = false)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    w->setFixedSize(size);
    if (focusable)
        w->setFocusPolicy(Qt::StrongFocus);
    return w;
}

void hover(QWidget *widget, bool inside)
{
    QHoverEvent event(inside ? QEvent::HoverEnter : QEvent::HoverLeave, QPointF(5, 5), QPointF(5, 5),
                      inside ? QPointF(-1, -1) : QPointF(5, 5));
    // sendEvent delivers at once, so the lift's state can be checked right after this helper
    // returns.
    QCoreApplication::sendEvent(widget, &event);
}

void press(Qt::Key key)
{
    // A failing ASSERT leaves only this helper, not the test that called it; it keeps the next
    // line from using a null widget.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key);
}

class HoverLiftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppThemeContext::install(&window);
        // The modality belongs to a shared instance and some tests switch it, so each test starts
        // by setting it again.
        InputModalityTracker::instance().setModality(InputModality::Keyboard);
    }
    HoverLift *lift(QWidget *child, std::function<void()> onTap, const QString &name = QStringLiteral("lift"))
    {
        auto *l = new HoverLift(child, std::move(onTap), 12);
        l->setObjectName(name);
        l->setClock(&clock);
        return l;
    }

    // Declared before the window and so destroyed after it: the lifts in the window keep a pointer
    // to this clock.
    FakeClock clock;
    QWidget window;
};

} // namespace

TEST_F(HoverLiftTest, WithoutATapActionItIsNeitherFocusableNorHighlighted)
{
    auto *layout = new QVBoxLayout(&window);
    // The empty braces give an empty std::function, which is how a lift without an action is made.
    HoverLift *plain = lift(block(QStringLiteral("card"), {120, 60}), {});
    layout->addWidget(plain);
    showActive(window);

    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(plain->cursor().shape(), Qt::ArrowCursor);
    // Both ways in are tried: a click in pointer modality must not give focus, and hovering in
    // keyboard modality must not highlight.
    InputModalityTracker::instance().setModality(InputModality::Pointer);
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(plain->hasFocus());
    InputModalityTracker::instance().setModality(InputModality::Keyboard);
    hover(plain, true);
    EXPECT_FALSE(plain->isActive());
    EXPECT_EQ(plain->targetOutline(), QColor(Qt::transparent));
    EXPECT_EQ(plain->targetFill(), QColor(Qt::transparent));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(plain);
    ASSERT_NE(accessible, nullptr);
    EXPECT_NE(accessible->role(), QAccessible::Button);

    // Given an action it becomes a focusable button with the pointing hand.
    int taps = 0;
    plain->setOnTap([&] { ++taps; });
    EXPECT_EQ(plain->cursor().shape(), Qt::PointingHandCursor);
    // The same interface object is asked again, so the role has to follow the action and not be
    // fixed when the interface is made.
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    plain->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(plain->hasFocus());
}

TEST_F(HoverLiftTest, EnterSelectAndSpaceActivateOnceAndTheHighlightIsForTheKeyboardOnly)
{
    auto *layout = new QVBoxLayout(&window);
    int taps = 0;
    HoverLift *card = lift(block(QStringLiteral("card"), {120, 60}), [&] { ++taps; });
    layout->addWidget(card);
    showActive(window);

    InputModalityTracker::instance().setModality(InputModality::Pointer);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(card->hasFocus());
    EXPECT_FALSE(card->isFocused()) << "a click gives focus without the highlight";

    QTest::keyClick(card, Qt::Key_Space);
    // keyClick sends a press and a release, and the pair must count as one tap.
    EXPECT_EQ(taps, 2) << "Space activates once";
    EXPECT_TRUE(card->isFocused()) << "a key press shows the highlight";
    QTest::keyClick(card, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Enter);
    QTest::keyClick(card, Qt::Key_Select);
    // Return, Enter and Select add one tap each to the two before, which makes 5.
    EXPECT_EQ(taps, 5);
    QTest::keyClick(card, Qt::Key_A);
    EXPECT_EQ(taps, 5);
}

TEST_F(HoverLiftTest, OutlineFillAndGlowFollowTheStateOver180Milliseconds)
{
    auto *layout = new QHBoxLayout(&window);
    HoverLift *card = lift(block(QStringLiteral("card"), {120, 60}), [] {});
    HoverLift *ring = lift(block(QStringLiteral("poster"), {120, 180}), [] {}, QStringLiteral("ring"));
    ring->setAccentRing(true);
    layout->addWidget(card);
    layout->addWidget(ring);
    showActive(window);
    // Read from the card's own theme, so the expected colours follow the theme instead of being
    // repeated here.
    const AppThemeTokens tokens = AppThemeContext::appTokens(card);

    hover(card, true);
    EXPECT_TRUE(card->isActive());
    // The target colours change at once with the state, while the current colours move towards
    // them as the clock runs.
    EXPECT_EQ(card->targetOutline(), tokens.hoverBorder);
    EXPECT_EQ(card->targetFill(), tokens.hoverFill);
    EXPECT_EQ(card->currentOutline(), QColor(Qt::transparent)) << "the change has only started";
    clock.advanceMillis(90);
    EXPECT_TRUE(card->isTransitioning());
    // 90 of 180 ms is a fraction of 0.5 and the colour is exactly halfway, so colours change
    // linearly, unlike the scrolling tested further down.
    EXPECT_EQ(card->currentFill(), lerpColor(Qt::transparent, tokens.hoverFill, 0.5));
    clock.advanceMillis(90);
    EXPECT_FALSE(card->isTransitioning());
    EXPECT_EQ(card->currentOutline(), tokens.hoverBorder);

    // Hovered and focused: the focus colour.
    card->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(card->isFocused());
    // The card is hovered and focused at this point, and the focus colour wins.
    EXPECT_EQ(card->targetOutline(), tokens.focusBorder);
    hover(card, false);
    EXPECT_EQ(card->targetOutline(), tokens.focusBorder) << "focus alone keeps the outline";
    EXPECT_EQ(card->targetGlow(), QColor(Qt::transparent));

    // The accent ring: its own colour and the glow while active, nothing at rest.
    EXPECT_EQ(ring->targetOutline(), QColor(Qt::transparent));
    hover(ring, true);
    // The ring is only hovered, as the card still has the focus, so hover alone is enough for the
    // accent colour and the glow.
    EXPECT_EQ(ring->targetOutline(), QColor::fromRgba(HoverLift::accentRingColor));
    EXPECT_EQ(ring->targetGlow(), QColor::fromRgba(HoverLift::glowColor));
    clock.advanceMillis(180);
    EXPECT_EQ(ring->currentGlow(), QColor::fromRgba(HoverLift::glowColor));
    hover(ring, false);
    clock.advanceMillis(180);
    EXPECT_EQ(ring->currentGlow(), QColor(Qt::transparent));
}

TEST_F(HoverLiftTest, TheOutlineOverTheChildClipsItButATileSurfaceDrawsItsOwnLook)
{
    auto *layout = new QHBoxLayout(&window);
    HoverLift *over = lift(block(QStringLiteral("poster"), {120, 180}), [] {}, QStringLiteral("over"));
    over->setOutlineOverChild(true);
    auto *surface = new HomeTileSurface;
    // The surface animates its own look, so it needs the fake clock as well; lift() sets the clock
    // of the lift only.
    surface->setClock(&clock);
    surface->setFixedSize(200, 120);
    HoverLift *tile = lift(surface, [] {}, QStringLiteral("tile"));
    tile->setOutlineOverChild(true);
    HoverLift *around = lift(block(QStringLiteral("row"), {120, 40}), [] {}, QStringLiteral("around"));
    layout->addWidget(over);
    layout->addWidget(tile);
    layout->addWidget(around);
    showActive(window);

    EXPECT_TRUE(over->clipsChild());
    // A mask on the child is what cuts it to the outline's shape; the tile below must have none,
    // since it draws its own.
    EXPECT_FALSE(over->child()->mask().isEmpty());
    EXPECT_EQ(over->child()->geometry(), over->rect()) << "no space around a child drawn over";
    EXPECT_EQ(around->layout()->contentsMargins(), QMargins(2, 2, 2, 2)) << "2 of space around";
    EXPECT_EQ(over->layout()->contentsMargins(), QMargins());

    EXPECT_TRUE(tile->hasTileChild());
    EXPECT_FALSE(tile->clipsChild());
    EXPECT_TRUE(tile->child()->mask().isEmpty());
    hover(tile, true);
    // The lift does become active; it only leaves the drawing to the surface, which is why both of
    // its targets stay transparent.
    EXPECT_TRUE(tile->isActive());
    EXPECT_EQ(tile->targetFill(), QColor(Qt::transparent));
    EXPECT_EQ(tile->targetOutline(), QColor(Qt::transparent)) << "the surface has its own border";
    clock.advanceMillis(180);
    // Nothing painted over or around the surface: near its edge the lift shows the surface's own fill.
    const QImage picture = tile->grab().toImage();
    // Columns 10 and width - 11 lie equally far from their edges, for example 10 and 189 in a
    // picture 200 wide, so an outline or fill on one side would show as a difference.
    const QColor nearEdge = picture.pixelColor(10, picture.height() / 2);
    EXPECT_EQ(nearEdge, picture.pixelColor(picture.width() - 11, picture.height() / 2));
    EXPECT_EQ(nearEdge, QColor::fromRgba(HomeTileSurface::highlightFill)) << "the surface's own hover look";
    tile->setFocus();
    EXPECT_EQ(tile->targetOutline(), QColor(Qt::transparent)) << "nor when focused";
}

TEST_F(HoverLiftTest, ArrowKeysMoveToTheNearestNestedViewAndBack)
{
    // Two lifts side by side; the first holds a row of buttons under its title area.
    auto *layout = new QHBoxLayout(&window);
    auto *content = new QWidget;
    content->setFixedSize(300, 160);
    auto *a = block(QStringLiteral("a"), {60, 40}, true);
    auto *b = block(QStringLiteral("b"), {60, 40}, true);
    auto *c = block(QStringLiteral("c"), {60, 40}, true);
    a->setParent(content);
    b->setParent(content);
    c->setParent(content);
    // Centres relative to the card's centre (150, 80): a at (-60, +40), b at (+60, +40), c at (+120, +40).
    a->move(60, 100);
    b->move(180, 100);
    c->move(240, 100);
    HoverLift *card = lift(content, [] {}, QStringLiteral("card"));
    HoverLift *next = lift(block(QStringLiteral("next-card"), {120, 160}), [] {}, QStringLiteral("next"));
    layout->addWidget(card);
    layout->addWidget(next);
    // The lift handles keys among its nested views itself; the group is needed to carry a key on
    // to another lift.
    FocusTraversalGroup::install(&window);
    showActive(window);

    card->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), QStringLiteral("b")) << "the nearer of the two to the right";
    // From b, centred at (210, 120), both a at (90, 120) and the card's centre at (150, 80) lie to
    // the left. The card is about 72 away and a is 120 away, so the card wins.
    press(Qt::Key_Left);
    EXPECT_EQ(focusName(), QStringLiteral("card")) << "back at the lift: its centre lies to the left";
    // From the card's centre, a and b are both about 72 away and c about 126, so only the first
    // two tie.
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), QStringLiteral("a")) << "a tie between a and b goes to the first in reading order";
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), QStringLiteral("a")) << "nothing below inside or outside: the focus stays";
    // The card's centre at y 80 is above a's at y 120, so Up leads back to the lift itself.
    press(Qt::Key_Up);
    EXPECT_EQ(focusName(), QStringLiteral("card"));

    // From the lift, nothing nested lies further left: the key goes on to the traversal group.
    next->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Left);
    EXPECT_EQ(focusName(), QStringLiteral("c")) << "the group's nearest view to the left";
    press(Qt::Key_Up);
    EXPECT_EQ(focusName(), QStringLiteral("card"));
}

TEST_F(HoverLiftTest, ATieInARightToLeftWindowGoesToTheFirstViewFromTheRight)
{
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QHBoxLayout(&window);
    auto *content = new QWidget;
    content->setFixedSize(300, 160);
    auto *left = block(QStringLiteral("left"), {60, 40}, true);
    auto *right = block(QStringLiteral("right"), {60, 40}, true);
    left->setParent(content);
    right->setParent(content);
    // The same places as a and b in the test above: centres at (90, 120) and (210, 120), equally
    // far from the card's centre at (150, 80). Only the reading order can decide between them.
    left->move(60, 100);
    right->move(180, 100);
    HoverLift *card = lift(content, [] {}, QStringLiteral("card"));
    layout->addWidget(card);
    showActive(window);

    card->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), QStringLiteral("right"));
    // Returns to the lift first, so that Left starts from its centre again and not from the right
    // button.
    press(Qt::Key_Up);
    press(Qt::Key_Left);
    EXPECT_EQ(focusName(), QStringLiteral("left")) << "arrows stay geometric in right-to-left windows";
}

TEST_F(HoverLiftTest, FocusingALiftPastTheBottomScrollsItIntoViewButOneAboveStays)
{
    auto *outer = new QVBoxLayout(&window);
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    QList<HoverLift *> rows;
    for (int i = 0; i < 10; ++i) {
        // 96 plus the lift's 2 of space above and below makes each row 100 high. With no margins
        // or spacing in the column, row i begins at i * 100.
        rows.append(lift(block(QStringLiteral("row%1").arg(i), {200, 96}), [] {}, QStringLiteral("lift%1").arg(i)));
        // Scrolling is applied on timer frames; a short interval lets the few turns below contain
        // at least one.
        rows.last()->setFrameInterval(1ms);
        list->addWidget(rows.last());
    }
    area->setWidget(column);
    area->setFixedSize(220, 300);
    outer->addWidget(area);
    showActive(window);
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    // Each row is 100 high: the fourth row (300..400) lies past the bottom edge at 300.
    rows[3]->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(rows[3]->isFocused());
    letTurnsPass(5, 1ms); // the lifts' frame timer has fired in each
    EXPECT_EQ(bar->value(), 0) << "the clock has not moved yet";
    // Half of the 180 ms scroll. The whole way is 100: the row ends at 400 and the viewport at
    // 300.
    clock.advanceMillis(90);
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }));
    EXPECT_GT(bar->value(), 50) << "ease-out: more than half the way after half the time";
    EXPECT_LT(bar->value(), 100);
    clock.advanceMillis(90);
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 100; }));
    EXPECT_EQ(rows[3]->mapTo(area->viewport(), QPoint(0, rows[3]->height())).y(), 300) << "aligned to the bottom";

    // A row above the viewport is not scrolled to.
    bar->setValue(400);
    // The second row spans 100 to 200, wholly above the visible part that now starts at 400.
    rows[1]->setFocus(Qt::TabFocusReason);
    letTurnsPass(5, 1ms);
    // More than twice the length of a scroll, with turns before and after it, so a scroll started
    // by mistake would have moved the bar by now.
    clock.advanceMillis(400);
    letTurnsPass(5, 1ms);
    EXPECT_EQ(bar->value(), 400);
}

TEST_F(HoverLiftTest, ALiftDestroyedWhileShowingTheFocusHighlightLeavesNothingBehind)
{
    // The page holding the focused lift goes away (a dialog closed from the keyboard): QWidget's
    // destructor takes the focus away after the lift itself is gone, and the lift must not hear of it.
    auto *layout = new QVBoxLayout(&window);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    HoverLift *row = lift(block(QStringLiteral("row"), {120, 40}), [] {});
    // With frames this short, a timer or event left over from the lift would come up during the
    // turns after the deletion.
    row->setFrameInterval(1ms);
    column->addWidget(row);
    layout->addWidget(page);
    showActive(window);
    row->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row->isFocused());

    // Deletes the lift as a child while it has the focus and shows its highlight, which is the
    // moment the test is about.
    delete page;
    letTurnsPass(5, 1ms);
    EXPECT_EQ(window.findChild<HoverLift *>(), nullptr);
}

TEST_F(HoverLiftTest, ATileWhoseCornerButtonHasTheFocusKeepsTheKeyboardWhenTheButtonGoesAndGoesCleanly)
{
    // A dashboard tile with a refresh button in its corner (as on Home).
    auto *layout = new QVBoxLayout(&window);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // The refresh block goes in as the surface's trailing widget and can take focus, so the focus
    // can rest inside the tile without being on the lift.
    auto *surface = new HomeTileSurface({QStringLiteral("Movies"), {}, QString(), block(QStringLiteral("refresh"), {36, 36}, true)});
    surface->setClock(&clock);
    surface->setFixedSize(240, 140);
    HoverLift *tile = lift(surface, [] {}, QStringLiteral("tile"));
    column->addWidget(tile);
    layout->addWidget(page);
    showActive(window);

    // The button is replaced (a download starts, its spinner takes the corner): the tile takes the focus.
    surface->trailing()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusName(), QStringLiteral("refresh"));
    // The spinner cannot take focus, so the focus has to move up to the tile when the button goes;
    // otherwise the keyboard would lose its place on the page.
    surface->setTrailing(block(QStringLiteral("spinner"), {36, 36}));
    EXPECT_EQ(QApplication::focusWidget(), tile) << "the keyboard stays on the tile";
    // The surface must show the highlight too, as the lift leaves the look of a tile to it.
    EXPECT_TRUE(surface->isHighlighted());

    // The page goes while the new button has the focus: QWidget's destructor deletes the button after the
    // surface's own members are gone, and the focus change that makes must not reach the surface.
    surface->setTrailing(block(QStringLiteral("refresh-again"), {36, 36}, true));
    surface->trailing()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focusName(), QStringLiteral("refresh-again"));
    delete page;
    // Gives anything still queued for the deleted widgets a chance to run before the last check.
    letTurnsPass(5, 1ms);
    EXPECT_EQ(window.findChild<HomeTileSurface *>(), nullptr);
}
