// Particle effects of the game's scenes. A ParticleEffect joins a particle
// system with an emitter position that its script reads as "dLocus"; the
// ParticleManager service advances all effects on its own clock, draws them,
// pauses and resumes them, and deletes each effect whose system is done.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tclock.h"
#include "base/tvec.h"
#include "game/framework/service.h"
#include "particles/tluaparticlesystem.h"
#include "particles/tparticlefunction.h"

// A native node of width 2 that pushes the emitter's position.
class EmitterPosition : public TParticleFunction
{
public:
    static TParticleFunction* Create() { return new EmitterPosition; }
    const char* GetClassName() const override { return "EmitterPosition"; }
    bool IsKindOf(TParticleClassId id) const override
    {
        return id == &EmitterPosition::Create || TParticleFunction::IsKindOf(id);
    }
    int ResultWidth(int, const uint8_t*) const override { return 2; }
    bool Evaluate(TParticleInstance& instance, TParticleEvalContext& context) override;

    // Written by the owner at any time; programs read it when they run.
    TVec2 mPosition;
};

// An effect adds itself to the manager when it is made; the manager owns it
// from then on.
struct ParticleEffect
{
    ParticleEffect();
    ParticleEffect(const ParticleEffect&) = delete;
    ParticleEffect& operator=(const ParticleEffect&) = delete;

    // Registers the emitter position as "dLocus", then loads the script.
    bool Load(const TString& script);
    void Draw();
    void Update(int milliseconds);
    bool IsDone() const { return mSystem.IsDone(); }

    // Declared first, so it outlives the system that reads it.
    EmitterPosition mEmitter;
    TLuaParticleSystem mSystem;
};

class ParticleManager : public Service
{
public:
    // Makes the manager (it joins the service list) and stores it in the
    // global; the global is null when that fails.
    static ParticleManager* Create();
    // The manager, or null.
    static ParticleManager* Get();

    ~ParticleManager() override;

    // Starts the clock.
    void Init() override;
    // Deletes every effect (also at every level launch) and ends a pause.
    void Shutdown() override;

    // Advances every effect by the clock time since the last update, then
    // deletes those that are done. Nothing while paused.
    void Update();
    void DrawAll();
    // Paused: every system marked done, nothing updated, drawn or deleted.
    void Pause();
    // Clears the marks; the clock ran on, so the next update covers the pause.
    void Resume();
    void Add(ParticleEffect* effect);

    const std::vector<ParticleEffect*>& GetEffects() const { return mEffects; }
    bool IsPaused() const { return mPaused; }

private:
    ParticleManager() = default;

    TClock mClock;
    uint32_t mLastUpdate = 0;
    std::vector<ParticleEffect*> mEffects;
    bool mPaused = false;
};
