#include "features/epg/data/guide_staging_writer.h"

#include "core/database/sqlite_connection.h"
#include "features/epg/data/guide_snapshot_database.h"

#include <sqlite3.h>

#include <chrono>

namespace kestro {

namespace {

SqliteStatement prepareStaging(SqliteConnection &db, const QString &insert)
{
    // Staged tables left in the file by an interrupted download of an older version go first (with no
    // temporary ones yet, these names find them).
    db.exec(QStringLiteral("DROP TABLE IF EXISTS staged_programs; DROP TABLE IF EXISTS staged_channels;"));
    // Temporary tables, the connection's own: their rows never pass through the snapshot's
    // write-ahead log and its checkpoints, and they go with the connection whatever happens.
    db.exec(QStringLiteral("CREATE TEMP TABLE staged_programs AS SELECT * FROM programs WHERE 0"));
    db.exec(QStringLiteral("CREATE TEMP TABLE staged_channels AS SELECT * FROM channels WHERE 0"));
    return db.prepare(insert);
}

void bindText(SqliteConnection &db, sqlite3_stmt *statement, int index, std::string_view text)
{
    // The text lives until the step below, so SQLite need not copy it.
    const int rc = sqlite3_bind_text64(statement, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
    if (rc != SQLITE_OK)
        db.fail(rc, QStringLiteral("binding a guide text"));
}

void run(SqliteConnection &db, sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        db.fail(rc, QStringLiteral("staging a guide row"));
}

} // namespace

GuideStagingWriter::GuideStagingWriter(SqliteConnection &db)
    : _db(db), _insertProgramme(prepareStaging(db, QStringLiteral("INSERT INTO staged_programs VALUES(?,?,?,?,?)"))),
      _insertChannel(db.prepare(QStringLiteral("INSERT INTO staged_channels VALUES(?,?)")))
{
}

void GuideStagingWriter::beginRow()
{
    if (!_batchOpen) {
        _db.exec(QStringLiteral("BEGIN"));
        _batchOpen = true;
    }
}

void GuideStagingWriter::endRow()
{
    ++_rows;
    if (_rows % batchSize == 0) {
        _db.exec(QStringLiteral("COMMIT"));
        _batchOpen = false;
    }
}

void GuideStagingWriter::channel(std::string_view id, const std::vector<std::string> &displayNames)
{
    const auto started = std::chrono::steady_clock::now();
    beginRow();
    const QByteArray names = GuideSnapshotDatabase::encodeNames(displayNames);
    sqlite3_stmt *statement = _insertChannel.handle();
    bindText(_db, statement, 1, id);
    bindText(_db, statement, 2, std::string_view(names.constData(), static_cast<std::size_t>(names.size())));
    run(_db, statement);
    endRow();
    _nanos += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
}

void GuideStagingWriter::programme(const XmltvProgramme &programme)
{
    const auto started = std::chrono::steady_clock::now();
    beginRow();
    sqlite3_stmt *statement = _insertProgramme.handle();
    bindText(_db, statement, 1, programme.channel);
    sqlite3_bind_int64(statement, 2, programme.start);
    sqlite3_bind_int64(statement, 3, programme.stop);
    bindText(_db, statement, 4, programme.title);
    if (programme.hasCatchupId)
        bindText(_db, statement, 5, programme.catchupId);
    else
        sqlite3_bind_null(statement, 5);
    run(_db, statement);
    ++_programmes;
    endRow();
    _nanos += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
}

void GuideStagingWriter::finish()
{
    if (_batchOpen) {
        _db.exec(QStringLiteral("COMMIT"));
        _batchOpen = false;
    }
}

} // namespace kestro
