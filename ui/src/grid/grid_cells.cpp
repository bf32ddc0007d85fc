/*
 * Maps between cell indexes and places on screen, and keeps the current, hovered and pressed cell
 * of one grid. The free functions are stateless and work from a layout and an item count. The
 * tracker holds the state and reports changes through its hooks, which are called without a null
 * check and so must all be set.
 */
#include "grid/grid_cells.h"

#include "focus/focusable_action_detector.h"
#include "focus/input_modality.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace kestro {

std::pair<int, int> paintGridCells(QPainter &painter, KestroGridCellPainter *cellPainter,
                                   const KestroGridLayout &layout, int itemCount, QPointF origin, double top,
                                   double bottom, Qt::LayoutDirection direction, const KestroGridCellState &state)
{
    const auto range = layout.indexRange(top, bottom, itemCount);
    // Without a painter nothing is drawn, but the caller still learns which cells are in the band.
    if (!cellPainter)
        return range;
    for (int index = range.first; index < range.second; ++index) {
        KestroGridCell cell;
        cell.index = index;
        cell.rect = layout.childRect(index).translated(origin);
        cell.direction = direction;
        cell.current = index == state.current;
        cell.focusHighlight = cell.current && state.focusHighlight;
        cell.hovered = index == state.hovered;
        // Keeps a pen, clip or transform set for one cell from reaching the next.
        painter.save();
        cellPainter->paintCell(painter, cell);
        painter.restore();
    }
    return range;
}

int gridIndexAt(const KestroGridLayout &layout, int itemCount, QPointF p)
{
    if (itemCount <= 0 || layout.mainAxisStride <= 0 || layout.crossAxisStride <= 0 || p.y() < 0)
        return -1;
    const int row = static_cast<int>(std::floor(p.y() / layout.mainAxisStride));
    const double x = p.x() - layout.leadingOffset;
    if (x < 0)
        return -1;
    const int slot = static_cast<int>(std::floor(x / layout.crossAxisStride));
    if (slot >= layout.columns)
        return -1;
    // Slots count from the left; in a mirrored grid of 4 columns, slot 0 is column 3.
    const int column = layout.reverseCrossAxis ? layout.columns - 1 - slot : slot;
    const long long index = static_cast<long long>(row) * layout.columns + column;
    if (index >= itemCount)
        return -1;
    // Inside the child, not in the spacing after it.
    return layout.childRect(static_cast<int>(index)).contains(p) ? static_cast<int>(index) : -1;
}

int gridIndexAfterKey(const KestroGridLayout &layout, int itemCount, int current, const QKeyEvent *event)
{
    if (itemCount <= 0 || current < 0 || current >= itemCount)
        return -1;
    // The keypad flag is let through because some platforms set it on ordinary arrow keys.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return -1;
    // Left and right run on across row ends: with 4 columns, right from 3 goes to 4.
    const int step = layout.reverseCrossAxis ? -1 : 1;
    int next = -1;
    switch (event->key()) {
    case Qt::Key_Right:
        next = current + step;
        break;
    case Qt::Key_Left:
        next = current - step;
        break;
    // With 4 columns and 10 items, down from 7 aims at 11 and lands on 9; from 8, in the last row,
    // there is no move.
    case Qt::Key_Down:
        // Into a shorter last row: its last item.
        if (layout.rowCount(itemCount) > current / layout.columns + 1)
            next = std::min(current + layout.columns, itemCount - 1);
        break;
    case Qt::Key_Up:
        next = current - layout.columns;
        break;
    default:
        return -1;
    }
    return next >= 0 && next < itemCount ? next : -1;
}

bool KestroGridCellTracker::setItemCount(int count)
{
    count = std::max(0, count);
    if (count == _itemCount)
        return false;
    _itemCount = count;
    // The new count must already be stored, as setCurrent checks against it. Going from 10 items
    // to 4 moves current 7 to 3; going to none gives -1.
    if (_state.current >= count)
        setCurrent(count - 1);
    _state.hovered = -1;
    _state.pressed = -1;
    return true;
}

void KestroGridCellTracker::setCurrent(int index)
{
    index = index < 0 || index >= _itemCount ? -1 : index;
    if (index == _state.current)
        return;
    // The state changes before the hooks run, so they read the new cell. Either index may be -1,
    // which repaintCell has to accept.
    const int previous = std::exchange(_state.current, index);
    _hooks.repaintCell(previous);
    _hooks.repaintCell(index);
    _hooks.currentChanged(index);
}

void KestroGridCellTracker::setHovered(int index)
{
    if (index == _state.hovered)
        return;
    const int previous = std::exchange(_state.hovered, index);
    _hooks.repaintCell(previous);
    _hooks.repaintCell(index);
}

void KestroGridCellTracker::release(int index)
{
    // The press is used up whatever the outcome, so letting go over another cell or a gap
    // activates nothing.
    const int pressed = std::exchange(_state.pressed, -1);
    if (index < 0 || index != pressed)
        return;
    // Listeners hear of the new current cell before its activation.
    setCurrent(index);
    _hooks.activated(index);
}

bool KestroGridCellTracker::handleActivationKey(QKeyEvent *event)
{
    if (!FocusableActionDetector::isActivationKey(event->key(), event->modifiers()))
        return false;
    // True here means the key needs no further handling by the grid; the ignored event is what
    // passes it to the parent.
    if (_state.current < 0) {
        event->ignore();
        return true;
    }
    if (!event->isAutoRepeat())
        _hooks.activated(_state.current);
    event->accept();
    return true;
}

void KestroGridCellTracker::updateFocusHighlight(const QWidget &widget)
{
    const bool shown = widget.hasFocus() && InputModalityTracker::instance().showsFocusHighlight();
    if (shown == _state.focusHighlight)
        return;
    _state.focusHighlight = shown;
    _hooks.repaintCell(_state.current);
}

} // namespace kestro
