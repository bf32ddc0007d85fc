/*
 * Serves one loopback connection from a thread of its own: it answers the first request, waits for
 * _release, then sends the second answer without having read a second request. The destructor sets
 * the same flag, and shuts the sockets down so that accept and reads return before it joins the
 * thread.
 */
#include "testing/early_answer_server.h"
#include "testing/raw_socket_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestro::testing {

namespace {

QByteArray head(const QByteArray &contentType, qsizetype length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(length)
        + "\r\n\r\n";
}

} // namespace

EarlyAnswerServer::EarlyAnswerServer(Answer first, Answer second, qsizetype cutBy)
    : _first(std::move(first)), _second(std::move(second)), _cutBy(cutBy)
{
    // Fills in _port, so it has to come before the thread and any url().
    _listener = listenOnLoopback(_port);
    _thread = std::thread([this] { serve(); });
}

EarlyAnswerServer::~EarlyAnswerServer()
{
    _release = true;
    ::shutdown(_listener, SHUT_RDWR);
    if (const int connection = _connection; connection >= 0)
        ::shutdown(connection, SHUT_RDWR); // a client that never asked must not keep the thread reading
    _thread.join();
    ::close(_listener);
}

QString EarlyAnswerServer::url(const char *path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_port).arg(QLatin1String(path));
}

void EarlyAnswerServer::serve()
{
    const int fd = ::accept(_listener, nullptr, nullptr);
    if (fd < 0)
        return;
    _connection = fd;
    if (readRequestHead(fd)) {
        sendAll(fd, head(_first.contentType, _first.body.size()) + _first.body);
        while (!_release)
            std::this_thread::yield();
        // The header still announces the whole length: a body of 100 bytes with _cutBy 10 sends 90
        // and then falls short.
        sendAll(fd, head(_second.contentType, _second.body.size()) + _second.body.left(_second.body.size() - _cutBy));
        _sent = true;
        // Holds the connection open until the client sends something more or closes.
        readRequestHead(fd);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace kestro::testing
