#include "core/database/metadata_schema.h"

#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_statement.h"
#include "core/database/sqlite_transaction.h"

#include <QSet>

namespace kestro {

namespace {

const char *const createStatements[] = {
    "CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS source_profiles (id TEXT PRIMARY KEY, name TEXT NOT NULL, playlist_url TEXT, "
    "local_file_path TEXT, epg_url TEXT, user_agent TEXT, referer TEXT, origin TEXT, created_at TEXT NOT NULL, "
    "updated_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS favorite_channels (channel_id TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS favorite_media (media_id TEXT PRIMARY KEY, media_type TEXT NOT NULL, "
    "title TEXT NOT NULL, category TEXT NOT NULL, poster_url TEXT, backdrop_url TEXT, year TEXT, rating TEXT, "
    "plot TEXT, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS recent_channels (channel_id TEXT PRIMARY KEY, original_id TEXT NOT NULL, "
    "normalized_id TEXT NOT NULL, name TEXT NOT NULL, stream_url TEXT NOT NULL, group_title TEXT NOT NULL, "
    "logo_url TEXT, sort_order INTEGER, last_watched_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS recent_media (media_id TEXT PRIMARY KEY, source_id TEXT NOT NULL, "
    "media_type TEXT NOT NULL, title TEXT NOT NULL, category TEXT NOT NULL, playback_url TEXT, poster_url TEXT, "
    "backdrop_url TEXT, year TEXT, rating TEXT, plot TEXT, last_opened_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS playback_progress (media_id TEXT PRIMARY KEY, position_ms INTEGER NOT NULL, "
    "duration_ms INTEGER NOT NULL, is_completed INTEGER NOT NULL, updated_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS cached_channels (source_profile_id TEXT NOT NULL, channel_id TEXT NOT NULL, "
    "original_id TEXT NOT NULL, normalized_id TEXT NOT NULL, name TEXT NOT NULL, stream_url TEXT NOT NULL, "
    "group_title TEXT NOT NULL, logo_url TEXT, sort_order INTEGER, PRIMARY KEY (source_profile_id, channel_id))",
    "CREATE TABLE IF NOT EXISTS cached_media (source_profile_id TEXT NOT NULL, media_id TEXT NOT NULL, "
    "source_id TEXT NOT NULL, media_type TEXT NOT NULL, title TEXT NOT NULL, category TEXT NOT NULL, "
    "playback_url TEXT, poster_url TEXT, backdrop_url TEXT, year TEXT, rating TEXT, plot TEXT, "
    "PRIMARY KEY (source_profile_id, media_id, media_type))",
    "CREATE TABLE IF NOT EXISTS catalog_sync_status (source_profile_id TEXT NOT NULL, section TEXT NOT NULL, "
    "item_count INTEGER NOT NULL, last_synced_at TEXT NOT NULL, PRIMARY KEY (source_profile_id, section))",
};

// The tables the create statements above make, and the obsolete one the migration drops.
const char *const tableNames[] = {
    "app_settings",  "source_profiles", "favorite_channels", "favorite_media", "recent_channels",
    "recent_media",  "playback_progress", "cached_channels", "cached_media",   "catalog_sync_status",
    "recent_searches",
};

struct AddedColumn {
    const char *table;
    const char *column;
    const char *type;
};

// In the order the columns were introduced.
const AddedColumn addedColumns[] = {
    {"cached_channels", "catchup_json", "TEXT"},
    {"favorite_channels", "catchup_json", "TEXT"},
    {"recent_channels", "catchup_json", "TEXT"},
    {"source_profiles", "user_agent", "TEXT"},
    {"source_profiles", "referer", "TEXT"},
    {"source_profiles", "origin", "TEXT"},
    {"favorite_channels", "original_id", "TEXT"},
    {"favorite_channels", "normalized_id", "TEXT"},
    {"favorite_channels", "name", "TEXT"},
    {"favorite_channels", "stream_url", "TEXT"},
    {"favorite_channels", "group_title", "TEXT"},
    {"favorite_channels", "logo_url", "TEXT"},
    {"favorite_channels", "sort_order", "INTEGER"},
    {"favorite_media", "source_id", "TEXT"},
    {"favorite_media", "playback_url", "TEXT"},
    {"favorite_media", "tmdb_id", "TEXT"},
    {"recent_media", "tmdb_id", "TEXT"},
    {"cached_media", "tmdb_id", "TEXT"},
};

bool hasColumn(SqliteConnection &db, const QString &table, const QString &column);

// Adds column `column` of `type` to `table` unless a column of exactly that name exists.
void ensureColumn(SqliteConnection &db, const QString &table, const QString &column, const QString &type)
{
    if (hasColumn(db, table, column))
        return;
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type));
}

} // namespace

bool isMetadataTableName(const QString &name)
{
    for (const char *table : tableNames) {
        if (name == QLatin1String(table))
            return true;
    }
    return false;
}

namespace {

bool hasColumn(SqliteConnection &db, const QString &table, const QString &column)
{
    // Table and column names come only from the fixed lists above, never from outside.
    auto info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    int nameColumn = -1;
    for (int i = 0; i < info.columnCount(); ++i) {
        if (info.columnName(i) == QLatin1String("name"))
            nameColumn = i;
    }
    while (info.step()) {
        if (info.columnText(nameColumn) == column)
            return true;
    }
    return false;
}

// Whether the migration would change nothing: every table and added column is there and the obsolete
// table is gone. A file that is already current is then only read, so a folder that cannot be
// written still shows what it holds.
bool schemaIsCurrent(SqliteConnection &db)
{
    QSet<QString> tables;
    auto listed = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (listed.step())
        tables.insert(listed.columnText(0));
    for (const char *table : tableNames) {
        const bool obsolete = qstrcmp(table, "recent_searches") == 0;
        if (tables.contains(QString::fromLatin1(table)) == obsolete)
            return false;
    }
    for (const AddedColumn &added : addedColumns) {
        if (!hasColumn(db, QString::fromLatin1(added.table), QString::fromLatin1(added.column)))
            return false;
    }
    return true;
}

} // namespace

void migrateMetadataSchema(SqliteConnection &db)
{
    if (schemaIsCurrent(db))
        return;
    // One transaction for the whole migration: a new file is created with a few disk syncs instead of
    // a few per statement, and a migration that fails leaves the file as it was. IMMEDIATE takes the
    // write lock up front, so a second connection migrating at the same time waits its turn.
    SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
    for (const char *sql : createStatements)
        db.exec(QString::fromLatin1(sql));
    for (const AddedColumn &added : addedColumns)
        ensureColumn(db, QString::fromLatin1(added.table), QString::fromLatin1(added.column),
                     QString::fromLatin1(added.type));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS recent_searches"));
    transaction.commit();
}

} // namespace kestro
