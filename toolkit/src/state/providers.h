#pragma once

// The provider kinds. Each declaration is a value that names one provider; declare them once,
// next to the screens or services they belong to, as `inline const` globals:
//
//   inline const Provider<QString> greetingProvider([](Ref ref) { return ref.watch(nameProvider); });
//
//   inline const FutureProvider<QList<Channel>> channelsProvider(
//       [](Ref ref) -> QCoro::Task<QList<Channel>> {               // Ref by value in coroutines
//           auto store = co_await ref.watchFuture(storeProvider);
//           co_return co_await store->loadChannels();
//       });
//
//   inline const auto detailsProvider = FutureProvider<Details>::family<MediaItem>(
//       [](Ref ref, MediaItem item) -> QCoro::Task<Details> { ... })  // argument by value too
//       .autoDispose();
//
//   class TabNotifier : public Notifier<int> {
//   public:
//       int build() { return 0; }
//       void select(int tab) { setState(tab); }
//   };
//   inline const NotifierProvider<TabNotifier> tabProvider;
//
// Coroutine builders must take `Ref` and the family argument by value: the frame outlives the call.

#include "state/provider_container.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>

namespace kestro {

namespace detail {

// ---- definitions and elements --------------------------------------------------------------------

template <typename T>
class PlainElement;

template <typename T>
class PlainDef final : public ProviderDef {
public:
    using Builder = std::function<T(Ref, const ArgBox *)>;
    explicit PlainDef(Builder b) : builder(std::move(b)) {}
    std::unique_ptr<Element> createElement() const override { return std::make_unique<PlainElement<T>>(); }
    Builder builder;
};

template <typename T>
class PlainElement final : public StateElement<T> {
public:
    void build(const Ref &ref) override
    {
        const auto &def = static_cast<const PlainDef<T> &>(*this->effective);
        try {
            this->setState(def.builder(ref, this->argument()));
        } catch (...) {
            this->setBuildError(std::current_exception());
        }
    }
};

// What future and async-notifier providers share: an AsyncValue state, the awaits of the pending
// value, and a build that runs a task whose result counts only while the build is current.
template <typename T>
class AsyncElementBase : public StateElement<AsyncValue<T>> {
public:
    using V = StoredValue<T>;

    bool hasWaiters() const override { return !waiters.empty(); }
    void failWaiters(std::exception_ptr error) override
    {
        const auto list = std::exchange(waiters, {});
        for (const auto &pending : list)
            pending->settle(std::nullopt, error);
    }

    // Sets the state; data or an error also settles every await of the pending value.
    void publish(AsyncValue<T> next)
    {
        const bool settled = !next.isLoading();
        this->setState(next);
        if (settled && !waiters.empty() && !this->disposed) {
            const auto list = std::exchange(waiters, {});
            for (const auto &pending : list) {
                if (next.hasError())
                    pending->settle(std::nullopt, next.error());
                else
                    pending->settle(*next.valueOrNull(), nullptr);
            }
            this->container->queueDisposeCheck(this);
        }
    }

    std::shared_ptr<Pending<V>> pending()
    {
        auto result = std::make_shared<Pending<V>>();
        if (this->state && !this->state->isLoading()) {
            if (this->state->hasError())
                result->settle(std::nullopt, this->state->error());
            else
                result->settle(*this->state->valueOrNull(), nullptr);
        } else {
            waiters.push_back(result);
        }
        return result;
    }

    AsyncValue<T> currentState() const { return this->state ? *this->state : AsyncValue<T>::loading(); }

    // Starts a build from its task: the state becomes loading (keeping the previous result) unless
    // the task is already done.
    void start(QCoro::Task<T> task)
    {
        const AsyncValue<T> loading =
            this->state ? this->state->asLoading(this->pendingCause) : AsyncValue<T>::loading();
        auto completed = std::make_shared<bool>(false);
        run(std::move(task), this->token, completed);
        if (!*completed)
            this->setState(loading);
    }

