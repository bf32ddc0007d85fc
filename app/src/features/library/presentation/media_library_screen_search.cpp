/*
 * Turns the full catalogue into what the library page shows: hidden titles are taken out, the rest
 * is grouped into categories, narrowed by the search, put in order and revealed page by page.
 * syncVisibleCatalog, syncSearchCatalog and syncOrdered build on each other in that order through
 * the members they fill. Big catalogues, big sorts and searches run on worker threads. Their
 * results carry a serial number and are dropped when the matching counter has moved on, so a late
 * answer cannot replace a newer one. Lists are compared by shared storage, not by content.
 */
#include "features/library/presentation/media_library_screen_parts.h"

#include "services/service_providers.h"
#include "widgets/app_category.h"
#include "features/library/presentation/library_media_grid.h"
#include "fields/kestro_text_controller.h"
#include "grid/scroll_controller.h"
#include "library/discovery_labels.h"
#include "ports/timer_scheduler.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace kestro {

namespace {

// What a catalogue and a hidden set give the screen, worked out together (in the background for a
// big catalogue).
struct DerivedCatalog {
    QList<MediaItem> visible;
    MediaCategoryIndex categories;
};

// Touches no member of the screen and works on its own copies, so it can run on a worker thread as
// well as directly.
DerivedCatalog deriveCatalog(const QList<MediaItem> &catalogue, const QSet<QString> &hidden)
{
    DerivedCatalog derived;
    derived.visible = visibleMediaCatalog(catalogue, hidden);
    derived.categories.update(derived.visible);
    return derived;
}

} // namespace

bool MediaLibraryScreen::syncVisibleCatalog(const QList<MediaItem> &catalogue, const QSet<QString> &hidden)
{
    // isSharedWith compares storage, which costs nothing on a big list; an equal list that was
    // built anew counts as a change. Keeping the source in _catalogueSource also keeps that
    // storage alive, so its address cannot turn up again for another list.
    if (_hasVisibleSource && catalogue.isSharedWith(_catalogueSource) && hidden == _hiddenSource)
        return true;
    auto apply = [this](const QList<MediaItem> &source, const QSet<QString> &hiddenSet, DerivedCatalog derived) {
        _hasVisibleSource = true;
        _catalogueSource = source;
        _hiddenSource = hiddenSet;
        retire(_visible, std::move(derived.visible));
        _categoryIndex = std::move(derived.categories);
    };
    if (catalogue.size() < backgroundSortThreshold) {
        // Moving the serial on makes a background job that is still running stale, so it cannot
        // overwrite this result when it ends.
        ++_derivationSerial;
        _deriving = false;
        apply(catalogue, hidden, deriveCatalog(catalogue, hidden));
        return true;
    }
    // A big catalogue: the previous one (if any) shows until the new one is ready.
    if (!(_deriving && catalogue.isSharedWith(_derivingSource) && hidden == _derivingHidden)) {
        // A job already running for the same inputs is left alone; otherwise repeated calls during
        // the wait would start it over and over.
        _deriving = true;
        _derivingSource = catalogue;
        _derivingHidden = hidden;
        const int serial = ++_derivationSerial;
        QPointer<MediaLibraryScreen> self(this);
        auto *watcher = new QFutureWatcher<DerivedCatalog>(this);
        // Connected before setFuture so that the end of a very quick job is not missed. The
        // watcher is released even when its result is stale.
        connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, serial, catalogue, hidden, apply] {
            watcher->deleteLater();
            if (!self || serial != self->_derivationSerial)
                return;
            self->_deriving = false;
            apply(catalogue, hidden, watcher->result());
            self->_binding->markNeedsRefresh();
        });
        watcher->setFuture(QtConcurrent::run([catalogue, hidden] { return deriveCatalog(catalogue, hidden); }));
    }
    // False only while the very first catalogue is still being derived; later the previous one
    // counts as usable.
    return _hasVisibleSource;
}

