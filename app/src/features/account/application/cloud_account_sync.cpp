/*
 * Brings the device's playlists and favourites in line with its cloud account. A run loads the
 * identity, signs the device in, resets and mirrors the playlists in one turn of the sources
 * queue, downloads the live channels of new playlists and ends with the favourites.
 * CloudAccountSync wraps this so that callers arriving during a run share its future and its
 * error. The timer and the application state do not start a run themselves but call the owner's
 * callback, which does.
 */
#include "features/account/application/cloud_account_sync.h"

#include "core/async/shared_task.h"
#include "features/settings/data/settings_keys.h"
#include "ports/device_account_repository.h"
#include "ports/settings_repository.h"
#include "ports/source_profiles_repository.h"

#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

namespace kestro {

Q_LOGGING_CATEGORY(cloudSyncLog, "kestro.account.sync")

namespace {

// The id prefix is what lets the mirror delete playlists missing from the account without touching
// sources added on the device.
bool isCloudPlaylist(const SourceProfile &profile)
{
    return profile.id.startsWith(QStringLiteral("remote:"));
}

bool hasLocalFile(const SourceProfile &profile)
{
    return profile.localFilePath.has_value() && !profile.localFilePath->isEmpty();
}

// Step 3: a new sync generation of the account wipes the copies of its playlists.
QCoro::Task<void> resetOnNewGeneration(const CloudAccountSyncServices &services, qint64 generation)
{
    auto store = co_await awaitStore(services.store);
    const std::optional<QString> stored = co_await store->readAppSetting(settings_keys::playlistsGeneration);
    // Stays empty both when nothing is stored and when the stored text is not a number; the two
    // are treated alike.
    std::optional<qint64> applied;
    if (stored) {
        bool ok = false;
        const qint64 value = stored->trimmed().toLongLong(&ok);
        if (ok)
            applied = value;
    }
    // Any difference resets, up or down: stored 3 against 4 resets, 3 against 3 does not. With no
    // readable number, generation 1 leaves the sources alone and 2 resets them.
    const bool reset = applied ? *applied != generation : generation > 1;
    if (reset) {
        const QList<SourceProfile> local = co_await services.profiles->loadProfiles();
        for (const SourceProfile &profile : local) {
            // The local file decides here, not the id prefix: sources without one are deleted,
            // file-based ones survive.
            if (!hasLocalFile(profile))
                co_await services.profiles->deleteProfile(profile.id);
        }
        co_await services.clearSelection();
    }
    // Written last, so that a failed delete or clearing leaves the old number and the next run
    // repeats the reset.
    co_await store->writeAppSetting(settings_keys::playlistsGeneration, QString::number(generation));
}

struct PlaylistSyncOutcome {
    QList<SourceProfile> added; // cloud playlists that were not on this device, in the account's order
};

// Steps 4.1 to 4.6: the account's playlists become the device's cloud playlist sources.
QCoro::Task<PlaylistSyncOutcome> mirrorCloudPlaylists(const CloudAccountSyncServices &services)
{
    // Fetched before anything is changed: if the request fails, the mirror has deleted and saved
    // nothing.
    const QList<SourceProfile> remote = co_await services.account->fetchPlaylists();
    // Awaited only so that the store is ready; its value is not used here.
    co_await awaitStore(services.store);
    const QList<SourceProfile> local = co_await services.profiles->loadProfiles();

    QSet<QString> remoteIds;
    for (const SourceProfile &profile : remote)
        remoteIds.insert(profile.id);
    QHash<QString, SourceProfile> localById;
    for (const SourceProfile &profile : local)
        localById.insert(profile.id, profile);

    // With remote:1 and remote:2 on the device and remote:2 and remote:3 in the account, remote:1
    // is deleted, an unchanged remote:2 is skipped, and remote:3 is saved and listed as added.
    bool changed = false;
    for (const SourceProfile &profile : local) {
        if (isCloudPlaylist(profile) && !remoteIds.contains(profile.id)) {
            co_await services.profiles->deleteProfile(profile.id);
            changed = true;
        }
    }
    PlaylistSyncOutcome outcome;
    for (const SourceProfile &profile : remote) {
        const auto known = localById.constFind(profile.id);
        if (known == localById.constEnd())
            outcome.added.append(profile);
        // A known playlist whose details differ is saved again but is not in `added`, so it gets
        // no first download.
        if (known != localById.constEnd() && known.value() == profile)
            continue;
        co_await services.profiles->saveProfile(profile);
        changed = true;
    }
    // An empty account neither completes the onboarding nor selects anything. Otherwise the
    // account's first playlist fills a missing selection, and an existing choice is kept.
    if (!remote.isEmpty()) {
        co_await services.profiles->completeOnboarding();
        const std::optional<QString> selected = co_await services.settings->loadSelectedSourceProfileId();
        if (!selected || selected->isEmpty()) {
            const QString first = remote.first().id;
            co_await services.restoreSelection(first);
        }
    }
    // Follows the selection step, and is skipped when nothing was saved or deleted, so an
    // unchanged account causes no reload.
    if (changed)
        co_await services.publishProfiles();
    qCInfo(cloudSyncLog, "cloud playlists mirrored: %lld listed", qlonglong(remote.size()));
    co_return outcome;
}

} // namespace

// The services are taken by value because a coroutine keeps its parameters until it ends, and the
// queued step refers to this copy.
QCoro::Task<std::optional<AppUpdate>> runCloudAccountSync(CloudAccountSyncServices services)
{
    const DeviceIdentity identity = co_await services.loadIdentity();
    const DeviceAccountStatus status = co_await services.account->initializeDevice(identity.deviceIdentifier);
    const qint64 generation = status.syncGeneration;

    // The playlist sources change only inside the queue that the user's saves and deletes use.
    std::function<QCoro::Task<PlaylistSyncOutcome>()> sourcesStep =
        [&services, generation]() -> QCoro::Task<PlaylistSyncOutcome> {
        // Reset and mirror share one turn, so no save of the user's falls between the wipe and the
        // refill. Playlists wiped here count as new in the mirror and are downloaded again.
        co_await resetOnNewGeneration(services, generation);
        co_return co_await mirrorCloudPlaylists(services);
    };
    QCoro::Task<PlaylistSyncOutcome> queued = services.sourcesQueue->run(std::move(sourcesStep));
    const PlaylistSyncOutcome outcome = co_await std::move(queued);

    // Runs after the queue turn has ended, so a slow download does not hold up the user's saves.
    // One playlist's failure is logged and the next is still tried.
    for (const SourceProfile &profile : outcome.added) {
        try {
            QCoro::Task<void> download = services.initialLiveDownload(profile);
            co_await std::move(download);
        } catch (const std::exception &error) {
            qCWarning(cloudSyncLog) << "first live download of a cloud playlist failed:" << error.what();
        }
    }
    if (!outcome.added.isEmpty() && services.showHome)
        services.showHome();

    auto store = co_await awaitStore(services.store);
    // A failure here fails the whole run, and the update record received at sign-in is then not
    // returned.
    co_await services.account->syncFavorites(*store, generation);
    co_return status.update;
}

CloudAccountSync::CloudAccountSync(CloudAccountSyncServices services, TimerScheduler &timers,
                                   std::chrono::milliseconds period, QObject *parent)
    : QObject(parent), _services(std::move(services)), _timers(timers), _period(period)
{
}

CloudAccountSync::~CloudAccountSync()
{
    stopTriggers();
}

QCoro::Task<std::optional<AppUpdate>> CloudAccountSync::run()
{
    QFuture<std::optional<AppUpdate>> joined;
    if (_inFlight) {
        joined = *_inFlight;
    } else {
        // The body gets a guarded owner and copied services, so it can finish after the
        // CloudAccountSync is deleted.
        auto body = [](QPointer<CloudAccountSync> owner,
                       CloudAccountSyncServices services) -> QCoro::Task<std::optional<AppUpdate>> {
            std::exception_ptr failure;
            std::optional<AppUpdate> update;
            try {
                QCoro::Task<std::optional<AppUpdate>> running = runCloudAccountSync(std::move(services));
                update = co_await std::move(running);
            } catch (...) {
                // Held back until the owner is tidied up. The slot is emptied before the signal,
                // so a listener that asks isRunning gets false and may start a new run.
                failure = std::current_exception();
            }
            if (owner) {
                owner->_inFlight.reset();
                emit owner->runFinished();
            }
            if (failure)
                std::rethrow_exception(failure);
            co_return update;
        };
        QCoro::Task<std::optional<AppUpdate>> started = body(QPointer<CloudAccountSync>(this), _services);
        // A body that ends without suspending empties the slot before this line is reached.
        // Storing its finished future afterwards would make later calls join it for good.
        joined = shareTask(std::move(started));
        // A run that settled at once is not in flight.
        if (!joined.isFinished())
            _inFlight = joined;
    }
    co_return co_await joined;
}

void CloudAccountSync::startTriggers(std::function<void()> onTrigger)
{
    // Stopping first keeps a second start from leaving two timers or two connections. It also
    // clears the callback, so the new one has to be stored after it.
    stopTriggers();
    _onTrigger = std::move(onTrigger);
    armTimer();
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Seeds the comparison, so that the first change is judged against the real state. Without
        // a QGuiApplication only the timer triggers.
        _lastState = app->applicationState();
        _stateConnection = connect(app, &QGuiApplication::applicationStateChanged, this,
                                   &CloudAccountSync::handleApplicationState);
    }
}

void CloudAccountSync::stopTriggers()
{
    if (_timer)
        _timer->cancel();
    _timer.reset();
    disconnect(_stateConnection);
    _onTrigger = nullptr;
}

void CloudAccountSync::handleApplicationState(Qt::ApplicationState state)
{
    // The state directly before decides: Hidden then Active triggers, Inactive then Active does
    // not.
    const Qt::ApplicationState previous = std::exchange(_lastState, state);
    const bool wasAway = previous == Qt::ApplicationHidden || previous == Qt::ApplicationSuspended;
    if (state == Qt::ApplicationActive && wasAway && _onTrigger)
        trigger();
}

void CloudAccountSync::armTimer()
{
    QPointer<CloudAccountSync> self(this);
    _timer = _timers.start(_period, [self] {
        if (!self || !self->_onTrigger)
            return;
        // Rearmed before the trigger, so the period counts from firing to firing and not from the
        // end of a run, and a callback that stops the triggers cancels the new timer too.
        self->armTimer();
        self->trigger();
    });
}

void CloudAccountSync::trigger()
{
    if (isRunning())
        return; // the run in flight answers this trigger too
    if (_onTrigger)
        _onTrigger();
}

} // namespace kestro
