/*
 * Opens SQLite connections, runs plain statements on them and turns failures into SqliteError,
 * which storageProblemOf can later sort into a full disk, an unwritable place or a damaged file.
 * Opening first narrows the file's permissions, then hands the new handle to a connection object
 * that closes it when destroyed; a move passes the handle on and leaves the source closed. Error
 * texts and codes are read from the handle straight after the failing call, before a further call
 * on it can replace them.
 */
#include "core/database/sqlite_connection.h"

#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"

#include <sqlite3.h>

#include <cerrno>
#include <system_error>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestro {

namespace {

// The database files are their user's own. A new file is made readable by its owner only before SQLite
// opens it (SQLite gives the -wal, -shm and -journal files it makes the mode of the database file),
// and a file or companion that an older version left readable by others is narrowed.
void keepOwnerOnly(const QByteArray &path)
{
#ifndef Q_OS_WIN
    if (path.isEmpty() || path.startsWith(':') || path.startsWith("file:"))
        return; // a memory database or an address: nothing on disk to make
    // O_EXCL makes this succeed only for a file that did not exist, so mode 0600 applies to a file
    // made here. An existing file is never truncated or opened; it goes on to the loop below.
    const int made = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (made >= 0) {
        ::close(made);
        return;
    }
    // Opening does not change the mode of an existing file, so it and its companions are checked
    // one by one; a missing one fails lstat and is skipped. The mask keeps the owner's bits and
    // drops the others: 0644 becomes 0600.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QByteArray file = path + suffix;
        struct stat status {};
        if (::lstat(file.constData(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0
            && status.st_uid == ::getuid())
            ::chmod(file.constData(), status.st_mode & 0700);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

int SqliteConnection::defaultOpenFlags()
{
    // NOMUTEX: a connection belongs to one thread at a time, so SQLite's per-call locking is pure cost.
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
}

SqliteConnection SqliteConnection::open(const QString &path, int flags, std::chrono::milliseconds busyTimeout)
{
    sqlite3 *db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    if (flags & SQLITE_OPEN_CREATE)
        keepOwnerOnly(utf8);
    const int rc = sqlite3_open_v2(utf8.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        const int systemError = db ? sqlite3_system_errno(db) : 0;
        // A failed open can still return a handle, which has to be closed. Its message and codes
        // are copied out first, as they are gone with the handle; closing null does nothing.
        sqlite3_close_v2(db);
        throw SqliteError(QStringLiteral("Cannot open database %1: %2").arg(path, message), rc & 0xff, extended,
                          systemError);
    }
    // From here on SQLite returns extended codes, so later failures mask theirs to get the primary
    // one: SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR.
    sqlite3_extended_result_codes(db, 1);
    // Ownership is taken before the next call that can fail: when fail throws, the destructor
    // closes the handle.
    SqliteConnection connection(db);
    const int timeoutRc = sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    if (timeoutRc != SQLITE_OK)
        connection.fail(timeoutRc, QStringLiteral("setting the busy time-out"));
    return connection;
}

SqliteConnection::~SqliteConnection()
{
    close();
}

SqliteConnection::SqliteConnection(SqliteConnection &&other) noexcept : _db(std::exchange(other._db, nullptr)) {}

SqliteConnection &SqliteConnection::operator=(SqliteConnection &&other) noexcept
{
    if (this != &other) {
        close();
        _db = std::exchange(other._db, nullptr);
    }
    return *this;
}

void SqliteConnection::close() noexcept
{
    if (_db) {
        // close_v2 defers the real close until the last statement is finalised, so a leaked statement
        // never leaves the handle half-closed.
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

sqlite3 *SqliteConnection::checkedHandle() const
{
    if (!_db)
        throw SqliteError(QStringLiteral("Database connection is closed"), SQLITE_MISUSE, SQLITE_MISUSE);
    return _db;
}

void SqliteConnection::exec(const QString &sql)
{
    sqlite3 *db = checkedHandle();
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        // The message is SQLite's own allocation: copied above, it has to be freed before the
        // throw leaves this block.
        sqlite3_free(error);
        throw SqliteError(QStringLiteral("SQLite error %1 running \"%2\": %3").arg(rc).arg(sql.left(120), message),
                          rc & 0xff, sqlite3_extended_errcode(db), sqlite3_system_errno(db));
    }
}

SqliteStatement SqliteConnection::prepare(const QString &sql)
{
    return SqliteStatement(*this, sql);
}

QString SqliteConnection::lastErrorText() const
{
    return _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QStringLiteral("Database connection is closed");
}

int SqliteConnection::lastErrorCode() const
{
    return _db ? sqlite3_extended_errcode(_db) : SQLITE_MISUSE;
}

std::int64_t SqliteConnection::changes() const
{
    return sqlite3_changes64(checkedHandle());
}

std::int64_t SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(checkedHandle());
}

bool SqliteConnection::inTransaction() const
{
    // BEGIN switches autocommit off and COMMIT or ROLLBACK switches it on again, so zero means an
    // open transaction.
    return _db && sqlite3_get_autocommit(_db) == 0;
}

void SqliteConnection::fail(int rc, const QString &what) const
{
    const QString message = _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw SqliteError(QStringLiteral("SQLite error %1 %2: %3").arg(rc).arg(what, message), rc & 0xff,
                      _db ? sqlite3_extended_errcode(_db) : rc, _db ? sqlite3_system_errno(_db) : 0);
}

std::optional<StorageProblem> storageProblemOfErrno(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return StorageProblem::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return StorageProblem::ReadOnly;
    default:
        return std::nullopt;
    }
}

std::optional<StorageProblem> storageProblemOf(const std::exception &error)
{
    if (const auto *known = dynamic_cast<const StorageError *>(&error))
        return known->problem();
    if (const auto *system = dynamic_cast<const std::system_error *>(&error))
        return storageProblemOfErrno(system->code().value());
    const auto *sqlite = dynamic_cast<const SqliteError *>(&error);
    if (!sqlite)
        return std::nullopt;
    // The errors thrown in this file carry the masked primary code here, so the cases need not
    // list extended variants.
    switch (sqlite->code()) {
    case SQLITE_FULL:
        return StorageProblem::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StorageProblem::ReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StorageProblem::Damaged;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        // A failed read, write or open says why in the operating system's error number.
        return storageProblemOfErrno(sqlite->systemError());
    default:
        return std::nullopt;
    }
}

std::optional<StorageProblem> storageProblemOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    // An exception_ptr can only be looked into by throwing it again; anything not derived from
    // std::exception says nothing about the disk.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return storageProblemOf(e);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace kestro
