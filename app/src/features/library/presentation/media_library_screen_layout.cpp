/*
 * Builds the widgets that show the catalogue and brings them in line with the screen's state. Two
 * build steps create them once, and updateContent then writes window size, top bar, search text,
 * categories and results, in that order; it uses the widgets without null checks, so both steps
 * must have run. User input goes back through the screen's actions, such as selectCategory,
 * setSort and openItem. One stacked widget switches between the grid, the "No results found" card
 * and the discovery view, and it outlives the panel around it, which is swapped when compactness,
 * kind of list or language changes.
 */
#include "features/library/presentation/media_library_screen_parts.h"

#include "features/navigation/application/shell_tab.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "buttons/app_button.h"
#include "category/category_list_item.h"
#include "choice/app_selection_list.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_category.h"
#include "widgets/app_state_card.h"
#include "widgets/category_selector_button.h"
#include "widgets/search_progress_bar.h"
#include "widgets/section_top_bar.h"
#include "features/library/data/tmdb_enrichment_repository.h"
#include "features/library/presentation/library_media_grid.h"
#include "features/library/presentation/media_card.h"
#include "features/library/presentation/title_version_dialog.h"
#include "fields/app_search_field.h"
#include "grid/scroll_controller.h"
#include "l10n/app_localizations.h"
#include "library/catalog_panels.h"
#include "library/discovery_category_view.h"
#include "library/discovery_labels.h"
#include "navigation/page_storage.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

namespace kestro {

namespace {

namespace Icons {
constexpr KestroIcon searchOff{0xea76};
constexpr KestroIcon clear{0xe14c};
} // namespace Icons

// A fixed gap whose size follows the window.
QWidget *gapWidget(QWidget *parent)
{
    auto *gap = new QWidget(parent);
    // Only a starting size: updateLayout sets the height of the gaps in the column and both sides
    // of the one in the split.
    gap->setFixedSize(12, 12);
    return gap;
}

} // namespace

// ---- the data layout

void MediaLibraryScreen::buildContent()
{
    // Each step returns at once when it is already done, so this also completes a layout of which
    // only the top was built.
    buildContentTop();
    buildContentBody();
}

void MediaLibraryScreen::buildContentTop()
{
    // _content is made in this step and marks it as done, so a second call changes nothing.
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
    // The bar and its gap start hidden and updateContent shows or hides them together, so they
    // take no height while no search runs.
    _progress->hide();
    _progressGap->hide();

    // The direction is only a start: updateLayout turns the row into a column in narrow windows.
    // Stretch 1 below gives it the height that the bar and the gaps leave.
    _split = new QBoxLayout(QBoxLayout::LeftToRight);
    _split->setContentsMargins(0, 0, 0, 0);
    _split->setSpacing(0);
    column->addLayout(_split, 1);
}

void MediaLibraryScreen::buildContentBody()
{
    // The sidebar marks this step as done. buildContentTop must have run before, because _split
    // and _content are used below without a check.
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
    // The filter is emptied explicitly, so clearing does not depend on the controller reporting
    // the change through onChanged.
    categorySearch.onClear = [this] {
        _categoryController->clear();
        setCategoryQuery(QString());
    };
    auto *categoryField = new AppSearchField(categorySearch);
    _categorySearch = categoryField;
    // This host stays while rebuildCategoryList deletes and replaces the list inside it, so new
    // rows need no new sidebar.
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
    // Sidebar and picker share the split and updateLayout shows one of them. The single gap after
    // them serves both, by its width beside the sidebar and by its height below the picker.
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
    // The screen shares ownership of the painter, so its repaint callback must cope with a grid
    // that is already gone.
    QPointer<LibraryMediaGrid> grid(_grid);
    _cards = std::make_shared<MediaCardPainter>(_grid, [grid](int index) {
        if (grid)
            grid->updateCell(index);
    });
    _cards->setShowsFavoriteButton(true);
    _grid->setCardPainter(_cards);
    connect(_grid, &KestroGridView::activated, this, [this](int index) {
        // A card's index is its place in _ordered, since the grid shows the first part of that
        // list. The range check covers an index from before a shorter list took its place.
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
        // Many layouts before the timer fires lead to a single handleScroll call, and waiting for
        // the event loop keeps that call outside the layout that asked for it.
        _pagingPending = true;
        QPointer<MediaLibraryScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            // Cleared before the call, so that a layout caused by handleScroll itself can queue
            // another round.
            self->_pagingPending = false;
            self->handleScroll();
        });
    });
    _resultsStack->addWidget(_grid);
    // "No results found" is made the first time it shows.
    rebuildResultsPanel();
    // The body host must already have a layout here. Adding _content, which was made without a
    // parent, also makes the host its owner.
    _bodyHost->layout()->addWidget(_content);
}

