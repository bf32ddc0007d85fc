#pragma once

#include <QString>

namespace kestro {

class SqliteConnection;

// Brings a metadata database to the current shape: creates missing tables, adds missing columns
// (found through PRAGMA table_info) and drops the obsolete table. The table shapes are the version.
void migrateMetadataSchema(SqliteConnection &db);

// Whether a table of that name belongs to the metadata database (the obsolete table included).
bool isMetadataTableName(const QString &name);

} // namespace kestro
