#include "plugins/media_engine/media_engine.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace kestro;


TEST(MediaEngine, TheWarmUpRunsOncePerProcessAndPreparesOnePlayerForTheInterfaceThread)
{
    MediaEngine::initialize();
    const int before = MpvPlayer::liveEngines();
    QFuture<void> first = MediaEngine::warmUp();
    QFuture<void> again = MediaEngine::warmUp();
    first.waitForFinished();
    // Asked again, nothing more starts: the same work, already done.
    EXPECT_TRUE(again.isFinished());
    EXPECT_TRUE(MediaEngine::warmUp().isFinished());

    // The warm-up's own player is gone; the one made ahead lives on this thread, where its events are
    // drained, and is handed over once.
    std::unique_ptr<MpvPlayer> prepared = MediaEngine::takePreparedPlayer();
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->thread(), QThread::currentThread());
    EXPECT_EQ(MpvPlayer::liveEngines(), before + 1);
    // The next one comes a while later, once the window that took this one has settled.
    EXPECT_FALSE(MediaEngine::takePreparedPlayer());
    QSignalSpy changed(prepared.get(), &MpvPlayer::propertyChanged);
    prepared->command({"set", "volume", "42"});
    ASSERT_TRUE(changed.wait(10000) || !changed.isEmpty());
    prepared->dispose().waitForFinished();
    prepared.reset();

    // A player made afterwards on this thread starts as usual.
    const std::unique_ptr<MpvPlayer> player = MediaEngine().createPlayer();
    EXPECT_NE(player->handle(), nullptr);
}

TEST(MediaEngine, EachPlayerTakenHasTheNextMadeAheadAfterTheDelay)
{
    MediaEngine::initialize();
    const int before = MpvPlayer::liveEngines();
    {
        MediaEngineWarmUp warmUp(std::chrono::milliseconds(0));
        warmUp.start().waitForFinished();
        std::unique_ptr<MpvPlayer> first = warmUp.takePreparedPlayer();
        ASSERT_TRUE(first);
        // None is ready at once: the next one is made on the warm-up's thread when the delay is over.
        EXPECT_FALSE(warmUp.takePreparedPlayer());
        std::unique_ptr<MpvPlayer> second;
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(second = warmUp.takePreparedPlayer()); }, 10000));
        EXPECT_NE(second.get(), first.get());
        EXPECT_EQ(second->thread(), QThread::currentThread());
        QSignalSpy changed(second.get(), &MpvPlayer::propertyChanged);
        second->command({"set", "volume", "42"});
        ASSERT_TRUE(changed.wait(10000) || !changed.isEmpty());
        first.reset();
        second.reset();
        // The third, made meanwhile or not yet, goes with the warm-up.
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return MpvPlayer::liveEngines() == before; }, 10000));
}

TEST(MediaEngine, AWarmUpEndedWhileItRunsWaitsForItsWorkAndLeavesNoPlayer)
{
    MediaEngine::initialize();
    const int before = MpvPlayer::liveEngines();
    // Ended right away (the program closed during its first frames) and once its player is made.
    for (const bool waitFirst : {false, true}) {
        SCOPED_TRACE(waitFirst);
        MediaEngineWarmUp warmUp;
        QFuture<void> work = warmUp.start();
        if (waitFirst)
            work.waitForFinished();
        warmUp.end();
        EXPECT_TRUE(work.isFinished());
        EXPECT_FALSE(warmUp.takePreparedPlayer());
        // A player never taken is ended (its core goes on a worker).
        EXPECT_TRUE(QTest::qWaitFor([&] { return MpvPlayer::liveEngines() == before; }, 10000));
    }
}
