#include "engine/engine.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"
#include "plugins/media_engine/media_engine.h"
#include "plugins/media_engine/media_engine_plugin.h"
#include "plugins/media_engine/mpv_player.h"
#include "plugins/video_output/video_output.h"
#include "plugins/video_output/video_output_plugin.h"
#include "plugins/video_output/opengl_video_renderer.h"
#include "plugins/video_output/software_video_renderer.h"
#include "plugins/video_output/video_view.h"

#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/screenshots.h"
#include "testing/test_media.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonDocument>

using namespace kestro;
using namespace kestro::testing;

namespace {

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

} // namespace

TEST(SoftwareVideoRenderer, FrameShowsTheTestPatternInEveryView)
{
    TempDir media;
    generateTestMedia(media.file(QStringLiteral("halves.mp4")),
                      {.seconds = 2, .size = {320, 180}, .pattern = QStringLiteral("halves"), .audioLanguages = {}});
    LoopbackServer server;
    server.mount("/media", media.path());

    MpvPlayer player(MpvPlayerSettings{{{"ao", "null"}}});
    SoftwareVideoRenderer renderer(&player);
    VideoView first;
    VideoView second;
    first.setSource(&renderer);
    second.setSource(&renderer);
    first.resize(320, 180);
    second.resize(160, 90);
    first.show();
    second.show();
    EXPECT_EQ(renderer.viewerCount(), 2);

    // Opened through the player's queue, behind the renderer's video options: a file opened ahead of
    // them would have no stream selected to play.
    player.loadFileAsync(server.url(QStringLiteral("/media/halves.mp4")), {});
    player.setFlag("pause", false);
    // The renderer may hand out full-size black pictures before the first decoded frame arrives.
    ASSERT_TRUE(waitUntil([&] {
        const QImage f = renderer.currentFrame();
        return f.width() >= 320 && isRed(f.pixel(f.width() / 4, f.height() / 2));
    }));
    const QImage frame = renderer.currentFrame();
    EXPECT_TRUE(isRed(frame.pixel(frame.width() / 4, frame.height() / 2)));
    EXPECT_TRUE(isBlue(frame.pixel(frame.width() * 3 / 4, frame.height() / 2)));

    for (VideoView *view : {&first, &second}) {
        const QImage shot = view->grab().toImage();
        EXPECT_TRUE(isRed(shot.pixel(shot.width() / 4, shot.height() / 2)));
        EXPECT_TRUE(isBlue(shot.pixel(shot.width() * 3 / 4, shot.height() / 2)));
    }

    // The player going away takes the render context with it, views keep painting their last picture.
    auto done = player.dispose();
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    first.repaint();
}

TEST(SoftwareVideoRenderer, WithoutViewsOnlyAPlaceholderIsRendered)
{
    TempDir media;
    generateTestMedia(media.file(QStringLiteral("clip.mp4")), {.seconds = 2, .audioLanguages = {}});
    LoopbackServer server;
    server.mount("/media", media.path());
    MpvPlayer player(MpvPlayerSettings{{{"ao", "null"}}});
    SoftwareVideoRenderer renderer(&player);
    player.loadFileAsync(server.url(QStringLiteral("/media/clip.mp4")), {});
    player.setFlag("pause", false);
    ASSERT_TRUE(waitUntil([&] { return renderer.renderedFrames() > 3; }));
    EXPECT_EQ(renderer.currentFrame().size(), QSize(16, 16));

    VideoView view;
    view.setSource(&renderer);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return renderer.currentFrame().width() == 320; }));
    view.hide();
    EXPECT_EQ(renderer.viewerCount(), 0);
}

