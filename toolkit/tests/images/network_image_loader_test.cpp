/*
 * Loads images from a scripted loopback server and checks what NetworkImageLoader decodes, shares
 * between callers, caches and remembers as failed, and then how NetworkImageView presents those
 * outcomes. A typical test sets up a route, loads, runs the event loop until the callback has
 * reported, and counts the requests the server received; that count is what tells a shared or
 * cached answer from a second fetch. The Images fixture makes a new server and loader per test, so
 * neither cached images nor failures carry over.
 */
#include "images/network_image_loader.h"
#include "images/network_image_view.h"

#include "testing/await.h"
#include "testing/early_answer_server.h"
#include "testing/loopback_server.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace kestro;
using kestro::testing::LoopbackServer;
using kestro::testing::ScriptedResponse;

namespace {

// The left half is red and the right half blue, so a test can check the picture itself and not
// just its size. The painter is a temporary that ends with its statement, so painting is finished
// before the image is saved.
QByteArray encoded(QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 200));
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(220, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// There is no width or height attribute, so the natural size, 100 × 50, comes from the viewBox.
const QByteArray svgLogo = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 50\">"
                           "<rect width=\"100\" height=\"50\" fill=\"#e02828\"/></svg>";

ScriptedResponse imageResponse(const QByteArray &body, const QByteArray &type)
{
    ScriptedResponse response;
    response.body = body;
    response.contentType = type;
    return response;
}

// Works whether the callback runs inside load() or in a later turn, because the wait looks only at
// the stored result. If nothing comes, the test is marked as failed and gets a default
// ImageResult.
ImageResult loadAndWait(NetworkImageLoader &loader, const ImageRequest &request)
{
    std::optional<ImageResult> result;
    loader.load(request, nullptr, [&result](const ImageResult &r) { result = r; });
    EXPECT_TRUE(kestro::testing::waitUntil([&] { return result.has_value(); })) << request.url.toStdString();
    return result.value_or(ImageResult{});
}

// The server is declared before the loader and so destroyed after it: a request still open at the
// end of a test does not lose its server first.
struct Images : ::testing::Test {
    LoopbackServer server;
    NetworkImageLoader loader;

    void SetUp() override
    {
        server.route("GET", "/poster.jpg", imageResponse(encoded({600, 900}, "JPEG"), "image/jpeg"));
        server.route("GET", "/logo.png", imageResponse(encoded({400, 200}, "PNG"), "image/png"));
        server.route("GET", "/logo.svg", imageResponse(svgLogo, "image/svg+xml"));
        // An SVG served without an SVG type or name is still told by its first bytes.
        server.route("GET", "/vector", imageResponse(svgLogo, "application/octet-stream"));
    }
    // A width of 0 asks for the image at its natural size.
    ImageRequest request(const QString &path, int width = 0) const
    {
        ImageRequest r;
        r.url = server.url(path);
        r.decodeWidth = width;
        return r;
    }
};

} // namespace

TEST_F(Images, DecodesPngJpegAndSvgAtTheAskedWidthKeepingProportions)
{
    struct Case {
        const char *path;
        int width;
        QSize expected;
    };
    // The height follows from the width: the 600 × 900 poster at 160 gives 160 × 900 / 600 = 240,
    // and the 400 × 200 logo at 100 gives 50.
    const Case cases[] = {
        {"/poster.jpg", 160, {160, 240}}, {"/poster.jpg", 0, {600, 900}}, {"/logo.png", 100, {100, 50}},
        {"/logo.png", 800, {400, 200}}, // never scaled up
        {"/logo.svg", 80, {80, 40}},      {"/logo.svg", 300, {300, 150}}, // vectors render at any width
        {"/logo.svg", 0, {100, 50}},      {"/vector", 50, {50, 25}},
    };
    for (const Case &c : cases) {
        const ImageResult result = loadAndWait(loader, request(QString::fromLatin1(c.path), c.width));
        ASSERT_TRUE(result.ok()) << c.path << " " << result.error.toStdString();
        EXPECT_EQ(result.image.size(), c.expected) << c.path << " at " << c.width;
    }
    const ImageResult svg = loadAndWait(loader, request("/logo.svg", 80));
    // The middle of the 80 × 40 drawing, where the fill is flat, so the colour can be compared
    // exactly. The JPEG below is lossy and gets thresholds instead.
    EXPECT_EQ(QColor(svg.image.pixel(40, 20)), QColor(0xe0, 0x28, 0x28));
    const ImageResult poster = loadAndWait(loader, request("/poster.jpg", 160));
    // The halves meet at x = 80 in the 160 wide image; 10 and 150 are well away from the blend
    // there. Red was painted at 220 on the left and blue at 200 on the right.
    EXPECT_GT(qRed(poster.image.pixel(10, 120)), 180) << "the left half is red";
    EXPECT_GT(qBlue(poster.image.pixel(150, 120)), 150) << "the right half is blue";
}

