#pragma once

#include "features/playlists/application/catalog_download_state.h"
#include "features/library/application/media_library_catalog.h"
#include "features/library/domain/media_item_selection.h"
#include "features/library/domain/tmdb_discovery_page.h"
#include "library/catalog_sort.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace kestro {

class AppSearchField;
class AppSelectionList;
class AppStateCard;
class CatalogResultsPanel;
class CategorySelectorButton;
class ConsumerBinding;
class DiscoveryCategoryView;
class KestroScrollController;
class KestroTextController;
class LibraryMediaGrid;
class MediaCardPainter;
class ProviderContainer;
class ScheduledTimer;
class SectionTopBar;
class WindowSizeWatcher;

// The Movies tab or the Series tab: the selected playlist's movie or series catalogue by category
// (with the built-in "Favorites" and "Recently Watched" and the three discovery lists), sorted, searched
// off the interface thread as the user types, shown 36 cards at a time and growing as the end comes
// near, and downloaded when nothing is saved yet. Its state lives as long as the shell keeps the tab.
class MediaLibraryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds searchDebounce{280};
    // From this many items on, the visible catalogue and its categories are derived, and a list is
    // sorted, off the interface thread.
    static constexpr qsizetype backgroundSortThreshold = 20000;

    // What the frame holds, in order of precedence.
    enum class BodyState { noPlaylist, loading, failed, allHidden, empty, data };

    explicit MediaLibraryScreen(LibrarySection section, QWidget *parent = nullptr);
    ~MediaLibraryScreen() override;

    // ---- actions
    void selectCategory(const QString &key);
    void setSort(CatalogSort sort);
    // The title search box's text changed.
    void setSearchText(const QString &text);
    void clearSearch();
    void clearResultFilters();
    void setCategoryQuery(const QString &query);
    void selectGenre(std::optional<qint64> genre);
    void openItem(const MediaItem &item);
    void toggleFavorite(const MediaItem &item);
    void downloadSection();

    // ---- what the screen shows now
    LibrarySection section() const { return _section; }
    BodyState bodyState() const { return _bodyState; }
    QString selectedCategory() const { return _selectedCategory; }
    CatalogSort sort() const { return _sort; }
    QString query() const { return _query; }
    bool searching() const { return _searching; }
    // A big list is being sorted in the background (the previous order shows meanwhile).
    bool sorting() const { return _sorting; }
    int visibleLimit() const { return _visibleLimit; }
    // Every item of the selection in the chosen order (the results frame's count), and the page of them
    // the grid holds. The ordered items are kept as places in the catalogue; orderedItems() copies them.
    QList<MediaItem> orderedItems() const { return _ordered.toList(); }
    const MediaItemSelection &orderedSelection() const { return _ordered; }
    qsizetype orderedCount() const { return _ordered.size(); }
    int gridItemCount() const;
    const QStringList &categoryKeys() const { return _rows.keys; }
    QStringList filteredCategories() const;
    const QHash<QString, int> &categoryCounts() const { return _rows.counts; }
    const QList<MediaItem> &visibleCatalog() const { return _visible; }
    bool isWideLayout() const { return _wide; }

    SectionTopBar *topBar() const { return _topBar; }
    AppSearchField *searchField() const { return _searchField; }
    CatalogResultsPanel *resultsPanel() const { return _resultsPanel; }
    LibraryMediaGrid *grid() const { return _grid; }
    QWidget *categorySidebar() const { return _sidebar; }
    AppSelectionList *categoryList() const { return _categoryList; }
    CategorySelectorButton *categorySelector() const { return _selector; }
    DiscoveryCategoryView *discoveryView() const { return _discovery; }
    // The card of a state body, or "No results found" while it shows.
    AppStateCard *stateCard() const;
    QWidget *searchProgress() const { return _progress; }

