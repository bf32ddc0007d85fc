#include "testing/loopback_server.h"
#include "testing/test_certificate.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kestro::testing {

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray RecordedRequest::queryValue(const QByteArray &name) const
{
    for (const QByteArray &pair : rawQuery.split('&')) {
        const int eq = pair.indexOf('=');
        const QByteArray key = QByteArray::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        if (key == name)
            return eq < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(eq + 1));
    }
    return {};
}

ScriptedResponse ScriptedResponse::json(const QByteArray &body, int status)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.contentType = "application/json";
    return r;
}

ScriptedResponse ScriptedResponse::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

namespace {

// A body made as it goes leaves no faster than a gigabit link would carry it. Written as fast as this
// thread can make it, it would come faster than the client's HTTP thread takes it in on a busy
// machine, and that thread reads a body for as long as its socket holds more: it would never get back
// to its events, not even to the read-buffer limit the client sets on a reply just after starting it,
// which reaches that thread as an event. Nothing would then reach the reply (no piece, no budget, no
// end) while the thread's buffer grows. A network peer cannot outrun its reader this way; only a
// server on the same machine can.
constexpr qint64 kLinkBytesPerSecond = qint64(128) << 20;

std::chrono::nanoseconds linkTime(size_t bytes)
{
    return std::chrono::nanoseconds(qint64(bytes) * 1'000'000'000 / kLinkBytesPerSecond);
}

} // namespace

struct LoopbackServer::Impl {
    explicit Impl(std::unique_ptr<httplib::Server> made) : owned(std::move(made)), server(*owned) {}
    std::unique_ptr<httplib::Server> owned;
    httplib::Server &server;
    bool tls = false;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::pair<QByteArray, QByteArray>, RouteHandler> routes;
    QList<std::tuple<QByteArray, QByteArray, RouteHandler>> prefixRoutes;
    QList<RecordedRequest> log;
    bool stopped = false;
    // Set as the server stops: bodies that are made as they go end.
    std::atomic<bool> stopping{false};
    // Bodies made as they go that are still going out (ended once the server has let go of them).
    std::shared_ptr<std::atomic<int>> generating = std::make_shared<std::atomic<int>>(0);

    RouteHandler find(const QByteArray &method, const QByteArray &path)
    {
        std::lock_guard lock(mutex);
        auto it = routes.find({method, path});
        if (it != routes.end())
            return it->second;
        for (const auto &[m, prefix, handler] : prefixRoutes) {
            if (m == method && path.startsWith(prefix))
                return handler;
        }
        return {};
    }

    RecordedRequest record(const httplib::Request &req)
    {
        RecordedRequest rec;
        rec.method = QByteArray::fromStdString(req.method);
        rec.target = QByteArray::fromStdString(req.target);
        const int q = rec.target.indexOf('?');
        rec.path = q < 0 ? rec.target : rec.target.left(q);
        rec.rawQuery = q < 0 ? QByteArray() : rec.target.mid(q + 1);
        for (const auto &[k, v] : req.headers) {
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
                continue;
            rec.headers.append({QByteArray::fromStdString(k), QByteArray::fromStdString(v)});
        }
        rec.body = QByteArray::fromStdString(req.body);
        {
            std::lock_guard lock(mutex);
            log.append(rec);
        }
        return rec;
    }

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        const RecordedRequest rec = record(req);
        // Bodies go out as scripted. The library would otherwise compress text and JSON for a client
        // that accepts it (ours does): a body made as it goes then comes in bursts whenever the
        // compressor lets go, an announced length becomes a chunked body, and a big body is paced by
        // the compressor. The request is the server's own object, which it hands on as constant.
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        RouteHandler handler = find(rec.method, rec.path);
        ScriptedResponse out;
        if (handler)
            out = handler(rec);
        else
            out = ScriptedResponse::text("not found", 404);

