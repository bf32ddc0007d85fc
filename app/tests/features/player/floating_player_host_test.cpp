#include "features/player/presentation/floating_player_host.h"

#include "controller_fixture.h"
#include "features/player/application/floating_session.h"

#include <QCborMap>

namespace kestro::testing {
namespace {

using namespace std::chrono_literals;

// The host's answers to the floating window's messages, without a secondary window: the main
// window's side of the exchange over a controller with the fake engine.
class FloatingPlayerHostTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        FloatingPlayerHost::Options options;
        options.timers = &timers;
        options.localeCode = [] { return QStringLiteral("fr"); };
        options.revealPlayer = [this](const PlaybackSourcePtr &source) { revealed << source->id; };
        host = std::make_unique<FloatingPlayerHost>(controller.get(), nullptr, options);
    }
    void TearDown() override
    {
        host.reset();
        ControllerFixture::TearDown();
    }

    std::unique_ptr<FloatingPlayerHost> host;
    QStringList revealed;
};

TEST_F(FloatingPlayerHostTest, WithoutSecondaryWindowsNothingMoves)
{
    playMovie(QStringLiteral("m1"));
    // The opener is registered, but without the facility it leaves the playback where it is.
    ASSERT_TRUE(controller->floatingPlayback()->hasOpener());
    await(controller->floatingPlayback()->opener()());
    EXPECT_FALSE(host->isTransferring());
    EXPECT_EQ(controller->floatingPlayback()->value(), FloatingMode::none);
    EXPECT_TRUE(state().source);
    // A late "floatingReady" gets no payload and stops nothing.
    EXPECT_TRUE(await(host->handleCall(QStringLiteral("floatingReady"), {})).isNull());
    EXPECT_TRUE(state().source);
    // "floatingClosed" with nothing handed over restores nothing.
    EXPECT_TRUE(await(host->handleCall(QStringLiteral("floatingClosed"), QCborValue(5000))).toBool());
    EXPECT_EQ(state().source->id, u"m1");
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(FloatingPlayerHostTest, UnregistersItsOpenerWhenGone)
{
    host.reset();
    EXPECT_FALSE(controller->floatingPlayback()->hasOpener());
}

} // namespace
} // namespace kestro::testing
