#include "features/player/presentation/playback_osd.h"

#include "controls/kestro_pressable.h"
#include "core/theme/app_theme_context.h"
#include "features/player/application/playback_tracks.h"
#include "features/player/presentation/playback_track_dialogs.h"
#include "l10n/app_localizations.h"
#include "player/playback_icon.h"
#include "player/player_buttons.h"
#include "player/player_popovers.h"
#include "player/player_text.h"
#include "player/reference_playback_action.h"
#include "player/reference_playback_chrome.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr QRgb strongRed = 0xFFE53935;

// Pads to at least two digits and never cuts: 7 gives "07", 123 gives "123".
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The slider of the progress bar: played part red, the rest translucent white, a 3 px track and a
// thumb of radius 5; a press jumps to the pointer.
class ProgressSlider : public QSlider {
public:
    explicit ProgressSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
    {
        setObjectName(QStringLiteral("playback-progress-slider"));
        // Painting and valueAt both measure from the left edge, so the bar must not mirror in
        // right-to-left languages.
        setLayoutDirection(Qt::LeftToRight);
        setMinimumHeight(20);
    }

protected:
    // Maps a pointer x to a slider value, using the same 5 px inset on each side as paintEvent. At
    // width 210 with a range of 0 to 1000, x = 105 gives t = 100 / 200 = 0.5 and so 500. Positions
    // beyond the track clamp to its ends, and the divisor stays at least 1 for very narrow widths.
    int valueAt(double x) const
    {
        const double t = std::clamp((x - 5) / std::max(1.0, width() - 10.0), 0.0, 1.0);
        return minimum() + static_cast<int>(std::lround(t * (maximum() - minimum())));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !isEnabled())
            return;
        // The slider must be down before it moves, because QAbstractSlider emits sliderMoved only
        // while it is down. The press signal therefore still carries the old position, and the new
        // one follows with the move.
        setSliderDown(true);
        setSliderPosition(valueAt(event->position().x()));
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (isSliderDown())
            setSliderPosition(valueAt(event->position().x()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Lifting the slider emits sliderReleased, which the progress bar passes on as the end of
        // the seek.
        if (event->button() == Qt::LeftButton && isSliderDown())
            setSliderDown(false);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double y = height() / 2.0;
        const double left = 5;
        const double span = std::max(0.0, width() - 10.0);
        // At least 1, so an empty range cannot divide by zero.
        const double range = std::max(1, maximum() - minimum());
        // Uses the slider position rather than the value, so the thumb follows a drag. At width
        // 210, position 250 of 1000 lands at 5 + 200 * 0.25 = 55.
        const double x = left + span * (sliderPosition() - minimum()) / range;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Qt::white, 0.3));
        painter.drawRoundedRect(QRectF(left, y - 1.5, span, 3), 1.5, 1.5);
        painter.setBrush(QColor::fromRgba(strongRed));
        painter.drawRoundedRect(QRectF(left, y - 1.5, x - left, 3), 1.5, 1.5);
        if (hasFocus()) {
            painter.setBrush(withOpacity(Qt::white, 0.2));
            // The focus halo is 20 px across, which just fits the minimum height set in the
            // constructor.
            painter.drawEllipse(QPointF(x, y), 10, 10);
        }
        painter.setBrush(QColor::fromRgba(strongRed));
        painter.drawEllipse(QPointF(x, y), 5, 5);
    }
};

} // namespace

