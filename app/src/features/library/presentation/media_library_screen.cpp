#include "features/library/presentation/media_library_screen.h"

#include "app/background_release.h"
#include "app/providers.h"
#include "app/shell/playlist_navigation.h"
#include "app/shell/playlist_setup_card.h"
#include "buttons/app_button.h"
#include "category/category_list_item.h"
#include "choice/app_selection_list.h"
#include "errors/user_facing_error_message.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_category.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/app_state_card.h"
#include "widgets/category_selector_button.h"
#include "widgets/search_progress_bar.h"
#include "widgets/section_state_body.h"
#include "widgets/section_top_bar.h"
#include "widgets/window_size_watcher.h"
#include "features/library/data/tmdb_enrichment_repository.h"
#include "features/library/presentation/library_media_grid.h"
#include "features/library/presentation/media_card.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/library/presentation/title_version_dialog.h"
#include "fields/app_search_field.h"
#include "grid/scroll_controller.h"
#include "l10n/app_localizations.h"
#include "library/catalog_panels.h"
#include "library/discovery_category_view.h"
#include "library/discovery_labels.h"
#include "navigation/page_storage.h"
#include "ports/timer_scheduler.h"
#include "state/consumer_binding.h"

#include <QBoxLayout>
#include <QLoggingCategory>
#include <QLabel>
#include <QPainter>
#include <QFutureWatcher>
#include <QStackedWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace kestro {

Q_LOGGING_CATEGORY(lcLibrary, "kestro.library.screen")

namespace {

namespace Icons {
constexpr KestroIcon error{0xe000};
constexpr KestroIcon hidden{0xe8f5};     // visibility off
constexpr KestroIcon download{0xe2c4};
constexpr KestroIcon refresh{0xe5d5};
constexpr KestroIcon searchOff{0xea76};
constexpr KestroIcon clear{0xe14c};
constexpr KestroIcon movie{0xe04b};      // movie creation
constexpr KestroIcon slideshow{0xe41b};
} // namespace Icons

HomeCatalogSection catalogSectionOf(LibrarySection section)
{
    return section == LibrarySection::series ? HomeCatalogSection::series : HomeCatalogSection::movies;
}

MediaItemType mediaTypeOf(LibrarySection section)
{
    return section == LibrarySection::series ? MediaItemType::series : MediaItemType::movie;
}

int sectionIndexOf(LibrarySection section)
{
    return section == LibrarySection::series ? 2 : 1;
}

const FutureProvider<QList<MediaItem>> &catalogueProviderOf(LibrarySection section)
{
    return section == LibrarySection::series ? seriesCatalogProvider : movieCatalogProvider;
}

// A fixed gap whose size follows the window.
QWidget *gapWidget(QWidget *parent)
{
    auto *gap = new QWidget(parent);
    gap->setFixedSize(12, 12);
    return gap;
}

} // namespace

