// 10,000 live particles of a typical effect (position from velocity, a
// fading colour, expiry) updated and drawn at 800 x 600, against the same
// effect written as a plain script loop over a table of particles in the
// project's script runtime. Allocations per frame are reported beside the
// times: "heap" counts operator new, "script" the script runtime's own.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/render/benchdisplay.h"
#include "bench/support/alloc_count.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"
#include "particles/t2dparticlerenderer.h"
#include "particles/tluaparticlesystem.h"
#include "render/trenderer.h"
#include "ui/tscript.h"

namespace
{

constexpr int kParticles = 10000;

// The effect: particles fly out from the middle and fade over 1000 seconds,
// so all of them stay alive while the expiry test runs every frame.
const char kEffect[] = "pVelocity = Allocate(2)\n"
                       "pLife = Allocate(1)\n"
                       "SetNumParticles(10000)\n"
                       "pPosition:Init(Vec2(400, 300))\n"
                       "pVelocity:Init(f2dRadius(fRange(20, 60)))\n"
                       "pColor:Init(Color(1, 0.8, 0.4, 1))\n"
                       "pLife:Init(0)\n"
                       "pPosition:Anim(pPosition + fTimeScale(pVelocity))\n"
                       "pLife:Anim(pLife + fTimeScale(1))\n"
                       "pColor:Anim(fAlpha(pColor, fFade(pLife, 1, 1000, 0)))\n"
                       "Anim(fExpire(fLess(1000, pLife)))\n"
                       "function Update(seconds) end\n";

// The same effect as a script loop over a table of particle tables.
const char kScriptLoop[] =
    "local seed = 12345\n"
    "local function random() seed = math.mod(seed * 1103515245 + 12345, 2147483648) return seed / 2147483648 "
    "end\n"
    "particles = {}\n"
    "count = 0\n"
    "for i = 1, 10000 do\n"
    "  local a = random() * 6.2831853\n"
    "  local r = 20 + random() * 40\n"
    "  count = count + 1\n"
    "  particles[count] = {x = 400, y = 300, vx = r * math.cos(a), vy = r * math.sin(a),\n"
    "                      r = 1, g = 0.8, b = 0.4, a = 1, life = 0}\n"
    "end\n"
    "function UpdateAll(ms)\n"
    "  local dt = ms / 1000\n"
    "  local i = 1\n"
    "  while i <= count do\n"
    "    local p = particles[i]\n"
    "    p.x = p.x + p.vx * dt\n"
    "    p.y = p.y + p.vy * dt\n"
    "    p.life = p.life + dt\n"
    "    local t = p.life\n"
    "    if t < 0 then t = 0 end\n"
    "    if t < 1000 then p.a = 1 + (t / 1000) * (0 - 1) else p.a = 0 end\n"
    "    if 1000 < p.life then\n"
    "      particles[i] = particles[count]\n"
    "      particles[count] = nil\n"
    "      count = count - 1\n"
    "    else\n"
    "      i = i + 1\n"
    "    end\n"
    "  end\n"
    "end\n";

uint64_t gScriptAllocations = 0;
lua_Alloc gPreviousHook = nullptr;

void* CountingHook(void* ud, void* block, size_t oldsize, size_t newsize, int a, int b)
{
    if (newsize > oldsize)
        ++gScriptAllocations;
    return gPreviousHook(ud, block, oldsize, newsize, a, b);
}

// The effect loaded with all its particles alive.
TLuaParticleSystem& Effect()
{
    static TLuaParticleSystem* system = []
    {
        void* ud = nullptr;
        gPreviousHook = lua_getallochook(&ud);
        lua_setallochook(CountingHook, ud);
        auto* s = new TLuaParticleSystem();
        s->Load(kEffect);
        s->CreateParticles(kParticles);
        return s;
    }();
    return *system;
}

void ReportAllocations(benchmark::State& state, uint64_t heap, uint64_t script)
{
    state.counters["heap_allocs_per_frame"] = double(heap) / double(state.iterations());
    state.counters["script_allocs_per_frame"] = double(script) / double(state.iterations());
}

// The script's Update and the animation program on every particle.
void BM_ParticleUpdate(benchmark::State& state)
{
    TLuaParticleSystem& system = Effect();
    uint64_t heap = AllocationCount();
    uint64_t script = gScriptAllocations;
    for (auto _ : state)
        system.Update(16);
    ReportAllocations(state, AllocationCount() - heap, gScriptAllocations - script);
    state.counters["live"] = system.GetParticleCount();
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

// The vertices of every particle written into the shared buffer.
void BM_ParticleVertices(benchmark::State& state)
{
    TLuaParticleSystem& system = Effect();
    auto* renderer = static_cast<T2dParticleRenderer*>(system.GetRenderer());
    uint64_t heap = AllocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer->WriteVertices(
            TVec3(0, 0, 0), 1.0f, system.GetCollection().GetLive(), system.GetCollection().GetCapacity()));
    ReportAllocations(state, AllocationCount() - heap, 0);
}
BENCHMARK(BM_ParticleVertices)->Unit(benchmark::kMicrosecond);

// A whole frame: update, then the draw through the renderer onto the
// stand-in's 800 x 600 software display.
void BM_ParticleFrame(benchmark::State& state)
{
    EnsureBenchDisplay();
    TLuaParticleSystem& system = Effect();
    TRenderer* renderer = TRenderer::Get();
    // One frame first, so the shared buffers exist.
    renderer->BeginDraw(false);
    renderer->Begin2d();
    system.Draw(TVec3(0, 0, 0));
    renderer->End2d();
    renderer->EndDraw(false);
    uint64_t heap = AllocationCount();
    uint64_t script = gScriptAllocations;
    for (auto _ : state)
    {
        system.Update(16);
        renderer->BeginDraw(false);
        renderer->Begin2d();
        system.Draw(TVec3(0, 0, 0));
        renderer->End2d();
        renderer->EndDraw(false);
    }
    ReportAllocations(state, AllocationCount() - heap, gScriptAllocations - script);
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond);

// The same effect as a plain script loop.
void BM_ScriptLoopUpdate(benchmark::State& state)
{
    static TScript* script = []
    {
        auto* s = new TScript();
        luaopen_math(s->GetState());
        lua_settop(s->GetState(), 0);
        s->DoLuaString(kScriptLoop, -1, 0);
        return s;
    }();
    lua_State* L = script->GetState();
    uint64_t heap = AllocationCount();
    uint64_t allocations = gScriptAllocations;
    for (auto _ : state)
    {
        lua_pushstring(L, "UpdateAll");
        lua_gettable(L, LUA_GLOBALSINDEX);
        lua_pushnumber(L, 16);
        lua_pcall(L, 1, 0, 0);
    }
    ReportAllocations(state, AllocationCount() - heap, gScriptAllocations - allocations);
    lua_pushstring(L, "count");
    lua_gettable(L, LUA_GLOBALSINDEX);
    state.counters["live"] = lua_tonumber(L, -1);
    lua_pop(L, 1);
}
BENCHMARK(BM_ScriptLoopUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
