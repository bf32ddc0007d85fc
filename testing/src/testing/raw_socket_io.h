#pragma once

#include <QByteArray>

namespace kestro::testing {

// Reads from a connected socket until the end of a request's head; false when the connection ended first.
bool readRequestHead(int fd);
// Writes all of `bytes` unless the connection fails.
void sendAll(int fd, const QByteArray &bytes);
// A listening socket on 127.0.0.1 with a free port, which `port` receives.
int listenOnLoopback(int &port, int backlog = 4);

} // namespace kestro::testing
