/*
 * Builds provider instances on demand, tracks which reads which, rebuilds them when they are
 * invalidated and disposes them when they are no longer needed. A read goes through obtain, which
 * finds or creates an unbuilt element, and ensureFresh, which brings its dependencies up to date
 * before rebuilding it. While a build runs, its Ref records dependency edges under a BuildToken;
 * replacing that token ends the build. Invalidation only flags and queues elements, and one queued
 * runTurn later does the rebuilding and disposing. Disposed elements wait in _graveyard, because
 * callers further up the stack may still hold raw pointers to them.
 */
#include "state/provider_container.h"
#include "state/attached_object.h"

#include <QWidget>

#include <algorithm>

namespace kestro {

namespace {

const char *const containerProperty = "kestro.providerContainer";

// The cleanups of a build, newest first.
void runCleanups(detail::Element &element)
{
    // The list is taken out first, so a callback that touches the element's list cannot disturb
    // this walk. Callbacks registered as A, B, C run as C, B, A, and one that throws a
    // std::exception is logged without stopping the older ones.
    auto callbacks = std::exchange(element.disposeCallbacks, {});
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception &error) {
            qWarning("A provider cleanup failed: %s", error.what());
        }
    }
}

} // namespace

namespace detail {

// Marks direct dependents only. Those further down are reached when ensureFresh walks their
// dependencies.
void Element::markDependentsDirty()
{
    if (dependents.empty() || !container)
        return;
    const std::vector<Element *> targets(dependents.begin(), dependents.end());
    for (auto *dependent : targets)
        container->markDirty(dependent, ReloadCause::Dependency);
}

} // namespace detail

// ---- ProviderSubscription ------------------------------------------------------------------------

void ProviderSubscription::close()
{
    if (!_state || !_state->active)
        return;
    _state->active = false;
    // There is nothing to unregister when the container is gone or the provider was disposed,
    // since disposeElement clears the element pointer.
    if (_container && _state->element)
        _container->removeSubscription(*_state);
    _state.reset();
}

// ---- Ref -----------------------------------------------------------------------------------------

ProviderContainer &Ref::container() const
{
    // A superseded build still passes this check, as it does not ask whether the token is current.
    if (!_token->container || _token->container->isDisposed() || !_token->element)
        throw ProviderDisposedError();
    return *_token->container;
}

void Ref::invalidateSelf() const
{
    // A build that is over must not invalidate the one that replaced it.
    if (!_token->alive())
        return;
    _token->container->markDirty(_token->element, ReloadCause::Refresh);
}

void Ref::onDispose(std::function<void()> callback) const
{
    // The callback list belongs to the element, not to the build, so a late callback stored there
    // could wait for the end of a newer build.
    if (!_token->alive()) {
        callback();
        return;
    }
    _token->element->disposeCallbacks.push_back(std::move(callback));
}

// ---- ProviderContainer ---------------------------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides, QObject *parent)
    : QObject(parent), _overrides(std::move(overrides))
{
}

ProviderContainer::~ProviderContainer()
{
    // Runs while the members are still intact, because disposing elements uses the map and the
    // queues. After an explicit dispose() this does nothing.
    dispose();
}

void ProviderContainer::checkAlive() const
{
    if (_disposed)
        throw ProviderDisposedError();
}

detail::Element *ProviderContainer::find(const detail::ProviderKey &key) const
{
    const auto it = _elements.find(key);
    return it == _elements.end() ? nullptr : it->second.get();
}

detail::Element *ProviderContainer::obtain(const detail::ProviderKey &key,
                                           const std::shared_ptr<const detail::ProviderDef> &declared)
{
    checkAlive();
    if (auto *existing = find(key))
        return existing;

    // An override of this very family member wins over one of the whole family.
    std::shared_ptr<const detail::ProviderDef> effective = declared;
    const Override *chosen = nullptr;
    // An exact argument match ends the search, while a family-wide override is only kept as a
    // fallback, the first one winning. With overrides F, F(2), F in that order, F(2) gets the
    // second and F(3) the first.
    for (const auto &candidate : _overrides) {
        if (candidate._target.get() != key.def)
            continue;
        if (candidate._arg) {
            if (key.arg && key.arg->hash == candidate._arg->hash && key.arg->equals(*candidate._arg)) {
                chosen = &candidate;
                break;
            }
        } else if (!chosen) {
            chosen = &candidate;
        }
    }
    if (chosen)
        effective = chosen->_replacement;

    auto element = effective->createElement();
    element->container = this;
    element->key = key;
    element->declared = declared;
    element->effective = effective;
    // Lifetime follows the declaration, so an override cannot change whether a provider is
    // auto-disposed.
    element->autoDispose = declared->autoDispose;
    element->order = _nextOrder++;
    // A placeholder that is not current, so that markDirty, rebuild and disposeElement can use the
    // token without a null check before the first build.
    element->token = std::make_shared<detail::BuildToken>();
    element->token->current = false;
    element->token->container = this;
    // The new element still has to be built and counts as dirty; rebuild or disposeElement takes
    // it off the count again.
    ++_dirtyCount;
    auto *raw = element.get();
    _elements.emplace(key, std::move(element));
    // Read once and never listened to: an auto-disposed provider goes after this turn.
    queueDisposeCheck(raw);
    return raw;
}

