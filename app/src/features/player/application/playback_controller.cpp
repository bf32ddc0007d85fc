/*
 * Drives one playback engine and publishes what it does as a series of view states. Engine signals
 * reach the handle methods, which describe a change; publish() and setState() then put the new
 * state into the listenable. An open, a stop and the disposal each raise _generation, and work
 * that resumes after an await compares its own number and gives way to newer work. Live sources
 * are reopened after errors, while other sources have their position saved to the metadata store
 * and restored by a later open. Coroutines may outlast the controller, hence the QPointer tests
 * after awaits.
 */
#include "features/player/application/playback_controller.h"

#include "services/ui_log.h"

#include "core/network/log_redaction.h"
#include "plugins/video_output/system_display_keep_awake.h"
#include "ports/errors.h"
#include "core/async/detach.h"

#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

Q_LOGGING_CATEGORY(lcPlayback, "kestro.playback")

namespace kestro {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Limit on reopenings in a row. handlePosition() sets the count back once the stream has
// recovered, as do a new open and a stop, so the fourth failure without a recovery stays an error.
constexpr int maxReconnections = 3;
const auto liveStreamEnded = QStringLiteral("The live stream ended.");

// The phase a user would name: what the player is doing with its source.
const char *playbackPhase(const PlaybackViewState &state)
{
    // The order decides when several flags hold. After a live failure both error and
    // isReconnecting are set, which reads as "failed" until reconnect() clears the error; then it
    // reads as "reconnecting".
    return state.error            ? "failed"
           : state.isReconnecting ? "reconnecting"
           : state.isLoading      ? "loading"
           : state.isBuffering    ? "buffering"
           : state.isPlaying      ? "playing"
                                  : "paused";
}

// Goes through redactedErrorText() because the result is shown in the view state and written to
// the ui log. An error without any text gets a fixed sentence, so the view does not end in an
// empty message.
QString failureText(const std::exception_ptr &error)
{
    const QString text = redactedErrorText(error).trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown media error.") : text;
}

// The stream address as the open's diagnostic line shows it: scheme, host and port, then "/..." and
// the file name, so that the credentials an Xtream path carries never reach a log.
QString addressForLog(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("<invalid-url>");
    // The address is rebuilt from chosen parts rather than cut down, so user info, query and
    // fragment are left out.
    QString out = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    // QUrl::port() is -1 when the address names no port.
    if (url.port() >= 0)
        out += u':' + QString::number(url.port());
    out += QStringLiteral("/...");
    // The path "/live/a/b/5.ts" leaves "5.ts" and is shown as "/.../5.ts". A path that ends in a
    // slash has an empty last part and stops at "/...".
    const QString path = url.path(QUrl::FullyEncoded);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    if (!last.isEmpty())
        out += u'/' + last;
    return out;
}

// Control characters of a header from a playlist written as escapes, so that the open stays one line
// of the log and a value cannot pose as a line of its own.
QString escapedForLog(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Every header whose name mentions authorization (Authorization, Proxy-Authorization, X-Authorization...)
// is shown without its value.
QString headersForLog(const PlaybackHeaders &headers)
{
    QStringList parts;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        // The name is lower-cased first, so any mix of upper and lower case matches.
        const bool secret = it.key().toLower().contains(QStringLiteral("authorization"));
        parts.append(escapedForLog(it.key()) + QLatin1Char('=')
                     + (secret ? QStringLiteral("<redacted>") : escapedForLog(it.value())));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// What every open and every stop clears: the stream's progress, picture and tracks.
void resetStreamFields(PlaybackViewStateChange &change)
{
    // Works on the change, not on the state, and leaves volume, display mode, rate and source
    // alone. A caller that wants one of these flags on must set it after this call.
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

// What a user sees of playback change, in the kestro.ui category: the source opened (kind and title,
// never its address), the phase, the status sentence, the fullscreen mode and the position once a
// second. Each controller (one per window) is numbered in the order the process made them.
void logPlayerChange(int player, const PlaybackViewState &previous, const PlaybackViewState &next)
{
    const auto seconds = [](microseconds position) { return double(position.count()) / 1e6; };
    // Ids are compared as well as pointers: a new source object with the same id is not logged as
    // opened again.
    const bool sourceChanged =
        next.source != previous.source && (!next.source || !previous.source || next.source->id != previous.source->id);
    if (sourceChanged) {
        if (next.source)
            qCInfo(uiLog, "playback %d: opened %s \"%s\"", player, qPrintable(playbackSourceKindName(next.source->kind)),
                   qPrintable(next.source->title));
        else
            qCInfo(uiLog, "playback %d: empty", player);
    }
    const char *phase = playbackPhase(next);
    // A new source logs its phase even when the word is the same as before, so an "opened" line is
    // followed by what the player does with it.
    if (next.source && (sourceChanged || !previous.source || qstrcmp(phase, playbackPhase(previous)) != 0))
        qCInfo(uiLog, "playback %d: %s at %.3f s", player, phase, seconds(next.position));
    if (next.error != previous.error && next.error)
        qCInfo(uiLog, "playback %d: error \"%s\"", player, qPrintable(*next.error));
    if (next.status != previous.status && next.status)
        qCInfo(uiLog, "playback %d: status \"%s\"", player, qPrintable(next.status->english()));
    if (previous.isFullscreen != next.isFullscreen)
        qCInfo(uiLog, "playback %d: fullscreen %s", player, next.isFullscreen ? "on" : "off");
    // Whole seconds are compared: going from 12.9 s to 13.1 s logs a line, going from 13.1 s to
    // 13.9 s does not.
    if (next.source && next.position.count() / 1'000'000 != previous.position.count() / 1'000'000)
        qCInfo(uiLog, "playback %d: position %.3f s", player, seconds(next.position));
}

} // namespace

// Starts with an empty state, so state() can be read before the first open. The floating state and
// the keep-awake service are taken from the environment when given and made here otherwise. The
// engine and the environment's clock and timers are used without a null test, so they must be set.
PlaybackController::PlaybackController(MetadataStoreFuture store, std::unique_ptr<PlaybackEngine> engine,
                                       PlaybackControllerEnvironment environment, QObject *parent)
    : QObject(parent), _store(std::move(store)), _engine(std::move(engine)), _environment(std::move(environment)),
      _listenable(std::make_unique<PlaybackStateListenable>(std::make_shared<PlaybackViewState>())),
      _progressRevision(std::make_unique<RevisionNotifier>()), _floating(_environment.floatingPlayback),
      _keepAwake(_environment.keepAwake)
{
    // The number is kept in a Qt property, where setState() reads it for the log.
    static int controllers = 0;
    setProperty("uiPlayer", ++controllers);
    if (!_floating)
        _floating = std::make_shared<FloatingPlaybackState>();
    if (!_keepAwake)
        _keepAwake = std::make_shared<SystemDisplayKeepAwake>();
    // Without a QGuiApplication, as in a console process, the saves on loss of focus and on
    // quitting are not connected.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        _lifecycle = {
            connect(application, &QGuiApplication::applicationStateChanged, this,
                    &PlaybackController::handleApplicationState),
            // Leaving the process counts as detaching: the last chance to keep the position.
            connect(application, &QCoreApplication::aboutToQuit, this, [this] { saveInBackground(true); }),
        };
    }
    PlaybackEngine *e = _engine.get();
    // The connections are kept so that dispose() can cut them before it shuts the engine down; a
    // late signal would otherwise run a handler on a disposed controller.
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

// Covers owners that did not call releasePlayer(); dispose() returns at once when it has already
// run. The engine's disposal is started from here but not awaited.
PlaybackController::~PlaybackController()
{
    dispose();
}

VideoFrameSource *PlaybackController::videoController() const
{
    return _engine->videoOutput();
}

// The one place where the state is replaced. A null state, the same state object and anything
// after the disposal are dropped, so a coroutine that resumes late may publish without testing
// _disposed, as long as the controller still exists.
void PlaybackController::setState(PlaybackViewStatePtr next)
{
    if (_disposed || !next || next == _listenable->value())
        return;
    // Remembers the last audible volume for toggleMute(). Going from 70 to 0 leaves 70 here,
    // because a zero is not stored.
    if (next->volume > 0)
        _volumeBeforeMute = next->volume;
    // Has to run before set(), which takes over the new state and replaces the previous one that
    // the log compares it with.
    if (uiLog().isInfoEnabled() && _listenable->value()) {
        logPlayerChange(property("uiPlayer").toInt(), *_listenable->value(), *next);
    }
    _listenable->set(std::move(next));
    updateKeepAwake();
}

// The display stays on only while a source actually plays: a pause, a stop, the end of the media, an
// empty player or the disposal let it sleep again.
void PlaybackController::updateKeepAwake()
{
    const auto &current = state();
    // Gives false once disposed, so dispose() can call this method to release the display whatever
    // the last state was.
    _keepAwake->setKeepAwake(!_disposed && current->source && current->isPlaying);
}

// Fields the change does not name keep their value, so a handler lists just what it alters. The
// base is the state at the time of the call, not one read before an await.
void PlaybackController::publish(const PlaybackViewStateChange &change)
{
    setState(state()->copyWith(change));
}

void PlaybackController::diagnostic(const QString &line) const
{
    // A sink given by the environment replaces the debug log; the line does not go to both.
    if (_environment.diagnostics)
        _environment.diagnostics(line);
    else
        qCDebug(lcPlayback).noquote() << line;
}

// An empty stream address is left for openSource() to refuse. The three update flags come without
// values, which empties the episode run of a series played before.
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
    // Moved last, because the source above is filled from the channel's fields.
    options.currentChannel = std::move(channel);
    options.updateSeriesItem = true;
    options.updateEpisodeQueue = true;
    options.updateActiveEpisodeIndex = true;
    co_await openSource(std::move(source), std::move(options));
}

QCoro::Task<void> PlaybackController::playMediaItem(MediaItem item, PlaybackHeaders headers, std::optional<QString> tmdbId)
{
    // Checked here and not just in openSource(), so that the message fits a title. The method
    // returns before the generation is raised, so a source that is already open remains the
    // current one.
    const QString url = item.playbackUrl.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        publish({.error = QStringLiteral("No stream is available for this title."),
                 .status = PlaybackStatus{AppText::openDetailsAgainOrRefresh}});
        co_return;
    }
    QPointer<PlaybackController> self(this);
    PlaybackStreamOptions options;
    options.posterUrl = item.posterUrl;
    options.backdropUrl = item.backdropUrl;
    // An id passed by the caller takes precedence over the one on the item.
    options.tmdbId = tmdbId ? tmdbId : item.tmdbId;
    // Named arguments only: GCC 12 mishandles some temporaries in co_await expressions.
    std::optional<QString> id = item.id;
    std::optional<QString> subtitle = item.category;
    const std::optional<int> opened = co_await openStream(std::move(headers), PlaybackSourceKind::movie, std::move(id),
                                                          std::move(subtitle), std::move(item.title), url,
                                                          std::move(options));
    // Only while this open is still the current one: a newer open keeps its own run.
    if (!self || !opened || *opened != _generation)
        co_return;
    // openStream() asks for no change of the run for a movie, so the run is emptied here, after
    // the open.
    publish({.updateSeriesItem = true, .updateEpisodeQueue = true, .updateActiveEpisodeIndex = true});
}

