/*
 * Lets callers register the screen service without including the ScreenInfo class.
 */
#pragma once

namespace kestro {

class PluginRegistrar;

inline constexpr const char *screenInfoPluginName = "ScreenInfoPlugin";

// Publishes ScreenInfo.
void registerScreenInfoPlugin(PluginRegistrar *registrar);

} // namespace kestro
