// Journeys through faults: a provider that refuses, never answers, sends garbage or is gone; a live
// stream that drops and comes back. Each shows its sentence, and what was stored stays.
#include "e2e_app.h"
#include "journey_steps.h"

#include "testing/xtream_stand_in.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;
using namespace kestro::testing;

namespace {

class E2eFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    PrivateDisplay display;
    E2eApp app;
};

// The movie rows stored for the playlist.
QStringList storedMovies(E2eApp &app)
{
    QStringList titles;
    for (const QStringList &row :
         app.storeRows(QStringLiteral("SELECT title FROM cached_media WHERE media_type = 'movie' ORDER BY title")))
        titles.append(row.value(0));
    return titles;
}

} // namespace

TEST_F(E2eFaults, AProviderThatRefusesNeverAnswersSendsGarbageOrIsGoneKeepsTheStoredMovies)
{
    XtreamStandIn xtream;
    xtream.reply("get_vod_streams", ScriptedResponse::json(
                                        R"([{"stream_id":10,"name":"Harbor Lights","category_id":"1","container_extension":"mp4"},)"
                                        R"({"stream_id":11,"name":"River Song","category_id":"1","container_extension":"mp4"}])"));
    xtream.reply("get_vod_categories", ScriptedResponse::json(R"([{"category_id":"1","category_name":"Cinema"}])"));
    seedXtreamAccount(app, xtream);

    // A provider that does not answer is given up after a second (the program's provider time-out)
    // on each of the catalogue request's tries.
    qputenv("KESTRO_PROVIDER_TIMEOUT_MS", "1000");
    ASSERT_TRUE(app.start({QStringLiteral("kestro.stall.info=true")}));
    qunsetenv("KESTRO_PROVIDER_TIMEOUT_MS");
    ASSERT_TRUE(app.waitFor(QStringLiteral("entry page: shell")));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-tile-Movies")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(tabTo(app, QStringLiteral("home-prompt-confirm")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("notice: Movies is ready.")));

    struct Fault {
        const char *name;
        std::function<void()> arrange;
        QString sentence;
    };
    ScriptedResponse silent = ScriptedResponse::json("[]");
    silent.delay = std::chrono::milliseconds(2500);
    const QList<Fault> faults = {
        {"refusing", [&] { xtream.reply("get_vod_streams", ScriptedResponse::text({}, 403)); },
         QStringLiteral("The playlist server returned status 403 and refused the request.")},
        {"garbage", [&] { xtream.reply("get_vod_streams", ScriptedResponse::text("<html><body>Bad gateway</body>")); },
         QStringLiteral("The provider returned an invalid catalog. Please try again.")},
        {"silent", [&] { xtream.reply("get_vod_streams", silent); },
         QStringLiteral("The playlist server took too long to respond.")},
        {"gone", [&] { xtream.server().stop(); }, QStringLiteral("The playlist server could not be reached.")},
    };
    // Each time the movies are updated from their tile's refresh button; each fault has its sentence.
    for (const Fault &fault : faults) {
        SCOPED_TRACE(fault.name);
        fault.arrange();
        ASSERT_TRUE(tabTo(app, QStringLiteral("home-refresh-movies")));
        app.skipLog();
        app.key(QStringLiteral("Return"));
        const auto notice = app.waitForMatch(QRegularExpression(QStringLiteral("notice: (.*)$")));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->captured(1), QStringLiteral("Failed to update movies: ") + fault.sentence);
        app.screenshot(QStringLiteral("e2e-fault-provider-%1").arg(QLatin1String(fault.name)));
    }
    ASSERT_TRUE(quitOrShowStacks(app));
    EXPECT_EQ(storedMovies(app), (QStringList{QStringLiteral("Harbor Lights"), QStringLiteral("River Song")}));
}
