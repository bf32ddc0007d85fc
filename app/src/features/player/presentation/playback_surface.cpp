/*
 * Shows a player's video with its controls on top, and turns taps, keys, pointer moves and the
 * signals of the display into controller calls or the callbacks of its inputs. New inputs, changed
 * settings or guide data and a change of the floating mode lead to a rebuild, which brings video,
 * controls, shortcuts, cursor and geometry in line with the stored inputs. Those inputs hold a
 * null state until the first setInputs, so what dereferences the state has to wait for it.
 * Visibility of the controls runs on one hide timer: activity shows them and restarts it, while a
 * drag or an open speed popover holds it off.
 */
#include "features/player/presentation/playback_surface.h"

#include "services/app_environment.h"
#include "features/channels/application/guide_providers.h"
#include "features/settings/application/settings_providers.h"
#include "services/service_providers.h"
#include "features/epg/domain/epg_timeline.h"
#include "features/library/data/episode_segments_repository.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/playback_keyboard_shortcuts.h"
#include "features/player/presentation/playback_osd.h"
#include "features/player/presentation/player_task.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "player/playback_icon.h"
#include "player/playback_outcome_views.h"
#include "player/player_buttons.h"
#include "player/player_popovers.h"
#include "player/programme_views.h"
#include "player/reference_playback_chrome.h"
#include "state/consumer_binding.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kestro {

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// The default segments loader. Its arguments are taken by value because a coroutine can outlive
// the caller's variables once it suspends.
QCoro::Task<EpisodeSegments> loadSharedSegments(std::optional<QString> tmdbId, std::optional<int> season,
                                                std::optional<int> episode, microseconds duration)
{
    co_return co_await EpisodeSegmentsRepository::shared().load(std::move(tmdbId), season, episode, duration);
}

// Calls a copy: the callback may replace the inputs that hold it.
void call(const std::function<void()> &callback)
{
    // Calling an empty std::function throws, so an action the page left out ends here and does
    // nothing.
    if (!callback)
        return;
    const std::function<void()> copy = callback;
    copy();
}

} // namespace

