/*
 * Lays out media tiles whose column count and size follow the width, in two widgets that share the
 * same metrics. `KestroMediaGrid` scrolls by itself: each layout pass asks it for a delegate, and
 * when the columns or row height change it queues a jump that keeps the first row's items in view.
 * `KestroMediaSliver` does not scroll: it takes the full height of its rows, paints the exposed
 * part and asks an enclosing scroll area to reveal cells. The sliver lays out at once on a change,
 * while the grid defers to its base class.
 */
#include "grid/media_grid.h"

#include "focus/input_modality.h"
#include "grid/scroll_controller.h"
#include "navigation/page_storage.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace kestro {

namespace {

constexpr double gridPad = KestroGridGeometry::gridPadding;

// The tile width is divided by this value, so zero, negative and non-finite ratios are refused and
// the setters keep the old one.
bool validAspectRatio(double aspectRatio)
{
    return std::isfinite(aspectRatio) && aspectRatio > 0;
}

} // namespace

// A tile 200 wide with ratio 2 is 100 tall. With a caption of 40 the child extent is 140, and with
// spacing 10 the row extent is 150. `aspectRatio` must not be zero.
KestroMediaGridMetrics KestroMediaGridMetrics::of(const KestroGridGeometry &geometry, double width, double aspectRatio)
{
    KestroMediaGridMetrics metrics;
    metrics.columns = geometry.columnsFor(width);
    metrics.tileWidth = geometry.tileWidthFor(width);
    metrics.childExtent = metrics.tileWidth / aspectRatio + geometry.captionHeight();
    metrics.rowExtent = metrics.childExtent + geometry.spacing;
    return metrics;
}

// Uses one spacing for both axes, so the delegate's row stride equals `rowExtent`, which the
// scroll anchor relies on.
KestroGridDelegatePtr KestroMediaGridMetrics::delegate(const KestroGridGeometry &geometry) const
{
    return std::make_shared<KestroFixedColumnCountGridDelegate>(columns, geometry.spacing, geometry.spacing,
                                                                childExtent);
}

// --- KestroMediaGrid ---------------------------------------------------------------------------------

KestroMediaGrid::KestroMediaGrid(QWidget *parent)
    : KestroGridView(parent), _ownController(new KestroScrollController(this)), _controller(_ownController)
{
    // The base class takes this padding off the width before it calls the delegate, whereas the
    // metrics are worked out from the full viewport width.
    setPadding(QMarginsF(gridPad, gridPad, gridPad, gridPad));
    setScrollController(_ownController);
}

void KestroMediaGrid::setAspectRatio(double aspectRatio)
{
    if (!validAspectRatio(aspectRatio) || aspectRatio == _aspectRatio)
        return;
    _aspectRatio = aspectRatio;
    scheduleLayout();
}

void KestroMediaGrid::setGridGeometry(const KestroGridGeometry &geometry)
{
    if (geometry == _geometry)
        return;
    _geometry = geometry;
    scheduleLayout();
}

void KestroMediaGrid::setStorageKey(const QString &key)
{
    _storageKey = key;
    // A hidden grid only remembers the key, and `showEvent` applies it later.
    if (isVisible())
        keepOffsetInPageStorage();
}

void KestroMediaGrid::setController(KestroScrollController *controller)
{
    // Null goes back to the grid's own controller, so the grid is not left without one.
    _controller = controller ? controller : _ownController;
    setScrollController(_controller);
}

KestroScrollController *KestroMediaGrid::controller() const
{
    return _controller;
}

// Finds the first item of the old top row and returns the offset of the new row that holds it. At
// 650 past the padding, with 4 columns and rows of 200, the top row is 3 and its first item 12.
// With 3 columns and rows of 150 that item is in row 4, so the result is 600 plus the padding. How
// far the old row was scrolled is dropped. `lastRowExtent` and `columns` must not be zero.
double KestroMediaGrid::reanchorTarget(double offset, int lastColumns, double lastRowExtent, int columns,
                                       double rowExtent)
{
    const int firstRow = static_cast<int>(std::floor(std::max(0.0, offset - gridPad) / lastRowExtent));
    const long long firstIndex = static_cast<long long>(firstRow) * lastColumns;
    return static_cast<double>(firstIndex / columns) * rowExtent + gridPad;
}

