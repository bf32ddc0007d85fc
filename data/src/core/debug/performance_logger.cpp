/*
 * Keeps named counts in one process-wide hash behind a single mutex.
 */
#include "core/debug/performance_logger.h"

#include <QHash>

#include <mutex>

namespace kestro {

namespace {

struct Counters {
    std::mutex mutex;
    QHash<QString, int> counts;
};

Counters &counters()
{
    static Counters instance;
    return instance;
}

} // namespace

int PerformanceLogger::increment(const QString &name)
{
    Counters &c = counters();
    std::lock_guard lock(c.mutex);
    // operator[] inserts an absent name with 0, so its first increment returns 1.
    return ++c.counts[name];
}

int PerformanceLogger::count(const QString &name)
{
    Counters &c = counters();
    std::lock_guard lock(c.mutex);
    // value() looks up without inserting the name.
    return c.counts.value(name, 0);
}

} // namespace kestro
