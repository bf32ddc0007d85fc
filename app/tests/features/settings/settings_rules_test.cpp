// The arithmetic and list rules of the Settings tab: the card grid, PIN validation, the category lists,
// the subtitle opacity maths and the hidden-category list height.
#include "features/settings/presentation/settings_rules.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using namespace settings_rules;

TEST(SettingsGrid, ColumnsAndCellHeights)
{
    struct Case {
        double width;
        bool compact;
        double textScale;
        int columns;
    };
    const Case cases[] = {
        {960, false, 1.0, 3},  // floor(960 / 260)
        {960, false, 1.5, 2},  // floor(960 / 390)
        {250, true, 1.0, 2},   // floor(250 / 146) = 1, raised to 2
        {3000, false, 1.0, 4}, // at most 4
        {200, false, 1.0, 1},  // at least 1 on wide windows
        {960, false, 2.0, 2},  // the text scale stops at 1.5
        {960, false, 0.7, 3},  // and starts at 1.0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << (c.compact ? " compact " : " ") << c.textScale);
        EXPECT_EQ(gridColumns(c.width, c.compact, c.textScale), c.columns);
    }
    EXPECT_DOUBLE_EQ(gridCellHeight(false, 1.0), 124);
    EXPECT_DOUBLE_EQ(gridCellHeight(true, 1.0), 106);
    EXPECT_DOUBLE_EQ(gridCellHeight(false, 1.5), 148);
    EXPECT_DOUBLE_EQ(gridSpacing(true), 8);
    EXPECT_DOUBLE_EQ(gridSpacing(false), 12);
    EXPECT_EQ(scalePercentText(1.0), QStringLiteral("100%"));
    EXPECT_EQ(scalePercentText(0.95), QStringLiteral("95%"));
    EXPECT_EQ(scalePercentText(0.7), QStringLiteral("70%"));
}

TEST(ParentalPinRules, ValidationAndMatch)
{
    struct Case {
        const char *pin;
        bool valid;
    };
    const Case cases[] = {
        {"1234", true},    {"123456", true}, {" 1234 ", true}, {"123", false},  {"1234567", false},
        {"12a4", false},   {"", false},      {"    ", false},  {"12 34", false}, {"١٢٣٤", false}, // Arabic-Indic digits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pin);
        EXPECT_EQ(isValidPin(QString::fromUtf8(c.pin)), c.valid);
    }
    EXPECT_TRUE(acceptsNewPin(QStringLiteral("4321"), QStringLiteral(" 4321")));
    EXPECT_FALSE(acceptsNewPin(QStringLiteral("4321"), QStringLiteral("4322")));
    EXPECT_FALSE(acceptsNewPin(QStringLiteral("432"), QStringLiteral("432")));
}

TEST(HiddenCategoryRules, ListAndBoxHeight)
{
    const QStringList values{QStringLiteral("news"), QStringLiteral("Sport"), QStringLiteral(" Sport "),
                             QStringLiteral(""),     QStringLiteral("   "),  QStringLiteral("News"),
                             QStringLiteral("Sport"), QStringLiteral("Éire")};
    // Distinct, blank ones dropped, spaces kept, code-unit order (upper case before lower case).
    EXPECT_EQ(categoryList(values), (QStringList{QStringLiteral(" Sport "), QStringLiteral("News"), QStringLiteral("Sport"),
                                                 QStringLiteral("news"), QStringLiteral("Éire")}));
    EXPECT_TRUE(categoryList({}).isEmpty());
    EXPECT_DOUBLE_EQ(hiddenListHeight(500), 210);
    EXPECT_DOUBLE_EQ(hiddenListHeight(300), 160);
    EXPECT_DOUBLE_EQ(hiddenListHeight(1000), 360);
}

TEST(SubtitleColorRules, OpacityMaths)
{
    struct Case {
        int percent;
        int alpha;
    };
    const Case cases[] = {{50, 128}, {90, 230}, {100, 255}, {0, 0}, {1, 3}, {10, 26}, {-5, 0}, {120, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(alphaByteForPercent(c.percent), c.alpha);
    }
    // 128 / 2.55 = 50.2: the slider reads 50 again.
    EXPECT_NEAR(alphaPercent(0x80000000u), 50.196, 0.001);
    EXPECT_DOUBLE_EQ(alphaPercent(0xFFFFFFFFu), 100);
    // The opacity keeps the colour; a picked background keeps the current alpha byte.
    EXPECT_EQ(withAlphaPercent(0xFF123456u, 50), 0x80123456u);
    EXPECT_EQ(withAlphaOf(0xFFFF0000u, 0x80123456u), 0x80FF0000u);
    EXPECT_DOUBLE_EQ(previewFontSize(68, false), 68);
    EXPECT_DOUBLE_EQ(previewFontSize(68, true), 42);
    EXPECT_DOUBLE_EQ(previewFontSize(4, false), 9);
}

} // namespace
} // namespace kestro