// Builds the parts that need no inputs; the display, video view and failure notice come later, on
// demand. A null placeholder is replaced by a plain widget, so the other methods can use it
// unchecked.
PlaybackSurface::PlaybackSurface(PlaybackController *controller, ProviderContainer *container, QWidget *placeholder,
                                 QWidget *parent)
    : QWidget(parent), _controller(controller), _container(container), _segmentsLoader(loadSharedSegments),
      _pickSubtitleFile(platformSubtitleFilePicker()), _placeholder(placeholder ? placeholder : new QWidget)
{
    setObjectName(QStringLiteral("playback-surface"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Without tracking, Qt reports moves while a button is held and no others, and moving the
    // pointer would not bring the controls back.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    _placeholder->setParent(this);
    // Clicks on the placeholder pass through to the surface, where the tap gesture waits for them.
    _placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    _gesture = new PlayerTapGesture(this);
    _gesture->setTimerScheduler(_timers);
    _gesture->setOnTap([this] { handleSurfaceTap(); });
    _gesture->setOnDoubleTap([this] { toggleFullscreen(); });

    // The outer layer of keys first: Qt asks the filter installed last first, so the surface's own
    // bindings see a key before the player-wide shortcuts do.
    _shortcuts = new PlaybackKeyboardShortcuts(this, PlaybackKeyboardShortcuts::Options{.controller = _controller, .enabled = false});
    // The bindings read the surface through these functions at the moment of a key press, so they
    // need no renewal when the inputs change, unlike the options of the shortcuts.
    PlaybackSurfaceKeyBindings::Surface keys;
    keys.controlsVisible = [this] { return _controlsVisible; };
    keys.isFullscreen = [this] { return _inputs.isFullscreen; };
    keys.interactive = [this] { return _inputs.interactive; };
    // A key can arrive before the first inputs, when the state is still null.
    keys.canSeek = [this] { return _inputs.state && _inputs.state->canSeek(); };
    keys.usesWindowFullscreen = [this] { return _inputs.usesWindowFullscreen; };
    keys.primaryAction = [this] { handlePrimaryAction(); };
    keys.toggleMute = [this] {
        if (_controller)
            runPlayerTask(_controller->toggleMute());
    };
    keys.seekBy = [this](int offset) {
        if (_controller)
            runPlayerTask(_controller->seekBy(seconds(offset)));
    };
    // The step is added to the current volume and the sum clamped: 95 with a step of 10 gives 100,
    // 3 with a step of -10 gives 0.
    keys.changeVolume = [this](int delta) { setVolumeClamped(_inputs.state ? _inputs.state->volume + delta : delta); };
    keys.scheduleHide = [this] { scheduleHide(); };
    keys.onToggleWindowFullscreen = [this] { call(_inputs.onToggleWindowFullscreen); };
    keys.onExitFullscreen = [this] { call(_inputs.onExitFullscreen); };
    _keyBindings = new PlaybackSurfaceKeyBindings(this, std::move(keys));

    if (container) {
        // The window's clock and timers, so that the hide timer and the taps follow them too.
        const std::shared_ptr<const AppEnvironment> environment = container->read(appEnvironmentProvider);
        _clock = environment->clock;
        if (environment->timers)
            setTimerScheduler(environment->timers);
        // The builder runs again when a provider it watched changes. The guide is watched just
        // while there is a channel, and setInputs refreshes the binding when that condition flips.
        _binding = new ConsumerBinding(*container, this, [this](ConsumerBinding &b) {
            const auto settings = b.watch(subtitleSettingsProvider);
            VideoKey key;
            // While the settings have no value, the key keeps the defaults of VideoKey.
            if (const SubtitleSettings *value = settings.valueOrNull()) {
                key.enabled = value->enabled;
                key.size = value->size;
                key.textColor = value->textColor;
                key.backgroundColor = value->backgroundColor;
                key.bold = value->bold;
            }
            _subtitleKey = key;
            // The programme strip of a live channel follows the guide.
            if (_haveInputs && _inputs.state->currentChannel)
                _timeline = b.watch(epgTimelineProvider);
            else
                _timeline.reset();
            // During construction there is no state to rebuild from; the subtitle key is stored
            // and the first setInputs uses it.
            if (_haveInputs)
                rebuild();
        });
        _binding->refresh();
    }

    if (_controller) {
        FloatingPlaybackState *floating = _controller->floatingPlayback();
        // The floating mode decides whether this surface may render the video, so a change of mode
        // has to go through the full rebuild.
        _floatingConnection = connect(floating, &FloatingPlaybackState::valueChanged, this, [this] {
            if (_haveInputs)
                rebuild();
        });
        QPointer<PlaybackSurface> self(this);
        // The floating state can ask at any later time whether the video is on screen here. The
        // guarded pointer answers false for a surface that is gone, and the destructor takes the
        // registration back.
        floating->registerSurface(this, [self] { return self && self->isVideoVisible(); });
    }
}

PlaybackSurface::~PlaybackSurface()
{
    // Disconnected first, so that a change of the floating mode during teardown cannot start a
    // rebuild of a half-destroyed surface.
    disconnect(_floatingConnection);
    if (_controller)
        _controller->floatingPlayback()->unregisterSurface(this);
    if (_hideTimer)
        _hideTimer->cancel();
    // Offers never placed in the display have no parent to take them.
    for (QWidget *offer : {static_cast<QWidget *>(_skipIntroOffer.data()), static_cast<QWidget *>(_nextEpisodeOffer.data()),
                           static_cast<QWidget *>(_floatingAction.data()), static_cast<QWidget *>(_speed.data())})
        if (offer && !offer->parent())
            delete offer;
}

// The display may not exist yet; buildOsd hands it the scheduler stored here. A hide timer that is
// already running stays with the scheduler that started it.
void PlaybackSurface::setTimerScheduler(TimerScheduler *timers)
{
    _timers = timers;
    _gesture->setTimerScheduler(timers);
    if (_osd)
        _osd->setTimerScheduler(timers);
}

void PlaybackSurface::setDoubleTapDelay(milliseconds delay)
{
    _gesture->setDoubleTapDelay(delay);
}

// Picks the label by language code; a code without a text of its own, such as "de", gets the
// English one.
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

// Compares the new inputs with the stored ones before replacing them, since the comparisons decide
// whether the guide is watched anew and whether the controls are shown again.
void PlaybackSurface::setInputs(PlaybackSurfaceInputs inputs)
{
    // A missing state becomes an empty one, which lets the methods below dereference it without a
    // check.
    if (!inputs.state)
        inputs.state = std::make_shared<const PlaybackViewState>();
    const bool first = !_haveInputs;
    const auto sourceId = [](const PlaybackSurfaceInputs &in) {
        return in.state->source ? std::optional<QString>(in.state->source->id) : std::nullopt;
    };
    // The test for the first call has to stand first: it short-circuits the rest, which would read
    // the null state of the old inputs. Sources are compared by id, so a new state of the same
    // source, such as a later position, does not bring hidden controls back.
    const bool changed = first || sourceId(_inputs) != sourceId(inputs) || _inputs.interactive != inputs.interactive
        || _inputs.showControls != inputs.showControls;
    const bool channelWatch = inputs.state->currentChannel.has_value();
    const bool channelWatchChanged = first || channelWatch != _inputs.state->currentChannel.has_value();
    _inputs = std::move(inputs);
    _haveInputs = true;
    // Runs before the rebuild, so that the segments of the previous episode are dropped before the
    // offers are worked out.
    loadSegments();
    // One branch or the other rebuilds. The refresh does it through the builder, which sees that
    // inputs are present by now.
    if (_binding && channelWatchChanged)
        _binding->refresh(); // starts or stops watching the guide, and rebuilds
    else
        rebuild();
    if (changed)
        scheduleHide();
    // A surface shown before it had inputs left showEvent early without taking the focus. The call
    // is repeated here, with null because there is no real event to pass on.
    if (first && isVisible())
        showEvent(nullptr);
}

// Besides interactivity and a source, the fullscreen flags must agree: when the state says
// fullscreen, an embedded surface gives way and a fullscreen one renders. An active floating
// player takes the video too, unless the inputs ask to keep it.
bool PlaybackSurface::canRenderVideo() const
{
    if (!_controller || !_haveInputs)
        return false;
    if (!_inputs.keepVideoWhileFloating && _controller->floatingPlayback()->value() != FloatingMode::none)
        return false;
    const PlaybackViewState &state = *_inputs.state;
    return _inputs.interactive && state.source && (_inputs.isFullscreen || !state.isFullscreen);
}

// The answer given to the floating state. A surface that keeps its video while floating reports
// false even when it renders.
bool PlaybackSurface::isVideoVisible() const
{
    if (_inputs.keepVideoWhileFloating || !canRenderVideo())
        return false;
    // A hidden part of the interface (a kept-alive background page, a window not shown) shows nothing.
    return isVisible();
}

// Movies and episodes qualify; for another kind of source, or none, the display gets no subtitles
// action and a request for the menu is ignored.
bool PlaybackSurface::canManageSubtitles() const
{
    const PlaybackSource *source = _inputs.state ? _inputs.state->source.get() : nullptr;
    return _inputs.interactive && source
        && (source->kind == PlaybackSourceKind::movie || source->kind == PlaybackSourceKind::episode);
}

// During a drag this is the previewed value, rounded to whole milliseconds: 61500.4 becomes
// 61,500,000 µs. Between the start of a drag and its first change there is no preview yet, and the
// playback position still counts.
microseconds PlaybackSurface::displayedPosition() const
{
    if (_isSeeking && _seekPreviewMs)
        return duration_cast<microseconds>(milliseconds(std::llround(*_seekPreviewMs)));
    return _inputs.state ? _inputs.state->position : 0us;
}

// The first one present wins: the page's title, the source's, the channel's name, then a general
// text. A page title that is set but empty still wins.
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

// Follows the same order as the heading, with the channel's group as the last choice and an empty
// text when nothing applies.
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

// A button outlives its offer because it is kept for reuse, so its existence alone says nothing;
// the flag beside it tells whether it is offered now.
QStringList PlaybackSurface::episodeOfferLabels() const
{
    QStringList labels;
    if (_introEnd && _skipIntroOffer)
        labels << _skipIntroOffer->label();
    if (_offersNextEpisode && _nextEpisodeOffer)
        labels << _nextEpisodeOffer->label();
    return labels;
}

PlaybackDockButton *PlaybackSurface::floatingAction() const
{
    return _offersFloating ? _floatingAction.data() : nullptr;
}

PlayerSpeedControl *PlaybackSurface::speedControl() const
{
    return _offersSpeed ? _speed.data() : nullptr;
}

// The layout comes last, because it places and raises widgets that the earlier steps may just have
// made or shown.
void PlaybackSurface::rebuild()
{
    updateVideo();
    updateControls();
    updateShortcuts();
    applyCursor();
    relayout();
}

// The key gathers what a video view is configured with. A different key means a new view; an equal
// one keeps the view, so a mere change of position does not recreate it.
void PlaybackSurface::updateVideo()
{
    const bool render = canRenderVideo();
    // The view is hidden and not deleted, so it can come back unchanged if the key is still the
    // same.
    if (!render) {
        if (_video)
            _video->hide();
        _placeholder->show();
        _placeholder->lower();
        return;
    }
    const PlaybackViewState &state = *_inputs.state;
    // Without a container no settings are read, and the default subtitle style applies.
    VideoKey key = _subtitleKey.value_or(VideoKey{});
    key.source = _controller ? _controller->videoController() : nullptr;
    // A fit set by the page overrides the display mode the user cycles through.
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
    // The old view is deleted before its successor is made; deleting null on the first pass does
    // nothing.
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
        // Counts the views made, so a pass that reuses the view leaves the number alone.
        ++_videoBuilds;
    }
    _placeholder->hide();
    _video->setGeometry(rect());
    _video->show();
    // A new child starts on top of its siblings, so the view is pushed below the controls.
    _video->lower();
}

// Keeping the video while floating rules the action out, as does the lack of an opener or a
// source.
bool PlaybackSurface::canOpenFloatingPlayback() const
{
    return _controller && _controller->floatingPlayback()->hasOpener() && !_inputs.keepVideoWhileFloating
        && _inputs.state->source;
}

LiveProgrammeProgress *PlaybackSurface::programmeStrip() const
{
    return _programme.data();
}

// Gives the strip for a live channel and null otherwise. It is made without a parent, since the
// display takes ownership, and is reused on later calls. Without a guide timeline it is still
// returned, with neither a current nor a next programme.
QWidget *PlaybackSurface::programmeProgress()
{
    const std::optional<Channel> &channel = _inputs.state->currentChannel;
    if (!channel)
        return nullptr;
    if (!_programme) {
        _programme = new LiveProgrammeProgress;
        _programme->setObjectName(QStringLiteral("playback-programme"));
        if (_clock)
            _programme->setClock(_clock);
    }
    std::optional<EpgProgram> current, next;
    if (_timeline) {
        current = _timeline->currentProgram(*channel);
        next = _timeline->nextProgram(*channel);
    }
    _programme->setProgrammes(std::move(current), std::move(next));
    return _programme;
}

// Works out what is offered at this moment and hands the display a complete set of inputs. A drag,
// a change of visibility and loaded segments call it directly, without the video step of a
// rebuild.
void PlaybackSurface::updateControls()
{
    const PlaybackViewState &state = *_inputs.state;

    // The failure notice, on interactive surfaces only.
    const bool failed = state.error && _inputs.interactive;
    if (failed && !_failure) {
        _failure = new PlaybackFailureNotice(QString(), QString(), this);
        _failure->setObjectName(QStringLiteral("playback-failure"));
        // A tap on the notice still reaches what lies beneath it.
        _failure->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_failure) {
        // The texts first: the notice is shown with its sentence.
        if (failed) {
            // While reconnecting, or when the state gives no status, the second line says that
            // playback is being retried.
            const QString line = state.isReconnecting || !state.status ? appText(this, AppText::retrying)
                                                                       : state.status->in(AppLocalizations::of(this));
            _failure->setTexts(appText(this, AppText::playbackFailed), line);
        }
        _failure->setVisible(failed);
    }

    if (!_inputs.showControls) {
        if (_osd)
            _osd->hide();
        return;
    }
    // The display is made the first time controls are wanted, so a surface without controls does
    // not pay for one.
    if (!_osd)
        buildOsd();

    // The offers of an episode, "Skip intro" first; each button is made once and shown while offered.
    const microseconds position = displayedPosition();
    QList<QWidget *> offers;
    std::optional<milliseconds> introEnd;
    // Skipping the intro is a seek, so a stream that cannot seek gets no such offer.
    if (state.canSeek())
        introEnd = _segments.introEnd(position);
    _introEnd = introEnd;
    if (introEnd) {
        if (!_skipIntroOffer) {
            _skipIntroOffer = new PlayerEpisodeButton(appText(this, AppText::skipIntro), [this] {
                // The end of the intro is read at the click and not captured, because the button
                // is kept and may later serve another episode.
                if (_controller && _introEnd)
                    runPlayerTask(_controller->seekTo(*_introEnd));
            });
        }
        offers << _skipIntroOffer;
    } else if (_skipIntroOffer) {
        // The button stays alive for the next offer, so leaving it out of the list is paired with
        // hiding it.
        _skipIntroOffer->hide();
    }
    _offersNextEpisode = _segments.offerNextEpisode(position, state.duration, state.hasNextEpisode());
    if (_offersNextEpisode) {
        if (!_nextEpisodeOffer) {
            _nextEpisodeOffer = new PlayerEpisodeButton(appText(this, AppText::nextEpisode), [this] {
                if (_controller)
                    runPlayerTask(_controller->playNextEpisode());
            });
        }
        offers << _nextEpisodeOffer;
    } else if (_nextEpisodeOffer) {
        _nextEpisodeOffer->hide();
    }

    // The floating-player action.
    QList<QWidget *> top;
    _offersFloating = canOpenFloatingPlayback();
    if (_offersFloating) {
        if (!_floatingAction) {
            _floatingAction = new PlaybackDockButton(PlaybackIcon::pictureInPicture, appText(this, AppText::floatingPlayer),
                                                     [this] { runPlayerTask(openFloatingPlayback()); });
            _floatingAction->setObjectName(QStringLiteral("floating-player-action"));
        }
        top << _floatingAction;
    }

    // The speed control for what is not live, then the page's own actions.
    QList<QWidget *> trailing;
    // The speed can be changed for a loaded source that is not live.
    _offersSpeed = state.source && !state.isLive();
    if (_offersSpeed) {
        if (!_speed) {
            // Without a localization scope above the surface, the label is in English.
            const AppLocalizationScope *scope = AppLocalizationScope::find(this);
            const QString code = appLanguageCode(scope ? scope->language() : AppLanguage::en);
            _speed = new PlayerSpeedControl(
                speedLabel(code), state.playbackRate,
                [this](double rate) {
                    if (_controller)
                        runPlayerTask(_controller->setPlaybackRate(rate));
                },
                [this](bool open) {
                    // An open popover cancels the hide timer, so the controls do not vanish under
                    // it; closing it starts the timer again.
                    if (open)
                        showControls();
                    else
                        scheduleHide();
                });
            _speed->setObjectName(QStringLiteral("playback-speed"));
        }
        // Set on each pass that offers the control, so it follows a rate changed elsewhere.
        _speed->setRate(state.playbackRate);
        trailing << _speed;
    } else if (_speed) {
        _speed->hide();
    }
    for (QWidget *action : std::as_const(_inputs.trailingActions)) {
        auto *dock = qobject_cast<PlaybackDockButton *>(action);
        // While the next-episode offer is shown, the page's own "next" button would repeat it, so
        // it is hidden and left out. Actions that are not dock buttons give a null cast and pass
        // through.
        if (_offersNextEpisode && dock && dock->icon() == PlaybackIcon::next) {
            action->hide();
            continue;
        }
        trailing << action;
    }
    _shownTrailing = trailing;

    PlaybackOsdInputs in;
    in.title = heading();
    in.subtitle = secondLine();
    in.isFullscreen = _inputs.isFullscreen;
    in.controlsVisible = _controlsVisible;
    in.state = _inputs.state;
    in.position = position;
    in.duration = state.duration;
    in.seekPreviewMs = _seekPreviewMs;
    in.programmeProgress = programmeProgress();
    in.episodeActions = offers;
    in.topActions = top;
    in.trailingActions = trailing;
    in.interactive = _inputs.interactive;
    in.canOpenSubtitles = canManageSubtitles();
    _osd->setInputs(std::move(in));
    _osd->show();
}

// The on-screen display and what its controls do, wired once: every action reads the inputs of the
// moment it runs.
void PlaybackSurface::buildOsd()
{
    _osd = new PlaybackOsd(this);
    _osd->setObjectName(QStringLiteral("playback-controls"));
    // The scheduler may have been set before the display existed, so it is handed over now.
    _osd->setTimerScheduler(_timers);
    _osd->setGeometry(rect());
    watchPointerIn(_osd);
    // Wraps a controller call for a signal: the controller is checked when the signal arrives, and
    // runControlAction shows the controls afresh once the action has run.
    const auto withController = [this](auto action) {
        return [this, action] {
            runControlAction([this, action] {
                if (_controller)
                    action(*_controller);
            });
        };
    };
    connect(_osd, &PlaybackOsd::primaryActionRequested, this, &PlaybackSurface::handlePrimaryAction);
    connect(_osd, &PlaybackOsd::surfaceTapped, this, &PlaybackSurface::handleSurfaceTap);
    connect(_osd, &PlaybackOsd::fullscreenToggleRequested, this, &PlaybackSurface::toggleFullscreen);
    connect(_osd, &PlaybackOsd::backRequested, this, [this] { runControlAction(_inputs.onExitFullscreen); });
    connect(_osd, &PlaybackOsd::enterFullscreenRequested, this, [this] { runControlAction(_inputs.onEnterFullscreen); });
    connect(_osd, &PlaybackOsd::seekBackwardRequested, this,
            withController([](PlaybackController &c) { runPlayerTask(c.seekBy(-10s)); }));
    connect(_osd, &PlaybackOsd::seekForwardRequested, this,
            withController([](PlaybackController &c) { runPlayerTask(c.seekBy(10s)); }));
    connect(_osd, &PlaybackOsd::displayModeCycleRequested, this,
            withController([](PlaybackController &c) { c.cycleDisplayMode(); }));
    // The controls below act only on an interactive surface (the display offers them only there).
    connect(_osd, &PlaybackOsd::seekStarted, this, &PlaybackSurface::beginSeek);
    connect(_osd, &PlaybackOsd::seekChanged, this, &PlaybackSurface::changeSeek);
    connect(_osd, &PlaybackOsd::seekEnded, this, &PlaybackSurface::endSeek);
    const auto toggleMute = withController([](PlaybackController &c) { runPlayerTask(c.toggleMute()); });
    connect(_osd, &PlaybackOsd::muteToggleRequested, this, [this, toggleMute] {
        if (_inputs.interactive)
            toggleMute();
    });
    // Showing without scheduling keeps the controls up for as long as the volume is being changed;
    // the end of the interaction starts the timer again.
    connect(_osd, &PlaybackOsd::volumeInteractionStarted, this, [this] {
        if (_inputs.interactive)
            showControls();
    });
    connect(_osd, &PlaybackOsd::volumeChanged, this, [this](double value) {
        if (_inputs.interactive)
            setVolumeClamped(value);
    });
    connect(_osd, &PlaybackOsd::volumeInteractionEnded, this, [this] {
        if (_inputs.interactive)
            scheduleHide();
    });
    connect(_osd, &PlaybackOsd::audioTrackSelected, this, [this](PlaybackAudioTrack track) {
        if (!_inputs.interactive)
            return;
        if (_controller)
            runPlayerTask(_controller->setAudioTrack(std::move(track)));
        scheduleHide();
    });
    connect(_osd, &PlaybackOsd::subtitlesRequested, this, [this] {
        // The condition is checked again here, since the inputs may have changed after the action
        // was put on screen.
        if (canManageSubtitles())
            runPlayerTask(openSubtitleMenu());
    });
}

void PlaybackSurface::updateShortcuts()
{
    PlaybackKeyboardShortcuts::Options options;
    options.controller = _controller;
    options.isFullscreen = _inputs.isFullscreen;
    options.enabled = _inputs.interactive;
    options.onEnterFullscreen = [this] { call(_inputs.onEnterFullscreen); };
    // Stays empty when the page gives no window callback, so the shortcuts receive the absence
    // itself and not a function that does nothing.
    options.onToggleFullscreen = _inputs.onToggleWindowFullscreen ? std::function<void()>([this] {
        call(_inputs.onToggleWindowFullscreen);
    })
                                                                  : std::function<void()>();
    // Under window fullscreen, leaving is done by the window's toggle. The flag is captured by
    // value and renewed with the options on the next rebuild.
    const bool usesWindow = _inputs.usesWindowFullscreen;
    options.onExitFullscreen = [this, usesWindow] {
        call(usesWindow ? _inputs.onToggleWindowFullscreen : _inputs.onExitFullscreen);
    };
    _shortcuts->setOptions(std::move(options));
}

// Resizing calls this alone, so it sets geometry and stacking and changes no content. The notice
// is raised before the display, which therefore ends up above it.
void PlaybackSurface::relayout()
{
    _placeholder->setGeometry(rect());
    if (_video)
        _video->setGeometry(rect());
    if (_failure && _failure->isVisible()) {
        // The notice keeps its preferred size, cut to the surface, and is centred: 300 × 100 in
        // 800 × 600 lands at (250, 250).
        const QSize hint = _failure->sizeHint().boundedTo(size());
        _failure->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
        _failure->raise();
    }
    if (_osd) {
        _osd->setGeometry(rect());
        _osd->raise();
    }
}

void PlaybackSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PlaybackSurface::showEvent(QShowEvent *event)
{
    if (event)
        QWidget::showEvent(event);
    // A surface of its own page or window takes the keys at once.
    if (!_haveInputs || !_inputs.isFullscreen || !_inputs.interactive)
        return;
    // Focus already inside the surface, on one of its controls for instance, is left where it is;
    // focus elsewhere or nowhere moves to the surface.
    const QWidget *focused = QApplication::focusWidget();
    if (!focused || (focused != this && !isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
}

void PlaybackSurface::applyCursor()
{
    if (_controlsVisible)
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
}

// Pointer moves reach this often through scheduleHide, and the early return spares them a pass
// over the controls when nothing changes. A real change has to go through updateControls, which
// passes the flag to the display.
void PlaybackSurface::setControlsShown(bool shown)
{
    if (_controlsVisible == shown)
        return;
    _controlsVisible = shown;
    applyCursor();
    if (_osd && _inputs.showControls)
        updateControls();
}

// Leaves no timer pending, so after this call alone the controls stay until something schedules
// the hiding again.
void PlaybackSurface::showControls()
{
    if (_hideTimer) {
        _hideTimer->cancel();
        _hideTimer.reset();
    }
    setControlsShown(true);
}

// Shows the controls and restarts the delay. showControls cancels the previous timer first, so at
// most one is pending and the delay counts from the latest activity. On a surface that is not
// interactive no timer starts and the controls stay.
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
    // The handle is dropped before the tests, since this timer has run out whatever they decide.
    _hideTimer.reset();
    // A drag in progress keeps the controls; endSeek schedules the hiding again.
    if (_isSeeking)
        return;
    // With neither a source nor playback there is nothing to uncover, so the controls remain.
    if (_inputs.interactive && (_inputs.state->source || _inputs.state->isPlaying))
        setControlsShown(false);
}

// Hides at once. The pending timer is cancelled because its work is done here.
void PlaybackSurface::hideControls()
{
    if (_hideTimer) {
        _hideTimer->cancel();
        _hideTimer.reset();
    }
    if (_inputs.showControls)
        setControlsShown(false);
}

void PlaybackSurface::handlePointerMove(QPoint position)
{
    // Qt can send a move or enter event for a still pointer when the widgets beneath it change.
    // Without this test, hiding the controls could bring them straight back.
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

// Descendants need tracking and the filter as well, because a move is delivered to the widget
// under the pointer and not to the surface. Installing the same filter again leaves a single entry
// in Qt's list.
void PlaybackSurface::watchPointerIn(QWidget *widget)
{
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        watchPointerIn(child);
}

bool PlaybackSurface::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer over the controls counts as over the surface; controls added later are watched too.
    if (event->type() == QEvent::MouseMove) {
        // The position is relative to the widget under the pointer and is mapped to the surface,
        // so that it compares with the last one stored. Mapping requires the surface to be an
        // ancestor, hence the test.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && isAncestorOf(widget)) {
            const auto *move = static_cast<QMouseEvent *>(event);
            handlePointerMove(widget->mapTo(this, move->position().toPoint()));
        }
    } else if (event->type() == QEvent::FocusIn) {
        // Moving between the controls (Tab, the arrows) keeps them on screen: a key that moves the
        // focus goes to the control that has it, never to the surface's own key bindings.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget != this && isAncestorOf(widget)
            && _controlsVisible)
            scheduleHide();
    } else if (event->type() == QEvent::ChildAdded) {
        // The child may still be inside its constructor at this point, so nothing beyond its being
        // a widget is relied on.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            watchPointerIn(static_cast<QWidget *>(child));
    }
    // Nothing is consumed here: the controls still get the events that were looked at.
    return QWidget::eventFilter(watched, event);
}

