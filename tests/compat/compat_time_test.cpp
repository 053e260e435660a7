#include "compat/system/compat_time.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace
{

// The clock counts milliseconds: a pause of 50 ms moves it by at least 50,
// and by far less than a clock in microseconds would.
TEST(CompatTime, ClockCountsMilliseconds)
{
    uint32_t before = timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint32_t passed = timeGetTime() - before;
    EXPECT_GE(passed, 50u);
    EXPECT_LT(passed, 20000u);
}

TEST(CompatTime, LocalTimeRoundTrips)
{
    const std::time_t t = 1700000000; // November 2023
    std::tm tm{};
    ASSERT_TRUE(compat_localtime(t, &tm));
    EXPECT_EQ(tm.tm_year, 123);
    EXPECT_EQ(tm.tm_mon, 10);
    EXPECT_EQ(std::mktime(&tm), t);
}

} // namespace
