#pragma once

// The composition root of a window: every repository, service, controller and shared state value,
// each created on its first read by the window's provider container.
//
// Its folder, app/src/app, is the top of the application: the program entry, the root view, this
// composition root and the state holders, with the tab shell in shell/. The features and the shell
// read it; the shared widgets (widgets/), the error texts (errors/) and the assets (assets/) never do.

#include "services/app_environment.h"
#include "app/app_state.h"
#include "features/playlists/application/catalog_download_state.h"
#include "features/playlists/application/catalog_rules.h"
#include "services/serial_task_queue.h"
#include "core/database/catalog_cache_snapshot.h"
#include "core/database/pending_metadata_store.h"
#include "core/database/playback_progress.h"
#include "core/device/app_restart.h"
#include "core/device/device_identity.h"
#include "features/epg/domain/epg_program.h"
#include "features/epg/domain/epg_timeline.h"
#include "features/epg/domain/guide_sync_scope.h"
#include "features/library/domain/media_details.h"
#include "features/library/domain/tmdb_enrichment.h"
#include "features/player/application/playback_controller.h"
#include "state/providers.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestro {

class ApiClient;
class CredentialStore;
class DeviceAccountRepository;
class DeviceIdentityService;
class FavoritesRepository;
class PlaylistCatalogRepository;
class PlaylistCloudRepository;
class SecureKeyValueStore;
class SecureStore;
class SettingsRepository;
class SourceProfilesRepository;
class SubtitleRepository;
class TmdbEnrichmentRepository;

// The argument of episodePlaybackProgressProvider: a series and the progress keys of its episodes.
struct EpisodeProgressRequest {
    QString seriesId;
    QStringList keys;
    friend bool operator==(const EpisodeProgressRequest &, const EpisodeProgressRequest &) = default;
};
size_t qHash(const EpisodeProgressRequest &request, size_t seed = 0) noexcept;

inline const QString kStoreDisposedDuringStartup = QStringLiteral("Database owner was disposed during startup");

// ---- environment, store and settings
extern const Provider<std::shared_ptr<const AppEnvironment>> appEnvironmentProvider;
extern const FutureProvider<std::shared_ptr<LocalMetadataStore>> localMetadataStoreProvider;
// The store's pending result, which repositories hold; made again when the store provider is invalidated.
extern const Provider<PendingMetadataStore> pendingMetadataStoreProvider;
// Disposes the container of a window that goes. When the program ends with it, the store also runs
// the writes it was given before this returns: the event loop that would complete its closing ends,
// and the process must never stop in the middle of a write.
void disposeWindowContainer(ProviderContainer &container, bool programEnds);
extern const Provider<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider;
extern const Provider<std::shared_ptr<SourceProfilesRepository>> sourceProfilesRepositoryProvider;
extern const Provider<std::shared_ptr<FavoritesRepository>> favoritesRepositoryProvider;
extern const Provider<std::shared_ptr<SecureKeyValueStore>> secureStorageProvider;
extern const Provider<std::shared_ptr<SecureStore>> secureStoreProvider;
extern const FutureProvider<bool> onboardingCompletedProvider;
extern const FutureProviderFamily<QSet<QString>, QString> hiddenCategoriesProvider;
extern const FutureProvider<bool> parentalPinEnabledProvider;
// Saves and deletes of playlist sources and the cloud account runs take turns here.
extern const Provider<std::shared_ptr<SerialTaskQueue>> playlistSourcesQueueProvider;
extern const Provider<std::shared_ptr<AppRestart>> appRestartProvider;

// ---- device account and the maker's service
extern const Provider<std::shared_ptr<ApiClient>> apiClientProvider;
extern const Provider<std::shared_ptr<DeviceIdentityService>> deviceIdentityServiceProvider;
extern const FutureProvider<DeviceIdentity> deviceIdentityProvider;
extern const Provider<std::shared_ptr<DeviceAccountRepository>> deviceAccountRepositoryProvider;
extern const Provider<std::shared_ptr<PlaylistCloudRepository>> playlistCloudRepositoryProvider;
extern const AsyncNotifierProvider<CloudAccountSyncNotifier> cloudAccountSyncProvider;
extern const Provider<std::shared_ptr<TmdbEnrichmentRepository>> tmdbEnrichmentRepositoryProvider;
extern const FutureProviderFamily<TmdbEnrichment, MediaItem> tmdbEnrichmentProvider;
extern const Provider<std::shared_ptr<SubtitleRepository>> subtitleRepositoryProvider;