    std::vector<std::shared_ptr<Pending<V>>> waiters;

private:
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<BuildToken> token, std::shared_ptr<bool> completed)
    {
        std::optional<AsyncValue<T>> result;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = AsyncValue<T>::data();
            } else {
                T value = co_await std::move(task);
                result = AsyncValue<T>::data(std::move(value));
            }
        } catch (...) {
            result = AsyncValue<T>::error(std::current_exception());
        }
        *completed = true;
        // A build that was superseded or disposed meanwhile publishes nothing.
        if (!token->alive())
            co_return;
        auto *self = static_cast<AsyncElementBase *>(token->element);
        if (result->hasError() && self->state)
            self->publish(self->state->withError(result->error()));
        else
            self->publish(std::move(*result));
    }
};

template <typename T>
class FutureElement;

template <typename T>
class FutureDef final : public ProviderDef {
public:
    using Builder = std::function<QCoro::Task<T>(Ref, const ArgBox *)>;
    explicit FutureDef(Builder b) : builder(std::move(b)) {}
    std::unique_ptr<Element> createElement() const override { return std::make_unique<FutureElement<T>>(); }
    Builder builder;
};

template <typename T>
class FutureElement final : public AsyncElementBase<T> {
public:
    void build(const Ref &ref) override
    {
        const auto &def = static_cast<const FutureDef<T> &>(*this->effective);
        try {
            auto task = def.builder(ref, this->argument());
            this->start(std::move(task));
        } catch (...) {
            this->publish(AsyncValue<T>::error(std::current_exception()));
        }
    }
};

template <typename T>
QCoro::Task<T> readyTask(StoredValue<T> value)
{
    if constexpr (std::is_void_v<T>)
        co_return;
    else
        co_return value;
}

} // namespace detail

// ---- notifier bases ------------------------------------------------------------------------------

// Shared by Notifier and AsyncNotifier: the Ref of the current build. An operation that awaits
// keeps a copy (`const auto r = ref();`) and checks `r.mounted()` after the await, so that a notifier
// that was rebuilt or disposed meanwhile changes nothing.
class NotifierBase {
public:
    virtual ~NotifierBase() = default;
    const Ref &ref() const
    {
        if (!_ref)
            throw ProviderDisposedError();
        return *_ref;
    }
    bool mounted() const { return _ref && _ref->mounted(); }

    // Internal: called by the container around builds.
    void bindBuild(detail::Element *element, const Ref &ref)
    {
        _element = element;
        _ref = ref;
    }
    void unbind() { _element = nullptr; }

protected:
    detail::Element *_element = nullptr;

private:
    std::optional<Ref> _ref;
};

// A synchronous value held by a notifier object whose operations change it. The subclass defines
// `T build()` (for a family: `T build(const Arg &)`), run at creation and again when something it
// watched through ref() changes or when it is invalidated; the object itself lives as long as the
// provider. setState notifies only on a real change; after disposal it is ignored. A notifier that
// tests replace with a subclass (`overrideWith`) declares `build` virtual.
template <typename T>
class Notifier : public NotifierBase {
public:
    using ValueType = T;

    const T &state() const
    {
        if (!_element)
            throw ProviderDisposedError();
        return static_cast<detail::StateElement<T> *>(_element)->requireState();
    }
    void setState(T value)
    {
        if (_element)
            static_cast<detail::StateElement<T> *>(_element)->setState(std::move(value));
    }
};

// An asynchronous value held by a notifier object. The subclass defines `QCoro::Task<T> build()`
// (for a family: `build(const Arg &)`, taking a copy before its first await). Operations set the
// state with setState (loading, data or error; data and error settle pending awaits).
template <typename T>
class AsyncNotifier : public NotifierBase {
public:
    using ValueType = T;

