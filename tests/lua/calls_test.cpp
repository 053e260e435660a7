// Calls, errors, protected calls, coroutines and debug information.
#include "luatest.h"

#include <gtest/gtest.h>

using luatest::eval;

namespace
{

// Counts entries into nested_c_call. The function never resets it, so a test sets it to 0 first.
int cdepth = 0;

// Calls itself through the interpreter by looking up the global "cnest", so each level adds a
// nested C call. It has no end of its own: the interpreter's limit stops it, and the function must
// be registered under that name beforehand.
int nested_c_call(lua_State* L)
{
    cdepth++;
    lua_pushstring(L, "cnest");
    lua_gettable(L, LUA_GLOBALSINDEX);
    // The call is unprotected, so the overflow error passes through the levels above to the
    // outermost lua_pcall.
    lua_call(L, 0, 0);
    return 0;
}

// An interpreter together with the text its scripts print through out(). The destructor closes the
// interpreter before the member sink is destroyed, so the pointer given to the helpers stays valid
// for as long as scripts can run.
struct State
{
    lua_State* L;
    std::string sink;
    State()
    {
        L = lua_open();
        luatest::openhelpers(L, &sink);
    }
    ~State() { lua_close(L); }
};

} // namespace

TEST(LuaCalls, CStackOverflowAndStateStaysUsable)
{
    State s;
    lua_register(s.L, "cnest", nested_c_call);
    cdepth = 0;
    lua_pushcfunction(s.L, nested_c_call);
    EXPECT_EQ(lua_pcall(s.L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(s.L, -1), "C stack overflow");
    // The count goes up as the first step of each entry, so 199 means that the next call was
    // refused before its body ran.
    EXPECT_EQ(cdepth, 199);
    lua_settop(s.L, 0);
    EXPECT_EQ(luatest::run(s.L, "out(1 + 1)"), 0);
    EXPECT_EQ(s.sink, "2\n");
}

TEST(LuaCalls, ErrorsWithPositionsAndRecovery)
{
    State s;
    std::string msg;
    // The addition after the call keeps it from being a tail call, so every level holds a frame
    // and the endless recursion must hit the limit.
    EXPECT_EQ(luatest::run(s.L, "local function r() return 1 + r() end r()", &msg), LUA_ERRRUN);
    EXPECT_EQ(msg, "test:1: stack overflow");
    // A recursion 4000 deep must still succeed, which shows that Lua-to-Lua calls are not bound by
    // the much lower limit on nested C calls.
    EXPECT_EQ(luatest::run(s.L, "local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end "
                                "out(r(4000))"),
              0);
    EXPECT_EQ(s.sink, "4000\n");
    // out() appends to the sink, so it is emptied before the next output is compared.
    s.sink.clear();
    EXPECT_EQ(luatest::run(s.L, "local t = nil\nlocal x = t.y", &msg), LUA_ERRRUN);
    EXPECT_EQ(msg, "test:2: attempt to index local `t' (a nil value)");
    EXPECT_EQ(luatest::run(s.L, "out(pcall(function() local x = {} .. 1 end))"), 0);
    EXPECT_EQ(s.sink, "false\ttest:1: attempt to concatenate a table value\n");
    // Failed runs must leave nothing behind, as the messages were handed out through msg.
    EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(LuaCalls, CallDepthLimits)
{
    State s;
    std::string msg;
    // C-level nesting: every pcall is a nested C call
    EXPECT_EQ(luatest::run(s.L,
                           "local n = 0 local function f() n = n + 1 local ok, e = pcall(f) "
                           "if not ok and not err then err = e depth = n end end f() out(depth, err)",
                           &msg),
              0);
    EXPECT_EQ(s.sink, "199\tC stack overflow\n");
    EXPECT_EQ(luatest::run(s.L, "out(1 + 1)"), 0);
}

TEST(LuaCalls, Coroutines)
{
    State s;
    // A new thread has its own stack but shares the globals, so out() works inside it.
    lua_State* co = lua_newthread(s.L);
    ASSERT_EQ(luatest::load(co,
                            "return function(a, b) out('start', a, b) local c = yield(a + b) out('got', c) "
                            "local d, e = yield() return d * e end"),
              0);
    // Runs the chunk only to obtain the function it returns; that function stays on the thread's
    // stack as the body for the first resume.
    lua_call(co, 0, 1);
    lua_pushnumber(co, 1);
    lua_pushnumber(co, 2);
    // The first resume passes 1 and 2 as the parameters a and b, and the yield hands back their
    // sum, 3.
    EXPECT_EQ(lua_resume(co, 2), 0);
    ASSERT_EQ(lua_gettop(co), 1);
    EXPECT_EQ(lua_tonumber(co, 1), 3);
    // Yielded values are removed before the next resume, whose arguments are taken from the same
    // stack.
    lua_settop(co, 0);
    lua_pushstring(co, "x");
    // From the second resume on, the arguments become the results of the pending yield: "x" is
    // assigned to c.
    EXPECT_EQ(lua_resume(co, 1), 0);
    EXPECT_EQ(lua_gettop(co), 0);
    lua_pushnumber(co, 6);
    lua_pushnumber(co, 7);
    EXPECT_EQ(lua_resume(co, 2), 0);
    ASSERT_EQ(lua_gettop(co), 1);
    EXPECT_EQ(lua_tonumber(co, 1), 42);
    lua_settop(co, 0);
    // The body has returned and the stack is empty, so there is nothing left to run and the resume
    // reports an error as a status.
    EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(co, -1), "cannot resume dead coroutine");
    EXPECT_EQ(s.sink, "start\t1\t2\ngot\tx\n");
}

TEST(LuaCalls, CoroutineErrorsAndYieldRules)
{
    State s;
    lua_State* co = lua_newthread(s.L);
    ASSERT_EQ(luatest::load(co, "yield(1) error_here()"), 0);
    EXPECT_EQ(lua_resume(co, 0), 0);
    // Drops the yielded 1, so that only the error value can remain after the failing resume.
    lua_settop(co, 0);
    EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(co), 1); // only the error value
    EXPECT_STREQ(lua_tostring(co, -1), "test:1: attempt to call global `error_here' (a nil value)");
    lua_settop(co, 0);
    EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(co, -1), "cannot resume dead coroutine");

    lua_State* co2 = lua_newthread(s.L);
    // The yield happens inside an __index function, which the interpreter runs through a nested C
    // call. Such a call cannot be suspended, so the resume ends with an error.
    ASSERT_EQ(luatest::load(
                  co2, "local t = setmetatable({}, {__index = function() return yield() end}) local x = t.a"),
              0);
    EXPECT_EQ(lua_resume(co2, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(co2, -1), "attempt to yield across metamethod/C-call boundary");

    lua_State* co3 = lua_newthread(s.L);
    // Here the coroutine's body is the C function yield itself, with no Lua function around it
    // that could be suspended.
    lua_pushstring(co3, "yield");
    lua_gettable(co3, LUA_GLOBALSINDEX);
    EXPECT_EQ(lua_resume(co3, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(co3, -1), "cannot yield a C function");

    // a coroutine that resumes itself
    lua_State* co4 = lua_newthread(s.L);
    // A lambda passed as a C function cannot capture, so the thread reaches it through a static
    // variable.
    static lua_State* self;
    self = co4;
    lua_register(s.L, "resumeself",
                 [](lua_State* L)
                 {
                     lua_pushnil(self);
                     int status = lua_resume(self, 0); // L is self: the message lands on its own stack
                     lua_pushnumber(L, status);
                     // Puts the status below the message, so the script receives the status first
                     // and then the text.
                     lua_insert(L, -2);
                     return 2;
                 });
    ASSERT_EQ(luatest::load(co4, "out(resumeself())"), 0);
    // The refused resume is only a result to the running script, which then ends normally with
    // status 0.
    EXPECT_EQ(lua_resume(co4, 0), 0);
    EXPECT_EQ(s.sink, "1\tcannot resume non-suspended coroutine\n");
}

// The window scripts run as a coroutine on the main state and take protected calls while
// suspended.
TEST(LuaCalls, ProtectedCallsIntoASuspendedScript)
{
    State s;
    ASSERT_EQ(
        luatest::load(s.L, "while true do local msg = yield('waiting') out('msg', msg) if msg == 'quit' then "
                           "return 'done' end end"),
        0);
    // The script is resumed directly on the main state, so the calls below share their stack with
    // the suspended script.
    EXPECT_EQ(lua_resume(s.L, 0), 0);
    EXPECT_STREQ(lua_tostring(s.L, -1), "waiting");
    // Takes the yielded text away, leaving the stack as the next call or resume expects it.
    lua_pop(s.L, 1);
    for (int round = 0; round < 3; round++)
    {
        ASSERT_EQ(luatest::load(s.L, "out('native call') return 5"), 0);
        // The protected call must run above the suspended script and leave its frame and its
        // pending yield untouched.
        ASSERT_EQ(lua_pcall(s.L, 0, 1, 0), 0);
        EXPECT_EQ(lua_tonumber(s.L, -1), 5);
        lua_pop(s.L, 1);
        ASSERT_EQ(luatest::load(s.L, "error('boom')"), 0);
        // A failing call is tried as well, since the unwinding must stop at this call and not
        // reach into the suspended script.
        EXPECT_EQ(lua_pcall(s.L, 0, 0, 0), LUA_ERRRUN);
        lua_pop(s.L, 1);
        lua_pushstring(s.L, "hello");
        // "hello" becomes msg; the loop prints it and yields "waiting" again.
        EXPECT_EQ(lua_resume(s.L, 1), 0);
        EXPECT_STREQ(lua_tostring(s.L, -1), "waiting");
        lua_pop(s.L, 1);
    }
    lua_pushstring(s.L, "quit");
    // "quit" leaves the loop through return, so the status is again 0 and only the value tells the
    // end from a further yield.
    EXPECT_EQ(lua_resume(s.L, 1), 0);
    EXPECT_STREQ(lua_tostring(s.L, -1), "done");
    EXPECT_EQ(s.sink,
              "native call\nmsg\thello\nnative call\nmsg\thello\nnative call\nmsg\thello\nmsg\tquit\n");
}

TEST(LuaCalls, DebugInformation)
{
    State s;
    lua_Debug ar;
    lua_pushstring(s.L, "out");
    lua_gettable(s.L, LUA_GLOBALSINDEX);
    // The ">" makes lua_getinfo take the function from the top of the stack, which is why the
    // stack is empty afterwards.
    ASSERT_EQ(lua_getinfo(s.L, ">S", &ar), 1);
    EXPECT_STREQ(ar.source, "=[C]");
    EXPECT_STREQ(ar.what, "C");
    EXPECT_STREQ(ar.short_src, "[C]");
    EXPECT_EQ(lua_gettop(s.L), 0);
    static std::string seen;
    lua_register(s.L, "where",
                 [](lua_State* L)
                 {
                     lua_Debug d;
                     // Level 0 is the running function "where" itself; higher levels go outwards
                     // until lua_getstack finds no further one.
                     for (int level = 0; lua_getstack(L, level, &d); level++)
                     {
                         lua_getinfo(L, "Sln", &d);
                         // The name is null where the caller gives no clue to it, and appending a
                         // null pointer to a string is undefined, so "?" is used.
                         seen += std::string(d.what) + ":" + std::to_string(d.currentline) + ":" +
                                 (d.name ? d.name : "?") + ":" + d.namewhat + ";";
                     }
                     return 0;
                 });
    // inner is an upvalue of outer, which has no name kind
    ASSERT_EQ(
        luatest::run(s.L, "local function inner() where() end\nlocal function outer() inner() end\nouter()"),
        0);
    EXPECT_EQ(seen, "C:-1:where:global;Lua:1:?:;Lua:2:outer:local;main:3:?:;");
}

TEST(LuaCalls, NestedResumesAreBounded)
{
    State s;
    lua_register(s.L, "spawn",
                 [](lua_State* L)
                 {
                     // Each spawn starts a coroutine that runs chain, which calls spawn again, so
                     // the resumes nest inside one another until one is refused.
                     lua_State* co = lua_newthread(L);
                     lua_pushstring(co, "chain");
                     lua_gettable(co, LUA_GLOBALSINDEX);
                     int status = lua_resume(co, 0);
                     lua_pushnumber(L, status);
                     // Only the status on top is returned; the thread below it is dropped.
                     return 1;
                 });
    // failed is set once, by the innermost chain, the first to see a status other than 0. The
    // chains above it then finish normally, so the number printed is the depth at which the limit
    // was met.
    EXPECT_EQ(luatest::run(s.L, "depth = 0 function chain() depth = depth + 1 local st = spawn() "
                                "if st ~= 0 and not failed then failed = depth end end chain() out(failed)"),
              0);
    EXPECT_EQ(s.sink, "201\n"); // the 201st chain cannot start its coroutine
}

TEST(LuaCalls, FinalizersRunAtCollectionAndClose)
{
    static int finalized = 0;
    // Set again on entry, so that repeating the test within one process starts from 0.
    finalized = 0;
    // The state is opened by hand because the test has to close it and then still check the count.
    lua_State* L = lua_open();
    lua_newtable(L); // metatable with __gc
    lua_pushstring(L, "__gc");
    lua_pushcfunction(L,
                      [](lua_State*)
                      {
                          finalized++;
                          return 0;
                      });
    lua_rawset(L, -3);
    for (int i = 0; i < 3; i++)
    {
        lua_newuserdata(L, 8);
        // The metatable lies at index 1 throughout. A copy is pushed each time because
        // lua_setmetatable pops the one it uses.
        lua_pushvalue(L, 1);
        lua_setmetatable(L, -2);
    }
    lua_pop(L, 2); // one userdata stays referenced
    // Setting the threshold to 0 collects at once and finalizes the two userdata just popped.
    lua_setgcthreshold(L, 0);
    EXPECT_EQ(finalized, 2);
    lua_close(L);
    // Closing the state finalizes the remaining userdata too, although it was still referenced.
    EXPECT_EQ(finalized, 3);
}

TEST(LuaCallsDeathTest, UnprotectedErrorReportsAndEnds)
{
    // The statement runs in a child process, since an error without a protected call ends the
    // process. The text is matched against what the child wrote to standard error.
    EXPECT_EXIT(
        {
            lua_State* L = lua_open();
            lua_pushstring(L, "outside any protected call");
            lua_error(L);
        },
        testing::ExitedWithCode(1), "outside any protected call");
}

// A closure made inside a suspended coroutine keeps the coroutine's locals alive through its
// open upvalues, even after the coroutine itself became unreachable and was collected.
TEST(LuaCalls, OpenUpvaluesOfACollectedCoroutineKeepTheirValues)
{
    State s;
    lua_register(s.L, "collect",
                 [](lua_State* L)
                 {
                     // A threshold of 0 forces a collection at this very point of the script.
                     lua_setgcthreshold(L, 0);
                     return 0;
                 });
    lua_register(s.L, "start",
                 [](lua_State* L)
                 {
                     lua_State* co = lua_newthread(L);
                     lua_pushvalue(L, 1);
                     // Moves the copied function to the new thread, where it becomes the body that
                     // the resume runs.
                     lua_xmove(L, co, 1);
                     lua_resume(co, 0);
                     lua_xmove(co, L, 1); // the yielded closure; the coroutine is dropped
                     return 1;
                 });
    // The closure in f reads x, a local on the stack of the dropped coroutine. The tables made
    // between the two collections may take up memory that was freed, so a value lost with the
    // coroutine would be likely to show instead of "kept".
    EXPECT_EQ(luatest::run(
                  s.L, "local f = start(function() local x = {'kept'} yield(function() return x[1] end) end) "
                       "collect() local junk = {} for i = 1, 100 do junk[i] = {i} end collect() "
                       "out(f())"),
              0);
    EXPECT_EQ(s.sink, "kept\n");
}

// A native run by a coroutine that raises an error on the main state unwinds to the main
// state's own protected call, not to the resume of the coroutine in between.
TEST(LuaCalls, ErrorOfAnotherThreadReachesItsOwnProtectedCall)
{
    State s;
    // Static, because the lambda below cannot capture and has to reach the main state while
    // another thread is running.
    static lua_State* mainstate;
    mainstate = s.L;
    lua_register(s.L, "poke",
                 [](lua_State*)
                 {
                     lua_pushstring(mainstate, "raised on the main state");
                     // Raises the error on the main state although a coroutine is the one running,
                     // so the resume in between must be skipped.
                     return lua_error(mainstate);
                 });
    lua_register(s.L, "runco",
                 [](lua_State* L)
                 {
                     lua_State* co = lua_newthread(L);
                     lua_pushvalue(L, 1);
                     lua_xmove(L, co, 1);
                     lua_resume(co, 0);
                     // Reached only when lua_resume returns. In the first run the error passes
                     // over this line, so the text must not appear as the result.
                     lua_pushstring(L, "resume returned");
                     return 1;
                 });
    ASSERT_EQ(luatest::load(s.L, "return runco(function() poke() end)"), 0);
    EXPECT_EQ(lua_pcall(s.L, 0, 1, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(s.L, -1), "raised on the main state");
    lua_settop(s.L, 0);
    // the state goes on working, nested resumes included
    EXPECT_EQ(luatest::run(s.L, "out(runco(function() yield() end))"), 0);
    EXPECT_EQ(s.sink, "resume returned\n");
}
