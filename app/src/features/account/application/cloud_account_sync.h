#pragma once

#include "services/serial_task_queue.h"
#include "core/database/pending_metadata_store.h"
#include "core/device/device_identity.h"
#include "features/account/domain/app_update.h"
#include "features/sources/domain/source_profile.h"
#include "ports/timer_scheduler.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class DeviceAccountRepository;
class SettingsRepository;
class SourceProfilesRepository;

// What one cloud account run works with. The callbacks reach the window's app-wide state.
struct CloudAccountSyncServices {
    std::function<QCoro::Task<DeviceIdentity>()> loadIdentity;
    std::shared_ptr<DeviceAccountRepository> account;
    std::shared_ptr<SourceProfilesRepository> profiles;
    std::shared_ptr<SettingsRepository> settings;
    PendingMetadataStore store;
    // Playlist source changes go through this queue, so that a run never interleaves with a save or
    // a delete of the user's.
    std::shared_ptr<SerialTaskQueue> sourcesQueue;

    // Clears the app-wide selection and its stored setting.
    std::function<QCoro::Task<void>()> clearSelection;
    // Selects a playlist where none was selected before (sets and stores it, reloads nothing).
    std::function<QCoro::Task<void>(QString id)> restoreSelection;
    // Publishes the changed playlist sources: reloads the app-wide list and the onboarding flag.
    std::function<QCoro::Task<void>()> publishProfiles;
    // The first live download of a new cloud playlist; never fails for a download failure.
    std::function<QCoro::Task<void>(SourceProfile profile)> initialLiveDownload;
    // Shows the Home tab.
    std::function<void()> showHome;
};

// One run of the cloud account sync: identity, sign-in, generation reset, the cloud playlists, the
// favourites. Gives the update record of the device status; fails with the error of its step (what
// the earlier steps wrote stays).
QCoro::Task<std::optional<AppUpdate>> runCloudAccountSync(CloudAccountSyncServices services);

// Runs the cloud account sync one run at a time, every `period` and when the application comes back
// from the background. A trigger during a run joins it.
class CloudAccountSync final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPeriod{21600};

    CloudAccountSync(CloudAccountSyncServices services, TimerScheduler &timers,
                     std::chrono::milliseconds period = kPeriod, QObject *parent = nullptr);
    ~CloudAccountSync() override;

    // Starts a run, or joins the one in flight; the run's outcome (an error included).
    QCoro::Task<std::optional<AppUpdate>> run();
    bool isRunning() const { return _inFlight.has_value(); }

    // The periodic timer and the application-state observer; each trigger calls `onTrigger` (the
    // owner's refresh, which publishes the outcome).
    void startTriggers(std::function<void()> onTrigger);
    void stopTriggers();
    // A return to the foreground (active after hidden or suspended) starts a run; merely regaining
    // focus on the desktop does not.
    void handleApplicationState(Qt::ApplicationState state);

signals:
    // At the end of every run, whatever started it and however it ended.
    void runFinished();

private:
    void armTimer();
    void trigger();

    CloudAccountSyncServices _services;
    TimerScheduler &_timers;
    std::chrono::milliseconds _period;
    std::unique_ptr<ScheduledTimer> _timer;
    std::optional<QFuture<std::optional<AppUpdate>>> _inFlight;
    Qt::ApplicationState _lastState = Qt::ApplicationActive;
    std::function<void()> _onTrigger;
    QMetaObject::Connection _stateConnection;
};

} // namespace kestro
