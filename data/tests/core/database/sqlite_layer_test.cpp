#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"
#include "core/database/sqlite_transaction.h"
#include "core/database/sqlite_metadata_backend.h"
#include "features/epg/data/guide_snapshot_database.h"

#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>

#include <sys/stat.h>

using namespace kestro;
using kestro::testing::TempDir;

namespace {

std::int64_t scalar(SqliteConnection &db, const QString &sql)
{
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement.step());
    return statement.columnInt64(0);
}

} // namespace

TEST(SqliteLayer, EveryConnectionHasABusyTimeout)
{
    TempDir dir;
    auto db = SqliteConnection::open(dir.file("a.sqlite"));
    EXPECT_EQ(scalar(db, "PRAGMA busy_timeout"), SqliteConnection::defaultBusyTimeout.count());
    auto other = SqliteConnection::open(dir.file("a.sqlite"), SqliteConnection::defaultOpenFlags(),
                                        std::chrono::milliseconds(250));
    EXPECT_EQ(scalar(other, "PRAGMA busy_timeout"), 250);
}

TEST(SqliteLayer, OpenFailuresAreTypedAndCarrySqlitesMessage)
{
    TempDir dir;
    try {
        SqliteConnection::open(dir.file("missing/a.sqlite"));
        FAIL() << "expected SqliteError";
    } catch (const SqliteError &error) {
        EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
        EXPECT_TRUE(error.message().contains("unable to open")) << error.message().toStdString();
    }
    // Without the create flag a missing file is not created.
    EXPECT_THROW(SqliteConnection::open(dir.file("b.sqlite"), SQLITE_OPEN_READWRITE), SqliteError);
    EXPECT_FALSE(QFile::exists(dir.file("b.sqlite")));
}

TEST(SqliteLayer, BindsAndReadsEveryValueKindByIndexAndName)
{
    TempDir dir;
    auto db = SqliteConnection::open(dir.file("a.sqlite"));
    db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)");
    const QString unicode = QStringLiteral("Ch\u00e2ine \u0639\u0631\u0628\u064a \U0001F4FA");
    const QByteArray blob("\x00\x01\xff", 3);
    {
        auto insert = db.prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, std::numeric_limits<std::int64_t>::min())
            .bind(2, 2.5)
            .bind(3, unicode)
            .bindBlob(4, blob)
            .bind(5, std::optional<QString>());
        insert.execute();
        // Named parameters; an empty text stays text, an empty blob stays a blob.
        auto named = db.prepare("INSERT INTO t VALUES (:i, :r, :s, :b, :n)");
        named.bind(":i", std::optional<std::int64_t>(7)).bind(":r", -0.125).bind(":s", QString()).bindBlob(":b", {});
        named.bind(":n", std::optional<QString>(QStringLiteral("x")));
        named.execute();
        EXPECT_THROW(named.bind(":nope", 1), SqliteError);
        // A view of bytes kept alive by the caller; an empty view is still a text.
        const std::string kept = "viewed";
        insert.bind(1, 3).bind(2, 0.0).bindTextView(3, kept).bindBlob(4, blob).bindTextView(5, std::string_view());
        insert.execute();
    }
    auto select = db.prepare("SELECT i, r, s, b, n, typeof(s), typeof(b) FROM t ORDER BY rowid");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnInt64(0), std::numeric_limits<std::int64_t>::min());
    EXPECT_DOUBLE_EQ(select.columnDouble(1), 2.5);
    EXPECT_EQ(select.columnText(2), unicode);
    EXPECT_EQ(select.columnBlob(3), blob);
    EXPECT_TRUE(select.isNull(4));
    EXPECT_EQ(select.columnOptionalText(4), std::nullopt);
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnOptionalInt64(0), 7);
    EXPECT_EQ(select.columnText(2), QString(""));
    EXPECT_EQ(select.columnOptionalText(4), QStringLiteral("x"));
    EXPECT_EQ(select.columnText(5), "text");
    EXPECT_EQ(select.columnText(6), "blob");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnText(2), "viewed");
    EXPECT_EQ(select.columnOptionalText(4), QString(""));
    EXPECT_FALSE(select.step());
}

TEST(SqliteLayer, StatementErrorsAreTypedAndTheStatementStaysUsable)
{
    TempDir dir;
    auto db = SqliteConnection::open(dir.file("a.sqlite"));
    db.exec("CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT NOT NULL)");
    EXPECT_THROW(db.prepare("SELECT nope FROM t"), SqliteError);
    EXPECT_THROW(db.exec("INSERT INTO missing VALUES (1)"), SqliteError);

    auto insert = db.prepare("INSERT INTO t VALUES (?, ?)");
    insert.bind(1, QStringLiteral("a")).bind(2, QStringLiteral("1"));
    insert.execute();
    try {
        insert.execute(); // same key again
        FAIL() << "expected SqliteError";
    } catch (const SqliteError &error) {
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_TRUE(db.lastErrorText().contains("UNIQUE")) << db.lastErrorText().toStdString();
    }
    insert.reset();
    insert.bind(1, QStringLiteral("b"));
    insert.execute();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 2);
}

