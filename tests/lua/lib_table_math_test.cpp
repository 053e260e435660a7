// Table and math libraries.
#include "lib_fixture.h"

namespace
{
using TableLibTest = LibTest;
using MathLibTest = LibTest;

TEST_F(TableLibTest, SizesAndEditing)
{
    // Counting stops at the first nil, so `{1, 2, 3, nil, 5}` has size 3. `setn` to 3 on an empty
    // table makes `insert` store at 4, and inserting at position 4 of a one-element table raises
    // the size to 4 although 2 and 3 stay nil. The long join is 600 + 2 + 2 + 2 + 700 = 1306
    // bytes.
    ExpectCases({
        {R"~(table.getn({n = 5}))~", "5"},
        {R"~(table.getn({1, 2, 3, nil, 5}))~", "3"},
        // With a numeric "n" the size lives there: insert stores at n + 1 and raises n.
        {R"~((function() local t = {n = 5} table.insert(t, "x") return t[6] .. t.n end)())~", "x6"},
        {R"~((function() local t = {} table.setn(t, 3) table.insert(t, "y") return table.getn(t) .. t[4] end)())~",
         "4y"},
        {R"~((function() local t = {"a", "b"} table.insert(t, 1, "z") return table.concat(t) end)())~",
         "zab"},
        {R"~((function() local t = {"a"} table.insert(t, 4, "d") return table.getn(t) .. tostring(t[4]) end)())~",
         "4d"},
        {R"~(J(table.remove({})))~", ""},
        {R"~((function() local t = {1, 2, 3} local v = table.remove(t) return v .. table.getn(t) end)())~",
         "32"},
        {R"~((function() local t = {1, 2, 3} local v = table.remove(t, 1) return v .. table.concat(t) end)())~",
         "123"},
        {R"~(table.concat({1, "a", 2.5}))~", "1a2.5"},
        {R"~(table.concat({1, 2, 3}, "-", 2, 3))~", "2-3"},
        {R"~(table.concat({}, "x"))~", ""},
        // Counting and joining go on past the array part into the hash part.
        {R"~((function() local t = {} t[3] = "c" t[1] = "a" t[2] = 2 t[5] = "e"
               return table.getn(t) .. table.concat(t, "") end)())~",
         "3a2c"},
        {R"~((function() local t = {"a", "b"} t[3] = "c" t[4] = 4 t[6] = "f"
               return table.getn(t) .. table.concat(t, "+") end)())~",
         "4a+b+c+4"},
        {R"~(string.len(table.concat({string.rep("a", 600), 12, string.rep("b", 700)}, "--")))~", "1306"},
        {R"~(table.foreach({10}, function(k, v) return k + v end))~", "11"},
        {R"~((function() local s = "" table.foreachi({"a", "b", "c"}, function(i, v) s = s .. i .. v end)
               return s end)())~",
         "1a2b3c"},
        {R"~(table.foreachi({"a", "b"}, function(i, v) if i == 2 then return v end end))~", "b"},
    });
    // `concat` takes byte strings and numbers only, so a wide string element is refused just like
    // a nested table.
    ExpectErrors({
        {R"~(table.concat({{}}))~", "bad argument #1 to `concat' (table contains non-strings)"},
        {R"~(table.concat({L"a"}))~", "table contains non-strings"},
        {R"~(table.getn(1))~", "table expected, got number"},
        {R"~(table.foreach({}, 1))~", "function expected, got number"},
    });
}

// Positions and sizes that saturate at the ends of the int range are checked before any
// element moves, and a range ending at the largest int does not wrap around.
TEST_F(TableLibTest, PositionsAtTheEndsOfTheIntRange)
{
    // 1e300 becomes 2147483647 both as a position and as a size. The join from that position to
    // the same position has to read exactly one element and stop, which a counter stepping past
    // the end could not do without wrapping.
    ExpectCases({
        {R"~((function() local t = {} t[2147483647] = "z" return table.concat(t, ",", 1e300, 1e300) end)())~",
         "z"},
        {R"~(table.getn({n = 1e300}))~", "2147483647"},
        {R"~((function() local t = {1, 2, 3} table.remove(t, 2) return table.concat(t, ",") end)())~", "1,3"},
    });
    // Valid positions for `remove` run from 1 to the size, so 0 and size + 1 are the nearest ones
    // refused. With n at the largest int there is no n + 1 to store at, hence the overflow error.
    // The join over the whole int range fails at its first position, which holds nil, instead of
    // walking on to 1.
    ExpectErrors({
        {R"~(table.remove({1}, -1e300))~", "bad argument #2 to `remove' (position out of bounds)"},
        {R"~(table.remove({1}, 0))~", "position out of bounds"},
        {R"~(table.remove({1, 2, 3}, 4))~", "position out of bounds"},
        {R"~(table.remove({1}, 1e300))~", "position out of bounds"},
        {R"~(table.insert({1}, -1e300, "x"))~", "bad argument #2 to `insert' (position out of bounds)"},
        {R"~(table.insert({n = 1e300}, "x"))~", "table overflow"},
        {R"~(table.concat({"a"}, "", -1e300, 1e300))~", "table contains non-strings"},
    });
}

