/*
 * Checks how FocusableActionDetector makes a plain widget act like a button: keys and clicks end
 * in one callback, and focus policy, cursor and highlight follow its state. The highlight needs
 * both the focus and a keyboard as the last input, which InputModalityTracker keeps for the whole
 * process. Because that state is shared, the Tile fixture sets it to Pointer before it shows its
 * window. Most checks compare the fixture's tap count before and after the input.
 */
#include "focus/focusable_action_detector.h"
#include "focus/input_modality.h"
#include "testing/window_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QPointer>
#include <QWidget>

using namespace kestro;

namespace {

struct Tile {
    QWidget window;
    QWidget *view = nullptr;
    QWidget *other = nullptr;
    FocusableActionDetector *detector = nullptr;
    int taps = 0;

    Tile()
    {
        window.resize(300, 200);
        view = new QWidget(&window);
        view->setGeometry(10, 10, 100, 60);
        other = new QWidget(&window);
        other->setGeometry(150, 10, 100, 60);
        other->setFocusPolicy(Qt::StrongFocus);
        // The view gets no focus policy here, unlike its neighbour: the detector gives it one
        // while there is an activation. The callback keeps a pointer to this Tile, which stays
        // valid because its QWidget member rules out copying and moving.
        detector = new FocusableActionDetector(view, [this] { ++taps; });
        // A test that ended in keyboard mode would otherwise start this one with a highlight.
        InputModalityTracker::instance().setModality(InputModality::Pointer);
        kestro::testing::showActive(window);
    }
};

} // namespace

TEST(InputModality, TheFocusHighlightShowsOnlyAfterAKeyPressAndGoesWithAPointerPress)
{
    Tile tile;
    QSignalSpy highlight(tile.detector, &FocusableActionDetector::focusHighlightChanged);
    QTest::mouseClick(tile.view, Qt::LeftButton);
    EXPECT_TRUE(tile.view->hasFocus());
    EXPECT_FALSE(tile.detector->showsFocusHighlight()) << "clicked, not reached by keyboard";
    EXPECT_EQ(InputModalityTracker::instance().modality(), InputModality::Pointer);

    // Shift activates nothing, yet it counts as keyboard input. The view already has the focus, so
    // the highlight has to appear without any focus change.
    QTest::keyClick(tile.view, Qt::Key_Shift);
    EXPECT_EQ(InputModalityTracker::instance().modality(), InputModality::Keyboard);
    EXPECT_TRUE(tile.detector->showsFocusHighlight());

    // (290, 190) lies outside both views, which end at y = 70, so the highlight has to go on a
    // press that the detector's own view does not get.
    QTest::mousePress(&tile.window, Qt::LeftButton, {}, QPoint(290, 190));
    QTest::mouseRelease(&tile.window, Qt::LeftButton, {}, QPoint(290, 190));
    EXPECT_TRUE(tile.view->hasFocus()) << "the focus stays, only the highlight goes";
    EXPECT_FALSE(tile.detector->showsFocusHighlight());
    // Only the last two changes are compared, on and then off, and the count is a lower bound, so
    // earlier changes do not matter.
    ASSERT_GE(highlight.size(), 2);
    EXPECT_TRUE(highlight.at(highlight.size() - 2).at(0).toBool());
    EXPECT_FALSE(highlight.last().at(0).toBool());

    QTest::keyClick(tile.view, Qt::Key_A);
    EXPECT_TRUE(tile.detector->showsFocusHighlight());
    // The last input is still the keyboard here, so the highlight goes only because the focus
    // does.
    tile.other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(tile.detector->showsFocusHighlight()) << "no focus, no highlight";
}

TEST(FocusableAction, EnterReturnSelectAndSpaceActivateOncePerPress)
{
    Tile tile;
    tile.view->setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select, Qt::Key_Space}) {
        const int before = tile.taps;
        QTest::keyClick(tile.view, key);
        EXPECT_EQ(tile.taps, before + 1) << "key " << key;
    }
    // The letter and Control+Return add nothing, and the two Space presses add one each, hence +
    // 2. No release comes between them: a new press is told from a held key by the event's
    // auto-repeat flag, not by a release.
    const int before = tile.taps;
    QTest::keyClick(tile.view, Qt::Key_A);
    QTest::keyClick(tile.view, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyPress(tile.view, Qt::Key_Space);
    QTest::keyPress(tile.view, Qt::Key_Space); // pressed again, not held
    EXPECT_EQ(tile.taps, before + 2);
    // Built by hand because the last argument marks the event as an auto-repeat, which keyPress()
    // does not do.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(tile.view, &repeat);
    EXPECT_EQ(tile.taps, before + 2) << "a held key does not repeat the activation";

    QTest::mouseClick(tile.view, Qt::LeftButton);
    EXPECT_EQ(tile.taps, before + 3);
    QTest::mousePress(tile.view, Qt::LeftButton, {}, QPoint(5, 5));
    // The view is 100 wide, so x = 500 is far outside it. A press alone activates nothing; the
    // release has to come inside as well.
    QTest::mouseRelease(tile.view, Qt::LeftButton, {}, QPoint(500, 5));
    EXPECT_EQ(tile.taps, before + 3) << "released outside: no click";
}

TEST(FocusableAction, ActivationKeysOfAFocusedChildDoNotActivateTheParent)
{
    Tile tile;
    auto *inner = new QWidget(tile.view);
    inner->setGeometry(5, 5, 30, 30);
    inner->setFocusPolicy(Qt::StrongFocus);
    inner->show();
    inner->setFocus();
    // A plain QWidget leaves Return unaccepted, so Qt passes the event on to the parent. The
    // detector therefore sees the key although its view does not have the focus, and has to ignore
    // it.
    QTest::keyClick(inner, Qt::Key_Return);
    EXPECT_EQ(tile.taps, 0);
}

TEST(FocusableAction, WithoutAnActivationTheViewTakesNoFocusAndIgnoresKeysAndClicks)
{
    Tile tile;
    tile.view->setFocus();
    ASSERT_TRUE(tile.view->hasFocus());
    QSignalSpy hover(tile.detector, &FocusableActionDetector::hoverChanged);
    // An empty function switches the detector off, which also takes away the focus the view has at
    // that moment. A new function further down brings back the policy and the cursor.
    tile.detector->setOnActivate({});
    EXPECT_FALSE(tile.detector->isEnabled());
    EXPECT_FALSE(tile.view->hasFocus());
    EXPECT_EQ(tile.view->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(tile.view->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(tile.view, Qt::LeftButton);
    QTest::keyClick(tile.view, Qt::Key_Space);
    EXPECT_EQ(tile.taps, 0);

    int taps = 0;
    // The new callback counts in a local variable, so a tap seen there came from it and not from
    // the one the fixture set.
    tile.detector->setOnActivate([&taps] { ++taps; });
    EXPECT_EQ(tile.view->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(tile.view->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(tile.view, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(tile.view->hasFocus());
}

TEST(FocusableAction, AnActivationMayDeleteTheView)
{
    QWidget window;
    auto *view = new QWidget(&window);
    view->resize(50, 50);
    auto *detector = new FocusableActionDetector(view);
    // The view is deleted while activate() is still running, so nothing after the callback may
    // touch it. The QPointer turns null once the view is destroyed.
    detector->setOnActivate([view] { delete view; });
    QPointer<QWidget> alive(view);
    window.show();
    view->setFocus();
    detector->activate();
    EXPECT_TRUE(alive.isNull());
}
