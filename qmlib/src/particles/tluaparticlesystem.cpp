/*
 * Runs particle effects described by Lua scripts. Load runs a script, whose calls reach the
 * natives registered here to size the pool, choose a texture and create particles. Each Update
 * calls the script's own Update and then Animate, which runs the animation stream over the live
 * particles; Draw passes them to the renderer. In one-script mode the systems share a Lua state
 * whose native globals point at one system at a time, so BindNatives must come before a system's
 * script runs. The random generator is shared too and lives until the last system is destroyed.
 */
#include "particles/tluaparticlesystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/tplatform.h"
#include "base/log.h"
#include "base/trandom.h"
#include "data/asset.h"
#include "files/assetindex.h"
#include "files/platformutil.h"
#include "lua/builtinchunks.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"
#include "particles/particlenodes.h"
#include "particles/t2dparticlerenderer.h"
#include "render/ttexture.h"
#include "ui/tluabinding.h"
#include "ui/tscript.h"
#include "ui/tscriptcode.h"

namespace
{

// Shared by every system of the process.
TRandom* gRandom = nullptr;
// The random generator is deleted when this returns to 0.
int gLivingSystems = 0;
TScript* gSharedScript = nullptr;
// Systems holding gSharedScript; the one that brings this to 0 deletes the state.
int gSharedUsers = 0;
int gNextSystemNumber = 0;
// Read again from the settings by each constructor.
bool gOneScriptMode = false;
// The systems that use the shared state, oldest first, and the one its native
// globals are bound to: they hold a plain pointer to that system.
std::vector<TLuaParticleSystem*> gSharedSystems;
TLuaParticleSystem* gBoundSystem = nullptr;

// Pairs a script or operator name with the function that makes its node.
struct NamedFactory
{
    const char* name;
    TParticleFactory factory;
};

// The names of the nodes with a script constructor, in registration order.
const NamedFactory kConstructors[] = {
    {"fTimeScale", &FTimeScale::Create},
    {"fAge", &FAge::Create},
    {"fPick", &FPick::Create},
    {"fFade", &FFade::Create},
    {"fOpenCycle", &FOpenCycle::Create},
    {"fClosedCycle", &FClosedCycle::Create},
    {"fAlpha", &FAlpha::Create},
    {"fDebug", &FDebug::Create},
    {"fDistance", &FDistance::Create},
    {"f2dRadius", &F2dRadius::Create},
    {"f2dRotation", &F2dRotation::Create},
    {"fVec", &FVec::Create},
    {"fRange", &FRange::Create},
    {"fExpire", &FExpire::Create},
    {"fLess", &FLt::Create},
    {"fLessEqual", &FLe::Create},
};

// The nodes the language's operators and indexing produce.
const NamedFactory kOperators[] = {
    {"assign", &FAssign::Create},
    {"lt", &FLt::Create},
    {"le", &FLe::Create},
    {"add", &FAdd::Create},
    {"unm", &FUnm::Create},
    {"mul", &FMul::Create},
    {"div", &FDiv::Create},
    {"sub", &FSub::Create},
    {"index", &FIndex::Create},
    {"vindex", &FVIndex::Create},
    {"newindex", &FNewIndex::Create},
};

// Both ends count: for 2 and 5 the span is 4, and a draw of 0.6 gives 2 + 2 = 4. The span is
// computed in double because b - a could overflow an int. A system must be alive, since gRandom
// exists only then.
int RandomRange(int a, int b)
{
    double span = double(b) - double(a) + 1.0;
    return LuaNumberToInt(double(a) + double((long long)(gRandom->NextDouble() * span)));
}

float RandomFloat()
{
    // Multiplied in double, since a float cannot hold every large integer exactly.
    return float(double(gRandom->Next()) * 2.3283063671497593e-10);
}

// "<prefix>(<seconds>);" with the milliseconds as seconds with six decimals,
// written without the C library's locale and without allocating
// ("Update(0.016000);" for 16).
const char* UpdateCall(char (&out)[64], const char* prefix, int number, int milliseconds)
{
    // The wider type lets even the lowest int be negated.
    long long ms = milliseconds;
    // The sign is written separately because -16 / 1000 is 0 and would lose it; -16 ms gives
    // "-0.016000".
    const char* sign = ms < 0 ? "-" : "";
    if (ms < 0)
        ms = -ms;
    // A negative number means no suffix. Number 3 with 1250 ms gives "Update3(1.250000);".
    if (number < 0)
        std::snprintf(out, sizeof out, "%s(%s%lld.%03lld000);", prefix, sign, ms / 1000, ms % 1000);
    else
        std::snprintf(out, sizeof out, "%s%d(%s%lld.%03lld000);", prefix, number, sign, ms / 1000, ms % 1000);
    return out;
}

} // namespace