TEST_F(TableLibTest, Sort)
{
    // Duplicates must survive the sort, and a comparison of `a > b` gives descending order. The
    // 200 values are scrambled but repeatable: 7919 leaves 112 modulo 211, so the list starts 112,
    // 13. With n = 2 only the first two elements are sorted, turning 3 1 0 into 1 3 0; the join
    // names its range 1 to 3 because it would otherwise stop at n as well.
    ExpectCases({
        {R"~((function() local t = {5, 2, 8, 1, 9, 3, 3, 7} table.sort(t) return table.concat(t, " ") end)())~",
         "1 2 3 3 5 7 8 9"},
        {R"~((function() local t = {5, 2, 8, 1, 9} table.sort(t, function(a, b) return a > b end)
               return table.concat(t, " ") end)())~",
         "9 8 5 2 1"},
        {R"~((function() local t = {"pear", "apple", "fig"} table.sort(t) return table.concat(t, " ") end)())~",
         "apple fig pear"},
        {R"~((function() local t = {} for i = 1, 200 do t[i] = math.mod(i * 7919, 211) end table.sort(t)
               for i = 2, 200 do if t[i - 1] > t[i] then return "unsorted" end end return "sorted" end)())~",
         "sorted"},
        {R"~((function() local t = {n = 2, 3, 1, 0} table.sort(t) return table.concat(t, " ", 1, 3) end)())~",
         "1 3 0"},
    });
    // A function that answers true for every pair is no strict order, so a scan for the end of a
    // partition finds no stop; the sort has to report this instead of leaving the array. The
    // comparison argument is checked even when the table is empty and nothing would be compared.
    ExpectErrors({
        {R"~(table.sort({5, 4, 3, 2, 1, 6, 7}, function(a, b) return true end))~",
         "invalid order function for sorting"},
        {R"~(table.sort({1, "x", 2}))~", "attempt to compare"},
        {R"~(table.sort({}, 1))~", "function expected, got number"},
    });
}

TEST_F(MathLibTest, Functions)
{
    // `mod` keeps the sign of the dividend, so -7 and 3 give -1, not 2. `frexp` splits 8 into 0.5
    // * 2^4 and `ldexp` puts it back. The long sum is 1 + 0 + 2 + 0 + 1 + 0 = 4. `__pow` is a
    // global beside the `math` table, because the `^' operator looks it up there for string
    // operands.
    ExpectCases({
        {R"~(math.floor(-1.5) .. " " .. math.ceil(-1.5))~", "-2 -1"},
        {R"~(math.mod(7, 3) .. " " .. math.mod(-7, 3))~", "1 -1"},
        {R"~(math.pow(2, 10))~", "1024"},
        {R"~(math.max(1, 5, 3) .. " " .. math.min(4, -2, 9))~", "5 -2"},
        {R"~(J(math.frexp(8)))~", "0.5,4"},
        {R"~(math.ldexp(0.5, 4))~", "8"},
        {R"~(math.deg(math.pi))~", "180"},
        {R"~(math.rad(180))~", "3.1415926535898"},
        {R"~(math.sqrt(16) .. " " .. math.abs(-3))~", "4 3"},
        {R"~(math.pi)~", "3.1415926535898"},
        {R"~(math.atan2(1, 0))~", "1.5707963267949"},
        {R"~(math.exp(0) + math.log(1) + math.log10(100) + math.sin(0) + math.cos(0) + math.tan(0))~", "4"},
        {R"~(type(__pow))~", "function"},
        {R"~(__pow(3, 2))~", "9"},
    });
    // `max` has no neutral result to return, so it demands at least one number.
    ExpectErrors({{R"~(math.sqrt("x"))~", "bad argument #1 to `sqrt' (number expected, got string)"},
                  {R"~(math.max())~", "number expected, got no value"}});
}

TEST_F(MathLibTest, RandomRangesAndErrors)
{
    // The three call forms give a fraction in [0, 1), an integer from 1 to m, and an integer from
    // l to u with both ends included. A bad draw is returned itself, so the failure shows the
    // value. Over 2000 draws, missing one of three values has a negligible chance, which lets the
    // test demand all of them. Seeding twice with 42 must repeat the first number.
    ExpectCases({
        {R"~((function() for i = 1, 2000 do local r = math.random() if r < 0 or r >= 1 then return r end end
               return "ok" end)())~",
         "ok"},
        {R"~((function() local seen = {} for i = 1, 2000 do local r = math.random(3)
               if r ~= math.floor(r) or r < 1 or r > 3 then return r end seen[r] = true end
               return J(seen[1], seen[2], seen[3]) end)())~",
         "true,true,true"},
        {R"~((function() for i = 1, 2000 do local r = math.random(-2, 2)
               if r ~= math.floor(r) or r < -2 or r > 2 then return r end end return "ok" end)())~",
         "ok"},
        {R"~(math.random(4, 4))~", "4"},
        {R"~((function() math.randomseed(42) local a = math.random() math.randomseed(42) return a == math.random()
               end)())~",
         "true"},
    });
    // A single argument of 0 means the range 1 to 0, so argument 1 is blamed; with two arguments
    // the upper bound, argument 2, is.
    ExpectErrors({
        {R"~(math.random(0))~", "bad argument #1 to `random' (interval is empty)"},
        {R"~(math.random(5, 1))~", "bad argument #2 to `random' (interval is empty)"},
        {R"~(math.random(1, 2, 3))~", "wrong number of arguments"},
    });
}

// Uses a state of its own with nothing but the base library opened, to show that opening it brings
// in neither `math` nor the global `__pow`.
TEST(MathLibOpenTest, OnlyWhereAsked)
{
    lua_State* L = lua_open();
    luaopen_base(L);
    // Drops whatever `luaopen_base` left, so the lookups start from an empty stack.
    lua_settop(L, 0);
    lua_pushliteral(L, "math");
    // The lookup replaces the pushed key with its value, so index -1 is the result here and again
    // after the second lookup.
    lua_gettable(L, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pushliteral(L, "__pow");
    lua_gettable(L, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_close(L);
}
} // namespace
