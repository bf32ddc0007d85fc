#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace kestro {

// Runs a task to its end and hands its outcome (value or exception) to any number of awaiters: each
// caller co_awaits its own copy of the returned future. This is how concurrent identical requests
// share one running request.
template <typename T>
QFuture<T> shareTask(QCoro::Task<T> task)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // The runner owns the task and the promise; it ends, and frees itself, when the task ends.
    [](QCoro::Task<T> running, std::shared_ptr<QPromise<T>> result) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(running);
            else
                result->addResult(co_await std::move(running));
        } catch (...) {
            result->setException(std::current_exception());
        }
        result->finish();
    }(std::move(task), promise);
    return future;
}

} // namespace kestro
