/*
 * Checks how a container builds, caches, rebuilds and disposes of provider values. A build runs
 * when its value is first needed; a change makes dependents stale, a read brings a stale value up
 * to date at once, and drainEvents() runs queued rebuilds and auto-dispose checks. Asynchronous
 * builds wait on Gates, numbered in the order the builds ask for them, so a test decides which one
 * finishes first. What build functions capture by reference is declared before the container,
 * because cleanups can still use it while the container is destroyed.
 */
#include "state/providers.h"

#include "state_test_support.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace kestro;
using kestro::testing::drainEvents;
using kestro::testing::Gates;
// A QCoro task can be moved but not copied, hence the move. The outcome returned is shared with
// the running coroutine, so a test can look at it before the task has finished.
template <typename T>
auto startTask(QCoro::Task<T> task) { return kestro::testing::start(std::move(task)); }

namespace {

class CounterNotifier : public Notifier<int> {
public:
    virtual ~CounterNotifier() = default;
    // Virtual so that a derived notifier can be supplied by an override and start from another
    // value.
    virtual int build() { return 0; }
    void set(int value) { setState(value); }
};

} // namespace

TEST(ProviderKinds, PlainProvidersFollowWhatTheyWatchAndNotifiersChangeThem)
{
    const NotifierProvider<CounterNotifier> counter;
    int doubledBuilds = 0;
    const Provider<int> doubled([&](Ref ref) {
        ++doubledBuilds;
        return ref.watch(counter) * 2;
    });
    int readerBuilds = 0;
    // Reads without watching: never rebuilt by the counter.
    const Provider<int> snapshot([&](Ref ref) {
        ++readerBuilds;
        return ref.read(counter);
    });

    ProviderContainer container;
    EXPECT_EQ(container.read(doubled), 0);
    EXPECT_EQ(container.read(snapshot), 0);
    container.notifier(counter)->set(21);
    EXPECT_EQ(container.read(doubled), 42) << "a read sees the change before the queued rebuild";
    EXPECT_EQ(container.read(snapshot), 0);
    drainEvents();
    // One build came from the first read and one from the read that gave 42. That read already
    // brought the value up to date, so the drain had nothing left to rebuild.
    EXPECT_EQ(doubledBuilds, 2);
    EXPECT_EQ(readerBuilds, 1);

    // Setting the same value is no change: nothing is rebuilt.
    container.notifier(counter)->set(21);
    drainEvents();
    EXPECT_EQ(doubledBuilds, 2);
}

TEST(ProviderKinds, DiamondDependenciesRebuildOnceWithConsistentValues)
{
    const NotifierProvider<CounterNotifier> source;
    const Provider<int> left([&](Ref ref) { return ref.watch(source) + 1; });
    const Provider<int> right([&](Ref ref) { return ref.watch(source) * 10; });
    std::vector<std::pair<int, int>> seen;
    const Provider<int> joined([&](Ref ref) {
        const int l = ref.watch(left);
        const int r = ref.watch(right);
        // Records what each build saw: (1, 0) at first, then (3, 20) for a source of 2. Rebuilding
        // as soon as left changed would add an entry such as (3, 0) and make three.
        seen.emplace_back(l, r);
        return l + r;
    });

    ProviderContainer container;
    // Listening causes the first build and keeps joined current, so the drain alone rebuilds it
    // without a read. The subscription has to be held, since listening ends when it is destroyed.
    auto subscription = container.listen(joined, [](const std::optional<int> &, const int &) {});
    container.notifier(source)->set(2);
    drainEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), std::make_pair(3, 20)) << "never a mix of old and new values";
}

