/*
 * Relays resizes of the window around a widget to a callback, using event filters on the widget
 * and on its window. The widget's own parent-change and show events run follow first, which moves
 * the window filter, and then the callback.
 */
#include "core/window_resize_watcher.h"

#include <QEvent>

namespace kestro {

WindowResizeWatcher::WindowResizeWatcher(QWidget *owner, std::function<void()> onResize)
    : QObject(owner), _owner(owner), _onResize(std::move(onResize))
{
    owner->installEventFilter(this);
    follow();
}

void WindowResizeWatcher::follow()
{
    QWidget *w = _owner->window();
    if (w == _window)
        return;
    // The owner's own filter stays when the owner was its own window.
    if (_window && _window != _owner)
        _window->removeEventFilter(this);
    // The weak pointer clears itself when the window is destroyed, so the next call removes no
    // filter and just records the new window.
    _window = w;
    if (w && w != _owner)
        w->installEventFilter(this);
}

bool WindowResizeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _owner) {
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
            follow();
            _onResize();
        } else if (event->type() == QEvent::Resize && _window == _owner) {
            _onResize();
        }
    } else if (watched == _window && event->type() == QEvent::Resize) {
        _onResize();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
