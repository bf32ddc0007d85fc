/*
 * Wraps one prepared SQLite statement: compile, bind, step, read columns, reset. Binding indices
 * start at 1, while column indices start at 0. SQLite result codes go through the owning
 * connection, whose fail() raises the error, so the connection has to outlive the statement. Bound
 * ASCII texts stay in buffers held here and SQLite reads them in place; other texts and blobs are
 * copied by SQLite. Before a used statement gets new values it must be reset, because SQLite
 * refuses to bind while one is mid-run.
 */
#include "core/database/sqlite_statement.h"

#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/text/ascii_narrowing.h"

#include <sqlite3.h>

#include <utility>

namespace kestro {

SqliteStatement::SqliteStatement(SqliteConnection &connection, const QString &sql) : _connection(&connection)
{
    if (!connection.isOpen())
        throw SqliteError(QStringLiteral("Database connection is closed"), SQLITE_MISUSE, SQLITE_MISUSE);
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(connection.handle(), utf8.constData(), static_cast<int>(utf8.size()), &_stmt,
                                      nullptr);
    if (rc != SQLITE_OK) {
        // The destructor does not run for an object whose constructor throws, so cleanup happens
        // here; finalizing a null handle does nothing.
        sqlite3_finalize(_stmt);
        _stmt = nullptr;
        connection.fail(rc, QStringLiteral("preparing \"%1\"").arg(sql.left(120)));
    }
    // SQLite reports success with a null handle when the text holds only whitespace or comments,
    // so this case needs its own check.
    if (!_stmt)
        throw SqliteError(QStringLiteral("Empty SQL statement"), SQLITE_MISUSE, SQLITE_MISUSE);
    // Sized once: the buffers must not move while SQLite points into them.
    _buffers.resize(size_t(sqlite3_bind_parameter_count(_stmt)) + 1);
}

// A moved-from statement holds a null handle, which sqlite3_finalize accepts.
SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(_stmt);
}

// Moving the vector hands over its storage without relocating the elements, so the pointers SQLite
// holds into the buffers stay valid.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : _connection(other._connection), _stmt(std::exchange(other._stmt, nullptr)), _buffers(std::move(other._buffers))
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        // The old statement goes first, since it may still point into the buffers that the
        // assignment below releases.
        sqlite3_finalize(_stmt);
        _connection = other._connection;
        _stmt = std::exchange(other._stmt, nullptr);
        _buffers = std::move(other._buffers);
    }
    return *this;
}

void SqliteStatement::check(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        _connection->fail(rc, QString::fromLatin1(what));
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    check(sqlite3_bind_null(_stmt, index), "binding NULL");
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(_stmt, index, value), "binding an integer");
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, double value)
{
    check(sqlite3_bind_double(_stmt, index, value), "binding a real");
    return *this;
}

// Fills the buffer SQLite is not reading, then makes it the bound one. Growing it may move its
// memory, which is harmless because no binding points there yet. Buffers never shrink, so a
// statement reused for many rows soon stops allocating.
SqliteStatement &SqliteStatement::bind(int index, const QString &value)
{
    // Most texts are ASCII, whose UTF-8 form is the same bytes: written into the parameter's own
    // buffer rather than into a new array that SQLite would copy once more.
    const auto *units = reinterpret_cast<const char16_t *>(value.constData());
    const qsizetype size = value.size();
    std::vector<char> &bytes = unboundBuffer(index);
    if (bytes.size() < size_t(size))
        bytes.resize(size_t(size));
    // Narrowed and checked in one pass; a text outside ASCII is encoded as UTF-8 instead.
    if (!narrowAscii(units, size, bytes.data()))
        return bindText(index, value.toUtf8());
    return bindUnboundBuffer(index, size_t(size));
}

// Each parameter has two buffers and pair.bound names the one last handed to SQLite; 1 - bound
// picks the other. With two parameters _buffers has three slots, slot 0 unused, so index 3 gets
// the scratch buffer and the bind that follows raises the range error.
std::vector<char> &SqliteStatement::unboundBuffer(int index)
{
    if (index < 1 || size_t(index) >= _buffers.size())
        return _scratch;
    BufferPair &pair = _buffers[size_t(index)];
    return pair.bytes[1 - pair.bound];
}

// Expects the first size bytes of the buffer from unboundBuffer(index) to be written already.
SqliteStatement &SqliteStatement::bindUnboundBuffer(int index, size_t size)
{
    if (index < 1 || size_t(index) >= _buffers.size()) {
        // Not a parameter of this statement: SQLite reports it.
        check(sqlite3_bind_text64(_stmt, index, "", 0, SQLITE_STATIC, SQLITE_UTF8), "binding a text");
        return *this;
    }
    BufferPair &pair = _buffers[size_t(index)];
    const int next = 1 - pair.bound;
    // Never a null pointer, which would bind NULL: an empty text stays text.
    const char *data = pair.bytes[next].empty() ? "" : pair.bytes[next].data();
    check(sqlite3_bind_text64(_stmt, index, data, static_cast<sqlite3_uint64>(size), SQLITE_STATIC, SQLITE_UTF8),
          "binding a text");
    // Switched only once SQLite has accepted the new pointer. If the bind fails, check() throws
    // and the earlier text stays intact in the buffer still marked as bound.
    pair.bound = next;
    return *this;
}