TEST(SoftwareVideoRenderer, RendersAtTheLargestShowingViewNeverAboveTheVideo)
{
    TempDir media;
    generateTestMedia(media.file(QStringLiteral("halves.mp4")),
                      {.seconds = 20, .size = {640, 360}, .pattern = QStringLiteral("halves"), .audioLanguages = {}});
    LoopbackServer server;
    server.mount("/media", media.path());
    MpvPlayer player(MpvPlayerSettings{{{"ao", "null"}}});
    SoftwareVideoRenderer renderer(&player);
    VideoView small;
    small.setSource(&renderer);
    small.resize(160, 90);
    small.show();
    player.loadFileAsync(server.url(QStringLiteral("/media/halves.mp4")), {});
    player.setFlag("pause", false);
    auto frameSize = [&](QSize size) {
        return waitUntil([&] {
            const QImage f = renderer.currentFrame();
            return f.size() == size && isRed(f.pixel(f.width() / 4, f.height() / 2));
        });
    };
    EXPECT_TRUE(frameSize({160, 90}));

    {
        VideoView larger;
        larger.setSource(&renderer);
        larger.resize(320, 180);
        larger.show();
        EXPECT_TRUE(frameSize({320, 180}));
        // A view bigger than the video gets the video's own pixels, never more.
        larger.resize(1280, 720);
        EXPECT_TRUE(frameSize({640, 360}));
        // The picture drawn at one device pixel per picture pixel where the sizes match.
        larger.resize(640, 360);
        ASSERT_TRUE(frameSize({640, 360}));
        const QImage shot = larger.grab().toImage();
        EXPECT_TRUE(isRed(shot.pixel(2, 180)));
        EXPECT_TRUE(isBlue(shot.pixel(637, 180)));
    }
    // The larger view gone, the small one alone sets the size again.
    EXPECT_TRUE(frameSize({160, 90}));
    small.hide();
    EXPECT_TRUE(waitUntil([&] { return renderer.currentFrame().size() == QSize(16, 16); }));
}

TEST(VideoRenderSize, CoversTheViewsInTheVideosShape)
{
    struct Case {
        QSize video, wanted, expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {640, 360}, {640, 360}},
        {{1920, 1080}, {}, {1920, 1080}},
        {{1920, 1080}, {2560, 1440}, {1920, 1080}},
        {{3840, 2160}, {}, {1920, 1080}},
        {{3840, 2160}, {1280, 720}, {1280, 720}},
        // A wide film contained in a 16:9 view: the picture's own height, not one rounded above it.
        {{1920, 800}, {640, 267}, {640, 267}},
        // 4:3 stretched to a 16:9 box: tall enough for the box, in the video's shape.
        {{1440, 1080}, {640, 360}, {640, 480}},
        // Two views of different shapes: wide enough for one, tall enough for the other.
        {{1920, 1080}, {640, 480}, {853, 480}},
        {{}, {640, 360}, {16, 16}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(videoRenderSize(c.video, c.wanted), c.expected) << c.video.width() << "x"
                                                                                     << c.video.height();
}

TEST(VideoView, PictureLiesOnWholeDevicePixels)
{
    struct Case {
        QRectF box;
        QSizeF picture;
        VideoFit fit;
        qreal ratio;
        QRect expected;
    };
    const QSizeF wide(16.0 / 9.0 * 1000.0, 1000.0); // the forced 16:9 shape
    const Case cases[] = {
        {{0, 0, 1920, 1080}, wide, VideoFit::contain, 1, {0, 0, 1920, 1080}},
        {{0, 0, 1280, 720}, wide, VideoFit::contain, 1.5, {0, 0, 1920, 1080}},
        {{0, 0, 1366, 768}, wide, VideoFit::contain, 1, {0, 0, 1365, 768}},
        {{0, 0, 400, 200}, {100, 100}, VideoFit::contain, 1, {100, 0, 200, 200}},
        {{0, 0, 400, 200}, {100, 100}, VideoFit::cover, 1, {0, -100, 400, 400}},
        {{0, 0, 400, 200}, {100, 100}, VideoFit::fill, 2, {0, 0, 800, 400}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoView::devicePictureRect(c.box, c.picture, c.fit, c.ratio), c.expected) << c.box.width();
}

TEST(VideoView, PictureRectFollowsTheFit)
{
    const QRectF box(0, 0, 400, 200);
    const QSizeF square(100, 100);
    EXPECT_EQ(VideoView::pictureRect(box, square, VideoFit::contain), QRectF(100, 0, 200, 200));
    EXPECT_EQ(VideoView::pictureRect(box, square, VideoFit::cover), QRectF(0, -100, 400, 400));
    EXPECT_EQ(VideoView::pictureRect(box, square, VideoFit::fill), box);
}

TEST(VideoView, ForcedAspectRatioShapesThePicture)
{
    // A red picture in a square view, forced to 16:9 and contained: black bars above and below.
    struct StillSource : VideoFrameSource {
        QImage frame{100, 100, QImage::Format_RGB32};
        StillSource() { frame.fill(Qt::red); }
        QImage currentFrame() const override { return frame; }
        QString subtitleText() const override { return {}; }
        void addViewer() override {}
        void removeViewer() override {}
    } source;
    VideoView view;
    view.resize(160, 160);
    view.setSource(&source);
    view.setAspectRatio(16.0 / 9.0);
    QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(80, 10), qRgb(0, 0, 0));
    EXPECT_TRUE(isRed(shot.pixel(80, 80)));
    view.setAspectRatio(std::nullopt);
    shot = view.grab().toImage();
    EXPECT_TRUE(isRed(shot.pixel(80, 10)));

    // A full-screen 16:9 picture in the forced 16:9 shape covers the view pixel for pixel, unscaled.
    QImage checks(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < checks.height(); ++y)
        for (int x = 0; x < checks.width(); ++x)
            checks.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    source.frame = checks;
    view.resize(1920, 1080);
    view.setAspectRatio(16.0 / 9.0);
    shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot, checks);
}

