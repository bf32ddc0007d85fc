#pragma once

#include "features/catchup/domain/catchup_windows.h"

namespace kestro {

// What a guide sync keeps and whether it may wait for its daily turn.
struct GuideSyncScope {
    // The ended programmes kept for replay.
    CatchupWindows catchup;
    // The user asked for it: the guide is asked for again (conditionally when one is stored) even when
    // the last attempt is less than a day old.
    bool force = false;
};

} // namespace kestro
