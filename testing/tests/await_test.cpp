#include "testing/await.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, bool &finished)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    finished = true;
    co_return 7;
}

QCoro::Task<void> failAfter(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    throw std::runtime_error("gone wrong");
}

} // namespace

// A wait gives up with AwaitTimeout; the task it gave up on may finish later without touching the
// wait that has returned (its result and its loop were on that wait's stack before).
TEST(Await, AWaitThatGaveUpLeavesTheTaskToFinishOnItsOwn)
{
    bool finished = false;
    EXPECT_THROW(kestro::testing::await(answerAfter(200ms, finished), 20ms), kestro::testing::AwaitTimeout);
    EXPECT_FALSE(finished);
    // Another wait runs its own loop while the first task ends: neither is disturbed.
    bool second = false;
    EXPECT_EQ(kestro::testing::await(answerAfter(400ms, second)), 7);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(second);
}

TEST(Await, ResultsAndExceptionsComeBackFromTheTask)
{
    bool finished = false;
    EXPECT_EQ(kestro::testing::await(answerAfter(1ms, finished)), 7);
    EXPECT_THROW(kestro::testing::await(failAfter(1ms)), std::runtime_error);
    // A task that ends before the wait begins: its exception comes back all the same.
    EXPECT_THROW(kestro::testing::await([]() -> QCoro::Task<void> { throw std::runtime_error("at once"); co_return; }()),
                 std::runtime_error);
}

// What a check that something did not happen relies on: the turns it lets pass have run what was
// posted before them, and each of its timer turns comes after a firing of a running timer as short.
TEST(LetTurnsPass, RunsWhatWasPostedAndEveryFiringOfAShorterTimerStartedBefore)
{
    QObject context;
    bool posted = false;
    QMetaObject::invokeMethod(&context, [&] { posted = true; }, Qt::QueuedConnection);
    kestro::testing::letTurnsPass(1);
    EXPECT_TRUE(posted);

    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    int fired = 0;
    QObject::connect(&frames, &QTimer::timeout, [&] { ++fired; });
    frames.start(1ms);
    kestro::testing::letTurnsPass(5, 1ms);
    EXPECT_GE(fired, 5);
}