MediaLibraryScreen::MediaLibraryScreen(LibrarySection section, QWidget *parent)
    : QWidget(parent), _section(section), _container(ProviderContainer::of(parent)),
      _selectedCategory(BuiltInCategories::all)
{
    setObjectName(QStringLiteral("media-library-") + librarySectionName(section));
    Q_ASSERT(_container);
    _rows.keys = {BuiltInCategories::all};
    _rows.counts = {{BuiltInCategories::all, 0}};
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _bodyHost = new QWidget(this);
    auto *hostLayout = new QVBoxLayout(_bodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(new AppPageScaffold(_bodyHost, true, Qt::transparent, this));
    _windowWatch = new WindowSizeWatcher(this, [this] {
        if (_sidebar)
            updateLayout();
    });
    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    _binding->refresh();
}

MediaLibraryScreen::~MediaLibraryScreen()
{
    _searchDebounce.reset();
}

void MediaLibraryScreen::retire(QList<MediaItem> &slot, QList<MediaItem> next)
{
    QList<MediaItem> previous = std::exchange(slot, std::move(next));
    retireList(std::move(previous), slot);
}

void MediaLibraryScreen::retire(MediaItemSelection &slot, MediaItemSelection next)
{
    // The places are small; the list they pick from may be the last hold on a big one.
    QList<MediaItem> previous = std::exchange(slot, std::move(next)).items();
    retireList(std::move(previous), slot.items());
}

void MediaLibraryScreen::retireList(QList<MediaItem> previous, const QList<MediaItem> &kept)
{
    if (previous.size() < 2000 || previous.isSharedWith(kept))
        return;
    // Freeing a hundred thousand titles takes the interface thread tens of milliseconds. Once this
    // turn's rebuild has let go of the list everywhere, a worker frees it; a list that something
    // else still holds (the catalogue itself) is only let go of.
    _retired.append(std::move(previous));
    if (_sweepPending)
        return;
    _sweepPending = true;
    QPointer<MediaLibraryScreen> self(this);
    // Two turns on: the rebuild this change asked for comes first.
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        QMetaObject::invokeMethod(self, [self] {
            if (!self)
                return;
            self->_sweepPending = false;
            QList<QList<MediaItem>> retired = std::exchange(self->_retired, {});
            for (qsizetype i = 0; i < retired.size(); ++i) {
                QList<MediaItem> list = std::exchange(retired[i], {});
                // One list retired from several places is looked at once, through its last entry.
                const bool again = std::any_of(retired.cbegin() + i + 1, retired.cend(),
                                               [&](const QList<MediaItem> &later) { return later.isSharedWith(list); });
                if (!again && list.isDetached())
                    releaseInBackground(std::move(list));
            }
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void MediaLibraryScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_sidebar)
        updateLayout();
}

AppStateCard *MediaLibraryScreen::stateCard() const
{
    if (_bodyState == BodyState::data)
        return _noResults && _resultsStack && _resultsStack->currentWidget() == _noResults ? _noResults : nullptr;
    return _bodyCard;
}

int MediaLibraryScreen::gridItemCount() const
{
    return int(std::min<qsizetype>(_visibleLimit, _ordered.size()));
}

QStringList MediaLibraryScreen::filteredCategories() const
{
    return filterLibraryCategories(_rows.keys, _categoryQuery,
                                   [this](const QString &key) { return appCategoryLabel(this, key); });
}

// ---- building from the providers

void MediaLibraryScreen::setBody(BodyState state, QWidget *body, const QString &key)
{
    _bodyState = state;
    _bodyKey = key;
    if (_body == body)
        return;
    if (_body) {
        if (_body == _content)
            _content->hide();
        else
            _body->deleteLater();
    }
    _body = body;
    _bodyCard = nullptr;
    if (body != _content)
        _bodyCard = body->findChild<AppStateCard *>();
    if (!_bodyHost->layout()->indexOf(body) || _bodyHost->layout()->indexOf(body) < 0)
        _bodyHost->layout()->addWidget(body);
    body->show();
}

QWidget *MediaLibraryScreen::loadingBody(const QString &label)
{
    auto *box = new QWidget;
    auto *centre = new QVBoxLayout(box);
    centre->addStretch(1);
    auto *spinner = new AppButton(QString(), AppButtonVariant::text);
    spinner->setLoading(true);
    spinner->setObjectName(QStringLiteral("library-loading"));
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    centre->addStretch(1);
    return new SectionStateBody(label, box);
}

QWidget *MediaLibraryScreen::stateBody(AppStateCard *card)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    return new SectionStateBody(texts.sectionLabel(sectionIndexOf(_section)), card);
}

void MediaLibraryScreen::build(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString label = texts.sectionLabel(sectionIndexOf(_section));
    const QString lowerLabel = label.toLower();
    const std::optional<SourceProfile> profile = b.watch(selectedSourceProfileProvider);
    if (!profile) {
        if (_bodyState != BodyState::noPlaylist)
            setBody(BodyState::noPlaylist, new SectionStateBody(label, new PlaylistSetupCard));
        return;
    }
    const AsyncValue<QList<MediaItem>> catalogue = b.watch(catalogueProviderOf(_section));
    if (catalogue.hasError() && !catalogue.isLoading()) {
        const QString message = userFacingErrorMessage(this, catalogue.error());
        const QString key = QStringLiteral("failed:") + message;
        if (_bodyState != BodyState::failed || _bodyKey != key) {
            QPointer<ProviderContainer> container = _container;
            const LibrarySection section = _section;
            auto *button = new AppButton(texts.text(AppText::refresh), AppButtonVariant::primary, [container, section] {
                if (container)
                    container->invalidate(catalogueProviderOf(section));
            });
            button->setIcon(Icons::refresh);
            button->setObjectName(QStringLiteral("retry-media-catalog"));
            auto *card = new AppStateCard(Icons::error, texts.text(AppText::sectionUnavailable, {{u"section", label}}),
                                          message, button);
            setBody(BodyState::failed, stateBody(card), key);
        }
        return;
    }
    if (!catalogue.hasValue() || (catalogue.isLoading() && !catalogue.isRefreshing())) {
        if (_bodyState != BodyState::loading)
            setBody(BodyState::loading, loadingBody(label));
        return;
    }
    const QList<MediaItem> list = *catalogue.valueOrNull();
    const AsyncValue<QSet<QString>> hiddenValue = b.watch(hiddenCategoriesProvider(librarySectionName(_section)));
    const QSet<QString> hidden = hiddenValue.hasError() ? QSet<QString>() : hiddenValue.valueOr({});
    const AsyncValue<FavoriteIds> favoriteValue = b.watch(favoriteMediaIdsProvider);
    const FavoriteIds favoriteIds = favoriteValue.hasError() ? FavoriteIds() : favoriteValue.valueOr({});
    const AsyncValue<QList<MediaItem>> recentValue = b.watch(recentMediaItemsProvider);
    const QList<MediaItem> recentAll = recentValue.hasError() ? QList<MediaItem>() : recentValue.valueOr({});

    if (!syncVisibleCatalog(list, hidden)) {
        if (_bodyState != BodyState::loading)
            setBody(BodyState::loading, loadingBody(label));
        // The data layout is made while the catalogue is derived, in two turns of its own, so that the
        // first frame of the data only has the data left to show.
        if (!_sidebar && !_contentPending) {
            _contentPending = true;
            QPointer<MediaLibraryScreen> self(this);
            QTimer::singleShot(0, this, [self] {
                if (!self)
                    return;
                self->buildContentTop();
                if (self->_body != self->_content)
                    self->_content->hide();
                QTimer::singleShot(0, self, [self] {
                    if (!self)
                        return;
                    self->_contentPending = false;
                    self->buildContentBody();
                });
            });
        }
        return;
    }
    // Worked out again only for another catalogue, hidden set or recent list.
    if (!recentAll.isSharedWith(_recentSource) || !_visible.isSharedWith(_recentVisible) || recentAll.isEmpty() != _recentSource.isEmpty()) {
        _recentSource = recentAll;
        _recentVisible = _visible;
        _recent = recentMediaForSection(recentAll, mediaTypeOf(_section), _visible, hidden);
    }
    syncSearchCatalog(_visible, favoriteIds.ordered(), _recent);
    _favoriteIds = QSet<QString>(favoriteIds.ordered().cbegin(), favoriteIds.ordered().cend());

    if (_visible.isEmpty()) {
        if (!list.isEmpty()) {
            if (_bodyState != BodyState::allHidden) {
                QPointer<MediaLibraryScreen> self(this);
                auto *button = new AppButton(texts.text(AppText::manageHiddenCategories), AppButtonVariant::primary, [self] {
                    if (self)
                        openSectionSettings(self);
                });
                button->setIcon(KestroIcons::settings);
                auto *card = new AppStateCard(Icons::hidden, texts.text(AppText::manageHiddenCategories),
                                              texts.text(AppText::allCategoriesAreHiddenManageHidden), button);
                setBody(BodyState::allHidden, stateBody(card));
            }
            return;
        }
        // Nothing saved: the download card.
        const HomeCatalogSection section = catalogSectionOf(_section);
        const AsyncValue<CatalogCacheSnapshot> snapshot = b.watch(catalogCacheSnapshotProvider(section));
        const CatalogDownloadUiState download = catalog_download::stateFor(b.watch(catalogDownloadStateProvider), section);
        const bool neverSynced = !snapshot.hasValue() || snapshot.hasError() || !snapshot.valueOrNull()->lastSyncedAt;
        const QString title = neverSynced ? texts.text(AppText::downloadSectionFirst, {{u"section", label}})
                                          : texts.text(AppText::noSectionFound, {{u"section", label}});
        QString message;
        if (download.phase == CatalogDownloadPhase::downloading)
            message = texts.text(AppText::downloadingSection, {{u"section", lowerLabel}});
        else if (download.phase == CatalogDownloadPhase::failed)
            message = texts.text(AppText::downloadFailedTryAgain);
        else if (neverSynced)
            message = texts.text(AppText::thisSavesTheSectionCatalogOn, {{u"section", lowerLabel}});
        else
            message = texts.text(AppText::thisSourceEitherDoesNotExpose, {{u"section", lowerLabel}});
        const bool loading = download.phase == CatalogDownloadPhase::downloading;
        const QString key = title + u'\n' + message + QChar(loading ? u'1' : u'0');
        if (_bodyState != BodyState::empty || _bodyKey != key) {
            QPointer<MediaLibraryScreen> self(this);
            auto *button = new AppButton(texts.text(AppText::download), AppButtonVariant::primary, [self] {
                if (self)
                    self->downloadSection();
            });
            button->setIcon(Icons::download);
            button->setObjectName(QStringLiteral("download-") + librarySectionName(_section));
            button->setLoading(loading);
            auto *card = new AppStateCard(_section == LibrarySection::series ? Icons::slideshow : Icons::movie, title,
                                          message, button);
            setBody(BodyState::empty, stateBody(card), key);
        }
        return;
    }

    // Selection repair: a built-in or provider category that went away falls back to "All".
    if (!hasGroup(_selectedCategory) && _selectedCategory != BuiltInCategories::all &&
        !isDiscoveryCategory(_selectedCategory))
        _selectedCategory = BuiltInCategories::all;
    syncOrdered();
    buildContent();
    if (_bodyState != BodyState::data || _body != _content)
        setBody(BodyState::data, _content);
    updateContent(b);
}

namespace {

// What a catalogue and a hidden set give the screen, worked out together (in the background for a
// big catalogue).
struct DerivedCatalog {
    QList<MediaItem> visible;
    MediaCategoryIndex categories;
};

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
        ++_derivationSerial;
        _deriving = false;
        apply(catalogue, hidden, deriveCatalog(catalogue, hidden));
        return true;
    }
    // A big catalogue: the previous one (if any) shows until the new one is ready.
    if (!(_deriving && catalogue.isSharedWith(_derivingSource) && hidden == _derivingHidden)) {
        _deriving = true;
        _derivingSource = catalogue;
        _derivingHidden = hidden;
        const int serial = ++_derivationSerial;
        QPointer<MediaLibraryScreen> self(this);
        auto *watcher = new QFutureWatcher<DerivedCatalog>(this);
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
    return _hasVisibleSource;
}

void MediaLibraryScreen::syncSearchCatalog(const QList<MediaItem> &visible, const QStringList &favoriteIds,
                                           const QList<MediaItem> &recent)
{
    size_t favoritesHash = 0;
    for (const QString &id : favoriteIds)
        favoritesHash ^= qHash(id);
    const size_t signature =
        qHashMulti(0, quintptr(visible.constData()), visible.size(), favoritesHash, recent.size(),
                   recent.isEmpty() ? QString() : recent.first().id);
    if (signature == _catalogSignature)
        return;
    _catalogSignature = signature;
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
    if (sameList && _selectedCategory != BuiltInCategories::favorites &&
        _selectedCategory != BuiltInCategories::recentlyWatched)
        return;
    // The search state follows the new lists.
    ++_searchSerial;
    _searchDebounce.reset();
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

QList<MediaItem> MediaLibraryScreen::baseFor(const QString &category) const
{
    if (category == BuiltInCategories::all)
        return _visible;
    return groupOf(category);
}

MediaItemSelection MediaLibraryScreen::currentVisibleItems() const
{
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
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    _query = text.mid(start);
    _pendingQuery = _query;
    scheduleSearch(false);
}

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
        auto fire = [self, serial, q, base, catalogue] {
            if (self && serial == self->_searchSerial)
                runSearch(self, serial, q, base, catalogue);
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
        QFuture<QList<MediaSearchDocument>> pending = self->ensureSearchDocuments(base);
        const QList<MediaSearchDocument> documents = co_await pending;
        if (!self || serial != self->_searchSerial)
            co_return;
        MediaSearchRequest request;
        request.query = query;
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
    _selectedGenre = genre && *genre == 0 ? std::nullopt : genre;
    _binding->markNeedsRefresh();
}

// ---- paging

void MediaLibraryScreen::handleScroll()
{
    if (isDiscoveryCategory(_selectedCategory) || !_scroll || !_scroll->hasPosition())
        return;
    const double below = _scroll->maxScrollExtent() - _scroll->offset();
    const int next = nextVisibleLimit(below, _visibleLimit, int(currentVisibleItems().size()));
    if (next == _visibleLimit)
        return;
    _visibleLimit = next;
    if (_grid)
        _grid->setItemCount(gridItemCount());
}

// ---- the data layout

void MediaLibraryScreen::buildContent()
{
    buildContentTop();
    buildContentBody();
}

void MediaLibraryScreen::buildContentTop()
{
    if (_content)
        return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("library-content"));
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _searchController = new KestroTextController({}, this);
    AppSearchField::Options search;
    search.controller = _searchController;
    search.hint = texts.text(_section == LibrarySection::series ? AppText::searchSeries : AppText::searchMovies);
    search.fieldKey = librarySectionName(_section) + QStringLiteral("-search-field");
    search.maxWidth = 420;
    search.onClear = [this] { clearSearch(); };
    _searchField = new AppSearchField(search);
    // Typing and a text set from outside both search; the screen's own updates of the box do not.
    connect(_searchController, &KestroTextController::textChanged, this, [this](const QString &text) {
        if (!_syncingSearchText)
            setSearchText(text);
    });
    SectionTopBar::Options bar;
    bar.title = texts.sectionLabel(sectionIndexOf(_section));
    bar.selectedSection = sectionIndexOf(_section);
    QPointer<ProviderContainer> container = _container;
    bar.onBack = [container] {
        if (container)
            container->notifier(shellTabProvider)->select(0);
    };
    bar.trailing = _searchField;
    _topBar = new SectionTopBar(bar, _content);
    column->addWidget(_topBar);
    _topGap = gapWidget(_content);
    column->addWidget(_topGap);
    _progress = new SearchProgressBar(QStringLiteral("library-search-progress"), _content);
    column->addWidget(_progress);
    _progressGap = gapWidget(_content);
    column->addWidget(_progressGap);
    _progress->hide();
    _progressGap->hide();

    _split = new QBoxLayout(QBoxLayout::LeftToRight);
    _split->setContentsMargins(0, 0, 0, 0);
    _split->setSpacing(0);
    column->addLayout(_split, 1);
}

void MediaLibraryScreen::buildContentBody()
{
    if (_sidebar)
        return;
    const AppLocalizations &texts = AppLocalizations::of(this);
    // The category column of wide windows: its search box over the list.
    _categoryController = new KestroTextController({}, this);
    AppSearchField::Options categorySearch;
    categorySearch.controller = _categoryController;
    categorySearch.hint = texts.text(AppText::searchCategories);
    categorySearch.fieldKey = QStringLiteral("library-category-search");
    categorySearch.onChanged = [this](const QString &text) { setCategoryQuery(text); };
    categorySearch.onClear = [this] {
        _categoryController->clear();
        setCategoryQuery(QString());
    };
    auto *categoryField = new AppSearchField(categorySearch);
    _categoryListHost = new QWidget;
    auto *listLayout = new QVBoxLayout(_categoryListHost);
    listLayout->setContentsMargins(0, 0, 0, 0);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    CategorySidebarPanel::Options panel;
    panel.search = categoryField;
    panel.list = _categoryListHost;
    panel.background = tokens.paneFill;
    panel.border = tokens.outline;
    panel.compact = AppLayout::of(this).compact();
    _sidebar = new CategorySidebarPanel(panel, _content);
    _sidebar->setObjectName(QStringLiteral("library-category-sidebar"));
    _split->addWidget(_sidebar);

    // The category picker of narrow windows.
    _selector = new CategorySelectorButton({}, _content);
    _split->addWidget(_selector);
    _splitGap = gapWidget(_content);
    _split->addWidget(_splitGap);

    // The results: the grid, "No results found" or a discovery list.
    _resultsStack = new QStackedWidget;
    _scroll = new KestroScrollController(this);
    _grid = new LibraryMediaGrid;
    _grid->setObjectName(QStringLiteral("media-grid-") + librarySectionName(_section));
    _grid->setScrollController(_scroll);
    _grid->setController(_scroll);
    _grid->setStorageKey(QStringLiteral("media-grid-") + librarySectionName(_section));
    QPointer<LibraryMediaGrid> grid(_grid);
    _cards = std::make_shared<MediaCardPainter>(_grid, [grid](int index) {
        if (grid)
            grid->updateCell(index);
    });
    _cards->setShowsFavoriteButton(true);
    _grid->setCardPainter(_cards);
    connect(_grid, &KestroGridView::activated, this, [this](int index) {
        if (index >= 0 && index < _ordered.size())
            openItem(_ordered.at(index));
    });
    connect(_grid, &LibraryMediaGrid::favoriteActivated, this, [this](int index) {
        if (index >= 0 && index < _ordered.size())
            toggleFavorite(_ordered.at(index));
    });
    connect(_scroll, &KestroScrollController::offsetChanged, this, [this] { handleScroll(); });
    // A layout that leaves room below the cards (a tall window, a resize, a grown page) asks again.
    connect(_grid, &LibraryMediaGrid::laidOut, this, [this] {
        if (_pagingPending)
            return;
        _pagingPending = true;
        QPointer<MediaLibraryScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->_pagingPending = false;
            self->handleScroll();
        });
    });
    _resultsStack->addWidget(_grid);
    // "No results found" is made the first time it shows.
    rebuildResultsPanel();
    _bodyHost->layout()->addWidget(_content);
}

