#pragma once

#include "grid/grid_cell_painter.h"
#include "grid/grid_cells.h"
#include "grid/grid_layout.h"
#include "grid/scroll_controller.h"

#include <QAbstractScrollArea>
#include <QMarginsF>
#include <QPointer>

#include <memory>
#include <utility>

namespace kestro {



// A vertically scrolling grid of painted cells: a virtualised view of any number of items. Only the
// rows inside the viewport are laid out and painted (by the cell painter), so the cost of a frame does
// not depend on the item count. The grid delegate decides the columns and cell sizes; the padding
// surrounds the content.
//
// Layout changes (item count, delegate, padding, size) are gathered and applied in one pass before
// the next paint or event-loop turn, so that several changes at once give one layout.
//
// Keys: the arrows move the current cell in reading order (the key passes on at the grid's edges, so
// an enclosing traversal group can move the focus out); Enter, Return, Select and Space activate the
// current cell; a click activates the cell under the pointer.
class KestroGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit KestroGridView(QWidget *parent = nullptr);
    ~KestroGridView() override;

    int itemCount() const { return _cells.itemCount(); }
    void setItemCount(int count);

    KestroGridCellPainter *cellPainter() const { return _cellPainter.get(); }
    void setCellPainter(std::shared_ptr<KestroGridCellPainter> painter);

    KestroGridDelegatePtr gridDelegate() const { return _delegate; }
    void setGridDelegate(KestroGridDelegatePtr delegate);

    QMarginsF padding() const { return _padding; }
    void setPadding(const QMarginsF &padding);

    // The caller's controller, not owned; it serves this grid alone while set.
    KestroScrollController *scrollController() const { return _controller; }
    void setScrollController(KestroScrollController *controller);

    // Applies pending layout changes now (otherwise done before the next paint).
    void ensureLayout();
    const KestroGridLayout &gridLayout();
    // The cell of `index` in viewport coordinates.
    QRectF visualRect(int index);
    int indexAt(QPoint viewportPosition);
    double scrollOffset() const;

    int currentIndex() const { return _cells.current(); }
    void setCurrentIndex(int index);
    // Scrolls the least distance that shows the whole cell.
    void scrollToIndex(int index);

    // Repaints one cell (when its image arrives, say).
    void updateCell(int index);
    // The index range the last paint painted: what exists of the grid on screen.
    std::pair<int, int> paintedRange() const { return _paintedRange; }

signals:
    void activated(int index);
    void currentIndexChanged(int index);

protected:
    // The delegate for a layout pass at viewport width `width`; subclasses that derive it from the
    // width (the responsive media grid) override this. The default is the delegate that was set.
    virtual KestroGridDelegatePtr delegateForWidth(double width);
    // Runs at the end of every layout pass, once the scroll range is set.
    virtual void didLayout() {}
    void scheduleLayout();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void performLayout();
    QPointF contentOrigin() const;
    int firstVisibleIndex();

    KestroGridCellTracker _cells;
    std::shared_ptr<KestroGridCellPainter> _cellPainter;
    KestroGridDelegatePtr _delegate;
    KestroGridDelegatePtr _laidOutDelegate;
    QMarginsF _padding;
    QPointer<KestroScrollController> _controller;
    KestroGridLayout _layout;
    double _laidOutWidth = -1;
    bool _layoutDirty = true;
    bool _layoutPosted = false;
    std::pair<int, int> _paintedRange{0, 0};
};

} // namespace kestro
