#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <exception>
#include <utility>

namespace kestro {

// The logging category functions that Q_LOGGING_CATEGORY declares.
using LogCategory = const QLoggingCategory &(*)();

// "<what> failed: <reason>" (without a reason: "<what> failed") as a warning under `category`.
void logDetachedFailure(LogCategory category, const char *what, const char *reason);

// Lets a task run on that nobody awaits (a button's action, a clean-up at disposal): it runs to its
// end, and its failure is logged under `category` as "<what> failed: <reason>", never thrown on.
// `what` is a literal: it is read when the task ends.
//
// The rule for the member coroutines started this way: after the first co_await the object may be
// gone, so the coroutine touches `this` (its members, its widgets, `this` as a context) only after
// checking that it is still alive, through a QPointer taken before the await or the owner's alive
// guard. What a failure has to show is kept as plain data until that check.
template <typename T>
void detach(QCoro::Task<T> task, LogCategory category, const char *what)
{
    [](QCoro::Task<T> running, LogCategory log, const char *label) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception &error) {
            logDetachedFailure(log, label, error.what());
        } catch (...) {
            logDetachedFailure(log, label, nullptr);
        }
    }(std::move(task), category, what);
}

} // namespace kestro
