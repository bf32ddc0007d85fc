/*
 * Runs the secondary window that takes a playback over from the main window and later hands it
 * back. The entry function configures the window and parses the main window's id; a detached
 * coroutine then asks for the payload with floatingReady and builds the root widget from the map
 * it receives. The widget replays that payload into its own controller and, when it closes by
 * itself, reports position, playing state and episode index. It can be destroyed or start closing
 * while a coroutine is suspended, hence the repeated tests of a QPointer and _closing.
 */
#include "features/player/presentation/desktop_floating_player.h"

#include "services/app_environment.h"
#include "features/player/application/player_providers.h"
#include "services/service_providers.h"
#include "core/theme/app_theme_context.h"
#include "engine/engine.h"
#include "features/player/application/floating_session.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/playback_surface.h"
#include "features/player/presentation/player_task.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "player/player_buttons.h"
#include "plugins/multi_window/multi_window.h"
#include "plugins/window_manager/window_manager.h"
#include "core/async/detach.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <QScreen>
#include <QTimer>

namespace kestro {

using namespace std::chrono;

namespace {

Q_LOGGING_CATEGORY(floatingWindowLog, "kestro.player.floating.window")

void applyWindowOptions(WindowManager &window)
{
    // Full screen, maximized and minimized states are left first, so that the size and centring
    // below act on an ordinary window.
    if (window.isFullScreen())
        window.setFullScreen(false);
    if (window.isMaximized())
        window.unmaximize();
    if (window.isMinimized())
        window.restore();
    window.setSize(QSize(520, 330));
    // The window opens on the screen under the cursor. screenAt gives null for a point on no
    // screen; then the primary screen serves, and without one the centring is skipped.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window.centerIn(screen->availableGeometry());
    window.setMinimumSize(QSize(320, 220));
    window.setAlwaysOnTop(true);
    window.setBackgroundColor(Qt::black);
    window.setTitle(QStringLiteral("KestroPlayer"));
    // From here on a close request goes to the close listener, which leaves time to stop and
    // report. Code that really means to close must switch this off first.
    window.setPreventClose(true);
}

QCoro::Task<void> runFloating(QPointer<Engine> engine, std::shared_ptr<MultiWindow> windows,
                              std::shared_ptr<WindowManager> window, qint64 mainWindowId, FloatingPlayerSetup setup)
{
    QCborValue answer;
    try {
        answer = co_await windows->invokeMethod(mainWindowId, QStringLiteral("floatingReady"));
    } catch (...) {
        // A failed call counts as a refusal: null is not a map, so the window closes below, as it
        // does when the host answers null.
        answer = QCborValue(QCborValue::Null);
    }
    if (!engine)
        co_return;
    if (!answer.isMap()) {
        window->setPreventClose(false);
        window->close();
        co_return;
    }
    std::shared_ptr<const AppEnvironment> environment =
        setup.environment ? std::move(setup.environment) : AppEnvironment::standard();
    auto *root = new DesktopFloatingPlayer(std::move(environment), windows, window, mainWindowId, answer.toMap(),
                                           std::move(setup.overrides));
    engine->setRootWidget(root);
    window->show();
    window->focus();
    runPlayerTask(root->start(), [] { qWarning("the floating player could not start the handed-over playback"); });
}

} // namespace

// Returns 1 when a service is absent or the id does not parse, and 0 once the request is under
// way. The reply comes later, so 0 does not mean that a playback was received.
int runDesktopFloatingPlayer(Engine *engine, const QString &arguments, FloatingPlayerSetup setup)
{
    const std::shared_ptr<MultiWindow> windows = engine ? engine->service<MultiWindow>() : nullptr;
    const std::shared_ptr<WindowManager> window = engine ? engine->service<WindowManager>() : nullptr;
    if (!windows || !window)
        return 1;
    applyWindowOptions(*window);
    bool ok = false;
    // The host creates this window with a prefix followed by its own window id; the text from
    // index 16 on is read as that id. An empty or non-numeric rest leaves ok false.
    const qint64 mainWindowId = arguments.mid(16).toLongLong(&ok);
    if (!ok)
        return 1;
    detach(runFloating(engine, windows, window, mainWindowId, std::move(setup)), floatingWindowLog, "the floating player");
    return 0;
}

DesktopFloatingPlayer::DesktopFloatingPlayer(std::shared_ptr<const AppEnvironment> environment,
                                             std::shared_ptr<MultiWindow> windows, std::shared_ptr<WindowManager> window,
                                             qint64 mainWindowId, QCborMap payload, std::vector<Override> overrides,
                                             QWidget *parent)
    : QWidget(parent), _windows(std::move(windows)), _window(std::move(window)), _mainWindowId(mainWindowId),
      _payload(std::move(payload))
{
    setObjectName(QStringLiteral("desktop-floating-player"));
    setWindowTitle(QStringLiteral("KestroPlayer"));
    overrides.insert(overrides.begin(), appEnvironmentProvider.overrideWithValue(std::move(environment)));
    _container = std::make_unique<ProviderContainer>(std::move(overrides));
    _container->attachTo(this);
    AppThemeContext::install(this, AppTheme::dark());
    const std::optional<QString> locale = payloadText(_payload, QStringLiteral("locale"));
    AppLocalizationScope::install(this, resolveAppLanguage(locale.value_or(QStringLiteral("en"))));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    _playback = _container->read(playbackControllerProvider);
    auto *spinner = new PlayerBusySpinner(36);
    _surface = new PlaybackSurface(_playback.get(), _container.get(), spinner, this);
    connect(_playback->stateListenable(), &PlaybackStateListenable::changed, this, [this] { rebuild(); });
    // The signal reports later changes only, so the first inputs are pushed by hand.
    rebuild();
    if (_window) {
        QPointer<DesktopFloatingPlayer> self(this);
        // A close request uses the defaults, notify without restore, so the main window hears
        // floatingClosed. The _closing test keeps a further request from starting a second round.
        _closeListener = _window->addCloseListener([self] {
            if (self && !self->_closing)
                self->close();
        });
    }
    if (_windows) {
        QPointer<DesktopFloatingPlayer> self(this);
        const qint64 mainWindow = _mainWindowId;
        _windows->setMethodHandler([self, mainWindow](qint64 from, const MethodCall &call,
                                                      std::unique_ptr<MethodResult> result) {
            result->success(QCborValue(true));
            // Only the window that handed the playback over may take it away.
            if (call.method == u"close" && from == mainWindow && self) {
                // The zero timer lets this handler return before the closing starts. notify is
                // false because the main window asked for this itself and has already forgotten
                // the window's id.
                QTimer::singleShot(0, self, [self] {
                    if (self && !self->_closing)
                        self->close(false, false);
                });
            }
        });
    }
}

DesktopFloatingPlayer::~DesktopFloatingPlayer()
{
    if (_window && _closeListener >= 0)
        _window->removeCloseListener(_closeListener);
    if (_windows)
        _windows->setMethodHandler({});
    // The surface was given raw pointers to the controller and the container, so it goes before
    // both. Left to Qt's child cleanup it would outlive them, since members are destroyed before
    // the QWidget base.
    delete _surface;
    _surface = nullptr;
    _playback.reset();
    // Closed with the program (after its event loop), or alone while the main window goes on.
    disposeWindowContainer(*_container, QThread::currentThread()->loopLevel() == 0);
}

// Hands the controller's current state to the surface. The surface is told it is full screen
// throughout, so its exit control becomes the way back to the main window.
void DesktopFloatingPlayer::rebuild()
{
    if (!_surface || !_playback)
        return;
    PlaybackSurfaceInputs in;
    in.state = _playback->state();
    in.isFullscreen = true;
    in.interactive = true;
    in.showControls = true;
    in.keepVideoWhileFloating = true;
    in.onExitFullscreen = [this] { backFromFullscreen(); };
    _surface->setInputs(std::move(in));
}

void DesktopFloatingPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_surface)
        _surface->setGeometry(rect());
}

