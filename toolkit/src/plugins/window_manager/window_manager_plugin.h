#pragma once

namespace kestro {

class PluginRegistrar;

inline constexpr const char *windowManagerPluginName = "WindowManagerPlugin";

// Publishes the WindowManager of the registrar's window.
void registerWindowManagerPlugin(PluginRegistrar *registrar);

} // namespace kestro
