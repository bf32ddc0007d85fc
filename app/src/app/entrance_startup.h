#pragma once

#include "state/providers.h"

namespace kestro {

// The start-up of the entry chain: resets providers left in an error, restores or picks the
// selected playlist (an empty list opens the Playlists tab), then waits for the playlist's catalogue
// snapshots, channels and guide timeline and for its first live download. Reads, never watches:
// it runs once per application run and again only after it is invalidated.
extern const FutureProvider<void> entranceStartupProvider;

} // namespace kestro
