#pragma once

#include "features/channels/domain/channel.h"
#include "features/library/domain/media_item.h"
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

class VideoFrameSource;

// What the controller needs besides its engine; tests pass their own timers and clock.
struct PlaybackControllerEnvironment {
    TimerScheduler *timers = &QtTimerScheduler::instance();
    const Clock *clock = &SystemClock::instance();
    // Where the diagnostic lines go (a debug log by default); never shown to the user.
    std::function<void(const QString &)> diagnostics{};
};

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
// turns the engine's reports into successive view states, reconnects dropped live streams.
// Everything runs on the window's interface thread.
class PlaybackController final : public QObject {
    Q_OBJECT
public:


    explicit PlaybackController(std::unique_ptr<PlaybackEngine> engine, PlaybackControllerEnvironment environment = {},
                                QObject *parent = nullptr);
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
    QCoro::Task<void> stop();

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

    QCoro::Task<void> openSource(PlaybackSourcePtr source, OpenOptions options);
    void setState(PlaybackViewStatePtr next);
    void publish(const PlaybackViewStateChange &change);
    void diagnostic(const QString &line) const;
    void applyPendingSeekIfNeeded();
    void scheduleRetryIfNeeded();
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
};

} // namespace kestro
