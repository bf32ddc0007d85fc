#include "features/player/application/playback_controller.h"

#include "core/network/log_redaction.h"
#include "ports/errors.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcPlayback, "kestro.playback")

namespace kestro {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

constexpr int maxReconnections = 3;
const auto liveStreamEnded = QStringLiteral("The live stream ended.");

QString failureText(const std::exception_ptr &error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const KestroError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    text = redactAddressesInText(text.trimmed());
    return text.isEmpty() ? QStringLiteral("Unknown media error.") : text;
}

QString headersForLog(const PlaybackHeaders &headers)
{
    HttpHeaders list;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        list.append({it.key(), it.value()});
    QStringList parts;
    for (const auto &[name, value] : redactHeaders(list))
        parts.append(name + QLatin1Char('=') + value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// What every open and every stop clears: the stream's progress, picture and tracks.
void resetStreamFields(PlaybackViewStateChange &change)
{
    change.isPlaying = false;
    change.isReconnecting = false;
    change.isLoading = false;
    change.isBuffering = false;
    change.position = 0us;
    change.duration = 0us;
    change.isFullscreenTransitioning = false;
    change.clearVideoAspectRatio = true;
    change.clearVideoResolution = true;
    change.audioTracks = QList<PlaybackAudioTrack>{};
    change.subtitleTracks = QList<PlaybackSubtitleTrack>{};
    change.clearSelectedAudioTrack = true;
    change.clearSelectedSubtitleTrack = true;
}

} // namespace

PlaybackController::PlaybackController(std::unique_ptr<PlaybackEngine> engine, PlaybackControllerEnvironment environment, QObject *parent)
    : QObject(parent), _engine(std::move(engine)), _environment(std::move(environment)),
      _listenable(std::make_unique<PlaybackStateListenable>(std::make_shared<PlaybackViewState>())),
      _progressRevision(std::make_unique<RevisionNotifier>())
{
    PlaybackEngine *e = _engine.get();
    _subscriptions = {
        connect(e, &PlaybackEngine::playingChanged, this, &PlaybackController::handlePlaying),
        connect(e, &PlaybackEngine::errorReported, this, &PlaybackController::handleError),
        connect(e, &PlaybackEngine::bufferingChanged, this, &PlaybackController::handleBuffering),
        connect(e, &PlaybackEngine::positionChanged, this, &PlaybackController::handlePosition),
        connect(e, &PlaybackEngine::durationChanged, this, &PlaybackController::handleDuration),
        connect(e, &PlaybackEngine::volumeChanged, this, &PlaybackController::handleVolume),
        connect(e, &PlaybackEngine::completedChanged, this, &PlaybackController::handleCompleted),
        connect(e, &PlaybackEngine::videoSizeChanged, this, &PlaybackController::handleVideoSize),
        connect(e, &PlaybackEngine::displayWidthChanged, this, &PlaybackController::handleDisplayWidth),
        connect(e, &PlaybackEngine::displayHeightChanged, this, &PlaybackController::handleDisplayHeight),
        connect(e, &PlaybackEngine::tracksChanged, this, &PlaybackController::handleTracks),
        connect(e, &PlaybackEngine::currentTracksChanged, this, &PlaybackController::handleCurrentTracks),
    };
}

PlaybackController::~PlaybackController()
{
    dispose();
}

VideoFrameSource *PlaybackController::videoController() const
{
    return _engine->videoOutput();
}

void PlaybackController::setState(PlaybackViewStatePtr next)
{
    if (_disposed || !next || next == _listenable->value())
        return;
    if (next->volume > 0)
        _volumeBeforeMute = next->volume;
    _listenable->set(std::move(next));
}

void PlaybackController::publish(const PlaybackViewStateChange &change)
{
    setState(state()->copyWith(change));
}

void PlaybackController::diagnostic(const QString &line) const
{
    if (_environment.diagnostics)
        _environment.diagnostics(line);
    else
        qCDebug(lcPlayback).noquote() << line;
}

QCoro::Task<void> PlaybackController::playChannel(Channel channel, PlaybackHeaders headers)
{
    auto source = std::make_shared<PlaybackSource>();
    source->id = channel.id;
    source->kind = PlaybackSourceKind::live;
    source->url = channel.streamUrl;
    source->title = channel.name;
    source->headers = std::move(headers);
    source->subtitle = channel.groupTitle;
    source->backdropUrl = channel.logoUrl;
    OpenOptions options;
    options.currentChannel = std::move(channel);
    options.updateSeriesItem = true;
    options.updateEpisodeQueue = true;
    options.updateActiveEpisodeIndex = true;
    co_await openSource(std::move(source), std::move(options));
}

QCoro::Task<void> PlaybackController::playMediaItem(MediaItem item, PlaybackHeaders headers, std::optional<QString> tmdbId)
{
    const QString url = item.playbackUrl.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        publish({.error = QStringLiteral("No stream is available for this title."),
                 .statusMessage = QStringLiteral("Open details again or refresh the source.")});
        co_return;
    }
    QPointer<PlaybackController> self(this);
    PlaybackStreamOptions options;
    options.posterUrl = item.posterUrl;
    options.backdropUrl = item.backdropUrl;
    options.tmdbId = tmdbId ? tmdbId : item.tmdbId;
    co_await playStream(std::move(headers), PlaybackSourceKind::movie, item.id, item.category, item.title, url,
                        std::move(options));
    if (!self)
        co_return;
    publish({.updateSeriesItem = true, .updateEpisodeQueue = true, .updateActiveEpisodeIndex = true});
}

QCoro::Task<void> PlaybackController::playStream(PlaybackHeaders headers, PlaybackSourceKind kind,
                                                 std::optional<QString> id, std::optional<QString> subtitle,
                                                 QString title, QString url, PlaybackStreamOptions options)
{
    auto source = std::make_shared<PlaybackSource>();
    source->id = id.value_or(title);
    source->kind = kind;
    source->url = std::move(url);
    source->title = std::move(title);
    source->headers = std::move(headers);
    source->subtitle = std::move(subtitle);
    source->parentMediaId = options.parentMediaId;
    source->posterUrl = options.posterUrl;
    source->backdropUrl = options.backdropUrl;
    source->tmdbId = options.tmdbId;
    source->seasonNumber = options.seasonNumber;
    source->episodeNumber = options.episodeNumber;
    const bool clearsRun = kind == PlaybackSourceKind::catchup;
    OpenOptions open;
    open.initialPosition = options.initialPosition;
    open.updateSeriesItem = clearsRun;
    open.updateEpisodeQueue = clearsRun;
    open.updateActiveEpisodeIndex = clearsRun;
    co_await openSource(std::move(source), std::move(open));
}

QCoro::Task<void> PlaybackController::openSource(PlaybackSourcePtr source, OpenOptions options)
{
    const QString url = source->url.trimmed();
    if (url.isEmpty()) {
        publish({.error = QStringLiteral("Playback failed. The stream URL was empty."),
                 .statusMessage = QStringLiteral("Select another source or retry.")});
        co_return;
    }
    _recovery.reset();
    _retryAttempt = 0;
    cancelRetryTimer();
    const bool live = source->kind == PlaybackSourceKind::live;
    _pendingStartPosition = live ? std::nullopt : options.initialPosition;
    const int generation = ++_generation;
    _lastPublishedPosition = 0us;
    _lastPositionPublishAt = 0;

    PlaybackViewStateChange change;
    change.currentChannel = options.currentChannel;
    change.updateCurrentChannel = true;
    change.source = source;
    change.updateSource = true;
    change.clearError = true;
    change.statusMessage = QStringLiteral("Loading stream...");
    resetStreamFields(change);
    change.isLoading = true;
    change.playbackRate = live ? 1.0 : state()->playbackRate;
    change.updateSeriesItem = options.updateSeriesItem;
    change.updateEpisodeQueue = options.updateEpisodeQueue;
    change.updateActiveEpisodeIndex = options.updateActiveEpisodeIndex;
    publish(change);

    diagnostic(QStringLiteral("kind=") + playbackSourceKindName(source->kind) + QStringLiteral(" url=")
               + redactAddress(url) + QStringLiteral(" headers=") + headersForLog(source->headers));

    QPointer<PlaybackController> self(this);
    std::exception_ptr failure;
    try {
        if (_subtitleDelay != 0) {
            _subtitleDelay = 0;
            co_await _engine->setSubtitleDelay(QStringLiteral("0.0"));
        }
        if (self && !_disposed) {
            co_await _engine->open(url, source->headers);
            if (self && !_disposed)
                co_await _engine->setRate(state()->playbackRate);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || _disposed || generation != _generation)
        co_return;
    publish({.error = QStringLiteral("Playback failed. ") + failureText(failure),
             .statusMessage = QStringLiteral("Retry or choose another stream."),
             .isReconnecting = false,
             .isLoading = false,
             .isBuffering = false});
}

void PlaybackController::applyPendingSeekIfNeeded()
{
    if (!_pendingStartPosition || state()->duration <= 0us)
        return;
    const microseconds target = std::min(*_pendingStartPosition, state()->duration);
    diagnostic(QStringLiteral("position=%1s").arg(_pendingStartPosition->count() / 1'000'000));
    _pendingStartPosition.reset();
    _recovery.reset();
    [](PlaybackEngine *engine, microseconds position) -> QCoro::Task<void> {
        try {
            co_await engine->seek(position);
        } catch (...) {
        }
    }(_engine.get(), target);
}

void PlaybackController::cancelRetryTimer()
{
    if (_retryTimer) {
        _retryTimer->cancel();
        _retryTimer.reset();
    }
}

void PlaybackController::scheduleRetryIfNeeded()
{
    const PlaybackSourcePtr source = state()->source;
    if (!source || source->kind != PlaybackSourceKind::live || _retryAttempt >= maxReconnections)
        return;
    const int seconds = 1 << _retryAttempt;
    ++_retryAttempt;
    cancelRetryTimer();
    publish({.statusMessage = QStringLiteral("Retrying in %1s...").arg(seconds), .isReconnecting = true});
    const int generation = _generation;
    QPointer<PlaybackController> self(this);
    _retryTimer = _environment.timers->start(std::chrono::seconds(seconds), [self, generation, source] {
        if (self)
            self->reconnect(generation, source);
    });
}

QCoro::Task<void> PlaybackController::reconnect(int generation, PlaybackSourcePtr source)
{
    if (_disposed || generation != _generation || state()->source != source || !state()->error)
        co_return;
    _recovery.reset();
    publish({.statusMessage = QStringLiteral("Reconnecting live stream..."), .isReconnecting = true, .clearError = true});
    QPointer<PlaybackController> self(this);
    try {
        co_await _engine->open(source->url.trimmed(), source->headers);
        if (self && !_disposed)
            co_await _engine->setRate(state()->playbackRate);
    } catch (...) {
        // The engine's next error report drives the next attempt.
    }
}

QCoro::Task<void> PlaybackController::stop()
{
    ++_generation;
    _recovery.reset();
    _retryAttempt = 0;
    cancelRetryTimer();
    _pendingStartPosition.reset();

    PlaybackViewStateChange change;
    change.updateCurrentChannel = true;
    change.updateSource = true;
    change.updateSeriesItem = true;
    change.updateEpisodeQueue = true;
    change.updateActiveEpisodeIndex = true;
    change.clearError = true;
    change.clearStatus = true;
    resetStreamFields(change);
    change.playbackRate = 1.0;
    publish(change);
    if (!_disposed) {
        try {
            co_await _engine->stop();
        } catch (const std::exception &e) {
            qCWarning(lcPlayback).noquote() << "stopping the engine failed:" << redactAddressesInText(QString::fromUtf8(e.what()));
        }
    }
}

void PlaybackController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    ++_generation;
    cancelRetryTimer();
    for (const auto &subscription : std::as_const(_subscriptions))
        disconnect(subscription);
    _subscriptions.clear();
    _progressRevision->dispose();
    _listenable->dispose();
    if (!_engineDisposal)
        _engineDisposal = _engine->dispose();
}

QCoro::Task<void> PlaybackController::releasePlayer()
{
    dispose();
    QFuture<void> disposal = *_engineDisposal;
    co_await disposal;
}

void PlaybackController::handlePlaying(bool playing)
{
    PlaybackViewStateChange change;
    change.isPlaying = playing;
    change.isLoading = state()->isLoading && !playing;
    change.isReconnecting = false;
    if (playing) {
        change.clearError = true;
        change.clearStatus = true;
        cancelRetryTimer();
    }
    publish(change);
    if (playing)
        applyPendingSeekIfNeeded();
}

void PlaybackController::handleError(const QString &text)
{
    _recovery.reset(_engine->position());
    PlaybackViewStateChange change;
    change.error = QStringLiteral("Playback failed. ") + redactAddressesInText(text.trimmed());
    if (state()->source)
        change.statusMessage = QStringLiteral("Retry or choose another stream.");
    change.isLoading = false;
    change.isBuffering = false;
    change.isReconnecting = false;
    publish(change);
    scheduleRetryIfNeeded();
}

void PlaybackController::handleBuffering(bool buffering)
{
    publish({.isLoading = state()->isLoading ? buffering : false, .isBuffering = buffering});
}

void PlaybackController::handlePosition(microseconds position)
{
    const auto current = state();
    if (_recovery.observe(position, _engine->isBuffering(), _engine->isPlaying())
        && (current->error || current->isReconnecting || _retryAttempt > 0)) {
        cancelRetryTimer();
        _retryAttempt = 0;
        publish({.isReconnecting = false, .isLoading = false, .clearError = true, .clearStatus = true});
    }

    const Instant now = _environment.clock->nowMicros();
    const microseconds duration = state()->duration;
    const bool smallStep = std::chrono::abs(position - _lastPublishedPosition) < 1s;
    const bool notAtEnd = duration == 0us || duration - position > 1s;
    const bool recent = now - _lastPositionPublishAt < 500'000;
    if (!(smallStep && position != 0us && notAtEnd && recent)) {
        _lastPublishedPosition = position;
        _lastPositionPublishAt = now;
        publish({.position = position});
    }
}

void PlaybackController::handleDuration(microseconds duration)
{
    if (duration == state()->duration)
        return;
    publish({.duration = duration});
    applyPendingSeekIfNeeded();
}

void PlaybackController::handleVolume(double volume)
{
    publish({.isMuted = volume == 0, .volume = volume});
}

void PlaybackController::handleCompleted(bool completed)
{
    if (!completed)
        return;
    const auto current = state();
    if (current->isLive()) {
        // A live stream has no end: the server closing it is a failure, reconnected like one.
        if (!current->error && !current->isReconnecting)
            handleError(liveStreamEnded);
        return;
    }
    publish({.isPlaying = false});
}

void PlaybackController::handleVideoSize(int width, int height)
{
    std::optional<QSize> resolution;
    if (state()->source && width >= 1 && height >= 1)
        resolution = QSize(width, height);
    if (resolution == state()->videoResolution)
        return;
    if (resolution)
        publish({.videoResolution = resolution});
    else
        publish({.clearVideoResolution = true});
}

void PlaybackController::handleDisplayWidth(int width)
{
    _videoDisplayWidth = width;
    publishDisplayRatio();
}

void PlaybackController::handleDisplayHeight(int height)
{
    _videoDisplayHeight = height;
    publishDisplayRatio();
}

void PlaybackController::publishDisplayRatio()
{
    if (!_videoDisplayWidth || !_videoDisplayHeight || *_videoDisplayWidth < 1 || *_videoDisplayHeight < 1)
        return;
    const double ratio = static_cast<double>(*_videoDisplayWidth) / *_videoDisplayHeight;
    if (state()->videoAspectRatio == ratio)
        return;
    publish({.videoAspectRatio = ratio});
}

void PlaybackController::handleTracks(const QList<PlaybackAudioTrack> &audio, const QList<PlaybackSubtitleTrack> &subtitles)
{
    if (sameTrackIds(audio, state()->audioTracks) && sameTrackIds(subtitles, state()->subtitleTracks))
        return;
    publish({.audioTracks = audio, .subtitleTracks = subtitles});
}

void PlaybackController::handleCurrentTracks(const PlaybackAudioTrack &audio, const PlaybackSubtitleTrack &subtitle)
{
    const auto current = state();
    if (current->selectedAudioTrack && current->selectedAudioTrack->id == audio.id && current->selectedSubtitleTrack
        && current->selectedSubtitleTrack->id == subtitle.id)
        return;
    publish({.selectedAudioTrack = audio, .selectedSubtitleTrack = subtitle});
}

} // namespace kestro
