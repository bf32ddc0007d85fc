/*
 * Pins down the arithmetic behind the media and episode grids with fixed numbers, without creating
 * a widget. A window size gives a geometry, which turns a grid width into a column count and a
 * tile width. Delegates turn a width into a layout, and a layout turns indices into rectangles and
 * a band of scroll offsets into a range of indices. The last test checks the offset that keeps an
 * item on top when columns and row height change together.
 */
#include "grid/grid_geometry.h"
#include "grid/media_grid.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

TEST(GridGeometry, FollowsTheWindowSize)
{
    const auto wide = KestroGridGeometry::of(QSizeF(1920, 1080));
    EXPECT_FALSE(wide.compact);
    EXPECT_DOUBLE_EQ(wide.cardWidth, 195.84);
    EXPECT_DOUBLE_EQ(wide.spacing, 14);
    EXPECT_EQ(wide.maxColumns, 10);

    // The shorter side decides: 900 × 400 is compact although it is wide.
    const auto compact = KestroGridGeometry::of(QSizeF(900, 400));
    EXPECT_TRUE(compact.compact);
    EXPECT_DOUBLE_EQ(compact.cardWidth, 104);
    EXPECT_DOUBLE_EQ(compact.spacing, 6);

    // The card width stays within 118 … 210; exactly 600 is not compact.
    EXPECT_DOUBLE_EQ(KestroGridGeometry::of(QSizeF(1000, 600)).cardWidth, 118);
    EXPECT_DOUBLE_EQ(KestroGridGeometry::of(QSizeF(3840, 2160)).cardWidth, 210);
}

TEST(GridGeometry, ColumnRule)
{
    struct Case {
        QSizeF window;
        double width;
        int columns;
        double tile;
    };
    // In the first case 8 of padding leaves 1492. (1492 + 14) / (195.84 + 14) = 7.18 gives 7
    // columns, and (1492 − 6 × 14) / 7 = 201.142857. One spacing is added before the division
    // because n cards have only n − 1 gaps. The 400 × 800 window works with 104 and 6 instead: 398
    // / 110 = 3.6 gives 3.
    const Case cases[] = {
        {{1920, 1080}, 1500, 7, 201.142857},
        {{400, 800}, 400, 3, 126.666667},
        // Room for 13 cards of 210: ten columns, wider tiles.
        {{3840, 2160}, 3000, 10, 286.6},
        // Narrower than one card: one column as wide as the grid without its padding.
        {{1920, 1080}, 150, 1, 142},
    };
    for (const Case &c : cases) {
        const auto geometry = KestroGridGeometry::of(c.window);
        EXPECT_EQ(geometry.columnsFor(c.width), c.columns) << c.width;
        EXPECT_NEAR(geometry.tileWidthFor(c.width), c.tile, 1e-5) << c.width;
        EXPECT_NEAR(geometry.browserCardWidth(c.width), c.tile, 1e-5) << c.width;
    }
}

TEST(GridGeometry, CaptionHeightGrowsWithTheText)
{
    // Only part of the height follows the text scale. The figures fit 10 + 30 × scale when compact
    // and 16 + 36 × scale otherwise, so 1.2 gives 46 and 59.2.
    EXPECT_DOUBLE_EQ(KestroGridGeometry::of(QSizeF(400, 800)).captionHeight(), 40);
    EXPECT_DOUBLE_EQ(KestroGridGeometry::of(QSizeF(1920, 1080)).captionHeight(), 52);
    EXPECT_DOUBLE_EQ(KestroGridGeometry::of(QSizeF(400, 800), 1.2).captionHeight(), 46);
    EXPECT_DOUBLE_EQ(KestroGridGeometry::of(QSizeF(1920, 1080), 1.2).captionHeight(), 59.2);
}

