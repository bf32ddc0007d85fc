// Opening the Live TV tab on a playlist of 200,000 channels in 100,000 categories, over the real store:
// from the tab's creation to its first frame with the category column and the channel shelf, then a
// category picked, a favourite added and the category filter typed into, each to its frame. Reported:
// the interface thread's longest stretch without coming back to its event loop (time and processor
// time) over the whole run.
#include "app/providers.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/presentation/channel_list_screen.h"
#include "l10n/app_localizations.h"
#include "navigation/page_storage.h"
#include "ports/source_profiles_repository.h"
#include "big_catalog.h"
#include "frame_when.h"
#include "stall_probe.h"
#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace kestro;

namespace {

// Fills a real store on disk with a generated playlist, then drives one channel list screen per
// round through four steps, waiting after each for a frame that meets a condition. The fixture's
// constructor does what must precede the tab (store, profile, channels, window), outside the timed
// loop, and its destructor takes it down. One CpuStallProbe serves all the steps and is restarted
// at each boundary, so a step's longest processor stretch can be told apart from the whole run's.
constexpr int kChannels = 200'000;
constexpr int kCategories = 100'000;

QList<Channel> manyCategories()
{
    QList<Channel> list;
    list.reserve(kChannels);
    // Gives 2, so channels 0 and 1 fall into "Category 000000" and channel 199,999 into "Category
    // 099999". The channel count must stay a multiple of the category count: a remainder would add
    // categories and the exact size awaited in BM_LiveTvOpen would never be met.
    const int perCategory = kChannels / kCategories;
    for (int i = 0; i < kChannels; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        list.append(Channel(id, id + QStringLiteral(".example"), id + QStringLiteral("example"),
                            QStringLiteral("Channel %1").arg(i), QStringLiteral("http://tv.example/live/%1.ts").arg(i),
                            QStringLiteral("Category %1").arg(i / perCategory, 6, 10, QLatin1Char('0')),
                            std::nullopt, i + 1, std::nullopt));
    }
    return list;
}

struct LiveTvBench {
    QTemporaryDir dir;
    // Declared before the container because the environment keeps a bare pointer to it: members
    // are destroyed in reverse order, so the timers outlive their users.
    kestro::testing::FakeTimerScheduler timers;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<LocalMetadataStore> store;
    QImage frame;
    // The type is taken from an unevaluated call, so nothing is listened to here; the constructor
    // makes the real subscription and stores it for the fixture's lifetime.
    decltype(std::declval<ProviderContainer &>().listen(availableChannelsProvider, [](const auto &, const auto &) {})) keepChannels;

    LiveTvBench()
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
        // The profile and its channels are written under the same id before the controller is
        // refreshed and the profile selected, so that the load awaited below has them to read.
        await(container->read(sourceProfilesRepositoryProvider)->saveProfile(profile));
        await(store->saveCachedChannels(profile.id, manyCategories()), std::chrono::minutes(5));
        await(container->notifier(sourceProfilesControllerProvider)->refresh());
        await(container->notifier(selectedSourceProfileIdProvider)->restore(profile.id));
        // The channels are loaded before the tab is built, as after the start-up.
        keepChannels = container->listen(availableChannelsProvider, [](const auto &, const auto &) {});
        await(container->future(availableChannelsProvider), std::chrono::minutes(2));
        window = std::make_unique<QWidget>();
        // Theme, texts, container and page storage are attached to the window before any screen
        // exists, since each round creates its screen as a child of this window.
        AppThemeContext::install(window.get());
        AppLocalizationScope::install(window.get(), AppLanguage::en);
        container->attachTo(window.get());
        auto *storage = new PageStorage(window.get());
        storage->attachTo(window.get());
        window->resize(1920, 1080);
        window->show();
    }
    ~LiveTvBench()
    {
        // The window goes first, so that no widget is left using the container. The store is then
        // closed and waited for before the members go, as its file lies in the temporary folder.
        window.reset();
        kestro::testing::await(store->close());
        container->dispose();
    }

