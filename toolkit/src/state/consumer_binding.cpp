#include "state/consumer_binding.h"

#include <QMetaObject>

#include <vector>

namespace kestro {

ConsumerBinding::ConsumerBinding(ProviderContainer &container, QObject *owner, RefreshFunction refresh)
    : QObject(owner), _container(&container), _refresh(std::move(refresh))
{
}

ConsumerBinding::~ConsumerBinding() = default;

void ConsumerBinding::refresh()
{
    _queued = false;
    if (!_container || _container->isDisposed() || _running)
        return;
    for (auto &[key, entry] : _entries)
        entry->used = false;
    _running = true;
    try {
        _refresh(*this);
    } catch (const std::exception &error) {
        qWarning("A view's refresh failed: %s", error.what());
    } catch (...) {
        qWarning("A view's refresh failed");
    }
    _running = false;
    // Let go of what this run no longer watched; an auto-disposed provider among them is disposed
    // after this turn unless someone watches it again by then.
    std::vector<detail::ProviderKey> unused;
    for (const auto &[key, entry] : _entries) {
        if (!entry->used)
            unused.push_back(key);
    }
    for (const auto &key : unused)
        _entries.erase(key);
}

void ConsumerBinding::markNeedsRefresh()
{
    if (_queued)
        return;
    _queued = true;
    QMetaObject::invokeMethod(this, &ConsumerBinding::refresh, Qt::QueuedConnection);
}

} // namespace kestro
