#pragma once

#include "core/database/sqlite_connection.h"
#include "features/epg/data/guide_retention.h"
#include "features/epg/domain/epg_program.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

// One SQLite file per followed guide: its programmes that have not ended (and the ended ones kept for
// replay), its channels' display
// names, and the state of its last download. Every function here does file I/O and runs in a
// one-shot worker with a connection of its own.
namespace GuideSnapshotDatabase {

// A guide is downloaded at most once per this interval.
constexpr std::int64_t syncIntervalMillis = 86400000;

struct OpenOptions {
    // Commits of the staged rows need not reach the disk before the next one starts (WAL stays
    // consistent; what an operating-system crash loses is rebuilt by the next download).
    bool relaxedSync = false;
};

// How the final merge brings the programmes' end-time index up to date.
enum class EndIndexMerge {
    // Dropped before the rows go in and built again from the whole table afterwards, inside the
    // same transaction: one sorted pass instead of a random index update per row.
    Rebuild,
    // Kept and updated row by row as the rows go in (slow on a large guide; kept for comparison).
    RowByRow,
};

// The programmes' end-time index, as the schema creates it.
inline constexpr const char *endIndexSql = "CREATE INDEX programs_end ON programs(ends)";

// <folder>/epg-sql-v1/<SHA-256 of the key>.sqlite; creates epg-sql-v1 (and missing parents). The key
// carries request identity and credentials, so only its digest is ever written to disk.
QString path(const QString &supportFolder, const QString &key);

// Opens (creating when missing) a snapshot with its pragmas and schema, upgrading an old one.
SqliteConnection open(const QString &path, OpenOptions options = {});

// Whether a download is due: never attempted, or attempted at least a day before now.
bool isDue(const QString &path, std::int64_t nowMillis);
bool isDue(std::optional<std::int64_t> attemptedMillis, std::int64_t nowMillis);

// The programmes that have not ended at now, with the ended ones that a catch-up window keeps, ordered
// by start and then by the guide's channel id.
QList<EpgProgram> readPrograms(const QString &path, std::int64_t nowMillis, const CatchupWindows &catchup = {});

// Deletes the programmes that have ended at now and that no catch-up window keeps (inside the
// caller's transaction).
void deleteEnded(SqliteConnection &db, const CatchupWindows &catchup, std::int64_t nowMillis);

// The display-name list as stored in the channels table.
QByteArray encodeNames(const std::vector<std::string> &names);

} // namespace GuideSnapshotDatabase

} // namespace kestro
