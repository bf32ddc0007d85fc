#include "features/epg/data/epg_sync_service.h"

#include "core/async/in_flight_requests.h"
#include "core/concurrency/background_task.h"

#include "features/epg/data/guide_snapshot_database.h"
#include "ports/errors.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace kestro {

Q_LOGGING_CATEGORY(lcGuide, "kestro.epg")

namespace {

const QString kSyncFailed = QStringLiteral("Programme guide synchronization failed");

QThreadPool *guideWorkers()
{
    // Downloads may take minutes; they get threads of their own rather than the shared pool's.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(8);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

} // namespace

void EpgSyncActivity::started()
{
    if (++_running == 1)
        emit busyChanged(true);
}

void EpgSyncActivity::ended()
{
    if (--_running == 0)
        emit busyChanged(false);
}

struct EpgSyncService::Shared {
    const Clock *clock;
    BeforeSync beforeSync;
    Settings settings;
    // One run per guide at a time; callers asking for a running guide join it.
    InFlightRequests<void> inFlight;

    QThreadPool *pool() const { return settings.pool ? settings.pool : guideWorkers(); }
};

EpgSyncService::EpgSyncService(const Clock &clock, BeforeSync beforeSync, Settings settings)
    : _shared(std::make_shared<Shared>(Shared{&clock, std::move(beforeSync), std::move(settings), InFlightRequests<void>()}))
{
}

EpgSyncService::~EpgSyncService() = default;

EpgSyncActivity &EpgSyncService::activity()
{
    static EpgSyncActivity *instance = new EpgSyncActivity();
    return *instance;
}

QString EpgSyncService::defaultSupportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString EpgSyncService::snapshotPath(const QString &key) const
{
    return GuideSnapshotDatabase::path(_shared->settings.supportFolder, key);
}

QCoro::Task<void> EpgSyncService::sync(QString key, QString address, GuideRequestHeaders headers, GuideSyncScope scope)
{
    // The run owns what it needs: the service may be gone before it ends. It takes the scope along, so
    // that only the run decides where the scope is let go of.
    std::function<QCoro::Task<void>()> start = [shared = _shared, key, address = std::move(address),
                                                headers = std::move(headers), scope = std::move(scope)]() mutable {
        return run(shared, key, address, headers, std::move(scope));
    };
    QCoro::Task<void> joined = _shared->inFlight.run(key, std::move(start));
    co_await std::move(joined);
}

QCoro::Task<void> EpgSyncService::run(std::shared_ptr<Shared> shared, QString key, QString address,
                                      GuideRequestHeaders headers, GuideSyncScope scope)
{
    std::exception_ptr failure;
    try {
        const QString path = GuideSnapshotDatabase::path(shared->settings.supportFolder, key);
        const std::int64_t now = shared->clock->nowMillis();
        // Tasks are made in statements of their own: GCC 12 destroys temporaries of a co_await
        // full-expression twice.
        const bool force = scope.force;
        QCoro::Task<bool> dueCheck = runInBackground(
            [path, now, force] { return force || GuideSnapshotDatabase::isDue(path, now); }, shared->pool());
        const bool due = co_await std::move(dueCheck);
        if (due) {
            EpgSyncActivity &busy = activity();
            busy.started();
            try {
                if (shared->beforeSync) {
                    QCoro::Task<void> before = shared->beforeSync();
                    co_await std::move(before);
                }
                const GuideSyncOptions options = shared->settings.download;
                QCoro::Task<void> download = runInBackground(
                    [path, address, headers, now, options, scope] {
                        syncGuideSnapshot(path, address, headers, now, options, scope);
                    },
                    shared->pool());
                co_await std::move(download);
            } catch (...) {
                busy.ended();
                throw;
            }
            busy.ended();
        }
    } catch (const KestroError &error) {
        qCWarning(lcGuide).noquote() << "guide sync failed:" << error.message();
        failure = std::make_exception_ptr(StateError(kSyncFailed));
    } catch (const std::exception &error) {
        qCWarning(lcGuide) << "guide sync failed:" << error.what();
        failure = std::make_exception_ptr(StateError(kSyncFailed));
    } catch (...) {
        failure = std::make_exception_ptr(StateError(kSyncFailed));
    }
    // The catch-up windows of a big playlist take tens of milliseconds to free: a worker lets go of
    // them instead of the interface thread, which this run ends on.
    shared->pool()->start([released = std::move(scope)]() mutable { released = GuideSyncScope(); });
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QList<EpgProgram>> EpgSyncService::readSnapshot(QString key, CatchupWindows catchup)
{
    const QString path = GuideSnapshotDatabase::path(_shared->settings.supportFolder, key);
    const std::int64_t now = _shared->clock->nowMillis();
    QCoro::Task<QList<EpgProgram>> reading = runInBackground(
        [path, now, catchup = std::move(catchup)] { return GuideSnapshotDatabase::readPrograms(path, now, catchup); });
    QList<EpgProgram> programmes = co_await std::move(reading);
    co_return programmes;
}

} // namespace kestro