TEST(ProviderKinds, ListenReportsPreviousAndNextOnRealChangesOnly)
{
    const NotifierProvider<CounterNotifier> counter;
    ProviderContainer container;
    std::vector<std::pair<std::optional<int>, int>> calls;
    // The last argument asks for a call at once with the current value. Nothing came before it, so
    // the first entry is (nullopt, 0).
    auto subscription = container.listen(
        counter, [&](const std::optional<int> &previous, const int &next) { calls.emplace_back(previous, next); },
        true);
    auto notifier = container.notifier(counter);
    notifier->set(1);
    notifier->set(1);
    notifier->set(5);
    subscription.close();
    notifier->set(9);

    // One immediate call and four sets leave three entries: the repeated 1 is no change, and 9
    // arrives after close().
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(std::optional<int>(), 0));
    EXPECT_EQ(calls[1], std::make_pair(std::optional<int>(0), 1));
    EXPECT_EQ(calls[2], std::make_pair(std::optional<int>(1), 5));
}

TEST(ProviderKinds, FamiliesKeepOneInstancePerArgumentByValue)
{
    int builds = 0;
    // The build count is part of the text, so a result shows which build made it. Reading "a"
    // through a separately made string still gives A1, so the member is found by the argument's
    // content.
    const auto label = Provider<QString>::family<QString>([&](Ref, QString name) {
        ++builds;
        return name.toUpper() + QString::number(builds);
    });

    ProviderContainer container;
    EXPECT_EQ(container.read(label(QStringLiteral("a"))), QStringLiteral("A1"));
    EXPECT_EQ(container.read(label(QString::fromLatin1("a"))), QStringLiteral("A1"));
    EXPECT_EQ(container.read(label(QStringLiteral("b"))), QStringLiteral("B2"));

    container.invalidate(label(QStringLiteral("a")));
    EXPECT_EQ(container.read(label(QStringLiteral("a"))), QStringLiteral("A3"));
    EXPECT_EQ(container.read(label(QStringLiteral("b"))), QStringLiteral("B2")) << "other members untouched";

    // Invalidating the family makes both existing members stale. They rebuild as they are read, so
    // "a" takes count 4 and "b" count 5.
    container.invalidate(label);
    EXPECT_EQ(container.read(label(QStringLiteral("a"))), QStringLiteral("A4"));
    EXPECT_EQ(container.read(label(QStringLiteral("b"))), QStringLiteral("B5"));
    EXPECT_FALSE(container.exists(label(QStringLiteral("c")))) << "invalidating a family creates nothing";
}

TEST(ProviderKinds, BuildsThatReadThemselvesFail)
{
    const Provider<int> *selfRef = nullptr;
    // selfRef is still null when this provider is constructed. That works because the build
    // function runs at the read, after the pointer has been set.
    const Provider<int> loop([&](Ref ref) { return ref.watch(*selfRef) + 1; });
    selfRef = &loop;
    ProviderContainer container;
    // The inner watch meets a build that is still running and throws instead of recursing without
    // end. The error leaves through the read and is also kept, which holdsError() then reports.
    EXPECT_THROW(container.read(loop), CircularDependencyError);
    EXPECT_TRUE(container.holdsError(loop));
}

TEST(ProviderKinds, ExistsAndPeekNeverCreateAndErroredProvidersReset)
{
    int attempts = 0;
    // The throw happens inside a coroutine, so it ends up in the task and the read returns an
    // AsyncValue holding the error instead of throwing. Neither attempt suspends, so the first
    // read already has the outcome.
    const FutureProvider<int> flaky([&](Ref) -> QCoro::Task<int> {
        if (++attempts == 1)
            throw std::runtime_error("offline");
        co_return 7;
    });
    ProviderContainer container;
    EXPECT_FALSE(container.exists(flaky));
    EXPECT_FALSE(container.peek(flaky).has_value());
    EXPECT_FALSE(container.holdsError(flaky));
    EXPECT_FALSE(container.exists(flaky)) << "the checks created nothing";

    EXPECT_TRUE(container.read(flaky).hasError());
    ASSERT_TRUE(container.holdsError(flaky));
    // A failed build is kept like a value, so further reads would find the same error.
    // Invalidating makes the next read build again, and that second attempt gives 7.
    container.invalidate(flaky);
    EXPECT_EQ(container.read(flaky).requireValue(), 7);
    EXPECT_FALSE(container.holdsError(flaky));
}

