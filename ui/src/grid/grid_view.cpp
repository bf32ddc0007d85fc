/*
 * Shows a grid in a scroll area by painting cells straight onto the viewport, with no widget per
 * cell. Setters and resizes mark the layout dirty, and the next paint, geometry query or queued
 * call runs one pass that asks the delegate for a layout and sets the scroll range. Cell positions
 * come from that layout shifted by the padding and the scroll bar's value. Mouse and key events
 * are turned into cell indexes and handed to `_cells`, which calls back into the view to repaint a
 * cell or emit its signals.
 */
#include "grid/grid_view.h"

#include "focus/input_modality.h"
#include "grid/overlay_scroll_bar_style.h"
#include "grid/scroll_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kestro {

KestroGridView::KestroGridView(QWidget *parent)
    : QAbstractScrollArea(parent),
      _cells({[this](int index) { updateCell(index); }, [this](int index) { emit currentIndexChanged(index); },
              [this](int index) { emit activated(index); }})
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OverlayScrollBarStyle::install(this);
    // Drawn over the page behind it.
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    // The focus highlight depends on the input modality as well as on focus, so it is refreshed
    // when either changes.
    connect(&InputModalityTracker::instance(), &InputModalityTracker::modalityChanged, this,
            [this] { _cells.updateFocusHighlight(*this); });
}

KestroGridView::~KestroGridView()
{
    // The controller may outlive the view, so it is detached while the scroll bar still exists.
    // The QPointer reads null if the controller went first.
    if (_controller)
        _controller->detach(verticalScrollBar());
}

void KestroGridView::setItemCount(int count)
{
    if (_cells.setItemCount(count))
        scheduleLayout();
}

void KestroGridView::setCellPainter(std::shared_ptr<KestroGridCellPainter> painter)
{
    _cellPainter = std::move(painter);
    // A new painter changes how cells look but not where they are, so a repaint is enough.
    viewport()->update();
}

void KestroGridView::setGridDelegate(KestroGridDelegatePtr delegate)
{
    // The new delegate is stored even when it is equal to the old one. The layout is skipped only
    // when both exist and agree, so a change to or from null lays out again.
    const KestroGridDelegatePtr old = std::exchange(_delegate, std::move(delegate));
    if (old && _delegate && !_delegate->shouldRelayout(*old))
        return;
    scheduleLayout();
}

void KestroGridView::setPadding(const QMarginsF &padding)
{
    if (padding == _padding)
        return;
    _padding = padding;
    scheduleLayout();
}

void KestroGridView::setScrollController(KestroScrollController *controller)
{
    if (_controller == controller)
        return;
    // The old controller lets go of the bar before the new one takes it, so two controllers do not
    // drive the same bar.
    if (_controller)
        _controller->detach(verticalScrollBar());
    _controller = controller;
    if (_controller)
        _controller->attach(verticalScrollBar());
}

void KestroGridView::scheduleLayout()
{
    _layoutDirty = true;
    viewport()->update();
    if (_layoutPosted)
        return;
    // One queued call serves a burst of changes. If a paint lays out first, the queued call finds
    // the layout clean and does nothing.
    _layoutPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the pass, so a change made during it can post another call.
            _layoutPosted = false;
            ensureLayout();
        },
        Qt::QueuedConnection);
}

void KestroGridView::ensureLayout()
{
    if (_layoutDirty)
        performLayout();
}

const KestroGridLayout &KestroGridView::gridLayout()
{
    ensureLayout();
    return _layout;
}

KestroGridDelegatePtr KestroGridView::delegateForWidth(double)
{
    return _delegate;
}

void KestroGridView::performLayout()
{
    // Cleared first, because setting the range or `didLayout` can lead back to `ensureLayout`,
    // which would otherwise start this pass again.
    _layoutDirty = false;
    const double width = viewport()->width();
    const KestroGridDelegatePtr delegate = delegateForWidth(width);
    const bool reversed = layoutDirection() == Qt::RightToLeft;
    // Without a delegate the default layout has zero extents, so the content is just the padding.
    _layout = delegate ? delegate->layout(std::max(0.0, width - _padding.left() - _padding.right()), reversed)
                       : KestroGridLayout{};
    const double content = _padding.top() + _layout.mainAxisExtent(itemCount()) + _padding.bottom();
    const int viewportHeight = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    // The 0.001 absorbs rounding noise: an overflow of 400.0005 gives a range of 400, not 401.
    bar->setRange(0, std::max(0, static_cast<int>(std::ceil(content - viewportHeight - 0.001))));
    bar->setPageStep(std::max(1, viewportHeight));
    // An arrow step of the bar moves a third of a row, but at least 20 pixels.
    bar->setSingleStep(std::max(20, static_cast<int>(_layout.mainAxisStride / 3)));
    didLayout();
    viewport()->update();
}