// Drops fractions of a second and shows hours only when there are some. 3,725,000 ms is 3725 s: 1
// hour, 62 % 60 = 2 minutes and 5 seconds, so "01:02:05"; 65,999 ms gives "01:05". Negative input
// shows as "00:00".
QString formatPlaybackDuration(std::chrono::milliseconds duration)
{
    const qint64 total = std::max<qint64>(0, duration.count() / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    if (hours > 0)
        return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
    return twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

// Returns milliseconds. A seek preview takes precedence over the position, and the result is kept
// within the duration: with a duration of 60 s, a position of 5 s gives 5000 and a preview of
// 70000 gives 60000. A duration below 1 ms counts as unknown and gives 0.
double playbackSliderValue(std::chrono::microseconds position, std::chrono::microseconds duration,
                           std::optional<double> seekPreviewMs)
{
    const double durationMs = duration.count() / 1000.0;
    if (durationMs < 1)
        return 0;
    const double value = seekPreviewMs.value_or(position.count() / 1000.0);
    return std::clamp(value, 0.0, durationMs);
}

// Translates the slider's press, move and release into one started, changed, ended sequence for
// the owner.
PlaybackProgressBar::PlaybackProgressBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playback-progress"));
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _slider = new ProgressSlider(this);
    connect(_slider, &QSlider::sliderPressed, this, [this] { emit changeStarted(_slider->sliderPosition()); });
    connect(_slider, &QSlider::sliderMoved, this, [this](int value) {
        // A new range set by setValues can shift a held slider and emit sliderMoved; the flag
        // keeps that from being reported as a seek by the user.
        if (!_syncing)
            emit changed(value);
    });
    connect(_slider, &QSlider::sliderReleased, this, [this] { emit changeEnded(_slider->sliderPosition()); });
    // Keyboard steps of the focused slider count as a whole drag.
    connect(_slider, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is what the slider triggers for its own position changes, and drags are
        // already reported through press, move and release.
        if (_syncing || _slider->isSliderDown() || action == QAbstractSlider::SliderMove)
            return;
        QPointer<PlaybackProgressBar> alive(this);
        // The action signal comes before the slider has taken over its new value, so the report
        // waits until the step is finished.
        QMetaObject::invokeMethod(this, [alive] {
            if (!alive)
                return;
            const double value = alive->_slider->sliderPosition();
            emit alive->changeStarted(value);
            // A receiver of changeStarted may have destroyed the bar, hence the second check.
            if (alive)
                emit alive->changeEnded(value);
        }, Qt::QueuedConnection);
    });
    // Starts locked until the owner allows seeking through setInteractive.
    setInteractive(false);
}

// A locked slider also leaves the focus order, so keyboard steps cannot reach it.
void PlaybackProgressBar::setInteractive(bool interactive)
{
    _slider->setEnabled(interactive);
    _slider->setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
}

// Brings slider and texts up to date without emitting a seek. The range is at least 0 to 1, even
// for an unknown duration.
void PlaybackProgressBar::setValues(std::chrono::microseconds position, std::chrono::microseconds duration,
                                    std::optional<double> seekPreviewMs)
{
    const qint64 durationMs = duration.count() / 1000;
    _syncing = true;
    _slider->setRange(0, static_cast<int>(std::max<qint64>(1, durationMs)));
    // A drag in progress owns the thumb; writing the playback position here would pull it away
    // from the pointer.
    if (!_slider->isSliderDown())
        _slider->setValue(static_cast<int>(std::lround(playbackSliderValue(position, duration, seekPreviewMs))));
    _syncing = false;
    const qint64 positionMs = position.count() / 1000;
    _positionText = formatPlaybackDuration(std::chrono::milliseconds(positionMs));
    // Both texts follow the position, not the preview: at 65 s of 300 s they read "01:05" and
    // "-03:55".
    _remainingText = QLatin1Char('-') + formatPlaybackDuration(std::chrono::milliseconds(
                                            std::clamp<qint64>(durationMs - positionMs, 0, durationMs)));
    // The texts may have changed width, for example on reaching an hour, so the slider's room is
    // measured again.
    relayout();
    update();
}

QSize PlaybackProgressBar::sizeHint() const
{
    return {400, 28};
}

void PlaybackProgressBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Gives both texts the width of the wider one, which keeps the slider centred. With a text width
// of 40 in a bar of 400, the slider starts at 50 and is 400 - 80 - 20 = 300 wide. A bar too narrow
// for the texts gets a slider of width 0.
void PlaybackProgressBar::relayout()
{
    const QFontMetricsF metrics(playerTextStyle(12, 600).font());
    const int textWidth = static_cast<int>(std::ceil(
        std::max(metrics.horizontalAdvance(_positionText), metrics.horizontalAdvance(_remainingText)))) + 2;
    _slider->setGeometry(textWidth + 10, 0, std::max(0, width() - 2 * textWidth - 20), height());
}

void PlaybackProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(playerTextStyle(12, 600).font());
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, _slider->x() - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, _positionText);
    // QRect::right() is x + width - 1, so adding 11 leaves the same 10 px gap as on the left side.
    const int right = _slider->geometry().right() + 11;
    painter.drawText(QRect(right, 0, width() - right, height()), Qt::AlignRight | Qt::AlignVCenter, _remainingText);
}

// The round button in the middle of the fullscreen form. A busy spinner child covers it while
// playback waits; otherwise it paints the play or pause glyph itself.
class PlaybackCenterControl : public KestroPressable {
public:
    explicit PlaybackCenterControl(QWidget *parent) : KestroPressable(parent)
    {
        setObjectName(QStringLiteral("playback-center-control"));
        setFixedSize(76, 76);
        _spinner = new PlayerBusySpinner(28, Qt::white, this);
        _spinner->setGeometry(rect());
        _spinner->hide();
    }
    // Changes the look only; whether the control is on screen is decided in updateFull.
    void set(bool busy, bool playing)
    {
        _busy = busy;
        _playing = playing;
        setFocusPolicy(Qt::NoFocus); // outside the focus order
        _spinner->setVisible(busy);
        setLabelForTools(QString());
        update();
    }
    bool busy() const { return _busy; }
    bool playing() const { return _playing; }
    QSize sizeHint() const override { return {76, 76}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KestroControlState s = state();
        painter.setPen(QPen(withOpacity(Qt::white, s.hovered ? 0.5 : 0.28), 1.5));
        painter.setBrush(withOpacity(Qt::black, s.pressed ? 0.65 : 0.45));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        if (!_busy)
            paintKestroIcon(painter, QRectF(rect()), playbackGlyph(_playing ? PlaybackIcon::pause : PlaybackIcon::play),
                            34, Qt::white);
    }

private:
    PlayerBusySpinner *_spinner;
    bool _busy = false;
    bool _playing = false;
};

// The volume callbacks are made once and kept here; updateVolume copies them into a control when
// the surface is interactive.
PlaybackOsd::PlaybackOsd(QWidget *parent) : QWidget(parent)
{
    _volumeActions.onChanged = [this](double value) { emit volumeChanged(value); };
    _volumeActions.onInteractionStart = [this](double value) { emit volumeInteractionStarted(value); };
    _volumeActions.onInteractionEnd = [this](double value) { emit volumeInteractionEnded(value); };
    _volumeActions.onToggleMute = [this] { emit muteToggleRequested(); };
}

PlaybackOsd::~PlaybackOsd() = default;

// Gives text such as "1920 × 1080", or nothing while the resolution is unknown.
std::optional<QString> PlaybackOsd::resolutionText(const PlaybackViewState &state)
{
    if (!state.videoResolution)
        return std::nullopt;
    return QString::number(state.videoResolution->width()) + QStringLiteral(" × ") +
           QString::number(state.videoResolution->height());
}

// Null before the fullscreen form is built and while the control is hidden. The test is relative
// to this widget, so it also works before the OSD itself is on screen.
QWidget *PlaybackOsd::centerControl() const
{
    return _center && _center->isVisibleTo(const_cast<PlaybackOsd *>(this)) ? _center : nullptr;
}

void PlaybackOsd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_chrome)
        _chrome->setGeometry(rect());
    if (_preview)
        _preview->setGeometry(rect());
}

