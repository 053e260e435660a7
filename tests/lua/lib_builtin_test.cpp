// Built-in chunks: compiled at build time, embedded, and run by chunk name.
#include "lib_fixture.h"

#include "lua/builtinchunks.h"

namespace
{
using BuiltinChunkTest = LibTest;

TEST_F(BuiltinChunkTest, SampleChunkIsEmbeddedCompiled)
{
    size_t size = 0;
    const char* data = FindBuiltinChunk("qmsample", &size);
    ASSERT_NE(data, nullptr);
    ASSERT_GT(size, 22u);
    // A precompiled chunk, not source text.
    EXPECT_EQ(std::string(data, 4), "\x1bLua");
    EXPECT_EQ(FindBuiltinChunk("no such chunk", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(BuiltinChunkTest, RunsUnderItsChunkName)
{
    ASSERT_EQ(RunBuiltinChunk(L, "qmsample"), 0);
    EXPECT_EQ(Eval("gSampleChunkLoaded"), "true");
    EXPECT_EQ(Eval("SampleChunkGreeting('engine')"), "hello, engine");
    // Positions read as for the same text run under the chunk name.
    EXPECT_EQ(Eval("SampleChunkFail()"), "error: [string \"qmsample\"]:11: sample failure");
    // A chunk that fails to run reports to _ALERT, like every lua_dobuffer.
    ASSERT_EQ(Run("function _ALERT(m) alerted = m end"), "");
    lua_settop(L, 0);
    const char broken[] = "\x1bLua";
    EXPECT_NE(lua_dobuffer(L, broken, sizeof broken - 1, "qmbroken"), 0);
    EXPECT_EQ(Eval("type(alerted)"), "string");
}

TEST_F(BuiltinChunkTest, UnknownNameRunsNothing)
{
    lua_settop(L, 0);
    EXPECT_EQ(RunBuiltinChunk(L, "nothing here"), LUA_ERRFILE);
    EXPECT_EQ(lua_gettop(L), 0);
}
} // namespace