void ProviderContainer::ensureFresh(detail::Element *element)
{
    // Reached again from inside its own build: A reads B, and B reads A while A is still building.
    if (element->building)
        throw CircularDependencyError();
    // With nothing dirty anywhere, a read skips the walk through the dependency graph.
    if (_dirtyCount == 0)
        return;
    // Dependencies come first because rebuilding one can mark this element dirty, so its own flag
    // is tested only after the loop. The walk uses a copy, and each entry is checked again, since
    // a rebuild along the way may change the set.
    if (!element->dependencies.empty()) {
        const std::vector<detail::Element *> dependencies(element->dependencies.begin(),
                                                          element->dependencies.end());
        for (auto *dependency : dependencies) {
            if (!dependency->disposed && element->dependencies.count(dependency))
                ensureFresh(dependency);
        }
    }
    if (element->dirty && !element->disposed)
        rebuild(element);
}

void ProviderContainer::rebuild(detail::Element *element)
{
    // End the previous build: its cleanups run, its dependencies are dropped and recorded anew.
    runCleanups(*element);
    for (auto *dependency : element->dependencies) {
        dependency->dependents.erase(element);
        // Only queued, not decided here: the coming build may well depend on it again before the
        // check runs.
        queueDisposeCheck(dependency);
    }
    element->dependencies.clear();

    element->token->current = false;
    // A new token instead of reviving the old one: a Ref kept by an earlier build's coroutine
    // shares the old token and must stay over.
    element->token = std::make_shared<detail::BuildToken>();
    element->token->element = element;
    element->token->container = this;
    // Cleared before building, so an invalidation during the build is counted and queued anew. If
    // the build throws, the element stays clean until something marks it dirty again.
    element->dirty = false;
    --_dirtyCount;
    element->building = true;
    const Ref ref(element->token);
    try {
        element->build(ref);
    } catch (...) {
        element->building = false;
        element->pendingCause = ReloadCause::None;
        throw;
    }
    element->building = false;
    element->built = true;
    element->pendingCause = ReloadCause::None;
}

void ProviderContainer::addDependency(const detail::BuildToken &token, detail::Element *dependency)
{
    // A build that is over (superseded or disposed) records nothing; its reads are plain reads.
    if (!token.alive() || token.element == dependency)
        return;
    // Both directions are kept: ensureFresh follows dependencies, markDependentsDirty follows
    // dependents. Whoever removes one half must remove the other.
    token.element->dependencies.insert(dependency);
    dependency->dependents.insert(token.element);
}

void ProviderContainer::addSubscription(detail::Element *element, std::shared_ptr<detail::SubscriptionState> state)
{
    state->element = element;
    element->subscriptions.push_back(std::move(state));
}

void ProviderContainer::removeSubscription(detail::SubscriptionState &state)
{
    auto *element = state.element;
    state.element = nullptr;
    if (!element || element->disposed)
        return;
    // The last entry fills the gap, so listener order is not preserved: closing the first of L1,
    // L2, L3 leaves L3, L2.
    auto &list = element->subscriptions;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto &s) { return s.get() == &state; });
    if (it != list.end()) {
        *it = std::move(list.back());
        list.pop_back();
    }
    queueDisposeCheck(element);
}

void ProviderContainer::markDirty(detail::Element *element, ReloadCause cause)
{
    if (element->disposed || _disposed)
        return;
    // A refresh overrides any pending cause; otherwise the first cause stays until the rebuild
    // ends.
    if (cause == ReloadCause::Refresh || element->pendingCause == ReloadCause::None)
        element->pendingCause = cause;
    // Counted once however often it is invalidated, which keeps _dirtyCount equal to the number of
    // dirty elements. Repeated entries in _scheduled do no harm, as runTurn skips those already
    // rebuilt.
    if (!element->dirty) {
        element->dirty = true;
        ++_dirtyCount;
        element->token->current = false;
    }
    _scheduled.push_back(element);
    scheduleTurn();
}

void ProviderContainer::invalidateKey(const detail::ProviderKey &key)
{
    checkAlive();
    if (auto *element = find(key))
        markDirty(element, ReloadCause::Refresh);
}

void ProviderContainer::invalidateFamily(const detail::ProviderDef *family)
{
    checkAlive();
    // Overridden instances are found too, because they stay stored under the key of the declared
    // family.
    std::vector<detail::Element *> members;
    for (const auto &[key, element] : _elements) {
        if (key.def == family)
            members.push_back(element.get());
    }
    for (auto *element : members)
        markDirty(element, ReloadCause::Refresh);
}

void ProviderContainer::queueDisposeCheck(detail::Element *element)
{
    if (!element->autoDispose || element->disposeCheckQueued || element->disposed || _disposing)
        return;
    // The flag keeps an element from being queued twice; runTurn clears it before deciding.
    element->disposeCheckQueued = true;
    _disposeChecks.push_back(element);
    scheduleTurn();
}

