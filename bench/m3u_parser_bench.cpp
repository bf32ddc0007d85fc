// Parsing generated M3U playlists of 10,000 and 100,000 entries with realistic attributes,
// mixed live channels, movies and series.
#include "catalog_bodies.h"
#include "paired_ratio.h"
#include "core/text/text_block.h"
#include "features/playlists/data/m3u_parser.h"
#include "features/playlists/data/m3u_playlist_reader.h"
#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kestro;
using namespace kestro::bench;

namespace {

// Minor page faults of the process so far: fresh memory touched for the first time. On a virtual
// machine each one can cost more than parsing a whole entry, so the figure explains the times.
long minorFaults()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_M3uParseChannels(benchmark::State &state)
{
    const QString text = generatePlaylist(int(state.range(0)));
    const long faultsBefore = minorFaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(M3uParser().parse(text));
    state.counters["faults_per_entry"] =
        double(minorFaults() - faultsBefore) / double(state.iterations()) / double(state.range(0));
    state.counters["entries"] = double(state.range(0));
    // Heap held by the parsed list, per record: what it allocated, and the kept text blocks it took.
    const auto heap = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd; // small blocks and mapped large ones
    };
    const std::size_t before = heap();
    const qsizetype freeBlocksBefore = TextArena::freeKeptCount();
    const QList<Channel> held = M3uParser().parse(text);
    const double taken = double(freeBlocksBefore - TextArena::freeKeptCount()) * TextArena::blockUnits * 2;
    state.counters["heap_bytes_per_entry"] = (double(heap() - before) + taken) / double(held.size());
    state.counters["MiB"] = double(text.size()) * 2 / (1 << 20);
}
BENCHMARK(BM_M3uParseChannels)->Arg(10'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// A generated playlist of `entries` written to a file; false when it cannot be.
bool writePlaylistFile(const QString &path, int entries)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(generatePlaylist(entries).toUtf8()) >= 0;
}

