#include "plugins/video_output/video_output_plugin.h"

#include "engine/plugin_registrar.h"

namespace kestro {

void registerVideoOutputPlugin(PluginRegistrar *registrar)
{
    // The service arrives with the playback layer; until then the engine simply has none.
    (void)registrar;
}

} // namespace kestro
