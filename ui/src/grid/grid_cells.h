#pragma once

#include "grid/grid_cell_painter.h"
#include "grid/grid_layout.h"

#include <QPointF>

#include <functional>
#include <utility>

class QKeyEvent;
class QPainter;
class QWidget;

namespace kestro {

// What the scrolling grid and the sliver share: which cell is current, hovered or pressed, painting
// the visible band of cells and moving the current cell with the keys.
struct KestroGridCellState {
    int current = -1;
    int hovered = -1;
    int pressed = -1;
    bool focusHighlight = false;
};

// The cell state of one grid and what the pointer, the activation keys and the focus do to it. Each
// change repaints the cells it touches through `repaintCell`; a new current cell is told through
// `currentChanged` and an activated one through `activated` (the grid's signals).
class KestroGridCellTracker {
public:
    struct Hooks {
        std::function<void(int)> repaintCell;
        std::function<void(int)> currentChanged;
        std::function<void(int)> activated;
    };
    explicit KestroGridCellTracker(Hooks hooks) : _hooks(std::move(hooks)) {}

    const KestroGridCellState &state() const { return _state; }
    int itemCount() const { return _itemCount; }
    int current() const { return _state.current; }

    // A new item count: the current cell stays among the items, none is hovered or pressed. False when
    // the count is the same.
    bool setItemCount(int count);
    // No current cell (-1) for an index outside the items.
    void setCurrent(int index);
    void setHovered(int index);
    void press(int index) { _state.pressed = index; }
    // The button let go over `index`: the cell it was pressed on, if the same, becomes current and is
    // activated.
    void release(int index);
    // Enter, Return, Select or Space: activates the current cell (not on auto-repeat) and takes the key;
    // without a current cell the key is left to the parent. False for any other key.
    bool handleActivationKey(QKeyEvent *event);
    // The focus highlight shows while `widget` has the focus and the keyboard is in use.
    void updateFocusHighlight(const QWidget &widget);

private:
    Hooks _hooks;
    int _itemCount = 0;
    KestroGridCellState _state;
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
