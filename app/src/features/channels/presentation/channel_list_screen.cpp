#include "features/channels/presentation/channel_list_screen.h"

#include "app/providers.h"
#include "core/errors/user_facing_error_message.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/application/channel_search.h"
#include "features/channels/presentation/channel_grid_shelf.h"
#include "features/channels/presentation/channels_state_card.h"
#include "features/channels/presentation/live_category_list.h"
#include "grid/overlay_scroll_bar_style.h"
#include "identity/format_expiry_date.h"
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
#include <QScrollBar>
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

const QString kLiveTvKey = QStringLiteral("liveTv");

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The thin bar under the top bar while a search is pending.
class SearchProgressBar : public QWidget {
public:
    explicit SearchProgressBar(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("live-search-progress"));
        setFixedHeight(3);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppThemeTokens tokens = AppThemeContext::appTokens(this);
        painter.fillRect(rect(), withOpacity(tokens.accent, 0.25));
        painter.fillRect(QRect(0, 0, width() / 3, height()), tokens.accent);
    }
};

} // namespace

void ChannelListScreen::setFullscreenPlayerOpener(FullscreenPlayerOpener opener)
{
    fullscreenOpener() = std::move(opener);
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
    _shortcutsFocus->setAccessibleName(QStringLiteral("Live playback shortcuts"));
    _shortcutsFocus->setFocusPolicy(Qt::StrongFocus);
    _shortcutsFocus->setGeometry(0, 0, 1, 1);

    _banner = new QWidget(this);
    _banner->setObjectName(QStringLiteral("live-guide-banner"));
    auto *bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(12);
    _bannerText = new QLabel(_banner);
    _bannerText->setTextFormat(Qt::PlainText);
    setTextColor(_bannerText, AppThemeContext::appTokens(this).textSecondary);
    bannerRow->addWidget(_bannerText, 1);
    auto *bannerRefresh = new LiveActionButton(QString(), Icons::refresh, _banner);
    bannerRefresh->setObjectName(QStringLiteral("live-guide-refresh"));
    bannerRefresh->setText(AppLocalizations::of(this).text(AppText::refresh));
    connect(bannerRefresh, &QAbstractButton::clicked, this, &ChannelListScreen::refreshGuide);
    bannerRow->addWidget(bannerRefresh);
    _banner->hide();
    _column->addWidget(_banner);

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
    return _banner->isVisibleTo(this);
}

// ---- building from the providers

