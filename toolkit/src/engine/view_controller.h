#pragma once

#include "engine/engine.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class EngineView;

// Puts one engine into a window: creates the engine from a project, the engine view that shows the
// application's root widget, offers top-level messages to the engine first, and tells when a frame
// has been presented. Owns the engine; after a failed start engine() and view() are null.
class ViewController : public QObject {
    Q_OBJECT
public:
    // The engine's entry runs on the next turn of the event loop, so that whoever creates the
    // controller can register plugins and channels before the application starts.
    ViewController(int width, int height, EngineProject project, QObject *parent = nullptr);
    ~ViewController() override;

    Engine *engine() const { return _engine.get(); }
    QWidget *view() const;
    QString errorString() const { return _error; }

    // Runs once, after the next frame of the view has been presented.
    void onNextFrame(std::function<void()> callback);
    // Asks for a frame: a visible view repaints, a hidden one is drawn off screen, so that a window
    // can wait for its first frame before it is shown.
    void forceRedraw();

    // Offers a top-level message to the engine; true when the engine consumed it.
    bool handleTopLevelMessage(TopLevelMessage message);

    // Shows a top-level window (show, showMaximized...) so that its first frame is painted once.
    // Showing a window asks each widget in it for a repaint later, one posted request each; handled
    // at once, before the window's first frame is drawn, they are part of that frame instead of a
    // second paint of the whole window right behind it.
    static void showWindow(QWidget *window, void (QWidget::*show)() = &QWidget::show);

private:
    void drawHiddenFrame();

    friend class EngineView;
    void framePresented();

    std::unique_ptr<Engine> _engine;
    QPointer<EngineView> _view;
    std::vector<std::function<void()>> _nextFrame;
    // Until the application's entry has run, a hidden view's frame waits for it.
    bool _entryRun = false;
    bool _hiddenFramePending = false;
    QString _error;
};

} // namespace kestro
