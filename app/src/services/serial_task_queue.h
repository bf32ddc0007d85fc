#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <type_traits>

namespace kestro {

// Runs tasks one after the other in the order they were handed in: a task starts only when every
// earlier one has ended (a failed one included). Used on the interface thread only.
class SerialTaskQueue {
public:
    SerialTaskQueue() : _state(std::make_shared<State>()) {}

    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start)
    {
        const std::shared_ptr<State> state = _state;
        QFuture<void> previous = state->tail;
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        state->tail = done->future();
        ++state->queued;
        // Ends this turn of the queue however the task ends.
        struct Release {
            std::shared_ptr<State> state;
            std::shared_ptr<QPromise<void>> done;
            ~Release()
            {
                --state->queued;
                done->finish();
            }
        } release{state, done};
        if (!previous.isFinished())
            co_await previous;
        QCoro::Task<T> task = start();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T result = co_await std::move(task);
            co_return result;
        }
    }

    // Tasks handed in that have not ended yet (the running one included).
    int pending() const { return _state->queued; }

private:
    struct State {
        QFuture<void> tail = makeFinished();
        int queued = 0;
    };
    static QFuture<void> makeFinished()
    {
        QPromise<void> promise;
        promise.start();
        promise.finish();
        return promise.future();
    }

    std::shared_ptr<State> _state;
};

} // namespace kestro