    AsyncValue<T> state() const
    {
        if (!_element)
            throw ProviderDisposedError();
        return element().currentState();
    }
    void setState(AsyncValue<T> value)
    {
        if (_element)
            element().publish(std::move(value));
    }
    // The pending value: the running build's result, or the current data or error.
    QCoro::Task<T> future()
    {
        if (!_element)
            throw ProviderDisposedError();
        auto pending = element().pending();
        return ProviderContainer::awaitPending<T>(std::move(pending));
    }

private:
    detail::AsyncElementBase<T> &element() const { return *static_cast<detail::AsyncElementBase<T> *>(_element); }
};

namespace detail {

template <typename N>
class NotifierElement;
template <typename N>
class AsyncNotifierElement;

template <typename N, bool Async>
class NotifierDef final : public ProviderDef {
public:
    using T = typename N::ValueType;
    using BuildResult = std::conditional_t<Async, QCoro::Task<T>, T>;
    using Factory = std::function<std::shared_ptr<N>()>;
    using Call = std::function<BuildResult(N &, const ArgBox *)>;
    NotifierDef(Factory f, Call c) : factory(std::move(f)), call(std::move(c)) {}
    std::unique_ptr<Element> createElement() const override
    {
        if constexpr (Async)
            return std::make_unique<AsyncNotifierElement<N>>();
        else
            return std::make_unique<NotifierElement<N>>();
    }
    Factory factory;
    Call call;
};

template <typename N>
class NotifierElement final : public StateElement<typename N::ValueType> {
public:
    void build(const Ref &ref) override
    {
        const auto &def = static_cast<const NotifierDef<N, false> &>(*this->effective);
        try {
            if (!notifier)
                notifier = def.factory();
            notifier->bindBuild(this, ref);
            this->setState(def.call(*notifier, this->argument()));
        } catch (...) {
            this->setBuildError(std::current_exception());
        }
    }
    void onDisposed() override
    {
        if (notifier)
            notifier->unbind();
    }
    std::shared_ptr<N> notifier;
};

template <typename N>
class AsyncNotifierElement final : public AsyncElementBase<typename N::ValueType> {
public:
    using T = typename N::ValueType;
    void build(const Ref &ref) override
    {
        const auto &def = static_cast<const NotifierDef<N, true> &>(*this->effective);
        try {
            if (!notifier)
                notifier = def.factory();
            notifier->bindBuild(this, ref);
            auto task = def.call(*notifier, this->argument());
            this->start(std::move(task));
        } catch (...) {
            this->publish(AsyncValue<T>::error(std::current_exception()));
        }
    }
    void onDisposed() override
    {
        if (notifier)
            notifier->unbind();
    }
    std::shared_ptr<N> notifier;
};

// What every handle has: the declaration it names and, for a family member, its argument.
template <typename Def, typename S>
class HandleBase {
public:
    using State = S;
    ProviderKey key() const { return {_def.get(), _arg}; }
    std::shared_ptr<const ProviderDef> declaration() const { return _def; }

protected:
    HandleBase(std::shared_ptr<const Def> def, std::shared_ptr<const ArgBox> arg)
        : _def(std::move(def)), _arg(std::move(arg))
    {
    }
    std::shared_ptr<const Def> autoDisposed() const
    {
        auto copy = std::make_shared<Def>(*_def);
        copy->autoDispose = true;
        return copy;
    }
    Override overrideWithDef(std::shared_ptr<const ProviderDef> replacement) const
    {
        return Override(_def, _arg, std::move(replacement));
    }

