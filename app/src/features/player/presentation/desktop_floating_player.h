#pragma once

#include "state/provider_container.h"

#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace kestro {

class Engine;
class MultiWindow;
class PlaybackController;
class PlaybackSurface;
class ProviderContainer;
class WindowManager;
struct AppEnvironment;

// What the floating window's container is made of: the standard environment (the user's database
// and the libmpv engine) unless a test gives its own, and any further overrides.
struct FloatingPlayerSetup {
    std::shared_ptr<const AppEnvironment> environment{};
    std::vector<Override> overrides{};
};

// The floating window's entry: sets the window up, asks the main window for the playback and shows
// it, or closes at once when no hand-over is pending. Registered as the floating player entry.
int runDesktopFloatingPlayer(Engine *engine, const QString &arguments, FloatingPlayerSetup setup = {});

// The root view of the floating window: its own container, controller and store, nothing but the
// playback surface. Returning or closing stops here (saving the progress), hides the window, releases
// the engine and the store, tells the main window, then closes.
class DesktopFloatingPlayer : public QWidget {
    Q_OBJECT
public:
    DesktopFloatingPlayer(std::shared_ptr<const AppEnvironment> environment, std::shared_ptr<MultiWindow> windows,
                          std::shared_ptr<WindowManager> window, qint64 mainWindowId, QCborMap payload,
                          std::vector<Override> overrides = {}, QWidget *parent = nullptr);
    ~DesktopFloatingPlayer() override;

    PlaybackController *playback() const { return _playback.get(); }
    PlaybackSurface *surface() const { return _surface; }
    ProviderContainer &container() const { return *_container; }
    bool isClosing() const { return _closing; }

    QCoro::Task<void> close(bool notify = true, bool restore = false);
    QCoro::Task<void> start();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void backFromFullscreen();
    void rebuild();
    QCoro::Task<void> releaseResources();

    std::unique_ptr<ProviderContainer> _container;
    std::shared_ptr<MultiWindow> _windows;
    std::shared_ptr<WindowManager> _window;
    qint64 _mainWindowId;
    QCborMap _payload;
    std::shared_ptr<PlaybackController> _playback;
    PlaybackSurface *_surface = nullptr;
    bool _closing = false;
    bool _released = false;
    int _closeListener = -1;
};

} // namespace kestro