void DesktopFloatingPlayer::keyPressEvent(QKeyEvent *event)
{
    // The back action of the window's only page gives the playback back.
    if (event->key() == Qt::Key_Back) {
        backFromFullscreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesktopFloatingPlayer::backFromFullscreen()
{
    if (!_closing)
        close(true, true);
}

// Applies the payload in order: the stream first, then episode session, volume, tracks and finally
// the pause, as these act on the media just opened. The local shared_ptr keeps the controller
// alive across the awaits, but p refers to the widget's _payload and must not be read after an
// await until self has been tested.
QCoro::Task<void> DesktopFloatingPlayer::start()
{
    if (!isPlayableFloatingPayload(_payload)) {
        qWarning("the floating player got a payload it cannot play");
        co_return;
    }
    const QCborMap &p = _payload;
    PlaybackHeaders headers;
    const QCborMap headerMap = p.value(QStringLiteral("headers")).toMap();
    for (auto it = headerMap.constBegin(); it != headerMap.constEnd(); ++it)
        headers.insert(it.key().toString(), it.value().toString());
    const PlaybackSourceKind kind = *playbackSourceKindFromName(p.value(QStringLiteral("kind")).toString());
    PlaybackStreamOptions options;
    // The payload counts milliseconds and the option microseconds: 1500 becomes 1500000. A missing
    // position starts at 0.
    options.initialPosition = duration_cast<microseconds>(
        milliseconds(payloadInteger(p, QStringLiteral("position")).value_or(0)));
    options.parentMediaId = payloadText(p, QStringLiteral("parentMediaId"));
    options.tmdbId = payloadText(p, QStringLiteral("tmdbId"));
    if (const auto season = payloadInteger(p, QStringLiteral("seasonNumber")))
        options.seasonNumber = int(*season);
    if (const auto episode = payloadInteger(p, QStringLiteral("episodeNumber")))
        options.episodeNumber = int(*episode);
    std::optional<QString> id = p.value(QStringLiteral("id")).toString();
    std::optional<QString> subtitle = payloadText(p, QStringLiteral("subtitle"));
    QString title = p.value(QStringLiteral("title")).toString();
    QString url = p.value(QStringLiteral("url")).toString();

    QPointer<DesktopFloatingPlayer> self(this);
    std::shared_ptr<PlaybackController> playback = _playback;
    auto opening = playback->playStream(std::move(headers), kind, std::move(id), std::move(subtitle), std::move(title),
                                        std::move(url), options);
    co_await std::move(opening);
    if (!self || _closing)
        co_return;
    playback->replaceState(decodeEpisodeSession(playback->state(), p));
    auto volume = playback->setVolume(p.value(QStringLiteral("volume")).toDouble());
    co_await std::move(volume);
    if (!self || _closing)
        co_return;
    // A track the engine cannot take is left as it is; the rest of the hand-over still applies.
    if (const std::optional<QString> audio = payloadText(p, QStringLiteral("audio"))) {
        try {
            PlaybackAudioTrack audioTrack{*audio, {}, {}};
            auto selecting = playback->setAudioTrack(std::move(audioTrack));
            co_await std::move(selecting);
        } catch (const std::exception &error) {
            qWarning("the floating player could not select the audio track: %s", error.what());
        }
    }
    if (!self || _closing)
        co_return;
    if (const std::optional<QString> track = payloadText(p, QStringLiteral("subtitleTrack"))) {
        PlaybackSubtitleTrack subtitleTrack{*track, {}, {}, false, false};
        // The text alone does not say what it is: subtitleUri marks an address, subtitleData the
        // subtitle's own text, and with neither it is passed on as a plain track id. The address
        // wins if both are set.
        if (p.value(QStringLiteral("subtitleUri")).toBool())
            subtitleTrack.uri = true;
        else if (p.value(QStringLiteral("subtitleData")).toBool())
            subtitleTrack.data = true;
        try {
            auto selecting = playback->setSubtitleTrack(std::move(subtitleTrack));
            co_await std::move(selecting);
        } catch (const std::exception &error) {
            qWarning("the floating player could not select the subtitle track: %s", error.what());
        }
    }
    if (!self || _closing)
        co_return;
    // Only an explicit false pauses; a missing or non-boolean value leaves the stream as the
    // opening started it.
    const QCborValue playing = p.value(QStringLiteral("playing"));
    if (playing.isBool() && !playing.toBool())
        co_await playback->player()->pause();
}

// Takes effect once: _closing is set before the first await, so a second request from the
// keyboard, the window or the main window returns at once. What the later steps need is copied
// into locals, because the widget may be destroyed in between.
QCoro::Task<void> DesktopFloatingPlayer::close(bool notify, bool restore)
{
    if (_closing)
        co_return;
    _closing = true;
    // Read before stop(), so the report tells where the viewer was and not what stopping leaves in
    // the state.
    const PlaybackViewStatePtr state = _playback->state();
    const QCborMap arguments = floatingReturnArguments(state->position, state->isPlaying, state->activeEpisodeIndex);
    QPointer<DesktopFloatingPlayer> self(this);
    std::shared_ptr<WindowManager> window = _window;
    std::shared_ptr<MultiWindow> windows = _windows;
    const qint64 mainWindowId = _mainWindowId;
    try {
        co_await _playback->stop();
    } catch (...) {
    }
    if (window)
        window->hide();
    // The player and the store are released before the main window is told, because that message
    // makes it restore the session and take up the playback itself.
    if (self)
        co_await releaseResources();
    if (notify && windows) {
        try {
            // Named: GCC 12 destroys a ?: temporary inside a co_await expression once more.
            QString method = restore ? QStringLiteral("floatingRestore") : QStringLiteral("floatingClosed");
            co_await windows->invokeMethod(mainWindowId, std::move(method), QCborValue(arguments));
        } catch (...) {
            // The main window is gone: the floating one still closes.
        }
    }
    if (window) {
        // Interception has to end first, or this close would only reach the listener, which
        // ignores it while _closing is set.
        window->setPreventClose(false);
        window->close();
    }
}

QCoro::Task<void> DesktopFloatingPlayer::releaseResources()
{
    if (_released)
        co_return;
    _released = true;
    std::shared_ptr<PlaybackController> playback = _playback;
    co_await playback->releasePlayer();
    // A store that cannot be obtained or closed must not keep the window from closing, so errors
    // end here.
    try {
        const std::shared_ptr<LocalMetadataStore> store = co_await _container->future(localMetadataStoreProvider);
        if (store)
            co_await store->close();
    } catch (...) {
    }
}

} // namespace kestro
