/*
 * Drives LocalMetadataStore through its awaitable methods against real SQLite files in temporary
 * folders, and checks reply order, fixed error texts, closing, the end of the program and two
 * stores competing for one file. Where calls must overlap, track starts them and notes their end
 * in an Outcome while waitUntil waits; elsewhere await takes one call at a time. Some tests open a
 * second SqliteConnection on the same file to see what reached the disk, to break a table or to
 * hold the write lock.
 */
#include "core/database/local_metadata_store.h"
#include "core/database/metadata_database_worker.h"
#include "core/database/secret_reference_codec.h"
#include "core/database/sqlite_connection.h"
#include "core/database/sqlite_statement.h"
#include "core/database/sqlite_transaction.h"
#include "testing/sync_counting_vfs.h"
#include "testing/catalog_fixtures.h"

#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/fakes/fake_credential_store.h"
#include "testing/temp_dir.h"
#include "ports/errors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace kestro;
using namespace kestro::testing;

namespace {

// Runs the task without waiting and records how it ended, in completion order.
struct Outcome {
    // Set after error, so a test that sees done can read error; an empty error then means success.
    bool done = false;
    QString error;
};

// The result of the task is dropped. Outcome and order are used when the task ends, so they must
// outlive it. Just KestroError is recorded: any other exception stays in the returned task and
// done remains false.
template <typename T>
QCoro::Task<> track(QCoro::Task<T> task, Outcome &outcome, QStringList *order = nullptr, QString name = {})
{
    try {
        co_await std::move(task);
    } catch (const KestroError &e) {
        outcome.error = e.message();
    }
    outcome.done = true;
    if (order)
        order->append(name);
}

// Runs check as soon as the awaiting coroutine resumes, so it sees the state at the moment when
// the result arrives.
QCoro::Task<> checkAfter(QCoro::Task<void> task, std::function<void()> check)
{
    co_await std::move(task);
    check();
}

// Takes a task of any result type. An exception other than StateError escapes and fails the test,
// and the marker text makes a call that wrongly succeeded show up in the comparison.
QString errorOf(auto task)
{
    try {
        await(std::move(task));
    } catch (const StateError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

QStringList threadNames()
{
    QStringList names;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread that ended since the listing has no file to open any more and is skipped.
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

// The ids run from "0" to count - 1 and so are distinct; the second argument repeats after 50, so
// 120 gives "G20".
QList<Channel> manyChannels(int count)
{
    QList<Channel> channels;
    channels.reserve(count);
    for (int i = 0; i < count; ++i)
        channels.append(testChannel(QString::number(i), QStringLiteral("G%1").arg(i % 50), i));
    return channels;
}

// The warnings logged from any thread while the object lives.
class LoggedWarnings {
public:
    LoggedWarnings()
    {
        // Set before the handler is installed, and cleared after the old one is back, so the
        // handler finds an instance in between. The handler is a plain function without captures
        // and reaches the object through this static, which allows one instance at a time.
        current() = this;
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtWarningMsg || !current())
                return;
            // Warnings can come from the store's worker thread while the test reads the lines.
            std::lock_guard lock(current()->_mutex);
            current()->_lines.append(text);
        });
    }
    ~LoggedWarnings()
    {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    QStringList lines()
    {
        std::lock_guard lock(_mutex);
        return _lines;
    }

private:
    static LoggedWarnings *&current()
    {
        static LoggedWarnings *instance = nullptr;
        return instance;
    }
    QtMessageHandler _previous = nullptr;
    std::mutex _mutex;
    QStringList _lines;
};

} // namespace

TEST(LocalMetadataStore, AFailedOperationLogsItsCauseWithoutAddressesOrSecrets)
{
    TempDir dir;
    // Declared before the store and so destroyed after it: warnings from the store's own end are
    // still collected.
    LoggedWarnings warnings;
    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    // Two channels under one id: the caller still sees the fixed text, the log says why.
    QList<Channel> twice = manyChannels(3);
    // The ids are now "0", "1", "0", which breaks the unique pair of source and channel.
    twice[2].id = twice[0].id;
    EXPECT_EQ(errorOf(store->saveCachedChannels("p", twice)), "Database operation failed");
    await(store->close());
    const QString log = warnings.lines().join(u'\n');
    EXPECT_TRUE(log.contains("database operation saveCachedChannels failed:")) << qPrintable(log);
    EXPECT_TRUE(log.contains("UNIQUE constraint failed: cached_channels.source_profile_id, cached_channels.channel_id"))
        << qPrintable(log);

    // A cause that quotes an address or a secret is logged without them.
    const auto secrets = std::make_shared<SecretTable>(
        QList<SecretTable::Entry>{{QStringLiteral("p@ss w/rd%"), QString(32, u'a')}}, QHash<QString, QString>());
    // The text holds the listed secret twice, plain and percent-encoded, so a search for the plain
    // form alone would miss one. "user:pw" and "t0k" are not in the table; they have to go because
    // they are parts of an address.
    const QString text = redactedFailureText(
        std::make_exception_ptr(FormatError(QStringLiteral(
            "bad row http://user:pw@tv.example:8080/live/user/p%40ss%20w%2Frd%25/12.ts?token=t0k (p@ss w/rd%)"))),
        secrets.get());
    EXPECT_FALSE(text.contains("p@ss w/rd%")) << qPrintable(text);
    EXPECT_FALSE(text.contains("p%40ss")) << qPrintable(text);
    EXPECT_FALSE(text.contains("user:pw")) << qPrintable(text);
    EXPECT_FALSE(text.contains("t0k")) << qPrintable(text);
    // The harmless start of the cause must survive, or the log line would explain nothing.
    EXPECT_TRUE(text.startsWith("bad row ")) << qPrintable(text);
}

TEST(LocalMetadataStore, RepliesCompleteInRequestOrderBehindALongSave)
{
    TempDir dir;
    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    QStringList order;
    Outcome save, write, read, failing, after;
    // All five requests are made before any is waited for. The long save goes first, so that the
    // short ones behind it would overtake it if they could.
    auto t1 = track(store->saveCachedChannels("p", manyChannels(20000)), save, &order, "save");
    auto t2 = track(store->writeAppSetting("k", "v"), write, &order, "write");
    QList<Channel> twice = manyChannels(3);
    // A failing request in the middle must keep its place and not disturb those behind it.
    twice[2].id = twice[0].id;
    auto t3 = track(store->saveCachedChannels("q", twice), failing, &order, "failing");
    auto t4 = track(store->readAppSetting("k"), read, &order, "read");
    auto t5 = track(store->loadCachedChannels("p"), after, &order, "load");
    // Waiting for the last one is enough: if it finished early, the list compared below would be
    // too short or in another order.
    ASSERT_TRUE(waitUntil([&] { return after.done; }));
    EXPECT_EQ(order, QStringList({"save", "write", "failing", "read", "load"}));
    EXPECT_EQ(failing.error, "Database operation failed");
    EXPECT_TRUE(read.error.isEmpty());
    EXPECT_EQ(await(store->readAppSetting("k")), QStringLiteral("v"));
    EXPECT_EQ(await(store->loadCachedChannels("p")).size(), 20000);
    // The snapshot's item count must agree with the rows of the same save.
    EXPECT_EQ(await(store->loadCatalogCacheSnapshot("p", "live_tv")).itemCount, 20000);
    await(store->close());
}

TEST(LocalMetadataStore, RunsOnItsOwnNamedThreadAndPassesEveryOperationThrough)
{
    TempDir dir;
    FakeClock clock;
    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite"), clock));
    // The worker thread carries its name into the process's thread list (cut to 15 bytes there).
    EXPECT_TRUE(threadNames().contains("metadata-databa")) << threadNames().join(',').toStdString();
    EXPECT_FALSE(await(store->isOnboardingComplete()));
    await(store->setOnboardingComplete());
    EXPECT_TRUE(await(store->isOnboardingComplete()));
    await(store->saveProfile({"p", "P", "http://x"}));
    // The profile was saved without a password, so "pw" can only come from the secrets passed in
    // here.
    const auto profiles = await(store->loadProfiles({{"p", SourceProfileSecret{"u", "pw", std::nullopt}}}));
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].password, QStringLiteral("pw"));
    await(store->saveCachedMedia("p", MediaItemType::series, {testMedia("s", MediaItemType::series)}));
    EXPECT_EQ(await(store->loadCachedMedia("p", MediaItemType::series)).size(), 1);
    await(store->setFavoriteMediaItem("s", true, testMedia("s", MediaItemType::series)));
    EXPECT_EQ(await(store->loadFavoriteMediaIds()), QSet<QString>({"s"}));
    EXPECT_EQ(await(store->loadFavoriteMediaItems()).size(), 1);
    await(store->setFavoriteChannel("c", true, testChannel("c")));
    EXPECT_EQ(await(store->loadFavoriteChannels()).size(), 1);
    await(store->saveRecentChannel(testChannel("c")));
    EXPECT_EQ(await(store->loadRecentChannels()).size(), 1);
    await(store->saveRecentMediaItem(testMedia("m")));
    await(store->clearRecentMediaItems(QStringLiteral("series")));
    // Clearing "series" must leave the item saved before it.
    EXPECT_EQ(await(store->loadRecentMediaItems()).size(), 1);
    await(store->savePlaybackProgress({"episode_s_1", 10, 20, clock.nowMicros(), false}));
    // The row "episode_s_1" is found by the series id "s".
    EXPECT_EQ(await(store->loadLatestEpisodeProgress("s"))->positionMs, 10);
    // The unknown id "zz" is left out of the result and is no error.
    EXPECT_EQ(await(store->loadPlaybackProgressBatch({"episode_s_1", "zz"})).size(), 1);
    await(store->clearPlaybackProgress("episode_s_1"));
    EXPECT_EQ(await(store->loadPlaybackProgress("episode_s_1")), std::nullopt);
    await(store->deleteProfile("p"));
    EXPECT_TRUE(await(store->loadProfiles()).isEmpty());
    await(store->close());
}

