#pragma once

namespace kestro {

class PluginRegistrar;

inline constexpr const char *mediaEnginePluginName = "MediaEnginePlugin";

// Publishes the media engine (players over libmpv) for the registrar's engine.
void registerMediaEnginePlugin(PluginRegistrar *registrar);

} // namespace kestro