// The playlist read from a file and parsed, as a local playlist is: the memory the process needs on
// top of what it held before (the file's bytes, then its text and the channels).
void BM_M3uReadFileAndParsePeakMemory(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.m3u"));
    if (!writePlaylistFile(path, int(state.range(0)))) {
        state.SkipWithError("cannot write the playlist");
        return;
    }
    std::int64_t growthKb = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const std::int64_t before = bench::statusKb("VmRSS");
        bench::resetPeakRss();
        const QList<Channel> channels = M3uParser().parse(readPlaylistFile(path));
        growthKb = std::max<std::int64_t>(growthKb, bench::statusKb("VmHWM") - before);
        benchmark::DoNotOptimize(channels.size());
    }
    state.counters["peak_growth_MiB"] = double(growthKb) / 1024.0;
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_M3uReadFileAndParsePeakMemory)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_M3uParseMovies(benchmark::State &state)
{
    const QString text = generatePlaylist(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(M3uParser().parseMedia(text, MediaItemType::movie));
}
BENCHMARK(BM_M3uParseMovies)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The limit: a plain C parser over the UTF-8 bytes of the same playlist, which finds each entry's
// tvg-id, tvg-name, tvg-logo, group-title, name and address and copies them into malloc'd strings.
struct PlainEntry {
    char *id, *name, *logo, *group, *title, *address;
};

char *plainCopy(const char *from, std::size_t length)
{
    char *out = static_cast<char *>(std::malloc(length + 1));
    std::memcpy(out, from, length);
    out[length] = 0;
    return out;
}

char *plainAttribute(const char *line, const char *end, const char *name)
{
    const std::size_t n = std::strlen(name);
    for (const char *p = line; p + n + 2 <= end; ++p) {
        if (p[n] == '=' && p[n + 1] == '"' && std::memcmp(p, name, n) == 0) {
            const char *value = p + n + 2;
            const char *close = static_cast<const char *>(std::memchr(value, '"', std::size_t(end - value)));
            if (close)
                return plainCopy(value, std::size_t(close - value));
        }
    }
    return nullptr;
}

std::size_t plainParse(const char *text, std::size_t size, PlainEntry **out)
{
    std::size_t count = 0, capacity = 0;
    PlainEntry *entries = nullptr;
    const char *info = nullptr, *infoEnd = nullptr;
    const char *end = text + size;
    for (const char *line = text; line < end;) {
        const char *eol = static_cast<const char *>(std::memchr(line, '\n', std::size_t(end - line)));
        if (!eol)
            eol = end;
        if (eol - line > 8 && std::memcmp(line, "#EXTINF:", 8) == 0) {
            info = line;
            infoEnd = eol;
        } else if (line < eol && *line != '#' && info) {
            if (count == capacity) {
                capacity = capacity ? capacity * 2 : 1024;
                entries = static_cast<PlainEntry *>(std::realloc(entries, capacity * sizeof(PlainEntry)));
            }
            PlainEntry &e = entries[count++];
            e.id = plainAttribute(info, infoEnd, "tvg-id");
            e.name = plainAttribute(info, infoEnd, "tvg-name");
            e.logo = plainAttribute(info, infoEnd, "tvg-logo");
            e.group = plainAttribute(info, infoEnd, "group-title");
            const char *comma = infoEnd;
            while (comma > info && *comma != ',')
                --comma;
            e.title = plainCopy(comma + 1, std::size_t(infoEnd - comma - 1));
            e.address = plainCopy(line, std::size_t(eol - line));
            info = nullptr;
        }
        line = eol + 1;
    }
    *out = entries;
    return count;
}

void BM_M3uParsePlainC(benchmark::State &state)
{
    const QByteArray bytes = generatePlaylist(int(state.range(0))).toUtf8();
    for (auto _ : state) {
        PlainEntry *entries = nullptr;
        const std::size_t n = plainParse(bytes.constData(), std::size_t(bytes.size()), &entries);
        benchmark::DoNotOptimize(entries);
        for (std::size_t i = 0; i < n; ++i) {
            for (char *field : {entries[i].id, entries[i].name, entries[i].logo, entries[i].group, entries[i].title,
                                entries[i].address})
                std::free(field);
        }
        std::free(entries);
    }
    state.counters["entries"] = double(state.range(0));
}
BENCHMARK(BM_M3uParsePlainC)->Arg(10'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// The limit of a whole local read: the same file read with fread into a malloc'd buffer and parsed by
// the plain C parser, its records freed again.
std::size_t plainReadAndParse(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    char *bytes = static_cast<char *>(std::malloc(std::size_t(size)));
    const std::size_t read = std::fread(bytes, 1, std::size_t(size), file);
    std::fclose(file);
    PlainEntry *entries = nullptr;
    const std::size_t n = plainParse(bytes, read, &entries);
    for (std::size_t i = 0; i < n; ++i) {
        for (char *field : {entries[i].id, entries[i].name, entries[i].logo, entries[i].group, entries[i].title,
                            entries[i].address})
            std::free(field);
    }
    std::free(entries);
    std::free(bytes);
    return n;
}

// A local playlist file read, decoded and parsed into channels (the channels then dropped), against
// the plain C program doing the same work on the same file in the same run (see PairedRatio).
void BM_M3uReadParseVsPlainC(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.m3u"));
    if (!writePlaylistFile(path, int(state.range(0)))) {
        state.SkipWithError("cannot write the playlist");
        return;
    }
    const QByteArray nativePath = QFile::encodeName(path);
    PairedRatio times;
    for (auto _ : state) {
        times.run(
            state,
            [&] {
                if (M3uParser().parse(readPlaylistFile(path)).size() != state.range(0))
                    state.SkipWithError("wrong count");
            },
            [&] {
                if (plainReadAndParse(nativePath.constData()) != std::size_t(state.range(0)))
                    state.SkipWithError("wrong plain count");
            });
    }
    times.report(state);
}
BENCHMARK(BM_M3uReadParseVsPlainC)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

// ---- Parse and save, and the whole load: download from a loopback server, parse, save. ----

#include "core/database/local_metadata_store.h"
#include "core/network/http_client.h"
#include "features/playlists/data/http_playlist_catalog_repository.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>

namespace {

// Runs the task to its end on this thread's event loop.
template <typename T>
T finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [](QCoro::Task<T> t, QEventLoop &l, std::optional<T> &r, std::exception_ptr &e, bool &d) -> QCoro::Task<> {
        try {
            r.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
        l.quit();
    }(std::move(task), loop, result, error, done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

QCoro::Task<bool> saved(std::shared_ptr<LocalMetadataStore> store, QList<Channel> channels)
{
    auto save = store->saveCachedChannels(QStringLiteral("p1"), std::move(channels));
    co_await std::move(save);
    co_return true;
}

QCoro::Task<bool> closed(std::shared_ptr<LocalMetadataStore> store)
{
    auto close = store->close();
    co_await std::move(close);
    co_return true;
}

// Answers every request with the same playlist, on this thread's event loop.
class PlaylistServer {
public:
    explicit PlaylistServer(const QString &playlist)
    {
        const QByteArray body = playlist.toUtf8();
        _response = "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(_response);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/list.m3u").arg(_server.serverPort()); }

private:
    QTcpServer _server;
    QByteArray _response;
};

std::shared_ptr<LocalMetadataStore> openStore(const QTemporaryDir &dir)
{
    return finish(LocalMetadataStore::openWorker(dir.filePath(QStringLiteral("metadata.db"))));
}

void BM_M3uParseAndSave(benchmark::State &state)
{
    const QString text = generatePlaylist(int(state.range(0)));
    QTemporaryDir dir;
    auto store = openStore(dir);
    for (auto _ : state)
        finish(saved(store, M3uParser().parse(text)));
    finish(closed(store));
}
BENCHMARK(BM_M3uParseAndSave)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_M3uLoadEndToEnd(benchmark::State &state)
{
    PlaylistServer server(generatePlaylist(int(state.range(0))));
    QTemporaryDir dir;
    auto store = openStore(dir);
    HttpClient client(HttpClientConfig{});
    HttpPlaylistCatalogRepository::Guides noGuides{
        [](QString, QString, HttpHeaders, GuideSyncScope) -> QCoro::Task<void> { co_return; },
        [](QString, CatchupWindows) -> QCoro::Task<QList<EpgProgram>> { co_return QList<EpgProgram>{}; }};
    HttpPlaylistCatalogRepository repository(client, noGuides);
    SourceProfile profile;
    profile.id = QStringLiteral("p1");
    profile.playlistUrl = server.url();
    for (auto _ : state) {
        QList<Channel> channels = finish(repository.loadChannels(profile));
        finish(saved(store, std::move(channels)));
    }
    finish(closed(store));
}
BENCHMARK(BM_M3uLoadEndToEnd)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
