#include "interface_stall_watch.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace kestro::host {

namespace {

Q_LOGGING_CATEGORY(stallLog, "kestro.stall", QtWarningMsg)

// A stall this long is one a user feels (a missed frame or three): worth a line of its own.
constexpr qint64 kReportedStall = 50'000'000;

} // namespace

InterfaceStallWatch::InterfaceStallWatch(std::chrono::milliseconds interval, Clock clock, Clock cpuClock)
    : _clock(std::move(clock)), _cpuClock(std::move(cpuClock)), _interval(qint64(interval.count()) * 1'000'000)
{
    if (!_clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        _clock = [elapsed] { return elapsed->nsecsElapsed(); };
    }
    if (!_cpuClock)
        _cpuClock = &InterfaceStallWatch::threadCpuTime;
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, &InterfaceStallWatch::beat);
}

bool InterfaceStallWatch::requested()
{
    return stallLog().isInfoEnabled();
}

qint64 InterfaceStallWatch::threadCpuTime()
{
#if defined(_WIN32)
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME &time) {
        return (qint64(time.dwHighDateTime) << 32) | qint64(time.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 100; // 100-nanosecond ticks
#else
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#endif
}

void InterfaceStallWatch::start()
{
    _last = _clock();
    _lastCpu = _cpuClock();
    _longest = 0;
    _longestCpu = 0;
    _running = true;
    _timer.start();
}

void InterfaceStallWatch::beat()
{
    if (!_running)
        return;
    const qint64 now = _clock();
    const qint64 cpuNow = _cpuClock();
    const qint64 lateness = std::max<qint64>(0, now - _last - _interval);
    // How much of the lateness was the thread's own work: its CPU time since the previous beat (the
    // timer's wait costs next to nothing), at most the lateness itself (work started just after the
    // previous beat also fills the interval before the late one).
    const qint64 cpu = std::clamp<qint64>(cpuNow - _lastCpu, 0, lateness);
    _last = now;
    _lastCpu = cpuNow;
    if (lateness > _longest) {
        _longest = lateness;
        _longestCpu = cpu;
    }
    if (lateness >= kReportedStall)
        qCInfo(stallLog, "interface stall: %.1f ms (cpu %.1f ms)", double(lateness) / 1e6, double(cpu) / 1e6);
}

void InterfaceStallWatch::stop()
{
    if (!_running)
        return;
    _timer.stop();
    _running = false;
    qCInfo(stallLog, "longest interface stall: %.1f ms (cpu %.1f ms)", longestMilliseconds(), longestCpuMilliseconds());
}

} // namespace kestro::host
