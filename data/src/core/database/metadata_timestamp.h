#pragma once

#include "ports/clock.h"

#include <QString>

#include <optional>

namespace kestro {

// Timestamps of the metadata database: local wall-clock time as ISO-8601 text without a zone,
// "yyyy-MM-ddTHH:mm:ss.zzz" followed by three more digits of microseconds when these are not zero.
// The recency orders compare these texts, so microseconds keep two saves in one millisecond in order.
QString formatMetadataTimestamp(Instant utcMicros);

// Reads such a text back (also one with a zone designator or without fraction); none when unreadable.
std::optional<Instant> parseMetadataTimestamp(const QString &text);

} // namespace kestro