TEST_F(Images, SendsTheRequestHeadersAndDropsValuesThatWouldBreakTheRequest)
{
    ImageRequest r = request("/logo.png", 64);
    // A line break ends a header in HTTP, so the last value, sent as it is, would add a header of
    // its own. Only that entry is dropped; the other three must still arrive.
    r.headers = {{"User-Agent", "KestroTest/1.0"}, {"Referer", "http://portal.example/"},
                 {"Origin", "http://portal.example"}, {"X-Injected", "a\r\nX-Evil: 1"}};
    ASSERT_TRUE(loadAndWait(loader, r).ok());
    const auto requests = server.requestsTo("/logo.png");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("User-Agent"), "KestroTest/1.0");
    EXPECT_EQ(requests[0].header("Referer"), "http://portal.example/");
    EXPECT_EQ(requests[0].header("Origin"), "http://portal.example");
    EXPECT_FALSE(requests[0].hasHeader("X-Injected"));
    EXPECT_FALSE(requests[0].hasHeader("X-Evil"));
}

TEST_F(Images, ConcurrentIdenticalLoadsShareOneRequestAndLaterOnesComeFromTheCache)
{
    ScriptedResponse slow = imageResponse(encoded({600, 900}, "JPEG"), "image/jpeg");
    // The delay keeps the first request open while the other loads join it.
    slow.delay = std::chrono::milliseconds(100);
    server.route("GET", "/slow.jpg", slow);
    int answered = 0;
    QObject a, b;
    // One receiver asks twice: answers are counted per load and not per receiver, so three are
    // due.
    for (QObject *receiver : {&a, &b, &a}) {
        loader.load(request("/slow.jpg", 160), receiver, [&answered](const ImageResult &r) {
            EXPECT_EQ(r.image.width(), 160);
            ++answered;
        });
    }
    // Checked before the event loop runs, so the loads were joined within load() and not when the
    // answer came.
    EXPECT_EQ(loader.pendingRequests(), 1);
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return answered == 3; }));
    EXPECT_EQ(server.requestsTo("/slow.jpg").size(), 1);

    const std::optional<QImage> cached = loader.cached(request("/slow.jpg", 160));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->width(), 160);
    EXPECT_TRUE(loadAndWait(loader, request("/slow.jpg", 160)).ok());
    // Still one: the load just before was answered from the cache.
    EXPECT_EQ(server.requestsTo("/slow.jpg").size(), 1);
    // Another width is another image; so is another key for the same address.
    EXPECT_FALSE(loader.cached(request("/slow.jpg", 320)).has_value());
    ImageRequest keyed = request("/slow.jpg", 160);
    // Only the key differs from the cached request, and that alone is enough for a fetch of its
    // own, which takes the server's count from 1 to 2.
    keyed.cacheKey = "channel-logo:" + keyed.url;
    EXPECT_FALSE(loader.cached(keyed).has_value());
    EXPECT_TRUE(loadAndWait(loader, keyed).ok());
    EXPECT_EQ(server.requestsTo("/slow.jpg").size(), 2);
}