// Makes a new card without a parent on each call; the results stack and each discovery stack take
// one of their own. Label and texts start empty and applyNoResultsTexts fills them in, so the
// wording is kept in one place and can be set again on an existing card.
AppStateCard *MediaLibraryScreen::noResultsCard()
{
    QPointer<MediaLibraryScreen> self(this);
    auto *clear = new AppButton(QString(), AppButtonVariant::primary, [self] {
        if (self)
            self->clearResultFilters();
    });
    clear->setIcon(Icons::clear);
    clear->setObjectName(QStringLiteral("clear-catalog-results"));
    auto *card = new AppStateCard(Icons::searchOff, QString(), QString(), clear);
    card->setObjectName(QStringLiteral("library-no-results"));
    applyNoResultsTexts(card);
    return card;
}

void MediaLibraryScreen::applyNoResultsTexts(AppStateCard *card) const
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    card->setTexts(texts.text(AppText::noResultsFound), texts.text(AppText::tryADifferentTitleYearOr));
    // The action is the button handed over in noResultsCard. If a card has no AppButton there, the
    // cast gives null and only the two texts are set.
    if (auto *clear = qobject_cast<AppButton *>(card->action()))
        clear->setLabel(texts.text(AppText::clearSearch));
}

// Replaces the frame around _resultsStack when its key differs from the last one. The key joins
// compact, suggested, discovery and the locale name: a provider category in a compact window under
// en_US gives "1:0:0:en_US", and widening the window turns it into "0:0:0:en_US".
void MediaLibraryScreen::rebuildResultsPanel()
{
    const AppLayout layout = AppLayout::of(this);
    // Compact needs both a width under 900 and a window taller than wide: 800 by 1000 is compact,
    // 800 by 600 is not.
    const bool compact = layout.size().width() < 900 && layout.size().width() < layout.size().height();
    const bool suggested = _selectedCategory == DiscoveryCategories::suggested;
    // The count badge and the leading menu are part of the frame: another kind of list, another frame.
    const bool discovery = isDiscoveryCategory(_selectedCategory);
    // The genre menu's texts are the language's too.
    const QString key = QStringLiteral("%1:%2:%3:%4").arg(compact).arg(suggested).arg(discovery).arg(locale().name());
    // The genre names and the chosen genre are not part of the key. When they change,
    // _resultsPanelKey has to be cleared to get a new frame, as onGenres does in updateDiscovery.
    if (_resultsPanel && key == _resultsPanelKey)
        return;
    _resultsPanelKey = key;
    if (_resultsPanel) {
        // The old panel holds the stack as its content. Taking it out first keeps the grid, its
        // scroll state and the discovery view from being destroyed with the panel, whose deletion
        // waits for the event loop so that its own running callbacks can return.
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
    // _ordered does not describe a discovery list, so its frame gets no count; updateResults keeps
    // to the same rule.
    if (!discovery)
        options.count = _ordered.size();
    if (suggested) {
        // Id 0 is the entry for no chosen genre, and an empty _selectedGenre is mapped to it
        // below. The label stays the general word until the loop meets the chosen id: with 7
        // chosen and {7, "Drama"} in _genres it becomes "Drama".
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
        // The first entry arrives as the number 0, which converts to an optional that holds 0, not
        // to an empty one. Keep this in mind when changing selectGenre.
        menu.onSelected = [this](const qint64 &genre) { selectGenre(genre); };
        auto *genreMenu = new KestroCatalogMenu<qint64>(menu);
        genreMenu->setObjectName(QStringLiteral("catalog-genres"));
        options.leading = genreMenu;
    }
    _resultsPanel = new CatalogResultsPanel(std::move(options), _content);
    _resultsPanel->setObjectName(QStringLiteral("library-results"));
    // Appending puts the new frame after the gap, where the old one was, and stretch 1 gives it
    // the room the categories leave.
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
    // The width separates sidebar and results, the height separates picker and results. A wide
    // window 550 high gets 8 by 6, a narrow one 800 high gets 12 by 12.
    _splitGap->setFixedSize(_wide ? (shortWindow ? 8 : 12) : gap, gap);
    _sidebar->setVisible(_wide);
    _selector->setVisible(!_wide);
    if (_wide)
        _sidebar->setFixedWidth(int(layout.browserSidebarWidth()));
    _searchField->setDense(layout.size().width() < 720);
    rebuildResultsPanel();
    // The first character of the key is the compact flag, so this must follow rebuildResultsPanel,
    // which brings the key up to date. Putting another field first in the key would break the
    // choice.
    _grid->setAspectRatio(_resultsPanelKey.startsWith(u'1') ? 0.64 : 0.68);
}

// Does as little as the change allows: nothing, moving the selection mark, or building a new list.
// The signature of what the rows show decides, so ordinary refreshes keep the built rows and the
// scroll position.
void MediaLibraryScreen::rebuildCategoryList()
{
    const QStringList shown = filteredCategories();
    const bool shortWindow = AppLayout::of(this).size().height() < 600;
    // The rows are built again for other keys, counts, sizes or language; a new selection only restyles
    // them.
    QString signature = QString::number(shortWindow) + u'\t' + locale().name();
    // Key and count of each row go in by position, so a changed order or a count going from 12 to
    // 13 is enough for a rebuild. A key without a count is taken as 0.
    for (const QString &key : shown)
        signature += u'\n' + key + u'\t' + QString::number(_rows.counts.value(key, 0));
    if (_categoryList && signature == _listedSignature) {
        if (_listedSelection != _selectedCategory) {
            // Only rows that already have widgets need the new mark; a row built later reads the
            // selection in the builder. _listedCategories still matches the list here, so its
            // entry at the row number is that row's key.
            for (const int row : _categoryList->builtRows())
                if (QWidget *box = _categoryList->rowAt(row))
                    if (auto *item = box->findChild<CategoryListItem *>())
                        item->setSelected(_listedCategories.value(row) == _selectedCategory);
            _listedSelection = _selectedCategory;
        }
        return;
    }
    _listedSignature = signature;
    // Stored before the list is made, because the builder looks up its keys here as soon as the
    // list asks for a row.
    _listedCategories = shown;
    _listedSelection = _selectedCategory;
    const int gap = shortWindow ? 4 : 8;
    QPointer<MediaLibraryScreen> self(this);
    // The list can call this long after the method has returned, so keys, counts and selection are
    // read from the screen at that moment and only the sizes are fixed by the capture. A destroyed
    // screen or an index out of range gives no widget.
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
        // The box carries the gap as its bottom margin, which is why the row height given to the
        // list is the item's minimum height plus the gap.
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, gap);
        auto *item = new CategoryListItem(options, box);
        item->setObjectName(QStringLiteral("library-category-") + key);
        layout->addWidget(item);
        return box;
    };
    // The index is -1 when the category filter hides the selection. The list is given a start row
    // only beyond index 8: a selection at 8 passes -1, one at 9 passes 9.
    const int start = int(shown.indexOf(_selectedCategory));
    // Deleting at once also takes the old list out of the host's layout before the new one is
    // added. On the first build the pointer is null and nothing happens.
    delete _categoryList;
    _categoryList = new AppSelectionList(int(shown.size()), start > 8 ? start : -1,
                                         CategoryListItem::minimumHeight + gap, builder, _categoryListHost);
    _categoryList->setObjectName(QStringLiteral("library-categories"));
    _categoryListHost->layout()->addWidget(_categoryList);
    // The key contains the address of _categoryController, which stays the same across rebuilds. A
    // new list thus finds the offset of the one before it, while the other section's screen has a
    // key of its own.
    PageStorage::keepScrollOffset(_categoryList,
                                  PageStorage::key({QStringLiteral("media-categories"),
                                                    QString::number(quintptr(_categoryController), 16)}));
}

