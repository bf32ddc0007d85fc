// Painting the playback surface at 1920×1080: a new decoded picture copied in, then the whole surface
// (video on black with the controls over it) drawn.
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/playback_surface.h"
#include "plugins/video_output/video_frame_source.h"

#include <benchmark/benchmark.h>

#include <QFuture>
#include <QPainter>

namespace {

using namespace kestro;

class StillFrames final : public VideoFrameSource {
public:
    QImage frame;
    QImage currentFrame() const override { return frame; }
    QString subtitleText() const override { return QStringLiteral("A subtitle line\nand a second one"); }
    void addViewer() override {}
    void removeViewer() override {}
    void push(const QImage &decoded)
    {
        frame = decoded.copy(); // the copy out of the decoder's buffer
        emit frameChanged();
    }
};

class StillEngine final : public PlaybackEngine {
public:
    StillFrames frames;
    QCoro::Task<void> open(QString, PlaybackHeaders) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> seek(std::chrono::microseconds) override { co_return; }
    QCoro::Task<void> setVolume(double) override { co_return; }
    QCoro::Task<void> setRate(double) override { co_return; }
    QCoro::Task<void> setAudioTrack(QString) override { co_return; }
    QCoro::Task<void> setSubtitleTrack(PlaybackSubtitleTrack) override { co_return; }
    QCoro::Task<void> setSubtitleDelay(QString) override { co_return; }
    VideoFrameSource *videoOutput() const override { return const_cast<StillFrames *>(&frames); }
    QFuture<void> dispose() override { return QtFuture::makeReadyFuture(); }
};

void BM_PlaybackSurfacePaint1080p(benchmark::State &bench)
{
    auto owned = std::make_unique<StillEngine>();
    StillEngine *engine = owned.get();
    PlaybackController controller(MetadataStoreFuture{}, std::move(owned));
    auto source = std::make_shared<PlaybackSource>();
    source->id = QStringLiteral("bench");
    source->kind = PlaybackSourceKind::movie;
    source->url = QStringLiteral("http://127.0.0.1/bench.mp4");
    source->title = QStringLiteral("Benchmark");

    PlaybackSurface surface(&controller, nullptr, new QWidget);
    surface.resize(1920, 1080);
    PlaybackSurfaceInputs in;
    in.state = std::make_shared<PlaybackViewState>()->copyWith({.source = source, .updateSource = true});
    in.isFullscreen = true;
    in.interactive = true;
    in.showControls = true;
    surface.setInputs(in);
    surface.show();

    QImage decoded(1920, 1080, QImage::Format_RGB32);
    decoded.fill(QColor(200, 40, 40));
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench) {
        engine->frames.push(decoded);
        QPainter painter(&target);
        surface.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    controller.dispose();
}

} // namespace

BENCHMARK(BM_PlaybackSurfacePaint1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);
