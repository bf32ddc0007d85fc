#pragma once

#include "platform/host_platform.h"

#include <QStringList>

namespace kestro::host {

// The entry arguments from the process command line: the program dropped, each further element as
// UTF-8 (cut to 32767 units; one that cannot be converted stays as an empty text).
QStringList entryArguments(const std::vector<std::u16string> &commandLine);

// The host program: console, COM, the engine project of the "data" folder, the main window
// "KestroPlayer" at (10, 10) sized 1440 x 900, the message loop. Returns the process exit code:
// 0 after a normal end, 1 when the window or the engine cannot be made.
int runHost(HostPlatform &platform);

} // namespace kestro::host
