#pragma once

#include "features/epg/data/guide_body_pipeline.h"
#include "features/epg/data/guide_snapshot_database.h"
#include "features/epg/domain/guide_sync_scope.h"

#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <cstdint>

namespace kestro {

// How long a guide download may wait at each stage.
struct GuideDownloadTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(20)}; // until the request has gone out
    std::chrono::milliseconds head{std::chrono::seconds(30)};    // from then until the response head
    std::chrono::milliseconds silence{std::chrono::seconds(30)}; // longest pause inside the body
    std::chrono::milliseconds body{std::chrono::seconds(180)};   // no piece is taken after this
};

struct GuideSyncOptions {
    GuideBudget budget;
    GuideDownloadTimeouts timeouts;
    GuideSnapshotDatabase::OpenOptions database;
    GuideSnapshotDatabase::EndIndexMerge endIndexMerge = GuideSnapshotDatabase::EndIndexMerge::Rebuild;
    // Page cache of the merge transaction alone, in KiB (the snapshot's connections keep 2 MiB otherwise).
    int mergeCacheKib = 4096;
};

// What one run did, and where its time went (for the benchmarks).
struct GuideSyncReport {
    enum class Outcome { Skipped, NotModified, Updated };
    Outcome outcome = Outcome::Skipped;
    std::int64_t rawBytes = 0;
    std::int64_t decodedBytes = 0;
    std::int64_t programmes = 0;
    bool gzip = false;
    std::int64_t totalNanos = 0;
    std::int64_t networkNanos = 0; // waiting for and copying bytes: what is left of the total
    std::int64_t inflateNanos = 0;
    std::int64_t parseNanos = 0;   // UTF-8 check and XML reading, without the database
    std::int64_t stagingNanos = 0; // staged inserts and their commits
    std::int64_t mergeNanos = 0;   // the final merge transaction and clean-up
};

using GuideRequestHeaders = QList<QPair<QString, QString>>;

// Brings the snapshot at path up to date with the guide at address, on the calling thread (a one-shot
// worker: it opens its own database connection and its own network access, and runs a local event
// loop for the download). Asks conditionally when a download was committed before, streams the body
// into staged tables and merges them in one transaction. Every failure throws after rolling back, so
// the programmes stored before stay as they were. The attempt is recorded when it has ended, in
// success or failure: a run that never ended (the program was killed) is due again at the next start.
// While a run downloads it holds a lock beside the snapshot; another run (another process) that
// finds the lock taken skips its download.
GuideSyncReport syncGuideSnapshot(const QString &path, const QString &address, const GuideRequestHeaders &headers,
                                  std::int64_t nowMillis, const GuideSyncOptions &options = {},
                                  const GuideSyncScope &scope = {});

} // namespace kestro
