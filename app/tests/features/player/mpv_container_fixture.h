#pragma once

// A window's container whose player is the real one without sound, and media that a suite generates
// once into `media`, served by the loopback server under /media.
#include "../../app/app_container_fixture.h"
#include "silent_mpv_engine.h"

#include "features/player/application/playback_controller.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"

namespace kestro::testing {

class MpvContainerTest : public AppContainerTest {
protected:
    // A new media folder with the subtitles file "picked.srt" in it; a suite's SetUpTestSuite adds its media.
    static void makeMediaFolder()
    {
        media = new TempDir;
        writeTestSubtitles(media->file(QStringLiteral("picked.srt")),
                           {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    void SetUp() override
    {
        AppContainerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        disposeContainer();
        customizeEnvironment = [](AppEnvironment &environment) {
            environment.makePlaybackEngine = [] { return silentMpvEngine(); };
        };
        container = makeContainer();
        controller = container->read(playbackControllerProvider);
        server.mount("/media", media->path());
    }
    void TearDown() override
    {
        if (controller)
            await(controller->stop());
        controller.reset();
        AppContainerTest::TearDown();
    }

    inline static TempDir *media = nullptr;
    LoopbackServer server;
    std::shared_ptr<PlaybackController> controller;
};

} // namespace kestro::testing
