#pragma once

// Blocking waits for coroutines in tests. QCoro::waitFor never returns when the awaited task throws,
// so tests use these instead: they run a nested event loop, rethrow the task's exception, and fail
// with a timeout instead of hanging when the task never completes.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace kestro::testing {

class AwaitTimeout : public std::runtime_error {
public:
    AwaitTimeout() : std::runtime_error("awaited task did not complete in time") {}
};

namespace detail {

// What the runner leaves for the waiting test. It lives on the heap, shared with the runner: a task
// that goes on after the wait gave up must not write into the stack frame of a wait that has returned.
template <typename T>
struct AwaitState {
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    QEventLoop *loop = nullptr; // while the test waits
};

template <typename T>
void finish(AwaitState<T> &state)
{
    state.done = true;
    if (state.loop)
        state.loop->quit();
}

template <typename T>
QCoro::Task<> runAwaited(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        state->result.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    finish(*state);
}

inline QCoro::Task<> runAwaitedVoid(QCoro::Task<void> task, std::shared_ptr<AwaitState<bool>> state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    finish(*state);
}

template <typename T>
void spin(AwaitState<T> &state, std::chrono::milliseconds timeout)
{
    if (!state.done) {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(timeout);
        state.loop = &loop;
        loop.exec();
        state.loop = nullptr;
    }
    if (!state.done)
        throw AwaitTimeout();
    if (state.error)
        std::rethrow_exception(state.error);
}

} // namespace detail

template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    if constexpr (std::is_void_v<T>) {
        auto state = std::make_shared<detail::AwaitState<bool>>();
        auto runner = detail::runAwaitedVoid(std::move(task), state);
        detail::spin(*state, timeout);
    } else {
        auto state = std::make_shared<detail::AwaitState<T>>();
        auto runner = detail::runAwaited<T>(std::move(task), state);
        detail::spin(*state, timeout);
        return std::move(*state->result);
    }
}

// Processes events until pred() holds or the timeout passes; returns pred().
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (pred())
        return true;
    poll.start(1);
    guard.start(timeout);
    loop.exec();
    return pred();
}

// Lets the event loop go round `turns` times, each turn handling what was posted and the timers that fell
// due before it. For checks that something does not happen in reaction to what the test did: they look
// once that reaction would have run, counted in turns of the loop, never in milliseconds. With an
// `interval`, each turn is one firing of a timer of that interval started now: a timer of the code under
// test with an interval no longer than that, running already, has fired before each of them.
inline void letTurnsPass(int turns = 10, std::chrono::milliseconds interval = std::chrono::milliseconds(0))
{
    QEventLoop loop;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    int left = turns;
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        if (--left <= 0)
            loop.quit();
    });
    turn.start(interval);
    loop.exec();
}

} // namespace kestro::testing
