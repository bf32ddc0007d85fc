/*
 * Lets callers register the URL launcher without including its class.
 */
#pragma once

namespace kestro {

class PluginRegistrar;

inline constexpr const char *urlLauncherPluginName = "UrlLauncherPlugin";

// Publishes UrlLauncher.
void registerUrlLauncherPlugin(PluginRegistrar *registrar);

} // namespace kestro
