/*
 * Shows a long list by creating widgets for the rows near the viewport and placing them by index
 * times row height, less the scroll value. Scrolling, resizing, showing and new contents lead to
 * updateRange, which drops rows out of range, builds the missing ones and ends in layoutRows.
 * _rows holds the current rows, and _replaced the outdated ones still on screen until their
 * successors exist. With a limit on rows per turn, a zero-interval timer calls updateRange again
 * to continue the work.
 */
#include "choice/app_selection_list.h"

#include "grid/overlay_scroll_bar_style.h"
#include "grid/scroll_controller.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace kestro {

// The row height is kept at 1 or more because updateRange divides by it.
AppSelectionList::AppSelectionList(int itemCount, int initialIndex, int itemExtent, ItemBuilder itemBuilder,
                                   QWidget *parent)
    : QAbstractScrollArea(parent), _itemCount(std::max(0, itemCount)), _initialIndex(initialIndex),
      _itemExtent(std::max(1, itemExtent)), _builder(std::move(itemBuilder))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    OverlayScrollBarStyle::install(this);
    verticalScrollBar()->setSingleStep(_itemExtent);
    _controller = new KestroScrollController(this);
    _controller->attach(verticalScrollBar());
    connect(qApp, &QApplication::focusChanged, this, &AppSelectionList::onFocusChanged);
    _nextTurn.setSingleShot(true);
    _nextTurn.setInterval(0);
    // A new turn of the event loop starts with a fresh budget.
    connect(&_nextTurn, &QTimer::timeout, this, [this] {
        _madeThisTurn = 0;
        updateRange();
    });
}

AppSelectionList::~AppSelectionList() = default;

void AppSelectionList::setItemCount(int itemCount)
{
    setItemCount(itemCount, {});
}

// Built rows part three ways: accepted ones stay, others within the new length wait in _replaced
// if rows are limited per turn, and the rest are dropped. Without a limit the replacements are
// made at once, so nothing has to wait.
void AppSelectionList::setItemCount(int itemCount, const std::function<bool(int index)> &unchanged)
{
    _itemCount = std::max(0, itemCount);
    QMap<int, QPointer<QWidget>> kept;
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it) {
        QWidget *row = it.value();
        if (!row)
            continue;
        if (it.key() < _itemCount && unchanged && unchanged(it.key())) {
            kept.insert(it.key(), row);
        } else if (_rowsPerTurn > 0 && it.key() < _itemCount) {
            // A row still waiting here from an earlier change gives way to the newer one.
            if (QWidget *older = _replaced.take(it.key()))
                dropRow(older);
            _replaced.insert(it.key(), row);
        } else {
            dropRow(row);
        }
    }
    // This comes before setRange: a shorter range can lower the scroll value, which runs
    // updateRange through scrollContentsBy, and that must see the new rows.
    _rows = std::move(kept);
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, _itemCount * _itemExtent - viewport()->height()));
    updateRange();
}

void AppSelectionList::setRowsPerTurn(int rows)
{
    _rowsPerTurn = std::max(0, rows);
}

void AppSelectionList::dropRow(QWidget *row)
{
    if (!row)
        return;
    row->hide();
    // The row may still be handling the event that led here, so it is hidden now and deleted
    // later.
    row->deleteLater();
}

double AppSelectionList::offset() const
{
    return verticalScrollBar()->value();
}

QSize AppSelectionList::sizeHint() const
{
    return QSize(240, std::min(_itemCount, 8) * _itemExtent);
}

// The opening position is applied once, when the viewport first has a height, and after the range,
// which limits it. With 100 rows of 40 in a viewport of 400 the range ends at 3600, so index 95
// opens at 3600, not 3800.
void AppSelectionList::applyInitialOffset()
{
    const int total = _itemCount * _itemExtent;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, total - viewport()->height()));
    bar->setPageStep(std::max(1, viewport()->height()));
    if (!_initialApplied && viewport()->height() > 0) {
        _initialApplied = true;
        bar->setValue(_initialIndex < 0 ? 0 : _initialIndex * _itemExtent);
    }
}

void AppSelectionList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    applyInitialOffset();
    updateRange();
}

void AppSelectionList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    applyInitialOffset();
    updateRange();
}

// Rows are placed afresh from the scroll value instead of being shifted by the deltas.
void AppSelectionList::scrollContentsBy(int, int)
{
    updateRange();
}