void ChannelListScreen::build(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const std::optional<SourceProfile> profile = b.watch(selectedSourceProfileProvider);
    updateGuideBanner(b);
    if (!profile) {
        auto *card = new ChannelsStateCard(Icons::liveTv, texts.text(AppText::addYourFirstPlaylist),
                                           texts.text(AppText::connectYourPlaylistToStartWatching));
        QPointer<ProviderContainer> container = _container;
        card->setAction(texts.text(AppText::addPlaylist), Icons::add, [container] {
            if (container)
                container->notifier(shellTabProvider)->select(1);
        }, QStringLiteral("playlist-setup-card"));
        _bodyKey.clear();
        setBody(BodyState::noPlaylist, makeStateBody(card));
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
        if (_bodyState != BodyState::loading) {
            auto *box = new QWidget;
            auto *centre = new QVBoxLayout(box);
            centre->addStretch(1);
            centre->addWidget(new LiveSpinner(box), 0, Qt::AlignCenter);
            centre->addStretch(1);
            _bodyKey.clear();
            setBody(BodyState::loading, new LiveStateBody(texts.text(AppText::liveTV), box));
        }
        return;
    }
    const QList<Channel> list = *channels.valueOrNull();
    const AsyncValue<QSet<QString>> hiddenValue = b.watch(hiddenCategoriesProvider(kLiveTvKey));
    const QSet<QString> hidden = hiddenValue.hasError() ? QSet<QString>() : hiddenValue.valueOr({});
    if (!syncVisibleCatalog(list, hidden)) {
        if (_bodyState != BodyState::loading) {
            auto *box = new QWidget;
            auto *centre = new QVBoxLayout(box);
            centre->addStretch(1);
            centre->addWidget(new LiveSpinner(box), 0, Qt::AlignCenter);
            centre->addStretch(1);
            _bodyKey.clear();
            setBody(BodyState::loading, new LiveStateBody(texts.text(AppText::liveTV), box));
        }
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
            QPointer<ProviderContainer> container = _container;
            card->setAction(texts.text(AppText::manageHiddenCategories), KestroIcons::settings, [container] {
                if (container)
                    container->notifier(shellTabProvider)->select(6);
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
    else if (download.phase == CatalogDownloadPhase::failed)
        message = texts.text(AppText::downloadFailedTryAgain);
    else if (download.message && !download.message->isEmpty())
        message = *download.message;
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

QWidget *ChannelListScreen::makeStateBody(ChannelsStateCard *card)
{
    _bodyCard = card;
    return new LiveStateBody(AppLocalizations::of(this).text(AppText::liveTV), card);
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

void ChannelListScreen::updateGuideBanner(ConsumerBinding &b)
{
    const bool playlist = b.watch(selectedSourceProfileProvider).has_value();
    const AsyncValue<QList<EpgProgram>> programs = b.watch(availableProgramsProvider);
    bool shown = false;
    if (playlist && !programs.isLoading()) {
        if (programs.hasError()) {
            _bannerText->setText(userFacingErrorMessage(this, programs.error()));
            shown = true;
        } else if (programs.valueOr({}).isEmpty()) {
            _bannerText->setText(AppLocalizations::of(this).text(AppText::noCurrentEPGData));
            shown = true;
        }
    }
    _banner->setVisible(shown);
}

// ---- the channels body

void ChannelListScreen::buildContent()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const AppTextTheme textTheme = AppThemeContext::textTheme(this);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("live-tv-body"));
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: back to Home, the title, the expiry badge, the search box and the view toggle.
    auto *bar = new QWidget(_content);
    bar->setObjectName(QStringLiteral("live-top-bar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(12);
    auto *back = new LiveActionButton(QString(), Icons::back, bar);
    back->setObjectName(QStringLiteral("live-back"));
    back->setFixedWidth(44);
    QPointer<ProviderContainer> container = _container;
    connect(back, &QAbstractButton::clicked, this, [container] {
        if (container)
            container->notifier(shellTabProvider)->select(0);
    });
    barRow->addWidget(back);
    _topTitle = new QLabel(bar);
    _topTitle->setObjectName(QStringLiteral("live-title"));
    _topTitle->setTextFormat(Qt::PlainText);
    _topTitle->setFont(textTheme.headlineSmall.withWeight(800).font());
    setTextColor(_topTitle, tokens.textPrimary);
    barRow->addWidget(_topTitle);
    _expiry = new QLabel(bar);
    _expiry->setObjectName(QStringLiteral("live-expiry"));
    _expiry->setTextFormat(Qt::PlainText);
    _expiry->setFont(textTheme.labelMedium.font());
    setTextColor(_expiry, tokens.textMuted);
    barRow->addWidget(_expiry);
    barRow->addStretch(1);
    _searchField = new QLineEdit(bar);
    _searchField->setObjectName(QStringLiteral("channel-search-field"));
    _searchField->setPlaceholderText(texts.text(AppText::searchChannels));
    _searchField->setClearButtonEnabled(true);
    _searchField->setMaximumWidth(420);
    _searchField->setMinimumWidth(180);
    _searchField->setMinimumHeight(44);
    barRow->addWidget(_searchField, 1);
    connect(_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.isEmpty())
            clearSearch();
        else
            _search->textChanged(text);
    });
    _guideToggle = new LiveActionButton(QString(), Icons::timeline, bar);
    _guideToggle->setObjectName(QStringLiteral("live-guide-toggle"));
    _guideToggle->setFixedWidth(44);
    connect(_guideToggle, &QAbstractButton::clicked, this, [this] {
        setViewMode(_viewMode == ViewMode::browse ? ViewMode::guide : ViewMode::browse);
    });
    barRow->addWidget(_guideToggle);
    column->addWidget(bar);
    column->addSpacing(16);
    _progress = new SearchProgressBar(_content);
    column->addWidget(_progress);
    _progress->hide();

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    column->addLayout(row, 1);

    // Category column: its search box and the list.
    _categoryColumn = new QWidget(_content);
    _categoryColumn->setObjectName(QStringLiteral("live-category-column"));
    auto *categoryLayout = new QVBoxLayout(_categoryColumn);
    categoryLayout->setContentsMargins(0, 0, 0, 0);
    categoryLayout->setSpacing(10);
    _categoryField = new QLineEdit(_categoryColumn);
    _categoryField->setObjectName(QStringLiteral("live-category-search"));
    _categoryField->setPlaceholderText(texts.text(AppText::searchCategories));
    _categoryField->setClearButtonEnabled(true);
    _categoryField->setMinimumHeight(40);
    connect(_categoryField, &QLineEdit::textChanged, this, &ChannelListScreen::setCategoryQuery);
    categoryLayout->addWidget(_categoryField);
    _categoryList = new LiveCategoryList(_categoryColumn);
    _categoryList->setOnSelected([this](const QString &name) { selectGroup(name); });
    OverlayScrollBarStyle::install(_categoryList);
    categoryLayout->addWidget(_categoryList, 1);
    row->addWidget(_categoryColumn);

    // Content pane: the shelf in one scroll view, or "Nothing matched".
    _contentPane = new QWidget(_content);
    auto *paneLayout = new QVBoxLayout(_contentPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    _shelfScroll = new QScrollArea(_contentPane);
    _shelfScroll->setObjectName(QStringLiteral("channel-shelf-list"));
    _shelfScroll->setFrameShape(QFrame::NoFrame);
    _shelfScroll->setWidgetResizable(true);
    _shelfScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _shelfScroll->viewport()->setAutoFillBackground(false);
    OverlayScrollBarStyle::install(_shelfScroll);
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
    row->addWidget(_contentPane, 1);
    _content->hide();
}

void ChannelListScreen::updateContent(ConsumerBinding &b)
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool queryApplied = _search->queryApplied();
    _guideChannels = guideChannels(_favorites, _groups, queryApplied, _visibleRecents, _search->results(),
                                   _selectedGroup, _visibleChannels);

    _topTitle->setText(_selectedGroup == LiveCategory::forYou ? texts.text(AppText::liveTV)
                                                              : liveCategoryLabel(texts, _selectedGroup));
    const AsyncValue<std::optional<Instant>> expiry = b.watch(selectedPlaylistExpiryProvider);
    const std::optional<Instant> expiresAt =
        expiry.hasError() || expiry.isLoading() ? std::nullopt : expiry.valueOr(std::nullopt);
    const Instant now = b.read(appEnvironmentProvider)->clock->nowMicros();
    _expiry->setVisible(expiresAt.has_value());
    if (expiresAt)
        _expiry->setText(*expiresAt <= now ? texts.text(AppText::expired)
                                           : texts.text(AppText::expiresOn) + u' ' + formatExpiryDate(*expiresAt));
    _guideToggle->setIcon(_viewMode == ViewMode::browse ? Icons::timeline : Icons::grid);
    _guideToggle->setToolTip(texts.text(_viewMode == ViewMode::browse ? AppText::liveGuide : AppText::liveTV));
    if (_searchField->text().trimmed() != _search->pendingQuery().trimmed() && !_searchField->hasFocus())
        _searchField->setText(_search->pendingQuery());
    _progress->setVisible(_search->searching());

    // The category column, beside the content from 700 px of window width on.
    const AppLayout layout = AppLayout::of(this);
    _categoryColumn->setVisible(layout.sideCategories());
    _categoryColumn->setFixedWidth(int(layout.browserSidebarWidth()));
    QList<LiveCategoryList::Row> rows;
    rows.reserve(_filteredCategories.size());
    for (const QString &name : std::as_const(_filteredCategories))
        rows.append({name, liveCategoryLabel(texts, name),
                     liveCategoryCount(name, _groups, int(_visibleChannels.size()), int(_favorites.size()),
                                       int(_visibleRecents.size()))});
    _categoryList->setRows(rows, _selectedGroup);
    if (auto *storage = PageStorage::of(this); storage && _categoryList->property("kept").isNull()) {
        PageStorage::keepScrollOffset(_categoryList,
                                      PageStorage::key({QStringLiteral("live-categories"),
                                                        QString::number(quintptr(_categoryField), 16)}));
        PageStorage::keepScrollOffset(_shelfScroll, QStringLiteral("channel-shelf-list"));
        _categoryList->setProperty("kept", true);
    }

    // Content: "Nothing matched" when no search is pending and the category has no channel.
    const bool nothing = !_search->searching() && _guideChannels.isEmpty();
    _nothingMatched->setVisible(nothing);
    _shelfScroll->setVisible(!nothing);
    if (nothing) {
        QPointer<ChannelListScreen> self(this);
        if (queryApplied)
            _nothingMatched->setAction(texts.text(AppText::clearSearch), Icons::clear, [self] {
                if (self)
                    self->clearSearch();
            }, QStringLiteral("clear-live-results"));
        if (_nothingMatched->action())
            _nothingMatched->action()->setVisible(queryApplied);
        return;
    }
    ChannelShelfInputs inputs;
    inputs.favorites = _favorites;
    inputs.groups = _groups;
    inputs.visibleChannels = _visibleChannels;
    inputs.visibleRecents = _visibleRecents;
    inputs.searchResults = _search->results();
    inputs.queryApplied = queryApplied;
    inputs.selectedCategory = _selectedGroup;
    const QList<ChannelShelf> shelves = buildChannelShelves(texts, inputs);
    const FavoriteIds favoriteIds = [&] {
        const AsyncValue<FavoriteIds> ids = b.watch(favoriteChannelIdsProvider);
        return ids.hasError() ? FavoriteIds() : ids.valueOr({});
    }();
    _shelf->setHeaders(b.watch(playbackHeadersProvider));
    _shelf->setProgramLabels(_labels.labels(), texts.text(AppText::noCurrentEPGData));
    _shelf->setFavoriteIds(QSet<QString>(favoriteIds.ordered().cbegin(), favoriteIds.ordered().cend()));
    _shelf->setShelf(shelves.first());
    if (b.watch(selectedChannelProvider))
        b.watch(playbackControllerProvider);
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
    _searchField->clear();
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
        const auto repository = container->read(playlistCatalogRepositoryProvider);
        if (profile)
            co_await repository->refreshGuide(*profile);
        if (self && container)
            container->invalidate(availableProgramsProvider);
    } catch (const std::exception &error) {
        // A failing guide refresh changes nothing on the screen.
        qCWarning(lcLiveTv) << "guide refresh failed:" << error.what();
    } catch (...) {
        qCWarning(lcLiveTv) << "guide refresh failed";
    }
}

} // namespace kestro