TEST(GridGeometry, DesktopBrowserWidth)
{
    struct Case {
        QSizeF window;
        double width;
    };
    const Case cases[] = {
        {{1920, 1080}, 1464}, {{1280, 720}, 848}, {{1024, 560}, 693.76}, {{800, 1280}, 452}, {{650, 400}, 634},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(KestroGridGeometry::desktopBrowserWidth(c.window), c.width, 1e-9) << c.window.width();
    // System insets come off the width; the result never drops below 1.
    EXPECT_NEAR(KestroGridGeometry::desktopBrowserWidth(QSizeF(1920, 1080), 40), 1424, 1e-9);
    EXPECT_DOUBLE_EQ(KestroGridGeometry::desktopBrowserWidth(QSizeF(10, 10)), 1);
}

TEST(GridGeometry, EpisodeDelegate)
{
    // The widths sit on both sides of each limit: 600, 480 and 280 still belong to the larger
    // count.
    const std::pair<double, int> columns[] = {{700, 4}, {600, 4}, {599, 3}, {500, 3}, {480, 3},
                                              {479, 2}, {280, 2}, {279, 1}};
    for (const auto &[width, count] : columns)
        EXPECT_EQ(KestroGridGeometry::episodeDelegate(1.0, true, width).columns(), count) << width;
    const auto tall = KestroGridGeometry::episodeDelegate(1.0, true, 500);
    EXPECT_DOUBLE_EQ(tall.mainAxisExtent(), 214);
    EXPECT_DOUBLE_EQ(tall.mainAxisSpacing(), 8);
    EXPECT_DOUBLE_EQ(tall.crossAxisSpacing(), 8);
    EXPECT_DOUBLE_EQ(KestroGridGeometry::episodeDelegate(1.0, false, 500).mainAxisExtent(), 116);
    EXPECT_DOUBLE_EQ(KestroGridGeometry::episodeDelegate(1.5, true, 500).mainAxisExtent(), 231);

    // The delegate chose its 3 columns from the full 500, while the layout gets the width without
    // the padding of 8. Two gaps of 8 then leave 476 for three cells, and rows repeat every 214 +
    // 8.
    const auto layout = tall.layout(500 - 8, false);
    EXPECT_DOUBLE_EQ(layout.childCrossAxisExtent, (492 - 16) / 3.0);
    EXPECT_DOUBLE_EQ(layout.mainAxisStride, 222);
}

TEST(GridGeometry, FixedExtentDelegateCentresItsColumns)
{
    const KestroFixedExtentGridDelegate delegate(200, 300, 14);
    // (1000 + 14) / 214 = 4.7 gives 4 columns. They take 4 × 200 + 3 × 14 = 842, and half of the
    // remaining 158 is the margin of 79. Child 5 is then in the second row and second column.
    const auto layout = delegate.layout(1000, false);
    EXPECT_EQ(layout.columns, 4);
    EXPECT_DOUBLE_EQ(layout.leadingOffset, 79);
    EXPECT_DOUBLE_EQ(layout.crossAxisStride, 214);
    EXPECT_DOUBLE_EQ(layout.mainAxisStride, 314);
    EXPECT_EQ(layout.childRect(0), QRectF(79, 0, 200, 300));
    EXPECT_EQ(layout.childRect(5), QRectF(79 + 214, 314, 200, 300));
    // Right to left: the first card on the right, the same margins.
    const auto reversed = delegate.layout(1000, true);
    EXPECT_EQ(reversed.childRect(0), QRectF(79 + 3 * 214, 0, 200, 300));

    // One column remains even where no whole card fits; the cell narrows to the grid's width and
    // no margin is left.
    const auto narrow = delegate.layout(150, false);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_DOUBLE_EQ(narrow.childCrossAxisExtent, 150);
    EXPECT_DOUBLE_EQ(narrow.leadingOffset, 0);

    // Up to 100 columns, not the media grid's 10.
    EXPECT_EQ(KestroFixedExtentGridDelegate(10, 10, 0).layout(5000, false).columns, 100);

    // Equal values need no new layout even from another object, but a change in one of the three
    // values or another delegate type does.
    EXPECT_FALSE(KestroFixedExtentGridDelegate(200, 300, 14).shouldRelayout(delegate));
    EXPECT_TRUE(KestroFixedExtentGridDelegate(201, 300, 14).shouldRelayout(delegate));
    EXPECT_TRUE(KestroFixedExtentGridDelegate(200, 301, 14).shouldRelayout(delegate));
    EXPECT_TRUE(KestroFixedExtentGridDelegate(200, 300, 12).shouldRelayout(delegate));
    EXPECT_TRUE(KestroFixedColumnCountGridDelegate(4, 14, 14, 300).shouldRelayout(delegate));
}

TEST(GridGeometry, LayoutFindsTheRowsOfABand)
{
    const KestroGridLayout layout{7, 300, 210, 286, 200, false, 0};
    EXPECT_EQ(layout.rowCount(0), 0);
    EXPECT_EQ(layout.rowCount(70), 10);
    EXPECT_EQ(layout.rowCount(71), 11);
    EXPECT_DOUBLE_EQ(layout.mainAxisExtent(71), 11 * 300 - 14);
    // The range is half open: row 11 starts at 3300, so only row 10 is returned. 2999 lies in the
    // gap below the cells of row 9, yet that row counts, because rows are found by their stride.
    EXPECT_EQ(layout.indexRange(3000, 3300, 100000), std::make_pair(70, 77));
    EXPECT_EQ(layout.indexRange(2999, 3300, 100000), std::make_pair(63, 77));
    // Clipped at the last item.
    EXPECT_EQ(layout.indexRange(0, 10000, 10), std::make_pair(0, 10));
    // A band below the content gives an empty range at the item count, not indices past the end.
    EXPECT_EQ(layout.indexRange(5000, 6000, 10), std::make_pair(10, 10));
}

TEST(GridGeometry, ReanchorKeepsTheHeadingItemOnTop)
{
    // Item 70 heads a view of 7 columns with rows of 300; at 5 columns with rows of 320 its row is 14.
    EXPECT_DOUBLE_EQ(KestroMediaGrid::reanchorTarget(3004, 7, 300, 5, 320), 4484);
    // (3303 − 4) / 300 rounds down to row 10, so the part already scrolled into that row is
    // dropped, and 14 × 320 + 4 = 4484.
    EXPECT_DOUBLE_EQ(KestroMediaGrid::reanchorTarget(3303, 7, 300, 5, 320), 4484);
    EXPECT_DOUBLE_EQ(KestroMediaGrid::reanchorTarget(0, 7, 300, 5, 320), 4);
}

} // namespace
} // namespace kestro