void MediaLibraryScreen::syncSearchCatalog(const QList<MediaItem> &visible, const QStringList &favoriteIds,
                                           const QList<MediaItem> &recent)
{
    // XOR gives the same hash for any order of the ids. That is enough here, because the
    // favourites list below is built in catalogue order.
    size_t favoritesHash = 0;
    for (const QString &id : favoriteIds)
        favoritesHash ^= qHash(id);
    const size_t signature =
        qHashMulti(0, quintptr(visible.constData()), visible.size(), favoritesHash, recent.size(),
                   recent.isEmpty() ? QString() : recent.first().id);
    if (signature == _catalogSignature)
        return;
    _catalogSignature = signature;
    // Two empty lists need not share storage, so they are matched separately.
    const bool sameList = visible.isSharedWith(_lastVisible) || (visible.isEmpty() && _lastVisible.isEmpty());
    _lastVisible = visible;
    _categoryIndex.update(visible);
    const QSet<QString> favoriteSet(favoriteIds.cbegin(), favoriteIds.cend());
    QList<MediaItem> favorites;
    if (!favoriteSet.isEmpty())
        for (const MediaItem &item : visible)
            if (favoriteSet.contains(item.id))
                favorites.append(item);
    _rows = libraryCategoryRows(visible, _categoryIndex, favorites, recent);
    // A new favourite or recently watched title changes the rows but not the list being searched,
    // unless one of those two categories is open. The shown results can then stay as they are.
    if (sameList && _selectedCategory != BuiltInCategories::favorites &&
        _selectedCategory != BuiltInCategories::recentlyWatched)
        return;
    // The search state follows the new lists.
    ++_searchSerial;
    _searchDebounce.reset();
    // The search documents were built from the old base and are let go together with their source.
    _hasDocuments = false;
    _documentsSource.clear();
    _documents = {};
    const QList<MediaItem> base = baseFor(_selectedCategory);
    if (_pendingQuery.trimmed().size() < 2) {
        retire(_searchResults, MediaItemSelection(base));
        return;
    }
    // The shown results that the new base still has, picked from the base.
    QHash<QString, qsizetype> baseIds;
    // Maps each id to its place in the new base, so the old results keep their order without a
    // nested scan. With a base of a, b, c and old results c, x, a, the kept places are 2 and 0.
    baseIds.reserve(base.size());
    for (qsizetype i = 0; i < base.size(); ++i)
        baseIds.insert(base.at(i).id, i);
    QList<qsizetype> kept;
    for (qsizetype i = 0; i < _searchResults.size(); ++i) {
        const auto found = baseIds.constFind(_searchResults.at(i).id);
        if (found != baseIds.cend())
            kept.append(found.value());
    }
    retire(_searchResults, MediaItemSelection(base, kept));
    QPointer<MediaLibraryScreen> self(this);
    // The search is run again from the event loop, after this call has returned, because
    // scheduleSearch itself asks the binding for a refresh.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->scheduleSearch(true);
    });
}

bool MediaLibraryScreen::hasGroup(const QString &category) const
{
    // A provider category named like a built-in row is only ever the built-in row.
    return _rows.groups.contains(category) ||
           (!LibraryCategories::isBuiltIn(category) && _categoryIndex.contains(category));
}

// Returns a reference, hence the static empty list for an unknown built-in row. The reference
// points into data that syncSearchCatalog rebuilds, so it must not be held across that call;
// baseFor hands out a copy.
const QList<MediaItem> &MediaLibraryScreen::groupOf(const QString &category) const
{
    static const QList<MediaItem> none;
    const auto found = _rows.groups.constFind(category);
    if (found != _rows.groups.cend())
        return *found;
    if (LibraryCategories::isBuiltIn(category))
        return none;
    return _categoryIndex.group(category);
}

// The copy shares its storage with the source list, which is what lets ensureSearchDocuments
// recognise the same base again.
QList<MediaItem> MediaLibraryScreen::baseFor(const QString &category) const
{
    if (category == BuiltInCategories::all)
        return _visible;
    return groupOf(category);
}

MediaItemSelection MediaLibraryScreen::currentVisibleItems() const
{
    // _query changes with each keystroke, before results arrive. Until then _searchResults still
    // holds the earlier results, or the whole category if the query was shorter than two
    // characters.
    if (_query.trimmed().size() >= 2)
        return _searchResults;
    if (_selectedCategory == BuiltInCategories::all)
        return MediaItemSelection(_visible);
    return MediaItemSelection(groupOf(_selectedCategory));
}

