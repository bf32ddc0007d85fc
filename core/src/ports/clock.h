#pragma once

#include <cstdint>
#include <functional>

namespace kestro {

// Instants in the domain are UTC microseconds since the Unix epoch.
using Instant = std::int64_t;

// The source of "now" for everything that depends on time, so that tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant nowMicros() const = 0;
    Instant nowMillis() const { return nowMicros() / 1000; }
};

// The wall clock of the machine.
class SystemClock final : public Clock {
public:
    Instant nowMicros() const override;
    static const SystemClock &instance();
};

} // namespace kestro
