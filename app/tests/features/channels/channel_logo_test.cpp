/*
 * Checks how a channel logo gets from an address text to pixels. The first two tests run plain
 * rules for addresses, cache widths and monograms over tables of cases, with no window or network.
 * The last one loads logos over loopback HTTP, follows their phases and renders two of them into
 * images to look at single pixels. Its sockets are real while its timers are fake, so loads move
 * on while waitFor runs the event loop, and a time limit expires when the test fires it.
 */
#include "features/channels/presentation/channel_logo.h"
#include "images/network_image_loader.h"

#include "testing/fake_timer_scheduler.h"
#include "testing/loopback_server.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>

namespace kestro {
namespace {

using testing::FakeTimerScheduler;
using testing::LoopbackServer;
using testing::ScriptedResponse;

TEST(ChannelLogoAddress, Rules)
{
    struct Case {
        std::optional<QString> text;
        std::optional<QString> normalized;
    };
    // Missing and blank text both come out as no address. Otherwise the ends are trimmed, the
    // fragment is dropped, inner spaces become %20 and the query stays. Relative and file
    // addresses pass through unrefused, because isRequestable is the step that turns them away.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"   ", std::nullopt},
        {"  http://img.example/logos/one.png#frag  ", "http://img.example/logos/one.png"},
        {"https://img.example/a logo.png?x=1", "https://img.example/a%20logo.png?x=1"},
        {" logos/my logo.png ", "logos/my%20logo.png"},
        {"file:///etc/passwd", "file:///etc/passwd"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChannelLogoAddress::normalize(c.text), c.normalized) << c.text.value_or("<none>").toStdString();

    // The check ignores case and also accepts the ending inside a query string.
    EXPECT_TRUE(ChannelLogoAddress::looksLikeSvg("http://x/LOGO.SVG"));
    EXPECT_TRUE(ChannelLogoAddress::looksLikeSvg("http://x/logo?format=.svg"));
    EXPECT_FALSE(ChannelLogoAddress::looksLikeSvg("http://x/logo.png"));

    // Only web addresses with a host are ever requested.
    EXPECT_TRUE(ChannelLogoAddress::isRequestable("https://img.example/a.png"));
    for (const char *address : {"logos/my%20logo.png", "file:///etc/passwd", "ftp://img.example/a.png",
                                "data:image/png;base64,AAAA", "http:///a.png"})
        EXPECT_FALSE(ChannelLogoAddress::isRequestable(address)) << address;

    // With the flag off, 38 gives 76, twice the size. With it on, 46 at 1.5 gives 179, more than
    // the doubled 2 × 46 × 1.5 = 138.
    EXPECT_EQ(ChannelLogoAddress::cacheWidth(46, true, 1.5), 179);
    EXPECT_EQ(ChannelLogoAddress::cacheWidth(38, false, 1.0), 76);
}

TEST(ChannelMonogram, FallbackTexts)
{
    struct Case {
        QString name;
        QString monogram;
    };
    // A blank name falls back to TV, one word gives up to two letters, and several words give the
    // initials of the first two. The double spaces must not count as an empty word, or the last
    // name would not give BN.
    const Case cases[] = {{"   ", "TV"}, {"sport", "SP"}, {"x", "X"}, {"big  news  network", "BN"}};
    for (const Case &c : cases) {
        Channel channel;
        channel.name = c.name;
        EXPECT_EQ(channel.titleMonogram(), c.monogram);
    }
}

QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Loads finish through events, so a plain sleep would hold them up. The condition is tested once
// more after the loop, so one met by the last pass still counts. It runs repeatedly and must have
// no side effects.
bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

Channel logoChannel(const QString &name, const std::optional<QString> &logo)
{
    Channel channel;
    channel.id = name;
    channel.name = name;
    channel.logoUrl = logo;
    return channel;
}

// The four states of a logo against a real server, with the playlist's headers on every request.
TEST(ChannelLogo, BitmapFailureTimeOutAndVector)
{
    LoopbackServer server;
    server.route("GET", "/logo.png", [](const testing::RecordedRequest &) {
        ScriptedResponse r = ScriptedResponse::text(pngBytes({400, 200}, Qt::red), 200, "image/png");
        return r;
    });
    server.route("GET", "/logo.svg", ScriptedResponse::text(
        "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><rect width='20' height='20' fill='blue'/></svg>",
        200, "image/svg+xml"));
    // /missing.png answers 404 (no route).
    // A server that accepts the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Keeping the accepted sockets leaves the connection open without an answer, and a filled list
    // tells the test that the client has connected.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });

    // The logos get pointers to both objects, so these are declared first and outlive them.
    FakeTimerScheduler timers;
    NetworkImageLoader loader;
    const PlaybackHeaders headers{{"User-Agent", "KestroTest/1"}, {"Referer", "http://portal.example/"},
                                  {"Origin", "http://portal.example"}};
    // Without a parent widget the unique_ptr is the sole owner. The channel is set last, when
    // size, headers and fade are in place, because setting it starts the load.
    auto make = [&](const Channel &channel) {
        auto logo = std::make_unique<ChannelLogo>(nullptr, &timers, &loader);
        logo->setLogoSize(46);
        logo->setProminent(true);
        logo->setHeaders(headers);
        logo->setFadeDuration(std::chrono::milliseconds(0));
        logo->resize(80, 46);
        logo->setChannel(channel);
        return logo;
    };

    auto bitmap = make(logoChannel("Bitmap", server.url("/logo.png")));
    auto missing = make(logoChannel("Missing", server.url("/missing.png")));
    auto stuck = make(logoChannel("Stuck", QStringLiteral("http://127.0.0.1:%1/slow.png").arg(silent.serverPort())));
    auto vector = make(logoChannel("Vector", server.url("/logo.svg")));
    auto local = make(logoChannel("Local File", QStringLiteral("file:///tmp/logo.png")));

    EXPECT_EQ(local->state().phase(), ChannelLogoState::Phase::None) << "a file address is never requested";
    // The held sockets are part of the condition so that the stuck logo has connected before its
    // phase is checked.
    ASSERT_TRUE(waitFor([&] {
        return bitmap->state().phase() == ChannelLogoState::Phase::Shown &&
               missing->state().phase() == ChannelLogoState::Phase::Failed &&
               vector->state().phase() == ChannelLogoState::Phase::Shown && !held.isEmpty();
    }));
    EXPECT_EQ(bitmap->state().image().width(), bitmap->cacheWidth()) << "decoded at the cache width";
    EXPECT_TRUE(missing->state().showsFallback());
    EXPECT_EQ(stuck->state().phase(), ChannelLogoState::Phase::Loading);

    // The stuck logo talks to the silent server, so its request is not in this list.
    for (const auto &request : server.requests()) {
        EXPECT_EQ(request.header("User-Agent"), "KestroTest/1") << request.path.constData();
        EXPECT_EQ(request.header("Referer"), "http://portal.example/");
        EXPECT_EQ(request.header("Origin"), "http://portal.example");
    }
    // Only the bitmaps got a time limit (three of them), each 12 s.
    EXPECT_EQ(timers.delays(), (QList<std::chrono::milliseconds>(3, std::chrono::milliseconds(12000))));
    // Fires timers until none is left, which lets the stuck logo's limit run out without waiting
    // 12 real seconds.
    while (timers.fireNext()) {
    }
    EXPECT_EQ(stuck->state().phase(), ChannelLogoState::Phase::TimedOut);
    EXPECT_TRUE(stuck->state().showsFallback());
    EXPECT_EQ(bitmap->state().phase(), ChannelLogoState::Phase::Shown) << "a shown logo keeps its image";

    // What the monogram and the image look like in the logo box.
    QImage shown(80, 46, QImage::Format_ARGB32);
    shown.fill(Qt::transparent);
    bitmap->render(&shown);
    EXPECT_EQ(QColor(shown.pixel(40, 23)), QColor(Qt::red));
    QImage fallback(80, 46, QImage::Format_ARGB32);
    // A transparent start has blue at 0, so a value above 200 must have been painted.
    fallback.fill(Qt::transparent);
    missing->render(&fallback);
    EXPECT_GT(QColor(fallback.pixel(2, 2)).blue(), 200) << "the monogram's gradient";

    // A new address starts again: flags reset, a new time limit.
    missing->setChannel(logoChannel("Missing", server.url("/logo.png")));
    // Tested before events run again. Not being Failed is enough here, whether the new load is
    // under way or already done.
    EXPECT_NE(missing->state().phase(), ChannelLogoState::Phase::Failed);
    ASSERT_TRUE(waitFor([&] { return missing->state().phase() == ChannelLogoState::Phase::Shown; }));
    // The sockets are children of the silent server. Deleting them while it still exists takes
    // them off its child list, so they are not deleted twice.
    qDeleteAll(held);
}

} // namespace
} // namespace kestro
