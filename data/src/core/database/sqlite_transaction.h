#pragma once

namespace kestro {

class SqliteConnection;

// An explicit transaction that rolls back when it goes out of scope without commit(), also while an
// exception unwinds, so a failed bulk write leaves the previous content in place.
class SqliteTransaction {
public:
    enum class Mode { Deferred, Immediate, Exclusive };

    explicit SqliteTransaction(SqliteConnection &connection, Mode mode = Mode::Deferred);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    // Commits; throws SqliteError when the commit fails (the destructor then rolls back).
    void commit();
    // Rolls back now; harmless when already finished.
    void rollback() noexcept;
    bool isActive() const noexcept { return _active; }

private:
    SqliteConnection &_connection;
    bool _active = false;
};

} // namespace kestro