TEST(PlaybackPlugins, RegistrationPublishesThePlayerAndVideoServices)
{
    EngineProject project = EngineProject::fromDataFolder(QStringLiteral("data"));
    Engine engine(project);
    registerMediaEnginePlugin(engine.registrarForPlugin(QString::fromLatin1(mediaEnginePluginName)));
    registerVideoOutputPlugin(engine.registrarForPlugin(QString::fromLatin1(videoOutputPluginName)));
    auto media = engine.service<MediaEngine>();
    auto video = engine.service<VideoOutput>();
    ASSERT_TRUE(media && video);

    MediaEngine::initialize();
    auto player = media->createPlayer(MpvPlayerSettings{{{"ao", "null"}}});
    auto renderer = video->createRenderer(player.get());
    std::unique_ptr<VideoView> view(video->createView(renderer.get()));
    EXPECT_EQ(view->source(), renderer.get());
    // The renderer's options go through the player's ordered queue, ahead of any open.
    EXPECT_TRUE(waitUntil([&] {
        return player->property("vo").toList().value(0).toMap().value(QStringLiteral("name")).toString()
            == QStringLiteral("libmpv");
    }));
    EXPECT_EQ(player->property("hwdec").toString(), QStringLiteral("no"));
}

namespace {

// The texture path needs a display with OpenGL: it runs under Xvfb (Mesa's software rasteriser).
bool onDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::string describe(const QImage &image)
{
    if (image.isNull())
        return "no picture";
    auto rgb = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return QStringLiteral("(%1,%2,%3)").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p));
    };
    const int w = image.width(), h = image.height();
    return QStringLiteral("%1x%2 top left %3 top right %4 bottom left %5")
        .arg(w).arg(h).arg(rgb(w / 14, h / 4), rgb(w * 13 / 14, h / 4), rgb(w / 14, h * 19 / 20))
        .toStdString();
}

// The colour bars upright: grey at the top left, blue at the top right, dark at the bottom left.
bool showsBars(const QImage &image)
{
    const int w = image.width(), h = image.height();
    const QRgb topLeft = image.pixel(w / 14, h / 4), topRight = image.pixel(w * 13 / 14, h / 4);
    const QRgb bottomLeft = image.pixel(w / 14, h * 19 / 20);
    return qRed(topLeft) > 150 && qGreen(topLeft) > 150 && qBlue(topLeft) > 150 && qBlue(topRight) > 150
        && qRed(topRight) < 60 && qGreen(topRight) < 60 && qRed(bottomLeft) < 100 && qGreen(bottomLeft) < 100;
}

} // namespace

TEST(VideoOutput, BackendFromItsNameAndHardwareFromTheRenderersName)
{
    EXPECT_EQ(VideoOutput::parseBackend(QStringLiteral("software")), VideoBackend::software);
    EXPECT_EQ(VideoOutput::parseBackend(QStringLiteral(" OpenGL ")), VideoBackend::openGL);
    EXPECT_EQ(VideoOutput::parseBackend(QString()), VideoBackend::automatic);
    EXPECT_EQ(VideoOutput::parseBackend(QStringLiteral("vulkan")), VideoBackend::automatic);
    for (const char *software : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer", ""})
        EXPECT_TRUE(VideoOutput::isSoftwareRasterizer(QString::fromLatin1(software))) << software;
    for (const char *hardware : {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6)",
                                 "NVIDIA GeForce GTX 1060/PCIe/SSE2"})
        EXPECT_FALSE(VideoOutput::isSoftwareRasterizer(QString::fromLatin1(hardware))) << hardware;
}

