#pragma once

#include <QString>

namespace kestro {

class SqliteConnection;

// Brings a metadata database to the current shape: creates missing tables, adds missing columns
// (found through PRAGMA table_info) and drops the obsolete table. The table shapes are the version.
void migrateMetadataSchema(SqliteConnection &db);

} // namespace kestro
