#pragma once

#include <QRectF>

class QPainter;

namespace kestro {

// One visible cell as the grid asks for it to be painted.
struct KestroGridCell {
    int index = -1;
    // In the coordinates of the painter.
    QRectF rect;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool current = false;
    // Draw the focus highlight: the grid has the keyboard focus on this cell.
    bool focusHighlight = false;
    bool hovered = false;
};

// Paints the cells of a grid from its records. The grid creates no widget per item: it asks its
// painter for the cells that are visible, so a painter keeps whatever per-cell caches (laid-out
// text, decoded images) make that cheap, bounded so that a long scroll does not grow them.
class KestroGridCellPainter {
public:
    virtual ~KestroGridCellPainter() = default;
    virtual void paintCell(QPainter &painter, const KestroGridCell &cell) = 0;
};

} // namespace kestro