    std::shared_ptr<const Def> _def;
    std::shared_ptr<const ArgBox> _arg;
};

// A family: one member per argument, the argument compared by value (== and std::hash or qHash).
template <typename Member, typename Def, typename Arg>
class FamilyBase {
public:
    using Argument = Arg;
    Member operator()(Arg arg) const { return Member(_def, std::make_shared<ArgBoxT<Arg>>(std::move(arg))); }
    std::shared_ptr<const ProviderDef> declaration() const { return _def; }

protected:
    explicit FamilyBase(std::shared_ptr<const Def> def) : _def(std::move(def)) {}
    std::shared_ptr<const Def> autoDisposed() const
    {
        auto copy = std::make_shared<Def>(*_def);
        copy->autoDispose = true;
        return copy;
    }
    std::shared_ptr<const Def> _def;
};

// The stored builder of a plain or future provider: `builder(Ref)`, or `builder(Ref, Arg)` for a family.
template <typename Def, typename F>
std::shared_ptr<const Def> definitionOf(F builder)
{
    return std::make_shared<Def>([b = std::move(builder)](Ref ref, const ArgBox *) { return b(std::move(ref)); });
}

template <typename Def, typename Arg, typename F>
std::shared_ptr<const Def> familyDefinitionOf(F builder)
{
    return std::make_shared<Def>([b = std::move(builder)](Ref ref, const ArgBox *a) {
        return b(std::move(ref), argumentOf<Arg>(a));
    });
}

} // namespace detail

namespace detail {

// What plain and future providers share: a builder run with a Ref (`builder(Ref)`).
template <typename Self, typename Def, typename S>
class BuiltProvider : public HandleBase<Def, S> {
public:
    // The same provider, disposed after the turn in which its last listener went.
    Self autoDispose() const { return Self(this->autoDisposed(), this->_arg); }
    // Tests: another builder in place of this one.
    template <typename F>
    Override overrideWith(F builder) const
    {
        return this->overrideWithDef(definitionOf<Def>(std::move(builder)));
    }

protected:
    using HandleBase<Def, S>::HandleBase;
};

// A family of plain or future providers: one member per argument, built by `builder(Ref, Arg)`.
template <typename Member, typename Def, typename Arg>
class BuiltFamily : public FamilyBase<Member, Def, Arg> {
    using Base = FamilyBase<Member, Def, Arg>;

public:
    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, BuiltFamily>)
    explicit BuiltFamily(F builder) : Base(familyDefinitionOf<Def, Arg>(std::move(builder)))
    {
    }
    BuiltFamily autoDispose() const { return BuiltFamily(this->autoDisposed(), 0); }
    // Replaces every member's builder; members can also be overridden one by one.
    template <typename F>
    Override overrideWith(F builder) const
    {
        return Override(this->_def, nullptr, familyDefinitionOf<Def, Arg>(std::move(builder)));
    }

private:
    BuiltFamily(std::shared_ptr<const Def> def, int) : Base(std::move(def)) {}
};

} // namespace detail

template <typename T>
class Provider;
template <typename T>
class FutureProvider;

template <typename T, typename Arg>
using ProviderFamily = detail::BuiltFamily<Provider<T>, detail::PlainDef<T>, Arg>;
template <typename T, typename Arg>
using FutureProviderFamily = detail::BuiltFamily<FutureProvider<T>, detail::FutureDef<T>, Arg>;

// ---- plain providers -----------------------------------------------------------------------------

// A value computed from the providers it watches, computed again whenever one of them changes.
template <typename T>
class Provider : public detail::BuiltProvider<Provider<T>, detail::PlainDef<T>, T> {
    using Base = detail::BuiltProvider<Provider<T>, detail::PlainDef<T>, T>;

public:
    template <typename F>
        requires std::is_invocable_r_v<T, F, Ref>
    explicit Provider(F builder) : Base(detail::definitionOf<detail::PlainDef<T>>(std::move(builder)), nullptr)
    {
    }
    Provider(std::shared_ptr<const detail::PlainDef<T>> def, std::shared_ptr<const detail::ArgBox> arg)
        : Base(std::move(def), std::move(arg))
    {
    }

    Override overrideWithValue(T value) const
    {
        return this->overrideWith([value](Ref) { return value; });
    }

    // A family of providers built by `builder(Ref, Arg)`.
    template <typename Arg, typename F>
    static ProviderFamily<T, Arg> family(F builder)
    {
        return ProviderFamily<T, Arg>(std::move(builder));
    }
};

// ---- future providers ----------------------------------------------------------------------------

