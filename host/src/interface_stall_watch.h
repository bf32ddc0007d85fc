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
// when the watch stops (the program's end).
class InterfaceStallWatch : public QObject {
public:
    // A monotonic clock in nanoseconds.
    using Clock = std::function<qint64()>;

    explicit InterfaceStallWatch(std::chrono::milliseconds interval = std::chrono::milliseconds(10), Clock clock = {});

    // Whether the logging category asks for the watch.
    static bool requested();

    void start();
    // Stops the heartbeat and logs the longest stall seen ("longest interface stall: 12.3 ms").
    void stop();
    bool isRunning() const { return _running; }

    // One heartbeat: the time since the previous one, less the interval, is this beat's lateness.
    void beat();

    // The longest lateness seen so far, in milliseconds.
    double longestMilliseconds() const { return double(_longest) / 1e6; }

private:
    QTimer _timer;
    Clock _clock;
    qint64 _interval = 0; // nanoseconds
    qint64 _last = 0;
    qint64 _longest = 0;
    bool _running = false;
};

} // namespace kestro::host
