#pragma once

#include "engine/engine_project.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "platform/host_platform.h"

#include <memory>

namespace kestro::host {

// The host's main window: a window of the window system holding one engine view, the seven
// plugins, and the two native channels "kestro_player/window" and "kestro_player/color".
class EngineWindow : public HostWindowDelegate {
public:
    EngineWindow(HostPlatform &platform, EngineProject project);
    ~EngineWindow() override;
    EngineWindow(const EngineWindow &) = delete;
    EngineWindow &operator=(const EngineWindow &) = delete;

    // Creates the window hidden, starts the engine in it, registers the plugins and installs the
    // channels; the window shows itself maximised with the engine's first frame. False when the
    // window, the engine or its view cannot be made.
    bool createTopLevel(const std::string &titleUtf8, Point origin, Size size);
    void setQuitWhenClosed(bool quit);

    // Borderless over the whole monitor, or back to the remembered frame. Asking for the state the
    // window is already in, or a window without handle, changes nothing.
    void setFullscreen(bool on);
    bool isFullscreen() const { return _fullscreen; }

    HostPlatform &platform() const { return _platform; }
    HostWindow *window() const { return _window.get(); }
    ViewController *viewController() const { return _viewController.get(); }

    bool closeRequested() override;
    void fontsChanged() override;
    void beforeDestroy() override;

private:
    bool afterCreate();
    void installChannels();

    HostPlatform &_platform;
    std::unique_ptr<HostWindow> _window;
    EngineProject _project;
    std::unique_ptr<ViewController> _viewController;
    std::unique_ptr<MethodChannel> _windowChannel;
    std::unique_ptr<MethodChannel> _colorChannel;
    bool _fullscreen = false;
};

// Registers the seven plugins on an engine, in their fixed order.
void registerAllPlugins(Engine *engine);
// The multi-window plugin's window-created callback: further windows get the plugins, no channels.
void registerPluginsForNewWindow(ViewController *controller);

} // namespace kestro::host
