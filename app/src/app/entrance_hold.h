#pragma once

#include "ports/clock.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace kestro {

class ScheduledTimer;
class TimerScheduler;

// How long the entry chain may keep the user on its loading page waiting for a download: from the
// moment the hold is made (the entry page's first build) until kUserHoldLimit later, by the window's
// clock and timers. Past it, a wait made through `within` ends and the download runs on by itself.
class EntranceHold {
public:
    EntranceHold(TimerScheduler &timers, const Clock &clock);
    ~EntranceHold();
    EntranceHold(const EntranceHold &) = delete;
    EntranceHold &operator=(const EntranceHold &) = delete;

    bool isOver() const { return _over; }

    // Awaits `task` until it ends or the hold is over, whichever comes first. True when the task ended
    // first (its failure is passed on); false when it still runs: it goes on to its end, and a failure it
    // ends with then is only logged.
    QCoro::Task<bool> within(QCoro::Task<void> task);

private:
    struct Race;
    void arm(std::chrono::milliseconds delay);
    void check();

    TimerScheduler &_timers;
    const Clock &_clock;
    Instant _deadline;
    bool _over = false;
    std::unique_ptr<ScheduledTimer> _timer;
    std::vector<std::weak_ptr<Race>> _waiting;
};

// The window's hold, begun when it is first read.
extern const Provider<std::shared_ptr<EntranceHold>> entranceHoldProvider;

} // namespace kestro
