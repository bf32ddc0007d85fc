#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kestro::testing {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;   // path only, still percent-encoded as sent
    QByteArray target; // path and query exactly as sent
    QByteArray rawQuery;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
    QByteArray queryValue(const QByteArray &name) const; // percent-decoded ("+" stays "+")
};

// What the server answers. Bodies may be sent at once, in chunks (chunked transfer) or cut off.
struct ScriptedResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0};          // wait before the head is sent
    QList<QByteArray> chunks;                    // when set, sent chunked instead of body
    std::chrono::milliseconds chunkDelay{0};     // wait between chunks
    bool dropAfterHead = false;                  // send the head, then close without a body
    qsizetype cutAfter = -1;                     // when >= 0: announce the whole body, send this many bytes, close;
                                                 // with chunks: send this many bytes of them, then close
                                                 // (inside the chunk that holds the next byte; at their
                                                 // end, only the last, zero-size chunk is missing)
    QByteArray chunkExtension;                   // with chunks: after each chunk's size (";name=value"); a
                                                 // whole body then ends with a trailer field, and closes
    bool untilClose = false;                     // send the body with neither length nor chunks, then close
    QString bodyFile;                            // when set, the body is this file, streamed from disk
    // When set, the body is made as it is sent: each call gets the number of bytes sent so far and
    // gives the next piece (an empty one ends the body). Sent chunked, or with `generatedLength` as its
    // announced length when that is >= 0. An endless body ends when the client goes or the server stops.
    // Without a chunkDelay the pieces leave at the pace of a fast network link (128 MiB/s), never
    // faster than a reader could take them.
    std::function<QByteArray(qint64 sent)> generate;
    qint64 generatedLength = -1;

    static ScriptedResponse json(const QByteArray &body, int status = 200);
    static ScriptedResponse text(const QByteArray &body, int status = 200,
                                 const QByteArray &contentType = "text/plain");
};

using RouteHandler = std::function<ScriptedResponse(const RecordedRequest &)>;

// An HTTP server on 127.0.0.1 with a free port, running on its own thread for the lifetime of the
// object. Routes are matched by method and exact path; unmatched requests answer 404.
class TestCertificate;

class LoopbackServer {
public:
    LoopbackServer();
    // Speaks HTTPS with the certificate: baseUrl() is then "https://127.0.0.1:<port>".
    explicit LoopbackServer(const TestCertificate &certificate);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString url(const QString &pathAndQuery) const;

    void route(const QByteArray &method, const QByteArray &path, RouteHandler handler);
    void route(const QByteArray &method, const QByteArray &path, ScriptedResponse fixed);
    // Any path starting with prefix (checked after exact routes).
    void routePrefix(const QByteArray &method, const QByteArray &prefix, RouteHandler handler);
    // Serves files of a folder under a prefix, with Range support (media seeking).
    void mount(const QByteArray &prefix, const QString &folder);
    void clearRoutes();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;
    int requestCount() const;
    void clearRequests();
    // Blocks (processing Qt events) until at least n requests arrived or the timeout passed.
    bool waitForRequests(int n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

    // Bodies made as they go (`generate`) that the server is still sending: 0 once each has ended,
    // whole or because its client went.
    int generatedBodiesGoingOut() const;

    // Stops accepting connections; port() stays reserved until destruction. Used to simulate a dead server.
    void stop();

private:
    void start();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// A port on 127.0.0.1 that nothing listens on (connection refused).
int refusedPort();

} // namespace kestro::testing
