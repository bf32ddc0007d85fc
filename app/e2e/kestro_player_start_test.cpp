// Starts the real KestroPlayer (with the module of this build) on an empty home folder, with a stored
// playlist on a loopback server, and with a parental PIN; watches its entry pages in its log and
// drives it with synthetic key presses on the X display.
#include "e2e_app.h"
#include "journey_steps.h"

#include "testing/loopback_server.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;
using namespace kestro::testing;

namespace {

class E2eStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ScriptedResponse playlist;
        playlist.body = "#EXTM3U\n#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n"
                        "#EXTINF:-1 tvg-id=\"two\" group-title=\"Sport\",Two\nhttp://127.0.0.1:9/two.ts\n";
        playlist.contentType = "audio/x-mpegurl";
        provider.route("GET", "/list.m3u", playlist);
    }

    void seedPlaylist()
    {
        app.seedM3uPlaylist(QStringLiteral("loopback"), provider.url(QStringLiteral("/list.m3u")));
    }

    LoopbackServer provider;
    E2eApp app;
};

} // namespace

TEST_F(E2eStart, AnEmptyHomeReachesOnboarding)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: onboarding")));
    app.screenshot(QStringLiteral("kestroplayer-onboarding"));
}

TEST_F(E2eStart, AStoredPlaylistOnALoopbackServerReachesTheShell)
{
    seedPlaylist();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    EXPECT_FALSE(provider.requestsTo("/list.m3u").isEmpty()); // the first live download
    app.screenshot(QStringLiteral("kestroplayer-shell"));
    // Closed as a user closes it: the program ends normally.
    EXPECT_TRUE(app.quit());
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(E2eStart, AStoredPinIsAskedAndTheRightPinOpensTheShell)
{
    seedPlaylist();
    app.seedPin(QStringLiteral("2468"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: pin-unlock")));
    ASSERT_TRUE(app.waitUntilTakingInput());
    app.screenshot(QStringLiteral("kestroplayer-pin"));
    app.type(QStringLiteral("2468"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    app.screenshot(QStringLiteral("kestroplayer-pin-unlocked"));
}
