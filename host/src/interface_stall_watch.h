#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kestro::host {

// Watches the interface thread for stalls: a heartbeat timer on that thread measures how late each of
// its ticks comes, which is how long the thread was busy with something else (a long layout, a big
// model built in one go, a blocking read). Off unless QT_LOGGING_RULES switches "kestro.stall" on
// ("kestro.stall.info=true"); then each stall of 50 ms or more is logged as it ends and the longest one
// when the watch stops (the program's end). Each figure comes with the interface thread's own CPU time
// over the same stretch: on a busy machine a stall is also time spent waiting for a core, and the CPU
// time tells how much of it was the thread's own work.
class InterfaceStallWatch : public QObject {
public:
    // A monotonic clock in nanoseconds.
    using Clock = std::function<qint64()>;

    // clock measures wall time, cpuClock the CPU time of the thread that beats (the interface thread's
    // own by default).
    explicit InterfaceStallWatch(std::chrono::milliseconds interval = std::chrono::milliseconds(10), Clock clock = {},
                                 Clock cpuClock = {});

    // Whether the logging category asks for the watch.
    static bool requested();

    // The CPU time the calling thread has used, in nanoseconds.
    static qint64 threadCpuTime();

    void start();
    // Stops the heartbeat and logs the longest stall seen ("longest interface stall: 12.3 ms (cpu 9.8 ms)").
    void stop();
    bool isRunning() const { return _running; }

    // One heartbeat: the time since the previous one, less the interval, is this beat's lateness
    // ("interface stall: 62.1 ms (cpu 48.0 ms)" when it is one a user feels).
    void beat();

    // The longest lateness seen so far, and the thread's CPU time over it, in milliseconds.
    double longestMilliseconds() const { return double(_longest) / 1e6; }
    double longestCpuMilliseconds() const { return double(_longestCpu) / 1e6; }

private:
    QTimer _timer;
    Clock _clock;
    Clock _cpuClock;
    qint64 _interval = 0; // nanoseconds
    qint64 _last = 0;
    qint64 _lastCpu = 0;
    qint64 _longest = 0;
    qint64 _longestCpu = 0;
    bool _running = false;
};

} // namespace kestro::host
