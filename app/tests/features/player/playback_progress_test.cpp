#include "controller_fixture.h"

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

using PlaybackProgressTest = ControllerFixture;

} // namespace

TEST_F(PlaybackProgressTest, PositionReportsSaveFromFiveSecondsOnAndThenEveryTenSeconds)
{
    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    engine->reportPosition(3s);
    EXPECT_FALSE(saved(QStringLiteral("m1"))); // below 5 s nothing is written
    engine->reportPosition(6s);
    ASSERT_TRUE(waitUntil([&] { return controller->progressRevision()->value() == 1; }));
    EXPECT_EQ(saved(QStringLiteral("m1"))->positionMs, 6000);

    // The last save was at clock 0, so the 15 s report arrives 9 s later and writes nothing. One
    // more second makes 10 s, and the 16 s report is saved. Had 15 s been written, revision 2
    // would carry 15000 instead of 16000.
    clock.advanceSeconds(9);
    engine->reportPosition(15s);
    clock.advanceSeconds(1);
    engine->reportPosition(16s);
    ASSERT_TRUE(waitUntil([&] { return controller->progressRevision()->value() == 2; }));
    const auto record = saved(QStringLiteral("m1"));
    EXPECT_EQ(record->positionMs, 16000);
    EXPECT_EQ(record->durationMs, 600000);
    EXPECT_FALSE(record->isCompleted);
}

