#pragma once

#include <cstdint>

namespace kestro::guide_test {

// The guide tests' clock, in milliseconds since the epoch.
inline constexpr std::int64_t kMinute = 60000;
inline constexpr std::int64_t kHour = 60 * kMinute;
inline constexpr std::int64_t kDay = 24 * kHour;
inline constexpr std::int64_t kNow = 1'704'067'200'000; // 2024-01-01 00:00 UTC

} // namespace kestro::guide_test
