#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

namespace kestro {

class Engine;

// Desktop control of the window that holds an engine: size, minimum size, position and centring,
// always on top, title, background, focus, window states and close interception. Every operation
// acts on the engine view's current top-level window and does nothing while there is none.
class WindowManager {
public:
    static constexpr const char *serviceName = "kestro.window_manager";

    explicit WindowManager(Engine *engine);
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    QWidget *window() const;

    QSize size() const;
    void setSize(QSize size);
    void setMinimumSize(QSize size);
    QRect frame() const;
    void setPosition(QPoint topLeft);
    // Centres the window in the visible area of the display that holds it.
    void center();
    // Centres the window in a given area (for example the visible area of another display).
    void centerIn(const QRect &area);

    bool isAlwaysOnTop() const;
    void setAlwaysOnTop(bool onTop);
    QString title() const;
    void setTitle(const QString &title);
    void setBackgroundColor(const QColor &color);

    bool isVisible() const;
    void show();
    void hide();
    void focus();

    bool isFullScreen() const;
    void setFullScreen(bool fullScreen);
    bool isMaximized() const;
    void maximize();
    void unmaximize();
    bool isMinimized() const;
    void restore();

    // While closing is prevented, a close request (the close box, the system menu, close()) does not
    // close the window but notifies the close listeners on the next turn of the event loop.
    bool isPreventClose() const { return _preventClose; }
    void setPreventClose(bool prevent);
    int addCloseListener(std::function<void()> listener);
    void removeCloseListener(int id);
    // Asks the window to close, as its close box does (intercepted while closing is prevented).
    void close();

private:
    bool onTopLevelMessage();

    QPointer<Engine> _engine;
    int _handlerId = 0;
    bool _preventClose = false;
    std::map<int, std::function<void()>> _closeListeners;
    int _nextListenerId = 1;
};

} // namespace kestro