// An asynchronous value (loading, data, error) computed by a coroutine; computed again when a watched
// provider changes or when it is invalidated. Readers watch its AsyncValue or await its pending
// value (`co_await ref.future(p)`). The result of a build that was superseded is dropped.
template <typename T>
class FutureProvider : public detail::BuiltProvider<FutureProvider<T>, detail::FutureDef<T>, AsyncValue<T>> {
    using Base = detail::BuiltProvider<FutureProvider<T>, detail::FutureDef<T>, AsyncValue<T>>;

public:
    using ResultType = T;

    template <typename F>
        requires std::is_invocable_r_v<QCoro::Task<T>, F, Ref>
    explicit FutureProvider(F builder) : Base(detail::definitionOf<detail::FutureDef<T>>(std::move(builder)), nullptr)
    {
    }
    FutureProvider(std::shared_ptr<const detail::FutureDef<T>> def, std::shared_ptr<const detail::ArgBox> arg)
        : Base(std::move(def), std::move(arg))
    {
    }

    // Tests: data at once.
    Override overrideWithValue(detail::StoredValue<T> value) const
    {
        return this->overrideWith([value](Ref) { return detail::readyTask<T>(value); });
    }

    template <typename Arg, typename F>
    static FutureProviderFamily<T, Arg> family(F builder)
    {
        return FutureProviderFamily<T, Arg>(std::move(builder));
    }

    static auto pendingOf(detail::Element *element) { return static_cast<detail::FutureElement<T> *>(element)->pending(); }
};

// ---- notifier providers --------------------------------------------------------------------------

template <typename N, typename Arg>
class NotifierProviderFamily;
template <typename N, typename Arg>
class AsyncNotifierProviderFamily;

// A value held by a notifier `N` (a subclass of Notifier<T>); `container.notifier(p)` or
// `ref.notifier(p)` gives the object whose operations change it.
template <typename N, typename T = typename N::ValueType>
class NotifierProvider : public detail::HandleBase<detail::NotifierDef<N, false>, T> {
    using Def = detail::NotifierDef<N, false>;
    using Base = detail::HandleBase<Def, T>;

public:
    using NotifierType = N;

    NotifierProvider() : Base(makeDef([] { return std::make_shared<N>(); }), nullptr) {}
    // Notifiers that need constructor arguments: `NotifierProvider<N>([] { return std::make_shared<N>(...); })`.
    explicit NotifierProvider(typename Def::Factory factory) : Base(makeDef(std::move(factory)), nullptr) {}

    NotifierProvider autoDispose() const { return NotifierProvider(this->autoDisposed(), this->_arg); }
    // Tests: build another notifier (usually a subclass of N) in place of this one.
    Override overrideWith(typename Def::Factory factory) const
    {
        return this->overrideWithDef(std::make_shared<Def>(std::move(factory), this->_def->call));
    }

    template <typename Arg>
    static NotifierProviderFamily<N, Arg> family()
    {
        return NotifierProviderFamily<N, Arg>();
    }

    NotifierProvider(std::shared_ptr<const Def> def, std::shared_ptr<const detail::ArgBox> arg)
        : Base(std::move(def), std::move(arg))
    {
    }
    static std::shared_ptr<N> notifierOf(detail::Element *element)
    {
        return static_cast<detail::NotifierElement<N> *>(element)->notifier;
    }

private:
    static std::shared_ptr<const Def> makeDef(typename Def::Factory factory)
    {
        return std::make_shared<Def>(std::move(factory), [](N &n, const detail::ArgBox *) { return n.build(); });
    }
};

