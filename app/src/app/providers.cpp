/*
 * Wires the application's storage, services, catalogues, guide and player into one graph of
 * providers. The environment, the secure store and the metadata store are at its root;
 * repositories are built on a pending store, and the selected playlist drives the catalogue and
 * guide providers. A first download writes to the store and then invalidates the providers that
 * read it, which load again. Heavy grouping, indexing and freeing go to worker threads. A watch
 * makes a dependency that rebuilds the provider, while a read or a container future takes the
 * value without one, so swapping them changes when data is loaded or downloaded.
 */
#include "app/providers.h"

#include "features/sources/application/download_failure_sentence.h"
#include "app/app_restart_instance.h"
#include "services/background_release.h"
#include "core/async/timer_wait.h"
#include "core/concurrency/background_task.h"
#include "core/device/device_identity_service.h"
#include "core/network/api_client.h"
#include "core/security/secure_store.h"
#include "features/account/application/cloud_account_sync.h"
#include "features/account/data/api_device_account_repository.h"
#include "features/epg/data/epg_sync_service.h"
#include "features/favorites/data/local_favorites_repository.h"
#include "features/library/data/tmdb_enrichment_repository.h"
#include "features/player/data/subtitle_repository.h"
#include "features/playlists/data/http_playlist_catalog_repository.h"
#include "features/playlists/data/xtream_client.h"
#include "features/settings/data/local_settings_repository.h"
#include "features/sources/data/local_source_profiles_repository.h"
#include "features/sources/data/playlist_cloud_repository.h"
#include "plugins/secure_storage/keychain_secure_key_value_store.h"
#include "ports/errors.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace kestro {

// Must agree with equality: equal requests need equal hashes. The keys are hashed in their order,
// so the same series with keys a, b and with keys b, a will normally land in different entries and
// load twice.
size_t qHash(const EpisodeProgressRequest &request, size_t seed) noexcept
{
    return qHashMulti(seed, request.seriesId, qHashRange(request.keys.cbegin(), request.keys.cend()));
}

