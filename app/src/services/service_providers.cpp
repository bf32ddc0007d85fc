/*
 * Wires a window's services together as providers. The store opens asynchronously, and the
 * settings, source profile and favourites repositories are built over its pending result, so they
 * can be made before it is open. Invalidating the store provider makes the pending result anew,
 * and those repositories with it. The services over the shared ApiClient are handed out through
 * pointers that also hold what they were built from, so they can outlive the container. At the end
 * of a window, disposeWindowContainer lets the container go and, if the program ends too, finishes
 * the store's work before returning.
 */
#include "services/service_providers.h"

#include "core/async/detach.h"

#include "core/device/device_identity_service.h"
#include "core/network/api_client.h"
#include "core/security/secure_store.h"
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
#include "services/app_restart_instance.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(storeLog, "kestro.store")

// The repository and the services it talks through, kept together for as long as anybody holds the
// repository: a task that resumes after the container went (a guide load back from the thread pool)
// still finds its client.
struct CatalogServices {
    // Members are initialised in the order they are declared, not in the order written here: api
    // is filled before xtream asks it for its client, and guides and xtream exist before
    // repository is given them. environment.clock is dereferenced, so it must be set.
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
        // Even a delay of zero goes through a timer, so the coroutine resumes from the event loop
        // instead of running straight on.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }

    // First, so that it goes last.
    std::shared_ptr<ApiClient> api;
    EpgSyncService guides;
    XtreamClient xtream;
    // Declared last, so that it is destroyed first, while the guides and the Xtream client it was
    // given still exist.
    HttpPlaylistCatalogRepository repository;
};

} // namespace

// Not a coroutine itself: the pending store is read before this returns, so ref is used only
// during the call and not while the task waits.
QCoro::Task<std::shared_ptr<LocalMetadataStore>> storeOf(const Ref &ref)
{
    PendingMetadataStore pending = ref.read(pendingMetadataStoreProvider);
    return awaitStore(std::move(pending));
}

// ---- environment, store and settings

const Provider<std::shared_ptr<const AppEnvironment>> appEnvironmentProvider(
    [](Ref) { return AppEnvironment::standard(); });

const FutureProvider<std::shared_ptr<LocalMetadataStore>> localMetadataStoreProvider(
    [](Ref ref) -> QCoro::Task<std::shared_ptr<LocalMetadataStore>> {
        // Both are read before the first co_await, because ref may no longer be mounted when the
        // opening ends.
        const std::shared_ptr<const AppEnvironment> environment = ref.read(appEnvironmentProvider);
        const std::shared_ptr<SecureStore> secrets = ref.read(secureStoreProvider);
        QCoro::Task<std::shared_ptr<LocalMetadataStore>> opening = environment->openStore(secrets);
        std::shared_ptr<LocalMetadataStore> store = co_await std::move(opening);
        // The provider can be disposed while the store is still opening. No dispose callback is
        // registered at that point, so the store is closed here, and whoever awaits the future
        // gets a StateError instead of a closed store.
        if (!ref.mounted()) {
            co_await store->close();
            throw StateError(kStoreDisposedDuringStartup);
        }
        // The callback cannot await, so the closing runs on as a detached task that logs under
        // storeLog. Registered only after the mounted check, so that a store is closed either here
        // or above, not in both places.
        ref.onDispose([store] {
            detach(store->close(), storeLog, "closing the store");
        });
        co_return store;
    });

void disposeWindowContainer(ProviderContainer &container, bool programEnds)
{
    std::shared_ptr<LocalMetadataStore> store;
    // The store is picked up before dispose(), and the pointer keeps it alive for finishNow()
    // below. If the provider holds no value, because it is still loading for example, store stays
    // null and there is nothing to finish.
    if (programEnds) {
        const auto opened = container.peek(localMetadataStoreProvider);
        if (opened && opened->hasValue())
            store = *opened->valueOrNull();
    }
    // Whatever the views and controllers still save on their way out reaches the store first.
    container.dispose();
    // Must come after dispose(), so that the last writes made during disposal are among those
    // finished. Unlike the detached close, this call does not depend on the event loop running
    // again.
    if (store)
        store->finishNow(std::chrono::seconds(10));
}

