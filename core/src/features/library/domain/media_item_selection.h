#pragma once

#include "features/library/domain/media_item.h"

#include <QList>

namespace kestro {

// Items of one list picked by their places in it, in the order of the places: a search result or a
// sorted category without copies of the titles. Without places it is the whole list in its own order.
class MediaItemSelection {
public:
    MediaItemSelection() = default;
    // Every item of `items`, in order.
    explicit MediaItemSelection(QList<MediaItem> items) : _items(std::move(items)) {}
    // The items of `items` at `places` (each inside the list), in the order of `places`.
    MediaItemSelection(QList<MediaItem> items, QList<qsizetype> places)
        : _items(std::move(items)), _places(std::move(places)), _whole(false)
    {
    }

    qsizetype size() const { return _whole ? _items.size() : _places.size(); }
    bool isEmpty() const { return size() == 0; }
    const MediaItem &at(qsizetype i) const { return _whole ? _items.at(i) : _items.at(_places.at(i)); }
    // The place in items() of the i-th item.
    qsizetype placeAt(qsizetype i) const { return _whole ? i : _places.at(i); }

    // The list the items are picked from.
    const QList<MediaItem> &items() const { return _items; }
    bool isWhole() const { return _whole; }

    // The picked items as a list of their own: the very list for a whole one, else copies.
    QList<MediaItem> toList() const;
    // The first `count` picked items (all when fewer), copied.
    QList<MediaItem> first(qsizetype count) const;

    // The same list object, picked by the same places object (so nothing needs working out again).
    bool isSharedWith(const MediaItemSelection &other) const;

private:
    QList<MediaItem> _items;
    QList<qsizetype> _places;
    bool _whole = true;
};

} // namespace kestro
