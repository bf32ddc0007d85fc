// The store on a disk that fails it: a damaged or foreign file at the database's place, a read-only
// folder, a full disk. Each failure keeps its cause (StorageError), so the user is told what happened,
// and nothing stored is lost.
#include "core/database/database_location.h"
#include "core/database/local_metadata_store.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_error.h"
#include "core/database/sqlite_statement.h"
#include "core/database/sqlite_transaction.h"
#include "ports/errors.h"

#include "testing/await.h"
#include "testing/catalog_fixtures.h"
#include "testing/random_bytes.h"
#include "testing/small_disk.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

const QString kDatabase = QStringLiteral("Kestro Player/kestro_player.sqlite");

QList<Channel> channels(int count, const QString &prefix = QStringLiteral("c"))
{
    QList<Channel> list;
    for (int i = 0; i < count; ++i)
        list.append(testChannel(prefix + QString::number(i)));
    return list;
}

// A database of this program with a few rows, made through the store.
void writeOwnDatabase(const QString &path, int rows)
{
    auto store = await(LocalMetadataStore::openWorker(path));
    await(store->writeAppSetting(QStringLiteral("k"), QStringLiteral("v")));
    await(store->saveCachedChannels(QStringLiteral("p"), channels(rows)));
    await(store->close());
}

// A database of another program.
void writeForeignDatabase(const QString &path)
{
    auto db = SqliteConnection::open(path);
    db.exec(QStringLiteral("CREATE TABLE accounts (id INTEGER PRIMARY KEY, owner TEXT)"));
    db.exec(QStringLiteral("INSERT INTO accounts (owner) VALUES ('someone else')"));
}

std::optional<StorageProblem> problemOf(auto task)
{
    try {
        await(std::move(task));
    } catch (const StorageError &e) {
        return e.problem();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "not a StorageError: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

QStringList setAsideFiles(const TempDir &documents)
{
    return QDir(documents.file(QStringLiteral("Kestro Player")))
        .entryList({QStringLiteral("kestro_player.sqlite.*")}, QDir::Files, QDir::Name);
}

} // namespace

// A file SQLite cannot read, or one that holds another program's tables, is renamed beside the
// database's place byte for byte (never deleted, never written), a new database starts there, and
// the next start finds nothing to set aside.
TEST(DatabaseSetAside, DamagedAndForeignFilesAreKeptAsideAndANewDatabaseStarts)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        SetAsideDatabase::Reason reason;
    };
    const Case cases[] = {
        {"garbage", [](const QString &path) { QFile f(path); f.open(QIODevice::WriteOnly); f.write(randomBytes(65536)); },
         SetAsideDatabase::Reason::Damaged},
        {"a database header over garbage",
         [](const QString &path) {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray("SQLite format 3", 16) + randomBytes(8192));
         },
         SetAsideDatabase::Reason::Damaged},
        {"cut short",
         [](const QString &path) {
             writeOwnDatabase(path, 2000);
             QFile f(path);
             f.resize(f.size() / 2);
         },
         SetAsideDatabase::Reason::Damaged},
        {"another program's database", [](const QString &path) { writeForeignDatabase(path); },
         SetAsideDatabase::Reason::Foreign},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir documents;
        QDir().mkpath(documents.file(QStringLiteral("Kestro Player")));
        const QString database = documents.file(kDatabase);
        c.make(database);
        const QByteArray original = documents.read(kDatabase);
        // A journal that is not hot (it starts with a zero byte), left by the old file's last writer.
        const QByteArray journal(512, '\0');
        documents.write(kDatabase + QStringLiteral("-journal"), journal);

        std::optional<SetAsideDatabase> setAside;
        EXPECT_EQ(prepareDatabaseLocation(documents.path(), nullptr, &setAside), database);
        ASSERT_TRUE(setAside.has_value());
        EXPECT_EQ(setAside->reason, c.reason);
        EXPECT_FALSE(QFile::exists(database));
        EXPECT_FALSE(QFile::exists(database + QStringLiteral("-journal"))) << "a stale journal would play into the new file";
        QFile kept(setAside->keptAs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << setAside->keptAs.toStdString();
        EXPECT_EQ(kept.readAll(), original);
        QFile keptJournal(setAside->keptAs + QStringLiteral("-journal"));
        ASSERT_TRUE(keptJournal.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptJournal.readAll(), journal);

        // The new database works, and the next start leaves it be.
        auto store = await(LocalMetadataStore::openWorker(database));
        await(store->writeAppSetting(QStringLiteral("after"), QStringLiteral("fresh")));
        await(store->close());
        prepareDatabaseLocation(documents.path(), nullptr, &setAside);
        EXPECT_FALSE(setAside.has_value());
        EXPECT_EQ(setAsideFiles(documents).size(), 2); // the file and its journal, once
    }
}

