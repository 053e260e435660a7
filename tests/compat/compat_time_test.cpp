#include "compat/compat_time.h"

#include <gtest/gtest.h>

namespace
{

TEST(CompatTime, MillisecondClockNeverRunsBackwards)
{
    uint32_t last = timeGetTime();
    for (int i = 0; i < 10000; ++i)
    {
        uint32_t now = timeGetTime();
        ASSERT_GE(int32_t(now - last), 0);
        last = now;
    }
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
