#pragma once

#include "state/detail/element.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <concepts>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QWidget;

namespace kestro {

// A handle to one provider (a plain declaration or one member of a family).
template <typename P>
concept ProviderHandle = requires(const P &p) {
    typename P::State;
    { p.key() } -> std::same_as<detail::ProviderKey>;
    { p.declaration() } -> std::convertible_to<std::shared_ptr<const detail::ProviderDef>>;
};

// A provider whose state is an AsyncValue and whose pending value can be awaited.
template <typename P>
concept AsyncProviderHandle = ProviderHandle<P> && requires { typename P::ResultType; };

// A provider backed by a notifier object.
template <typename P>
concept NotifierProviderHandle = ProviderHandle<P> && requires { typename P::NotifierType; };

// A whole family of providers (invalidating it invalidates every instance).
template <typename F>
concept ProviderFamilyHandle = requires(const F &f) {
    typename F::Argument;
    { f.declaration() } -> std::convertible_to<std::shared_ptr<const detail::ProviderDef>>;
};

// Replaces what a provider (or a family, or one family member) builds, for tests. Made by the
// handles: `settingsRepositoryProvider.overrideWithValue(fake)`, `detailsProvider.overrideWith(...)`.
class Override {
public:
    Override(std::shared_ptr<const detail::ProviderDef> target, std::shared_ptr<const detail::ArgBox> arg,
             std::shared_ptr<const detail::ProviderDef> replacement)
        : _target(std::move(target)), _arg(std::move(arg)), _replacement(std::move(replacement))
    {
    }

private:
    friend class ProviderContainer;
    std::shared_ptr<const detail::ProviderDef> _target;
    std::shared_ptr<const detail::ArgBox> _arg; // none: every instance
    std::shared_ptr<const detail::ProviderDef> _replacement;
};

// A listener registration; closing it (or destroying it) removes the listener. Auto-disposed
// providers go away after the event-loop turn in which their last listener closed.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(QPointer<ProviderContainer> container, std::shared_ptr<detail::SubscriptionState> state)
        : _container(std::move(container)), _state(std::move(state))
    {
    }
    ProviderSubscription(ProviderSubscription &&other) noexcept = default;
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept
    {
        if (this != &other) {
            close();
            _container = std::move(other._container);
            _state = std::move(other._state);
        }
        return *this;
    }
    ProviderSubscription(const ProviderSubscription &) = delete;
    ProviderSubscription &operator=(const ProviderSubscription &) = delete;
    ~ProviderSubscription() { close(); }

    void close();
    bool active() const { return _state && _state->active && _state->element && _container; }

private:
    QPointer<ProviderContainer> _container;
    std::shared_ptr<detail::SubscriptionState> _state;
};

// What a provider's builder (and a notifier) uses to reach other providers. `watch` reads a provider
// and rebuilds this one when it changes; `read` only reads; `listen` calls back on changes for as
// long as this build lasts; `onDispose` runs when this build is superseded or the provider disposed.
// A Ref is a small value: coroutine builders take it by value and may keep it across awaits;
// `mounted()` then says whether this build is still the current one (not rebuilt, not disposed).
class Ref {
public:
    explicit Ref(std::shared_ptr<detail::BuildToken> token) : _token(std::move(token)) {}

    template <ProviderHandle P>
    typename P::State watch(const P &provider) const;
    template <ProviderHandle P>
    typename P::State read(const P &provider) const;
    template <ProviderHandle P, typename Callback>
    void listen(const P &provider, Callback &&callback, bool fireImmediately = false) const;
    // Awaits the provider's pending value (without and with a dependency on it).
    template <AsyncProviderHandle P>
    QCoro::Task<typename P::ResultType> future(const P &provider) const;
    template <AsyncProviderHandle P>
    QCoro::Task<typename P::ResultType> watchFuture(const P &provider) const;
    template <NotifierProviderHandle P>
    std::shared_ptr<typename P::NotifierType> notifier(const P &provider) const;

    template <ProviderHandle P>
    void invalidate(const P &provider) const;
    template <ProviderFamilyHandle F>
    void invalidate(const F &family) const;
    template <ProviderHandle P>
    typename P::State refresh(const P &provider) const;

