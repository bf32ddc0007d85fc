#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace kestro {

// Something that happens once (a value read, a buffer made, a showing allowed) and what waits for it.
class CompletionLatch {
public:
    explicit CompletionLatch(bool done = false) : _done(done) {}

    bool done() const { return _done; }
    // Runs `callback` once it has happened, at once when it already has.
    void whenDone(std::function<void()> callback)
    {
        if (!callback)
            return;
        if (_done)
            callback();
        else
            _callbacks.push_back(std::move(callback));
    }
    // It has happened: what waited runs, in the order it came. Later calls do nothing.
    void finish()
    {
        if (std::exchange(_done, true))
            return;
        for (auto &callback : std::exchange(_callbacks, {}))
            callback();
    }

private:
    bool _done;
    std::vector<std::function<void()>> _callbacks;
};

} // namespace kestro
