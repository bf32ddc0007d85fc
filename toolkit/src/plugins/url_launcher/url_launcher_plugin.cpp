/*
 * Publishes a new UrlLauncher, which holds no state, through the non-null registrar passed in.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include "engine/plugin_registrar.h"
#include "plugins/url_launcher/url_launcher.h"

namespace kestro {

void registerUrlLauncherPlugin(PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<UrlLauncher>());
}

} // namespace kestro
