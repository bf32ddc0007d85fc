// The home dashboard's arrangement for the window sizes that matter, and the tile classes.
#include "focus/home_tile_surface.h"
#include "home/home_dashboard_layout.h"
#include "home/home_tile.h"

#include "testing/fake_timer_scheduler.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestro;

namespace {

// One window and what is expected of it: box and portrait go in, the other values are compared
// with the result. In the cases that are not compact, large and small are the same number.
struct DashboardCase {
    const char *name;
    QSizeF box;
    bool portrait;
    bool compact;
    double gap;
    double large;
    double small;
};

TEST(HomeDashboardGeometry, SizesForEveryKindOfWindow)
{
    // Tiles that are not compact take 0.95 × W / 4 unless M is lower: 2400 would give 570 and
    // stops at 480.
    const DashboardCase cases[] = {
        // W / 48 = 26.7 → 26; T = 1280 / 4 × 0.95 = 304 (under M = 480).
        {"1280x720", {1280, 720}, false, false, 26, 304, 304},
        // W / 32 = 18.75; S = 0.22 × 900 → 72; L = (900 − 72 − 52.5 − 84) / 2 = 345.75 → 0.435 × 600.
        {"600x900 portrait", {600, 900}, true, true, 18.75, 261, 72},
        // Landscape is never compact: W / 48 = 12.5; T = 142.5 (M = 216).
        {"600x400 landscape", {600, 400}, false, false, 12.5, 142.5, 142.5},
        // A very low wide window: M = 100 caps the tiles.
        {"1280x150", {1280, 150}, false, false, 26, 100, 100},
        // A tiny portrait window: the gap stays at 10, S at 48, and L stops at 0.
        {"120x130 portrait", {120, 130}, true, true, 10, 0, 48},
        // The gap never passes 26.
        {"2400x1400", {2400, 1400}, false, false, 26, 480, 480},
    };
    // The centring checked at the end of the loop also holds when the column is too tall. In 1280
    // × 150 the tiles, the gap, the actions and the 20 below them already take 100 + 46.8 + 48 +
    // 20 = 214.8, so the column starts above the box, at a negative top.
    for (const DashboardCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = HomeDashboardGeometry::compute(c.box, c.portrait, 30);
        EXPECT_EQ(g.compact, c.compact);
        EXPECT_DOUBLE_EQ(g.gap, c.gap);
        EXPECT_DOUBLE_EQ(g.largeHeight, c.large);
        EXPECT_DOUBLE_EQ(g.smallHeight, c.small);
        EXPECT_GE(g.largeHeight, 0);
        // Stops the test if tiles are missing, because the checks below index up to 3.
        ASSERT_EQ(g.groupA.size(), 4);
        for (const QRectF &tile : g.groupA)
            EXPECT_DOUBLE_EQ(tile.height(), c.large);
        if (c.compact) {
            EXPECT_FALSE(g.actions) << "no action row on compact windows";
            ASSERT_EQ(g.groupB.size(), 4);
            // Two rows of two, then the small row, then 16 and the footer.
            EXPECT_DOUBLE_EQ(g.groupA[0].top(), g.groupA[1].top());
            // With the gap of 18.75 the second large row follows 18.75 below the first, and the
            // small row 1.8 × 18.75 = 33.75 below that.
            EXPECT_DOUBLE_EQ(g.groupA[2].top(), g.groupA[0].bottom() + c.gap);
            EXPECT_DOUBLE_EQ(g.groupB[0].top(), g.groupA[2].bottom() + 1.8 * c.gap);
            EXPECT_DOUBLE_EQ(g.groupB[0].height(), c.small);
            EXPECT_DOUBLE_EQ(g.footer.top(), g.groupB[0].bottom() + 16);
            EXPECT_DOUBLE_EQ(g.groupA[0].width(), (c.box.width() - c.gap) / 2);
        } else {
            EXPECT_TRUE(g.groupB.isEmpty()) << "the small tiles are reached through the actions";
            // The action row is optional, so an empty one must end the test before it is
            // dereferenced below.
            ASSERT_TRUE(g.actions);
            EXPECT_DOUBLE_EQ(g.groupA[3].top(), g.groupA[0].top()) << "one row of four";
            EXPECT_DOUBLE_EQ(g.groupA[1].left(), g.groupA[0].right() + c.gap);
            EXPECT_DOUBLE_EQ(g.actions->top(), g.groupA[0].bottom() + 1.8 * c.gap);
            EXPECT_DOUBLE_EQ(g.actions->height(), 48);
            // For 1280 the share is 1100.8 and is held at 1000; for 600 it is 516, inside the
            // limits.
            EXPECT_DOUBLE_EQ(g.actions->width(), std::clamp(0.86 * c.box.width(), 320.0, 1000.0));
            EXPECT_DOUBLE_EQ(g.actions->center().x(), c.box.width() / 2);
            EXPECT_DOUBLE_EQ(g.footer.top(), g.actions->bottom() + 20);
        }
        // The column is centred vertically.
        EXPECT_NEAR(g.groupA[0].top(), c.box.height() - g.footer.bottom(), 1e-9);
    }
}

// A window and a tile inside it, followed by the classes, the corner radius and the title size
// expected for the pair.
struct TileCase {
    const char *name;
    QSizeF window;
    QSizeF tile;
    bool windowCompact;
    bool tight;
    bool iconOnly;
    double radius;
    double title;
};

TEST(HomeTileSurface, ClassesRadiiAndTitleSizes)
{
    // What makes a tile tight depends on the window. In a compact one it is a width under 110, so
    // 109 is tight and 110 is not; otherwise it is a height under 95, so the tile of 100 × 140 is
    // not tight. Roomy titles scale with the tile's width: 270 gives 28, 400 stops at 1.2 times
    // that, and 100 gives 0.65 times.
    const TileCase cases[] = {
        {"wide large", {1280, 720}, {270, 300}, false, false, false, 22, 28},
        {"wide, scale capped at 1.2", {1920, 1080}, {400, 300}, false, false, false, 22, 28 * 1.2},
        {"wide, lower than 95", {1280, 720}, {270, 94}, false, true, false, 12, 13},
        {"compact large", {600, 900}, {280, 260}, true, false, false, 18, 19},
        {"compact small row", {600, 900}, {109, 72}, true, true, true, 999, 13},
        {"compact 110 wide is not tight", {600, 900}, {110, 72}, true, false, false, 18, 19},
        {"narrow landscape is not compact", {600, 400}, {100, 140}, false, false, false, 22, 28 * 0.65},
    };
    for (const TileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The classes are worked out once from both sizes. The radius then needs only them, while
        // the title size also needs the tile's width.
        const auto classes = HomeTileSurface::classify(c.window, c.tile);
        EXPECT_EQ(classes.windowCompact, c.windowCompact);
        EXPECT_EQ(classes.tight, c.tight);
        EXPECT_EQ(classes.iconOnly, c.iconOnly);
        EXPECT_EQ(classes.roomy, !c.windowCompact && !c.tight);
        EXPECT_DOUBLE_EQ(HomeTileSurface::cornerRadius(classes), c.radius);
        EXPECT_DOUBLE_EQ(HomeTileSurface::titleSize(classes, c.tile.width()), c.title);
    }
}

TEST(HomeTileSurface, SurfaceShapesAndSubtitleLines)
{
    // A round icon: margins (w − (h − 24)) / 2, 24 free below for the title.
    const auto round = HomeTileSurface::classify({600, 900}, {100, 72});
    // 72 − 24 leaves a square of 48, and (100 − 48) / 2 = 26 is the margin on either side.
    EXPECT_EQ(HomeTileSurface::surfaceRect(round, {100, 72}), QRectF(26, 0, 48, 48));
    // Roomy tiles end 18 above the bottom, where the subtitle badge sits.
    const auto roomy = HomeTileSurface::classify({1280, 720}, {300, 300});
    EXPECT_EQ(HomeTileSurface::surfaceRect(roomy, {300, 300}), QRectF(0, 0, 300, 282));

    // Only the first line break separates the two parts. Later ones become spaces, and without a
    // break the second part is empty.
    EXPECT_EQ(HomeTileSurface::subtitleLines("12 movies"), std::make_pair(QString("12 movies"), QString()));
    EXPECT_EQ(HomeTileSurface::subtitleLines("12 movies\nUpdated 1/2/26\n10:00"),
              std::make_pair(QString("12 movies"), QString("Updated 1/2/26 10:00")));
}

TEST(HomeTileSurface, CornerViewsAreCentredOnTheCornerBoxInEitherDirection)
{
    QWidget window;
    window.resize(1280, 720);
    auto *surface = new HomeTileSurface({QStringLiteral("Movies"), {}, {}, nullptr}, &window);
    surface->setGeometry(0, 0, 270, 300);
    // The box: 36 × 36, 4 from the top and from the end edge; its centre 22 in from both.
    const QPoint centre(270 - 22, 22);
    auto *button = new QWidget;
    button->setFixedSize(36, 36);
    surface->setTrailing(button);
    // QRect counts its right edge as left + width − 1. The button covers 230 to 265, whose middle
    // comes out as 247 instead of 248, and the same happens vertically.
    EXPECT_EQ(button->geometry().center(), centre - QPoint(1, 1)) << "a 36-wide button fills the box";
    auto *spinner = new QWidget;
    spinner->setFixedSize(44, 36); // the download spinner's box is wider than the corner box
    surface->setTrailing(spinner);
    // Centred on 248, a width of 44 runs from 226 to the tile's edge at 270, so the view leaves
    // the corner box on both sides.
    EXPECT_EQ(spinner->geometry(), QRect(270 - 22 - 22, 4, 44, 36));
    // Mirrored, the centre lies 22 from the left and the spinner starts at 0. The change of
    // direction alone moves it, with no new setTrailing() or setGeometry().
    surface->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(spinner->geometry(), QRect(0, 4, 44, 36));
}

TEST(HomeDashboardLayout, PlacesTheGroupsAndHidesWhatTheLayoutLeavesOut)
{
    QWidget window;
    auto tile = [](const char *title) { return new HomeTile({QString::fromLatin1(title), {}, {}, nullptr}, [] {}); };
    QList<QWidget *> actions;
    for (int i = 0; i < 6; ++i)
        actions.append(new QLabel(QStringLiteral("Action with a rather long label %1").arg(i)));
    // The lists passed in are not the groups on screen. The first tile of the second list fills
    // the fourth place of group A, and the reload tile is put second in group B.
    auto *layout = new HomeDashboardLayout({tile("Live TV"), tile("Movies"), tile("Series")},
                                           {tile("Catch-up"), tile("Favorites"), tile("Playlists"), tile("Settings")},
                                           tile("Reload"), new QLabel("footer"), actions, &window);
    QStringList names;
    for (QWidget *w : layout->groupA())
        names.append(w->objectName());
    EXPECT_EQ(names, QStringList({"home-tile-Live TV", "home-tile-Movies", "home-tile-Series", "home-tile-Catch-up"}));
    names.clear();
    for (QWidget *w : layout->groupB())
        names.append(w->objectName());
    EXPECT_EQ(names, QStringList({"home-tile-Favorites", "home-tile-Reload", "home-tile-Playlists", "home-tile-Settings"}));

    window.resize(1280, 720);
    layout->setGeometry(0, 0, 1200, 640);
    // isVisible() is false for the children of a hidden window, so the window has to be shown
    // before the checks.
    window.show();
    EXPECT_FALSE(layout->groupB().first()->isVisible());
    EXPECT_TRUE(layout->actionRow()->isVisible());
    EXPECT_LT(layout->actionScale(), 1.0) << "six long actions are shrunk together";
    // The last action is the one furthest along the row, so if it ends inside the row the scale
    // was small enough for the others too.
    const QWidget *last = layout->actions().last();
    EXPECT_LE(last->geometry().right(), layout->actionRow()->width());

    // The same widgets are arranged again in place: the small tiles appear and the action row
    // goes.
    window.resize(600, 900);
    layout->setGeometry(0, 0, 560, 640);
    EXPECT_TRUE(layout->groupB().first()->isVisible());
    EXPECT_FALSE(layout->actionRow()->isVisible()) << "Language and Exit app are out of reach here";
}

TEST(HomeTile, AHeldPressIsALongPressAndNoTap)
{
    // Declared before the tile, so it is destroyed after it and the pointer given to the tile
    // stays valid throughout.
    kestro::testing::FakeTimerScheduler timers;
    int taps = 0;
    int longPresses = 0;
    HomeTile tile({QStringLiteral("Movies"), {}, QStringLiteral("3 movies"), nullptr}, [&] { ++taps; },
                  [&] { ++longPresses; });
    tile.setTimerScheduler(&timers);
    tile.resize(270, 300);
    tile.show();
    EXPECT_EQ(tile.objectName(), "home-tile-Movies");

    // Press and release follow each other with no timer fired in between, which makes this the
    // short press.
    QTest::mouseClick(tile.surface(), Qt::LeftButton);
    EXPECT_EQ(taps, 1) << "a short press taps";
    EXPECT_EQ(longPresses, 0);

    QTest::mousePress(tile.surface(), Qt::LeftButton);
    // The last delay is the one this press asked for. Firing the timer by hand replaces the wait,
    // so the test does not depend on real time.
    ASSERT_EQ(timers.delays().last(), HomeTile::longPressDelay);
    ASSERT_TRUE(timers.fireNext());
    // The long press has already run at this point, so the release must leave the tap count at 1.
    QTest::mouseRelease(tile.surface(), Qt::LeftButton);
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(taps, 1) << "the release of a long press is no tap";

    // Without a long-press action a held press is a tap.
    tile.setOnLongPress({});
    QTest::mousePress(tile.surface(), Qt::LeftButton);
    QTest::mouseRelease(tile.surface(), Qt::LeftButton);
    EXPECT_EQ(taps, 2);
}

} // namespace
