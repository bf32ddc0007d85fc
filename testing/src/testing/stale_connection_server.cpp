/*
 * Runs a small HTTP server on one thread that takes connections strictly one after another. The
 * constructor builds both complete responses and opens the listener before it starts the thread,
 * and the destructor shuts the sockets down to wake that thread, then joins it.
 */
#include "testing/stale_connection_server.h"
#include "testing/raw_socket_io.h"

#include <sys/socket.h>
#include <unistd.h>

namespace kestro::testing {

namespace {

// moreHead is empty or whole header lines, each with its own CRLF, because Content-Length follows
// directly.
QByteArray answer(const QByteArray &jsonBody, const QByteArray &moreHead)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + moreHead
        + "Content-Length: " + QByteArray::number(jsonBody.size()) + "\r\n\r\n" + jsonBody;
}

} // namespace

StaleConnectionServer::StaleConnectionServer(QByteArray jsonBody)
    : _kept(answer(jsonBody, {})), _closing(answer(jsonBody, "Connection: close\r\n"))
{
    _listener = listenOnLoopback(_port);
    _thread = std::thread([this] { serve(); });
}

StaleConnectionServer::~StaleConnectionServer()
{
    _stopping = true;
    ::shutdown(_listener, SHUT_RDWR);
    if (const int connection = _current; connection >= 0)
        ::shutdown(connection, SHUT_RDWR); // a kept connection must not keep the thread reading
    _thread.join();
    ::close(_listener);
}

QString StaleConnectionServer::url(const char *path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(QLatin1String(path));
}

void StaleConnectionServer::serve()
{
    while (!_stopping) {
        const int fd = ::accept(_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        _current = fd;
        if (++_connections == 1) {
            if (readRequestHead(fd)) {
                sendAll(fd, _kept);
                // While this waits, no other connection is accepted.
                readRequestHead(fd); // the next request, never answered
            }
        } else if (readRequestHead(fd)) {
            sendAll(fd, _closing);
        }
        // Cleared before the close, since the system may give the same number to another
        // descriptor afterwards.
        _current = -1;
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

} // namespace kestro::testing
