#pragma once

#include "ports/timer_scheduler.h"

#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace kestro {

// `co_await afterDelay(timers, delay)` resumes the coroutine on the interface thread once the timer
// of `timers` has fired (tests fire a fake scheduler instead of waiting). The coroutine resumes from
// the event loop, never inside the timer's own signal.
class afterDelay {
public:
    afterDelay(TimerScheduler &timers, std::chrono::milliseconds delay) : _timers(timers), _delay(delay) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        _timer = _timers.start(_delay, [handle] { QTimer::singleShot(0, [handle] { handle.resume(); }); });
    }
    void await_resume() noexcept {}

private:
    TimerScheduler &_timers;
    std::chrono::milliseconds _delay;
    std::unique_ptr<ScheduledTimer> _timer;
};

} // namespace kestro
