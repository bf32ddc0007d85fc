#include "features/epg/data/guide_snapshot_database.h"

#include "core/database/sqlite_statement.h"
#include "ports/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kestro::GuideSnapshotDatabase {

namespace {

QString textColumn(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

QStringList decodeNames(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return {};
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text, sqlite3_column_bytes(statement, column)), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw FormatError(QStringLiteral("Malformed channel names in the guide snapshot"));
    QStringList names;
    const QJsonArray array = document.array();
    names.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isString())
            throw FormatError(QStringLiteral("Malformed channel names in the guide snapshot"));
        names.append(value.toString());
    }
    return names;
}

} // namespace

QString path(const QString &supportFolder, const QString &key)
{
    const QString folder = supportFolder + QStringLiteral("/epg-sql-v1");
    QDir().mkpath(folder);
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".sqlite");
}

SqliteConnection open(const QString &path, OpenOptions options)
{
    SqliteConnection db = SqliteConnection::open(path);
    db.exec(QStringLiteral(
        "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000; PRAGMA cache_size=-2048; PRAGMA temp_store=FILE;"));
    if (options.relaxedSync)
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL;"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS state (id INTEGER PRIMARY KEY CHECK(id=1), attempted INTEGER, "
                           "etag TEXT, modified TEXT, valid INTEGER NOT NULL DEFAULT 0)"));
    db.exec(QStringLiteral("INSERT OR IGNORE INTO state(id) VALUES(1)"));
    {
        SqliteStatement version = db.prepare(QStringLiteral("PRAGMA user_version"));
        const bool fresh = version.step() && version.columnInt64(0) == 0;
        version.reset();
        if (fresh) {
            // A snapshot that never completed a download becomes due at once after the upgrade.
            db.exec(QStringLiteral("UPDATE state SET attempted=NULL WHERE valid=0"));
            db.exec(QStringLiteral("PRAGMA user_version=1"));
        }
    }
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS programs(channel TEXT NOT NULL, starts INTEGER NOT NULL, "
                           "ends INTEGER NOT NULL, title TEXT NOT NULL, catchup TEXT, PRIMARY KEY(channel,starts)) "
                           "WITHOUT ROWID"));
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS programs_end ON programs(ends)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS channels(id TEXT PRIMARY KEY, names TEXT NOT NULL) WITHOUT ROWID"));
    return db;
}

bool isDue(std::optional<std::int64_t> attemptedMillis, std::int64_t nowMillis)
{
    return !attemptedMillis || nowMillis - *attemptedMillis >= syncIntervalMillis;
}

bool isDue(const QString &path, std::int64_t nowMillis)
{
    SqliteConnection db = open(path);
    std::optional<std::int64_t> attempted;
    {
        SqliteStatement statement = db.prepare(QStringLiteral("SELECT attempted FROM state WHERE id=1"));
        if (statement.step())
            attempted = statement.columnOptionalInt64(0);
    }
    return isDue(attempted, nowMillis);
}

QList<EpgProgram> readPrograms(const QString &path, std::int64_t nowMillis)
{
    SqliteConnection db = open(path);
    // A large guide is read most quickly through a memory map of the file (the page cache of the
    // snapshot connections is kept small for the sync).
    db.exec(QStringLiteral("PRAGMA mmap_size=268435456"));
    // With the snapshot's small page cache, both the end index and an ORDER BY are slow on a large
    // guide: the index turns a scan into a random lookup per programme, and the sort spills into
    // temporary files. So the table is scanned in key order (NOT INDEXED) and the rows
    // are ordered here, as ORDER BY p.starts,p.channel would: by start, then by the raw channel
    // id's bytes (BINARY collation); the key (channel, starts) is unique, so the order is total.
    SqliteStatement statement = db.prepare(QStringLiteral(
        "SELECT p.*,c.names FROM programs p NOT INDEXED LEFT JOIN channels c ON c.id=p.channel WHERE p.ends>?"));
    statement.bind(1, nowMillis);
    sqlite3_stmt *raw = statement.handle();

    // One id text and one display-name list per guide channel, shared by all of its programmes.
    struct ChannelTexts {
        QString id;
        QStringList names;
        int number; // order of first appearance
    };
    QHash<QByteArray, ChannelTexts> channels;
    std::vector<QByteArray> channelKeys;
    std::vector<EpgProgram> rows;
    struct SortKey {
        std::int64_t start;
        int channel;
        int row;
    };
    std::vector<SortKey> keys;
    while (statement.step()) {
        const auto *channelText = reinterpret_cast<const char *>(sqlite3_column_text(raw, 0));
        const QByteArray channelKey = QByteArray::fromRawData(channelText, sqlite3_column_bytes(raw, 0));
        auto it = channels.constFind(channelKey);
        if (it == channels.constEnd()) {
            QByteArray owned(channelKey.constData(), channelKey.size());
            ChannelTexts texts{QString::fromUtf8(owned), decodeNames(raw, 5), static_cast<int>(channelKeys.size())};
            channelKeys.push_back(owned);
            it = channels.insert(owned, std::move(texts));
        }
        std::optional<QString> catchup;
        if (sqlite3_column_type(raw, 4) != SQLITE_NULL)
            catchup = textColumn(raw, 4);
        const std::int64_t start = sqlite3_column_int64(raw, 1);
        keys.push_back({start, it->number, static_cast<int>(rows.size())});
        rows.push_back(EpgProgram::create(it->id, textColumn(raw, 3), start * 1000, sqlite3_column_int64(raw, 2) * 1000,
                                          std::move(catchup), it->names));
    }

    // Rank the channels by their raw bytes, then order the rows by (start, rank).
    std::vector<int> byBytes(channelKeys.size());
    for (std::size_t i = 0; i < byBytes.size(); ++i)
        byBytes[i] = static_cast<int>(i);
    std::sort(byBytes.begin(), byBytes.end(), [&](int a, int b) {
        const QByteArray &x = channelKeys[static_cast<std::size_t>(a)];
        const QByteArray &y = channelKeys[static_cast<std::size_t>(b)];
        const int c = std::memcmp(x.constData(), y.constData(), static_cast<std::size_t>(std::min(x.size(), y.size())));
        return c != 0 ? c < 0 : x.size() < y.size();
    });
    std::vector<int> rank(channelKeys.size());
    for (std::size_t i = 0; i < byBytes.size(); ++i)
        rank[static_cast<std::size_t>(byBytes[i])] = static_cast<int>(i);
    for (SortKey &key : keys)
        key.channel = rank[static_cast<std::size_t>(key.channel)];
    std::sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
        return a.start != b.start ? a.start < b.start : a.channel < b.channel;
    });

    QList<EpgProgram> programmes;
    programmes.reserve(static_cast<qsizetype>(rows.size()));
    for (const SortKey &key : keys)
        programmes.append(std::move(rows[static_cast<std::size_t>(key.row)]));
    return programmes;
}

QByteArray encodeNames(const std::vector<std::string> &names)
{
    QByteArray out("[");
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (const char ch : names[i]) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

} // namespace kestro::GuideSnapshotDatabase
