/*
 * Listeners wait in registration order until the first cancel() sets the flag and runs them; later
 * ones run at once and are not stored.
 */
#include "core/network/http_cancel_token.h"

#include <algorithm>

namespace kestro {

HttpCancelToken::HttpCancelToken() : _state(std::make_shared<State>()) {}

void HttpCancelToken::cancel()
{
    if (_state->cancelled)
        return;
    // Set before the listeners run, so a nested cancel() returns early and a nested onCancel()
    // runs its listener directly.
    _state->cancelled = true;
    // A listener may unregister others while running: work on a copy, keep the state alive.
    auto state = _state;
    auto listeners = std::move(state->listeners);
    state->listeners.clear();
    for (auto &entry : listeners)
        entry.second();
}

bool HttpCancelToken::isCancelled() const { return _state->cancelled; }

int HttpCancelToken::onCancel(std::function<void()> listener)
{
    if (_state->cancelled) {
        listener();
        // Stored ids start at 1, so removing 0 matches nothing.
        return 0;
    }
    const int id = _state->nextId++;
    _state->listeners.emplace_back(id, std::move(listener));
    return id;
}

void HttpCancelToken::removeListener(int id)
{
    auto &list = _state->listeners;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const auto &e) { return e.first == id; }), list.end());
}

} // namespace kestro
