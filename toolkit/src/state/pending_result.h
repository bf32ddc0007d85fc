#pragma once

// A result that one coroutine awaits and someone else settles later: a pending provider value, the
// result of a pushed route. Unlike a QFuture it needs no watcher, and unlike resuming in place the
// awaiting coroutine always resumes on a later turn of the event loop, never inside the state change
// or the event handler that settled it.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace kestro::detail {

// The result of one await of a provider's pending value. The waiting coroutine resumes on a later
// turn of the event loop, never inside the state change that settled it.
template <typename V>
struct Pending {
    std::optional<V> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;

    void settle(std::optional<V> v, std::exception_ptr e)
    {
        if (done)
            return;
        done = true;
        value = std::move(v);
        error = std::move(e);
        if (!waiter)
            return;
        const auto handle = std::exchange(waiter, {});
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
        else
            handle.resume();
    }
};

template <typename V>
struct PendingAwaiter {
    std::shared_ptr<Pending<V>> pending;

    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    V await_resume()
    {
        if (pending->error)
            std::rethrow_exception(pending->error);
        return std::move(*pending->value);
    }
};

} // namespace kestro::detail
