/*
 * A black full-page player around one shared playback controller, plus the coroutine that opens it
 * as a route. The first show event creates the surface and every action button once. From then on
 * build() turns the controller's state and the watched channel providers into one set of surface
 * inputs, and keeps the current channel, its neighbours and the headers in members that the button
 * handlers read later. Leaving goes through exitFullscreen(), because the route's pop guard turns
 * each direct pop into a call to it. The handlers are coroutines that may outlive the page, so
 * they work on copies and check a QPointer before they touch the page again after a wait.
 */
#include "features/player/presentation/player_screen.h"

#include "services/app_environment.h"
#include "features/channels/application/channel_providers.h"
#include "features/channels/application/guide_providers.h"
#include "features/favorites/application/favorites_providers.h"
#include "features/player/application/player_providers.h"
#include "services/service_providers.h"
#include "core/page_scroll_area.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "dialogs/confirm_stop_watching.h"
#include "features/epg/domain/epg_timeline.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/playback_surface.h"
#include "features/player/presentation/player_task.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "player/playback_icon.h"
#include "player/player_buttons.h"
#include "player/programme_views.h"
#include "player/reference_playback_action.h"
#include "ports/native_channel.h"
#include "state/consumer_binding.h"
#include "state/provider_container.h"

#include <QCborValue>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace kestro {

Q_LOGGING_CATEGORY(lcPlayerPage, "kestro.player.page")

namespace {

// A centred line of white text at 70 % opacity on the page's black.
QLabel *fadedCentredText(const QString &text, const char *name, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps a translated string that happens to contain markup characters from being
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    // The alpha is 70 % of 255, which is 178.5, rounded up to 179.
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 179));
    label->setPalette(palette);
    return label;
}

// The body of the guide dialog: the channel's programmes for the rest of the day, or a line saying
// there are none; 0.65 of the window's height.
QWidget *buildGuideBody(const QWidget *context, const QList<EpgProgram> &programmes, const Clock *clock)
{
    // Created without a parent, so whoever takes the returned widget has to give it one.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("player-guide-body"));
    const QWidget *window = context ? context->window() : nullptr;
    // 720 stands in for the height when there is no context, which gives a body of 468 pixels; a
    // window 1000 high gives 650.
    body->setFixedHeight(qRound((window ? window->height() : 720) * 0.65));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    if (programmes.isEmpty()) {
        column->addWidget(fadedCentredText(appText(context, AppText::noCurrentEPGData), "player-guide-empty", body), 1);
        return body;
    }
    QScrollArea *scroll = makePageScrollArea(body);
    scroll->setObjectName(QStringLiteral("player-guide-list"));
    auto *rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    const QString nextLabel = appText(context, AppText::next);
    for (const EpgProgram &programme : programmes) {
        auto *row = new ProgrammeGuideRow(programme, false, nextLabel, rows);
        // Without a clock the row keeps whatever time source it starts with.
        if (clock)
            row->setClock(clock);
        list->addWidget(row);
    }
    // The stretch takes up the spare height, so a short list stays at the top with its rows at
    // their natural size.
    list->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    return body;
}

} // namespace

QCoro::Task<void> openFullscreenPlayer(QWidget *context, PlaybackController *controller)
{
    // The controller grants the transition or refuses it, and a refusal ends here without a push.
    // Once it is granted, every path below has to reach the check that cancels a transition which
    // did not end in fullscreen.
    if (!controller || !controller->beginFullscreenTransition())
        co_return;
    // Both the widget and the controller can be destroyed while the pushed route is awaited, hence
    // the guarded pointers.
    QPointer<QWidget> guard(context);
    QPointer<PlaybackController> playback(controller);
    std::exception_ptr failure;
    try {
        if (guard) {
            if (Navigator *navigator = Navigator::of(guard))
                co_await navigator->pushNamed<bool>(QStringLiteral("/player"));
        }
    } catch (...) {
        // The exception is kept rather than rethrown at once, so that the transition is wound up
        // first and the caller still learns of the failure.
        failure = std::current_exception();
        if (playback)
            playback->setFullscreen(false);
    }
    // This also covers the cases where nothing was pushed, because the context was null or had no
    // navigator.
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
    // The scrim gets no geometry here; resizeEvent() stretches it over the page. Being created
    // before the surface, it lies beneath it.
    auto *scrim = new QWidget(this);
    scrim->setObjectName(QStringLiteral("fullscreen-page-scrim"));
    scrim->setAutoFillBackground(true);
    scrim->setPalette(black);
}

