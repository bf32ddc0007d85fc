// Playback handed to the floating window and back, in one process: the main window and the floating
// window each run their own engine, container, controller and libmpv player over one database file,
// and talk through the secondary-window facility. The media comes from ffmpeg over a loopback server.
#include "features/player/presentation/desktop_floating_player.h"
#include "features/player/presentation/floating_player_host.h"
#include "features/player/presentation/player_screen.h"

#include "mpv_container_fixture.h"

#include "app/app_environment.h"
#include "core/theme/app_theme_context.h"
#include "engine/engine.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"
#include "engine/view_controller.h"
#include "features/player/application/playback_controller.h"
#include "features/player/presentation/playback_surface.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "player/player_buttons.h"
#include "plugins/media_engine/mpv_player.h"
#include "plugins/multi_window/multi_window.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "plugins/video_output/video_frame_source.h"
#include "plugins/video_output/video_output.h"
#include "plugins/window_manager/window_manager.h"
#include "plugins/window_manager/window_manager_plugin.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "testing/test_media.h"

#include <QGuiApplication>
#include <QUrl>
#include <QVBoxLayout>

using namespace kestro;
using namespace kestro::testing;
using namespace std::chrono_literals;

namespace {

// The limits leave room for the colour shifts of video coding: (230, 20, 15) still counts as red,
// while black, white or a blend of both halves does not.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }
bool isBlue(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60; }

// Services belong to one engine and each window has its own, so this has to run for every window,
// the main one included.
void registerWindowPlugins(Engine *engine)
{
    registerMultiWindowPlugin(engine->registrarForPlugin(QString::fromLatin1(multiWindowPluginName)));
    registerWindowManagerPlugin(engine->registrarForPlugin(QString::fromLatin1(windowManagerPluginName)));
}

class FloatingHandoverTest;
// The window entry is a plain function without context, so it finds the fixture through this
// pointer. It has to be set before the first window starts.
FloatingHandoverTest *running = nullptr;
int windowEntry(Engine *engine, int, const char *const *);

// One process plays both sides: the main window with its pages and the host, and the floating
// windows the host creates. All of them start through windowEntry, which leads to startWindow.
// Tests then drive the main controller and watch both states, the live engine count and the pixels
// on screen.
class FloatingHandoverTest : public MpvContainerTest {
protected:
    // Generated once per suite, since encoding takes time. The 40 seconds leave room for the seek
    // to 12 s and satisfy the waits for a duration above 30 s, which tell that the file has really
    // been loaded.
    static void SetUpTestSuite()
    {
        makeMediaFolder();
        generateTestMedia(media->file(QStringLiteral("episode.mp4")),
                          {.seconds = 40, .size = {320, 180}, .frameRate = 5, .pattern = QStringLiteral("halves")});
    }

