#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kestro {

// The data layer's debug counters: named counts kept in memory for the whole process; nothing is
// printed or stored.
class PerformanceLogger {
public:
    // Adds one to the counter (an absent one counts from 0) and returns the new count. Thread-safe.
    static int increment(const QString &name);
    // The current count, 0 when never incremented.
    static int count(const QString &name);

    // Runs the action and completes with its result or its failure; the label only names it.
    template <typename T>
    static QCoro::Task<T> track(QString label, QCoro::Task<T> action)
    {
        Q_UNUSED(label);
        if constexpr (std::is_void_v<T>)
            co_await std::move(action);
        else
            co_return co_await std::move(action);
    }
};

} // namespace kestro
