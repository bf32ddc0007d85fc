#pragma once

// Helpers for the state container's tests: builds that complete when the test says so, and a way to
// let queued work (rebuilds, auto-dispose checks, resumed awaits) run.

#include "state/providers.h"

#include <QCoreApplication>

#include <deque>
#include <memory>
#include <optional>

namespace kestro::testing {

// Lets the event loop run the work queued so far (and what that work queues in turn).
inline void drainEvents()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// One gate per build of an asynchronous test provider; the test opens them in any order.
template <typename V>
class Gates {
public:
    QCoro::Task<V> next()
    {
        auto gate = std::make_shared<kestro::detail::Pending<V>>();
        _gates.push_back(gate);
        kestro::detail::PendingAwaiter<V> awaiter{gate};
        V value = co_await awaiter;
        co_return value;
    }
    void open(std::size_t index, V value) { _gates.at(index)->settle(std::move(value), nullptr); }
    void fail(std::size_t index, std::exception_ptr error) { _gates.at(index)->settle(std::nullopt, error); }
    std::size_t count() const { return _gates.size(); }

private:
    std::deque<std::shared_ptr<kestro::detail::Pending<V>>> _gates;
};

// Runs a task to its end in the background and keeps what it gave.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        T value = co_await std::move(task);
        outcome->value = std::move(value);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    collect(std::move(task), outcome);
    return outcome;
}

} // namespace kestro::testing
