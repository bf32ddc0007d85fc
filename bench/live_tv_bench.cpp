// The Live TV tab on a 100,000-channel playlist in 1,000 groups: deriving the visible catalog and its
// categories, a search keystroke to its results, and a frame of the channel shelf while scrolling.
#include "core/theme/app_theme_context.h"
#include "features/channels/application/channel_search.h"
#include "features/channels/application/live_catalog.h"
#include "features/channels/presentation/channel_grid_shelf.h"
#include "navigation/page_storage.h"

#include "testing/fake_timer_scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

namespace {

using namespace kestro;

QList<Channel> bigCatalog(int count = 100000, int groups = 1000)
{
    static const char *const words[] = {"News", "Sport", "Movies", "Kids", "Music", "Docs", "Travel", "Science"};
    QList<Channel> channels;
    channels.reserve(count);
    const int perGroup = count / groups;
    for (int i = 0; i < count; ++i) {
        const int group = i / perGroup;
        const QString id = QString::number(i + 1);
        const QString name = QStringLiteral("%1 %2 HD").arg(QLatin1String(words[i % 8])).arg(i + 1);
        channels.append(Channel(id, QStringLiteral("channel%1.example").arg(i), QStringLiteral("channel%1example").arg(i),
                                name, QStringLiteral("http://tv.example/live/u/p/%1.ts").arg(id),
                                QStringLiteral("Group %1").arg(group + 1, 4, 10, QLatin1Char('0')), std::nullopt,
                                i % perGroup + 1, std::nullopt));
    }
    return channels;
}

// What the screen does for a new channel list or hidden set: the visible catalog, its groups and the
// category list.
void BM_LiveCategoryDerivation(benchmark::State &state)
{
    const QList<Channel> channels = bigCatalog();
    QSet<QString> hidden;
    if (state.range(0))
        for (int g = 1; g <= 10; ++g)
            hidden.insert(QStringLiteral("Group %1").arg(g * 97, 4, 10, QLatin1Char('0')));
    for (auto _ : state) {
        const VisibleLiveCatalog visible = visibleLiveCatalog(channels, hidden);
        const QStringList categories = liveCategories(visible.groups, true);
        benchmark::DoNotOptimize(categories.size());
    }
}
BENCHMARK(BM_LiveCategoryDerivation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One keystroke after the quiet time, to the results on the interface thread: the filter job over the
// catalog's documents (built once per catalog, before), then the channels picked out.
void BM_ChannelSearchKeystroke(benchmark::State &state)
{
    const QList<Channel> channels = bigCatalog();
    kestro::testing::FakeTimerScheduler timers;
    const QString group = state.range(0) ? QStringLiteral("Group 0500") : LiveCategory::allChannels;
    ChannelSearch search(timers, [group] { return group; });
    search.syncCatalog(channels);
    // The documents of the catalog, once.
    search.textChanged(QStringLiteral("x"));
    timers.fireNext();
    while (search.searching())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    static const char *const queries[] = {"sport 4", "news 12", "movies", "hd", "channel9"};
    int step = 0;
    for (auto _ : state) {
        search.textChanged(QLatin1String(queries[step++ % 5]));
        timers.fireNext();
        while (search.searching())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        benchmark::DoNotOptimize(search.results().size());
    }
}
BENCHMARK(BM_ChannelSearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first search over a new catalogue of 200,000 channels, from the key press with nothing prepared
// to the results on the interface thread (the quiet time itself left out): the catalogue's documents
// and the filter.
void BM_ChannelFirstSearch(benchmark::State &state)
{
    const QList<Channel> channels = bigCatalog(200000, 2000);
    kestro::testing::FakeTimerScheduler timers;
    // Made and freed outside the clock.
    std::optional<ChannelSearch> search;
    QList<Channel> catalogue;
    for (auto _ : state) {
        state.PauseTiming();
        search.reset();
        // A catalogue of its own each time: its documents are not those of an earlier round.
        catalogue = channels;
        catalogue.detach();
        search.emplace(timers, [] { return LiveCategory::allChannels; });
        search->syncCatalog(catalogue);
        state.ResumeTiming();
        search->textChanged(QStringLiteral("sport 4"));
        timers.fireNext();
        while (search->searching())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        benchmark::DoNotOptimize(search->results().size());
    }
}
BENCHMARK(BM_ChannelFirstSearch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A frame of the Live TV shelf at 1920 x 1080 while scrolling, with every one of 1,000 or 100,000 cards
// shown (as after many "Show More").
void BM_ChannelShelfFrame(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    const QList<Channel> channels = bigCatalog(count, std::max(1, count / 100));
    QWidget window;
    AppThemeContext::install(&window);
    auto *storage = new PageStorage(&window);
    storage->attachTo(&window);
    storage->write(ChannelGridShelf::countKey(QStringLiteral("All Channels")), count);
    window.resize(1920, 1080);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *shelf = new ChannelGridShelf(content);
    column->addWidget(shelf);
    scroll->setWidget(content);
    window.show();
    QCoreApplication::processEvents();
    shelf->setShelf({QStringLiteral("All Channels"), QStringLiteral("channels"), channels});
    shelf->setProgramLabels(nullptr, QStringLiteral("No current EPG data"));
    QCoreApplication::processEvents();
    QImage frame(scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = scroll->verticalScrollBar();
    const int start = bar->maximum() / 2;
    int step = 0;
    QElapsedTimer clock;
    qint64 paintNanos = 0;
    for (auto _ : state) {
        bar->setValue(start + (step++ * 37) % 4000);
        frame.fill(QColor::fromRgba(0xFF0B0D13));
        clock.start();
        // What the window paints of the shelf for this offset: the part of the cards in the view.
        const QRect visible = QRect(shelf->grid()->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
        shelf->grid()->render(&frame, QPoint(), QRegion(visible), QWidget::RenderFlags());
        paintNanos += clock.nsecsElapsed();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["paint_ms"] = benchmark::Counter(double(paintNanos) / 1e6 / double(state.iterations()));
    state.counters["cards"] = shelf->visibleCount();
}
BENCHMARK(BM_ChannelShelfFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
