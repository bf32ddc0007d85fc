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
    EXPECT_FALSE(MediaEngine::takePreparedPlayer());
    QSignalSpy changed(prepared.get(), &MpvPlayer::propertyChanged);
    prepared->command({"set", "volume", "42"});
    ASSERT_TRUE(changed.wait(10000) || !changed.isEmpty());
    prepared->dispose().waitForFinished();
    prepared.reset();

    // A player made afterwards on this thread starts as usual.
    const std::unique_ptr<MpvPlayer> player = MediaEngine().createPlayer();
    EXPECT_NE(player->handle(), nullptr);
    EXPECT_EQ(MpvPlayer::liveEngines(), before + 1);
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