QCoro::Task<void> PlaybackController::playStream(PlaybackHeaders headers, PlaybackSourceKind kind,
                                                 std::optional<QString> id, std::optional<QString> subtitle,
                                                 QString title, QString url, PlaybackStreamOptions options)
{
    // The returned generation is dropped, as nothing is published after this open.
    co_await openStream(std::move(headers), kind, std::move(id), std::move(subtitle), std::move(title), std::move(url),
                        std::move(options));
}

QCoro::Task<std::optional<int>> PlaybackController::openStream(PlaybackHeaders headers, PlaybackSourceKind kind,
                                                               std::optional<QString> id,
                                                               std::optional<QString> subtitle, QString title,
                                                               QString url, PlaybackStreamOptions options)
{
    auto source = std::make_shared<PlaybackSource>();
    // Read before the title is moved from below. The title stands in for a missing id, and the
    // result is the key under which progress is saved.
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
    // Catch-up empties the episode run together with the open; movies and episodes settle it
    // afterwards, in playMediaItem() and playEpisode().
    const bool clearsRun = kind == PlaybackSourceKind::catchup;
    OpenOptions open;
    open.initialPosition = options.initialPosition;
    open.updateSeriesItem = clearsRun;
    open.updateEpisodeQueue = clearsRun;
    open.updateActiveEpisodeIndex = clearsRun;
    co_return co_await openSource(std::move(source), std::move(open));
}

