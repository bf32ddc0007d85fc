/*
 * Drives the category picker from the button that opens it to the choice it reports, and checks
 * the favourite button's tooltips and sizes. The filter, start row and row height are tested first
 * as static functions on plain lists, without a window. The other picker tests build a
 * PickerWindow, open the sheet through its button and read the rows of the sheet's list. Rows are
 * built only near the viewport, so a row has to be in reach before it can be inspected.
 */
#include "category/category_list_item.h"
#include "choice/app_selection_list.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_category.h"
#include "widgets/category_selector_button.h"
#include "widgets/favorite_icon_button.h"
#include "fields/app_search_field.h"
#include "fields/kestro_text_controller.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "testing/await.h"
#include "testing/screenshots.h"
#include "testing/window_helpers.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

// Stands in for the translated labels when the filter is tested without a window. Renaming just
// "For You" is enough to show that the query is matched against the label and not the raw name.
QString english(const QString &name)
{
    return name == QStringLiteral("For You") ? QStringLiteral("Favorites") : name;
}

// A window with a navigator whose first page holds a category selector button.
struct PickerWindow {
    Navigator navigator;
    CategorySelectorButton *button = nullptr;
    QStringList chosen;
    // Stays at -1 until a choice is reported, so a callback that never ran cannot pass for a real
    // depth.
    int depthWhenChosen = -1;

    // The options are taken by value because onSelected is replaced here; a callback set by the
    // test would be lost.
    PickerWindow(CategoryPickerOptions options, AppLanguage language = AppLanguage::en, QSize size = {1280, 800})
    {
        AppThemeContext::install(&navigator);
        AppLocalizationScope::install(&navigator, language);
        navigator.resize(size);
        // The callback holds this pointer, so the PickerWindow must not be copied or moved while
        // its button is alive. The depth is read inside the callback, since a later reading could
        // not tell which came first, the closing or the report.
        options.onSelected = [this](const QString &name) {
            chosen.append(name);
            depthWhenChosen = navigator.depth();
        };
        // The route builder copies the options, so onSelected has to be set before this line or
        // the button would report nowhere.
        navigator.push(PageRoute::create([this, options] {
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            button = new CategorySelectorButton(options);
            column->addWidget(button);
            column->addStretch(1);
            return page;
        }));
        navigator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }

    // Opens the picker as a press would and waits for the sheet to appear under the navigator. The
    // result is null if none turned up, which is why the tests assert it before use.
    CategoryPickerSheet *open()
    {
        button->showPicker();
        CategoryPickerSheet *sheet = nullptr;
        waitUntil([&] { return (sheet = navigator.findChild<CategoryPickerSheet *>()) != nullptr; });
        // Lets queued events run before a test reads heights, offsets or rows.
        QCoreApplication::processEvents();
        return sheet;
    }
};

QStringList sampleCategories()
{
    // Tests address rows by position here: 1 is "For You", 2 "News", 4 "eSports" and 5 "Kids". A
    // new entry belongs at the end, or those numbers have to change too.
    return {QStringLiteral("All Channels"), QStringLiteral("For You"), QStringLiteral("News"),
            QStringLiteral("Movies HD"), QStringLiteral("eSports"), QStringLiteral("Kids")};
}

} // namespace