// Null while no system exists.
TRandom* TLuaParticleSystem::GetRandom()
{
    return gRandom;
}

bool TLuaParticleSystem::IsOneScriptMode()
{
    return gOneScriptMode;
}

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer) : mRenderer(renderer)
{
    // A renderer passed in stays the caller's; only one made here is deleted by the destructor.
    if (!mRenderer)
    {
        mRenderer = new T2dParticleRenderer();
        mOwnsRenderer = true;
    }
    // The first system creates the generator and seeds it from a fresh GUID, so runs do not repeat
    // one sequence.
    if (!gRandom)
    {
        gRandom = new TRandom();
        uint32_t guid[4];
        NewGuid(guid);
        gRandom->SeedArray(guid, 4);
    }
    ++gLivingSystems;
    gOneScriptMode = GetSettingBool("lpsonescript");
    if (gOneScriptMode)
        mSystemNumber = gNextSystemNumber++;
    // Comes last because it needs the renderer's init script and the script mode.
    SetupState();
}

TLuaParticleSystem::~TLuaParticleSystem()
{
    if (--gLivingSystems == 0)
    {
        delete gRandom;
        gRandom = nullptr;
    }
    if (mSharedScript)
    {
        // Removed from the list first, so the natives cannot be handed back to this system below.
        gSharedSystems.erase(std::remove(gSharedSystems.begin(), gSharedSystems.end(), this),
                             gSharedSystems.end());
        if (gBoundSystem == this)
            gBoundSystem = nullptr;
        if (--gSharedUsers == 0)
        {
            delete gSharedScript;
            gSharedScript = nullptr;
        }
        else
        {
            // The natives must not outlive this system: they go to the newest
            // one left until another system runs its script.
            if (!gBoundSystem && !gSharedSystems.empty())
                gSharedSystems.back()->RegisterNatives();
            // Drops this system's update function from the shared state, which lives on for the
            // others.
            RunText(TString::Format("Update%d=nil", mSystemNumber));
            // In Lua 5.0 a threshold of 0 forces a collection at once, freeing what the dropped
            // function held; the second call then sets the threshold to 20 Kbytes.
            lua_setgcthreshold(gSharedScript->GetState(), 0);
            lua_setgcthreshold(gSharedScript->GetState(), 20);
        }
    }
    else
    {
        delete mScript;
    }
    mScript = nullptr;
    // Programs first: they hold nodes, which the collection never references.
    mInitStream.clear();
    mAnimStream.clear();
    mScratch.clear();
    mCollection.Reset();
    delete[] mBuffer;
    if (mOwnsRenderer)
        delete mRenderer;
}

lua_State* TLuaParticleSystem::GetState() const
{
    return mScript ? mScript->GetState() : nullptr;
}

// Does nothing without a script.
void TLuaParticleSystem::RunText(const TString& text)
{
    if (mScript)
        mScript->DoLuaString(text.CStr(), text.Length(), 0);
}

