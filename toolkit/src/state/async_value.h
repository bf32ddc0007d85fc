#pragma once

#include "state/value_identity.h"

#include <stdexcept>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestro {

// The value type of asynchronous providers whose result is "nothing": they only say when they are done.
struct Unit {
    friend bool operator==(Unit, Unit) { return true; }
};

namespace detail {
template <typename T>
using StoredValue = std::conditional_t<std::is_void_v<T>, Unit, T>;
}

// Why an asynchronous provider is loading again after it had a result.
enum class ReloadCause {
    None,      // first load, or no previous result
    Refresh,   // the provider itself was invalidated or refreshed
    Dependency // a provider it watches changed
};

// The state of an asynchronous value (future and async-notifier providers): loading, data or error.
// While a later build is loading, the last value and error stay readable (`hasValue()`, `value()`), and
// `isRefreshing()` / `isReloading()` tell whether that build came from an invalidation of the provider
// or from a change of something it watches. Screens usually keep showing the previous value during a
// refresh and show loading during a reload; `when` does exactly that by default.
//
//   const auto channels = binding.watch(availableChannelsProvider);
//   channels.when([&](const QList<Channel> &list) { showList(list); },
//                 [&](std::exception_ptr error) { showError(error); },
//                 [&] { showSpinner(); });
template <typename T>
class AsyncValue {
public:
    using ValueType = detail::StoredValue<T>;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(ValueType value)
    {
        AsyncValue result;
        result._loading = false;
        result._value = std::move(value);
        return result;
    }
    static AsyncValue data() requires std::is_void_v<T> { return data(Unit{}); }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue result;
        result._loading = false;
        result._error = std::move(error);
        return result;
    }

    // Loading again, keeping this value's data or error and saying why.
    AsyncValue asLoading(ReloadCause cause) const
    {
        AsyncValue result = *this;
        result._loading = true;
        result._cause = (hasValue() || hasError()) ? cause : ReloadCause::None;
        return result;
    }
    // An error that keeps the previous value (if any) readable.
    AsyncValue withError(std::exception_ptr error) const
    {
        AsyncValue result = *this;
        result._loading = false;
        result._error = std::move(error);
        result._cause = ReloadCause::None;
        return result;
    }

    bool isLoading() const { return _loading; }
    bool hasValue() const { return _value.has_value(); }
    bool hasError() const { return _error != nullptr; }
    // Data without a newer error and no build pending.
    bool isData() const { return !_loading && !_error && _value.has_value(); }
    bool isRefreshing() const { return _loading && _cause == ReloadCause::Refresh; }
    bool isReloading() const { return _loading && _cause == ReloadCause::Dependency; }
    ReloadCause reloadCause() const { return _loading ? _cause : ReloadCause::None; }

    // The last value; nullptr when there has never been one.
    const ValueType *valueOrNull() const { return _value ? &*_value : nullptr; }
    // The last value, or `fallback` when there has never been one.
    ValueType valueOr(ValueType fallback) const { return _value ? *_value : std::move(fallback); }
    // The last value; rethrows the error (or throws std::logic_error while loading without value).
    const ValueType &requireValue() const
    {
        if (_error && !_loading)
            std::rethrow_exception(_error);
        if (!_value)
            throw std::logic_error("the asynchronous value has no value yet");
        return *_value;
    }
    std::exception_ptr error() const { return _error; }

    // Picks the branch a screen shows. A refresh keeps showing the previous data or error
    // (`skipLoadingOnRefresh`); a reload shows loading unless `skipLoadingOnReload` is set.
    template <typename Data, typename Error, typename Loading>
    decltype(auto) when(Data &&onData, Error &&onError, Loading &&onLoading, bool skipLoadingOnRefresh = true,
                        bool skipLoadingOnReload = false) const
    {
        if (_loading) {
            const bool skip = (isRefreshing() && skipLoadingOnRefresh) || (isReloading() && skipLoadingOnReload);
            if (!skip)
                return onLoading();
        }
        if (_error)
            return onError(_error);
        if (_value)
            return onData(*_value);
        return onLoading();
    }

    // Same kind, same flags, same error object and the same value by the container's change rule.
    friend bool operator==(const AsyncValue &a, const AsyncValue &b)
    {
        if (a._loading != b._loading || a._cause != b._cause || a._error != b._error)
            return false;
        if (a._value.has_value() != b._value.has_value())
            return false;
        return !a._value || sameValue(*a._value, *b._value);
    }

private:
    AsyncValue() = default;

    bool _loading = true;
    ReloadCause _cause = ReloadCause::None;
    std::optional<ValueType> _value;
    std::exception_ptr _error;
};

template <typename T>
bool sameValue(const AsyncValue<T> &a, const AsyncValue<T> &b)
{
    return a == b;
}

} // namespace kestro
