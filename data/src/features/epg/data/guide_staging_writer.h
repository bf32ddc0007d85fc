#pragma once

#include "core/database/sqlite_statement.h"
#include "features/epg/data/xmltv_reader.h"

#include <cstdint>

namespace kestro {

class SqliteConnection;

// Writes the rows of a guide being read into staged tables (temporary ones, of the snapshot's
// connection), in transactions of batchSize rows (channels and programmes together), so that the live
// tables stay as they were until the whole guide has arrived.
class GuideStagingWriter final : public XmltvSink {
public:
    static constexpr std::int64_t batchSize = 256;

    // Drops and recreates the staged tables and prepares the inserts.
    explicit GuideStagingWriter(SqliteConnection &db);

    void channel(std::string_view id, const std::vector<std::string> &displayNames) override;
    void programme(const XmltvProgramme &programme) override;
    // Commits the open batch.
    void finish();

    std::int64_t rows() const { return _rows; }
    std::int64_t programmes() const { return _programmes; }
    std::int64_t databaseNanos() const { return _nanos; } // time spent inside SQLite

private:
    void beginRow();
    void endRow();

    SqliteConnection &_db;
    SqliteStatement _insertProgramme;
    SqliteStatement _insertChannel;
    bool _batchOpen = false;
    std::int64_t _rows = 0;
    std::int64_t _programmes = 0;
    std::int64_t _nanos = 0;
};

} // namespace kestro
