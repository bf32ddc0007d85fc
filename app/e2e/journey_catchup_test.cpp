// Journey: the guide grid and catch-up. Live TV's guide shows what is on each channel; the catch-up page
// offers the channels that have an archive, lists the programme that has just ended, and replays it
// from the archive address the channel's template builds.
#include "e2e_app.h"
#include "journey_steps.h"
#include "e2e_provider.h"
#include "testing/await.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;

namespace {

// While this lives the program's local time is between noon and one, whatever the hour of the run:
// the catch-up page's days are local days, and no programme of the journey crosses midnight.
class NoonTimeZone {
public:
    NoonTimeZone() : _saved(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ"))
    {
        // Whole hours east of UTC (-11 to +12): the local hour is 12, the half hours stay half hours.
        const qint64 hourOfDay = QDateTime::currentMSecsSinceEpoch() / 3'600'000 % 24;
        const qint64 east = 12 - hourOfDay;
        // POSIX counts westward: "NOON-5" is five hours east of UTC.
        qputenv("TZ", QStringLiteral("NOON%1%2").arg(QLatin1Char(east > 0 ? '-' : '+')).arg(std::abs(east)).toLatin1());
    }
    ~NoonTimeZone()
    {
        if (_had)
            qputenv("TZ", _saved);
        else
            qunsetenv("TZ");
    }
    NoonTimeZone(const NoonTimeZone &) = delete;
    NoonTimeZone &operator=(const NoonTimeZone &) = delete;

private:
    QByteArray _saved;
    bool _had;
};

// Returns once the wall clock, which the program reads too, has passed utcMillis (a programme's end,
// seconds away at most); the test's own events go on meanwhile.
bool waitUntilPast(std::int64_t utcMillis)
{
    if (utcMillis - QDateTime::currentMSecsSinceEpoch() > kHang.count())
        return false;
    return kestro::testing::waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > utcMillis; }, kHang);
}

class E2eCatchup : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        app.seedM3uPlaylist(QStringLiteral("e2e-catchup"), provider.playlistUrl());
    }

    NoonTimeZone zone;
    // The programme on air when the program reads the guide ends a few seconds later: the guide keeps
    // no programme that had ended by then.
    E2eM3uProvider provider{
        {{QStringLiteral("archive.one"), QStringLiteral("Archive One"), QStringLiteral("News"),
          QStringLiteral("catchup=\"default\" catchup-days=\"3\" "
                         "catchup-source=\"{server}/archive/stream.ts?utc={utc}&duration={duration}\"")},
         {QStringLiteral("plain.two"), QStringLiteral("Plain Two"), QStringLiteral("News")}},
        8s};
    E2eApp app;
};

} // namespace

TEST_F(E2eCatchup, TheGuideGridAndTheCatchupPageOfAChannelWithAnArchive)
{
    const E2eChannel &archive = provider.channels().first();
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("live channel row: Archive One")));
    ASSERT_TRUE(provider.server().requestCount() > 0 && !provider.server().requestsTo("/guide.xml").isEmpty())
        << "the program asked for the guide";

    // The guide grid, once the programme read as on air has ended: every channel with the one after it.
    // (The top bar's one icon button is the guide toggle.)
    ASSERT_TRUE(waitUntilPast(provider.nowStart()));
    ASSERT_TRUE(app.focusTo(QStringLiteral("icon-button")));
    app.key(QStringLiteral("Return"));
    QStringList rows;
    for (const E2eChannel &channel : provider.channels())
        rows.append(QStringLiteral("guide row: %1 now: %2").arg(channel.name, nowTitle(channel)));
    ASSERT_TRUE(app.waitForAll(rows));
    app.screenshot(QStringLiteral("journey3-1-guide-grid"));

    // Home's Catch-up tile: the channels with an archive and the programmes that can be replayed, the
    // one that has just ended among them, the one on air not yet.
    ASSERT_TRUE(app.focusTo(QStringLiteral("quick-navigation-0")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-Catch-up")));
    app.key(QStringLiteral("Return"));
    const std::optional<QRegularExpressionMatch> channelRow =
        app.waitForMatch(QRegularExpression(QStringLiteral("catchup channel: Archive One as (\\S+)")));
    ASSERT_TRUE(channelRow);
    const std::optional<QRegularExpressionMatch> programmeRow = app.waitForMatch(QRegularExpression(
        QStringLiteral("catchup programme: %1 as (\\S+)").arg(QRegularExpression::escape(earlierTitle(archive)))));
    ASSERT_TRUE(programmeRow) << "the programme that has just ended is offered";
    EXPECT_FALSE(app.seen(QStringLiteral("catchup channel: Plain Two"))) << "a channel without an archive";
    EXPECT_FALSE(app.seen(QStringLiteral("catchup programme: ") + nowTitle(archive))) << "still on air";
    ASSERT_TRUE(app.focusTo(channelRow->captured(1)));
    app.screenshot(QStringLiteral("journey3-2-catchup-channel"));

    // The programme replays from the archive: the address carries its start and length as the
    // channel's template asks, the player shows its title and its position moves.
    ASSERT_TRUE(app.focusTo(programmeRow->captured(1)));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened catchup \"%1\"").arg(earlierTitle(archive))));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: /player")));
    const std::optional<double> first = nextPosition(app);
    ASSERT_TRUE(first);
    std::optional<double> later;
    while ((later = nextPosition(app)) && *later <= *first) {
    }
    ASSERT_TRUE(later) << "the position moves on";
    app.screenshot(QStringLiteral("journey3-3-replay"));
    const auto asked = provider.server().requestsTo("/archive/stream.ts");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first().queryValue("utc"), QByteArray::number(provider.earlierStart() / 1000));
    EXPECT_EQ(asked.first().queryValue("duration"), "3600");
    EXPECT_TRUE(app.linesWith(QStringLiteral("playback notice:")).isEmpty()) << "the replay plays: no failure shown";

    // Escape leaves the fullscreen player: back on the catch-up page the replay goes on in the page's
    // player, its row marked as playing.
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForAll({QStringLiteral("route: catchup-screen"), QStringLiteral("playback 1: fullscreen off")}));
    const std::optional<double> onThePage = nextPosition(app);
    ASSERT_TRUE(onThePage);
    EXPECT_GE(*onThePage, *later);
    EXPECT_FALSE(app.seen(QStringLiteral("playback 1: empty")));
    app.screenshot(QStringLiteral("journey3-4-catchup-playing"));
    EXPECT_TRUE(quitOrShowStacks(app));
}
