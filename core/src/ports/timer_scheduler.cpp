/*
 * Runs one-shot waits on QTimer. The scheduler returns a handle that owns both the timer and the
 * action, so destroying the handle ends the wait. The timer belongs to the thread that calls
 * start() and fires from that thread's event loop.
 */
#include "ports/timer_scheduler.h"

#include <QTimer>

namespace kestro {

namespace {

class QtScheduledTimer final : public ScheduledTimer {
public:
    QtScheduledTimer(std::chrono::milliseconds delay, std::function<void()> action) : _action(std::move(action))
    {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] {
            // The action may destroy this handle: take it out first.
            auto action = std::move(_action);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly. No
            // member may be used once the action has run.
            _action = nullptr;
            if (action)
                action();
        });
        _timer.start(delay);
    }
    void cancel() override
    {
        _timer.stop();
        // Releases what the action captured now, not when the handle goes.
        _action = nullptr;
    }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
    std::function<void()> _action;
};

} // namespace

std::unique_ptr<ScheduledTimer> QtTimerScheduler::start(std::chrono::milliseconds delay, std::function<void()> action)
{
    return std::make_unique<QtScheduledTimer>(delay, std::move(action));
}

QtTimerScheduler &QtTimerScheduler::instance()
{
    static QtTimerScheduler scheduler;
    return scheduler;
}

} // namespace kestro
