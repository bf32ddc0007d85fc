#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QException>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <utility>

namespace kestro {

// Awaits a QtConcurrent future and rethrows the job's own exception. QFuture wraps any exception that is
// not a QException in QUnhandledException; callers want the original (KestroError, SqliteError, ...).
template <typename T>
QCoro::Task<T> awaitBackground(QFuture<T> future)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await future;
        else
            co_return co_await future;
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

// Runs a job on the global thread pool and completes, on the awaiting thread, with its result or error.
template <typename Job>
auto runInBackground(Job job) -> QCoro::Task<std::invoke_result_t<Job>>
{
    return awaitBackground(QtConcurrent::run(std::move(job)));
}

} // namespace kestro