    void SetUp() override
    {
        MpvContainerTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked before building on it.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Counted after the base set-up, so that a floating window shows as exactly one engine
        // more and its end as a return to this number.
        enginesBefore = MpvPlayer::liveEngines();

        running = this;
        // Installed before any window can be asked for. It sees the windows made through the
        // multi-window facility; the main view is built by hand below and gets its plugins
        // separately.
        setWindowCreatedCallback([this](ViewController *created) {
            floatingWindows << created;
            registerWindowPlugins(created->engine());
        });
        EngineProject project;
        project.entryOverride = &windowEntry;
        mainView = std::make_unique<ViewController>(1280, 720, project);
        registerWindowPlugins(mainView->engine());
        auto *layout = new QVBoxLayout(&mainWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(mainView->view());
        mainWindow.resize(1280, 720);
        mainWindow.show();
        // startWindow creates the host near its end, so a host means that the main window's pages
        // and routes exist too.
        ASSERT_TRUE(waitUntil([&] { return host != nullptr; }));
    }

    void TearDown() override
    {
        // Without a controller the set-up never got far enough to build windows. Otherwise the
        // order matters: playback stops, the floating windows close, then the main view goes, and
        // the controller last, because the embedded surface and the host hold plain pointers to
        // it.
        if (controller) {
            await(controller->stop());
            closeAllCreatedWindows();
            setWindowCreatedCallback(nullptr);
            mainView.reset();
            running = nullptr;
            controller.reset();
        }
        // Not MpvContainerTest::TearDown: the player was stopped and let go of above, with the windows.
        AppContainerTest::TearDown();
    }

public:
    // The application of each window: the main window's pages and floating player host, or the
    // floating player with its own container over the same database file.
    int startWindow(Engine *engine, const QString &arguments)
    {
        // The arguments decide what a window becomes: a bare stranger, the floating player, or,
        // with anything else, the main window.
        if (arguments == u"another-window")
            return 0; // a window of this process that is not the floating player
        if (arguments.startsWith(QStringLiteral("floating-player:"))) {
            if (!floatingAnswers)
                return 0; // a window that never says it is ready
            // The floating player gets its own environment and container, so it shares no objects
            // with the main window's controller. What they have in common is the database file and
            // the messages between the windows.
            FloatingPlayerSetup setup;
            auto environment = std::make_shared<AppEnvironment>();
            environment->supportFolder = dir.path();
            environment->timers = &floatingTimers;
            // Copied into the lambda, which the environment keeps and may call after this function
            // has returned.
            const QString path = dir.file("kestro_player.sqlite");
            environment->openStore = [path](std::shared_ptr<CredentialStore> secrets)
                -> QCoro::Task<std::shared_ptr<LocalMetadataStore>> {
                co_return co_await LocalMetadataStore::openWorker(path, std::move(secrets));
            };
            environment->makePlaybackEngine = [] { return silentMpvEngine(); };
            setup.environment = environment;
            const QString keyring = keyringName;
            // Points the floating container at the fixture's keyring name instead of the default
            // storage.
            setup.overrides.push_back(secureStorageProvider.overrideWith([keyring](Ref) {
                return std::shared_ptr<SecureKeyValueStore>(std::make_shared<KeychainSecureKeyValueStore>(keyring));
            }));
            return runDesktopFloatingPlayer(engine, arguments, std::move(setup));
        }
        // The main window's tree. Theme, localization and container are attached to the root
        // before any page is built beneath it.
        auto *root = new QWidget;
        AppThemeContext::install(root);
        AppLocalizationScope::install(root, AppLanguage::en);
        container->attachTo(root);
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        layout->addWidget(navigator);
        QHash<QString, Navigator::RouteFactory> routes;
        routes.insert(QStringLiteral("/"), [this] {
            return PageRoute::create([this]() -> QWidget * {
                // An embedded surface, as the Live TV pane has one.
                embedded = new PlaybackSurface(controller.get(), container.get(), new QWidget);
                auto update = [this] {
                    PlaybackSurfaceInputs in;
                    in.state = controller->state();
                    in.interactive = true;
                    embedded->setInputs(std::move(in));
                };
                // The surface is the connection's context, so updates end with it. The direct call
                // that follows is needed because the signal tells of changes only, not of the
                // state already there.
                QObject::connect(controller->stateListenable(), &PlaybackStateListenable::changed, embedded, update);
                update();
                return embedded;
            }, QStringLiteral("/"));
        });
        routes.insert(QStringLiteral("/player"), [] {
            return PageRoute::create([]() -> QWidget * { return new PlayerScreen; }, QStringLiteral("/player"));
        });
        // The routes have to be known before the first page is pushed by name.
        navigator->setRouteTable(std::move(routes));
        (void)navigator->pushNamed(QStringLiteral("/"));
        FloatingPlayerHost::Options options;
        // Separate from the floating window's timers, so a test can fire the hand-over timeout
        // without setting off anything in the other window.
        options.timers = &hostTimers;
        // Read through a lambda, so a test may still change floatingLocale after the set-up, as
        // long as it does so before the hand-over.
        options.localeCode = [this] { return floatingLocale; };
        // The host keeps the callback, and the guarded pointer turns it into a no-op once the
        // navigator is gone.
        QPointer<Navigator> pages(navigator);
        options.revealPlayer = [pages](const PlaybackSourcePtr &) {
            if (pages && pages->top()->name() != u"/player")
                (void)pages->pushNamed(QStringLiteral("/player"));
        };
        // Created after the navigator that its callback uses. Being a child of root, it goes away
        // together with the main window's widgets.
        host = new FloatingPlayerHost(controller.get(), engine->service<MultiWindow>(), options, root);
        engine->setRootWidget(root);
        return 0;
    }

protected:
    const PlaybackViewState &mainState() const { return *controller->state(); }

    // Searches by the type of the root widget, so a window that is still starting, already
    // destroyed or of another kind is passed over. The result can change with every event loop
    // turn; ask again instead of keeping it.
    DesktopFloatingPlayer *floatingPlayer() const
    {
        for (ViewController *created : floatingWindows)
            if (created && created->engine())
                if (auto *player = qobject_cast<DesktopFloatingPlayer *>(created->engine()->rootWidget()))
                    return player;
        return nullptr;
    }
    // Null until the floating window has its playback, and again once it is gone. The pointer does
    // not keep the state alive, so waits call this anew in every round.
    const PlaybackViewState *floatingState() const
    {
        DesktopFloatingPlayer *player = floatingPlayer();
        return player && player->playback() ? player->playback()->state().get() : nullptr;
    }
    // Looks at both sides: the host may still hold a window whose player is gone, or a player may
    // still be up after the host has let go of its window.
    bool floatingWindowOpen() const
    {
        return host->floatingWindow().has_value() || (floatingPlayer() && !floatingPlayer()->isClosing());
    }

    // The second episode of a two-episode run, both from the generated file, with a picked subtitle
    // file, at 12 s and paused.
    void playEpisodeWithSubtitle()
    {
        const QString url = server.url(QStringLiteral("/media/episode.mp4"));
        MediaItem series;
        series.id = QStringLiteral("s1");
        series.sourceId = QStringLiteral("src-s1");
        series.type = MediaItemType::series;
        series.title = QStringLiteral("The Series");
        // Both episodes share one address, so only the ids and the index can tell whether the
        // right one came back.
        const QList<MediaEpisode> queue{
            MediaEpisode{.id = QStringLiteral("e1"), .title = QStringLiteral("Pilot"), .season = 1, .episode = 1, .url = url},
            MediaEpisode{.id = QStringLiteral("e2"), .title = QStringLiteral("Second"), .season = 1, .episode = 2, .url = url}};
        await(controller->playEpisode(1, queue[1], 2, queue, {}, 1, series));
        // Pausing below is a toggle, so playback must have started first, and the seek needs a
        // file whose length is known. A failed assertion only leaves this helper, not the test
        // that called it.
        ASSERT_TRUE(waitUntil([&] { return mainState().isPlaying && mainState().duration > 30s; }));
        // The address doubles as the track's id, which the tests compare in both windows.
        subtitleAddress = QUrl::fromLocalFile(media->file(QStringLiteral("picked.srt"))).toString(QUrl::FullyEncoded);
        await(controller->addSubtitleTrack(
            PlaybackSubtitleTrack{subtitleAddress, QStringLiteral("picked.srt"), std::nullopt, true, false}));
        await(controller->seekTo(12s));
        await(controller->togglePlayPause());
        // The seek may land a little before 12 s, so 11 s is accepted.
        ASSERT_TRUE(waitUntil([&] { return !mainState().isPlaying && mainState().position >= 11s; }));
    }

    // Presses the floating-player control of the player page and waits until the floating window plays.
    void handOver()
    {
        (void)openFullscreenPlayer(navigator->routeAt(0)->content(), controller.get());
        ASSERT_TRUE(waitUntil([&] { return page() && page()->surface()->floatingAction(); }));
        // The first pair of parentheses fetches the button's callback, the second one runs it.
        page()->surface()->floatingAction()->onPressed()();
        // Waits for the length as well as the source, because a source alone does not show that
        // the file has been loaded.
        ASSERT_TRUE(waitUntil([&] { return floatingState() && floatingState()->source && floatingState()->duration > 30s; }));
    }

    // Null when another page is on top, which tests use to see whether the player page is open.
    PlayerScreen *page() const
    {
        return navigator->top() ? qobject_cast<PlayerScreen *>(navigator->top()->content()) : nullptr;
    }

    bool externalSubtitleSelected(PlaybackEngine *engine) const
    {
        // An unchecked cast: the engine passed in must be an MpvPlaybackEngine.
        auto *mpv = static_cast<MpvPlaybackEngine *>(engine);
        // Asks mpv itself instead of the controller's state, so it proves that the file was loaded
        // and selected, not merely remembered. Only the file name is compared, since mpv may write
        // the path differently from the address.
        for (const QVariant &entry : mpv->player()->property("track-list").toList()) {
            const QVariantMap track = entry.toMap();
            if (track.value(QStringLiteral("type")) == QStringLiteral("sub") && track.value(QStringLiteral("external")).toBool()
                && track.value(QStringLiteral("selected")).toBool()
                && track.value(QStringLiteral("external-filename")).toString().contains(QStringLiteral("picked.srt")))
                return true;
        }
        return false;
    }

    FakeTimerScheduler hostTimers;
    FakeTimerScheduler floatingTimers;
    QWidget mainWindow;
    std::unique_ptr<ViewController> mainView;
    // Every window made after the main one, strangers included. The guarded pointers become null
    // when a window is destroyed, but the entries stay, so the size counts windows ever created.
    QList<QPointer<ViewController>> floatingWindows;
    Navigator *navigator = nullptr;
    PlaybackSurface *embedded = nullptr;
    FloatingPlayerHost *host = nullptr;
    // Read when a floating window starts. Set to false, the window comes up empty and never
    // answers the host.
    bool floatingAnswers = true;
    QString floatingLocale = QStringLiteral("en");
    int enginesBefore = 0;
    QString subtitleAddress;
};

int windowEntry(Engine *engine, int, const char *const *)
{
    // Without the service the arguments are empty, which selects the main window. Without a
    // running fixture the entry reports failure with 1.
    const std::shared_ptr<MultiWindow> windows = engine->service<MultiWindow>();
    return running ? running->startWindow(engine, windows ? windows->currentArguments() : QString()) : 1;
}

TEST_F(FloatingHandoverTest, ThePlaybackGoesToTheFloatingWindowWithItsWholeStateAndComesBack)
{
    playEpisodeWithSubtitle();
    // Copied now, because the main window loses its source and position with the hand-over.
    const std::chrono::microseconds handedAt = mainState().position;
    handOver();

    // The main window stopped; its surfaces give the video up.
    EXPECT_FALSE(mainState().source);
    EXPECT_EQ(controller->floatingPlayback()->value(), FloatingMode::desktop);
    EXPECT_FALSE(host->isTransferring());
    EXPECT_FALSE(embedded->canRenderVideo());
    EXPECT_FALSE(page()) << "the page closed without asking, its playback went on in the floating window";

    // Same source, position, paused state, run and subtitle (added again from its address).
    const PlaybackViewState &floating = *floatingState();
    EXPECT_EQ(floating.source->id, QStringLiteral("episode_s1_e2"));
    EXPECT_EQ(floating.activeEpisodeIndex, 1);
    EXPECT_EQ(floating.episodeQueue.size(), 2);
    // The paused state may arrive after the source, so it is waited for. The streamed values tell
    // why if it does not.
    ASSERT_TRUE(waitUntil([&] { return !floatingState()->isPlaying; }))
        << floatingState()->volume << " " << bool(floatingState()->selectedSubtitleTrack) << " "
        << (floatingState()->selectedAudioTrack ? floatingState()->selectedAudioTrack->id.toStdString() : "-");
    // The position and the subtitle are restored in steps after opening. One second of tolerance
    // covers a seek that does not land on the exact microsecond.
    ASSERT_TRUE(waitUntil([&] {
        return std::chrono::abs(floatingState()->position - handedAt) <= 1s && floatingState()->selectedSubtitleTrack
            && floatingState()->selectedSubtitleTrack->id == subtitleAddress;
    }));
    EXPECT_EQ(floatingState()->selectedSubtitleTrack->id, subtitleAddress);
    EXPECT_TRUE(floatingState()->selectedSubtitleTrack->uri);
    ASSERT_TRUE(waitUntil([&] { return externalSubtitleSelected(floatingPlayer()->playback()->player()); }));

    // The floating window: always on top, its own size, the paused picture on screen.
    const auto window = floatingWindows.first()->engine()->service<WindowManager>();
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_EQ(window->size(), QSize(520, 330));
    // Samples the middle row at one and three quarters of the width, for example columns 130 and
    // 390 of a 520 pixel wide shot, well away from the border between the red and blue halves.
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = floatingPlayer()->surface()->grab().toImage();
        return isRed(shot.pixel(shot.width() / 4, shot.height() / 2)) && isBlue(shot.pixel(shot.width() * 3 / 4, shot.height() / 2));
    }));
    saveScreenshot(floatingPlayer(), QStringLiteral("floating-player-520x330-en"));

    // Back: the floating window stops, goes, and the main window restores the run where it was.
    (void)floatingPlayer()->close(true, true);
    // Both must hold: the source is back in the main window and the floating one has gone, so the
    // two never count as playing side by side from here on.
    ASSERT_TRUE(waitUntil([&] { return mainState().source && !floatingWindowOpen(); }));
    EXPECT_EQ(mainState().source->id, QStringLiteral("episode_s1_e2"));
    EXPECT_EQ(mainState().activeEpisodeIndex, 1);
    EXPECT_EQ(controller->floatingPlayback()->value(), FloatingMode::none);
    ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }))
        << "the player page shows the returned playback " << navigator->depth() << navigator->top()->name().toStdString();
    // The returned file is opened afresh, so length, position and pause settle one after another
    // and are awaited together.
    ASSERT_TRUE(waitUntil([&] {
        return mainState().duration > 30s && std::chrono::abs(mainState().position - handedAt) <= 1s && !mainState().isPlaying;
    }));
    EXPECT_TRUE(waitUntil([&] {
        return mainState().selectedSubtitleTrack && mainState().selectedSubtitleTrack->id == subtitleAddress;
    })) << "the subtitle file is added again in the main window";
    EXPECT_TRUE(waitUntil([&] { return externalSubtitleSelected(controller->player()); }));
    EXPECT_TRUE(waitUntil([&] { return MpvPlayer::liveEngines() == enginesBefore; })) << "the floating engine is gone";
}