// ---- playlist sources and catalogues
extern const Provider<std::shared_ptr<PlaylistCatalogRepository>> playlistCatalogRepositoryProvider;
extern const AsyncNotifierProvider<SourceProfilesController> sourceProfilesControllerProvider;
extern const NotifierProvider<SelectedSourceProfileIdNotifier> selectedSourceProfileIdProvider;
extern const Provider<std::optional<SourceProfile>> selectedSourceProfileProvider;
extern const FutureProvider<QList<Channel>> availableChannelsProvider;
// The channels grouped by category, made on the thread pool; groupedChannelsProvider reads its value.
extern const FutureProvider<GroupedChannels> channelGroupingProvider;
extern const Provider<GroupedChannels> groupedChannelsProvider;
extern const FutureProvider<QList<MediaItem>> movieCatalogProvider;
extern const FutureProvider<QList<MediaItem>> seriesCatalogProvider;
extern const FutureProviderFamily<CatalogCacheSnapshot, HomeCatalogSection> catalogCacheSnapshotProvider;
extern const FutureProviderFamily<std::optional<Instant>, SourceProfile> playlistExpiryProvider;
extern const FutureProvider<std::optional<Instant>> selectedPlaylistExpiryProvider;
extern const FutureProviderFamily<std::optional<MediaDetails>, MediaItem> mediaDetailsProvider;
extern const NotifierProvider<CatalogDownloadStateNotifier> catalogDownloadStateProvider;
extern const Provider<std::shared_ptr<CatalogSyncController>> catalogSyncControllerProvider;
extern const FutureProviderFamily<void, SourceProfile> initialLiveCatalogProvider;
extern const AsyncNotifierProvider<HomeRefreshController> homeRefreshControllerProvider;
extern const AsyncNotifierProvider<LiveStreamFormatNotifier> liveStreamFormatProvider;

// ---- programme guide
extern const FutureProvider<QList<EpgProgram>> availableProgramsProvider;
// Synchronises a playlist's guide (the selected one's) keeping the ended programmes of its channels'
// catch-up windows; forced when the user asked for the guide, else only when it is due.
QCoro::Task<void> refreshPlaylistGuide(ProviderContainer &container, SourceProfile profile, bool force);
// The timeline of the selected guide, built off the interface thread.
extern const FutureProvider<std::shared_ptr<EpgTimeline>> indexedProgramsProvider;
extern const FutureProvider<void> epgPreparationProvider;
extern const Provider<std::shared_ptr<EpgTimeline>> epgTimelineProvider;
// The shared empty timeline, made once.
std::shared_ptr<EpgTimeline> emptyTimeline();

// ---- favourites and recents
extern const AsyncNotifierProvider<FavoriteChannelIdsNotifier> favoriteChannelIdsProvider;
extern const AsyncNotifierProvider<FavoriteMediaIdsNotifier> favoriteMediaIdsProvider;
extern const FutureProvider<QList<Channel>> persistedFavoriteChannelsProvider;
extern const FutureProvider<QList<MediaItem>> persistedFavoriteMediaItemsProvider;
extern const Provider<QList<Channel>> favoriteChannelsProvider;
extern const Provider<QList<MediaItem>> favoriteMoviesProvider;
extern const Provider<QList<MediaItem>> favoriteSeriesProvider;
extern const AsyncNotifierProvider<RecentChannelsNotifier> recentChannelsProvider;
extern const AsyncNotifierProvider<RecentMediaItemsNotifier> recentMediaItemsProvider;

// ---- player
extern const Provider<std::shared_ptr<PlaybackController>> playbackControllerProvider;
extern const NotifierProvider<SelectedChannelNotifier> selectedChannelProvider;
extern const Provider<PlaybackHeaders> playbackHeadersProvider;
extern const FutureProviderFamily<std::optional<PlaybackProgress>, QString> playbackProgressProvider;
extern const FutureProviderFamily<std::optional<PlaybackProgress>, QString> latestSeriesEpisodeProgressProvider;
extern const FutureProviderFamily<QHash<QString, PlaybackProgress>, EpisodeProgressRequest>
    episodePlaybackProgressProvider;
extern const AsyncNotifierProvider<SubtitleSettingsNotifier> subtitleSettingsProvider;

// ---- interface state
extern const NotifierProvider<ShellTabNotifier> shellTabProvider;
extern const NotifierProvider<DisplayScaleNotifier> displayScaleProvider;
extern const NotifierProvider<PreferredLocaleNotifier> preferredLocaleProvider;
extern const NotifierProvider<ParentalUnlockNotifier> parentalUnlockProvider;

} // namespace kestro
