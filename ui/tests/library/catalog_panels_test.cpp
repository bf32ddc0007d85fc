/*
 * Checks the geometry, texts and sort menu of the catalog heading, results panel and category
 * sidebar by showing them in a real window. Window sets theme, locale and direction first, then
 * show() adds the widget under test, sizes the window and waits for exposure, after which
 * positions can be read. Its 16-pixel margins make a child 32 pixels narrower and lower than the
 * size passed to show(), which the expected numbers build on. The results panel is tried wide,
 * narrow, compact and mirrored, and some cases also save screenshots.
 */
#include "library/catalog_panels.h"

#include "controls/kestro_pressable.h"
#include "controls/kestro_selector_control.h"
#include "core/theme/app_theme_context.h"
#include "testing/screenshots.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

struct Window {
    QWidget window;
    explicit Window(QLocale locale = QLocale(QLocale::English))
    {
        AppThemeContext::install(&window);
        window.setLocale(locale);
        // The widget's locale does not mirror its layout, so right-to-left has to be set
        // separately.
        if (locale.language() == QLocale::Arabic)
            window.setLayoutDirection(Qt::RightToLeft);
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(16, 16, 16, 16);
    }
    void show(QWidget *child, QSize size)
    {
        // Adding the child to the layout makes the window its parent, so tests create widgets with
        // new and do not delete them.
        window.layout()->addWidget(child);
        window.resize(size);
        window.show();
        // Layout geometry is settled only once the window is shown, so measurements belong after
        // this wait. A failure here is recorded but does not stop the test.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

QWidget *placeholder()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("results"));
    return content;
}

} // namespace

TEST(CatalogHeading, BadgeShowsTheGroupedCount)
{
    Window w;
    auto *heading = new CatalogHeading(new KestroLabel(QStringLiteral("Movies")), 1234567);
    w.show(heading, {300, 80});
    EXPECT_EQ(heading->countText(), QStringLiteral("1,234,567"));
    EXPECT_EQ(heading->badge()->objectName(), QStringLiteral("catalog-count"));
    // QRect::right() is x + width - 1, hence the + 1 before the 8-pixel gap. A title at x 0 with
    // width 50 has right() 49, which puts the badge at 58.
    EXPECT_EQ(heading->badge()->x(), heading->title()->geometry().right() + 1 + 8);
    heading->setCount(42);
    EXPECT_EQ(heading->countText(), QStringLiteral("42"));
}

TEST(CatalogResultsPanel, WideHeaderKeepsMenusAtTheEndOfTheHeadingRow)
{
    Window w;
    std::optional<CatalogSort> chosen;
    // The callback writes to chosen by reference, so chosen must live as long as the menu can
    // report a choice.
    auto *panel = new CatalogResultsPanel({QStringLiteral("Action movies"), 12345, CatalogSort::rating,
                                           [&](CatalogSort sort) { chosen = sort; }, placeholder(), false,
                                           new QWidget});
    w.show(panel, {900, 500});
    EXPECT_FALSE(panel->isNarrow());
    EXPECT_EQ(panel->titleLabel()->maxLines(), 1);
    EXPECT_EQ(panel->sortSlot()->width(), 180);
    EXPECT_EQ(panel->leadingSlot()->width(), 180);
    // The 48-pixel menu is centred on the heading's height: a 60-pixel heading would place it 6
    // pixels below the heading's top.
    EXPECT_EQ(panel->sortSlot()->y(), panel->headingSlot()->y() + (panel->headingSlot()->height() - 48) / 2);
    // The menu ends 12 pixels inside the panel. With the panel at 900 - 32 = 868 wide, right() is
    // 855 and the 180-pixel slot starts at 676.
    EXPECT_EQ(panel->sortSlot()->geometry().right(), panel->width() - 1 - 12);
    // A 10-pixel gap separates the two slots: with the sort slot at 676, the leading slot's
    // right() is 665.
    EXPECT_EQ(panel->leadingSlot()->geometry().right() + 1 + 10, panel->sortSlot()->x());
    EXPECT_EQ(panel->heading()->countText(), QStringLiteral("12,345"));
    EXPECT_EQ(panel->sortMenu()->face()->labelText()->text(), QStringLiteral("Rating"));
    EXPECT_GT(panel->content()->y(), panel->sortSlot()->geometry().bottom());
    kestro::testing::saveScreenshot(&w.window, QStringLiteral("catalog_results_panel_en"));

    // Choosing in the menu reports the value; the panel shows what its owner passes back.
    panel->sortMenu()->openMenu();
    QWidget *popup = panel->sortMenu()->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->width(), 180);
    // Popup geometry is in screen coordinates, so the slot's origin is mapped to global first; the
    // popup opens 4 pixels below the 48-pixel slot.
    EXPECT_EQ(popup->geometry().top(), panel->sortSlot()->mapToGlobal(QPoint(0, 0)).y() + 48 + 4);
    kestro::testing::saveScreenshot(popup, QStringLiteral("catalog_sort_menu_en"));
    panel->sortMenu()->choose(3);
    EXPECT_EQ(chosen, CatalogSort::year);
    // Choosing also closes the menu, after which popup() returns null.
    EXPECT_EQ(panel->sortMenu()->popup(), nullptr);
}