AppStateCard *MediaLibraryScreen::noResultsCard()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    QPointer<MediaLibraryScreen> self(this);
    auto *clear = new AppButton(texts.text(AppText::clearSearch), AppButtonVariant::primary, [self] {
        if (self)
            self->clearResultFilters();
    });
    clear->setIcon(Icons::clear);
    clear->setObjectName(QStringLiteral("clear-catalog-results"));
    return new AppStateCard(Icons::searchOff, texts.text(AppText::noResultsFound),
                            texts.text(AppText::tryADifferentTitleYearOr), clear);
}

void MediaLibraryScreen::rebuildResultsPanel()
{
    const AppLayout layout = AppLayout::of(this);
    const bool compact = layout.size().width() < 900 && layout.size().width() < layout.size().height();
    const bool suggested = _selectedCategory == DiscoveryCategories::suggested;
    // The count badge and the leading menu are part of the frame: another kind of list, another frame.
    const bool discovery = isDiscoveryCategory(_selectedCategory);
    const QString key = QStringLiteral("%1:%2:%3").arg(compact).arg(suggested).arg(discovery);
    if (_resultsPanel && key == _resultsPanelKey)
        return;
    _resultsPanelKey = key;
    if (_resultsPanel) {
        _resultsStack->setParent(nullptr);
        _resultsPanel->deleteLater();
    }
    CatalogResultsPanel::Options options;
    options.sort = _sort;
    options.onSort = [this](CatalogSort sort) { setSort(sort); };
    options.content = _resultsStack;
    options.compact = compact;
    // A new frame (a resize across the compact threshold) keeps the heading it replaces.
    options.title = resultsTitle();
    if (!discovery)
        options.count = _ordered.size();
    if (suggested) {
        QList<std::pair<qint64, QString>> genres{{0, discoveryLabel(this, u"genres")}};
        QString label = discoveryLabel(this, u"genres");
        for (const TmdbGenre &genre : std::as_const(_genres)) {
            genres.append({genre.id, genre.name});
            if (_selectedGenre && genre.id == *_selectedGenre)
                label = genre.name;
        }
        KestroCatalogMenu<qint64>::TypedOptions menu;
        menu.label = label;
        menu.selected = _selectedGenre.value_or(0);
        menu.options = genres;
        menu.icon = KestroIcons::category;
        menu.onSelected = [this](const qint64 &genre) { selectGenre(genre); };
        auto *genreMenu = new KestroCatalogMenu<qint64>(menu);
        genreMenu->setObjectName(QStringLiteral("catalog-genres"));
        options.leading = genreMenu;
    }
    _resultsPanel = new CatalogResultsPanel(std::move(options), _content);
    _resultsPanel->setObjectName(QStringLiteral("library-results"));
    _split->addWidget(_resultsPanel, 1);
}

