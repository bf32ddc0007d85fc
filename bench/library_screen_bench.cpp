// The Movies tab on a 100,000-movie catalogue in 500 categories, over the real store: the tab's first
// frame once the catalogue is loaded, a sort change to its frame, and a search keystroke (after the
// quiet time) to the frame of its results. The interface thread's longest stall is reported with each,
// and the processor time it used per step (which depends far less than elapsed time on other work
// running on the machine).
#include "app/providers.h"
#include "assets/app_assets.h"
#include "app/shell/app_shell.h"
#include "core/theme/app_theme_context.h"
#include "features/library/presentation/library_media_grid.h"
#include "features/library/presentation/media_library_screen.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "ports/source_profiles_repository.h"
#include "startup/kestro_startup_screen.h"
#include "big_catalog.h"
#include "frame_when.h"
#include "stall_probe.h"
#include "thread_cpu_time.h"
#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace kestro;

namespace {

constexpr int kMovies = 100'000;
constexpr int kCategories = 500;

QList<MediaItem> libraryCatalogue()
{
    static const char *const words[] = {"Night", "River", "Empire", "Signal", "Harbor", "Winter", "Echo", "Orbit"};
    QList<MediaItem> items;
    items.reserve(kMovies);
    for (int i = 0; i < kMovies; ++i) {
        MediaItem item;
        item.id = QStringLiteral("m%1").arg(i);
        item.sourceId = QString::number(i);
        item.title = QStringLiteral("%1 %2 %3").arg(QLatin1String(words[i % 8]), QLatin1String(words[(i / 8) % 8])).arg(i);
        item.category = QStringLiteral("Category %1").arg(i % kCategories, 3, 10, QLatin1Char('0'));
        item.year = QString::number(1960 + i % 64);
        item.rating = QString::number((i * 37) % 100 / 10.0, 'f', 1);
        item.plot = QStringLiteral("A story about %1 and %2.").arg(QLatin1String(words[(i / 3) % 8]), QLatin1String(words[(i / 5) % 8]));
        item.playbackUrl = QStringLiteral("http://tv.example/movie/%1.mp4").arg(i);
        items.append(item);
    }
    return items;
}

struct LibraryBench {
    QTemporaryDir dir;
    kestro::testing::FakeTimerScheduler timers;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    QImage frame;
    std::shared_ptr<LocalMetadataStore> store;
    decltype(std::declval<ProviderContainer &>().listen(movieCatalogProvider, [](const auto &, const auto &) {})) keepCatalogue;

    LibraryBench()
    {
        auto environment = std::make_shared<AppEnvironment>();
        environment->supportFolder = dir.path();
        environment->timers = &timers;
        const QString path = dir.filePath(QStringLiteral("kestro_player.sqlite"));
        environment->openStore = [path](std::shared_ptr<CredentialStore> secrets) {
            return LocalMetadataStore::openWorker(path, std::move(secrets));
        };
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            appEnvironmentProvider.overrideWithValue(environment),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureKeyValueStore>(std::make_shared<bench::MemorySecrets>())),
        });
        using kestro::testing::await;
        store = await(container->future(localMetadataStoreProvider), std::chrono::minutes(5));
        SourceProfile profile;
        profile.id = QStringLiteral("p1");
        profile.name = QStringLiteral("p1");
        profile.playlistUrl = QStringLiteral("http://tv.example/p1.m3u");
        await(container->read(sourceProfilesRepositoryProvider)->saveProfile(profile));
        await(store->saveCachedMedia(profile.id, MediaItemType::movie, libraryCatalogue()), std::chrono::minutes(5));
        await(container->notifier(sourceProfilesControllerProvider)->refresh());
        await(container->notifier(selectedSourceProfileIdProvider)->restore(profile.id));
        // The data is there before the tab is built, and stays loaded as while the shell keeps a tab.
        keepCatalogue = container->listen(movieCatalogProvider, [](const auto &, const auto &) {});
        await(container->future(movieCatalogProvider), std::chrono::minutes(2));
        await(container->future(hiddenCategoriesProvider(QStringLiteral("movies"))));
        window = std::make_unique<QWidget>();
        AppThemeContext::install(window.get());
        AppLocalizationScope::install(window.get(), AppLanguage::en);
        container->attachTo(window.get());
        auto *storage = new PageStorage(window.get());
        storage->attachTo(window.get());
        window->resize(1920, 1080);
        window->show();
    }
    ~LibraryBench()
    {
        window.reset();
        kestro::testing::await(store->close());
        container->dispose();
    }

    template <typename Done>
    void frameWhen(Done done) { ::frameWhen(*window, frame, done); }
    static bool gridReady(MediaLibraryScreen *screen)
    {
        return screen->bodyState() == MediaLibraryScreen::BodyState::data && screen->grid() &&
               screen->grid()->itemCount() > 0;
    }

    // The Movies tab over the whole window, shown until its first cards are there.
    MediaLibraryScreen *openMovies()
    {
        auto *screen = new MediaLibraryScreen(LibrarySection::movies, window.get());
        screen->setGeometry(window->rect());
        screen->show();
        frameWhen([&] { return gridReady(screen); });
        return screen;
    }
};

