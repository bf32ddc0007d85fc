/*
 * Player tests run against a real controller and a real on-disk store, with engine, timers and
 * clock replaced by fakes. SetUp opens the store, then makeController builds the controller and
 * starts recording each state it announces. Tests act through the controller, let the fake engine
 * report back, and read the outcome from the current state, the recorded states or the store.
 */
#pragma once

#include "features/player/application/playback_controller.h"

#include "fake_playback_engine.h"
#include "testing/await.h"
#include "testing/fake_clock.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

namespace kestro::testing {

// A controller over the fake engine, with fake timers and clock and a real metadata store on disk.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store must be open before makeController runs, which hands it over as an already
        // finished future.
        store = await(LocalMetadataStore::openWorker(folder.file(QStringLiteral("metadata.db")), clock));
        makeController();
    }

    void TearDown() override
    {
        // The controller goes first, so that nothing it does on disposal meets a closed store.
        // From here on engine dangles.
        controller.reset();
        await(store->close());
    }

    // May be called again within a test, for example with a keep-awake: the earlier controller is
    // then replaced, while store, timers and clock carry on.
    void makeController(std::shared_ptr<FloatingPlaybackState> floating = {},
                        std::shared_ptr<DisplayKeepAwake> keepAwake = {})
    {
        auto fake = std::make_unique<FakePlaybackEngine>();
        // Taken before the move below, which gives the ownership to the controller.
        engine = fake.get();
        PlaybackControllerEnvironment environment{&timers, &clock,
                                                  [this](const QString &line) { diagnostics << line; },
                                                  std::move(floating), std::move(keepAwake)};
        controller = std::make_unique<PlaybackController>(QtFuture::makeReadyFuture(store), std::move(fake),
                                                          std::move(environment));
        // Drops what an earlier controller announced. States from the new controller's constructor
        // are not recorded either, because the connection follows.
        published.clear();
        QObject::connect(controller->stateListenable(), &PlaybackStateListenable::changed, controller.get(),
                         [this] { published << controller->state(); });
    }

    // Refers to the current snapshot, so read it anew after each step instead of keeping the
    // reference.
    const PlaybackViewState &state() const { return *controller->state(); }

    void playLive(const QString &url = QStringLiteral("http://live.test/live/user/secret/7.ts"))
    {
        Channel channel;
        channel.id = QStringLiteral("7");
        channel.name = QStringLiteral("Channel 7");
        channel.streamUrl = url;
        channel.groupTitle = QStringLiteral("News");
        channel.logoUrl = QStringLiteral("http://logos.test/7.png");
        await(controller->playChannel(channel, {{QStringLiteral("User-Agent"), QStringLiteral("Box, 1.0")},
                                                {QStringLiteral("Authorization"), QStringLiteral("Bearer abc")}}));
    }

    void playMovie(const QString &id, std::optional<std::chrono::microseconds> initialPosition = std::nullopt)
    {
        PlaybackStreamOptions options;
        options.initialPosition = initialPosition;
        await(controller->playStream({}, PlaybackSourceKind::movie, id, {}, QStringLiteral("Movie ") + id,
                                     QStringLiteral("http://vod.test/") + id + QStringLiteral(".mp4"), options));
        // A new file starts without duration and position, as the engine reports them.
        engine->reportDuration(std::chrono::microseconds(0));
        engine->reportPosition(std::chrono::microseconds(0));
    }

    std::optional<PlaybackProgress> saved(const QString &id) { return await(store->loadPlaybackProgress(id)); }

    // Declared first and so destroyed last, after the store whose file it contains.
    TempDir folder;
    FakeTimerScheduler timers;
    FakeClock clock;
    QStringList diagnostics;
    std::shared_ptr<LocalMetadataStore> store;
    FakePlaybackEngine *engine = nullptr;
    std::unique_ptr<PlaybackController> controller;
    QList<PlaybackViewStatePtr> published;
};

} // namespace kestro::testing