void MediaLibraryScreen::updateLayout()
{
    const AppLayout layout = AppLayout::of(this);
    const bool shortWindow = layout.size().height() < 600;
    _wide = layout.size().width() >= AppLayout::sideCategoriesMinWidth;
    const int gap = shortWindow ? 6 : 12;
    _topGap->setFixedHeight(gap);
    _progressGap->setFixedHeight(gap);
    _progress->setFixedHeight(shortWindow ? 2 : 3);
    _split->setDirection(_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _splitGap->setFixedSize(_wide ? (shortWindow ? 8 : 12) : gap, gap);
    _sidebar->setVisible(_wide);
    _selector->setVisible(!_wide);
    if (_wide)
        _sidebar->setFixedWidth(int(layout.browserSidebarWidth()));
    _searchField->setDense(layout.size().width() < 720);
    rebuildResultsPanel();
    _grid->setAspectRatio(_resultsPanelKey.startsWith(u'1') ? 0.64 : 0.68);
}

void MediaLibraryScreen::rebuildCategoryList()
{
    const QStringList shown = filteredCategories();
    const bool shortWindow = AppLayout::of(this).size().height() < 600;
    // The rows are built again for other keys, counts or sizes; a new selection only restyles them.
    QString signature = QString::number(shortWindow);
    for (const QString &key : shown)
        signature += u'\n' + key + u'\t' + QString::number(_rows.counts.value(key, 0));
    if (_categoryList && signature == _listedSignature) {
        if (_listedSelection != _selectedCategory) {
            for (const int row : _categoryList->builtRows())
                if (QWidget *box = _categoryList->rowAt(row))
                    if (auto *item = box->findChild<CategoryListItem *>())
                        item->setSelected(_listedCategories.value(row) == _selectedCategory);
            _listedSelection = _selectedCategory;
        }
        return;
    }
    _listedSignature = signature;
    _listedCategories = shown;
    _listedSelection = _selectedCategory;
    const int gap = shortWindow ? 4 : 8;
    QPointer<MediaLibraryScreen> self(this);
    auto builder = [self, shortWindow, gap](int index) -> QWidget * {
        if (!self || index < 0 || index >= self->_listedCategories.size())
            return nullptr;
        const QString key = self->_listedCategories.at(index);
        CategoryListItem::Options options;
        options.label = appCategoryLabel(self, key);
        if (!isDiscoveryCategory(key))
            options.count = self->_rows.counts.value(key, 0);
        options.icon = appCategoryIcon(key);
        options.accentColor = appCategoryAccent(key);
        options.selected = key == self->_selectedCategory;
        options.compact = shortWindow;
        options.onTap = [self, key] {
            if (self)
                self->selectCategory(key);
        };
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, gap);
        auto *item = new CategoryListItem(options, box);
        item->setObjectName(QStringLiteral("library-category-") + key);
        layout->addWidget(item);
        return box;
    };
    const int start = int(shown.indexOf(_selectedCategory));
    delete _categoryList;
    _categoryList = new AppSelectionList(int(shown.size()), start > 8 ? start : -1,
                                         CategoryListItem::minimumHeight + gap, builder, _categoryListHost);
    _categoryList->setObjectName(QStringLiteral("library-categories"));
    _categoryListHost->layout()->addWidget(_categoryList);
    PageStorage::keepScrollOffset(_categoryList,
                                  PageStorage::key({QStringLiteral("media-categories"),
                                                    QString::number(quintptr(_categoryController), 16)}));
}

