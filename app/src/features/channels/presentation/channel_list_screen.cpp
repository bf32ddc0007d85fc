#include "features/channels/presentation/channel_list_screen.h"

#include "app/ui_log.h"

#include "features/player/presentation/playback_keyboard_shortcuts.h"

#include "app/providers.h"
#include "app/shell/playlist_navigation.h"
#include "app/shell/playlist_setup_card.h"
#include "buttons/app_button.h"
#include "buttons/app_icon_button.h"
#include "choice/app_selection_list.h"
#include "category/category_list_item.h"
#include "core/page_scroll_area.h"
#include "widgets/app_category.h"
#include "widgets/category_selector_button.h"
#include "widgets/search_progress_bar.h"
#include "widgets/section_state_body.h"
#include "widgets/section_top_bar.h"
#include "features/channels/presentation/catchup_screen.h"
#include "features/channels/presentation/desktop_live_tv_panes.h"
#include "features/channels/presentation/programme_guide_grid.h"
#include "fields/app_search_field.h"
#include "fields/kestro_text_controller.h"
#include "focus/focus_chain.h"
#include "library/catalog_panels.h"
#include "errors/user_facing_error_message.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/application/channel_search.h"
#include "features/channels/presentation/channel_grid_shelf.h"
#include "features/channels/presentation/channels_state_card.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "ports/playlist_catalog_repository.h"
#include "state/consumer_binding.h"
#include "text/app_marquee_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollArea>
#include <QDateTime>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace kestro {

Q_LOGGING_CATEGORY(lcLiveTv, "kestro.channels.screen")

