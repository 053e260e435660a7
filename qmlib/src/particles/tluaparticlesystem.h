// TLuaParticleSystem: one particle effect. A script state in which the
// effect's script describes its particles, a fixed pool of particle records,
// the programs that initialise and animate them, and the renderer that draws
// them. The owner calls Update with the elapsed milliseconds each frame (the
// script's Update spawns, then the animation program runs on every live
// particle), draws with Draw and deletes the system once it is done.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"
#include "particles/tparticlebatch.h"
#include "particles/tparticlecollection.h"
#include "particles/tparticlefunction.h"
#include "particles/tparticleprogram.h"

struct lua_State;
class TParticleRenderer;
class TRandom;
class TScript;
class TScriptCode;

class TLuaParticleSystem
{
public:
    // The largest pool "SetNumParticles" accepts, in bytes of particle
    // records: hundreds of thousands of particles of the usual width, far more
    // than one 2-D effect draws, while a script cannot make the engine (or
    // the vertices drawn for it) ask for gigabytes.
    static constexpr long long kMaxPoolBytes = 16ll << 20;

    // Without a renderer the system makes and owns a T2dParticleRenderer.
    explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
    virtual ~TLuaParticleSystem();
    TLuaParticleSystem(const TLuaParticleSystem&) = delete;
    TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

    // Runs a ".lua" file found through the script search path with the
    // effect folders, or, for a name without ".lua", the name as script text.
    // False when the file is missing or does not compile.
    virtual bool Load(TString name);
    // Runs the script's Update with the seconds, then the animation pass.
    virtual void Update(int milliseconds);
    // Draws the live particles, the offset added to every position (its z the depth).
    void Draw(const TVec3& offset);

    void Done() { mDone = true; }
    bool IsDone() const { return mDone; }
    void ClearDone() { mDone = false; }

    // Registers a native node as a shared function under the global name; the
    // global then holds its member handle. Returns the handle's base, -(count).
    int AddFunction(const TString& name, TParticleFunction* node);

    // Script globals.
    void SetNumParticles(int n);
    void SetTexture(const TString& name);
    void CreateParticles(float count);
    int Allocate(lua_State* L);
    int CompileParam(lua_State* L);
    int GetParticleMemberParts(lua_State* L);
    int GetParticleCount() { return mCollection.GetLiveCount(); }
    void AccumulateInitStream();
    void AccumulateAnimStream();
    void SetRendererOption(const TString& name, float a, float b, float c, float d);

    // Makes the node registered under the name, or, with an alert in the
    // script state, none.
    std::shared_ptr<TParticleFunction> CreateFunction(const TString& name);
    // Enters the factory and defines the script function that builds its nodes.
    void RegisterFunction(const TString& name, TParticleFactory factory);

    // Inspection.
    TScript* GetScript() const { return mScript; }
    lua_State* GetState() const;
    TParticleRenderer* GetRenderer() const { return mRenderer; }
    const TParticleCollection& GetCollection() const { return mCollection; }
    int GetParticleWidth() const { return mParticleWidth; }
    const std::vector<uint8_t>& GetMemberWidths() const { return mMemberWidths; }
    const TParticleProgram& GetInitStream() const { return mInitStream; }
    const TParticleProgram& GetAnimStream() const { return mAnimStream; }
    const TParticleProgram& GetScratchProgram() const { return mScratch; }
    float GetPending() const { return mPending; }
    int GetSystemNumber() const { return mSystemNumber; }
    const TString& GetScriptFolder() const { return mScriptFolder; }
    float GetOpacity() const { return mOpacity; }
    void SetOpacity(float opacity) { mOpacity = opacity; }

    // The random generator every system shares (null while no system lives).
    static TRandom* GetRandom();
    // Whether systems share one script state ("lpsonescript"), as read when
    // the newest system was made.
    static bool IsOneScriptMode();

private:
    void SetupState();
    void RegisterNatives();
    // In the shared state, binds the natives to this system unless they are.
    void BindNatives();
    // The animation pass.
    void Animate(int milliseconds);
    // Floats of a record that members may use: those allocated before the
    // pool was sized.
    int RecordFloats() const;
    // Runs the program on one particle record.
    bool RunOn(const TParticleProgram& program, float* record, uint32_t elapsed,
               TParticleEvalContext& context);
    void Accumulate(TParticleProgram& stream, const char* which);
    // Runs script text in the state, errors going to the alert handler.
    void RunText(const TString& text);

    TParticleRenderer* mRenderer = nullptr;
    bool mOwnsRenderer = false;
    TParticleCollection mCollection;
    TScript* mScript = nullptr;
    bool mSharedScript = false;
    int mSystemNumber = 0;
    std::shared_ptr<TScriptCode> mCode;
    TString mScriptFolder;
    float* mBuffer = nullptr;
    uint8_t mParticleWidth = 0;
    std::vector<uint8_t> mMemberWidths;
    std::vector<TParticleFunction*> mShared;
    std::map<std::string, TParticleFactory> mFactories;
    TParticleProgram mInitStream;
    TParticleProgram mAnimStream;
    TParticleProgram mScratch;
    // The animation stream planned to run over many particles at a time, and
    // what it was planned for: the stream's version, the record floats and the
    // shared function count.
    TParticleBatch mAnimBatch;
    uint32_t mAnimVersion = 0;
    uint32_t mBatchVersion = 0;
    int mBatchFloats = -1;
    size_t mBatchShared = 0;
    // Set when a node of the statement being compiled could not be made; the
    // statement is then dropped instead of joining a stream.
    bool mScratchBroken = false;
    float mOpacity = 1.0f;
    bool mDone = false;
    float mPending = 0.0f;
};
