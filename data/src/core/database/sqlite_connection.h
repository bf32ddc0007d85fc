#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

struct sqlite3;

namespace kestro {

class SqliteStatement;

// One SQLite connection, owned by exactly one thread at a time. Every connection waits for a busy
// database (sqlite3_busy_timeout) so that two connections on one file never lose a write to SQLITE_BUSY.
class SqliteConnection {
public:
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    // Flags as for sqlite3_open_v2; the default opens read-write, creates a missing file and leaves out
    // SQLite's per-connection mutex (one thread uses a connection at a time).
    static int defaultOpenFlags();

    // Opens the file; throws SqliteError (with SQLite's message) when it cannot be opened.
    static SqliteConnection open(const QString &path, int flags = defaultOpenFlags(),
                                 std::chrono::milliseconds busyTimeout = defaultBusyTimeout);

    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(SqliteConnection &&other) noexcept;
    SqliteConnection &operator=(SqliteConnection &&other) noexcept;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    bool isOpen() const noexcept { return _db != nullptr; }
    // Closes the connection (statements must be gone); later use throws. Closing twice is harmless.
    void close() noexcept;

    // Runs one or more statements without bound values (schema, BEGIN/COMMIT, pragmas).
    void exec(const QString &sql);
    SqliteStatement prepare(const QString &sql);

    QString lastErrorText() const;
    int lastErrorCode() const;
    std::int64_t changes() const;
    std::int64_t lastInsertRowId() const;
    bool inTransaction() const;

    sqlite3 *handle() const noexcept { return _db; }

    // Throws SqliteError for a failed result code, naming what was being done.
    [[noreturn]] void fail(int rc, const QString &what) const;

private:
    explicit SqliteConnection(sqlite3 *db) : _db(db) {}
    sqlite3 *checkedHandle() const;

    sqlite3 *_db = nullptr;
};

} // namespace kestro