namespace {

namespace Icons {
constexpr KestroIcon liveTv{0xe639};
constexpr KestroIcon tvOff{0xe647};
constexpr KestroIcon error{0xe000};
constexpr KestroIcon hidden{0xe8f5};
constexpr KestroIcon download{0xe2c4};
constexpr KestroIcon refresh{0xe5d5};
constexpr KestroIcon searchOff{0xea76};
constexpr KestroIcon clear{0xe14c};
constexpr KestroIcon timeline{0xe922};
constexpr KestroIcon grid{0xe8f0};
constexpr KestroIcon back{0xe5c4};
constexpr KestroIcon add{0xe145};
} // namespace Icons

ChannelListScreen::FullscreenPlayerOpener &fullscreenOpener()
{
    static ChannelListScreen::FullscreenPlayerOpener opener;
    return opener;
}

LiveGuideViewFactory &guideViewFactory()
{
    static LiveGuideViewFactory factory;
    return factory;
}

ChannelListScreen::CatchupOpener &catchupOpener()
{
    static ChannelListScreen::CatchupOpener opener;
    return opener;
}

const QString kLiveTvKey = QStringLiteral("liveTv");
constexpr QRgb kCategoryAccent = 0xFF60CCEC;
constexpr int kCategoryRowGap = 5;

// Guide mode: the programme grid over the category's channels, on the window's clock and timers.
class GuideGridView : public LiveGuideView {
public:
    GuideGridView(QWidget *parent, const Clock *clock, TimerScheduler *timers)
        : LiveGuideView(parent), _grid(new EpgGrid(this, clock, timers))
    {
        setObjectName(QStringLiteral("live-guide-view"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_grid);
    }
    void setInputs(const LiveGuideInputs &inputs) override
    {
        if (uiLog().isInfoEnabled() && (!inputs.channels.isSharedWith(_logged) || inputs.timeline != _loggedTimeline)) {
            _logged = inputs.channels;
            _loggedTimeline = inputs.timeline;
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
    QList<Channel> _logged;
    std::shared_ptr<EpgTimeline> _loggedTimeline;
    EpgGrid *_grid;
};

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

void ChannelListScreen::setFullscreenPlayerOpener(FullscreenPlayerOpener opener)
{
    fullscreenOpener() = std::move(opener);
}

QCoro::Task<void> ChannelListScreen::openFullscreenPlayer(QWidget *context, std::shared_ptr<PlaybackController> controller)
{
    if (!fullscreenOpener())
        co_return;
    QCoro::Task<void> opening = fullscreenOpener()(context, std::move(controller));
    co_await std::move(opening);
}

void ChannelListScreen::setGuideViewFactory(LiveGuideViewFactory factory)
{
    guideViewFactory() = std::move(factory);
}

void ChannelListScreen::setCatchupOpener(CatchupOpener opener)
{
    catchupOpener() = std::move(opener);
}

ChannelListScreen::ChannelListScreen(QWidget *parent) : QWidget(parent), _container(ProviderContainer::of(parent))
{
    setObjectName(QStringLiteral("channel-list-screen"));
    Q_ASSERT(_container);
    const auto environment = _container->read(appEnvironmentProvider);
    _search = new ChannelSearch(*environment->timers, [this] { return _selectedGroup; }, this);

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(12);

    // The page's playback keys act on the embedded player while this has the focus.
    _shortcutsFocus = new QWidget(this);
    _shortcutsFocus->setObjectName(QStringLiteral("live-playback-shortcuts"));
    _shortcutsFocus->setFocusPolicy(Qt::StrongFocus);
    _shortcutsFocus->setGeometry(0, 0, 1, 1);

    _bodyHost = new QWidget(this);
    auto *hostLayout = new QVBoxLayout(_bodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_bodyHost, 1);

    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    connect(_search, &ChannelSearch::changed, _binding, &ConsumerBinding::markNeedsRefresh);
    _binding->refresh();
}

ChannelListScreen::~ChannelListScreen() = default;

ChannelsStateCard *ChannelListScreen::stateCard() const
{
    if (_bodyState == BodyState::channels)
        return _nothingMatched && _nothingMatched->isVisibleTo(this) ? _nothingMatched : nullptr;
    return _bodyCard;
}

bool ChannelListScreen::guideBannerShown() const
{
    return _banner && _banner->isVisibleTo(this);
}

// ---- building from the providers

void ChannelListScreen::build(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    _shortcutsFocus->setAccessibleName(texts.text(AppText::livePlaybackShortcuts));
    const std::optional<SourceProfile> profile = b.watch(selectedSourceProfileProvider);
    updateGuideBanner(b);
    if (!profile) {
        if (_bodyState != BodyState::noPlaylist) {
            _bodyKey.clear();
            _bodyCard = nullptr;
            setBody(BodyState::noPlaylist, new SectionStateBody(texts.text(AppText::liveTV), new PlaylistSetupCard));
        }
        return;
    }
    const AsyncValue<QList<Channel>> channels = b.watch(availableChannelsProvider);
    if (channels.hasError() && !channels.isLoading()) {
        const QString message = userFacingErrorMessage(this, channels.error());
        const QString key = QStringLiteral("failed:") + message;
        if (_bodyState != BodyState::failed || _bodyKey != key) {
            auto *card = new ChannelsStateCard(Icons::error, texts.text(AppText::channelsUnavailable), message);
            QPointer<ProviderContainer> container = _container;
            card->setAction(texts.text(AppText::refresh), Icons::refresh, [container] {
                if (container)
                    container->invalidate(availableChannelsProvider);
            }, QStringLiteral("retry-live-catalog"));
            _bodyKey = key;
            setBody(BodyState::failed, makeStateBody(card));
        }
        return;
    }
    if (!channels.hasValue() || (channels.isLoading() && !channels.isRefreshing())) {
        showLoadingBody(texts);
        return;
    }
    const QList<Channel> list = *channels.valueOrNull();
    const AsyncValue<QSet<QString>> hiddenValue = b.watch(hiddenCategoriesProvider(kLiveTvKey));
    const QSet<QString> hidden = hiddenValue.hasError() ? QSet<QString>() : hiddenValue.valueOr({});
    if (!syncVisibleCatalog(list, hidden)) {
        showLoadingBody(texts);
        return;
    }
    const AsyncValue<QList<Channel>> recents = b.watch(recentChannelsProvider);
    _visibleRecents = visibleRecentChannels(recents.hasError() ? QList<Channel>() : recents.valueOr({}), hidden);
    _favorites = b.watch(favoriteChannelsProvider);
    _search->syncCatalog(_visibleChannels);
    const auto environment = b.read(appEnvironmentProvider);
    _labels.sync(_visibleChannels, b.watch(epgTimelineProvider), *environment->clock,
                 texts.text(AppText::noCurrentEPGData));
    _categories = liveCategories(_groups, !_visibleRecents.isEmpty());
    _filteredCategories = filterLiveCategories(_categories, _categoryQuery);
    // A category whose group was hidden or emptied gives way to "All Channels".
    if (!_categories.contains(_selectedGroup))
        _selectedGroup = LiveCategory::allChannels;

    if (!_visibleChannels.isEmpty()) {
        if (!_content)
            buildContent();
        _bodyKey.clear();
        setBody(BodyState::channels, _content);
        updateContent(b);
        return;
    }
    if (!list.isEmpty()) {
        if (_bodyState != BodyState::allHidden) {
            auto *card = new ChannelsStateCard(Icons::hidden, texts.text(AppText::manageHiddenCategories),
                                               texts.text(AppText::addFavoritesSelectAnotherCategoryOr));
            QPointer<ChannelListScreen> self(this);
            card->setAction(texts.text(AppText::manageHiddenCategories), KestroIcons::settings, [self] {
                if (self)
                    openSectionSettings(self);
            }, QStringLiteral("manage-hidden-categories"));
            _bodyKey.clear();
            setBody(BodyState::allHidden, makeStateBody(card));
        }
        return;
    }
    ChannelsStateCard *card = downloadCard(b);
    if (card)
        setBody(BodyState::download, makeStateBody(card));
}

ChannelsStateCard *ChannelListScreen::downloadCard(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const CatalogDownloadUiState download =
        catalog_download::stateFor(b.watch(catalogDownloadStateProvider), HomeCatalogSection::liveTv);
    const AsyncValue<CatalogCacheSnapshot> snapshotValue =
        b.watch(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
    const CatalogCacheSnapshot *snapshot = snapshotValue.hasError() ? nullptr : snapshotValue.valueOrNull();
    const bool synced = snapshot && snapshot->lastSyncedAt.has_value();
    const bool downloading = download.phase == CatalogDownloadPhase::downloading;
    const QString title = texts.text(synced ? AppText::noLiveChannelsFound : AppText::downloadLiveTVFirst);
    QString message;
    if (downloading)
        message = texts.text(AppText::downloading);
    else if (download.phase == CatalogDownloadPhase::failed) {
        // With the reason, when the download gave one (the first download of a playlist does).
        message = texts.text(AppText::downloadFailedTryAgain);
        if (download.message && !download.message->isEmpty() && *download.message != message)
            message += u'\n' + texts.sentence(*download.message);
    } else if (download.message && !download.message->isEmpty())
        message = texts.sentence(*download.message);
    else
        message = texts.text(synced ? AppText::theSavedLiveTVCatalogIs : AppText::downloadLiveTVForThisPlaylist);
    const QString key = title + u'\n' + message + (downloading ? u'1' : u'0');
    if (_bodyState == BodyState::download && key == _bodyKey)
        return nullptr;
    _bodyKey = key;
    auto *card = new ChannelsStateCard(Icons::liveTv, title, message);
    QPointer<ChannelListScreen> self(this);
    card->setAction(texts.text(downloading ? AppText::downloading : AppText::downloadLiveTV), Icons::download,
                    downloading ? std::function<void()>() : [self] {
                        if (self)
                            self->downloadLiveTvCatalog();
                    },
                    QStringLiteral("download-live-tv"));
    return card;
}

// The spinner in the middle of the body while the channels load or their categories are derived.
void ChannelListScreen::showLoadingBody(const AppLocalizations &texts)
{
    if (_bodyState == BodyState::loading)
        return;
    auto *box = new QWidget;
    auto *centre = new QVBoxLayout(box);
    centre->addStretch(1);
    centre->addWidget(new LiveSpinner(box), 0, Qt::AlignCenter);
    centre->addStretch(1);
    _bodyKey.clear();
    setBody(BodyState::loading, new SectionStateBody(texts.text(AppText::liveTV), box));
}

QWidget *ChannelListScreen::makeStateBody(ChannelsStateCard *card)
{
    _bodyCard = card;
    return new SectionStateBody(AppLocalizations::of(this).text(AppText::liveTV), card);
}

void ChannelListScreen::setBody(BodyState state, QWidget *body)
{
    _bodyState = state;
    if (body == _body)
        return;
    if (_body) {
        _bodyHost->layout()->removeWidget(_body);
        if (_body == _content)
            _content->hide();
        else
            _body->deleteLater();
    }
    if (body != _content && state == BodyState::channels)
        _bodyCard = nullptr;
    if (body == _content)
        _bodyCard = nullptr;
    _body = body;
    body->setParent(_bodyHost);
    _bodyHost->layout()->addWidget(body);
    body->show();
}

bool ChannelListScreen::syncVisibleCatalog(const QList<Channel> &channels, const QSet<QString> &hidden)
{
    if (_hasVisibleSource && _visibleSource.isSharedWith(channels) && hidden == _hiddenGroups)
        return true;
    if (channels.size() < backgroundDerivationThreshold) {
        _deriving = false;
        ++_derivationSerial;
        applyVisibleCatalog(channels, hidden, visibleLiveCatalog(channels, hidden));
        return true;
    }
    // A big catalog is grouped by a background job; the previous catalog shows until it is done.
    if (!_deriving || !_derivingSource.isSharedWith(channels) || _derivingHidden != hidden) {
        _deriving = true;
        _derivingSource = channels;
        _derivingHidden = hidden;
        startDerivation(channels, hidden, ++_derivationSerial);
    }
    return _hasVisibleSource;
}

void ChannelListScreen::startDerivation(const QList<Channel> &channels, const QSet<QString> &hidden, int serial)
{
    QFuture<VisibleLiveCatalog> job =
        startInBackground([channels, hidden] { return visibleLiveCatalog(channels, hidden); });
    job.then(this, [this, channels, hidden, serial](VisibleLiveCatalog visible) {
        // Only the newest derivation lands.
        if (_derivationSerial != serial)
            return;
        _deriving = false;
        applyVisibleCatalog(channels, hidden, std::move(visible));
        _binding->markNeedsRefresh();
    });
}

void ChannelListScreen::applyVisibleCatalog(const QList<Channel> &channels, const QSet<QString> &hidden,
                                            VisibleLiveCatalog visible)
{
    _hasVisibleSource = true;
    _visibleSource = channels;
    _hiddenGroups = hidden;
    _visibleChannels = std::move(visible.channels);
    _groups = std::move(visible.groups);
}

// The banner over the body that says the guide has nothing to show, made when it first shows.
void ChannelListScreen::buildGuideBanner()
{
    _banner = new QWidget(this);
    _banner->setObjectName(QStringLiteral("live-guide-banner"));
    auto *bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(12);
    _bannerText = new QLabel(_banner);
    _bannerText->setTextFormat(Qt::PlainText);
    setTextColor(_bannerText, AppThemeContext::appTokens(this).textSecondary);
    bannerRow->addWidget(_bannerText, 1);
    auto *bannerRefresh = new AppButton(AppLocalizations::of(this).text(AppText::refresh), AppButtonVariant::primary,
                                        [this] { refreshGuide(); }, _banner);
    bannerRefresh->setObjectName(QStringLiteral("live-guide-refresh"));
    bannerRefresh->setIcon(Icons::refresh);
    bannerRow->addWidget(bannerRefresh);
    _banner->hide();
    _column->insertWidget(0, _banner);
    // Tab reaches its button first, as when it is made with the page.
    placeInFocusChainAfter(_shortcutsFocus, _banner);
}

void ChannelListScreen::updateGuideBanner(ConsumerBinding &b)
{
    const bool playlist = b.watch(selectedSourceProfileProvider).has_value();
    const AsyncValue<QList<EpgProgram>> programs = b.watch(availableProgramsProvider);
    std::optional<QString> message;
    if (playlist && !programs.isLoading()) {
        if (programs.hasError())
            message = userFacingErrorMessage(this, programs.error());
        else if (programs.valueOr({}).isEmpty())
            message = AppLocalizations::of(this).text(AppText::noCurrentEPGData);
    }
    if (message && !_banner)
        buildGuideBanner();
    if (message)
        _bannerText->setText(*message);
    if (_banner)
        _banner->setVisible(message.has_value());
}

// ---- the channels body

void ChannelListScreen::buildContent()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("live-tv-body"));
    _content->installEventFilter(this);
    QPointer<ChannelListScreen> self(this);

    // The top bar: back to Home, the section strip, the channel search and the view toggle.
    _searchText = new KestroTextController({}, this);
    AppSearchField::Options search;
    search.controller = _searchText;
    search.hint = texts.text(AppText::searchChannels);
    search.fieldKey = QStringLiteral("channel-search-field");
    search.maxWidth = 420;
    search.onChanged = [self](const QString &text) {
        if (!self)
            return;
        if (text.isEmpty())
            self->clearSearch();
        else
            self->_search->textChanged(text);
    };
    search.onClear = [self] {
        if (self)
            self->clearSearch();
    };
    _searchField = new AppSearchField(search);
    _guideToggle = new QWidget;
    _guideToggle->setObjectName(QStringLiteral("live-guide-toggle"));
    _guideToggle->setFixedSize(int(AppIconButton::size), int(AppIconButton::size));
    auto *toggleLayout = new QHBoxLayout(_guideToggle);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    const auto toggle = [self] {
        if (self)
            self->setViewMode(self->_viewMode == ViewMode::browse ? ViewMode::guide : ViewMode::browse);
    };
    AppIconButton::Options toGuide;
    toGuide.icon = Icons::timeline;
    toGuide.tooltip = texts.text(AppText::liveGuide);
    toGuide.variant = AppButtonVariant::tertiary;
    toGuide.onPressed = toggle;
    _toGuide = new AppIconButton(toGuide, _guideToggle);
    AppIconButton::Options toBrowse = toGuide;
    toBrowse.icon = Icons::grid;
    toBrowse.tooltip = texts.text(AppText::liveTV);
    _toBrowse = new AppIconButton(toBrowse, _guideToggle);
    _toBrowse->hide();
    toggleLayout->addWidget(_toGuide);
    toggleLayout->addWidget(_toBrowse);
    SectionTopBar::Options bar;
    bar.title = texts.text(AppText::liveTV);
    bar.selectedSection = 0;
    bar.onBack = [self] {
        if (self && self->_container)
            self->_container->notifier(shellTabProvider)->select(0);
    };
    bar.trailing = _searchField;
    bar.action = _guideToggle;
    bar.clock = _container->read(appEnvironmentProvider)->clock;
    _topBar = new SectionTopBar(bar, _content);
    _topBar->setObjectName(QStringLiteral("live-top-bar"));

    _progress = new SearchProgressBar(QStringLiteral("live-search-progress"), _content);
    _progress->hide();

    // The category column: its search box over the list of categories.
    _categoryText = new KestroTextController({}, this);
    AppSearchField::Options categorySearch;
    categorySearch.controller = _categoryText;
    categorySearch.hint = texts.text(AppText::searchCategories);
    categorySearch.fieldKey = QStringLiteral("live-category-search");
    categorySearch.onChanged = [self](const QString &text) {
        if (self)
            self->setCategoryQuery(text);
    };
    categorySearch.onClear = [self] {
        if (!self)
            return;
        self->_categoryText->clear();
        self->setCategoryQuery({});
    };
    _categorySearch = new AppSearchField(categorySearch);
    const int rowExtent = CategoryListItem::minimumHeight + 6 + kCategoryRowGap;
    _categoryList = new AppSelectionList(0, -1, rowExtent, [self](int index) -> QWidget * {
        return self ? self->buildCategoryRow(index) : nullptr;
    });
    _categoryList->setObjectName(QStringLiteral("live-category-list"));
    CategorySidebarPanel::Options panel;
    panel.search = _categorySearch;
    panel.list = _categoryList;
    panel.background = tokens.cardFill;
    panel.border = tokens.outline;
    panel.radius = 18;
    panel.compact = AppLayout::of(this).compact();
    _categoryColumn = new CategorySidebarPanel(panel, _content);
    _categoryColumn->setObjectName(QStringLiteral("live-category-column"));

    // The desktop layout's channel column; its playback pane is made when first shown.
    _channelPane = new DesktopChannelListPane(_content);
    _channelPane->hide();
    _content->hide();
}

// Whether the window is large enough for the desktop layout to be possible; until the body has its
// size, a smaller one is known to show the standard layout.
bool ChannelListScreen::mayBeDesktop() const
{
    const QSizeF window = AppLayout::of(this).size();
    return window.width() >= LiveTvBreakpoints::desktopMinWidth && window.height() >= LiveTvBreakpoints::desktopMinHeight;
}

// The picker and the content pane (shelf, "Nothing matched", guide) serve the standard layout only: made
// when that layout is first needed, so that a page opened in the desktop layout never builds them.
void ChannelListScreen::buildStandardPanes()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    QPointer<ChannelListScreen> self(this);
    // Below 700 px of window width the categories sit behind a picker button.
    CategoryPickerOptions picker;
    picker.caption = texts.text(AppText::liveTVCategories);
    picker.onSelected = [self](const QString &name) {
        if (self)
            self->selectGroup(name);
    };
    _picker = new CategorySelectorButton(picker, _content);
    _picker->setObjectName(QStringLiteral("live-category-picker"));

    // Content pane: the shelf in one scroll view, "Nothing matched", or the guide.
    _contentPane = new QWidget(_content);
    _contentPane->setObjectName(QStringLiteral("live-content-pane"));
    auto *paneLayout = new QVBoxLayout(_contentPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    _shelfScroll = makePageScrollArea(_contentPane, true);
    _shelfScroll->setObjectName(QStringLiteral("channel-shelf-list"));
    auto *shelves = new QWidget;
    shelves->setAutoFillBackground(false);
    auto *shelvesLayout = new QVBoxLayout(shelves);
    // 4 px above the first shelf and below the last.
    shelvesLayout->setContentsMargins(0, 4, 0, 4);
    _shelf = new ChannelGridShelf(shelves);
    _shelf->setOnOpen([this](const Channel &channel) { openChannel(channel, true); });
    _shelf->setOnToggleFavorite([this](const Channel &channel) { toggleFavorite(channel); });
    shelvesLayout->addWidget(_shelf);
    shelvesLayout->addStretch(1);
    _shelfScroll->setWidget(shelves);
    paneLayout->addWidget(_shelfScroll);
    _nothingMatched = new ChannelsStateCard(Icons::searchOff, texts.text(AppText::nothingMatched),
                                            texts.text(AppText::tryADifferentSearchTermOr), _contentPane);
    _nothingMatched->setObjectName(QStringLiteral("live-nothing-matched"));
    paneLayout->addWidget(_nothingMatched);
    _nothingMatched->hide();
    // Tab reaches them after the category list, as when they are made with the rest of the body.
    placeInFocusChainAfter(_categoryList, _picker);
    placeInFocusChainAfter(_picker, _contentPane);
    if (PageStorage::of(this))
        PageStorage::keepScrollOffset(_shelfScroll, QStringLiteral("channel-shelf-list"));
}

QWidget *ChannelListScreen::buildCategoryRow(int index)
{
    if (index < 0 || index >= _categoryRows.size())
        return nullptr;
    const CategoryRow row = _categoryRows.at(index);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, kCategoryRowGap);
    CategoryListItem::Options item;
    item.label = row.label;
    item.count = row.count;
    item.icon = appCategoryIcon(row.name);
    item.accentColor = QColor::fromRgba(kCategoryAccent);
    item.selected = row.name == _selectedGroup;
    QPointer<ChannelListScreen> self(this);
    const QString name = row.name;
    item.onTap = [self, name] {
        if (self)
            self->selectGroup(name);
    };
    auto *widget = new CategoryListItem(item, box);
    widget->setObjectName(QStringLiteral("live-category-") + row.name);
    layout->addWidget(widget);
    return box;
}

QLineEdit *ChannelListScreen::searchField() const
{
    return _searchField ? _searchField->input() : nullptr;
}

AppIconButton *ChannelListScreen::guideToggle() const
{
    if (!_toGuide)
        return nullptr;
    return _viewMode == ViewMode::browse ? _toGuide : _toBrowse;
}

bool ChannelListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _content && event->type() == QEvent::Resize) {
        const bool wasDesktop = _layout == Layout::desktop;
        if (!_content->size().isEmpty())
            _contentSized = true;
        layoutContent();
        // Crossing the desktop breakpoint needs the panes' inputs, and a layout shown for the first
        // time its panes: one more build.
        const bool wantsDesktop = _viewMode == ViewMode::browse && _breakpoints.desktop;
        if (wasDesktop != wantsDesktop || (wantsDesktop && !_playbackPane) || (!wantsDesktop && _contentSized && !_contentPane))
            _binding->markNeedsRefresh();
    }
    return QWidget::eventFilter(watched, event);
}