signals:
    // An item was opened (its details page is on its way).
    void itemOpened(const QString &itemId);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build(ConsumerBinding &binding);
    void setBody(BodyState state, QWidget *body, const QString &key = {});
    QWidget *stateBody(AppStateCard *card);
    QWidget *loadingBody(const QString &label);
    // False while a big catalogue is derived for the first time (the loading body shows meanwhile).
    bool syncVisibleCatalog(const QList<MediaItem> &catalogue, const QSet<QString> &hidden);
    void syncSearchCatalog(const QList<MediaItem> &visible, const QStringList &favoriteIds,
                           const QList<MediaItem> &recent);
    void syncOrdered();
    // Puts next in the place of a list the screen holds, freeing a big previous one off this thread.
    void retire(QList<MediaItem> &slot, QList<MediaItem> next);
    void retire(MediaItemSelection &slot, MediaItemSelection next);
    void retireList(QList<MediaItem> previous, const QList<MediaItem> &kept);
    MediaItemSelection currentVisibleItems() const;
    QList<MediaItem> baseFor(const QString &category) const;
    // "Favorites", "Recently Watched" or a provider category that has items.
    bool hasGroup(const QString &category) const;
    const QList<MediaItem> &groupOf(const QString &category) const;

    void scheduleSearch(bool immediate);
    QFuture<QList<MediaSearchDocument>> ensureSearchDocuments(const QList<MediaItem> &base);
    // Searches `base` (the selected category's items) for the titles that `catalogue` still shows.
    static QCoro::Task<void> runSearch(QPointer<MediaLibraryScreen> self, int serial, QString query,
                                       QList<MediaItem> base, QList<MediaItem> catalogue);
    void handleScroll();

    void buildContent();
    // The top bar, then the categories and the results: made in two steps while a big catalogue is
    // derived.
    void buildContentTop();
    void buildContentBody();
    void updateContent(ConsumerBinding &binding);
    void updateLayout();
    void rebuildResultsPanel();
    // The results heading: the section, the discovery list or the category shown.
    QString resultsTitle() const;
    AppStateCard *noResultsCard();
    // The card's texts in the page's language.
    void applyNoResultsTexts(AppStateCard *card) const;
    void rebuildCategoryList();
    void updateResults();
    void updateDiscovery();
    QWidget *discoveryContent(DiscoveryCategoryView *view, QWidget *previous, const QList<DiscoveryEntry> &entries);

    static QCoro::Task<void> runDownload(QPointer<MediaLibraryScreen> self, QPointer<ProviderContainer> container,
                                         HomeCatalogSection section, QString downloadingMessage, QString failedMessage);
    static QCoro::Task<void> runToggleFavorite(QPointer<ProviderContainer> container, MediaItem item);

    LibrarySection _section;
    QPointer<ProviderContainer> _container;
    ConsumerBinding *_binding = nullptr;
    BodyState _bodyState = BodyState::loading;
    QString _bodyKey;

    // Screen state.
    QString _selectedCategory;
    CatalogSort _sort = CatalogSort::playlist;
    QString _query;
    QString _pendingQuery;
    QString _categoryQuery;
    bool _searching = false;
    int _visibleLimit = libraryPageSize;
    int _searchSerial = 0;
    size_t _catalogSignature = 0;
    MediaItemSelection _searchResults;
    LibraryCategoryRows _rows;
    MediaCategoryIndex _categoryIndex;
    std::optional<qint64> _selectedGenre;
    QList<TmdbGenre> _genres;
    std::unique_ptr<ScheduledTimer> _searchDebounce;

    // Caches, each with the inputs it was made from.
    bool _hasVisibleSource = false;
    QList<MediaItem> _catalogueSource;
    QSet<QString> _hiddenSource;
    QList<MediaItem> _visible;
    QList<MediaItem> _lastVisible;
    int _derivationSerial = 0;
    bool _deriving = false;
    QList<MediaItem> _derivingSource;
    QSet<QString> _derivingHidden;
    QList<MediaItem> _recent;
    QList<MediaItem> _recentSource;
    QList<MediaItem> _recentVisible;
    bool _hasOrdered = false;
    MediaItemSelection _orderedSource;
    CatalogSort _orderedSort = CatalogSort::playlist;
    MediaItemSelection _ordered;
    // A sort of a big list running in the background, for this list and order.
    int _sortSerial = 0;
    bool _sorting = false;
    MediaItemSelection _sortingSource;
    CatalogSort _sortingSort = CatalogSort::playlist;
    bool _hasDocuments = false;
    QList<MediaItem> _documentsSource;
    QFuture<QList<MediaSearchDocument>> _documents;
    QSet<QString> _favoriteIds;

    // The data layout, made once and kept.
    QVBoxLayout *_column = nullptr;
    QWidget *_bodyHost = nullptr;
    QWidget *_body = nullptr;
    AppStateCard *_bodyCard = nullptr;
    QWidget *_content = nullptr;
    SectionTopBar *_topBar = nullptr;
    KestroTextController *_searchController = nullptr;
    AppSearchField *_searchField = nullptr;
    AppSearchField *_categorySearch = nullptr;
    QWidget *_progress = nullptr;
    QWidget *_topGap = nullptr;
    QWidget *_progressGap = nullptr;
    QBoxLayout *_split = nullptr;
    QWidget *_splitGap = nullptr;
    QWidget *_sidebar = nullptr;
    KestroTextController *_categoryController = nullptr;
    QWidget *_categoryListHost = nullptr;
    AppSelectionList *_categoryList = nullptr;
    QStringList _listedCategories;
    QString _listedSelection;
    QString _listedSignature;
    CategorySelectorButton *_selector = nullptr;
    CatalogResultsPanel *_resultsPanel = nullptr;
    QString _resultsPanelKey;
    QStackedWidget *_resultsStack = nullptr;
    KestroScrollController *_scroll = nullptr;
    LibraryMediaGrid *_grid = nullptr;
    std::shared_ptr<MediaCardPainter> _cards;
    AppStateCard *_noResults = nullptr;
    DiscoveryCategoryView *_discovery = nullptr;
    WindowSizeWatcher *_windowWatch = nullptr;
    bool _wide = true;
    bool _pagingPending = false;
    bool _contentPending = false;
    QList<QList<MediaItem>> _retired;
    bool _sweepPending = false;
    bool _syncingSearchText = false;
};

} // namespace kestro
