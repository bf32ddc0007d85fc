/*
 * Reads the machine's clock as whole microseconds since the Unix epoch and provides one shared
 * instance of it.
 */
#include "ports/clock.h"

#include <chrono>

namespace kestro {

Instant SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

const SystemClock &SystemClock::instance()
{
    static const SystemClock clock;
    return clock;
}

} // namespace kestro