TEST(LocalMetadataStore, CloseIsMemoisedAndLaterRequestsNeverReachTheWorker)
{
    TempDir dir;
    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    int closing = 0;
    store->onClose = [&] { ++closing; };
    Outcome first, second, pendingWrite;
    // Asked for before the close, so it must still be carried out.
    auto w = track(store->writeAppSetting("k", "before close"), pendingWrite);
    auto c1 = track(store->close(), first);
    auto c2 = track(store->close(), second);
    // Closed counts from the call on, before the close has finished; the write below is therefore
    // refused at once with its own text.
    EXPECT_TRUE(store->isClosed());
    EXPECT_EQ(errorOf(store->writeAppSetting("k", "after close")), "Database is closed");
    ASSERT_TRUE(waitUntil([&] { return first.done && second.done; }));
    // Two overlapping closes run the callback once, and the later third one does not run it again.
    EXPECT_EQ(closing, 1);
    EXPECT_TRUE(pendingWrite.done);
    EXPECT_TRUE(pendingWrite.error.isEmpty());
    await(store->close());
    EXPECT_EQ(closing, 1);

    // A fresh store on the same file shows that the earlier write reached the disk and the refused
    // one did not replace it.
    auto reopened = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    EXPECT_EQ(await(reopened->readAppSetting("k")), QStringLiteral("before close"));
}