template <typename N, typename Arg>
class NotifierProviderFamily
    : public detail::FamilyBase<NotifierProvider<N>, detail::NotifierDef<N, false>, Arg> {
    using Def = detail::NotifierDef<N, false>;
    using Base = detail::FamilyBase<NotifierProvider<N>, Def, Arg>;

public:
    NotifierProviderFamily() : Base(makeDef([] { return std::make_shared<N>(); })) {}
    explicit NotifierProviderFamily(typename Def::Factory factory) : Base(makeDef(std::move(factory))) {}
    NotifierProviderFamily autoDispose() const { return NotifierProviderFamily(this->autoDisposed()); }
    Override overrideWith(typename Def::Factory factory) const
    {
        return Override(this->_def, nullptr, std::make_shared<Def>(std::move(factory), this->_def->call));
    }

private:
    explicit NotifierProviderFamily(std::shared_ptr<const Def> def) : Base(std::move(def)) {}
    static std::shared_ptr<const Def> makeDef(typename Def::Factory factory)
    {
        return std::make_shared<Def>(std::move(factory), [](N &n, const detail::ArgBox *a) {
            return n.build(detail::argumentOf<Arg>(a));
        });
    }
};

// An asynchronous value held by a notifier `N` (a subclass of AsyncNotifier<T>).
template <typename N, typename T = typename N::ValueType>
class AsyncNotifierProvider : public detail::HandleBase<detail::NotifierDef<N, true>, AsyncValue<T>> {
    using Def = detail::NotifierDef<N, true>;
    using Base = detail::HandleBase<Def, AsyncValue<T>>;

public:
    using NotifierType = N;
    using ResultType = T;

    AsyncNotifierProvider() : Base(makeDef([] { return std::make_shared<N>(); }), nullptr) {}
    explicit AsyncNotifierProvider(typename Def::Factory factory) : Base(makeDef(std::move(factory)), nullptr) {}

    AsyncNotifierProvider autoDispose() const { return AsyncNotifierProvider(this->autoDisposed(), this->_arg); }
    Override overrideWith(typename Def::Factory factory) const
    {
        return this->overrideWithDef(std::make_shared<Def>(std::move(factory), this->_def->call));
    }

    template <typename Arg>
    static AsyncNotifierProviderFamily<N, Arg> family()
    {
        return AsyncNotifierProviderFamily<N, Arg>();
    }

    AsyncNotifierProvider(std::shared_ptr<const Def> def, std::shared_ptr<const detail::ArgBox> arg)
        : Base(std::move(def), std::move(arg))
    {
    }
    static std::shared_ptr<N> notifierOf(detail::Element *element)
    {
        return static_cast<detail::AsyncNotifierElement<N> *>(element)->notifier;
    }
    static auto pendingOf(detail::Element *element)
    {
        return static_cast<detail::AsyncNotifierElement<N> *>(element)->pending();
    }

private:
    static std::shared_ptr<const Def> makeDef(typename Def::Factory factory)
    {
        return std::make_shared<Def>(std::move(factory), [](N &n, const detail::ArgBox *) { return n.build(); });
    }
};

template <typename N, typename Arg>
class AsyncNotifierProviderFamily
    : public detail::FamilyBase<AsyncNotifierProvider<N>, detail::NotifierDef<N, true>, Arg> {
    using Def = detail::NotifierDef<N, true>;
    using Base = detail::FamilyBase<AsyncNotifierProvider<N>, Def, Arg>;

public:
    AsyncNotifierProviderFamily() : Base(makeDef([] { return std::make_shared<N>(); })) {}
    explicit AsyncNotifierProviderFamily(typename Def::Factory factory) : Base(makeDef(std::move(factory))) {}
    AsyncNotifierProviderFamily autoDispose() const { return AsyncNotifierProviderFamily(this->autoDisposed()); }
    Override overrideWith(typename Def::Factory factory) const
    {
        return Override(this->_def, nullptr, std::make_shared<Def>(std::move(factory), this->_def->call));
    }

private:
    explicit AsyncNotifierProviderFamily(std::shared_ptr<const Def> def) : Base(std::move(def)) {}
    static std::shared_ptr<const Def> makeDef(typename Def::Factory factory)
    {
        return std::make_shared<Def>(std::move(factory), [](N &n, const detail::ArgBox *a) {
            return n.build(detail::argumentOf<Arg>(a));
        });
    }
};

} // namespace kestro
