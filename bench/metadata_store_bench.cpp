// Catalogue saves and loads through the metadata database worker, as the catalogue downloads and the
// live TV and library screens do them. Peak memory: run one benchmark per process and read peak_rss_MB.
#include "core/database/local_metadata_store.h"
#include "testing/fakes/fake_credential_store.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

using namespace kestro;

namespace {

// Times the saving and loading of generated channels and films through the store, and of the same
// channels through the SQLite C API as a yardstick. The store's calls are coroutines, so each
// benchmark wraps them in block or blockVoid, which hold the calling thread until the task ends.
// Each run works in its own temporary directory, builds its input before the timed loop and files
// its rows under the profile id "p", which saves and loads must share. Loads check the row count
// against the generated one, and memory and page fault figures go out as counters.
constexpr int catalogueSize = 100'000;

// Runs the task to its end on this thread's event loop.
template <typename T>
T block(QCoro::Task<T> task)
{
    // The loop, result and error live in this frame and the coroutine holds references to them,
    // which is sound because the function does not return before the coroutine has set one of the
    // two.
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    // The lambda captures nothing and takes its state as parameters: a coroutine's frame keeps its
    // parameters, whereas captures would belong to the closure object, which could be gone by the
    // time the coroutine resumes.
    auto runner = [](QCoro::Task<T> t, QEventLoop &l, std::optional<T> &r, std::exception_ptr &e) -> QCoro::Task<> {
        try {
            r.emplace(co_await std::move(t));
        } catch (...) {
            // The exception is carried out by hand, so that the caller of block sees it thrown on
            // its own stack after the loop has ended.
            e = std::current_exception();
        }
        l.quit();
    }(std::move(task), loop, result, error);
    // A task that finishes without suspending has already called quit, which does nothing on a
    // loop that is not running. Entering exec then would wait for ever, so the loop is entered
    // only while neither outcome is set.
    if (!result && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void blockVoid(QCoro::Task<void> task)
{
    // block keeps its result in a std::optional, which cannot hold void, so the task is wrapped in
    // one that returns true. An exception from the inner task passes through the wrapper and is
    // rethrown by block.
    block([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

// Minor page faults of the whole process so far (all threads): fresh memory touched for the first
// time. On a virtual machine each can cost more than reading a row, so the figure explains the times
// and, unlike them, does not move with the machine's load.
long minorFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double peakRssMegabytes()
{
    // VmHWM is the highest resident size the process has reached, in kB, so it never falls between
    // benchmarks of one process. A line "VmHWM:   204800 kB" loses its first 6 characters, is
    // trimmed and split to "204800", and gives 200.0. The result is 0 when the file cannot be
    // opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The list depends on nothing but `count`, so separate calls give equal rows. Groups repeat every
// 300 channels: index 7 and index 307 both land in "Group 7". Neighbours in the list therefore
// belong to different groups, and a load ordered by group has real sorting to do.
QList<Channel> channels(int count = catalogueSize)
{
    QList<Channel> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(100000 + i);
        std::optional<CatchupConfig> catchup;
        // One channel in four carries catch-up data (indexes 0, 4, 8 and so on), so both the
        // filled and the empty case are stored and read.
        if (i % 4 == 0)
            catchup = CatchupConfig(QStringLiteral("xc"), 7, std::nullopt, 0.0);
        // The address contains the same "user" and "pass" that the benchmark profiles are saved
        // with, so a store that knows the profile finds its credentials in each channel.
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
    // QString shares its data implicitly, so the items all refer to this one text in memory. A
    // loaded list may not share it, which matters when comparing the memory of input and output.
    const QString plot = QStringLiteral("A long enough plot of a film that goes on for a sentence or two, as "
                                        "providers send them, with names and places in it.");
    for (int i = 0; i < catalogueSize; ++i) {
        MediaItem item;
        // Ids start at 500000 and are unique, while categories repeat every 120 films: index 125
        // has id 500125 and "Category 5".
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
    // With argument 0 no profile is saved and the store knows no credentials for "p". The profile
    // has to be saved under the id that the benchmarks pass with their catalogues, and before the
    // first of them is stored.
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
    // The directory is declared before the store, so it is destroyed after it and the database
    // file is not removed while the store object still exists.
    QTemporaryDir dir;
    auto store = openStore(dir, state);
    // The list is built once, outside the timed loop, but still counts towards the peak memory
    // reported below. From the second iteration on, the save meets the rows of the one before.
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
    // The generated list is a temporary, freed when this statement ends. The peak figure still
    // includes it, because a high-water mark does not come down.
    blockVoid(store->saveCachedChannels(QStringLiteral("p"), channels()));
    // The save leaves its list in hand for one load: taken here, so that every timed load reads rows.
    benchmark::DoNotOptimize(block(store->loadCachedChannels(QStringLiteral("p"))).size());
    // The baseline is taken after the save and the untimed load, so their page faults stay out of
    // the figure per load.
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        auto loaded = block(store->loadCachedChannels(QStringLiteral("p")));
        // A load that returned too few rows would look fast, so a wrong count marks the run as
        // failed instead of leaving a misleading time.
        if (loaded.size() != catalogueSize)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(loaded);
    }
    // This is an average over the timed loads: 120,000 new faults in 5 iterations are reported as
    // 24,000.
    state.counters["faults_per_load"] = double(minorFaults() - faultsBefore) / double(state.iterations());
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    blockVoid(store->close());
}

void BM_SaveCachedMedia(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = openStore(dir, state);
    // As with the channels, generating 100,000 films is kept out of the timing but remains in the
    // peak memory.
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
    // Both the profile id and the media type select what is loaded, so the load below has to name
    // the same pair as this save.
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

// The limit: plain SQLite on a file with the same channel table, the same statements and order,
// binding texts that are already UTF-8 and reading rows into records of std::string.
struct PlainChannel {
    // An empty catchupJson stands for no catch-up data and is written as NULL. The sort order
    // needs an optional instead, because 0 is a real position, that of the first channel.
    std::string id, originalId, normalizedId, name, streamUrl, groupTitle, logoUrl, catchupJson;
    std::optional<int> sortOrder;
};

// The conversion from UTF-16 to UTF-8 happens here, ahead of the timed loops, so the plain figures
// leave it out. The default argument is a temporary that lives until the call returns, long enough
// since the texts are copied into the new records.
std::vector<PlainChannel> plainChannels(const QList<Channel> &from = channels())
{
    std::vector<PlainChannel> list;
    list.reserve(size_t(from.size()));
    for (const Channel &channel : from) {
        PlainChannel plain{channel.id.toStdString(),         channel.originalId.toStdString(),
                           channel.normalizedId.toStdString(), channel.name.toStdString(),
                           channel.streamUrl.toStdString(),    channel.groupTitle.toStdString(),
                           channel.logoUrl.value_or(QString()).toStdString(), {}, channel.sortOrder};
        // channels() gives the same catch-up values wherever it sets them, so one fixed text
        // serves for each such row.
        if (channel.catchup)
            plain.catchupJson = R"({"days":7,"source":null,"type":"xc"})";
        list.push_back(std::move(plain));
    }
    return list;
}

void run(sqlite3 *db, const char *sql)
{
    // The message belongs to the connection and may be overwritten by later calls; runtime_error
    // takes its own copy.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The caller owns the returned connection and must close it. The primary key on profile and
// channel id makes SQLite keep an index beside the table, so each insert updates both.
sqlite3 *openPlain(const QTemporaryDir &dir)
{
    sqlite3 *db = nullptr;
    sqlite3_open(dir.filePath(QStringLiteral("plain.sqlite")).toUtf8().constData(), &db);
    run(db, "CREATE TABLE cached_channels (source_profile_id TEXT NOT NULL, channel_id TEXT NOT NULL, "
            "original_id TEXT NOT NULL, normalized_id TEXT NOT NULL, name TEXT NOT NULL, stream_url TEXT NOT NULL, "
            "group_title TEXT NOT NULL, logo_url TEXT, sort_order INTEGER, catchup_json TEXT, "
            "PRIMARY KEY (source_profile_id, channel_id))");
    return db;
}

void bindPlain(sqlite3_stmt *statement, int index, const std::string &text)
{
    // SQLITE_STATIC tells SQLite not to copy the text, so the string must stay alive and unchanged
    // until the statement has been stepped. That holds in savePlain, where the texts sit in a
    // const list for the whole loop. The length is passed in bytes, which saves SQLite looking for
    // a terminator.
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC);
}

void savePlain(sqlite3 *db, const std::vector<PlainChannel> &list)
{
    // The delete and the inserts share one transaction, so readers see either the old catalogue or
    // the new one. Without it each insert would commit by itself, and the cost of 100,000 commits
    // would swamp the measurement.
    run(db, "BEGIN IMMEDIATE");
    run(db, "DELETE FROM cached_channels WHERE source_profile_id = 'p'");
    sqlite3_stmt *insert = nullptr;
    // The statement is compiled once and reused for each row. The profile id is a literal in the
    // SQL, so parameter 1 is channel_id, not source_profile_id.
    sqlite3_prepare_v2(db,
                       "INSERT INTO cached_channels (source_profile_id, channel_id, original_id, normalized_id, name, "
                       "stream_url, group_title, logo_url, sort_order, catchup_json) VALUES ('p', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (const PlainChannel &channel : list) {
        bindPlain(insert, 1, channel.id);
        bindPlain(insert, 2, channel.originalId);
        bindPlain(insert, 3, channel.normalizedId);
        bindPlain(insert, 4, channel.name);
        bindPlain(insert, 5, channel.streamUrl);
        bindPlain(insert, 6, channel.groupTitle);
        bindPlain(insert, 7, channel.logoUrl);
        if (channel.sortOrder)
            sqlite3_bind_int(insert, 8, *channel.sortOrder);
        else
            sqlite3_bind_null(insert, 8);
        // Bindings survive sqlite3_reset, so NULL has to be bound explicitly. Otherwise channel 1,
        // which has no catch-up data, would be stored with the text bound for channel 0.
        if (channel.catchupJson.empty())
            sqlite3_bind_null(insert, 9);
        else
            bindPlain(insert, 9, channel.catchupJson);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    run(db, "COMMIT");
}

std::string columnString(sqlite3_stmt *row, int column)
{
    // The pointer belongs to SQLite and is valid only until the next step or conversion, so the
    // text is copied at once. Asking for the text before the byte count ensures that the count is
    // that of the UTF-8 form. NULL becomes an empty string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(row, column))) : std::string();
}

std::vector<PlainChannel> loadPlain(sqlite3 *db)
{
    sqlite3_stmt *query = nullptr;
    // The primary key index cannot deliver this order, so SQLite has to sort the rows before it
    // returns the first; that sort is part of the measured load.
    sqlite3_prepare_v2(db,
                       "SELECT channel_id, original_id, normalized_id, name, stream_url, group_title, logo_url, "
                       "sort_order, catchup_json FROM cached_channels WHERE source_profile_id = 'p' "
                       "ORDER BY group_title COLLATE NOCASE, sort_order, name COLLATE NOCASE",
                       -1, &query, nullptr);
    std::vector<PlainChannel> list;
    while (sqlite3_step(query) == SQLITE_ROW) {
        // The reference is valid until the next emplace_back, which may move the records, so it is
        // not kept beyond this pass.
        PlainChannel &channel = list.emplace_back();
        channel.id = columnString(query, 0);
        channel.originalId = columnString(query, 1);
        channel.normalizedId = columnString(query, 2);
        channel.name = columnString(query, 3);
        channel.streamUrl = columnString(query, 4);
        channel.groupTitle = columnString(query, 5);
        channel.logoUrl = columnString(query, 6);
        // sqlite3_column_int returns 0 for NULL, which would pass for a real first position, so
        // the column's type is checked first.
        if (sqlite3_column_type(query, 7) == SQLITE_INTEGER)
            channel.sortOrder = sqlite3_column_int(query, 7);
        channel.catchupJson = columnString(query, 8);
    }
    sqlite3_finalize(query);
    return list;
}

void BM_SaveChannelsPlainSqliteLimit(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *db = openPlain(dir);
    // The records are converted once and reused, so the loop times the delete, the inserts and the
    // commit.
    const std::vector<PlainChannel> list = plainChannels();
    for (auto _ : state)
        savePlain(db, list);
    sqlite3_close(db);
}

void BM_LoadChannelsPlainSqliteLimit(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *db = openPlain(dir);
    savePlain(db, plainChannels());
    // Counting starts after the single save, so its page faults are not charged to the loads.
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        const std::vector<PlainChannel> loaded = loadPlain(db);
        if (loaded.size() != size_t(catalogueSize))
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(loaded.data());
    }
    state.counters["faults_per_load"] = double(minorFaults() - faultsBefore) / double(state.iterations());
    sqlite3_close(db);
}

// A whole live catalogue of range(0) channels replaced and read back through the store's worker, and
// the same rows written and read with the SQLite C API directly, in the same run and on the same
// disk. The time shown is the store's save and load; plain_ms is plain SQLite's, ratio the store's
// time over it.
void BM_CatalogueSaveLoad(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    // No credential store is handed over and no profile is saved, unlike in the first start
    // benchmark below.
    auto store = block(LocalMetadataStore::openWorker(dir.filePath(QStringLiteral("bench.sqlite"))));
    sqlite3 *db = openPlain(dir);
    const QList<Channel> list = channels(count);
    // The records are made from the same list the store receives, so both sides write equal rows.
    const std::vector<PlainChannel> plain = plainChannels(list);
    using Clock = std::chrono::steady_clock;
    double storeSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        // Three readings split the iteration: start to stored is the store's share, stored to end
        // is plain SQLite's. The counts are compared after the last reading and cost neither side
        // time.
        const Clock::time_point start = Clock::now();
        blockVoid(store->saveCachedChannels(QStringLiteral("p"), list));
        const QList<Channel> loaded = block(store->loadCachedChannels(QStringLiteral("p")));
        const Clock::time_point stored = Clock::now();
        savePlain(db, plain);
        const std::vector<PlainChannel> loadedPlain = loadPlain(db);
        const Clock::time_point end = Clock::now();
        if (loaded.size() != count || loadedPlain.size() != size_t(count))
            state.SkipWithError("wrong count");
        const double storeTime = std::chrono::duration<double>(stored - start).count();
        storeSeconds += storeTime;
        plainSeconds += std::chrono::duration<double>(end - stored).count();
        state.SetIterationTime(storeTime);
    }
    state.counters["plain_ms"] = plainSeconds * 1000.0 / double(state.iterations());
    // This divides the totals and does not average the ratios of single iterations: 3 s for the
    // store over 2 s for plain SQLite gives 1.5.
    state.counters["ratio"] = storeSeconds / plainSeconds;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    sqlite3_close(db);
    blockVoid(store->close());
}

// A first start: from the downloaded and parsed catalogue of range(0) channels (a playlist with
// credentials in its addresses) to the channel list the shell waits for: saved, then loaded.
void BM_FirstStartCatalogueReady(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    auto secrets = std::make_shared<kestro::testing::FakeCredentialStore>();
    auto store = block(LocalMetadataStore::openWorker(dir.filePath(QStringLiteral("bench.sqlite")), secrets));
    SourceProfile profile;
    profile.id = QStringLiteral("p");
    profile.name = QStringLiteral("Bench");
    profile.playlistUrl = QStringLiteral("http://prov.example:8080");
    profile.username = QStringLiteral("user");
    profile.password = QStringLiteral("pass");
    // The profile is in place before the timed loop, so the saves below run with its credentials
    // known.
    blockVoid(store->saveProfile(profile));
    const QList<Channel> parsed = channels(count);
    for (auto _ : state) {
        blockVoid(store->saveCachedChannels(QStringLiteral("p"), parsed));
        const QList<Channel> shown = block(store->loadCachedChannels(QStringLiteral("p")));
        if (shown.size() != count)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(shown);
    }
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    blockVoid(store->close());
}

} // namespace

// Waiting in an event loop uses little processor time on the calling thread, so the elapsed time
// is what gets reported. The iteration count is fixed at 5 rather than chosen by the library.
BENCHMARK(BM_FirstStartCatalogueReady)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->Arg(200'000);
// Manual time takes the value passed to SetIterationTime, which keeps the plain SQLite half of
// each iteration out of the reported time.
BENCHMARK(BM_CatalogueSaveLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime()->Arg(50'000)->Arg(100'000)->Arg(200'000);
// The plain benchmarks take no argument and always use catalogueSize. Processor time is measured
// for the whole process, not just the main thread.
BENCHMARK(BM_SaveChannelsPlainSqliteLimit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_LoadChannelsPlainSqliteLimit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
// Each benchmark from here on runs twice, with 0 for no profile and 1 for a profile with
// credentials, so the difference shows what handling the credentials costs.
BENCHMARK(BM_SaveCachedChannels)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime()->Arg(0)->Arg(1);
BENCHMARK(BM_LoadCachedChannels)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime()->Arg(0)->Arg(1);
BENCHMARK(BM_SaveCachedMedia)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime()->Arg(0)->Arg(1);
BENCHMARK(BM_LoadCachedMedia)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime()->Arg(0)->Arg(1);
