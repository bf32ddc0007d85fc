#include "features/epg/data/epg_sync_service.h"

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
    QHash<QString, QFuture<void>> inFlight;

    QThreadPool *pool() const { return settings.pool ? settings.pool : guideWorkers(); }
};

EpgSyncService::EpgSyncService(const Clock &clock, BeforeSync beforeSync, Settings settings)
    : _shared(std::make_shared<Shared>(Shared{&clock, std::move(beforeSync), std::move(settings), {}}))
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

QCoro::Task<void> EpgSyncService::sync(QString key, QString address, GuideRequestHeaders headers)
{
    QFuture<void> pending;
    const auto it = _shared->inFlight.constFind(key);
    if (it != _shared->inFlight.constEnd()) {
        pending = *it;
    } else {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        pending = promise->future();
        _shared->inFlight.insert(key, pending);
        // The run owns what it needs: the service may be gone before it ends.
        run(_shared, key, std::move(address), std::move(headers), promise);
    }
    co_await pending;
}

QCoro::Task<void> EpgSyncService::run(std::shared_ptr<Shared> shared, QString key, QString address,
                                      GuideRequestHeaders headers, std::shared_ptr<QPromise<void>> promise)
{
    std::exception_ptr failure;
    try {
        const QString path = GuideSnapshotDatabase::path(shared->settings.supportFolder, key);
        const std::int64_t now = shared->clock->nowMillis();
        // Tasks are made in statements of their own: GCC 12 destroys temporaries of a co_await
        // full-expression twice.
        QCoro::Task<bool> dueCheck =
            runInBackground([path, now] { return GuideSnapshotDatabase::isDue(path, now); }, shared->pool());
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
                    [path, address, headers, now, options] { syncGuideSnapshot(path, address, headers, now, options); },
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
    // The key is free again before anyone hears of the outcome, so a caller may start the next run.
    // Only this run stores under its key while it runs.
    shared->inFlight.remove(key);
    if (failure)
        promise->setException(failure);
    promise->finish();
}

QCoro::Task<QList<EpgProgram>> EpgSyncService::readSnapshot(QString key)
{
    const QString path = GuideSnapshotDatabase::path(_shared->settings.supportFolder, key);
    const std::int64_t now = _shared->clock->nowMillis();
    QCoro::Task<QList<EpgProgram>> reading =
        runInBackground([path, now] { return GuideSnapshotDatabase::readPrograms(path, now); });
    QList<EpgProgram> programmes = co_await std::move(reading);
    co_return programmes;
}

} // namespace kestro
