/*
 * Builds the live TV page from its providers and picks the one body it shows: playlist setup, an
 * error, the spinner, a card for hidden or undownloaded channels, or the channels themselves.
 * build() runs at the end of the constructor and again through the binding; it tests the states in
 * order and returns at the first that fits. setBody() swaps the widgets, keeping the channel
 * content for reuse and deleting the others. Big catalogues are grouped in the background, and a
 * serial number lets only the newest result land. The guide banner sits above the body and has its
 * own conditions.
 */
#include "features/channels/presentation/channel_list_screen.h"

#include "features/channels/presentation/channel_list_screen_parts.h"
#include "features/channels/application/channel_providers.h"
#include "features/channels/application/guide_providers.h"
#include "features/favorites/application/favorites_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/settings/application/settings_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/font_readiness.h"
#include "services/service_providers.h"
#include "features/navigation/application/playlist_navigation.h"
#include "features/navigation/presentation/playlist_setup_card.h"
#include "buttons/app_button.h"
#include "widgets/section_state_body.h"
#include "focus/focus_chain.h"
#include "errors/user_facing_error_message.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/application/channel_search.h"
#include "features/channels/presentation/channels_state_card.h"
#include "l10n/app_localizations.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>
#include <tuple>
#include <utility>

namespace kestro {

namespace {

namespace Icons {
constexpr KestroIcon liveTv{0xe639};
constexpr KestroIcon tvOff{0xe647};
constexpr KestroIcon error{0xe000};
constexpr KestroIcon hidden{0xe8f5};
constexpr KestroIcon download{0xe2c4};
constexpr KestroIcon refresh{0xe5d5};
constexpr KestroIcon back{0xe5c4};
constexpr KestroIcon add{0xe145};
} // namespace Icons

const QString kLiveTvKey = QStringLiteral("liveTv");

// Sets both text roles: WindowText, which a QLabel draws plain text with by default, and Text. The
// other colours of the palette stay.
void setLabelTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

ChannelListScreen::ChannelListScreen(QWidget *parent) : QWidget(parent), _container(ProviderContainer::of(parent))
{
    setObjectName(QStringLiteral("channel-list-screen"));
    // The container is looked up from the parent, so the page must be made under a widget that
    // leads to one; all that follows reads through it.
    Q_ASSERT(_container);
    const auto environment = _container->read(appEnvironmentProvider);
    // The search gets the group through a function, so it reads the group selected at that moment
    // and not the one at construction.
    _search = new ChannelSearch(*environment->timers, [this] { return _selectedGroup; }, this);

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(12);

    // The page's playback keys act on the embedded player wherever the focus is on the page (the keys
    // reach the page from the view that has the focus). This marks their place in the page's focus
    // chain, ahead of the page's views; it takes no focus itself, which it could not show.
    _shortcutsFocus = new QWidget(this);
    _shortcutsFocus->setObjectName(QStringLiteral("live-playback-shortcuts"));
    _shortcutsFocus->setFocusPolicy(Qt::NoFocus);
    _shortcutsFocus->setGeometry(0, 0, 1, 1);

    _bodyHost = new QWidget(this);
    auto *hostLayout = new QVBoxLayout(_bodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_bodyHost, 1);

    _binding = new ConsumerBinding(*_container, this, [this](ConsumerBinding &b) { build(b); });
    connect(_search, &ChannelSearch::changed, _binding, &ConsumerBinding::markNeedsRefresh);
    // The first build comes last because it uses the search, the column and the body host made
    // above.
    _binding->refresh();
}

ChannelListScreen::~ChannelListScreen() = default;

ChannelsStateCard *ChannelListScreen::stateCard() const
{
    // While the channels show, the only card that counts is the "nothing matched" one, and only
    // when it is not hidden. In the other states it is the card recorded by makeStateBody().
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
    // Done before the early returns below, so the banner also hides when no playlist is selected.
    updateGuideBanner(b);
    if (!profile) {
        // The setup card is made only on entering this state; a build that finds it already up
        // leaves it alone.
        if (_bodyState != BodyState::noPlaylist) {
            _bodyKey.clear();
            _bodyCard = nullptr;
            setBody(BodyState::noPlaylist, new SectionStateBody(texts.text(AppText::liveTV), new PlaylistSetupCard));
        }
        return;
    }
    const AsyncValue<QList<Channel>> channels = b.watch(availableChannelsProvider);
    // An error still held while the channels load again is passed over, so a retry shows the
    // spinner or the earlier list instead of the old error.
    if (channels.hasError() && !channels.isLoading()) {
        const QString message = userFacingErrorMessage(this, channels.error());
        // The message is part of the key: the same error keeps its card through later builds, and
        // a different one gets a new card.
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
    // A load that is not a refresh shows the spinner even when an old value is there; during a
    // refresh the earlier list stays on screen.
    if (!channels.hasValue() || (channels.isLoading() && !channels.isRefreshing())) {
        showLoadingBody(texts);
        return;
    }
    const QList<Channel> list = *channels.valueOrNull();
    const AsyncValue<QSet<QString>> hiddenValue = b.watch(hiddenCategoriesProvider(kLiveTvKey));
    // When the hidden categories fail to load, or have not arrived yet, nothing is hidden. The set
    // that arrives later differs from the empty one, and the catalogue is grouped again.
    const QSet<QString> hidden = hiddenValue.hasError() ? QSet<QString>() : hiddenValue.valueOr({});
    if (!syncVisibleCatalog(list, hidden)) {
        showLoadingBody(texts);
        return;
    }
    const AsyncValue<QList<Channel>> recents = b.watch(recentChannelsProvider);
    // Recent channels go through the same hidden set as the catalogue, and an error in them counts
    // as having none. Whether any are left decides below which of the two category lists is used.
    _visibleRecents = visibleRecentChannels(recents.hasError() ? QList<Channel>() : recents.valueOr({}), hidden);
    _favorites = b.watch(favoriteChannelsProvider);
    _search->syncCatalog(_visibleChannels);
    const auto environment = b.read(appEnvironmentProvider);
    _labels.sync(_visibleChannels, b.watch(epgTimelineProvider), *environment->clock,
                 texts.text(AppText::noCurrentEPGData));
    // The category lists come with the catalogue; the filter runs again only for a new list or query.
    _categories = _visibleRecents.isEmpty() ? _groupCategories : _groupCategoriesWithRecents;
    // isSharedWith() compares the storage of the lists, not their items, so the test costs the
    // same for ten categories as for a thousand. _filteredFrom holds a reference to that storage,
    // so another list cannot turn up at the same address and pass for it.
    if (!_filteredFrom.isSharedWith(_categories) || _filteredQuery != _categoryQuery) {
        _filteredCategories = filterLiveCategories(
            _categories, _visibleRecents.isEmpty() ? _groupFolded : _groupFoldedWithRecents, _categoryQuery);
        _filteredFrom = _categories;
        _filteredQuery = _categoryQuery;
    }
    // A category whose group was hidden or emptied gives way to "All Channels".
    if (!isLiveCategory(_selectedGroup, _groups, !_visibleRecents.isEmpty()))
        _selectedGroup = LiveCategory::allChannels;

    if (!_visibleChannels.isEmpty()) {
        // Asked for before isPreparing() is read, so the answer below takes this request into
        // account.
        if (!_content)
            FontReadiness::instance().requestPreparation();
        if (!_content && FontReadiness::instance().isPreparing()) {
            // The fonts the content draws with are being made ahead in short turns: the content is made
            // once they are, rather than making them all at once itself.
            if (!_waitingForFonts) {
                // Builds can run many times during the wait; the flag keeps them from adding a
                // connection each time.
                _waitingForFonts = true;
                connect(&FontReadiness::instance(), &FontReadiness::ready, _binding, &ConsumerBinding::markNeedsRefresh,
                        Qt::SingleShotConnection);
            }
            showLoadingBody(texts);
            return;
        }
        if (!_content)
            buildContent();
        _bodyKey.clear();
        setBody(BodyState::channels, _content);
        updateContent(b);
        return;
    }
    // Channels arrived but none is left to show, so the card leads to the settings and not to a
    // download.
    if (!list.isEmpty()) {
        if (_bodyState != BodyState::allHidden) {
            auto *card = new ChannelsStateCard(Icons::hidden, texts.text(AppText::manageHiddenCategories),
                                               texts.text(AppText::addFavoritesSelectAnotherCategoryOr));
            QPointer<ChannelListScreen> self(this);
            card->setAction(texts.text(AppText::manageHiddenCategories), KestroIcons::settings, [self] {
                if (self)
                    detach(openSectionSettings(self), lcLiveTv, "opening the section settings");
            }, QStringLiteral("manage-hidden-categories"));
            _bodyKey.clear();
            setBody(BodyState::allHidden, makeStateBody(card));
        }
        return;
    }
    // A null card means the one on screen already says the same, and the body stays as it is.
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
    // Tells a catalogue that was downloaded and holds no channels from one that was never
    // downloaded. A snapshot that failed to load counts as never downloaded.
    const bool synced = snapshot && snapshot->lastSyncedAt.has_value();
    const bool downloading = download.phase == CatalogDownloadPhase::downloading;
    const QString title = texts.text(synced ? AppText::noLiveChannelsFound : AppText::downloadLiveTVFirst);
    // A failure's reason in this window's language; other messages are made in it already.
    const QString shown = download.failure ? userFacingErrorMessage(texts, download.failure)
                                           : download.message.value_or(QString());
    // A running download comes first, then a failure, then a message from the download, and last
    // the default text for a synced or unsynced catalogue.
    QString message;
    if (downloading)
        message = texts.text(AppText::downloading);
    else if (download.phase == CatalogDownloadPhase::failed) {
        // With the reason, when the download gave one (the first download of a playlist does).
        message = texts.text(AppText::downloadFailedTryAgain);
        // The reason goes on a second line, unless it is the same sentence as the first.
        if (!shown.isEmpty() && shown != message)
            message += u'\n' + shown;
    } else if (!shown.isEmpty())
        message = shown;
    else
        message = texts.text(synced ? AppText::theSavedLiveTVCatalogIs : AppText::downloadLiveTVForThisPlaylist);
    // The last character stands for a running download, so the card is also remade when only its
    // button has to change.
    const QString key = title + u'\n' + message + (downloading ? u'1' : u'0');
    if (_bodyState == BodyState::download && key == _bodyKey)
        return nullptr;
    _bodyKey = key;
    // The card has no parent yet: the caller must put it in a body, as build() does with
    // makeStateBody().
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
    // Leaving early keeps the same spinner on screen while builds repeat during a load.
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
    // Recorded here because setBody() sees only the body around the card, while stateCard() has to
    // return the card itself.
    _bodyCard = card;
    return new SectionStateBody(AppLocalizations::of(this).text(AppText::liveTV), card);
}

void ChannelListScreen::setBody(BodyState state, QWidget *body)
{
    // The state is stored even when the widget stays the same, because build() and stateCard()
    // decide by it.
    _bodyState = state;
    if (body == _body)
        return;
    if (_body) {
        _bodyHost->layout()->removeWidget(_body);
        // The content is only hidden, as build() shows the same widget again later. Other bodies
        // go with deleteLater(), which waits for the event loop, so a body is not destroyed inside
        // the handler of its own button.
        if (_body == _content)
            _content->hide();
        else
            _body->deleteLater();
    }
    if (body != _content && state == BodyState::channels)
        _bodyCard = nullptr;
    // The replaced card goes away with its body, so the pointer to it is dropped too.
    if (body == _content)
        _bodyCard = nullptr;
    _body = body;
    body->setParent(_bodyHost);
    _bodyHost->layout()->addWidget(body);
    // setParent() hides a widget that gets a new parent, and the content is still hidden from when
    // it was last swapped out, so both need an explicit show.
    body->show();
}

bool ChannelListScreen::syncVisibleCatalog(const QList<Channel> &channels, const QSet<QString> &hidden)
{
    // The channels are compared by storage and the hidden set by value. An equal list that arrives
    // with its own storage therefore counts as new and is grouped again, while the unchanged list
    // costs next to nothing.
    if (_hasVisibleSource && _visibleSource.isSharedWith(channels) && hidden == _hiddenGroups)
        return true;
    if (channels.size() < backgroundDerivationThreshold) {
        _deriving = false;
        // Makes a background job that is still running out of date; without this its older result
        // would land later and replace the one applied here.
        ++_derivationSerial;
        applyVisibleCatalog(channels, hidden, visibleLiveCatalog(channels, hidden));
        return true;
    }
    // A big catalog is grouped by a background job; the previous catalog shows until it is done.
    if (!_deriving || !_derivingSource.isSharedWith(channels) || _derivingHidden != hidden) {
        // Reached only when no job runs for these same channels and hidden groups, so builds
        // repeated during the wait do not start the work again.
        _deriving = true;
        _derivingSource = channels;
        _derivingHidden = hidden;
        startDerivation(channels, hidden, ++_derivationSerial);
    }
    // False until a first catalogue has been applied, which build() answers with the spinner.
    // After that the last one goes on showing.
    return _hasVisibleSource;
}

// Groups the channels on a worker and applies the result on the page's thread. If the channels
// change while job 1 runs, job 2 raises the serial to 2; job 1 then compares its 1 with 2 and its
// result is dropped.
void ChannelListScreen::startDerivation(const QList<Channel> &channels, const QSet<QString> &hidden, int serial)
{
    // The job works on its own copies of the list and the set, which share storage until changed,
    // and never touches the page.
    QFuture<VisibleLiveCatalog> job =
        startInBackground([channels, hidden] { return visibleLiveCatalog(channels, hidden); });
    // With the page as context, the continuation runs in the page's thread and is not called once
    // the page is gone.
    job.then(this, [this, channels, hidden, serial](VisibleLiveCatalog visible) {
        // Only the newest derivation lands.
        if (_derivationSerial != serial)
            return;
        _deriving = false;
        applyVisibleCatalog(channels, hidden, std::move(visible));
        // The result lands outside build(), so another build is needed to show it; that one finds
        // the channels already applied.
        _binding->markNeedsRefresh();
    });
}

void ChannelListScreen::applyVisibleCatalog(const QList<Channel> &channels, const QSet<QString> &hidden,
                                            VisibleLiveCatalog visible)
{
    _hasVisibleSource = true;
    // The catalogue being replaced may hold the last copies of a few hundred thousand channels:
    // freeing them takes tens of milliseconds, which a worker spends instead of the interface.
    // (Their texts and lists count their references atomically, so any thread may let them go.)
    auto replaced = std::make_shared<std::tuple<QList<Channel>, QList<Channel>, ChannelGroups>>(
        std::exchange(_visibleSource, channels), std::exchange(_visibleChannels, std::move(visible.channels)),
        std::exchange(_groups, std::move(visible.groups)));
    // Moved, not copied: a pointer left behind in this function could be the last one, and the
    // lists would then be freed on this thread after all.
    QThreadPool::globalInstance()->start([replaced = std::move(replaced)]() mutable { replaced.reset(); });
    // Kept with the channels because syncVisibleCatalog() compares both to decide whether this
    // result still holds.
    _hiddenGroups = hidden;
    // These four lists are replaced together: build() hands the filter a category list with its
    // folded partner, and the two must come from the same grouping.
    _groupCategories = std::move(visible.categories);
    _groupCategoriesWithRecents = std::move(visible.categoriesWithRecents);
    _groupFolded = std::move(visible.foldedCategories);
    _groupFoldedWithRecents = std::move(visible.foldedCategoriesWithRecents);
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
    setLabelTextColor(_bannerText, AppThemeContext::appTokens(this).textSecondary);
    bannerRow->addWidget(_bannerText, 1);
    auto *bannerRefresh = new AppButton(AppLocalizations::of(this).text(AppText::refresh), AppButtonVariant::primary,
                                        [this] { refreshGuide(); }, _banner);
    bannerRefresh->setObjectName(QStringLiteral("live-guide-refresh"));
    bannerRefresh->setIcon(Icons::refresh);
    bannerRow->addWidget(bannerRefresh);
    _banner->hide();
    // Index 0 puts the banner above the body, which the constructor has already added to the
    // column.
    _column->insertWidget(0, _banner);
    // Tab reaches its button first, as when it is made with the page: right after the place of the
    // page's keys, which counts as a stop for the moment of the move (it takes no focus otherwise).
    _shortcutsFocus->setFocusPolicy(Qt::StrongFocus);
    placeInFocusChainAfter(_shortcutsFocus, _banner);
    _shortcutsFocus->setFocusPolicy(Qt::NoFocus);
}

void ChannelListScreen::updateGuideBanner(ConsumerBinding &b)
{
    const bool playlist = b.watch(selectedSourceProfileProvider).has_value();
    const AsyncValue<QList<EpgProgram>> programs = b.watch(availableProgramsProvider);
    // Stays empty, which means no banner, without a playlist and while the guide loads. A failed
    // guide gives its reason, and a guide with no programmes gives the text for missing data.
    std::optional<QString> message;
    if (playlist && !programs.isLoading()) {
        if (programs.hasError())
            message = userFacingErrorMessage(this, programs.error());
        else if (programs.valueOr({}).isEmpty())
            message = AppLocalizations::of(this).text(AppText::noCurrentEPGData);
    }
    // Once made, the banner is kept, and later builds only change its text and whether it shows.
    // It has to exist before the next step, which writes to its label.
    if (message && !_banner)
        buildGuideBanner();
    if (message)
        _bannerText->setText(*message);
    if (_banner)
        _banner->setVisible(message.has_value());
}

} // namespace kestro
