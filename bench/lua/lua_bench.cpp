// Script runtime benchmarks: the programs under programs/ run on this runtime; compare.sh
// runs the same files with the stock interpreter for the side-by-side figures.
#include "lua/lua.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

std::string read_program(const char* name)
{
    std::ifstream f(std::string(QM_BENCH_DATA) + "/lua/programs/" + name + ".lua", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The reader's state for one lua_load. The string is borrowed, so it must outlive the load.
struct Text
{
    const std::string* s;
    bool done;
};

// Hands over the whole program in one piece on the first call. The second call returns null with
// size 0, which tells the loader that the text has ended.
const char* read_text(lua_State*, void* ud, size_t* size)
{
    Text* t = static_cast<Text*>(ud);
    if (t->done)
    {
        *size = 0;
        return nullptr;
    }
    t->done = true;
    *size = t->s->size();
    return t->s->data();
}

// The native function scripts call: returns its argument.
int cfunc(lua_State* L)
{
    // Extra arguments are dropped and a missing one becomes nil, so there is exactly one value to
    // return.
    lua_settop(L, 1);
    return 1;
}

int setmetatable(lua_State* L)
{
    lua_settop(L, 2);
    // Pops the metatable (nil if the script gave none), which leaves the first argument on top as
    // the result.
    lua_setmetatable(L, 1);
    return 1;
}

int co_create(lua_State* L)
{
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    // Moves the copied function to the new thread's stack, where the first resume finds it; the
    // thread itself stays on top of L as the result.
    lua_xmove(L, co, 1);
    return 1;
}

int co_resume(lua_State* L)
{
    lua_State* co = lua_tothread(L, 1);
    // Everything above the coroutine is an argument to pass in: co_resume(co, 5) gives n = 1.
    int n = lua_gettop(L) - 1;
    lua_xmove(L, co, n);
    int status = lua_resume(co, n);
    // The coroutine's stack now holds what it yielded or returned, or the error message. Two
    // yielded values make nres 2, and the script receives 3 results, the success flag first.
    int nres = lua_gettop(co);
    lua_pushboolean(L, status == 0);
    lua_xmove(co, L, nres);
    return nres + 1;
}

int yield_values(lua_State* L)
{
    // Passes all its arguments to the resumer. lua_yield has to be the return expression of a
    // native function.
    return lua_yield(L, lua_gettop(L));
}

lua_State* open_state()
{
    lua_State* L = lua_open();
    lua_register(L, "cfunc", cfunc);
    lua_register(L, "setmetatable", setmetatable);
    lua_register(L, "co_create", co_create);
    lua_register(L, "co_resume", co_resume);
    lua_register(L, "co_yield", yield_values);
    return L;
}

void run_program(benchmark::State& state, const char* name)
{
    // Read once, outside the timing. Each iteration then times opening a state, compiling, running
    // and closing.
    std::string text = read_program(name);
    for (auto _ : state)
    {
        lua_State* L = open_state();
        // Made anew for each load, because read_text leaves done set.
        Text t{&text, false};
        if (lua_load(L, read_text, &t, name) != 0 || lua_pcall(L, 0, 0, 0) != 0)
        {
            // The message belongs to the state, so it is passed on before lua_close frees it.
            state.SkipWithError(lua_tostring(L, -1));
            lua_close(L);
            break;
        }
        lua_close(L);
    }
}

void BM_Calls(benchmark::State& s)
{
    run_program(s, "calls");
}
void BM_NumericLoop(benchmark::State& s)
{
    run_program(s, "loop");
}
void BM_Tables(benchmark::State& s)
{
    run_program(s, "tables");
}
void BM_CClosureCalls(benchmark::State& s)
{
    run_program(s, "cclosure");
}
void BM_CoroutineResumeYield(benchmark::State& s)
{
    run_program(s, "coroutine");
}
void BM_MethodCalls(benchmark::State& s)
{
    run_program(s, "methods");
}
void BM_Closures(benchmark::State& s)
{
    run_program(s, "closures");
}

void BM_OpenClose(benchmark::State& state)
{
    for (auto _ : state)
        lua_close(lua_open());
}

BENCHMARK(BM_Calls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumericLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CClosureCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoroutineResumeYield)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Closures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMicrosecond);

} // namespace
