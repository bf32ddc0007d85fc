/*
 * Blocking helpers for tests that play a server by hand on a plain TCP socket.
 */
#include "testing/raw_socket_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestro::testing {

// Searches everything received so far, so a blank line split between two reads is still found.
// Body bytes that arrive with the head are dropped.
bool readRequestHead(int fd)
{
    QByteArray seen;
    char buffer[4096];
    while (!seen.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        seen.append(buffer, n);
    }
    return true;
}

// One send() may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a
// closed peer into an error instead of a SIGPIPE that would end the process.
void sendAll(int fd, const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

int listenOnLoopback(int &port, int backlog)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, backlog);
    // The port was left at 0, which lets the system choose; getsockname() tells which one it took.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace kestro::testing
