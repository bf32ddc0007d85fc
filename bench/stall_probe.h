#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

// The longest gap between two ticks of a 1 ms timer on the interface thread.
class StallProbe {
public:
    StallProbe()
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
    }
    void start()
    {
        _clock.start();
        _last = 0;
        _longest = 0;
        _timer.start();
    }
    // The longest gap in milliseconds.
    double stop()
    {
        _timer.stop();
        _longest = std::max(_longest, _clock.nsecsElapsed() - _last);
        return double(_longest) / 1e6;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

// The most processor time the interface thread spent between two ticks of a 1 ms timer: the longest
// stretch of its own work that kept it from coming back to its event loop, however busy the machine
// (a stall that only waited for a processor does not count). The longest gap in time is kept too.
class CpuStallProbe {
public:
    CpuStallProbe()
    {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        _clock.start();
        _lastTime = 0;
        _lastCpu = cpuNow();
        _longestCpu = _longestGap = 0;
        _timer.start();
    }
    void stop()
    {
        tick();
        _timer.stop();
    }
    double longestCpuMilliseconds() const { return _longestCpu; }
    double longestGapMilliseconds() const { return double(_longestGap) / 1e6; }

private:
    static double cpuNow()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    void tick()
    {
        const qint64 now = _clock.nsecsElapsed();
        const double cpu = cpuNow();
        _longestGap = std::max(_longestGap, now - _lastTime);
        _longestCpu = std::max(_longestCpu, cpu - _lastCpu);
        _lastTime = now;
        _lastCpu = cpu;
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _lastTime = 0;
    double _lastCpu = 0;
    qint64 _longestGap = 0;
    double _longestCpu = 0;
};
