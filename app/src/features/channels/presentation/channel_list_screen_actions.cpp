#include "features/channels/presentation/channel_list_screen_parts.h"

#include "features/player/presentation/playback_keyboard_shortcuts.h"
#include "features/channels/application/guide_providers.h"
#include "features/favorites/application/favorites_providers.h"
#include "features/player/application/player_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/sources/application/source_providers.h"
#include "fields/kestro_text_controller.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/application/channel_search.h"
#include "l10n/app_localizations.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"
#include "features/navigation/application/page_routes.h"

#include <QLoggingCategory>

namespace kestro {

Q_LOGGING_CATEGORY(lcLiveTv, "kestro.channels.screen")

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
    detach(runToggleFavorite(_container, channel), lcLiveTv, "changing a favourite");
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
            detach(showFullscreenPlayer(self, controller), lcLiveTv, "opening the fullscreen player");
        };
    }
    if (!_shortcuts)
        _shortcuts = new PlaybackKeyboardShortcuts(this, std::move(options));
    else
        _shortcuts->setOptions(std::move(options));
}

void ChannelListScreen::openChannel(const Channel &channel, bool fullscreen)
{
    // The focus stays where it is: on the row that was clicked or activated, which shows it, and the
    // page's playback keys act from there as from anywhere on the page.
    _container->notifier(selectedChannelProvider)->set(channel);
    ++_pendingOpens;
    detach(runOpen(this, _container, channel, fullscreen), lcLiveTv, "opening a channel");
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
        if (fullscreen && self) {
            QCoro::Task<void> shown = showFullscreenPlayer(self, controller);
            co_await std::move(shown);
        }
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
    detach(runDownload(this, _container, message, texts.text(AppText::downloadFailedTryAgain)), lcLiveTv, "downloading the channels");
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
    detach(runGuideRefresh(this, _container), lcLiveTv, "refreshing the guide");
}

QCoro::Task<void> ChannelListScreen::runGuideRefresh(QPointer<ChannelListScreen> self,
                                                     QPointer<ProviderContainer> container)
{
    try {
        if (!container)
            co_return;
        const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider);
        if (profile) {
            // Asked for by the user, the guide still downloads only when its daily turn has come: a
            // provider is asked at most once a day, and a press never downloads a whole guide again.
            QCoro::Task<void> refresh = refreshPlaylistGuide(*container, *profile, false);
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
    if (self)
        emit self->guideRefreshFinished();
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