// Empties the programs and the pool, then joins the shared Lua state or creates a new one. The
// natives must be registered before the renderer's init script runs, because that script calls
// Allocate.
void TLuaParticleSystem::SetupState()
{
    mScratch.clear();
    mInitStream.clear();
    mAnimStream.clear();
    // Tells Animate that its batch plan no longer matches the stream.
    ++mAnimVersion;
    mShared.clear();
    mMemberWidths.clear();
    mScratchBroken = false;
    mCollection.Reset();
    delete[] mBuffer;
    mBuffer = nullptr;

    bool fresh = true;
    // A later system in one-script mode joins the existing state, where the math library and the
    // random functions are already registered.
    if (gOneScriptMode && gSharedScript)
    {
        mScript = gSharedScript;
        mSharedScript = true;
        ++gSharedUsers;
        fresh = false;
    }
    else
    {
        // A shared state may serve other systems, so only a private one is deleted here.
        if (!mSharedScript)
            delete mScript;
        mScript = new TScript();
        lua_State* L = mScript->GetState();
        luaopen_math(L);
        // Drops whatever opening the library left on the stack.
        lua_settop(L, 0);
        lua_pushstring(L, "ParticleMemberMT");
        lua_newtable(L);
        lua_settable(L, LUA_GLOBALSINDEX);
        RegisterLuaFunction(L, "RandomRange", &RandomRange);
        RegisterLuaFunction(L, "RandomFloat", &RandomFloat);
        // The first system in this mode publishes its new state for later ones and counts as its
        // first user.
        if (gOneScriptMode)
        {
            gSharedScript = mScript;
            gSharedUsers = 1;
            mSharedScript = true;
        }
    }
    // The search keeps a system from being listed twice.
    if (mSharedScript &&
        std::find(gSharedSystems.begin(), gSharedSystems.end(), this) == gSharedSystems.end())
        gSharedSystems.push_back(this);
    lua_State* L = mScript->GetState();

    // The factory map belongs to the system, so it is refilled even when the Lua state is shared.
    mFactories.clear();
    for (const auto& op : kOperators)
        mFactories[op.name] = op.factory;
    for (const auto& c : kConstructors)
        RegisterFunction(c.name, c.factory);
    RegisterNatives();

    // Run once per Lua state; a system joining the shared one finds it already done.
    if (fresh && RunBuiltinChunk(L, "particles.lua") != 0)
        WriteLog("TLuaParticleSystem: the built-in chunk particles.lua failed to run");
    lua_settop(L, 0);

    // The record layout starts over, and the renderer's Allocate calls come first in it.
    mParticleWidth = 0;
    TString init = mRenderer->GetInitScript();
    lua_dobuffer(L, init.CStr(), size_t(init.Length()), "TLuaParticleSystem ParticleRenderer init string");
    lua_settop(L, 0);
}

// Points the native globals of the Lua state at this system. In a shared state this replaces the
// binding of the system before it, which gBoundSystem records.
void TLuaParticleSystem::RegisterNatives()
{
    lua_State* L = mScript->GetState();
    // Four names lead to the same method.
    for (const char* name :
         {"SetRendererOption1", "SetRendererOption2", "SetRendererOption3", "SetRendererOption4"})
        RegisterLuaMember(L, name, this, &TLuaParticleSystem::SetRendererOption);
    RegisterLuaMember(L, "SetNumParticles", this, &TLuaParticleSystem::SetNumParticles);
    RegisterLuaMember(L, "_SetTexture", this, &TLuaParticleSystem::SetTexture);
    RegisterLuaMember(L, "CreateParticles", this, &TLuaParticleSystem::CreateParticles);
    RegisterLuaMember(L, "Allocate", this, &TLuaParticleSystem::Allocate);
    RegisterLuaMember(L, "CompileParam", this, &TLuaParticleSystem::CompileParam);
    RegisterLuaMember(L, "GetParticleMemberParts", this, &TLuaParticleSystem::GetParticleMemberParts);
    RegisterLuaMember(L, "GetParticleCount", this, &TLuaParticleSystem::GetParticleCount);
    RegisterLuaMember(L, "AccumulateInitStream", this, &TLuaParticleSystem::AccumulateInitStream);
    RegisterLuaMember(L, "AccumulateAnimStream", this, &TLuaParticleSystem::AccumulateAnimStream);
    RegisterLuaMember(L, "Done", this, &TLuaParticleSystem::Done);
    if (mSharedScript)
        gBoundSystem = this;
}

