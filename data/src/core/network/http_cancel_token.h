#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

// Cancels the requests it is given to. Copies share one state; cancelling is final.
class HttpCancelToken {
public:
    HttpCancelToken();

    void cancel();
    bool isCancelled() const;

    // Runs listener at cancellation (at once when already cancelled). The returned id unregisters it.
    int onCancel(std::function<void()> listener);
    void removeListener(int id);

private:
    struct State {
        bool cancelled = false;
        int nextId = 1;
        std::vector<std::pair<int, std::function<void()>>> listeners;
    };
    std::shared_ptr<State> _state;
};

} // namespace kestro
