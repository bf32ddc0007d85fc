// The playback surface: painting it at 1920×1080 (a new decoded picture copied in, then the whole
// surface, video on black with the on-screen display over it, drawn), and the time from pressing the
// floating-player control to the first picture in the floating window (both windows in this process,
// each with its own engine, container and libmpv player, the media from ffmpeg over a loopback server).
#include "services/app_environment.h"
#include "app/providers.h"
#include "big_catalog.h"
#include "engine/engine.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"
#include "engine/view_controller.h"
#include "features/player/application/playback_controller.h"
#include "features/player/data/mpv_playback_engine.h"
#include "features/player/presentation/desktop_floating_player.h"
#include "features/player/presentation/floating_player_host.h"
#include "features/player/presentation/playback_surface.h"
#include "plugins/multi_window/multi_window.h"
#include "plugins/multi_window/multi_window_plugin.h"
#include "plugins/video_output/video_frame_source.h"
#include "plugins/window_manager/window_manager_plugin.h"
#include "testing/await.h"
#include "testing/loopback_server.h"
#include "testing/test_media.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFuture>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using namespace kestro;

class StillFrames final : public VideoFrameSource {
public:
    QImage frame;
    QImage currentFrame() const override { return frame; }
    QString subtitleText() const override { return QStringLiteral("A subtitle line\nand a second one"); }
    void addViewer() override {}
    void removeViewer() override {}
    void push(const QImage &decoded)
    {
        // The deep copy is deliberate: plain assignment would share the pixels and leave the cost
        // of copying a picture out of the measurement. The frame is replaced before the signal
        // goes out, so a slot that calls currentFrame gets the new picture.
        frame = decoded.copy(); // the copy out of the decoder's buffer
        emit frameChanged();
    }
};

// A playback engine whose commands finish at once without doing anything, so no decoder or player
// adds to the painting time. It owns the frame source that the benchmark pushes into.
class StillEngine final : public PlaybackEngine {
public:
    StillFrames frames;
    QCoro::Task<void> open(QString, PlaybackHeaders) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> seek(std::chrono::microseconds) override { co_return; }
    QCoro::Task<void> setVolume(double) override { co_return; }
    QCoro::Task<void> setRate(double) override { co_return; }
    QCoro::Task<void> setAudioTrack(QString) override { co_return; }
    QCoro::Task<void> setSubtitleTrack(PlaybackSubtitleTrack) override { co_return; }
    QCoro::Task<void> setSubtitleDelay(QString) override { co_return; }
    // The method is const but its callers get a mutable source, hence the cast. The engine keeps
    // ownership, so the pointer must not be used after the engine is gone.
    VideoFrameSource *videoOutput() const override { return const_cast<StillFrames *>(&frames); }
    QFuture<void> dispose() override { return QtFuture::makeReadyFuture(); }
};

void BM_PlaybackSurfacePaint1080p(benchmark::State &bench)
{
    auto owned = std::make_unique<StillEngine>();
    // The raw pointer is taken before ownership moves to the controller, and is used only in the
    // loop, before the controller is disposed of.
    StillEngine *engine = owned.get();
    PlaybackController controller(MetadataStoreFuture{}, std::move(owned));
    auto source = std::make_shared<PlaybackSource>();
    source->id = QStringLiteral("bench");
    source->kind = PlaybackSourceKind::movie;
    source->url = QStringLiteral("http://127.0.0.1/bench.mp4");
    source->title = QStringLiteral("Benchmark");

    PlaybackSurface surface(&controller, nullptr, new QWidget);
    surface.resize(1920, 1080);
    PlaybackSurfaceInputs in;
    in.state = std::make_shared<PlaybackViewState>()->copyWith({.source = source, .updateSource = true});
    in.isFullscreen = true;
    in.interactive = true;
    // With the controls requested, the on-screen display is drawn along with the video.
    in.showControls = true;
    surface.setInputs(in);
    surface.show();

    QImage decoded(1920, 1080, QImage::Format_RGB32);
    decoded.fill(QColor(200, 40, 40));
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench) {
        engine->frames.push(decoded);
        QPainter painter(&target);
        // render paints directly into the image, so the time does not depend on when the window
        // system would deliver a paint event.
        surface.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    controller.dispose();
}

// Both windows of the floating-player hand-over.
struct FloatingStage {
    // Members are destroyed in reverse order, so the directory, which holds the media file and the
    // database, outlasts the server and the windows.
    QTemporaryDir dir;
    testing::LoopbackServer server;
    std::shared_ptr<AppEnvironment> environment = std::make_shared<AppEnvironment>();
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<PlaybackController> controller;
    FloatingPlayerHost *host = nullptr;
    QWidget window;
    std::unique_ptr<ViewController> mainView;
    // A QPointer turns null when its view is deleted, so a window that has gone can stay in the
    // list and be skipped by floating().
    QList<QPointer<ViewController>> created;

    // entry is a plain function without captures and finds the stage through this pointer, so one
    // stage can exist at a time.
    static FloatingStage *current;

