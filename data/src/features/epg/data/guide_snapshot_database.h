#pragma once

#include "core/database/sqlite_connection.h"
#include "features/epg/domain/epg_program.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

// One SQLite file per followed guide: its programmes that have not ended, its channels' display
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

// <folder>/epg-sql-v1/<SHA-256 of the key>.sqlite; creates epg-sql-v1 (and missing parents). The key
// carries request identity and credentials, so only its digest is ever written to disk.
QString path(const QString &supportFolder, const QString &key);

// Opens (creating when missing) a snapshot with its pragmas and schema, upgrading an old one.
SqliteConnection open(const QString &path, OpenOptions options = {});

// Whether a download is due: never attempted, or attempted at least a day before now.
bool isDue(const QString &path, std::int64_t nowMillis);
bool isDue(std::optional<std::int64_t> attemptedMillis, std::int64_t nowMillis);

// The programmes that have not ended at now, ordered by start and then by the guide's channel id.
QList<EpgProgram> readPrograms(const QString &path, std::int64_t nowMillis);

// The display-name list as stored in the channels table.
QByteArray encodeNames(const std::vector<std::string> &names);

} // namespace GuideSnapshotDatabase

} // namespace kestro