void AppSelectionList::updateRange()
{
    if (_itemCount == 0 || !_builder) {
        for (const QPointer<QWidget> &row : std::as_const(_replaced))
            dropRow(row);
        _replaced.clear();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    // With rows of 40, a height of 400 and an offset of 1000, the range runs from 750 / 40 = 18 to
    // 1650 / 40 = 41.
    const int first = std::max(0, (top - cacheExtent) / _itemExtent);
    const int last = std::min(_itemCount - 1, (top + height + cacheExtent) / _itemExtent);
    // Rows that left the range go, unless one holds the focus (it stays until the focus leaves it).
    QWidget *focus = QApplication::focusWidget();
    const auto holdsFocus = [focus](const QWidget *row) { return focus && (row == focus || row->isAncestorOf(focus)); };
    for (auto *rows : {&_rows, &_replaced}) {
        for (auto it = rows->begin(); it != rows->end();) {
            QWidget *row = it.value();
            const bool keep = it.key() >= first && it.key() <= last;
            if (!row) {
                it = rows->erase(it);
            } else if (!keep && !holdsFocus(row)) {
                dropRow(row);
                it = rows->erase(it);
            } else {
                ++it;
            }
        }
    }
    // The order rows are made in: one being made again that holds the focus, then those from the top of
    // the view down to the end of the range, then those above the view, nearest first.
    QList<int> order;
    // This index may come up again in the loops below, or lie outside the range; a repeat is
    // skipped once its row is in _rows.
    for (auto it = _replaced.cbegin(); it != _replaced.cend(); ++it) {
        if (it.value() && holdsFocus(it.value()))
            order.append(it.key());
    }
    const int viewFirst = std::clamp(top / _itemExtent, first, last);
    for (int i = viewFirst; i <= last; ++i)
        order.append(i);
    for (int i = viewFirst - 1; i >= first; --i)
        order.append(i);
    // With a limit of 3 and 2 rows already made in this turn, 1 is left, however often updateRange
    // runs. Without a limit the length of the order is enough.
    int budget = _rowsPerTurn > 0 ? std::max(0, _rowsPerTurn - _madeThisTurn) : int(order.size());
    bool pending = false;
    for (const int i : std::as_const(order)) {
        if (_rows.contains(i))
            continue;
        if (budget == 0) {
            pending = true;
            break;
        }
        QWidget *row = _builder(i);
        // A null from the builder costs no budget and leaves the place empty; the builder is asked
        // again at the next update.
        if (!row)
            continue;
        --budget;
        ++_madeThisTurn;
        row->setParent(viewport());
        // In its place before it shows: a row shown where it was made (the viewport's corner) takes the
        // resting pointer's hover from there and keeps it once it is moved to its place.
        row->setGeometry(rowGeometry(i));
        _rows.insert(i, row);
        row->show();
        // The old row goes after its replacement is shown, so no gap appears between them.
        dropRow(_replaced.take(i));
    }
    if (!pending) {
        // Whatever of the previous contents is still shown has no row to wait for any more.
        for (const QPointer<QWidget> &row : std::as_const(_replaced))
            dropRow(row);
        _replaced.clear();
    }
    _pending = pending;
    // The timer also runs when nothing is pending, because the count of rows made has to be reset
    // for the next turn.
    if (_rowsPerTurn > 0 && _madeThisTurn > 0 && !_nextTurn.isActive())
        _nextTurn.start();
    layoutRows();
}

QRect AppSelectionList::rowGeometry(int index) const
{
    return QRect(0, index * _itemExtent - verticalScrollBar()->value(), viewport()->width(), _itemExtent);
}

void AppSelectionList::layoutRows()
{
    // Outdated rows scroll along with the rest but are not put in the tab order.
    for (auto it = _replaced.cbegin(); it != _replaced.cend(); ++it) {
        if (it.value())
            it.value()->setGeometry(rowGeometry(it.key()));
    }
    // Rows in index order, so that Tab and the reading order follow the list.
    QWidget *previous = nullptr;
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it) {
        QWidget *row = it.value();
        if (!row)
            continue;
        row->setGeometry(rowGeometry(it.key()));
        if (previous)
            QWidget::setTabOrder(previous, row);
        previous = row;
    }
}

void AppSelectionList::onFocusChanged(QWidget *, QWidget *now)
{
    // The signal covers the whole application, so focus outside this list, or none, is passed
    // over.
    if (!now || !viewport()->isAncestorOf(now))
        return;
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it) {
        QWidget *row = it.value();
        if (!row || (row != now && !row->isAncestorOf(now)))
            continue;
        // A row above the view is aligned to its top, one below to its bottom. At offset 1000 and
        // height 400, row 35 of height 40 ends at 1440, so the offset becomes 1040.
        const int rowTop = it.key() * _itemExtent;
        const int value = verticalScrollBar()->value();
        const int height = viewport()->height();
        if (rowTop < value)
            verticalScrollBar()->setValue(rowTop);
        else if (rowTop + _itemExtent > value + height)
            verticalScrollBar()->setValue(rowTop + _itemExtent - height);
        // Leaving here matters: setValue can run updateRange, which changes _rows and would make
        // the iterator invalid.
        return;
    }
}

} // namespace kestro
