#pragma once

#include "state/provider_container.h"

#include <QObject>
#include <QPointer>

#include <any>
#include <functional>
#include <memory>
#include <unordered_map>

namespace kestro {

// How a view reads providers. The widget owns one binding and gives it its refresh function; every
// provider the refresh watches is recorded, a change of any of them runs the refresh again (several
// changes in one event-loop turn give one run), and what a run no longer watches is let go. Listen
// registrations made by a run work the same way: kept while each run makes them again.
//
//   class ChannelsPage : public QWidget {
//       ConsumerBinding _binding{*ProviderContainer::of(parent), this, [this](ConsumerBinding &b) {
//           const auto channels = b.watch(availableChannelsProvider);
//           _list->setChannels(channels.valueOr({}));
//       }};
//   public:
//       explicit ChannelsPage(QWidget *parent) : QWidget(parent) { _binding.refresh(); }
//   };
//
// The binding is a child of its owner and goes with it; a run queued for a destroyed owner never
// happens. Exceptions of a run are caught and logged, never passed to the event loop.
class ConsumerBinding : public QObject {
    Q_OBJECT
public:
    using RefreshFunction = std::function<void(ConsumerBinding &)>;

    ConsumerBinding(ProviderContainer &container, QObject *owner, RefreshFunction refresh);
    ~ConsumerBinding() override;

    // During a run: reads the provider and records it. Outside a run: a plain read.
    template <ProviderHandle P>
    typename P::State watch(const P &provider)
    {
        using S = typename P::State;
        if (!_running)
            return _container->read(provider);
        Entry &entry = entryFor<S>(provider);
        entry.watched = true;
        return _container->read(provider);
    }

    // During a run: calls `callback(previous, next)` on every change for as long as runs register it.
    template <ProviderHandle P, typename Callback>
    void listen(const P &provider, Callback &&callback)
    {
        using S = typename P::State;
        if (!_running)
            return;
        Entry &entry = entryFor<S>(provider);
        entry.listener = std::function<void(const std::optional<S> &, const S &)>(std::forward<Callback>(callback));
    }

    template <ProviderHandle P>
    typename P::State read(const P &provider)
    {
        return _container->read(provider);
    }

    template <NotifierProviderHandle P>
    std::shared_ptr<typename P::NotifierType> notifier(const P &provider)
    {
        return _container->notifier(provider);
    }

    ProviderContainer &container() const { return *_container; }

    // Runs the refresh now (the first run, usually from the owner's constructor).
    void refresh();
    // Queues one run for the next event-loop turn; calls before it runs are folded into it.
    void markNeedsRefresh();
    bool refreshQueued() const { return _queued; }
    // Providers recorded by the last run (watched or listened).
    std::size_t subscriptionCount() const { return _entries.size(); }

private:
    struct Entry {
        ProviderSubscription subscription;
        bool watched = false;
        bool used = false;
        std::any listener; // std::function<void(const std::optional<S> &, const S &)>
    };

    template <typename S, typename P>
    Entry &entryFor(const P &provider)
    {
        const auto key = provider.key();
        auto it = _entries.find(key);
        if (it == _entries.end()) {
            auto entry = std::make_unique<Entry>();
            Entry *raw = entry.get();
            it = _entries.emplace(key, std::move(entry)).first;
            raw->subscription = _container->listen(provider, [this, raw](const std::optional<S> &previous, const S &next) {
                if (raw->watched)
                    markNeedsRefresh();
                if (raw->listener.has_value()) {
                    const auto &callback =
                        std::any_cast<const std::function<void(const std::optional<S> &, const S &)> &>(raw->listener);
                    callback(previous, next);
                }
            });
        }
        Entry &entry = *it->second;
        if (!entry.used) {
            entry.used = true;
            entry.watched = false;
            entry.listener.reset();
        }
        return entry;
    }

    QPointer<ProviderContainer> _container;
    RefreshFunction _refresh;
    std::unordered_map<detail::ProviderKey, std::unique_ptr<Entry>, detail::ProviderKeyHash> _entries;
    bool _running = false;
    bool _queued = false;
};

} // namespace kestro
