/*
 * Follows the window around a widget with two event filters: one stays on the owner and notices
 * when it is moved or shown, the other sits on the owner's current window and notices resizes.
 */
#include "core/widgets/window_size_watcher.h"

#include <QEvent>
#include <QWidget>

namespace kestro {

WindowSizeWatcher::WindowSizeWatcher(QWidget *owner, std::function<void()> onChange)
    : QObject(owner), _owner(owner), _onChange(std::move(onChange))
{
    owner->installEventFilter(this);
    follow();
}

void WindowSizeWatcher::follow()
{
    QWidget *w = _owner->window();
    if (w == _window)
        return;
    // When the owner is its own window, removing the filter would also drop the one set in the
    // constructor, and later moves would go unnoticed.
    if (_window && _window != _owner)
        _window->removeEventFilter(this);
    _window = w;
    if (_window && _window != _owner)
        _window->installEventFilter(this);
}

bool WindowSizeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _owner && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        follow();
        _onChange();
    } else if (watched == _window && watched != _owner && event->type() == QEvent::Resize) {
        _onChange();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
