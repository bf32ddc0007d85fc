/*
 * Drives SystemDisplayKeepAwake over the message bus against ScreenSaverPeer, a service the test
 * runs itself, which records its calls in order of arrival along with their cookies. The test
 * states a wish through setKeepAwake, and the inhibition counts as held once the service has
 * answered with a cookie. Replies and releases travel asynchronously, so the tests wait with
 * waitUntil before they read what the peer recorded.
 */
#include "plugins/video_output/system_display_keep_awake.h"

#include "testing/await.h"
#include "testing/screen_saver_peer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kestro;
using namespace kestro::testing;

namespace {

ScreenSaverService at(const ScreenSaverPeer &peer)
{
    return {peer.busName(), QString::fromLatin1(ScreenSaverPeer::objectPath)};
}

QStringList methods(const ScreenSaverPeer &peer)
{
    QStringList list;
    for (const auto &call : peer.calls)
        list << call.method;
    return list;
}

} // namespace

TEST(DisplayKeepAwake, HoldsOneInhibitionAndGivesBackItsCookie)
{
    ScreenSaverPeer peer;
    SystemDisplayKeepAwake keepAwake(at(peer));

    keepAwake.setKeepAwake(true);
    // Asking again while the first request is under way must not send a second one: the peer has
    // to end up with exactly one call.
    keepAwake.setKeepAwake(true);
    ASSERT_TRUE(waitUntil([&] { return keepAwake.holdsInhibition(); }));
    ASSERT_EQ(peer.calls.size(), 1);
    EXPECT_EQ(peer.calls[0].method, "Inhibit");
    EXPECT_EQ(peer.calls[0].application, QCoreApplication::applicationName().isEmpty()
                                             ? QStringLiteral("KestroPlayer")
                                             : QCoreApplication::applicationName());
    EXPECT_EQ(peer.calls[0].reason, "Playing video");
    const quint32 first = peer.calls[0].cookie;

    keepAwake.setKeepAwake(false);
    keepAwake.setKeepAwake(false);
    // The hold ends as soon as release is asked, without a wait, while the UnInhibit call reaches
    // the peer later; hence the wait on the next line.
    EXPECT_FALSE(keepAwake.holdsInhibition());
    ASSERT_TRUE(waitUntil([&] { return peer.active.isEmpty(); }));
    ASSERT_EQ(peer.calls.size(), 2);
    EXPECT_EQ(peer.calls[1].cookie, first);

    // A second play asks again and gives back the new cookie, not the old one.
    keepAwake.setKeepAwake(true);
    ASSERT_TRUE(waitUntil([&] { return keepAwake.holdsInhibition(); }));
    const quint32 second = peer.calls.last().cookie;
    EXPECT_NE(second, first);
    keepAwake.setKeepAwake(false);
    ASSERT_TRUE(waitUntil([&] { return peer.calls.size() == 4; }));
    EXPECT_EQ(methods(peer), QStringList({"Inhibit", "UnInhibit", "Inhibit", "UnInhibit"}));
    EXPECT_EQ(peer.calls.last().cookie, second);
}

TEST(DisplayKeepAwake, ReleaseAskedBeforeTheCookieArrivesIsCarriedOutWhenItDoes)
{
    ScreenSaverPeer peer;
    {
        SystemDisplayKeepAwake keepAwake(at(peer));
        // Off and on again before any reply: still one inhibition, kept.
        keepAwake.setKeepAwake(true);
        keepAwake.setKeepAwake(false);
        keepAwake.setKeepAwake(true);
        ASSERT_TRUE(waitUntil([&] { return keepAwake.holdsInhibition(); }));
        EXPECT_EQ(methods(peer), QStringList({"Inhibit"}));
        keepAwake.setKeepAwake(false);
        keepAwake.setKeepAwake(true);
        // Destroyed while the second inhibition is on its way.
    }
    // The keeper is already destroyed here, yet the release of its second cookie must still
    // arrive. An empty active list alone would not prove that, since it is also empty before the
    // second Inhibit comes in.
    ASSERT_TRUE(waitUntil([&] { return peer.calls.size() == 4 && peer.active.isEmpty(); }));
    EXPECT_EQ(methods(peer), QStringList({"Inhibit", "UnInhibit", "Inhibit", "UnInhibit"}));
    EXPECT_EQ(peer.calls[3].cookie, peer.calls[2].cookie);
}

TEST(DisplayKeepAwake, MissingServiceIsLoggedAndALaterServiceStillWorks)
{
    // The process id keeps the name apart from that of another test run on the same bus.
    const QString name = QStringLiteral("org.kestro.test.ScreenSaver.p%1").arg(QCoreApplication::applicationPid());
    QStringList log;
    SystemDisplayKeepAwake keepAwake({name, QString::fromLatin1(ScreenSaverPeer::objectPath)},
                                     [&](const QString &line) { log << line; });

    keepAwake.setKeepAwake(true);
    ASSERT_TRUE(waitUntil([&] { return !log.isEmpty(); }));
    EXPECT_TRUE(log[0].startsWith("keeping the display awake failed: ")) << log[0].toStdString();
    // The wish and the hold are separate: a failed request leaves keepsAwake() true although
    // nothing is held.
    EXPECT_TRUE(keepAwake.keepsAwake());
    EXPECT_FALSE(keepAwake.holdsInhibition());
    keepAwake.setKeepAwake(false);

    ScreenSaverPeer peer(name);
    keepAwake.setKeepAwake(true);
    ASSERT_TRUE(waitUntil([&] { return keepAwake.holdsInhibition(); }));
    keepAwake.setKeepAwake(false);
    ASSERT_TRUE(waitUntil([&] { return peer.calls.size() == 2 && peer.active.isEmpty(); }));
    // Still the single line from the failed request: neither the release without a cookie nor the
    // later success logs anything.
    EXPECT_EQ(log.size(), 1);
}