PlayerScreen::~PlayerScreen()
{
    // Nothing rebuilds a page that is going.
    disconnect(_stateConnection);
    // This has to follow the disconnect, since the connected lambda dereferences _binding without
    // a null check.
    delete _binding;
    _binding = nullptr;
    // An exit that ran to its end has already cleared the controller's fullscreen flag, so this
    // acts only when the page goes some other way.
    if (_playback && !_playback->isDisposed() && _playback->state()->isFullscreen)
        _playback->setFullscreen(false);
    // The window never stays in fullscreen without its page (not waited for).
    if (std::shared_ptr<NativeChannel> channel = _windowChannel) {
        // The channel is a parameter and not a capture: a coroutine copies its parameters into its
        // own frame, while captures live in the lambda object, which is gone once this statement
        // ends. Nothing in the body refers to the page.
        runPlayerTask([](std::shared_ptr<NativeChannel> channel) -> QCoro::Task<void> {
            co_await channel->invoke(QStringLiteral("setFullscreen"), QCborValue(false));
        }(std::move(channel)));
    }
}

void PlayerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event every time the page is shown again; the flag keeps the surface, the
    // buttons and the connections from being created twice.
    if (_started)
        return;
    _started = true;
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        return;
    // The shared pointer keeps the controller alive for as long as the page holds it; _playback is
    // the plain handle to the same object.
    _playbackOwner = container->read(playbackControllerProvider);
    _playback = _playbackOwner.get();
    _windowChannel = container->read(appEnvironmentProvider)->windowChannel;

    QLabel *placeholder = fadedCentredText(appText(this, AppText::selectLiveTVAMovieOr), "player-placeholder");
    _surface = new PlaybackSurface(_playback, container, placeholder, this);
    _surface->setGeometry(rect());
    // A child added to a widget that is already visible stays hidden until it is shown explicitly.
    _surface->show();

    _fullscreenAction = new ReferencePlaybackAction(appText(this, AppText::enterFullscreen),
                                                    playbackGlyph(PlaybackIcon::fullscreen));
    _fullscreenAction->setObjectName(QStringLiteral("player-window-fullscreen"));
    _fullscreenAction->setIconScale(0.45);
    _fullscreenAction->setOnPressed([this] { runPlayerTask(toggleWindowFullscreen()); });
    // Makes a hidden button without a parent. It reaches the surface only when build() puts it
    // among the trailing actions.
    auto dock = [this](PlaybackIcon icon, AppText label, const char *name, std::function<void()> action) {
        auto *button = new PlaybackDockButton(icon, appText(this, label), std::move(action));
        button->setObjectName(QString::fromLatin1(name));
        button->hide();
        return button;
    };
    _guide = dock(PlaybackIcon::guide, AppText::programGuide, "player-guide", [this] { runPlayerTask(openGuide()); });
    _addFavorite = dock(PlaybackIcon::favoriteOutline, AppText::addFavorite, "player-favorite",
                        [this] { runPlayerTask(toggleFavorite()); });
    // Both favourite buttons share an object name and a handler; build() offers at most one of
    // them, depending on whether the channel is a favourite now.
    _removeFavorite = dock(PlaybackIcon::favoriteFilled, AppText::removeFavorite, "player-favorite",
                           [this] { runPlayerTask(toggleFavorite()); });
    _previousEpisode = dock(PlaybackIcon::previous, AppText::previousEpisode, "player-previous-episode", [this] {
        if (_playback)
            runPlayerTask(_playback->playPreviousEpisode());
    });
    // The neighbour is read when the button is pressed, not when it is made, so the press follows
    // the latest build.
    _previousChannelButton = dock(PlaybackIcon::previous, AppText::previous, "player-previous-channel", [this] {
        if (_previousChannel)
            runPlayerTask(playChannel(*_previousChannel));
    });
    _nextEpisode = dock(PlaybackIcon::next, AppText::nextEpisode, "player-next-episode", [this] {
        if (_playback)
            runPlayerTask(_playback->playNextEpisode());
    });
    _nextChannelButton = dock(PlaybackIcon::next, AppText::next, "player-next-channel", [this] {
        if (_nextChannel)
            runPlayerTask(playChannel(*_nextChannel));
    });

    _binding = new ConsumerBinding(*container, this, [this](ConsumerBinding &b) { build(b); });
    // A burst of changes (a file starting reports a dozen properties at once) rebuilds the page once.
    _stateConnection = connect(_playback->stateListenable(), &PlaybackStateListenable::changed, this,
                               [this] { _binding->markNeedsRefresh(); });

    // The page refuses a direct pop: every back action leaves through the exit.
    if (Navigator *navigator = Navigator::of(this)) {
        if (Route *top = navigator->top()) {
            QPointer<PlayerScreen> self(this);
            // The route holds this guard and may outlive the page, in which case the pop is
            // allowed. Otherwise the pop is refused and an exit is started, unless one is already
            // running; exitFullscreen() removes the guard before its own pop.
            top->setPopGuard([self] {
                if (!self)
                    return true;
                if (!self->_exiting)
                    runPlayerTask(self->exitFullscreen());
                return false;
            });
        }
    }
    _binding->refresh();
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
    // Every direct child is stretched over the whole page, so a widget that needs its own place
    // has to go inside the surface instead. The search is not recursive and leaves the surface's
    // own layout alone.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