void MediaLibraryScreen::updateContent(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString label = texts.sectionLabel(sectionIndexOf(_section));
    updateLayout();
    // Top bar.
    _topBar->titleLabel()->setText(_selectedCategory == BuiltInCategories::all
                                       ? label
                                       : appCategoryLabel(this, _selectedCategory).toUpper());
    const AsyncValue<std::optional<Instant>> expiry = b.watch(selectedPlaylistExpiryProvider);
    _topBar->setExpiresAt(expiry.hasError() || expiry.isLoading() ? std::nullopt : expiry.valueOr(std::nullopt));
    if (_searchController->text().trimmed() != _pendingQuery.trimmed() && !_searchField->hasFocus()) {
        _syncingSearchText = true;
        _searchController->setText(_pendingQuery);
        _syncingSearchText = false;
    }
    _progress->setVisible(_searching);
    _progressGap->setVisible(_searching);

    // Categories: the side list or the picker.
    rebuildCategoryList();
    CategoryPickerOptions picker;
    picker.caption = texts.text(AppText::sectionCategories, {{u"section", label}});
    picker.categories = filteredCategories();
    picker.counts = _rows.counts;
    picker.selectedCategory = _selectedCategory;
    QPointer<MediaLibraryScreen> self(this);
    picker.onSelected = [self](const QString &key) {
        if (self)
            self->selectCategory(key);
    };
    _selector->setOptions(picker);

    updateResults();
}