void ChannelListScreen::updateContent(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool queryApplied = _search->queryApplied();
    _guideChannels = guideChannels(_favorites, _groups, queryApplied, _visibleRecents, _search->results(),
                                   _selectedGroup, _visibleChannels);

    _topBar->setTitle(_selectedGroup == LiveCategory::forYou ? texts.text(AppText::liveTV)
                                                             : appCategoryLabel(this, _selectedGroup));
    const AsyncValue<std::optional<Instant>> expiry = b.watch(selectedPlaylistExpiryProvider);
    _topBar->setExpiresAt(expiry.hasError() || expiry.isLoading() ? std::nullopt : expiry.valueOr(std::nullopt));
    _toGuide->setVisible(_viewMode == ViewMode::browse);
    _toBrowse->setVisible(_viewMode == ViewMode::guide);
    if (_searchText->text().trimmed() != _search->pendingQuery().trimmed() && !_searchField->input()->hasFocus())
        _searchText->setText(_search->pendingQuery());
    _searchField->setForceCompact(AppLayout::of(this).size().width() < 720);
    _progress->setVisible(_search->searching());

    // The category column's rows, after the category filter.
    QList<CategoryRow> rows;
    rows.reserve(_filteredCategories.size());
    const int visibleCount = int(_visibleChannels.size());
    for (const QString &name : std::as_const(_filteredCategories))
        rows.append({name, appCategoryLabel(this, name),
                     liveCategoryCount(name, _groups, visibleCount, int(_favorites.size()), int(_visibleRecents.size()))});
    if (rows != _categoryRows || _categoryRowsSelected != _selectedGroup) {
        _categoryRows = rows;
        _categoryRowsSelected = _selectedGroup;
        _categoryList->setItemCount(int(_categoryRows.size()));
    }
    if (auto *storage = PageStorage::of(this); storage && _categoryList->property("kept").isNull()) {
        PageStorage::keepScrollOffset(_categoryList,
                                      PageStorage::key({QStringLiteral("live-categories"),
                                                        QString::number(quintptr(_categoryText), 16)}));
        _categoryList->setProperty("kept", true);
    }

    const FavoriteIds favoriteIds = [&] {
        const AsyncValue<FavoriteIds> ids = b.watch(favoriteChannelIdsProvider);
        return ids.hasError() ? FavoriteIds() : ids.valueOr({});
    }();
    const QSet<QString> favoriteSet(favoriteIds.ordered().cbegin(), favoriteIds.ordered().cend());
    const PlaybackHeaders headers = b.watch(playbackHeadersProvider);
    const std::optional<Channel> selected = b.watch(selectedChannelProvider);
    if (selected)
        b.watch(playbackControllerProvider);
    updateShortcuts(selected ? b.read(playbackControllerProvider) : nullptr);

    _breakpoints = LiveTvBreakpoints::of(_content->size(), AppLayout::of(this).size());
    const bool desktop = _viewMode == ViewMode::browse && _breakpoints.desktop;
    if (desktop)
        updateDesktop(b, favoriteIds, queryApplied);

    // The standard layout's panes, once the body has its size (or the window is too small for the
    // desktop layout) and that layout shows; guide mode always shows them.
    const bool guide = _viewMode == ViewMode::guide;
    if (!_contentPane && (guide || (!desktop && (_contentSized || !mayBeDesktop()))))
        buildStandardPanes();
    if (!_contentPane) {
        layoutContent();
        return;
    }

    // The picker lists every category, whatever the category filter.
    CategoryPickerOptions picker = _picker->options();
    picker.categories = _categories;
    picker.counts.clear();
    for (const QString &name : std::as_const(_categories))
        picker.counts.insert(name, liveCategoryCount(name, _groups, visibleCount, int(_favorites.size()),
                                                     int(_visibleRecents.size())));
    picker.selectedCategory = _selectedGroup;
    _picker->setOptions(picker);

    // Content: "Nothing matched" when no search is pending and the category has no channel.
    const bool nothing = !_search->searching() && _guideChannels.isEmpty();
    if (guide && !_guideView) {
        // Made when guide mode is first shown: the grid keeps a minute ticker while it lives.
        const auto environment = b.read(appEnvironmentProvider);
        _guideView = guideViewFactory() ? guideViewFactory()(_contentPane)
                                        : new GuideGridView(_contentPane, environment->clock, environment->timers);
        _contentPane->layout()->addWidget(_guideView);
    }
    _nothingMatched->setVisible(nothing);
    _shelfScroll->setVisible(!nothing && !guide);
    if (_guideView)
        _guideView->setVisible(!nothing && guide);
    if (nothing) {
        QPointer<ChannelListScreen> self(this);
        if (queryApplied)
            _nothingMatched->setAction(texts.text(AppText::clearSearch), Icons::clear, [self] {
                if (self)
                    self->clearSearch();
            }, QStringLiteral("clear-live-results"));
        if (_nothingMatched->action())
            _nothingMatched->action()->setVisible(queryApplied);
    } else if (guide) {
        LiveGuideInputs in;
        in.channels = _guideChannels;
        in.timeline = b.watch(epgTimelineProvider);
        in.favoriteIds = favoriteSet;
        in.headers = headers;
        in.onOpen = [this](const Channel &channel) { openChannel(channel, true); };
        in.onToggleFavorite = [this](const Channel &channel) { toggleFavorite(channel); };
        _guideView->setInputs(in);
    } else if (!desktop) {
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
        _shelf->setShelf(shelves.first());
    }
    layoutContent();
}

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
    if (queryApplied && !_search->searching())
        list.onClearSearch = [self] {
            if (self)
                self->clearSearch();
        };
    _channelPane->setInputs(std::move(list));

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
        if (catchupOpener())
            catchupOpener()(self, channel);
        else
            openCatchupScreen(self, channel.id);
    };
    const QPointer<ProviderContainer> container = _container;
    pane.onEnterFullscreen = [self, container] {
        if (self && container)
            openFullscreenPlayer(self, container->read(playbackControllerProvider));
    };
    pane.ultrawide = _breakpoints.ultrawide;
    const Instant now = b.read(appEnvironmentProvider)->clock->nowMicros();
    pane.today = QDateTime::fromMSecsSinceEpoch(now / 1000).date();
    _playbackPane->setInputs(std::move(pane));
}

