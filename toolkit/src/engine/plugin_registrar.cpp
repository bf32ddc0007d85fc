/*
 * Looks up a plugin's view and window through the engine on each call, giving null where a link is
 * missing.
 */
#include "engine/plugin_registrar.h"

#include "engine/view_controller.h"

namespace kestro {

QWidget *PluginRegistrar::view() const
{
    auto *controller = viewController();
    return controller ? controller->view() : nullptr;
}

QWidget *PluginRegistrar::window() const
{
    QWidget *engineView = view();
    return engineView ? engineView->window() : nullptr;
}

} // namespace kestro
