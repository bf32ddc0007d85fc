#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kestro {

// Where the metadata database lives under the user's documents folder, and the one-time move of the
// database an earlier layout kept directly in the documents folder:
//   documents/Kestro Player/kestro_player.sqlite     the database
//   documents/Kestro Player/.migration.lock          whole-file lock serialising the preparation
//   documents/Kestro Player/legacy/                  where the old file and its companions are moved
// The preparation runs on the thread pool, so the interface thread never waits for the lock or the copy.
QCoro::Task<QString> windowsDatabasePath(QString documentsFolder);

// The preparation itself, synchronous: creates the folder, takes the lock (waiting for other holders,
// in this or another process), copies and moves the legacy file when needed, and returns the database
// path. `moved`, when given, tells whether this call made the copy. Throws KestroError on failure.
QString prepareDatabaseLocation(const QString &documentsFolder, bool *moved = nullptr);

// A compacted, consistent copy of an SQLite database (write-ahead log content included) by VACUUM INTO.
void snapshotDatabase(const QString &sourcePath, const QString &destinationPath);

} // namespace kestro
