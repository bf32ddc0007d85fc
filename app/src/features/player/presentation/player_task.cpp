#include "features/player/presentation/player_task.h"

namespace kestro {

namespace {

QCoro::Task<void> awaitQuietly(QCoro::Task<void> task, std::function<void()> onFailure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (onFailure)
            onFailure();
    }
}

} // namespace

void runPlayerTask(QCoro::Task<void> task, std::function<void()> onFailure)
{
    auto running = awaitQuietly(std::move(task), std::move(onFailure));
    (void)running;
}

} // namespace kestro