// The floating window starts but never reports itself, so the hand-over stays pending until the
// host's timer ends it. The main window has to keep its playback all that time.
TEST_F(FloatingHandoverTest, AHandOverWithoutAnAnswerIsCancelledAfterTheTimeOut)
{
    // Has to be set before the opener runs, because the new window reads it as it starts.
    floatingAnswers = false;
    playEpisodeWithSubtitle();
    await(controller->floatingPlayback()->opener()());
    EXPECT_TRUE(host->isTransferring());
    EXPECT_EQ(controller->floatingPlayback()->value(), FloatingMode::desktop);
    // An assertion that stops the test, because fireNext below is meant to fire this very timer.
    ASSERT_EQ(hostTimers.delays().last(), FloatingPlayerHost::transferTimeout);
    EXPECT_EQ(FloatingPlayerHost::transferTimeout, 15s);
    // A second ask while one is pending opens no second window.
    await(controller->floatingPlayback()->opener()());
    EXPECT_EQ(floatingWindows.size(), 1);

    // Another window of the process can neither take the pending hand-over nor end it.
    const qint64 other = mainView->engine()->service<MultiWindow>()->createWindow(QStringLiteral("another-window"));
    // The creation callback recorded the stranger too, so it is now the last entry and the silent
    // floating window the first.
    ASSERT_EQ(floatingWindows.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return floatingWindows.last()->engine()->service<MultiWindow>() != nullptr; }));
    const auto stranger = floatingWindows.last()->engine()->service<MultiWindow>();
    EXPECT_EQ(stranger->currentWindowId(), other);
    // The message goes to window 0, the main one. A null answer means that the stranger got no
    // playback to take over.
    EXPECT_TRUE(await(stranger->invokeMethod(0, QStringLiteral("floatingReady"))).isNull());
    // The close message is answered with true but changes nothing, as the next two checks show:
    // the sender is not the window that the hand-over is waiting for.
    EXPECT_TRUE(await(stranger->invokeMethod(0, QStringLiteral("floatingClosed"), QCborValue(0))).toBool());
    EXPECT_TRUE(host->isTransferring());
    EXPECT_TRUE(mainState().source);

    // Runs the timeout by hand, so the test does not wait 15 real seconds.
    ASSERT_TRUE(hostTimers.fireNext());
    EXPECT_FALSE(host->isTransferring());
    EXPECT_FALSE(host->holdsHandover());
    EXPECT_EQ(controller->floatingPlayback()->value(), FloatingMode::none);
    EXPECT_TRUE(mainState().source) << "the main window never stopped";
    EXPECT_TRUE(embedded->canRenderVideo());
}