TEST(FutureProviders, RefreshAndReloadAreToldApartAndKeepThePreviousValue)
{
    const NotifierProvider<CounterNotifier> page;
    Gates<int> gates;
    const FutureProvider<int> items([&](Ref ref) -> QCoro::Task<int> {
        // Watched ahead of the await, so the dependency is on record while the build still waits.
        // The result names both inputs: page 3 and gate value 4 give 3 * 100 + 4 = 304.
        const int p = ref.watch(page);
        const int loaded = co_await gates.next();
        co_return p * 100 + loaded;
    });

    ProviderContainer container;
    auto subscription = container.listen(items, [](const auto &, const auto &) {});
    EXPECT_TRUE(container.read(items).isLoading());
    EXPECT_FALSE(container.read(items).isRefreshing() || container.read(items).isReloading());
    // Gate 0 belongs to the first build. Each rebuild asks for a new gate, so the refresh waits on
    // gate 1 and the reload on gate 2.
    gates.open(0, 1);
    drainEvents();
    EXPECT_EQ(container.read(items).requireValue(), 1);

    container.invalidate(items);
    // The rebuild is only queued by invalidate(). This drain starts it, and gate 1 does not exist
    // before that.
    drainEvents();
    auto state = container.read(items);
    EXPECT_TRUE(state.isRefreshing());
    EXPECT_FALSE(state.isReloading());
    EXPECT_EQ(*state.valueOrNull(), 1) << "the previous value stays during the refresh";
    // The handlers are for data, error and loading, in that order, with -1 and -2 marking the last
    // two. During a refresh the data handler is still chosen, so the answer is 1.
    EXPECT_EQ(state.when([](int v) { return v; }, [](auto) { return -1; }, [] { return -2; }), 1);
    gates.open(1, 2);
    drainEvents();

    // A changed dependency makes the rebuild a reload, where invalidate() made it a refresh. The
    // old value, 0 * 100 + 2, stays readable, yet when() goes to the loading handler.
    container.notifier(page)->set(3);
    drainEvents();
    state = container.read(items);
    EXPECT_TRUE(state.isReloading());
    EXPECT_EQ(*state.valueOrNull(), 2);
    EXPECT_EQ(state.when([](int v) { return v; }, [](auto) { return -1; }, [] { return -2; }), -2)
        << "a reload shows loading by default";
    gates.open(2, 4);
    drainEvents();
    EXPECT_EQ(container.read(items).requireValue(), 304);
    EXPECT_TRUE(container.read(items).isData());
}

TEST(FutureProviders, ErrorsKeepThePreviousValueReadable)
{
    Gates<int> gates;
    const FutureProvider<int> value([&](Ref) -> QCoro::Task<int> { co_return co_await gates.next(); });
    ProviderContainer container;
    auto subscription = container.listen(value, [](const auto &, const auto &) {});
    gates.open(0, 5);
    drainEvents();
    container.invalidate(value);
    // Must come before fail(1): it runs the rebuild that adds gate 1, and at(1) throws
    // std::out_of_range while there is only one gate.
    drainEvents();
    gates.fail(1, std::make_exception_ptr(std::runtime_error("gone")));
    drainEvents();
    const auto state = container.read(value);
    EXPECT_TRUE(state.hasError());
    EXPECT_FALSE(state.isLoading());
    // Error and value are held together after a failed rebuild. valueOrNull() still gives the old
    // 5, while requireValue() throws the error of the build that failed.
    ASSERT_TRUE(state.hasValue());
    EXPECT_EQ(*state.valueOrNull(), 5);
    EXPECT_THROW(state.requireValue(), std::runtime_error);
}

