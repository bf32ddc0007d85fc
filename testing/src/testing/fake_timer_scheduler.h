#pragma once

#include "ports/timer_scheduler.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace kestro::testing {

// Timers that run only when the test fires them. Every started timer is kept (also after it ran or was
// cancelled), so a test can check the delays that were asked for.
class FakeTimerScheduler final : public TimerScheduler {
public:
    struct Entry {
        std::chrono::milliseconds delay;
        std::function<void()> action;
        bool cancelled = false;
        bool fired = false;
        bool pending() const { return !cancelled && !fired; }
    };

    std::unique_ptr<ScheduledTimer> start(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        auto entry = std::make_shared<Entry>(Entry{delay, std::move(action)});
        _entries.append(entry);
        return std::make_unique<Handle>(entry);
    }

    // Delays of every timer started so far, in order.
    QList<std::chrono::milliseconds> delays() const
    {
        QList<std::chrono::milliseconds> out;
        for (const auto &e : _entries)
            out.append(e->delay);
        return out;
    }
    int pendingCount() const
    {
        int n = 0;
        for (const auto &e : _entries)
            n += e->pending() ? 1 : 0;
        return n;
    }
    // Runs the oldest pending timer; false when none is pending.
    bool fireNext()
    {
        return fireFirst([](const Entry &) { return true; });
    }
    // Runs the oldest pending timer started with `delay`, leaving the others alone; false when none is pending.
    bool fireNext(std::chrono::milliseconds delay)
    {
        return fireFirst([delay](const Entry &e) { return e.delay == delay; });
    }

private:
    class Handle final : public ScheduledTimer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
        ~Handle() override { cancel(); }
        void cancel() override
        {
            if (_entry->pending())
                _entry->cancelled = true;
        }
        bool isActive() const override { return _entry->pending(); }

    private:
        std::shared_ptr<Entry> _entry;
    };

    bool fireFirst(const std::function<bool(const Entry &)> &wanted)
    {
        for (const auto &e : _entries) {
            if (e->pending() && wanted(*e)) {
                e->fired = true;
                auto action = std::move(e->action);
                action();
                return true;
            }
        }
        return false;
    }

    QList<std::shared_ptr<Entry>> _entries;
};

} // namespace kestro::testing
