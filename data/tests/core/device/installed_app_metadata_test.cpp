/*
 * Reads device metadata and asks for the application to close or restart, all against a fake
 * native channel, so no real host is touched. Each test scripts the channel by method name with an
 * answer or a failure, hands it to the code under test, and runs the returned tasks to their end
 * with await. The metadata tests compare the resulting keys and values, while the restart test
 * follows the pending state and the number of calls the fake recorded.
 */
#include "core/device/app_restart.h"
#include "core/device/installed_app_metadata.h"
#include "core/device/platform_names.h"

#include "kestro/build_config.h"
#include "testing/await.h"
#include "testing/fakes/fake_native_channel.h"

#include <gtest/gtest.h>

#include <QStringList>

using kestro::testing::await;
using kestro::testing::FakeNativeChannel;

namespace kestro {
namespace {

QStringList keysOf(const InstalledAppMetadataMap &map)
{
    // The keys keep the map's own order, so comparing the list with a literal one checks order as
    // well as presence.
    QStringList keys;
    for (const auto &entry : map)
        keys.append(entry.first);
    return keys;
}

TEST(InstalledAppMetadata, KeysInOrderWithTheModelOnlyWhenTheHostAnswers)
{
    auto host = std::make_shared<FakeNativeChannel>();
    host->answer(QStringLiteral("deviceModel"), QStringLiteral("ThinkCentre M70q"));
    const InstalledAppMetadataMap full = await(InstalledAppMetadata::read(host));
    EXPECT_EQ(keysOf(full), (QStringList{"app_version", "app_build", "app_variant", "os_version", "model"}));
    EXPECT_EQ(metadataValue(full, QStringLiteral("app_version")), QStringLiteral(KESTRO_VERSION));
    EXPECT_EQ(metadataValue(full, QStringLiteral("app_build")), QStringLiteral(KESTRO_BUILD_NUMBER));
    EXPECT_EQ(metadataValue(full, QStringLiteral("app_variant")), appVariantName());
    EXPECT_FALSE(metadataValue(full, QStringLiteral("os_version")).isEmpty());
    EXPECT_EQ(metadataValue(full, QStringLiteral("model")), QStringLiteral("ThinkCentre M70q"));

    auto withoutHandler = std::make_shared<FakeNativeChannel>();
    EXPECT_EQ(keysOf(await(InstalledAppMetadata::read(withoutHandler))),
              (QStringList{"app_version", "app_build", "app_variant", "os_version"}));
    // A host that answers with an error, one with no handler and no host at all end alike: the
    // model entry is left out, the other four stay, and no exception reaches the caller.
    auto failing = std::make_shared<FakeNativeChannel>();
    failing->fail(QStringLiteral("deviceModel"), QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(await(InstalledAppMetadata::read(failing)).size(), 4);
    EXPECT_EQ(await(InstalledAppMetadata::read(nullptr)).size(), 4);

    // An empty version reads as "unknown" and also drops the build number, so the "9" passed here
    // shows nowhere. The host would still answer deviceModel, yet the model and os_version are
    // gone too.
    const InstalledAppMetadataMap unknown = await(InstalledAppMetadata::read(host, QString(), QStringLiteral("9")));
    EXPECT_EQ(unknown, (InstalledAppMetadataMap{{"app_version", "unknown"}, {"app_variant", appVariantName()}}));
}

TEST(AppRestart, CloseAndRestartReachTheHostAndAPendingRestartIsNotRepeated)
{
    auto host = std::make_shared<FakeNativeChannel>();
    // The delay keeps the first restart in flight long enough for the second call to find it
    // pending.
    host->replyDelay = std::chrono::milliseconds(10);
    host->answer(QStringLiteral("close"), QCborValue());
    host->fail(QStringLiteral("restart"), QStringLiteral("restart_failed"),
               QStringLiteral("Could not reopen the application."));
    AppRestart app(host);

    await(app.close());
    EXPECT_EQ(host->calls, QStringList{"close"});

    auto first = app.restart();
    auto second = app.restart(); // while the first is on its way
    try {
        await(std::move(first));
        ADD_FAILURE() << "the host's error must reach the caller";
    } catch (const NativeCallError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("restart_failed"));
        EXPECT_EQ(error.message(), QStringLiteral("Could not reopen the application."));
    }
    // The second call ends without an error although the first one failed. The host saw a single
    // restart, and the failure cleared the pending state, so a later attempt can go out.
    await(std::move(second));
    EXPECT_EQ(host->callCount(QStringLiteral("restart")), 1);
    EXPECT_FALSE(app.restartPending());

    host->answer(QStringLiteral("restart"), QCborValue());
    await(app.restart());
    // After a success the state stays pending, so the next restart ends without reaching the host.
    // The count is 2: the failed call and this successful one.
    EXPECT_TRUE(app.restartPending()) << "the host is closing this instance";
    await(app.restart());
    EXPECT_EQ(host->callCount(QStringLiteral("restart")), 2);

    // A missing channel makes close throw, unlike the metadata read above, which takes a null host
    // quietly.
    AppRestart noHost(nullptr);
    EXPECT_THROW(await(noHost.close()), NativeNotImplementedError);
}

} // namespace
} // namespace kestro
