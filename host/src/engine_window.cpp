/*
 * Ties one native window to one engine: createTopLevel makes the window, and afterCreate sizes a
 * view controller to its client area, registers the plugins, installs the channels and arranges
 * the first showing. Window events come back through the delegate methods, and calls from the
 * application through the two channels. Teardown runs through beforeDestroy, which leaves
 * fullscreen and drops the channels and then the controller while the handle is still valid. The
 * controller is null before creation and after destruction, so the delegate methods check for it.
 */
#include "engine_window.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "native_channels.h"
#include "plugins/media_engine/media_engine_plugin.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "plugins/screen_info/screen_info_plugin.h"
#include "plugins/secure_storage/secure_storage_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/video_output/video_output_plugin.h"
#include "plugins/window_manager/window_manager_plugin.h"

#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace kestro::host {

void registerAllPlugins(Engine *engine)
{
    const std::pair<const char *, void (*)(PluginRegistrar *)> plugins[] = {
        {multiWindowPluginName, &registerMultiWindowPlugin},
        {secureStoragePluginName, &registerSecureStoragePlugin},
        {mediaEnginePluginName, &registerMediaEnginePlugin},
        {videoOutputPluginName, &registerVideoOutputPlugin},
        {screenInfoPluginName, &registerScreenInfoPlugin},
        {urlLauncherPluginName, &registerUrlLauncherPlugin},
        {windowManagerPluginName, &registerWindowManagerPlugin},
    };
    for (const auto &[name, registerPlugin] : plugins)
        registerPlugin(engine->registrarForPlugin(QString::fromLatin1(name)));
}

void registerPluginsForNewWindow(ViewController *controller)
{
    if (controller && controller->engine())
        registerAllPlugins(controller->engine());
}

EngineWindow::EngineWindow(HostPlatform &platform, EngineProject project)
    : _platform(platform), _window(platform.createWindow()), _project(std::move(project))
{
    _window->setDelegate(this);
}

EngineWindow::~EngineWindow()
{
    // Destroying comes first because the window then calls beforeDestroy on this object, which
    // still needs its members. The resets below matter when there was no handle; after a full
    // teardown they find nothing left.
    if (_window && _window->hasHandle())
        _window->destroy();
    _colorChannel.reset();
    _windowChannel.reset();
    _viewController.reset();
    if (_window)
        _window->setDelegate(nullptr);
    _window.reset();
}

bool EngineWindow::createTopLevel(const std::string &titleUtf8, Point origin, Size size)
{
    // A second call replaces the window: destroying the old one also releases its channels and
    // controller through beforeDestroy.
    if (_window->hasHandle())
        _window->destroy();
    if (!_window->create(titleUtf8, origin, size))
        return false;
    return afterCreate();
}

void EngineWindow::setQuitWhenClosed(bool quit)
{
    _window->setQuitWhenClosed(quit);
}

bool EngineWindow::afterCreate()
{
    const Size client = _window->clientSize();
    _viewController = std::make_unique<ViewController>(client.width, client.height, _project);
    Engine *engine = _viewController->engine();
    // A missing engine or view fails the whole creation. simplified() turns line breaks in the
    // reason into spaces, which keeps the message to one line.
    if (!engine || !_viewController->view()) {
        // The one line that says why the program ends at once (which module, and what was wrong).
        const QByteArray reason = _viewController->errorString().simplified().toLocal8Bit();
        std::fprintf(stderr, "KestroPlayer: %s\n", reason.isEmpty() ? "The engine could not be started." : reason.constData());
        std::fflush(stderr);
        return false;
    }
    registerAllPlugins(engine);
    setWindowCreatedCallback(&registerPluginsForNewWindow);
    installChannels();
    // An application that fails to start ends the process as a failed start.
    QObject::connect(engine, &Engine::entryFailed, engine, [this](int) { _platform.quit(1); });
#if defined(_WIN32)
    QWidget *view = _viewController->view();
    _window->attachContent(reinterpret_cast<void *>(view->winId()));
    // Placed as a child of the main window, the view is shown: a hidden view never paints, so no
    // first frame would come and the window would never appear.
    view->show();
#else
    _window->attachContent(_viewController->view());
#endif
    // The callbacks run later, so they hold the window and a guarded engine pointer. Showing waits
    // for three things in turn: a frame, the window being ready, and the engine allowing it. If
    // the engine is gone by the second step, nothing is shown.
    HostWindow *window = _window.get();
    QPointer<Engine> shown(engine);
    _viewController->onNextFrame([window, shown] {
        window->whenReadyToShow([window, shown] {
            if (shown)
                shown->whenFirstShowAllowed([window] { window->showMaximized(); });
        });
    });
    _viewController->forceRedraw();
    return true;
}

void EngineWindow::installChannels()
{
    BinaryMessenger *messenger = _viewController->engine()->messenger();
    _windowChannel = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(windowChannelName));
    _windowChannel->setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        handleWindowCall(*this, call, std::move(result));
    });
    _colorChannel = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(colorChannelName));
    _colorChannel->setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        handleColorCall(*this, call, std::move(result));
    });
}

void EngineWindow::setFullscreen(bool on)
{
    // Skipping a repeated request matters: a second saveFrame while the monitor is covered would
    // overwrite the remembered frame with the fullscreen one.
    if (on == _fullscreen || !_window->hasHandle())
        return;
    if (on) {
        _window->saveFrame();
        _window->coverMonitor();
    } else {
        _window->restoreFrame();
    }
    _fullscreen = on;
}

bool EngineWindow::closeRequested()
{
    // Without a controller the answer is false, so the close request counts as not consumed.
    return _viewController && _viewController->handleTopLevelMessage(TopLevelMessage::CloseRequest);
}

void EngineWindow::fontsChanged()
{
    if (_viewController && _viewController->engine())
        _viewController->engine()->reloadSystemFonts();
}

void EngineWindow::beforeDestroy()
{
    // Done while the handle is valid, as setFullscreen does nothing without one.
    if (_fullscreen)
        setFullscreen(false);
    // The channels use the messenger of the controller's engine, so they go before it.
    _windowChannel.reset();
    _colorChannel.reset();
    _viewController.reset();
}

} // namespace kestro::host
