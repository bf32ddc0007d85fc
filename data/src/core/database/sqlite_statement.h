#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace kestro {

class SqliteConnection;

// A prepared statement with bound values. Parameter indices start at 1 as in SQLite, column indices at 0.
// Names are given with their prefix (":id", "?1", "@name"). Every failure throws SqliteError.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection &connection, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Binding by index.
    SqliteStatement &bindNull(int index);
    SqliteStatement &bind(int index, std::int64_t value);
    SqliteStatement &bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    SqliteStatement &bind(int index, double value);
    SqliteStatement &bind(int index, const QString &value); // always text, never NULL (a null QString is "")
    SqliteStatement &bind(int index, const std::optional<QString> &value);
    SqliteStatement &bind(int index, const std::optional<std::int64_t> &value);
    SqliteStatement &bindText(int index, const QByteArray &utf8);
    // Binds UTF-8 bytes without copying them: they must stay alive and unchanged until the statement
    // is stepped and reset (bulk inserts from a parser's buffer).
    SqliteStatement &bindTextView(int index, std::string_view utf8);
    SqliteStatement &bindBlob(int index, const QByteArray &bytes);
    // Binds the UTF-8 text that `write(buffer)` writes into a buffer of the parameter's own: it fills
    // the std::vector<char> from its start (growing it when short; the buffer keeps its room from row
    // to row) and returns the text's size in bytes. SQLite reads the text in place until the parameter
    // is bound again.
    template <typename Write>
    SqliteStatement &bindWritten(int index, Write &&write)
    {
        std::vector<char> &buffer = unboundBuffer(index);
        const size_t size = write(buffer);
        return bindUnboundBuffer(index, size);
    }

    // Binding by name; an unknown name throws.
    int parameterIndex(const char *name) const;
    SqliteStatement &bindNull(const char *name) { return bindNull(parameterIndex(name)); }
    template <typename T>
    SqliteStatement &bind(const char *name, const T &value) { return bind(parameterIndex(name), value); }
    SqliteStatement &bindBlob(const char *name, const QByteArray &bytes) { return bindBlob(parameterIndex(name), bytes); }
    SqliteStatement &bindText(const char *name, const QByteArray &utf8) { return bindText(parameterIndex(name), utf8); }

    int parameterCount() const;

    // Advances to the next row: true when a row is available, false when the statement is done.
    bool step();
    // Steps until done (rows are discarded) and resets, so the statement can be bound and run again.
    void execute();
    // Rewinds the statement; bindings are kept unless clearBindings() is called.
    void reset();
    void clearBindings();

    // Column getters for the current row.
    int columnCount() const;
    QString columnName(int column) const;
    int columnType(int column) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    bool isNull(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const; // NULL reads as an empty text
    std::optional<QString> columnOptionalText(int column) const;
    std::optional<std::int64_t> columnOptionalInt64(int column) const;
    QByteArray columnBlob(int column) const;

    sqlite3_stmt *handle() const noexcept { return _stmt; }

private:
    void check(int rc, const char *what) const;
    // The buffer of the parameter that SQLite does not point into; bindUnboundBuffer binds its first
    // `size` bytes.
    std::vector<char> &unboundBuffer(int index);
    SqliteStatement &bindUnboundBuffer(int index, size_t size);

    SqliteConnection *_connection = nullptr;
    sqlite3_stmt *_stmt = nullptr;
    // Per parameter, the UTF-8 form of the text bound to it, which SQLite reads in place. Two buffers
    // take turns: the one SQLite points into is never written, and both are reused row by row.
    struct BufferPair {
        std::vector<char> bytes[2];
        int bound = 1;
    };
    std::vector<BufferPair> _buffers;
    std::vector<char> _scratch; // written for an index that is no parameter, which binding then reports
};

} // namespace kestro
