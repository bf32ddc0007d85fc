/*
 * Checks that counters run separately for each name, and that tracking an action passes its result
 * or its error through unchanged.
 */
#include "core/debug/performance_logger.h"

#include "ports/errors.h"
#include "testing/await.h"

#include <gtest/gtest.h>

using namespace kestro;

namespace {

QCoro::Task<int> answer()
{
    co_return 42;
}

QCoro::Task<int> failing()
{
    throw FormatError(QStringLiteral("bad reply"));
    // Not reached, but it makes the function a coroutine, so the error travels in the task to
    // whoever awaits it instead of leaving the call.
    co_return 0;
}

} // namespace

TEST(PerformanceLogger, CountsPerNameAndTracksActionsTransparently)
{
    // The counters are static, so this name must be unused elsewhere in the process.
    EXPECT_EQ(PerformanceLogger::increment("test.alpha"), 1);
    EXPECT_EQ(PerformanceLogger::increment("test.alpha"), 2);
    EXPECT_EQ(PerformanceLogger::increment("test.alpha"), 3);
    EXPECT_EQ(PerformanceLogger::increment("test.beta"), 1);
    EXPECT_EQ(PerformanceLogger::count("test.alpha"), 3);

    EXPECT_EQ(kestro::testing::await(PerformanceLogger::track(QStringLiteral("load"), answer())), 42);
    try {
        kestro::testing::await(PerformanceLogger::track(QStringLiteral("load"), failing()));
        FAIL() << "expected the action's error";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), "bad reply");
    }
}
