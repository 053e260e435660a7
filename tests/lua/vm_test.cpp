// The virtual machine: operators of the dialect, per-type metatables, concatenation modes.
#include "luatest.h"

#include "lua/functions.h"
#include "lua/lauxlib.h"
#include "lua/object.h"
#include "lua/opcodes.h"
#include "lua/vm.h"

#include <gtest/gtest.h>

using luatest::eval;

TEST(LuaVm, Operators)
{
    // Bit operators work on 32-bit unsigned values: `1 << 31` stays positive, `-1 >> 28` is
    // 0xFFFFFFFF shifted down to 15, and a shift count of 32 acts as 0. Fractions are cut toward
    // zero first, so -2.9 becomes -2 and `& 255` gives 254. Between numbers `^' is exclusive or: 5
    // ^ 3 is 6. The string "0x10" fails as a byte string but is 16 as a wide one.
    struct Case
    {
        const char* expr;
        const char* value;
    } cases[] = {
        {"6 & 3", "2"},
        {"6 | 3", "7"},
        {"1 << 31", "2147483648"},
        {"1 << 32", "1"},
        {"-1 >> 28", "15"},
        {"-1 & 255", "255"},
        {"2.9 & 7", "2"},
        {"-2.9 & 255", "254"},
        {"5 ^ 3", "6"},
        {"0 ^ 0", "0"},
        {"1 + 2 & 3", "3"},
        {"-1 & 3", "3"},
        {"2 * 3 + 1", "7"},
        {"7 / 2", "3.5"},
        {"L\"10\" + 1", "11"},
        {"\"0x10\" + 0", "error"},
        {"L\"0x10\" + 0", "16"},
        {"\"3\" * \"4\"", "12"},
        {"-\"2\"", "-2"},
        {"1e308 * 10", "inf"},
        {"1 == 1", "true"},
        {"\"a\" < \"b\"", "true"},
        {"\"a\\0b\" < \"a\\0c\"", "true"},
        {"\"abc\" <= \"abc\"", "true"},
        {"2 >= 3", "false"},
        {"not nil", "true"},
        {"nil or false", "false"},
        {"1 and 2", "2"},
        {"false and error()", "false"},
    };
    for (const Case& c : cases)
    {
        std::string got = eval(std::string("out(") + c.expr + ")");
        // An expected value of "error" accepts any failure, because only the prefix that `eval`
        // adds is compared. The other results end in the newline written by `out`.
        if (std::string(c.value) == "error")
            EXPECT_EQ(got.substr(0, 6), "error:") << c.expr;
        else
            EXPECT_EQ(got, std::string(c.value) + "\n") << c.expr;
    }
}

