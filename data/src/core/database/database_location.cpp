#include "core/database/database_location.h"

#include "core/database/migration_lock.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"

#include "core/concurrency/background_task.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <filesystem>
#include <optional>
#include <system_error>

namespace kestro {

namespace fs = std::filesystem;

namespace {

const char *const databaseFileName = "kestro_player.sqlite";

fs::path toPath(const QString &text)
{
    return fs::path(text.toStdU16String());
}

QString fromPath(const fs::path &path)
{
    return QString::fromStdU16String(path.u16string());
}

KestroError ioError(const QString &what, const fs::path &path, const std::error_code &error)
{
    return KestroError(
        QStringLiteral("%1 %2: %3").arg(what, fromPath(path), QString::fromLocal8Bit(error.message().c_str())));
}

} // namespace

void snapshotDatabase(const QString &sourcePath, const QString &destinationPath)
{
    // Open the existing file only: a legacy path that vanished must not be created empty.
    auto source = SqliteConnection::open(sourcePath, SQLITE_OPEN_READWRITE);
    auto vacuum = source.prepare(QStringLiteral("VACUUM INTO ?"));
    vacuum.bind(1, destinationPath);
    vacuum.execute();
}

namespace {

QString prepare(const QString &documentsFolder, bool *moved)
{
    if (moved)
        *moved = false;
    const fs::path documents = toPath(documentsFolder);
    const fs::path folder = documents / "Kestro Player";
    const fs::path database = folder / databaseFileName;
    const fs::path legacy = documents / databaseFileName;

    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw ioError(QStringLiteral("Cannot create the folder"), folder, error);

    const fs::path lockPath = folder / ".migration.lock";
    std::optional<MigrationLock> lock;
    try {
        lock.emplace(lockPath);
    } catch (const std::system_error &failure) {
        throw ioError(QStringLiteral("Cannot lock"), lockPath, failure.code());
    }
    if (fs::exists(database) || !fs::exists(legacy))
        return fromPath(database);

    fs::path temporary = database;
    temporary += ".migrating-" + std::to_string(QCoreApplication::applicationPid());
    fs::remove(temporary, error);
    try {
        snapshotDatabase(fromPath(legacy), fromPath(temporary));
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
    fs::rename(temporary, database, error);
    if (error)
        throw ioError(QStringLiteral("Cannot move the copied database to"), database, error);
    if (moved)
        *moved = true;

    const fs::path oldFiles = folder / "legacy";
    fs::create_directory(oldFiles, error);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path from = legacy;
        from += suffix;
        if (!fs::exists(from, error))
            continue;
        // The database is already in place, so a companion that cannot move simply stays behind.
        fs::rename(from, oldFiles / (std::string(databaseFileName) + suffix), error);
    }
    return fromPath(database);
}

} // namespace

QString prepareDatabaseLocation(const QString &documentsFolder, bool *moved)
{
    try {
        return prepare(documentsFolder, moved);
    } catch (const fs::filesystem_error &failure) {
        throw ioError(QStringLiteral("Cannot prepare the database folder"), failure.path1(), failure.code());
    }
}

QCoro::Task<QString> windowsDatabasePath(QString documentsFolder)
{
    // Not a coroutine itself: GCC 12 destroys a coroutine parameter that a lambda in its body captured.
    return runInBackground(
        [folder = std::move(documentsFolder)] { return prepareDatabaseLocation(folder); });
}

} // namespace kestro
