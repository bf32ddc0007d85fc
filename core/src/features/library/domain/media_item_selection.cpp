/*
 * Copies out the items of a selection and compares two selections by shared storage. A whole
 * selection hands back its backing list, while a picked one is built item by item through at(),
 * which follows the places.
 */
#include "features/library/domain/media_item_selection.h"

#include <algorithm>

namespace kestro {

QList<MediaItem> MediaItemSelection::toList() const
{
    if (_whole)
        return _items;
    return first(_places.size());
}

QList<MediaItem> MediaItemSelection::first(qsizetype count) const
{
    // Clamped at both ends: -3 gives 0, and 50 asked of 20 items gives 20.
    const qsizetype n = std::min(std::max<qsizetype>(count, 0), size());
    if (_whole && n == _items.size())
        return _items;
    QList<MediaItem> picked;
    picked.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        picked.append(at(i));
    return picked;
}

bool MediaItemSelection::isSharedWith(const MediaItemSelection &other) const
{
    // Two empty lists share nothing, yet picking from either gives the same.
    const auto sameList = [](const auto &a, const auto &b) { return a.isSharedWith(b) && a.isEmpty() == b.isEmpty(); };
    if (_whole != other._whole || !sameList(_items, other._items))
        return false;
    return _whole || sameList(_places, other._places) || (_places.isEmpty() && other._places.isEmpty());
}

} // namespace kestro
