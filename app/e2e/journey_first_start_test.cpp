// Journey: the first start on an empty home folder. Onboarding, an M3U address added in the playlist
// form, the live catalogue downloads, Live TV shows the channels with their logos and what is on now
// from the guide, a channel plays, F goes fullscreen and Escape leaves it.
#include "e2e_app.h"
#include "journey_steps.h"
#include "e2e_provider.h"

#include "testing/await.h"
#include "testing/web_service_stand_in.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;

namespace {

class E2eFirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        app.useService(service.server().baseUrl());
    }

    kestro::testing::WebServiceStandIn service;
    E2eM3uProvider provider{{{QStringLiteral("news.one"), QStringLiteral("News One"), QStringLiteral("News")},
                             {QStringLiteral("sport.two"), QStringLiteral("Sport Two"), QStringLiteral("Sport")},
                             {QStringLiteral("kids.three"), QStringLiteral("Kids Three"), QStringLiteral("Kids")}}};
    E2eApp app;
};

} // namespace

TEST_F(E2eFirstStart, OnboardingAnM3uAddressLiveTvPlaybackAndFullscreen)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: onboarding")));
    app.screenshot(QStringLiteral("journey1-1-onboarding"));

    // Onboarding: "Start setup" leads to the Playlists tab, which has no playlist yet.
    ASSERT_TRUE(app.focusTo(QStringLiteral("complete-onboarding-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("tab: playlists")}));
    app.screenshot(QStringLiteral("journey1-2-playlists-empty"));

    // The playlist form: a name and the M3U address, then Save.
    ASSERT_TRUE(app.focusTo(QStringLiteral("create-source-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("focus: source-name-field")));
    app.type(QStringLiteral("Loopback TV"));
    app.key(QStringLiteral("Tab"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("focus: source-url-field")));
    app.type(provider.playlistUrl());
    app.screenshot(QStringLiteral("journey1-3-playlist-form"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("source-save-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: home"), QStringLiteral("catalog download live_tv: ready")}));
    app.screenshot(QStringLiteral("journey1-4-home-live-ready"));
    EXPECT_FALSE(provider.server().requestsTo("/playlist.m3u").isEmpty());

    // Live TV from its home tile: every channel with its logo and the programme on air from the guide.
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    QStringList rows;
    for (const E2eChannel &channel : provider.channels())
        rows.append(QStringLiteral("live channel row: %1 now: %2").arg(channel.name, nowTitle(channel)));
    ASSERT_TRUE(app.waitForAll(rows));
    EXPECT_FALSE(provider.server().requestsTo("/guide.xml").isEmpty());
    // The logos come a moment after their rows (the image loader fetches them in the background).
    for (const E2eChannel &channel : provider.channels())
        EXPECT_TRUE(kestro::testing::waitUntil(
            [&] { return !provider.server().requestsTo(provider.logoPath(channel).toUtf8()).isEmpty(); }, kHang))
            << channel.name.toStdString();
    app.screenshot(QStringLiteral("journey1-5-live-tv"));
    // A playlist without a guide address of its own is read twice, each read the one its consumer
    // needs: the whole of it for the channels, its first line (the url-tvg attribute) for the guide.
    EXPECT_EQ(provider.server().requestsTo("/playlist.m3u").size(), 2);
    EXPECT_EQ(provider.server().requestsTo("/guide.xml").size(), 1);

    // A channel plays in the preview.
    const E2eChannel &first = provider.channels().first();
    const QStringList row = app.linesWith(QStringLiteral("live channel row: %1 now: ").arg(first.name));
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(app.focusTo(row.first().section(QStringLiteral(" as "), -1).trimmed()));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened live \"%1\"").arg(first.name)));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing at")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: position 1.")));
    app.screenshot(QStringLiteral("journey1-6-playing"));

    // F: fullscreen; Escape: back to the list, still playing.
    app.key(QStringLiteral("f"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: fullscreen on")));
    app.screenshot(QStringLiteral("journey1-7-fullscreen"));
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: fullscreen off")));
    app.screenshot(QStringLiteral("journey1-8-fullscreen-left"));
    EXPECT_FALSE(app.seen(QStringLiteral("playback 1: failed at")));
    EXPECT_TRUE(quitOrShowStacks(app));
}
