#include "category/category_list_item.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icon_view.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"

#include <QAccessible>
#include <QTest>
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
    EXPECT_EQ(selected->iconColor(), tokens.textPrimary);
    EXPECT_EQ(selected->iconView()->icon(), KestroIcons::folderOutlined) << "no icon: the folder";
    EXPECT_EQ(selected->labelText()->resolvedStyle().weight, 700);
    ASSERT_NE(selected->countText(), nullptr);
    EXPECT_EQ(selected->countText()->text(), QStringLiteral("42"));
    EXPECT_GE(selected->child()->height(), CategoryListItem::minimumHeight);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(selected)->state().selected);

    EXPECT_EQ(plain->rowFill(), QColor(Qt::transparent));
    EXPECT_EQ(plain->indicatorColor(), tokens.outline);
    EXPECT_EQ(plain->iconColor(), QColor::fromRgba(0xFFFFB74D));
    EXPECT_EQ(plain->labelText()->resolvedStyle().weight, 500);
    EXPECT_EQ(plain->labelText()->resolvedStyle().color, tokens.textMuted);
    EXPECT_EQ(plain->countText(), nullptr);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(plain)->state().selected);

    QTest::mouseClick(selected, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
}
