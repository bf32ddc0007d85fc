#pragma once

// Blocking waits for coroutines in tests. QCoro::waitFor never returns when the awaited task throws,
// so tests use these instead: they run a nested event loop, rethrow the task's exception, and fail
// with a timeout instead of hanging when the task never completes.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace kestro::testing {

class AwaitTimeout : public std::runtime_error {
public:
    AwaitTimeout() : std::runtime_error("awaited task did not complete in time") {}
};

namespace detail {

template <typename T>
QCoro::Task<> runAwaited(QCoro::Task<T> task, QEventLoop &loop, bool &done, std::exception_ptr &error,
                         std::optional<T> &result)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> runAwaitedVoid(QCoro::Task<void> task, QEventLoop &loop, bool &done, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline void spin(QEventLoop &loop, const bool &done, std::chrono::milliseconds timeout)
{
    if (done)
        return;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(timeout);
    loop.exec();
}

} // namespace detail

template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::runAwaitedVoid(std::move(task), loop, done, error);
        detail::spin(loop, done, timeout);
        if (!done)
            throw AwaitTimeout();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = detail::runAwaited<T>(std::move(task), loop, done, error, result);
        detail::spin(loop, done, timeout);
        if (!done)
            throw AwaitTimeout();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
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

} // namespace kestro::testing