void ChannelListScreen::layoutContent()
{
    if (!_content)
        return;
    const QSizeF body = _content->size();
    const AppLayout window = AppLayout::of(this);
    _breakpoints = LiveTvBreakpoints::of(body, window.size());
    const bool desktop = _viewMode == ViewMode::browse && _breakpoints.desktop && _playbackPane;
    _layout = desktop ? Layout::desktop : Layout::standard;
    const Qt::LayoutDirection direction = layoutDirection();
    const QRect bounds = _content->rect();
    const auto place = [&](QWidget *widget, double x, double y, double w, double h) {
        const QRect logical = QRectF(x, y, std::max(0.0, w), std::max(0.0, h)).toAlignedRect();
        widget->setGeometry(QStyle::visualRect(direction, bounds, logical));
        widget->show();
    };
    const double width = body.width();
    const double height = body.height();
    const bool searching = _search->searching();
    double y = 0;

    if (desktop) {
        if (searching) {
            place(_progress, 0, 0, width, 3);
            y = 15;
        } else {
            _progress->hide();
        }
        const double rowArea = height - y;
        double categoryWidth = window.browserSidebarWidth();
        double channelWidth = desktopChannelColumnWidth(width);
        if (_breakpoints.ultrawide) {
            const double scale = AppThemeContext::displayScale(this);
            const UltrawideLiveLayout columns = UltrawideLiveLayout::make(
                QSizeF(width, rowArea - LiveTvBreakpoints::desktopHeaderHeight), [scale](double x) { return x * scale; });
            categoryWidth = columns.categoryWidth;
            channelWidth = columns.channelWidth;
        }
        _topBar->setColumnWidths(categoryWidth, channelWidth);
        const double header = std::max<double>(LiveTvBreakpoints::desktopHeaderHeight, _topBar->sizeHint().height());
        place(_topBar, 0, y + (header - _topBar->sizeHint().height()) / 2, width, _topBar->sizeHint().height());
        y += header;
        const double rowHeight = height - y;
        place(_categoryColumn, 0, y, categoryWidth, rowHeight);
        place(_channelPane, categoryWidth + 12, y, channelWidth, rowHeight);
        const double playbackX = categoryWidth + 12 + channelWidth + 12;
        place(_playbackPane, playbackX, y, width - playbackX, rowHeight);
        if (_contentPane) {
            _picker->hide();
            _contentPane->hide();
        }
        return;
    }

    _channelPane->hide();
    if (_playbackPane)
        _playbackPane->hide();
    _topBar->setColumnWidths(std::nullopt, std::nullopt);
    // The bar's height follows its width (the search box may take a second row).
    place(_topBar, 0, 0, width, _topBar->sizeHint().height());
    const double barHeight = _topBar->sizeHint().height();
    _topBar->setGeometry(QStyle::visualRect(direction, bounds, QRectF(0, 0, width, barHeight).toAlignedRect()));
    y = barHeight + (_breakpoints.shortLandscape ? 6 : 16);
    if (searching) {
        place(_progress, 0, y, width, 3);
        y += 3 + 9;
    } else {
        _progress->hide();
    }
    if (_breakpoints.sideCategories) {
        const double columnWidth = window.browserSidebarWidth();
        place(_categoryColumn, 0, y, columnWidth, height - y);
        if (!_contentPane)
            return;
        const double paneX = columnWidth + (_breakpoints.shortLandscape ? 8 : 12);
        place(_contentPane, paneX, y, width - paneX, height - y);
        _picker->hide();
    } else {
        _categoryColumn->hide();
        if (!_contentPane)
            return;
        const double pickerHeight = _picker->sizeHint().height();
        place(_picker, 0, y, width, pickerHeight);
        y += pickerHeight + 18;
        place(_contentPane, 0, y, width, height - y);
    }
}