void MediaLibraryScreen::updateContent(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString label = texts.sectionLabel(sectionIndexOf(_section));
    // Comes first because it may replace _resultsPanel, to which updateResults writes at the end.
    updateLayout();
    // Top bar.
    _topBar->titleLabel()->setText(_selectedCategory == BuiltInCategories::all
                                       ? label
                                       : appCategoryLabel(this, _selectedCategory).toUpper());
    const AsyncValue<std::optional<Instant>> expiry = b.watch(selectedPlaylistExpiryProvider);
    // While the expiry is loading or has failed, the bar is given no date.
    _topBar->setExpiresAt(expiry.hasError() || expiry.isLoading() ? std::nullopt : expiry.valueOr(std::nullopt));
    // The box is rewritten only when it differs by more than outer spaces and lacks the focus, so
    // text is not changed under the user's typing: "dune " against "dune" stays as it is. The flag
    // keeps this setText from coming back through textChanged as a new search.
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
    // The picker is filled in wide windows too, where it is hidden, so it is current when the
    // window narrows.
    _selector->setOptions(picker);

    updateResults();
}

// Used both for a new frame and for setHeader, so swapping the frame does not change the heading.
// The category of all items goes by the section's name.
QString MediaLibraryScreen::resultsTitle() const
{
    if (_selectedCategory == BuiltInCategories::all)
        return AppLocalizations::of(this).sectionLabel(sectionIndexOf(_section));
    // A discovery list or a built-in row by its name in this language, a provider's category as it is.
    return appCategoryLabel(this, _selectedCategory);
}

// The order of the checks matters: a discovery category shows its own view even when _ordered is
// empty, and only then does an empty list choose between card and grid.
void MediaLibraryScreen::updateResults()
{
    const bool discovery = isDiscoveryCategory(_selectedCategory);
    _resultsPanel->setHeader(resultsTitle(), discovery ? std::nullopt : std::optional<qint64>(_ordered.size()), _sort);
    if (discovery) {
        updateDiscovery();
        return;
    }
    // Leaving the discovery lists discards their view, so coming back starts a new one. Moving
    // from one discovery list to another keeps it and only changes its config.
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
        // Returning here leaves the former items in the hidden grid until a list with items comes.
        _resultsStack->setCurrentWidget(_noResults);
        return;
    }
    _resultsStack->setCurrentWidget(_grid);
    // The painter gets the whole ordered list while the grid gets only the number of cards to
    // show, so a longer page needs just a new count.
    _cards->setItems(_ordered);
    _cards->setFavoriteIds(_favoriteIds);
    if (_grid->itemCount() != gridItemCount())
        _grid->setItemCount(gridItemCount());
    // A new order of the same length or a changed favourite leaves the count as it was, so the
    // repaint has to be asked for.
    _grid->viewport()->update();
}

// Hands the view a complete config each time. Its callbacks hold guarded pointers, since they can
// be called after the screen or the container is gone.
void MediaLibraryScreen::updateDiscovery()
{
    QPointer<ProviderContainer> container = _container;
    const MediaItemType type = mediaTypeOf(_section);
    DiscoveryCategoryView::Config config;
    config.category = _selectedCategory;
    config.query = _query;
    // The other discovery lists get no genre, even while _selectedGenre still holds one.
    if (_selectedCategory == DiscoveryCategories::suggested)
        config.genre = _selectedGenre;
    config.libraryItems = _visible;
    // The parameters are taken by value so that they live in the coroutine's frame during the
    // wait. The captures belong to the lambda, which a later config may replace, so nothing after
    // the co_await should read them.
    config.discover = [container, type](QString mode, std::optional<qint64> genre, int page,
                                        QString language) -> QCoro::Task<TmdbDiscoveryPage> {
        // Throwing makes this a failed request for the caller, not a page without titles.
        if (!container)
            throw std::runtime_error("the window is gone");
        const auto repository = container->read(tmdbEnrichmentRepositoryProvider);
        co_return co_await repository->discover(type, mode, page, language, genre);
    };
    QPointer<MediaLibraryScreen> self(this);
    config.onGenres = [self](const QList<TmdbGenre> &genres) {
        // Equal genres stop here; otherwise each refresh that reports the same list again would
        // ask for another refresh.
        if (!self || genres == self->_genres)
            return;
        self->_genres = genres;
        // Genre names are not in the panel's key, so clearing it is what makes the next refresh
        // build a menu with the new ones.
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

// Fills the stack returned by the previous call, or makes one when there is none, so the grid
// survives new entries. The order of the pages is fixed, as they are chosen by index below: 0 the
// grid, 1 "No results found", 2 the blank page.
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
    // The handler keeps its own copy of the sorted entries, so the former one must go first, or
    // one click would also open titles from earlier lists. This drops every connection to the
    // grid's activated signal, including those made elsewhere.
    QObject::disconnect(grid, &KestroGridView::activated, nullptr, nullptr);
    QPointer<LibraryMediaGrid> where(grid);
    connect(grid, &KestroGridView::activated, this, [where, sorted](int index) {
        // A title the library has opens the version chooser, then the chosen item's details.
        if (where && index >= 0 && index < sorted.size())
            detach(openDiscoveryEntry(where, sorted.at(index)), lcLibrary, "opening a title");
    });
    if (auto *painter = dynamic_cast<TmdbMediaCardPainter *>(grid->cellPainter()))
        painter->setEntries(cards);
    grid->setItemCount(int(sorted.size()));
    grid->viewport()->update();
    // The blank page needs both a failure and a view without entries. If the view has entries but
    // none are passed in to show, the "No results found" card appears even after a failure.
    const bool unavailable = view && view->hasFailed() && view->entries().isEmpty();
    stack->setCurrentIndex(!sorted.isEmpty() ? 0 : unavailable ? 2 : 1);
    return stack;
}

} // namespace kestro