    static std::unique_ptr<PlaybackEngine> mpvEngine()
    {
        MpvPlaybackEngine::Options options;
        // mpv's null audio output discards the sound, so the run needs no audio device.
        options.player.overrides = {{"ao", "null"}};
        return std::make_unique<MpvPlaybackEngine>(options);
    }
    static void registerPlugins(Engine *engine)
    {
        // Plugins belong to an engine, so this runs for the main window and again for each window
        // created later.
        registerMultiWindowPlugin(engine->registrarForPlugin(QString::fromLatin1(multiWindowPluginName)));
        registerWindowManagerPlugin(engine->registrarForPlugin(QString::fromLatin1(windowManagerPluginName)));
    }
    static int entry(Engine *engine, int, const char *const *)
    {
        const std::shared_ptr<MultiWindow> windows = engine->service<MultiWindow>();
        if (!current || !windows)
            return 1;
        // The same entry function handles both kinds of window, and the prefix of the arguments
        // tells them apart. The floating one shares the stage's environment, and with it the
        // database path and the engine factory, but gets its own container overrides.
        if (windows->currentArguments().startsWith(QStringLiteral("floating-player:"))) {
            FloatingPlayerSetup setup;
            setup.environment = current->environment;
            setup.overrides.push_back(secureStorageProvider.overrideWithValue(std::make_shared<bench::MemorySecrets>()));
            return runDesktopFloatingPlayer(engine, windows->currentArguments(), std::move(setup));
        }
        auto *root = new QWidget;
        current->container->attachTo(root);
        // Setting the host tells the stage's constructor, which waits for it, that the main window
        // is ready.
        current->host = new FloatingPlayerHost(current->controller.get(), windows, {}, root);
        engine->setRootWidget(root);
        return 0;
    }

    FloatingStage()
    {
        testing::generateTestMedia(dir.filePath(QStringLiteral("movie.mp4")),
                                   {.seconds = 60, .size = {1280, 720}, .pattern = QStringLiteral("halves")});
        server.mount("/media", dir.path());
        environment->supportFolder = dir.path();
        const QString path = dir.filePath(QStringLiteral("kestro_player.sqlite"));
        // The path is captured by value because the function is kept in the environment and can be
        // called after this constructor has returned.
        environment->openStore = [path](std::shared_ptr<CredentialStore> secrets) {
            return LocalMetadataStore::openWorker(path, std::move(secrets));
        };
        environment->makePlaybackEngine = &mpvEngine;
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appEnvironmentProvider.overrideWithValue(std::shared_ptr<const AppEnvironment>(environment)),
            secureStorageProvider.overrideWithValue(std::make_shared<bench::MemorySecrets>())});
        controller = container->read(playbackControllerProvider);
        // This has to be set before the main view exists, since entry gives up with 1 when there
        // is no current stage.
        current = this;
        setWindowCreatedCallback([this](ViewController *view) {
            created << view;
            registerPlugins(view->engine());
        });
        EngineProject project;
        project.entryOverride = &entry;
        mainView = std::make_unique<ViewController>(1280, 720, project);
        // entry also needs the MultiWindow service, so the plugins are registered before the
        // window is shown and the wait below begins.
        registerPlugins(mainView->engine());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(mainView->view());
        window.resize(1280, 720);
        window.show();
        testing::waitUntil([this] { return host != nullptr; });
    }
    ~FloatingStage()
    {
        // The order matters: playback stops first, then the windows close while the stage is still
        // current. The callback is cleared because it captures this object. The controller
        // reference is released before the container that supplied it is disposed of.
        testing::await(controller->stop());
        closeAllCreatedWindows();
        setWindowCreatedCallback(nullptr);
        mainView.reset();
        current = nullptr;
        controller.reset();
        container->dispose();
    }

    // Finds the first window that still exists, shows a floating player and is not closing, or
    // returns null. Skipping a closing player keeps the next pass from taking the previous window
    // for the new one.
    DesktopFloatingPlayer *floating() const
    {
        for (ViewController *view : created)
            if (view && view->engine())
                if (auto *player = qobject_cast<DesktopFloatingPlayer *>(view->engine()->rootWidget());
                    player && !player->isClosing())
                    return player;
        return nullptr;
    }
};

FloatingStage *FloatingStage::current = nullptr;

void BM_FloatingPlayerFirstFrame(benchmark::State &bench)
{
    FloatingStage stage;
    testing::await(stage.controller->playStream({}, PlaybackSourceKind::movie, QStringLiteral("movie"), {},
                                                QStringLiteral("Movie"), stage.server.url(QStringLiteral("/media/movie.mp4"))));
    // The first press is timed from a film that is already playing, not from one still loading.
    testing::waitUntil([&] { return stage.controller->state()->isPlaying; });
    for (auto _ : bench) {
        QElapsedTimer elapsed;
        elapsed.start();
        testing::await(stage.controller->floatingPlayback()->opener()());
        // Until the floating window's own video output holds a decoded picture.
        const bool shown = testing::waitUntil([&] {
            // The floating window builds up in stages, so each link is checked for null until a
            // picture is there.
            DesktopFloatingPlayer *player = stage.floating();
            return player && player->playback() && player->playback()->videoController()
                && !player->playback()->videoController()->currentFrame().isNull();
        });
        // Nanoseconds become the seconds the library expects: 350,000,000 gives 0.35.
        bench.SetIterationTime(elapsed.nsecsElapsed() / 1e9);
        // Without a picture there may be no floating window either, so the loop ends here, before
        // the close below would dereference a null pointer.
        if (!shown) {
            bench.SkipWithError("the floating window showed no picture");
            break;
        }
        // Back to the main window before the next press (not timed).
        (void)stage.floating()->close(true, true);
        // Both conditions are needed for each pass to start alike: the film playing again and no
        // floating window left.
        testing::waitUntil([&] { return stage.controller->state()->isPlaying && !stage.floating(); });
    }
}

} // namespace

// The painting run lasts at least two seconds, which spreads short frames over many iterations.
BENCHMARK(BM_PlaybackSurfacePaint1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Manual time reports just the span from press to picture and leaves out closing the window and
// waiting for playback to return.
BENCHMARK(BM_FloatingPlayerFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
