/*
 * Wires the playback controller, the selected playlist's headers and the stored progress into the
 * provider graph. The controller is built from the metadata store and a fresh engine, and is
 * disposed together with its provider. The progress lookups wait for the store to open and then
 * query it; those for one title and for a series' latest episode also listen to the controller's
 * revision counter, so a save or clear makes them load again.
 */
#include "features/player/application/player_providers.h"

#include "features/playlists/application/catalog_rules.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"

namespace kestro {

// Must agree with the equality of the request: both fields count, and so does the order of the
// keys. The same keys in another order are a different request with its own result.
size_t qHash(const EpisodeProgressRequest &request, size_t seed) noexcept
{
    return qHashMulti(seed, request.seriesId, qHashRange(request.keys.cbegin(), request.keys.cend()));
}

namespace {

// Progress providers load again whenever the playback controller saves or clears progress.
void reloadOnProgressChange(const Ref &ref, const std::shared_ptr<PlaybackController> &controller)
{
    RevisionNotifier *revision = controller->progressRevision();
    const Ref self = ref;
    // The notifier is also the context object, so the connection ends with it at the latest.
    const QMetaObject::Connection connection =
        QObject::connect(revision, &RevisionNotifier::changed, revision, [self] {
            // The signal can outlast the provider's use of it, so a ref that is no longer mounted
            // is left alone.
            if (self.mounted())
                self.invalidateSelf();
        });
    // Every load connects again; without this the old connections would pile up on the
    // controller's notifier.
    ref.onDispose([connection] { QObject::disconnect(connection); });
}

} // namespace
// ---- player

const Provider<std::shared_ptr<PlaybackController>> playbackControllerProvider([](Ref ref) {
    const std::shared_ptr<const AppEnvironment> environment = ref.read(appEnvironmentProvider);
    PlaybackControllerEnvironment playback;
    playback.timers = environment->timers;
    playback.clock = environment->clock;
    // The store is watched, so a replaced store leads to a new controller and engine. The
    // environment above is only read and does not cause a rebuild.
    auto controller = std::make_shared<PlaybackController>(ref.watch(pendingMetadataStoreProvider),
                                                           environment->makePlaybackEngine(), playback);
    // The captured pointer keeps the controller alive until dispose() has run. Others may still
    // hold it afterwards, so they can meet a disposed controller.
    ref.onDispose([controller] { controller->dispose(); });
    return controller;
});

const NotifierProvider<SelectedChannelNotifier> selectedChannelProvider;

const Provider<PlaybackHeaders> playbackHeadersProvider(
    [](Ref ref) { return playbackHeadersFor(ref.watch(selectedSourceProfileProvider)); });

const FutureProviderFamily<std::optional<PlaybackProgress>, QString> playbackProgressProvider =
    FutureProvider<std::optional<PlaybackProgress>>::family<QString>(
        [](Ref ref, QString mediaId) -> QCoro::Task<std::optional<PlaybackProgress>> {
            // Subscribed before the first co_await, so progress saved while the store is still
            // opening also triggers a reload.
            reloadOnProgressChange(ref, ref.watch(playbackControllerProvider));
            PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
            auto store = co_await awaitStore(pending);
            co_return co_await store->loadPlaybackProgress(mediaId);
        });

const FutureProviderFamily<std::optional<PlaybackProgress>, QString> latestSeriesEpisodeProgressProvider =
    FutureProvider<std::optional<PlaybackProgress>>::family<QString>(
        [](Ref ref, QString seriesId) -> QCoro::Task<std::optional<PlaybackProgress>> {
            reloadOnProgressChange(ref, ref.watch(playbackControllerProvider));
            PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
            auto store = co_await awaitStore(pending);
            co_return co_await store->loadLatestEpisodeProgress(seriesId);
        });

const FutureProviderFamily<QHash<QString, PlaybackProgress>, EpisodeProgressRequest> episodePlaybackProgressProvider =
    FutureProvider<QHash<QString, PlaybackProgress>>::family<EpisodeProgressRequest>(
        [](Ref ref, EpisodeProgressRequest request) -> QCoro::Task<QHash<QString, PlaybackProgress>> {
            PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
            auto store = co_await awaitStore(pending);
            // One batch query serves the whole list of episodes. Each distinct request is its own
            // family entry, and autoDispose drops entries nobody listens to instead of keeping one
            // per list ever asked for.
            co_return co_await store->loadPlaybackProgressBatch(request.keys);
        })
        .autoDispose();

} // namespace kestro
