/*
 * Publishes one shared MediaEngine through the registrar, which is used only during the call.
 */
#include "plugins/media_engine/media_engine_plugin.h"

#include "engine/plugin_registrar.h"
#include "plugins/media_engine/media_engine.h"

namespace kestro {

void registerMediaEnginePlugin(PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<MediaEngine>());
}

} // namespace kestro
