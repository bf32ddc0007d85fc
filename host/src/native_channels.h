#pragma once

#include "engine/method_channel.h"
#include "platform/host_platform.h"

namespace kestro::host {

class EngineWindow;

inline constexpr const char *windowChannelName = "kestro_player/window";
inline constexpr const char *colorChannelName = "kestro_player/color";

// The answers of the two native channels. Each call is answered exactly once.
void handleWindowCall(EngineWindow &window, const MethodCall &call, std::unique_ptr<MethodResult> result);
void handleColorCall(EngineWindow &window, const MethodCall &call, std::unique_ptr<MethodResult> result);

// The colour dialog's custom colours, all black when the process starts and never stored.
CustomColors &processCustomColors();

} // namespace kestro::host