// The program reaches the Movies tab after its loading cover (with the logo) and the shell with its
// first page: the fonts, the icon font, the logo and the shell's own widgets are in use before the
// tab is first opened. With KESTRO_BENCH_COLD_TAB set, the tab is the first thing the
// process shows instead.
void openShellFirst(LibraryBench &bench)
{
    if (qEnvironmentVariableIsSet("KESTRO_BENCH_COLD_TAB"))
        return;
    auto *cover = new KestroStartupScreen(AppAssets::logo(), QStringLiteral("Loading…"), bench.window.get());
    cover->setGeometry(bench.window->rect());
    cover->show();
    bench.frameWhen([] { return true; });
    delete cover;
    auto *shell = new AppShell(bench.window.get());
    shell->setGeometry(bench.window->rect());
    static_cast<QWidget *>(shell)->show();
    bench.frameWhen([&] { return shell->hasPage(0); });
    delete shell;
    QCoreApplication::processEvents();
}

void BM_LibraryTabFirstFrame(benchmark::State &state)
{
    LibraryBench bench;
    openShellFirst(bench);
    StallProbe probe;
    double stall = 0;
    double work = 0;
    for (auto _ : state) {
        probe.start();
        const double before = ThreadCpuTime::now();
        auto *screen = bench.openMovies();
        work += ThreadCpuTime::now() - before;
        stall = std::max(stall, probe.stop());
        state.PauseTiming();
        if (screen->orderedCount() != kMovies || screen->categoryKeys().size() < kCategories)
            state.SkipWithError("the tab does not show the catalogue");
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["ui_cpu_ms"] = work / double(state.iterations());
}
BENCHMARK(BM_LibraryTabFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_LibrarySortChange(benchmark::State &state)
{
    LibraryBench bench;
    auto *screen = bench.openMovies();
    const CatalogSort sorts[] = {CatalogSort::title, CatalogSort::rating, CatalogSort::year, CatalogSort::playlist};
    StallProbe probe;
    double stall = 0;
    double work = 0;
    int step = 0;
    for (auto _ : state) {
        probe.start();
        const double before = ThreadCpuTime::now();
        const CatalogSort next = sorts[step++ % 4];
        screen->setSort(next);
        bench.frameWhen([&] { return screen->sort() == next && !screen->sorting() && screen->grid()->itemCount() == 36; });
        work += ThreadCpuTime::now() - before;
        stall = std::max(stall, probe.stop());
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["ui_cpu_ms"] = work / double(state.iterations());
}
BENCHMARK(BM_LibrarySortChange)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void BM_LibrarySearchKeystroke(benchmark::State &state)
{
    LibraryBench bench;
    auto *screen = bench.openMovies();
    // The catalogue's search documents are built once, by the first search.
    screen->setSearchText(QStringLiteral("warmup"));
    bench.timers.fireNext();
    bench.frameWhen([&] { return !screen->searching(); });
    static const char *const queries[] = {"river 12", "echo", "signal orbit", "harbor 9", "winter night"};
    StallProbe probe;
    double stall = 0;
    double work = 0;
    int step = 0;
    for (auto _ : state) {
        probe.start();
        const double before = ThreadCpuTime::now();
        screen->setSearchText(QLatin1String(queries[step++ % 5]));
        bench.timers.fireNext();
        bench.frameWhen([&] { return !screen->searching(); });
        work += ThreadCpuTime::now() - before;
        stall = std::max(stall, probe.stop());
        benchmark::DoNotOptimize(screen->orderedCount());
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["ui_cpu_ms"] = work / double(state.iterations());
}
BENCHMARK(BM_LibrarySearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
