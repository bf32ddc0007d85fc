#include "engine/engine.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"
#include "plugins/media_engine/media_engine.h"
#include "plugins/media_engine/media_engine_plugin.h"
#include "plugins/media_engine/mpv_player.h"
#include "plugins/video_output/video_output.h"
#include "plugins/video_output/video_output_plugin.h"
#include "plugins/video_output/software_video_renderer.h"
#include "plugins/video_output/video_view.h"

#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "testing/test_media.h"

#include <gtest/gtest.h>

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

    player.loadFile(server.url(QStringLiteral("/media/halves.mp4")), {});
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
    player.loadFile(server.url(QStringLiteral("/media/clip.mp4")), {});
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
