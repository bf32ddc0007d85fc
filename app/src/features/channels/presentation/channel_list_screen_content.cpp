/*
 * Fills the channels body on each build from the page's state and the providers. updateContent
 * first refreshes the top bar and the category column, which both layouts share, and then feeds
 * whichever view is due: the desktop panes through updateDesktop, the guide grid, or the shelf.
 * The widgets from buildContent must already exist; the standard panes, the guide grid and the
 * desktop playback pane are made here when first needed. Both ways out of updateContent end in
 * layoutContent, which places what was just filled or made.
 */
#include "features/channels/presentation/channel_list_screen_parts.h"

#include "services/ui_log.h"
#include "features/channels/application/guide_providers.h"
#include "features/favorites/application/favorites_providers.h"
#include "features/player/application/player_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "buttons/app_icon_button.h"
#include "category/category_list_item.h"
#include "choice/app_selection_list.h"
#include "widgets/app_category.h"
#include "widgets/category_selector_button.h"
#include "widgets/section_top_bar.h"
#include "features/channels/presentation/desktop_live_tv_panes.h"
#include "features/channels/presentation/programme_guide_grid.h"
#include "fields/app_search_field.h"
#include "fields/kestro_text_controller.h"
#include "core/theme/app_layout.h"
#include "features/channels/application/channel_search.h"
#include "features/channels/presentation/channel_grid_shelf.h"
#include "features/channels/presentation/channels_state_card.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "state/consumer_binding.h"
#include "features/navigation/application/page_routes.h"
#include "core/async/detach.h"

#include <QDateTime>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestro {

namespace {

namespace Icons {
constexpr KestroIcon clear{0xe14c};
} // namespace Icons

// Guide mode: the programme grid over the category's channels, on the window's clock and timers.
class GuideGridView : public LiveGuideView {
public:
    // The clock and timers go straight to the grid; this view only wraps it in a layout without
    // margins.
    GuideGridView(QWidget *parent, const Clock *clock, TimerScheduler *timers)
        : LiveGuideView(parent), _grid(new EpgGrid(this, clock, timers))
    {
        setObjectName(QStringLiteral("live-guide-view"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_grid);
    }
    // Passes every input on to the grid on each build. The block before that only writes the log
    // and changes nothing on screen.
    void setInputs(const LiveGuideInputs &inputs) override
    {
        // isSharedWith compares the lists' data, not their channels, so the test is cheap on a
        // long list. A list that was built again with equal channels counts as new and is logged
        // again.
        if (uiLog().isInfoEnabled() && (!inputs.channels.isSharedWith(_logged) || inputs.timeline != _loggedTimeline)) {
            _logged = inputs.channels;
            _loggedTimeline = inputs.timeline;
            // At most 20 rows are logged; mid returns what there is when the list is shorter.
            for (const Channel &channel : inputs.channels.mid(0, 20)) {
                const std::optional<EpgProgram> now = inputs.timeline ? inputs.timeline->currentProgram(channel) : std::nullopt;
                qCInfo(uiLog, "guide row: %s now: %s", qPrintable(channel.name), now ? qPrintable(now->title()) : "none");
            }
        }
        _grid->setChannels(inputs.channels);
        _grid->setTimeline(inputs.timeline);
        _grid->setFavoriteIds(inputs.favoriteIds);
        _grid->setHeaders(inputs.headers);
        _grid->setOnOpen(inputs.onOpen);
        _grid->setOnToggleFavorite(inputs.onToggleFavorite);
    }

private:
    // Kept for the log test alone. Holding a share of the list keeps its buffer alive, so a later
    // list can't turn up at the same address and pass for this one.
    QList<Channel> _logged;
    std::shared_ptr<EpgTimeline> _loggedTimeline;
    EpgGrid *_grid;
};

} // namespace

// Runs as part of a build: what it watches through the binding brings it back when that value
// changes, while what it reads does not.
void ChannelListScreen::updateContent(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool queryApplied = _search->queryApplied();
    _guideChannels = guideChannels(_favorites, _groups, queryApplied, _visibleRecents, _search->results(),
                                   _selectedGroup, _visibleChannels);

    _topBar->setTitle(_selectedGroup == LiveCategory::forYou ? texts.text(AppText::liveTV)
                                                             : appCategoryLabel(this, _selectedGroup));
    // While the expiry loads, or when it failed, the bar shows none.
    const AsyncValue<std::optional<Instant>> expiry = b.watch(selectedPlaylistExpiryProvider);
    _topBar->setExpiresAt(expiry.hasError() || expiry.isLoading() ? std::nullopt : expiry.valueOr(std::nullopt));
    // Both buttons sit in the same box and one shows at a time: the one that leads to the other
    // mode.
    _toGuide->setVisible(_viewMode == ViewMode::browse);
    _toBrowse->setVisible(_viewMode == ViewMode::guide);
    // The search state is copied into the box only while the box has no focus, so a build never
    // overwrites what is being typed. Trimming both sides makes "news " equal to "news", so a
    // trailing space alone does not reset the text.
    if (_searchText->text().trimmed() != _search->pendingQuery().trimmed() && !_searchField->input()->hasFocus())
        _searchText->setText(_search->pendingQuery());
    _searchField->setForceCompact(AppLayout::of(this).size().width() < 720);
    _progress->setVisible(_search->searching());

    // The category column's rows, after the category filter: made when they scroll into view, and made
    // again only when what they show changed.
    const int visibleCount = int(_visibleChannels.size());
    // Holds the values the rows are drawn from, so comparing it with the last one tells whether
    // the column needs any work.
    const CategoryRows rows{_filteredCategories, _selectedGroup, visibleCount, int(_favorites.size()),
                            int(_visibleRecents.size()), int(texts.language())};
    if (!(rows == _categoryRows)) {
        // The new rows must be stored before setItemCount runs, because both the test below and
        // buildCategoryRow read _categoryRows. If the selection moves from the second row to the
        // fourth and no count changes, just those two fail the test and are made again.
        const CategoryRows before = std::exchange(_categoryRows, rows);
        // A row that shows the same category with the same count and mark in the same language stays.
        _categoryList->setItemCount(int(_categoryRows.names.size()), [&](int index) {
            // Labels depend on the language, which the checks below can't see, so a new language
            // rejects every row. An index past the old list had no category to compare with.
            if (before.language != _categoryRows.language || index >= before.names.size())
                return false;
            const QString &name = _categoryRows.names.at(index);
            // With no widget at this index, item stays null and the test answers false.
            const QWidget *row = _categoryList->rowAt(index);
            const CategoryListItem *item = row ? row->findChild<CategoryListItem *>() : nullptr;
            return item && before.names.at(index) == name && item->options().selected == (name == _categoryRows.selected) &&
                   item->options().count == liveCategoryCount(name, _groups, _categoryRows.visibleCount,
                                                              _categoryRows.favoriteCount, _categoryRows.recentCount);
        });
    }
    // The "kept" property makes this happen once per list. It is set only when a storage was
    // found, so without one the next build tries again. The key contains the address of
    // _categoryText, which keeps two living pages apart.
    if (auto *storage = PageStorage::of(this); storage && _categoryList->property("kept").isNull()) {
        PageStorage::keepScrollOffset(_categoryList,
                                      PageStorage::key({QStringLiteral("live-categories"),
                                                        QString::number(quintptr(_categoryText), 16)}));
        _categoryList->setProperty("kept", true);
    }

    // A failed load counts as no favourites, so the channels still show.
    const FavoriteIds favoriteIds = [&] {
        const AsyncValue<FavoriteIds> ids = b.watch(favoriteChannelIdsProvider);
        return ids.hasError() ? FavoriteIds() : ids.valueOr({});
    }();
    const QSet<QString> favoriteSet(favoriteIds.ordered().cbegin(), favoriteIds.ordered().cend());
    const PlaybackHeaders headers = b.watch(playbackHeadersProvider);
    const std::optional<Channel> selected = b.watch(selectedChannelProvider);
    // The playback controller is watched only while a channel is selected; without one the
    // shortcuts get a null controller and playback doesn't rebuild the page through this line.
    if (selected)
        b.watch(playbackControllerProvider);
    updateShortcuts(selected ? b.read(playbackControllerProvider) : nullptr);

    // updateDesktop has to come before layoutContent: it makes the playback pane, and without that
    // pane layoutContent falls back to the standard layout.
    _breakpoints = LiveTvBreakpoints::of(_content->size(), AppLayout::of(this).size());
    const bool desktop = _viewMode == ViewMode::browse && _breakpoints.desktop;
    if (desktop)
        updateDesktop(b, favoriteIds, queryApplied);

    // The standard layout's panes, once the body has its size (or the window is too small for the
    // desktop layout) and that layout shows; guide mode always shows them.
    const bool guide = _viewMode == ViewMode::guide;
    if (!_contentPane && (guide || (!desktop && (_contentSized || !mayBeDesktop()))))
        buildStandardPanes();
    // Without the standard panes there is nothing below to fill, but the desktop panes still need
    // their places.
    if (!_contentPane) {
        layoutContent();
        return;
    }

    // The picker lists every category, whatever the category filter.
    CategoryPickerOptions picker = _picker->options();
    // The options are read back from the picker and changed, so the caption and the onSelected
    // callback from buildStandardPanes stay in force.
    picker.categories = _categories;
    // Counted once per category list and built-in counts, not on every rebuild.
    const CategoryRows counted{_categories, QString(), visibleCount, int(_favorites.size()),
                               int(_visibleRecents.size()), 0};
    // The key has a fixed empty selection and language 0, so choosing another category or language
    // does not by itself count everything again.
    if (!(counted == _pickerCounted)) {
        _pickerCounted = counted;
        _pickerCounts.clear();
        _pickerCounts.reserve(_categories.size());
        for (const QString &name : std::as_const(_categories))
            _pickerCounts.insert(name, liveCategoryCount(name, _groups, visibleCount, int(_favorites.size()),
                                                         int(_visibleRecents.size())));
    }
    picker.counts = _pickerCounts;
    picker.selectedCategory = _selectedGroup;
    _picker->setOptions(picker);

    // Content: "Nothing matched" when no search is pending and the category has no channel.
    const bool nothing = !_search->searching() && _guideChannels.isEmpty();
    if (guide && !_guideView) {
        // Made when guide mode is first shown: the grid keeps a minute ticker while it lives.
        const auto environment = b.read(appEnvironmentProvider);
        _guideView = new GuideGridView(_contentPane, environment->clock, environment->timers);
        _contentPane->layout()->addWidget(_guideView);
    }
    // One of the three shows at a time. While a search is running, nothing is false even with an
    // empty list, so the shelf or guide stays up and the message doesn't flash between results.
    _nothingMatched->setVisible(nothing);
    _shelfScroll->setVisible(!nothing && !guide);
    if (_guideView)
        _guideView->setVisible(!nothing && guide);
    if (nothing) {
        QPointer<ChannelListScreen> self(this);
        // The button is made only once a query has been applied. After that it is hidden rather
        // than removed, so a category that is empty without a search offers no "clear search".
        if (queryApplied)
            _nothingMatched->setAction(texts.text(AppText::clearSearch), Icons::clear, [self] {
                if (self)
                    self->clearSearch();
            }, QStringLiteral("clear-live-results"));
        if (_nothingMatched->action())
            _nothingMatched->action()->setVisible(queryApplied);
    } else if (guide) {
        // This build watches the timeline only for the guide or the desktop panes; the shelf gets
        // its programme texts from _labels.
        LiveGuideInputs in;
        in.channels = _guideChannels;
        in.timeline = b.watch(epgTimelineProvider);
        in.favoriteIds = favoriteSet;
        in.headers = headers;
        in.onOpen = [this](const Channel &channel) { openChannel(channel, true); };
        in.onToggleFavorite = [this](const Channel &channel) { toggleFavorite(channel); };
        _guideView->setInputs(in);
    } else if (!desktop) {
        // Skipped in the desktop layout, where the content pane is hidden.
        ChannelShelfInputs inputs;
        inputs.favorites = _favorites;
        inputs.groups = _groups;
        inputs.visibleChannels = _visibleChannels;
        inputs.visibleRecents = _visibleRecents;
        inputs.searchResults = _search->results();
        inputs.queryApplied = queryApplied;
        inputs.selectedCategory = _selectedGroup;
        inputs.categoryLabel = [this](const QString &name) { return appCategoryLabel(this, name); };
        const QList<ChannelShelf> shelves = buildChannelShelves(texts, inputs);
        _shelf->setHeaders(headers);
        _shelf->setProgramLabels(_labels.labels(), texts.text(AppText::noCurrentEPGData));
        _shelf->setFavoriteIds(favoriteSet);
        // Only the first shelf is shown, and first() needs a list that is not empty, so
        // buildChannelShelves must return at least one.
        _shelf->setShelf(shelves.first());
    }
    layoutContent();
}

// Hands both desktop panes a complete new set of inputs. The panes keep the callbacks beyond this
// call, so each one checks that the page still exists before using it.
void ChannelListScreen::updateDesktop(ConsumerBinding &b, const FavoriteIds &favoriteIds, bool queryApplied)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QSet<QString> favoriteSet(favoriteIds.ordered().cbegin(), favoriteIds.ordered().cend());
    const std::optional<Channel> selected = b.watch(selectedChannelProvider);
    const std::shared_ptr<EpgTimeline> timeline = b.watch(epgTimelineProvider);
    const PlaybackHeaders headers = b.watch(playbackHeadersProvider);
    QPointer<ChannelListScreen> self(this);