void ProviderContainer::scheduleTurn()
{
    if (_turnQueued || _disposing)
        return;
    // Any number of requests before the turn runs share one queued call.
    _turnQueued = true;
    QMetaObject::invokeMethod(this, &ProviderContainer::runTurn, Qt::QueuedConnection);
}

// The work left over from an event-loop turn: rebuild what was invalidated and is still listened to
// (dependencies first), then dispose the auto-disposed providers that nobody needs any more.
void ProviderContainer::runTurn()
{
    // Reset first, so that work arising during this turn can queue another one.
    _turnQueued = false;
    if (_disposed)
        return;
    // A builder that runs a nested event loop can bring a turn in here. It is put off, since it
    // would free elements the outer turn still uses.
    if (_inTurn) {
        scheduleTurn();
        return;
    }
    _inTurn = true;
    // Rebuilding may schedule further elements, so batches are taken until none are left. An
    // element nobody needs leaves the queue but stays dirty and is built at its next read.
    while (!_scheduled.empty()) {
        const auto batch = std::exchange(_scheduled, {});
        for (auto *element : batch) {
            if (element->disposed || !element->dirty || !element->needed())
                continue;
            try {
                ensureFresh(element);
            } catch (const std::exception &error) {
                qWarning("A provider rebuild failed: %s", error.what());
            }
        }
    }
    const auto checks = std::exchange(_disposeChecks, {});
    for (auto *element : checks) {
        element->disposeCheckQueued = false;
        // Need is judged only now, so a provider that gained a listener since the check was queued
        // survives.
        if (!element->disposed && !element->needed())
            disposeElement(element);
    }
    _inTurn = false;
    // Cleanups may have queued work for providers that were disposed after them: forget it before
    // the disposed providers are freed.
    std::erase_if(_scheduled, [](auto *e) { return e->disposed; });
    std::erase_if(_disposeChecks, [](auto *e) { return e->disposed; });
    _graveyard.clear();
    // Disposing an element queues checks for its dependencies, so an unneeded chain goes one link
    // per turn.
    if (!_scheduled.empty() || !_disposeChecks.empty())
        scheduleTurn();
}

void ProviderContainer::disposeElement(detail::Element *element)
{
    if (element->disposed)
        return;
    // Set before the cleanups, so that a nested call returns early and markDirty ignores the
    // element.
    element->disposed = true;
    if (element->dirty)
        --_dirtyCount;
    element->token->current = false;
    // Cleanups may still reach the container through their Ref; afterwards the Ref is dead.
    runCleanups(*element);
    element->token->element = nullptr;
    element->failWaiters(std::make_exception_ptr(ProviderDisposedError()));
    element->onDisposed();
    // Subscription handles may outlive the element; with the pointer cleared, closing them later
    // does not reach for it.
    for (auto &subscription : element->subscriptions)
        subscription->element = nullptr;
    element->subscriptions.clear();
    for (auto *dependency : element->dependencies) {
        dependency->dependents.erase(element);
        queueDisposeCheck(dependency);
    }
    element->dependencies.clear();
    for (auto *dependent : element->dependents)
        dependent->dependencies.erase(element);
    element->dependents.clear();

    const auto it = _elements.find(element->key);
    if (it != _elements.end() && it->second.get() == element) {
        // Moved aside instead of freed, while the key becomes free: a later obtain creates a new
        // element.
        _graveyard.push_back(std::move(it->second));
        _elements.erase(it);
    }
    if (!_inTurn)
        scheduleTurn(); // frees the graveyard once the current call stack is gone
}

void ProviderContainer::dispose()
{
    if (_disposing)
        return;
    // Stops new turns and dispose checks from being queued. _disposed follows only at the end, so
    // cleanups can still reach the container through their Ref.
    _disposing = true;
    // Dependents go before what they depend on; among independent ones, the newest first.
    std::vector<detail::Element *> remaining;
    remaining.reserve(_elements.size());
    for (const auto &[key, element] : _elements)
        remaining.push_back(element.get());
    std::sort(remaining.begin(), remaining.end(), [](auto *a, auto *b) { return a->order > b->order; });
    // Several passes may be needed. If X (order 0) created Y (order 1) by watching it, Y comes
    // first but is skipped for its dependent; X goes, and Y follows in the second pass.
    while (!remaining.empty()) {
        bool progressed = false;
        for (auto *element : remaining) {
            if (element->disposed || !element->dependents.empty())
                continue;
            disposeElement(element);
            progressed = true;
        }
        std::erase_if(remaining, [](auto *e) { return e->disposed; });
        if (!progressed && !remaining.empty())
            disposeElement(remaining.front()); // a cycle cannot form, but never loop forever
    }
    _disposed = true;
    // The queues hold raw pointers, so they are emptied before the elements are freed.
    _scheduled.clear();
    _disposeChecks.clear();
    _graveyard.clear();
    _elements.clear();
}

void ProviderContainer::attachTo(QWidget *widget)
{
    detail::attachObject(widget, containerProperty, this);
}

ProviderContainer *ProviderContainer::of(const QWidget *widget)
{
    return detail::findAttached<ProviderContainer>(widget, containerProperty);
}

} // namespace kestro
