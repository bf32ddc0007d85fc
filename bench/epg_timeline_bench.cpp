// The programme timeline at guide scale: 1,000,000 programmes over 10,000 channels.
#include "features/channels/domain/channel_id_normalizer.h"
#include "features/epg/domain/epg_timeline.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <random>
#include <unistd.h>

using namespace kestro;

namespace {

constexpr int kChannels = 10'000;
constexpr int kPerChannel = 100;
constexpr Instant kMinute = 60'000'000;
constexpr Instant kBase = 1'709'596'800'000'000; // 5 March 2024 00:00 UTC

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

QString guideId(int c)
{
    return QStringLiteral("Channel.%1.example").arg(c);
}

// Programmes as a guide snapshot read hands them over: one names list per guide channel, a new
// title text per row, programmes of 20 to 60 minutes back to back. Shuffled when asked.
QList<EpgProgram> generate(bool shuffled)
{
    QList<EpgProgram> programmes;
    programmes.reserve(qsizetype(kChannels) * kPerChannel);
    std::mt19937 random(42);
    for (int c = 0; c < kChannels; ++c) {
        const QString id = guideId(c);
        const QStringList names{QStringLiteral("Channel %1").arg(c), QStringLiteral("Channel %1 HD").arg(c)};
        Instant start = kBase + Instant(random() % 30) * kMinute;
        for (int p = 0; p < kPerChannel; ++p) {
            const Instant length = Instant(20 + random() % 41) * kMinute;
            programmes.append(EpgProgram::create(id, QStringLiteral("Evening programme %1").arg(p * kChannels + c), start,
                                                 start + length, std::nullopt, names));
            start += length;
        }
    }
    if (shuffled)
        std::shuffle(programmes.begin(), programmes.end(), random);
    return programmes;
}

Channel channelNo(int c, bool byName)
{
    const QString name = QStringLiteral("Channel %1").arg(c);
    // A channel without a usable guide id is found through its display name (the cached fallback).
    const QString original = byName ? name : guideId(c);
    return Channel(QString::number(c), original, byName ? QStringLiteral("x-%1").arg(c) : normalizeChannelId(original),
                   name, QStringLiteral("http://h/%1").arg(c), QStringLiteral("News"), std::nullopt, std::nullopt,
                   std::nullopt);
}

void BM_EpgTimelineBuild(benchmark::State &state)
{
    const bool shuffled = state.range(0) != 0;
    double bytesPerProgramme = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<EpgProgram> programmes = generate(shuffled);
        state.ResumeTiming();
        EpgTimeline timeline = EpgTimeline::fromPrograms(std::move(programmes));
        state.PauseTiming();
        benchmark::DoNotOptimize(timeline.programCount());
        state.ResumeTiming();
    }
    // Memory of the built timeline: resident growth from nothing to a timeline alone. Freed memory
    // of earlier rounds goes back to the system first, so that it cannot hide new allocations.
    {
        malloc_trim(0);
        const long before = residentBytes();
        {
            EpgTimeline timeline = EpgTimeline::fromPrograms(generate(shuffled));
            malloc_trim(0);
            bytesPerProgramme = double(residentBytes() - before) / double(timeline.programCount());
        }
    }
    state.counters["programmes"] = double(kChannels) * kPerChannel;
    state.counters["rss_bytes_per_programme"] = bytesPerProgramme;
}
BENCHMARK(BM_EpgTimelineBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

EpgTimeline &sharedTimeline()
{
    static EpgTimeline timeline = EpgTimeline::fromPrograms(generate(true));
    return timeline;
}

void BM_EpgTimelineSnapshot(benchmark::State &state)
{
    EpgTimeline &timeline = sharedTimeline();
    const bool byName = state.range(0) != 0;
    std::vector<Channel> channels;
    for (int c = 0; c < 400; ++c)
        channels.push_back(channelNo(c * 25, byName));
    size_t i = 0;
    for (auto _ : state) {
        const Channel &channel = channels[i++ % channels.size()];
        benchmark::DoNotOptimize(timeline.snapshot(channel, kBase + 25 * 60 * kMinute));
    }
}
BENCHMARK(BM_EpgTimelineSnapshot)->Arg(0)->Arg(1);

void BM_EpgTimelineCurrentDay(benchmark::State &state)
{
    EpgTimeline &timeline = sharedTimeline();
    std::vector<Channel> channels;
    for (int c = 0; c < kChannels; c += 7)
        channels.push_back(channelNo(c, false));
    size_t i = 0;
    for (auto _ : state) {
        const Channel &channel = channels[i++ % channels.size()];
        benchmark::DoNotOptimize(timeline.programsForCurrentDay(channel));
    }
}
BENCHMARK(BM_EpgTimelineCurrentDay);

void BM_EpgTimelineGrid(benchmark::State &state)
{
    EpgTimeline &timeline = sharedTimeline();
    const bool repeated = state.range(0) != 0;
    std::vector<Channel> channels;
    for (int c = 0; c < 1000; ++c)
        channels.push_back(channelNo(c, false));
    size_t i = 0;
    for (auto _ : state) {
        // Fresh windows miss the cache; a screenful of rows asked again hits it.
        const size_t n = i++;
        const Channel &channel = channels[repeated ? n % 20 : n % channels.size()];
        const Instant from = kBase + 24 * 60 * kMinute + Instant(repeated ? 0 : n % 4096) * kMinute;
        benchmark::DoNotOptimize(timeline.gridSegments(channel, from, from + 180 * kMinute));
    }
}
BENCHMARK(BM_EpgTimelineGrid)->Arg(0)->Arg(1);

} // namespace
