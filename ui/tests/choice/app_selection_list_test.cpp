#include "choice/app_selection_list.h"
#include "grid/scroll_controller.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kestro;

namespace {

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
    for (const Case c : {Case{100, 25, 60, 1500}, Case{100, -1, 60, 0}, Case{100, 0, 60, 0},
                         Case{10, 8, 60, 600 - 480} /* the end of a short list stops the offset */}) {
        auto list = makeList(c.count, c.initial, c.extent);
        EXPECT_EQ(list->offset(), c.offset) << c.initial;
        EXPECT_EQ(list->controller()->offset(), c.offset);
        QWidget *row = list->rowAt(std::max(0, c.initial));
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list->builtRows().contains(0));
    EXPECT_FALSE(list->builtRows().contains(1500)) << "rows that scrolled away are deleted";
    EXPECT_LE(list->builtRows().size(), 20);
    EXPECT_LT(built, 60);
}
