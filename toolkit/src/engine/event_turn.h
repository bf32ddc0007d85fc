#pragma once

#include <QObject>

#include <functional>

namespace kestro {

// Runs `work` in a turn of the event loop of its own, once the events and timers already due have
// had theirs: a chain of queued calls runs pass after pass with timers (and a late heartbeat) left
// waiting until the chain ends, one long stall in effect. Nothing runs once `context` is gone.
void runInOwnTurn(QObject *context, std::function<void()> work);

} // namespace kestro
