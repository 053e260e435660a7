/*
 * Tests the helpers that turn numbers from level tables into values the game can use. Whatever a
 * table holds, the result must be a finite number within range: too large is held at the limit,
 * and NaN or a missing entry gives the default. The tables are written as Lua text and run in a
 * fresh state for each test. The last tests check the same saturation in plain integer and
 * floating-point arithmetic.
 */
#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "game/framework/contentvalues.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "ui/tluaobject.h"

namespace
{

class ContentValuesTest : public ::testing::Test
{
protected:
    void SetUp() override { L = lua_open(); }
    void TearDown() override
    {
        // The table was made on this Lua state, so it must go before the state is closed.
        mTable.reset();
        lua_close(L);
    }
    // Each call replaces the table of the call before, so a reference from an earlier call must
    // not be used afterwards.
    const TLuaTable& Table(const char* text)
    {
        std::string chunk = std::string("return ") + text;
        EXPECT_EQ(lua_dostring(L, chunk.c_str()), 0);
        mTable = std::make_unique<TLuaTable>(L);
        return *mTable;
    }
    lua_State* L = nullptr;
    std::unique_ptr<TLuaTable> mTable;
};

TEST_F(ContentValuesTest, IntsSaturateAndNaNTakesTheDefault)
{
    // Fractions are cut towards zero, so -12.9 gives -12. 0/0 makes NaN, and f and g lie one past
    // either end of the int range.
    const TLuaTable& t = Table("{ a = 12.9, b = -12.9, c = 1e300, d = -1e300, e = 0/0, f = 2147483648, "
                               "g = -2147483649, h = 'x' }");
    struct Case
    {
        const char* key;
        int expected;
    } cases[] = {
        {"a", 12}, {"b", -12}, {"c", INT_MAX}, {"d", INT_MIN}, {"e", 7}, {"f", INT_MAX}, {"g", INT_MIN},
        {"h", 7},  {"missing", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentInt(t, c.key, 7), c.expected) << c.key;
    // 1e300 is first held at INT_MAX and then at the upper bound; -12 is raised to the lower one.
    EXPECT_EQ(ContentIntIn(t, "c", 0, 100), 100);
    EXPECT_EQ(ContentIntIn(t, "b", 0, 100), 0);
}

TEST_F(ContentValuesTest, CoordinatesStayFiniteAndNearTheScreen)
{
    // The unnamed values take indices 1 to 4. -1/0 is minus infinity, which has a sign and goes to
    // the limit, while NaN has no side and takes the default.
    const TLuaTable& t = Table("{ 5.5, 1e30, -1/0, 0/0, x = 300.25, y = -1e9 }");
    EXPECT_FLOAT_EQ(ContentCoordAt(t, 1), 5.5f);
    EXPECT_FLOAT_EQ(ContentCoordAt(t, 2), kContentCoordLimit);
    EXPECT_FLOAT_EQ(ContentCoordAt(t, 3), -kContentCoordLimit);
    EXPECT_FLOAT_EQ(ContentCoordAt(t, 4, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(ContentCoord(t, "x"), 300.25f);
    EXPECT_FLOAT_EQ(ContentCoord(t, "y"), -kContentCoordLimit);
    EXPECT_FLOAT_EQ(ContentCoord(t, "none", 2.0f), 2.0f);
}

TEST_F(ContentValuesTest, ListLengthsAreHeldToTheirLimit)
{
    EXPECT_EQ(ContentCount(&Table("{ 1, 2, 3 }"), 3, "lvl", "parts"), 3);
    EXPECT_EQ(ContentCount(&Table("{ 1, 2, 3, 4 }"), 3, "lvl", "parts"), 3);
    // The length comes from the n field, not from the elements, so an empty table can claim a huge
    // count.
    EXPECT_EQ(ContentCount(&Table("{ n = 2147483647 }"), kContentListLimit, "lvl", "parts"), kContentListLimit);
    EXPECT_EQ(ContentCount(&Table("{ n = -5 }"), 10, "lvl", "parts"), 0);
    EXPECT_EQ(ContentCount(&Table("{ n = 0/0 }"), 10, "lvl", "parts"), 0);
    // A null table counts as an empty list.
    EXPECT_EQ(ContentCount(nullptr, 10, "lvl", "parts"), 0);
}

TEST(SaturatingArithmetic, HoldsAtTheEndsOfTheRange)
{
    EXPECT_EQ(SaturatingAdd(INT_MAX, 1), INT_MAX);
    EXPECT_EQ(SaturatingAdd(INT_MAX - 1, 1), INT_MAX);
    EXPECT_EQ(SaturatingAdd(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(SaturatingAdd(40, 2), 42);
    // The product is 2^32, whose low 32 bits are all zero, so a wrapped result would look like a
    // harmless 0.
    EXPECT_EQ(SaturatingMul(1 << 20, 1 << 12), INT_MAX);
    EXPECT_EQ(SaturatingMul(-(1 << 20), 1 << 12), INT_MIN);
    EXPECT_EQ(SaturatingMul(6, 7), 42);
    EXPECT_EQ(SaturatingSub(INT_MIN, 1), INT_MIN);
    EXPECT_EQ(SaturatingSub(INT_MIN + 1, 1), INT_MIN);
    // 0 - INT_MIN is 2147483648, one too many, and negating INT_MIN first would itself overflow.
    EXPECT_EQ(SaturatingSub(0, INT_MIN), INT_MAX);
    // This one is exactly INT_MAX, so it fits without being held.
    EXPECT_EQ(SaturatingSub(-1, INT_MIN), INT_MAX);
    EXPECT_EQ(SaturatingSub(44, 2), 42);
}

// A number the game works out in floating point reaches an int held at the
// ends of the range; the last exact values on either side keep their value.
TEST(SaturatingArithmetic, FloatingPointNumbersBecomeIntsWithoutOverflow)
{
    // A double holds these whole numbers exactly, so the cases on both sides of each limit are
    // truly distinct.
    const struct
    {
        double x;
        int expected;
    } cases[] = {
        {2500.0, 2500},
        {12.9, 12},
        {-12.9, -12},
        {2147483647.0, INT_MAX},
        {2147483648.0, INT_MAX},
        {1e300, INT_MAX},
        {HUGE_VAL, INT_MAX},
        {-2147483648.0, INT_MIN},
        {-2147483649.0, INT_MIN},
        {-HUGE_VAL, INT_MIN},
        {2147483646.0, INT_MAX - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturatingInt(c.x), c.expected) << c.x;
    // NaN compares false with both limits, so it needs its own answer: the given fallback, or 0
    // without one.
    EXPECT_EQ(SaturatingInt(NAN, 7), 7);
    EXPECT_EQ(SaturatingInt(NAN), 0);
}

} // namespace