// Files that are this program's own stay where they are: an empty file, a database with data, one
// of an older layout that still has the obsolete table, one a newer version wrote.
TEST(DatabaseSetAside, OwnFilesAreNeverSetAside)
{
    TempDir documents;
    QDir().mkpath(documents.file(QStringLiteral("Kestro Player")));
    const QString database = documents.file(kDatabase);
    std::optional<SetAsideDatabase> setAside;

    documents.write(kDatabase, QByteArray());
    prepareDatabaseLocation(documents.path(), nullptr, &setAside);
    EXPECT_FALSE(setAside.has_value());

    QFile::remove(database);
    {
        auto db = SqliteConnection::open(database);
        db.exec(QStringLiteral("CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                               "CREATE TABLE recent_searches (query TEXT)"));
    }
    prepareDatabaseLocation(documents.path(), nullptr, &setAside);
    EXPECT_FALSE(setAside.has_value());

    QFile::remove(database);
    writeOwnDatabase(database, 50);
    const QByteArray before = documents.read(kDatabase);
    prepareDatabaseLocation(documents.path(), nullptr, &setAside);
    EXPECT_FALSE(setAside.has_value());
    EXPECT_EQ(documents.read(kDatabase), before);
    EXPECT_TRUE(setAsideFiles(documents).isEmpty());

    // A newer version: a schema version of its own, a table and columns this one does not know.
    {
        auto db = SqliteConnection::open(database);
        db.exec(QStringLiteral("PRAGMA user_version = 9;"
                               "CREATE TABLE watch_parties (id INTEGER PRIMARY KEY, host TEXT);"
                               "ALTER TABLE cached_channels ADD COLUMN audio_track TEXT NOT NULL DEFAULT 'auto';"
                               "ALTER TABLE app_settings ADD COLUMN scope INTEGER NOT NULL DEFAULT 0"));
    }
    prepareDatabaseLocation(documents.path(), nullptr, &setAside);
    EXPECT_FALSE(setAside.has_value());
    EXPECT_TRUE(setAsideFiles(documents).isEmpty());
    auto store = await(LocalMetadataStore::openWorker(database));
    EXPECT_EQ(await(store->loadCachedChannels(QStringLiteral("p"))).size(), 50);
    EXPECT_EQ(await(store->readAppSetting(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
    await(store->saveCachedChannels(QStringLiteral("p"), channels(7)));
    await(store->writeAppSetting(QStringLiteral("k"), QStringLiteral("w")));
    EXPECT_EQ(await(store->loadCachedChannels(QStringLiteral("p"))).size(), 7);
    await(store->close());
}

// A folder that cannot be written: a database in it still opens for reading and each save says why it
// failed; with no database yet, the open fails saying so (not only in the log). A read-only mount where one can be made, else (not as root) a
// folder without write permission.
TEST(StoreDiskFailures, AReadOnlyFolderIsReportedAsSuch)
{
    TempDir home;
    const QString documents = home.file(QStringLiteral("Documents"));
    SmallDisk disk(documents, 4 << 20);
    if (!disk.mounted() && ::geteuid() == 0)
        GTEST_SKIP() << "needs a read-only mount (" << disk.error().toStdString()
                     << ") or a user that file permissions stop";
    QDir().mkpath(documents);
    writeOwnDatabase(prepareDatabaseLocation(documents), 10);
    const QString empty = documents + QStringLiteral("/empty");
    QDir().mkpath(empty);
    if (disk.mounted()) {
        ASSERT_TRUE(disk.makeReadOnly()) << disk.error().toStdString();
    } else {
        for (const char *file : {"/Kestro Player/.migration.lock", "/Kestro Player/kestro_player.sqlite"})
            ::chmod(QFile::encodeName(documents + QLatin1String(file)).constData(), 0400);
        ::chmod(QFile::encodeName(documents + QStringLiteral("/Kestro Player")).constData(), 0500);
        ::chmod(QFile::encodeName(empty).constData(), 0500);
    }

    // The folder holds a database: what is stored reads, and a save says the folder cannot be written.
    {
        auto store = await(LocalMetadataStore::openIn(documents, nullptr));
        EXPECT_TRUE(store->takeReadOnlyNotice());
        EXPECT_FALSE(store->takeReadOnlyNotice()) << "told once";
        EXPECT_EQ(await(store->loadCachedChannels(QStringLiteral("p"))).size(), 10);
        EXPECT_EQ(await(store->readAppSetting(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
        EXPECT_EQ(problemOf(store->writeAppSetting(QStringLiteral("k"), QStringLiteral("w"))), StorageProblem::ReadOnly);
        EXPECT_EQ(await(store->readAppSetting(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
        await(store->close());
    }
    // The folder does not exist yet: it cannot be made.
    EXPECT_EQ(problemOf(LocalMetadataStore::openIn(empty, nullptr)), StorageProblem::ReadOnly);

    if (!disk.mounted()) {
        ::chmod(QFile::encodeName(documents + QStringLiteral("/Kestro Player")).constData(), 0700);
        ::chmod(QFile::encodeName(empty).constData(), 0700);
    }

}

// On a full disk the stored data still reads; a save that needs space fails saying the disk is full
// and the catalogue before it is whole; with space again, saving works.
TEST(StoreDiskFailures, AFullDiskKeepsWhatIsStoredAndSaysSoWhenASaveFails)
{
    TempDir home;
    const QString documents = home.file(QStringLiteral("Documents"));
    SmallDisk disk(documents, 8 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "needs a small file system of its own: " << disk.error().toStdString();
    const QString database = prepareDatabaseLocation(documents);
    writeOwnDatabase(database, 2000);
    ASSERT_TRUE(disk.fill()) << disk.error().toStdString();

    auto store = await(LocalMetadataStore::openIn(documents, nullptr));
    EXPECT_EQ(await(store->loadCachedChannels(QStringLiteral("p"))).size(), 2000);
    EXPECT_EQ(await(store->readAppSetting(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
    EXPECT_EQ(problemOf(store->saveCachedChannels(QStringLiteral("p"), channels(5000, QStringLiteral("new")))),
              StorageProblem::DiskFull);
    const QList<Channel> kept = await(store->loadCachedChannels(QStringLiteral("p")));
    ASSERT_EQ(kept.size(), 2000);
    EXPECT_TRUE(kept.front().id.startsWith(u'c'));
    EXPECT_EQ(await(store->loadCatalogCacheSnapshot(QStringLiteral("p"), QStringLiteral("live_tv"))).itemCount, 2000);

    QFile::remove(documents + QStringLiteral("/.filler"));
    await(store->saveCachedChannels(QStringLiteral("p"), channels(5000, QStringLiteral("new"))));
    EXPECT_EQ(await(store->loadCachedChannels(QStringLiteral("p"))).size(), 5000);
    await(store->close());
}
