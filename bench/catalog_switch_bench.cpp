// Switching between two big playlists in one window: 20,000 channels and 100,000 movies each in
// the metadata database, and a guide of 1,000,000 programmes each. Measures the time until the
// catalogue providers hold the other playlist's lists, the time until its timeline is prepared, and
// the interface thread's longest stall meanwhile (a 1 ms heartbeat timer on the interface thread).
// The guide's programmes come from memory here: reading them from the snapshot is a worker's job,
// measured by the guide sync benchmark; everything from the selection on is the application's own.
#include "app/providers.h"
#include "ports/secure_key_value_store.h"
#include "ports/playlist_catalog_repository.h"
#include "ports/source_profiles_repository.h"
#include "big_catalog.h"
#include "stall_probe.h"
#include "testing/await.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace kestro;

namespace {

constexpr int kChannels = 20'000;
constexpr int kMovies = 100'000;
// Multiplied by kPerChannel, this gives the 1,000,000 programmes of each guide.
constexpr int kGuideChannels = 10'000;
constexpr int kPerChannel = 100;
// An Instant counts microseconds, as nowMicros() returns them, so a minute is 60,000,000.
constexpr Instant kMinute = 60'000'000;

// The guides of the two playlists, already read.
class GuideCatalog final : public PlaylistCatalogRepository {
public:
    // Keyed by profile id and filled before the container exists. An id without an entry reads as
    // an empty guide.
    QHash<QString, QList<EpgProgram>> guides;

    // The lists answer empty, so the channels and movies checked after each switch have to come
    // from the rows saved in the store.
    QCoro::Task<QList<Channel>> loadChannels(SourceProfile, QString) override { co_return {}; }
    QCoro::Task<QList<MediaItem>> loadMovies(SourceProfile) override { co_return {}; }
    QCoro::Task<QList<MediaItem>> loadSeries(SourceProfile) override { co_return {}; }
    QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(SourceProfile, MediaItem) override { co_return {}; }
    QCoro::Task<std::optional<Instant>> loadExpiration(SourceProfile) override { co_return {}; }
    QCoro::Task<void> refreshGuide(SourceProfile, GuideSyncScope) override { co_return; }
    // value() hands out an implicitly shared list, so answering does not copy a million
    // programmes. The catch-up windows are ignored: the whole guide is returned.
    QCoro::Task<QList<EpgProgram>> loadPrograms(SourceProfile profile, CatchupWindows) override { co_return guides.value(profile.id); }
};

// Builds one playlist's guide channel by channel, each with back-to-back half-hour programmes in
// ascending order. The first starts an hour ago and 100 of them span 50 hours, so every channel
// has ended, current and coming programmes, up to 49 hours ahead.
QList<EpgProgram> guide(const QString &prefix)
{
    QList<EpgProgram> programmes;
    programmes.reserve(qsizetype(kGuideChannels) * kPerChannel);
    const Instant base = SystemClock::instance().nowMicros() - 60 * kMinute;
    for (int c = 0; c < kGuideChannels; ++c) {
        // The prefix keeps the two guides' channel ids apart: "a.0.example" in one, "b.0.example"
        // in the other.
        const QString id = QStringLiteral("%1.%2.example").arg(prefix).arg(c);
        const QStringList names{QStringLiteral("%1 %2").arg(prefix).arg(c)};
        Instant start = base;
        for (int p = 0; p < kPerChannel; ++p) {
            programmes.append(EpgProgram::create(id, QStringLiteral("Programme %1").arg(p), start, start + 30 * kMinute,
                                                 std::nullopt, names));
            start += 30 * kMinute;
        }
    }
    return programmes;
}

void BM_SwitchBetweenBigPlaylists(benchmark::State &state)
{
    // Declared first and so destroyed last: the database file's folder outlives the container and
    // the store that use it.
    QTemporaryDir dir;
    auto environment = std::make_shared<AppEnvironment>();
    environment->supportFolder = dir.path();
    const QString path = dir.filePath(QStringLiteral("kestro_player.sqlite"));
    environment->openStore = [path](std::shared_ptr<CredentialStore> secrets) {
        return LocalMetadataStore::openWorker(path, std::move(secrets));
    };
    auto catalog = std::make_shared<GuideCatalog>();
    catalog->guides.insert(QStringLiteral("a"), guide(QStringLiteral("a")));
    catalog->guides.insert(QStringLiteral("b"), guide(QStringLiteral("b")));

    ProviderContainer container({
        appEnvironmentProvider.overrideWithValue(environment),
        secureStorageProvider.overrideWithValue(std::make_shared<bench::MemorySecrets>()),
        playlistCatalogRepositoryProvider.overrideWithValue(catalog),
    });
    using kestro::testing::await;
    auto store = await(container.future(localMetadataStoreProvider), std::chrono::minutes(5));
    for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
        SourceProfile profile;
        profile.id = id;
        profile.name = id;
        profile.playlistUrl = QStringLiteral("http://tv.example/%1.m3u").arg(id);
        await(container.read(sourceProfilesRepositoryProvider)->saveProfile(profile));
        await(store->saveCachedChannels(id, bench::bigChannelList(id, kChannels, kGuideChannels)), std::chrono::minutes(5));
        await(store->saveCachedMedia(id, MediaItemType::movie, bench::bigMovieList(id, kMovies)), std::chrono::minutes(5));
    }
    // The profiles were saved straight through the repository, so the controller is refreshed
    // before one of them is selected.
    await(container.notifier(sourceProfilesControllerProvider)->refresh());

