/*
 * Checks how a scrolling list of fixed-height rows picks its starting offset, which rows it
 * builds, and how it replaces them when its contents change. Each list gets a callback that makes
 * a row for an index, and the tests watch it through call counts, widget identity and row text.
 * Every list is 480 high, and the expected offsets and row ranges are worked out from that height
 * and rows of 60. The last test lets the event loop turn step by step, because rows there are made
 * in batches.
 */
#include "choice/app_selection_list.h"
#include "grid/scroll_controller.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kestro;

namespace {

// The row callback keeps the counter's pointer, so a caller's counter must outlive the list;
// declaring it before the list does that.
std::unique_ptr<AppSelectionList> makeList(int count, int initial, int extent, int *built = nullptr)
{
    auto list = std::make_unique<AppSelectionList>(count, initial, extent, [built](int i) {
        if (built)
            ++*built;
        auto *row = new QLabel(QStringLiteral("Row %1").arg(i));
        row->setObjectName(QStringLiteral("row%1").arg(i));
        return row;
    });
    list->resize(300, 480);
    list->show();
    // EXPECT, not ASSERT, because a fatal assertion returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    return list;
}

} // namespace

TEST(AppSelectionList, OpensWithTheCurrentEntryAtTheTop)
{
    struct Case {
        int count, initial, extent;
        double offset;
    };
    // The offset is initial times extent, kept within the scroll range: 25 * 60 = 1500, and -1
    // gives 0. With 10 rows the content is 600, so entry 8 would want 480 but stops at 120.
    for (const Case c : {Case{100, 25, 60, 1500}, Case{100, -1, 60, 0}, Case{100, 0, 60, 0},
                         Case{10, 8, 60, 600 - 480} /* the end of a short list stops the offset */}) {
        auto list = makeList(c.count, c.initial, c.extent);
        EXPECT_EQ(list->offset(), c.offset) << c.initial;
        EXPECT_EQ(list->controller()->offset(), c.offset);
        QWidget *row = list->rowAt(std::max(0, c.initial));
        // Only an offset that was not clamped puts the entry at the top, so the -1 and short-list
        // cases skip this check.
        if (row && c.offset == c.initial * c.extent) {
            EXPECT_EQ(row->geometry().top(), 0);
        }
    }
}

TEST(AppSelectionList, BuildsOnlyTheRowsNearTheViewportOfALongList)
{
    int built = 0;
    auto list = makeList(3000, 1500, 60, &built);
    // 480 of viewport and 250 of cache on each side: about 17 rows of 60, never thousands.
    EXPECT_LE(list->builtRows().size(), 20);
    EXPECT_TRUE(list->builtRows().contains(1500));
    EXPECT_FALSE(list->builtRows().contains(0));
    for (int i : list->builtRows())
        EXPECT_EQ(list->rowAt(i)->height(), 60);

    list->verticalScrollBar()->setValue(0);
    // Deletion through deleteLater waits for an event that is sent here directly, so discarded
    // rows are gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list->builtRows().contains(0));
    EXPECT_FALSE(list->builtRows().contains(1500)) << "rows that scrolled away are deleted";
    EXPECT_LE(list->builtRows().size(), 20);
    // Counts both positions together, at most about 20 rows each. Building the rows passed over
    // between 1500 and 0 would go far beyond 60.
    EXPECT_LT(built, 60);
}

// Rows made a few per turn come in view order, from the top; rows the new contents leave unchanged
// stay, and a row being made again shows until its replacement is made.
TEST(AppSelectionList, MakesAFewRowsPerTurnAndKeepsTheUnchangedOnes)
{
    // Captured by reference, so a row's text tells which contents it was made from. It is declared
    // before the list to outlive the callback.
    QString suffix;
    AppSelectionList list(0, -1, 60, [&suffix](int i) {
        auto *row = new QLabel(QStringLiteral("Row %1%2").arg(i).arg(suffix));
        return row;
    });
    list.setRowsPerTurn(4);
    list.resize(300, 480);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const auto rowText = [&list](int i) {
        auto *label = qobject_cast<QLabel *>(list.rowAt(i));
        return label ? label->text() : QString();
    };
    const auto finish = [&list] {
        // The limit of 50 turns makes a list that never finishes fail instead of hang; 13 rows at
        // four per turn need only a few.
        for (int turn = 0; turn < 50 && list.hasPendingRows(); ++turn) {
            const qsizetype before = list.builtRows().size();
            QCoreApplication::processEvents();
            EXPECT_LE(list.builtRows().size() - before, 4) << "turn " << turn;
        }
        EXPECT_FALSE(list.hasPendingRows());
        QTest::qWait(1); // the turn after the last rows
    };

    // 480 of viewport and 250 of cache below it: rows 0 to 12, the first four at once.
    list.setItemCount(100);
    EXPECT_EQ(list.builtRows(), (QList<int>{0, 1, 2, 3}));
    EXPECT_TRUE(list.hasPendingRows());
    finish();
    EXPECT_EQ(list.builtRows().size(), 13);
    EXPECT_EQ(list.builtRows().last(), 12);

    QList<QWidget *> before;
    for (int i = 0; i <= 12; ++i)
        before.append(list.rowAt(i));
    // Must change before setItemCount, which makes the first replacements during the call.
    suffix = QStringLiteral(" again");
    // The predicate returns true for an index whose row may stay: 0, 4, 8 and 12 are kept and the
    // other nine are made again.
    list.setItemCount(100, [](int i) { return i % 4 == 0; });
    EXPECT_EQ(list.rowAt(0), before[0]) << "unchanged rows stay";
    EXPECT_EQ(rowText(1), "Row 1 again") << "the first changed rows are made at once";
    // Row 11 is the last of the nine changed rows, so it is still waiting after the first four.
    // QPointer turns null if the old widget is deleted, which keeps the later check valid.
    QPointer<QWidget> waiting = before[11];
    // While a replacement is pending, rowAt gives null even though the old widget is still on
    // screen.
    EXPECT_EQ(list.rowAt(11), nullptr);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->isVisible()) << "the previous row shows until its replacement is made";
    EXPECT_EQ(waiting->geometry().top(), 11 * 60);
    finish();
    EXPECT_EQ(rowText(11), "Row 11 again");
    EXPECT_TRUE(!waiting || !waiting->isVisible());
    // Compares pointers, not text, so a kept row must be the same widget and not an equal new one.
    for (int i : {0, 4, 8, 12})
        EXPECT_EQ(list.rowAt(i), before[i]) << i;
    for (int i : {1, 2, 3, 5, 6, 7, 9, 10, 11})
        EXPECT_EQ(rowText(i), QStringLiteral("Row %1 again").arg(i)) << i;
}
