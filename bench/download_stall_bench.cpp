// The interface thread while a big catalogue downloads in the real application shell of this process
// (the root view with its real container, store and screens, off screen): 100,000 Xtream Codes movies
// downloaded from the Movies tab, and a 200,000-entry M3U playlist downloaded from the Live TV tab,
// each from a loopback server into a fresh home. Reported: the most processor time the interface
// thread spent without coming back to its event loop (longest_cpu_stall_ms, the figure that counts)
// and the longest gap between two turns of its loop (longest_gap_ms, which a busy machine stretches).
// Secrets are kept in memory here. Run:
//   build/default/bench/kestro_bench --benchmark_filter=InterfaceStallDuringDownload
#include "assets/app_assets.h"
#include "services/app_environment.h"
#include "app/providers.h"
#include "app/kestro_player_app.h"
#include "app/shell/app_shell.h"
#include "app/shell/shell_pages.h"
#include "big_catalog.h"
#include "catalog_bodies.h"
#include "core/database/local_metadata_store.h"
#include "core/theme/app_fonts.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "features/library/presentation/media_library_screen.h"
#include "ports/source_profiles_repository.h"
#include "stall_probe.h"
#include "testing/await.h"
#include "testing/xtream_stand_in.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

using namespace kestro;

namespace {

enum class Download { movies, playlist };

constexpr int kMovies = 100'000;
constexpr int kPlaylistEntries = 200'000;

template <typename Done>
bool runUntil(Done done, qint64 limitMs = 300'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void settle(qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A fresh home with onboarding done and one playlist; this process's home from here on.
struct Home {
    QTemporaryDir dir;
    std::shared_ptr<bench::MemorySecrets> secrets = std::make_shared<bench::MemorySecrets>();

    void use() const
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/.cache")).toUtf8());
    }

    void seed(const SourceProfile &profile) const
    {
        ProviderContainer container({secureStorageProvider.overrideWithValue(std::shared_ptr<SecureKeyValueStore>(secrets))});
        auto profiles = container.read(sourceProfilesRepositoryProvider);
        testing::await(profiles->completeOnboarding());
        testing::await(profiles->saveProfile(profile));
        testing::await(container.notifier(selectedSourceProfileIdProvider)->restore(profile.id));
        auto store = testing::await(container.future(localMetadataStoreProvider));
        container.dispose();
        testing::waitUntil([&] { return store->isClosed(); }, std::chrono::minutes(1));
    }
};

bool sectionDone(KestroPlayerApp *app, HomeCatalogSection section)
{
    const CatalogDownloadPhase phase = app->container().notifier(catalogDownloadStateProvider)->stateFor(section).phase;
    return phase == CatalogDownloadPhase::ready || phase == CatalogDownloadPhase::empty || phase == CatalogDownloadPhase::failed;
}

void BM_InterfaceStallDuringDownload(benchmark::State &state, Download kind)
{
    const QString assets = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../host/data/assets"));
    AppAssets::setFolder(assets);
    AppFonts::registerFrom(assets);

    testing::XtreamStandIn provider;
    provider.reply("", testing::ScriptedResponse::json(R"({"user_info":{"auth":1,"exp_date":"1900000000"}})"));
    provider.reply("get_live_streams", testing::ScriptedResponse::json("[]"));
    provider.reply("get_live_categories", testing::ScriptedResponse::json("[]"));
    provider.reply("get_vod_streams", testing::ScriptedResponse::json(bench::movieStreams(kMovies)));
    provider.reply("get_vod_categories", testing::ScriptedResponse::json(R"([{"category_id":"1","category_name":"Action"}])"));
    testing::ScriptedResponse playlist =
        testing::ScriptedResponse::text(bench::generatePlaylist(kPlaylistEntries).toUtf8(), 200, "audio/x-mpegurl");
    provider.server().route("GET", "/big.m3u", playlist);

    for (auto _ : state) {
        state.PauseTiming();
        Home home;
        home.use();
        SourceProfile profile;
        profile.id = QStringLiteral("stall");
        profile.name = QStringLiteral("Stall");
        profile.playlistUrl = kind == Download::movies ? provider.playlistLink(QStringLiteral("user"), QStringLiteral("pass"))
                                                       : provider.server().url(QStringLiteral("/big.m3u"));
        home.seed(profile);
        auto *app = new KestroPlayerApp(AppEnvironment::standard(),
                                        {secureStorageProvider.overrideWithValue(std::shared_ptr<SecureKeyValueStore>(home.secrets))});
        app->resize(1440, 900);
        app->show();
        AppShell *shell = nullptr;
        const HomeCatalogSection section = kind == Download::movies ? HomeCatalogSection::movies : HomeCatalogSection::liveTv;
        // The playlist's first live download runs at the first start by itself; the movies come
        // from the Movies tab's button.
        const bool shown = runUntil([&] { return (shell = app->findChild<AppShell *>()) && !shell->isBusy(); });
        if (!shown) {
            state.SkipWithError("the shell did not show");
            delete app;
            return;
        }
        state.ResumeTiming();
        CpuStallProbe probe;
        probe.start();
        if (kind == Download::movies) {
            app->container().notifier(shellTabProvider)->select(ShellTab::movies);
            runUntil([&] { return qobject_cast<MediaLibraryScreen *>(shell->page(ShellTab::movies)) != nullptr; });
            qobject_cast<MediaLibraryScreen *>(shell->page(ShellTab::movies))->downloadSection();
        } else {
            app->container().notifier(shellTabProvider)->select(ShellTab::liveTv);
            runUntil([&] { return qobject_cast<ChannelListScreen *>(shell->page(ShellTab::liveTv)) != nullptr; });
            qobject_cast<ChannelListScreen *>(shell->page(ShellTab::liveTv))->downloadLiveTvCatalog();
        }
        const bool done = runUntil([&] { return sectionDone(app, section); });
        // What the screens do with the new catalogue comes after the download's end.
        settle(3'000);
        probe.stop();
        state.PauseTiming();
        if (!done || app->container().notifier(catalogDownloadStateProvider)->stateFor(section).phase != CatalogDownloadPhase::ready) {
            state.SkipWithError("the download did not finish");
            delete app;
            return;
        }
        state.counters["longest_cpu_stall_ms"] = probe.longestCpuMilliseconds();
        state.counters["longest_gap_ms"] = probe.longestGapMilliseconds();
        delete app;
        settle(500);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_InterfaceStallDuringDownload, movies_100000, Download::movies)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_InterfaceStallDuringDownload, playlist_200000, Download::playlist)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