// Costs nothing when the state is private or already bound to this system.
void TLuaParticleSystem::BindNatives()
{
    if (mSharedScript && gBoundSystem != this)
        RegisterNatives();
}

// Returns false for a missing file or one that does not compile; how the run itself goes does not
// change the result.
bool TLuaParticleSystem::Load(TString name)
{
    // Particles still owed from an earlier script are dropped.
    mPending = 0.0f;
    // The script's top level calls the natives on the system it describes.
    BindNatives();
    // A name without ".lua" is taken as the script itself.
    if (name.Find(".lua") < 0)
    {
        WriteLog("TLuaParticleSystem::Load: running the name as script text: %s", name.CStr());
        mScript->DoLuaString(name.CStr(), name.Length(), 0);
    }
    else
    {
        if (!FileExists(name))
        {
            WriteLog("TLuaParticleSystem::Load: no file %s", name.CStr());
            return false;
        }
        int slash = name.FindChar('/', TString::kReverse);
        // Keeps the trailing slash: "fx/smoke.lua" gives "fx/", and a bare file name gives an
        // empty folder. SetTexture puts this in front of texture names.
        mScriptFolder = slash >= 0 ? name.Substr(0, slash + 1) : TString();
        TString error;
        // For the folder "fx/" the search path is "fx/?;assets/?;assets/fx/?".
        mCode = TScriptCode::Get(name, mScriptFolder + TString("?;assets/?;assets/fx/?"), &error);
        if (!mCode)
        {
            WriteLog("TLuaParticleSystem::Load: %s does not compile: %s", name.CStr(), error.CStr());
            return false;
        }
        WriteLog("TLuaParticleSystem::Load: running the file %s", name.CStr());
        mScript->DoLuaString(mCode->GetCode(), mCode->GetSize(), 0);
    }
    // The next script loaded into the shared state may replace the global Update, so this one is
    // kept under a numbered name such as Update3, which Update calls.
    if (gOneScriptMode)
        RunText(TString::Format("Update%d=Update", mSystemNumber));
    mDone = false;
    return true;
}

void TLuaParticleSystem::Update(int milliseconds)
{
    if (mSharedScript)
    {
        BindNatives();
        char text[64];
        mScript->DoLuaString(UpdateCall(text, "Update", mSystemNumber, milliseconds), -1, 0);
    }
    else
    {
        char text[64];
        mScript->DoLuaString(UpdateCall(text, "Update", -1, milliseconds), -1, 0);
    }
    // The script goes first, so particles it creates in this call are animated by the same step.
    Animate(milliseconds);
}

void TLuaParticleSystem::Draw(const TVec3& offset)
{
    if (mCollection.GetLiveCount() > 0)
        mRenderer->Draw(offset, mOpacity, mCollection.GetLive(), mCollection.GetCapacity());
}

// The smaller width wins: with a pool built for 10 floats and 2 more allocated later, programs
// still get 10 and stay inside the record.
int TLuaParticleSystem::RecordFloats() const
{
    // Members allocated after the pool was sized lie beyond the records.
    int memberFloats = mParticleWidth;
    return memberFloats < mCollection.GetWidth() ? memberFloats : mCollection.GetWidth();
}

bool TLuaParticleSystem::RunOn(const TParticleProgram& program, float* record, uint32_t elapsed,
                               TParticleEvalContext& context)
{
    return RunParticleProgramOn(program, record, RecordFloats(), elapsed, context);
}

