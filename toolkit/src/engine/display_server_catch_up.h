#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace kestro {

// Runs `then` once the display server has handled every request the program has sent it so far,
// without blocking on it: on X a request is sent and its answer looked for every few milliseconds,
// so that a frame or window sent off meanwhile is in before the program does what would otherwise
// wait on the server. After `limit` it runs anyway. Elsewhere it runs in a turn of its own. Nothing
// runs once `context` is gone.
void whenDisplayServerCaughtUp(QObject *context, std::function<void()> then,
                               std::chrono::milliseconds limit = std::chrono::milliseconds(250),
                               std::chrono::milliseconds pollInterval = std::chrono::milliseconds(2));

} // namespace kestro
