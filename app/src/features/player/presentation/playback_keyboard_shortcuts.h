#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace kestro {

class PlaybackController;

// The outer layer of the player's keys: wraps a playback surface or the live TV page and sees every
// key that the focused controls and the surface's own bindings leave unhandled (Qt hands an ignored
// key to the parents of the focused widget). It takes fullscreen (F), Escape on a fullscreen player
// and seeking with Left and Right, and leaves keys alone while it is disabled, when its page is not
// the current route, while a text field has the focus, with a modifier held, and (but for Escape)
// without a source or during a fullscreen transition.
class PlaybackKeyboardShortcuts : public QObject {
    Q_OBJECT
public:
    struct Options {
        PlaybackController *controller = nullptr;
        bool isFullscreen = false;
        bool enabled = true;
        // The wrapped view may take the focus itself (the live TV page), with this accessible label.
        std::optional<QString> focusNodeLabel{};
        std::function<void()> onEnterFullscreen{};
        std::function<void()> onExitFullscreen{};
        std::function<void()> onToggleFullscreen{};
    };

    PlaybackKeyboardShortcuts(QWidget *child, Options options);
    ~PlaybackKeyboardShortcuts() override;

    // The wrapper's inputs change with every rebuild of its owner.
    void setOptions(Options options);
    const Options &options() const { return _options; }
    QWidget *child() const { return _child; }

    // Whether the key was taken (the event is accepted then).
    bool handleKey(QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool routeIsCovered() const;
    static bool focusIsInTextField();

    QPointer<QWidget> _child;
    Options _options;
};

// What a key means to the surface's own bindings (the inner layer).
enum class PlaybackKeyIntent { activate, mute, playPause, seekBackward, seekForward, volumeUp, volumeDown, dismiss };

// The inner layer's table: no modifier held; Up and Down only while the controls are hidden; Escape
// only on a fullscreen surface. Key-down and key-repeat alike.
std::optional<PlaybackKeyIntent> playbackKeyIntent(int key, Qt::KeyboardModifiers modifiers, bool controlsVisible,
                                                   bool isFullscreen);

// The key bindings that a playback surface installs around its content; they act while the focus is
// inside the surface and no focused control took the key. The surface answers what it needs to know
// and runs the actions (each of which restarts its hide timer as the surface's rules say).
class PlaybackSurfaceKeyBindings : public QObject {
    Q_OBJECT
public:
    struct Surface {
        std::function<bool()> controlsVisible;
        std::function<bool()> isFullscreen;
        std::function<bool()> interactive;
        std::function<bool()> canSeek;
        std::function<bool()> usesWindowFullscreen;
        // The primary action: play/pause when interactive, then the hide timer restarts.
        std::function<void()> primaryAction;
        std::function<void()> toggleMute;
        std::function<void(int seconds)> seekBy;
        std::function<void(int delta)> changeVolume;
        std::function<void()> scheduleHide;
        std::function<void()> onToggleWindowFullscreen;
        std::function<void()> onExitFullscreen;
    };

    PlaybackSurfaceKeyBindings(QWidget *surface, Surface callbacks);

    bool handleKey(QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void listen(QKeyEvent *event);

    QPointer<QWidget> _surface;
    Surface _callbacks;
};

} // namespace kestro