// ---- actions

void ChannelListScreen::selectGroup(const QString &name)
{
    if (_selectedGroup == name)
        return;
    _selectedGroup = name;
    _search->categoryChanged(_visibleChannels);
    _binding->markNeedsRefresh();
}

void ChannelListScreen::setViewMode(ViewMode mode)
{
    if (_viewMode == mode)
        return;
    _viewMode = mode;
    _binding->markNeedsRefresh();
}

void ChannelListScreen::clearSearch()
{
    if (_searchText)
        _searchText->clear();
    _search->clear();
}

void ChannelListScreen::setCategoryQuery(const QString &query)
{
    if (_categoryQuery == query)
        return;
    _categoryQuery = query;
    _binding->markNeedsRefresh();
}

void ChannelListScreen::toggleFavorite(const Channel &channel)
{
    runToggleFavorite(_container, channel);
}

QCoro::Task<void> ChannelListScreen::runToggleFavorite(QPointer<ProviderContainer> container, Channel channel)
{
    // The notifier shows the change at once and takes it back when the store refuses it.
    try {
        if (container)
            co_await container->notifier(favoriteChannelIdsProvider)->toggle(channel.id, channel);
    } catch (const std::exception &error) {
        qCWarning(lcLiveTv) << "favourite toggle failed:" << error.what();
    } catch (...) {
        qCWarning(lcLiveTv) << "favourite toggle failed";
    }
}

