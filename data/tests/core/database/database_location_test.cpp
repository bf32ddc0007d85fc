/*
 * Checks how the database path below a documents folder is prepared: what a first start creates,
 * when a legacy file is moved into "Kestro Player", and how the lock file keeps callers apart.
 * writeLegacyDatabase supplies the WAL databases, and the outcome is judged by the files left
 * behind, the moved flag and rowCount. The last two tests hold the lock from outside and race two
 * forked processes.
 */
#include "core/database/database_location.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_statement.h"
#include "core/database/sqlite_transaction.h"

#include "ports/errors.h"
#include "testing/await.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

// A legacy database in WAL mode whose last rows are still only in the -wal file.
void writeLegacyDatabase(const QString &path, int rows, SqliteConnection *keepOpen = nullptr)
{
    auto db = SqliteConnection::open(path);
    // With automatic checkpoints off, the rows stay in the log while a connection is open. Closing
    // the last connection still folds the log into the main file, so a test that needs a -wal file
    // must pass keepOpen.
    db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
            "CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    {
        // The block ends the statement and the transaction before db is moved away below.
        SqliteTransaction transaction(db);
        auto insert = db.prepare("INSERT INTO app_settings VALUES (?, 'v')");
        for (int i = 0; i < rows; ++i) {
            insert.bind(1, QString::number(i));
            insert.execute();
        }
        transaction.commit();
    }
    if (keepOpen)
        *keepOpen = std::move(db);
}

std::int64_t rowCount(const QString &path)
{
    // Read-only without the create flag, so a missing database fails to open instead of being made
    // here.
    auto db = SqliteConnection::open(path, SQLITE_OPEN_READONLY);
    auto query = db.prepare("SELECT count(*) FROM app_settings");
    query.step();
    return query.columnInt64(0);
}

} // namespace