namespace {

// The repository and the services it talks through, kept together for as long as anybody holds the
// repository: a task that resumes after the container went (a guide load back from the thread pool)
// still finds its client.
struct CatalogServices {
    // Members are initialised in the order of their declaration, whatever the order written here.
    // The client must come first because the Xtream client and the repository both take their
    // network client from it.
    CatalogServices(std::shared_ptr<ApiClient> client, const AppEnvironment &environment)
        : api(std::move(client)),
          guides(*environment.clock, &CatalogServices::afterFrame,
                 EpgSyncService::Settings{.supportFolder = environment.supportFolder, .download = {}}),
          xtream(api->client(), XtreamClientOptions{.timers = environment.timers, .receiveTimeout = environment.providerReceiveTimeout}),
          repository(api->client(), HttpPlaylistCatalogRepository::Guides::of(guides), &xtream)
    {
    }
    // Lets the interface draw its loading screen before a guide download starts.
    static QCoro::Task<void> afterFrame()
    {
        // Even a zero delay suspends and comes back through the event loop, which gives pending
        // paint events a turn. Returning at once would carry on in the same turn.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }

    // First, so that it goes last.
    std::shared_ptr<ApiClient> api;
    // The repository is given the guide service and the address of the Xtream client, so both are
    // declared before it: they exist when it is built and are destroyed after it.
    EpgSyncService guides;
    XtreamClient xtream;
    HttpPlaylistCatalogRepository repository;
};

// For work that should not start again when the store is reopened: the pending store is read, not
// watched. This is a plain function, not a coroutine, so the ref is used up at the call and need
// not outlive the wait.
QCoro::Task<std::shared_ptr<LocalMetadataStore>> storeOf(const Ref &ref)
{
    PendingMetadataStore pending = ref.read(pendingMetadataStoreProvider);
    return awaitStore(std::move(pending));
}

// The profile the catalogue providers follow; a change of it rebuilds them.
std::optional<SourceProfile> watchedProfile(const Ref &ref)
{
    return ref.watch(selectedSourceProfileProvider);
}

// Progress providers load again whenever the playback controller saves or clears progress.
void reloadOnProgressChange(const Ref &ref, const std::shared_ptr<PlaybackController> &controller)
{
    // The connection goes to a notifier that belongs to the controller and can outlive this build
    // of the provider. Each build connects again, so without the disconnect on disposal the old
    // connections would pile up and keep calling refs that are finished. The lambda holds its own
    // copy of the ref because the parameter is a reference that ends with this call.
    RevisionNotifier *revision = controller->progressRevision();
    const Ref self = ref;
    const QMetaObject::Connection connection =
        QObject::connect(revision, &RevisionNotifier::changed, revision, [self] {
            if (self.mounted())
                self.invalidateSelf();
        });
    ref.onDispose([connection] { QObject::disconnect(connection); });
}

} // namespace

// ---- environment, store and settings

const Provider<std::shared_ptr<const AppEnvironment>> appEnvironmentProvider(
    [](Ref) { return AppEnvironment::standard(); });

// Opens the store once per container and owns its closing. The environment and the secure store
// are read, not watched, so a change of either does not reopen a store that is in use.
const FutureProvider<std::shared_ptr<LocalMetadataStore>> localMetadataStoreProvider(
    [](Ref ref) -> QCoro::Task<std::shared_ptr<LocalMetadataStore>> {
        const std::shared_ptr<const AppEnvironment> environment = ref.read(appEnvironmentProvider);
        const std::shared_ptr<SecureStore> secrets = ref.read(secureStoreProvider);
        QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening = environment->openStore(secrets);
        std::shared_ptr<LocalMetadataStore> store = co_await std::move(opening);
        // The provider can be disposed while the store is still opening. No dispose callback has
        // been registered for the store at that point, so it is closed here, and the error tells
        // those who await the future that there is no store for them.
        if (!ref.mounted()) {
            co_await store->close();
            throw StateError(kStoreDisposedDuringStartup);
        }
        // A dispose callback cannot wait. The close is started and runs on by itself, with the
        // captured pointer holding the store until the callback is gone.
        ref.onDispose([store] {
            QCoro::Task<void> closing = store->close();
            Q_UNUSED(closing);
        });
        co_return store;
    });

// The store is taken out before the disposal, since the container cannot be asked for it
// afterwards, and the shared pointer keeps it alive until the last writes are finished. A store
// that has no value yet, or that failed to open, leaves nothing to finish. When the program goes
// on, the close started by the store provider's own dispose callback is enough.
void disposeWindowContainer(ProviderContainer &container, bool programEnds)
{
    std::shared_ptr<LocalMetadataStore> store;
    if (programEnds) {
        const auto opened = container.peek(localMetadataStoreProvider);
        if (opened && opened->hasValue())
            store = *opened->valueOrNull();
    }
    // Whatever the views and controllers still save on their way out reaches the store first.
    container.dispose();
    if (store)
        store->finishNow(std::chrono::seconds(10));
}

// Gives repositories something to hold before the store is open: they are built at once with the
// pending store and await it inside their own calls.
const Provider<PendingMetadataStore> pendingMetadataStoreProvider([](Ref ref) {
    // A new opening (after an invalidation of the store provider) gives new repositories.
    ref.listen(localMetadataStoreProvider,
               [ref](const std::optional<AsyncValue<std::shared_ptr<LocalMetadataStore>>> &previous,
                     const AsyncValue<std::shared_ptr<LocalMetadataStore>> &next) {
                   // Reacts to a new opening only, which shows as a settled state turning into
                   // loading. No previous state to loading is the first opening and is skipped;
                   // loading to value is its normal end and is skipped too; value to loading, or
                   // error to loading, is a reopening and rebuilds this provider.
                   if (previous && !previous->isLoading() && next.isLoading() && ref.mounted())
                       ref.invalidateSelf();
               });
    // Taken from the container and not watched: with a dependency, this provider would rebuild
    // when the first opening merely completes, and all the repositories built on it would be
    // replaced during the start.
    return pendingMetadataStore(ref.container().future(localMetadataStoreProvider));
});

// Watching the pending store ties the repository to one opening: after a reopening a new
// repository is built on the new store. The source profiles and favourites repositories follow the
// same rule.
const Provider<std::shared_ptr<SettingsRepository>> settingsRepositoryProvider([](Ref ref) {
    return std::shared_ptr<SettingsRepository>(
        std::make_shared<LocalSettingsRepository>(ref.watch(pendingMetadataStoreProvider)));
});

const Provider<std::shared_ptr<SourceProfilesRepository>> sourceProfilesRepositoryProvider([](Ref ref) {
    return std::shared_ptr<SourceProfilesRepository>(std::make_shared<LocalSourceProfilesRepository>(
        ref.watch(pendingMetadataStoreProvider), ref.watch(secureStoreProvider)));
});

const Provider<std::shared_ptr<FavoritesRepository>> favoritesRepositoryProvider([](Ref ref) {
    return std::shared_ptr<FavoritesRepository>(
        std::make_shared<LocalFavoritesRepository>(ref.watch(pendingMetadataStoreProvider)));
});

const Provider<std::shared_ptr<SecureKeyValueStore>> secureStorageProvider([](Ref) {
    return std::shared_ptr<SecureKeyValueStore>(std::make_shared<KeychainSecureKeyValueStore>());
});

// Built on the key-value provider above, so overriding that one swaps the place where secrets are
// kept for whatever goes through this store.
const Provider<std::shared_ptr<SecureStore>> secureStoreProvider(
    [](Ref ref) { return std::make_shared<SecureStore>(ref.watch(secureStorageProvider)); });

const FutureProvider<bool> onboardingCompletedProvider([](Ref ref) -> QCoro::Task<bool> {
    // The local pointer lives in the coroutine's frame, so the repository lasts until its answer
    // is back even if its provider is rebuilt during the wait.
    const std::shared_ptr<SourceProfilesRepository> profiles = ref.watch(sourceProfilesRepositoryProvider);
    co_return co_await profiles->isOnboardingComplete();
});

// One entry for each scope: invalidating the entry of one scope leaves the hidden categories of
// the others as they were loaded.
const FutureProviderFamily<QSet<QString>, QString> hiddenCategoriesProvider =
    FutureProvider<QSet<QString>>::family<QString>([](Ref ref, QString scope) -> QCoro::Task<QSet<QString>> {
        const std::shared_ptr<SettingsRepository> settings = ref.watch(settingsRepositoryProvider);
        co_return co_await settings->loadHiddenCategories(scope);
    });

const FutureProvider<bool> parentalPinEnabledProvider([](Ref ref) -> QCoro::Task<bool> {
    const std::shared_ptr<SettingsRepository> settings = ref.watch(settingsRepositoryProvider);
    co_return co_await settings->hasParentalPin();
});

// Readers of the container share this one queue. With a queue for each caller, tasks of different
// callers would no longer be ordered against each other.
const Provider<std::shared_ptr<SerialTaskQueue>> playlistSourcesQueueProvider(
    [](Ref) { return std::make_shared<SerialTaskQueue>(); });

const Provider<std::shared_ptr<AppRestart>> appRestartProvider(
    [](Ref ref) { return processAppRestart(ref.read(appEnvironmentProvider)->windowChannel); });

// ---- device account and the maker's service

const Provider<std::shared_ptr<ApiClient>> apiClientProvider([](Ref) { return std::make_shared<ApiClient>(); });

// The returned pointer has a deleter with an empty body whose captures own the service and the
// secure store. Holding the service thus also holds the store, even after the store's provider has
// been rebuilt. The account, cloud playlist, enrichment and subtitle repositories below are kept
// together with their client in the same way.
const Provider<std::shared_ptr<DeviceIdentityService>> deviceIdentityServiceProvider([](Ref ref) {
    const std::shared_ptr<SecureStore> secrets = ref.watch(secureStoreProvider);
    const std::shared_ptr<const AppEnvironment> environment = ref.read(appEnvironmentProvider);
    auto service = std::make_shared<DeviceIdentityService>(*secrets, environment->windowChannel,
                                                           environment->supportFolder);
    // The service refers to the store it was given.
    return std::shared_ptr<DeviceIdentityService>(service.get(), [service, secrets](DeviceIdentityService *) {});
});

const FutureProvider<DeviceIdentity> deviceIdentityProvider([](Ref ref) -> QCoro::Task<DeviceIdentity> {
    const std::shared_ptr<DeviceIdentityService> service = ref.watch(deviceIdentityServiceProvider);
    co_return co_await service->load();
});

const Provider<std::shared_ptr<DeviceAccountRepository>> deviceAccountRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    const std::shared_ptr<SecureStore> secrets = ref.watch(secureStoreProvider);
    // The repository is built on the client's service and on the secure store, so a request still
    // running after a rebuild needs both of them; the captures in the deleter below hold them
    // until the last user of the repository lets go.
    auto repository = std::make_shared<ApiDeviceAccountRepository>(api->service(), *secrets,
                                                                   ref.read(appEnvironmentProvider)->windowChannel);
    return std::shared_ptr<DeviceAccountRepository>(repository.get(),
                                                    [repository, api, secrets](DeviceAccountRepository *) {});
});

