// What a start does with a stored guide of 1,000,000 programmes (10,000 channels of 100): read the
// snapshot's programmes that have not ended, then index them into the programme timeline. The time
// is the wall time of both (the read scans in parallel); the counters add each step's wall time and
// the process's CPU time, which other work on the machine distorts less. Memory is the growth of the
// process's peak resident size. KESTRO_BENCH_SNAPSHOT=<file> keeps the generated
// snapshot there and reuses it on the next run.
#include "features/epg/data/guide_snapshot_database.h"
#include "features/epg/data/guide_sync_worker.h"
#include "features/epg/domain/epg_timeline.h"
#include "process_memory.h"
#include "testing/loopback_server.h"
#include "testing/xmltv_fixture.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

using namespace kestro;
using kestro::bench::resetPeakRss;
using kestro::bench::statusKb;

namespace {

constexpr int kChannels = 10'000;
constexpr int kPerChannel = 100;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A snapshot as a start finds it: synchronised an hour after its first programme began.
struct Snapshot {
    QTemporaryDir dir;
    QString path;
    std::int64_t now = 0;
};

const Snapshot &snapshot()
{
    static Snapshot *made = [] {
        auto *s = new Snapshot;
        s->path = qEnvironmentVariableIsSet("KESTRO_BENCH_SNAPSHOT") ? qEnvironmentVariable("KESTRO_BENCH_SNAPSHOT")
                                                                       : s->dir.filePath(QStringLiteral("guide.sqlite"));
        const QString nowPath = s->path + QStringLiteral(".now");
        if (QFile::exists(s->path) && QFile::exists(nowPath)) {
            QFile file(nowPath);
            file.open(QIODevice::ReadOnly);
            s->now = file.readAll().toLongLong();
            return s;
        }
        s->now = QDateTime::currentMSecsSinceEpoch();
        testing::XmltvFixtureOptions options;
        options.channels = kChannels;
        options.programmesPerChannel = kPerChannel;
        options.firstStartMillis = s->now - 3'600'000;
        options.compact = true;
        const testing::XmltvFixtureResult guide =
            testing::writeXmltvFixture(s->dir.filePath(QStringLiteral("guide.xml")), options, false);
        testing::LoopbackServer server;
        testing::ScriptedResponse response;
        response.bodyFile = guide.path;
        response.contentType = "application/xml";
        server.route("GET", "/guide.xml", response);
        syncGuideSnapshot(s->path, server.url(QStringLiteral("/guide.xml")), {}, s->now, {});
        QFile file(nowPath);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::number(qlonglong(s->now)));
        return s;
    }();
    return *made;
}

void BM_GuideStartRead(benchmark::State &state)
{
    const Snapshot &stored = snapshot();
    double readSeconds = 0, indexSeconds = 0, readCpu = 0, indexCpu = 0;
    std::int64_t peakKb = 0;
    qsizetype count = 0;
    for (auto _ : state) {
        const std::int64_t before = statusKb("VmRSS");
        resetPeakRss();
        const double t0 = wallSeconds(), c0 = cpuSeconds();
        QList<EpgProgram> programmes = GuideSnapshotDatabase::readPrograms(stored.path, stored.now);
        const double t1 = wallSeconds(), c1 = cpuSeconds();
        // The start keeps the list (other screens read it) beside the timeline built from it.
        EpgTimeline timeline = EpgTimeline::fromPrograms(programmes);
        const double t2 = wallSeconds(), c2 = cpuSeconds();
        readCpu += c1 - c0;
        indexCpu += c2 - c1;
        peakKb = statusKb("VmHWM") - before;
        count = timeline.programCount();
        readSeconds += t1 - t0;
        indexSeconds += t2 - t1;
        state.SetIterationTime(t2 - t0);
        benchmark::DoNotOptimize(programmes);
    }
    const double runs = double(state.iterations());
    state.counters["programmes"] = double(count);
    state.counters["read_s"] = readSeconds / runs;
    state.counters["index_s"] = indexSeconds / runs;
    state.counters["read_cpu_s"] = readCpu / runs;
    state.counters["index_cpu_s"] = indexCpu / runs;
    state.counters["peak_growth_MB"] = double(peakKb) / 1024.0;
}

} // namespace

BENCHMARK(BM_GuideStartRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