// With controls enabled, a tap switches them: visible ones go at once, hidden ones return with a
// fresh delay. Without controls, a tap on an embedded surface asks for fullscreen.
void PlaybackSurface::handleSurfaceTap()
{
    if (_inputs.showControls) {
        if (_controlsVisible)
            hideControls();
        else
            scheduleHide();
        return;
    }
    if (!_inputs.isFullscreen)
        call(_inputs.onEnterFullscreen);
}

// A window toggle, where given, takes precedence over the page's enter and exit callbacks.
void PlaybackSurface::toggleFullscreen()
{
    if (_inputs.onToggleWindowFullscreen) {
        call(_inputs.onToggleWindowFullscreen);
        return;
    }
    call(_inputs.isFullscreen ? _inputs.onExitFullscreen : _inputs.onEnterFullscreen);
}

// The controls come up even when the surface is not interactive and playback is left alone.
void PlaybackSurface::handlePrimaryAction()
{
    if (_inputs.interactive && _controller)
        runPlayerTask(_controller->togglePlayPause());
    scheduleHide();
}

void PlaybackSurface::setVolumeClamped(double volume)
{
    if (_controller)
        runPlayerTask(_controller->setVolume(std::clamp(volume, 0.0, 100.0)));
}

void PlaybackSurface::runControlAction(const std::function<void()> &action)
{
    if (!action)
        return;
    // Leaving fullscreen or going back can destroy this surface during the call, so the pointer is
    // checked before the surface is touched again.
    QPointer<PlaybackSurface> self(this);
    call(action);
    if (self)
        scheduleHide();
}

