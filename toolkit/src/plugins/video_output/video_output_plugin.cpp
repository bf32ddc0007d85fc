/*
 * Publishes one VideoOutput, its backend taken from the environment, through the registrar it is
 * given.
 */
#include "plugins/video_output/video_output_plugin.h"

#include "engine/plugin_registrar.h"
#include "plugins/video_output/video_output.h"

namespace kestro {

void registerVideoOutputPlugin(PluginRegistrar *registrar)
{
    registrar->publish(std::make_shared<VideoOutput>());
}

} // namespace kestro