// One image asked for at several widths at once (a details page's backdrop: the hero, its blur, a card)
// is one request, each width decoded from its bytes; a failure reaches them all; a width whose receiver
// has gone does not cancel the request for the others.
TEST_F(Images, LoadsOfOneAddressAtSeveralWidthsShareOneRequest)
{
    ScriptedResponse slow = imageResponse(encoded({600, 900}, "JPEG"), "image/jpeg");
    slow.delay = std::chrono::milliseconds(200);
    server.route("GET", "/backdrop.jpg", slow);
    QMap<int, int> widths;
    QObject page;
    {
        QObject gone;
        // This load comes first and so starts the request that the other three join. Its receiver
        // is gone before the event loop runs, and the request has to go on without it.
        loader.load(request("/backdrop.jpg", 90), &gone, [](const ImageResult &) { ADD_FAILURE() << "a gone receiver"; });
        for (int width : {0, 160, 320})
            loader.load(request("/backdrop.jpg", width), &page,
                        [&widths, width](const ImageResult &r) { widths[width] = r.image.width(); });
    }
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return widths.size() == 3; }));
    // Width 0 keeps the natural 600. All three results come from a single body, as the request
    // count below confirms.
    EXPECT_EQ(widths, (QMap<int, int>{{0, 600}, {160, 160}, {320, 320}}));
    EXPECT_EQ(server.requestsTo("/backdrop.jpg").size(), 1);
    EXPECT_TRUE(loader.cached(request("/backdrop.jpg", 320)).has_value());
    // Nobody was left waiting for width 90, so no image of that width was kept.
    EXPECT_FALSE(loader.cached(request("/backdrop.jpg", 90)).has_value());

    ScriptedResponse missing = imageResponse("gone", "text/plain");
    missing.status = 404;
    // The delay holds the 404 back until both widths are waiting for it.
    missing.delay = std::chrono::milliseconds(100);
    server.route("GET", "/missing.jpg", missing);
    QStringList errors;
    for (int width : {100, 200})
        loader.load(request("/missing.jpg", width), &page, [&errors](const ImageResult &r) { errors << r.error; });
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return errors.size() == 2; }));
    // Two copies of the same text, one for each width.
    EXPECT_EQ(errors, QStringList(2, QStringLiteral("Image request failed with status 404")));
    EXPECT_EQ(server.requestsTo("/missing.jpg").size(), 1);
    EXPECT_TRUE(kestro::testing::waitUntil([&] { return loader.pendingRequests() == 0; }));
}

