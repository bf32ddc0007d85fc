#pragma once

// Steps that several journeys take through the program, on top of E2eApp: a catalogue section opened
// from the home page, a title's details, the player's positions and its exit.
#include "e2e_app.h"

#include <gtest/gtest.h>

namespace kestro::e2e {

// From the home page: the tile of section ("Movies", "Series"), the download question answered when
// the section was never downloaded, then the tile again to open its tab ("movies", "series").
inline void openHomeSection(E2eApp &app, const QString &section, const QString &tab, bool download,
                            const QString &promptShot = {})
{
    const QString tile = QStringLiteral("home-tile-") + section;
    if (download) {
        ASSERT_TRUE(app.focusTo(tile));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.focusTo(QStringLiteral("home-prompt-confirm")));
        if (!promptShot.isEmpty())
            app.screenshot(promptShot);
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("notice: %1 is ready.").arg(section)));
    }
    ASSERT_TRUE(app.focusTo(tile));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: ") + tab));
}

// The details page of the first title of the tab's grid.
inline void openFirstTitle(E2eApp &app, const QString &tab)
{
    ASSERT_TRUE(app.focusTo(QStringLiteral("media-grid-") + tab));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: media-details")));
}

// Waits for a playback position line of the player numbered player; the position in seconds.
inline std::optional<double> nextPosition(E2eApp &app, int player = 1)
{
    const auto match =
        app.waitForMatch(QRegularExpression(QStringLiteral("playback %1: position (\\d+\\.\\d+) s").arg(player)));
    if (!match)
        return std::nullopt;
    return match->captured(1).toDouble();
}

// Leaves the player page with Escape and its "Stop watching?" question: its second button stops.
inline void leavePlayer(E2eApp &app, const QString &backTo = QStringLiteral("route: media-details"))
{
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: confirmation-dialog")));
    static const QRegularExpression button(QStringLiteral("focus: kestro::AppModalButton at (\\d+),"));
    const QStringList lines = app.linesWith(QStringLiteral("focus: kestro::AppModalButton"));
    ASSERT_FALSE(lines.isEmpty());
    const int keep = button.match(lines.last()).captured(1).toInt();
    app.key(QStringLiteral("Tab"));
    const auto stop = app.waitForMatch(button);
    ASSERT_TRUE(stop);
    ASSERT_GT(stop->captured(1).toInt(), keep) << "the focus is on the second button";
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(backTo));
}

} // namespace kestro::e2e
