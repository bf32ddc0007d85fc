#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestro {

// One running task whose outcome several callers await: each wait() completes with a copy of the
// result or rethrows the same error. Used to coalesce identical concurrent requests (keep it in a map
// from request key while it runs). Interface thread only.
template <typename T>
class SharedPending {
    struct State {
        bool done = false;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    // Starts task at once; it runs to its end even when nobody waits any more.
    static SharedPending start(QCoro::Task<T> task)
    {
        SharedPending pending;
        pending._state = std::make_shared<State>();
        run(pending._state, std::move(task));
        return pending;
    }

    bool isValid() const { return static_cast<bool>(_state); }
    bool isDone() const { return _state && _state->done; }

    QCoro::Task<T> wait() const
    {
        auto state = _state;
        co_await Awaiter{state.get()};
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            co_return std::as_const(*state->value); // a copy: QCoro would move from an lvalue
    }

private:
    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) const { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<> run(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> _state;
};

} // namespace kestro