        if (out.delay.count() > 0)
            std::this_thread::sleep_for(out.delay);
        res.status = out.status;
        for (const auto &h : out.headers)
            res.set_header(h.first.toStdString(), h.second.toStdString());
        const std::string type = out.contentType.toStdString();
        if (out.dropAfterHead) {
            // Announce a body, then close the connection before any of it is written.
            res.set_content_provider(
                out.body.isEmpty() ? 1024 : static_cast<size_t>(out.body.size()), type,
                [](size_t, size_t, httplib::DataSink &) { return false; });
        } else if (out.cutAfter >= 0 && out.chunks.isEmpty()) {
            // Announce the whole body, send its beginning, then break the connection off.
            auto body = std::make_shared<QByteArray>(out.body);
            const auto cut = static_cast<size_t>(out.cutAfter);
            res.set_content_provider(static_cast<size_t>(body->size()), type,
                                     [body, cut](size_t offset, size_t length, httplib::DataSink &sink) {
                                         if (offset >= cut)
                                             return false;
                                         const size_t n = std::min(length, cut - offset);
                                         return sink.write(body->constData() + offset, n);
                                     });
        } else if (out.untilClose) {
            // Neither a length nor chunks: the body ends where the connection does.
            auto body = std::make_shared<QByteArray>(out.body);
            res.set_header("Connection", "close");
            res.set_content_provider(type, [body](size_t, httplib::DataSink &sink) {
                sink.write(body->constData(), static_cast<size_t>(body->size()));
                return false; // the connection closes after the body
            });
        } else if (out.generate) {
            auto generate = out.generate;
            auto delay = out.chunkDelay;
            // `room`: what the announced length still allows (SIZE_MAX when chunked).
            auto next = [this, generate, delay](size_t sent, size_t room, httplib::DataSink &sink) {
                if (stopping)
                    return false;
                if (delay.count() > 0)
                    std::this_thread::sleep_for(delay);
                const QByteArray piece = generate(qint64(sent));
                if (piece.isEmpty()) {
                    sink.done();
                    return true;
                }
                const size_t length = std::min(room, static_cast<size_t>(piece.size()));
                if (!sink.write(piece.constData(), length))
                    return false;
                if (delay.count() == 0)
                    std::this_thread::sleep_for(linkTime(length));
                return true;
            };
            ++*generating;
            const auto ended = [generating = generating](bool) { --*generating; };
            if (out.generatedLength >= 0) {
                res.set_content_provider(static_cast<size_t>(out.generatedLength), type,
                                         [next](size_t offset, size_t room, httplib::DataSink &sink) {
                                             return next(offset, room, sink);
                                         },
                                         ended);
            } else {
                res.set_chunked_content_provider(
                    type, [next](size_t offset, httplib::DataSink &sink) { return next(offset, SIZE_MAX, sink); },
                    ended);
            }
        } else if (!out.bodyFile.isEmpty()) {
            // Large bodies (benchmark guides) are read from disk piece by piece.
            auto file = std::make_shared<QFile>(out.bodyFile);
            if (!file->open(QIODevice::ReadOnly)) {
                res.status = 500;
                res.set_content("cannot open body file", "text/plain");
                return;
            }
            res.set_content_provider(static_cast<size_t>(file->size()), type,
                                     [file](size_t offset, size_t length, httplib::DataSink &sink) {
                                         if (!file->seek(static_cast<qint64>(offset)))
                                             return false;
                                         const QByteArray piece = file->read(
                                             static_cast<qint64>(std::min<size_t>(length, 256 * 1024)));
                                         return !piece.isEmpty()
                                             && sink.write(piece.constData(), static_cast<size_t>(piece.size()));
                                     });
        } else if (!out.chunks.isEmpty() && (out.cutAfter >= 0 || !out.chunkExtension.isEmpty())) {
            // A cut chunked body is framed here, so that the connection can close inside a chunk: the
            // chunk that holds byte `cutAfter` is announced whole and sent only up to that byte. A cut
            // at the end of the chunks leaves out only the last, zero-size chunk. Chunk extensions
            // and trailers are written here too.
            auto chunks = std::make_shared<QList<QByteArray>>(out.chunks);
            auto delay = out.chunkDelay;
            const qsizetype cut = out.cutAfter;
            const QByteArray extension = out.chunkExtension;
            res.set_header("Transfer-Encoding", "chunked");
            res.set_content_provider(type, [chunks, delay, cut, extension](size_t, httplib::DataSink &sink) {
                qsizetype sent = 0;
                for (const QByteArray &chunk : *chunks) {
                    if (delay.count() > 0)
                        std::this_thread::sleep_for(delay);
                    const qsizetype n = cut < 0 ? chunk.size() : std::clamp<qsizetype>(cut - sent, 0, chunk.size());
                    QByteArray frame = QByteArray::number(chunk.size(), 16) + extension + "\r\n" + chunk.first(n);
                    if (n == chunk.size())
                        frame += "\r\n";
                    if (!sink.write(frame.constData(), static_cast<size_t>(frame.size())) || n < chunk.size())
                        return false;
                    sent += n;
                }
                if (cut < 0) {
                    const QByteArray end = "0" + extension + "\r\nX-Checksum: none\r\n\r\n";
                    sink.write(end.constData(), static_cast<size_t>(end.size()));
                }
                return false; // the connection closes (after the last chunk only for a whole body)
            });
        } else if (!out.chunks.isEmpty()) {
            auto chunks = std::make_shared<QList<QByteArray>>(out.chunks);
            auto delay = out.chunkDelay;
            res.set_chunked_content_provider(type, [chunks, delay](size_t, httplib::DataSink &sink) {
                for (const QByteArray &chunk : *chunks) {
                    if (delay.count() > 0)
                        std::this_thread::sleep_for(delay);
                    if (!sink.write(chunk.constData(), static_cast<size_t>(chunk.size())))
                        return false;
                }
                sink.done();
                return true;
            });
        } else {
            res.set_content(out.body.toStdString(), type);
        }
    }
};

