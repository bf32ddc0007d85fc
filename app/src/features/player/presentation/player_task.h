#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace kestro {

// Runs a playback action started from a key or a button without waiting for it, through detach. A
// failure stops there (what the engine reports shows in the view state; the log has it too) and never
// escapes the event handler; onFailure, when given, hears of it.
void runPlayerTask(QCoro::Task<void> task, std::function<void()> onFailure = {});

} // namespace kestro