// Runs inside the base class's layout pass, before the new scroll range is set, so the controller
// still reports the offset that belongs to the old rows. Besides building the delegate it records
// the metrics for the next comparison.
KestroGridDelegatePtr KestroMediaGrid::delegateForWidth(double width)
{
    const KestroGridGeometry geometry = geometryForLayout();
    const auto metrics = KestroMediaGridMetrics::of(geometry, width, _aspectRatio);
    // A grid that is not on screen yet has no real width: its layout is no anchor to come back to.
    if (!isVisible())
        return metrics.delegate(geometry);

    // The first visible pass has no earlier metrics to compare with, so it only records them.
    if (_lastColumns && _lastRowExtent && (*_lastColumns != metrics.columns || *_lastRowExtent != metrics.rowExtent)
        && _controller && _controller->hasPosition()) {
        const double target = reanchorTarget(_controller->offset(), *_lastColumns, *_lastRowExtent, metrics.columns,
                                             metrics.rowExtent);
        // Each new jump makes the earlier queued ones stale. If two width changes come before the
        // event loop turns, just the later target is applied.
        const int generation = ++_anchorGeneration;
        // After this frame: the new scroll range is set by then.
        QMetaObject::invokeMethod(
            this,
            [this, generation, target] {
                // The controller can be gone or have lost its position by the time the call runs,
                // so both are checked again.
                if (generation != _anchorGeneration || !_controller || !_controller->hasPosition())
                    return;
                _controller->jumpTo(target);
            },
            Qt::QueuedConnection);
    }
    _lastColumns = metrics.columns;
    _lastRowExtent = metrics.rowExtent;
    return metrics.delegate(geometry);
}

void KestroMediaGrid::showEvent(QShowEvent *event)
{
    KestroGridView::showEvent(event);
    // Covers a key that was set while the grid was hidden.
    keepOffsetInPageStorage();
    // The layouts made while hidden were at no real width.
    scheduleLayout();
}

void KestroMediaGrid::keepOffsetInPageStorage()
{
    // A key already kept is not registered twice. When no page storage is found, `_keptKey` stays
    // as it was, so a later show tries again.
    if (_storageKey.isEmpty() || _storageKey == _keptKey || !PageStorage::of(this))
        return;
    _keptKey = _storageKey;
    PageStorage::keepScrollOffset(this, _storageKey);
}

// --- KestroMediaSliver -------------------------------------------------------------------------------

KestroMediaSliver::KestroMediaSliver(QWidget *parent)
    : QWidget(parent),
      _cells({[this](int index) { updateCell(index); }, [this](int index) { emit currentIndexChanged(index); },
              [this](int index) { emit activated(index); }})
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height follows from the width, so the parent's layout has to ask `heightForWidth`
    // instead of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&InputModalityTracker::instance(), &InputModalityTracker::modalityChanged, this,
            [this] { _cells.updateFocusHighlight(*this); });
}

void KestroMediaSliver::setItemCount(int count)
{
    if (_cells.setItemCount(count))
        relayout();
}

void KestroMediaSliver::setCellPainter(std::shared_ptr<KestroGridCellPainter> painter)
{
    _cellPainter = std::move(painter);
    update();
}

void KestroMediaSliver::setAspectRatio(double aspectRatio)
{
    if (!validAspectRatio(aspectRatio) || aspectRatio == _aspectRatio)
        return;
    _aspectRatio = aspectRatio;
    relayout();
}

void KestroMediaSliver::setGridGeometry(const KestroGridGeometry &geometry)
{
    if (geometry == _geometry)
        return;
    _geometry = geometry;
    relayout();
}

// Leaves `_layout` alone, so the parent's layout can try out widths through `heightForWidth`
// without disturbing what is painted. The metrics take the full width, and the delegate gets what
// remains inside the padding.
KestroGridLayout KestroMediaSliver::layoutFor(double width) const
{
    const KestroGridGeometry geometry = geometryForLayout();
    const auto metrics = KestroMediaGridMetrics::of(geometry, width, _aspectRatio);
    return metrics.delegate(geometry)->layout(std::max(0.0, width - 2 * gridPad),
                                              layoutDirection() == Qt::RightToLeft);
}

void KestroMediaSliver::relayout()
{
    _layout = layoutFor(width());
    // The row count or row height may have changed, so the parent has to ask for the height again.
    updateGeometry();
    update();
}

