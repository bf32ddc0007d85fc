#include "features/player/application/playback_controller.h"
#include "plugins/video_output/system_display_keep_awake.h"

#include "controller_fixture.h"
#include "testing/await.h"
#include "testing/screen_saver_peer.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

// The controller's display keep-awake, speaking to a screen saver of our own on the session bus.
class DisplayKeepAwakePlaybackTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        keepAwake = std::make_shared<SystemDisplayKeepAwake>(
            ScreenSaverService{peer.busName(), QString::fromLatin1(ScreenSaverPeer::objectPath)});
        makeController({}, keepAwake);
    }

    // Waits until the screen saver holds exactly `count` inhibitions after `calls` calls.
    void expectOnBus(qsizetype calls, qsizetype active)
    {
        EXPECT_TRUE(waitUntil([&] { return peer.calls.size() == calls && peer.active.size() == active; }))
            << "calls " << peer.calls.size() << ", active " << peer.active.size();
    }

    ScreenSaverPeer peer;
    std::shared_ptr<SystemDisplayKeepAwake> keepAwake;
};

} // namespace

TEST_F(DisplayKeepAwakePlaybackTest, TheDisplayStaysOnOnlyWhileASourcePlays)
{
    playMovie(QStringLiteral("a"));
    EXPECT_FALSE(keepAwake->keepsAwake()); // opening is not playing yet
    engine->reportPlaying(true);
    EXPECT_TRUE(keepAwake->keepsAwake());
    expectOnBus(1, 1);

    engine->reportBuffering(true); // still playing: nothing more is asked
    engine->reportPlaying(false);  // paused
    EXPECT_FALSE(keepAwake->keepsAwake());
    expectOnBus(2, 0);

    engine->reportPlaying(true);
    expectOnBus(3, 1);
    engine->reportCompleted(true); // the end of the movie
    EXPECT_TRUE(waitUntil([&] { return !state().isPlaying; }));
    EXPECT_FALSE(keepAwake->keepsAwake());
    expectOnBus(4, 0);

    engine->reportCompleted(false);
    engine->reportPlaying(false); // the engine's own pause at the end
    engine->reportPlaying(true);
    expectOnBus(5, 1);
    await(controller->stop());
    EXPECT_FALSE(keepAwake->keepsAwake());
    expectOnBus(6, 0);
    // A late report of the emptied player keeps nothing awake.
    engine->reportPlaying(false);
    engine->reportPlaying(true);
    EXPECT_FALSE(keepAwake->keepsAwake());

    playLive();
    engine->reportPlaying(false);
    engine->reportPlaying(true);
    expectOnBus(7, 1);
    controller.reset(); // disposal
    EXPECT_FALSE(keepAwake->keepsAwake());
    expectOnBus(8, 0);

    // Every inhibition was given back with its own cookie.
    for (qsizetype i = 0; i + 1 < peer.calls.size(); i += 2) {
        EXPECT_EQ(peer.calls[i].method, "Inhibit");
        EXPECT_EQ(peer.calls[i + 1].method, "UnInhibit");
        EXPECT_EQ(peer.calls[i + 1].cookie, peer.calls[i].cookie);
    }
}