void PlayerScreen::build(ConsumerBinding &b)
{
    // Reached when the page was shown without a container, or if the controller is gone.
    if (!_surface || !_playback)
        return;
    const PlaybackViewStatePtr state = _playback->state();
    const bool live = state->isLive();

    // The channel: a live source's own, else the selected one; other kinds have none.
    const std::optional<Channel> selected = b.watch(selectedChannelProvider);
    // The channel is set for live playback only, so a film or an episode clears it along with both
    // neighbours. The handlers for guide and favourite then return without doing anything.
    _channel.reset();
    if (live)
        _channel = state->currentChannel ? state->currentChannel : selected;
    bool favorite = false;
    _previousChannel.reset();
    _nextChannel.reset();
    if (_channel) {
        // While a provider has no value its list counts as empty: the channel then shows as not
        // being a favourite.
        const QList<Channel> channels = b.watch(availableChannelsProvider).valueOr({});
        const FavoriteIds favorites = b.watch(favoriteChannelIdsProvider).valueOr({});
        _headers = b.watch(playbackHeadersProvider);
        favorite = favorites.contains(_channel->id);
        std::tie(_previousChannel, _nextChannel) = _navigation.resolve(channels, *_channel);
    }

    PlaybackSurfaceInputs in;
    in.state = state;
    // The title falls back from the source to the channel name and then to a general text, and an
    // empty title counts as missing.
    QString title = state->source ? state->source->title : QString();
    if (title.isEmpty() && _channel)
        title = _channel->name;
    in.title = title.isEmpty() ? appText(this, AppText::fullscreenPlayer) : title;
    // Unlike the title, a subtitle that is present but empty is kept; the channel's group is used
    // only when the source has none at all.
    if (state->source && state->source->subtitle)
        in.subtitle = *state->source->subtitle;
    else if (_channel)
        in.subtitle = _channel->groupTitle;
    in.isFullscreen = true;
    in.usesWindowFullscreen = _windowFullscreen;
    in.onToggleWindowFullscreen = [this] { runPlayerTask(toggleWindowFullscreen()); };
    in.interactive = true;
    in.onExitFullscreen = [this] { runPlayerTask(exitFullscreen()); };
    in.showControls = true;

    // The label and icon follow the host window's state. That is separate from in.isFullscreen,
    // which is always true on this page.
    _fullscreenAction->setLabel(appText(this, _windowFullscreen ? AppText::exitFullscreen : AppText::enterFullscreen));
    _fullscreenAction->setIcon(_windowFullscreen ? PlayerGlyphs::fullscreenExit : playbackGlyph(PlaybackIcon::fullscreen));
    QList<PlaybackDockButton *> shown;
    if (_channel)
        shown << _guide;
    if (live && _channel)
        shown << (favorite ? _removeFavorite : _addFavorite);
    // Index 0 is the first episode and has nothing before it; the button appears from index 1 on.
    if (state->activeEpisodeIndex && *state->activeEpisodeIndex > 0)
        shown << _previousEpisode;
    if (live && _previousChannel)
        shown << _previousChannelButton;
    if (state->hasNextEpisode())
        shown << _nextEpisode;
    if (live && _nextChannel)
        shown << _nextChannelButton;
    in.trailingActions << _fullscreenAction;
    // The order of this list is the order on screen, after the fullscreen action. A live favourite
    // with both neighbours gives fullscreen, guide, remove favourite, previous channel, next
    // channel. A button left out is hidden, as it may still be showing from an earlier build.
    for (PlaybackDockButton *button : {_guide, _addFavorite, _removeFavorite, _previousEpisode, _previousChannelButton,
                                       _nextEpisode, _nextChannelButton}) {
        if (shown.contains(button))
            in.trailingActions << button;
        else
            button->hide();
    }
    _surface->setInputs(std::move(in));
}