// The counterpart to the paused round trip: the playback is running when it leaves, the user
// closes the window by its own button, and it must come back running.
TEST_F(FloatingHandoverTest, ClosingTheFloatingWindowLeavesNoEngineAndReturnsThePlayback)
{
    playEpisodeWithSubtitle();
    await(controller->togglePlayPause()); // playing again
    ASSERT_TRUE(waitUntil([&] { return mainState().isPlaying; }));
    // Set before the hand-over, which is when the host passes the language on.
    floatingLocale = QStringLiteral("ar");
    handOver();
    // Checked at once and not waited for: handOver returns only when the floating player has
    // loaded its file, so its engine must exist by now.
    EXPECT_EQ(MpvPlayer::liveEngines(), enginesBefore + 1);
    // The main window's language goes along: the floating window is Arabic, right to left.
    EXPECT_EQ(floatingPlayer()->layoutDirection(), Qt::RightToLeft);
    ASSERT_TRUE(waitUntil([&] {
        const QImage shot = floatingPlayer()->surface()->grab().toImage();
        return isRed(shot.pixel(shot.width() / 4, shot.height() / 2));
    }));
    saveScreenshot(floatingPlayer(), QStringLiteral("floating-player-520x330-ar"));

    // The window's close button (intercepted) closes it and returns the playback, playing.
    ASSERT_TRUE(floatingWindows.first()->handleTopLevelMessage(TopLevelMessage::CloseRequest));
    // The close request only starts the return. Stopping there and restoring here take several
    // event loop turns.
    ASSERT_TRUE(waitUntil([&] { return mainState().source && !floatingWindowOpen(); }));
    EXPECT_TRUE(waitUntil([&] { return MpvPlayer::liveEngines() == enginesBefore; }));
    EXPECT_TRUE(waitUntil([&] { return mainState().isPlaying; }));
    EXPECT_EQ(controller->floatingPlayback()->value(), FloatingMode::none);
}

