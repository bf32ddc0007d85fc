#include "app/entrance_startup.h"

#include "app/entrance_hold.h"
#include "app/providers.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <vector>

namespace kestro {

namespace {

// Keeps the error of whichever awaited step failed first in time.
struct FirstError {
    std::exception_ptr error;
    void note(std::exception_ptr e)
    {
        if (!error)
            error = std::move(e);
    }
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<FirstError> first)
{
    try {
        co_await std::move(task);
    } catch (...) {
        first->note(std::current_exception());
    }
}

template <typename P>
void resetIfErrored(ProviderContainer &container, const P &provider)
{
    if (container.holdsError(provider))
        container.invalidate(provider);
}

} // namespace

const FutureProvider<void> entranceStartupProvider([](Ref ref) -> QCoro::Task<void> {
    QPointer<ProviderContainer> container(&ref.container());

    // 1. Whatever failed before gets a fresh attempt (nothing that does not exist yet is created).
    resetIfErrored(*container, localMetadataStoreProvider);
    resetIfErrored(*container, sourceProfilesControllerProvider);
    resetIfErrored(*container, liveStreamFormatProvider);
    for (HomeCatalogSection section : {HomeCatalogSection::liveTv, HomeCatalogSection::movies, HomeCatalogSection::series})
        resetIfErrored(*container, catalogCacheSnapshotProvider(section));
    resetIfErrored(*container, availableChannelsProvider);
    resetIfErrored(*container, availableProgramsProvider);
    resetIfErrored(*container, epgPreparationProvider);
    if (const std::optional<SourceProfile> selected = container->read(selectedSourceProfileProvider))
        resetIfErrored(*container, initialLiveCatalogProvider(*selected));

    // 2-3. The stored selection and the list of playlists.
    const std::shared_ptr<SelectedSourceProfileIdNotifier> selection = container->notifier(selectedSourceProfileIdProvider);
    QCoro::Task<void> loading = selection->load();
    co_await std::move(loading);
    if (!container)
        co_return;
    QCoro::Task<QList<SourceProfile>> listing = container->future(sourceProfilesControllerProvider);
    const QList<SourceProfile> profiles = co_await std::move(listing);
    if (!container)
        co_return;

    // 4-6. A selection that names no playlist falls back to the first one, silently.
    const std::optional<QString> selectedId = container->read(selectedSourceProfileIdProvider);
    bool valid = false;
    for (const SourceProfile &profile : profiles)
        valid = valid || (selectedId && profile.id == *selectedId);
    if (!valid && !profiles.isEmpty()) {
        QCoro::Task<void> restoring = selection->restore(profiles.first().id);
        co_await std::move(restoring);
        if (!container)
            co_return;
        valid = true;
    }
    if (profiles.isEmpty())
        container->notifier(shellTabProvider)->select(1);
    if (!valid)
        co_return;

    // 7.1 Everything the first screens read, awaited together; the first failure in time wins. The
    // guide is not among them: it is prepared after the channels and fills in when it is ready.
    auto first = std::make_shared<FirstError>();
    std::vector<QCoro::Task<void>> waits;
    for (HomeCatalogSection section : {HomeCatalogSection::liveTv, HomeCatalogSection::movies, HomeCatalogSection::series}) {
        QCoro::Task<CatalogCacheSnapshot> snapshot = container->future(catalogCacheSnapshotProvider(section));
        waits.push_back(settle(std::move(snapshot), first));
    }
    QCoro::Task<QList<Channel>> channels = container->future(availableChannelsProvider);
    waits.push_back(settle(std::move(channels), first));
    for (QCoro::Task<void> &wait : waits)
        co_await std::move(wait);
    if (first->error)
        std::rethrow_exception(first->error);
    if (!container)
        co_return;

    // 7.2 The live channels of a playlist that was never downloaded, waited for only while the entrance
    // hold lasts: a slow provider never keeps the user on the loading page. Past it the shell shows and
    // the download goes on, with its progress on Home.
    const std::optional<SourceProfile> selected = container->read(selectedSourceProfileProvider);
    if (selected) {
        const std::shared_ptr<EntranceHold> hold = container->read(entranceHoldProvider);
        QCoro::Task<void> initial = container->future(initialLiveCatalogProvider(*selected));
        QCoro::Task<bool> waiting = hold->within(std::move(initial));
        co_await std::move(waiting);
        if (!container)
            co_return;
    }
    // 7.3 The grouping is ready when the shell shows.
    QCoro::Task<GroupedChannels> grouping = container->future(channelGroupingProvider);
    co_await std::move(grouping);
});

const FutureProvider<void> entranceCloudSyncProvider([](Ref ref) -> QCoro::Task<void> {
    QPointer<ProviderContainer> container(&ref.container());
    const std::shared_ptr<EntranceHold> hold = container->read(entranceHoldProvider);
    // A failed run does not stop the chain: the wait only ends.
    QCoro::Task<void> run = [](QPointer<ProviderContainer> container) -> QCoro::Task<void> {
        try {
            QCoro::Task<std::optional<AppUpdate>> running = container->future(cloudAccountSyncProvider);
            co_await std::move(running);
        } catch (...) {
        }
    }(container);
    QCoro::Task<bool> waiting = hold->within(std::move(run));
    co_await std::move(waiting);
});

} // namespace kestro