const Provider<std::shared_ptr<PlaylistCloudRepository>> playlistCloudRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    const std::shared_ptr<SecureStore> secrets = ref.watch(secureStoreProvider);
    auto repository = std::make_shared<PlaylistCloudRepository>(api->service(), *secrets);
    return std::shared_ptr<PlaylistCloudRepository>(repository.get(),
                                                    [repository, api, secrets](PlaylistCloudRepository *) {});
});

// Defined with no build function here: how the value is built and changed is up to the notifier
// class named in the type. The other notifier providers of this file are defined the same way.
const AsyncNotifierProvider<CloudAccountSyncNotifier> cloudAccountSyncProvider;

const Provider<std::shared_ptr<TmdbEnrichmentRepository>> tmdbEnrichmentRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    auto repository = std::make_shared<TmdbEnrichmentRepository>(api->service());
    return std::shared_ptr<TmdbEnrichmentRepository>(repository.get(),
                                                     [repository, api](TmdbEnrichmentRepository *) {});
});

// Loaded for each item and dropped again when no longer listened to, so that going through many
// titles does not keep the enrichment of all of them in memory.
const FutureProviderFamily<TmdbEnrichment, MediaItem> tmdbEnrichmentProvider =
    FutureProvider<TmdbEnrichment>::family<MediaItem>([](Ref ref, MediaItem item) -> QCoro::Task<TmdbEnrichment> {
        const std::shared_ptr<TmdbEnrichmentRepository> repository = ref.watch(tmdbEnrichmentRepositoryProvider);
        co_return co_await repository->load(item);
    }).autoDispose();

