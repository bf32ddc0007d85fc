/*
 * Checks that ScreenInfo's list, primary display and lookup by point agree with each other,
 * without expecting any fixed screen size.
 */
#include "plugins/screen_info/screen_info.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(ScreenInfo, DescribesTheDisplaysAndFindsTheOneHoldingAPoint)
{
    ScreenInfo info;
    const QList<DisplayInfo> displays = info.displays();
    ASSERT_FALSE(displays.isEmpty());
    EXPECT_EQ(std::count_if(displays.begin(), displays.end(), [](const DisplayInfo &d) { return d.primary; }), 1);
    const auto primary = info.primaryDisplay();
    ASSERT_TRUE(primary.has_value());
    EXPECT_TRUE(primary->frame.contains(primary->visibleArea));
    EXPECT_GT(primary->scaleFactor, 0.0);
    const auto atCentre = info.displayAt(primary->frame.center());
    ASSERT_TRUE(atCentre.has_value());
    EXPECT_EQ(atCentre->name, primary->name);
    // Holds as long as no display reaches this far left and up of the origin.
    EXPECT_FALSE(info.displayAt(QPoint(-100000, -100000)).has_value());
}
