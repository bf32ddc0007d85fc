// Poster decoding through the network image loader: 200 different 600 × 900 JPEG posters served from a
// loopback server, all asked for at once (a grid filling), each decoded to 160 px wide. Time is from
// the first request to the last image; peak_rss_growth_MB is the process's high-water mark during the
// run above its size before it (the largest of the rounds); cache_MB is what the decoded posters occupy in the cache.
#include "images/network_image_loader.h"
#include "process_memory.h"
#include "testing/loopback_server.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>

using namespace kestro;

namespace {

constexpr int kPosters = 200;

// A poster-like picture: gradients with noise, so that the JPEG has the entropy of a photograph.
QByteArray posterJpeg()
{
    QImage image(600, 900, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(48));
            line[x] = qRgb((x * 255 / 600 + noise) % 256, (y * 255 / 900 + noise) % 256, (x + y + noise) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

void BM_PosterDecodes(benchmark::State &state)
{
    const QByteArray jpeg = posterJpeg();
    testing::LoopbackServer server;
    server.routePrefix("GET", "/poster/", [&jpeg](const testing::RecordedRequest &) {
        testing::ScriptedResponse response;
        response.body = jpeg;
        response.contentType = "image/jpeg";
        return response;
    });

    std::int64_t growthKiB = 0;
    qint64 cacheBytes = 0;
    int failures = 0;
    int round = 0;
    for (auto _ : state) {
        NetworkImageLoader loader;
        ++round;
        const std::int64_t before = bench::statusKb("VmRSS");
        bench::resetPeakRss();
        QEventLoop loop;
        int answered = 0;
        for (int i = 0; i < kPosters; ++i) {
            ImageRequest request;
            request.url = server.url(QStringLiteral("/poster/%1/%2.jpg").arg(round).arg(i));
            request.decodeWidth = 160;
            loader.load(request, nullptr, [&](const ImageResult &result) {
                if (!result.ok() || result.image.width() != 160)
                    ++failures;
                if (++answered == kPosters)
                    loop.quit();
            });
        }
        if (answered < kPosters)
            loop.exec();
        growthKiB = std::max(growthKiB, bench::statusKb("VmHWM") - before); // the first round, on a fresh heap, is the largest
        cacheBytes = loader.cache().bytes();
    }
    if (failures)
        state.SkipWithError("some posters failed to load");
    state.counters["posters"] = kPosters;
    state.counters["jpeg_KB"] = double(jpeg.size()) / 1024.0;
    state.counters["per_poster_ms"] =
        benchmark::Counter(double(kPosters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_growth_MB"] = double(growthKiB) / 1024.0;
    state.counters["cache_MB"] = double(cacheBytes) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_PosterDecodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
