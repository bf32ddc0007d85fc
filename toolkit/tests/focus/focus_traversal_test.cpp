/*
 * Drives FocusTraversalGroup with key events sent to whichever widget has the focus. A test places
 * views at known positions, installs a group on the widget that holds them, activates the window,
 * gives one view the focus and then compares object names after each key. The window has to be
 * active before setFocus(), since QApplication::focusWidget() reports a widget only in the active
 * window. The later tests cover right-to-left layouts, views that use arrows themselves, and
 * groups inside groups.
 */
#include "focus/focus_traversal.h"
#include "testing/window_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace kestro;
using kestro::testing::showActive;

namespace {

// A focusable view placed by hand, named after its place in the fixture.
QWidget *cell(QWidget *parent, const QString &name, QRect geometry)
{
    // The parent owns the view, and the geometry is in the parent's coordinates, which matters for
    // cells inside a sidebar or content pane.
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setFocusPolicy(Qt::StrongFocus);
    w->setGeometry(geometry);
    return w;
}

QString focusName()
{
    // Without any focus this is an empty name, so a comparison fails with a readable message
    // instead of a crash.
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

void press(Qt::Key key)
{
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on to
    // its own checks. The widget is looked up on every press, so a series of presses follows the
    // focus as it moves.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key);
}

// A 3 × 3 grid of 100 × 60 cells with 10 of space, and a ragged last row of two cells.
struct GridWindow {
    QWidget window;
    GridWindow()
    {
        window.resize(400, 400);
        // A cell's name gives its row and column, and its place follows from them: r2c1 stands at
        // x = 10 + 110 = 120 and y = 10 + 140 = 150. Row 3 stops after column 1, so nothing stands
        // below r2c2.
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < (row == 3 ? 2 : 3); ++col)
                cell(&window, QStringLiteral("r%1c%2").arg(row).arg(col), QRect(10 + col * 110, 10 + row * 70, 100, 60));
        }
        FocusTraversalGroup::install(&window);
    }
    // Null for a name that is not in the grid; callers use the result unchecked, so r3c2 must not
    // be asked for.
    QWidget *at(const QString &name) { return window.findChild<QWidget *>(name); }
};

} // namespace

TEST(FocusTraversal, ArrowKeysMoveToTheNearestViewInTheKeysDirection)
{
    GridWindow grid;
    showActive(grid.window);
    struct Case {
        const char *from;
        Qt::Key key;
        const char *to;
    };
    const Case cases[] = {
        {"r0c0", Qt::Key_Right, "r0c1"}, {"r0c1", Qt::Key_Right, "r0c2"}, {"r0c2", Qt::Key_Down, "r1c2"},
        {"r1c1", Qt::Key_Left, "r1c0"},  {"r1c1", Qt::Key_Up, "r0c1"},    {"r1c1", Qt::Key_Down, "r2c1"},
        // Into the ragged row: the nearest cell below, though none stands in the same column.
        {"r2c2", Qt::Key_Down, "r3c1"},  {"r3c1", Qt::Key_Up, "r2c1"},    {"r3c1", Qt::Key_Right, "r3c1"},
        // Edges: the focus stays, nothing wraps to the next row.
        {"r0c2", Qt::Key_Right, "r0c2"}, {"r1c0", Qt::Key_Left, "r1c0"},  {"r0c0", Qt::Key_Up, "r0c0"},
        {"r3c0", Qt::Key_Down, "r3c0"},
    };
    // The focus is set afresh for each case, so a failing case does not spoil the ones after it.
    for (const Case &c : cases) {
        grid.at(QString::fromLatin1(c.from))->setFocus();
        press(c.key);
        EXPECT_EQ(focusName(), QString::fromLatin1(c.to)) << c.from << " key " << c.key;
    }
}

TEST(FocusTraversal, SkipsViewsThatCannotTakeFocusAndStaysInsideTheWindow)
{
    GridWindow grid;
    // Three ways to be out of reach: disabled, hidden, and focusable by click only. The explicit
    // hide() comes before the window is shown and still holds afterwards, as Qt does not show such
    // a child along with its parent.
    grid.at("r0c1")->setEnabled(false);
    grid.at("r1c1")->hide();
    grid.at("r2c1")->setFocusPolicy(Qt::ClickFocus);
    showActive(grid.window);
    grid.at("r0c0")->setFocus();
    // The key passes over the disabled r0c1 and goes on in the same row, instead of stopping or
    // changing rows.
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), "r0c2");
    grid.at("r1c0")->setFocus();
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), "r1c2");
    grid.at("r3c1")->setFocus();
    // r3c1 has its centre at x = 170, with r2c0 at 60 and r2c2 at 280, so both are 110 away
    // sideways. The tie goes to the one that is first in reading order.
    press(Qt::Key_Up);
    EXPECT_EQ(focusName(), "r2c0") << "nearest focusable cell above once r2c1 is out";
}