TEST(CatalogResultsPanel, NarrowHeaderWrapsTheHeadingAboveTheMenus)
{
    Window w;
    auto *panel = new CatalogResultsPanel({QStringLiteral("A long category title that needs more than one line"), 7,
                                           CatalogSort::title, {}, placeholder(), false, nullptr});
    // Inner width 276: below 120 + 190.
    w.show(panel, {332, 400});
    EXPECT_TRUE(panel->isNarrow());
    EXPECT_EQ(panel->titleLabel()->maxLines(), 0);
    EXPECT_EQ(panel->headingSlot()->width(), panel->width() - 24);
    // The menu goes below the heading, however many lines the title takes, so the check sets a
    // minimum gap of 10 instead of an exact position.
    EXPECT_GE(panel->sortSlot()->y(), panel->headingSlot()->geometry().bottom() + 1 + 10);
    EXPECT_EQ(panel->sortSlot()->geometry().right(), panel->width() - 1 - 12);
    EXPECT_EQ(panel->heading()->countText(), QStringLiteral("7"));
}

TEST(CatalogResultsPanel, CompactMenuShowsOnlyItsIcon)
{
    Window w;
    auto *panel = new CatalogResultsPanel({QStringLiteral("Series"), std::nullopt, CatalogSort::year, {}, placeholder(),
                                           true, nullptr});
    w.show(panel, {600, 300});
    EXPECT_EQ(panel->sortSlot()->width(), 100);
    EXPECT_TRUE(panel->sortMenu()->face()->labelText()->text().isEmpty());
    EXPECT_EQ(panel->sortMenu()->toolTip(), QString());
    // A title is passed, yet the panel has no heading, and the menu sits flush with the top and
    // right edges without the 12-pixel inset.
    EXPECT_EQ(panel->heading(), nullptr);
    EXPECT_EQ(panel->sortSlot()->y(), 0);
    EXPECT_EQ(panel->sortSlot()->geometry().right(), panel->width() - 1);
}

TEST(CatalogResultsPanel, ArabicLabelsAndMirroredHeader)
{
    Window w(QLocale(QLocale::Arabic));
    auto *panel = new CatalogResultsPanel({QStringLiteral("أفلام"), 12345, CatalogSort::playlist, {}, placeholder(),
                                           false, nullptr});
    w.show(panel, {900, 500});
    EXPECT_EQ(panel->sortMenu()->face()->labelText()->text(), QStringLiteral("ترتيب القائمة"));
    // The 12-pixel inset that lies on the right in English is on the left here, so the slot's x
    // equals the inset.
    EXPECT_EQ(panel->sortSlot()->x(), 12);
    kestro::testing::saveScreenshot(&w.window, QStringLiteral("catalog_results_panel_ar"));
    panel->sortMenu()->openMenu();
    ASSERT_NE(panel->sortMenu()->popup(), nullptr);
    kestro::testing::saveScreenshot(panel->sortMenu()->popup(), QStringLiteral("catalog_sort_menu_ar"));
    panel->sortMenu()->closeMenu();
}

TEST(CategorySidebarPanel, InsetAndGapFollowCompactness)
{
    for (const bool compact : {false, true}) {
        // A new window for each pass destroys the previous panel with its children, so the two
        // layouts cannot affect each other.
        Window w;
        auto *search = new QWidget;
        // The fixed height makes the list's start predictable from the inset alone.
        search->setFixedHeight(40);
        auto *list = new QWidget;
        auto *panel = new CategorySidebarPanel({search, list, QColor(0x14, 0x18, 0x24), QColor(0x26, 0x2B, 0x3E), compact});
        w.show(panel, {300, 500});
        // The same inset serves as outer margin and as gap between search and list. Compact, in a
        // 268 by 468 panel, gives a search box 252 wide at (8, 8), a list from y 56 and a list
        // bottom of 459; otherwise the list starts at 64 and ends at 455.
        const int inset = compact ? 8 : 12;
        EXPECT_EQ(search->geometry(), QRect(inset, inset, panel->width() - 2 * inset, 40));
        EXPECT_EQ(list->y(), inset + 40 + inset);
        EXPECT_EQ(list->geometry().bottom(), panel->height() - 1 - inset);
    }
}
