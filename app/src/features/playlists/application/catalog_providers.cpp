/*
 * Loads catalogue sections through the playlist repository, saves them in the metadata store and
 * then invalidates the providers that show them. downloadSection works on the selected profile and
 * reports only by its result or an exception; it does not touch the download phase.
 * initialLiveCatalogProvider does similar work for the live channels of a given profile, but only
 * while the store has no sync time for them, and it moves the phase itself. The notifier replaces
 * its whole map on each change and logs the section's new phase afterwards.
 */
#include "features/playlists/application/catalog_providers.h"

#include "features/channels/application/channel_providers.h"
#include "features/library/application/library_providers.h"
#include "features/settings/application/settings_providers.h"
#include "features/sources/application/download_failure_sentence.h"
#include "features/sources/application/source_providers.h"
#include "ports/playlist_catalog_repository.h"
#include "services/service_providers.h"
#include "services/state_tasks.h"
#include "services/ui_log.h"

namespace kestro {

// ---- CatalogDownloadStateNotifier

CatalogDownloadUiState CatalogDownloadStateNotifier::stateFor(HomeCatalogSection section) const
{
    return catalog_download::stateFor(state(), section);
}

void CatalogDownloadStateNotifier::setDownloading(HomeCatalogSection section, QString message)
{
    setState(catalog_download::withDownloading(state(), section, std::move(message)));
    logPhase(section);
}

void CatalogDownloadStateNotifier::setReady(HomeCatalogSection section, int count)
{
    setState(catalog_download::withReady(state(), section, count));
    logPhase(section);
}

void CatalogDownloadStateNotifier::setFailed(HomeCatalogSection section, QString message)
{
    // No exception is passed here, so the entry keeps the message alone and loses a failure stored
    // by an earlier call.
    setState(catalog_download::withFailed(state(), section, std::move(message)));
    logPhase(section);
}

void CatalogDownloadStateNotifier::setFailed(HomeCatalogSection section, CatalogDownloadFailure failure)
{
    setState(catalog_download::withFailed(state(), section, std::move(failure.sentence), std::move(failure.error)));
    logPhase(section);
}

void CatalogDownloadStateNotifier::setIdle(HomeCatalogSection section)
{
    // An idle section has no entry, so going idle means removing it. When nothing was removed the
    // section was idle already, and neither a state change nor a log line follows.
    CatalogDownloadStates next = state();
    if (!next.remove(section))
        return;
    setState(std::move(next));
    logPhase(section);
}

void CatalogDownloadStateNotifier::logPhase(HomeCatalogSection section) const
{
    // Reads the phase back from the state, so callers must set the state first. After setIdle the
    // entry is gone and this gives idle without a message.
    const CatalogDownloadUiState now = stateFor(section);
    const QString phase = toString(now.phase).section(QLatin1Char('.'), 1); // "ready"
    qCInfo(uiLog, "catalog download %s: %s%s%s", qPrintable(catalogSectionStoreKey(section)), qPrintable(phase),
           now.message ? " - " : "", now.message ? qPrintable(*now.message) : "");
}

// ---- catalogue downloads and the home refresh

QCoro::Task<CatalogDownloadResult> CatalogSyncController::downloadSection(HomeCatalogSection section)
{
    // Copied into the coroutine, so nothing after the first await reads this object. The copy
    // becomes null when the container is destroyed, which is why it is tested again after the
    // downloads.
    QPointer<ProviderContainer> container = _container;
    if (!container)
        throw ProviderDisposedError();
    // The profile is held by value for the whole download: if the selection changes meanwhile, the
    // items are still saved under the profile they were loaded from. Without a profile the result
    // is 0, the same as for an empty catalogue.
    const std::optional<SourceProfile> profile = container->read(selectedSourceProfileProvider);
    if (!profile)
        co_return CatalogDownloadResult{0};
    // The repository and the pending store are read before the first await, while the container is
    // known to exist.
    const std::shared_ptr<PlaylistCatalogRepository> catalog = container->read(playlistCatalogRepositoryProvider);
    PendingMetadataStore pending = container->read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    int count = 0;
    switch (section) {
    case HomeCatalogSection::series:
    case HomeCatalogSection::movies: {
        const MediaItemType type = section == HomeCatalogSection::series ? MediaItemType::series : MediaItemType::movie;
        QList<MediaItem> items;
        if (type == MediaItemType::series)
            items = co_await catalog->loadSeries(*profile);
        else
            items = co_await catalog->loadMovies(*profile);
        // The size is taken before the list is moved into the save.
        count = int(items.size());
        co_await store->saveCachedMedia(profile->id, type, std::move(items));
        // Invalidated only once the save has finished, so that a rebuild from the store finds the
        // new items. If the container has gone, the saved items and the count still stand.
        if (container)
            container->invalidate(type == MediaItemType::series ? seriesCatalogProvider : movieCatalogProvider);
        break;
    }
    case HomeCatalogSection::liveTv: {
        // The format as known now; the setting's first load is not waited for.
        const AsyncValue<QString> known = container->read(liveStreamFormatProvider);
        // While the setting has no value yet, the download goes ahead with "default" instead of
        // failing.
        const QString format = known.valueOr(QStringLiteral("default"));
        QList<Channel> channels = co_await catalog->loadChannels(*profile, format);
        count = int(channels.size());
        co_await store->saveCachedChannels(profile->id, std::move(channels));
        if (container)
            container->invalidate(availableChannelsProvider);
        break;
    }
    }
    co_return CatalogDownloadResult{count};
}

const FutureProviderFamily<CatalogCacheSnapshot, HomeCatalogSection> catalogCacheSnapshotProvider =
    FutureProvider<CatalogCacheSnapshot>::family<HomeCatalogSection>(
        [](Ref ref, HomeCatalogSection section) -> QCoro::Task<CatalogCacheSnapshot> {
            const std::optional<SourceProfile> profile = watchedProfile(ref);
            // Watched before the early return, so the dependency on the store is registered even
            // when no profile is selected.
            PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
            if (!profile)
                co_return CatalogCacheSnapshot::empty();
            auto store = co_await awaitStore(pending);
            co_return co_await store->loadCatalogCacheSnapshot(profile->id, catalogSectionStoreKey(section));
        });

const NotifierProvider<CatalogDownloadStateNotifier> catalogDownloadStateProvider;

const Provider<std::shared_ptr<CatalogSyncController>> catalogSyncControllerProvider(
    [](Ref ref) { return std::make_shared<CatalogSyncController>(ref.container()); });

const FutureProviderFamily<void, SourceProfile> initialLiveCatalogProvider =
    FutureProvider<void>::family<SourceProfile>([](Ref ref, SourceProfile profile) -> QCoro::Task<void> {
        auto store = co_await storeOf(ref);
        const CatalogCacheSnapshot snapshot =
            co_await store->loadCatalogCacheSnapshot(profile.id, catalogSectionStoreKey(HomeCatalogSection::liveTv));
        // A sync time is the test, not the number of channels, so a catalogue that was synced but
        // came back empty is not loaded again here.
        if (snapshot.lastSyncedAt)
            co_return; // this playlist's live catalogue was saved before
        QPointer<ProviderContainer> container(&ref.container());
        ref.notifier(catalogDownloadStateProvider)->setDownloading(HomeCatalogSection::liveTv, QString());
        try {
            // Unlike downloadSection, this waits for the format setting to load, so the first
            // catalogue is fetched with the user's format and not with a fallback.
            const QString format = co_await container->future(liveStreamFormatProvider);
            const std::shared_ptr<PlaylistCatalogRepository> catalog = container->read(playlistCatalogRepositoryProvider);
            QList<Channel> channels = co_await catalog->loadChannels(profile, format);
            const int count = int(channels.size());
            co_await store->saveCachedChannels(profile.id, std::move(channels));
            // The channels are already stored at this point; without a container only the refresh
            // and the phase change are left out.
            if (!container)
                co_return;
            container->invalidate(availableChannelsProvider);
            container->invalidate(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
            // A count of 0 ends in the empty phase, so the section leaves downloading in either
            // case.
            container->notifier(catalogDownloadStateProvider)->setReady(HomeCatalogSection::liveTv, count);
        } catch (const std::exception &error) {
            // The exception stops here: the provider completes normally, and the failure is seen
            // in the log and in the section's failed phase.
            qWarning("first live download failed: %s", error.what());
            if (container)
                container->notifier(catalogDownloadStateProvider)
                    ->setFailed(HomeCatalogSection::liveTv, downloadFailureSentence(*container, std::current_exception()));
        }
    });

} // namespace kestro
