/*
 * Runs a view callback through a binding: refresh() calls it, what it watches becomes a
 * subscription, and a change to a watched value queues a later run that drainEvents() lets happen.
 * The tests count runs and subscriptions to tell when the callback ran again and what it still
 * holds. Where a binding is used, its first run comes from an explicit refresh(), made before
 * values change. The callbacks capture locals by reference, so those are declared ahead of the
 * binding.
 */
#include "state/consumer_binding.h"
#include "state/providers.h"

#include "state_test_support.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kestro;
using kestro::testing::drainEvents;

namespace {

class ValueNotifier : public Notifier<int> {
public:
    int build() { return 0; }
    void set(int value) { setState(value); }
};

class FlagNotifier : public Notifier<bool> {
public:
    bool build() { return true; }
    void set(bool value) { setState(value); }
};

} // namespace

TEST(ConsumerBinding, ChangesInOneTurnGiveOneRefreshWithTheLatestValues)
{
    // Both providers have the same notifier type, so the pair (3, 2) below comes out only if their
    // states are kept apart per provider object.
    const NotifierProvider<ValueNotifier> a;
    const NotifierProvider<ValueNotifier> b;
    ProviderContainer container;
    QWidget owner;
    std::vector<std::pair<int, int>> runs;
    ConsumerBinding binding(container, &owner, [&](ConsumerBinding &view) {
        runs.emplace_back(view.watch(a), view.watch(b));
    });
    binding.refresh();

    // No event loop turn passes between these changes, so the first queues the run and the others
    // add none. The callback fetches its values when it runs and so sees 3 for a, never 1.
    container.notifier(a)->set(1);
    container.notifier(b)->set(2);
    container.notifier(a)->set(3);
    EXPECT_TRUE(binding.refreshQueued());
    drainEvents();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs.back(), std::make_pair(3, 2));

    // A read is no dependency.
    const NotifierProvider<ValueNotifier> c;
    ConsumerBinding reader(container, &owner, [&](ConsumerBinding &view) { view.read(c); });
    reader.refresh();
    EXPECT_EQ(reader.subscriptionCount(), 0u);
}

TEST(ConsumerBinding, DropsWhatItNoLongerWatchesAndKeepsWhatItWatchesAgain)
{
    const NotifierProvider<FlagNotifier> showDetails;
    int detailBuilds = 0;
    int detailDisposals = 0;
    const auto details = Provider<int>([&](Ref ref) {
                             ++detailBuilds;
                             ref.onDispose([&] { ++detailDisposals; });
                             return 42;
                         }).autoDispose();
    const NotifierProvider<ValueNotifier> tick;

    ProviderContainer container;
    QWidget owner;
    int runs = 0;
    ConsumerBinding binding(container, &owner, [&](ConsumerBinding &view) {
        ++runs;
        view.watch(tick);
        // The set of watched providers depends on the flag: three subscriptions while it is true,
        // two once it is false.
        if (view.watch(showDetails))
            view.watch(details);
    });
    binding.refresh();
    EXPECT_EQ(binding.subscriptionCount(), 3u);

    // Each refresh re-watches the auto-disposed provider: it stays, built once.
    for (int i = 1; i <= 3; ++i) {
        container.notifier(tick)->set(i);
        // Draining inside the loop gives each tick its own run, so 1 + 3 makes 4. A single drain
        // after the loop would fold the ticks into one run.
        drainEvents();
    }
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(detailBuilds, 1);
    EXPECT_EQ(detailDisposals, 0);

    container.notifier(showDetails)->set(false);
    drainEvents();
    // The run for false does not watch details again, so its subscription ends, and the same drain
    // disposes of the provider that nobody listens to.
    EXPECT_EQ(binding.subscriptionCount(), 2u);
    EXPECT_EQ(detailDisposals, 1);
    EXPECT_FALSE(container.exists(details));
}

TEST(ConsumerBinding, ListenersRegisteredByARunSeePreviousAndNext)
{
    const NotifierProvider<ValueNotifier> value;
    ProviderContainer container;
    QWidget owner;
    bool listening = true;
    std::vector<std::pair<std::optional<int>, int>> heard;
    ConsumerBinding binding(container, &owner, [&](ConsumerBinding &view) {
        if (listening)
            view.listen(value, [&](const std::optional<int> &previous, const int &next) {
                heard.emplace_back(previous, next);
            });
    });
    binding.refresh();
    container.notifier(value)->set(4);
    // No drain comes first: the listener is called within set(), while runs of the view are
    // queued.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_pair(std::optional<int>(0), 4));
    EXPECT_FALSE(binding.refreshQueued()) << "listening alone does not re-run the view";

    listening = false;
    // A listener belongs to the run that registered it. This run registers none, so the 5 goes
    // unheard.
    binding.refresh();
    container.notifier(value)->set(5);
    EXPECT_EQ(heard.size(), 1u);
}

TEST(ConsumerBinding, AGoneOwnerOrContainerEndsTheBindingQuietly)
{
    const NotifierProvider<ValueNotifier> value;
    auto container = std::make_unique<ProviderContainer>();
    int runs = 0;
    {
        auto owner = std::make_unique<QWidget>();
        // The owner deletes the binding, so this pointer dangles after owner.reset() and must not
        // be used from then on.
        auto *binding = new ConsumerBinding(*container, owner.get(), [&](ConsumerBinding &view) {
            ++runs;
            view.watch(value);
        });
        binding->refresh();
        container->notifier(value)->set(1); // queues a run
        owner.reset();                       // takes the binding with it
    }
    drainEvents();
    EXPECT_EQ(runs, 1);

    QWidget owner;
    ConsumerBinding binding(*container, &owner, [&](ConsumerBinding &view) {
        ++runs;
        view.watch(value);
    });
    binding.refresh();
    container.reset();
    // With the container gone, refresh() leaves the callback alone, and runs stays at 2: one from
    // each half of the test.
    binding.refresh();
    drainEvents();
    EXPECT_EQ(runs, 2);
}

TEST(ConsumerBinding, ViewsFindTheContainerOfTheirWindow)
{
    ProviderContainer container;
    QWidget window;
    // Neither page nor button has a container attached, so the lookup has to climb two parents to
    // reach the window's.
    auto *page = new QWidget(&window);
    auto *button = new QWidget(page);
    EXPECT_EQ(ProviderContainer::of(button), nullptr);
    container.attachTo(&window);
    EXPECT_EQ(ProviderContainer::of(button), &container);
    EXPECT_EQ(ProviderContainer::of(&window), &container);
}
