#include "features/player/presentation/playback_surface.h"

#include "app/providers.h"
#include "features/library/data/episode_segments_repository.h"
#include "features/player/application/playback_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "player/playback_icon.h"
#include "player/playback_outcome_views.h"
#include "player/player_buttons.h"
#include "player/player_popovers.h"
#include "player/reference_playback_chrome.h"
#include "state/consumer_binding.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>

namespace kestro {

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

QCoro::Task<EpisodeSegments> loadSharedSegments(std::optional<QString> tmdbId, std::optional<int> season,
                                                std::optional<int> episode, microseconds duration)
{
    co_return co_await EpisodeSegmentsRepository::shared().load(std::move(tmdbId), season, episode, duration);
}

// A fire-and-forget action: nothing escapes to the event loop.
void runDetached(QCoro::Task<void> task)
{
    [](QCoro::Task<void> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (const std::exception &e) {
            qWarning("playback action failed: %s", e.what());
        }
    }(std::move(task));
}

} // namespace

PlaybackSurface::PlaybackSurface(PlaybackController *controller, ProviderContainer *container, QWidget *placeholder,
                                 QWidget *parent)
    : QWidget(parent), _controller(controller), _segmentsLoader(loadSharedSegments),
      _placeholder(placeholder ? placeholder : new QWidget)
{
    setObjectName(QStringLiteral("playback-surface"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    _placeholder->setParent(this);
    _placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    _gesture = new PlayerTapGesture(this);
    _gesture->setOnTap([this] { handleSurfaceTap(); });
    _gesture->setOnDoubleTap([this] { toggleFullscreen(); });

    if (container) {
        _binding = new ConsumerBinding(*container, this, [this](ConsumerBinding &b) {
            const auto settings = b.watch(subtitleSettingsProvider);
            VideoKey key;
            if (const SubtitleSettings *value = settings.valueOrNull()) {
                key.enabled = value->enabled;
                key.size = value->size;
                key.textColor = value->textColor;
                key.backgroundColor = value->backgroundColor;
                key.bold = value->bold;
            }
            _subtitleKey = key;
            if (_haveInputs)
                updateVideo();
        });
        _binding->refresh();
    }

    if (_controller) {
        FloatingPlaybackState *floating = _controller->floatingPlayback();
        _floatingConnection = connect(floating, &FloatingPlaybackState::valueChanged, this, [this] {
            if (_haveInputs)
                rebuild();
        });
        QPointer<PlaybackSurface> self(this);
        floating->registerSurface(this, [self] { return self && self->isVideoVisible(); });
    }
}

PlaybackSurface::~PlaybackSurface()
{
    disconnect(_floatingConnection);
    if (_controller)
        _controller->floatingPlayback()->unregisterSurface(this);
    if (_hideTimer)
        _hideTimer->cancel();
}

void PlaybackSurface::setDoubleTapDelay(milliseconds delay)
{
    _gesture->setDoubleTapDelay(delay);
}

QString PlaybackSurface::speedLabel(const QString &code)
{
    if (code == u"fr")
        return QStringLiteral("Vitesse de lecture");
    if (code == u"es")
        return QStringLiteral("Velocidad de reproducción");
    if (code == u"ar")
        return QStringLiteral("سرعة التشغيل");
    return QStringLiteral("Playback speed");
}

void PlaybackSurface::setInputs(PlaybackSurfaceInputs inputs)
{
    if (!inputs.state)
        inputs.state = std::make_shared<const PlaybackViewState>();
    const bool first = !_haveInputs;
    const auto sourceId = [](const PlaybackSurfaceInputs &in) {
        return in.state->source ? std::optional<QString>(in.state->source->id) : std::nullopt;
    };
    const bool changed = first || sourceId(_inputs) != sourceId(inputs) || _inputs.interactive != inputs.interactive
        || _inputs.showControls != inputs.showControls;
    _inputs = std::move(inputs);
    _haveInputs = true;
    loadSegments();
    rebuild();
    if (changed)
        scheduleHide();
}

bool PlaybackSurface::canRenderVideo() const
{
    if (!_controller || !_haveInputs)
        return false;
    if (!_inputs.keepVideoWhileFloating && _controller->floatingPlayback()->value() != FloatingMode::none)
        return false;
    const PlaybackViewState &state = *_inputs.state;
    return _inputs.interactive && state.source && (_inputs.isFullscreen || !state.isFullscreen);
}

bool PlaybackSurface::isVideoVisible() const
{
    if (_inputs.keepVideoWhileFloating || !canRenderVideo())
        return false;
    // A hidden part of the interface (a kept-alive background page, a window not shown) shows nothing.
    return isVisible();
}

microseconds PlaybackSurface::displayedPosition() const
{
    if (_isSeeking && _seekPreviewMs)
        return duration_cast<microseconds>(milliseconds(std::llround(*_seekPreviewMs)));
    return _inputs.state ? _inputs.state->position : 0us;
}

QString PlaybackSurface::heading() const
{
    const PlaybackViewState &state = *_inputs.state;
    if (_inputs.title)
        return *_inputs.title;
    if (state.source)
        return state.source->title;
    if (state.currentChannel)
        return state.currentChannel->name;
    return appText(this, AppText::playback);
}

QString PlaybackSurface::secondLine() const
{
    const PlaybackViewState &state = *_inputs.state;
    if (_inputs.subtitle)
        return *_inputs.subtitle;
    if (state.source && state.source->subtitle)
        return *state.source->subtitle;
    if (state.currentChannel)
        return state.currentChannel->groupTitle;
    return {};
}

QStringList PlaybackSurface::episodeOfferLabels() const
{
    QStringList labels;
    for (const QPointer<QWidget> &offer : _offers) {
        if (auto *button = qobject_cast<ReferencePlaybackAction *>(offer.data()))
            labels << button->label();
    }
    return labels;
}

void PlaybackSurface::rebuild()
{
    updateVideo();
    updateControls();
    applyCursor();
    relayout();
}

void PlaybackSurface::updateVideo()
{
    const bool render = canRenderVideo();
    if (!render) {
        if (_video)
            _video->hide();
        _placeholder->show();
        _placeholder->lower();
        return;
    }
    const PlaybackViewState &state = *_inputs.state;
    VideoKey key = _subtitleKey.value_or(VideoKey{});
    key.source = _controller ? _controller->videoController() : nullptr;
    if (_inputs.videoFit) {
        key.fit = *_inputs.videoFit;
    } else {
        switch (state.displayMode) {
        case PlaybackDisplayMode::ratio16x9: key.fit = VideoFit::contain; break;
        case PlaybackDisplayMode::stretch: key.fit = VideoFit::fill; break;
        case PlaybackDisplayMode::cover: key.fit = VideoFit::cover; break;
        }
    }
    key.forcedRatio = state.effectiveAspectRatio().has_value();
    if (!_video || !_videoKey || !(*_videoKey == key)) {
        delete _video;
        _video = new VideoView(this);
        _video->setObjectName(QStringLiteral("playback-video"));
        _video->setAttribute(Qt::WA_TransparentForMouseEvents);
        _video->setSource(_controller ? _controller->videoController() : nullptr);
        _video->setFit(key.fit);
        _video->setAspectRatio(state.effectiveAspectRatio());
        VideoSubtitleStyle style;
        style.visible = key.enabled;
        style.fontSize = key.size;
        style.textColor = QColor::fromRgba(key.textColor);
        style.backgroundColor = QColor::fromRgba(key.backgroundColor);
        style.bold = key.bold;
        _video->setSubtitleStyle(style);
        _videoKey = key;
        ++_videoBuilds;
    }
    _placeholder->hide();
    _video->setGeometry(rect());
    _video->show();
    _video->lower();
}

bool PlaybackSurface::canOpenFloatingPlayback() const
{
    return _controller && _controller->floatingPlayback()->hasOpener() && !_inputs.keepVideoWhileFloating
        && _inputs.state->source;
}

void PlaybackSurface::updateControls()
{
    const PlaybackViewState &state = *_inputs.state;

    // The failure notice, on interactive surfaces only.
    const bool failed = state.error && _inputs.interactive;
    if (failed && !_failure) {
        _failure = new PlaybackFailureNotice(QString(), QString(), this);
        _failure->setObjectName(QStringLiteral("playback-failure"));
        _failure->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_failure) {
        _failure->setVisible(failed);
        if (failed) {
            const QString line = state.isReconnecting ? appText(this, AppText::retrying)
                                                      : state.statusMessage.value_or(appText(this, AppText::retrying));
            _failure->setTexts(appText(this, AppText::playbackFailed), line);
        }
    }

    if (!_inputs.showControls) {
        if (_chrome)
            _chrome->hide();
        return;
    }
    if (!_chrome) {
        _chrome = new ReferencePlaybackChrome(this);
        _chrome->setObjectName(QStringLiteral("playback-chrome"));
        _chrome->setTimerScheduler(_timers);
        _chrome->setOnTap([this] { handleSurfaceTap(); });
        _chrome->setOnDoubleTap([this] { toggleFullscreen(); });
        _chrome->installEventFilter(this);
    }
    _chrome->setOnBack([this] { runControlAction(_inputs.onExitFullscreen); });
    _chrome->setTitle(heading());
    _chrome->setSubtitle(secondLine());
    _chrome->setLive(state.isLive());
    _chrome->setControlsVisible(_controlsVisible);
    _chrome->show();

    // The offers of an episode, "Skip intro" first.
    for (const QPointer<QWidget> &offer : std::as_const(_offers))
        delete offer.data();
    _offers.clear();
    const microseconds position = displayedPosition();
    QList<QWidget *> offers;
    bool offersNext = false;
    if (state.canSeek()) {
        if (const std::optional<milliseconds> end = _segments.introEnd(position)) {
            const microseconds target = *end;
            auto *skip = new PlayerEpisodeButton(appText(this, AppText::skipIntro), [this, target] {
                if (_controller)
                    runDetached(_controller->seekTo(target));
            });
            offers << skip;
        }
    }
    if (_segments.offerNextEpisode(position, state.duration, state.hasNextEpisode())) {
        offersNext = true;
        auto *next = new PlayerEpisodeButton(appText(this, AppText::nextEpisode), [this] {
            if (_controller)
                runDetached(_controller->playNextEpisode());
        });
        offers << next;
    }
    for (QWidget *offer : offers)
        _offers << offer;
    _chrome->setEpisodeActions(offers);

    // The floating-player action.
    QList<QWidget *> top;
    if (canOpenFloatingPlayback()) {
        if (!_floatingAction) {
            _floatingAction = new PlaybackDockButton(PlaybackIcon::pictureInPicture, appText(this, AppText::floatingPlayer),
                                                     [this] { runDetached(openFloatingPlayback()); });
            _floatingAction->setObjectName(QStringLiteral("floating-player-action"));
        }
        top << _floatingAction;
    } else if (_floatingAction) {
        delete _floatingAction;
        _floatingAction = nullptr;
    }
    _chrome->setTopActions(top);

    // The speed control for what is not live, then the page's own actions.
    QList<QWidget *> trailing;
    if (state.source && !state.isLive()) {
        if (!_speed) {
            const AppLocalizationScope *scope = AppLocalizationScope::find(this);
            const QString code = appLanguageCode(scope ? scope->language() : AppLanguage::en);
            _speed = new PlayerSpeedControl(
                speedLabel(code), state.playbackRate,
                [this](double rate) {
                    if (_controller)
                        runDetached(_controller->setPlaybackRate(rate));
                },
                [this](bool open) {
                    if (open)
                        showControls();
                    else
                        scheduleHide();
                });
            _speed->setObjectName(QStringLiteral("playback-speed"));
        }
        _speed->setRate(state.playbackRate);
        trailing << _speed;
    } else if (_speed) {
        delete _speed;
        _speed = nullptr;
    }
    for (QWidget *action : std::as_const(_inputs.trailingActions)) {
        auto *dock = qobject_cast<PlaybackDockButton *>(action);
        if (offersNext && dock && dock->icon() == PlaybackIcon::next) {
            action->hide();
            continue;
        }
        trailing << action;
    }
    _shownTrailing = trailing;
    _chrome->setUtilityActions(trailing);
}

void PlaybackSurface::relayout()
{
    _placeholder->setGeometry(rect());
    if (_video)
        _video->setGeometry(rect());
    if (_failure && _failure->isVisible()) {
        const QSize hint = _failure->sizeHint().boundedTo(size());
        _failure->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
        _failure->raise();
    }
    if (_chrome) {
        _chrome->setGeometry(rect());
        _chrome->raise();
    }
}

void PlaybackSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PlaybackSurface::applyCursor()
{
    if (_controlsVisible)
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
}

void PlaybackSurface::showControls()
{
    if (_hideTimer) {
        _hideTimer->cancel();
        _hideTimer.reset();
    }
    if (!_controlsVisible) {
        _controlsVisible = true;
        if (_chrome)
            _chrome->setControlsVisible(true);
        applyCursor();
    }
}

void PlaybackSurface::scheduleHide()
{
    if (!_inputs.showControls)
        return;
    showControls();
    if (!_inputs.interactive)
        return;
    QPointer<PlaybackSurface> self(this);
    _hideTimer = _timers->start(hideDelay, [self] {
        if (self)
            self->hideTimerFired();
    });
}

void PlaybackSurface::hideTimerFired()
{
    _hideTimer.reset();
    if (_isSeeking)
        return;
    if (_inputs.interactive && (_inputs.state->source || _inputs.state->isPlaying)) {
        _controlsVisible = false;
        if (_chrome)
            _chrome->setControlsVisible(false);
        applyCursor();
    }
}

void PlaybackSurface::hideControls()
{
    if (_hideTimer) {
        _hideTimer->cancel();
        _hideTimer.reset();
    }
    if (_controlsVisible && _inputs.showControls) {
        _controlsVisible = false;
        if (_chrome)
            _chrome->setControlsVisible(false);
        applyCursor();
    }
}

void PlaybackSurface::handlePointerMove(QPoint position)
{
    if (_lastPointerPosition == position)
        return;
    _lastPointerPosition = position;
    scheduleHide();
}

void PlaybackSurface::mouseMoveEvent(QMouseEvent *event)
{
    handlePointerMove(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void PlaybackSurface::enterEvent(QEnterEvent *event)
{
    handlePointerMove(event->position().toPoint());
    QWidget::enterEvent(event);
}

bool PlaybackSurface::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer over the controls counts as over the surface.
    if (watched == _chrome && event->type() == QEvent::MouseMove) {
        const auto *move = static_cast<QMouseEvent *>(event);
        handlePointerMove(_chrome->mapTo(this, move->position().toPoint()));
    }
    return QWidget::eventFilter(watched, event);
}

void PlaybackSurface::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (_controlsVisible)
            scheduleHide();
        break;
    case Qt::Key_Escape:
        if (_inputs.interactive && _inputs.isFullscreen) {
            const std::function<void()> &exit =
                _inputs.usesWindowFullscreen ? _inputs.onToggleWindowFullscreen : _inputs.onExitFullscreen;
            if (exit) {
                exit();
                event->accept();
                return;
            }
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void PlaybackSurface::handleSurfaceTap()
{
    if (_inputs.showControls) {
        if (_controlsVisible)
            hideControls();
        else
            scheduleHide();
        return;
    }
    if (!_inputs.isFullscreen && _inputs.onEnterFullscreen)
        _inputs.onEnterFullscreen();
}

void PlaybackSurface::toggleFullscreen()
{
    if (_inputs.onToggleWindowFullscreen) {
        _inputs.onToggleWindowFullscreen();
        return;
    }
    const std::function<void()> &action = _inputs.isFullscreen ? _inputs.onExitFullscreen : _inputs.onEnterFullscreen;
    if (action)
        action();
}

void PlaybackSurface::handlePrimaryAction()
{
    if (_inputs.interactive && _controller)
        runDetached(_controller->togglePlayPause());
    scheduleHide();
}

void PlaybackSurface::runControlAction(const std::function<void()> &action)
{
    if (!action)
        return;
    // The action may replace the inputs (and with them itself): run a copy.
    const std::function<void()> copy = action;
    QPointer<PlaybackSurface> self(this);
    copy();
    if (self)
        scheduleHide();
}

void PlaybackSurface::beginSeek()
{
    if (!_inputs.interactive)
        return;
    _isSeeking = true;
    showControls();
}

void PlaybackSurface::changeSeek(double valueMs)
{
    if (!_inputs.interactive)
        return;
    _seekPreviewMs = valueMs;
    updateControls();
}

void PlaybackSurface::endSeek(double valueMs)
{
    if (!_inputs.interactive)
        return;
    _isSeeking = false;
    _seekPreviewMs.reset();
    if (_controller)
        runDetached(_controller->seekTo(duration_cast<microseconds>(milliseconds(std::llround(valueMs)))));
    scheduleHide();
}

void PlaybackSurface::loadSegments()
{
    const PlaybackViewState &state = *_inputs.state;
    const PlaybackSource *source = state.source.get();
    // A missing id is its own value, apart from every text.
    const QString id = source ? QStringLiteral("s") + source->id : QStringLiteral("-");
    const QString tmdb = source && source->tmdbId ? QStringLiteral("s") + *source->tmdbId : QStringLiteral("-");
    const QString key = id + QLatin1Char(':') + tmdb + QLatin1Char(':')
        + QString::number(duration_cast<seconds>(state.duration).count());
    if (_segmentsKey == key)
        return;
    _segmentsKey = key;
    _segments = {};
    if (!source || source->kind != PlaybackSourceKind::episode || state.duration <= 0us || !_segmentsLoader)
        return;
    QPointer<PlaybackSurface> self(this);
    [](QPointer<PlaybackSurface> self, QString key, QCoro::Task<EpisodeSegments> request) -> QCoro::Task<void> {
        EpisodeSegments segments;
        try {
            segments = co_await std::move(request);
        } catch (...) {
            co_return;
        }
        if (!self || self->_segmentsKey != key)
            co_return;
        self->_segments = segments;
        self->updateControls();
        self->relayout();
    }(self, key, _segmentsLoader(source->tmdbId, source->seasonNumber, source->episodeNumber, state.duration));
}

QCoro::Task<void> PlaybackSurface::openFloatingPlayback()
{
    if (!_controller || !_controller->floatingPlayback()->hasOpener())
        co_return;
    QPointer<PlaybackSurface> self(this);
    QPointer<PlaybackController> controller(_controller);
    const auto opener = _controller->floatingPlayback()->opener();
    co_await opener();
    if (!self || !controller || !_inputs.isFullscreen)
        co_return;
    if (controller->floatingPlayback()->value() != FloatingMode::none && _inputs.onExitFullscreen) {
        const std::function<void()> exit = _inputs.onExitFullscreen;
        exit();
    }
}

} // namespace kestro
