#include "features/channels/application/channel_providers.h"

#include "core/concurrency/background_task.h"
#include "features/sources/application/source_providers.h"
#include "services/background_release.h"
#include "services/service_providers.h"

namespace kestro {

const FutureProvider<QList<Channel>> availableChannelsProvider([](Ref ref) -> QCoro::Task<QList<Channel>> {
    const std::optional<SourceProfile> profile = watchedProfile(ref);
    PendingMetadataStore pending = ref.watch(pendingMetadataStoreProvider);
    if (!profile)
        co_return QList<Channel>();
    auto store = co_await awaitStore(pending);
    QList<Channel> channels = co_await store->loadCachedChannels(profile->id);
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
        co_return GroupedChannels(); // no catalogue, no groups
    }
    if (channels.isEmpty())
        co_return GroupedChannels();
    auto job = runInBackground([channels = std::move(channels)] { return groupChannels(channels); });
    GroupedChannels groups = co_await std::move(job);
    ref.onDispose([groups] { releaseInBackground(groups); });
    co_return groups;
});

const Provider<GroupedChannels> groupedChannelsProvider([](Ref ref) {
    return ref.watch(channelGroupingProvider).valueOr({});
});

} // namespace kestro
