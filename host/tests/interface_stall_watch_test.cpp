#include "interface_stall_watch.h"

#include <QLoggingCategory>
#include <QStringList>
#include <gtest/gtest.h>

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
    QStringList lines;
};

// Beats at the given times (milliseconds) on a clock of the test's own and returns what the watch logged.
Beats beatAt(std::initializer_list<qint64> times)
{
    qint64 now = 0;
    InterfaceStallWatch watch(std::chrono::milliseconds(10), [&now] { return now * 1'000'000; });
    StallLines log;
    EXPECT_TRUE(InterfaceStallWatch::requested());
    watch.start();
    for (qint64 time : times) {
        now = time;
        watch.beat();
    }
    watch.stop();
    return {watch.longestMilliseconds(), log.lines};
}

} // namespace

TEST(InterfaceStallWatch, IsOffUnlessItsCategoryIsSwitchedOn)
{
    EXPECT_FALSE(InterfaceStallWatch::requested());
}

TEST(InterfaceStallWatch, MeasuresTheLatenessOfEachBeatAndLogsTheLongestAtTheEnd)
{
    // Beats on time, one 35 ms late, one early (a timer may fire a little early: no negative stall).
    const Beats run = beatAt({10, 20, 65, 74, 84});
    EXPECT_DOUBLE_EQ(run.longest, 35.0);
    EXPECT_EQ(run.lines, QStringList{QStringLiteral("longest interface stall: 35.0 ms")});
}

TEST(InterfaceStallWatch, LogsEachStallAUserFeelsAsItEnds)
{
    const Beats run = beatAt({10, 80, 90, 220});
    EXPECT_DOUBLE_EQ(run.longest, 120.0);
    EXPECT_EQ(run.lines, (QStringList{QStringLiteral("interface stall: 60.0 ms"), QStringLiteral("interface stall: 120.0 ms"),
                                      QStringLiteral("longest interface stall: 120.0 ms")}));
}

TEST(InterfaceStallWatch, AWatchNeverStartedLogsNothing)
{
    InterfaceStallWatch watch;
    StallLines log;
    watch.stop();
    EXPECT_TRUE(log.lines.isEmpty());
}
