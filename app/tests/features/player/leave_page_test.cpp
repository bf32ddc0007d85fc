/*
 * Checks when leaving the player page stops playback and when it lets it go on. A leave request is
 * only decided on the next frame, so the fixture queues frame callbacks and the tests release them
 * by hand, changing the surface, mode or source in between. The last test uses a real window's
 * scheduler instead.
 */
#include "controller_fixture.h"
#include "engine/engine_project.h"
#include "engine/view_controller.h"

using namespace kestro;
using namespace kestro::testing;

namespace {

// Frames come only when the test says so.
struct ManualFrames {
    QList<std::function<void()>> pending;
    void frame()
    {
        // Taking the list out first means a callback that asks for another frame lands in the
        // emptied list and waits for the next call, instead of changing the list being looped
        // over.
        auto callbacks = std::exchange(pending, {});
        for (auto &callback : callbacks)
            callback();
    }
};

class LeavePageTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        floating = std::make_shared<FloatingPlaybackState>(
            [this](std::function<void()> callback) { frames.pending.append(std::move(callback)); });
        // The controller takes the floating state built just above, and live playback starts last,
        // so each test begins with a source that could be stopped.
        makeController(floating);
        playLive();
    }
    void withOpener()
    {
        // The opener does nothing, as these tests only need one to be registered.
        floating->setOpener([]() -> QCoro::Task<void> { co_return; });
    }
    // Runs the next frame and lets the stop that may follow finish.
    void nextFrame()
    {
        frames.frame();
        QCoreApplication::processEvents();
    }

    ManualFrames frames;
    std::shared_ptr<FloatingPlaybackState> floating;
    bool paneVisible = true;
    // Only its address matters, as the key the surface is registered under.
    int pane = 0;
};

} // namespace

TEST_F(LeavePageTest, PlaybackContinuesWhereAVisibleSurfaceShowsIt)
{
    withOpener();
    floating->registerSurface(&pane, [this] { return paneVisible; });
    controller->leavePage();
    EXPECT_TRUE(state().source); // nothing happens before the frame
    nextFrame();
    EXPECT_TRUE(state().source);

    paneVisible = false; // e.g. the Home tab is shown now
    controller->leavePage();
    nextFrame();
    EXPECT_FALSE(state().source);
}

TEST_F(LeavePageTest, WithoutAFloatingPlayerHostEveryLeaveStops)
{
    // The surface is visible, yet with no opener registered that is not enough to keep playing.
    floating->registerSurface(&pane, [] { return true; });
    controller->leavePage();
    nextFrame();
    EXPECT_FALSE(state().source);
}

TEST_F(LeavePageTest, WhilePlaybackIsFloatingNothingStops)
{
    // Neither opener nor surface is registered, so the mode alone has to prevent the stop.
    floating->setValue(FloatingMode::desktop);
    controller->leavePage();
    nextFrame();
    EXPECT_TRUE(state().source);
}

TEST_F(LeavePageTest, OnlyTheNewestRequestOfAFrameRunsAndOnlyForItsSource)
{
    int stops = 0;
    QObject::connect(controller->stateListenable(), &PlaybackStateListenable::changed, controller.get(), [&] {
        if (!controller->state()->source)
            ++stops;
    });
    // Two requests before one frame must end in a single stop.
    controller->leavePage();
    controller->leavePage();
    nextFrame();
    EXPECT_EQ(stops, 1);

    playLive();
    controller->leavePage();
    playLive(QStringLiteral("http://live.test/other.ts")); // a new source opened before the frame
    nextFrame();
    EXPECT_TRUE(state().source);
    EXPECT_EQ(state().source->url, QStringLiteral("http://live.test/other.ts"));
}

TEST(FloatingPlaybackState, TheWindowSchedulerRunsAfterTheNextFrame)
{
    EngineProject project = EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entryOverride = [](Engine *, int, const char *const *) { return 0; };
    ViewController window(200, 100, project);
    FloatingPlaybackState floating(FloatingPlaybackState::frameSchedulerFor(&window));
    int runs = 0;
    floating.afterNavigation([&]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    });
    // The callback must not run inside afterNavigation itself, only once the window has produced a
    // frame.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }));
}
