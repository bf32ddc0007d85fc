/*
 * Builds the widgets a user picks from or copies with, puts them in a shown window where sizes
 * matter, and reads back what they report. Selections are checked both ways: the test sets an
 * index or value and reads the look or the menu options, then presses or chooses and reads the
 * variable that the callback wrote. Layout checks wait until the window is exposed, because widths
 * and offsets are settled by then. Two helpers supply numbered labels and wheel events for the
 * strip.
 */
#include "buttons/app_button.h"
#include "choice/app_choice_strip.h"
#include "choice/app_dropdown_button.h"
#include "choice/kestro_catalog_menu.h"
#include "controls/kestro_selector_control.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "panels/app_copy_field.h"
#include "identity/kestro_copy_button.h"
#include "text/app_marquee_text.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// Labels count from 1 while indexes count from 0, so index 2 shows "Day 3". A longer list begins
// with the labels of a shorter one, so growing a strip leaves its first labels as they were.
QStringList days(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("Day %1").arg(i + 1));
    return out;
}

// Sends a wheel event with a pixel delta to the strip's viewport; true when the strip took it.
bool wheel(AppChoiceStrip *strip, QPoint pixelDelta)
{
    const QPointF at(10, 10);
    // The angle delta is three times the pixel delta. A strip that moved by the raw angle would go
    // 120 for a turn of 40 pixels and miss the exact offsets expected below.
    QWheelEvent event(at, strip->viewport()->mapToGlobal(at), pixelDelta, pixelDelta * 3, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip->viewport(), &event);
    return event.isAccepted();
}

} // namespace