    // What the screens keep watching while the playlist changes.
    auto channelsWatch = container.listen(availableChannelsProvider, [](const auto &, const auto &) {});
    auto moviesWatch = container.listen(movieCatalogProvider, [](const auto &, const auto &) {});
    auto groupsWatch = container.listen(groupedChannelsProvider, [](const auto &, const auto &) {});
    auto timelineWatch = container.listen(epgTimelineProvider, [](const auto &, const auto &) {});
    auto preparationWatch = container.listen(epgPreparationProvider, [](const auto &, const auto &) {});
    auto selection = container.notifier(selectedSourceProfileIdProvider);
    await(selection->select(QStringLiteral("a")));
    // The first playlist is prepared to the end before the loop, so the first timed switch does
    // not include its loading.
    await(container.future(epgPreparationProvider), std::chrono::minutes(2));

    StallProbe probe;
    double listsMs = 0, timelineMs = 0, stallMs = 0;
    int switches = 0;
    for (auto _ : state) {
        // Playlist a is selected on entry, so even counts go to b and odd ones back to a: b, a, b,
        // a over the four iterations.
        const QString next = switches % 2 == 0 ? QStringLiteral("b") : QStringLiteral("a");
        probe.start();
        QElapsedTimer elapsed;
        elapsed.start();
        // Kept unawaited so that the clock can catch the lists as soon as they arrive, even if the
        // selection is still finishing. It is awaited further down, before the next switch may
        // begin.
        QCoro::Task<void> selecting = selection->select(next);
        const QList<Channel> channelList = await(container.future(availableChannelsProvider), std::chrono::minutes(1));
        const QList<MediaItem> movieList = await(container.future(movieCatalogProvider), std::chrono::minutes(1));
        listsMs += double(elapsed.nsecsElapsed()) / 1e6;
        await(container.future(epgPreparationProvider), std::chrono::minutes(1));
        // The clock is not restarted after the lists, so this time includes theirs: lists at 200
        // ms and a timeline 300 ms later add 500 ms here.
        timelineMs += double(elapsed.nsecsElapsed()) / 1e6;
        await(std::move(selecting));
        stallMs = std::max(stallMs, probe.stop());
        // Both playlists have equal movie and programme counts, so the first channel's id is what
        // tells the new one from the old. An empty channel list yields a default channel, whose id
        // fails the prefix test.
        if (!channelList.value(0).id.startsWith(next) || movieList.size() != kMovies
            || container.read(epgTimelineProvider)->programCount() != kGuideChannels * kPerChannel)
            state.SkipWithError("the providers do not hold the new playlist");
        ++switches;
    }
    // The two times are means per switch, while the stall is the worst of all switches.
    state.counters["lists_ms"] = listsMs / switches;
    state.counters["timeline_ms"] = timelineMs / switches;
    state.counters["longest_stall_ms"] = stallMs;
    // The store is closed while its folder still exists, and before the container that provided it
    // is disposed.
    await(store->close());
    container.dispose();
}
// Wall-clock time is used because work done on worker threads would not show in this thread's
// processor time.
BENCHMARK(BM_SwitchBetweenBigPlaylists)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

} // namespace
