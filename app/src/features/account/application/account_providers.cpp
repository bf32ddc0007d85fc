/*
 * Binds the cloud account run to the window's provider container and turns its result into
 * provider state. The build gathers the repositories and the callbacks that reach the container,
 * hands them to a CloudAccountSync, arms its triggers and makes a first run. Later runs go through
 * reload, which shares one helper with the build and then writes the state. A service failure
 * leaves the shown record standing, while other failures become the state's error. The build
 * creates the sync object, so it has to come before any refresh or reload.
 */
#include "features/account/application/account_providers.h"

#include "core/device/device_identity_service.h"
#include "core/network/http_error.h"
#include "features/account/application/cloud_account_sync.h"
#include "features/account/application/device_access_identity.h"
#include "features/navigation/application/shell_tab.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/sources/application/source_providers.h"
#include "ports/settings_repository.h"
#include "services/service_providers.h"
#include "services/state_tasks.h"

namespace kestro {

// ---- cloud account sync

CloudAccountSyncNotifier::CloudAccountSyncNotifier() = default;
// Defined here because the header only forward-declares CloudAccountSync, and unique_ptr needs the
// complete type to delete it.
CloudAccountSyncNotifier::~CloudAccountSyncNotifier() = default;

// Also false before the first build, while there is no sync object.
bool CloudAccountSyncNotifier::isRunning() const
{
    return _sync && _sync->isRunning();
}

QCoro::Task<std::optional<AppUpdate>> CloudAccountSyncNotifier::build()
{
    const Ref r = ref();
    // Taken before the run, so that a rebuild whose run meets an HttpError can give back the
    // record already shown.
    const AsyncValue<std::optional<AppUpdate>> before = state();
    const std::optional<AppUpdate> previous = before.valueOr(std::nullopt);
    // The callbacks are copied into a run that may outlast the window, so they hold a guarded
    // pointer and check it at each use. Once the container is gone or disposed they throw
    // ProviderDisposedError, which ends the step that called them.
    QPointer<ProviderContainer> container(&r.container());
    auto reach = [container]() -> ProviderContainer & {
        if (!container || container->isDisposed())
            throw ProviderDisposedError();
        return *container;
    };

    CloudAccountSyncServices services;
    services.loadIdentity = [reach]() -> QCoro::Task<DeviceIdentity> {
        const std::shared_ptr<DeviceIdentityService> identity = reach().read(deviceIdentityServiceProvider);
        co_return co_await identity->load();
    };
    services.account = r.read(deviceAccountRepositoryProvider);
    services.profiles = r.read(sourceProfilesRepositoryProvider);
    services.settings = r.read(settingsRepositoryProvider);
    services.store = r.read(pendingMetadataStoreProvider);
    services.sourcesQueue = r.read(playlistSourcesQueueProvider);
    services.clearSelection = [reach]() -> QCoro::Task<void> {
        ProviderContainer &c = reach();
        const std::shared_ptr<SelectedSourceProfileIdNotifier> selection = c.notifier(selectedSourceProfileIdProvider);
        const std::shared_ptr<SettingsRepository> settings = c.read(settingsRepositoryProvider);
        // With nothing selected in memory the stored setting may still hold an id, so it is then
        // cleared directly.
        if (selection->state()) {
            co_await selection->select(std::nullopt);
        } else {
            co_await settings->saveSelectedSourceProfileId(std::nullopt);
        }
    };
    services.restoreSelection = [reach](QString id) -> QCoro::Task<void> {
        const std::shared_ptr<SelectedSourceProfileIdNotifier> selection =
            reach().notifier(selectedSourceProfileIdProvider);
        co_await selection->restore(id);
    };
    services.publishProfiles = [reach]() -> QCoro::Task<void> {
        // The list is reloaded and awaited before the onboarding flag is invalidated, so a reader
        // of the flag does not run ahead of the new list. The container is reached anew after the
        // wait because it may have gone meanwhile.
        reach().invalidate(sourceProfilesControllerProvider);
        co_await reach().future(sourceProfilesControllerProvider);
        reach().invalidate(onboardingCompletedProvider);
    };
    services.initialLiveDownload = [reach](SourceProfile profile) -> QCoro::Task<void> {
        co_await reach().future(initialLiveCatalogProvider(profile));
    };
    services.showHome = [reach] { reach().notifier(shellTabProvider)->select(0); };

    // A rebuild replaces the triggers of the previous build.
    const std::shared_ptr<const AppEnvironment> environment = r.read(appEnvironmentProvider);
    // The assignment destroys the sync object of an earlier build, whose destructor stops its
    // triggers. A run still in flight there has its own copy of the services and finishes without
    // its owner.
    _sync = std::make_unique<CloudAccountSync>(std::move(services), *environment->timers, environment->cloudSyncPeriod);
    _sync->startTriggers([this, r] {
        if (r.mounted())
            detach(refresh(), appStateLog, "cloud account sync");
    });
    CloudAccountSync *sync = _sync.get();
    r.onDispose([sync] { sync->stopTriggers(); });
    // With no place given for a skipped failure, an unreachable service ends the build with the
    // previous record instead of an error.
    co_return co_await runKeepingUpdate(previous, nullptr);
}

// Starts or joins a run and sorts its ending. With record A shown, a refused request gives A back
// and fills `skipped`, a local store error is thrown on, and success gives the run's own record,
// which may be none.
QCoro::Task<std::optional<AppUpdate>> CloudAccountSyncNotifier::runKeepingUpdate(std::optional<AppUpdate> previous,
                                                                                std::exception_ptr *skipped)
{
    const Ref r = ref();
    // Whatever the outcome, the device key may have changed: the identity shown is read again.
    auto identityMayHaveChanged = [r] {
        if (r.mounted())
            r.container().invalidate(deviceAccessIdentityProvider);
    };
    std::optional<AppUpdate> update = previous;
    try {
        QCoro::Task<std::optional<AppUpdate>> run = _sync->run();
        update = co_await std::move(run);
    } catch (const HttpError &error) {
        // No network or the service refused: keep what is shown, the next trigger tries again.
        qCInfo(appStateLog) << "cloud account sync skipped:" << error.message();
        if (skipped)
            *skipped = std::current_exception();
    } catch (...) {
        identityMayHaveChanged();
        throw;
    }
    identityMayHaveChanged();
    co_return update;
}

QCoro::Task<void> CloudAccountSyncNotifier::refresh()
{
    QCoro::Task<CloudAccountSyncOutcome> running = reload();
    co_await std::move(running);
}

// The returned failure covers both kinds: one skipped by the helper, where the state still becomes
// data, and one thrown, where the state takes the error. The mounted check after the wait keeps a
// late result from being written to a disposed provider.
QCoro::Task<CloudAccountSyncOutcome> CloudAccountSyncNotifier::reload()
{
    const Ref r = ref();
    const std::optional<AppUpdate> previous = state().valueOr(std::nullopt);
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<AppUpdate>> run = runKeepingUpdate(previous, &failure);
        std::optional<AppUpdate> update = co_await std::move(run);
        if (r.mounted())
            setState(AsyncValue<std::optional<AppUpdate>>::data(std::move(update)));
    } catch (...) {
        failure = std::current_exception();
        if (r.mounted())
            setState(state().withError(failure));
    }
    co_return CloudAccountSyncOutcome{failure};
}

const AsyncNotifierProvider<CloudAccountSyncNotifier> cloudAccountSyncProvider;

} // namespace kestro
