// The loadable application module (data/app.so): the engine of each window runs this entry.
#include "app/app_main.h"

#include "engine/engine.h"

extern "C" __attribute__((visibility("default"))) int kestro_app_main(kestro::Engine *engine, int, const char *const *)
{
    try {
        return kestro::runAppMain(engine);
    } catch (const std::exception &error) {
        qWarning("KestroPlayer could not start: %s", error.what());
        return 1;
    }
}
