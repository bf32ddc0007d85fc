/*
 * Reloads everything the home screen shows in one coroutine: the account first, then each
 * catalogue section in turn, the selected playlist's guide, and last the programmes, expiry and
 * snapshot providers, which are invalidated after the downloads so that they do not keep older
 * values. The loading state set at the start also keeps a second run out.
 */
#include "features/home/application/home_providers.h"

#include "features/account/application/account_providers.h"
#include "features/channels/application/guide_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/sources/application/source_providers.h"

#include <QPointer>

namespace kestro {

QCoro::Task<void> HomeRefreshController::refresh()
{
    if (state().isLoading())
        co_return;
    const Ref r = ref();
    // The container can go away during a co_await, so it is tested again after one, before its
    // next use.
    QPointer<ProviderContainer> container(&r.container());
    setState(AsyncValue<void>::loading());
    try {
        const std::shared_ptr<CloudAccountSyncNotifier> cloud = container->notifier(cloudAccountSyncProvider);
        co_await cloud->refresh();
        for (HomeCatalogSection section : kHomeCatalogSections) {
            if (!container)
                throw ProviderDisposedError();
            const std::shared_ptr<CatalogSyncController> sync = container->read(catalogSyncControllerProvider);
            co_await sync->downloadSection(section);
        }
        if (!container)
            throw ProviderDisposedError();
        // Without a selected playlist only the guide step is left out.
        if (const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider)) {
            QCoro::Task<void> guide = refreshPlaylistGuide(*container, *profile, false);
            co_await std::move(guide);
        }
        if (!container)
            throw ProviderDisposedError();
        container->invalidate(availableProgramsProvider);
        co_await container->future(availableProgramsProvider);
        if (!container)
            throw ProviderDisposedError();
        container->invalidate(playlistExpiryProvider);
        container->invalidate(selectedPlaylistExpiryProvider);
        container->invalidate(catalogCacheSnapshotProvider);
    } catch (...) {
        // A disposed notifier has no state left to write, but the exception still goes on to the
        // caller.
        if (r.mounted())
            setState(AsyncValue<void>::error(std::current_exception()));
        throw;
    }
    if (r.mounted())
        setState(AsyncValue<void>::data());
}

const AsyncNotifierProvider<HomeRefreshController> homeRefreshControllerProvider;

} // namespace kestro
