/*
 * Sends close and restart requests over the window channel. Overlapping close calls are joined
 * through _closing, while restart turns repeated calls away with a shared flag.
 */
#include "core/device/app_restart.h"

#include "ports/native_channel.h"

namespace kestro {

AppRestart::AppRestart(std::shared_ptr<NativeChannel> windowChannel) : _channel(std::move(windowChannel)) {}

QCoro::Task<void> AppRestart::close()
{
    auto channel = _channel;
    if (!channel)
        throw NativeNotImplementedError(QStringLiteral("close"));
    std::function<QCoro::Task<void>()> request = [channel]() -> QCoro::Task<void> {
        co_await channel->invoke(QStringLiteral("close"), QCborValue());
    };
    QCoro::Task<void> joined = _closing.run(QStringLiteral("close"), std::move(request));
    co_await std::move(joined);
}

QCoro::Task<void> AppRestart::restart()
{
    // Copied into the coroutine, so the flag can still be cleared after the reply when this object
    // is gone.
    auto pending = _restartPending;
    if (*pending)
        co_return;
    auto channel = _channel;
    if (!channel)
        throw NativeNotImplementedError(QStringLiteral("restart"));
    *pending = true;
    try {
        co_await channel->invoke(QStringLiteral("restart"), QCborValue());
    } catch (...) {
        *pending = false;
        throw;
    }
}

} // namespace kestro