TEST(AppChoiceStrip, ChipsShowTheSelectionAndReportTheChoice)
{
    QWidget window;
    AppThemeContext::install(&window);
    auto *layout = new QVBoxLayout(&window);
    // Starts at -1, which is no chip's index, so a 2 seen later must come from the callback.
    int chosen = -1;
    auto *strip = new AppChoiceStrip(days(3), 1, [&](int i) { chosen = i; });
    layout->addWidget(strip);
    window.resize(800, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_EQ(strip->chips().size(), 3);
    EXPECT_EQ(strip->chips()[0]->variant(), AppButtonVariant::secondary);
    EXPECT_EQ(strip->chips()[1]->variant(), AppButtonVariant::primary);
    strip->chips()[2]->press();
    EXPECT_EQ(chosen, 2);
    strip->setSelectedIndex(2);
    EXPECT_EQ(strip->chips()[2]->variant(), AppButtonVariant::primary);
    EXPECT_EQ(strip->chips()[1]->variant(), AppButtonVariant::secondary);
    // 6 of space after each chip.
    EXPECT_EQ(strip->chips()[1]->x() - strip->chips()[0]->geometry().right() - 1, AppChoiceStrip::chipSpacing);

    // The chip list grows and keeps its first chips.
    AppButton *first = strip->chips()[0];
    // Comparing pointers shows that the first chip is the same widget as before, not a new one
    // with the same label.
    strip->setLabels(days(5));
    EXPECT_EQ(strip->chips().size(), 5);
    EXPECT_EQ(strip->chips()[0], first);
}

TEST(AppChoiceStrip, TheWheelMovesAnOverflowingStripByItsDeltaAndLeavesAFittingOneAlone)
{
    QWidget window;
    AppThemeContext::install(&window);
    auto *layout = new QVBoxLayout(&window);
    auto *page = new QScrollArea;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *fitting = new AppChoiceStrip(days(2), 0, [](int) {});
    auto *wide = new AppChoiceStrip(days(30), 0, [](int) {});
    column->addWidget(fitting);
    column->addWidget(wide);
    // Makes the page much taller than the 400 high window, so it has room to scroll. Without that
    // its scroll bar would stay put whatever the strip did with the wheel.
    column->addSpacing(2000);
    page->setWidget(content);
    // The content follows the width of the page, so the strips get the window's width: two chips
    // fit into it and thirty do not.
    page->setWidgetResizable(true);
    layout->addWidget(page);
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_FALSE(fitting->isOverflowing());
    EXPECT_FALSE(wheel(fitting, QPoint(0, -40))) << "a strip that fits leaves the wheel to the page";
    EXPECT_EQ(fitting->offset(), 0);

    ASSERT_TRUE(wide->isOverflowing());
    const int pageBefore = page->verticalScrollBar()->value();
    EXPECT_TRUE(wheel(wide, QPoint(0, -40)));
    EXPECT_EQ(wide->offset(), 40) << "exactly the wheel's delta";
    EXPECT_EQ(page->verticalScrollBar()->value(), pageBefore) << "the page does not scroll";
    // From 40 a turn of 100 back would lead to -60; the offset is held at 0, and the strip still
    // takes the event.
    EXPECT_TRUE(wheel(wide, QPoint(0, 100)));
    EXPECT_EQ(wide->offset(), 0) << "stops at the start";
    // A hundred turns of 400 ask for 40000 pixels, far beyond thirty short chips, so the end is
    // reached whatever width the font gives them.
    for (int i = 0; i < 100; ++i)
        wheel(wide, QPoint(0, -400));
    EXPECT_EQ(wide->offset(), wide->maxScrollExtent()) << "stops at the end";

    // Without a vertical delta the horizontal one counts; right to left turns it round.
    wide->horizontalScrollBar()->setValue(100);
    // Starting from 100, a horizontal delta of -30 adds 30.
    wheel(wide, QPoint(-30, 0));
    EXPECT_EQ(wide->offset(), 130);
    wide->setLayoutDirection(Qt::RightToLeft);
    // In the mirrored layout the same -30 is taken away instead: 130 becomes 100.
    wheel(wide, QPoint(-30, 0));
    EXPECT_EQ(wide->offset(), 100) << "the same swipe moves an Arabic strip the other way";
}

TEST(AppDropdownButton, ShowsTheClampedItemAndTakesItsWidthFromTheRoomItIsGiven)
{
    struct Case {
        int selected;
        const char *shown;
    };
    const QStringList items{QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("Monday")};
    // With three items the valid indexes are 0 to 2: 7 is held at 2, -2 at 0, and 1 passes
    // unchanged.
    for (const Case c : {Case{7, "Monday"}, Case{-2, "Today"}, Case{1, "Yesterday"}})
        EXPECT_EQ(AppDropdownButton::shownLabel(items, c.selected), QString::fromUtf8(c.shown)) << c.selected;

    QWidget window;
    AppThemeContext::install(&window);
    auto *column = new QVBoxLayout(&window);
    auto *row = new QHBoxLayout;
    // Index 7 is out of range on purpose: the menu checks below need a label and an index that
    // disagree.
    auto *inRow = new AppDropdownButton(items, 7, [](int) {});
    row->addWidget(inRow);
    row->addStretch(1);
    column->addLayout(row);
    auto *inColumn = new AppDropdownButton(items, 0, [](int) {});
    column->addWidget(inColumn);
    auto *empty = new AppDropdownButton({}, 0, [](int) {});
    column->addWidget(empty);
    column->addStretch(1);
    // Adds the layout's side margins to 500, so that the column itself is 500 wide whatever
    // margins the style uses.
    window.resize(500 + column->contentsMargins().left() + column->contentsMargins().right(), 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The same kind of button gets 180 in a row and 280 directly in the column, so the width
    // depends on where it is placed.
    EXPECT_EQ(inRow->width(), 180);
    EXPECT_EQ(inColumn->width(), 280);
    // With no items there is nothing to open: the button takes no room and has no menu.
    EXPECT_EQ(empty->size(), QSize(0, 0));
    EXPECT_EQ(empty->menu(), nullptr);
    EXPECT_EQ(inRow->menu()->options().label, QStringLiteral("Monday"));
    EXPECT_EQ(inRow->menu()->options().selected, 7) << "the menu gets the index as it is";
    EXPECT_EQ(inRow->menu()->options().fill, QColor::fromRgba(0xFF141824));
    EXPECT_EQ(inRow->menu()->toolTip(), QStringLiteral("Monday"));
}

TEST(KestroCatalogMenu, TypedOptionsReportTheirValue)
{
    enum class Sort { playlist, title, rating };
    Sort chosen = Sort::playlist;
    KestroCatalogMenu<Sort>::TypedOptions typed;
    typed.label = QStringLiteral("Title");
    typed.selected = Sort::title;
    typed.options = {{Sort::playlist, QStringLiteral("Playlist order")},
                     {Sort::title, QStringLiteral("Title")},
                     {Sort::rating, QStringLiteral("Rating")}};
    typed.onSelected = [&](const Sort &s) { chosen = s; };
    KestroCatalogMenu<Sort> menu(typed);
    // The typed value becomes a position in the option list: Sort::title is the second pair, so
    // index 1.
    EXPECT_EQ(menu.options().selected, 1);
    EXPECT_EQ(menu.options().optionLabels.size(), 3);
    // The way back: position 2 is looked up in the same list and the callback receives
    // Sort::rating, not the number.
    menu.choose(2);
    EXPECT_EQ(chosen, Sort::rating);
}

TEST(AppModalButton, VariantsAndPlaceInTheModal)
{
    struct Case {
        bool destructive, secondary;
        AppButtonVariant variant;
    };
    // When both flags are set, destructive wins over secondary.
    for (const Case c : {Case{false, false, AppButtonVariant::primary}, Case{false, true, AppButtonVariant::secondary},
                         Case{true, false, AppButtonVariant::destructive}, Case{true, true, AppButtonVariant::destructive}})
        EXPECT_EQ(AppModalButton::variantFor(c.destructive, c.secondary), c.variant);

    auto *save = new AppModalButton(QStringLiteral("Save"), [] {});
    auto *cancel = new AppModalButton(QStringLiteral("Cancel"), [] {}, {}, false, true);
    auto *disabled = new AppModalButton(QStringLiteral("Delete"), {}, {}, true);
    EXPECT_TRUE(disabled->state().disabled) << "no action: disabled";
    EXPECT_NE(save->labelText(), nullptr) << "the label scrolls, it is not squeezed";
    // Cancel, the one marked secondary, moves to the front; the other two keep the order they were
    // given in.
    const QList<QWidget *> ordered = AppModal::orderedActions({save, disabled, cancel});
    EXPECT_EQ(ordered, (QList<QWidget *>{cancel, save, disabled}));
    // The buttons have no parent, so the test deletes them. The reordered list holds the same
    // three pointers.
    qDeleteAll(ordered);
}

TEST(AppCopyField, RouterIconForADeviceIdentifierAndCopyOnlyWhenEnabled)
{
    // The icon is chosen from the value alone: pairs split by colons give the router, plain digits
    // the key.
    EXPECT_EQ(AppCopyField::iconFor(QStringLiteral("00:1A:2B:3C:4D:5E")), KestroIcons::router);
    EXPECT_EQ(AppCopyField::iconFor(QStringLiteral("483920")), KestroIcons::key);
    AppCopyField on(QStringLiteral("MAC Address"), QStringLiteral("00:1A:2B:3C:4D:5E"), true);
    AppCopyField off(QStringLiteral("Device Key"), QStringLiteral("483920"), false);
    ASSERT_NE(on.copyButton(), nullptr);
    ASSERT_NE(off.copyButton(), nullptr);
    // Both fields have a copy button; when copying is off it merely has no press action.
    EXPECT_TRUE(on.copyButton()->hasPressAction());
    EXPECT_FALSE(off.copyButton()->hasPressAction());
}
