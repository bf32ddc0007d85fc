#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestro {

// Reads an XMLTV time such as "20240101120000 +0100" as UTC milliseconds since the epoch: the first
// fourteen characters are year, month, day, hour, minute and second, of which the trailing hour,
// minute and second may be left out (they are then zero: "201607011200 +0100", "20160701"); a
// trailing "+hhmm" or "-hhmm" offset is subtracted, without one the time is taken as UTC. A date
// that is not whole, or unreadable text, gives none.
std::optional<std::int64_t> xmltvDateMillis(std::string_view text);

} // namespace kestro
