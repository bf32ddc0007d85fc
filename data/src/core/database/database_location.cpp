#include "core/database/database_location.h"

#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"

#include "core/concurrency/background_task.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

KestroError ioError(const QString &what, const fs::path &path, int error)
{
    return KestroError(QStringLiteral("%1 %2: %3").arg(what, fromPath(path), QString::fromLocal8Bit(std::strerror(error))));
}

// An exclusive flock on the whole file, released and closed on every way out. flock (unlike fcntl
// locks) belongs to the open file, so two engines of one process exclude each other as well.
class MigrationLock {
public:
    explicit MigrationLock(const fs::path &path)
    {
        _fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (_fd < 0)
            throw ioError(QStringLiteral("Cannot open the lock file"), path, errno);
        int rc;
        do {
            rc = ::flock(_fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(_fd);
            throw ioError(QStringLiteral("Cannot lock"), path, error);
        }
    }
    ~MigrationLock()
    {
        ::flock(_fd, LOCK_UN);
        ::close(_fd);
    }
    MigrationLock(const MigrationLock &) = delete;
    MigrationLock &operator=(const MigrationLock &) = delete;

private:
    int _fd = -1;
};

} // namespace

void snapshotDatabase(const QString &sourcePath, const QString &destinationPath)
{
    // Open the existing file only: a legacy path that vanished must not be created empty.
    auto source = SqliteConnection::open(sourcePath, SQLITE_OPEN_READWRITE);
    auto vacuum = source.prepare(QStringLiteral("VACUUM INTO ?"));
    vacuum.bind(1, destinationPath);
    vacuum.execute();
}

QString prepareDatabaseLocation(const QString &documentsFolder, bool *moved)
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
        throw ioError(QStringLiteral("Cannot create the folder"), folder, error.value());

    MigrationLock lock(folder / ".migration.lock");
    if (fs::exists(database) || !fs::exists(legacy))
        return fromPath(database);

    fs::path temporary = database;
    temporary += ".migrating-" + std::to_string(::getpid());
    fs::remove(temporary, error);
    try {
        snapshotDatabase(fromPath(legacy), fromPath(temporary));
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
    fs::rename(temporary, database, error);
    if (error)
        throw ioError(QStringLiteral("Cannot move the copied database to"), database, error.value());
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

QCoro::Task<QString> windowsDatabasePath(QString documentsFolder)
{
    // Not a coroutine itself: GCC 12 destroys a coroutine parameter that a lambda in its body captured.
    return runInBackground(
        [folder = std::move(documentsFolder)] { return prepareDatabaseLocation(folder); });
}

} // namespace kestro
