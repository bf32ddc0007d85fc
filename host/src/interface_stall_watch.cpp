#include "interface_stall_watch.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>

namespace kestro::host {

namespace {

Q_LOGGING_CATEGORY(stallLog, "kestro.stall", QtWarningMsg)

// A stall this long is one a user feels (a missed frame or three): worth a line of its own.
constexpr qint64 kReportedStall = 50'000'000;

} // namespace

InterfaceStallWatch::InterfaceStallWatch(std::chrono::milliseconds interval, Clock clock)
    : _clock(std::move(clock)), _interval(qint64(interval.count()) * 1'000'000)
{
    if (!_clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        _clock = [elapsed] { return elapsed->nsecsElapsed(); };
    }
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, &InterfaceStallWatch::beat);
}

bool InterfaceStallWatch::requested()
{
    return stallLog().isInfoEnabled();
}

void InterfaceStallWatch::start()
{
    _last = _clock();
    _longest = 0;
    _running = true;
    _timer.start();
}

void InterfaceStallWatch::beat()
{
    if (!_running)
        return;
    const qint64 now = _clock();
    const qint64 lateness = std::max<qint64>(0, now - _last - _interval);
    _last = now;
    _longest = std::max(_longest, lateness);
    if (lateness >= kReportedStall)
        qCInfo(stallLog, "interface stall: %.1f ms", double(lateness) / 1e6);
}

void InterfaceStallWatch::stop()
{
    if (!_running)
        return;
    _timer.stop();
    _running = false;
    qCInfo(stallLog, "longest interface stall: %.1f ms", longestMilliseconds());
}

} // namespace kestro::host