// The flag stops a timer from hiding the controls, and showControls cancels the one pending.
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
    // The position text and the episode offers follow the drag; the player itself is not asked to
    // seek until the drag ends.
    updateControls();
}

// Rounds to whole milliseconds, so 90000.6 seeks to 90,001,000 µs. The seeking flag is cleared
// before the hide timer starts, as the timer does nothing while it is set.
void PlaybackSurface::endSeek(double valueMs)
{
    if (!_inputs.interactive)
        return;
    _isSeeking = false;
    _seekPreviewMs.reset();
    if (_controller)
        runPlayerTask(_controller->seekTo(duration_cast<microseconds>(milliseconds(std::llround(valueMs)))));
    scheduleHide();
}

// Starts a load when the source id, its tmdbId or the duration changes, and does nothing on the
// many calls in between.
void PlaybackSurface::loadSegments()
{
    const PlaybackViewState &state = *_inputs.state;
    const PlaybackSource *source = state.source.get();
    // A missing id is its own value, apart from every text.
    const QString id = source ? QStringLiteral("s") + source->id : QStringLiteral("-");
    const QString tmdb = source && source->tmdbId ? QStringLiteral("s") + *source->tmdbId : QStringLiteral("-");
    // An episode "e7" with tmdbId "55" and a duration of 45 minutes gives "se7:s55:2700". Whole
    // seconds keep tiny corrections of the duration from starting another load.
    const QString key = id + QLatin1Char(':') + tmdb + QLatin1Char(':')
        + QString::number(duration_cast<seconds>(state.duration).count());
    if (_segmentsKey == key)
        return;
    // Stored before the request, for two reasons: the answer is matched against it, and a failed
    // load is not repeated until the key changes.
    _segmentsKey = key;
    _segments = {};
    // The duration can be zero at first; once it is known the key differs and the load starts
    // then.
    if (!source || source->kind != PlaybackSourceKind::episode || state.duration <= 0us || !_segmentsLoader)
        return;
    QPointer<PlaybackSurface> self(this);
    // The lambda captures nothing and takes what it needs as parameters: those are kept in the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    // QCoro tasks start at once, so the returned task need not be kept.
    [](QPointer<PlaybackSurface> self, QString key, QCoro::Task<EpisodeSegments> request) -> QCoro::Task<void> {
        EpisodeSegments segments;
        try {
            segments = co_await std::move(request);
        } catch (...) {
            // A failed load leaves the segments empty, as they were set above, and playback goes
            // on.
            co_return;
        }
        // By the time the answer arrives, the surface may be gone or another episode loaded; a
        // late answer must not replace the newer segments.
        if (!self || self->_segmentsKey != key)
            co_return;
        self->_segments = segments;
        self->updateControls();
        self->relayout();
    }(self, key, _segmentsLoader(source->tmdbId, source->seasonNumber, source->episodeNumber, state.duration));
}