    // Rebuilds this provider (on the next turn, or at its next read).
    void invalidateSelf() const;
    // Runs when this build ends: at the next rebuild or at disposal. Registered on a build that is
    // already over, it runs at once.
    void onDispose(std::function<void()> callback) const;
    bool mounted() const { return _token->alive(); }
    ProviderContainer &container() const;

private:
    friend class ProviderContainer;
    std::shared_ptr<detail::BuildToken> _token;
};

// The state of one window: every provider instance, its dependencies and listeners. Providers are
// created on first read and live until the container is disposed, except auto-disposed ones, which go
// after the event-loop turn in which they lost their last listener. Everything runs on the GUI thread.
//
//   ProviderContainer container;                       // one per window (the engine owns it)
//   container.attachTo(rootWidget);                    // views find it with ProviderContainer::of
//   auto value = container.read(counterProvider);
//   auto sub = container.listen(counterProvider, [](const std::optional<int> &prev, const int &next) {});
//   container.invalidate(counterProvider);             // rebuilt on the next turn (or next read)
//
// Tests pass overrides: `ProviderContainer container({repoProvider.overrideWithValue(fake)});`
class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, QObject *parent = nullptr);
    ~ProviderContainer() override;

    template <ProviderHandle P>
    typename P::State read(const P &provider)
    {
        auto *element = freshElement(provider);
        return stateOf<typename P::State>(element);
    }

    // Calls back with (previous, next) on every real change of the provider's state.
    template <ProviderHandle P, typename Callback>
    ProviderSubscription listen(const P &provider, Callback &&callback, bool fireImmediately = false)
    {
        using S = typename P::State;
        auto *element = freshElement(provider);
        auto state = std::make_shared<detail::ListenerState<S>>();
        state->callback = std::forward<Callback>(callback);
        addSubscription(element, state);
        if (fireImmediately) {
            auto *typed = static_cast<detail::StateElement<S> *>(element);
            if (typed->state && !typed->buildError)
                state->callback(std::nullopt, *typed->state);
        }
        return ProviderSubscription(this, std::move(state));
    }

    // Awaits the provider's pending value: at once when it has data or an error, otherwise the
    // result of the newest build (a build superseded meanwhile is not waited for). Fails with
    // ProviderDisposedError when the provider is disposed first.
    template <AsyncProviderHandle P>
    QCoro::Task<typename P::ResultType> future(const P &provider)
    {
        auto pending = pendingOf(provider);
        return awaitPending<typename P::ResultType>(std::move(pending));
    }

    // The notifier object of a notifier provider (built first when needed).
    template <NotifierProviderHandle P>
    std::shared_ptr<typename P::NotifierType> notifier(const P &provider)
    {
        auto *element = freshElement(provider);
        return P::notifierOf(element);
    }

    // Rebuilds one instance: its current build is superseded at once; it is built again on the next
    // turn when something listens to it, otherwise at its next read. Nothing happens for an instance
    // that does not exist.
    template <ProviderHandle P>
    void invalidate(const P &provider)
    {
        invalidateKey(provider.key());
    }
    // Rebuilds every existing instance of a family.
    template <ProviderFamilyHandle F>
    void invalidate(const F &family)
    {
        invalidateFamily(family.declaration().get());
    }
    // Invalidates and reads again at once.
    template <ProviderHandle P>
    typename P::State refresh(const P &provider)
    {
        invalidate(provider);
        return read(provider);
    }

    // Whether the instance exists, and its current state without creating or building it.
    template <ProviderHandle P>
    bool exists(const P &provider) const
    {
        return find(provider.key()) != nullptr;
    }
    template <ProviderHandle P>
    std::optional<typename P::State> peek(const P &provider) const
    {
        auto *element = static_cast<detail::StateElement<typename P::State> *>(find(provider.key()));
        if (!element || element->buildError)
            return std::nullopt;
        return element->state;
    }
    // Whether the instance exists and holds an error (a failed build or an AsyncValue with an error).
    template <ProviderHandle P>
    bool holdsError(const P &provider) const
    {
        auto *element = find(provider.key());
        return element && element->holdsError();
    }

    // Disposes every provider, dependents before what they depend on; pending awaits fail.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Makes this container the one that views below `widget` find.
    void attachTo(QWidget *widget);
    // The container attached to the widget or its nearest ancestor; nullptr when there is none.
    static ProviderContainer *of(const QWidget *widget);

    // Internal entry points for Ref, ConsumerBinding and the provider kinds.
    template <ProviderHandle P>
    detail::Element *freshElement(const P &provider)
    {
        auto *element = obtain(provider.key(), provider.declaration());
        ensureFresh(element);
        return element;
    }
    template <typename S>
    static S stateOf(detail::Element *element)
    {
        return static_cast<detail::StateElement<S> *>(element)->requireState();
    }
    detail::Element *obtain(const detail::ProviderKey &key, const std::shared_ptr<const detail::ProviderDef> &declared);
    detail::Element *find(const detail::ProviderKey &key) const;
    void ensureFresh(detail::Element *element);
    void addDependency(const detail::BuildToken &token, detail::Element *dependency);
    void addSubscription(detail::Element *element, std::shared_ptr<detail::SubscriptionState> state);
    void removeSubscription(detail::SubscriptionState &state);
    void markDirty(detail::Element *element, ReloadCause cause);
    void invalidateKey(const detail::ProviderKey &key);
    void invalidateFamily(const detail::ProviderDef *family);
    void queueDisposeCheck(detail::Element *element);
    void checkAlive() const;

    template <AsyncProviderHandle P>
    auto pendingOf(const P &provider)
    {
        auto *element = freshElement(provider);
        return P::pendingOf(element);
    }

    template <typename T, typename V>
    static QCoro::Task<T> awaitPending(std::shared_ptr<detail::Pending<V>> pending)
    {
        detail::PendingAwaiter<V> awaiter{std::move(pending)};
        if constexpr (std::is_void_v<T>) {
            co_await awaiter;
        } else {
            V value = co_await awaiter;
            co_return value;
        }
    }

