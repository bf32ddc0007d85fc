// Catalogue saves and loads through the metadata database worker, as the catalogue downloads and the
// live TV and library screens do them. Peak memory: run one benchmark per process and read peak_rss_MB.
#include "core/database/local_metadata_store.h"
#include "testing/fakes/fake_credential_store.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <exception>
#include <optional>

using namespace kestro;

namespace {

constexpr int catalogueSize = 100'000;

// Runs the task to its end on this thread's event loop.
template <typename T>
T block(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [](QCoro::Task<T> t, QEventLoop &l, std::optional<T> &r, std::exception_ptr &e) -> QCoro::Task<> {
        try {
            r.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        l.quit();
    }(std::move(task), loop, result, error);
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void blockVoid(QCoro::Task<void> task)
{
    block([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

double peakRssMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

QList<Channel> channels()
{
    QList<Channel> list;
    list.reserve(catalogueSize);
    for (int i = 0; i < catalogueSize; ++i) {
        const QString id = QString::number(100000 + i);
        std::optional<CatchupConfig> catchup;
        if (i % 4 == 0)
            catchup = CatchupConfig(QStringLiteral("xc"), 7, std::nullopt, 0.0);
        list.append(Channel(id, QStringLiteral("channel%1.fr").arg(i), QStringLiteral("channel%1fr").arg(i),
                            QStringLiteral("Channel %1 HD").arg(i),
                            QStringLiteral("http://provider.example:8080/live/user/pass/%1.ts").arg(id),
                            QStringLiteral("Group %1").arg(i % 300),
                            QStringLiteral("http://logos.example/%1.png").arg(id), i, catchup));
    }
    return list;
}

QList<MediaItem> mediaItems()
{
    QList<MediaItem> list;
    list.reserve(catalogueSize);
    const QString plot = QStringLiteral("A long enough plot of a film that goes on for a sentence or two, as "
                                        "providers send them, with names and places in it.");
    for (int i = 0; i < catalogueSize; ++i) {
        MediaItem item;
        item.id = QString::number(500000 + i);
        item.sourceId = item.id;
        item.type = MediaItemType::movie;
        item.title = QStringLiteral("Movie title number %1").arg(i);
        item.category = QStringLiteral("Category %1").arg(i % 120);
        item.playbackUrl = QStringLiteral("http://provider.example:8080/movie/user/pass/%1.mkv").arg(item.id);
        item.posterUrl = QStringLiteral("https://image.example/t/p/w500/poster%1.jpg").arg(i);
        item.backdropUrl = QStringLiteral("https://image.example/t/p/w1280/backdrop%1.jpg").arg(i);
        item.year = QStringLiteral("2019");
        item.rating = QStringLiteral("7.25");
        item.plot = plot;
        item.tmdbId = QString::number(1000 + i);
        list.append(std::move(item));
    }
    return list;
}

// Argument 1: the playlist has credentials, which the worker keeps out of every stored address.
std::shared_ptr<LocalMetadataStore> openStore(const QTemporaryDir &dir, const benchmark::State &state)
{
    auto secrets = std::make_shared<kestro::testing::FakeCredentialStore>();
    auto store = block(LocalMetadataStore::openWorker(dir.filePath(QStringLiteral("bench.sqlite")), secrets));
    if (state.range(0) == 1) {
        SourceProfile profile;
        profile.id = QStringLiteral("p");
        profile.name = QStringLiteral("Bench");
        profile.playlistUrl = QStringLiteral("http://prov.example:8080");
        profile.username = QStringLiteral("user");
        profile.password = QStringLiteral("pass");
        blockVoid(store->saveProfile(profile));
    }
    return store;
}

void BM_SaveCachedChannels(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = openStore(dir, state);
    const QList<Channel> list = channels();
    for (auto _ : state)
        blockVoid(store->saveCachedChannels(QStringLiteral("p"), list));
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    blockVoid(store->close());
}

void BM_LoadCachedChannels(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = openStore(dir, state);
    blockVoid(store->saveCachedChannels(QStringLiteral("p"), channels()));
    for (auto _ : state) {
        auto loaded = block(store->loadCachedChannels(QStringLiteral("p")));
        if (loaded.size() != catalogueSize)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    blockVoid(store->close());
}

void BM_SaveCachedMedia(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = openStore(dir, state);
    const QList<MediaItem> list = mediaItems();
    for (auto _ : state)
        blockVoid(store->saveCachedMedia(QStringLiteral("p"), MediaItemType::movie, list));
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    blockVoid(store->close());
}

void BM_LoadCachedMedia(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = openStore(dir, state);
    blockVoid(store->saveCachedMedia(QStringLiteral("p"), MediaItemType::movie, mediaItems()));
    for (auto _ : state) {
        auto loaded = block(store->loadCachedMedia(QStringLiteral("p"), MediaItemType::movie));
        if (loaded.size() != catalogueSize)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    blockVoid(store->close());
}

} // namespace

BENCHMARK(BM_SaveCachedChannels)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_LoadCachedChannels)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_SaveCachedMedia)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(BM_LoadCachedMedia)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->Arg(0)->Arg(1);
