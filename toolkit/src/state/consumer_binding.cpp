#include "state/consumer_binding.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>
#include <vector>

namespace kestro {

namespace {

// The refreshes queued during one event-loop turn, run together from one posted call: a change
// that a thousand views watch costs one event, not a thousand.
class RefreshBatch {
public:
    void add(ConsumerBinding *binding)
    {
        _queue.emplace_back(binding);
        if (_posted)
            return;
        _posted = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { run(); }, Qt::QueuedConnection);
    }

private:
    void run()
    {
        _posted = false;
        const auto queue = std::exchange(_queue, {});
        for (const auto &binding : queue) {
            if (binding && binding->refreshQueued())
                binding->refresh();
        }
    }

    std::vector<QPointer<ConsumerBinding>> _queue;
    bool _posted = false;
};

RefreshBatch &refreshBatch()
{
    static RefreshBatch batch;
    return batch;
}

} // namespace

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
    refreshBatch().add(this);
}

} // namespace kestro
