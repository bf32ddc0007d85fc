/*
 * Lays a grid out again when its window changes size, since both classes take their geometry from
 * the window and not from their own box. Each show re-aims the watch, whose event filter then
 * calls back into the grid's layout.
 */
#include "grid/app_responsive_media_grid.h"

#include <QEvent>

namespace kestro {

WindowResizeWatch::WindowResizeWatch(QWidget *watched, std::function<void()> onResize)
    : QObject(watched), _watched(watched), _onResize(std::move(onResize))
{
}

void WindowResizeWatch::rewatch()
{
    QWidget *window = _watched->window();
    // Stops a repeated show from reinstalling the filter. A destroyed window leaves the pointer
    // null, so the next window is taken up without touching the old one.
    if (window == _window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    // A grid that is itself the window gets no filter here.
    if (window != _watched)
        window->installEventFilter(this);
}

bool WindowResizeWatch::eventFilter(QObject *object, QEvent *event)
{
    if (object == _window && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        _onResize();
    return QObject::eventFilter(object, event);
}

AppResponsiveMediaGrid::AppResponsiveMediaGrid(QWidget *parent)
    : KestroMediaGrid(parent), _watch(new WindowResizeWatch(this, [this] { scheduleLayout(); }))
{
}

void AppResponsiveMediaGrid::showEvent(QShowEvent *event)
{
    _watch->rewatch();
    KestroMediaGrid::showEvent(event);
}

AppResponsiveMediaSliver::AppResponsiveMediaSliver(QWidget *parent)
    : KestroMediaSliver(parent), _watch(new WindowResizeWatch(this, [this] { relayout(); }))
{
    setAspectRatio(1.0);
}

void AppResponsiveMediaSliver::showEvent(QShowEvent *event)
{
    _watch->rewatch();
    relayout();
    KestroMediaSliver::showEvent(event);
}

} // namespace kestro
