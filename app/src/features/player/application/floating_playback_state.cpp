/*
 * Holds one window's playback coordination and defers page-leaving work through a scheduler.
 * Surfaces register probes under their address, and leavePage() asks them whether the video is
 * still on show before it calls stop. afterNavigation() hands its action to the scheduler given at
 * construction, or to a zero timer when there was none.
 */
#include "features/player/application/floating_playback_state.h"

#include "engine/view_controller.h"
#include "core/async/detach.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(floatingStateLog, "kestro.player.floating")

} // namespace

FloatingPlaybackState::FloatingPlaybackState(FrameScheduler scheduler, QObject *parent)
    : QObject(parent), _scheduler(std::move(scheduler))
{
    if (!_scheduler) {
        _scheduler = [this](std::function<void()> callback) {
            QTimer::singleShot(0, this, std::move(callback));
        };
    }
}

FloatingPlaybackState::FrameScheduler FloatingPlaybackState::frameSchedulerFor(ViewController *viewController)
{
    QPointer<ViewController> controller(viewController);
    return [controller](std::function<void()> callback) {
        if (!controller) {
            QTimer::singleShot(0, std::move(callback));
            return;
        }
        // The callback is registered before the redraw is asked for, so that very frame can run
        // it.
        controller->onNextFrame(std::move(callback));
        controller->forceRedraw();
    };
}

void FloatingPlaybackState::setValue(FloatingMode mode)
{
    _value = mode;
    emit valueChanged(mode);
}

void FloatingPlaybackState::registerSurface(const void *surface, std::function<bool()> probe)
{
    _surfaces.insert(surface, std::move(probe));
}

void FloatingPlaybackState::unregisterSurface(const void *surface)
{
    _surfaces.remove(surface);
}

bool FloatingPlaybackState::hasVisibleSurface() const
{
    for (const auto &probe : _surfaces) {
        if (probe && probe())
            return true;
    }
    return false;
}

void FloatingPlaybackState::afterNavigation(std::function<QCoro::Task<void>()> action)
{
    // Two requests before the next frame get 1 and 2; the first callback then finds 2 and does
    // nothing, the second runs its action.
    const int serial = ++_navigationSerial;
    QPointer<FloatingPlaybackState> self(this);
    _scheduler([self, serial, action = std::move(action)] {
        if (self && self->_navigationSerial == serial)
            detach(action(), floatingStateLog, "leaving the page");
    });
}

QCoro::Task<void> FloatingPlaybackState::leavePage(bool hasSource, std::function<QCoro::Task<void>()> stop)
{
    if (_value != FloatingMode::none)
        co_return;
    // Without an opener a visible surface does not keep playback going, and neither does it
    // without a source.
    if (hasSource && hasOpener() && hasVisibleSurface())
        co_return;
    co_await stop();
}

} // namespace kestro
