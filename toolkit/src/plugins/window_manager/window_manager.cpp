/*
 * Drives the native window around an engine's view through plain QWidget calls. Each operation
 * looks the window up again through window() instead of caching it, so a view moved into another
 * window is followed and a missing one turns setters into no-ops and getters into empty or false
 * results. Closing takes a separate path: a handler registered with the engine for the manager's
 * lifetime sees close requests, and while closing is prevented it claims them and queues the
 * listeners.
 */
#include "plugins/window_manager/window_manager.h"

#include "engine/engine.h"
#include "engine/view_controller.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace kestro {

WindowManager::WindowManager(Engine *engine) : _engine(engine)
{
    if (engine) {
        // The handler returns true only for a close request that onTopLevelMessage() claims; for
        // other messages the && stops before that call.
        _handlerId = engine->addTopLevelHandler([this](TopLevelMessage message) {
            return message == TopLevelMessage::CloseRequest && onTopLevelMessage();
        });
    }
}

WindowManager::~WindowManager()
{
    if (_engine && _handlerId)
        _engine->removeTopLevelHandler(_handlerId);
}

QWidget *WindowManager::window() const
{
    if (!_engine || !_engine->viewController())
        return nullptr;
    QWidget *view = _engine->viewController()->view();
    if (!view)
        return nullptr;
    QWidget *top = view->window();
    // A view that is itself top-level yields null: only a separate window around it is controlled,
    // never the bare view.
    return top && top->isWindow() && top != view ? top : nullptr;
}

QSize WindowManager::size() const
{
    QWidget *w = window();
    return w ? w->size() : QSize();
}

void WindowManager::setSize(QSize size)
{
    // Each dimension is raised to the minimum on its own: with a minimum of 400x300, a request for
    // 200x500 gives 400x500.
    if (QWidget *w = window())
        w->resize(size.expandedTo(w->minimumSize()));
}

void WindowManager::setMinimumSize(QSize size)
{
    if (QWidget *w = window())
        w->setMinimumSize(size);
}

QRect WindowManager::frame() const
{
    QWidget *w = window();
    return w ? w->frameGeometry() : QRect();
}

void WindowManager::setPosition(QPoint topLeft)
{
    if (QWidget *w = window())
        w->move(topLeft);
}

void WindowManager::center()
{
    QWidget *w = window();
    if (!w)
        return;
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (screen)
        centerIn(screen->availableGeometry());
}

void WindowManager::centerIn(const QRect &area)
{
    QWidget *w = window();
    if (!w || !area.isValid())
        return;
    // Uses the frame's size because move() places the frame, title bar included. An 800x600 frame
    // in a 1920x1040 area at 0,0 goes to 560,220.
    w->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, w->frameGeometry().size(), area).topLeft());
}

bool WindowManager::isAlwaysOnTop() const
{
    QWidget *w = window();
    return w && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void WindowManager::setAlwaysOnTop(bool onTop)
{
    QWidget *w = window();
    // Leaving early when nothing changes spares a visible window the hide and show below.
    if (!w || isAlwaysOnTop() == onTop)
        return;
    // Changing window flags hides the window; a visible one is shown again.
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        w->show();
}

QString WindowManager::title() const
{
    QWidget *w = window();
    return w ? w->windowTitle() : QString();
}

void WindowManager::setTitle(const QString &title)
{
    if (QWidget *w = window())
        w->setWindowTitle(title);
}

void WindowManager::setBackgroundColor(const QColor &color)
{
    if (QWidget *w = window()) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, color);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }
}

bool WindowManager::isVisible() const
{
    QWidget *w = window();
    return w && w->isVisible();
}

void WindowManager::show()
{
    if (QWidget *w = window())
        w->show();
}

void WindowManager::hide()
{
    if (QWidget *w = window())
        w->hide();
}

void WindowManager::focus()
{
    if (QWidget *w = window()) {
        w->raise();
        w->activateWindow();
    }
}

bool WindowManager::isFullScreen() const
{
    QWidget *w = window();
    return w && w->isFullScreen();
}

void WindowManager::setFullScreen(bool fullScreen)
{
    QWidget *w = window();
    if (!w || w->isFullScreen() == fullScreen)
        return;
    // Only the full-screen bit changes, so a maximized window keeps that state for when it leaves
    // full screen.
    w->setWindowState(fullScreen ? (w->windowState() | Qt::WindowFullScreen) : (w->windowState() & ~Qt::WindowFullScreen));
}

bool WindowManager::isMaximized() const
{
    QWidget *w = window();
    return w && w->isMaximized();
}

void WindowManager::maximize()
{
    // The minimized bit is cleared as well, otherwise a minimized window would stay minimized.
    if (QWidget *w = window())
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void WindowManager::unmaximize()
{
    if (QWidget *w = window())
        w->setWindowState(w->windowState() & ~Qt::WindowMaximized);
}

bool WindowManager::isMinimized() const
{
    QWidget *w = window();
    return w && w->isMinimized();
}

void WindowManager::restore()
{
    if (QWidget *w = window())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

void WindowManager::setPreventClose(bool prevent)
{
    _preventClose = prevent;
}

int WindowManager::addCloseListener(std::function<void()> listener)
{
    // Ids count up from 1 and are not reused, so a stale id can't remove a later listener; the
    // map's key order makes listeners run in order of registration.
    const int id = _nextListenerId++;
    _closeListeners.emplace(id, std::move(listener));
    return id;
}

void WindowManager::removeCloseListener(int id)
{
    _closeListeners.erase(id);
}

void WindowManager::close()
{
    if (QWidget *w = window())
        w->close();
}

bool WindowManager::onTopLevelMessage()
{
    if (!_preventClose)
        return false;
    // Listeners run outside the window's close handling: they may well close the window themselves.
    if (_engine) {
        QMetaObject::invokeMethod(
            _engine.data(),
            [this, engine = _engine] {
                if (!engine)
                    return;
                // Iterates over a copy, since a listener may add or remove listeners; one removed
                // during this round still runs.
                const auto listeners = _closeListeners;
                for (const auto &[id, listener] : listeners) {
                    if (listener)
                        listener();
                }
            },
            Qt::QueuedConnection);
    }
    // Claims the request even when there are no listeners.
    return true;
}

} // namespace kestro