TEST_F(PlaybackProgressTest, NearTheEndATitleIsSavedAsCompleted)
{
    struct Case {
        std::chrono::milliseconds duration;
        std::chrono::milliseconds position;
        bool completed;
    };
    // At 9500 of 10000 s there are still 500 s left, so the 95 % share alone completes the title;
    // 9499 s is one second short of it.
    const Case cases[] = {
        {120s, 1s, true},                         // 120 s or less: completed at any position
        {6000s, 98min + 30s, true},               // 90 s remain
        {10000s, 9500s, true},                    // 95 %
        {10000s, 9499s, false},
        {10000s, 5000s, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        // A new id for every case keeps a record of an earlier case from answering for this one.
        const QString id = QStringLiteral("t%1").arg(n++);
        playMovie(id);
        engine->reportDuration(c.duration);
        engine->reportPosition(c.position);
        // An explicit save skips the 5 s threshold of the periodic ones: the first case is stored
        // at 1 s.
        await(controller->saveProgressNow());
        const auto record = saved(id);
        ASSERT_TRUE(record) << c.position.count();
        EXPECT_EQ(record->isCompleted, c.completed) << c.position.count();
    }
}

TEST_F(PlaybackProgressTest, PausingSavesAtOnceAndShortPositionsAreNotResumed)
{
    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    engine->reportPlaying(true);
    engine->reportPosition(3s);
    // 3 s is below the periodic threshold, so this record can come from the pause alone. It is
    // already readable when the awaited toggle returns.
    await(controller->togglePlayPause());
    EXPECT_EQ(engine->calls.last(), QStringLiteral("pause"));
    EXPECT_EQ(saved(QStringLiteral("m1"))->positionMs, 3000);

    playMovie(QStringLiteral("m1"));
    await(controller->lookupSavedProgress(QStringLiteral("m1"))); // lets the resume lookup answer first
    // The seek of a resume waits for a duration, so this report is the moment at which a wrong
    // resume would show.
    engine->reportDuration(600s);
    EXPECT_TRUE(engine->callsStartingWith(QStringLiteral("seek")).isEmpty());
}

TEST_F(PlaybackProgressTest, ResumesFromFifteenSecondsOnUnlessCompleted)
{
    // 15000 ms is the lowest position that resumes. The second record lies far beyond it, so its
    // completed flag is what holds the seek back.
    await(store->savePlaybackProgress({QStringLiteral("a"), 15000, 600000, 0, false}));
    await(store->savePlaybackProgress({QStringLiteral("b"), 300000, 600000, 0, true}));

    playMovie(QStringLiteral("a"));
    engine->reportDuration(600s);
    ASSERT_TRUE(waitUntil([&] { return !engine->callsStartingWith(QStringLiteral("seek")).isEmpty(); }));
    EXPECT_EQ(engine->callsStartingWith(QStringLiteral("seek")), QStringList{QStringLiteral("seek 15.0000")});

    // Drops the seek of the first title, which would otherwise be counted against the second.
    engine->calls.clear();
    playMovie(QStringLiteral("b"));
    await(controller->lookupSavedProgress(QStringLiteral("b")));
    engine->reportDuration(601s);
    EXPECT_TRUE(engine->callsStartingWith(QStringLiteral("seek")).isEmpty());
}

TEST_F(PlaybackProgressTest, ALateLookupAnswerSeeksNothing)
{
    await(store->savePlaybackProgress({QStringLiteral("a"), 60000, 600000, 0, false}));
    engine->reportDuration(600s); // a duration is known before the answer comes
    playMovie(QStringLiteral("a"));
    playMovie(QStringLiteral("b"));
    engine->reportDuration(300s);
    // Title a was replaced by b while its lookup was still open. Its 60 s would fit into b's 300
    // s, so the length of b would not stop a stale seek.
    await(controller->lookupSavedProgress(QStringLiteral("a")));
    EXPECT_TRUE(engine->callsStartingWith(QStringLiteral("seek")).isEmpty());
}

TEST_F(PlaybackProgressTest, LiveChannelsAreNeverSaved)
{
    playLive();
    // The same duration and position would be saved for a movie; neither the explicit save nor the
    // one on stop writes them for a channel.
    engine->reportDuration(600s);
    engine->reportPosition(60s);
    await(controller->saveProgressNow());
    await(controller->stop());
    EXPECT_FALSE(saved(QStringLiteral("7")));
    EXPECT_EQ(controller->progressRevision()->value(), 0);
}

TEST_F(PlaybackProgressTest, StopSavesFirstAndAFailedSaveNeverBlocksIt)
{
    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    engine->reportPosition(42s);
    await(controller->stop());
    EXPECT_EQ(saved(QStringLiteral("m1"))->positionMs, 42000);

    playMovie(QStringLiteral("m2"));
    engine->reportDuration(600s);
    engine->reportPosition(42s);
    // With the store closed the save inside stop() fails, yet the source is cleared and the engine
    // still gets its stop.
    await(store->close());
    await(controller->stop());
    EXPECT_FALSE(state().source);
    EXPECT_EQ(engine->calls.last(), QStringLiteral("stop"));
}

TEST_F(PlaybackProgressTest, ClearingAndSavingAfterDisposal)
{
    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    engine->reportPosition(30s); // the first report from 5 s on saves
    ASSERT_TRUE(waitUntil([&] { return controller->progressRevision()->value() == 1; }));
    // Clearing counts as a progress change too, so the revision goes from 1 to 2.
    await(controller->clearSavedProgress(QStringLiteral("m1")));
    EXPECT_FALSE(saved(QStringLiteral("m1")));
    EXPECT_EQ(controller->progressRevision()->value(), 2);

    controller->dispose();
    // A disposed controller still writes its last position, 30 s, but leaves the revision at 2.
    await(controller->saveProgressNow());
    EXPECT_EQ(saved(QStringLiteral("m1"))->positionMs, 30000);
    EXPECT_EQ(controller->progressRevision()->value(), 2);
}

TEST_F(PlaybackProgressTest, GoingInactiveSavesAtOnce)
{
    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    // 2 s is too early for a periodic save, so the record must come from the change to inactive.
    engine->reportPosition(2s);
    controller->handleApplicationState(Qt::ApplicationActive);
    controller->handleApplicationState(Qt::ApplicationInactive);
    ASSERT_TRUE(waitUntil([&] { return controller->progressRevision()->value() == 1; }));
    EXPECT_EQ(saved(QStringLiteral("m1"))->positionMs, 2000);
}

TEST_F(PlaybackProgressTest, DisposalKeepsThePositionReachedSinceTheLastSave)
{
    // The window closes while the movie plays: the last save was a few seconds ago.
    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    engine->reportPlaying(true);
    engine->reportPosition(6s);
    ASSERT_TRUE(waitUntil([&] { return controller->progressRevision()->value() == 1; }));
    // Only 4 s have passed since the save at 6 s, so the 10 s report is not written by itself and
    // is left for dispose() to send.
    clock.advanceSeconds(4);
    engine->reportPosition(10s);
    controller->dispose();
    // What was sent before the store's close is on disk once it has closed.
    await(store->close());
    // saved() is then answered by a store newly opened on the same file, which proves that the
    // record was on disk.
    store = await(LocalMetadataStore::openWorker(folder.file(QStringLiteral("metadata.db")), clock));
    const auto record = saved(QStringLiteral("m1"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->positionMs, 10000);
    EXPECT_FALSE(record->isCompleted);
}

TEST_F(PlaybackProgressTest, AMovieThatEndsIsSavedCompletedAndStaysOnScreenPaused)
{
    playMovie(QStringLiteral("m1"));
    engine->reportDuration(600s);
    engine->reportPlaying(true);
    engine->reportPosition(599s);
    // Completion stores the full duration, 600000 ms, rather than the 599 s last reported. Unlike
    // stop(), it keeps the source.
    engine->reportCompleted(true);
    ASSERT_TRUE(waitUntil([&] { return !state().isPlaying; }));
    const auto record = saved(QStringLiteral("m1"));
    EXPECT_TRUE(record->isCompleted);
    EXPECT_EQ(record->positionMs, 600000);
    ASSERT_TRUE(state().source);
    EXPECT_EQ(state().source->id, QStringLiteral("m1"));
}
