/*
 * Checks that calls with the same key share one request while it is pending, together with its
 * result or failure, and that a later call starts a new one. The requests wait on a short timer,
 * so the calls made right after the first find it still unfinished.
 */
#include "core/async/in_flight_requests.h"

#include "ports/errors.h"
#include "testing/await.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestro;
using kestro::testing::await;

namespace {

// A request that completes (or fails) after one turn of a short timer.
QCoro::Task<int> slowAnswer(int *started, int value, bool fail)
{
    // Counts requests that really ran, as opposed to calls that joined one.
    ++*started;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20);
    co_await timer;
    if (fail)
        throw StateError(QStringLiteral("boom"));
    co_return value;
}

// Lets a single await() cover two callers of the same request, taking their results in order.
QCoro::Task<QList<int>> both(QCoro::Task<int> a, QCoro::Task<int> b)
{
    QList<int> results;
    results << co_await std::move(a);
    results << co_await std::move(b);
    co_return results;
}

} // namespace

TEST(InFlightRequests, SameKeySharesOneRequestAndItsFailure)
{
    QStringList reused;
    InFlightRequests<int> inFlight([&](const QString &kind) { reused << kind; });
    int started = 0;

    auto first = inFlight.run(QStringLiteral("channels:p:ts"), [&] { return slowAnswer(&started, 7, false); });
    // Its own request would give 8; the 7 expected below shows that it joined the first.
    auto second = inFlight.run(QStringLiteral("channels:p:ts"), [&] { return slowAnswer(&started, 8, false); });
    // Differs only in the last part of the key, which is enough for a request of its own.
    auto other = inFlight.run(QStringLiteral("channels:p:m3u8"), [&] { return slowAnswer(&started, 9, false); });
    EXPECT_EQ(await(both(std::move(first), std::move(second))), (QList<int>{7, 7}));
    EXPECT_EQ(await(std::move(other)), 9);
    EXPECT_EQ(started, 2);
    // The callback is given the key's text before the first colon, and once only, for the second
    // call.
    EXPECT_EQ(reused, QStringList{QStringLiteral("channels")});
    EXPECT_FALSE(inFlight.isPending(QStringLiteral("channels:p:ts")));

    // Both callers see the failure; the next call starts afresh.
    auto failing = inFlight.run(QStringLiteral("movies:p"), [&] { return slowAnswer(&started, 1, true); });
    // Would succeed with 2 if it ran, so the error it throws must come from the shared request.
    auto joined = inFlight.run(QStringLiteral("movies:p"), [&] { return slowAnswer(&started, 2, false); });
    EXPECT_THROW(await(std::move(failing)), StateError);
    EXPECT_THROW(await(std::move(joined)), StateError);
    EXPECT_EQ(await(inFlight.run(QStringLiteral("movies:p"), [&] { return slowAnswer(&started, 3, false); })), 3);
    // Two starts from the first half, one for the shared failure and one for the fresh call.
    EXPECT_EQ(started, 4);
}
