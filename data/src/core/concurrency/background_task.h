#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace kestro {

// Runs job as a one-shot job on pool (the global thread pool when none is given) and completes, on the
// awaiting thread, with its result or with the exception it threw, unchanged. QtConcurrent would wrap any
// exception that is not a QException in QUnhandledException; callers want the original (KestroError,
// SqliteError, ...).
template <typename Job>
auto runInBackground(Job job, QThreadPool *pool = nullptr) -> QCoro::Task<std::invoke_result_t<Job>>
{
    using R = std::invoke_result_t<Job>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QThreadPool *const workers = pool ? pool : QThreadPool::globalInstance();
    workers->start([promise, job = std::move(job)]() mutable {
        try {
            if constexpr (std::is_void_v<R>)
                job();
            else
                promise->addResult(job());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    if constexpr (std::is_void_v<R>)
        co_await future;
    else
        co_return co_await future;
}

} // namespace kestro