const Provider<std::shared_ptr<SubtitleRepository>> subtitleRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    const std::shared_ptr<SecureStore> secrets = ref.watch(secureStoreProvider);
    auto repository = std::make_shared<SubtitleRepository>(api->service(), *secrets);
    return std::shared_ptr<SubtitleRepository>(repository.get(), [repository, api, secrets](SubtitleRepository *) {});
});

// ---- playlist sources and catalogues

const Provider<std::shared_ptr<PlaylistCatalogRepository>> playlistCatalogRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    auto services = std::make_shared<CatalogServices>(api, *ref.read(appEnvironmentProvider));
    // Shares ownership of the whole bundle but points at the repository inside it. Whoever holds
    // the repository therefore holds the client, the guide service and the Xtream client too.
    return std::shared_ptr<PlaylistCatalogRepository>(services, &services->repository);
});

const AsyncNotifierProvider<SourceProfilesController> sourceProfilesControllerProvider;

const NotifierProvider<SelectedSourceProfileIdNotifier> selectedSourceProfileIdProvider;

// Joins the stored selection with the list of playlists. The result is empty while no id is set,
// while the list has no value, and when the id names no playlist: with playlists a and b, id b
// gives the second one and id c gives nothing. Because the list is watched, an edited playlist
// comes out with its new data and the providers that follow it rebuild.
const Provider<std::optional<SourceProfile>> selectedSourceProfileProvider([](Ref ref) -> std::optional<SourceProfile> {
    const std::optional<QString> id = ref.watch(selectedSourceProfileIdProvider);
    const AsyncValue<QList<SourceProfile>> profiles = ref.watch(sourceProfilesControllerProvider);
    if (!id || !profiles.hasValue())
        return std::nullopt;
    // The pointer leads into the local value above, which has to stay in scope during the loop,
    // and it may be followed only because hasValue was checked first.
    for (const SourceProfile &profile : *profiles.valueOrNull()) {
        if (profile.id == *id)
            return profile;
    }
    return std::nullopt;
});

const FutureProvider<QList<Channel>> availableChannelsProvider([](Ref ref) -> QCoro::Task<QList<Channel>> {
    // Both watches come before the early return and before the first wait, so even the empty
    // answer given without a playlist depends on the selection and on the store.
    const std::optional<SourceProfile> profile = watchedProfile(ref);
    PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
    if (!profile)
        co_return QList<Channel>();
    auto store = co_await awaitStore(pending);
    QList<Channel> channels = co_await store->loadCachedChannels(profile->id);
    // The capture shares the list's elements instead of copying them. When the list is superseded
    // it is handed to a worker to be freed, because destroying a very large list on the interface
    // thread would hold up drawing. The media and programme lists below are released likewise.
    ref.onDispose([channels] { releaseInBackground(channels); });
    co_return channels;
});

// A catalogue of a million groups takes seconds to group and sort: the grouping is a job of the thread
// pool, and a grouping that is superseded is freed there too. The entrance start-up awaits it.
const FutureProvider<GroupedChannels> channelGroupingProvider([](Ref ref) -> QCoro::Task<GroupedChannels> {
    QList<Channel> channels;
    try {
        channels = co_await ref.watchFuture(availableChannelsProvider);
    } catch (...) {
        // The failure is not lost: the channel provider still holds it. The grouping itself ends
        // normally, so whoever awaits it gets an empty result instead of a second error.
        co_return GroupedChannels(); // no catalogue, no groups
    }
    if (channels.isEmpty())
        co_return GroupedChannels();
    // The list is moved into the job, which then owns its own reference: the worker does not
    // depend on this coroutine or on the provider for the channels it groups.
    auto job = runInBackground([channels = std::move(channels)] { return groupChannels(channels); });
    GroupedChannels groups = co_await std::move(job);
    ref.onDispose([groups] { releaseInBackground(groups); });
    co_return groups;
});

// A view without waiting, for widgets and providers that cannot await. It is empty until the
// grouping has a value and rebuilds when the grouping changes.
const Provider<GroupedChannels> groupedChannelsProvider([](Ref ref) {
    return ref.watch(channelGroupingProvider).valueOr({});
});

namespace {

// Makes one catalogue provider for a media type. The type is captured by value because the build
// function runs long after this call has returned.
FutureProvider<QList<MediaItem>> mediaCatalog(MediaItemType type)
{
    return FutureProvider<QList<MediaItem>>([type](Ref ref) -> QCoro::Task<QList<MediaItem>> {
        const std::optional<SourceProfile> profile = watchedProfile(ref);
        PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
        if (!profile)
            co_return QList<MediaItem>();
        auto store = co_await awaitStore(pending);
        QList<MediaItem> items = co_await store->loadCachedMedia(profile->id, type);
        ref.onDispose([items] { releaseInBackground(items); });
        co_return items;
    });
}

} // namespace