// Kept for a form that is built later, and handed at once to those that exist. Null leaves
// existing forms with the scheduler they have.
void PlaybackOsd::setTimerScheduler(TimerScheduler *timers)
{
    _timers = timers;
    if (_chrome && timers)
        _chrome->setTimerScheduler(timers);
    if (_preview && timers)
        _preview->setTimerScheduler(timers);
}

// The controls of both forms are made once, with their actions; updates change what they show.
void PlaybackOsd::buildFull()
{
    // A second build would replace the member pointers and duplicate the controls.
    if (_chrome)
        return;
    _chrome = new ReferencePlaybackChrome(this);
    if (_timers)
        _chrome->setTimerScheduler(_timers);
    _chrome->setGeometry(rect());
    _chrome->setOnTap([this] { emit surfaceTapped(); });
    _chrome->setOnDoubleTap([this] { emit fullscreenToggleRequested(); });
    _chrome->setOnBack([this] { emit backRequested(); });
    _center = new PlaybackCenterControl(this);
    _center->setOnPressed([this] { emit primaryActionRequested(); });
    // Makes an action that starts hidden; updateFull later decides which row it belongs to, if
    // any, and fills in labels that depend on the state.
    auto make = [this](PlaybackIcon icon, const char *name, std::function<void()> onPressed) {
        auto *action = new ReferencePlaybackAction({}, playbackGlyph(icon), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setIconScale(0.45);
        action->setOnPressed(std::move(onPressed));
        action->hide();
        return action;
    };
    _seekBack = make(PlaybackIcon::replay10, "playback-seek-backward", [this] { emit seekBackwardRequested(); });
    _seekBack->setLabel(QStringLiteral("-10 s"));
    _playPause = make(PlaybackIcon::play, "playback-play-pause", [this] { emit primaryActionRequested(); });
    _playPause->setSelected(true);
    _seekForward = make(PlaybackIcon::forward10, "playback-seek-forward", [this] { emit seekForwardRequested(); });
    _seekForward->setLabel(QStringLiteral("+10 s"));
    _displayMode = make(PlaybackIcon::aspectRatio, "playback-display-mode", [this] { emit displayModeCycleRequested(); });
    _audio = make(PlaybackIcon::audioTrack, "playback-audio-track", [this] { chooseAudioTrack(); });
    _subtitles = make(PlaybackIcon::subtitles, "playback-subtitles", [this] { emit subtitlesRequested(); });
    // Each form has its own volume control, since a widget can sit in one parent at a time.
    _fullVolume = makeVolume();
    _fullVolume->hide();
    _progress = new PlaybackProgressBar(this);
    connect(_progress, &PlaybackProgressBar::changeStarted, this, &PlaybackOsd::seekStarted);
    connect(_progress, &PlaybackProgressBar::changed, this, &PlaybackOsd::seekChanged);
    connect(_progress, &PlaybackProgressBar::changeEnded, this, &PlaybackOsd::seekEnded);
    _progress->hide();
}

// The compact form has no progress bar or transport row of its own making; it gets the preview,
// its callbacks and a volume control.
void PlaybackOsd::buildCompact()
{
    if (_preview)
        return;
    _preview = new ReferenceVideoPreview(this);
    if (_timers)
        _preview->setTimerScheduler(_timers);
    _preview->setGeometry(rect());
    _preview->setOnPlayPause([this] { emit primaryActionRequested(); });
    _preview->setOnEnterFullscreen([this] { emit enterFullscreenRequested(); });
    _preview->setOnTap([this] { emit surfaceTapped(); });
    _compactVolume = makeVolume();
    _preview->setVolumeControls(_compactVolume);
}

PlayerVolumeControl *PlaybackOsd::makeVolume()
{
    auto *volume = new PlayerVolumeControl({}, this);
    volume->setObjectName(QStringLiteral("playback-volume"));
    return volume;
}

// The audio choice of the current state; the dialog reports the track chosen.
void PlaybackOsd::chooseAudioTrack()
{
    if (!_inputs.interactive)
        return;
    // The dialog may report a choice after this widget is gone, so its callback holds a guarded
    // pointer.
    QPointer<PlaybackOsd> alive(this);
    showAudioTrackDialog(this, realTracks(_inputs.state->audioTracks), _inputs.state->selectedAudioTrack,
                         [alive](PlaybackAudioTrack track) {
                             if (alive)
                                 emit alive->audioTrackSelected(std::move(track));
                         });
}

ReferencePlaybackAction *PlaybackOsd::dockAction(PlaybackDockButton *button)
{
    // Indexing adds an empty entry for a new button; an entry whose action has been deleted is
    // empty as well, and both cases lead to creation below.
    QPointer<ReferencePlaybackAction> &action = _converted[button];
    if (!action) {
        action = new ReferencePlaybackAction({}, {}, this);
        action->setIconScale(0.45);
        // The action stands for the dock button: it runs the button's action and goes with it.
        QPointer<PlaybackDockButton> source(button);
        action->setOnPressed([source] {
            if (!source)
                return;
            // Read at press time, so the button's latest action runs. The local copy stays valid
            // even if the action destroys the button.
            const std::function<void()> run = source->onPressed();
            if (run)
                run();
        });
        connect(button, &QObject::destroyed, this, [this, button] {
            // The button is already being destroyed, so its address serves purely as the key.
            // Taking the entry out keeps a dead key from staying in the map.
            if (QPointer<ReferencePlaybackAction> converted = _converted.take(button))
                converted->deleteLater();
        });
    }
    action->setObjectName(button->objectName());
    action->setLabel(button->label());
    action->setIcon(playbackGlyph(button->icon()));
    // A button without an action appears disabled.
    action->setEnabled(static_cast<bool>(button->onPressed()));
    action->setSelected(false);
    button->hide();
    return action;
}

QList<QWidget *> PlaybackOsd::convertedTop() const
{
    QList<QWidget *> out;
    for (QWidget *w : _inputs.topActions) {
        if (auto *dock = qobject_cast<PlaybackDockButton *>(w)) {
            ReferencePlaybackAction *action = const_cast<PlaybackOsd *>(this)->dockAction(dock);
            action->setIconOnly(true);
            out << action;
        } else if (w) {
            if (auto *action = qobject_cast<ReferencePlaybackAction *>(w))
                action->setIconOnly(true);
            out << w;
        }
    }
    return out;
}

// Builds the fields afresh each time, so callbacks from an earlier interactive state do not
// linger. The control is enabled only with a source.
void PlaybackOsd::updateVolume(PlayerVolumeControl *volume)
{
    const PlaybackViewState &state = *_inputs.state;
    PlayerVolumeControl::Fields fields;
    fields.label = appText(this, AppText::volume);
    fields.muteTooltip = appText(this, state.isMuted ? AppText::unmute : AppText::mute);
    fields.volume = state.volume;
    fields.isMuted = state.isMuted;
    fields.enabled = state.source != nullptr;
    // Without an interactive surface the control only shows the volume.
    if (_inputs.interactive) {
        fields.onChanged = _volumeActions.onChanged;
        fields.onInteractionStart = _volumeActions.onInteractionStart;
        fields.onInteractionEnd = _volumeActions.onInteractionEnd;
        fields.onToggleMute = _volumeActions.onToggleMute;
    }
    volume->setFields(std::move(fields));
}

// The entry point for updates. The steps below rely on its order: the state is made non-null
// first, and the needed form is built before it is refreshed.
void PlaybackOsd::setInputs(PlaybackOsdInputs inputs)
{
    // The update methods dereference the state without checking, so a missing one becomes a
    // default state.
    if (!inputs.state)
        inputs.state = std::make_shared<PlaybackViewState>();
    // This widget disposes of a programme widget once a different one, or none, is handed in.
    // Passing the same pointer again keeps it.
    if (_programme && _programme != inputs.programmeProgress) {
        _programme->hide();
        _programme->deleteLater();
    }
    _programme = inputs.programmeProgress;
    _inputs = std::move(inputs);
    // Converted dock buttons that are no longer handed in are hidden until they come back.
    const QList<QWidget *> offered = _inputs.trailingActions + _inputs.topActions;
    for (auto it = _converted.cbegin(); it != _converted.cend(); ++it)
        if (!offered.contains(it.key()) && it.value())
            it.value()->hide();
    if (_inputs.isFullscreen) {
        buildFull();
        if (_preview)
            _preview->hide();
        _chrome->show();
        updateFull();
    } else {
        buildCompact();
        if (_chrome)
            _chrome->hide();
        _preview->show();
        updateCompact();
    }
}

// Refreshes the fullscreen form from the stored inputs: texts, centre, progress, then the
// transport and utility rows. It needs buildFull to have run.
void PlaybackOsd::updateFull()
{
    const PlaybackViewState &state = *_inputs.state;
    const bool live = state.source && state.source->kind == PlaybackSourceKind::live;
    _chrome->setTitle(_inputs.title);
    _chrome->setSubtitle(_inputs.subtitle);
    _chrome->setResolutionLabel(resolutionText(state));
    _chrome->setLive(live);
    _chrome->setControlsVisible(_inputs.controlsVisible);
    _chrome->setTopActions(convertedTop());

    // Centre: only without an error.
    if (!state.error) {
        // Loading and buffering both show the spinner in place of the glyph.
        _center->set(state.isBuffering || state.isLoading, state.isPlaying);
        _chrome->setCenterControl(_center);
    } else {
        _center->hide();
        _chrome->setCenterControl(nullptr);
    }
    _chrome->setEpisodeActions(_inputs.episodeActions);

    // Progress.
    const bool positive = _inputs.duration > std::chrono::microseconds(0);
    // A live source shows the programme widget, which may be null, instead of a seek bar. Other
    // sources need a positive duration for the bar; without one the place stays empty.
    if (live) {
        _progress->hide();
        _chrome->setProgress(_programme);
    } else if (positive) {
        _progress->setValues(_inputs.position, _inputs.duration, _inputs.seekPreviewMs);
        _progress->setInteractive(_inputs.interactive);
        _chrome->setProgress(_progress);
    } else {
        _progress->hide();
        _chrome->setProgress(nullptr);
    }

    // Sorts the trailing actions by icon, because previous and next belong around the transport
    // controls and the guide has a fixed place among the utilities. The rest keep their order and
    // go last.
    QList<PlaybackDockButton *> previous, next, guide;
    QList<QWidget *> others;
    for (QWidget *w : _inputs.trailingActions) {
        auto *dock = qobject_cast<PlaybackDockButton *>(w);
        if (dock && dock->icon() == PlaybackIcon::previous)
            previous << dock;
        else if (dock && dock->icon() == PlaybackIcon::next)
            next << dock;
        else if (dock && dock->icon() == PlaybackIcon::guide)
            guide << dock;
        else if (dock)
            others << dockAction(dock);
        else if (w)
            others << w;
    }

    // The order of adding is the order of the row. A film with a known duration and both
    // neighbours gives previous, -10 s, play or pause, +10 s, next; a live source drops the two
    // seek actions, and an error drops play or pause.
    QList<QWidget *> transport;
    for (PlaybackDockButton *dock : previous)
        transport << dockAction(dock);
    const bool seekable = !live && positive;
    if (seekable)
        transport << _seekBack;
    if (!state.error) {
        _playPause->setLabel(appText(this, state.isPlaying ? AppText::pause : AppText::play));
        _playPause->setIcon(playbackGlyph(state.isPlaying ? PlaybackIcon::pause : PlaybackIcon::play));
        transport << _playPause;
    }
    if (seekable)
        transport << _seekForward;
    for (PlaybackDockButton *dock : next)
        transport << dockAction(dock);

    QList<QWidget *> utility;
    updateVolume(_fullVolume);
    utility << _fullVolume;
    for (PlaybackDockButton *dock : guide)
        utility << dockAction(dock);
    // Modes other than stretch and cover are labelled as original.
    const AppText modeText = state.displayMode == PlaybackDisplayMode::stretch ? AppText::stretch
                             : state.displayMode == PlaybackDisplayMode::cover ? AppText::zoom
                                                                               : AppText::original;
    _displayMode->setLabel(appText(this, modeText));
    utility << _displayMode;
    // With fewer than two real tracks there is no choice to offer.
    if (realTracks(state.audioTracks).size() >= 2) {
        _audio->setLabel(appText(this, AppText::audioTrack));
        _audio->setEnabled(_inputs.interactive);
        utility << _audio;
    }
    if (_inputs.canOpenSubtitles && !live) {
        _subtitles->setLabel(appText(this, AppText::subtitles));
        utility << _subtitles;
    }
    utility << others;

    // These actions are optional, so those that reached neither row are hidden here. Volume and
    // display mode are missing from the list because they are added each time.
    for (QWidget *w : {static_cast<QWidget *>(_seekBack), static_cast<QWidget *>(_playPause),
                       static_cast<QWidget *>(_seekForward), static_cast<QWidget *>(_audio),
                       static_cast<QWidget *>(_subtitles)})
        if (!transport.contains(w) && !utility.contains(w))
            w->hide();
    // Remembered so that the label methods can report the rows as last built.
    _transportShown = transport;
    _utilityShown = utility;
    _chrome->setTransportActions(transport);
    _chrome->setUtilityActions(utility);
}

// Refreshes the compact form, which needs buildCompact to have run. The title comes from the
// source, else from the current channel, else from the inputs, with empty names passed over.
void PlaybackOsd::updateCompact()
{
    const PlaybackViewState &state = *_inputs.state;
    QString title = _inputs.title;
    if (state.source && !state.source->title.isEmpty())
        title = state.source->title;
    else if (state.currentChannel && !state.currentChannel->name.isEmpty())
        title = state.currentChannel->name;
    _preview->setTitle(title);
    _preview->setSubtitle(_inputs.subtitle);
    _preview->setResolutionLabel(resolutionText(state));
    _preview->setLive(state.source && state.source->kind == PlaybackSourceKind::live);
    _preview->setControlsVisible(_inputs.controlsVisible);
    _preview->setPlaying(state.isPlaying);
    _preview->setShowPlayPause(!state.error);
    _preview->setLabels(appText(this, AppText::play), appText(this, AppText::pause),
                        appText(this, AppText::enterFullscreen));
    _preview->setTopActions(convertedTop());
    updateVolume(_compactVolume);
}

// Lists the labels in row order and leaves out widgets that are not actions.
QStringList PlaybackOsd::transportLabels() const
{
    QStringList out;
    for (QWidget *w : _transportShown)
        if (auto *action = qobject_cast<ReferencePlaybackAction *>(w))
            out << action->label();
    return out;
}

// Unlike the transport list, this one has an entry for each widget: the volume control appears
// under a fixed, untranslated name and other widgets under their object name.
QStringList PlaybackOsd::utilityLabels() const
{
    QStringList out;
    for (QWidget *w : _utilityShown) {
        if (auto *action = qobject_cast<ReferencePlaybackAction *>(w))
            out << action->label();
        else if (qobject_cast<PlayerVolumeControl *>(w))
            out << QStringLiteral("Volume");
        else
            out << w->objectName();
    }
    return out;
}

} // namespace kestro