const Provider<PendingMetadataStore> pendingMetadataStoreProvider([](Ref ref) {
    // A new opening (after an invalidation of the store provider) gives new repositories.
    ref.listen(localMetadataStoreProvider,
               [ref](const std::optional<AsyncValue<std::shared_ptr<LocalMetadataStore>>> &previous,
                     const AsyncValue<std::shared_ptr<LocalMetadataStore>> &next) {
                   // Reacts only to a settled state going back to loading, which is a reopening.
                   // In the first opening the step from loading to a value does not match; after
                   // an invalidation the step from a value to loading does.
                   if (previous && !previous->isLoading() && next.isLoading() && ref.mounted())
                       ref.invalidateSelf();
               });
    // The future is passed on without being awaited, so this provider gives its value at once and
    // the waiting is left to those who use the store.
    return pendingMetadataStore(ref.container().future(localMetadataStoreProvider));
});

// Watches the pending store rather than reading it once, so a reopened store leads to a new
// repository instead of one that still holds the closed store.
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

const Provider<std::shared_ptr<SecureStore>> secureStoreProvider(
    [](Ref ref) { return std::make_shared<SecureStore>(ref.watch(secureStorageProvider)); });

// The object belongs to the process and not to this container, so it outlives the window. The
// channel passed here counts only if this is the first call in the process.
const Provider<std::shared_ptr<AppRestart>> appRestartProvider(
    [](Ref ref) { return processAppRestart(ref.read(appEnvironmentProvider)->windowChannel); });

// ---- device account and the maker's service

const Provider<std::shared_ptr<ApiClient>> apiClientProvider([](Ref) { return std::make_shared<ApiClient>(); });

const Provider<std::shared_ptr<DeviceIdentityService>> deviceIdentityServiceProvider([](Ref ref) {
    const std::shared_ptr<SecureStore> secrets = ref.watch(secureStoreProvider);
    const std::shared_ptr<const AppEnvironment> environment = ref.read(appEnvironmentProvider);
    // The service gets the secure store as *secrets, which does not share ownership. The pointer
    // returned below therefore has a deleter that deletes nothing itself but captures service and
    // secrets, which holds both until the last user lets go.
    auto service = std::make_shared<DeviceIdentityService>(*secrets, environment->windowChannel,
                                                           environment->supportFolder);
    // The service refers to the store it was given.
    return std::shared_ptr<DeviceIdentityService>(service.get(), [service, secrets](DeviceIdentityService *) {});
});

const FutureProvider<DeviceIdentity> deviceIdentityProvider([](Ref ref) -> QCoro::Task<DeviceIdentity> {
    // This local copy lives in the coroutine's frame, so the service stays alive until load() has
    // ended.
    const std::shared_ptr<DeviceIdentityService> service = ref.watch(deviceIdentityServiceProvider);
    co_return co_await service->load();
});

const Provider<std::shared_ptr<DeviceAccountRepository>> deviceAccountRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    const std::shared_ptr<SecureStore> secrets = ref.watch(secureStoreProvider);
    // Built from api->service() and *secrets, neither of which is the owning pointer, so the
    // deleter below captures both owners along with the repository.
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

const Provider<std::shared_ptr<TmdbEnrichmentRepository>> tmdbEnrichmentRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    // No secure store is passed in here, so the client is the only other owner that the deleter
    // has to hold.
    auto repository = std::make_shared<TmdbEnrichmentRepository>(api->service());
    return std::shared_ptr<TmdbEnrichmentRepository>(repository.get(),
                                                     [repository, api](TmdbEnrichmentRepository *) {});
});

const Provider<std::shared_ptr<SubtitleRepository>> subtitleRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    const std::shared_ptr<SecureStore> secrets = ref.watch(secureStoreProvider);
    auto repository = std::make_shared<SubtitleRepository>(api->service(), *secrets);
    return std::shared_ptr<SubtitleRepository>(repository.get(), [repository, api, secrets](SubtitleRepository *) {});
});

const Provider<std::shared_ptr<PlaylistCatalogRepository>> playlistCatalogRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    auto services = std::make_shared<CatalogServices>(api, *ref.read(appEnvironmentProvider));
    // This shared_ptr points at the repository member but shares ownership of the whole
    // CatalogServices, so any copy of it also keeps the guides and both clients alive.
    return std::shared_ptr<PlaylistCatalogRepository>(services, &services->repository);
});

} // namespace kestro
