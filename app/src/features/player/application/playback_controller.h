#pragma once

#include "core/database/local_metadata_store.h"
#include "core/database/playback_progress.h"
#include "features/channels/domain/channel.h"
#include "features/library/domain/media_details.h"
#include "features/library/domain/media_item.h"
#include "features/player/application/floating_playback_state.h"
#include "features/player/application/playback_engine.h"
#include "features/player/application/playback_state_listenable.h"
#include "features/player/application/playback_view_state.h"
#include "features/player/domain/playback_recovery.h"
#include "ports/clock.h"
#include "ports/timer_scheduler.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestro {

class DisplayKeepAwake;
class VideoFrameSource;

// What the controller needs besides its engine; tests pass their own timers and clock.
struct PlaybackControllerEnvironment {
    TimerScheduler *timers = &QtTimerScheduler::instance();
    const Clock *clock = &SystemClock::instance();
    // Where the diagnostic lines go (a debug log by default); never shown to the user.
    std::function<void(const QString &)> diagnostics{};
    // The window's floating-playback coordination; the controller makes its own when none is given.
    std::shared_ptr<FloatingPlaybackState> floatingPlayback{};
    // Keeps the display on while video plays; the system's own when none is given.
    std::shared_ptr<DisplayKeepAwake> keepAwake{};
};

// The store every progress operation waits for.
using MetadataStoreFuture = QFuture<std::shared_ptr<LocalMetadataStore>>;

// Optional arguments of playStream.
struct PlaybackStreamOptions {
    std::optional<std::chrono::microseconds> initialPosition{};
    std::optional<QString> parentMediaId{};
    std::optional<QString> posterUrl{};
    std::optional<QString> backdropUrl{};
    std::optional<QString> tmdbId{};
    std::optional<int> seasonNumber{};
    std::optional<int> episodeNumber{};
};

// The one playback facade of a window: owns the engine player and its video output, opens sources,
// turns the engine's reports into successive view states, reconnects dropped live streams, keeps the
// resume points of what is not live and runs episode after episode of a series.
// Everything runs on the window's interface thread.
class PlaybackController final : public QObject {
    Q_OBJECT
public:


    PlaybackController(MetadataStoreFuture store, std::unique_ptr<PlaybackEngine> engine,
                       PlaybackControllerEnvironment environment = {}, QObject *parent = nullptr);
    ~PlaybackController() override;

    const PlaybackViewStatePtr &state() const { return _listenable->value(); }
    PlaybackStateListenable *stateListenable() const { return _listenable.get(); }
    VideoFrameSource *videoController() const;
    PlaybackEngine *player() const { return _engine.get(); }
    RevisionNotifier *progressRevision() const { return _progressRevision.get(); }
    double subtitleDelay() const { return _subtitleDelay; }
    bool isDisposed() const { return _disposed; }

    QCoro::Task<void> playChannel(Channel channel, PlaybackHeaders headers = {});
    QCoro::Task<void> playMediaItem(MediaItem item, PlaybackHeaders headers = {}, std::optional<QString> tmdbId = {});
    // `id` defaults to the title.
    QCoro::Task<void> playStream(PlaybackHeaders headers, PlaybackSourceKind kind, std::optional<QString> id,
                                 std::optional<QString> subtitle, QString title, QString url,
                                 PlaybackStreamOptions options = {});
    // Plays an episode of a series run; `episodeNumber` and `seasonNumber` stand in when the episode
    // has none of its own. The run (series, queue, index when given) is published with it.
    QCoro::Task<void> playEpisode(std::optional<int> index, MediaEpisode episode, std::optional<int> episodeNumber,
                                  QList<MediaEpisode> queue, PlaybackHeaders headers, std::optional<int> seasonNumber,
                                  MediaItem seriesItem, std::optional<QString> tmdbId = {});
    QCoro::Task<void> playNextEpisode();
    QCoro::Task<void> playPreviousEpisode();
    // The engine reached the end of the media: save as completed, then the next episode or a pause.
    QCoro::Task<void> handlePlaybackCompleted();

    QCoro::Task<void> stop();

    // Stops after the navigation that follows, when the same source still plays and nothing else
    // shows it (the floating window or a visible surface).
    void leavePage();
    FloatingPlaybackState *floatingPlayback() const { return _floating.get(); }

    // Saved progress.
    QCoro::Task<void> saveProgressNow();
    QCoro::Task<std::optional<PlaybackProgress>> lookupSavedProgress(QString mediaId);
    QCoro::Task<void> clearSavedProgress(QString mediaId);
    // The application went inactive, hidden or to the background: save at once.
    void handleApplicationState(Qt::ApplicationState applicationState);

