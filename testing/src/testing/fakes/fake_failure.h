#pragma once

#include <exception>

namespace kestro::testing {

// A failure that a fake raises from every operation while it is set.
struct FakeFailure {
    std::exception_ptr error;

    void raiseIfSet() const
    {
        if (error)
            std::rethrow_exception(error);
    }
    template <typename E>
    void set(E exception) { error = std::make_exception_ptr(std::move(exception)); }
    void clear() { error = nullptr; }
};

} // namespace kestro::testing

// Note for every coroutine here: QCoro 0.8's Task<T> moves from a non-const lvalue given to
// co_return (its forwarding return_value calls std::move), so returning a member directly would
// empty it. Members are returned through std::as_const.
