#pragma once

// The services of a window that the features share: the environment, the store, the secure store, the
// maker's service client and the repositories over them, each made on its first read by the window's
// provider container. Below the features: it includes none of them.

#include "services/app_environment.h"
#include "core/database/pending_metadata_store.h"
#include "core/device/app_restart.h"
#include "core/device/device_identity.h"
#include "state/providers.h"

#include <QString>

#include <memory>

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
extern const Provider<std::shared_ptr<AppRestart>> appRestartProvider;
// The store, once it is open.
QCoro::Task<std::shared_ptr<LocalMetadataStore>> storeOf(const Ref &ref);

// ---- the maker's service and the repositories over it
extern const Provider<std::shared_ptr<ApiClient>> apiClientProvider;
extern const Provider<std::shared_ptr<DeviceIdentityService>> deviceIdentityServiceProvider;
extern const FutureProvider<DeviceIdentity> deviceIdentityProvider;
extern const Provider<std::shared_ptr<DeviceAccountRepository>> deviceAccountRepositoryProvider;
extern const Provider<std::shared_ptr<PlaylistCloudRepository>> playlistCloudRepositoryProvider;
extern const Provider<std::shared_ptr<TmdbEnrichmentRepository>> tmdbEnrichmentRepositoryProvider;
extern const Provider<std::shared_ptr<SubtitleRepository>> subtitleRepositoryProvider;
extern const Provider<std::shared_ptr<PlaylistCatalogRepository>> playlistCatalogRepositoryProvider;

} // namespace kestro
