#include "plugins/media_engine/media_engine_plugin.h"

#include "engine/plugin_registrar.h"

namespace kestro {

void registerMediaEnginePlugin(PluginRegistrar *registrar)
{
    // The service arrives with the playback layer; until then the engine simply has none.
    (void)registrar;
}

} // namespace kestro