TEST(CategoryPicker, TheQueryMatchesLabelsAnywhereIgnoringCaseAndKeepsEveryDiscoveryList)
{
    const QStringList library{QStringLiteral("@discovery/top_rated"), QStringLiteral("@discovery/trending"),
                              QStringLiteral("Action"), QStringLiteral("eSports"), QStringLiteral("For You")};
    struct Case {
        QString query;
        QStringList shown;
    };
    // A query of blanks counts as empty, and " ACT " is trimmed and compared without case, so it
    // finds "Action". "spo" matches in the middle of "eSports", and "fav" finds "For You" only
    // through its label "Favorites". Discovery lists stay even for "zzz", which matches nothing.
    const Case cases[] = {
        {QString(), library},
        {QStringLiteral("   "), library},
        {QStringLiteral("spo"), {QStringLiteral("@discovery/top_rated"), QStringLiteral("@discovery/trending"), QStringLiteral("eSports")}},
        {QStringLiteral(" ACT "), {QStringLiteral("@discovery/top_rated"), QStringLiteral("@discovery/trending"), QStringLiteral("Action")}},
        {QStringLiteral("fav"), {QStringLiteral("@discovery/top_rated"), QStringLiteral("@discovery/trending"), QStringLiteral("For You")}},
        {QStringLiteral("zzz"), {QStringLiteral("@discovery/top_rated"), QStringLiteral("@discovery/trending")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CategoryPickerSheet::shownCategories(library, c.query, english), c.shown) << c.query.toStdString();
}

TEST(CategoryPicker, StartRowAndRowHeight)
{
    const QStringList plain = sampleCategories();
    EXPECT_EQ(CategoryPickerSheet::startRow(plain, plain, QStringLiteral("eSports")), 4) << "the fifth category";
    // The row is counted in the filtered list, not the full one: "eSports" is fifth of all
    // categories but first among those shown.
    EXPECT_EQ(CategoryPickerSheet::startRow(plain, {QStringLiteral("eSports")}, QStringLiteral("eSports")), 0);
    // A selected category that the query has filtered out gives -1.
    EXPECT_EQ(CategoryPickerSheet::startRow(plain, {QStringLiteral("News")}, QStringLiteral("eSports")), -1);
    const QStringList library{QStringLiteral("Action"), QStringLiteral("@discovery/suggested"), QStringLiteral("Drama")};
    // "Drama" stands at index 2, but one discovery entry anywhere in the list is enough to make
    // the picker start at the top.
    EXPECT_EQ(CategoryPickerSheet::startRow(library, library, QStringLiteral("Drama")), 0) << "with discovery lists";
    EXPECT_EQ(CategoryPickerSheet::rowHeight(1.0), 60);
    // The height does not grow in proportion to the text scale: 60 * 1.2 would be 72.
    EXPECT_EQ(CategoryPickerSheet::rowHeight(1.2), 64);
}

TEST(CategoryPicker, OpensOnTheCurrentRowShowsCountsAndClosesBeforeTheChoiceIsReported)
{
    CategoryPickerOptions options;
    options.caption = QStringLiteral("Live TV Categories");
    options.categories = sampleCategories();
    options.counts = {{QStringLiteral("All Channels"), 120}, {QStringLiteral("News"), 12}};
    options.selectedCategory = QStringLiteral("eSports");
    options.icons = {{QStringLiteral("Kids"), KestroIcons::tv}};
    PickerWindow window(options);
    EXPECT_EQ(window.button->labelText()->text(), QStringLiteral("eSports"));
    EXPECT_EQ(window.button->captionText()->text(), QStringLiteral("Live TV Categories"));

    CategoryPickerSheet *sheet = window.open();
    ASSERT_NE(sheet, nullptr);
    // 0.62 * 800 is 496; adding 0.5 before the cast rounds to the nearest pixel instead of
    // cutting.
    EXPECT_EQ(sheet->height(), static_cast<int>(0.62 * 800 + 0.5));
    EXPECT_EQ(sheet->searchField()->hintText()->text(), QStringLiteral("Search live tv categories"));
    AppSelectionList *list = sheet->list();
    // "eSports" is row 4, so its top lies at 4 * 60 = 240. A short list may not scroll that far,
    // hence the limit at the scroll bar's maximum.
    EXPECT_EQ(list->offset(), std::min(4 * 60, list->verticalScrollBar()->maximum()));
    auto *news = qobject_cast<CategoryListItem *>(list->rowAt(2));
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->options().count, 12);
    auto *forYou = qobject_cast<CategoryListItem *>(list->rowAt(1));
    EXPECT_EQ(forYou->options().label, QStringLiteral("Favorites"));
    EXPECT_EQ(forYou->options().count, 0) << "missing from the counts: 0";
    EXPECT_EQ(forYou->options().icon, KestroIcons::favorite);
    EXPECT_EQ(qobject_cast<CategoryListItem *>(list->rowAt(5))->options().icon, KestroIcons::tv) << "given icon";
    EXPECT_TRUE(qobject_cast<CategoryListItem *>(list->rowAt(4))->isSelected());

    // Typing filters and opens a new list; the clear action empties the query.
    QTest::keyClicks(sheet->searchField()->input(), QStringLiteral("NEW"));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->shown(), QStringList{QStringLiteral("News")});
    // Filtering replaces the list object, so the old pointer must not be used for the filtered
    // rows; they are fetched through sheet->list() again.
    ASSERT_NE(sheet->list(), list);

    auto *row = qobject_cast<CategoryListItem *>(sheet->list()->rowAt(0));
    ASSERT_NE(row, nullptr);
    row->activate();
    EXPECT_EQ(window.chosen, QStringList{QStringLiteral("News")});
    // Depth 1 means only the first page was left when the callback ran.
    EXPECT_EQ(window.depthWhenChosen, 1) << "the picker was closed before the choice was handed on";
}

