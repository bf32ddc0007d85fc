#pragma once

#include "core/async/shared_task.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kestro {

// Joins identical requests that run at the same time: while a request for a key is pending, another
// call with that key awaits the same result (or failure) instead of starting a second one. Nothing
// is kept after completion. Used on one thread only.
template <typename T>
class InFlightRequests {
public:
    // Called with the part of the key before its first ":" each time a call joins a pending request.
    using OnReuse = std::function<void(const QString &kind)>;

    explicit InFlightRequests(OnReuse onReuse = {}) : _state(std::make_shared<State>()) { _state->onReuse = std::move(onReuse); }

    QCoro::Task<T> run(QString key, std::function<QCoro::Task<T>()> start)
    {
        const std::shared_ptr<State> state = _state;
        QFuture<T> shared;
        if (const auto pending = state->pending.constFind(key); pending != state->pending.constEnd()) {
            if (state->onReuse)
                state->onReuse(key.section(QLatin1Char(':'), 0, 0));
            shared = pending.value();
        } else {
            QCoro::Task<T> request = start();
            shared = shareTask(settle(state, key, std::move(request)));
            // A request that ended at once is not pending.
            if (!shared.isFinished())
                state->pending.insert(key, shared);
        }
        if constexpr (std::is_void_v<T>)
            co_await shared;
        else
            co_return co_await shared;
    }

    bool isPending(const QString &key) const { return _state->pending.contains(key); }

private:
    struct State {
        QHash<QString, QFuture<T>> pending;
        OnReuse onReuse;
    };

    // The key is free again before anyone hears of the outcome, so the next call after a failure
    // starts afresh.
    static QCoro::Task<T> settle(std::shared_ptr<State> state, QString key, QCoro::Task<T> request)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(request);
                state->pending.remove(key);
            } else {
                T result = co_await std::move(request);
                state->pending.remove(key);
                co_return result;
            }
        } catch (...) {
            state->pending.remove(key);
            throw;
        }
    }

    std::shared_ptr<State> _state;
};

} // namespace kestro