int KestroMediaSliver::heightForWidth(int width) const
{
    // Rounds up so the last row is not cut off. The 0.001 stops a height of 500.0004 from becoming
    // 501.
    return static_cast<int>(std::ceil(2 * gridPad + layoutFor(width).mainAxisExtent(itemCount()) - 0.001));
}

QSize KestroMediaSliver::sizeHint() const
{
    // Before the first resize the width may be 0, so at least 1 is used.
    const int w = std::max(width(), 1);
    return QSize(w, heightForWidth(w));
}

QRectF KestroMediaSliver::visualRect(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    // Positions are relative to the sliver itself, with no scroll offset, because the scroll area
    // moves the whole widget.
    return _layout.childRect(index).translated(gridPad, gridPad);
}

int KestroMediaSliver::indexAt(QPoint position) const
{
    // The reverse of the shift in `visualRect`: the padding is taken off before the layout is
    // searched.
    return gridIndexAt(_layout, itemCount(), QPointF(position) - QPointF(gridPad, gridPad));
}

void KestroMediaSliver::setCurrentIndex(int index)
{
    _cells.setCurrent(index);
}

void KestroMediaSliver::updateCell(int index)
{
    if (index >= 0 && index < itemCount())
        update(visualRect(index).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void KestroMediaSliver::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Qt exposes only the part of the sliver that its scroll view shows.
    const QRectF dirty = event->rect();
    // The exposed band is moved into content coordinates, so the rows to paint are chosen from
    // what is on screen, even in a very tall sliver.
    _paintedRange = paintGridCells(painter, _cellPainter.get(), _layout, itemCount(), QPointF(gridPad, gridPad),
                                   dirty.top() - gridPad, dirty.bottom() + 1 - gridPad, layoutDirection(), _cells.state());
}

void KestroMediaSliver::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const KestroGridLayout next = layoutFor(width());
    // `updateGeometry` can itself bring a resize that changes just the height. The layout depends
    // on the width, so it compares equal here and the cycle ends.
    if (next == _layout)
        return;
    _layout = next;
    updateGeometry();
    update();
}

void KestroMediaSliver::revealCell(int index)
{
    // The enclosing scroll view scrolls the least distance that shows the cell.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        // The nearest scroll area that holds a widget wins, and with none among the ancestors
        // nothing happens. That widget is an ancestor of the sliver, or the sliver itself, as
        // `mapTo` requires.
        if (!area || !area->widget())
            continue;
        const QRect rect = visualRect(index).toAlignedRect();
        const QPoint centre = mapTo(area->widget(), rect.center());
        // The margins are half the cell's size around its centre: a cell of 100 by 60 asks for 50
        // and 30 on each side, which covers the whole cell.
        area->ensureVisible(centre.x(), centre.y(), rect.width() / 2, rect.height() / 2);
        return;
    }
}

void KestroMediaSliver::keyPressEvent(QKeyEvent *event)
{
    if (_cells.handleActivationKey(event))
        return;
    const int next = gridIndexAfterKey(_layout, itemCount(), currentIndex(), event);
    // Other keys, and arrows at the grid's edge, are ignored so that they reach the parent, which
    // may scroll or move the focus.
    if (next < 0) {
        event->ignore();
        return;
    }
    setCurrentIndex(next);
    revealCell(next);
    event->accept();
}

void KestroMediaSliver::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _cells.press(indexAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

void KestroMediaSliver::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _cells.release(indexAt(event->position().toPoint()));
}

void KestroMediaSliver::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking, turned on in the constructor, makes these events arrive with no button held.
    _cells.setHovered(indexAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void KestroMediaSliver::leaveEvent(QEvent *event)
{
    _cells.setHovered(-1);
    QWidget::leaveEvent(event);
}

void KestroMediaSliver::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Starts at the first cell, not the first visible one as in `KestroGridView`, since the sliver
    // keeps no scroll offset. An empty sliver keeps no current cell.
    if (currentIndex() < 0 && itemCount() > 0)
        setCurrentIndex(0);
    _cells.updateFocusHighlight(*this);
}

void KestroMediaSliver::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    _cells.updateFocusHighlight(*this);
}

void KestroMediaSliver::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The layout direction is an input of `layoutFor`, so the stored layout has to be made again.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        relayout();
}

} // namespace kestro
