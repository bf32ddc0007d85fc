// One AppRestart serves the whole process: repeated close or restart requests are one host call.
#include "app/app_restart_instance.h"

#include "testing/await.h"
#include "testing/fakes/fake_native_channel.h"

#include <gtest/gtest.h>

using kestro::testing::await;
using kestro::testing::FakeNativeChannel;

namespace kestro {
namespace {

// The first call creates the instance and binds it to its channel. Later calls return that
// instance whatever channel they pass, so requests from different windows meet in one object.
TEST(ProcessAppRestart, EveryWindowGetsTheSameInstanceAndRepeatedRequestsReachTheHostOnce)
{
    auto host = std::make_shared<FakeNativeChannel>();
    // The delayed reply keeps the first request pending while the second one is made, so the two
    // overlap.
    host->replyDelay = std::chrono::milliseconds(20);
    host->answer(QStringLiteral("close"), QCborValue());
    host->answer(QStringLiteral("restart"), QCborValue());
    const std::shared_ptr<AppRestart> first = processAppRestart(host);
    EXPECT_EQ(processAppRestart(std::make_shared<FakeNativeChannel>()), first) << "made once, with the first channel";

    QCoro::Task<void> closing = first->close();
    QCoro::Task<void> again = first->close();
    await(std::move(closing));
    await(std::move(again));
    EXPECT_EQ(host->callCount(QStringLiteral("close")), 1);

    QCoro::Task<void> restarting = first->restart();
    // A null channel is fine here because the instance already exists and the argument is not
    // used.
    QCoro::Task<void> repeated = processAppRestart(nullptr)->restart();
    await(std::move(restarting));
    await(std::move(repeated));
    EXPECT_EQ(host->callCount(QStringLiteral("restart")), 1);
}

} // namespace
} // namespace kestro
