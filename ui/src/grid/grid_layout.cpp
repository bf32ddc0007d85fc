/*
 * Turns an item count and a width into grid geometry by plain arithmetic, so no per-item positions
 * are stored. A delegate picks the column count, card size and strides for a width and returns
 * them as a layout value. That value then answers how tall the content is, where an index sits and
 * which indexes a vertical band touches. A stride is a child extent plus the spacing after it.
 */
#include "grid/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace kestro {

// Division rounded up: 7 items in 3 columns give 6 / 3 + 1 = 3 rows. A column count below 1 is
// read as 1, here and in the other methods, so the division cannot fail.
int KestroGridLayout::rowCount(int itemCount) const
{
    if (itemCount <= 0)
        return 0;
    const int n = std::max(1, columns);
    return (itemCount - 1) / n + 1;
}

double KestroGridLayout::mainAxisExtent(int itemCount) const
{
    const int rows = rowCount(itemCount);
    if (rows == 0)
        return 0;
    // The stride already holds the spacing, so it is recovered by subtraction and taken off once.
    // With children of 100 and a stride of 110, 3 rows give 330 - 10 = 320.
    const double mainAxisSpacing = mainAxisStride - childMainAxisExtent;
    return std::max(0.0, mainAxisStride * rows - mainAxisSpacing);
}

// Does not check `index` against an item count, so callers do that first.
QRectF KestroGridLayout::childRect(int index) const
{
    const int n = std::max(1, columns);
    const int row = index / n;
    const int column = index % n;
    // Mirrors the column within its row: in 4 columns, index 0 goes to slot 3. Rows are not
    // affected.
    const int slot = reverseCrossAxis ? n - 1 - column : column;
    return QRectF(slot * crossAxisStride + leadingOffset, row * mainAxisStride, childCrossAxisExtent,
                  childMainAxisExtent);
}

std::pair<int, int> KestroGridLayout::indexRange(double top, double bottom, int itemCount) const
{
    if (itemCount <= 0 || bottom <= top || mainAxisStride <= 0)
        return {0, 0};
    const int n = std::max(1, columns);
    const int rows = rowCount(itemCount);
    // With a stride of 110, 3 columns and 8 items, the band 120 to 330 gives rows 1 to 3 and so
    // indexes 3 to 8, the end cut to the item count. A band past the last row gives an empty range
    // at the item count.
    const int firstRow = std::clamp(static_cast<int>(std::floor(std::max(0.0, top) / mainAxisStride)), 0, rows);
    // A row overlaps when it starts before `bottom`.
    const int endRow = std::clamp(static_cast<int>(std::ceil(bottom / mainAxisStride)), firstRow, rows);
    // Widened because a full last row can run past the item count, and so past the range of int.
    const long long first = static_cast<long long>(firstRow) * n;
    const long long end = std::min<long long>(static_cast<long long>(endRow) * n, itemCount);
    return {static_cast<int>(std::min<long long>(first, itemCount)), static_cast<int>(end)};
}

KestroFixedColumnCountGridDelegate::KestroFixedColumnCountGridDelegate(int columns, double mainAxisSpacing,
                                                                       double crossAxisSpacing,
                                                                       double mainAxisExtent)
    : _columns(std::max(1, columns)), _mainAxisSpacing(mainAxisSpacing), _crossAxisSpacing(crossAxisSpacing),
      _mainAxisExtent(mainAxisExtent)
{
}

KestroGridLayout KestroFixedColumnCountGridDelegate::layout(double crossAxisExtent, bool reverseCrossAxis) const
{
    // There is one gap fewer than columns: a width of 320 with 3 columns and spacing 10 leaves
    // 300, or 100 per child.
    const double usable = std::max(0.0, crossAxisExtent - _crossAxisSpacing * (_columns - 1));
    const double childCross = usable / _columns;
    return KestroGridLayout{_columns,
                            _mainAxisExtent + _mainAxisSpacing,
                            childCross + _crossAxisSpacing,
                            _mainAxisExtent,
                            childCross,
                            reverseCrossAxis,
                            0};
}

bool KestroFixedColumnCountGridDelegate::shouldRelayout(const KestroGridDelegate &old) const
{
    // A null cast means a delegate of another kind, which counts as a difference.
    const auto *other = dynamic_cast<const KestroFixedColumnCountGridDelegate *>(&old);
    return !other || other->_columns != _columns || other->_mainAxisSpacing != _mainAxisSpacing
        || other->_crossAxisSpacing != _crossAxisSpacing || other->_mainAxisExtent != _mainAxisExtent;
}

KestroFixedExtentGridDelegate::KestroFixedExtentGridDelegate(double cardWidth, double mainAxisExtent,
                                                             double spacing)
    : _cardWidth(cardWidth), _mainAxisExtent(mainAxisExtent), _spacing(spacing)
{
}

KestroGridLayout KestroFixedExtentGridDelegate::layout(double crossAxisExtent, bool reverseCrossAxis) const
{
    const double w = crossAxisExtent;
    const double s = _spacing;
    // max-then-min: a width below 1 still gives a card of 1.
    const double cw = std::min(std::max(_cardWidth, 1.0), std::max(w, 1.0));
    // n cards need n * cw + (n - 1) * s, hence the spacing added to the width. For 500 wide, cards
    // of 150 and spacing 10, 510 / 160 gives 3 columns, and 30 left over puts 15 on each side. The
    // 0.001 keeps a column that fits exactly from being lost to rounding.
    const int n = std::clamp(static_cast<int>(std::floor((w + s + 0.001) / (cw + s))), 1, maxColumns);
    const double leadingOffset = (w - n * cw - (n - 1) * s) / 2;
    return KestroGridLayout{n, s + _mainAxisExtent, cw + s, _mainAxisExtent, cw, reverseCrossAxis, leadingOffset};
}

bool KestroFixedExtentGridDelegate::shouldRelayout(const KestroGridDelegate &old) const
{
    const auto *other = dynamic_cast<const KestroFixedExtentGridDelegate *>(&old);
    return !other || other->_cardWidth != _cardWidth || other->_mainAxisExtent != _mainAxisExtent
        || other->_spacing != _spacing;
}

} // namespace kestro