// An absent value becomes NULL, whereas a present but empty string is stored as empty text.
SqliteStatement &SqliteStatement::bind(int index, const std::optional<QString> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

SqliteStatement &SqliteStatement::bind(int index, const std::optional<std::int64_t> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

SqliteStatement &SqliteStatement::bindText(int index, const QByteArray &utf8)
{
    // A null pointer would bind NULL: an empty text must stay text.
    const char *data = utf8.constData() ? utf8.constData() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so callers may pass a
    // temporary array.
    check(sqlite3_bind_text64(_stmt, index, data, static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8),
          "binding a text");
    return *this;
}

// Nothing is copied: the viewed bytes must stay alive and unchanged until the parameter is rebound
// or the statement is finalized.
SqliteStatement &SqliteStatement::bindTextView(int index, std::string_view utf8)
{
    check(sqlite3_bind_text64(_stmt, index, utf8.data() ? utf8.data() : "", static_cast<sqlite3_uint64>(utf8.size()),
                              SQLITE_STATIC, SQLITE_UTF8),
          "binding a text");
    return *this;
}

SqliteStatement &SqliteStatement::bindBlob(int index, const QByteArray &bytes)
{
    // sqlite3_bind_blob with a null pointer binds NULL; zeroblob keeps an empty blob a blob.
    if (bytes.isEmpty())
        check(sqlite3_bind_zeroblob(_stmt, index, 0), "binding a blob");
    else
        check(sqlite3_bind_blob64(_stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                  SQLITE_TRANSIENT),
              "binding a blob");
    return *this;
}

// The name includes its prefix character, as in ":id". SQLite answers 0 for an unknown name, which
// is never a valid index.
int SqliteStatement::parameterIndex(const char *name) const
{
    const int index = sqlite3_bind_parameter_index(_stmt, name);
    if (index == 0)
        throw SqliteError(QStringLiteral("Unknown SQL parameter %1").arg(QString::fromUtf8(name)), SQLITE_RANGE,
                          SQLITE_RANGE);
    return index;
}

int SqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(_stmt);
}

// True means a row is ready, and its columns can be read until the next step or reset; false means
// the run is complete.
bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset so the statement releases its locks; the error stays the one step reported.
    sqlite3_reset(_stmt);
    _connection->fail(rc, QStringLiteral("running \"%1\"").arg(QString::fromUtf8(sqlite3_sql(_stmt)).left(120)));
}

// Discards any rows, then resets so the statement can be bound and run again.
void SqliteStatement::execute()
{
    while (step()) {
    }
    sqlite3_reset(_stmt);
}

// Bindings survive a reset, so parameters that are not rebound keep their values for the next run.
void SqliteStatement::reset()
{
    // The result of sqlite3_reset repeats the last step's error, which step() has already reported.
    sqlite3_reset(_stmt);
}

void SqliteStatement::clearBindings()
{
    sqlite3_clear_bindings(_stmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(_stmt);
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(_stmt, column));
}

int SqliteStatement::columnType(int column) const
{
    return sqlite3_column_type(_stmt, column);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(_stmt, column) == SQLITE_NULL;
}

// A NULL column reads as 0; columnOptionalInt64 tells the two apart.
std::int64_t SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(_stmt, column);
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(_stmt, column);
}

QString SqliteStatement::columnText(int column) const
{
    // The text is fetched before its length, because this call may convert the value and the byte
    // count has to describe the converted UTF-8.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, column));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(_stmt, column));
}

std::optional<QString> SqliteStatement::columnOptionalText(int column) const
{
    // The type is checked before the value is read, as SQLite leaves the reported type undefined
    // after a conversion.
    if (isNull(column))
        return std::nullopt;
    return columnText(column);
}

std::optional<std::int64_t> SqliteStatement::columnOptionalInt64(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return columnInt64(column);
}

QByteArray SqliteStatement::columnBlob(int column) const
{
    const void *data = sqlite3_column_blob(_stmt, column);
    const int size = sqlite3_column_bytes(_stmt, column);
    // SQLite returns a null pointer for a zero-length blob too, so NULL and an empty blob both
    // come back as an empty array.
    if (!data || size <= 0)
        return QByteArray();
    return QByteArray(static_cast<const char *>(data), size);
}

} // namespace kestro
