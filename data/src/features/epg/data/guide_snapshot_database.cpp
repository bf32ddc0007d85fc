#include "features/epg/data/guide_snapshot_database.h"

#include "core/database/owner_only_files.h"
#include "core/database/sqlite_statement.h"
#include "core/database/sqlite_transaction.h"
#include "ports/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <thread>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestro::GuideSnapshotDatabase {

namespace {

QString textColumn(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

QByteArray columnBytes(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QByteArray(text, sqlite3_column_bytes(statement, column));
}

// Guides repeat programme titles across channels and days (news, a series, "Close"): one text per
// title shares the memory and saves converting it again. Only the first titles are remembered, so a
// guide of unique titles costs a bounded table and a failed look-up per row.
class TitleTexts {
public:
    QString text(const char *utf8, int bytes)
    {
        const std::string_view key(utf8, std::size_t(bytes));
        const auto found = _known.find(key);
        if (found != _known.end())
            return found->second;
        QString text = QString::fromUtf8(utf8, bytes);
        if (_known.size() < kCapacity) {
            _keys.emplace_back(key);
            _known.emplace(std::string_view(_keys.back()), text);
        }
        return text;
    }

private:
    static constexpr std::size_t kCapacity = 65536;
    std::deque<std::string> _keys; // stable storage of the table's keys
    std::unordered_map<std::string_view, QString> _known;
};

// A null value (no names stored) is an empty list.
QStringList decodeNames(const QByteArray &stored)
{
    if (stored.isNull())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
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

// The guide's channels with their display names, from the channels table's rows.
QList<GuideChannelNames> storedChannels(const QHash<QByteArray, QByteArray> &storedNames)
{
    QList<GuideChannelNames> channels;
    channels.reserve(storedNames.size());
    for (auto it = storedNames.constBegin(); it != storedNames.constEnd(); ++it)
        channels.append({QString::fromUtf8(it.key()), decodeNames(it.value())});
    return channels;
}

// The rows' order by (start, channel rank). Both fit one 64-bit key in any real guide (start times
// within 34 years of each other, fewer than 16 million channels), which a radix sort orders in a few
// linear passes.
std::vector<std::uint32_t> startOrder(const std::vector<std::int64_t> &starts, const std::vector<int> &channelOfRow,
                                      const std::vector<std::uint32_t> &rank)
{
    const std::size_t count = starts.size();
    std::vector<std::uint32_t> order(count);
    if (count == 0)
        return order;
    const auto [low, high] = std::minmax_element(starts.begin(), starts.end());
    constexpr int rankBits = 24;
    const bool packs = rank.size() <= (std::size_t(1) << rankBits)
                       && std::uint64_t(*high) - std::uint64_t(*low) < (std::uint64_t(1) << (64 - rankBits));
    if (packs) {
        // Least significant digit first, 8 bits a pass; passes whose digit is the same for every key
        // (the high bytes of nearby start times) are skipped.
        struct Packed {
            std::uint64_t key;
            std::uint32_t row;
        };
        std::vector<Packed> keys(count), spare(count);
        std::uint64_t differing = 0;
        for (std::size_t i = 0; i < count; ++i) {
            keys[i] = {((std::uint64_t(starts[i]) - std::uint64_t(*low)) << rankBits) | rank[std::size_t(channelOfRow[i])],
                       std::uint32_t(i)};
            differing |= keys[i].key ^ keys[0].key;
        }
        for (int shift = 0; shift < 64; shift += 8) {
            if (((differing >> shift) & 0xff) == 0)
                continue;
            std::size_t offsets[257] = {};
            for (const Packed &k : keys)
                ++offsets[((k.key >> shift) & 0xff) + 1];
            for (int d = 0; d < 256; ++d)
                offsets[d + 1] += offsets[d];
            for (const Packed &k : keys)
                spare[offsets[(k.key >> shift) & 0xff]++] = k;
            keys.swap(spare);
        }
        for (std::size_t i = 0; i < count; ++i)
            order[i] = keys[i].row;
        return order;
    }
    for (std::size_t i = 0; i < count; ++i)
        order[i] = std::uint32_t(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return starts[a] != starts[b] ? starts[a] < starts[b]
                                      : rank[std::size_t(channelOfRow[a])] < rank[std::size_t(channelOfRow[b])];
    });
    return order;
}

} // namespace

QString path(const QString &supportFolder, const QString &key)
{
    const QString folder = supportFolder + QStringLiteral("/epg-sql-v1");
    makeOwnerOnlyFolder(supportFolder);
    makeOwnerOnlyFolder(folder);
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

namespace {

// One guide channel's id text and display-name list, shared by all of its programmes.
struct ChannelTexts {
    QString id;
    QStringList names;
};

// The programmes of one range of channel ids, in the table's key order: by raw channel id, then start.
struct ScannedPart {
    std::vector<QByteArray> channelKeys; // in order of appearance
    std::vector<ChannelTexts> channels;
    std::vector<EpgProgram> rows;
    std::vector<std::int64_t> starts;
    std::vector<int> channelOfRow; // into channels
};

// Scans the programmes that end after now with channel ids in [from, to) (an absent bound is open).
// `fixed` is called once the statement has taken its view of the file (its first step), or at failure.
void scanPrograms(SqliteConnection &db, const QHash<QByteArray, QByteArray> &storedNames, const QByteArray *from,
                  const QByteArray *to, GuideRetention retention, ScannedPart &part, const std::function<void()> &fixed)
{
    const std::int64_t nowMillis = retention.now();
    // With the snapshot's small page cache, both the end index and an ORDER BY are slow on a large
    // guide: the index turns a scan into a random lookup per programme, and the sort spills into
    // temporary files. So the table is scanned in key order and the rows are ordered afterwards.
    // The unary + keeps the planner off the end index: NOT INDEXED does not, on a table without row ids.
    QString sql = retention.keepsEnded()
                      ? QStringLiteral("SELECT channel,starts,ends,title,catchup FROM programs WHERE (+ends>?1 OR starts>=?4)")
                      : QStringLiteral("SELECT channel,starts,ends,title,catchup FROM programs WHERE +ends>?1");
    if (from)
        sql += QStringLiteral(" AND channel>=?2");
    if (to)
        sql += QStringLiteral(" AND channel<?3");
    SqliteStatement statement = db.prepare(sql);
    statement.bind(1, nowMillis);
    if (retention.keepsEnded())
        statement.bind(4, retention.oldestKept());
    sqlite3_stmt *raw = statement.handle();
    if (from)
        sqlite3_bind_text(raw, 2, from->constData(), int(from->size()), SQLITE_STATIC);
    if (to)
        sqlite3_bind_text(raw, 3, to->constData(), int(to->size()), SQLITE_STATIC);

    // The scan yields a channel's rows together, so a row is compared with the previous row's channel first.
    QHash<QByteArray, int> numberOf;
    TitleTexts titles;
    int current = -1;
    bool first = true;
    while (true) {
        const bool row = statement.step();
        if (first) {
            first = false;
            fixed();
        }
        if (!row)
            break;
        const auto *channelText = reinterpret_cast<const char *>(sqlite3_column_text(raw, 0));
        const int channelBytes = sqlite3_column_bytes(raw, 0);
        const std::int64_t start = sqlite3_column_int64(raw, 1);
        const std::int64_t end = sqlite3_column_int64(raw, 2);
        if (end <= nowMillis && !retention.keeps(std::string_view(channelText, std::size_t(channelBytes)), start, end))
            continue; // ended, and outside its channel's replay window
        if (current < 0 || part.channelKeys[std::size_t(current)].size() != channelBytes
            || std::memcmp(part.channelKeys[std::size_t(current)].constData(), channelText, std::size_t(channelBytes)) != 0) {
            const QByteArray key(channelText, channelBytes);
            const auto found = numberOf.constFind(key);
            if (found != numberOf.constEnd()) {
                current = found.value();
            } else {
                current = int(part.channelKeys.size());
                numberOf.insert(key, current);
                part.channelKeys.push_back(key);
                const auto stored = storedNames.constFind(key);
                part.channels.push_back({QString::fromUtf8(key),
                                         stored == storedNames.constEnd() ? QStringList() : decodeNames(stored.value())});
            }
        }
        std::optional<QString> catchup;
        if (sqlite3_column_type(raw, 4) != SQLITE_NULL)
            catchup = textColumn(raw, 4);
        const ChannelTexts &texts = part.channels[std::size_t(current)];
        const auto *title = reinterpret_cast<const char *>(sqlite3_column_text(raw, 3));
        part.starts.push_back(start);
        part.channelOfRow.push_back(current);
        part.rows.push_back(EpgProgram::create(texts.id, titles.text(title, sqlite3_column_bytes(raw, 3)), start * 1000,
                                               end * 1000, std::move(catchup), texts.names));
    }
}

// Below this many guide channels one scan is quick enough.
constexpr int kChannelsPerScan = 256;
constexpr int kMaxScans = 4;

std::int64_t dataVersion(SqliteConnection &db)
{
    SqliteStatement version = db.prepare(QStringLiteral("PRAGMA data_version"));
    return version.step() ? version.columnInt64(0) : 0;
}

SqliteConnection openForReading(const QString &path)
{
    SqliteConnection db = SqliteConnection::open(path);
    // A large guide is read most quickly through a memory map of the file (the page cache of the
    // snapshot connections is kept small for the sync).
    db.exec(QStringLiteral("PRAGMA busy_timeout=5000; PRAGMA mmap_size=268435456;"));
    return db;
}

} // namespace

QList<EpgProgram> readPrograms(const QString &path, std::int64_t nowMillis, const CatchupWindows &catchup)
{
    { SqliteConnection created = open(path); } // schema and upgrade, as for any connection
    SqliteConnection db = openForReading(path);
    // A large guide is scanned in parallel, a range of channel ids per connection. Each connection
    // sees the file as it was at its first step; when no commit happened from before the first of
    // those steps to after the last, they all saw the same state. Otherwise one scan reads it again.
    const std::int64_t versionBefore = dataVersion(db);

    // The display names, kept as stored and decoded once for each channel that has programmes. Joining
    // them row by row would look a channel up once per programme.
    QHash<QByteArray, QByteArray> storedNames;
    std::vector<QByteArray> ids; // in key order
    {
        SqliteStatement names = db.prepare(QStringLiteral("SELECT id,names FROM channels ORDER BY id"));
        sqlite3_stmt *raw = names.handle();
        while (names.step()) {
            QByteArray id = columnBytes(raw, 0);
            storedNames.insert(id, columnBytes(raw, 1));
            ids.push_back(std::move(id));
        }
    }
    // A catch-up channel may find its guide by a display name: the retention knows them all.
    const GuideRetention retention(catchup, nowMillis, catchup.isEmpty() ? QList<GuideChannelNames>() : storedChannels(storedNames));
    const int scans = std::clamp(int(ids.size()) / kChannelsPerScan, 1, std::min(kMaxScans, std::max(1, QThread::idealThreadCount())));
    std::vector<QByteArray> bounds; // scans - 1 split points
    for (int i = 1; i < scans; ++i)
        bounds.push_back(ids[ids.size() * std::size_t(i) / std::size_t(scans)]);
    ids.clear();

    std::vector<ScannedPart> parts(static_cast<std::size_t>(scans));
    bool consistent = true;
    if (scans == 1) {
        SqliteTransaction reading(db);
        scanPrograms(db, storedNames, nullptr, nullptr, retention, parts[0], [] {});
        reading.commit();
    } else {
        std::latch started(scans);
        std::vector<std::exception_ptr> errors(static_cast<std::size_t>(scans));
        std::vector<std::thread> threads;
        for (int i = 0; i < scans; ++i) {
            threads.emplace_back([&, i] {
                bool counted = false;
                const auto fixed = [&] {
                    if (!counted) {
                        counted = true;
                        started.count_down();
                    }
                };
                try {
                    SqliteConnection own = openForReading(path);
                    SqliteTransaction reading(own);
                    scanPrograms(own, storedNames, i > 0 ? &bounds[std::size_t(i - 1)] : nullptr,
                                 i + 1 < scans ? &bounds[std::size_t(i)] : nullptr, retention,
                                 parts[std::size_t(i)], fixed);
                    reading.commit();
                } catch (...) {
                    errors[std::size_t(i)] = std::current_exception();
                }
                fixed();
            });
        }
        started.wait();
        consistent = dataVersion(db) == versionBefore;
        for (std::thread &thread : threads)
            thread.join();
        for (const std::exception_ptr &error : errors)
            if (error && consistent)
                std::rethrow_exception(error);
        if (!consistent) {
            parts = std::vector<ScannedPart>(1);
            SqliteTransaction reading(db);
            // The names too, as the file holds them now.
            storedNames.clear();
            {
                SqliteStatement names = db.prepare(QStringLiteral("SELECT id,names FROM channels"));
                sqlite3_stmt *raw = names.handle();
                while (names.step())
                    storedNames.insert(columnBytes(raw, 0), columnBytes(raw, 1));
            }
            scanPrograms(db, storedNames, nullptr, nullptr, retention, parts[0], [] {});
            reading.commit();
        }
    }
    storedNames = {};

    // The parts follow each other in key order: together they are one scan of the table.
    std::vector<QByteArray> channelKeys;
    std::vector<std::int64_t> starts;
    std::vector<int> channelOfRow;
    std::vector<EpgProgram *> rows;
    for (ScannedPart &part : parts) {
        const int offset = int(channelKeys.size());
        for (QByteArray &key : part.channelKeys)
            channelKeys.push_back(std::move(key));
        starts.insert(starts.end(), part.starts.begin(), part.starts.end());
        for (const int channel : part.channelOfRow)
            channelOfRow.push_back(channel + offset);
        for (EpgProgram &row : part.rows)
            rows.push_back(&row);
        part.starts = {};
        part.channelOfRow = {};
    }

    // Ordered as ORDER BY starts,channel would: by start, then by the raw channel id's bytes (BINARY
    // collation); the key (channel, starts) is unique, so the order is total.
    std::vector<int> byBytes(channelKeys.size());
    for (std::size_t i = 0; i < byBytes.size(); ++i)
        byBytes[i] = static_cast<int>(i);
    std::sort(byBytes.begin(), byBytes.end(), [&](int a, int b) {
        const QByteArray &x = channelKeys[static_cast<std::size_t>(a)];
        const QByteArray &y = channelKeys[static_cast<std::size_t>(b)];
        const int c = std::memcmp(x.constData(), y.constData(), static_cast<std::size_t>(std::min(x.size(), y.size())));
        return c != 0 ? c < 0 : x.size() < y.size();
    });
    std::vector<std::uint32_t> rank(channelKeys.size());
    for (std::size_t i = 0; i < byBytes.size(); ++i)
        rank[static_cast<std::size_t>(byBytes[i])] = static_cast<std::uint32_t>(i);
    const std::vector<std::uint32_t> order = startOrder(starts, channelOfRow, rank);

    // Gathering the rows in that order reads them from all over memory: the parts of the list are
    // filled side by side, each by a thread of its own.
    const qsizetype total = static_cast<qsizetype>(order.size());
    QList<EpgProgram> programmes(total, EpgProgram::create(QString(), QString(), 0, 0));
    EpgProgram *target = programmes.data();
    const auto gather = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            target[i] = std::move(*rows[order[std::size_t(i)]]);
    };
    const qsizetype chunks = total >= 100'000 ? scans : 1;
    std::vector<std::thread> gatherers;
    for (qsizetype c = 1; c < chunks; ++c)
        gatherers.emplace_back(gather, total * c / chunks, total * (c + 1) / chunks);
    gather(0, total / chunks);
    for (std::thread &thread : gatherers)
        thread.join();
    return programmes;
}

void deleteEnded(SqliteConnection &db, const CatchupWindows &catchup, std::int64_t nowMillis)
{
    if (catchup.isEmpty()) {
        db.prepare(QStringLiteral("DELETE FROM programs WHERE ends<=?")).bind(1, nowMillis).execute();
        return;
    }
    // The channels' display names find the guide of a catch-up channel without a matching id.
    QHash<QByteArray, QByteArray> storedNames;
    {
        SqliteStatement names = db.prepare(QStringLiteral("SELECT id,names FROM channels"));
        while (names.step())
            storedNames.insert(columnBytes(names.handle(), 0), columnBytes(names.handle(), 1));
    }
    GuideRetention retention(catchup, nowMillis, storedChannels(storedNames));
    // Past the longest window nothing is kept; the ended rows inside it go unless their channel's
    // window keeps them.
    db.prepare(QStringLiteral("DELETE FROM programs WHERE ends<=?1 AND starts<?2"))
        .bind(1, retention.now())
        .bind(2, retention.oldestKept())
        .execute();
    db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kept_since(channel TEXT PRIMARY KEY, since INTEGER NOT NULL) "
                           "WITHOUT ROWID; DELETE FROM kept_since"));
    {
        std::vector<QByteArray> channels;
        {
            SqliteStatement ended = db.prepare(QStringLiteral("SELECT DISTINCT channel FROM programs WHERE ends<=?"));
            ended.bind(1, retention.now());
            while (ended.step())
                channels.push_back(columnBytes(ended.handle(), 0));
        }
        SqliteStatement insert = db.prepare(QStringLiteral("INSERT INTO kept_since VALUES(?,?)"));
        for (const QByteArray &channel : channels) {
            const std::optional<std::int64_t> since = retention.keptSince(std::string_view(channel.constData(), std::size_t(channel.size())));
            if (!since)
                continue;
            insert.bindText(1, channel).bind(2, *since).execute();
        }
    }
    db.prepare(QStringLiteral("DELETE FROM programs WHERE ends<=?1 AND NOT EXISTS (SELECT 1 FROM kept_since k WHERE "
                              "k.channel=programs.channel AND programs.starts>=k.since)"))
        .bind(1, retention.now())
        .execute();
    db.exec(QStringLiteral("DROP TABLE kept_since"));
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
