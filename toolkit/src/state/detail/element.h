#pragma once

// Internals of the provider container: the nodes of the dependency graph and the keys that find them.
// Feature code never uses these directly; it goes through the provider handles, `Ref`,
// `ProviderContainer` and `ConsumerBinding`.

#include "state/async_value.h"
#include "state/pending_result.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestro {

class ProviderContainer;
class Ref;

// Thrown by awaits of a provider's pending value when the provider (or its container) goes away first,
// and by operations through the `Ref` of a disposed provider.
class ProviderDisposedError : public std::runtime_error {
public:
    ProviderDisposedError() : std::runtime_error("The provider was disposed before its value was ready") {}
};

// Thrown when a provider's build reads the provider itself, directly or through others.
class CircularDependencyError : public std::logic_error {
public:
    CircularDependencyError() : std::logic_error("A provider depends on itself") {}
};

namespace detail {

template <typename A>
std::size_t hashArgument(const A &value)
{
    if constexpr (requires { std::hash<A>{}(value); })
        return std::hash<A>{}(value);
    else
        return static_cast<std::size_t>(qHash(value, 0));
}

// The argument of a family member, compared by value.
struct ArgBox {
    virtual ~ArgBox() = default;
    virtual bool equals(const ArgBox &other) const = 0;
    std::size_t hash = 0;
};

template <typename A>
struct ArgBoxT final : ArgBox {
    explicit ArgBoxT(A v) : value(std::move(v)) { hash = hashArgument(value); }
    bool equals(const ArgBox &other) const override
    {
        return static_cast<bool>(value == static_cast<const ArgBoxT &>(other).value);
    }
    A value;
};

template <typename A>
const A &argumentOf(const ArgBox *box)
{
    return static_cast<const ArgBoxT<A> *>(box)->value;
}

class Element;

// One provider declaration (for a family: the whole family). Its address is the provider's identity.
class ProviderDef {
public:
    virtual ~ProviderDef() = default;
    virtual std::unique_ptr<Element> createElement() const = 0;
    bool autoDispose = false;
};

struct ProviderKey {
    const ProviderDef *def = nullptr;
    std::shared_ptr<const ArgBox> arg;

    bool operator==(const ProviderKey &other) const
    {
        if (def != other.def)
            return false;
        if (!arg || !other.arg)
            return arg == other.arg;
        return arg->hash == other.arg->hash && arg->equals(*other.arg);
    }
};

struct ProviderKeyHash {
    std::size_t operator()(const ProviderKey &key) const
    {
        const std::size_t h = std::hash<const void *>{}(key.def);
        return key.arg ? h ^ (key.arg->hash + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)) : h;
    }
};

// One run of a provider's builder. A `Ref` holds it; it stops being current when the provider is
// invalidated, rebuilt or disposed, and async builders check it before they publish.
struct BuildToken {
    Element *element = nullptr; // none once the provider is disposed
    QPointer<ProviderContainer> container;
    bool current = true;

    bool alive() const { return element && current && container; }
};

// A listener of one provider (from listen, or a view's binding).
struct SubscriptionState {
    virtual ~SubscriptionState() = default;
    Element *element = nullptr; // none once the provider is disposed
    bool active = true;
};

template <typename S>
struct ListenerState final : SubscriptionState {
    std::function<void(const std::optional<S> &, const S &)> callback;
};

// One provider instance inside a container: its state, what it watches, who watches it.
class Element {
public:
    virtual ~Element() = default;

    ProviderContainer *container = nullptr;
    ProviderKey key;
    std::shared_ptr<const ProviderDef> declared;  // keeps the identity alive
    std::shared_ptr<const ProviderDef> effective; // the declaration or its override
    bool autoDispose = false;

    std::unordered_set<Element *> dependencies;
    std::unordered_set<Element *> dependents;
    std::vector<std::shared_ptr<SubscriptionState>> subscriptions;

    bool dirty = true;
    bool building = false;
    bool disposed = false;
    bool disposeCheckQueued = false;
    bool built = false;
    ReloadCause pendingCause = ReloadCause::None;
    std::shared_ptr<BuildToken> token;
    std::vector<std::function<void()>> disposeCallbacks;
    quint64 order = 0;

    // Runs the builder for the token just made current.
    virtual void build(const Ref &ref) = 0;
    virtual bool hasWaiters() const { return false; }
    virtual void failWaiters(std::exception_ptr) {}
    virtual bool holdsError() const = 0;
    // Called once when the provider is disposed (after its cleanups ran).
    virtual void onDisposed() {}

    bool needed() const { return !subscriptions.empty() || !dependents.empty() || hasWaiters(); }
    const ArgBox *argument() const { return key.arg.get(); }

    // Called by state changes: marks dependents for a rebuild.
    void markDependentsDirty();
};

// An element whose state is a value of type S (T for plain and notifier providers, AsyncValue<T>
// for asynchronous ones).
template <typename S>
class StateElement : public Element {
public:
    std::optional<S> state;
    std::exception_ptr buildError; // a synchronous builder that threw

    const S &requireState() const
    {
        if (buildError)
            std::rethrow_exception(buildError);
        if (!state)
            throw std::logic_error("The provider has no value yet");
        return *state;
    }

    bool holdsError() const override
    {
        if (buildError)
            return true;
        if constexpr (requires(const S &s) { s.hasError(); })
            return state && state->hasError();
        return false;
    }

    // Publishes a new state; dependents and listeners hear of it only when it really changed.
    void setState(S next)
    {
        std::optional<S> previous = std::move(state);
        const bool hadError = buildError != nullptr;
        buildError = nullptr;
        state = std::move(next);
        if (previous && !hadError && sameValue(*previous, *state))
            return;
        markDependentsDirty();
        notifyListeners(previous);
    }

    void setBuildError(std::exception_ptr error)
    {
        state.reset();
        buildError = std::move(error);
        markDependentsDirty();
    }

    void notifyListeners(const std::optional<S> &previous)
    {
        if (subscriptions.empty())
            return;
        const auto listeners = subscriptions;
        for (const auto &subscription : listeners) {
            if (!subscription->active || disposed || !state)
                continue;
            const auto &listener = static_cast<const ListenerState<S> &>(*subscription);
            try {
                listener.callback(previous, *state);
            } catch (const std::exception &error) {
                qWarning("A provider listener failed: %s", error.what());
            } catch (...) {
                qWarning("A provider listener failed");
            }
        }
    }
};

} // namespace detail
} // namespace kestro