// Shared by playChannel(), openStream() and restoreFloatingSession(). Returns the generation of
// this open, also when the engine refuses it, and none when the address is empty; callers compare
// the number with _generation before they publish more. The state shows the new source as loading
// before the engine is asked. A successful open does not end the loading: handlePlaying() or
// handleError() does.
QCoro::Task<std::optional<int>> PlaybackController::openSource(PlaybackSourcePtr source, OpenOptions options)
{
    const QString url = source->url.trimmed();
    if (url.isEmpty()) {
        publish({.error = QStringLiteral("Playback failed. The stream URL was empty."),
                 .status = PlaybackStatus{AppText::selectAnotherSourceOrRetry}});
        co_return std::nullopt;
    }
    // What belongs to the previous source goes first, so the new one starts with its full number
    // of reconnections and no pending timer.
    _recovery.reset();
    _retryAttempt = 0;
    cancelRetryTimer();
    const bool live = source->kind == PlaybackSourceKind::live;
    // A live stream has no position to resume, so one handed in by the caller is dropped.
    _pendingStartPosition = live ? std::nullopt : options.initialPosition;
    const int generation = ++_generation;
    // Runs beside the open and not before it, so that a slow store does not hold up the stream.
    // The generation lets the lookup discard its result when another source was opened in the
    // meantime. A position given by the caller makes the lookup needless.
    if (!live && !options.initialPosition)
        detach(loadInitialSeek(source->id, generation), lcPlayback, "reading the resume position");
    _lastPublishedPosition = 0us;
    _lastPositionPublishAt = 0;

    PlaybackViewStateChange change;
    change.currentChannel = options.currentChannel;
    change.updateCurrentChannel = true;
    change.source = source;
    change.updateSource = true;
    change.clearError = true;
    change.status = PlaybackStatus{AppText::loadingStream};
    resetStreamFields(change);
    // Must follow resetStreamFields(), which turns this flag off.
    change.isLoading = true;
    // The rate carries over from one title to the next, but a live stream runs at 1.0.
    change.playbackRate = live ? 1.0 : state()->playbackRate;
    change.updateSeriesItem = options.updateSeriesItem;
    change.updateEpisodeQueue = options.updateEpisodeQueue;
    change.updateActiveEpisodeIndex = options.updateActiveEpisodeIndex;
    publish(change);

    diagnostic(QStringLiteral("kind=") + playbackSourceKindName(source->kind) + QStringLiteral(" url=")
               + addressForLog(url) + QStringLiteral(" headers=") + headersForLog(source->headers));

    QPointer<PlaybackController> self(this);
    std::exception_ptr failure;
    try {
        // A delay set for the previous source does not apply to the new one. The engine is asked
        // only when there is a delay to undo.
        if (_subtitleDelay != 0) {
            _subtitleDelay = 0;
            co_await _engine->setSubtitleDelay(QStringLiteral("0.0"));
        }
        // The controller may be gone after an await, and its engine with it, so self is tested
        // before _engine is used again.
        if (self && !_disposed) {
            // The rate follows the open and is read from the state at that point, so a change
            // published while the stream was opening is included.
            co_await _engine->open(url, source->headers);
            if (self && !_disposed)
                co_await _engine->setRate(state()->playbackRate);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of an older open must not put an error on the source that replaced it. The caller
    // still gets its own number and sees that it no longer matches.
    if (!failure || !self || _disposed || generation != _generation)
        co_return generation;
    publish({.error = QStringLiteral("Playback failed. ") + failureText(failure),
             .status = PlaybackStatus{AppText::retryOrChooseAnotherStream},
             .isReconnecting = false,
             .isLoading = false,
             .isBuffering = false});
    co_return generation;
}

void PlaybackController::applyPendingSeekIfNeeded()
{
    // Called when playback starts, when the duration arrives and when the saved position has been
    // read, as these come in no fixed order. The seek goes out at the first call that finds both a
    // position and a duration.
    if (!_pendingStartPosition || state()->duration <= 0us)
        return;
    // A saved position of 50 min in a file that now lasts 45 min becomes 45 min.
    const microseconds target = std::min(*_pendingStartPosition, state()->duration);
    diagnostic(QStringLiteral("position=%1s").arg(_pendingStartPosition->count() / 1'000'000));
    // Cleared before the seek, so that the next call does not seek again and pull the user back.
    _pendingStartPosition.reset();
    _recovery.reset();
    // The lambda captures nothing: its arguments are copied into the coroutine, while captures
    // would go with the temporary closure at the end of the statement. A failed seek is ignored
    // and the media plays on from where it is.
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

// Reads the counter that scheduleRetry() raises, so it has to be asked before that call and not
// after it.
bool PlaybackController::willRetry() const
{
    const PlaybackSourcePtr &source = state()->source;
    return source && source->kind == PlaybackSourceKind::live && _retryAttempt < maxReconnections;
}

// Starts the next reconnection, when willRetry() holds; `failure`, the state that shows the error, gets
// the reconnection's status.
void PlaybackController::scheduleRetry(PlaybackViewStateChange &failure)
{
    const PlaybackSourcePtr source = state()->source;
    // The shift doubles the wait: after 0, 1 and 2 earlier attempts it is 1, 2 and 4 s.
    const int seconds = 1 << _retryAttempt;
    ++_retryAttempt;
    // One timer at a time: a second error during the wait replaces the pending attempt with a
    // later one and uses up one more of the attempts.
    cancelRetryTimer();
    failure.status = PlaybackStatus::retryingIn(seconds);
    failure.isReconnecting = true;
    // The callback carries the generation and the source it was made for, so that reconnect() can
    // tell when they are out of date.
    const int generation = _generation;
    QPointer<PlaybackController> self(this);
    _retryTimer = _environment.timers->start(std::chrono::seconds(seconds), [self, generation, source] {
        if (self)
            detach(self->reconnect(generation, source), lcPlayback, "reconnecting");
    });
}

QCoro::Task<void> PlaybackController::reconnect(int generation, PlaybackSourcePtr source)
{
    // The error must still be there as well: playing clears it, so its absence means that the
    // stream came back by itself during the wait.
    if (_disposed || generation != _generation || state()->source != source || !state()->error)
        co_return;
    _recovery.reset();
    // The error goes while isReconnecting stays on, which moves the view from the failure to the
    // reconnection. Playing, a recovery seen by handlePosition() or the next error settles the
    // flag.
    publish({.status = PlaybackStatus{AppText::reconnectingLiveStream}, .isReconnecting = true, .clearError = true});
    QPointer<PlaybackController> self(this);
    try {
        // Asks the engine directly and not through openSource(), which would raise the generation
        // and set the attempt count back to zero, so the limit would not be reached.
        co_await _engine->open(source->url.trimmed(), source->headers);
        if (self && !_disposed)
            co_await _engine->setRate(state()->playbackRate);
    } catch (...) {
        // The engine's next error report drives the next attempt.
    }
}

QCoro::Task<void> PlaybackController::stop()
{
    // Raised before the first await, so that an open still under way drops its late results and a
    // source opened during the save is noticed below.
    const int generation = ++_generation;
    QPointer<PlaybackController> self(this);
    try {
        // Has to come before the state is emptied, because saveProgress() reads the source,
        // position and duration from it.
        co_await saveProgress(false, true);
    } catch (const std::exception &e) {
        // Leaving a page or closing a window must always work: a lost resume point is only logged.
        qCWarning(lcPlayback).noquote() << "saving the position before stopping failed:" << e.what();
    }
    // A source opened (or a stop or disposal made) while the save was held is not this stop's to end.
    if (!self || generation != _generation)
        co_return;
    _recovery.reset();
    _retryAttempt = 0;
    cancelRetryTimer();
    _pendingStartPosition.reset();

    // The update flags without values empty the source, the channel and the run. Volume and
    // display mode are not named, so they stay for the next source.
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
            // The engine's message may contain the stream address, so it is redacted before it is
            // logged.
            qCWarning(lcPlayback).noquote() << "stopping the engine failed:" << redactAddressesInText(QString::fromUtf8(e.what()));
        }
    }
}

void PlaybackController::dispose()
{
    if (_disposed)
        return;
    // The controller goes with its window's application: that is the application's detachment, so the
    // position is kept first. The request reaches the store before the store's own closing, which comes
    // after the providers that depend on it.
    saveInBackground(true);
    // Set after the save and before the rest: from here on setState() drops changes, and the
    // raised generation turns back coroutines that are still waiting.
    _disposed = true;
    ++_generation;
    cancelRetryTimer();
    for (const auto &subscription : std::as_const(_subscriptions))
        disconnect(subscription);
    _subscriptions.clear();
    for (const auto &connection : std::as_const(_lifecycle))
        disconnect(connection);
    _lifecycle.clear();
    _progressRevision->dispose();
    _listenable->dispose();
    updateKeepAwake();
    // The future is kept for releasePlayer(), which may be called after the disposal has begun.
    if (!_engineDisposal)
        _engineDisposal = _engine->dispose();
}

QCoro::Task<void> PlaybackController::releasePlayer()
{
    dispose();
    // The copy lives in the coroutine, so the wait does not depend on the controller's member.
    QFuture<void> disposal = *_engineDisposal;
    co_await disposal;
}

void PlaybackController::handlePlaying(bool playing)
{
    PlaybackViewStateChange change;
    change.isPlaying = playing;
    // "Not playing" while a source loads or a live stream is reopened is part of that: the flags stay
    // until the source plays or fails.
    if (playing) {
        change.isLoading = false;
        change.isReconnecting = false;
        change.clearError = true;
        change.clearStatus = true;
        // The attempt count is left as it is: a stream that plays for a moment and fails again
        // uses the next attempt. handlePosition() sets the count back.
        cancelRetryTimer();
    }
    publish(change);
    // While a source loads and its duration is still zero, saveProgress() returns without writing,
    // so a "not playing" report at that time does not overwrite the saved position.
    if (playing)
        applyPendingSeekIfNeeded();
    else
        saveInBackground(true);
}

void PlaybackController::handleError(const QString &text)
{
    // Hands over the position of the failure, from which handlePosition() goes on observing
    // whether the stream has recovered.
    _recovery.reset(_engine->position());
    PlaybackViewStateChange change;
    change.error = QStringLiteral("Playback failed. ") + redactAddressesInText(text.trimmed());
    // Without a source there is nothing to retry, so the error then brings no advice with it.
    if (state()->source)
        change.status = PlaybackStatus{AppText::retryOrChooseAnotherStream};
    change.isLoading = false;
    change.isBuffering = false;
    // A live stream that will be reopened stays reconnecting from its first failure to the last attempt.
    change.isReconnecting = false;
    // Comes after the defaults above, because scheduleRetry() overwrites the status and turns
    // isReconnecting on in the same change. Listeners thus get one state, not an error followed by
    // a reconnection.
    if (willRetry())
        scheduleRetry(change);
    publish(change);
}

// Waiting for data while a source opens is still loading: only playing or failing ends that.
void PlaybackController::handleBuffering(bool buffering)
{
    publish({.isBuffering = buffering});
}

void PlaybackController::handlePosition(microseconds position)
{
    const auto current = state();
    // observe() stands first so that it gets each position, also while nothing is wrong. The
    // second half limits the publish to the cases where an error, a reconnection or used attempts
    // are there to clear.
    if (_recovery.observe(position, _engine->isBuffering(), _engine->isPlaying())
        && (current->error || current->isReconnecting || _retryAttempt > 0)) {
        cancelRetryTimer();
        _retryAttempt = 0;
        publish({.isReconnecting = false, .isLoading = false, .clearError = true, .clearStatus = true});
    }

    const Instant now = _environment.clock->nowMicros();
    const microseconds duration = state()->duration;
    // Not every report of the engine is published. One goes out when it is at least 1 s away from
    // the last published position, is zero, has 1 s or less left of a known duration, or comes 0.5
    // s or more after the last. With a duration of 60 s, 10.2 s reported 0.2 s after 10.0 s is
    // held back, while 59.3 s goes out.
    const bool smallStep = std::chrono::abs(position - _lastPublishedPosition) < 1s;
    const bool notAtEnd = duration == 0us || duration - position > 1s;
    const bool recent = now - _lastPositionPublishAt < 500'000;
    if (!(smallStep && position != 0us && notAtEnd && recent)) {
        _lastPublishedPosition = position;
        _lastPositionPublishAt = now;
        publish({.position = position});
    }

    // The periodic save, due 10 s after the last one that succeeded. A failed save does not move
    // _lastProgressSaveAt, so the next position report tries again.
    const auto source = state()->source;
    if (source && source->kind != PlaybackSourceKind::live && !_isSavingProgress
        && now - _lastProgressSaveAt >= 10'000'000)
        saveInBackground(false);
}

void PlaybackController::handleDuration(microseconds duration)
{
    if (duration == state()->duration)
        return;
    // Published first, because applyPendingSeekIfNeeded() reads the duration from the state.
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
    // If an error was already reported, its handling has begun; counting the close of the same
    // stream too would cost a second attempt.
    if (current->isLive()) {
        // A live stream has no end: the server closing it is a failure, reconnected like one.
        if (!current->error && !current->isReconnecting)
            handleError(liveStreamEnded);
        return;
    }
    detach(handlePlaybackCompleted(), lcPlayback, "the end of playback");
}

void PlaybackController::handleVideoSize(int width, int height)
{
    // A size below 1 in either direction, or any size without a source, counts as no picture and
    // clears the resolution.
    std::optional<QSize> resolution;
    if (state()->source && width >= 1 && height >= 1)
        resolution = QSize(width, height);
    if (resolution == state()->videoResolution)
        return;
    // An absent value in a change means "unchanged", so clearing needs a flag of its own.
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
    // Width and height arrive by separate signals, so the first one to come finds the other
    // missing and publishes nothing. A display size of 1920 by 1080 gives about 1.778.
    if (!_videoDisplayWidth || !_videoDisplayHeight || *_videoDisplayWidth < 1 || *_videoDisplayHeight < 1)
        return;
    const double ratio = static_cast<double>(*_videoDisplayWidth) / *_videoDisplayHeight;
    if (state()->videoAspectRatio == ratio)
        return;
    publish({.videoAspectRatio = ratio});
}

void PlaybackController::handleTracks(const QList<PlaybackAudioTrack> &audio, const QList<PlaybackSubtitleTrack> &subtitles)
{
    // Lists that sameTrackIds() finds equal cause no publish, so a repeated report does not wake
    // the listeners.
    if (sameTrackIds(audio, state()->audioTracks) && sameTrackIds(subtitles, state()->subtitleTracks))
        return;
    publish({.audioTracks = audio, .subtitleTracks = subtitles});
}

void PlaybackController::handleCurrentTracks(const PlaybackAudioTrack &audio, const PlaybackSubtitleTrack &subtitle)
{
    // Both selections must match for the report to be dropped. After an open both are empty, so
    // the first report gets through.
    const auto current = state();
    if (current->selectedAudioTrack && current->selectedAudioTrack->id == audio.id && current->selectedSubtitleTrack
        && current->selectedSubtitleTrack->id == subtitle.id)
        return;
    publish({.selectedAudioTrack = audio, .selectedSubtitleTrack = subtitle});
}

// ---- Saved progress ----

namespace {

// Truncates towards zero: 1999 us gives 1 ms.
std::int64_t wholeMillis(microseconds value)
{
    return std::chrono::duration_cast<milliseconds>(value).count();
}

// Near the end a title counts as watched: at most 120 s left, or 95 % played.
bool isNearCompletion(microseconds position, microseconds duration)
{
    // Without this test an unknown duration of zero would pass the next check, and the title would
    // count as watched from the start.
    if (duration <= 0us)
        return false;
    if (duration - position <= 120s)
        return true;
    // Whole numbers avoid rounding. Above 40 min this rule comes first, because 5 % is then more
    // than 120 s: a 100 min title counts from 95 min on, where 5700000 * 100 equals 6000000 * 95.
    return wholeMillis(position) * 100 >= wholeMillis(duration) * 95;
}

} // namespace

// Waits until the store is open and throws when the future ends without one, so callers need no
// null test. The wait runs on a copy of the future, which shares its result with the member.
QCoro::Task<std::shared_ptr<LocalMetadataStore>> PlaybackController::awaitStore()
{
    QFuture<std::shared_ptr<LocalMetadataStore>> store = _store;
    auto opened = co_await store;
    if (!opened)
        throw StateError(QStringLiteral("Database is closed"));
    co_return opened;
}

QCoro::Task<void> PlaybackController::saveProgress(bool completedOverride, bool force)
{
    // The record is built from this snapshot before the first await. QCoro tasks start at once, so
    // a caller that drops the task, or empties the state right after the call, still has the
    // position of this moment passed on.
    const auto current = state();
    if (!current->source || current->source->kind == PlaybackSourceKind::live || current->duration <= 0us)
        co_return;
    // A finished title is stored at its full length, whatever the last published position was.
    const microseconds position = completedOverride ? current->duration : current->position;
    PlaybackProgress record;
    record.mediaId = current->source->id;
    record.durationMs = wholeMillis(current->duration);
    // Keeps the record within the title when the engine reports a position past the end.
    record.positionMs = std::clamp<std::int64_t>(wholeMillis(position), 0, record.durationMs);
    record.isCompleted = completedOverride || isNearCompletion(position, current->duration);
    record.updatedAt = _environment.clock->nowMicros();
    // The periodic save and the one at the end skip positions below 5 s, so a brief look into a
    // title leaves no record. A forced save writes them too.
    if (!force && record.positionMs < 5000)
        co_return;

    QPointer<PlaybackController> self(this);
    _isSavingProgress = true;
    try {
        auto store = co_await awaitStore();
        co_await store->savePlaybackProgress(record);
    } catch (...) {
        // The flag has to fall on failure as well, or it would hold back the periodic saves in
        // handlePosition().
        if (self)
            _isSavingProgress = false;
        throw;
    }
    if (!self)
        co_return;
    _progressRevision->increment(); // does nothing once disposed
    _lastProgressSaveAt = _environment.clock->nowMicros();
    _isSavingProgress = false;
}

void PlaybackController::saveInBackground(bool force)
{
    // The dropped task runs on by itself. Failures end in a log line here, since no caller is left
    // to receive them.
    [](QPointer<PlaybackController> self, bool force) -> QCoro::Task<void> {
        try {
            co_await self->saveProgress(false, force);
        } catch (const std::exception &e) {
            qCWarning(lcPlayback).noquote() << "saving the playback position failed:" << e.what();
        }
    }(QPointer<PlaybackController>(this), force);
}

QCoro::Task<void> PlaybackController::saveProgressNow()
{
    co_await saveProgress(false, true);
}

QCoro::Task<std::optional<PlaybackProgress>> PlaybackController::lookupSavedProgress(QString mediaId)
{
    auto store = co_await awaitStore();
    co_return co_await store->loadPlaybackProgress(mediaId);
}

// Raises the revision as a save does, so that whoever watches it learns of the removal too.
QCoro::Task<void> PlaybackController::clearSavedProgress(QString mediaId)
{
    QPointer<PlaybackController> self(this);
    auto store = co_await awaitStore();
    co_await store->clearPlaybackProgress(mediaId);
    if (self)
        _progressRevision->increment();
}

QCoro::Task<void> PlaybackController::loadInitialSeek(QString mediaId, int generation)
{
    QPointer<PlaybackController> self(this);
    std::optional<PlaybackProgress> saved;
    try {
        saved = co_await lookupSavedProgress(mediaId);
    } catch (const std::exception &e) {
        qCWarning(lcPlayback).noquote() << "reading the saved position failed:" << e.what();
        co_return;
    }
    // Below 15 s, or when finished, a title starts from the beginning: 14.9 s is ignored, 15 s is
    // resumed. The generation test drops a position that was read for a source replaced in the
    // meantime.
    if (!self || _disposed || generation != _generation || !saved || saved->positionMs < 15000 || saved->isCompleted)
        co_return;
    _pendingStartPosition = milliseconds(saved->positionMs);
    applyPendingSeekIfNeeded();
}

void PlaybackController::handleApplicationState(Qt::ApplicationState applicationState)
{
    // Inactive, hidden and suspended are treated alike, so a mere loss of focus saves the position
    // as well.
    if (_disposed || applicationState == Qt::ApplicationActive)
        return;
    saveInBackground(true);
}

// ---- Episode run ----

QCoro::Task<void> PlaybackController::playEpisode(std::optional<int> index, MediaEpisode episode,
                                                  std::optional<int> episodeNumber, QList<MediaEpisode> queue,
                                                  PlaybackHeaders headers, std::optional<int> seasonNumber,
                                                  MediaItem seriesItem, std::optional<QString> tmdbId)
{
    const QString url = episode.url.value_or(QString()).trimmed();
    if (url.isEmpty()) {
        publish({.error = QStringLiteral("No stream is available for this episode."),
                 .status = PlaybackStatus{AppText::tryAnotherEpisodeOrReload}});
        co_return;
    }
    PlaybackStreamOptions options;
    options.parentMediaId = seriesItem.id;
    options.posterUrl = seriesItem.posterUrl;
    options.backdropUrl = seriesItem.backdropUrl;
    options.tmdbId = tmdbId ? tmdbId : seriesItem.tmdbId;
    // The episode's own season and number win; the caller's values fill in when it has none.
    options.seasonNumber = episode.season ? episode.season : seasonNumber;
    options.episodeNumber = episode.episode ? episode.episode : episodeNumber;
    // Series and episode id together form the key of the saved progress: series 12 and episode 34
    // give "episode_12_34".
    std::optional<QString> id = QStringLiteral("episode_") + seriesItem.id + QLatin1Char('_') + episode.id;
    std::optional<QString> subtitle = seriesItem.title;
    QPointer<PlaybackController> self(this);
    const std::optional<int> opened = co_await openStream(std::move(headers), PlaybackSourceKind::episode,
                                                          std::move(id), std::move(subtitle), episode.title, url,
                                                          std::move(options));
    // The run goes with this episode's open only: a newer open keeps its own.
    if (!self || !opened || *opened != _generation)
        co_return;
    // Also reached when the engine refused the stream, because the generation still matches. The
    // run is then in place, and the user can step on to another episode.
    PlaybackViewStateChange change;
    change.seriesItem = std::move(seriesItem);
    change.updateSeriesItem = true;
    change.episodeQueue = std::move(queue);
    change.updateEpisodeQueue = true;
    if (index) {
        change.activeEpisodeIndex = index;
        change.updateActiveEpisodeIndex = true;
    }
    publish(change);
}

QCoro::Task<void> PlaybackController::playNextEpisode()
{
    const auto current = state();
    if (!current->seriesItem || !current->activeEpisodeIndex || !current->source)
        co_return;
    const int i = *current->activeEpisodeIndex;
    // The last entry has no successor: in a queue of 3, index 2 gives 3 >= 3 and ends here.
    if (i < 0 || i + 1 >= current->episodeQueue.size())
        co_return;
    MediaEpisode next = current->episodeQueue[i + 1];
    std::optional<int> index = i + 1;
    // The number counts from one, the index from zero: from index 0 the next index is 1 and its
    // number 2. playEpisode() uses the number when the episode carries none.
    std::optional<int> number = i + 2;
    std::optional<int> season = next.season ? next.season : current->source->seasonNumber;
    co_await playEpisode(index, std::move(next), number, current->episodeQueue, current->source->headers, season,
                         *current->seriesItem, current->source->tmdbId);
}

QCoro::Task<void> PlaybackController::playPreviousEpisode()
{
    const auto current = state();
    if (!current->seriesItem || !current->activeEpisodeIndex || !current->source)
        co_return;
    const int i = *current->activeEpisodeIndex;
    if (i <= 0 || i > current->episodeQueue.size() - 1)
        co_return;
    std::optional<int> index = i - 1;
    // Counts from one as well: from index 2 the target is index 1, whose number is 2.
    std::optional<int> number = i;
    std::optional<QString> noTmdbId;
    co_await playEpisode(index, current->episodeQueue[i - 1], number, current->episodeQueue, current->source->headers,
                         current->source->seasonNumber, *current->seriesItem, noTmdbId);
}

QCoro::Task<void> PlaybackController::handlePlaybackCompleted()
{
    // A completion is handled once per open; further reports for the same generation end here, so
    // the next episode is not started twice.
    if (_completedGeneration == _generation)
        co_return;
    const auto current = state();
    // An end reported after an error or during loading is not the end of the title and must not
    // mark it as watched.
    if (!current->source || current->error || current->isLoading)
        co_return;
    const int generation = _generation;
    _completedGeneration = generation;
    // Decided before the save, from the state in which the title ended.
    const bool playsNext = current->source->kind == PlaybackSourceKind::episode && current->hasNextEpisode();
    QPointer<PlaybackController> self(this);
    // A failed save is logged and does not keep the next episode from starting.
    try {
        co_await saveProgress(true, false);
    } catch (const std::exception &e) {
        qCWarning(lcPlayback).noquote() << "saving the finished title failed:" << e.what();
    }
    // If the user opened or stopped something during the save, the next episode must not take its
    // place.
    if (!self || _disposed || generation != _generation)
        co_return;
    if (playsNext)
        co_await playNextEpisode();
    else
        publish({.isPlaying = false});
}

// ---- Leaving a page ----

void PlaybackController::leavePage()
{
    // Remembers what was playing when the page was left. A different source in the state by the
    // time the callback runs was opened later and is left alone.
    const PlaybackSourcePtr source = state()->source;
    QPointer<PlaybackController> self(this);
    _floating->afterNavigation([self, source]() -> QCoro::Task<void> {
        if (!self || self->_disposed || !source || self->state()->source != source)
            co_return;
        // A named function object: GCC 12 destroys temporaries of a co_await expression too early.
        std::function<QCoro::Task<void>()> stop = [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->stop();
        };
        // Playback is not stopped directly: the stop is handed to the floating state as a
        // callback.
        co_await self->_floating->leavePage(true, std::move(stop));
    });
}

// ---- User controls ----

QCoro::Task<void> PlaybackController::togglePlayPause()
{
    if (!state()->source)
        co_return;
    // Nothing is published here; isPlaying follows from the engine's report in handlePlaying().
    if (state()->isPlaying) {
        co_await _engine->pause();
        co_await saveProgress(false, true);
    } else {
        co_await _engine->play();
    }
}

QCoro::Task<void> PlaybackController::seekTo(microseconds position)
{
    if (!state()->canSeek())
        co_return;
    // A step back past the start lands on zero: at 4 s, seekBy() with -10 s asks for -6 s and gets
    // 0.
    const microseconds target = std::max(position, 0us);
    // Shown before the engine has moved, so the view does not wait for it. The two assignments
    // that follow let handlePosition() measure its next step from the target.
    publish({.position = target});
    _lastPublishedPosition = target;
    _lastPositionPublishAt = _environment.clock->nowMicros();
    _recovery.reset();
    QPointer<PlaybackController> self(this);
    co_await _engine->seek(target);
    if (self)
        co_await saveProgress(false, true);
}

QCoro::Task<void> PlaybackController::seekBy(microseconds offset)
{
    if (!state()->canSeek())
        co_return;
    co_await seekTo(state()->position + offset);
}

QCoro::Task<void> PlaybackController::setVolume(double volume)
{
    // Published ahead of the engine's answer; handleVolume() later publishes what the engine
    // reports.
    publish({.isMuted = volume == 0, .volume = volume});
    co_await _engine->setVolume(volume);
}

QCoro::Task<void> PlaybackController::toggleMute()
{
    co_await setVolume(state()->isMuted ? _volumeBeforeMute : 0.0);
}

QCoro::Task<void> PlaybackController::setPlaybackRate(double rate)
{
    // NaN has to be refused here, because std::clamp would pass it on. Live streams keep the 1.0
    // that openSource() gave them.
    if (!state()->source || state()->isLive() || !std::isfinite(rate))
        co_return;
    const double clamped = std::clamp(rate, 0.5, 2.0);
    QPointer<PlaybackController> self(this);
    // The state changes once the engine has taken the rate; if the call throws, the old rate stays
    // on show. A request for 3.0 is applied as 2.0.
    co_await _engine->setRate(clamped);
    if (self)
        publish({.playbackRate = clamped});
}

QCoro::Task<void> PlaybackController::setAudioTrack(PlaybackAudioTrack track)
{
    publish({.selectedAudioTrack = track});
    co_await _engine->setAudioTrack(track.id);
}

QCoro::Task<void> PlaybackController::setSubtitleTrack(PlaybackSubtitleTrack track)
{
    publish({.selectedSubtitleTrack = track});
    co_await _engine->setSubtitleTrack(track);
}

QCoro::Task<void> PlaybackController::addSubtitleTrack(PlaybackSubtitleTrack track)
{
    // A track with the id of an existing one replaces it and moves to the end, so adding the same
    // track twice does not list it twice.
    QList<PlaybackSubtitleTrack> tracks;
    for (const auto &existing : state()->subtitleTracks) {
        if (existing.id != track.id)
            tracks.append(existing);
    }
    tracks.append(track);
    publish({.subtitleTracks = tracks, .selectedSubtitleTrack = track});
    co_await _engine->setSubtitleTrack(track);
}

QCoro::Task<void> PlaybackController::setSubtitleDelay(double seconds)
{
    if (!std::isfinite(seconds))
        co_return;
    // A request for 75 s becomes 60 s and reaches the engine as "60.0", with one decimal.
    const double delay = std::clamp(seconds, -60.0, 60.0);
    const QString text = QString::number(delay, 'f', 1);
    QPointer<PlaybackController> self(this);
    QCoro::Task<void> applying = _engine->setSubtitleDelay(text);
    co_await std::move(applying);
    // The delay is the engine's once it holds it; a refusal leaves the one before.
    if (self)
        _subtitleDelay = delay;
}

QCoro::Task<void> PlaybackController::restoreFloatingSession(PlaybackViewStatePtr restored, microseconds position)
{
    if (!restored || !restored->source)
        co_return;
    QPointer<PlaybackController> self(this);
    OpenOptions options;
    options.currentChannel = restored->currentChannel;
    // Takes the place of the saved position: openSource() skips the lookup in the store when this
    // is set.
    options.initialPosition = position;
    const std::optional<int> opened = co_await openSource(restored->source, std::move(options));
    if (!self || _disposed || !opened || *opened != _generation)
        co_return;
    // The whole run is written, empty parts included, so that nothing of an earlier series stays
    // behind.
    PlaybackViewStateChange run;
    run.seriesItem = restored->seriesItem;
    run.updateSeriesItem = true;
    run.episodeQueue = restored->episodeQueue;
    run.updateEpisodeQueue = true;
    run.activeEpisodeIndex = restored->activeEpisodeIndex;
    run.updateActiveEpisodeIndex = true;
    run.displayMode = restored->displayMode;
    publish(run);
    co_await setVolume(restored->volume);
    if (!self || _disposed)
        co_return;
    if (restored->selectedAudioTrack)
        co_await setAudioTrack(*restored->selectedAudioTrack);
    if (!self || _disposed)
        co_return;
    if (restored->selectedSubtitleTrack)
        co_await setSubtitleTrack(*restored->selectedSubtitleTrack);
    if (!self || _disposed)
        co_return;
    // Comes last: the open starts playback by itself, so a session that was paused has to be
    // paused again once its volume and tracks are set.
    if (!restored->isPlaying)
        co_await _engine->pause();
}

void PlaybackController::setDisplayMode(PlaybackDisplayMode mode)
{
    if (mode != state()->displayMode)
        publish({.displayMode = mode});
}

void PlaybackController::cycleDisplayMode()
{
    publish({.displayMode = nextDisplayMode(state()->displayMode)});
}

void PlaybackController::setFullscreen(bool value)
{
    // Also ends a running transition, so a completed change needs no call of
    // cancelFullscreenTransition().
    publish({.isFullscreen = value, .isFullscreenTransitioning = false});
}

bool PlaybackController::beginFullscreenTransition()
{
    const auto current = state();
    // Refusing during a transition makes two quick requests start just one. A caller that gets
    // true has to finish with setFullscreen() or cancelFullscreenTransition(); otherwise further
    // requests are refused until the next open or stop resets the flag.
    if (!current->source || current->isFullscreen || current->isFullscreenTransitioning)
        return false;
    publish({.isFullscreenTransitioning = true});
    return true;
}

void PlaybackController::cancelFullscreenTransition()
{
    if (state()->isFullscreenTransitioning)
        publish({.isFullscreenTransitioning = false});
}

} // namespace kestro
