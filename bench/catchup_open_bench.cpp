// The catch-up page of an Xtream Codes account whose 3,000 live channels include 600 with a 7-day
// archive, over the real store and a loopback provider that answers every archive request with a
// channel's real-sized table (8 days of half-hour programmes with descriptions, and the two days to
// come). Measured: opening the page to its listed programmes, starting a programme to the player page
// (a plain page here: the player's own page is not the catch-up page's work), coming back from it to
// the listed programmes, and leaving the page. Reported per step and over the run: the interface
// thread's longest stretch without coming back to its event loop (time and processor time).
#include "app/providers.h"
#include "core/async/detach.h"
#include "core/theme/app_theme_context.h"
#include "features/channels/application/catchup_providers.h"
#include "features/channels/presentation/catchup_screen.h"
#include "features/player/application/playback_engine.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/page_storage.h"
#include "ports/source_profiles_repository.h"
#include "big_catalog.h"
#include "frame_when.h"
#include "stall_probe.h"
#include "testing/await.h"
#include "testing/fake_timer_scheduler.h"
#include "testing/xtream_stand_in.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace kestro;
using kestro::testing::ScriptedResponse;

namespace {

Q_LOGGING_CATEGORY(benchLog, "kestro.bench.catchup")

constexpr int kStreams = 3000;
constexpr int kArchived = 600;
constexpr int kArchiveDays = 7;

// An engine that plays whatever it is given at once: the benchmark is about the page, not the player.
class InstantEngine final : public PlaybackEngine {
public:
    QCoro::Task<void> open(QString, PlaybackHeaders) override
    {
        resetReports();
        reportPlaying(true);
        co_return;
    }
    QCoro::Task<void> stop() override { return done(); }
    QCoro::Task<void> play() override { return done(); }
    QCoro::Task<void> pause() override { return done(); }
    QCoro::Task<void> seek(std::chrono::microseconds) override { return done(); }
    QCoro::Task<void> setVolume(double) override { return done(); }
    QCoro::Task<void> setRate(double) override { return done(); }
    QCoro::Task<void> setAudioTrack(QString) override { return done(); }
    QCoro::Task<void> setSubtitleTrack(PlaybackSubtitleTrack) override { return done(); }
    QCoro::Task<void> setSubtitleDelay(QString) override { return done(); }
    VideoFrameSource *videoOutput() const override { return nullptr; }
    QFuture<void> dispose() override { return QtFuture::makeReadyFuture(); }

private:
    static QCoro::Task<void> done() { co_return; }
};

QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QByteArray streams()
{
    QJsonArray list;
    for (int i = 0; i < kStreams; ++i) {
        QJsonObject stream{{"num", i + 1},
                           {"name", QStringLiteral("Channel %1 HD").arg(i + 1)},
                           {"stream_id", 1000 + i},
                           {"epg_channel_id", QStringLiteral("channel%1.example").arg(i)},
                           {"stream_icon", QStringLiteral("http://img.example/%1.png").arg(i)},
                           {"category_id", QString::number(1 + i % 40)}};
        // Every fifth channel keeps an archive.
        if (i % (kStreams / kArchived) == 0) {
            stream.insert("tv_archive", 1);
            stream.insert("tv_archive_duration", QString::number(kArchiveDays));
        }
        list.append(stream);
    }
    return json(list);
}

QByteArray categories()
{
    QJsonArray list;
    for (int i = 1; i <= 40; ++i)
        list.append(QJsonObject{{"category_id", QString::number(i)}, {"category_name", QStringLiteral("Group %1").arg(i)}});
    return json(list);
}

// One channel's archive table as panels send it: half-hour programmes from eight days back, ended
// ones with their archive, the next two days without, every entry with its texts in base64.
QByteArray archiveTable()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 first = now - now % 1800 - qint64(kArchiveDays + 1) * 86400;
    const QString description = QStringLiteral(
        "An hour of the day's stories, with reports from around the region, interviews in the studio and the weather "
        "for the days to come.");
    QJsonArray listings;
    int id = 1;
    for (qint64 start = first; start < now + 2 * 86400; start += 1800, ++id) {
        const QDateTime begin = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
        const QDateTime end = QDateTime::fromSecsSinceEpoch(start + 1800, Qt::UTC);
        listings.append(QJsonObject{
            {"id", QString::number(id)},
            {"epg_id", "1"},
            {"title", QString::fromLatin1(QStringLiteral("Programme %1").arg(id).toUtf8().toBase64())},
            {"lang", "en"},
            {"start", begin.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {"end", end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {"description", QString::fromLatin1(description.toUtf8().toBase64())},
            {"channel_id", "channel.example"},
            {"start_timestamp", QString::number(start)},
            {"stop_timestamp", QString::number(start + 1800)},
            {"now_playing", start <= now && now < start + 1800 ? 1 : 0},
            {"has_archive", start + 1800 <= now ? 1 : 0},
        });
    }
    return json(QJsonObject{{"epg_listings", listings}});
}

struct CatchupBench {
    QTemporaryDir dir;
    kestro::testing::FakeTimerScheduler timers;
    kestro::testing::XtreamStandIn provider;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    std::shared_ptr<LocalMetadataStore> store;
    QImage frame;

    CatchupBench()
    {
        provider.reply("get_live_streams", ScriptedResponse::json(streams()));
        provider.reply("get_live_categories", ScriptedResponse::json(categories()));
        provider.reply("get_simple_data_table", ScriptedResponse::json(archiveTable()));
        auto environment = std::make_shared<AppEnvironment>();
        environment->supportFolder = dir.path();
        environment->timers = &timers;
        environment->makePlaybackEngine = [] { return std::unique_ptr<PlaybackEngine>(std::make_unique<InstantEngine>()); };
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
        profile.id = QStringLiteral("xc1");
        profile.name = QStringLiteral("xc1");
        profile.playlistUrl = provider.playlistLink(QStringLiteral("u"), QStringLiteral("p"));
        profile.username = QStringLiteral("u");
        profile.password = QStringLiteral("p");
        await(container->read(sourceProfilesRepositoryProvider)->saveProfile(profile));
        await(container->notifier(sourceProfilesControllerProvider)->refresh());
        await(container->notifier(selectedSourceProfileIdProvider)->restore(profile.id));
        // The catalogue with its catch-up data is downloaded and stored once, as on the first opening.
        {
            auto keep = container->listen(catchupChannelsProvider, [](const auto &, const auto &) {});
            const QList<Channel> offered = await(container->future(catchupChannelsProvider), std::chrono::minutes(2));
            if (offered.size() != kArchived)
                qFatal("%d channels offer catch-up, not %d", int(offered.size()), kArchived);
        }
        window = std::make_unique<QWidget>();
        AppThemeContext::install(window.get());
        AppLocalizationScope::install(window.get(), AppLanguage::en);
        container->attachTo(window.get());
        auto *storage = new PageStorage(window.get());
        storage->attachTo(window.get());
        window->resize(1920, 1080);
        navigator = new Navigator(window.get());
        navigator->setGeometry(window->rect());
        QHash<QString, Navigator::RouteFactory> routes;
        routes.insert(QStringLiteral("/player"), [] {
            return PageRoute::create([] { return new QWidget; }, QStringLiteral("/player"));
        });
        navigator->setRouteTable(std::move(routes));
        detach(navigator->push<bool>(PageRoute::create([] { return new QWidget; }, QStringLiteral("/"))), benchLog,
               "the first page");
        window->show();
        // The window shows its first page before the catch-up page is opened from it, as the shell
        // does: its first exposure and first frame are not the page's work.
        frameWhen([] { return true; });
    }
    ~CatchupBench()
    {
        window.reset();
        kestro::testing::await(store->close());
        container->dispose();
    }

    template <typename Done>
    bool frameWhen(Done done) { return ::frameWhen(*window, frame, done); }
    QString topPath() const { return navigator->top() ? navigator->top()->name() : QString(); }
    CatchupScreen *page() const
    {
        return navigator->top() ? qobject_cast<CatchupScreen *>(navigator->top()->content()) : nullptr;
    }
};

void BM_CatchupOpen(benchmark::State &state)
{
    CatchupBench bench;
    CpuStallProbe probe;
    double longest[4] = {0, 0, 0, 0};
    double longestCpu = 0;
    const auto step = [&](int index) {
        probe.stop();
        longest[index] = std::max(longest[index], probe.longestGapMilliseconds());
        longestCpu = std::max(longestCpu, probe.longestCpuMilliseconds());
        probe.start();
    };
    for (auto _ : state) {
        probe.start();
        // Opened from the page below, as from Home.
        QWidget *from = bench.navigator->top()->content();
        QCoro::Task<void> opening = openCatchupScreen(from);
        const auto listed = [&] {
            CatchupScreen *page = bench.page();
            return page && page->programmesState() == CatchupScreen::ProgrammesState::listed && !page->isStarting();
        };
        if (!bench.frameWhen(listed)) {
            state.SkipWithError("the programmes never showed");
            break;
        }
        step(0);
        CatchupScreen *page = bench.page();
        page->play(*page->shownChannel(), page->listedProgrammes().first());
        if (!bench.frameWhen([&] { return bench.topPath() == QStringLiteral("/player"); })) {
            state.SkipWithError("the player page never showed");
            break;
        }
        step(1);
        bench.navigator->pop();
        if (!bench.frameWhen(listed)) {
            state.SkipWithError("the page did not come back");
            break;
        }
        step(2);
        bench.navigator->pop();
        bench.frameWhen([&] { return bench.navigator->depth() == 1; });
        kestro::testing::await(std::move(opening));
        step(3);
        probe.stop();
    }
    state.counters["open_ms"] = longest[0];
    state.counters["start_ms"] = longest[1];
    state.counters["back_ms"] = longest[2];
    state.counters["leave_ms"] = longest[3];
    state.counters["longest_cpu_ms"] = longestCpu;
}
BENCHMARK(BM_CatchupOpen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