// The page's playback keys (F for the fullscreen player) act on the window's player while a channel
// is selected, wherever the focus is on the page.
void ChannelListScreen::updateShortcuts(std::shared_ptr<PlaybackController> controller)
{
    PlaybackKeyboardShortcuts::Options options;
    options.controller = controller.get();
    if (controller) {
        QPointer<ChannelListScreen> self(this);
        options.onEnterFullscreen = [self, controller] {
            if (!self)
                return;
            QCoro::Task<void> opening = openFullscreenPlayer(self, controller);
            Q_UNUSED(opening);
        };
    }
    if (!_shortcuts)
        _shortcuts = new PlaybackKeyboardShortcuts(this, std::move(options));
    else
        _shortcuts->setOptions(std::move(options));
}

void ChannelListScreen::openChannel(const Channel &channel, bool fullscreen)
{
    _container->notifier(selectedChannelProvider)->set(channel);
    if (!fullscreen)
        _shortcutsFocus->setFocus(Qt::OtherFocusReason);
    ++_pendingOpens;
    runOpen(this, _container, channel, fullscreen);
}

QCoro::Task<void> ChannelListScreen::runOpen(QPointer<ChannelListScreen> self, QPointer<ProviderContainer> container,
                                             Channel channel, bool fullscreen)
{
    try {
        if (!container)
            throw std::runtime_error("the window is gone");
        const PlaybackHeaders headers = container->read(playbackHeadersProvider);
        const std::shared_ptr<PlaybackController> controller = container->read(playbackControllerProvider);
        // The recent list is a convenience: a store that refuses it never keeps the channel from playing.
        try {
            co_await container->notifier(recentChannelsProvider)->record(channel);
        } catch (const std::exception &error) {
            qCWarning(lcLiveTv) << "could not record the channel as recently watched:" << error.what();
        }
        co_await controller->playChannel(channel, headers);
        if (fullscreen && self && fullscreenOpener())
            co_await fullscreenOpener()(self, controller);
    } catch (const std::exception &error) {
        qCWarning(lcLiveTv) << "opening the channel failed:" << error.what();
    } catch (...) {
        qCWarning(lcLiveTv) << "opening the channel failed";
    }
    if (self) {
        --self->_pendingOpens;
        emit self->channelOpened(channel.id);
    }
}

