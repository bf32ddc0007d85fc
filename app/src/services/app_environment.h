#pragma once

#include "core/database/local_metadata_store.h"
#include "features/player/application/playback_engine.h"
#include "ports/clock.h"
#include "ports/timer_scheduler.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class NativeChannel;

// What the composition root takes from the window it serves: the host's window channel, the folders,
// the clock and timers, and how the store and the playback engine are made. The program entry builds
// the standard one; tests point it at a temporary folder.
struct AppEnvironment {
    // The host's "kestro_player/window" channel; null when there is no host.
    std::shared_ptr<NativeChannel> windowChannel{};
    // The host's "kestro_player/color" channel (the native colour dialog); null when there is no host.
    std::shared_ptr<NativeChannel> colorChannel{};
    // The application-support folder (guide snapshots, the device identity backup).
    QString supportFolder{};
    TimerScheduler *timers = &QtTimerScheduler::instance();
    const Clock *clock = &SystemClock::instance();
    std::function<QCoro::Task<std::shared_ptr<LocalMetadataStore>>(std::shared_ptr<CredentialStore>)> openStore{};
    std::function<std::unique_ptr<PlaybackEngine>()> makePlaybackEngine{};
    // The media engine's first start on a worker, begun a while after the window's first frame is on
    // screen, once the start's own work has settled; the playback controller is made when it has
    // finished. None: the controller is made without waiting.
    std::function<QFuture<void>()> warmUpMediaEngine{};
    std::chrono::milliseconds mediaEngineStartDelay{std::chrono::seconds(1)};
    std::chrono::milliseconds cloudSyncPeriod{std::chrono::seconds(21600)};
    // How long a request to the provider's Xtream Codes API may receive nothing before it fails with a
    // time-out. The standard environment takes KESTRO_PROVIDER_TIMEOUT_MS (milliseconds, above zero)
    // when it is set, so that a slow provider can be waited for longer, or a test need not wait.
    std::chrono::milliseconds providerReceiveTimeout{std::chrono::seconds(120)};

    // The user's database in the documents folder, the user's support folder and the libmpv engine.
    static std::shared_ptr<const AppEnvironment> standard(std::shared_ptr<NativeChannel> windowChannel = {},
                                                          std::shared_ptr<NativeChannel> colorChannel = {});
};

// A provider time-out as KESTRO_PROVIDER_TIMEOUT_MS gives it: a whole number of milliseconds above
// zero, else none.
std::optional<std::chrono::milliseconds> providerTimeoutSetting(const QString &text);

} // namespace kestro