TEST_F(Images, ErrorsCutBodiesOversizedBodiesAndNonImagesAreRememberedAsFailures)
{
    // Cut near its end, a JPEG would still decode (grey at the bottom): the short body itself must fail it.
    ScriptedResponse cut = imageResponse(encoded({600, 900}, "JPEG"), "image/jpeg");
    // The body ends 64 bytes before its real end.
    cut.cutAfter = cut.body.size() - 64;
    server.route("GET", "/cut.jpg", cut);
    // One byte above the limit of 1,000,000 set below. The body is no image either, so the message
    // has to name the size to show that the limit was what stopped it.
    server.route("GET", "/big.jpg", imageResponse(QByteArray(1'000'001, 'x'), "image/jpeg"));
    ScriptedResponse chunked = imageResponse({}, "image/jpeg"); // no length announced: counted as it comes
    // The first chunk alone is within the limit; the second brings the total to 1,200,000 and past
    // it.
    chunked.chunks = {QByteArray(600'000, 'x'), QByteArray(600'000, 'x')};
    server.route("GET", "/big-chunked.jpg", chunked);
    server.route("GET", "/page.html", imageResponse("<html><body>Not found</body></html>", "text/html"));
    server.route("GET", "/gone.png", ScriptedResponse::text("missing", 404));
    // Set before any load, so that it applies to all the cases.
    loader.setMaximumBodyBytes(1'000'000);
    const std::pair<const char *, const char *> cases[] = {
        {"/gone.png", "status 404"},           {"/missing.png", "status 404"},
        {"/cut.jpg", "network error"},         {"/big.jpg", "too large"},
        {"/big-chunked.jpg", "too large"},     {"/page.html", ""},
    };
    // A failure belongs to the address and not to the width: after a failed load at 100, the load
    // at 300 is answered with an error and the server still counts one request. /missing.png has
    // no route at all and gets its 404 from the server.
    for (const auto &[path, why] : cases) {
        const ImageResult first = loadAndWait(loader, request(QString::fromLatin1(path), 100));
        EXPECT_FALSE(first.ok()) << path;
        EXPECT_FALSE(first.error.isEmpty()) << path;
        EXPECT_TRUE(first.error.contains(QString::fromLatin1(why))) << path << ": " << first.error.toStdString();
        EXPECT_TRUE(loader.hasFailed(request(QString::fromLatin1(path), 100))) << path;
        EXPECT_TRUE(loader.hasFailed(request(QString::fromLatin1(path), 300))) << path << ": the address failed";
        EXPECT_FALSE(loadAndWait(loader, request(QString::fromLatin1(path), 300)).ok()) << path;
        EXPECT_EQ(server.requestsTo(path).size(), 1) << path << " is not asked for again";
    }
    EXPECT_EQ(loader.cache().size(), 0);

    // Has to come before the next load: while the failure is remembered, the address would be
    // refused and the new route never asked.
    loader.forgetFailure(server.url("/gone.png"));
    server.route("GET", "/gone.png", imageResponse(encoded({40, 40}, "PNG"), "image/png"));
    EXPECT_TRUE(loadAndWait(loader, request("/gone.png", 100)).ok());
}

TEST(ImagesEarlyAnswer, ABodyCutShortFailsEvenWhenTheReplyEndsWithoutAnError)
{
    kestro::testing::EarlyAnswerServer server({"image/png", encoded({40, 40}, "PNG")},
                                              {"image/jpeg", encoded({600, 900}, "JPEG")}, 64);
    NetworkImageLoader loader;
    ImageRequest logo;
    logo.url = server.url("/logo.png");
    ASSERT_TRUE(loadAndWait(loader, logo).ok());
    // The order is the point of the test: the logo load has ended, and the second answer is sent
    // before /cut.jpg is asked for. The short body then has to be found out by the loader, since
    // the reply itself reports no error.
    server.sendEarlyAnswer();
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return server.earlyAnswerSent(); }));
    ImageRequest cut;
    cut.url = server.url("/cut.jpg");
    cut.decodeWidth = 100;
    const ImageResult result = loadAndWait(loader, cut);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains("network error")) << result.error.toStdString();
    EXPECT_TRUE(loader.hasFailed(cut));
}

