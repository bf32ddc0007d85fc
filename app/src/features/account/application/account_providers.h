#pragma once

// The cloud account sync of a window: the device's account at the maker's service and the playlists
// it keeps there.

#include "features/account/domain/app_update.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace kestro {

class CloudAccountSync;

// How a run of the cloud account sync ended: its failure, or none when it went through.
struct CloudAccountSyncOutcome {
    std::exception_ptr failure;
};

// The cloud account sync of this window; its value is the update record of the last run.
class CloudAccountSyncNotifier final : public AsyncNotifier<std::optional<AppUpdate>> {
public:
    CloudAccountSyncNotifier();
    ~CloudAccountSyncNotifier() override;

    QCoro::Task<std::optional<AppUpdate>> build();
    // Runs the sync again (or joins the run in flight) and completes when that run has finished;
    // the outcome goes to the provider's state, never to the caller.
    QCoro::Task<void> refresh();
    // The same run for a user who asked for it: also gives the run's failure (none when it went
    // through), the unreachable or refusing service included, which refresh keeps quiet.
    QCoro::Task<CloudAccountSyncOutcome> reload();

    // Whether a run is in flight, and its end-of-run signal (CloudAccountSync::runFinished).
    CloudAccountSync *sync() const { return _sync.get(); }
    bool isRunning() const;

private:
    // `skipped` receives a service failure that the run passes over (none is kept when it is null).
    QCoro::Task<std::optional<AppUpdate>> runKeepingUpdate(std::optional<AppUpdate> previous,
                                                           std::exception_ptr *skipped);
    std::unique_ptr<CloudAccountSync> _sync;
};

extern const AsyncNotifierProvider<CloudAccountSyncNotifier> cloudAccountSyncProvider;

} // namespace kestro
