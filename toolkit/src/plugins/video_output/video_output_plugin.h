#pragma once

namespace kestro {

class PluginRegistrar;

inline constexpr const char *videoOutputPluginName = "VideoOutputPlugin";

// Publishes the video output (frame producer and video view) for the registrar's engine.
void registerVideoOutputPlugin(PluginRegistrar *registrar);

} // namespace kestro
