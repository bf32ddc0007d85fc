/*
 * Keeps one AppRestart for the whole process in a function-local static; a later call's channel
 * goes unused.
 */
#include "services/app_restart_instance.h"

#include "ports/native_channel.h"

namespace kestro {

std::shared_ptr<AppRestart> processAppRestart(std::shared_ptr<NativeChannel> windowChannel)
{
    static std::shared_ptr<AppRestart> instance = std::make_shared<AppRestart>(std::move(windowChannel));
    return instance;
}

} // namespace kestro