void ChannelListScreen::downloadLiveTvCatalog()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString message =
        texts.text(AppText::downloadingSection, {{u"section", texts.text(AppText::liveTV)}});
    runDownload(this, _container, message, texts.text(AppText::downloadFailedTryAgain));
}

QCoro::Task<void> ChannelListScreen::runDownload(QPointer<ChannelListScreen> self, QPointer<ProviderContainer> container,
                                                 QString downloadingMessage, QString failedMessage)
{
    Q_UNUSED(self);
    if (!container)
        co_return;
    const auto states = container->notifier(catalogDownloadStateProvider);
    // A download already running is not started twice.
    if (states->stateFor(HomeCatalogSection::liveTv).phase == CatalogDownloadPhase::downloading)
        co_return;
    try {
        states->setDownloading(HomeCatalogSection::liveTv, downloadingMessage);
        const CatalogDownloadResult result =
            co_await container->read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::liveTv);
        if (!container)
            co_return;
        container->invalidate(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
        states->setReady(HomeCatalogSection::liveTv, result.count);
    } catch (const std::exception &error) {
        qCWarning(lcLiveTv) << "live catalog download failed:" << error.what();
        states->setFailed(HomeCatalogSection::liveTv, failedMessage);
    } catch (...) {
        states->setFailed(HomeCatalogSection::liveTv, failedMessage);
    }
}

