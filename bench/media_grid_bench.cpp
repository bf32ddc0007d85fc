// A frame of the poster grid while scrolling: the cost must not grow with the number of cards.
#include "grid/media_grid.h"
#include "grid/placeholder_cell_painter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>

namespace {

// Builds a grid of `count` placeholder cards at 1920×1080, then times single frames: move the
// vertical scroll bar, clear an image and render the viewport into it. Items, style and layout are
// prepared before the loop, so the timing covers scrolling and painting alone. It is registered
// for 1,000 and 100,000 cards, and comparing the two times shows whether the cost follows the
// count.
void BM_MediaGridFrame(benchmark::State &state)
{
    using namespace kestro;
    const int count = static_cast<int>(state.range(0));
    auto items = std::make_shared<QList<KestroPlaceholderItem>>();
    items->reserve(count);
    for (int i = 0; i < count; ++i)
        items->append({QStringLiteral("Movie number %1 of the library").arg(i + 1), QStringLiteral("2024")});
    KestroPlaceholderCellStyle style;
    style.posterFill = QColor::fromRgba(0xFF161A26);
    style.posterMark = QColor::fromRgba(0xFF262B3E);
    style.title = Qt::white;
    style.subtitle = QColor::fromRgba(0xFF989FAF);
    style.hoverBorder = style.focusBorder = QColor::fromRgba(0xFF6D4AFF);
    style.markFont.setPixelSize(32);
    style.titleFont.setPixelSize(14);
    style.subtitleFont.setPixelSize(12);

    KestroMediaGrid grid;
    grid.setGridGeometry(KestroGridGeometry::of(QSizeF(1920, 1080)));
    grid.setCellPainter(std::make_shared<KestroPlaceholderCellPainter>(items, style));
    grid.setItemCount(count);
    grid.resize(1920, 1080);
    grid.show();
    QCoreApplication::processEvents();
    // Pending events and the layout are settled before the scroll range is read, since half its
    // maximum becomes the starting position.
    grid.ensureLayout();

    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = grid.verticalScrollBar();
    // Scroll through the middle of the grid, 37 pixels a frame, wrapping within a few screens.
    const int start = bar->maximum() / 2;
    int step = 0;
    for (auto _ : state) {
        // The offset stays within 0 to 3999: step 108 gives 3996, step 109 gives 4033 and wraps to
        // 33.
        bar->setValue(start + (step++ * 37) % 4000);
        frame.fill(QColor::fromRgba(0xFF0B0D13));
        grid.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

BENCHMARK(BM_MediaGridFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
