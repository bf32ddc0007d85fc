#pragma once

#include "core/async/in_flight_requests.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace kestro {

class NativeChannel;

// Asks the host to close or restart the application through its window channel. One instance serves
// the whole application (it holds the restart-pending flag); the channel may be null (no host), in
// which case both calls fail with NativeNotImplementedError.
class AppRestart {
public:
    explicit AppRestart(std::shared_ptr<NativeChannel> windowChannel);

    // Completes when the host has replied; an error reply propagates. A call while one is on its way
    // joins it (one request to the host).
    QCoro::Task<void> close();
    // A second call while one is on its way, or after the host accepted, returns at once. An error
    // reply ("restart_failed") clears the flag and propagates, so the user can try again.
    QCoro::Task<void> restart();

    bool restartPending() const { return *_restartPending; }

private:
    std::shared_ptr<NativeChannel> _channel;
    // Shared with a call in flight, which may outlive this object.
    std::shared_ptr<bool> _restartPending = std::make_shared<bool>(false);
    InFlightRequests<void> _closing;
};

} // namespace kestro
