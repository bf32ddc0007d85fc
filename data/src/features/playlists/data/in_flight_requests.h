#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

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
        if (const auto pending = state->pending.constFind(key); pending != state->pending.constEnd()) {
            if (state->onReuse)
                state->onReuse(key.section(QLatin1Char(':'), 0, 0));
            QFuture<T> shared = pending.value();
            auto joined = awaitShared(shared);
            co_return co_await std::move(joined);
        }

        QPromise<T> promise;
        promise.start();
        state->pending.insert(key, promise.future());
        try {
            auto request = start();
            T result = co_await std::move(request);
            state->pending.remove(key);
            promise.addResult(result);
            promise.finish();
            co_return result;
        } catch (...) {
            state->pending.remove(key);
            promise.setException(std::current_exception());
            promise.finish();
            throw;
        }
    }

    bool isPending(const QString &key) const { return _state->pending.contains(key); }

private:
    struct State {
        QHash<QString, QFuture<T>> pending;
        OnReuse onReuse;
    };

    // Awaits a shared result, rethrowing the original failure of the request.
    static QCoro::Task<T> awaitShared(QFuture<T> future)
    {
        co_return co_await future;
    }

    std::shared_ptr<State> _state;
};

} // namespace kestro
