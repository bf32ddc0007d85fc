#pragma once

#include <functional>

namespace kestro {

class PluginRegistrar;
class ViewController;

inline constexpr const char *multiWindowPluginName = "MultiWindowPlugin";

// Publishes MultiWindow for the registrar's engine. An engine that this plugin did not create
// (the host's own window) becomes window 0.
void registerMultiWindowPlugin(PluginRegistrar *registrar);

// Called, process-wide, with the view controller of every window the plugin creates, before that
// window's application starts: the host registers the plugins there.
void setWindowCreatedCallback(std::function<void(ViewController *)> callback);

// Destroys every window the plugin created (at the end of the process, before the application object goes).
void closeAllCreatedWindows();

} // namespace kestro
