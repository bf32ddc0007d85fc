/*
 * Checks the pure geometry of the Live TV tab, so no window, container or server is needed: sizes
 * go in as plain numbers, and flags or pixel lengths come out. One test covers the choice of
 * arrangement, the next the three ultrawide columns, and the last the channel column and video
 * height of the desktop panes. Inputs sit on or just past a limit, so a moved threshold or a
 * changed comparison fails here.
 */
#include "features/channels/application/live_tv_layout.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(LiveTvLayout, BreakpointsOnePixelEitherSide)
{
    // Body and window are separate inputs because the limits are not all measured on the same one.
    // A 1568 × 660 body turns ultrawide as its window goes from 1599 to 1600 px, and a 560 px body
    // still has side categories in a 700 px window.
    struct Case {
        QSizeF body;
        QSizeF window;
        bool desktop;
        // Needs more than a height under 600: the 560 × 599 body is taller than wide and expects
        // false.
        bool shortLandscape;
        bool sideCategories;
        bool ultrawide;
    };
    const Case cases[] = {
        {{1000, 560}, {1100, 700}, true, true, true, false},
        {{999, 560}, {1100, 700}, false, true, true, false},
        {{1000, 559}, {1100, 700}, false, true, true, false},
        {{1000, 600}, {1100, 700}, true, false, true, false},
        {{1000, 599}, {1100, 700}, true, true, true, false},
        {{560, 599}, {700, 700}, false, false, true, false},
        {{668, 1200}, {700, 1280}, false, false, true, false},
        {{667, 1200}, {699, 1280}, false, false, false, false},
        // Ultrawide: at least 1600 × 720 with an aspect ratio of at least 2.2.
        {{1568, 660}, {1600, 720}, true, false, true, true},
        {{1568, 660}, {1599, 720}, true, false, true, false},
        {{2528, 650}, {2560, 720}, true, false, true, true},
        {{2528, 650}, {2560, 719}, true, false, true, false},
        {{1728, 740}, {1760, 800}, true, false, true, true},
        {{1728, 740}, {1760, 801}, true, false, true, false},
        {{3408, 1300}, {3440, 1440}, true, false, true, true},
    };
    for (const Case &c : cases) {
        const LiveTvBreakpoints points = LiveTvBreakpoints::of(c.body, c.window);
        // Names the failing row, since the expectations carry on after a failure and share their
        // source lines.
        const std::string label = QStringLiteral("body %1x%2 window %3x%4")
                                      .arg(c.body.width())
                                      .arg(c.body.height())
                                      .arg(c.window.width())
                                      .arg(c.window.height())
                                      .toStdString();
        EXPECT_EQ(points.desktop, c.desktop) << label;
        EXPECT_EQ(points.shortLandscape, c.shortLandscape) << label;
        EXPECT_EQ(points.sideCategories, c.sideCategories) << label;
        EXPECT_EQ(points.ultrawide, c.ultrawide) << label;
    }
}

TEST(LiveTvLayout, UltrawideColumns)
{
    // A 3440 × 1440 window with a 3440 × 1300 body and no text scaling.
    const UltrawideLiveLayout wide = UltrawideLiveLayout::make(QSizeF(3440, 1300 - 78));
    // The rest follows from this height: 1222 - 414 - 12 leaves 796 px of video, 1415.1 px wide at
    // 16:9. The remaining 3440 - 24 - 1415.1 = 2000.9 px is split 40 to 60 between categories and
    // channels.
    EXPECT_DOUBLE_EQ(wide.guideHeight, 414);
    EXPECT_NEAR(wide.playbackWidth, 796 * 16.0 / 9, 1e-9);
    EXPECT_NEAR(wide.playbackWidth, 1415.1, 0.05);
    EXPECT_NEAR(wide.categoryWidth, 800.4, 0.05);
    EXPECT_NEAR(wide.channelWidth, 1200.5, 0.05);
    EXPECT_NEAR(wide.categoryWidth + wide.channelWidth + wide.playbackWidth + 24, 3440, 1e-9)
        << "the two 12 px gaps and the three columns fill the row";

    // A short row keeps a 110 px video; a narrow one leaves the lists 664 px.
    const UltrawideLiveLayout low = UltrawideLiveLayout::make(QSizeF(3440, 400));
    EXPECT_NEAR(low.playbackWidth, 110 * 16.0 / 9, 1e-9);
    const UltrawideLiveLayout narrow = UltrawideLiveLayout::make(QSizeF(1700, 1200));
    // Height alone would allow (1200 - 426) × 16 / 9 = 1376 px, so the width limit of 1036
    // decides. The 664 px include both gaps, hence 640 for the lists.
    EXPECT_DOUBLE_EQ(narrow.playbackWidth, 1700 - 664);
    EXPECT_DOUBLE_EQ(narrow.categoryWidth, 0.4 * 640);

    // Enlarged text makes the guide rows and buttons taller, so the picture narrower.
    const UltrawideLiveLayout scaled = UltrawideLiveLayout::make(QSizeF(3440, 1222), [](double x) { return x * 1.5; });
    // Comes to 517.6; the button text grows by 1.4 here, not by the 1.5 of the rows.
    EXPECT_DOUBLE_EQ(scaled.guideHeight, 4 * (1.5 * 48 + 22 + 6) + 36 + (1.4 * 24 + 18) + 30);
    EXPECT_LT(scaled.playbackWidth, wide.playbackWidth);
}

TEST(LiveTvLayout, ChannelColumnAndVideoHeight)
{
    EXPECT_DOUBLE_EQ(desktopChannelColumnWidth(1200), 408);
    EXPECT_DOUBLE_EQ(desktopChannelColumnWidth(1000), 340);
    EXPECT_DOUBLE_EQ(desktopChannelColumnWidth(1764), 0.34 * 1764);
    // 0.34 × 1765 is 600.1, just over the cap; at 600 px the share would be 204, so the 240 floor
    // holds.
    EXPECT_DOUBLE_EQ(desktopChannelColumnWidth(1765), 600);
    EXPECT_DOUBLE_EQ(desktopChannelColumnWidth(600), 240);

    EXPECT_DOUBLE_EQ(desktopVideoHeight(QSizeF(600, 800), false), 337.5);
    // Width alone would give 506.25, but the pane's height limits the video.
    EXPECT_DOUBLE_EQ(desktopVideoHeight(QSizeF(900, 500), false), 246);
    EXPECT_DOUBLE_EQ(desktopVideoHeight(QSizeF(900, 300), false), 110) << "never under 110";
    EXPECT_DOUBLE_EQ(desktopVideoHeight(QSizeF(900, 500), true), 506.25) << "ultrawide keeps the full 16:9 box";
}

} // namespace
} // namespace kestro
