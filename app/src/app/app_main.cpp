#include "app/app_main.h"

#include "assets/app_assets.h"
#include "services/app_environment.h"
#include "app/kestro_player_app.h"
#include "core/theme/app_fonts.h"
#include "engine/engine.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/library/presentation/media_details_screen.h"
#include "features/player/presentation/desktop_floating_player.h"
#include "features/player/presentation/floating_player_host.h"
#include "features/player/presentation/player_screen.h"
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

FloatingPlayerEntry &floatingEntry()
{
    static FloatingPlayerEntry entry;
    return entry;
}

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

void setFloatingPlayerEntry(FloatingPlayerEntry entry)
{
    floatingEntry() = std::move(entry);
}

int runAppMain(Engine *engine)
{
    if (!engine)
        return 1;
    prepareProcess(*engine);
    // The window's argument text comes from the multi-window service.
    const std::shared_ptr<MultiWindow> windows = engine->service<MultiWindow>();
    const QString arguments = windows ? windows->currentArguments() : QString();

    if (arguments.startsWith(kFloatingPlayerPrefix)) {
        MediaEngine::initialize();
        if (floatingEntry())
            return floatingEntry()(engine, arguments);
        return runDesktopFloatingPlayer(engine, arguments);
    }

    ImageCache &cache = NetworkImageLoader::instance().cache();
    cache.setMaximumEntries(200);
    cache.setMaximumBytes(52'428'800);
    // The system back action reaches the application as Escape or the Back key; nothing to tell the
    // desktop platform here.
    MediaEngine::initialize();

    auto windowChannel = std::make_shared<MethodChannelNativeChannel>(engine->messenger(), QStringLiteral("kestro_player/window"));
    auto colorChannel = std::make_shared<MethodChannelNativeChannel>(engine->messenger(), QStringLiteral("kestro_player/color"));
    auto *root = new KestroPlayerApp(AppEnvironment::standard(windowChannel, colorChannel));
    root->installFloatingPlayerHost(windows);
    // A channel opened from Live TV goes to the fullscreen player page.
    ChannelListScreen::setFullscreenPlayerOpener(
        [](QWidget *context, std::shared_ptr<PlaybackController> controller) -> QCoro::Task<void> {
            co_await openFullscreenPlayer(context, controller.get());
        });
    // Every catalog view opens a title's details page the same way.
    setMediaDetailsOpener(openMediaDetailsPage);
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
