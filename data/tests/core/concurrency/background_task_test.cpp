/*
 * Checks that runInBackground runs a job away from the calling thread, hands its result to the
 * awaiter and rethrows the job's exception under its own type, with a given pool and without one.
 */
#include "core/concurrency/background_task.h"

#include "ports/errors.h"
#include "testing/await.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestro;
using kestro::testing::await;

TEST(BackgroundTask, RunsOffTheCallingThreadOnTheGivenPoolAndKeepsTheJobsOwnError)
{
    QThreadPool pool;
    QThread *const caller = QThread::currentThread();

    QThread *ranOn = nullptr;
    // The job writes ranOn on another thread; it is read only after await has returned.
    EXPECT_EQ(await(runInBackground([&ranOn] { ranOn = QThread::currentThread(); return 42; }, &pool)), 42);
    EXPECT_NE(ranOn, caller);

    bool ranVoid = false;
    await(runInBackground([&ranVoid] { ranVoid = true; }));
    EXPECT_TRUE(ranVoid);

    // The original type reaches the awaiter, not Qt's wrapper for foreign exceptions.
    try {
        await(runInBackground([]() -> int { throw StateError(QStringLiteral("no such guide")); }, &pool));
        FAIL() << "expected StateError";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("no such guide"));
    }
    // A standard exception keeps its type too.
    EXPECT_THROW(await(runInBackground([] { throw std::out_of_range("index"); })), std::out_of_range);
}
