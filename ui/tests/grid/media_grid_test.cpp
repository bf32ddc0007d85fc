/*
 * Drives grid widgets through the event loop and checks their layout, scrolling, painting, key
 * handling and restored offsets. The tests size a grid, let it lay out with settle() or
 * ensureLayout(), then read its layout, its rectangles or its scroll controller. Where the painted
 * indices matter, a recording painter takes the place of the cell painter. A change of columns or
 * row height only queues the scroll jump that corrects the offset, so ensureLayout() shows the
 * state before the jump and settle() the state after it. The widgets need a running QApplication.
 */
#include "core/theme/app_theme_context.h"
#include "core/theme/app_theme_tokens.h"
#include "grid/app_responsive_media_grid.h"
#include "grid/app_scrollable_grid.h"
#include "grid/catalog_grid.h"
#include "grid/media_grid.h"
#include "grid/placeholder_cell_painter.h"
#include "grid/scroll_controller.h"
#include "navigation/page_storage.h"
#include "testing/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <set>

namespace kestro {
namespace {

// Records which cells were painted.
class RecordingPainter : public KestroGridCellPainter {
public:
    // The set drops repeats, so a cell painted twice counts once, and its first and last elements
    // are the lowest and highest painted index.
    void paintCell(QPainter &, const KestroGridCell &cell) override { painted.insert(cell.index); }
    std::set<int> painted;
};

// Runs the event queue several times, so that work queued while handling other events, such as a
// jump that follows a layout, is done before the checks.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Paints the grid as a frame would and returns what it painted.
std::set<int> paintFrame(QWidget *widget, RecordingPainter &painter)
{
    // Cleared first, because paint events of the shown window may already have added indices.
    painter.painted.clear();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // render() paints before it returns, so the set is complete without another turn of the event
    // loop.
    widget->render(&image);
    return painter.painted;
}

TEST(MediaGrid, ReanchorsSoThatTheHeadingItemStaysOnTop)
{
    QWidget window;
    window.resize(1920, 1080);
    auto *grid = new KestroMediaGrid(&window);
    KestroScrollController controller;
    grid->setController(&controller);
    grid->setGridGeometry(KestroGridGeometry::of(QSizeF(1920, 1080)));
    grid->setItemCount(1000);
    // 1500 wide: 7 tiles of 201.14; rows of 300 with the caption of 52 and the spacing of 14.
    const double tile7 = (1500 - 8 - 6 * 14) / 7.0;
    // The ratio is chosen to make the poster 234 high, so that a row takes 234 + 52 + 14 = 300.
    grid->setAspectRatio(tile7 / 234);
    grid->setGeometry(0, 0, 1500, 1000);
    window.show();
    settle();
    ASSERT_EQ(grid->lastColumns(), 7);
    ASSERT_NEAR(*grid->lastRowExtent(), 300, 1e-9);
    // The first layout has no earlier position to keep, so it does not count as a re-anchoring.
    EXPECT_EQ(grid->anchorGeneration(), 0);

    // (3100 − 4) / 300 = 10.3 puts row 10, which starts with item 70, at the top of the view.
    controller.jumpTo(3100);
    ASSERT_DOUBLE_EQ(controller.offset(), 3100);
    EXPECT_EQ(grid->indexAt(QPoint(10, 10)), 70);

    // One frame: 5 columns and rows of 320 (a new width and a new aspect ratio together).
    const double tile5 = (1100 - 8 - 4 * 14) / 5.0;
    // The new tile is 1036 / 5 = 207.2 wide and the poster 254 high, so a row takes 254 + 52 + 14
    // = 320. Both changes are made before the events run, and the generation of 1 shows that they
    // were handled as one.
    grid->setAspectRatio(tile5 / 254);
    grid->setGeometry(0, 0, 1100, 1000);
    settle();
    EXPECT_EQ(grid->lastColumns(), 5);
    EXPECT_EQ(grid->anchorGeneration(), 1);
    // With 5 columns item 70 heads row 14, at 14 × 320 + 4. The 96 that were scrolled into the old
    // row are not carried over.
    EXPECT_DOUBLE_EQ(controller.offset(), 4484);
    EXPECT_EQ(grid->indexAt(QPoint(10, 10)), 70);
}

TEST(MediaGrid, ALaterChangeSupersedesAPendingJumpAndADeletedGridJumpsNowhere)
{
    QWidget window;
    window.resize(1920, 1080);
    auto *grid = new KestroMediaGrid(&window);
    grid->setGridGeometry(KestroGridGeometry::of(QSizeF(1920, 1080)));
    grid->setItemCount(5000);
    grid->setGeometry(0, 0, 1500, 1000);
    window.show();
    settle();
    KestroScrollController *controller = grid->controller();
    controller->jumpTo(20000);
    grid->setGeometry(0, 0, 1100, 1000);
    // Lays the grid out at once and leaves the jump waiting in the queue.
    grid->ensureLayout();
    // Copied now, because the next resize replaces both values. The target expected below starts
    // from this middle layout, not from the one with 1500.
    const int middleColumns = *grid->lastColumns();
    const double middleRow = *grid->lastRowExtent();
    grid->setGeometry(0, 0, 800, 1000);
    grid->ensureLayout();
    EXPECT_EQ(grid->anchorGeneration(), 2);
    // The columns have changed twice but the offset has not moved, since the jumps wait for the
    // event loop.
    EXPECT_DOUBLE_EQ(controller->offset(), 20000);
    settle();
    // Only the newest jump ran, from the offset that the first change had not moved yet.
    EXPECT_DOUBLE_EQ(controller->offset(),
                     std::round(KestroMediaGrid::reanchorTarget(20000, middleColumns, middleRow, *grid->lastColumns(),
                                                                *grid->lastRowExtent())));

    // Queues one more jump and deletes the grid before the events run. The check is that settle()
    // gets through without reaching for the deleted grid.
    grid->setGeometry(0, 0, 1500, 1000);
    grid->ensureLayout();
    delete grid;
    settle();
}

TEST(MediaGrid, PaintsOnlyTheVisibleCells)
{
    QWidget window;
    window.resize(1920, 1080);
    auto *grid = new KestroMediaGrid(&window);
    auto painter = std::make_shared<RecordingPainter>();
    grid->setCellPainter(painter);
    grid->setGridGeometry(KestroGridGeometry::of(QSizeF(1920, 1080)));
    grid->setAspectRatio(0.68);
    grid->setItemCount(100000);
    grid->setGeometry(0, 0, 1920, 1080);
    window.show();
    settle();
    const auto &layout = grid->gridLayout();
    // A view can cut one row at the top and one at the bottom, hence the two extra rows. Here 9
    // tiles of 200 give rows of 200 / 0.68 + 52 + 14 = 360.1, so at most (2 + 2) × 9 = 36 of the
    // 100000 cells may be painted.
    const int visibleRows = static_cast<int>(1080 / layout.mainAxisStride) + 2;
    auto painted = paintFrame(grid->viewport(), *painter);
    EXPECT_EQ(*painted.begin(), 0);
    EXPECT_LE(static_cast<int>(painted.size()), visibleRows * layout.columns);

    // The end of the content is checked too: the band must reach the last item without growing.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    painted = paintFrame(grid->viewport(), *painter);
    EXPECT_EQ(*painted.rbegin(), 99999);
    EXPECT_LE(static_cast<int>(painted.size()), visibleRows * layout.columns);
    // The content ends with the last row and the bottom padding.
    EXPECT_NEAR(grid->visualRect(99999).bottom(), 1080 - 4, 1.0);
}

TEST(MediaGrid, KeysMoveInReadingOrderAndActivate)
{
    QWidget window;
    window.resize(1920, 1080);
    auto *grid = new KestroMediaGrid(&window);
    grid->setGridGeometry(KestroGridGeometry::of(QSizeF(1920, 1080)));
    // In 7 columns ten items make a full row, 0 to 6, and a short one, 7 to 9.
    grid->setItemCount(10);
    grid->setGeometry(0, 0, 1500, 1000); // 7 columns
    window.show();
    settle();
    QSignalSpy activated(grid, &KestroGridView::activated);
    grid->setCurrentIndex(6);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex(), 7); // on to the next row
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->currentIndex(), 0);
    QTest::keyClick(grid, Qt::Key_Left); // the edge: the key passes on
    EXPECT_EQ(grid->currentIndex(), 0);
    // Straight below 5 would be 12, which does not exist, so the move ends on the last item.
    grid->setCurrentIndex(5);
    QTest::keyClick(grid, Qt::Key_Down); // into the shorter last row
    EXPECT_EQ(grid->currentIndex(), 9);
    QTest::keyClick(grid, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Space);
    // The arrow keys only moved the current cell; the two activations come from Return and Space.
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 9);

    // Right to left: the first cell on the right, the right arrow goes back.
    grid->setLayoutDirection(Qt::RightToLeft);
    // Brings the layout up to date with the new direction before the rectangles are read.
    grid->ensureLayout();
    EXPECT_GT(grid->visualRect(0).left(), grid->visualRect(1).left());
    grid->setCurrentIndex(3);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex(), 2);

    const QPoint centre = grid->visualRect(4).center().toPoint();
    // A single click activates the cell and also makes it the current one.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_EQ(activated.count(), 3);
    EXPECT_EQ(activated.at(2).at(0).toInt(), 4);
    EXPECT_EQ(grid->currentIndex(), 4);
}

