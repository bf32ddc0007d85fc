#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kestro {

// Where the metadata database lives under the user's documents folder, and the one-time move of the
// database an earlier layout kept directly in the documents folder:
//   documents/Kestro Player/kestro_player.sqlite     the database
//   documents/Kestro Player/.migration.lock          whole-file lock serialising the preparation
//   documents/Kestro Player/legacy/                  where the old file and its companions are moved
// The preparation runs on the thread pool, so the interface thread never waits for the lock or the copy.
QCoro::Task<QString> windowsDatabasePath(QString documentsFolder);

// A file found at the database's place that the application must not use, and where it was put.
struct SetAsideDatabase {
    enum class Reason {
        Damaged, // not a readable database (garbage, cut short)
        Foreign, // a database, but with tables of another program
    };
    Reason reason = Reason::Damaged;
    QString keptAs; // the file's new path beside the database's place
};

// The preparation itself, synchronous: creates the folder, takes the lock (waiting for other holders,
// in this or another process), copies and moves the legacy file when needed, and returns the database
// path. `moved`, when given, tells whether this call made the copy. A file at the database's place that
// is damaged or belongs to another program is renamed (with its journal companions) to
// "kestro_player.sqlite.damaged-<UTC time>" or ".foreign-<UTC time>", never deleted nor written, so a new
// database starts in its place; `setAside`, when given, tells of it. Throws KestroError on failure, a
// StorageError when the folder cannot be written or the disk is full. A folder that cannot be written
// but holds a database gives its path all the same, with `readOnly` (when given) set, so that what is
// stored can still be read; nothing is then moved or set aside.
QString prepareDatabaseLocation(const QString &documentsFolder, bool *moved = nullptr,
                                std::optional<SetAsideDatabase> *setAside = nullptr, bool *readOnly = nullptr);

// A compacted, consistent copy of an SQLite database (write-ahead log content included) by VACUUM INTO.
void snapshotDatabase(const QString &sourcePath, const QString &destinationPath);

} // namespace kestro
