/*
 * Turns key presses on a playback widget into player actions through two event filters. The
 * surface's filter maps a key to an intent with a pure table, then runs the callback for that
 * intent; the wrapper's filter checks its gates in order and acts on the controller's current
 * state. Both accept a key they take and return true, which ends its journey, and otherwise pass
 * it on. Neither keeps key state between events, so held keys are recognised by the event's
 * auto-repeat flag alone.
 */
#include "features/player/presentation/playback_keyboard_shortcuts.h"

#include "features/player/application/playback_controller.h"
#include "features/player/presentation/player_task.h"
#include "navigation/navigator.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kestro {

namespace {

// Shared by both layers. The keypad modifier is left out on purpose of the mask's use: Qt sets it
// for numeric keypad keys, and keypad Enter must still activate.
constexpr Qt::KeyboardModifiers blockingModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier;

// Releases pass this test too, but handleKey turns them down, so they go on to the base filter.
bool isKeyEvent(const QEvent *event)
{
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

} // namespace

// The child is watched and is also the QObject parent, so this object is destroyed with it. It
// must not be null.
PlaybackKeyboardShortcuts::PlaybackKeyboardShortcuts(QWidget *child, Options options)
    : QObject(child), _child(child)
{
    child->installEventFilter(this);
    setOptions(std::move(options));
}

PlaybackKeyboardShortcuts::~PlaybackKeyboardShortcuts() = default;

void PlaybackKeyboardShortcuts::setOptions(Options options)
{
    // Replaces the whole set; a callback left empty in the new options is gone.
    _options = std::move(options);
    if (!_child)
        return;
    // Without a label the child's focus policy and accessible name stay as they are.
    if (_options.focusNodeLabel) {
        _child->setFocusPolicy(Qt::StrongFocus);
        _child->setAccessibleName(*_options.focusNodeLabel);
    }
}

// Climbs from the focused widget through its parents, so focus on a widget nested inside an editor
// or spin box counts as well. With no focus the loop does not run and the answer is false.
bool PlaybackKeyboardShortcuts::focusIsInTextField()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
            qobject_cast<QAbstractSpinBox *>(w))
            return true;
    }
    return false;
}

// Finds the route whose content is the child or contains it, searching from the top of the stack,
// and reports whether another route is current. Without a navigator or a matching route the child
// counts as uncovered, so its keys keep working.
bool PlaybackKeyboardShortcuts::routeIsCovered() const
{
    Navigator *navigator = _child ? Navigator::of(_child) : nullptr;
    if (!navigator)
        return false;
    for (int i = navigator->depth() - 1; i >= 0; --i) {
        const Route *route = navigator->routeAt(i);
        if (const QWidget *content = route->content();
            content && (content == _child || content->isAncestorOf(_child)))
            return !route->isCurrent();
    }
    return false;
}

bool PlaybackKeyboardShortcuts::handleKey(QKeyEvent *event)
{
    // 1. Keys that are never ours.
    if (!_options.enabled || event->type() != QEvent::KeyPress || routeIsCovered() || focusIsInTextField() ||
        (event->modifiers() & blockingModifiers))
        return false;
    const bool repeat = event->isAutoRepeat();
    const int key = event->key();
    // 2. Escape leaves a fullscreen player whatever the state.
    if (key == Qt::Key_Escape && _options.isFullscreen && _options.onExitFullscreen) {
        if (!repeat) {
            // The copy keeps the callback alive if the call replaces the options, and nothing
            // after it touches a member.
            const auto exit = _options.onExitFullscreen;
            exit();
        }
        // Repeats of a held Escape are swallowed without a second exit.
        return true;
    }
    // 3. Everything else needs a source and no fullscreen transition.
    PlaybackController *controller = _options.controller;
    if (!controller || controller->isDisposed())
        return false;
    const PlaybackViewStatePtr state = controller->state();
    if (!state || !state->source || state->isFullscreenTransitioning)
        return false;
    if (key == Qt::Key_F) {
        std::function<void()> action = _options.onToggleFullscreen;
        // A toggle callback wins; otherwise the current mode picks exit or enter. If that one is
        // empty too, the key is not taken.
        if (!action)
            action = _options.isFullscreen ? _options.onExitFullscreen : _options.onEnterFullscreen;
        if (!action)
            return false;
        if (!repeat)
            action();
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // With no positive duration there is nothing to seek in, so the arrow goes on unhandled.
        if (state->duration <= std::chrono::microseconds(0))
            return false;
        // Repeats are not filtered here: three Right events while the key is held make three calls
        // of +10 s.
        const auto offset = std::chrono::seconds(key == Qt::Key_Left ? -10 : 10);
        runPlayerTask(controller->seekBy(offset));
        return true;
    }
    return false;
}

