#pragma once

#include "core/device/app_restart.h"

#include <memory>

namespace kestro {

class NativeChannel;

// The process's one AppRestart, made on the first call with that window's channel to the host, so
// that restart and close requests from every window and screen are one request each.
std::shared_ptr<AppRestart> processAppRestart(std::shared_ptr<NativeChannel> windowChannel);

} // namespace kestro