// Takes the channel by value because the buttons pass *_previousChannel or *_nextChannel, and
// selecting it below can lead to a rebuild that resets those members.
QCoro::Task<void> PlayerScreen::playChannel(Channel channel)
{
    QPointer<ProviderContainer> container = ProviderContainer::of(this);
    // The local shared pointer keeps the controller alive across the waits, even if the page is
    // destroyed meanwhile. No member is read after the first wait.
    std::shared_ptr<PlaybackController> playback = _playbackOwner;
    if (!container || !playback)
        co_return;
    // Copied before the selection changes, since a rebuild replaces _headers.
    const PlaybackHeaders headers = _headers;
    container->notifier(selectedChannelProvider)->set(channel);
    try {
        auto recording = container->notifier(recentChannelsProvider)->record(channel);
        co_await std::move(recording);
    } catch (const std::exception &error) {
        // The recent list is a convenience: a store that refuses it never keeps the channel from playing.
        qCWarning(lcPlayerPage) << "could not record the channel as recently watched:" << error.what();
    }
    // Only the recording is covered by the handler above; a failure to play goes on to whoever
    // runs this task.
    auto playing = playback->playChannel(std::move(channel), headers);
    co_await std::move(playing);
}

QCoro::Task<void> PlayerScreen::toggleFavorite()
{
    QPointer<ProviderContainer> container = ProviderContainer::of(this);
    if (!container || !_channel)
        co_return;
    // A rebuild during the wait can reset _channel, so the toggle works on a copy. The button is
    // not changed here: build() watches the favourite ids and swaps it.
    const Channel channel = *_channel;
    auto toggling = container->notifier(favoriteChannelIdsProvider)->toggle(channel.id, channel);
    co_await std::move(toggling);
}