TEST(DatabaseLocation, FirstRunCreatesTheFolderAndTheLockOnly)
{
    TempDir documents;
    const QString path = await(windowsDatabasePath(documents.path()));
    EXPECT_EQ(path, documents.file("Kestro Player/kestro_player.sqlite"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(documents.file("Kestro Player/.migration.lock")));
    // The lock file is kept and never written.
    EXPECT_EQ(QFileInfo(documents.file("Kestro Player/.migration.lock")).size(), 0);
    // The second call finds the folder and the lock file already there and must give the same
    // path.
    EXPECT_EQ(await(windowsDatabasePath(documents.path())), path);
}

TEST(DatabaseLocation, MovesTheLegacyDatabaseOnceWithItsLogContent)
{
    TempDir documents;
    SqliteConnection stillOpen; // keeps the -wal file in place, as a crashed older build would
    writeLegacyDatabase(documents.file("kestro_player.sqlite"), 50, &stillOpen);
    ASSERT_TRUE(QFile::exists(documents.file("kestro_player.sqlite-wal")));

    bool moved = false;
    const QString path = prepareDatabaseLocation(documents.path(), &moved);
    // Closed only after the move, because closing the last connection earlier would have emptied
    // and removed the -wal file.
    stillOpen.close();
    EXPECT_TRUE(moved);
    // The table and its 50 rows were in the log alone, so this count fails if the main file is
    // taken without it.
    EXPECT_EQ(rowCount(path), 50);
    EXPECT_FALSE(QFile::exists(documents.file("kestro_player.sqlite")));
    EXPECT_FALSE(QFile::exists(documents.file("kestro_player.sqlite-wal")));
    // The old files are set aside under "legacy", not deleted.
    EXPECT_TRUE(QFile::exists(documents.file("Kestro Player/legacy/kestro_player.sqlite")));
    EXPECT_TRUE(QFile::exists(documents.file("Kestro Player/legacy/kestro_player.sqlite-wal")));
    EXPECT_TRUE(QDir(documents.file("Kestro Player")).entryList({"*.migrating-*"}).isEmpty());

    // moved still holds true from the first call, so the check below also shows that the flag is
    // written when nothing moves.
    prepareDatabaseLocation(documents.path(), &moved);
    EXPECT_FALSE(moved);
}

TEST(DatabaseLocation, ExistingDatabaseWinsOverALegacyFile)
{
    TempDir documents;
    writeLegacyDatabase(documents.file("kestro_player.sqlite"), 3);
    QDir().mkpath(documents.file("Kestro Player"));
    // The differing counts, 3 and 7, tell which file is read afterwards.
    writeLegacyDatabase(documents.file("Kestro Player/kestro_player.sqlite"), 7);
    bool moved = true;
    const QString path = prepareDatabaseLocation(documents.path(), &moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(rowCount(path), 7);
    EXPECT_EQ(rowCount(documents.file("kestro_player.sqlite")), 3);
}

TEST(DatabaseLocation, LegacyFileThatIsNotADatabaseFailsAndCreatesNothing)
{
    TempDir documents;
    documents.write("kestro_player.sqlite", QByteArray(8192, 'z'));
    EXPECT_THROW(await(windowsDatabasePath(documents.path())), KestroError);
    // A failed attempt leaves neither a database nor a half-made copy, and the legacy file stays
    // where it was.
    EXPECT_FALSE(QFile::exists(documents.file("Kestro Player/kestro_player.sqlite")));
    EXPECT_TRUE(QDir(documents.file("Kestro Player")).entryList({"*.migrating-*"}).isEmpty());
    EXPECT_TRUE(QFile::exists(documents.file("kestro_player.sqlite")));
    // The lock was released: another attempt runs (and fails the same way) instead of hanging.
    EXPECT_THROW(prepareDatabaseLocation(documents.path()), KestroError);
}

TEST(DatabaseLocation, WaitsForTheLockHolder)
{
    TempDir documents;
    writeLegacyDatabase(documents.file("kestro_player.sqlite"), 5);
    QDir().mkpath(documents.file("Kestro Player"));
    const QByteArray lockPath = documents.file("Kestro Player/.migration.lock").toUtf8();
    const int fd = ::open(lockPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // An flock belongs to the open file description, so this one also blocks another open of the
    // file in the same process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    bool finished = false;
    // The folder and the flag are parameters, not captures: parameters live in the coroutine
    // frame, while captures would go with the temporary lambda at the end of this statement.
    auto task = [](QString folder, bool &done) -> QCoro::Task<> {
        co_await windowsDatabasePath(folder);
        done = true;
    }(documents.path(), finished);
    // The whole 200 ms must pass with the task unfinished. The unlock below runs on this same
    // thread, so a wait for the lock that blocked the caller would never end.
    EXPECT_FALSE(waitUntil([&] { return finished; }, std::chrono::milliseconds(200)));
    EXPECT_FALSE(QFile::exists(documents.file("Kestro Player/kestro_player.sqlite")));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(rowCount(documents.file("Kestro Player/kestro_player.sqlite")), 5);
}

TEST(DatabaseLocation, TwoRacingProcessesCopyExactlyOnce)
{
    TempDir documents;
    writeLegacyDatabase(documents.file("kestro_player.sqlite"), 2000);
    int copies = 0;
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            // Put the legacy file back for another race.
            QFile::remove(documents.file("Kestro Player/kestro_player.sqlite"));
            // The main file alone is enough: its writer was closed, so no rows are left in a log.
            QFile::rename(documents.file("Kestro Player/legacy/kestro_player.sqlite"),
                          documents.file("kestro_player.sqlite"));
        }
        const QString folder = documents.path();
        pid_t children[2];
        // Both children are started before either is waited for, so that their runs can overlap.
        for (pid_t &child : children) {
            child = ::fork();
            if (child == 0) {
                // Child: only plain file and SQLite work, then leave without running any destructor.
                int code = 2;
                // The exit code is the child's report: 1 when it moved the database, 0 when it
                // found nothing to move, 2 when it threw.
                try {
                    bool moved = false;
                    prepareDatabaseLocation(folder, &moved);
                    code = moved ? 1 : 0;
                } catch (...) {
                }
                ::_exit(code);
            }
        }
        int roundCopies = 0;
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            // Checked before the sum, where a 2 would count as two copies.
            ASSERT_NE(WEXITSTATUS(status), 2);
            roundCopies += WEXITSTATUS(status);
        }
        // One child must report 1 and the other 0; a sum of 2 means that both copied, 0 that
        // neither did.
        EXPECT_EQ(roundCopies, 1) << "round " << round;
        copies += roundCopies;
        EXPECT_EQ(rowCount(documents.file("Kestro Player/kestro_player.sqlite")), 2000);
    }
    EXPECT_EQ(copies, 3);
}
