#pragma once

#include "features/epg/data/guide_sync_worker.h"
#include "features/epg/domain/epg_program.h"
#include "ports/clock.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kestro {

// Whether any guide of the process is downloading right now; the root view covers the interface
// while it is true.
class EpgSyncActivity final : public QObject {
    Q_OBJECT
public:
    bool busy() const { return _running > 0; }

signals:
    void busyChanged(bool busy);

private:
    friend class EpgSyncService;
    void started();
    void ended();

    int _running = 0;
};

// Keeps one SQLite snapshot per followed XMLTV guide up to date and reads it back as programmes.
// The object lives on the interface thread and only coordinates: the due check, each download and
// each read run as one-shot workers with their own connections.
class EpgSyncService {
public:
    // Awaited after the busy flag rose and before the download starts (the composition root lets
    // the interface draw its loading screen first).
    using BeforeSync = std::function<QCoro::Task<void>()>;

    struct Settings {
        QString supportFolder;      // the application-support folder; snapshots go below it
        GuideSyncOptions download;  // budgets and time-outs
        QThreadPool *pool = nullptr; // worker threads; null: the guide workers' own pool
    };

    EpgSyncService(const Clock &clock, BeforeSync beforeSync, Settings settings);
    ~EpgSyncService();
    EpgSyncService(const EpgSyncService &) = delete;
    EpgSyncService &operator=(const EpgSyncService &) = delete;

    // Brings the guide behind key up to date when its last attempt is a day old or more (or at once
    // when forced), keeping the ended programmes of the scope's catch-up windows. Concurrent calls for
    // one key share one run. Fails with the state error "Programme guide synchronization failed" (the
    // cause is logged, never passed on).
    QCoro::Task<void> sync(QString key, QString address, GuideRequestHeaders headers, GuideSyncScope scope = {});

    // The programmes of the guide that have not ended yet, with the ended ones inside their channel's
    // catch-up window; a guide never downloaded gives none. Fails with the database's error.
    QCoro::Task<QList<EpgProgram>> readSnapshot(QString key, CatchupWindows catchup = {});

    // The snapshot file of a guide key (creating its folder).
    QString snapshotPath(const QString &key) const;

    static EpgSyncActivity &activity();
    static bool busy() { return activity().busy(); }

    // The application-support folder of this user.
    static QString defaultSupportFolder();

private:
    struct Shared;
    static QCoro::Task<void> run(std::shared_ptr<Shared> shared, QString key, QString address,
                                 GuideRequestHeaders headers, GuideSyncScope scope);

    std::shared_ptr<Shared> _shared;
};

} // namespace kestro
