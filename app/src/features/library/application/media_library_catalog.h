#pragma once

// What the Movies and Series tabs derive from a catalogue: the visible items, the categories with
// their counts and items, the search documents and their filter, and the paging rule.

#include "features/library/domain/media_item.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

// The library section of a page: its value name keys the hidden categories and the view keys.
enum class LibrarySection { liveTv, movies, series };

// "liveTv", "movies", "series".
QString librarySectionName(LibrarySection section);

// One item list grouped by category: groups in catalogue order, categories sorted by code unit
// (case-sensitive). Regroups only for another list object. Grouping keeps the places of the items, not
// copies of them, so that a hundred thousand titles group quickly; a group's item list is made the
// first time it is asked for and kept.
class MediaCategoryIndex {
public:
    void update(const QList<MediaItem> &items);
    const QStringList &categories() const { return _categories; }
    bool contains(const QString &category) const { return _places.contains(category); }
    int count(const QString &category) const;
    // The items of a category in catalogue order (empty for an unknown one). The reference stays valid
    // until the next update.
    const QList<MediaItem> &group(const QString &category) const;

private:
    bool _hasSource = false;
    QList<MediaItem> _source;
    QHash<QString, QList<qsizetype>> _places;
    QStringList _categories;
    mutable QHash<QString, QList<MediaItem>> _groups;
};

// The library's own category keys. A provider category may carry any of these texts; it never takes
// the place of the built-in row.
namespace LibraryCategories {
QStringList builtInKeys();
bool isBuiltIn(const QString &key);
} // namespace LibraryCategories

// The catalogue without the hidden categories: the very list when nothing is hidden.
QList<MediaItem> visibleMediaCatalog(const QList<MediaItem> &catalogue, const QSet<QString> &hidden);

// The recent items of one type, each replaced by the visible item of the same id when there is one,
// without those whose category is hidden; most recent first.
QList<MediaItem> recentMediaForSection(const QList<MediaItem> &recent, MediaItemType type,
                                       const QList<MediaItem> &visible, const QSet<QString> &hidden);

// The category rows of the library: the keys in display order, the count of each, and the items of
// "Favorites" and "Recently Watched" (a provider category's items are the index's group).
struct LibraryCategoryRows {
    QStringList keys;
    QHash<QString, int> counts;
    QHash<QString, QList<MediaItem>> groups;
};
LibraryCategoryRows libraryCategoryRows(const QList<MediaItem> &visible, const MediaCategoryIndex &index,
                                        const QList<MediaItem> &favorites, const QList<MediaItem> &recent);

// The keys the category search keeps: all for a blank text, else the discovery lists and every key
// whose label contains the trimmed, lower-cased text.
QStringList filterLibraryCategories(const QStringList &keys, const QString &query,
                                    const std::function<QString(const QString &)> &label);

// A search document: the item's id and category and its title, category, year, rating and plot joined
// with single spaces, lower-cased.
struct MediaSearchDocument {
    QString id;
    QString category;
    QString searchText;
};
QList<MediaSearchDocument> buildMediaDocuments(const QList<MediaItem> &items);

struct MediaSearchRequest {
    std::optional<QString> query;
    std::optional<QString> category; // none means "All"
    QList<MediaSearchDocument> items;
};
// The ids of the matching documents in document order: the category is "All" or the document's, and the
// trimmed, lower-cased query is empty or inside its search text.
QStringList filterMediaIds(const MediaSearchRequest &request);
// The same filter over the documents of `items` (document i belongs to item i): the places in `items`
// of the matching items, in order (a document whose item is not at its place is left out).
QList<qsizetype> filterMediaPlaces(const MediaSearchRequest &request, const QList<MediaItem> &items);
// Of the places in `items`, those whose item the catalogue holds too (by id), in order. A search finds
// only titles the catalogue still shows, while "Recently Watched" also lists titles that have left it.
QList<qsizetype> placesInCatalog(const QList<MediaItem> &items, QList<qsizetype> places,
                                 const QList<MediaItem> &catalogue);

// Paging: the grid's item limit grows by this much while less than this far below the view is left.
inline constexpr int libraryPageSize = 36;
inline constexpr double libraryPagingDistance = 900;
// The next item limit: grown by one page when the extent left below the view is at most the paging
// distance and the limit is below the item count; otherwise unchanged.
int nextVisibleLimit(double extentBelow, int visibleLimit, int itemCount);

} // namespace kestro