// The end of the program: the event loop is gone, and the writes given to the store must be whole on
// disk before the process may end, whether or not the store was closed first.
TEST(LocalMetadataStore, FinishingWithoutTheEventLoopLeavesEveryWriteItWasGivenOnDisk)
{
    for (const bool closedFirst : {true, false}) {
        SCOPED_TRACE(closedFirst ? "closed first" : "not closed");
        TempDir dir;
        const QString path = dir.file("m.sqlite");
        auto store = await(LocalMetadataStore::openWorker(path, std::make_shared<FakeCredentialStore>()));
        // The store has learnt the playlists' secrets once: later catalogue saves go straight to the worker.
        await(store->saveCachedChannels("p", manyChannels(1)));
        Outcome save, write, closing;
        auto t1 = track(store->saveCachedChannels("p", manyChannels(20000)), save);
        auto t2 = track(store->writeAppSetting("k", "last"), write);
        // Optional because one of the two rounds has no close; declared out here so that the task
        // outlives the if.
        std::optional<QCoro::Task<>> t3;
        if (closedFirst)
            t3.emplace(track(store->close(), closing));
        // Ends a store that was not closed first as well, so isClosed must hold in both rounds.
        store->finishNow(std::chrono::seconds(30));
        EXPECT_TRUE(store->isClosed());

        // Read as the next start would, with no event processed in between and no journal to roll back.
        EXPECT_FALSE(QFile::exists(path + "-journal"));
        // A separate read-only connection sees only what was committed to the file.
        auto connection = SqliteConnection::open(path, SQLITE_OPEN_READONLY);
        auto setting = connection.prepare("SELECT value FROM app_settings WHERE key = 'k'");
        ASSERT_TRUE(setting.step());
        EXPECT_EQ(setting.columnText(0), QStringLiteral("last"));
        auto channels = connection.prepare("SELECT COUNT(*) FROM cached_channels");
        ASSERT_TRUE(channels.step());
        // 20000 and not 20001: channel "0" of the first save is among those of the second.
        EXPECT_EQ(channels.columnText(0), QStringLiteral("20000"));
        // The replies still come once the loop runs again; nothing is left waiting.
        EXPECT_TRUE(waitUntil([&] { return save.done && write.done && (!closedFirst || closing.done); }));
        EXPECT_TRUE(save.error.isEmpty());
    }
}