TEST(FutureProviders, ASupersededBuildsResultIsDropped)
{
    Gates<int> gates;
    const FutureProvider<int> value([&](Ref) -> QCoro::Task<int> { co_return co_await gates.next(); });
    ProviderContainer container;
    std::vector<int> published;
    auto subscription = container.listen(value, [&](const auto &, const AsyncValue<int> &next) {
        // Loading states reach this listener too, so only data is recorded.
        if (next.isData())
            published.push_back(*next.valueOrNull());
    });
    container.invalidate(value);
    drainEvents();
    // The first build still waits on gate 0 when the second starts, so two are under way at once.
    ASSERT_EQ(gates.count(), 2u);
    gates.open(1, 2); // the newer build finishes first
    drainEvents();
    gates.open(0, 1); // the older one finishes late
    drainEvents();
    // If the late result were accepted, this would hold {2, 1} and the provider would end up at 1.
    EXPECT_EQ(published, std::vector<int>{2});
    EXPECT_EQ(container.read(value).requireValue(), 2);
}

TEST(FutureProviders, APendingValueAwaitedAcrossAnInvalidationSettlesWithTheNewestBuild)
{
    Gates<int> gates;
    const FutureProvider<int> value([&](Ref) -> QCoro::Task<int> { co_return co_await gates.next(); });
    ProviderContainer container;
    // The waiter is tied to the provider's pending value and not to the build running now. Gate
    // 0's result of 1 passes it by, and gate 1's 2 completes it.
    auto awaited = startTask(container.future(value));
    container.invalidate(value); // nobody listens: the waiter alone brings the rebuild
    drainEvents();
    ASSERT_EQ(gates.count(), 2u);
    gates.open(0, 1);
    drainEvents();
    EXPECT_FALSE(awaited->done) << "the superseded build settles nothing";
    gates.open(1, 2);
    drainEvents();
    ASSERT_TRUE(awaited->done);
    EXPECT_EQ(awaited->value, 2);

    // With data at hand an await completes with it; with an error it fails.
    auto again = startTask(container.future(value));
    drainEvents();
    EXPECT_EQ(again->value, 2);
}

TEST(FutureProviders, WatchingThePendingValueOfAnotherProvider)
{
    Gates<QString> gates;
    const FutureProvider<QString> store([&](Ref) -> QCoro::Task<QString> { co_return co_await gates.next(); });
    const FutureProvider<int> length([&](Ref ref) -> QCoro::Task<int> {
        // watchFuture() waits for the value and also registers the dependency. Invalidating store
        // therefore builds length again, and that build waits for gate 1 and counts six
        // characters.
        const QString opened = co_await ref.watchFuture(store);
        co_return static_cast<int>(opened.size());
    });
    ProviderContainer container;
    auto subscription = container.listen(length, [](const auto &, const auto &) {});
    gates.open(0, QStringLiteral("abc"));
    drainEvents();
    EXPECT_EQ(container.read(length).requireValue(), 3);
    container.invalidate(store);
    drainEvents();
    gates.open(1, QStringLiteral("abcdef"));
    drainEvents();
    EXPECT_EQ(container.read(length).requireValue(), 6) << "the dependent followed the new store";
}

TEST(FutureProviders, VoidProvidersSayWhenTheyAreDone)
{
    Gates<int> gates;
    const FutureProvider<void> startup([&](Ref) -> QCoro::Task<void> { co_await gates.next(); });
    ProviderContainer container;
    // An Outcome stores a value, which a void task does not have, so a coroutine returning bool
    // wraps the wait.
    auto done = startTask([&]() -> QCoro::Task<bool> {
        // The closure is a temporary and is gone by the time the coroutine resumes. The captured
        // container is therefore used only ahead of the await, and the future is kept in a local
        // of the coroutine.
        auto wait = container.future(startup);
        co_await wait;
        co_return true;
    }());
    EXPECT_TRUE(container.read(startup).isLoading());
    gates.open(0, 0);
    drainEvents();
    EXPECT_TRUE(done->done);
    EXPECT_TRUE(container.read(startup).isData());
}