void ChannelListScreen::refreshGuide()
{
    runGuideRefresh(this, _container);
}

QCoro::Task<void> ChannelListScreen::runGuideRefresh(QPointer<ChannelListScreen> self,
                                                     QPointer<ProviderContainer> container)
{
    try {
        if (!container)
            co_return;
        const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider);
        if (profile) {
            // The user asked for the guide: it is asked for again, whenever the last attempt was.
            QCoro::Task<void> refresh = refreshPlaylistGuide(*container, *profile, true);
            co_await std::move(refresh);
        }
        if (self && container)
            container->invalidate(availableProgramsProvider);
    } catch (const std::exception &error) {
        // A failing guide refresh changes nothing on the screen.
        qCWarning(lcLiveTv) << "guide refresh failed:" << error.what();
    } catch (...) {
        qCWarning(lcLiveTv) << "guide refresh failed";
    }
}

std::vector<QFont> ChannelListScreen::firstFrameFonts()
{
    // Sizes (logical pixels) and weights of the channel column, the playback pane, its state card and
    // the guide banner, the search field and the buttons' labels; then the icon sizes of their buttons
    // and placeholders.
    static constexpr struct {
        double size;
        int weight;
    } texts[] = {{16.2, 600}, {13.2, 400}, {15, 400}, {20, 800}, {10, 800}, {12, 500}, {13, 500}, {19, 800},
                 {13, 700}, {16, 600}, {16, 900}, {14, 600}, {15, 700}, {10, 400}, {13.5, 600}, {14, 700},
                 {11, 500}, {14, 400}, {12, 600}};
    static constexpr int icons[] = {26, 16, 42, 22, 72, 32};
    std::vector<QFont> fonts;
    fonts.reserve(std::size(texts) + std::size(icons));
    for (const auto &text : texts) {
        AppTextStyle style;
        style.size = text.size;
        style.weight = text.weight;
        fonts.push_back(style.font());
    }
    for (const int size : icons)
        fonts.push_back(AppFonts::iconFont(size));
    return fonts;
}

} // namespace kestro
