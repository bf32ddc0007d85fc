#include "app/app_main.h"

#include "assets/app_assets.h"
#include "services/app_environment.h"
#include "app/kestro_player_app.h"
#include "core/theme/app_fonts.h"
#include "engine/engine.h"
#include "features/navigation/application/page_routes.h"
#include "features/player/presentation/floating_player_host.h"
#include "engine/method_channel_native_channel.h"
#include "images/network_image_loader.h"
#include "plugins/media_engine/media_engine.h"
#include "plugins/multi_window/multi_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace kestro {

namespace {

// The longest the window waits for the stored language and display size before it first shows.
constexpr std::chrono::milliseconds kLongestFirstShowHold(500);

// The fonts and the asset folder of the engine's project, once per process.
void prepareProcess(const Engine &engine)
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    const QString assets = engine.project().assetsPath;
    if (!assets.isEmpty() && !QDir::isAbsolutePath(QDir::fromNativeSeparators(assets)))
        AppAssets::setFolder(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QDir::fromNativeSeparators(assets));
    // The first page shows the logo: it is decoded on a worker while the fonts are registered here.
    AppAssets::prepareLogo();
    AppFonts::registerFrom(AppAssets::folder());
}

} // namespace

int runAppMain(Engine *engine, std::vector<Override> overrides)
{
    if (!engine)
        return 1;
    prepareProcess(*engine);
    // The window's argument text comes from the multi-window service.
    const std::shared_ptr<MultiWindow> windows = engine->service<MultiWindow>();
    const QString arguments = windows ? windows->currentArguments() : QString();

    if (arguments.startsWith(kFloatingPlayerPrefix)) {
        MediaEngine::initialize();
        // The floating window's program is a route too: read from the routes alone, before the window
        // has a container of its own.
        ProviderContainer routes(overrides);
        const std::function<int(Engine *, const QString &)> run = routes.read(pageRoutesProvider)->runFloatingPlayer;
        routes.dispose();
        return run ? run(engine, arguments) : 1;
    }

    ImageCache &cache = NetworkImageLoader::instance().cache();
    cache.setMaximumEntries(200);
    cache.setMaximumBytes(52'428'800);
    // The system back action reaches the application as Escape or the Back key; nothing to tell the
    // desktop platform here.
    MediaEngine::initialize();

    auto windowChannel = std::make_shared<MethodChannelNativeChannel>(engine->messenger(), QStringLiteral("kestro_player/window"));
    auto colorChannel = std::make_shared<MethodChannelNativeChannel>(engine->messenger(), QStringLiteral("kestro_player/color"));
    auto *root = new KestroPlayerApp(AppEnvironment::standard(windowChannel, colorChannel), std::move(overrides));
    root->installFloatingPlayerHost(windows);
    // The window shows once the stored language and display size are applied, so that its first frame
    // is drawn once, as it stays; a store slow to answer does not keep it hidden for long.
    engine->holdFirstShow();
    const QPointer<Engine> held(engine);
    const auto release = [held] {
        if (held)
            held->releaseFirstShow();
    };
    root->whenStartSettingsApplied(release);
    QTimer::singleShot(kLongestFirstShowHold, engine, release);
    engine->setRootWidget(root);
    return 0;
}

} // namespace kestro