TEST(LuaVm, ErrorsOfOperators)
{
    struct Case
    {
        const char* code;
        const char* message;
    } cases[] = {
        {"local x = \"6\" & 3", "error: test:1: attempt to perform arithmetic on a number value"},
        {"local t = {} local x = t & 1",
         "error: test:1: attempt to perform arithmetic on local `t' (a table value)"},
        {"local x = \"a\" .. L\"b\"", "error: test:1: attempt to concatenate a wstring value"},
        {"local x = L\"a\" .. \"b\"", "error: test:1: attempt to concatenate a wstring value"},
        {"local x = true < false", "error: test:1: attempt to call a table value"},
        {"local x = L\"a\" < L\"b\"", "error: test:1: attempt to call a table value"},
        {"local x = 1 < L\"a\"", "error: test:1: attempt to compare number with wstring"},
        {"local x = 1 < \"2\"", "error: test:1: attempt to compare number with string"},
        {"local x = {} < {}", "error: test:1: attempt to compare two table values"},
        {"x = nil .. 1", "error: test:1: attempt to concatenate a nil value"},
        {"f()", "error: test:1: attempt to call global `f' (a nil value)"},
        {"local t = {} t.x.y = 1", "error: test:1: attempt to index field `x' (a nil value)"},
        {"local t = {} t:m()", "error: test:1: attempt to call method `m' (a nil value)"},
        {"local a a()", "error: test:1: attempt to call local `a' (a nil value)"},
        {"\n\nlocal x = #", "error: test:3: unexpected symbol near `#'"},
        {"local x = \"2\" ^ 3", "error: test:1: `__pow' (`^' operator) is not a function"},
        {"for i = {}, 2 do end", "error: test:1: attempt to perform arithmetic on a table value"},
        {"for i = 1, {} do end", "error: test:1: `for' limit must be a number"},
        {"for i = 1, 2, {} do end", "error: test:1: attempt to perform arithmetic on a table value"},
        {"local t = {} t[nil] = 1", "error: test:1: table index is nil"},
        {"local t = {} t[0/0] = 1", "error: test:1: table index is NaN"},
        {"next({}, 'absent')", "error: invalid key for `next'"},
        {"local t = {} setmetatable(t, {__index = t}) local x = t.x", "error: test:1: loop in gettable"},
        {"local t = {} setmetatable(t, {__newindex = t}) t.x = 1", "error: test:1: loop in settable"},
        {"local x = 'a' < yield", "error: test:1: attempt to compare string with function"},
        {"local x = -{}", "error: test:1: attempt to perform arithmetic on a table value"},
        {"local x = (5).y.z", "error: test:1: attempt to index field `y' (a nil value)"},
        {"(nil).x = 1", "error: test:1: attempt to index a nil value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(c.code), c.message) << c.code;
}

TEST(LuaVm, PowCallsTheGlobalForNumericStrings)
{
    // `out` would print a wide string as L"4", so the plain 4 shows that the operand was converted
    // before the call. Both calls finish before the outer `out` runs, which is why the two 99s
    // come last.
    EXPECT_EQ(eval("function __pow(a, b) out(a, b) return 99 end out(\"2\" ^ 3, L\"4\" ^ \"5\")"),
              "2\t3\n4\t5\n99\t99\n");
}

TEST(LuaVm, ConcatenationModes)
{
    // A number joins either kind of string and takes on its kind; two numbers give a byte string.
    EXPECT_EQ(eval("out(L\"a\" .. 1, 1 .. L\"a\", L\"\" .. L\"x\", 1 .. 2, \"a\" .. 1.5)"),
              "L\"a1\"\tL\"1a\"\tL\"x\"\t12\ta1.5\n");
    // Concatenation groups from the right: 2 joins L"z" first, then 1 joins that wide string, so
    // the whole chain becomes wide.
    EXPECT_EQ(eval("out(1 .. 2 .. L\"z\", \"x\" .. \"\" .. \"y\")"), "L\"12z\"\txy\n");
    // numbers inside longer byte chains, an empty right operand, and a table found mid-chain
    EXPECT_EQ(eval("local i = 7 out('k' .. i .. '' .. -0.5 .. 1e100 .. 'e', 3 .. '', 'a' .. 1 .. 2 .. 3)"),
              "k7-0.51e+100e\t3\ta123\n");
    EXPECT_EQ(eval("local y = 'x' .. 1 .. {} .. 2"), "error: test:1: attempt to concatenate a table value");
    // `__concat` is taken from the left operand only. `t .. 'x'` and `t .. L"w"` reach the
    // function, while `'x' .. t` fails; the earlier output stays in front of the error.
    EXPECT_EQ(eval("local mt = {__concat = function(a, b) return 'cat' end} "
                   "local t = setmetatable({}, mt) out(t .. 'x', t .. L\"w\") local y = 'x' .. t"),
              "cat\tcat\nerror: test:1: attempt to concatenate local `t' (a table value)");
}

TEST(LuaVm, PerTypeTablesAndMetamethods)
{
    // As with concatenation, only the left operand is asked for `__add`, so `t + 1` works and `1 +
    // t` is an error.
    EXPECT_EQ(eval("local f = function(a, b) return 'added' end "
                   "local t = setmetatable({}, {__add = f}) out(t + 1) out(1 + t)"),
              "added\nerror: test:1: attempt to perform arithmetic on local `t' (a table value)");
    // Storing a field on the number 5 puts it in a table shared by all numbers, so 7 sees it too.
    // Strings and booleans do not share that table and still read nil.
    EXPECT_EQ(eval("out((5).x); (5).x = 1 out((7).x, ('s').x, (true).x)"), "nil\n1\tnil\tnil\n");
    EXPECT_EQ(
        eval("local base = {hello = 'hi'} local t = setmetatable({}, {__index = base}) out(t.hello, t.none)"),
        "hi\tnil\n");
    // A `__newindex` function replaces the store, so the field stays nil unless the function
    // writes it itself.
    EXPECT_EQ(eval("local log = {} local t = setmetatable({}, {__newindex = function(t, k, v) out('set', k, "
                   "v) end}) "
                   "t.a = 1 out(t.a)"),
              "set\ta\t1\nnil\n");
    EXPECT_EQ(
        eval("local t = setmetatable({}, {__index = function(t, k) return k .. '!' end}) out(t.x, t[1])"),
        "x!\t1!\n");
    // a looks in b and b looks in a, so the key is never found; the lookup has to give up with an
    // error rather than circle forever.
    EXPECT_EQ(
        eval("local a, b = {}, {} setmetatable(a, {__index = b}) setmetatable(b, {__index = a}) out(a.x)"),
        "error: test:1: loop in gettable");
    // `~=` is the negated `__eq` result. A table without that metatable is compared by identity,
    // so the last comparison is false.
    EXPECT_EQ(eval("local mt = {__eq = function() return true end} "
                   "local a, b = setmetatable({}, mt), setmetatable({}, mt) out(a == b, a ~= b, a == {})"),
              "true\tfalse\tfalse\n");
    // There is no `__le` here, so `a <= b` is worked out as not `b < a`, which is false because
    // `__lt` answers true. `a > b` is `b < a`, hence true.
    EXPECT_EQ(eval("local mt = {__lt = function(a, b) return true end} "
                   "local a, b = setmetatable({}, mt), setmetatable({}, mt) out(a < b, a <= b, a > b)"),
              "true\tfalse\ttrue\n");
    EXPECT_EQ(eval("local t = setmetatable({}, {__call = function(self, x) return x * 2 end}) out(t(21))"),
              "42\n");
}

TEST(LuaVm, LoopsAndClosures)
{
    EXPECT_EQ(eval("local s = 0 for i = 1, 10 do s = s + i end out(s) "
                   "for i = 3, 1, -1 do out(i) end for i = '1', '2' do out(i) end"),
              "55\n3\n2\n1\n1\n2\n");
    EXPECT_EQ(eval("local t = {10, 20, 30} for k, v in next, t do out(k, v) end"), "1\t10\n2\t20\n3\t30\n");
    // A table in place of an iterator function is walked as if by `next`.
    EXPECT_EQ(eval("local t = {5, 6} for k, v in t do out(k, v) end"), "1\t5\n2\t6\n");
    // a closure made in an iteration that ends with continue keeps that iteration's value
    EXPECT_EQ(eval("local fs = {} for i = 1, 3 do local v = i * 10 fs[i] = function() return v end "
                   "if i < 3 then continue end end out(fs[1](), fs[2](), fs[3]())"),
              "10\t20\t30\n");
    EXPECT_EQ(eval("local fs, i = {}, 0 while i < 3 do i = i + 1 local v = i fs[i] = function() return v end "
                   "continue end out(fs[1](), fs[2](), fs[3]())"),
              "1\t2\t3\n");
    // In a repeat loop `continue` goes to the condition, not to the top of the body, so the loop
    // still ends when i reaches 5.
    EXPECT_EQ(eval("local i = 0 repeat i = i + 1 if i < 5 then continue end out(i) until i >= 5"), "5\n");
    // `continue 2` moves on to the next i as soon as j is 2, so each i prints only j = 1. `break
    // 2` below likewise leaves both loops.
    EXPECT_EQ(eval("for i = 1, 3 do for j = 1, 3 do if j == 2 then continue 2 end out(i, j) end end"),
              "1\t1\n2\t1\n3\t1\n");
    EXPECT_EQ(eval("local i = 0 while true do i = i + 1 while true do break 2 end end out(i)"), "1\n");
    EXPECT_EQ(eval("local function counter() local n = 0 return function() n = n + 1 return n end end "
                   "local c = counter() c() c() out(c())"),
              "3\n");
    EXPECT_EQ(eval("local function f(...) return arg.n, arg[1], arg[3] end out(f(1, nil, 3))"), "3\t1\t3\n");
    EXPECT_EQ(eval("local function f(a, b, c) return c, b, a end out(f(1, 2))"), "nil\t2\t1\n");
    // A call that is not last in the list is cut to one value, while the last one gives all three:
    // 1, then 1, 2, 3.
    EXPECT_EQ(eval("local function f() return 1, 2, 3 end local t = {f(), f()} out(t[1], t[2], t[3], t[4])"),
              "1\t1\t2\t3\n");
    // Tail calls must reuse the frame, or 100000 levels would overflow the stack. The sum is
    // 100000 * 100001 / 2 = 5000050000.
    EXPECT_EQ(eval("local function sum(n, acc) if n == 0 then return acc end return sum(n - 1, acc + n) end "
                   "out(sum(100000, 0))"),
              "5000050000\n");
    // The right sides are all evaluated before anything is assigned, so the swap needs no
    // temporary variable.
    EXPECT_EQ(eval("local t = {} for i = 1, 100 do t[i] = i end local u = {unpack = 1, n = 3, 1, 2, 3} "
                   "local a, b = 1, 2 a, b = b, a out(a, b, t[100], u.n)"),
              "2\t1\t100\t3\n");
}

// The step limit used for running untrusted chunks also stops endless recursion, which
// needs no backward jump.
TEST(LuaVm, StepLimitStopsLoopsAndRecursion)
{
    // The second program only makes tail calls, so its stack never grows and nothing but the step
    // count ends it. The third catches errors and calls itself again, so the limit error must
    // still get out after inner `pcall`s have caught it. In the repeat loops the conditions can
    // never become true.
    const char* programs[] = {
        "while true do end",
        "local function f() return f() end f()",
        "local function f() pcall(f) pcall(f) end f()",
        // the backward jumps of compares and tests are taken without running their JMP
        "local a repeat until a",
        "local a, b = 1, 2 repeat until a == b",
        "local a, b = 1, 2 repeat until a > b",
        "local a, b = 1, 2 repeat until a >= b",
        "local a = {} repeat until not a",
    };
    for (const char* program : programs)
    {
        // A fresh state for each program keeps the steps spent by one from counting against the
        // next.
        lua_State* L = lua_open();
        std::string sink, message;
        luatest::openhelpers(L, &sink);
        luaV_setlooplimit(L, 10000);
        EXPECT_EQ(luatest::run(L, program, &message), LUA_ERRRUN) << program;
        EXPECT_NE(message.find("loop limit reached"), std::string::npos) << program << ": " << message;
        lua_close(L);
    }
}

// A crafted chunk can aim the generic-for preparation backwards, even at itself: that jump is a
// loop step too.
TEST(LuaVm, StepLimitStopsABackwardForPreparation)
{
    lua_State* L = lua_open();
    // The three locals are there to give the function at least three registers; 13 is the length
    // of the text.
    ASSERT_EQ(luaL_loadbuffer(L, "local a, b, c", 13, "=crafted"), 0);
    // Loading left the new function on top of the stack, and its prototype can be edited in place
    // before the first call.
    Proto* p = clvalue(L->top - 1)->l.p;
    ASSERT_GE(p->sizecode, 1);
    ASSERT_GE(int(p->maxstacksize), 3);
    p->code[0] = CREATE_ABx(OP_TFORPREP, 0, 0);
    // A jump offset counts from the instruction after the jump, so -1 leads back to instruction 0
    // itself and the program never gets past it.
    SETARG_sBx(p->code[0], -1);
    luaV_setlooplimit(L, 10000);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("loop limit reached"), std::string::npos);
    lua_close(L);
}
