/*
 * Runs BEGIN in the constructor, COMMIT on request and ROLLBACK otherwise, with _active telling
 * the destructor whether anything is left to undo.
 */
#include "core/database/sqlite_transaction.h"

#include "core/database/sqlite_connection.h"

#include <sqlite3.h>

namespace kestro {

SqliteTransaction::SqliteTransaction(SqliteConnection &connection, Mode mode) : _connection(connection)
{
    switch (mode) {
    case Mode::Deferred:
        _connection.exec(QStringLiteral("BEGIN"));
        break;
    case Mode::Immediate:
        _connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
        break;
    case Mode::Exclusive:
        _connection.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        break;
    }
    _active = true;
}

SqliteTransaction::~SqliteTransaction()
{
    rollback();
}

void SqliteTransaction::commit()
{
    _connection.exec(QStringLiteral("COMMIT"));
    // Cleared only once COMMIT has gone through: when exec throws, the flag stays set for the
    // destructor.
    _active = false;
}

void SqliteTransaction::rollback() noexcept
{
    if (!_active)
        return;
    // Cleared before the ROLLBACK, whose result is ignored, so a second call does nothing.
    _active = false;
    // SQLite may already have rolled back by itself (e.g. after SQLITE_FULL); ROLLBACK would then fail.
    if (_connection.isOpen() && _connection.inTransaction())
        sqlite3_exec(_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace kestro