// Collects fractional counts between calls and spawns while the balance is above 0. With 0.4 per
// call, the first call spawns one and leaves -0.6, the second reaches -0.2 and spawns none, and
// the third reaches 0.2 and spawns again.
void TLuaParticleSystem::CreateParticles(float count)
{
    if (!mCollection.HasStorage())
        return;
    mPending += count;
    if (!(mPending > 0.0f))
        return;
    TParticleStack stack;
    stack.Clear();
    TParticleEvalContext context(stack, &mShared, gRandom);
    int width = mParticleWidth < mCollection.GetWidth() ? mParticleWidth : mCollection.GetWidth();
    int defaults = mRenderer->GetDefaultParticleSize();
    // A record narrower than the renderer's defaults takes only the part that fits.
    if (defaults > width)
        defaults = width;
    while (mPending > 0.0f)
    {
        // Taken off before a free node is sought: asking for 10 with room for 4 stops at the fifth
        // and leaves 5 pending for the next call.
        mPending -= 1.0f;
        TParticleNode* node = mCollection.FirstFree();
        if (!node)
            break;
        // Free nodes may hold an old particle's values; members beyond the renderer's defaults
        // start at 0.
        std::memset(node->record, 0, size_t(width) * sizeof(float));
        std::memcpy(node->record, mRenderer->GetDefaultParticle(), size_t(defaults) * sizeof(float));
        // A particle expired by its initialisation still lives.
        RunOn(mInitStream, node->record, 0, context);
        // Joins the live list only after its record is filled.
        mCollection.Spawn(node);
    }
}

void TLuaParticleSystem::Animate(int milliseconds)
{
    if (mCollection.GetLiveCount() == 0)
        return;
    TParticleStack stack;
    stack.Clear();
    TParticleEvalContext context(stack, &mShared, gRandom);
    // Planned again only when the stream, the record or the shared functions
    // changed since; a stream that cannot be planned runs particle by particle.
    int floats = RecordFloats();
    // The stream is compared by version; the shared functions only by their number.
    if (mBatchVersion != mAnimVersion || mBatchFloats != floats || mBatchShared != mShared.size())
    {
        mAnimBatch.Prepare(mAnimStream, floats, &mShared);
        mBatchVersion = mAnimVersion;
        mBatchFloats = floats;
        mBatchShared = mShared.size();
    }
    if (mAnimBatch.IsReady())
        mAnimBatch.Run(mCollection, uint32_t(milliseconds), context);
    else
        RunParticleProgramOnLive(mAnimStream, mCollection, floats, uint32_t(milliseconds), context);
}

// Replaces the pool, so all current particles are lost. On each failure below the system is left
// without a buffer.
void TLuaParticleSystem::SetNumParticles(int n)
{
    // The collection was set up on mBuffer, so it lets go before the memory is freed.
    mCollection.Reset();
    delete[] mBuffer;
    mBuffer = nullptr;
    long long floats = (long long)n * mParticleWidth;
    if (n < 0)
    {
        WriteLog("SetNumParticles: no room for %d particles of %d floats", n, int(mParticleWidth));
        return;
    }
    // Four bytes per float: 1000 particles of 10 floats take 40000 bytes.
    if (floats * 4 > kMaxPoolBytes)
    {
        WriteLog("SetNumParticles: %d particles of %d floats pass the limit of %lld bytes", n,
                 int(mParticleWidth), kMaxPoolBytes);
        return;
    }
    // The extra float keeps the array from being empty when n or the width is 0; the parentheses
    // zero it.
    mBuffer = new (std::nothrow) float[size_t(floats) + 1]();
    if (!mBuffer)
    {
        WriteLog("SetNumParticles: no room for %d particles of %d floats", n, int(mParticleWidth));
        return;
    }
    mCollection.Setup(n, mParticleWidth, mBuffer);
}

void TLuaParticleSystem::SetTexture(const TString& name)
{
    std::shared_ptr<TTexture> texture;
    {
        TAssetMap map;
        map.AddAsset(name);
        if (map.HasAsset(name))
            texture = AssetCast<TTexture>(map.GetTexture(name).get());
    }
    // The name is tried as given first, then relative to the script's folder: "spark" from
    // "fx/smoke.lua" becomes "fx/spark". If both fail, the renderer keeps its present texture.
    if (!texture)
    {
        TAssetMap map;
        map.SetAutoLoad(true);
        texture = AssetCast<TTexture>(map.GetTexture(mScriptFolder + name).get());
    }
    if (texture)
        mRenderer->SetTexture(texture);
}

void TLuaParticleSystem::SetRendererOption(const TString& name, float a, float b, float c, float d)
{
    // All four values are passed on, and the renderer reads those its option needs; "blendmode"
    // uses the first.
    const float values[4] = {a, b, c, d};
    mRenderer->SetOption(name, values);
}
