/*
 * Starts a playback task through detach and, when the task throws, calls an optional callback
 * before the failure goes on to detach.
 */
#include "features/player/presentation/player_task.h"

#include "core/async/detach.h"

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(playerTaskLog, "kestro.player.action")

QCoro::Task<void> tellingFailure(QCoro::Task<void> task, std::function<void()> onFailure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (onFailure)
            onFailure();
        // Rethrown so that detach still gets the failure.
        throw;
    }
}

} // namespace

void runPlayerTask(QCoro::Task<void> task, std::function<void()> onFailure)
{
    detach(tellingFailure(std::move(task), std::move(onFailure)), playerTaskLog, "a playback action");
}

} // namespace kestro
