/*
 * Hands the registrar a shared WindowManager built on its own engine; the registrar must not be
 * null.
 */
#include "plugins/window_manager/window_manager_plugin.h"

#include "engine/plugin_registrar.h"
#include "plugins/window_manager/window_manager.h"

namespace kestro {

void registerWindowManagerPlugin(PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<WindowManager>(registrar->engine()));
}

} // namespace kestro
