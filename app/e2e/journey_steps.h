#pragma once

// Steps that several journeys take through the program, on top of E2eApp: a catalogue section opened
// from the home page, a title's details, the player's positions and its exit.
#include "e2e_app.h"

#include "testing/xtream_stand_in.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <iostream>

namespace kestro::e2e {

// Onboarding done and one Xtream Codes account (user "u", password "p") on the stand-in, stored as the
// program finds them.
inline void seedXtreamAccount(E2eApp &app, const testing::XtreamStandIn &xtream)
{
    app.seedOnboardingDone();
    SourceProfile account;
    account.id = QStringLiteral("xtream");
    account.name = QStringLiteral("Loopback provider");
    account.playlistUrl = xtream.playlistLink(QStringLiteral("u"), QStringLiteral("p"));
    account.username = QStringLiteral("u");
    account.password = QStringLiteral("p");
    app.seedProfile(account);
}

// The widget that has the focus once the focus has stopped moving (no focus line for a moment: the
// program also moves the focus by itself, when a dialog closes or a download ends).
inline QString settledFocus(E2eApp &app)
{
    static const QRegularExpression focusLine(QStringLiteral("focus: (.+) at -?\\d+,-?\\d+ "));
    app.waitForSettledFocus();
    const QStringList lines = app.linesWith(QStringLiteral("focus: "));
    return lines.isEmpty() ? QString() : focusLine.match(lines.last()).captured(1);
}

// Presses Tab until the widget named objectName has the focus, each press once the focus it moved has
// settled. The first press comes only when the focus is not already there.
inline bool tabTo(E2eApp &app, const QString &objectName, int maxPresses = 60)
{
    if (E2eApp::namesWidget(settledFocus(app), objectName))
        return true;
    for (int press = 0; press < maxPresses; ++press) {
        app.skipLog();
        app.key(QStringLiteral("Tab"));
        if (!app.waitFor(QStringLiteral("focus: ")))
            return false;
        if (E2eApp::namesWidget(settledFocus(app), objectName))
            return true;
    }
    ADD_FAILURE() << "the focus never reached " << objectName.toStdString();
    return false;
}

// From the home page: the tile of section ("Movies", "Series"), the download question answered when
// the section was never downloaded, then the tile again to open its tab ("movies", "series").
inline void openHomeSection(E2eApp &app, const QString &section, const QString &tab, bool download,
                            const QString &promptShot = {})
{
    const QString tile = QStringLiteral("home-tile-") + section;
    if (download) {
        ASSERT_TRUE(tabTo(app, tile));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(tabTo(app, QStringLiteral("home-prompt-confirm")));
        if (!promptShot.isEmpty())
            app.screenshot(promptShot);
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.waitFor(QStringLiteral("notice: %1 is ready.").arg(section)));
    }
    ASSERT_TRUE(tabTo(app, tile));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("tab: ") + tab));
}

// The details page of the first title of the tab's grid.
inline void openFirstTitle(E2eApp &app, const QString &tab)
{
    ASSERT_TRUE(tabTo(app, QStringLiteral("media-grid-") + tab));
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

// Closes the program as a user does; when it does not end, the threads' stacks go to the test's output.
inline bool quitOrShowStacks(E2eApp &app)
{
    // The close message goes to the main window the journey has typed into (asked again, X may list
    // another of the program's windows last), then the program is waited for until it ends.
    if (const unsigned long window = app.windowId(); window && app.isRunning()) {
        EXPECT_TRUE(E2eApp::askToClose(window));
        // Ends the wait when the program ends; no such line is ever written.
        app.waitQuietlyFor(QStringLiteral("\x01"), kHang);
    }
    if (app.quit())
        return true;
    if (!app.isRunning())
        return false;
    QProcess gdb;
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-batch"), QStringLiteral("-ex"), QStringLiteral("thread apply all bt 25"),
                                      QStringLiteral("-p"), QString::number(app.pid())});
    gdb.waitForFinished(60000);
    ADD_FAILURE() << "stacks of the program that did not end:\n" << gdb.readAll().toStdString();
    return false;
}

// Leaves the player page with Escape and its "Stop watching?" question: its second button stops.
inline void leavePlayer(E2eApp &app, const QString &backTo = QStringLiteral("route: media-details"))
{
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitFor(QStringLiteral("route: confirmation-dialog")));
    static const QRegularExpression button(QStringLiteral("focus: (?:\\S+/)?kestro::AppModalButton at (\\d+),"));
    const QStringList lines = app.linesWith(QStringLiteral("kestro::AppModalButton at "));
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