TEST_F(FloatingHandoverTest, OtherPlaybackInTheMainWindowClosesTheFloatingOne)
{
    playEpisodeWithSubtitle();
    handOver();
    await(controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("other"), {}, QStringLiteral("Other"),
                                 server.url(QStringLiteral("/media/episode.mp4"))));
    // The host gives up the hand-over as part of the new playback, hence no wait. The window and
    // its engine take longer to go and are waited for below.
    EXPECT_FALSE(host->holdsHandover());
    EXPECT_EQ(controller->floatingPlayback()->value(), FloatingMode::none);
    ASSERT_TRUE(waitUntil([&] { return !floatingWindowOpen() && MpvPlayer::liveEngines() == enginesBefore; }));
    // Checked after the floating window has gone, so a playback returned late would show here by
    // having replaced the new one.
    EXPECT_EQ(mainState().source->id, QStringLiteral("other"));
    EXPECT_TRUE(embedded->canRenderVideo());
}

// The same windows with the texture video path forced (OpenGL, on the X display): the pictures of the
// embedded view, the full-screen page and the floating window come from textures.
class TextureFloatingHandoverTest : public FloatingHandoverTest {
protected:
    void SetUp() override
    {
        // Comes before the variable is set and the windows are built, so a skipped test leaves
        // both untouched.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "the texture path needs an X display";
        // In place before the base set-up, since the windows and the player are created from there
        // on.
        qputenv(VideoOutput::backendVariable, "opengl");
        FloatingHandoverTest::SetUp();
    }
    void TearDown() override
    {
        FloatingHandoverTest::TearDown();
        // Cleared after the windows are gone, so later tests in the process choose their video
        // path freely. After a skip there is nothing to clear, and the call does no harm.
        qunsetenv(VideoOutput::backendVariable);
    }