QCoro::Task<void> PlayerScreen::openGuide()
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container || !_channel)
        co_return;
    const Channel channel = *_channel;
    const std::shared_ptr<EpgTimeline> timeline = container->read(epgTimelineProvider);
    // The programmes are read once, before the dialog opens, so it shows the day as it was then.
    // Without a timeline the list is empty and the dialog shows its line for no data.
    const QList<EpgProgram> programmes = timeline ? timeline->programsForCurrentDay(channel) : QList<EpgProgram>{};
    const Clock *clock = container->read(appEnvironmentProvider)->clock;
    QPointer<PlayerScreen> self(this);
    // The builder owns copies of all it shows and holds the page only through a guarded pointer,
    // so it does not depend on this coroutine's locals.
    RouteBuilder builder = [self, channel, programmes, clock]() -> QWidget * {
        AppModalOptions options;
        options.title = appText(self, AppText::programGuide) + QStringLiteral(" · ") + channel.name;
        options.icon = PlayerGlyphs::calendar;
        options.body = buildGuideBody(self, programmes, clock);
        options.maxWidth = 620;
        options.maxHeight = 640;
        // The body has a fixed height and its own scroll area, so the modal must not scroll it a
        // second time.
        options.scrollable = false;
        KestroModal *modal = AppModal::create(self, options);
        modal->setObjectName(QStringLiteral("player-guide-dialog"));
        return modal;
    };
    auto shown = AppModal::show(this, std::move(builder));
    co_await std::move(shown);
}

QCoro::Task<void> PlayerScreen::setHostFullscreen(bool value)
{
    if (!_windowChannel)
        co_return;
    // The local copy keeps the channel alive until the host answers, even if the page goes first.
    std::shared_ptr<NativeChannel> channel = _windowChannel;
    co_await channel->invoke(QStringLiteral("setFullscreen"), QCborValue(value));
}

QCoro::Task<void> PlayerScreen::toggleWindowFullscreen()
{
    // The target is fixed before the wait, and the flag changes only after the host call returns.
    // If that call throws, the flag and the button keep their old state.
    const bool next = !_windowFullscreen;
    QPointer<PlayerScreen> self(this);
    co_await setHostFullscreen(next);
    if (!self)
        co_return;
    _windowFullscreen = next;
    if (_binding)
        _binding->refresh();
}

QCoro::Task<void> PlayerScreen::exitFullscreen()
{
    // One exit at a time: a second back action while the question is open, or while playback is
    // stopping, does nothing.
    if (_exiting || !_playback)
        co_return;
    _exiting = true;
    QPointer<PlayerScreen> self(this);
    // Controller, channel and source are held locally because the page may be destroyed at any
    // wait below, while the remaining steps still need them.
    std::shared_ptr<PlaybackController> playback = _playbackOwner;
    std::shared_ptr<NativeChannel> channel = _windowChannel;
    const PlaybackSourcePtr source = playback->state()->source;
    // Playback on its way to (or in) the floating window goes on there: nothing to ask or to stop.
    const bool floating = playback->floatingPlayback()->value() != FloatingMode::none;
    if (!floating && source
        && (source->kind == PlaybackSourceKind::movie || source->kind == PlaybackSourceKind::episode)) {
        auto asking = confirmStopWatching(this, [](const QString &label, bool destructive,
                                                   std::function<void()> onPressed) -> QWidget * {
            return new AppModalButton(label, std::move(onPressed), {}, destructive, !destructive);
        });
        const bool stop = co_await std::move(asking);
        if (!self || !stop) {
            // A refusal keeps the page and frees the flag, so the next back action asks again. If
            // the page went while the question was open, there is nothing left to reset.
            if (self)
                _exiting = false;
            co_return;
        }
        co_await playback->stop();
    } else {
        // Live playback, a missing source and floating playback leave without a question.
        playback->leavePage();
    }
    if (self) {
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop()) {
            // The guard has to go first, or it would refuse this pop as well and the page would
            // stay.
            if (Route *top = navigator->top())
                top->setPopGuard({});
            navigator->pop();
        }
    }
    // This runs even if the page is already gone, which is why it uses the local pointer.
    playback->setFullscreen(false);
    if (channel) {
        try {
            co_await channel->invoke(QStringLiteral("setFullscreen"), QCborValue(false));
        } catch (...) {
            // The exit ends here with the host's failure; the page can still be left again.
            if (self)
                _exiting = false;
            throw;
        }
    }
    // The page can still exist here, for instance when the navigator had nothing to pop; the reset
    // lets it be left again later.
    if (self) {
        _windowFullscreen = false;
        _exiting = false;
    }
}

} // namespace kestro