bool PlaybackKeyboardShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _child && isKeyEvent(event)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(key)) {
            // Qt stops offering a key to parent widgets when the event was handled and is still
            // accepted, so both steps are needed.
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

std::optional<PlaybackKeyIntent> playbackKeyIntent(int key, Qt::KeyboardModifiers modifiers, bool controlsVisible,
                                                   bool isFullscreen)
{
    if (modifiers & blockingModifiers)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return PlaybackKeyIntent::activate;
    case Qt::Key_M:
        return PlaybackKeyIntent::mute;
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        return PlaybackKeyIntent::playPause;
    case Qt::Key_AudioRewind:
        return PlaybackKeyIntent::seekBackward;
    case Qt::Key_AudioForward:
        return PlaybackKeyIntent::seekForward;
    case Qt::Key_Up:
        // Visible controls need Up and Down for moving the focus, so the key is then left alone;
        // with hidden controls Up becomes volumeUp.
        return controlsVisible ? std::nullopt : std::optional(PlaybackKeyIntent::volumeUp);
    case Qt::Key_Down:
        return controlsVisible ? std::nullopt : std::optional(PlaybackKeyIntent::volumeDown);
    case Qt::Key_Escape:
        return isFullscreen ? std::optional(PlaybackKeyIntent::dismiss) : std::nullopt;
    default:
        return std::nullopt;
    }
}

PlaybackSurfaceKeyBindings::PlaybackSurfaceKeyBindings(QWidget *surface, Surface callbacks)
    : QObject(surface), _surface(surface), _callbacks(std::move(callbacks))
{
    surface->installEventFilter(this);
}

void PlaybackSurfaceKeyBindings::listen(QKeyEvent *event)
{
    // Moving between the controls keeps them on screen; the key itself goes on.
    const int key = event->key();
    const bool moves = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                       key == Qt::Key_Tab || key == Qt::Key_Backtab;
    // With hidden controls no timer is started, as there is nothing to keep on screen.
    if (moves && _callbacks.controlsVisible && _callbacks.controlsVisible() && _callbacks.scheduleHide)
        _callbacks.scheduleHide();
}

bool PlaybackSurfaceKeyBindings::handleKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A callback that was not supplied counts as the answer no.
    auto ask = [](const std::function<bool()> &f) { return f && f(); };
    const std::optional<PlaybackKeyIntent> intent =
        playbackKeyIntent(event->key(), event->modifiers(), ask(_callbacks.controlsVisible), ask(_callbacks.isFullscreen));
    if (!intent)
        return false;
    // Guards mute, seeking and volume. The primary action and dismiss run without it.
    const bool interactive = ask(_callbacks.interactive);
    auto run = [](const std::function<void()> &f) {
        if (f)
            f();
    };
    switch (*intent) {
    case PlaybackKeyIntent::activate:
    case PlaybackKeyIntent::playPause:
        run(_callbacks.primaryAction);
        break;
    case PlaybackKeyIntent::mute:
        if (interactive) {
            run(_callbacks.toggleMute);
            run(_callbacks.scheduleHide);
        }
        break;
    case PlaybackKeyIntent::seekBackward:
    case PlaybackKeyIntent::seekForward:
        if (interactive && ask(_callbacks.canSeek)) {
            if (_callbacks.seekBy)
                _callbacks.seekBy(*intent == PlaybackKeyIntent::seekForward ? 10 : -10);
            run(_callbacks.scheduleHide);
        }
        break;
    case PlaybackKeyIntent::volumeUp:
    case PlaybackKeyIntent::volumeDown:
        if (interactive) {
            if (_callbacks.changeVolume)
                _callbacks.changeVolume(*intent == PlaybackKeyIntent::volumeUp ? 5 : -5);
            run(_callbacks.scheduleHide);
        }
        break;
    case PlaybackKeyIntent::dismiss:
        run(ask(_callbacks.usesWindowFullscreen) ? _callbacks.onToggleWindowFullscreen : _callbacks.onExitFullscreen);
        break;
    }
    // A mapped key is consumed even when its guard refused the action: M on a surface that is not
    // interactive does nothing and does not travel on.
    return true;
}

bool PlaybackSurfaceKeyBindings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _surface || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Runs before handleKey so that the hide timer restarts even for keys the table does not map,
    // such as Tab.
    listen(key);
    if (handleKey(key)) {
        key->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestro
