// Journey: an Xtream Codes account on a loopback provider whose movies and episodes are files made by
// ffmpeg. Movies, a title's details, play; the program is closed mid-way and started again, and the
// title resumes from the saved position. Series: an episode runs into the next.
#include "e2e_app.h"
#include "journey_steps.h"

#include "testing/test_media.h"
#include "testing/xtream_stand_in.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;
using namespace kestro::testing;

namespace {

class E2eXtream : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        QDir().mkpath(media.file(QStringLiteral("movie")));
        QDir().mkpath(media.file(QStringLiteral("series")));
        TestMediaOptions movie;
        movie.seconds = 200;
        movie.size = QSize(160, 120);
        movie.frameRate = 10;
        generateTestMedia(media.file(QStringLiteral("movie/10.mp4")), movie);
        // Two short episodes: the first runs into the second.
        TestMediaOptions episode = movie;
        episode.seconds = 4;
        generateTestMedia(media.file(QStringLiteral("series/101.mp4")), episode);
        generateTestMedia(media.file(QStringLiteral("series/102.mp4")), episode);
        xtream.server().mount("/movie/u/p", media.file(QStringLiteral("movie")));
        xtream.server().mount("/series/u/p", media.file(QStringLiteral("series")));
        xtream.reply("get_vod_streams", ScriptedResponse::json(
                                            R"([{"stream_id":10,"name":"Harbor Lights","category_id":"1","container_extension":"mp4","year":"2021"}])"));
        xtream.reply("get_vod_categories", ScriptedResponse::json(R"([{"category_id":"1","category_name":"Cinema"}])"));
        xtream.reply("get_series", ScriptedResponse::json(R"([{"series_id":20,"name":"Night Shift","category_id":"3"}])"));
        xtream.reply("get_series_categories", ScriptedResponse::json(R"([{"category_id":"3","category_name":"Drama"}])"));
        xtream.reply("get_series_info", ScriptedResponse::json(R"J({
            "info": {"name": "Night Shift", "genre": "Drama"},
            "episodes": {"1": [{"id": "101", "episode_num": 1, "title": "Pilot", "container_extension": "mp4"},
                               {"id": "102", "episode_num": 2, "title": "Second shift", "container_extension": "mp4"}]}})J"));
        seedXtreamAccount(app, xtream);
    }

    TempDir media;
    XtreamStandIn xtream;
    E2eApp app;
};

} // namespace

TEST_F(E2eXtream, AMovieResumesAfterARestartAndAnEpisodeRunsIntoTheNext)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    // Movies from the home page: the section is downloaded first, then opened.
    openHomeSection(app, QStringLiteral("Movies"), QStringLiteral("movies"), true, QStringLiteral("e2e-xtream-download-prompt"));
    app.screenshot(QStringLiteral("e2e-xtream-movies"));
    // The title's details, then play.
    openFirstTitle(app, QStringLiteral("movies"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("details-play")));
    app.screenshot(QStringLiteral("e2e-xtream-details"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened movie \"Harbor Lights\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: /player")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing")));
    // Three steps of 10 s forward, then the program is closed mid-way.
    for (int step = 0; step < 3; ++step)
        app.key(QStringLiteral("Right"));
    std::optional<double> position;
    do {
        position = nextPosition(app);
        ASSERT_TRUE(position);
    } while (*position < 30);
    app.screenshot(QStringLiteral("e2e-xtream-playing"));
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_FALSE(app.linesWith(QStringLiteral("longest interface stall:")).isEmpty());
    const double quitAt = *position;

    // The position is stored: not completed, where the program was closed (a second or two of play on).
    const QList<QStringList> progress =
        app.storeRows(QStringLiteral("SELECT media_id, position_ms, duration_ms, is_completed FROM playback_progress"));
    ASSERT_EQ(progress.size(), 1);
    const double savedSeconds = progress[0][1].toDouble() / 1000;
    EXPECT_GE(savedSeconds, quitAt - 1);
    EXPECT_LE(savedSeconds, quitAt + 5);
    EXPECT_NEAR(progress[0][2].toDouble() / 1000, 200, 1);
    EXPECT_EQ(progress[0][3], QStringLiteral("0"));

    // Started again: the details page offers to resume, and resuming starts at the saved point.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    openHomeSection(app, QStringLiteral("Movies"), QStringLiteral("movies"), false);
    openFirstTitle(app, QStringLiteral("movies"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("details-resume")));
    app.screenshot(QStringLiteral("e2e-xtream-resume-offered"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("opened movie \"Harbor Lights\"")));
    position = nextPosition(app);
    ASSERT_TRUE(position);
    // The first position after the start comes from the seek to the saved point.
    EXPECT_GE(*position, savedSeconds - 1);
    EXPECT_LE(*position, savedSeconds + 2);
    app.screenshot(QStringLiteral("e2e-xtream-resumed"));
    EXPECT_TRUE(app.linesWith(QStringLiteral("playback notice:")).isEmpty()) << "the movie plays: no failure shown";

    // Series: back home, the section downloaded, a series' episodes, the first one played to its end.
    leavePlayer(app);
    ASSERT_TRUE(tabTo(app, QStringLiteral("quick-navigation-0")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    openHomeSection(app, QStringLiteral("Series"), QStringLiteral("series"), true);
    openFirstTitle(app, QStringLiteral("series"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("watch-series-episodes")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: series-episodes-dialog")));
    ASSERT_TRUE(tabTo(app, QStringLiteral("episode-grid")));
    app.screenshot(QStringLiteral("e2e-xtream-episodes"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("opened episode \"Pilot\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playing at")));
    app.screenshot(QStringLiteral("e2e-xtream-episode-one"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("opened episode \"Second shift\"")));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playing at")));
    app.screenshot(QStringLiteral("e2e-xtream-episode-two"));
    ASSERT_TRUE(quitOrShowStacks(app));

    // The first episode is stored as watched to its end.
    const QList<QStringList> episodes = app.storeRows(
        QStringLiteral("SELECT media_id, is_completed FROM playback_progress WHERE media_id LIKE 'episode_%' ORDER BY media_id"));
    ASSERT_FALSE(episodes.isEmpty());
    EXPECT_TRUE(episodes[0][0].endsWith(QStringLiteral("_101"))) << episodes[0][0].toStdString();
    EXPECT_EQ(episodes[0][1], QStringLiteral("1"));
}


namespace {

// The program's other visible top-level window (the floating player), or 0.
unsigned long otherWindow(E2eApp &app)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                           QString::number(app.pid()), QStringLiteral("--name"), QStringLiteral("^KestroPlayer$")});
    tool.waitForFinished(20000);
    for (const QByteArray &id : tool.readAllStandardOutput().split('\n'))
        if (const unsigned long window = id.trimmed().toULong(); window && window != app.windowId())
            return window;
    return 0;
}

// Presses keys in window (not the main one).
void keyInWindow(unsigned long window, const QString &keys)
{
    for (const QStringList &arguments : {QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)},
                                         QStringList{QStringLiteral("key"), keys}}) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(20000);
        EXPECT_EQ(tool.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace

TEST_F(E2eXtream, APausedMovieGoesToTheFloatingWindowAndBackAtTheSamePoint)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    openHomeSection(app, QStringLiteral("Movies"), QStringLiteral("movies"), true);
    openFirstTitle(app, QStringLiteral("movies"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("details-play")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: playing")));
    for (int step = 0; step < 2; ++step)
        app.key(QStringLiteral("Right"));
    std::optional<double> position;
    do {
        position = nextPosition(app);
        ASSERT_TRUE(position);
    } while (*position < 20);
    // Paused, then handed to the floating window with the player's own action.
    app.key(QStringLiteral("space"));
    const auto paused = app.waitForMatch(QRegularExpression(QStringLiteral("playback 1: paused at (\\d+\\.\\d+) s")));
    ASSERT_TRUE(paused);
    const double pausedAt = paused->captured(1).toDouble();
    ASSERT_TRUE(tabTo(app, QStringLiteral("floating-player-action")));
    app.screenshot(QStringLiteral("e2e-floating-before"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 2: opened movie \"Harbor Lights\"")));
    const std::optional<double> floatingAt = nextPosition(app, 2);
    ASSERT_TRUE(floatingAt);
    EXPECT_NEAR(*floatingAt, pausedAt, 1.0);
    const unsigned long floating = otherWindow(app);
    ASSERT_NE(floating, 0ul) << "the floating window shows";
    app.screenshot(QStringLiteral("e2e-floating-main"));
    EXPECT_FALSE(app.waitQuietlyFor(QStringLiteral("playback 2: playing"), 2s)) << "it stays paused";

    // Escape in the floating window gives the playback back to the main window.
    app.skipLog();
    keyInWindow(floating, QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened movie \"Harbor Lights\"")));
    const std::optional<double> backAt = nextPosition(app, 1);
    ASSERT_TRUE(backAt);
    EXPECT_NEAR(*backAt, pausedAt, 1.0);
    EXPECT_FALSE(app.waitQuietlyFor(QStringLiteral("playback 1: playing"), 2s)) << "it stays paused";
    EXPECT_EQ(otherWindow(app), 0ul) << "the floating window is gone";
    app.screenshot(QStringLiteral("e2e-floating-back"));
    ASSERT_TRUE(quitOrShowStacks(app));
}
