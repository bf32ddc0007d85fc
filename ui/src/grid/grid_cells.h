#pragma once

#include "grid/grid_cell_painter.h"
#include "grid/grid_layout.h"

#include <QPointF>

#include <utility>

class QKeyEvent;
class QPainter;

namespace kestro {

// What the scrolling grid and the sliver share: which cell is current, hovered or pressed, painting
// the visible band of cells and moving the current cell with the keys.
struct KestroGridCellState {
    int current = -1;
    int hovered = -1;
    int pressed = -1;
    bool focusHighlight = false;
};

// Paints the cells whose rows overlap [top, bottom) (content coordinates); `origin` is where the
// content box's top-left corner lies in the painter's coordinates. Returns the painted index range.
std::pair<int, int> paintGridCells(QPainter &painter, KestroGridCellPainter *cellPainter,
                                   const KestroGridLayout &layout, int itemCount, QPointF origin, double top,
                                   double bottom, Qt::LayoutDirection direction, const KestroGridCellState &state);

// The index at a point of the content box, or -1 in a gap or past the last item.
int gridIndexAt(const KestroGridLayout &layout, int itemCount, QPointF contentPoint);

// The cell an arrow key moves to from `current` in reading order: left and right step to the previous or
// next item (mirrored in right-to-left grids, so the key follows the screen), up and down by a row.
// -1 when the key is no arrow or the move would leave the grid.
int gridIndexAfterKey(const KestroGridLayout &layout, int itemCount, int current, const QKeyEvent *event);

} // namespace kestro
