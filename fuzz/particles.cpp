// Runs arbitrary effect-script text in a particle system for a few updates,
// with a loop limit and a memory budget on its script state, and writes the
// vertices of what lives at the end. Pools are limited as in the game.
#include <string>

#include "fuzz/lua_fuzz.h"
#include "lua/vm.h"
#include "particles/t2dparticlerenderer.h"
#include "particles/tluaparticlesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 27)
        return 0; // binary chunks have their own target
    lua_setallochook(FuzzBudgetAlloc, nullptr);
    {
        TLuaParticleSystem system;
        luaV_setlooplimit(system.GetState(), 20000);
        std::string text(reinterpret_cast<const char*>(data), size);
        system.Load(TString(text.c_str(), int(text.size())));
        for (int i = 0; i < 4; ++i)
        {
            system.CreateParticles(8);
            system.Update(16 + 100 * i);
        }
        // The pool stays within the engine's own limit, and the vertices
        // within room for twice the particles drawn.
        const TParticleCollection& pool = system.GetCollection();
        if ((long long)pool.GetCapacity() * pool.GetStride() > TLuaParticleSystem::kMaxPoolBytes)
            __builtin_trap();
        auto* renderer = static_cast<T2dParticleRenderer*>(system.GetRenderer());
        renderer->WriteVertices(TVec3(1, 2, 0), 0.5f, pool.GetLive(), pool.GetCapacity());
        if (T2dParticleRenderer::GetVertexCapacity() > 12 * pool.GetLiveCount())
            __builtin_trap();
    }
    lua_setallochook(nullptr, nullptr);
    return 0;
}
