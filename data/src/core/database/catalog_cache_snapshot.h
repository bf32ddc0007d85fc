#pragma once

#include "ports/clock.h"

#include <optional>

namespace kestro {

// The state of one catalogue section ("live_tv", "movies", "series") of one playlist: how many items
// its last save held and when that was. A section never saved is empty() (0 items, no time).
struct CatalogCacheSnapshot {
    int itemCount = 0;
    std::optional<Instant> lastSyncedAt;

    static CatalogCacheSnapshot empty() { return {}; }

    friend bool operator==(const CatalogCacheSnapshot &, const CatalogCacheSnapshot &) = default;
};

} // namespace kestro