private:
    void rebuild(detail::Element *element);
    void disposeElement(detail::Element *element);
    void scheduleTurn();
    void runTurn();

    std::unordered_map<detail::ProviderKey, std::unique_ptr<detail::Element>, detail::ProviderKeyHash> _elements;
    std::vector<std::unique_ptr<detail::Element>> _graveyard;
    std::vector<Override> _overrides;
    std::vector<detail::Element *> _scheduled;
    std::vector<detail::Element *> _disposeChecks;
    quint64 _nextOrder = 0;
    int _dirtyCount = 0;
    bool _turnQueued = false;
    bool _inTurn = false;
    bool _disposing = false;
    bool _disposed = false;
};

// ---- Ref ------------------------------------------------------------------------------------------

template <ProviderHandle P>
typename P::State Ref::watch(const P &provider) const
{
    auto &c = container();
    auto *element = c.obtain(provider.key(), provider.declaration());
    // Fresh first: a dependency rebuilt now must not mark this very build as stale.
    c.ensureFresh(element);
    c.addDependency(*_token, element);
    return ProviderContainer::stateOf<typename P::State>(element);
}

template <ProviderHandle P>
typename P::State Ref::read(const P &provider) const
{
    return container().read(provider);
}

template <ProviderHandle P, typename Callback>
void Ref::listen(const P &provider, Callback &&callback, bool fireImmediately) const
{
    auto subscription = std::make_shared<ProviderSubscription>(
        container().listen(provider, std::forward<Callback>(callback), fireImmediately));
    onDispose([subscription] { subscription->close(); });
}

template <AsyncProviderHandle P>
QCoro::Task<typename P::ResultType> Ref::future(const P &provider) const
{
    return container().future(provider);
}

template <AsyncProviderHandle P>
QCoro::Task<typename P::ResultType> Ref::watchFuture(const P &provider) const
{
    auto &c = container();
    auto *element = c.obtain(provider.key(), provider.declaration());
    auto task = c.future(provider);
    c.addDependency(*_token, element);
    return task;
}

template <NotifierProviderHandle P>
std::shared_ptr<typename P::NotifierType> Ref::notifier(const P &provider) const
{
    return container().notifier(provider);
}

template <ProviderHandle P>
void Ref::invalidate(const P &provider) const
{
    container().invalidate(provider);
}

template <ProviderFamilyHandle F>
void Ref::invalidate(const F &family) const
{
    container().invalidate(family);
}

template <ProviderHandle P>
typename P::State Ref::refresh(const P &provider) const
{
    return container().refresh(provider);
}

} // namespace kestro