namespace {

class FavoritesNotifier : public AsyncNotifier<QList<QString>> {
public:
    // The gates are borrowed, so they have to outlive the notifier and its pending builds.
    explicit FavoritesNotifier(Gates<QList<QString>> *gates) : _gates(gates) {}
    QCoro::Task<QList<QString>> build() { return _gates->next(); }
    void add(const QString &id)
    {
        // Before anything has loaded, this starts from an empty list. It is a copy, and append()
        // detaches it from the list held in the state, so setState() receives new data and sees a
        // change.
        auto current = state().valueOr({});
        current.append(id);
        setState(AsyncValue<QList<QString>>::data(current));
    }

private:
    Gates<QList<QString>> *_gates;
};

} // namespace

TEST(AsyncNotifiers, BuildLoadsAndOperationsSetTheValue)
{
    Gates<QList<QString>> gates;
    // The notifier has no default constructor, so the provider is given a factory that passes the
    // gates in.
    const AsyncNotifierProvider<FavoritesNotifier> favorites(
        [&] { return std::make_shared<FavoritesNotifier>(&gates); });
    ProviderContainer container;
    auto loaded = startTask(container.future(favorites));
    EXPECT_TRUE(container.read(favorites).isLoading());
    gates.open(0, {QStringLiteral("a")});
    drainEvents();
    EXPECT_EQ(loaded->value, QList<QString>{QStringLiteral("a")});

    auto notifier = container.notifier(favorites);
    notifier->add(QStringLiteral("b"));
    EXPECT_EQ(container.read(favorites).requireValue(), (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));

    // The notifier object survives an invalidation; its build runs again.
    container.invalidate(favorites);
    drainEvents();
    EXPECT_EQ(container.notifier(favorites), notifier);
    EXPECT_EQ(gates.count(), 2u);
}

TEST(Disposal, PendingWaitsFailAndCleanupsRunDependentsFirst)
{
    std::vector<QString> order;
    Gates<int> gates;
    const Provider<int> base([&](Ref ref) {
        ref.onDispose([&] { order.push_back(QStringLiteral("base")); });
        return 1;
    });
    const Provider<int> middle([&](Ref ref) {
        ref.onDispose([&] { order.push_back(QStringLiteral("middle")); });
        return ref.watch(base) + 1;
    });
    const FutureProvider<int> top([&](Ref ref) -> QCoro::Task<int> {
        // Registered ahead of the await, because this build is still waiting when the container
        // goes and a later registration would not have been reached.
        ref.onDispose([&] { order.push_back(QStringLiteral("top")); });
        const int m = ref.watch(middle);
        co_return m + co_await gates.next();
    });

    auto container = std::make_unique<ProviderContainer>();
    // Created in an order unlike the dependency order.
    container->read(base);
    auto awaited = startTask(container->future(top));
    container->read(middle);
    container.reset();
    drainEvents();

    // Cleanups were registered as base, top, middle, since top registers its own before it watches
    // middle. Plain reverse order would give middle, top, base, so this result has to come from
    // the dependencies.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("top"), QStringLiteral("middle"), QStringLiteral("base")}));
    ASSERT_TRUE(awaited->done);
    EXPECT_THROW(std::rethrow_exception(awaited->error), ProviderDisposedError);
    gates.open(0, 1); // the abandoned build finishing late touches nothing
    drainEvents();
}

