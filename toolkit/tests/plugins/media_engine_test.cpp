#include "plugins/media_engine/media_engine.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(MediaEngine, TheWarmUpEndsItsOwnPlayerAndRunsOncePerProcess)
{
    MediaEngine::initialize();
    const int before = MpvPlayer::liveEngines();
    QFuture<void> first = MediaEngine::warmUp();
    QFuture<void> again = MediaEngine::warmUp();
    first.waitForFinished();
    // Asked again, nothing more starts: the same work, already done.
    EXPECT_TRUE(again.isFinished());
    EXPECT_EQ(MpvPlayer::liveEngines(), before);
    EXPECT_TRUE(MediaEngine::warmUp().isFinished());

    // A player made afterwards on this thread starts as usual.
    const std::unique_ptr<MpvPlayer> player = MediaEngine().createPlayer();
    EXPECT_NE(player->handle(), nullptr);
    EXPECT_EQ(MpvPlayer::liveEngines(), before + 1);
}