TEST(SqliteLayer, TransactionRollsBackUnlessCommitted)
{
    TempDir dir;
    auto db = SqliteConnection::open(dir.file("a.sqlite"));
    db.exec("CREATE TABLE t (v INTEGER NOT NULL)");
    {
        SqliteTransaction transaction(db);
        db.exec("INSERT INTO t VALUES (1)");
        transaction.commit();
        EXPECT_FALSE(db.inTransaction());
    }
    try {
        SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
        db.exec("INSERT INTO t VALUES (2)");
        db.exec("INSERT INTO t VALUES (NULL)");
        transaction.commit();
    } catch (const SqliteError &) {
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(scalar(db, "SELECT group_concat(v) FROM t"), 1);
}

TEST(SqliteLayer, ClosedConnectionFailsInsteadOfCrashing)
{
    TempDir dir;
    auto db = SqliteConnection::open(dir.file("a.sqlite"));
    db.close();
    db.close();
    EXPECT_THROW(db.exec("SELECT 1"), SqliteError);
    EXPECT_THROW(db.prepare("SELECT 1"), SqliteError);
}

// Texts bound row after row (the statement kept, the values changing in length and kind) are each
// read as they were bound, also when a later bind fails or the statement is moved.
TEST(SqliteLayer, TextsBoundRowAfterRowReadBackAsBound)
{
    TempDir dir;
    auto db = SqliteConnection::open(dir.file("a.sqlite"));
    db.exec("CREATE TABLE t (a TEXT, b TEXT)");
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < 300; ++i) {
        QString a = QString(i % 37, QLatin1Char('a' + char(i % 26))) + QString::number(i);
        QString b = i % 5 == 0 ? QStringLiteral("\u00e9t\u00e9 %1").arg(i) : QString(300 - i, QLatin1Char('z'));
        rows.append({a, b});
    }
    {
        auto insert = db.prepare("INSERT INTO t VALUES (?, ?)");
        for (const auto &[a, b] : rows) {
            insert.bind(1, a).bind(2, b);
            insert.execute();
        }
        // A failing bind leaves the last values bound; a moved statement keeps them too.
        insert.bind(1, QStringLiteral("kept")).bind(2, QStringLiteral("also kept"));
        EXPECT_THROW(insert.bind(3, QStringLiteral("no such parameter")), SqliteError);
        SqliteStatement moved = std::move(insert);
        moved.execute();
        rows.append({QStringLiteral("kept"), QStringLiteral("also kept")});
    }
    auto select = db.prepare("SELECT a, b FROM t ORDER BY rowid");
    for (const auto &[a, b] : rows) {
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.columnText(0), a);
        EXPECT_EQ(select.columnText(1), b);
    }
    EXPECT_FALSE(select.step());
}

// The metadata database and the guide snapshots hold the user's own data: each file and its -wal and
// -shm companions are readable by their owner only, also when the process's file mode mask would
// allow more, and a file left readable by others is narrowed when it is opened.
TEST(SqliteLayer, DatabaseAndGuideFilesAreTheOwnersOnly)
{
    kestro::testing::TempDir dir;
    const mode_t mask = ::umask(022);
    const auto modeOf = [](const QString &file) -> int {
        struct stat status {};
        return ::stat(file.toUtf8().constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
    };
    const QString metadata = dir.file("kestro_player.sqlite");
    const QString guide = GuideSnapshotDatabase::path(dir.path(), QStringLiteral("http://guide.example/a.xml"));
    {
        SqliteMetadataBackend backend = SqliteMetadataBackend::openPath(metadata);
        // The rollback journal lives while a write is under way.
        backend.connection().exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO app_settings VALUES('k', 'v')"));
        EXPECT_EQ(modeOf(metadata), 0600);
        EXPECT_EQ(modeOf(metadata + QStringLiteral("-journal")), 0600);
        backend.connection().exec(QStringLiteral("COMMIT"));
        SqliteConnection snapshot = GuideSnapshotDatabase::open(guide);
        snapshot.exec(QStringLiteral("INSERT INTO programs VALUES('c', 1, 2, 't', NULL)"));
        for (const char *suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(guide + QLatin1String(suffix)), 0600) << suffix;
    }
    ASSERT_EQ(::chmod(metadata.toUtf8().constData(), 0644), 0);
    SqliteMetadataBackend::openPath(metadata);
    EXPECT_EQ(modeOf(metadata), 0600);
    ::umask(mask);
}
