#include "features/player/presentation/player_screen.h"

#include "app/app_environment.h"
#include "app/providers.h"
#include "buttons/app_button.h"
#include "dialogs/confirm_stop_watching.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/playback_surface.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "player/playback_icon.h"
#include "player/player_buttons.h"
#include "player/reference_playback_action.h"
#include "ports/native_channel.h"
#include "state/provider_container.h"

#include <QLabel>
#include <QTimer>

namespace kestro {

QCoro::Task<void> openFullscreenPlayer(QWidget *context, PlaybackController *controller)
{
    if (!controller || !controller->beginFullscreenTransition())
        co_return;
    QPointer<QWidget> guard(context);
    QPointer<PlaybackController> playback(controller);
    std::exception_ptr failure;
    try {
        if (guard) {
            if (Navigator *navigator = Navigator::of(guard))
                co_await navigator->pushNamed<bool>(QStringLiteral("/player"));
        }
    } catch (...) {
        failure = std::current_exception();
        if (playback)
            playback->setFullscreen(false);
    }
    if (playback && !playback->state()->isFullscreen)
        playback->cancelFullscreenTransition();
    if (failure)
        std::rethrow_exception(failure);
}

PlayerScreen::PlayerScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("player-page"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto *scrim = new QWidget(this);
    scrim->setObjectName(QStringLiteral("fullscreen-page-scrim"));
    scrim->setAutoFillBackground(true);
    scrim->setPalette(black);
}

PlayerScreen::~PlayerScreen()
{
    if (_playback && _playback->state()->isFullscreen)
        _playback->setFullscreen(false);
    if (_windowFullscreen && _windowChannel)
        setHostFullscreen(false);
}

void PlayerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        return;
    _playbackOwner = container->read(playbackControllerProvider);
    _playback = _playbackOwner.get();
    _windowChannel = container->read(appEnvironmentProvider)->windowChannel;

    auto *placeholder = new QLabel(appText(this, AppText::selectLiveTVAMovieOr));
    placeholder->setTextFormat(Qt::PlainText);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    placeholder->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179);"));
    _surface = new PlaybackSurface(_playback, container, placeholder, this);
    _surface->setGeometry(rect());
    _surface->show();

    _fullscreenAction = new ReferencePlaybackAction(appText(this, AppText::enterFullscreen),
                                                    playbackGlyph(PlaybackIcon::fullscreen));
    connect(_fullscreenAction, &KestroPressable::pressed, this, [this] { toggleWindowFullscreen(); });
    _previousEpisode = new PlaybackDockButton(PlaybackIcon::previous, appText(this, AppText::previousEpisode), [this] {
        if (_playback)
            _playback->playPreviousEpisode();
    });
    _nextEpisode = new PlaybackDockButton(PlaybackIcon::next, appText(this, AppText::nextEpisode), [this] {
        if (_playback)
            _playback->playNextEpisode();
    });
    connect(_playback->stateListenable(), &PlaybackStateListenable::changed, this, [this] { rebuild(); });

    // The page refuses a direct pop: every back action leaves through the exit.
    if (Navigator *navigator = Navigator::of(this)) {
        if (Route *top = navigator->top()) {
            QPointer<PlayerScreen> self(this);
            top->setPopGuard([self] {
                if (!self)
                    return true;
                if (!self->_exiting)
                    self->exitFullscreen();
                return false;
            });
        }
    }
    rebuild();
    // After the first frame: the controller is fullscreen (this also ends the transition).
    QPointer<PlayerScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_playback)
            self->_playback->setFullscreen(true);
    });
}

void PlayerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

void PlayerScreen::rebuild()
{
    if (!_surface || !_playback)
        return;
    const PlaybackViewStatePtr state = _playback->state();
    PlaybackSurfaceInputs in;
    in.state = state;
    QString title = state->source ? state->source->title : QString();
    if (title.isEmpty() && state->currentChannel)
        title = state->currentChannel->name;
    in.title = title.isEmpty() ? appText(this, AppText::fullscreenPlayer) : title;
    if (state->source && state->source->subtitle)
        in.subtitle = *state->source->subtitle;
    else if (state->currentChannel)
        in.subtitle = state->currentChannel->groupTitle;
    in.isFullscreen = true;
    in.usesWindowFullscreen = _windowFullscreen;
    in.onToggleWindowFullscreen = [this] { toggleWindowFullscreen(); };
    in.interactive = true;
    in.onExitFullscreen = [this] { exitFullscreen(); };
    in.showControls = true;
    _fullscreenAction->setLabel(appText(this, _windowFullscreen ? AppText::exitFullscreen : AppText::enterFullscreen));
    in.trailingActions << _fullscreenAction;
    if (state->activeEpisodeIndex && *state->activeEpisodeIndex > 0)
        in.trailingActions << _previousEpisode;
    else
        _previousEpisode->hide();
    if (state->hasNextEpisode())
        in.trailingActions << _nextEpisode;
    else
        _nextEpisode->hide();
    _surface->setInputs(std::move(in));
}

QCoro::Task<void> PlayerScreen::setHostFullscreen(bool value)
{
    if (!_windowChannel)
        co_return;
    std::shared_ptr<NativeChannel> channel = _windowChannel;
    co_await channel->invoke(QStringLiteral("setFullscreen"), QCborValue(value));
}

QCoro::Task<void> PlayerScreen::toggleWindowFullscreen()
{
    const bool next = !_windowFullscreen;
    QPointer<PlayerScreen> self(this);
    co_await setHostFullscreen(next);
    if (!self)
        co_return;
    _windowFullscreen = next;
    rebuild();
}

QCoro::Task<void> PlayerScreen::exitFullscreen()
{
    if (_exiting || !_playback)
        co_return;
    _exiting = true;
    QPointer<PlayerScreen> self(this);
    std::shared_ptr<PlaybackController> playback = _playbackOwner;
    const PlaybackSourcePtr source = playback->state()->source;
    if (source && (source->kind == PlaybackSourceKind::movie || source->kind == PlaybackSourceKind::episode)) {
        const bool stop = co_await confirmStopWatching(this, [](const QString &label, bool destructive,
                                                                std::function<void()> onPressed) -> QWidget * {
            auto *button = new AppButton(label, destructive ? AppButtonVariant::destructive : AppButtonVariant::secondary);
            QObject::connect(button, &KestroPressable::pressed, button, [onPressed] { onPressed(); });
            return button;
        });
        if (!self || !stop) {
            if (self)
                _exiting = false;
            co_return;
        }
        co_await playback->stop();
    } else {
        playback->leavePage();
    }
    std::shared_ptr<NativeChannel> channel = _windowChannel;
    if (self) {
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop()) {
            if (Route *top = navigator->top())
                top->setPopGuard({});
            navigator->pop();
        }
    }
    playback->setFullscreen(false);
    if (channel) {
        try {
            co_await channel->invoke(QStringLiteral("setFullscreen"), QCborValue(false));
        } catch (...) {
        }
    }
    if (self) {
        _windowFullscreen = false;
        _exiting = false;
    }
}

} // namespace kestro
