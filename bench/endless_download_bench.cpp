// The memory an endless playlist download costs before its size budget (256 MiB) ends it, for a
// provider that frames the body in 1-byte, 64-byte or 128 KiB chunks. The body comes from a raw
// socket that writes its chunks pre-framed in large writes, so that even 1-byte chunks arrive at
// the pace of a fast link. Counters: peak_growth_MB, the growth of the process's peak resident size
// during the download; bound_MB, twice the budget plus 64 MiB; payload_MB, the body the server sent;
// ended_at_budget, 1 when the download failed with the budget's sentence. A framing too slow to reach
// the budget is cut off after KESTRO_BENCH_ENDLESS_SECONDS (default 240): its figures are then those
// of the payload_MB it got to (the server then falls silent and the download times out).
#include "core/network/http_client.h"
#include "features/playlists/data/m3u_playlist_reader.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "process_memory.h"
#include "testing/await.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

using namespace kestro;

namespace {

// Serves one endless chunked body per connection until the client goes or the server stops.
class EndlessChunkedServer {
public:
    EndlessChunkedServer(qsizetype chunkSize, std::chrono::seconds limit)
        : _chunkSize(chunkSize), _until(std::chrono::steady_clock::now() + limit)
    {
        const QByteArray payload = QByteArray("#EXTINF:-1 group-title=\"News\",Channel\nhttp://s/1.ts\n")
                                       .repeated(int(chunkSize / 50 + 1))
                                       .first(chunkSize);
        const QByteArray frame = QByteArray::number(chunkSize, 16) + "\r\n" + payload + "\r\n";
        _frameSize = frame.size();
        while (_block.size() < (1 << 20))
            _block += frame;
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(_listener, 4) != 0)
            throw std::runtime_error("listen");
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~EndlessChunkedServer()
    {
        _stopping = true;
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/endless.m3u").arg(_port); }
    qint64 payloadBytes() const { return _sent.load() / _frameSize * _chunkSize; }

private:
    void serve()
    {
        while (!_stopping) {
            const int connection = ::accept(_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, n);
            }
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nTransfer-Encoding: chunked\r\n\r\n";
            bool open = ::send(connection, head.constData(), size_t(head.size()), MSG_NOSIGNAL) > 0;
            while (open && !_stopping && std::chrono::steady_clock::now() < _until) {
                for (qsizetype at = 0; open && at < _block.size();) {
                    const ssize_t n = ::send(connection, _block.constData() + at, size_t(_block.size() - at), MSG_NOSIGNAL);
                    open = n > 0;
                    if (open) {
                        at += n;
                        _sent += n;
                    }
                }
            }
            // Past the time limit the server falls silent instead of closing, so that the download ends
            // by its receive time-out rather than as a body that ended.
            while (open && !_stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::close(connection);
        }
    }

    QByteArray _block;
    qsizetype _chunkSize;
    qsizetype _frameSize = 1;
    std::chrono::steady_clock::time_point _until;
    std::atomic<qint64> _sent{0};
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

void BM_EndlessPlaylistDownloadMemory(benchmark::State &state)
{
    const qsizetype chunkSize = qsizetype(state.range(0));
    PlaylistDownloadLimits limits;
    limits.receiveTimeout = std::chrono::seconds(10);
    const std::chrono::seconds limit(qEnvironmentVariableIntValue("KESTRO_BENCH_ENDLESS_SECONDS") > 0
                                         ? qEnvironmentVariableIntValue("KESTRO_BENCH_ENDLESS_SECONDS")
                                         : 240);
    double peakMb = 0;
    double payloadMb = 0;
    bool endedAtBudget = false;
    for (auto _ : state) {
        EndlessChunkedServer server(chunkSize, limit);
        HttpClient client{HttpClientConfig{}};
        const std::int64_t before = bench::statusKb("VmRSS");
        bench::resetPeakRss();
        try {
            kestro::testing::await(downloadPlaylist(client, server.url(), {}, limits), std::chrono::minutes(20));
        } catch (const PlaylistTooLargeError &) {
            endedAtBudget = true;
        } catch (...) {
        }
        peakMb = double(bench::statusKb("VmHWM") - before) / 1024.0;
        payloadMb = double(server.payloadBytes()) / double(1 << 20);
    }
    state.counters["peak_growth_MB"] = peakMb;
    state.counters["bound_MB"] = double(2 * limits.maxBytes + (qint64(64) << 20)) / double(1 << 20);
    state.counters["budget_MB"] = double(limits.maxBytes) / double(1 << 20);
    state.counters["payload_MB"] = payloadMb;
    state.counters["ended_at_budget"] = endedAtBudget ? 1 : 0;
}

} // namespace

BENCHMARK(BM_EndlessPlaylistDownloadMemory)
    ->ArgName("chunk_bytes")
    ->Arg(1)
    ->Arg(64)
    ->Arg(128 * 1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