TEST(MediaGrid, ComesBackAtItsOffsetUnderTheSameStorageKey)
{
    QWidget page;
    page.resize(1280, 720);
    PageStorage storage;
    // The storage hangs on the page, the parent of both grids, so it is still there when the first
    // grid is gone.
    storage.attachTo(&page);
    auto build = [&] {
        auto *grid = new AppResponsiveMediaGrid(&page);
        grid->setStorageKey(QStringLiteral("media-grid-movies"));
        grid->setItemCount(2000);
        grid->setGeometry(0, 0, 1280, 720);
        // The page is already visible, and a child added to a visible parent stays hidden until it
        // is shown.
        grid->show();
        return grid;
    };
    page.show();
    auto *first = build();
    settle();
    first->controller()->jumpTo(5000);
    // Deleted before the second grid exists, and nothing scrolls that one, so its 5000 can only
    // come from what was stored under the key.
    delete first;

    auto *second = build();
    settle();
    EXPECT_DOUBLE_EQ(second->scrollOffset(), 5000);
}

TEST(MediaSliver, IsAsTallAsItsRowsAndPaintsWhatItsScrollViewShows)
{
    QScrollArea area;
    area.resize(1920, 1080);
    // Makes the content follow the viewport's width, from which the sliver's columns and height
    // are worked out.
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *sliver = new AppResponsiveMediaSliver;
    auto painter = std::make_shared<RecordingPainter>();
    sliver->setCellPainter(painter);
    sliver->setItemCount(5000);
    column->addWidget(sliver);
    area.setWidget(content);
    area.show();
    settle();

    const auto &layout = sliver->gridLayout();
    // The card size follows the area, which is the window here, while the column count follows the
    // sliver's own width.
    const auto geometry = KestroGridGeometry::of(&area);
    const int width = sliver->width();
    EXPECT_EQ(layout.columns, geometry.columnsFor(width));
    // Square posters: the tile width plus the caption.
    EXPECT_NEAR(layout.childMainAxisExtent, geometry.tileWidthFor(width) + geometry.captionHeight(), 1e-9);
    // The 8 is the padding of 4 above and 4 below the rows. Rounding up keeps the last row whole,
    // and the 0.001 stops floating-point noise, such as 5000.0000001, from adding a pixel.
    EXPECT_EQ(sliver->heightForWidth(width),
              static_cast<int>(std::ceil(8 + layout.mainAxisExtent(5000) - 0.001)));

    // Halfway down, the first visible item is near 2500. A sliver that painted its whole height
    // would start at 0 and fail the last check.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    // Forgets the cells painted while the area was first shown, which start at 0.
    painter->painted.clear();
    area.viewport()->repaint();
    ASSERT_FALSE(painter->painted.empty());
    const int visibleRows = static_cast<int>(area.viewport()->height() / layout.mainAxisStride) + 2;
    EXPECT_LE(static_cast<int>(painter->painted.size()), visibleRows * layout.columns);
    EXPECT_GT(*painter->painted.begin(), 1000);
}