QString MediaLibraryScreen::resultsTitle() const
{
    if (_selectedCategory == BuiltInCategories::all)
        return AppLocalizations::of(this).sectionLabel(sectionIndexOf(_section));
    if (isDiscoveryCategory(_selectedCategory))
        return discoveryLabel(this, discoveryMode(_selectedCategory));
    return _selectedCategory;
}

void MediaLibraryScreen::updateResults()
{
    const bool discovery = isDiscoveryCategory(_selectedCategory);
    _resultsPanel->setHeader(resultsTitle(), discovery ? std::nullopt : std::optional<qint64>(_ordered.size()), _sort);
    if (discovery) {
        updateDiscovery();
        return;
    }
    if (_discovery) {
        _discovery->deleteLater();
        _resultsStack->removeWidget(_discovery);
        _discovery = nullptr;
    }
    if (_ordered.isEmpty()) {
        if (!_noResults) {
            _noResults = noResultsCard();
            _resultsStack->addWidget(_noResults);
        }
        _resultsStack->setCurrentWidget(_noResults);
        return;
    }
    _resultsStack->setCurrentWidget(_grid);
    _cards->setItems(_ordered);
    _cards->setFavoriteIds(_favoriteIds);
    if (_grid->itemCount() != gridItemCount())
        _grid->setItemCount(gridItemCount());
    _grid->viewport()->update();
}

