#pragma once

#include <QString>

#include <functional>

namespace kestro {

class Engine;

// The application's program entry for one window's engine. A window whose argument text starts
// with "floating-player:" runs the floating player only; any other runs the main application:
// image cache limits, the media engine, and the root view in a new provider container.
// Returns 0, or non-zero when the window cannot start.
int runAppMain(Engine *engine);

// The floating player window's entry, registered by the player; without one such a window stays empty.
using FloatingPlayerEntry = std::function<int(Engine *engine, const QString &arguments)>;
void setFloatingPlayerEntry(FloatingPlayerEntry entry);

} // namespace kestro