TEST_F(Images, AddressesOtherThanHttpWithAHostAreNeverRequested)
{
    // Some of the addresses carry this server's port, so one wrongly taken for http would arrive
    // here and show in the request count.
    const QString port = QString::number(server.port());
    const QString addresses[] = {
        "file:///etc/hostname",
        "data:image/png;base64,iVBORw0KGgo=",
        "qrc:/images/logo.png",
        ":/images/logo.png",
        "ftp://127.0.0.1:" + port + "/logo.png",
        "http:///logo.png",
        "http:logo.png",
        "//127.0.0.1:" + port + "/logo.png",
        "logo.png",
        "",
        "javascript:alert(1)",
    };
    for (const QString &address : addresses) {
        ImageRequest r;
        r.url = address;
        EXPECT_FALSE(NetworkImageLoader::isLoadableUrl(address)) << address.toStdString();
        // True before any load was tried: the form of the address alone decides, without an
        // attempt.
        EXPECT_TRUE(loader.hasFailed(r)) << address.toStdString();
        const ImageResult result = loadAndWait(loader, r);
        EXPECT_FALSE(result.ok()) << address.toStdString();
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(NetworkImageLoader::isLoadableUrl(server.url("/logo.png")));
    // The scheme is compared without regard to case.
    EXPECT_TRUE(NetworkImageLoader::isLoadableUrl("HTTPS://cdn.example/logo.png"));
}

TEST_F(Images, TheCacheHoldsBothItsEntryAndByteBoundsLeastRecentlyUsedFirst)
{
    // 100 × 100 in 32 bits: 40,000 bytes per image.
    server.routePrefix("GET", "/tile/", [](const kestro::testing::RecordedRequest &) {
        return imageResponse(encoded({100, 100}, "PNG"), "image/png");
    });
    const auto tile = [this](int i) { return request(QStringLiteral("/tile/%1.png").arg(i)); };
    ImageCache &cache = loader.cache();
    EXPECT_EQ(cache.maximumEntries(), 200);
    EXPECT_EQ(cache.maximumBytes(), 52'428'800);

    cache.setMaximumEntries(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loadAndWait(loader, tile(i)).ok());
    // Asking the cache counts as a use. The order from oldest to newest is now 1, 2, 0, so tile 3
    // pushes out tile 1 and not tile 0.
    ASSERT_TRUE(loader.cached(tile(0)).has_value()); // now the most recent
    ASSERT_TRUE(loadAndWait(loader, tile(3)).ok());
    EXPECT_EQ(cache.size(), 3);
    EXPECT_FALSE(loader.cached(tile(1)).has_value()) << "the least recently used goes";
    EXPECT_TRUE(loader.cached(tile(0)).has_value());

    // The entry bound goes back up first, so that from here on only the byte bound is at work.
    cache.setMaximumEntries(200);
    // Two images take 80,000 bytes and a third would make 120,000. The new bound applies at once,
    // without waiting for the next insertion: three entries become two.
    cache.setMaximumBytes(100'000); // room for two
    EXPECT_EQ(cache.size(), 2);
    EXPECT_LE(cache.bytes(), 100'000);
    // Each load pushes out the older of the two held, which leaves tiles 6 and 7.
    for (int i = 4; i < 8; ++i)
        ASSERT_TRUE(loadAndWait(loader, tile(i)).ok());
    EXPECT_EQ(cache.size(), 2);
    EXPECT_TRUE(loader.cached(tile(7)).has_value());
    EXPECT_TRUE(loader.cached(tile(6)).has_value());

    // The lower bound also drops the two images still held, so the size of 0 below covers both
    // them and tile 8.
    cache.setMaximumBytes(30'000); // smaller than one image: delivered, not kept
    const ImageResult big = loadAndWait(loader, tile(8));
    EXPECT_TRUE(big.ok());
    EXPECT_EQ(cache.size(), 0);
    EXPECT_EQ(cache.bytes(), 0);
}

TEST_F(Images, AGoneReceiverHearsNothingAndItsRequestIsCancelled)
{
    ScriptedResponse slow = imageResponse(encoded({600, 900}, "JPEG"), "image/jpeg");
    slow.delay = std::chrono::milliseconds(300);
    server.route("GET", "/slow.jpg", slow);
    bool called = false;
    {
        QObject receiver;
        loader.load(request("/slow.jpg", 100), &receiver, [&called](const ImageResult &) { called = true; });
        // The receiver goes only after the server has seen the request, so a request under way is
        // cancelled and not one that was never sent.
        ASSERT_TRUE(server.waitForRequests(1));
    }
    // The receiver was the only one waiting, so the request goes with it, in contrast to one
    // shared with other receivers.
    EXPECT_TRUE(kestro::testing::waitUntil([&] { return loader.pendingRequests() == 0; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(loader.hasFailed(request("/slow.jpg", 100))) << "a cancelled load is no failure";
    EXPECT_TRUE(loadAndWait(loader, request("/slow.jpg", 100)).ok());
}

TEST_F(Images, TheViewShowsThePlaceholderThenTheImageOrTheFallback)
{
    NetworkImageView view(nullptr, &loader);
    view.resize(120, 180);
    view.setPlaceholder(new QWidget);
    view.setFallback(new QWidget);
    // Shown before the first request, because isVisible() is false for children of a hidden window
    // and the checks below would mean nothing.
    view.show();
    QSignalSpy shown(&view, &NetworkImageView::imageShown);
    QSignalSpy failed(&view, &NetworkImageView::failed);

    view.setRequest(request("/poster.jpg", 160));
    // Read straight after the call: with nothing in the cache the view stays in this state until
    // the event loop runs.
    EXPECT_EQ(view.state(), NetworkImageView::State::Loading);
    EXPECT_TRUE(view.placeholder()->isVisible());
    EXPECT_FALSE(view.fallback()->isVisible());
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(view.state(), NetworkImageView::State::Shown);
    // The signal's argument tells whether the image came from the cache: false here, true for the
    // second view below.
    EXPECT_FALSE(shown.at(0).at(0).toBool());
    EXPECT_FALSE(view.placeholder()->isVisible());
    EXPECT_EQ(view.image().width(), 160);
    view.setFit(NetworkImageView::Fit::Cover);
    const QImage picture = view.grab().toImage();
    // The view is 120 × 180, the same 2:3 as the 160 × 240 image, so Cover cuts nothing off. The
    // seam between the colours is at x = 60; 5 and 115 are near the two edges.
    EXPECT_GT(qRed(picture.pixel(5, 90)), 180);
    EXPECT_GT(qBlue(picture.pixel(115, 90)), 150);

    // From the cache: shown during the call itself.
    NetworkImageView again(nullptr, &loader);
    QSignalSpy againShown(&again, &NetworkImageView::imageShown);
    // Both views use the fixture's loader and so one cache. The width must match too, since each
    // width is cached by itself.
    again.setRequest(request("/poster.jpg", 160));
    EXPECT_EQ(again.state(), NetworkImageView::State::Shown);
    ASSERT_EQ(againShown.size(), 1);
    EXPECT_TRUE(againShown.at(0).at(0).toBool());

    // This view already shows a picture, so a failure has to replace it with the fallback and not
    // leave it standing.
    view.setRequest(request("/nothing-here.png", 160));
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return failed.size() == 1; }));
    EXPECT_EQ(view.state(), NetworkImageView::State::Failed);
    EXPECT_TRUE(view.fallback()->isVisible());
    EXPECT_FALSE(view.placeholder()->isVisible());

    // An address that may not be requested goes to the fallback at once.
    ImageRequest local;
    local.url = "file:///etc/hostname";
    view.setRequest(local);
    EXPECT_EQ(view.state(), NetworkImageView::State::Failed);
    // No wait comes before this check, so the second signal was sent within setRequest().
    EXPECT_EQ(failed.size(), 2);
}

TEST_F(Images, ANewRequestReplacesTheOneStillLoading)
{
    ScriptedResponse slow = imageResponse(encoded({600, 900}, "JPEG"), "image/jpeg");
    slow.delay = std::chrono::milliseconds(200);
    server.route("GET", "/slow.jpg", slow);
    NetworkImageView view(nullptr, &loader);
    QSignalSpy shown(&view, &NetworkImageView::imageShown);
    view.setRequest(request("/slow.jpg", 300));
    // Follows at once, while the first request is still held back by its delay.
    view.setRequest(request("/logo.png", 100));
    // Waiting for the signal alone could end before the slow answer was due. With no request
    // pending either, a late image would have had its chance to show up in the count.
    ASSERT_TRUE(kestro::testing::waitUntil([&] { return loader.pendingRequests() == 0 && shown.size() >= 1; }));
    EXPECT_EQ(shown.size(), 1);
    // The logo at width 100; the replaced picture would have been 300 × 450.
    EXPECT_EQ(view.image().size(), QSize(100, 50));
}
