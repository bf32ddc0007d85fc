#pragma once

#include "features/player/application/playback_view_state.h"
#include "features/player/domain/episode_segments.h"
#include "features/player/presentation/playback_track_dialogs.h"
#include "plugins/video_output/video_frame_source.h"
#include "plugins/video_output/video_view.h"
#include "ports/timer_scheduler.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class Clock;
class ConsumerBinding;
class EpgTimeline;
class LiveProgrammeProgress;
class PlaybackController;
class PlaybackDockButton;
class PlaybackFailureNotice;
class PlaybackKeyboardShortcuts;
class PlaybackOsd;
class PlaybackSurfaceKeyBindings;
class PlayerEpisodeButton;
class PlayerSpeedControl;
class PlayerTapGesture;
class ProviderContainer;

// What an embedder hands to the surface on every published state.
struct PlaybackSurfaceInputs {
    PlaybackViewStatePtr state;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    // Fills a page or window of its own: the full chrome, Escape leaves, a tap never opens fullscreen.
    bool isFullscreen = false;
    // Escape toggles the window's fullscreen instead of leaving.
    bool usesWindowFullscreen = false;
    std::function<void()> onToggleWindowFullscreen;
    // May render video and react to controls, keys and the hide timer.
    bool interactive = false;
    std::function<void()> onEnterFullscreen;
    std::function<void()> onExitFullscreen;
    // Extra actions of the control bar, usually PlaybackDockButton values; the surface adopts them.
    QList<QWidget *> trailingActions;
    bool showControls = false;
    // Only the floating window's own surface: it always renders and never offers the floating player.
    bool keepVideoWhileFloating = false;
    std::optional<VideoFit> videoFit;
};

// Loads the intro and credits of an episode (the shared segment repository unless a test gives its own).
using EpisodeSegmentsLoader = std::function<QCoro::Task<EpisodeSegments>(
    std::optional<QString> tmdbId, std::optional<int> season, std::optional<int> episode,
    std::chrono::microseconds duration)>;

