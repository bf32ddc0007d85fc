// Memory of the real application shell in this process (the root view with its real container, store
// and screens, as data/app.so builds it; off screen, no media engine started) after every tab has
// been shown once, with one playlist of 20,000 channels, 100,000 movies, 20,000 series and a guide
// snapshot of 1,000,000 programmes. Reported: the resident size the shell adds to the process
// (rss_added_MB, against the process before the shell was made; shell_added_MB once the shell first
// shows, before any tab is browsed), its peak (peak_added_MB) and the whole
// process's resident size after the last tab (rss_MB). Secrets are kept in memory here. Run:
//   build/default/bench/kestro_bench --benchmark_filter=ShellMemory
#include "assets/app_assets.h"
#include "app/kestro_player_app.h"
#include "app/shell/app_shell.h"
#include "app/shell/shell_pages.h"
#include "big_home.h"
#include "core/theme/app_fonts.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "features/library/presentation/media_details_navigation.h"
#include "features/library/presentation/media_details_screen.h"
#include "features/library/presentation/media_library_screen.h"
#include "features/player/presentation/player_screen.h"
#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

using namespace kestro;

namespace {

// Lets the interface thread run until done() holds (or a minute went by), then a little longer, so
// that what the tab loads after its first frame (logos, the guide's rows) is in.
template <typename Done>
bool runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool reached = done();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1'500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return reached;
}

// Whether the page of a tab shows its content (the catalogue tabs) or simply exists (the others).
bool tabShown(AppShell *shell, int tab)
{
    QWidget *page = shell->page(tab);
    if (!page)
        return false;
    if (auto *live = qobject_cast<ChannelListScreen *>(page))
        return live->bodyState() == ChannelListScreen::BodyState::channels;
    if (auto *library = qobject_cast<MediaLibraryScreen *>(page))
        return library->bodyState() == MediaLibraryScreen::BodyState::data;
    return true;
}

double megabytes(std::int64_t kilobytes)
{
    return double(kilobytes) / 1024.0;
}

void BM_ShellMemory_EveryTab(benchmark::State &state)
{
    const QString assets = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../host/data/assets"));
    AppAssets::setFolder(assets);
    AppFonts::registerFrom(assets);
    std::unique_ptr<bench::BigHome> home = bench::makeBigHome(true);
    // The application finds its store and folders where the program would: this process's home is
    // the big home from here on, and the program entry's environment and routes are used as they are.
    qputenv("HOME", home->path().toUtf8());
    qputenv("XDG_DATA_HOME", (home->path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home->path() + QStringLiteral("/.cache")).toUtf8());
    for (auto _ : state) {
        malloc_trim(0);
        const std::int64_t before = bench::statusKb("VmRSS");
        bench::resetPeakRss();
        auto *app = new KestroPlayerApp(AppEnvironment::standard(),
                                        {secureStorageProvider.overrideWithValue(
                                            std::shared_ptr<SecureKeyValueStore>(std::make_shared<bench::MemorySecrets>()))});
        app->resize(1440, 900);
        app->show();
        AppShell *shell = nullptr;
        if (!runUntil([&] { return (shell = app->findChild<AppShell *>()) && !shell->isBusy(); })) {
            state.SkipWithError("the shell did not show");
            delete app;
            return;
        }
        state.counters["shell_added_MB"] = megabytes(bench::statusKb("VmRSS") - before);
        const int tabs[] = {ShellTab::home,      ShellTab::liveTv,   ShellTab::movies,   ShellTab::series,
                            ShellTab::favorites, ShellTab::settings, ShellTab::playlists};
        for (int tab : tabs) {
            app->container().notifier(shellTabProvider)->select(tab);
            if (!runUntil([&] { return tabShown(shell, tab); })) {
                state.SkipWithError("a tab did not show its content");
                delete app;
                return;
            }
        }
        const std::int64_t after = bench::statusKb("VmRSS");
        state.counters["rss_added_MB"] = megabytes(after - before);
        state.counters["peak_added_MB"] = megabytes(bench::statusKb("VmHWM") - before);
        state.counters["rss_MB"] = megabytes(after);
        state.PauseTiming();
        delete app;
        runUntil([] { return true; });
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ShellMemory_EveryTab)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
