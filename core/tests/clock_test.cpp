/*
 * Checks the settable clock's arithmetic: 5,000,000 microseconds plus 250 ms is 5,250,000, read as
 * 5,250 ms.
 */
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

using kestro::testing::FakeClock;

TEST(FakeClock, MovesOnlyWhenTold)
{
    FakeClock clock(5'000'000);
    EXPECT_EQ(clock.nowMicros(), 5'000'000);
    clock.advanceMillis(250);
    EXPECT_EQ(clock.nowMillis(), 5'250);
    clock.advanceSeconds(1);
    EXPECT_EQ(clock.nowMicros(), 6'250'000);
}