    static bool showsHalves(QWidget *view)
    {
        const QImage shot = view->grab().toImage();
        return isRed(shot.pixel(shot.width() / 4, shot.height() / 2))
            && isBlue(shot.pixel(shot.width() * 3 / 4, shot.height() / 2));
    }
};

TEST_F(TextureFloatingHandoverTest, ThePictureShowsEmbeddedFullScreenFloatingAndBack)
{
    playEpisodeWithSubtitle();
    ASSERT_TRUE(controller->videoController());
    // Confirms that the texture path is really in use. The picture checks alone would also pass
    // with another path.
    EXPECT_TRUE(controller->videoController()->rendersTextures());
    // Has the same 16:9 shape as the 320x180 video, as does 1920x1080 below, so the picture can
    // fill the window without bars.
    mainWindow.resize(640, 360);
    ASSERT_TRUE(waitUntil([&] { return showsHalves(embedded); }));
    saveScreenshot(&mainWindow, QStringLiteral("preview-640x360-texture-en"));

    mainWindow.resize(1920, 1080);
    (void)openFullscreenPlayer(navigator->routeAt(0)->content(), controller.get());
    // The steps of handOver are written out here, because the full-screen picture has to be
    // checked and saved before the button is pressed.
    ASSERT_TRUE(waitUntil([&] { return page() && page()->surface()->floatingAction(); }));
    ASSERT_TRUE(waitUntil([&] { return showsHalves(page()->surface()); }));
    saveScreenshot(&mainWindow, QStringLiteral("player-fullscreen-1920x1080-texture-en"));

    page()->surface()->floatingAction()->onPressed()();
    ASSERT_TRUE(waitUntil([&] { return floatingState() && floatingState()->source && floatingState()->duration > 30s; }));
    // The floating window has a video controller of its own, so the texture path is checked there
    // separately.
    ASSERT_TRUE(floatingPlayer()->playback()->videoController());
    EXPECT_TRUE(floatingPlayer()->playback()->videoController()->rendersTextures());
    ASSERT_TRUE(waitUntil([&] { return showsHalves(floatingPlayer()->surface()); }));
    saveScreenshot(floatingPlayer(), QStringLiteral("floating-player-520x330-texture-en"));

    (void)floatingPlayer()->close(true, true);
    ASSERT_TRUE(waitUntil([&] { return mainState().source && !floatingWindowOpen() && page() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return MpvPlayer::liveEngines() == enginesBefore; })) << "the floating engine is gone";
    // The main window's player was emptied by the hand-over, so this shows that a picture is drawn
    // again after the return and not just that the state came back.
    EXPECT_TRUE(waitUntil([&] { return showsHalves(page()->surface()); })) << "the main window shows the picture again";
}

} // namespace
