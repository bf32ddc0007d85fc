/*
 * Derives what a library tab shows from a flat item list. Hidden categories are filtered out
 * first, the index groups what is left, and the row builder combines those groups with the
 * favourites and recent items. Search runs over lower-cased documents built once per list, and its
 * results are places in that list instead of item copies. Those places are only meaningful against
 * the list they were made from, which is why the later steps compare ids before relying on them.
 */
#include "features/library/application/media_library_catalog.h"

#include "widgets/app_category.h"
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
    // Reached only by a value outside the enumerators.
    return QStringLiteral("movies");
}

void MediaCategoryIndex::update(const QList<MediaItem> &items)
{
    // The index holds its own reference to the source, so shared storage means unchanged content.
    // An equal list with separate storage is grouped again.
    if (_hasSource && items.isSharedWith(_source))
        return;
    // Two empty lists count as the same source even when they do not share storage.
    if (_hasSource && items.isEmpty() && _source.isEmpty())
        return;
    _hasSource = true;
    _source = items;
    QHash<QString, QList<qsizetype>> places;
    QStringList categories;
    // Points into the hash, where an insertion may move the values. It stays usable because each
    // insertion is followed at once by a new assignment.
    QList<qsizetype> *current = nullptr;
    const QString *currentCategory = nullptr;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &category = items.at(i).category;
        // Catalogues come grouped: the same category as the item before needs no lookup.
        if (!currentCategory || *currentCategory != category) {
            // A category may come back after another one: A, A, B, A gives A the places 0, 1, 3
            // and B the place 2, with each name listed once.
            auto found = places.find(category);
            if (found == places.end()) {
                categories.append(category);
                found = places.insert(category, {});
            }
            current = &*found;
            currentCategory = &category;
        }
        current->append(i);
    }
    // Comparing by code unit ignores the locale, so "Zoo" sorts before "apple".
    std::sort(categories.begin(), categories.end(),
              [](const QString &a, const QString &b) { return QStringView(a).compare(b) < 0; });
    _places = std::move(places);
    _categories = std::move(categories);
    // The cached groups were built from the previous source and would show its items under the new
    // categories.
    _groups.clear();
}

int MediaCategoryIndex::count(const QString &category) const
{
    const auto found = _places.constFind(category);
    return found == _places.cend() ? 0 : int(found->size());
}

const QList<MediaItem> &MediaCategoryIndex::group(const QString &category) const
{
    // Static, so that the reference returned for an unknown category outlives the call.
    static const QList<MediaItem> none;
    const auto made = _groups.constFind(category);
    if (made != _groups.cend())
        return *made;
    const auto found = _places.constFind(category);
    if (found == _places.cend())
        return none;
    QList<MediaItem> items;
    // A category holding the whole catalogue is the catalogue itself.
    if (found->size() == _source.size()) {
        // Assigning shares the storage, so a catalogue with a single category is not duplicated.
        items = _source;
    } else {
        items.reserve(found->size());
        for (const qsizetype i : *found)
            items.append(_source.at(i));
    }
    return *_groups.insert(category, std::move(items));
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
    // Returning the same list keeps its storage shared, which lets the index skip regrouping and
    // placesInCatalog return early.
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
                                       const QList<MediaItem> &visible, const QSet<QString> &hidden)
{
    // The recent list is short: one pass over the catalogue finds their current items.
    QHash<QString, qsizetype> wanted;
    // Maps each wanted id to its place in the visible list, with -1 for not found yet. Repeated
    // ids collapse into one entry.
    for (const MediaItem &item : recent)
        if (item.type == type)
            wanted.insert(item.id, -1);
    if (wanted.isEmpty())
        return {};
    // Counts distinct ids still to be found, so the scan stops as soon as the last one turns up.
    qsizetype left = wanted.size();
    for (qsizetype i = 0; i < visible.size() && left > 0; ++i) {
        const auto found = wanted.find(visible.at(i).id);
        // Only the first visible item with an id is taken. Counting a second one would lower the
        // counter twice and end the scan too early.
        if (found != wanted.end() && *found < 0) {
            *found = i;
            --left;
        }
    }
    QList<MediaItem> result;
    for (const MediaItem &item : recent) {
        if (item.type != type)
            continue;
        const qsizetype at = wanted.value(item.id, -1);
        // An item that is not in the visible list falls back to its recent copy, and the hidden
        // test then goes by the category stored in that copy.
        const MediaItem &shown = at >= 0 ? visible.at(at) : item;
        if (!hidden.contains(shown.category))
            result.append(shown);
    }
    return result;
}