    // The leading :: is needed: inside the class the plain name would find this member instead of
    // the free function. A false result means the condition was not met.
    template <typename Done>
    bool frameWhen(Done done) { return ::frameWhen(*window, frame, done, 120000); }
};

void BM_LiveTvOpen(benchmark::State &state)
{
    LiveTvBench bench;
    CpuStallProbe probe;
    double openMs = 0;
    double longestGap = 0;
    double longestCpu = 0;
    double stepCpu[4] = {0, 0, 0, 0};
    // Ends one measured stretch and begins the next. The figures are folded in as maxima, not
    // sums: processor stretches of 12, 9 and 15 ms for the same step over three rounds leave 15 in
    // its slot.
    const auto step = [&](int index) {
        probe.stop();
        longestGap = std::max(longestGap, probe.longestGapMilliseconds());
        longestCpu = std::max(longestCpu, probe.longestCpuMilliseconds());
        stepCpu[index] = std::max(stepCpu[index], probe.longestCpuMilliseconds());
        probe.start();
    };
    for (auto _ : state) {
        probe.start();
        QElapsedTimer elapsed;
        elapsed.start();
        auto *screen = new ChannelListScreen(bench.window.get());
        screen->setGeometry(bench.window->rect());
        screen->show();
        // The body state alone is not enough: the category list must also be complete, 100,002
        // entries with the two that do not come from the playlist.
        const auto shown = [screen] {
            return screen->bodyState() == ChannelListScreen::BodyState::channels
                && screen->categories().size() == kCategories + 2;
        };
        if (!bench.frameWhen(shown)) {
            state.SkipWithError("the channels never showed");
            break;
        }
        // Only the opening is added up here; the benchmark's own time also covers the later steps,
        // the screen's deletion and the clearing of favourites.
        openMs += double(elapsed.nsecsElapsed()) / 1e6;
        step(0);
        // A category picked, a favourite added, the category filter typed into: each rebuilds the tab.
        const QString category = screen->categories().at(kCategories / 2);
        screen->selectGroup(category);
        // value(0) gives a default channel while the list is empty, so the condition is simply
        // false until the picked category's channels arrive.
        bench.frameWhen([&] { return screen->guideChannelList().value(0).groupTitle == category; });
        step(1);
        screen->toggleFavorite(screen->visibleChannels().at(7));
        // Any favourite satisfies this condition, so it tells something only if the round began
        // with none, which the clearing at the end of the round provides.
        bench.frameWhen([&] {
            const AsyncValue<FavoriteIds> ids = bench.container->read(favoriteChannelIdsProvider);
            return ids.hasValue() && !ids.valueOr({}).ordered().isEmpty();
        });
        step(2);
        screen->setCategoryQuery(QStringLiteral("0999"));
        // Of the names 000000 to 099999, 120 contain "0999": 100 as 0999xx, 10 as 00999x and 10 as
        // 0x0999. The bound of 200 leaves room above that while ruling out the unfiltered list.
        bench.frameWhen([&] { return screen->filteredCategories().size() < 200; });
        step(3);
        // step(3) has started the probe again; stopping it here keeps the deletion and clean-up
        // out of the stall figures.
        probe.stop();
        delete screen;
        QCoreApplication::processEvents();
        // The favourite goes again, so that every run starts alike.
        QCoro::Task<void> clearing = bench.container->notifier(favoriteChannelIdsProvider)->clearAll();
        kestro::testing::await(std::move(clearing));
    }
    // The opening time is a mean over the rounds, while the stall figures below are the worst of
    // all rounds.
    state.counters["open_ms"] = openMs / double(state.iterations());
    state.counters["longest_stall_ms"] = longestGap;
    state.counters["longest_cpu_ms"] = longestCpu;
    state.counters["open_cpu_ms"] = stepCpu[0];
    state.counters["pick_cpu_ms"] = stepCpu[1];
    state.counters["favourite_cpu_ms"] = stepCpu[2];
    state.counters["filter_cpu_ms"] = stepCpu[3];
}
BENCHMARK(BM_LiveTvOpen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
