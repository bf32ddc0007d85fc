#include "testing/backlog_full_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kestro::testing {

BacklogFullListener::BacklogFullListener()
{
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(_listener, 0) != 0)
        throw std::runtime_error("BacklogFullListener: cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &length);
    _port = ntohs(address.sin_port);
    // With a backlog of 0 the queue holds one connection; the fillers take it (and a spare attempt).
    for (int &filler : _fillers) {
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    // Full once the first filler's handshake is done: it holds the queue's one place.
    pollfd first{_fillers[0], POLLOUT, 0};
    ::poll(&first, 1, 20000);
}

BacklogFullListener::~BacklogFullListener()
{
    for (int filler : _fillers) {
        if (filler >= 0)
            ::close(filler);
    }
    if (_listener >= 0)
        ::close(_listener);
}

} // namespace kestro::testing
