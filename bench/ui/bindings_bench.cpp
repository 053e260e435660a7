// Cost of a native member function called from a script through the binding
// adaptors, against the same member function reached through a hand-written
// plain C function. The difference is what the binding adds per call.
#include <benchmark/benchmark.h>

#include <string>

#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"
#include "ui/tluabinding.h"

namespace
{

const int kCallsPerPass = 100000;

class Counter
{
public:
    // Kept out of line so that both routes end in a real call to the same code, leaving the route
    // as the only difference.
    __attribute__((noinline)) int Add(int a, int b)
    {
        mTotal += a + b;
        return mTotal;
    }
    __attribute__((noinline)) TString Echo(const TString& s)
    {
        ++mTotal;
        return s;
    }

private:
    int mTotal = 0;
};

// A plain lua_CFunction receives only the state, so its object has to be reachable as a global.
// The bound runs use a local Counter in RunLoop instead.
Counter gPlainCounter;

int PlainAdd(lua_State* L)
{
    int a = static_cast<int>(lua_tonumber(L, 1));
    int b = static_cast<int>(lua_tonumber(L, 2));
    lua_pushnumber(L, gPlainCounter.Add(a, b));
    return 1;
}

int PlainEcho(lua_State* L)
{
    const char* s = lua_tostring(L, 1);
    // lua_tostring returns null for a value that is neither string nor number, hence the empty
    // fallback.
    TString result = gPlainCounter.Echo(TString(s ? s : ""));
    lua_pushstring(L, result.CStr());
    return 1;
}

// Runs "for i = 1, n do f( args ) end" with f the named global, once per pass.
void RunLoop(benchmark::State& state, lua_CFunction plain, bool bound, const char* args)
{
    lua_State* L = lua_open();
    luaopen_base(L);
    // Bound calls act on this object, so it has to outlive the last lua_call. A quote in args
    // selects Echo, otherwise Add is bound.
    Counter counter;
    if (plain)
        lua_register(L, "f", plain);
    else if (bound && std::string(args).find('\'') != std::string::npos)
        RegisterLuaMember(L, "f", &counter, &Counter::Echo);
    else
        RegisterLuaMember(L, "f", &counter, &Counter::Add);
    // Copying the global into a local keeps a global table lookup out of each call. With args "i,
    // 2" the body becomes "f( i, 2 )".
    std::string text =
        "local f = f; for i = 1, " + std::to_string(kCallsPerPass) + " do f( " + args + " ) end";
    if (luaL_loadbuffer(L, text.data(), text.size(), "loop") != 0)
    {
        state.SkipWithError("the loop does not compile");
        lua_close(L);
        return;
    }
    // The compiled chunk is on top of the stack. The key is pushed and then moved beneath it,
    // because lua_settable expects the key below the value; it pops both.
    lua_pushstring(L, "loop");
    lua_insert(L, -2);
    lua_settable(L, LUA_REGISTRYINDEX);
    for (auto _ : state)
    {
        // lua_call removes the function it runs, so each pass fetches the chunk again, and the
        // stack ends every pass at the same height.
        lua_pushstring(L, "loop");
        lua_gettable(L, LUA_REGISTRYINDEX);
        lua_call(L, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerPass);
    // Calls per second, inverted to seconds per call: 10 passes make 1,000,000 calls, and 0.05 s
    // for them gives 5e-8, shown as 50n.
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCallsPerPass,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    lua_close(L);
}

void BM_PlainFunctionIntInt(benchmark::State& state)
{
    RunLoop(state, PlainAdd, false, "i, 2");
}
void BM_BoundMemberIntInt(benchmark::State& state)
{
    RunLoop(state, nullptr, true, "i, 2");
}
void BM_PlainFunctionString(benchmark::State& state)
{
    RunLoop(state, PlainEcho, false, "'text'");
}
void BM_BoundMemberString(benchmark::State& state)
{
    RunLoop(state, nullptr, true, "'text'");
}

} // namespace

BENCHMARK(BM_PlainFunctionIntInt);
BENCHMARK(BM_BoundMemberIntInt);
BENCHMARK(BM_PlainFunctionString);
BENCHMARK(BM_BoundMemberString);
