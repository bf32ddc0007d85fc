#pragma once

#include "state/providers.h"

namespace kestro {

// The start-up of the entry chain: resets providers left in an error, restores or picks the
// selected playlist (an empty list opens the Playlists tab), then waits for the playlist's catalogue
// snapshots, channels and guide timeline and for its first live download. Reads, never watches:
// it runs once per application run and again only after it is invalidated.
extern const FutureProvider<void> entranceStartupProvider;

// The entry chain's wait for the first cloud account run, as long as the entrance hold lasts: done when
// the run has ended, however it ended (its outcome stays its provider's), or when the hold is over,
// whichever comes first. Past the hold the run goes on by itself: the playlists it mirrors arrive when
// it publishes them, and its end does what it always does.
extern const FutureProvider<void> entranceCloudSyncProvider;

} // namespace kestro
