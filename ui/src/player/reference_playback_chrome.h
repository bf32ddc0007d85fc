#pragma once

#include "ports/timer_scheduler.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;

namespace kestro {

class AppMarqueeText;
class KestroBackButton;
class PlayerControlButton;
class PlayerFitRow;
class PlayerResolutionBadge;
class ScheduledTimer;
class TimerScheduler;

// Tells a tap from a double tap on a widget's own background: a tap runs once the double-tap time has
// passed without a second press (at once when there is no double-tap action).
class PlayerTapGesture : public QObject {
    Q_OBJECT
public:
    explicit PlayerTapGesture(QWidget *target);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void setOnDoubleTap(std::function<void()> onDoubleTap) { _onDoubleTap = std::move(onDoubleTap); }
    void setTimerScheduler(TimerScheduler *timers) { _timers = timers; }
    void setDoubleTapDelay(std::chrono::milliseconds delay) { _delay = delay; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_target;
    std::function<void()> _onTap;
    std::function<void()> _onDoubleTap;
    TimerScheduler *_timers = nullptr;
    std::chrono::milliseconds _delay;
    std::unique_ptr<ScheduledTimer> _pendingTap;
    bool _pressed = false;
};

// The fade of the controls: opacity 1 while shown and 0 while hidden, over 180 ms; while hidden the
// faded part takes neither pointer nor focus.
class PlayerControlsFade : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 180;

    explicit PlayerControlsFade(QWidget *faded);
    void setVisible(bool visible, bool animate = true);
    bool isShown() const { return _visible; }
    double opacity() const;
    void setDuration(int ms) { _animation.setDuration(ms); }

signals:
    void settled();

private:
    QWidget *_faded;
    QGraphicsOpacityEffect *_effect;
    QVariantAnimation _animation;
    bool _visible = true;
};

// The full player chrome laid out in its box (width W, height H; compact below 700 wide, short below
// 340 high): a scrim, the top bar (back, heading with the "• LIVE" badge, the top-right group), the
// centre control, and the bottom block (episode offers, progress, control rows). Everything but the
// episode offers fades with the controls; while hidden the chrome lets taps through to what lies below.
class ReferencePlaybackChrome : public QWidget {
    Q_OBJECT
public:
    explicit ReferencePlaybackChrome(QWidget *parent = nullptr);
    ~ReferencePlaybackChrome() override;

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setResolutionLabel(std::optional<QString> label);
    void setLive(bool live);
    void setControlsVisible(bool visible, bool animate = true);
    void setOnTap(std::function<void()> onTap);
    void setOnDoubleTap(std::function<void()> onDoubleTap);
    void setOnBack(std::function<void()> onBack);
    // The views are re-parented into the chrome; views left out of a new list are hidden.
    void setCenterControl(QWidget *control);
    void setTransportActions(const QList<QWidget *> &actions);
    void setUtilityActions(const QList<QWidget *> &actions);
    void setTopActions(const QList<QWidget *> &actions);
    void setEpisodeActions(const QList<QWidget *> &actions);
    void setProgress(QWidget *progress);
    void setTimerScheduler(TimerScheduler *timers);

    bool isCompactLayout() const { return width() < 700; }
    bool isShortLayout() const { return height() < 340; }
    double sideInset() const;
    bool controlsVisible() const { return _fade->isShown(); }
    PlayerControlsFade *fade() const { return _fade; }

    // Parts, for the owner's tests.
    KestroBackButton *backButton() const { return _back; }
    AppMarqueeText *headingText() const { return _title; }
    PlayerResolutionBadge *resolutionBadge() const { return _badge; }
    QWidget *liveBadge() const { return _liveBadge; }
    QWidget *topBar() const { return _topBar; }
    QWidget *bottomRow() const;
    QWidget *episodeOverlay() const { return _episodes; }
    QWidget *centerSlot() const { return _center; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void applyPointerPolicy();
    void adopt(QList<QPointer<QWidget>> &slot, const QList<QWidget *> &next, QWidget *parent);

    QWidget *_faded;
    QWidget *_scrim;
    QWidget *_topBar;
    KestroBackButton *_back;
    QWidget *_heading;
    QWidget *_liveBadge;
    AppMarqueeText *_title;
    AppMarqueeText *_subtitle;
    PlayerFitRow *_topRight;
    PlayerResolutionBadge *_badge;
    QPointer<QWidget> _center;
    QPointer<QWidget> _progress;
    PlayerFitRow *_bottomRow;
    PlayerFitRow *_transportRow;
    QWidget *_utilityBox;
    QWidget *_episodes;
    QList<QPointer<QWidget>> _transport;
    QList<QPointer<QWidget>> _utility;
    QList<QPointer<QWidget>> _topActions;
    QList<QPointer<QWidget>> _episodeActions;
    PlayerControlsFade *_fade;
    PlayerTapGesture *_gesture;
    std::function<void()> _onBack;
    bool _live = false;
    bool _laying = false;
};

// The compact chrome of an embedded video: the "LIVE" badge, the resolution badge and top actions in the
// corners, and a bar across the bottom with play/pause, the title and second line, the volume control and
// the fullscreen button. Its actions are icon-only and 36 high.
class ReferenceVideoPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReferenceVideoPreview(QWidget *parent = nullptr);
    ~ReferenceVideoPreview() override;

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setResolutionLabel(std::optional<QString> label);
    void setLabels(const QString &play, const QString &pause, const QString &fullscreen);
    void setLive(bool live);
    void setControlsVisible(bool visible, bool animate = true);
    void setPlaying(bool playing);
    void setShowPlayPause(bool show);
    void setOnPlayPause(std::function<void()> onPlayPause);
    void setOnEnterFullscreen(std::function<void()> onEnterFullscreen);
    void setOnTap(std::function<void()> onTap);
    void setTopActions(const QList<QWidget *> &actions);
    void setVolumeControls(QWidget *volume);
    void setTimerScheduler(TimerScheduler *timers);

    PlayerControlButton *playPauseButton() const { return _playPause; }
    PlayerControlButton *fullscreenButton() const { return _fullscreen; }
    PlayerResolutionBadge *resolutionBadge() const { return _badge; }
    QWidget *liveBadge() const { return _liveBadge; }
    QString titleText() const { return _titleText; }
    PlayerControlsFade *fade() const { return _fade; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void applyPlayPause();

    QWidget *_faded;
    QWidget *_liveBadge;
    PlayerFitRow *_topRight;
    PlayerResolutionBadge *_badge;
    QWidget *_bar;
    PlayerControlButton *_playPause;
    QWidget *_titles;
    PlayerControlButton *_fullscreen;
    QPointer<QWidget> _volume;
    QList<QPointer<QWidget>> _topActions;
    PlayerControlsFade *_fade;
    PlayerTapGesture *_gesture;
    QString _titleText;
    QString _subtitleText;
    QString _playLabel;
    QString _pauseLabel;
    bool _playing = false;
    bool _showPlayPause = true;
    std::function<void()> _onPlayPause;
    bool _laying = false;
};

} // namespace kestro