QCoro::Task<void> PlaybackSurface::openSubtitleMenu()
{
    SubtitleMenuHost host;
    QPointer<PlaybackSurface> self(this);
    host.surface = this;
    host.controller = _controller;
    host.container = _container;
    // The menu can outlast the surface, so the callbacks hold a guarded pointer and not this.
    host.showControls = [self] {
        if (self)
            self->showControls();
    };
    host.scheduleHide = [self] {
        if (self)
            self->scheduleHide();
    };
    host.pickFile = _pickSubtitleFile;
    // The leading :: is needed, since the member of the same name would otherwise hide the free
    // function.
    auto flow = ::kestro::openSubtitleMenu(std::move(host));
    co_await std::move(flow);
}

QCoro::Task<void> PlaybackSurface::openFloatingPlayback()
{
    if (!_controller || !_controller->floatingPlayback()->hasOpener())
        co_return;
    QPointer<PlaybackSurface> self(this);
    QPointer<PlaybackController> controller(_controller);
    // The local copy keeps the function and its captures alive across the wait, even if another
    // opener is set meanwhile.
    const auto opener = _controller->floatingPlayback()->opener();
    co_await opener();
    // After the wait this may no longer exist, so the members are reached through the guarded
    // pointers. A surface that has left fullscreen meanwhile has nothing to close.
    if (!self || !controller || !self->_inputs.isFullscreen)
        co_return;
    // Fullscreen is left if a floating mode is now active; an opener that finished without
    // starting one leaves the surface as it is.
    if (controller->floatingPlayback()->value() != FloatingMode::none)
        call(self->_inputs.onExitFullscreen);
}

} // namespace kestro