void MediaLibraryScreen::syncOrdered()
{
    const MediaItemSelection items = currentVisibleItems();
    const auto same = [](const MediaItemSelection &a, const MediaItemSelection &b) { return a.isSharedWith(b); };
    // Nothing to do while both the list and the order match what _ordered was made from.
    if (_hasOrdered && same(items, _orderedSource) && _orderedSort == _sort)
        return;
    if (_sort == CatalogSort::playlist || items.size() < backgroundSortThreshold) {
        _sorting = false;
        ++_sortSerial;
        _hasOrdered = true;
        _orderedSource = items;
        _orderedSort = _sort;
        retire(_ordered, sortedCatalog(items, _sort));
        return;
    }
    // A big list is sorted in the background; meanwhile a new list shows as it comes and a new order
    // of the same list keeps the previous one.
    if (_sorting && same(items, _sortingSource) && _sortingSort == _sort)
        return;
    // The unsorted list is recorded as playlist order, so the check at the top does not take it
    // for the sorted one.
    if (!_hasOrdered || !same(items, _orderedSource)) {
        _hasOrdered = true;
        _orderedSource = items;
        _orderedSort = CatalogSort::playlist;
        retire(_ordered, items);
    }
    _sorting = true;
    _sortingSource = items;
    _sortingSort = _sort;
    const int serial = ++_sortSerial;
    QPointer<MediaLibraryScreen> self(this);
    const CatalogSort sort = _sort;
    auto *watcher = new QFutureWatcher<MediaItemSelection>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher, serial, items, sort] {
        watcher->deleteLater();
        if (!self || serial != self->_sortSerial)
            return;
        self->_sorting = false;
        self->_orderedSource = items;
        self->_orderedSort = sort;
        self->retire(self->_ordered, watcher->result());
        self->_binding->markNeedsRefresh();
    });
    watcher->setFuture(QtConcurrent::run([items, sort] { return sortedCatalog(items, sort); }));
}

// ---- search

void MediaLibraryScreen::setSearchText(const QString &text)
{
    // Only leading spaces go here, so "  star " is kept as "star "; scheduleSearch trims the rest
    // for the search itself.
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    _query = text.mid(start);
    _pendingQuery = _query;
    scheduleSearch(false);
}

// Each call takes a new serial, which makes earlier timers and running searches stale. Discovery
// categories only store the query, two or more characters start a search, and anything shorter
// shows the whole category again.
void MediaLibraryScreen::scheduleSearch(bool immediate)
{
    _searchDebounce.reset();
    const int serial = ++_searchSerial;
    const QString q = _pendingQuery.trimmed();
    const QString c = _selectedCategory;
    if (isDiscoveryCategory(c)) {
        _query = q;
        _searching = false;
        _binding->markNeedsRefresh();
        return;
    }
    if (q.size() >= 2) {
        const QList<MediaItem> base = baseFor(c);
        const QList<MediaItem> catalogue = _visible;
        _searching = true;
        QPointer<MediaLibraryScreen> self(this);
        // The serial is checked when the timer fires, since a zero-delay single shot cannot be
        // taken back once posted.
        auto fire = [self, serial, q, base, catalogue] {
            if (self && serial == self->_searchSerial)
                detach(runSearch(self, serial, q, base, catalogue), lcLibrary, "searching the catalogue");
        };
        if (immediate)
            QTimer::singleShot(0, this, fire);
        else
            _searchDebounce = _container->read(appEnvironmentProvider)->timers->start(searchDebounce, fire);
        _binding->markNeedsRefresh();
        return;
    }
    _query = q;
    retire(_searchResults, MediaItemSelection(baseFor(c)));
    _searching = false;
    _visibleLimit = libraryPageSize;
    _binding->markNeedsRefresh();
}

