/*
 * Hands the main window's playback to a floating window and takes it back. open() creates the
 * window while playback goes on here; the window's floatingReady call then fetches the payload and
 * stops the local playback, and floatingRestore or floatingClosed brings the session back.
 * _isTransferring covers the time from open() to that stop, while _handoverSnapshot lives on until
 * the return. A snapshot without a running transfer therefore means that the floating window holds
 * the playback, and playbackChanged() relies on this.
 */
#include "features/player/presentation/floating_player_host.h"

#include "features/player/application/floating_session.h"
#include "features/player/application/playback_controller.h"
#include "plugins/multi_window/multi_window.h"

#include <QCborMap>

#include <cmath>

namespace kestro {

FloatingPlayerHost::FloatingPlayerHost(PlaybackController *controller, std::shared_ptr<MultiWindow> windows,
                                       Options options, QObject *parent)
    : QObject(parent), _playback(controller), _windows(std::move(windows)), _options(std::move(options))
{
    if (!_playback)
        return;
    QPointer<FloatingPlayerHost> self(this);
    _playback->floatingPlayback()->setOpener([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->open();
    });
    _stateConnection = connect(_playback->stateListenable(), &PlaybackStateListenable::changed, this,
                               [this] { playbackChanged(); });
    initialize();
}

FloatingPlayerHost::~FloatingPlayerHost()
{
    if (_transferTimer)
        _transferTimer->cancel();
    disconnect(_stateConnection);
    if (_playback)
        _playback->floatingPlayback()->setOpener({});
    // Without _initialized this host never installed a handler, so there is none of its own to
    // remove.
    if (_windows && _initialized)
        _windows->setMethodHandler({});
}

void FloatingPlayerHost::initialize()
{
    // Without the secondary-window facility there is no floating player; playback stays here.
    if (!_windows || _initialized)
        return;
    QPointer<FloatingPlayerHost> self(this);
    _windows->setMethodHandler([self](qint64 from, const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (!self) {
            result->success();
            return;
        }
        if (call.method != u"floatingReady" && call.method != u"floatingRestore" && call.method != u"floatingClosed") {
            result->notImplemented();
            return;
        }
        // Only the floating window this host opened takes or returns the playback; any other window
        // hears what a late or repeated message hears.
        if (self->_floatingWindow != from) {
            // An empty _floatingWindow differs from every id, so with no window open all callers
            // land here. Null makes a window that asks for a playback close itself; true merely
            // acknowledges a return.
            result->success(call.method == u"floatingReady" ? QCborValue(QCborValue::Null) : QCborValue(true));
            return;
        }
        // The lambda captures nothing and takes its data as parameters, because parameters live in
        // the coroutine frame while captures would die with this temporary lambda at the first
        // suspension.
        [](QPointer<FloatingPlayerHost> self, MethodCall call, std::unique_ptr<MethodResult> result) -> QCoro::Task<void> {
            QCborValue answer;
            try {
                if (self)
                    answer = co_await self->handleCall(call.method, call.arguments);
            } catch (const std::exception &e) {
                result->error(QStringLiteral("floating-failed"), QString::fromUtf8(e.what()));
                co_return;
            }
            result->success(answer);
        }(self, call, std::move(result));
    });
    _initialized = true;
}

QCoro::Task<void> FloatingPlayerHost::open()
{
    if (!_playback || !_playback->state()->source || _isTransferring)
        co_return;
    if (!_initialized)
        initialize();
    if (!_initialized)
        co_return;
    // Set before anything that can signal a change, so that a second open() returns and
    // playbackChanged() stays quiet during the hand-over.
    _isTransferring = true;
    _handoverSnapshot = _playback->state();
    _playback->floatingPlayback()->setValue(FloatingMode::desktop);
    try {
        _floatingWindow = _windows->createWindow(kFloatingPlayerPrefix + QString::number(_windows->currentWindowId()));
    } catch (const std::exception &) {
        cancelTransfer();
        co_return;
    }
    // If the transfer already ended while the window was being created, no timeout is needed.
    // Otherwise a window that never asks for the playback is given up when the timer fires.
    if (_isTransferring) {
        QPointer<FloatingPlayerHost> self(this);
        _transferTimer = _options.timers->start(transferTimeout, [self] {
            if (self && self->_isTransferring)
                self->cancelTransfer();
        });
    }
}

void FloatingPlayerHost::cancelTransfer()
{
    if (_transferTimer) {
        _transferTimer->cancel();
        _transferTimer.reset();
    }
    _isTransferring = false;
    _handoverSnapshot.reset();
    if (_playback)
        _playback->floatingPlayback()->setValue(FloatingMode::none);
    closeWindow();
}

void FloatingPlayerHost::closeWindow()
{
    // The id is cleared before the window is told, so whatever that window still sends is answered
    // as a stranger's message and cannot trigger a restore.
    const std::optional<qint64> window = std::exchange(_floatingWindow, std::nullopt);
    if (!window || !_windows)
        return;
    [](std::shared_ptr<MultiWindow> windows, qint64 id) -> QCoro::Task<void> {
        try {
            co_await windows->invokeMethod(id, QStringLiteral("close"));
        } catch (...) {
            // A window that is gone already needs no telling.
        }
    }(_windows, *window);
}

QCoro::Task<QCborValue> FloatingPlayerHost::handleCall(QString method, QCborValue arguments)
{
    if (!_playback)
        co_return QCborValue(QCborValue::Null);
    if (method == u"floatingReady") {
        if (!_handoverSnapshot || !_handoverSnapshot->source || !_isTransferring)
            co_return QCborValue(QCborValue::Null);
        // Playback went on while the window started, so the snapshot is taken anew: opened at 60 s
        // and ready 2 s later at normal speed, it hands over about 62 s. The payload is built
        // before stop() can change the state.
        _handoverSnapshot = _playback->state();
        QCborMap payload =
            floatingPayload(*_handoverSnapshot, _options.localeCode ? _options.localeCode() : QStringLiteral("en"));
        QPointer<FloatingPlayerHost> self(this);
        co_await _playback->stop();
        if (!self)
            co_return QCborValue(QCborValue::Null);
        // Cleared only after the stop, so state changes made by stopping still count as part of
        // the transfer. A repeated floatingReady now gets null.
        _isTransferring = false;
        if (_transferTimer) {
            _transferTimer->cancel();
            _transferTimer.reset();
        }
        co_return QCborValue(payload);
    }
    if (method == u"floatingRestore" || method == u"floatingClosed") {
        co_await restore(method == u"floatingClosed", arguments);
        co_return QCborValue(true);
    }
    co_return QCborValue(QCborValue::Null);
}

QCoro::Task<void> FloatingPlayerHost::restore(bool closed, QCborValue arguments)
{
    // Taking the snapshot out makes a repeated return harmless and keeps playbackChanged() from
    // treating the restored source as a rival playback. If something else already plays here, the
    // returned session is dropped.
    const PlaybackViewStatePtr snapshot = std::exchange(_handoverSnapshot, nullptr);
    _floatingWindow.reset();
    _isTransferring = false;
    if (_transferTimer) {
        _transferTimer->cancel();
        _transferTimer.reset();
    }
    _playback->floatingPlayback()->setValue(FloatingMode::none);
    if (!snapshot || _playback->state()->source)
        co_return;

    // A bare number stands for the position.
    QCborMap map;
    // An integer argument of 12000 becomes the position 12000 ms, that is 12 s.
    if (arguments.isMap())
        map = arguments.toMap();
    else if (arguments.isInteger() || arguments.isDouble())
        map.insert(QStringLiteral("position"), arguments);
    PlaybackViewStatePtr returning = returningEpisode(snapshot, map.value(QStringLiteral("episodeIndex")));
    const QCborValue playing = map.value(QStringLiteral("playing"));
    if (playing.isBool())
        returning = returning->copyWith({.isPlaying = playing.toBool()});
    const std::chrono::milliseconds position(payloadInteger(map, QStringLiteral("position")).value_or(0));

    QPointer<FloatingPlayerHost> self(this);
    co_await _playback->restoreFloatingSession(returning, position);
    if (!self || !_playback)
        co_return;
    const PlaybackSourcePtr source = returning->source;
    auto reveal = [self, source] {
        if (!self || !self->_playback || !self->_options.revealPlayer)
            return;
        const PlaybackSourcePtr &current = self->_playback->state()->source;
        // The user may have started something else during the restore, so the player is revealed
        // only for the source that came back.
        if (current && source && current->id == source->id)
            self->_options.revealPlayer(current);
    };
    if (!closed) {
        reveal();
        co_return;
    }
    FloatingPlaybackState *floating = _playback->floatingPlayback();
    QPointer<FloatingPlaybackState> guard(floating);
    // After a plain close the session is back as well, but the player is revealed only if no
    // surface shows it once navigation has settled.
    floating->afterNavigation([guard, reveal]() -> QCoro::Task<void> {
        if (guard && !guard->hasVisibleSurface())
            reveal();
        co_return;
    });
}

void FloatingPlayerHost::playbackChanged()
{
    // Other playback here while the floating window holds the playback: that window goes.
    if (!_playback || _isTransferring || !_handoverSnapshot || !_playback->state()->source)
        return;
    // Dropped before the mode changes, so a change signalled from there finds no snapshot and
    // returns early.
    _handoverSnapshot.reset();
    _playback->floatingPlayback()->setValue(FloatingMode::none);
    closeWindow();
}

} // namespace kestro
