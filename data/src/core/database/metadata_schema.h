#pragma once

#include <QString>

namespace kestro {

class SqliteConnection;

// Brings a metadata database to the current shape: creates missing tables, adds missing columns
// (found through PRAGMA table_info) and drops the obsolete table. The table shapes are the version.
void migrateMetadataSchema(SqliteConnection &db);

// Adds column `column` of `type` to `table` unless a column of exactly that name exists.
void ensureColumn(SqliteConnection &db, const QString &table, const QString &column, const QString &type);

} // namespace kestro
