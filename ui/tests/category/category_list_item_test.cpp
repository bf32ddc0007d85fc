/*
 * Checks the category row's colours, text weights, count and tap handling against the tokens of
 * the installed theme, and the drawn order of names in a right-to-left window. The accent rule is
 * tested as a plain function call; the other tests put rows into a window's layout after
 * AppThemeContext::install. Expected colours are read back from that context, so they follow the
 * theme instead of repeating literals. The name order is judged by comparing rendered pictures,
 * since the label's string differs from the name by its direction marks.
 */
#include "category/category_list_item.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icon_view.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QAccessible>
#include <QTest>
#include <QImage>
#include <QPainter>
#include <QTextOption>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestro;

TEST(CategoryListItem, AccentIsTheGivenColourDarkenedOnALightSchemeOrTheThemeAccent)
{
    const QColor theme = QColor::fromRgba(0xFF6D4AFF);
    const QColor custom = QColor::fromRgba(0xFF60CCEC);
    EXPECT_EQ(CategoryListItem::accentFor(std::nullopt, theme, true), theme);
    EXPECT_EQ(CategoryListItem::accentFor(std::nullopt, theme, false), theme);
    EXPECT_EQ(CategoryListItem::accentFor(custom, theme, true), custom);
    EXPECT_EQ(CategoryListItem::accentFor(custom, theme, false), lerpColor(custom, Qt::black, 0.55));
}

TEST(CategoryListItem, SelectedRowTintAndLabelStyleAndCount)
{
    QWidget window;
    AppThemeContext::install(&window);
    auto *layout = new QVBoxLayout(&window);
    int taps = 0;
    // The values go in by position: name, count, icon, colour, selected, tap callback and a last
    // flag that no check here depends on. This row leaves icon and colour empty to reach the
    // fallbacks; the next one leaves out the count.
    auto *selected = new CategoryListItem({QStringLiteral("Sports"), 42, {}, std::nullopt, true, [&] { ++taps; }, false});
    auto *plain = new CategoryListItem({QStringLiteral("News"), std::nullopt, KestroIcons::tv, QColor::fromRgba(0xFFFFB74D),
                                        false, [] {}, true});
    layout->addWidget(selected);
    layout->addWidget(plain);
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const AppThemeTokens tokens = AppThemeContext::appTokens(&window);

    EXPECT_EQ(selected->rowFill(), withOpacity(tokens.accent, 0.16));
    EXPECT_EQ(selected->indicatorColor(), tokens.accent);
    // Without a colour of its own the icon takes the primary text colour, while the indicator
    // above takes the theme accent, so the two fallbacks differ.
    EXPECT_EQ(selected->iconColor(), tokens.textPrimary);
    EXPECT_EQ(selected->iconView()->icon(), KestroIcons::folderOutlined) << "no icon: the folder";
    EXPECT_EQ(selected->labelText()->resolvedStyle().weight, 700);
    // Has to stop the test on null, because the next line dereferences the pointer.
    ASSERT_NE(selected->countText(), nullptr);
    EXPECT_EQ(selected->countText()->text(), QStringLiteral("42"));
    EXPECT_GE(selected->child()->height(), CategoryListItem::minimumHeight);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(selected)->state().selected);

    EXPECT_EQ(plain->rowFill(), QColor(Qt::transparent));
    EXPECT_EQ(plain->indicatorColor(), tokens.outline);
    // The given colour must arrive unchanged here; the 0.55 mix towards black from the first test
    // would fail this.
    EXPECT_EQ(plain->iconColor(), QColor::fromRgba(0xFFFFB74D));
    EXPECT_EQ(plain->labelText()->resolvedStyle().weight, 500);
    EXPECT_EQ(plain->labelText()->resolvedStyle().color, tokens.textMuted);
    // A row without a count has no count label at all, not an empty one, so callers must check for
    // null.
    EXPECT_EQ(plain->countText(), nullptr);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(plain)->state().selected);

    QTest::mouseClick(selected, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
}

// A provider's category name keeps the order it is written in under a right-to-left window: the label
// laid out in the window's direction, as it draws it, gives the very picture of the name written left
// to right ("+" after "18", not before "ADULTS").
TEST(CategoryListItem, AProvidersNameKeepsItsOwnOrderInARightToLeftWindow)
{
    QWidget window;
    AppThemeContext::install(&window);
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    // Both pictures have the same size, font and colours, so they can differ only through the text
    // and its direction.
    const auto drawn = [](const QString &text, const QFont &font, Qt::LayoutDirection direction) {
        QImage image(600, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(direction);
        // Without AlignAbsolute, Qt mirrors AlignLeft for right-to-left text, and the pictures
        // would differ by position even when the order matches.
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter); // the same place in both
        painter.drawText(QRectF(image.rect()), text, option);
        return image;
    };
    for (const QString &name : {QStringLiteral("ADULTS | 18+"), QStringLiteral("(UK) Sport")}) {
        SCOPED_TRACE(name.toStdString());
        auto *item = new CategoryListItem({name, 3, {}, std::nullopt, false, [] {}, false});
        // Joining the layout makes the row a child of the window, from which it inherits the
        // right-to-left direction.
        layout->addWidget(item);
        // The label's font without its letter spacing, which the zero-width marks would take too.
        QFont font = item->labelText()->resolvedStyle().font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        EXPECT_TRUE(drawn(item->labelText()->text(), font, Qt::RightToLeft) == drawn(name, font, Qt::LeftToRight));
        // Proves that the name is sensitive to direction. A name of letters only, such as
        // "Sports", would look alike both ways and fail here, so names added to the loop need a
        // sign like "+" or "(" at an edge.
        EXPECT_FALSE(drawn(name, font, Qt::RightToLeft) == drawn(name, font, Qt::LeftToRight)) << "the check itself";
        // Assistive tools get the name as given, without the marks that the label's text carries.
        EXPECT_EQ(item->accessibleName(), name);
    }
}
