// Journey: favourites. A channel marked in Live TV and a movie marked on its details page are listed by
// the Favourites tab, and still are after the program was closed and started again.
#include "e2e_app.h"
#include "journey_steps.h"

#include "testing/xtream_stand_in.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;
using kestro::testing::ScriptedResponse;

namespace {

class E2eFavorites : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp here, and googletest then does not run the test body, so nothing
        // is seeded or started.
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        xtream.reply("get_live_categories", ScriptedResponse::json(R"([{"category_id":"7","category_name":"News"}])"));
        // Both channels carry category_id 7, the one category given above. Sport Two is never
        // marked, so the count of one stored channel at the end also shows that no other channel
        // was marked.
        xtream.reply("get_live_streams",
                     ScriptedResponse::json(R"([{"stream_id":1,"num":1,"name":"News One","category_id":"7"},)"
                                            R"({"stream_id":2,"num":2,"name":"Sport Two","category_id":"7"}])"));
        xtream.reply("get_vod_categories", ScriptedResponse::json(R"([{"category_id":"3","category_name":"Films"}])"));
        // Blue Planet is first both in this order and by name; the test opens the grid's first
        // title and expects that one.
        xtream.reply("get_vod_streams",
                     ScriptedResponse::json(R"([{"stream_id":10,"name":"Blue Planet","category_id":"3","container_extension":"mp4"},)"
                                            R"({"stream_id":11,"name":"Red Desert","category_id":"3","container_extension":"mp4"}])"));
        seedXtreamAccount(app, xtream);
    }

    // Needs Home to be showing. For example, "Live TV" and "live-tv" focus home-tile-Live TV,
    // press Return and wait for "tab: live-tv". A failed ASSERT returns from this helper only, not
    // from the test that called it.
    void openHomeTile(const QString &title, const QString &tab)
    {
        ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-") + title));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("tab: ") + tab));
    }

    // Back to Home with the section top bar's first entry.
    void backHome()
    {
        ASSERT_TRUE(app.focusTo(QStringLiteral("quick-navigation-0")));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    }

    // Declared before app, so it is destroyed after it: the provider is still there while app is
    // torn down.
    kestro::testing::XtreamStandIn xtream;
    E2eApp app;
};

} // namespace

TEST_F(E2eFavorites, AChannelAndAMovieMarkedAsFavouritesSurviveARestart)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));

    // Live TV: the channel's heart in the desktop pane.
    openHomeTile(QStringLiteral("Live TV"), QStringLiteral("live-tv"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("live channel row: News One")));
    const QStringList row = app.linesWith(QStringLiteral("live channel row: News One now: "));
    ASSERT_FALSE(row.isEmpty());
    // The row's line ends in " as " and the name to focus. Section -1 takes what follows the last
    // " as ", so a programme title containing those letters does not cut the name short.
    ASSERT_TRUE(app.focusTo(row.first().section(QStringLiteral(" as "), -1).trimmed()));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("desktop-favorite")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("favorite channel News One: on")));
    app.screenshot(QStringLiteral("journey4-1-live-favourite"));

    // Movies: the tile offers to download the catalogue first; then the first title's details.
    backHome();
    // openHomeTile does not fit here: it would wait for the movies tab, while this first Return
    // brings up the prompt.
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-Movies")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: home-catalog-prompt")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-prompt-confirm")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("catalog download movies: ready")));
    openHomeTile(QStringLiteral("Movies"), QStringLiteral("movies"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("media-grid-movies")));
    app.screenshot(QStringLiteral("journey4-2-movies"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("favorite-button")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("favorite media Blue Planet: on")));
    app.screenshot(QStringLiteral("journey4-3-movie-favourite"));
    app.key(QStringLiteral("Escape"));

    // The Favourites tab lists both.
    backHome();
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-action-favorites")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: favorites"), QStringLiteral("favorites shown: 0: News One")}));
    app.screenshot(QStringLiteral("journey4-4-favourite-channels"));
    ASSERT_TRUE(app.focusTo(QStringLiteral("favorites-section-1")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("favorites shown: 1: Blue Planet")));
    // The first run ends before the store is read and before start is called again.
    ASSERT_TRUE(app.quit());

    // Stored: one channel, one movie.
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT channel_id FROM favorite_channels")).size(), 1);
    EXPECT_EQ(app.storeRows(QStringLiteral("SELECT media_id FROM favorite_media")).size(), 1);

    // Started again on the same home folder: the Favourites tab still lists them.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-action-favorites")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("tab: favorites"), QStringLiteral("favorites shown: 0: News One")}));
    ASSERT_TRUE(app.focusTo(QStringLiteral("favorites-section-1")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("favorites shown: 1: Blue Planet")));
    app.screenshot(QStringLiteral("journey4-5-favourite-movies-after-restart"));
    EXPECT_TRUE(quitOrShowStacks(app));
}
