#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace kestro::testing {

// A server that answers the first request on its first connection and keeps that connection open,
// then closes it at the next request without answering, as a server whose time for an idle
// connection ran out just as the request came. Every later connection gets one answer, which says
// that the connection closes after it. It counts the connections it took.
class StaleConnectionServer {
public:
    explicit StaleConnectionServer(QByteArray jsonBody);
    ~StaleConnectionServer();
    StaleConnectionServer(const StaleConnectionServer &) = delete;
    StaleConnectionServer &operator=(const StaleConnectionServer &) = delete;

    QString url(const char *path) const;
    int connections() const { return _connections; }

private:
    void serve();

    QByteArray _kept;
    QByteArray _closing;
    int _listener = -1;
    int _port = 0;
    std::atomic<int> _connections{0};
    std::atomic<int> _current{-1};
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

} // namespace kestro::testing