const FutureProvider<QList<MediaItem>> movieCatalogProvider = mediaCatalog(MediaItemType::movie);
const FutureProvider<QList<MediaItem>> seriesCatalogProvider = mediaCatalog(MediaItemType::series);

// Kept for each section, so the end of a live download can invalidate the live snapshot alone
// while those of movies and series stay loaded.
const FutureProviderFamily<CatalogCacheSnapshot, HomeCatalogSection> catalogCacheSnapshotProvider =
    FutureProvider<CatalogCacheSnapshot>::family<HomeCatalogSection>(
        [](Ref ref, HomeCatalogSection section) -> QCoro::Task<CatalogCacheSnapshot> {
            const std::optional<SourceProfile> profile = watchedProfile(ref);
            PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
            if (!profile)
                co_return CatalogCacheSnapshot::empty();
            auto store = co_await awaitStore(pending);
            co_return co_await store->loadCatalogCacheSnapshot(profile->id, catalogSectionStoreKey(section));
        });

// The key is the whole profile, not its id, so a playlist whose data was edited asks the provider
// again under a new key. Entries that are no longer listened to are dropped.
const FutureProviderFamily<std::optional<Instant>, SourceProfile> playlistExpiryProvider =
    FutureProvider<std::optional<Instant>>::family<SourceProfile>(
        [](Ref ref, SourceProfile profile) -> QCoro::Task<std::optional<Instant>> {
            const std::shared_ptr<PlaylistCatalogRepository> catalog = ref.watch(playlistCatalogRepositoryProvider);
            co_return co_await catalog->loadExpiration(profile);
        })
        .autoDispose();

const FutureProvider<std::optional<Instant>> selectedPlaylistExpiryProvider(
    [](Ref ref) -> QCoro::Task<std::optional<Instant>> {
        const std::optional<SourceProfile> profile = watchedProfile(ref);
        if (!profile)
            co_return std::nullopt;
        // Goes through the entry of the selected profile instead of calling the repository, so
        // another listener for the same playlist shares one request with this one.
        co_return co_await ref.watchFuture(playlistExpiryProvider(*profile));
    });

const FutureProviderFamily<std::optional<MediaDetails>, MediaItem> mediaDetailsProvider =
    FutureProvider<std::optional<MediaDetails>>::family<MediaItem>(
        [](Ref ref, MediaItem item) -> QCoro::Task<std::optional<MediaDetails>> {
            // Watched ahead of the check, as in the catalogues: details asked for with no playlist
            // selected are loaded once one is. These entries are not disposed automatically, so a
            // title opened again is answered from the details already held.
            const std::optional<SourceProfile> profile = watchedProfile(ref);
            const std::shared_ptr<PlaylistCatalogRepository> catalog = ref.watch(playlistCatalogRepositoryProvider);
            if (!profile)
                co_return std::nullopt;
            co_return co_await catalog->loadMediaDetails(*profile, item);
        });

const NotifierProvider<CatalogDownloadStateNotifier> catalogDownloadStateProvider;

const Provider<std::shared_ptr<CatalogSyncController>> catalogSyncControllerProvider(
    [](Ref ref) { return std::make_shared<CatalogSyncController>(ref.container()); });

