/*
 * Positions a list of widgets by hand instead of through a QLayout: set() stores the cells and
 * fixes the height, and arrange() computes each cell's rectangle from the current width, again
 * after a resize or a change of layout direction.
 */
#include "widgets/equal_cell_grid.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace kestro {

EqualCellGrid::EqualCellGrid(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void EqualCellGrid::set(QList<QWidget *> cells, int columns, double spacing, double cellHeight)
{
    _cells = std::move(cells);
    _columns = std::max(1, columns);
    _spacing = spacing;
    _cellHeight = cellHeight;
    // Integer division that rounds up: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = (int(_cells.size()) + _columns - 1) / _columns;
    // Without cells the gap term would be (0 - 1) * spacing, hence the separate zero.
    setFixedHeight(rows == 0 ? 0 : int(std::ceil(rows * _cellHeight + (rows - 1) * _spacing)));
    arrange();
}

void EqualCellGrid::resizeEvent(QResizeEvent *)
{
    arrange();
}

void EqualCellGrid::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        arrange();
    QWidget::changeEvent(event);
}

void EqualCellGrid::arrange()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double cellWidth = (width() - (_columns - 1) * _spacing) / _columns;
    for (int i = 0; i < _cells.size(); ++i) {
        double x = (i % _columns) * (cellWidth + _spacing);
        if (rtl)
            x = width() - x - cellWidth;
        const double y = (i / _columns) * (_cellHeight + _spacing);
        _cells[i]->setGeometry(QRectF(x, y, cellWidth, _cellHeight).toRect());
    }
}

} // namespace kestro
