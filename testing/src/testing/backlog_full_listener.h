#pragma once

namespace kestro::testing {

// A port on 127.0.0.1 whose listener never accepts and whose accept queue is already full, so a new
// connection attempt hangs in its handshake: the way to see a connect time-out on loopback.
class BacklogFullListener {
public:
    BacklogFullListener();
    ~BacklogFullListener();
    BacklogFullListener(const BacklogFullListener &) = delete;
    BacklogFullListener &operator=(const BacklogFullListener &) = delete;

    int port() const { return _port; }

private:
    int _listener = -1;
    int _fillers[3] = {-1, -1, -1};
    int _port = 0;
};

} // namespace kestro::testing
