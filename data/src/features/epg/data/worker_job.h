#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace kestro {

// Runs fn on a thread of pool as a one-shot job. The future carries fn's result, or the exception fn
// threw, unchanged (QtConcurrent would wrap non-Qt exceptions), so an awaiting coroutine sees the
// original error type.
template <typename F>
auto runWorkerJob(QThreadPool *pool, F fn) -> QFuture<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    pool->start([promise, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<R>)
                fn();
            else
                promise->addResult(fn());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace kestro