    // User controls.
    QCoro::Task<void> togglePlayPause();
    QCoro::Task<void> seekTo(std::chrono::microseconds position);
    QCoro::Task<void> seekBy(std::chrono::microseconds offset);
    QCoro::Task<void> setVolume(double volume);
    QCoro::Task<void> toggleMute();
    QCoro::Task<void> setPlaybackRate(double rate);
    QCoro::Task<void> setAudioTrack(PlaybackAudioTrack track);
    QCoro::Task<void> setSubtitleTrack(PlaybackSubtitleTrack track);
    QCoro::Task<void> addSubtitleTrack(PlaybackSubtitleTrack track);
    QCoro::Task<void> setSubtitleDelay(double seconds);
    void setDisplayMode(PlaybackDisplayMode mode);
    void cycleDisplayMode();
    void setFullscreen(bool value);
    bool beginFullscreenTransition();
    void cancelFullscreenTransition();

    // Playback handed back by the floating window: opens the state's source at `position` (live starts
    // live) with its channel, then its run, display mode, volume, tracks and paused state.
    QCoro::Task<void> restoreFloatingSession(PlaybackViewStatePtr state, std::chrono::microseconds position);
    // Publishes a state as it is (the floating window takes the handed-over run this way).
    void replaceState(PlaybackViewStatePtr next) { setState(std::move(next)); }

    // Ends the controller once: nothing is published afterwards, the engine's disposal starts.
    void dispose();
    // Disposes, then waits until the engine is gone.
    QCoro::Task<void> releasePlayer();

private:
    struct OpenOptions {
        std::optional<Channel> currentChannel{};
        std::optional<std::chrono::microseconds> initialPosition{};
        bool updateSeriesItem = false;
        bool updateEpisodeQueue = false;
        bool updateActiveEpisodeIndex = false;
    };

    // Both answer the generation of the open they made, or none when the address was empty.
    QCoro::Task<std::optional<int>> openSource(PlaybackSourcePtr source, OpenOptions options);
    QCoro::Task<std::optional<int>> openStream(PlaybackHeaders headers, PlaybackSourceKind kind,
                                               std::optional<QString> id, std::optional<QString> subtitle,
                                               QString title, QString url, PlaybackStreamOptions options);
    void setState(PlaybackViewStatePtr next);
    void updateKeepAwake();
    void publish(const PlaybackViewStateChange &change);
    void diagnostic(const QString &line) const;
    void applyPendingSeekIfNeeded();
    bool willRetry() const;
    void scheduleRetry(PlaybackViewStateChange &failure);
    QCoro::Task<void> reconnect(int generation, PlaybackSourcePtr source);
    void cancelRetryTimer();

    void handlePlaying(bool playing);
    void handleError(const QString &text);
    void handleBuffering(bool buffering);
    void handlePosition(std::chrono::microseconds position);
    void handleDuration(std::chrono::microseconds duration);
    void handleVolume(double volume);
    void handleCompleted(bool completed);
    void handleVideoSize(int width, int height);
    void handleDisplayWidth(int width);
    void handleDisplayHeight(int height);
    void handleTracks(const QList<PlaybackAudioTrack> &audio, const QList<PlaybackSubtitleTrack> &subtitles);
    void handleCurrentTracks(const PlaybackAudioTrack &audio, const PlaybackSubtitleTrack &subtitle);
    void publishDisplayRatio();
    QCoro::Task<void> saveProgress(bool completedOverride, bool force);
    void saveInBackground(bool force);
    QCoro::Task<void> loadInitialSeek(QString mediaId, int generation);
    QCoro::Task<std::shared_ptr<LocalMetadataStore>> awaitStore();

    MetadataStoreFuture _store;
    std::unique_ptr<PlaybackEngine> _engine;
    PlaybackControllerEnvironment _environment;
    std::unique_ptr<PlaybackStateListenable> _listenable;
    std::unique_ptr<RevisionNotifier> _progressRevision;
    QList<QMetaObject::Connection> _subscriptions;

    PlaybackRecovery _recovery;
    std::unique_ptr<ScheduledTimer> _retryTimer;
    int _retryAttempt = 0;
    int _generation = 0;
    std::optional<std::chrono::microseconds> _pendingStartPosition;
    Instant _lastPositionPublishAt = 0;
    std::chrono::microseconds _lastPublishedPosition{0};
    std::optional<int> _videoDisplayWidth;
    std::optional<int> _videoDisplayHeight;
    bool _disposed = false;
    std::optional<QFuture<void>> _engineDisposal;
    double _volumeBeforeMute = 100.0;
    double _subtitleDelay = 0.0;
    Instant _lastProgressSaveAt = 0;
    bool _isSavingProgress = false;
    std::optional<int> _completedGeneration;
    std::shared_ptr<FloatingPlaybackState> _floating;
    std::shared_ptr<DisplayKeepAwake> _keepAwake;
    QList<QMetaObject::Connection> _lifecycle;
};

} // namespace kestro