TEST(CatalogGrid, SizesItsCardsForTheGivenWidthAndCentresThem)
{
    QWidget window;
    window.resize(1920, 1080);
    auto *grid = new KestroCatalogGrid(&window);
    const auto geometry = KestroGridGeometry::of(QSizeF(1920, 1080));
    grid->setGridGeometry(geometry);
    // The cards are sized for 1464, not for the grid's own 1120: (1456 + 14) / 209.84 = 7.005
    // gives 7 columns, and (1456 − 6 × 14) / 7 = 196.
    grid->setAvailableWidth(1464);
    grid->setAspectRatio(0.68);
    grid->setItemCount(30);
    grid->setGeometry(0, 0, 1120, 640);
    window.show();
    settle();
    const double card = geometry.browserCardWidth(1464);
    EXPECT_DOUBLE_EQ(grid->cardWidth(), card);
    EXPECT_DOUBLE_EQ(grid->cardExtent(), card / 0.68 + 52);
    const auto &layout = grid->gridLayout();
    // 1120 without its padding is 1112, and 1126 / 210 = 5.4 gives 5 columns. The 0.001 keeps a
    // row that fits exactly from losing a column to rounding.
    const int columns = static_cast<int>((1112 + 14 + 0.001) / (card + 14));
    EXPECT_EQ(layout.columns, columns);
    const QRectF first = grid->visualRect(0);
    const QRectF last = grid->visualRect(columns - 1);
    // Five cards take 5 × 196 + 4 × 14 = 1036 of the 1112, which leaves 38 on each side between
    // the paddings at 4 and 1116.
    EXPECT_NEAR(first.left() - 4, 1116 - last.right(), 1e-6);
    EXPECT_GT(first.left() - 4, 1);
}