TEST(CategoryPicker, ADiscoveryListHasNoCountAndItsOwnAccent)
{
    CategoryPickerOptions options;
    options.caption = QStringLiteral("Movies Categories");
    options.categories = {QStringLiteral("@discovery/top_rated"), QStringLiteral("@discovery/trending"),
                          QStringLiteral("Action")};
    options.selectedCategory = QStringLiteral("Action");
    PickerWindow window(options, AppLanguage::fr);
    CategoryPickerSheet *sheet = window.open();
    ASSERT_NE(sheet, nullptr);
    // "Action" is selected at row 2, yet the list is not scrolled to it.
    EXPECT_EQ(sheet->list()->offset(), 0) << "discovery lists: the first row";
    auto *top = qobject_cast<CategoryListItem *>(sheet->list()->rowAt(0));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->options().label, QStringLiteral("Les mieux notés"));
    // The optional is empty here, unlike the 0 an ordinary category gets when the counts lack it.
    EXPECT_FALSE(top->options().count.has_value());
    EXPECT_EQ(top->options().accentColor, QColor::fromRgba(0xFFFFB74D));
    EXPECT_EQ(top->options().icon, KestroIcons::flame);
    // The caption is lowercased and put into the translated hint; it is not translated itself.
    EXPECT_EQ(sheet->searchField()->hintText()->text(), QStringLiteral("Rechercher movies categories"));
}

TEST(CategoryPicker, ThreeThousandCategoriesStayCheapAndScreenshots)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        CategoryPickerOptions options;
        options.caption = language == AppLanguage::ar ? QStringLiteral("تصنيفات البث المباشر")
                                                      : QStringLiteral("Live TV Categories");
        options.categories = {QStringLiteral("All Channels"), QStringLiteral("Favorites"),
                              QStringLiteral("Recently Watched")};
        for (int i = 1; i <= 3000; ++i) {
            const QString name = language == AppLanguage::ar ? QStringLiteral("قناة رياضية %1").arg(i)
                                                             : QStringLiteral("Group %1 Sports and Entertainment").arg(i);
            options.categories.append(name);
            options.counts.insert(name, i * 7 % 500);
        }
        // Three fixed names come first, so group i sits at index i + 2 and index 1503 is group
        // 1501.
        options.selectedCategory = options.categories.at(1503);
        PickerWindow window(options, language, {1280, 720});
        CategoryPickerSheet *sheet = window.open();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->list()->offset(), 1503 * 60);
        // A 720 pixel window has room for at most 12 rows of 60, so 20 leaves some slack for rows
        // built just outside the viewport.
        EXPECT_LE(sheet->list()->builtRows().size(), 20) << "only the rows near the viewport exist";
        saveScreenshot(steadyPicture(&window.navigator), language == AppLanguage::ar ? QStringLiteral("category-picker-3000-ar-1280x720")
                                                                : QStringLiteral("category-picker-3000-en-1280x720"));
    }
}

TEST(FavoriteIconButton, SizesAndTooltips)
{
    struct Case {
        AppLanguage language;
        bool favorite;
        const char *tooltip;
    };
    const Case cases[] = {
        {AppLanguage::en, true, "Remove favorite"},     {AppLanguage::en, false, "Add favorite"},
        {AppLanguage::fr, true, "Retirer des favoris"}, {AppLanguage::fr, false, "Ajouter aux favoris"},
        {AppLanguage::es, true, "Quitar favorito"},     {AppLanguage::es, false, "Agregar favorito"},
        {AppLanguage::ar, true, "إزالة من المفضلة"},    {AppLanguage::ar, false, "إضافة إلى المفضلة"},
    };
    for (const Case &c : cases) {
        QWidget window;
        AppLocalizationScope::install(&window, c.language);
        // The window owns this button and deletes it at the end of each round. The scope is
        // installed beforehand so that the constructor can already pick the right language.
        auto *button = new FavoriteIconButton(false, c.favorite, [] {}, &window);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tooltip));
    }
    QWidget window;
    AppLocalizationScope::install(&window, AppLanguage::en);
    // These buttons live on the stack yet have a parent. Declared after the window, they are
    // destroyed first and detach themselves; in the opposite order the window would delete them as
    // its children.
    FavoriteIconButton compact(true, false, [] {}, &window);
    FavoriteIconButton normal(false, false, [] {}, &window);
    EXPECT_EQ(compact.sizeHint(), QSize(36, 36));
    EXPECT_EQ(normal.sizeHint(), QSize(44, 44));
    normal.setFavorite(true);
    EXPECT_EQ(normal.toolTip(), QStringLiteral("Remove favorite"));
}
