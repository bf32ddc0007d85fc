// Journey: the player opened from Favourites again and again, each of the ways a user opens a card (a
// click, a double click, Enter): each time the page stays with its channel playing until the user leaves
// it, and Escape leaves it at once.
#include "e2e_app.h"
#include "e2e_provider.h"
#include "journey_steps.h"

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::e2e;

namespace {

class E2eFavouritePlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = E2eApp::missingPrerequisite(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        app.seedM3uPlaylist(QStringLiteral("e2e-favourites"), provider.playlistUrl());
    }

    // Plays the channel in Live TV's pane and marks it with the pane's heart.
    void markFavourite(const E2eChannel &channel)
    {
        const QStringList row = app.linesWith(QStringLiteral("live channel row: ") + channel.name + QStringLiteral(" now: "));
        ASSERT_FALSE(row.isEmpty());
        ASSERT_TRUE(app.focusTo(row.last().section(QStringLiteral(" as "), -1).trimmed()));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: opened live \"%1\"").arg(channel.name)));
        ASSERT_TRUE(app.focusTo(QStringLiteral("desktop-favorite")));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("favorite channel %1: on").arg(channel.name)));
    }

    E2eM3uProvider provider{{{QStringLiteral("one.tv"), QStringLiteral("Channel One"), QStringLiteral("News")},
                             {QStringLiteral("two.tv"), QStringLiteral("Channel Two"), QStringLiteral("News")}}};
    E2eApp app;
};

} // namespace

TEST_F(E2eFavouritePlayer, ThePlayerOpenedFromFavouritesStaysUntilTheUserLeavesIt)
{
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForAll({QStringLiteral("entry page: shell"), QStringLiteral("catalog download live_tv: ready")}));
    ASSERT_TRUE(app.focusTo(QStringLiteral("home-tile-Live TV")));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: live-tv")));
    QStringList rows;
    for (const E2eChannel &channel : provider.channels())
        rows.append(QStringLiteral("live channel row: ") + channel.name + QStringLiteral(" now: "));
    ASSERT_TRUE(app.waitForAll(rows));
    for (const E2eChannel &channel : provider.channels())
        markFavourite(channel);

    enum Way { click, doubleClick, enter };
    static const char *const wayNames[] = {"click", "double click", "Enter"};
    // Nothing but a position line may come while the page is up: no other route, no stop, no end of
    // fullscreen.
    static const QRegularExpression progress(
        QStringLiteral("playback 1: (?:position (\\d+\\.\\d+) s|empty|fullscreen off)|route: (?!/player)"));
    for (int round = 0; round < 9; ++round) {
        const Way way = Way(round % 3);
        SCOPED_TRACE(wayNames[way]);
        SCOPED_TRACE(round);
        // To the Favourites tab through Home, and the first card.
        ASSERT_TRUE(app.focusTo(QStringLiteral("quick-navigation-0")));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("tab: home")));
        ASSERT_TRUE(app.focusTo(QStringLiteral("home-action-favorites")));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("tab: favorites")));
        const std::optional<QRect> grid = app.focusTo(QStringLiteral("favorite-live-grid"));
        ASSERT_TRUE(grid);
        const QPoint firstCard = grid->topLeft() + QPoint(60, 60);
        if (way == enter)
            app.key(QStringLiteral("Return"));
        else
            app.click(firstCard, way == doubleClick ? 2 : 1);
        ASSERT_TRUE(app.waitFor(QStringLiteral("route: /player")));
        ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: fullscreen on")));

        // Five seconds of the channel, the page up all along.
        std::optional<double> start;
        for (;;) {
            const auto line = app.waitForMatch(progress);
            ASSERT_TRUE(line);
            ASSERT_FALSE(line->captured(1).isEmpty()) << "while the page was up: " << line->captured(0).toStdString();
            const double at = line->captured(1).toDouble();
            if (!start)
                start = at;
            if (at >= *start + 5)
                break;
        }
        if (round == 1)
            app.screenshot(QStringLiteral("journey-favourite-player-after-a-double-click"));

        // The first Escape leaves (the second click of a double click never put the window in fullscreen).
        app.key(QStringLiteral("Escape"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("route: /"), std::chrono::seconds(10)));
        ASSERT_TRUE(app.waitFor(QStringLiteral("playback 1: fullscreen off")));
    }
    EXPECT_TRUE(quitOrShowStacks(app));
}
