/*
 * Checks, in real active windows, how a chip strip scrolls to the focused chip, how a catalog menu
 * opens, takes focus and closes, and how a rebuilt list treats a resting pointer. In the strip
 * test the scroll position follows a FakeClock while the frame timer runs in real time, so each
 * step advances the clock and then pumps events until a frame has applied it. The other two tests
 * use real key events and cursor moves, and wait wherever the window system or the focus may
 * answer late.
 */
#include "buttons/app_button.h"
#include "choice/app_choice_strip.h"
#include "choice/app_selection_list.h"
#include "choice/kestro_catalog_menu.h"
#include "core/theme/app_theme_context.h"
#include "focus/input_modality.h"
#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/window_helpers.h"

#include <QCursor>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

TEST(AppChoiceStripWindow, TabbingIntoAChipOffScreenScrollsItIntoViewIn150Milliseconds)
{
    QWidget window;
    AppThemeContext::install(&window);
    auto *layout = new QVBoxLayout(&window);
    QStringList labels;
    for (int i = 0; i < 20; ++i)
        labels.append(QStringLiteral("Day %1").arg(i + 1));
    FakeClock clock;
    auto *strip = new AppChoiceStrip(labels, 0, [](int) {});
    strip->setClock(&clock);
    // A short real interval, so a frame soon picks up each move of the fake clock.
    strip->setFrameInterval(1ms);
    layout->addWidget(strip);
    window.resize(500, 120);
    showActive(window);
    ASSERT_TRUE(strip->isOverflowing());

    // The first chip past the right edge.
    AppButton *target = nullptr;
    // Compares a chip's right edge, in viewport coordinates, with the viewport's width, so a chip
    // that is only partly cut off counts too.
    for (AppButton *chip : strip->chips()) {
        if (chip->mapTo(strip->viewport(), QPoint(chip->width(), 0)).x() > strip->viewport()->width()) {
            target = chip;
            break;
        }
    }
    ASSERT_NE(target, nullptr);
    target->setFocus(Qt::TabFocusReason);
    letTurnsPass(5, 1ms); // the strip's frame timer has taken the start of its scroll
    // Half of the 150 ms: the strip must already be moving, and the second half below must bring
    // it to its end.
    clock.advanceMillis(75);
    ASSERT_TRUE(waitUntil([&] { return strip->offset() > 0; }));
    clock.advanceMillis(75);
    ASSERT_TRUE(waitUntil([&] {
        return target->mapTo(strip->viewport(), QPoint(target->width(), 0)).x() == strip->viewport()->width();
    })) << "the chip's end meets the strip's end after 150 ms";

    // Back to the first chip: the strip returns to the start.
    strip->chips().first()->setFocus(Qt::BacktabFocusReason);
    letTurnsPass(5, 1ms);
    // The whole duration in one step; the next frame must land exactly on 0.
    clock.advanceMillis(150);
    EXPECT_TRUE(waitUntil([&] { return strip->offset() == 0; }));
}

TEST(KestroCatalogMenuWindow, TheListOpensUnderTheFaceAsWideAsItAndReportsAChoiceButNotADismissal)
{
    QWidget window;
    AppThemeContext::install(&window);
    auto *layout = new QVBoxLayout(&window);
    // No entry has the index -1, so this value shows that the callback has not run.
    int chosen = -1;
    QStringList labels;
    for (int i = 0; i < 30; ++i)
        labels.append(QStringLiteral("Season %1").arg(i + 1));
    KestroCatalogMenuBase::Options options;
    options.label = QStringLiteral("Season 3");
    // Indexes start at 0, so 2 is the entry "Season 3" that the label names.
    options.selected = 2;
    options.optionLabels = labels;
    options.onSelected = [&](int i) { chosen = i; };
    auto *menu = new KestroCatalogMenuBase(options);
    menu->setFixedWidth(260);
    layout->addWidget(menu);
    layout->addStretch(1);
    window.resize(900, 600);
    showActive(window);
    InputModalityTracker::instance().setModality(InputModality::Keyboard);

    menu->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menu, Qt::Key_Space);
    ASSERT_NE(menu->popup(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu->popup()));
    const QRect popup = menu->popup()->geometry();
    // The list starts 4 below the menu's lower edge. Both sides are global coordinates, as the
    // popup is a window of its own.
    EXPECT_EQ(popup.top(), menu->mapToGlobal(QPoint(0, menu->height())).y() + 4);
    EXPECT_EQ(popup.left(), menu->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(popup.width(), 260);
    // All entries would need 30 * 48 = 1440, far more than the limit of 600 * 0.72 = 432.
    EXPECT_EQ(popup.height(), static_cast<int>(600 * 0.72)) << "30 entries of 48 are cut at 0.72 of a landscape window";
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("catalog-menu-entry-2"))
        << "the list takes the focus at the selected entry";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return menu->popup() == nullptr; }));
    EXPECT_EQ(chosen, -1) << "dismissed: nothing chosen";

    menu->openMenu();
    // Having some focus widget is not enough here, as the menu's face may still hold the focus
    // from before; the name shows that an entry has it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr &&
                                       QApplication::focusWidget()->objectName().startsWith(QStringLiteral("catalog")); }));
    // The list opens again at entry 2, because the dismissal changed nothing, so one Down reaches
    // entry 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(chosen, 3);
    EXPECT_TRUE(waitUntil([&] { return menu->popup() == nullptr; }));

    // A portrait window: half its height.
    window.resize(500, 900);
    EXPECT_TRUE(waitUntil([&] { return menu->popupGeometry().height() == 450; })) << menu->popupGeometry().height();
}

namespace {

// A row as wide and high as a channel row: shown before it is placed, it covers the viewport's corner.
class SizedRow : public QWidget {
public:
    QSize sizeHint() const override { return {280, 50}; }
};

} // namespace

// The rows are made again (a channel opened with the pointer resting on its row): the pointer counts as
// over the row under it only, never over another one that was made under it before it took its place.
TEST(AppSelectionListWindow, RowsMadeAgainUnderARestingPointerLeaveOnlyTheRowUnderItHovered)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new AppSelectionList(6, -1, 50, [](int index) {
        auto *row = new SizedRow;
        row->setObjectName(QStringLiteral("row%1").arg(index));
        return row;
    });
    layout->addWidget(list);
    window.resize(300, 400);
    showActive(window);
    ASSERT_EQ(list->builtRows().size(), 6);

    // Row 0 lies in the viewport's corner, where new rows appear before they are placed, so there
    // all of them could claim the pointer. Row 1 lies outside that corner.
    for (const int under : {0, 1}) {
        SCOPED_TRACE(under);
        // The middle of the row: 25 for row 0 and 75 for row 1, with x well inside the width of
        // 280.
        const QPoint resting = list->viewport()->mapToGlobal(QPoint(100, under * 50 + 25));
        QCursor::setPos(resting);
        // The cursor move reaches the widgets through the window system, so the old row must be
        // seen as hovered before the rows are replaced.
        ASSERT_TRUE(waitUntil([&] { return list->rowAt(under) && list->rowAt(under)->underMouse(); }));
        // The count stays at 6; the call is made because it builds the rows again.
        list->setItemCount(6);
        QCoreApplication::processEvents();
        ASSERT_EQ(list->builtRows().size(), 6);
        for (const int index : list->builtRows())
            EXPECT_EQ(list->rowAt(index)->underMouse(), index == under) << index;
    }
}
