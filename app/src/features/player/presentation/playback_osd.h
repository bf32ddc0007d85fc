#pragma once

#include "features/player/application/playback_view_state.h"
#include "player/player_popovers.h"
#include "ports/timer_scheduler.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace kestro {

class PlaybackDockButton;
class PlayerBusySpinner;
class ReferencePlaybackAction;
class ReferencePlaybackChrome;
class ReferenceVideoPreview;
class KestroPressable;

// "mm:ss" below an hour, "hh:mm:ss" from an hour on (01:02:03, 00:59).
QString formatPlaybackDuration(std::chrono::milliseconds duration);

// The value of the progress slider: the preview while dragging, else the position, within the duration;
// 0 while the duration is under 1 ms.
double playbackSliderValue(std::chrono::microseconds position, std::chrono::microseconds duration,
                           std::optional<double> seekPreviewMs);

// The progress bar of the full chrome: the position, the slider (played part in the strong red accent)
// and "-" with the remaining time, always laid out left to right. Only an interactive bar can be dragged;
// a drag (or a keyboard step) is reported through the signals.
class PlaybackProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackProgressBar(QWidget *parent = nullptr);

    void setValues(std::chrono::microseconds position, std::chrono::microseconds duration,
                   std::optional<double> seekPreviewMs);
    void setInteractive(bool interactive);

    QSlider *slider() const { return _slider; }
    QString positionText() const { return _positionText; }
    QString remainingText() const { return _remainingText; }
    QSize sizeHint() const override;

signals:
    void changeStarted(double valueMs);
    void changed(double valueMs);
    void changeEnded(double valueMs);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();

    QSlider *_slider;
    QString _positionText;
    QString _remainingText;
    bool _syncing = false;
};

// The round button in the middle of the full chrome: a spinner while loading, else pause or play.
// It stays out of the focus order.
class PlaybackCenterControl;

// What the surface hands to the on-screen display on each rebuild: data only. What the user does with
// the controls is reported through PlaybackOsd's signals, connected once.
struct PlaybackOsdInputs {
    QString title;
    QString subtitle;
    bool isFullscreen = false;
    bool controlsVisible = true;
    PlaybackViewStatePtr state;
    std::chrono::microseconds position{0};
    std::chrono::microseconds duration{0};
    std::optional<double> seekPreviewMs;
    // The live programme strip (absent without a current channel); owned by the display once given.
    QWidget *programmeProgress = nullptr;
    QList<QWidget *> episodeActions;
    QList<QWidget *> topActions;
    // Dock buttons (PlaybackDockButton, recognised by their icon) and other views.
    QList<QWidget *> trailingActions;
    // The surface reacts to the controls: the progress bar can be dragged, the volume changed and an
    // audio track chosen.
    bool interactive = false;
    // The "Subtitles" action is offered (never for a live channel).
    bool canOpenSubtitles = false;
};

// The controls over the video: the full chrome on a fullscreen surface, the compact preview on an
// embedded one. It keeps no playback state: the surface hands it new inputs on every change, its
// controls are made once and kept, so the keyboard focus stays where it is, and their actions come
// out as the signals below.
class PlaybackOsd : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackOsd(QWidget *parent = nullptr);
    ~PlaybackOsd() override;

    void setInputs(PlaybackOsdInputs inputs);
    const PlaybackOsdInputs &inputs() const { return _inputs; }
    // The timers of the chromes' fades and tap gestures.
    void setTimerScheduler(TimerScheduler *timers);

    ReferencePlaybackChrome *chrome() const { return _chrome; }
    ReferenceVideoPreview *preview() const { return _preview; }
    // The resolution text of a state ("1920 × 1080"), none while unknown.
    static std::optional<QString> resolutionText(const PlaybackViewState &state);
    // The labels of the transport and utility groups as shown (for tests and the surface).
    QStringList transportLabels() const;
    QStringList utilityLabels() const;
    QWidget *centerControl() const;
    PlaybackProgressBar *progressBar() const { return _progress; }
    ReferencePlaybackAction *audioTrackAction() const { return _audio; }
    ReferencePlaybackAction *subtitlesAction() const { return _subtitles; }
    ReferencePlaybackAction *playPauseAction() const { return _playPause; }

signals:
    void primaryActionRequested();
    void surfaceTapped();
    void fullscreenToggleRequested();
    void backRequested();
    void enterFullscreenRequested();
    void seekBackwardRequested();
    void seekForwardRequested();
    void seekStarted(double valueMs);
    void seekChanged(double valueMs);
    void seekEnded(double valueMs);
    void muteToggleRequested();
    void volumeInteractionStarted(double volume);
    void volumeChanged(double volume);
    void volumeInteractionEnded(double volume);
    void displayModeCycleRequested();
    void audioTrackSelected(kestro::PlaybackAudioTrack track);
    void subtitlesRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildFull();
    void buildCompact();
    void updateFull();
    void updateCompact();
    ReferencePlaybackAction *dockAction(PlaybackDockButton *button);
    QList<QWidget *> convertedTop() const;
    PlayerVolumeControl *makeVolume();
    void updateVolume(PlayerVolumeControl *volume);
    void chooseAudioTrack();

    PlaybackOsdInputs _inputs;
    TimerScheduler *_timers = nullptr;
    ReferencePlaybackChrome *_chrome = nullptr;
    ReferenceVideoPreview *_preview = nullptr;
    PlaybackCenterControl *_center = nullptr;
    ReferencePlaybackAction *_seekBack = nullptr;
    ReferencePlaybackAction *_playPause = nullptr;
    ReferencePlaybackAction *_seekForward = nullptr;
    ReferencePlaybackAction *_displayMode = nullptr;
    ReferencePlaybackAction *_audio = nullptr;
    ReferencePlaybackAction *_subtitles = nullptr;
    PlayerVolumeControl *_fullVolume = nullptr;
    PlayerVolumeControl *_compactVolume = nullptr;
    PlaybackProgressBar *_progress = nullptr;
    QPointer<QWidget> _programme;
    QHash<PlaybackDockButton *, QPointer<ReferencePlaybackAction>> _converted;
    PlayerVolumeControl::Fields _volumeActions; // the volume controls' actions, given while interactive
    QList<QWidget *> _transportShown;
    QList<QWidget *> _utilityShown;
};

} // namespace kestro