    DesktopChannelListPane::Inputs list;
    list.title = appCategoryLabel(this, _selectedGroup);
    list.channels = _guideChannels;
    // The highlight is set only if the selected channel is in the list shown. After a move to a
    // category without it, highlightedId stays unset although the channel is still selected.
    if (selected) {
        for (const Channel &channel : std::as_const(_guideChannels)) {
            if (channel.id == selected->id) {
                list.highlightedId = channel.id;
                break;
            }
        }
    }
    list.timeline = timeline;
    list.favoriteIds = favoriteSet;
    list.headers = headers;
    list.noProgrammeText = texts.text(AppText::noCurrentEPGData);
    list.onOpen = [self](const Channel &channel) {
        if (self)
            self->openChannel(channel, false);
    };
    list.onToggleFavorite = [self](const Channel &channel) {
        if (self)
            self->toggleFavorite(channel);
    };
    // Left empty while the search is still running or no query is applied.
    if (queryApplied && !_search->searching())
        list.onClearSearch = [self] {
            if (self)
                self->clearSearch();
        };
    _channelPane->setInputs(std::move(list));

    // Made once and then kept. It stays hidden until layoutContent has given it a place.
    if (!_playbackPane) {
        // The window's controller, read once when the pane is made.
        _playbackPane = new DesktopPlaybackPane(b.read(playbackControllerProvider), _content);
        _playbackPane->hide();
    }
    DesktopPlaybackPane::Inputs pane;
    pane.selectedChannel = selected;
    pane.timeline = timeline;
    pane.programsLoading = b.watch(availableProgramsProvider).isLoading();
    pane.favoriteIds = favoriteSet;
    pane.onToggleFavorite = [self](const Channel &channel) {
        if (self)
            self->toggleFavorite(channel);
    };
    pane.onOpenCatchup = [self](const Channel &channel) {
        if (!self)
            return;
        showCatchup(self, channel);
    };
    // The container is guarded separately from the page, and the controller is read when the
    // button is pressed, not now.
    const QPointer<ProviderContainer> container = _container;
    pane.onEnterFullscreen = [self, container] {
        if (self && container)
            detach(showFullscreenPlayer(self, container->read(playbackControllerProvider)), lcLiveTv,
                   "opening the fullscreen player");
    };
    pane.ultrawide = _breakpoints.ultrawide;
    // The clock counts microseconds and Qt wants milliseconds, so 5,000,000 becomes 5,000.
    // fromMSecsSinceEpoch gives local time, so today is the local day, worked out again on each
    // build.
    const Instant now = b.read(appEnvironmentProvider)->clock->nowMicros();
    pane.today = QDateTime::fromMSecsSinceEpoch(now / 1000).date();
    _playbackPane->setInputs(std::move(pane));
}

} // namespace kestro
