/*
 * Finds the channels of the selected playlist that offer replays, and the programmes that can be
 * replayed on one of them. The channel list takes its turn in a queue, where a stored marker
 * decides between the cached channels and a new download, and the catch-up rules then filter the
 * result. A download is stored before the providers that show its channels are invalidated. The
 * programmes come from the Xtream archive or the guide, depending on the channel's mode. Both
 * lists follow the selected profile and are empty without one.
 */
#include "features/channels/application/catchup_providers.h"

#include "features/channels/application/channel_providers.h"
#include "features/channels/application/guide_providers.h"
#include "features/playlists/application/catalog_providers.h"
#include "features/settings/application/settings_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "core/network/api_client.h"
#include "features/catchup/data/catchup_repository.h"
#include "features/channels/application/catchup_rules.h"
#include "ports/playlist_catalog_repository.h"

#include <QLoggingCategory>

#include <algorithm>
#include <limits>

namespace kestro {

Q_LOGGING_CATEGORY(lcCatchup, "kestro.catchup")

bool operator==(const CatchupArchiveKey &a, const CatchupArchiveKey &b)
{
    const Channel &x = a.channel;
    const Channel &y = b.channel;
    // Two absent configurations are equal, and an absent one differs from a present one, even if
    // that is empty.
    const auto sameConfig = [](const std::optional<CatchupConfig> &p, const std::optional<CatchupConfig> &q) {
        if (p.has_value() != q.has_value())
            return false;
        return !p || (p->mode == q->mode && p->days == q->days && p->source == q->source
                      && p->correction == q->correction);
    };
    // A difference in a field not compared here leaves the keys equal, so both channels share one
    // cached archive. A new field that affects the archive has to be added.
    return x.id == y.id && x.originalId == y.originalId && x.normalizedId == y.normalizedId && x.name == y.name
        && x.streamUrl == y.streamUrl && sameConfig(x.catchup, y.catchup);
}

size_t qHash(const CatchupArchiveKey &key, size_t seed) noexcept
{
    // Hashes only fields that the equality compares, so equal keys hash alike. Keys that differ
    // only in name or catch-up form collide and are told apart by the equality.
    return qHashMulti(seed, key.channel.id, key.channel.normalizedId, key.channel.streamUrl);
}

namespace {

const QString kLiveTvKey = QStringLiteral("liveTv");

// The stored channels when they carry their catch-up data, else the live catalogue downloaded again in
// the user's live stream format and stored. Runs one at a time per window.
QCoro::Task<QList<Channel>> catchupReadyChannels(QPointer<ProviderContainer> container, SourceProfile profile)
{
    // The job may have waited its turn while the window closed, so the container is checked when
    // it starts. The repository and the store are then taken at once, and the later steps do not
    // depend on the container.
    if (!container)
        throw ProviderDisposedError();
    const std::shared_ptr<PlaylistCatalogRepository> catalog = container->read(playlistCatalogRepositoryProvider);
    PendingMetadataStore pending = container->read(pendingMetadataStoreProvider);
    auto store = co_await awaitStore(pending);
    const QString markerKey = catchup::metadataSettingKey(profile.id);
    const std::optional<QString> marker = co_await store->readAppSetting(markerKey);
    // The marker is kept per profile. Any value other than "1", or none, leads to the download.
    if (marker == QStringLiteral("1")) {
        QCoro::Task<QList<Channel>> stored = store->loadCachedChannels(profile.id);
        co_return co_await std::move(stored);
    }

    // The stored catalogue must keep the format the user chose: its first load is waited for.
    QString format = QStringLiteral("default");
    // The format must not stand in the way of catch-up: if loading it fails, or the container has
    // gone during the wait above, "default" stays in place.
    try {
        if (container) {
            QCoro::Task<QString> loading = container->future(liveStreamFormatProvider);
            format = co_await std::move(loading);
        }
    } catch (const std::exception &error) {
        qCWarning(lcCatchup) << "live stream format unavailable, downloading in the default format:" << error.what();
    }
    QCoro::Task<QList<Channel>> download = catalog->loadChannels(profile, format);
    QList<Channel> channels = co_await std::move(download);
    // Saved before the invalidation below, so that whatever reloads finds the new channels stored.
    // If saving fails, the error goes to the caller and nothing is invalidated.
    QCoro::Task<void> saving = store->saveCachedChannels(profile.id, channels);
    co_await std::move(saving);
    // The Live TV tab and the catalog's counts read the new channels.
    if (container) {
        container->invalidate(availableChannelsProvider);
        container->invalidate(catalogCacheSnapshotProvider(HomeCatalogSection::liveTv));
    }
    co_return channels;
}

} // namespace

const Provider<std::shared_ptr<CatchupRepository>> catchupRepositoryProvider([](Ref ref) {
    const std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
    auto repository = std::make_shared<CatchupRepository>(api->client());
    // The deleter frees nothing itself; it holds both shared pointers. The ApiClient whose client
    // the repository was built with therefore lives as long as any copy of the returned pointer.
    return std::shared_ptr<CatchupRepository>(repository.get(), [repository, api](CatchupRepository *) {});
});

const Provider<std::shared_ptr<SerialTaskQueue>> catchupCatalogQueueProvider(
    [](Ref) { return std::make_shared<SerialTaskQueue>(); });

const FutureProvider<QList<Channel>> catchupChannelsProvider =
    FutureProvider<QList<Channel>>([](Ref ref) -> QCoro::Task<QList<Channel>> {
        const std::optional<SourceProfile> profile = ref.watch(selectedSourceProfileProvider);
        if (!profile)
            co_return QList<Channel>();
        // Watched for the dependency alone: a replaced repository runs this again, though the job
        // reads the repository itself.
        ref.watch(playlistCatalogRepositoryProvider);
        // A new format or hidden set runs this again.
        ref.watch(liveStreamFormatProvider);
        const AsyncValue<QSet<QString>> hiddenValue = ref.watch(hiddenCategoriesProvider(kLiveTvKey));
        // While the hidden set is loading or has failed, nothing counts as hidden, so the page
        // need not wait for it. When the set arrives, the watch runs this again and the filter
        // applies.
        const QSet<QString> hidden = hiddenValue.hasValue() && !hiddenValue.hasError() ? *hiddenValue.valueOrNull()
                                                                                      : QSet<QString>();
        const std::shared_ptr<SerialTaskQueue> queue = ref.read(catchupCatalogQueueProvider);
        // The job may start or finish after this provider is released, so it gets a guarded
        // container and its own copy of the profile, not the ref.
        QPointer<ProviderContainer> container(&ref.container());
        const SourceProfile selected = *profile;
        QCoro::Task<QList<Channel>> turn = queue->run<QList<Channel>>(
            [container, selected] { return catchupReadyChannels(container, selected); });
        const QList<Channel> channels = co_await std::move(turn);
        // Filtered after the queue, so the stored catalogue keeps the hidden groups and showing
        // one again needs no download.
        co_return catchup::offeredChannels(channels, hidden);
    }).autoDispose();

const FutureProviderFamily<QList<EpgProgram>, CatchupArchiveKey> catchupProgrammesProvider =
    FutureProvider<QList<EpgProgram>>::family<CatchupArchiveKey>(
        [](Ref ref, CatchupArchiveKey key) -> QCoro::Task<QList<EpgProgram>> {
            const std::optional<SourceProfile> profile = ref.watch(selectedSourceProfileProvider);
            if (!profile)
                co_return QList<EpgProgram>();
            const Channel channel = key.channel;
            // Only the exact mode "xc" asks the provider's archive. Another mode, or a channel
            // without catch-up data, falls through to the guide.
            if (channel.catchup && channel.catchup->mode == QStringLiteral("xc")) {
                const std::shared_ptr<CatchupRepository> repository = ref.watch(catchupRepositoryProvider);
                QCoro::Task<QList<EpgProgram>> archive = repository->loadXtreamArchive(*profile, channel);
                co_return co_await std::move(archive);
            }
            // The guide's programmes of the channel, found as the Live TV tab finds them (guide id,
            // then original id, name and id), newest first.
            const std::shared_ptr<EpgTimeline> timeline = co_await ref.watchFuture(indexedProgramsProvider);
            // The smallest Instant as the bound keeps past programmes in the list, and those are
            // the ones to replay.
            QList<EpgProgram> programmes =
                timeline->programsForChannel(channel, std::numeric_limits<Instant>::min());
            // Starts of 100, 300 and 200 come out as 300, 200, 100. The stable sort keeps
            // programmes with the same start in the guide's order, so the list does not shuffle
            // between loads.
            std::stable_sort(programmes.begin(), programmes.end(),
                             [](const EpgProgram &a, const EpgProgram &b) { return a.start() > b.start(); });
            co_return programmes;
        })
        .autoDispose();

} // namespace kestro
