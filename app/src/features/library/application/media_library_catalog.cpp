#include "features/library/application/media_library_catalog.h"

#include "core/widgets/app_category.h"
#include "library/discovery_labels.h"

#include <algorithm>

namespace kestro {

QString librarySectionName(LibrarySection section)
{
    switch (section) {
    case LibrarySection::liveTv: return QStringLiteral("liveTv");
    case LibrarySection::movies: return QStringLiteral("movies");
    case LibrarySection::series: return QStringLiteral("series");
    }
    return QStringLiteral("movies");
}

void MediaCategoryIndex::update(const QList<MediaItem> &items)
{
    if (_hasSource && items.isSharedWith(_source))
        return;
    if (_hasSource && items.isEmpty() && _source.isEmpty())
        return;
    _hasSource = true;
    _source = items;
    QHash<QString, QList<MediaItem>> groups;
    QStringList categories;
    for (const MediaItem &item : items) {
        auto found = groups.find(item.category);
        if (found == groups.end()) {
            categories.append(item.category);
            found = groups.insert(item.category, {});
        }
        found->append(item);
    }
    std::sort(categories.begin(), categories.end(),
              [](const QString &a, const QString &b) { return QStringView(a).compare(b) < 0; });
    _groups = std::move(groups);
    _categories = std::move(categories);
}

namespace LibraryCategories {

QStringList builtInKeys()
{
    return {DiscoveryCategories::topRated, DiscoveryCategories::trending, DiscoveryCategories::suggested,
            BuiltInCategories::favorites, BuiltInCategories::recentlyWatched, BuiltInCategories::all};
}

bool isBuiltIn(const QString &key)
{
    return key == BuiltInCategories::all || key == BuiltInCategories::favorites ||
           key == BuiltInCategories::recentlyWatched || isDiscoveryCategory(key);
}

} // namespace LibraryCategories

QList<MediaItem> visibleMediaCatalog(const QList<MediaItem> &catalogue, const QSet<QString> &hidden)
{
    if (hidden.isEmpty())
        return catalogue;
    QList<MediaItem> visible;
    visible.reserve(catalogue.size());
    for (const MediaItem &item : catalogue)
        if (!hidden.contains(item.category))
            visible.append(item);
    return visible;
}

QList<MediaItem> recentMediaForSection(const QList<MediaItem> &recent, MediaItemType type,
                                       const QHash<QString, MediaItem> &visibleById, const QSet<QString> &hidden)
{
    QList<MediaItem> result;
    for (const MediaItem &item : recent) {
        if (item.type != type)
            continue;
        const auto found = visibleById.constFind(item.id);
        const MediaItem &shown = found != visibleById.cend() ? *found : item;
        if (!hidden.contains(shown.category))
            result.append(shown);
    }
    return result;
}

LibraryCategoryRows libraryCategoryRows(const QList<MediaItem> &visible, const MediaCategoryIndex &index,
                                        const QList<MediaItem> &favorites, const QList<MediaItem> &recent)
{
    LibraryCategoryRows rows;
    rows.keys = {DiscoveryCategories::topRated, DiscoveryCategories::trending, DiscoveryCategories::suggested,
                 BuiltInCategories::favorites};
    if (!recent.isEmpty())
        rows.keys.append(BuiltInCategories::recentlyWatched);
    rows.keys.append(BuiltInCategories::all);
    // A provider category named like one of the library's own rows is left out: its items stay under
    // "All", and the built-in row keeps its meaning, count and items.
    for (const QString &category : index.categories()) {
        if (LibraryCategories::isBuiltIn(category))
            continue;
        rows.keys.append(category);
        rows.counts.insert(category, int(index.groups().value(category).size()));
        rows.groups.insert(category, index.groups().value(category));
    }
    rows.counts.insert(BuiltInCategories::all, int(visible.size()));
    rows.counts.insert(BuiltInCategories::favorites, int(favorites.size()));
    rows.groups.insert(BuiltInCategories::favorites, favorites);
    if (!recent.isEmpty()) {
        rows.counts.insert(BuiltInCategories::recentlyWatched, int(recent.size()));
        rows.groups.insert(BuiltInCategories::recentlyWatched, recent);
    }
    return rows;
}

QStringList filterLibraryCategories(const QStringList &keys, const QString &query,
                                    const std::function<QString(const QString &)> &label)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return keys;
    QStringList kept;
    for (const QString &key : keys)
        if (isDiscoveryCategory(key) || label(key).toLower().contains(needle))
            kept.append(key);
    return kept;
}

QList<MediaSearchDocument> buildMediaDocuments(const QList<MediaItem> &items)
{
    QList<MediaSearchDocument> documents;
    documents.reserve(items.size());
    for (const MediaItem &item : items) {
        QString text;
        text.reserve(item.title.size() + item.category.size() + 16 + (item.plot ? item.plot->size() : 0));
        text += item.title;
        text += u' ';
        text += item.category;
        text += u' ';
        text += item.year.value_or(QString());
        text += u' ';
        text += item.rating.value_or(QString());
        text += u' ';
        text += item.plot.value_or(QString());
        documents.append({item.id, item.category, text.toLower()});
    }
    return documents;
}

QStringList filterMediaIds(const MediaSearchRequest &request)
{
    const QString query = request.query.value_or(QString()).trimmed().toLower();
    const QString category = request.category.value_or(BuiltInCategories::all);
    const bool anyCategory = category == BuiltInCategories::all;
    QStringList ids;
    for (const MediaSearchDocument &document : request.items) {
        if (!anyCategory && document.category != category)
            continue;
        if (query.isEmpty() || document.searchText.contains(query))
            ids.append(document.id);
    }
    return ids;
}

int nextVisibleLimit(double extentBelow, int visibleLimit, int itemCount)
{
    if (extentBelow > libraryPagingDistance || visibleLimit >= itemCount)
        return visibleLimit;
    return visibleLimit + libraryPageSize;
}

} // namespace kestro