TEST(VideoOutput, SoftwareRenderingWhereOpenGLIsMissingOrInSoftware)
{
    MpvPlayer player(MpvPlayerSettings{{{"ao", "null"}}});
    // Automatic never takes a software rasteriser (Xvfb's) nor a platform without OpenGL.
    EXPECT_EQ(VideoOutput(VideoBackend::automatic).effectiveBackend(), VideoBackend::software);
    if (onDisplay())
        return;
    // OpenGL asked for where there is none: software pictures all the same.
    auto renderer = VideoOutput(VideoBackend::openGL).createRenderer(&player);
    ASSERT_TRUE(renderer);
    EXPECT_FALSE(renderer->rendersTextures());
    EXPECT_TRUE(dynamic_cast<SoftwareVideoRenderer *>(renderer.get()));
}

TEST(OpenGlVideoRenderer, TexturesShowTheTestPatternInEveryViewAndWindow)
{
    if (!onDisplay())
        GTEST_SKIP() << "the texture path needs an X display";
    TempDir media;
    // Colour bars: grey at the top left, blue at the top right, dark at the bottom left (a picture drawn
    // upside down or mirrored shows otherwise).
    generateTestMedia(media.file(QStringLiteral("bars.mp4")),
                      {.seconds = 20, .size = {640, 360}, .pattern = QStringLiteral("smptebars"), .audioLanguages = {}});
    LoopbackServer server;
    server.mount("/media", media.path());
    MpvPlayer player(MpvPlayerSettings{{{"ao", "null"}}});
    std::unique_ptr<VideoFrameSource> output = VideoOutput(VideoBackend::openGL).createRenderer(&player);
    auto *renderer = dynamic_cast<OpenGlVideoRenderer *>(output.get());
    ASSERT_TRUE(renderer) << "no OpenGL renderer on the display";

    // Two views in one window (the page and an embedded one), a third in a window of its own.
    QWidget window;
    window.resize(480, 180);
    VideoView page(&window);
    page.setGeometry(0, 0, 320, 180);
    VideoView embedded(&window);
    embedded.setGeometry(320, 0, 160, 90);
    VideoView floating;
    floating.resize(240, 135);
    for (VideoView *view : {&page, &embedded, &floating})
        view->setSource(renderer);
    window.show();
    floating.show();
    EXPECT_EQ(renderer->viewerCount(), 3);

    player.loadFileAsync(server.url(QStringLiteral("/media/bars.mp4")), {});
    player.setFlag("pause", false);
    // What the engine was doing, for a picture that never came.
    auto engineState = [&] {
        QStringList state{QStringLiteral("frames rendered %1").arg(renderer->renderedFrames())};
        for (const char *name : {"video-params", "vo-configured", "hwdec-current", "time-pos", "core-idle", "pause",
                                 "idle-active", "demuxer-cache-time", "paused-for-cache"}) {
            state << QStringLiteral("%1=%2").arg(QLatin1String(name),
                                                 QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{
                                                     player.property(name)}).toJson(QJsonDocument::Compact)));
        }
        return state.join(u", ").toStdString();
    };
    // The texture at the largest view's size, upright.
    ASSERT_TRUE(waitUntil([&] {
        const QImage f = renderer->currentFrame();
        return f.size() == QSize(320, 180) && showsBars(f);
    })) << describe(renderer->currentFrame()) << "; " << engineState();
    for (VideoView *view : {&page, &embedded, &floating}) {
        EXPECT_TRUE(waitUntil([&] { return showsBars(view->grab().toImage()); }))
            << view->width() << " " << describe(view->grab().toImage());
    }
    EXPECT_EQ(player.property("hwdec").toString(), QStringLiteral("auto-safe"));

    // Full screen: the picture follows the view up to the video's own size.
    floating.resize(1920, 1080);
    EXPECT_TRUE(waitUntil([&] { return renderer->currentFrame().size() == QSize(640, 360); }));
    EXPECT_TRUE(waitUntil([&] { return showsBars(floating.grab().toImage()); }))
        << describe(floating.grab().toImage());
    saveScreenshot(floating.grab().toImage(), QStringLiteral("video-view-texture-1920x1080"));

    // The player going away takes the render context with it; the views stay and paint.
    auto done = player.dispose();
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    output.reset();
    page.repaint();
    floating.repaint();
}