TEST(LocalMetadataStore, FailedOpenAndStoppedWorkerGiveTheirFixedTexts)
{
    TempDir dir;
    // SQLite creates a missing file but not its folder, so the open fails. The garbage file below
    // exists but is no database, and must give the same text.
    EXPECT_EQ(errorOf(LocalMetadataStore::openWorker(dir.file("missing/folder/m.sqlite"))),
              "Database worker could not start");
    dir.write("garbage.sqlite", QByteArray(4096, 'x'));
    EXPECT_EQ(errorOf(LocalMetadataStore::openWorker(dir.file("garbage.sqlite"))), "Database worker could not start");

    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    store->abortWorkerForTesting();
    Outcome a, b, c;
    // These three are accepted after the worker was stopped, and each must end with the "stopped"
    // text instead of waiting for a reply that cannot come. From then on the store counts as
    // closed and refuses requests with the other text.
    auto ta = track(store->readAppSetting("a"), a);
    auto tb = track(store->loadCachedChannels("p"), b);
    auto tc = track(store->writeAppSetting("c", "1"), c);
    ASSERT_TRUE(waitUntil([&] { return a.done && b.done && c.done; }));
    EXPECT_EQ(a.error, "Database worker stopped");
    EXPECT_EQ(b.error, "Database worker stopped");
    EXPECT_EQ(c.error, "Database worker stopped");
    EXPECT_TRUE(store->isClosed());
    EXPECT_EQ(errorOf(store->readAppSetting("a")), "Database is closed");
    await(store->close()); // completes at once
}

TEST(LocalMetadataStore, FavouritesChangedRunsOnlyAfterASuccessfulChange)
{
    TempDir dir;
    auto store = await(LocalMetadataStore::openWorker(dir.file("m.sqlite")));
    int changes = 0;
    bool changedBeforeResult = false;
    store->onFavoritesChanged = [&] { ++changes; };
    await(store->setFavoriteChannel("c", true, testChannel("c")));
    EXPECT_EQ(changes, 1);
    // The check runs when the caller resumes and finds 2 only if the callback came before the
    // result.
    auto t = checkAfter(store->setFavoriteMediaItem("m", true, testMedia("m")), [&] { changedBeforeResult = changes == 2; });
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_TRUE(changedBeforeResult);
    await(store->clearFavoriteChannels());
    await(store->clearFavoriteMedia());
    // Each of the two clears reports one change, which takes the count from 2 to 4.
    EXPECT_EQ(changes, 4);

    // A favourite change that fails (the table is gone) does not report a change.
    {
        // Dropped through another connection, which the block closes before the store is used
        // again.
        auto other = SqliteConnection::open(dir.file("m.sqlite"));
        other.exec("DROP TABLE favorite_channels");
    }
    EXPECT_EQ(errorOf(store->setFavoriteChannel("c", true, testChannel("c"))), "Database operation failed");
    EXPECT_EQ(changes, 4);
    await(store->close());
}

TEST(LocalMetadataStore, SecondConnectionWritesWhileTheFirstHoldsALongCatalogueTransaction)
{
    TempDir dir;
    const QString path = dir.file("m.sqlite");
    // Declared before the stores, so that it is there when they open their connections.
    SyncCountingVfs disk; // below every connection of the test: it sees who finds the write lock taken
    auto main = await(LocalMetadataStore::openWorker(path));
    auto floating = await(LocalMetadataStore::openWorker(path));

    // Another connection holds the write lock, as a long catalogue save does, until both stores have
    // tried to write and found it taken.
    std::atomic<bool> locked{false};
    std::thread holder([&] {
        auto db = SqliteConnection::open(path);
        // Immediate takes the write lock at the start of the transaction, not at the first write.
        SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
        db.exec("INSERT INTO app_settings VALUES ('holder', '1')");
        // Set once the lock is held; the main thread waits for it, so neither store can write
        // first.
        locked = true;
        const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The lock is kept until two writers have been turned away. The limit of 20 seconds ends
        // the wait if that does not happen, and the count checked after the join then fails.
        while (disk.writersTurnedAway() < 2 && std::chrono::steady_clock::now() < hang)
            std::this_thread::yield();
        transaction.commit();
    });
    while (!locked)
        std::this_thread::yield();
    Outcome save, write;
    auto t1 = track(main->saveCachedChannels("p", manyChannels(5000)), save);
    auto t2 = track(floating->savePlaybackProgress({"m", 1, 2, 3, false}), write);
    ASSERT_TRUE(waitUntil([&] { return save.done && write.done; }));
    holder.join();
    EXPECT_GE(disk.writersTurnedAway(), 2) << "both stores waited for the lock";
    EXPECT_TRUE(save.error.isEmpty()) << save.error.toStdString();
    EXPECT_TRUE(write.error.isEmpty()) << write.error.toStdString();
    // Each store reads what the other one wrote, so the rows are shared through the file and not
    // just held by their writer.
    EXPECT_EQ(await(floating->loadCachedChannels("p")).size(), 5000);
    EXPECT_TRUE(await(main->loadPlaybackProgress("m")).has_value());
    EXPECT_EQ(await(main->readAppSetting("holder")), QStringLiteral("1"));
    // Closed before the layer below them goes.
    await(main->close());
    await(floating->close());
}
