#include "features/channels/application/guide_providers.h"

#include "core/concurrency/background_task.h"
#include "features/channels/application/channel_providers.h"
#include "features/epg/domain/guide_sync_scope.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/sources/application/source_providers.h"
#include "ports/playlist_catalog_repository.h"
#include "services/background_release.h"
#include "services/service_providers.h"

namespace kestro {

// ---- programme guide

std::shared_ptr<EpgTimeline> emptyTimeline()
{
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
        if (!live.lastSyncedAt) {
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
        QList<EpgProgram> programmes = co_await ref.watchFuture(availableProgramsProvider);
        if (programmes.isEmpty())
            co_return emptyTimeline();
        // The shared list goes to the job as it is; only the worker thread touches its elements.
        const Clock *clock = ref.read(appEnvironmentProvider)->clock;
        // A superseded timeline is as big as its guide: it is deleted on a worker thread too.
        auto job = [programmes = std::move(programmes), clock]() mutable {
            return deletedInBackground(
                std::make_unique<EpgTimeline>(EpgTimeline::fromPrograms(std::move(programmes), *clock)));
        };
        co_return co_await runInBackground(std::move(job));
    });

const FutureProvider<void> epgPreparationProvider([](Ref ref) -> QCoro::Task<void> {
    co_await ref.watchFuture(indexedProgramsProvider);
});

const Provider<std::shared_ptr<EpgTimeline>> epgTimelineProvider([](Ref ref) {
    const AsyncValue<std::shared_ptr<EpgTimeline>> indexed = ref.watch(indexedProgramsProvider);
    if (const auto *timeline = indexed.valueOrNull(); timeline && !indexed.hasError())
        return *timeline;
    return emptyTimeline();
});

} // namespace kestro
