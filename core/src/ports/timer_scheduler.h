#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kestro {

// A pending one-shot timer; cancelling it (or destroying the handle) keeps its action from running.
class ScheduledTimer {
public:
    virtual ~ScheduledTimer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// Starts one-shot timers on the calling (interface) thread. Code that waits uses this instead of QTimer so
// that tests can fire the waits without sleeping.
class TimerScheduler {
public:
    virtual ~TimerScheduler() = default;
    virtual std::unique_ptr<ScheduledTimer> start(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

// Real timers of the Qt event loop.
class QtTimerScheduler final : public TimerScheduler {
public:
    std::unique_ptr<ScheduledTimer> start(std::chrono::milliseconds delay, std::function<void()> action) override;
    static QtTimerScheduler &instance();
};

} // namespace kestro