LoopbackServer::LoopbackServer() : _impl(std::make_unique<Impl>(std::make_unique<httplib::Server>()))
{
    start();
}

LoopbackServer::LoopbackServer(const TestCertificate &certificate)
    : _impl(std::make_unique<Impl>(std::make_unique<httplib::SSLServer>(certificate.x509(), certificate.key())))
{
    _impl->tls = true;
    start();
}

void LoopbackServer::start()
{
    _impl->server.set_keep_alive_max_count(100);
    // Head and body go out in separate writes: without this each answer waits for a delayed ACK (~40 ms).
    _impl->server.set_tcp_nodelay(true);
    auto h = [this](const httplib::Request &req, httplib::Response &res) { _impl->handle(req, res); };
    for (const char *pattern : {R"(/.*)", R"(.*)"}) {
        _impl->server.Get(pattern, h);
        _impl->server.Post(pattern, h);
        _impl->server.Put(pattern, h);
        _impl->server.Delete(pattern, h);
        _impl->server.Patch(pattern, h);
        _impl->server.Options(pattern, h);
    }
    _impl->port = _impl->server.bind_to_any_port("127.0.0.1");
    if (_impl->port <= 0)
        throw std::runtime_error("cannot bind the loopback server");
    // The socket is bound and listening already: early connections wait in the backlog.
    _impl->thread = std::thread([this] { _impl->server.listen_after_bind(); });
    // stop() before the accept loop has started is lost and the destructor would wait forever:
    // return only once the loop runs.
    QElapsedTimer started;
    started.start();
    while (!_impl->server.is_running() && started.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int LoopbackServer::generatedBodiesGoingOut() const
{
    return _impl->generating->load();
}

LoopbackServer::~LoopbackServer()
{
    _impl->stopping = true;
    // The constructor returned only once the accept loop ran, so stop() is never lost here; after an
    // explicit stop() the loop is over and this returns at once.
    _impl->server.stop();
    if (_impl->thread.joinable())
        _impl->thread.join();
}

int LoopbackServer::port() const { return _impl->port; }

QString LoopbackServer::baseUrl() const
{
    return (_impl->tls ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(_impl->port);
}

QString LoopbackServer::url(const QString &pathAndQuery) const { return baseUrl() + pathAndQuery; }

void LoopbackServer::route(const QByteArray &method, const QByteArray &path, RouteHandler handler)
{
    std::lock_guard lock(_impl->mutex);
    _impl->routes[{method, path}] = std::move(handler);
}

void LoopbackServer::route(const QByteArray &method, const QByteArray &path, ScriptedResponse fixed)
{
    route(method, path, [fixed](const RecordedRequest &) { return fixed; });
}

void LoopbackServer::routePrefix(const QByteArray &method, const QByteArray &prefix, RouteHandler handler)
{
    std::lock_guard lock(_impl->mutex);
    _impl->prefixRoutes.append({method, prefix, std::move(handler)});
}

void LoopbackServer::mount(const QByteArray &prefix, const QString &folder)
{
    _impl->server.set_mount_point(prefix.toStdString(), folder.toStdString());
    // Requests for mounted files are logged like routed ones.
    _impl->server.set_file_request_handler(
        [impl = _impl.get()](const httplib::Request &req, httplib::Response &) { impl->record(req); });
}

void LoopbackServer::clearRoutes()
{
    std::lock_guard lock(_impl->mutex);
    _impl->routes.clear();
    _impl->prefixRoutes.clear();
}

QList<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->log;
}

QList<RecordedRequest> LoopbackServer::requestsTo(const QByteArray &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : requests()) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

int LoopbackServer::requestCount() const
{
    std::lock_guard lock(_impl->mutex);
    return static_cast<int>(_impl->log.size());
}

void LoopbackServer::clearRequests()
{
    std::lock_guard lock(_impl->mutex);
    _impl->log.clear();
}

bool LoopbackServer::waitForRequests(int n, std::chrono::milliseconds timeout) const
{
    QElapsedTimer timer;
    timer.start();
    while (requestCount() < n) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void LoopbackServer::stop()
{
    _impl->stopping = true;
    _impl->server.stop();
    if (_impl->thread.joinable())
        _impl->thread.join();
}

int refusedPort()
{
    // Bind a socket to get a free port, then close it: nothing listens there afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

} // namespace kestro::testing
