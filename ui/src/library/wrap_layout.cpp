/*
 * Places items in rows that wrap at the available width, with one routine for measuring and
 * placing. heightForWidth runs arrange without applying it and setGeometry runs it on the real
 * rectangle, so both follow the same wrapping rule. The layout owns an item from addItem until
 * takeAt hands it back, and the size hints are read anew on each run.
 */
#include "library/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace kestro {

KestroWrapLayout::KestroWrapLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent), _horizontal(horizontalSpacing), _vertical(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

KestroWrapLayout::~KestroWrapLayout()
{
    // Deletes the layout items, not the widgets they stand for; takeAt returns null on an empty
    // list, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void KestroWrapLayout::addItem(QLayoutItem *item)
{
    _items.push_back(item);
}

QLayoutItem *KestroWrapLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

void KestroWrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize KestroWrapLayout::sizeHint() const
{
    // The preferred size is a single row without any wrapping.
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : _items) {
        const QSize size = item->sizeHint();
        width += size.width() + (width > 0 ? _horizontal : 0);
        height = std::max(height, size.height());
    }
    return {width, height};
}

QSize KestroWrapLayout::minimumSize() const
{
    // Width and height are maximised separately, so the widest item fits in a row of its own.
    QSize size;
    for (QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

int KestroWrapLayout::arrange(const QRect &rect, bool apply) const
{
    const bool mirrored = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = rect.y();
    int rowStart = 0;
    while (rowStart < _items.size()) {
        // One row: as many items as fit (at least one).
        int used = 0;
        int rowHeight = 0;
        int rowEnd = rowStart;
        while (rowEnd < _items.size()) {
            // Empty items, such as hidden widgets, take neither width nor spacing.
            if (_items[rowEnd]->isEmpty()) {
                ++rowEnd;
                continue;
            }
            const QSize size = _items[rowEnd]->sizeHint();
            const int needed = used + (used > 0 ? _horizontal : 0) + size.width();
            // The first item is accepted even when it is too wide; otherwise rowEnd would not
            // advance and the outer loop would never end. With width 100, spacing 8 and items of
            // 40, 40 and 30, two items need 88 and the third would need 126, so it starts a new
            // row.
            if (used > 0 && needed > rect.width())
                break;
            used = needed;
            rowHeight = std::max(rowHeight, size.height());
            ++rowEnd;
        }
        if (apply) {
            int x = 0;
            for (int i = rowStart; i < rowEnd; ++i) {
                if (_items[i]->isEmpty())
                    continue;
                const QSize size = _items[i]->sizeHint();
                const int width = std::min(size.width(), rect.width());
                // QRect::right() is one less than the true edge, hence the + 1: in a mirrored row
                // from 0 to 100, a first item 40 wide starts at 60.
                const int left = mirrored ? rect.right() + 1 - x - width : rect.x() + x;
                _items[i]->setGeometry(QRect(left, y + (rowHeight - size.height()) / 2, width, size.height()));
                x += width + _horizontal;
            }
        }
        if (rowHeight > 0)
            y += rowHeight + _vertical;
        rowStart = rowEnd;
    }
    // Takes off the gap that was added after the last row.
    return std::max(0, y - rect.y() - (y > rect.y() ? _vertical : 0));
}

} // namespace kestro