void MediaLibraryScreen::updateDiscovery()
{
    QPointer<ProviderContainer> container = _container;
    const MediaItemType type = mediaTypeOf(_section);
    DiscoveryCategoryView::Config config;
    config.category = _selectedCategory;
    config.query = _query;
    if (_selectedCategory == DiscoveryCategories::suggested)
        config.genre = _selectedGenre;
    config.libraryItems = _visible;
    config.discover = [container, type](QString mode, std::optional<qint64> genre, int page,
                                        QString language) -> QCoro::Task<TmdbDiscoveryPage> {
        if (!container)
            throw std::runtime_error("the window is gone");
        const auto repository = container->read(tmdbEnrichmentRepositoryProvider);
        co_return co_await repository->discover(type, mode, page, language, genre);
    };
    QPointer<MediaLibraryScreen> self(this);
    config.onGenres = [self](const QList<TmdbGenre> &genres) {
        if (!self || genres == self->_genres)
            return;
        self->_genres = genres;
        self->_resultsPanelKey.clear();
        self->_binding->markNeedsRefresh();
    };
    config.builder = [self](DiscoveryCategoryView *view, QWidget *previous,
                            const QList<DiscoveryEntry> &entries) -> QWidget * {
        return self ? self->discoveryContent(view, previous, entries) : nullptr;
    };
    if (!_discovery) {
        _discovery = new DiscoveryCategoryView(config);
        _discovery->setObjectName(QStringLiteral("library-discovery"));
        _resultsStack->addWidget(_discovery);
    } else {
        _discovery->setConfig(config);
    }
    _resultsStack->setCurrentWidget(_discovery);
}

