// The software video path's processor cost: CPU seconds of the whole process per second of 1080p60
// video played, decoded only (the floor: no picture made) and shown through the software renderer in a
// 640×360 view (the preview) and in a 1920×1080 one (full screen), both in the default 16:9 display mode. The media comes from ffmpeg at run
// time, over a loopback server, as the player gets it.
#include "plugins/media_engine/mpv_player.h"
#include "plugins/video_output/software_video_renderer.h"
#include "plugins/video_output/video_view.h"
#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/test_media.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <ctime>
#include <memory>

namespace {

using namespace kestro;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Media1080p60 {
    QTemporaryDir dir;
    testing::LoopbackServer server;
    QString url;
    Media1080p60()
    {
        testing::generateTestMedia(dir.filePath(QStringLiteral("clip.mp4")),
                                   {.seconds = 10, .size = {1920, 1080}, .frameRate = 60, .audioLanguages = {}});
        server.mount("/media", dir.path());
        url = server.url(QStringLiteral("/media/clip.mp4"));
    }
    static Media1080p60 &shared()
    {
        static Media1080p60 media;
        return media;
    }
};

// `view` empty: decoding alone.
void playAndMeasure(benchmark::State &bench, QSize view)
{
    const QString url = Media1080p60::shared().url;
    constexpr double measured = 6.0; // seconds of video measured, after the first one
    double cpuPerSecond = 0, framesPerSecond = 0;
    int runs = 0;
    for (auto _ : bench) {
        MpvPlayer player(MpvPlayerSettings{{{"ao", "null"}}});
        std::unique_ptr<SoftwareVideoRenderer> renderer;
        std::unique_ptr<VideoView> shown;
        if (view.isEmpty()) {
            player.setProperty("hwdec", "no");
            player.setProperty("vid", "auto");
        } else {
            renderer = std::make_unique<SoftwareVideoRenderer>(&player);
            shown = std::make_unique<VideoView>();
            shown->setSource(renderer.get());
            // The player's default display mode: the picture in a 16:9 shape, contained.
            shown->setAspectRatio(16.0 / 9.0);
            shown->resize(view);
            shown->show();
        }
        // Behind the renderer's video options, which go through the player's queue.
        player.loadFileAsync(url, {});
        player.setFlag("pause", false);
        auto position = [&] { return player.property("time-pos").toDouble(); };
        if (!testing::waitUntil([&] { return position() >= 1.0; })) {
            bench.SkipWithError("the video did not play");
            break;
        }
        const double cpuStart = processCpuSeconds();
        const double start = position();
        const quint64 framesStart = renderer ? renderer->renderedFrames() : 0;
        testing::waitUntil([&] { return position() >= start + measured; }, std::chrono::seconds(60));
        const double played = position() - start;
        const double cpu = processCpuSeconds() - cpuStart;
        bench.SetIterationTime(played);
        cpuPerSecond += cpu / played;
        if (renderer) {
            framesPerSecond += double(renderer->renderedFrames() - framesStart) / played;
            bench.counters["picture_w"] = renderer->currentFrame().width();
        }
        ++runs;
        shown.reset();
        renderer.reset();
        auto done = player.dispose();
        testing::waitUntil([&] { return done.isFinished(); });
    }
    if (runs > 0) {
        bench.counters["cpu_s_per_video_s"] = cpuPerSecond / runs;
        if (!view.isEmpty())
            bench.counters["frames_per_s"] = framesPerSecond / runs;
    }
}

void BM_Video1080p60DecodeOnly(benchmark::State &bench)
{
    playAndMeasure(bench, {});
}

void BM_Video1080p60Preview640x360(benchmark::State &bench)
{
    playAndMeasure(bench, {640, 360});
}

void BM_Video1080p60FullScreen(benchmark::State &bench)
{
    playAndMeasure(bench, {1920, 1080});
}

} // namespace

BENCHMARK(BM_Video1080p60DecodeOnly)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_Video1080p60Preview640x360)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_Video1080p60FullScreen)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