TEST(ScrollableGrid, KeepsItsBarAndControllerAndRoomOnTheRight)
{
    AppScrollableGrid grid;
    grid.resize(500, 400);
    // The delegate has fixed its 3 columns from the 500 before the grid gets it; it is not told
    // about a later width.
    grid.setGridDelegate(std::make_shared<KestroFixedColumnCountGridDelegate>(
        KestroGridGeometry::episodeDelegate(1.0, true, 500)));
    grid.setItemCount(40);
    KestroScrollController *controller = grid.controller();
    grid.show();
    settle();
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(grid.gridLayout().columns, 3);
    EXPECT_NEAR(grid.visualRect(2).right(), 500 - 8, 1e-6);
    // A jump past the end stops at the largest offset.
    controller->jumpTo(1e9);
    EXPECT_DOUBLE_EQ(grid.scrollOffset(), controller->maxScrollExtent());
    grid.setItemCount(80);
    // A new item count keeps the same controller object, so a pointer taken earlier stays the
    // right one.
    EXPECT_EQ(grid.controller(), controller);
}

// Placeholder cells painted from the theme, in English and in Arabic, at the sizes the screens use.
TEST(MediaGrid, Screenshots)
{
    const QList<QSize> sizes{{1920, 1080}, {800, 1280}};
    for (const bool arabic : {false, true}) {
        auto items = std::make_shared<QList<KestroPlaceholderItem>>();
        for (int i = 0; i < 400; ++i)
            items->append(arabic ? KestroPlaceholderItem{QStringLiteral("فيلم رقم %1 في المكتبة").arg(i + 1),
                                                         QStringLiteral("٢٠٢٤")}
                                 : KestroPlaceholderItem{QStringLiteral("Movie number %1 of the library").arg(i + 1),
                                                         QStringLiteral("2024")});
        for (const QSize size : sizes) {
            QWidget window;
            // Children take their direction from the parent, so this one call mirrors the grid as
            // well.
            window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            // Comes before the tokens and the theme are read from the window below.
            AppThemeContext::install(&window);
            window.setAutoFillBackground(true);
            window.resize(size);
            auto *grid = new AppResponsiveMediaGrid(&window);
            const AppThemeTokens tokens = AppThemeContext::appTokens(&window);
            const AppTheme theme = AppThemeContext::of(&window);
            KestroPlaceholderCellStyle style;
            style.posterFill = tokens.cardFill;
            style.posterMark = tokens.controlFill;
            style.title = tokens.textPrimary;
            style.subtitle = tokens.textMuted;
            style.hoverBorder = tokens.hoverBorder;
            style.focusBorder = tokens.focusBorder;
            style.titleFont = theme.text.bodyMedium.font();
            style.subtitleFont = theme.text.bodySmall.font();
            style.markFont = theme.text.headlineLarge.font();
            // Taken from the window's geometry, so that it agrees with the caption the grid leaves
            // room for.
            style.captionHeight = KestroGridGeometry::of(&window).captionHeight();
            grid->setCellPainter(std::make_shared<KestroPlaceholderCellPainter>(items, style));
            grid->setItemCount(static_cast<int>(items->size()));
            grid->setAspectRatio(0.68);
            grid->setGeometry(QRect(QPoint(0, 0), size));
            // Cell 1 becomes the current one, so the probe below reads cell 0 without that state.
            grid->setCurrentIndex(1);
            window.show();
            settle();
            const QImage shot = window.grab().toImage();
            // Cards are painted: the poster fill shows near the first cell.
            const QPoint probe = grid->visualRect(arabic ? 0 : 0).center().toPoint();
            // At 1920 wide a cell is 294 of poster and 52 of caption. A point 40 above its centre
            // is about 133 down, well inside the poster.
            EXPECT_EQ(QColor(shot.pixel(probe.x(), probe.y() - 40)), tokens.cardFill) << size.width();
            testing::saveScreenshot(shot, QStringLiteral("media_grid_%1x%2_%3")
                                              .arg(size.width())
                                              .arg(size.height())
                                              .arg(arabic ? QStringLiteral("ar") : QStringLiteral("en")));
        }
    }
}

} // namespace
} // namespace kestro
