/*
 * Time is one atomic count of microseconds: the setters replace it and the advance methods add to
 * it, so code on another thread can read it while a test moves it.
 */
#pragma once

#include "ports/clock.h"

#include <atomic>

namespace kestro::testing {

// Spans of the clock's microseconds.
inline constexpr Instant kSecond = 1'000'000;
inline constexpr Instant kMinute = 60 * kSecond;
inline constexpr Instant kHour = 60 * kMinute;
// Comes to 86'400'000'000, more than 32 bits can hold.
inline constexpr Instant kDay = 24 * kHour;

// A clock that only moves when the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Instant startMicros = 1'700'000'000'000'000) : _now(startMicros) {}

    Instant nowMicros() const override { return _now.load(); }
    void setMicros(Instant micros) { _now.store(micros); }
    void setMillis(std::int64_t millis) { _now.store(millis * 1000); }
    void advanceMicros(std::int64_t micros) { _now.fetch_add(micros); }
    // A negative step turns the clock back; nothing here keeps time from falling.
    void advanceMillis(std::int64_t millis) { _now.fetch_add(millis * 1000); }
    void advanceSeconds(std::int64_t seconds) { _now.fetch_add(seconds * 1'000'000); }

private:
    std::atomic<Instant> _now;
};

} // namespace kestro::testing