TEST(FocusTraversal, TiesGoToTheFirstInReadingOrderWhichRightToLeftMirrors)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget window;
        window.setLayoutDirection(direction);
        window.resize(300, 200);
        // A wide header over two cells that lie at the same distance below it.
        cell(&window, "header", QRect(10, 10, 210, 40));
        // The header runs from x = 10 to 220 with its centre at 115; the cells' centres are at 60
        // and 170, 55 away on either side, and both start 50 below it. Geometry set by hand is not
        // mirrored by the layout direction, so only the choice between the equals and the reading
        // order change.
        cell(&window, "left", QRect(10, 100, 100, 40));
        cell(&window, "right", QRect(120, 100, 100, 40));
        auto *group = FocusTraversalGroup::install(&window);
        showActive(window);
        window.findChild<QWidget *>("header")->setFocus();
        press(Qt::Key_Down);
        const bool rtl = direction == Qt::RightToLeft;
        EXPECT_EQ(focusName(), rtl ? "right" : "left");
        QStringList order;
        for (QWidget *w : group->traversalOrder())
            order << w->objectName();
        EXPECT_EQ(order, rtl ? QStringList({"header", "right", "left"}) : QStringList({"header", "left", "right"}));
    }
}

TEST(FocusTraversal, RightToLeftGridsMoveOnScreenDirection)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QGridLayout(&window);
    QList<QWidget *> cells;
    for (int i = 0; i < 5; ++i) {
        auto *w = new QWidget(&window);
        w->setObjectName(QStringLiteral("item%1").arg(i));
        w->setFocusPolicy(Qt::StrongFocus);
        w->setFixedSize(80, 50);
        // Three to a row, so item4 lands in row 1, column 1, under item1. Unlike geometry set by
        // hand, QGridLayout mirrors its columns and puts column 0 on the right.
        layout->addWidget(w, i / 3, i % 3);
        cells << w;
    }
    window.resize(320, 160);
    auto *group = FocusTraversalGroup::install(&window);
    showActive(window);
    ASSERT_GT(cells[0]->x(), cells[1]->x()) << "the first item stands on the right";
    EXPECT_EQ(group->traversalOrder(), cells);

    cells[0]->setFocus();
    // Arrow keys mean directions on the screen: nothing stands to the right of item0, although
    // item1 follows it in reading order.
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), "item0") << "the right edge";
    press(Qt::Key_Left);
    EXPECT_EQ(focusName(), "item1");
    press(Qt::Key_Left);
    EXPECT_EQ(focusName(), "item2");
    // item2 stands in the leftmost column, which the second row does not fill.
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), "item4") << "nearest in the ragged row below";
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), "item3");
}

TEST(FocusTraversal, ViewsThatUseArrowKeysKeepThemAndModifiedArrowsAreLeftAlone)
{
    QWidget window;
    window.resize(300, 200);
    auto *field = new QLineEdit(&window);
    field->setObjectName("field");
    field->setGeometry(10, 10, 200, 30);
    field->setText("abc");
    cell(&window, "beside", QRect(220, 10, 60, 30));
    cell(&window, "below", QRect(10, 100, 200, 30));
    FocusTraversalGroup::install(&window);
    showActive(window);
    field->setFocus();
    // With the cursor inside "abc" the key has somewhere to go: the field uses it to move from 1
    // to 2, and the group must not take it. A single-line field has no use for Down, so that key
    // reaches the group.
    field->setCursorPosition(1);
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), "field");
    EXPECT_EQ(field->cursorPosition(), 2);
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), "below");
    // The field lies straight above, so a plain Up would move there; staying put shows that the
    // modifier is what stops it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "below");
}

TEST(FocusTraversal, AnInnerGroupAtItsEdgeHandsTheKeyToTheGroupAroundIt)
{
    QWidget window;
    window.resize(500, 200);
    auto *sidebar = new QWidget(&window);
    sidebar->setGeometry(0, 0, 120, 200);
    cell(sidebar, "side0", QRect(10, 10, 100, 40));
    cell(sidebar, "side1", QRect(10, 60, 100, 40));
    auto *content = new QWidget(&window);
    // In window coordinates tile0 starts at x = 140 and y = 60, level with side1, which is why
    // Right from side1 lands there.
    content->setGeometry(130, 0, 370, 200);
    cell(content, "tile0", QRect(10, 60, 100, 40));
    cell(content, "tile1", QRect(120, 60, 100, 40));
    FocusTraversalGroup::install(&window);
    FocusTraversalGroup::install(sidebar);
    FocusTraversalGroup::install(content);
    // A view inside nested groups belongs to the innermost one, here the sidebar and not the
    // window.
    EXPECT_EQ(FocusTraversalGroup::enclosingGroup(window.findChild<QWidget *>("side0")), sidebar);
    showActive(window);

    window.findChild<QWidget *>("side0")->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), "side1");
    press(Qt::Key_Down);
    EXPECT_EQ(focusName(), "side1") << "the outer group finds nothing below either";
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), "tile0");
    press(Qt::Key_Right);
    EXPECT_EQ(focusName(), "tile1");
    // The first Left stays within the content group, from tile1 to tile0. The second finds nothing
    // there, passes to the window's group and reaches side1, which is level with the tile, rather
    // than side0.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(focusName(), "side1");
}
