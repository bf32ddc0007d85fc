/*
 * Publishes a new, stateless ScreenInfo on each call; `registrar` must not be null.
 */
#include "plugins/screen_info/screen_info_plugin.h"

#include "engine/plugin_registrar.h"
#include "plugins/screen_info/screen_info.h"

namespace kestro {

void registerScreenInfoPlugin(PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<ScreenInfo>());
}

} // namespace kestro
