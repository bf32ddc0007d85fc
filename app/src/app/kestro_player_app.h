#pragma once

#include "state/providers.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QWindow;

namespace kestro {

class AppShortcutsScope;
class CatalogProgressScope;
class ConsumerBinding;
class FloatingPlayerHost;
class KestroUpdateNotice;
class KestroUpdateObserver;
class MultiWindow;
class Navigator;
struct AppEnvironment;

// The root view of the main window, inside the window's one provider container: applies the dark
// theme, the chosen language and display size at once, routes "/" to the entry screen and "/player"
// to the player page. The selected playlist's guide is prepared from here, in the background: the
// shell does not wait for it, and now/next fills in when it is ready.
class KestroPlayerApp : public QWidget {
    Q_OBJECT
public:
    // The container is made here with the environment (the program entry's, or a test's) and the
    // given overrides, and disposed with the view.
    explicit KestroPlayerApp(std::shared_ptr<const AppEnvironment> environment, std::vector<Override> overrides = {},
                             QWidget *parent = nullptr);
    ~KestroPlayerApp() override;

    ProviderContainer &container() const { return *_container; }
    Navigator *navigator() const { return _navigator; }
    QWidget *applicationLayer() const { return _layer; }
    CatalogProgressScope *progressScope() const { return _progress; }

    // Lets playback move to the floating player window through the window's secondary-window service.
    void installFloatingPlayerHost(std::shared_ptr<MultiWindow> windows);
    FloatingPlayerHost *floatingPlayerHost() const { return _floatingHost; }
    // Runs the callback, once, in the turn after the stored language and display size have been read
    // and applied.
    void whenStartSettingsApplied(std::function<void()> callback);
    // Offers a newer version announced by the cloud account sync over the routed pages.
    KestroUpdateNotice *updateNotice() const { return _updateNotice; }
    KestroUpdateObserver *updateObserver() const { return _updateObserver.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(ConsumerBinding &binding);
    void preparePlayback();
    void startMediaEngineWarmUp();
    void finishPlaybackPreparation();

    std::unique_ptr<ProviderContainer> _container;
    ConsumerBinding *_binding = nullptr;
    QWidget *_layer;
    AppShortcutsScope *_scope;
    CatalogProgressScope *_progress;
    Navigator *_navigator;
    std::unique_ptr<KestroUpdateObserver> _updateObserver;
    KestroUpdateNotice *_updateNotice = nullptr;
    FloatingPlayerHost *_floatingHost = nullptr;
    bool _painted = false;
    bool _paintedOnScreen = false;
    QPointer<QWindow> _exposureWatched;
    // The playback controller and the floating player host are made once the first frame is out and
    // the media engine's first start has finished.
    bool _playbackScheduled = false;
    bool _warmUpStarted = false;
    bool _playbackPrepared = false;
    std::function<void()> _installFloatingHost;
    std::function<void()> _startSettingsApplied;
};

} // namespace kestro
