#include "app/entrance_hold.h"

#include "app/providers.h"
#include "core/async/user_hold_limit.h"
#include "ports/timer_scheduler.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>

#include <algorithm>
#include <exception>

namespace kestro {

Q_LOGGING_CATEGORY(entranceHoldLog, "kestro.entrance")

// One wait: ends when the task ends or the hold is over, whichever is first.
struct EntranceHold::Race {
    QPromise<void> decided;
    bool ended = false;
    bool taskEnded = false;
    bool late = false;
    std::exception_ptr failure;

    Race() { decided.start(); }
    void end()
    {
        if (ended)
            return;
        ended = true;
        decided.finish();
    }
};

EntranceHold::EntranceHold(TimerScheduler &timers, const Clock &clock)
    : _timers(timers), _clock(clock),
      _deadline(clock.nowMicros() + std::chrono::duration_cast<std::chrono::microseconds>(kUserHoldLimit).count())
{
    arm(kUserHoldLimit);
}

EntranceHold::~EntranceHold()
{
    // Nobody is left waiting on a hold that is gone.
    const std::vector<std::weak_ptr<Race>> waiting = std::exchange(_waiting, {});
    for (const std::weak_ptr<Race> &entry : waiting)
        if (const std::shared_ptr<Race> race = entry.lock())
            race->end();
}

void EntranceHold::arm(std::chrono::milliseconds delay)
{
    // The timer holds no reference: a hold that is gone stops with its timer.
    _timer = _timers.start(delay, [this] { check(); });
}

void EntranceHold::check()
{
    // A timer may run early (the clock decides): the rest of the time is waited again.
    const Instant left = _deadline - _clock.nowMicros();
    if (left > 0) {
        arm(std::max(std::chrono::milliseconds(1), std::chrono::milliseconds((left + 999) / 1000)));
        return;
    }
    _over = true;
    _timer.reset();
    const std::vector<std::weak_ptr<Race>> waiting = std::exchange(_waiting, {});
    for (const std::weak_ptr<Race> &entry : waiting)
        if (const std::shared_ptr<Race> race = entry.lock())
            race->end();
}

QCoro::Task<bool> EntranceHold::within(QCoro::Task<void> task)
{
    auto race = std::make_shared<Race>();
    // The task runs to its end in a runner of its own, whoever still waits for it.
    [](QCoro::Task<void> running, std::shared_ptr<Race> race) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            race->failure = std::current_exception();
        }
        race->taskEnded = true;
        if (race->late && race->failure) {
            try {
                std::rethrow_exception(race->failure);
            } catch (const std::exception &error) {
                qCWarning(entranceHoldLog) << "a download the start no longer waited for failed:" << error.what();
            } catch (...) {
                qCWarning(entranceHoldLog) << "a download the start no longer waited for failed";
            }
        }
        race->end();
    }(std::move(task), race);
    if (!race->taskEnded && !_over)
        _waiting.push_back(race);
    else if (!race->taskEnded)
        race->end();
    QFuture<void> decided = race->decided.future();
    co_await decided;
    if (!race->taskEnded) {
        race->late = true;
        co_return false;
    }
    if (race->failure)
        std::rethrow_exception(race->failure);
    co_return true;
}

const Provider<std::shared_ptr<EntranceHold>> entranceHoldProvider([](Ref ref) {
    const std::shared_ptr<const AppEnvironment> environment = ref.read(appEnvironmentProvider);
    return std::make_shared<EntranceHold>(*environment->timers, *environment->clock);
});

} // namespace kestro
