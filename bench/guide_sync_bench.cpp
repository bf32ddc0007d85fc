// A whole guide download: a generated XMLTV guide (10 MB or 100 MB, plain or gzip) served from a
// loopback server, streamed through inflate, UTF-8 check and the XML reader into a fresh snapshot,
// then read back as programmes. The process is pinned to one core, the server thread included.
// Counters: where the time went (network, inflate, parse, SQLite), the peak memory growth of the
// process during the sync, and the read-back time. The third argument turns synchronous=NORMAL on;
// the fourth merges row by row into the end-time index instead of building it again after the rows.
// KESTRO_BENCH_MERGE_CACHE sets the merge's page cache in KiB. 115 MB holds 1,000,000 programmes.
#include "features/epg/data/guide_snapshot_database.h"
#include "features/epg/data/guide_sync_worker.h"
#include "process_memory.h"
#include "testing/loopback_server.h"
#include "testing/xmltv_fixture.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sched.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace kestro;
using kestro::bench::resetPeakRss;
using kestro::bench::statusKb;

namespace {

constexpr std::int64_t kFirstStart = 1'800'000'000'000; // every programme lies in the future

struct Fixtures {
    QTemporaryDir dir;
    std::map<std::pair<int, bool>, testing::XmltvFixtureResult> guides;

    const testing::XmltvFixtureResult &guide(int megabytes, bool gzip)
    {
        auto it = guides.find({megabytes, gzip});
        if (it != guides.end())
            return it->second;
        // About 115 bytes per programme: 100 MB holds about 900,000 programmes.
        const int channels = 1000;
        const int perChannel = megabytes * 1'000'000 / 115 / channels;
        const testing::XmltvFixtureOptions options{.channels = channels,
                                             .programmesPerChannel = perChannel,
                                             .firstStartMillis = kFirstStart,
                                             .programmeMinutes = 30,
                                             .displayNamesPerChannel = 2,
                                             .withCatchupIds = false,
                                             .compact = true};
        const QString path = dir.filePath(QStringLiteral("guide-%1%2").arg(megabytes).arg(gzip ? ".xml.gz" : ".xml"));
        return guides.emplace(std::make_pair(megabytes, gzip), testing::writeXmltvFixture(path, options, gzip)).first->second;
    }
};

Fixtures &fixtures()
{
    static Fixtures instance;
    return instance;
}

void pinToOneCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    sched_setaffinity(0, sizeof set, &set);
}

double seconds(std::int64_t nanos)
{
    return double(nanos) / 1e9;
}

void BM_GuideSync(benchmark::State &state)
{
    const int megabytes = static_cast<int>(state.range(0));
    const bool gzip = state.range(1) != 0;
    const bool relaxed = state.range(2) != 0;
    const bool rowByRow = state.range(3) != 0;
    const testing::XmltvFixtureResult &guide = fixtures().guide(megabytes, gzip);
    pinToOneCore();

    testing::LoopbackServer server;
    testing::ScriptedResponse response;
    response.bodyFile = guide.path;
    response.contentType = gzip ? "application/gzip" : "application/xml";
    server.route("GET", "/guide", response);

    GuideSyncOptions options;
    options.database.relaxedSync = relaxed;
    if (qEnvironmentVariableIsSet("KESTRO_BENCH_MERGE_CACHE"))
        options.mergeCacheKib = qEnvironmentVariableIntValue("KESTRO_BENCH_MERGE_CACHE");
    if (rowByRow)
        options.endIndexMerge = GuideSnapshotDatabase::EndIndexMerge::RowByRow;
    QTemporaryDir snapshots;
    int run = 0;
    GuideSyncReport report;
    double readSeconds = 0;
    std::int64_t growthKb = 0;
    std::int64_t readCount = 0;
    for (auto _ : state) {
        const QString path = snapshots.filePath(QStringLiteral("snapshot-%1.sqlite").arg(++run));
        const std::int64_t before = statusKb("VmRSS");
        resetPeakRss();
        report = syncGuideSnapshot(path, server.url("/guide"), {}, kFirstStart - 1, options);
        growthKb = statusKb("VmHWM") - before;

        state.PauseTiming();
        QElapsedTimer reading;
        reading.start();
        readCount = GuideSnapshotDatabase::readPrograms(path, kFirstStart - 1).size();
        readSeconds = reading.nsecsElapsed() / 1e9;
        if (qEnvironmentVariableIsSet("KESTRO_BENCH_KEEP_SNAPSHOT"))
            QFile::copy(path, qEnvironmentVariable("KESTRO_BENCH_KEEP_SNAPSHOT"));
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(guide.bytes) / 1e6;
    state.counters["programmes"] = double(report.programmes);
    state.counters["network_s"] = seconds(report.networkNanos);
    state.counters["inflate_s"] = seconds(report.inflateNanos);
    state.counters["parse_s"] = seconds(report.parseNanos);
    state.counters["sqlite_stage_s"] = seconds(report.stagingNanos);
    state.counters["sqlite_merge_s"] = seconds(report.mergeNanos);
    state.counters["rss_growth_MB"] = double(growthKb) / 1024.0;
    state.counters["read_back_s"] = readSeconds;
    state.counters["read_back_n"] = double(readCount);
}

} // namespace

// {megabytes, gzip, synchronous=NORMAL, row-by-row merge}
BENCHMARK(BM_GuideSync)
    ->ArgNames({"MB", "gzip", "relaxed", "rowbyrow"})
    ->Args({10, 0, 0, 0})
    ->Args({10, 1, 0, 0})
    ->Args({10, 0, 1, 0})
    ->Args({100, 0, 0, 0})
    ->Args({100, 1, 0, 0})
    ->Args({100, 0, 1, 0})
    ->Args({100, 0, 0, 1})
    ->Args({115, 0, 0, 0})
    ->Args({115, 0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