// The view through which playback is seen and operated: the window's video or a placeholder, the
// failure notice and the controls, with the auto-hide, taps, the episode offers and the floating-player
// action. It keeps no playback state: it shows the state it is given and sends every action to the
// window's controller. The video view is kept while its inputs stay the same, so position updates
// never recreate it.
class PlaybackSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds hideDelay{5000};

    // The container (may be null) gives the subtitle settings; the placeholder is adopted.
    PlaybackSurface(PlaybackController *controller, ProviderContainer *container, QWidget *placeholder,
                    QWidget *parent = nullptr);
    ~PlaybackSurface() override;

    void setTimerScheduler(TimerScheduler *timers);
    void setSegmentsLoader(EpisodeSegmentsLoader loader) { _segmentsLoader = std::move(loader); }
    void setDoubleTapDelay(std::chrono::milliseconds delay);
    // How the subtitle dialog picks a file (the platform's file dialog unless a test gives its own).
    void setSubtitleFilePicker(SubtitleFilePicker picker) { _pickSubtitleFile = std::move(picker); }

    void setInputs(PlaybackSurfaceInputs inputs);
    const PlaybackSurfaceInputs &inputs() const { return _inputs; }

    // Whether this surface may show the video now, and whether the user sees it.
    bool canRenderVideo() const;
    bool isVideoVisible() const;

    bool controlsVisible() const { return _controlsVisible; }
    bool isSeeking() const { return _isSeeking; }
    // The drag of the progress bar (what the on-screen display reports).
    void beginSeek();
    void changeSeek(double valueMs);
    void endSeek(double valueMs);

    // Parts, for tests and the embedders.
    VideoView *videoView() const { return _video; }
    QWidget *placeholder() const { return _placeholder; }
    PlaybackOsd *osd() const { return _osd; }
    LiveProgrammeProgress *programmeStrip() const;
    PlaybackFailureNotice *failureNotice() const { return _failure; }
    QStringList episodeOfferLabels() const;
    QList<QWidget *> shownTrailingActions() const { return _shownTrailing; }
    // The floating-player action and the speed control while they are offered.
    PlaybackDockButton *floatingAction() const;
    PlayerSpeedControl *speedControl() const;
    std::chrono::microseconds displayedPosition() const;
    QString heading() const;
    QString secondLine() const;
    int videoViewsBuilt() const { return _videoBuilds; }

    void handleSurfaceTap();
    void toggleFullscreen();
    void handlePrimaryAction();
    // The subtitle dialog flow of the subtitle action (movies and episodes on interactive surfaces).
    bool canManageSubtitles() const;
    QCoro::Task<void> openSubtitleMenu();

    // The speed label of a language code, chosen without the text table.
    static QString speedLabel(const QString &languageCode);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct VideoKey {
        const void *source = nullptr;
        VideoFit fit = VideoFit::contain;
        bool forcedRatio = false;
        bool enabled = true;
        double size = 64;
        quint32 textColor = 0xFFFFFFFFu;
        quint32 backgroundColor = 0;
        bool bold = true;
        bool operator==(const VideoKey &) const = default;
    };

    void rebuild();
    void updateVideo();
    void updateControls();
    void buildOsd();
    void relayout();
    void showControls();
    void scheduleHide();
    void hideControls();
    void setControlsShown(bool shown);
    void hideTimerFired();
    void handlePointerMove(QPoint position);
    void runControlAction(const std::function<void()> &action);
    void loadSegments();
    QCoro::Task<void> openFloatingPlayback();
    bool canOpenFloatingPlayback() const;
    void applyCursor();
    void updateShortcuts();
    QWidget *programmeProgress();
    void setVolumeClamped(double volume);
    void watchPointerIn(QWidget *widget);

    QPointer<PlaybackController> _controller;
    QPointer<ProviderContainer> _container;
    PlaybackSurfaceInputs _inputs;
    TimerScheduler *_timers = &QtTimerScheduler::instance();
    EpisodeSegmentsLoader _segmentsLoader;
    ConsumerBinding *_binding = nullptr;
    std::optional<VideoKey> _subtitleKey; // the subtitle part of the key, from the settings
    std::shared_ptr<EpgTimeline> _timeline; // watched while the state has a current channel
    const Clock *_clock = nullptr;
    SubtitleFilePicker _pickSubtitleFile;
    bool _haveInputs = false;

    bool _controlsVisible = true;
    bool _isSeeking = false;
    std::optional<double> _seekPreviewMs;
    std::unique_ptr<ScheduledTimer> _hideTimer;
    std::optional<QPoint> _lastPointerPosition;
    std::optional<QString> _segmentsKey;
    EpisodeSegments _segments;
    std::optional<VideoKey> _videoKey;
    VideoView *_video = nullptr;
    int _videoBuilds = 0;

    QWidget *_placeholder;
    PlaybackOsd *_osd = nullptr;
    QPointer<LiveProgrammeProgress> _programme;
    PlaybackSurfaceKeyBindings *_keyBindings = nullptr;
    PlaybackKeyboardShortcuts *_shortcuts = nullptr;
    PlaybackFailureNotice *_failure = nullptr;
    PlayerTapGesture *_gesture;
    // The buttons that come and go, made when first offered and then shown or hidden (the display
    // adopts them, hence the guards).
    QPointer<PlayerEpisodeButton> _skipIntroOffer;
    QPointer<PlayerEpisodeButton> _nextEpisodeOffer;
    QPointer<PlaybackDockButton> _floatingAction;
    QPointer<PlayerSpeedControl> _speed;
    std::optional<std::chrono::milliseconds> _introEnd; // where "Skip intro" seeks to, while offered
    bool _offersNextEpisode = false;
    bool _offersFloating = false;
    bool _offersSpeed = false;
    QList<QWidget *> _shownTrailing;
    QMetaObject::Connection _floatingConnection;
};

} // namespace kestro