LibraryCategoryRows libraryCategoryRows(const QList<MediaItem> &visible, const MediaCategoryIndex &index,
                                        const QList<MediaItem> &favorites, const QList<MediaItem> &recent)
{
    LibraryCategoryRows rows;
    // The discovery keys get neither a count nor a group in this function.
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
        rows.counts.insert(category, index.count(category));
    }
    // "All" gets a count but no group, since its items are the visible list itself.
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
    // The label is looked up only for keys outside the discovery lists, because those are kept
    // before it is needed.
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
        // The extra 16 leaves room for the four separators and for a short year and rating, so
        // appending rarely reallocates.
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
        // Every item yields a document, even with all optional fields absent, so document i always
        // describes item i. An absent field still leaves its separator: "Dune", "SciFi", no year,
        // rating "8" and no plot become "dune scifi  8 ".
        documents.append({item.id, item.category, text.toLower()});
    }
    return documents;
}

namespace {

// The places of the matching documents, in order.
QList<qsizetype> matchingDocuments(const MediaSearchRequest &request)
{
    // The query is lower-cased to match the documents, whereas the category is compared exactly,
    // case included.
    const QString query = request.query.value_or(QString()).trimmed().toLower();
    const QString category = request.category.value_or(BuiltInCategories::all);
    const bool anyCategory = category == BuiltInCategories::all;
    QList<qsizetype> matches;
    for (qsizetype i = 0; i < request.items.size(); ++i) {
        const MediaSearchDocument &document = request.items.at(i);
        if (!anyCategory && document.category != category)
            continue;
        // The query is matched as one run of text, so "new york" does not match a title that has
        // the two words apart.
        if (query.isEmpty() || document.searchText.contains(query))
            matches.append(i);
    }
    return matches;
}

} // namespace

QStringList filterMediaIds(const MediaSearchRequest &request)
{
    QStringList ids;
    for (const qsizetype i : matchingDocuments(request))
        ids.append(request.items.at(i).id);
    return ids;
}

QList<qsizetype> filterMediaPlaces(const MediaSearchRequest &request, const QList<MediaItem> &items)
{
    QList<qsizetype> found = matchingDocuments(request);
    // The documents may have been built from a different list than the one passed in. The range
    // test has to come first, because it guards the access to the item.
    found.removeIf([&](qsizetype i) { return i >= items.size() || items.at(i).id != request.items.at(i).id; });
    return found;
}

QList<qsizetype> placesInCatalog(const QList<MediaItem> &items, QList<qsizetype> places,
                                 const QList<MediaItem> &catalogue)
{
    // With shared storage every item is trivially held, so the two sets need not be built.
    if (places.isEmpty() || items.isSharedWith(catalogue))
        return places;
    QSet<QString> wanted;
    for (const qsizetype i : places)
        wanted.insert(items.at(i).id);
    QSet<QString> held;
    // Stops once every wanted id has been seen, which saves scanning the rest of a large
    // catalogue.
    for (qsizetype i = 0; i < catalogue.size() && held.size() < wanted.size(); ++i)
        if (wanted.contains(catalogue.at(i).id))
            held.insert(catalogue.at(i).id);
    places.removeIf([&](qsizetype i) { return !held.contains(items.at(i).id); });
    return places;
}

int nextVisibleLimit(double extentBelow, int visibleLimit, int itemCount)
{
    if (extentBelow > libraryPagingDistance || visibleLimit >= itemCount)
        return visibleLimit;
    // The limit may pass the item count: 36 of 50 items with 400 left below becomes 72, and the
    // next call then leaves it unchanged.
    return visibleLimit + libraryPageSize;
}

} // namespace kestro
