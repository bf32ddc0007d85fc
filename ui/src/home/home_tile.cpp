/*
 * Wraps a tile's surface in a lift and watches the surface's mouse events to tell a long press
 * from a tap. A left press starts a timer; if it fires, the long-press action runs at once and the
 * release that follows is swallowed before HoverLift's filter sees it. Other events go on to
 * HoverLift.
 */
#include "home/home_tile.h"

#include "ports/timer_scheduler.h"

#include <QMouseEvent>
#include <QPointer>

namespace kestro {

HomeTile::HomeTile(HomeTileContent content, std::function<void()> onTap, std::function<void()> onLongPress,
                   QWidget *parent)
    : HoverLift(nullptr, std::move(onTap), 16, parent), _onLongPress(std::move(onLongPress))
{
    // The title is read before the content is moved into the surface.
    setObjectName(QStringLiteral("home-tile-") + content.title);
    _surface = new HomeTileSurface(std::move(content));
    adoptChild(_surface);
    // Presses on the surface (not on its corner button) are watched for a long press.
    _surface->installEventFilter(this);
}

// Defined here because the header only forward-declares ScheduledTimer, which unique_ptr needs
// complete to destroy.
HomeTile::~HomeTile() = default;

bool HomeTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _surface && _onLongPress) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                _longPressed = false;
                TimerScheduler &timers = _timers ? *_timers : QtTimerScheduler::instance();
                QPointer<HomeTile> self(this);
                _pressTimer = timers.start(longPressDelay, [self] {
                    if (!self || !self->_onLongPress)
                        return;
                    // Set before the action runs, as a release may arrive while the action is
                    // still running.
                    self->_longPressed = true;
                    // The copy stays alive even if the action replaces the handler or deletes the
                    // tile.
                    const std::function<void()> action = self->_onLongPress;
                    action();
                });
            }
            break;
        case QEvent::MouseButtonRelease:
            _pressTimer.reset();
            if (_longPressed) {
                // The press was a long press: the release is no tap.
                _longPressed = false;
                return true;
            }
            break;
        case QEvent::Leave:
            _pressTimer.reset();
            break;
        default:
            break;
        }
    }
    return HoverLift::eventFilter(watched, event);
}

} // namespace kestro