double KestroGridView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

QPointF KestroGridView::contentOrigin() const
{
    // The content moves up as the bar moves down: padding 12 and offset 100 put the origin at y =
    // -88.
    return QPointF(_padding.left(), _padding.top() - scrollOffset());
}

QRectF KestroGridView::visualRect(int index)
{
    ensureLayout();
    if (index < 0 || index >= itemCount())
        return {};
    return _layout.childRect(index).translated(contentOrigin());
}

int KestroGridView::indexAt(QPoint viewportPosition)
{
    ensureLayout();
    return gridIndexAt(_layout, itemCount(), QPointF(viewportPosition) - contentOrigin());
}

void KestroGridView::setCurrentIndex(int index)
{
    _cells.setCurrent(index);
}

void KestroGridView::scrollToIndex(int index)
{
    const QRectF rect = visualRect(index);
    // An index out of range gives a null rectangle and no scrolling.
    if (rect.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    // Rounds away from zero so that no part of a pixel stays hidden: a top at -12.3 scrolls by
    // -13, and an overhang of 7.2 by 8. The top is tested first, so a cell that overhangs both
    // edges is aligned by its top.
    if (rect.top() < 0)
        bar->setValue(bar->value() + static_cast<int>(std::floor(rect.top())));
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + static_cast<int>(std::ceil(rect.bottom() - viewport()->height())));
}

void KestroGridView::updateCell(int index)
{
    // With a dirty layout the whole viewport is due for painting anyway, and `visualRect` would
    // force a layout pass from inside a small update.
    if (index < 0 || index >= itemCount() || _layoutDirty)
        return;
    // The margin of 2 also repaints drawing that reaches slightly past the cell's edge.
    viewport()->update(visualRect(index).toAlignedRect().adjusted(-2, -2, 2, 2));
}

int KestroGridView::firstVisibleIndex()
{
    ensureLayout();
    const double top = scrollOffset() - _padding.top();
    const auto range = _layout.indexRange(top, top + viewport()->height(), itemCount());
    // If no row is in view, falls back to the first item, or to -1 for an empty grid.
    return range.first < range.second ? range.first : (itemCount() > 0 ? 0 : -1);
}

void KestroGridView::paintEvent(QPaintEvent *event)
{
    // Must come before the offset is read, since a new range can clamp the scroll bar's value.
    ensureLayout();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty = event->rect();
    const double offset = scrollOffset();
    const double top = dirty.top() + offset - _padding.top();
    const double bottom = dirty.bottom() + 1 + offset - _padding.top();
    _paintedRange = paintGridCells(painter, _cellPainter.get(), _layout, itemCount(), contentOrigin(), top, bottom,
                                   layoutDirection(), _cells.state());
}

void KestroGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    scheduleLayout();
}

void KestroGridView::scrollContentsBy(int, int)
{
    // Positions are worked out from the bar at paint time, so scrolling needs a repaint and moves
    // no child widgets.
    viewport()->update();
}

void KestroGridView::keyPressEvent(QKeyEvent *event)
{
    // Keys are tried in order: activation, then movement, then the base class. Movement needs a
    // current layout because the column count decides where a key leads.
    ensureLayout();
    if (_cells.handleActivationKey(event))
        return;
    const int next = gridIndexAfterKey(_layout, itemCount(), currentIndex(), event);
    if (next >= 0) {
        setCurrentIndex(next);
        scrollToIndex(next);
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // At the edge: leave the key to the enclosing traversal group.
        event->ignore();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void KestroGridView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    _cells.press(indexAt(event->position().toPoint()));
    event->accept();
}

void KestroGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    _cells.release(indexAt(event->position().toPoint()));
    event->accept();
}

void KestroGridView::mouseMoveEvent(QMouseEvent *event)
{
    _cells.setHovered(indexAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool KestroGridView::viewportEvent(QEvent *event)
{
    // The pointer has left, so no cell is hovered. Move events stop at that point and could not
    // report it.
    if (event->type() == QEvent::Leave)
        _cells.setHovered(-1);
    return QAbstractScrollArea::viewportEvent(event);
}

void KestroGridView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Starting at a visible cell lets the grid take focus without scrolling. It is set before the
    // highlight is updated, so the highlight has a cell to show on.
    if (currentIndex() < 0)
        setCurrentIndex(firstVisibleIndex());
    _cells.updateFocusHighlight(*this);
}

void KestroGridView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    _cells.updateFocusHighlight(*this);
}

void KestroGridView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // The direction decides whether the columns are mirrored, so the stored layout is out of date.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        scheduleLayout();
}

} // namespace kestro
