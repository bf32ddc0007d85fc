#pragma once

#include "state/provider_container.h"

#include <QString>

#include <vector>

namespace kestro {

class Engine;

// The application's program entry for one window's engine. A window whose argument text starts
// with "floating-player:" runs the floating player only; any other runs the main application:
// image cache limits, the media engine, and the root view in a new provider container.
// Returns 0, or non-zero when the window cannot start. `overrides` go to the window's provider
// container (tests).
int runAppMain(Engine *engine, std::vector<Override> overrides = {});

} // namespace kestro