TEST(Disposal, ARebuildEndsThePreviousBuild)
{
    const NotifierProvider<CounterNotifier> counter;
    std::vector<int> cleaned;
    // Keeps the first build's Ref beyond that build, so that it can be questioned after a rebuild
    // has replaced it.
    std::optional<Ref> firstRef;
    const Provider<int> watcher([&](Ref ref) {
        const int value = ref.watch(counter);
        if (!firstRef)
            firstRef = ref;
        // The value is captured by copy because the cleanup runs long after this local is gone. It
        // also tells which build was cleaned up.
        ref.onDispose([&cleaned, value] { cleaned.push_back(value); });
        return value;
    });
    ProviderContainer container;
    container.read(watcher);
    EXPECT_TRUE(firstRef->mounted());
    container.notifier(counter)->set(1);
    // This read performs the rebuild without a drain. That ends the first build, whose cleanup
    // records 0; the new build's 1 is not recorded while it is current.
    container.read(watcher);
    EXPECT_EQ(cleaned, std::vector<int>{0});
    EXPECT_FALSE(firstRef->mounted());
    bool ranAtOnce = false;
    firstRef->onDispose([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce) << "a cleanup registered on a finished build runs at once";
}

TEST(AutoDispose, DecidedAfterTheTurnSoAReWatchKeepsTheInstance)
{
    int builds = 0;
    int disposals = 0;
    const auto lease = Provider<int>([&](Ref ref) {
                           ++builds;
                           ref.onDispose([&] { ++disposals; });
                           return builds;
                       }).autoDispose();

    ProviderContainer container;
    {
        auto first = container.listen(lease, [](const auto &, const auto &) {});
        drainEvents();
        first.close();
        // Watched again in the same turn: kept.
        auto second = container.listen(lease, [](const auto &, const auto &) {});
        // The check for listeners runs here and finds the second one. Disposing within close()
        // would have made the second listen build again, giving two builds.
        drainEvents();
        EXPECT_EQ(builds, 1);
        EXPECT_EQ(disposals, 0);
        EXPECT_TRUE(container.exists(lease));
    }
    // Leaving the scope destroyed the last subscription, and this drain carries out the disposal
    // that follows.
    drainEvents();
    EXPECT_EQ(disposals, 1);
    EXPECT_FALSE(container.exists(lease));
    EXPECT_EQ(container.read(lease), 2) << "computed anew on the next read";
    drainEvents();
    EXPECT_FALSE(container.exists(lease)) << "a read without listener does not keep it";
}

TEST(AutoDispose, DependenciesGoWithTheirLastDependent)
{
    int disposals = 0;
    const auto inner = Provider<int>([&](Ref ref) {
                           ref.onDispose([&] { ++disposals; });
                           return 1;
                       }).autoDispose();
    const auto outer = Provider<int>([&](Ref ref) { return ref.watch(inner) + 1; }).autoDispose();
    // Holds nothing yet: a provider watches its dependencies only once it is built, so inner can
    // go in the first half of the test.
    const Provider<int> keeper([&](Ref ref) { return ref.watch(inner); });

    ProviderContainer container;
    {
        auto subscription = container.listen(outer, [](const auto &, const auto &) {});
        drainEvents();
    }
    // Both go in one drain: disposing of outer removes the last watch on inner, which is then due
    // as well.
    drainEvents();
    EXPECT_FALSE(container.exists(outer));
    EXPECT_FALSE(container.exists(inner));
    EXPECT_EQ(disposals, 1);

    // A lasting provider keeps an auto-disposed dependency.
    container.read(keeper);
    // The keeper is not auto-disposed, so it stays after a read with no listener, and its watch
    // holds inner in place.
    drainEvents();
    EXPECT_TRUE(container.exists(inner));
}

TEST(AutoDispose, ACleanupMayInvalidateAProviderThatGoesInTheSameTurn)
{
    const auto second = Provider<int>([](Ref) { return 2; }).autoDispose();
    const auto first = Provider<int>([&](Ref ref) {
                           // The Ref is captured by copy and still leads to the container after
                           // the build has returned. The other provider is captured by reference,
                           // which is why it is declared first.
                           ref.onDispose([ref, &second] { ref.container().invalidate(second); });
                           return 1;
                       }).autoDispose();
    ProviderContainer container;
    container.read(first);
    container.read(second);
    // Neither provider has a listener, so both are due in this drain. The cleanup of one
    // invalidates the other while that one is also about to go, and this must neither keep it nor
    // bring it back.
    drainEvents();
    EXPECT_FALSE(container.exists(first));
    EXPECT_FALSE(container.exists(second));
    EXPECT_EQ(container.read(second), 2);
}

namespace {

struct Traced {
    int id = 0;
    // Static, so comparisons between any two copies add to the same count, wherever the elements
    // are held.
    static inline int comparisons = 0;
    friend bool operator==(const Traced &a, const Traced &b)
    {
        ++comparisons;
        return a.id == b.id;
    }
};

class TracedListNotifier : public Notifier<QList<Traced>> {
public:
    QList<Traced> build() { return {}; }
    void set(QList<Traced> list) { setState(std::move(list)); }
};

} // namespace

TEST(Notification, ListsCompareByIdentityAndSmallValuesByEquality)
{
    const NotifierProvider<TracedListNotifier> list;
    ProviderContainer container;
    int notifications = 0;
    auto subscription = container.listen(list, [&](const auto &, const auto &) { ++notifications; });

    QList<Traced> big(100'000);
    for (int i = 0; i < big.size(); ++i)
        big[i].id = i;
    auto notifier = container.notifier(list);
    notifier->set(big);
    // Copying a QList shares its data, so setting this copy presents what the state already holds
    // and notifies nobody.
    const QList<Traced> sameData = big; // shares the data
    notifier->set(sameData);
    QList<Traced> rebuilt = big;
    rebuilt.detach(); // equal elements, new data
    notifier->set(rebuilt);
    // The calls come from big and rebuilt. The latter counts as a change although its elements are
    // equal, because detach() gave it data of its own.
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(Traced::comparisons, 0) << "no element is ever compared";

    // Texts are small values: equal content is no change.
    EXPECT_TRUE(sameValue(QString::fromLatin1("en"), QStringLiteral("en")));
    EXPECT_TRUE(sameValue(std::optional<QString>(), std::optional<QString>()));
    EXPECT_FALSE(sameValue(std::optional<int>(1), std::optional<int>()));
}

namespace {

// Derived from the provider's own notifier type, so the override's factory can return it in place
// of a CounterNotifier.
class FakeCounter : public CounterNotifier {
public:
    int build() override { return 99; }
};

} // namespace

TEST(Overrides, ReplaceProvidersFamiliesAndNotifiersForTests)
{
    const Provider<QString> repository([](Ref) { return QStringLiteral("real"); });
    const FutureProvider<int> remote([](Ref) -> QCoro::Task<int> { co_return 1; });
    const auto details = Provider<int>::family<int>([](Ref, int id) { return id; });
    const NotifierProvider<CounterNotifier> counter;
    const Provider<QString> dependent([&](Ref ref) { return ref.watch(repository) + QStringLiteral("!"); });

    // An override for one member takes precedence over the one for its family: details(3) gives -3
    // and not 30, while details(2) goes through the family and gives 20. The dependent provider is
    // not overridden, yet it is built from the fake repository.
    ProviderContainer container({
        repository.overrideWithValue(QStringLiteral("fake")),
        remote.overrideWithValue(5),
        details.overrideWith([](Ref, int id) { return id * 10; }),
        details(3).overrideWithValue(-3),
        counter.overrideWith([] { return std::make_shared<FakeCounter>(); }),
    });
    EXPECT_EQ(container.read(dependent), QStringLiteral("fake!"));
    EXPECT_EQ(container.read(remote).requireValue(), 5) << "an overridden future has its data at once";
    EXPECT_EQ(container.read(details(2)), 20);
    EXPECT_EQ(container.read(details(3)), -3);
    EXPECT_EQ(container.read(counter), 99);

    // The provider objects are the same ones as above; the values built from them are kept by each
    // container separately.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(dependent), QStringLiteral("real!")) << "overrides belong to their container";
}