QWidget *MediaLibraryScreen::discoveryContent(DiscoveryCategoryView *view, QWidget *previous,
                                              const QList<DiscoveryEntry> &entries)
{
    auto *stack = qobject_cast<QStackedWidget *>(previous);
    if (!stack) {
        stack = new QStackedWidget;
        auto *grid = new LibraryMediaGrid(stack);
        grid->setObjectName(QStringLiteral("discovery-grid"));
        QPointer<LibraryMediaGrid> guard(grid);
        auto cards = std::make_shared<TmdbMediaCardPainter>(grid, [guard](int index) {
            if (guard)
                guard->updateCell(index);
        });
        grid->setCellPainter(cards);
        stack->addWidget(grid);
        stack->addWidget(noResultsCard());
        // Nothing at all while the list could not be loaded: the view's error row says why, and no
        // search is there to clear.
        auto *nothing = new QWidget(stack);
        nothing->setObjectName(QStringLiteral("discovery-unavailable"));
        stack->addWidget(nothing);
    }
    auto *grid = qobject_cast<LibraryMediaGrid *>(stack->widget(0));
    const QList<DiscoveryEntry> sorted = sortedDiscovery(entries, _sort);
    QList<TmdbCardEntry> cards;
    cards.reserve(sorted.size());
    for (const DiscoveryEntry &entry : sorted)
        cards.append(discoveryCardEntry(entry));
    QObject::disconnect(grid, &KestroGridView::activated, nullptr, nullptr);
    QPointer<LibraryMediaGrid> where(grid);
    connect(grid, &KestroGridView::activated, this, [where, sorted](int index) {
        // A title the library has opens the version chooser, then the chosen item's details.
        if (where && index >= 0 && index < sorted.size())
            openDiscoveryEntry(where, sorted.at(index));
    });
    if (auto *painter = dynamic_cast<TmdbMediaCardPainter *>(grid->cellPainter()))
        painter->setEntries(cards);
    grid->setItemCount(int(sorted.size()));
    grid->viewport()->update();
    const bool unavailable = view && view->hasFailed() && view->entries().isEmpty();
    stack->setCurrentIndex(!sorted.isEmpty() ? 0 : unavailable ? 2 : 1);
    return stack;
}

// ---- opening, favourites, downloading

void MediaLibraryScreen::openItem(const MediaItem &item)
{
    showMediaDetails(this, item);
    emit itemOpened(item.id);
}

void MediaLibraryScreen::toggleFavorite(const MediaItem &item)
{
    runToggleFavorite(_container, item);
}

QCoro::Task<void> MediaLibraryScreen::runToggleFavorite(QPointer<ProviderContainer> container, MediaItem item)
{
    // The notifier shows the change at once and takes it back when the store refuses it.
    try {
        if (container)
            co_await container->notifier(favoriteMediaIdsProvider)->toggle(item.id, item);
    } catch (const std::exception &error) {
        qCWarning(lcLibrary) << "favourite toggle failed:" << error.what();
    } catch (...) {
        qCWarning(lcLibrary) << "favourite toggle failed";
    }
}

void MediaLibraryScreen::downloadSection()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString lowerLabel = texts.sectionLabel(sectionIndexOf(_section)).toLower();
    runDownload(this, _container, catalogSectionOf(_section),
                texts.text(AppText::downloadingSection, {{u"section", lowerLabel}}),
                texts.text(AppText::downloadFailedTryAgain));
}

QCoro::Task<void> MediaLibraryScreen::runDownload(QPointer<MediaLibraryScreen> self, QPointer<ProviderContainer> container,
                                                  HomeCatalogSection section, QString downloadingMessage,
                                                  QString failedMessage)
{
    if (!container || !container->read(selectedSourceProfileProvider))
        co_return;
    const auto states = container->notifier(catalogDownloadStateProvider);
    // A download already running is not started twice.
    if (states->stateFor(section).phase == CatalogDownloadPhase::downloading)
        co_return;
    try {
        states->setDownloading(section, downloadingMessage);
        const CatalogDownloadResult result = co_await container->read(catalogSyncControllerProvider)->downloadSection(section);
        if (!container)
            co_return;
        states->setReady(section, result.count);
        if (self)
            container->invalidate(catalogCacheSnapshotProvider(section));
    } catch (const std::exception &error) {
        qCWarning(lcLibrary) << "library download failed:" << error.what();
        if (container)
            states->setFailed(section, failedMessage);
    } catch (...) {
        if (container)
            states->setFailed(section, failedMessage);
    }
}

} // namespace kestro
