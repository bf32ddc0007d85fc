/*
 * Pins the numbers that the size rules derive from a width and height, probing both sides of the
 * cut-offs so that a shifted limit fails. The first three tests work on bare sizes; the last goes
 * through real widgets to show that the window is measured, not the child passed in.
 */
#include "core/theme/app_layout.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace kestro {
namespace {

TEST(AppLayout, Breakpoints)
{
    // Width and height both count: 599 wide is compact and 600 is not, yet 1000x500 is compact as
    // well. The sidebar fits 0.22 × width held between 136 and 260, so 600 gives 132 and is raised
    // to 136. Compact landscape rows fit 0.26 × width up to 280 instead: 1200 gives 312 and is
    // cut.
    const struct {
        double w, h;
        bool compact;
        double gap, gutter;
        bool side, ultrawide;
        double sidebar;
    } cases[] = {
        {599, 900, true, 6, 8, false, false, 136},
        {600, 900, false, 14, 20, false, false, 136},
        {601, 900, false, 14, 20, false, false, 136},
        {699, 900, false, 14, 20, false, false, 0.22 * 699},
        {700, 900, false, 14, 20, true, false, 154},
        {1439, 900, false, 14, 20, true, false, 260},
        {1440, 900, false, 14, 32, true, false, 260},
        {1000, 500, true, 6, 8, true, false, 260},
        {1200, 500, true, 6, 8, true, false, 280},
        {500, 1000, true, 6, 8, false, false, 136},
        {3440, 1440, false, 14, 32, true, true, 260},
        {2560, 1440, false, 14, 32, true, false, 260},
        {1600, 700, false, 14, 32, true, false, 260},
        {1584, 720, false, 14, 32, true, false, 260},
        {1600, 720, false, 14, 32, true, true, 260},
        {1599, 720, false, 14, 32, true, false, 260},
        {1600, 719, false, 14, 32, true, false, 260},
    };
    for (const auto &c : cases) {
        const AppLayout l(QSizeF(c.w, c.h));
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(l.compact(), c.compact);
        EXPECT_EQ(AppLayout::isCompact(QSizeF(c.w, c.h)), c.compact);
        EXPECT_DOUBLE_EQ(l.gap(), c.gap);
        EXPECT_DOUBLE_EQ(l.gutter(), c.gutter);
        EXPECT_EQ(l.sideCategories(), c.side);
        EXPECT_EQ(l.ultrawide(), c.ultrawide);
        EXPECT_DOUBLE_EQ(l.sidebarWidth(), c.sidebar);
    }
    // Exactly 2.2 qualifies as ultrawide; just below does not.
    EXPECT_TRUE(AppLayout(QSizeF(1760, 800)).ultrawide());
    // 1759 / 800 is 2.19875. The ratio alone is not enough: 1599x720 and 1760x719 both exceed 2.2
    // but miss the minimum width of 1600 or height of 720.
    EXPECT_FALSE(AppLayout(QSizeF(1759, 800)).ultrawide());
    EXPECT_FALSE(AppLayout(QSizeF(1599, 720)).ultrawide());
    EXPECT_FALSE(AppLayout(QSizeF(1760, 719)).ultrawide());
    EXPECT_TRUE(AppLayout(QSizeF(3440, 1440)).ultrawide());
    EXPECT_FALSE(AppLayout(QSizeF(2560, 1440)).ultrawide());
    EXPECT_FALSE(AppLayout(QSizeF(1600, 700)).ultrawide());
}

TEST(AppLayout, BrowserSidebarWidth)
{
    const struct {
        double w, h, expected;
    } cases[] = {
        {1440, 900, 380},    // 260 + 120, below 0.38 × 1440 = 547.2
        {1000, 500, 300},    // compact landscape: 260 + 40
        {700, 400, 222},     // compact landscape: 182 + 40
        {700, 900, 266},     // 154 + 120 = 274, capped at 0.38 × 700
        {760, 1000, 287.2},  // 167.2 + 120, just below the cap of 288.8
        {3440, 1440, 380},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(AppLayout(QSizeF(c.w, c.h)).browserSidebarWidth(), c.expected, 1e-9) << c.w << "x" << c.h;
}

TEST(AppLayout, SearchWidth)
{
    // The rows fit (width - 40) / 2 held between 100 and 240: 519 gives 239.5, while 200 gives 80
    // and is raised to 100.
    const struct {
        double w, h, expected;
    } cases[] = {
        {300, 800, 130}, {200, 800, 100}, {600, 900, 240}, {520, 900, 240}, {521, 900, 240},
        {519, 900, 239.5}, {800, 800, 240}, {1440, 900, 240}, {100, 500, 100},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(browserSearchWidth(QSizeF(c.w, c.h)), c.expected) << c.w << "x" << c.h;
}

TEST(AppLayout, ReadsTheWindowOfAWidget)
{
    QWidget window;
    window.resize(599, 900);
    QWidget child(&window);
    // A 10x10 child would count as compact too, so the size check below is what proves the window
    // was measured.
    child.resize(10, 10);
    EXPECT_TRUE(AppLayout::of(&child).compact());
    EXPECT_EQ(AppLayout::of(&child).size(), QSizeF(599, 900));
    window.resize(1440, 900);
    EXPECT_DOUBLE_EQ(AppLayout::of(&child).gutter(), 32);
    EXPECT_DOUBLE_EQ(browserSearchWidth(&child), 240);
}

} // namespace
} // namespace kestro
