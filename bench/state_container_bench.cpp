// How long one invalidation takes to reach every view that watches a large list.
#include "state/consumer_binding.h"
#include "state/providers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace {

struct Item {
    int id = 0;
    QString title;
};

// 1,000 views watch a provider of 100,000 items; each iteration invalidates the provider, whose
// rebuild hands out another list, and runs the event loop until every view has refreshed once.
void BM_InvalidationReachesWatchingViews(benchmark::State &state)
{
    using namespace kestro;
    const auto viewCount = static_cast<int>(state.range(0));
    QList<Item> lists[2];
    for (auto &list : lists) {
        list.reserve(100'000);
        for (int i = 0; i < 100'000; ++i)
            list.append(Item{i, QStringLiteral("Item %1").arg(i)});
    }
    int generation = 0;
    const Provider<QList<Item>> listProvider([&](Ref) { return lists[generation++ % 2]; });

    ProviderContainer container;
    QObject owner;
    long long refreshes = 0;
    long long seen = 0;
    std::vector<std::unique_ptr<ConsumerBinding>> views;
    views.reserve(static_cast<std::size_t>(viewCount));
    for (int i = 0; i < viewCount; ++i) {
        views.push_back(std::make_unique<ConsumerBinding>(container, &owner, [&](ConsumerBinding &view) {
            const auto items = view.watch(listProvider);
            seen += items.size();
            ++refreshes;
        }));
        views.back()->refresh();
    }

    for (auto _ : state) {
        const long long before = refreshes;
        container.invalidate(listProvider);
        while (refreshes < before + viewCount)
            QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(seen);
    state.counters["views"] = viewCount;
    state.counters["items"] = 100'000;
}

} // namespace

BENCHMARK(BM_InvalidationReachesWatchingViews)->Arg(1000)->Unit(benchmark::kMillisecond);
