#include "core/database/database_location.h"

#include "core/database/metadata_schema.h"
#include "core/database/migration_lock.h"
#include "core/database/owner_only_files.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"

#include "core/concurrency/background_task.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>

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

[[noreturn]] void throwIoError(const QString &what, const fs::path &path, const std::error_code &error)
{
    const QString message =
        QStringLiteral("%1 %2: %3").arg(what, fromPath(path), QString::fromLocal8Bit(error.message().c_str()));
    if (const std::optional<StorageProblem> problem = storageProblemOfErrno(error.value()))
        throw StorageError(message, *problem);
    throw KestroError(message);
}

// Whether the file at the database's place may be opened by the worker: a missing or empty file, a
// file without tables and a file holding the application's tables may, whatever else it holds (a
// newer version of the program adds tables of its own); a file SQLite finds damaged, or one whose
// tables are all another program's, may not. A file that cannot be read just now (locked, unreadable)
// is left to the worker, which then fails with its own cause.
std::optional<SetAsideDatabase::Reason> unusableDatabase(const fs::path &database)
{
    std::error_code error;
    if (!fs::exists(database, error) || fs::file_size(database, error) == 0 || error)
        return std::nullopt;
    try {
        auto db = SqliteConnection::open(fromPath(database), SQLITE_OPEN_READONLY);
        auto tables = db.prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
        bool foreignTables = false;
        while (tables.step()) {
            if (isMetadataTableName(tables.columnText(0)))
                return std::nullopt;
            foreignTables = true;
        }
        if (foreignTables)
            return SetAsideDatabase::Reason::Foreign;
    } catch (const SqliteError &failure) {
        if (storageProblemOf(failure) == StorageProblem::Damaged)
            return SetAsideDatabase::Reason::Damaged;
    }
    return std::nullopt;
}

// Renames the file and its journal companions to a name of their own beside it; returns the new path.
fs::path setAside(const fs::path &database, SetAsideDatabase::Reason reason)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const std::string base = database.filename().string()
        + (reason == SetAsideDatabase::Reason::Damaged ? ".damaged-" : ".foreign-") + stamp.toStdString();
    std::error_code error;
    fs::path target = database.parent_path() / base;
    for (int n = 2; fs::exists(target, error); ++n)
        target = database.parent_path() / (base + "-" + std::to_string(n));
    fs::rename(database, target, error);
    if (error)
        throwIoError(QStringLiteral("Cannot set aside"), database, error);
    // A journal left beside the new database would be played back into it.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        fs::path from = database;
        from += suffix;
        if (!fs::exists(from, error))
            continue;
        fs::path to = target;
        to += suffix;
        fs::rename(from, to, error);
        if (error)
            throwIoError(QStringLiteral("Cannot set aside"), from, error);
    }
    return target;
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

QString prepare(const QString &documentsFolder, bool *moved, std::optional<SetAsideDatabase> *setAsideFile,
                bool *readOnly)
{
    if (readOnly)
        *readOnly = false;
    if (moved)
        *moved = false;
    if (setAsideFile)
        setAsideFile->reset();
    const fs::path documents = toPath(documentsFolder);
    const fs::path folder = documents / "Kestro Player";
    const fs::path database = folder / databaseFileName;
    const fs::path legacy = documents / databaseFileName;

    std::error_code error;
    makeOwnerOnlyFolder(folder, error);
    if (error)
        throwIoError(QStringLiteral("Cannot create the folder"), folder, error);

    const fs::path lockPath = folder / ".migration.lock";
    std::optional<MigrationLock> lock;
    try {
        lock.emplace(lockPath);
    } catch (const std::system_error &failure) {
        // A folder that cannot be written (a read-only disk, no permission) still shows what it holds.
        std::error_code missing;
        if (readOnly && storageProblemOfErrno(failure.code().value()) == StorageProblem::ReadOnly
            && fs::is_regular_file(database, missing) && fs::file_size(database, missing) > 0 && !missing) {
            *readOnly = true;
            return fromPath(database);
        }
        throwIoError(QStringLiteral("Cannot lock"), lockPath, failure.code());
    }
    if (const std::optional<SetAsideDatabase::Reason> reason = unusableDatabase(database)) {
        const fs::path keptAs = setAside(database, *reason);
        if (setAsideFile)
            *setAsideFile = SetAsideDatabase{*reason, fromPath(keptAs)};
        return fromPath(database);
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
        throwIoError(QStringLiteral("Cannot move the copied database to"), database, error);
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

QString prepareDatabaseLocation(const QString &documentsFolder, bool *moved, std::optional<SetAsideDatabase> *setAside,
                                bool *readOnly)
{
    try {
        return prepare(documentsFolder, moved, setAside, readOnly);
    } catch (const fs::filesystem_error &failure) {
        throwIoError(QStringLiteral("Cannot prepare the database folder"), failure.path1(), failure.code());
    }
}

QCoro::Task<QString> windowsDatabasePath(QString documentsFolder)
{
    // Not a coroutine itself: GCC 12 destroys a coroutine parameter that a lambda in its body captured.
    return runInBackground(
        [folder = std::move(documentsFolder)] { return prepareDatabaseLocation(folder); });
}

} // namespace kestro