// Downloads the live channels of a playlist that has no saved live catalogue yet. Those who ask
// for the same profile share one run. The store is read through storeOf, so reopening it does not
// start the download again. A failure to open or read the store comes before the try and reaches
// the awaiter as an error, unlike a failed download.
const FutureProviderFamily<void, SourceProfile> initialLiveCatalogProvider =
    FutureProvider<void>::family<SourceProfile>([](Ref ref, SourceProfile profile) -> QCoro::Task<void> {
        auto store = co_await storeOf(ref);
        const CatalogCacheSnapshot snapshot =
            co_await store->loadCatalogCacheSnapshot(profile.id, catalogSectionStoreKey(HomeCatalogSection::liveTv));
        // The time of the last save decides, not the number of channels: a playlist that was saved
        // with an empty list is not downloaded again here.
        if (snapshot.lastSyncedAt)
            co_return; // this playlist's live catalogue was saved before
        QPointer<ProviderContainer> container(&ref.container());
        ref.notifier(catalogDownloadStateProvider)->setDownloading(HomeCatalogSection::liveTv, QString());
        try {
            const QString format = co_await container->future(liveStreamFormatProvider);
            const std::shared_ptr<PlaylistCatalogRepository> catalog = container->read(playlistCatalogRepositoryProvider);
            QList<Channel> channels = co_await catalog->loadChannels(profile, format);
            // Counted now, because the list is moved into the save on the next line and its size
            // can no longer be relied on afterwards.
            const int count = int(channels.size());
            co_await store->saveCachedChannels(profile.id, std::move(channels));
            // The channels are in the store by now and stay there. Only the news about them is
            // dropped when the window's container has gone in the meantime.
            if (!container)
                co_return;
            // The list and the snapshot are made stale before the state turns ready, so that
            // whoever reacts to the ready state does not read what was loaded before the save.
            container->invalidate(availableChannelsProvider);
            container->invalidate(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
            container->notifier(catalogDownloadStateProvider)->setReady(HomeCatalogSection::liveTv, count);
        } catch (const std::exception &error) {
            // The error ends here and the task completes normally. The entrance and the guide,
            // which both await this run, then go on, and the user learns of the failure through
            // the download state of the live section.
            qWarning("first live download failed: %s", error.what());
            if (container)
                container->notifier(catalogDownloadStateProvider)
                    ->setFailed(HomeCatalogSection::liveTv, downloadFailureSentence(*container, std::current_exception()));
        }
    });

const AsyncNotifierProvider<HomeRefreshController> homeRefreshControllerProvider;
const AsyncNotifierProvider<LiveStreamFormatNotifier> liveStreamFormatProvider;

// ---- programme guide

std::shared_ptr<EpgTimeline> emptyTimeline()
{
    // Created on first use and then shared, so the empty result is the same object each time.
    // Being local to the function, it also does not depend on the order in which globals are made.
    static const std::shared_ptr<EpgTimeline> timeline =
        std::make_shared<EpgTimeline>(EpgTimeline::fromPrograms({}));
    return timeline;
}

namespace {

QCoro::Task<CatchupWindows> catchupWindowsOf(QList<Channel> channels)
{
    // A catalogue of 200,000 channels is gone through on a worker.
    auto windows = runInBackground([channels = std::move(channels)] { return CatchupWindows::fromChannels(channels); });
    co_return co_await std::move(windows);
}

} // namespace

// Works out which channels offer catch-up before it asks for the guide, because the scope given to
// the repository carries those windows. If the channels cannot be loaded, the error goes to the
// caller and no refresh is started. The container is used only up to the first wait; after that
// the coroutine needs just its catalogue pointer and its own copy of the profile.
QCoro::Task<void> refreshPlaylistGuide(ProviderContainer &container, SourceProfile profile, bool force)
{
    const std::shared_ptr<PlaylistCatalogRepository> catalog = container.read(playlistCatalogRepositoryProvider);
    QList<Channel> channels = co_await container.future(availableChannelsProvider);
    QCoro::Task<CatchupWindows> windows = catchupWindowsOf(std::move(channels));
    GuideSyncScope scope;
    scope.force = force;
    scope.catchup = co_await std::move(windows);
    QCoro::Task<void> refresh = catalog->refreshGuide(std::move(profile), std::move(scope));
    co_await std::move(refresh);
}

const FutureProvider<QList<EpgProgram>> availableProgramsProvider([](Ref ref) -> QCoro::Task<QList<EpgProgram>> {
    const std::optional<SourceProfile> profile = watchedProfile(ref);
    const std::shared_ptr<PlaylistCatalogRepository> catalog = ref.watch(playlistCatalogRepositoryProvider);
    if (!profile)
        co_return QList<EpgProgram>();
    // The channels come first: a playlist's first download at the start is not held up by its guide,
    // and the guide keeps the ended programmes of the channels that replay from it. (Reading the guide
    // never starts that download itself.)
    if (ref.container().exists(initialLiveCatalogProvider(*profile))) {
        // Awaited without a dependency. A download that failed still completes, so the guide is
        // not blocked by it and carries on with whatever channels are stored.
        QCoro::Task<void> firstDownload = ref.container().future(initialLiveCatalogProvider(*profile));
        co_await std::move(firstDownload);
    }
    // Read, not watched: the guide is read again when the playlist changes or a reload asks for it,
    // never because the channel list was saved again (each reading may ask the provider for the
    // playlist's first line).
    QList<Channel> channels = co_await ref.container().future(availableChannelsProvider);
    if (channels.isEmpty()) {
        // Channels never stored (the first download has not begun, or has not ended yet): there is
        // nothing to show a guide for, and a sync now would not know the channels that replay from it
        // and drop their ended programmes. Until they are stored the list is watched, so storing them
        // rebuilds this once, and the guide comes then.
        auto store = co_await storeOf(ref);
        QCoro::Task<CatalogCacheSnapshot> reading =
            store->loadCatalogCacheSnapshot(profile->id, catalogSectionStoreKey(HomeCatalogSection::liveTv));
        const CatalogCacheSnapshot live = co_await std::move(reading);
        // Tells an empty catalogue from an unknown one. If the live section was saved before and
        // simply holds no channels, the code falls through and loads the guide with no catch-up
        // windows.
        if (!live.lastSyncedAt) {
            // Awaited for the dependency it makes; the list itself is not used. Example: the first
            // build finds 0 channels and no save time, so it watches and returns an empty guide.
            // The download then stores 500 channels and invalidates the list, this provider
            // rebuilds, finds 500, skips the whole block and so no longer watches the list.
            co_await ref.watchFuture(availableChannelsProvider);
            co_return QList<EpgProgram>();
        }
    }
    QCoro::Task<CatchupWindows> windows = catchupWindowsOf(std::move(channels));
    CatchupWindows catchup = co_await std::move(windows);
    QList<EpgProgram> programmes = co_await catalog->loadPrograms(*profile, std::move(catchup));
    ref.onDispose([programmes] { releaseInBackground(programmes); });
    co_return programmes;
});

const FutureProvider<std::shared_ptr<EpgTimeline>> indexedProgramsProvider(
    [](Ref ref) -> QCoro::Task<std::shared_ptr<EpgTimeline>> {
        // The list is moved on into the job, which is why the job's lambda is mutable. The clock
        // travels to the worker as a plain pointer, so the environment's clock has to outlast the
        // job.
        QList<EpgProgram> programmes = co_await ref.watchFuture(availableProgramsProvider);
        if (programmes.isEmpty())
            co_return emptyTimeline();
        // The shared list goes to the job as it is; only the worker thread touches its elements.
        const Clock *clock = ref.read(appEnvironmentProvider)->clock;
        // A superseded timeline is as big as its guide: it is deleted on a worker thread too.
        auto job = [programmes = std::move(programmes), clock]() mutable {
            // Turns the sole owner into a shared pointer whose last release sends the deletion to
            // a worker, whichever thread lets go last.
            return deletedInBackground(
                std::make_unique<EpgTimeline>(EpgTimeline::fromPrograms(std::move(programmes), *clock)));
        };
        co_return co_await runInBackground(std::move(job));
    });

// Lets others start and await the guide without holding the timeline. The main window watches it
// while a playlist is selected, and that alone pulls the chain: this waits for the index, which
// waits for the programmes.
const FutureProvider<void> epgPreparationProvider([](Ref ref) -> QCoro::Task<void> {
    co_await ref.watchFuture(indexedProgramsProvider);
});

const Provider<std::shared_ptr<EpgTimeline>> epgTimelineProvider([](Ref ref) {
    const AsyncValue<std::shared_ptr<EpgTimeline>> indexed = ref.watch(indexedProgramsProvider);
    // A state can carry a value and an error together, so both are tested: after a failure the
    // empty timeline is given even if an earlier one is still at hand.
    if (const auto *timeline = indexed.valueOrNull(); timeline && !indexed.hasError())
        return *timeline;
    return emptyTimeline();
});

// ---- favourites and recents

const AsyncNotifierProvider<FavoriteChannelIdsNotifier> favoriteChannelIdsProvider;
const AsyncNotifierProvider<FavoriteMediaIdsNotifier> favoriteMediaIdsProvider;

// Favourites as the repository saved them, independent of the selected playlist's catalogue. They
// are one of the inputs to the merge below, as are the saved media items for movies and series.
const FutureProvider<QList<Channel>> persistedFavoriteChannelsProvider([](Ref ref) -> QCoro::Task<QList<Channel>> {
    const std::shared_ptr<FavoritesRepository> favorites = ref.watch(favoritesRepositoryProvider);
    co_return co_await favorites->loadFavoriteChannels();
});

const FutureProvider<QList<MediaItem>> persistedFavoriteMediaItemsProvider(
    [](Ref ref) -> QCoro::Task<QList<MediaItem>> {
        const std::shared_ptr<FavoritesRepository> favorites = ref.watch(favoritesRepositoryProvider);
        co_return co_await favorites->loadFavoriteMediaItems();
    });

// Each input counts as empty until it has a value, so the merged list can first appear with part
// of its data. It is computed again as the ids, the catalogue and the saved channels arrive one by
// one.
const Provider<QList<Channel>> favoriteChannelsProvider([](Ref ref) {
    const FavoriteIds ids = ref.watch(favoriteChannelIdsProvider).valueOr({});
    const QList<Channel> available = ref.watch(availableChannelsProvider).valueOr({});
    const QList<Channel> persisted = ref.watch(persistedFavoriteChannelsProvider).valueOr({});
    return mergeFavoriteChannels(ids, available, persisted);
});

namespace {

// The catalogue is referred to, not copied: it is a global of its own, and globals of different files
// are made in no fixed order.
Provider<QList<MediaItem>> favoriteMedia(MediaItemType type, const FutureProvider<QList<MediaItem>> &catalog)
{
    // The reference is captured and followed only when the provider is built, so the argument must
    // be an object that lasts as long as the program. A temporary passed here would be gone by
    // then.
    return Provider<QList<MediaItem>>([type, &catalog](Ref ref) {
        const FavoriteIds ids = ref.watch(favoriteMediaIdsProvider).valueOr({});
        const QList<MediaItem> persisted = ref.watch(persistedFavoriteMediaItemsProvider).valueOr({});
        const QList<MediaItem> items = ref.watch(catalog).valueOr({});
        return mergeFavoriteMedia(type, ids, persisted, items);
    });
}

} // namespace

const Provider<QList<MediaItem>> favoriteMoviesProvider = favoriteMedia(MediaItemType::movie, movieCatalogProvider);
const Provider<QList<MediaItem>> favoriteSeriesProvider = favoriteMedia(MediaItemType::series, seriesCatalogProvider);

const AsyncNotifierProvider<RecentChannelsNotifier> recentChannelsProvider;
const AsyncNotifierProvider<RecentMediaItemsNotifier> recentMediaItemsProvider;

// ---- player

const Provider<std::shared_ptr<PlaybackController>> playbackControllerProvider([](Ref ref) {
    // Read, not watched: a rebuild would replace the controller and its engine in the middle of
    // playback. The pending store is watched, so a reopened store does bring a new controller.
    const std::shared_ptr<const AppEnvironment> environment = ref.read(appEnvironmentProvider);
    PlaybackControllerEnvironment playback;
    playback.timers = environment->timers;
    playback.clock = environment->clock;
    auto controller = std::make_shared<PlaybackController>(ref.watch(pendingMetadataStoreProvider),
                                                           environment->makePlaybackEngine(), playback);
    // Others may still hold the controller when its provider goes, so dropping the provider's
    // pointer would not be enough to end it. It is told to dispose explicitly.
    ref.onDispose([controller] { controller->dispose(); });
    return controller;
});

const NotifierProvider<SelectedChannelNotifier> selectedChannelProvider;

// Follows the selected playlist, so switching playlists changes the headers. With none selected,
// the function is given an empty profile and decides what to send.
const Provider<PlaybackHeaders> playbackHeadersProvider(
    [](Ref ref) { return playbackHeadersFor(ref.watch(selectedSourceProfileProvider)); });

const FutureProviderFamily<std::optional<PlaybackProgress>, QString> playbackProgressProvider =
    FutureProvider<std::optional<PlaybackProgress>>::family<QString>(
        [](Ref ref, QString mediaId) -> QCoro::Task<std::optional<PlaybackProgress>> {
            // Connected before the load starts, so progress saved while the store is being read
            // still triggers another load. Watching the controller also creates it, together with
            // its playback engine, if nothing has needed it yet.
            reloadOnProgressChange(ref, ref.watch(playbackControllerProvider));
            PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
            auto store = co_await awaitStore(pending);
            co_return co_await store->loadPlaybackProgress(mediaId);
        });

const FutureProviderFamily<std::optional<PlaybackProgress>, QString> latestSeriesEpisodeProgressProvider =
    FutureProvider<std::optional<PlaybackProgress>>::family<QString>(
        [](Ref ref, QString seriesId) -> QCoro::Task<std::optional<PlaybackProgress>> {
            // The change signal does not say which title changed, so progress saved for some other
            // title reloads this entry as well.
            reloadOnProgressChange(ref, ref.watch(playbackControllerProvider));
            PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
            auto store = co_await awaitStore(pending);
            co_return co_await store->loadLatestEpisodeProgress(seriesId);
        });

// Reads the progress of several episodes in one store call. Unlike the two providers above it does
// not listen to the controller: an entry keeps the values it loaded until it is rebuilt, and it is
// dropped once nobody listens, so a later request loads afresh.
const FutureProviderFamily<QHash<QString, PlaybackProgress>, EpisodeProgressRequest> episodePlaybackProgressProvider =
    FutureProvider<QHash<QString, PlaybackProgress>>::family<EpisodeProgressRequest>(
        [](Ref ref, EpisodeProgressRequest request) -> QCoro::Task<QHash<QString, PlaybackProgress>> {
            PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
            auto store = co_await awaitStore(pending);
            co_return co_await store->loadPlaybackProgressBatch(request.keys);
        })
        .autoDispose();

const AsyncNotifierProvider<SubtitleSettingsNotifier> subtitleSettingsProvider;

// ---- interface state

const NotifierProvider<ShellTabNotifier> shellTabProvider;
// The display scale and the locale below both expose a latch for the end of their stored read. The
// main window waits for both latches before it runs its start settings callback, because a value
// watched earlier may not be the stored one yet.
const NotifierProvider<DisplayScaleNotifier> displayScaleProvider;
const NotifierProvider<PreferredLocaleNotifier> preferredLocaleProvider;
const NotifierProvider<ParentalUnlockNotifier> parentalUnlockProvider;

} // namespace kestro
