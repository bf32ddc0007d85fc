#include "interface_stall_watch.h"

#include <QLoggingCategory>
#include <QStringList>
#include <gtest/gtest.h>

#include <thread>

using namespace kestro::host;

namespace {

QStringList *captured = nullptr;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (captured && QByteArray(context.category) == "kestro.stall")
        captured->append(message);
}

// The watch's category switched on and its lines collected while this lives.
struct StallLines {
    QStringList lines;
    QtMessageHandler previous;
    StallLines()
    {
        captured = &lines;
        QLoggingCategory::setFilterRules(QStringLiteral("kestro.stall.info=true"));
        previous = qInstallMessageHandler(capture);
    }
    ~StallLines()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        captured = nullptr;
    }
};

struct Beats {
    double longest = 0;
    double longestCpu = 0;
    QStringList lines;
};

// One heartbeat: when it comes and how much CPU time the thread has used by then (milliseconds).
struct Beat {
    qint64 wall;
    qint64 cpu;
};

// Beats at the given times on clocks of the test's own and returns what the watch logged.
Beats beatAt(std::initializer_list<Beat> beats)
{
    Beat now{0, 0};
    InterfaceStallWatch watch(
        std::chrono::milliseconds(10), [&now] { return now.wall * 1'000'000; }, [&now] { return now.cpu * 1'000'000; });
    StallLines log;
    EXPECT_TRUE(InterfaceStallWatch::requested());
    watch.start();
    for (const Beat &beat : beats) {
        now = beat;
        watch.beat();
    }
    watch.stop();
    return {watch.longestMilliseconds(), watch.longestCpuMilliseconds(), log.lines};
}

} // namespace

TEST(InterfaceStallWatch, IsOffUnlessItsCategoryIsSwitchedOn)
{
    EXPECT_FALSE(InterfaceStallWatch::requested());
}

TEST(InterfaceStallWatch, MeasuresTheLatenessOfEachBeatAndLogsTheLongestAtTheEnd)
{
    // Beats on time, one 35 ms late (20 ms of it the thread's own work), one early (a timer may fire a
    // little early: no negative stall).
    const Beats run = beatAt({{10, 1}, {20, 2}, {65, 22}, {74, 22}, {84, 23}});
    EXPECT_DOUBLE_EQ(run.longest, 35.0);
    EXPECT_DOUBLE_EQ(run.longestCpu, 20.0);
    EXPECT_EQ(run.lines, QStringList{QStringLiteral("longest interface stall: 35.0 ms (cpu 20.0 ms)")});
}

TEST(InterfaceStallWatch, LogsEachStallAUserFeelsAsItEndsWithTheThreadsOwnCpuTime)
{
    // A 60 ms stall of the thread's own work (which began before the interval ran out: of the beat's
    // 70 ms, 68 ms were work, but only the 60 ms of lateness are a stall), then a 120 ms one mostly
    // spent waiting for a core; the longest line carries the CPU time of the longest stall, not of the
    // busiest one.
    const Beats run = beatAt({{10, 0}, {80, 68}, {90, 68}, {220, 80}});
    EXPECT_DOUBLE_EQ(run.longest, 120.0);
    EXPECT_DOUBLE_EQ(run.longestCpu, 12.0);
    EXPECT_EQ(run.lines, (QStringList{QStringLiteral("interface stall: 60.0 ms (cpu 60.0 ms)"),
                                      QStringLiteral("interface stall: 120.0 ms (cpu 12.0 ms)"),
                                      QStringLiteral("longest interface stall: 120.0 ms (cpu 12.0 ms)")}));
}

TEST(InterfaceStallWatch, TheDefaultCpuClockCountsTheCallingThreadsWorkOnly)
{
    const qint64 before = InterfaceStallWatch::threadCpuTime();
    // Another thread works for 30 ms of its own CPU time while this one waits for it.
    std::thread other([] {
        const qint64 start = InterfaceStallWatch::threadCpuTime();
        volatile quint64 sink = 0;
        while (InterfaceStallWatch::threadCpuTime() - start < 30'000'000)
            sink = sink + 1;
    });
    other.join();
    const qint64 waited = InterfaceStallWatch::threadCpuTime() - before;
    EXPECT_LT(waited, 15'000'000);

    // This thread's own work is counted.
    const qint64 start = InterfaceStallWatch::threadCpuTime();
    volatile quint64 sink = 0;
    for (quint64 i = 0; i < 20'000'000; ++i)
        sink = sink + i;
    EXPECT_GT(InterfaceStallWatch::threadCpuTime() - start, 1'000'000);
}

TEST(InterfaceStallWatch, AWatchNeverStartedLogsNothing)
{
    InterfaceStallWatch watch;
    StallLines log;
    watch.stop();
    EXPECT_TRUE(log.lines.isEmpty());
}
