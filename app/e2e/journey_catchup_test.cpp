// Journey: the guide grid and catch-up. Live TV's guide shows what is on each channel; the catch-up page
// offers the channels that have an archive.
#include "e2e_app.h"
#include "journey_steps.h"
#include "e2e_provider.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;

namespace {

class E2eCatchup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        app.seedM3uPlaylist(QStringLiteral("e2e-catchup"), provider.playlistUrl());
    }

    E2eM3uProvider provider{
        {{QStringLiteral("archive.one"), QStringLiteral("Archive One"), QStringLiteral("News"),
          QStringLiteral("catchup=\"default\" catchup-days=\"3\" catchup-source=\"{server}/archive/stream.ts?utc={utc}\"")},
         {QStringLiteral("plain.two"), QStringLiteral("Plain Two"), QStringLiteral("News")}}};
    // A display of its own: journeys running side by side never take each other's keyboard.
    PrivateDisplay display;
    E2eApp app;
};

} // namespace

TEST_F(E2eCatchup, TheGuideGridAndTheCatchupPageOfAChannelWithAnArchive)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("live channel row: Archive One")));

    // The guide grid: every channel with the programme on air. (The top bar's one icon button is the
    // guide toggle.)
    ASSERT_TRUE(app.focusTo(QStringLiteral("icon-button")));
    app.key(QStringLiteral("Return"));
    QStringList rows;
    for (const E2eChannel &channel : provider.channels())
        rows.append(QStringLiteral("guide row: %1 now: %2").arg(channel.name, nowTitle(channel)));
    ASSERT_TRUE(app.waitForAll(rows));
    app.screenshot(QStringLiteral("journey3-1-guide-grid"));

    // Home's Catch-up tile: the channels with an archive and the programmes that can be replayed.
    ASSERT_TRUE(app.focusTo(QStringLiteral("quick-navigation-0")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-Catch-up")));
    app.key(QStringLiteral("Return"));
    const std::optional<QRegularExpressionMatch> channelRow =
        app.waitForMatch(QRegularExpression(QStringLiteral("catchup channel: Archive One as (\\S+)")));
    ASSERT_TRUE(channelRow);
    EXPECT_FALSE(app.seen(QStringLiteral("catchup channel: Plain Two"))) << "a channel without an archive";
    ASSERT_TRUE(app.focusTo(channelRow->captured(1)));
    app.key(QStringLiteral("Return"));
    app.screenshot(QStringLiteral("journey3-2-catchup-channel"));
    // Replaying a programme that already ran is not part of this journey yet: the page lists no
    // programme of the day for the channel (the programme that ended ten minutes ago is not offered).
}
