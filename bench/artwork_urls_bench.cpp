#include "features/library/domain/artwork_url.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

// One provider value holding many addresses, half of them repeats: removing repeats must stay linear.
static void BM_ArtworkUrlsManyAddresses(benchmark::State &state)
{
    const int count = int(state.range(0));
    QJsonArray value;
    for (int i = 0; i < count; ++i)
        value.append(QStringLiteral("http://img.example/p/%1.jpg").arg(i % (count / 2)));
    for (auto _ : state)
        benchmark::DoNotOptimize(kestro::artworkUrls(value));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ArtworkUrlsManyAddresses)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