// The future is kept, not just its result, so a second search of the same base joins a build that
// is still running.
QFuture<QList<MediaSearchDocument>> MediaLibraryScreen::ensureSearchDocuments(const QList<MediaItem> &base)
{
    if (_hasDocuments && base.isSharedWith(_documentsSource))
        return _documents;
    _hasDocuments = true;
    _documentsSource = base;
    _documents = QtConcurrent::run([base] { return buildMediaDocuments(base); });
    return _documents;
}

QCoro::Task<void> MediaLibraryScreen::runSearch(QPointer<MediaLibraryScreen> self, int serial, QString query,
                                                QList<MediaItem> base, QList<MediaItem> catalogue)
{
    try {
        // self can be used unchecked here: a QCoro task runs at once up to its first co_await, and
        // the caller has just tested it.
        QFuture<QList<MediaSearchDocument>> pending = self->ensureSearchDocuments(base);
        const QList<MediaSearchDocument> documents = co_await pending;
        // During a co_await the screen may be destroyed or a newer search started, so both are
        // tested after each one.
        if (!self || serial != self->_searchSerial)
            co_return;
        MediaSearchRequest request;
        request.query = query;
        // The base is already limited to the chosen category, so the request must not narrow it a
        // second time.
        request.category = BuiltInCategories::all;
        request.items = documents;
        // The places of the matching items are picked out in the job too: a query can match most of
        // the catalogue, and the results keep no copies of the titles.
        QFuture<QList<qsizetype>> filtering = QtConcurrent::run([request, base, catalogue] {
            return placesInCatalog(base, filterMediaPlaces(request, base), catalogue);
        });
        const QList<qsizetype> places = co_await filtering;
        if (!self || serial != self->_searchSerial)
            co_return;
        self->_query = query;
        self->retire(self->_searchResults, MediaItemSelection(base, places));
        self->_searching = false;
        self->_visibleLimit = libraryPageSize;
        self->_binding->markNeedsRefresh();
    } catch (const std::exception &error) {
        qCWarning(lcLibrary) << "library search failed:" << error.what();
    }
}

void MediaLibraryScreen::clearSearch()
{
    if (_searchController) {
        // The flag marks the emptying of the field as the screen's own change and not typed text.
        _syncingSearchText = true;
        _searchController->clear();
        _syncingSearchText = false;
    }
    _query.clear();
    _pendingQuery.clear();
    scheduleSearch(true);
}

void MediaLibraryScreen::clearResultFilters()
{
    _selectedGenre.reset();
    clearSearch();
}

// The typed query stays: scheduleSearch reads _pendingQuery and searches it in the new category
// without the debounce.
void MediaLibraryScreen::selectCategory(const QString &key)
{
    _selectedCategory = key;
    _visibleLimit = libraryPageSize;
    scheduleSearch(true);
}

void MediaLibraryScreen::setCategoryQuery(const QString &query)
{
    if (_categoryQuery == query)
        return;
    _categoryQuery = query;
    _binding->markNeedsRefresh();
}

// Only stores the order and returns to the first page; syncOrdered does the sorting.
void MediaLibraryScreen::setSort(CatalogSort sort)
{
    _sort = sort;
    _visibleLimit = libraryPageSize;
    if (_scroll && _scroll->hasPosition())
        _scroll->jumpTo(0);
    _binding->markNeedsRefresh();
}

void MediaLibraryScreen::selectGenre(std::optional<qint64> genre)
{
    // Genre 0 means no filter and is stored as an empty value, the same state clearResultFilters
    // leaves.
    _selectedGenre = genre && *genre == 0 ? std::nullopt : genre;
    _binding->markNeedsRefresh();
}

// ---- paging

void MediaLibraryScreen::handleScroll()
{
    if (isDiscoveryCategory(_selectedCategory) || !_scroll || !_scroll->hasPosition())
        return;
    // The distance still left to scroll: an extent of 3000 at offset 2600 leaves 400.
    const double below = _scroll->maxScrollExtent() - _scroll->offset();
    const int next = nextVisibleLimit(below, _visibleLimit, int(currentVisibleItems().size()));
    if (next == _visibleLimit)
        return;
    _visibleLimit = next;
    // The grid is told its new count directly, so growing the page needs no refresh through the
    // binding.
    if (_grid)
        _grid->setItemCount(gridItemCount());
}

} // namespace kestro
