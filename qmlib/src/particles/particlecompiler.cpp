// The compiler of particle expressions: script value trees become flat
// programs of nodes in post-order (leaves first, root last), appended to the
// system's scratch program, which the script then moves into a stream.
#include <cstdint>

#include "base/log.h"
#include "base/tvec.h"
#include "lua/lua.h"
#include "particles/particlenodes.h"
#include "particles/tluaparticlesystem.h"
#include "ui/tluabinding.h"
#include "ui/tscript.h"

namespace
{

void PushGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
}

// A member handle: a boxed 32-bit value with the members' metatable.
void PushMember(lua_State* L, TParticleMember member)
{
    lua_pushboxedpointer(L, reinterpret_cast<void*>(uintptr_t(member.Pack())));
    PushGlobal(L, "ParticleMemberMT");
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

TParticleMember ToMember(lua_State* L, int index)
{
    return TParticleMember::Unpack(uint32_t(reinterpret_cast<uintptr_t>(lua_touserdata(L, index))));
}

int Capped(int width)
{
    return width < kMaxParticleWidth ? width : kMaxParticleWidth;
}

} // namespace

// Reserves floats in the particle record for the script. The new member begins where the record
// ended: with a width of 5, a request for 3 yields base 5 and size 3, and the width becomes 8. A
// refused request returns no result, which the script sees as nil.
int TLuaParticleSystem::Allocate(lua_State* L)
{
    int n = LuaNumberToInt(lua_tonumber(L, 1)) & 0xFF;
    // The record width is a byte, and so is the member count: a member that
    // would not fit is refused rather than wrapping around onto the others.
    if (mParticleWidth + n > 255 || mMemberWidths.size() >= 255)
    {
        WriteLog("Allocate: no room for a member of %d floats beside %d floats in %d members", n,
                 int(mParticleWidth), int(mMemberWidths.size()));
        return 0;
    }
    TParticleMember member;
    member.base = int16_t(mParticleWidth);
    member.size = uint16_t(n);
    mParticleWidth = uint8_t(mParticleWidth + n);
    mMemberWidths.push_back(uint8_t(n));
    PushMember(L, member);
    return 1;
}

// A base of 0 or more is a float offset in the record; a negative one names a shared function from
// AddFunction.
int TLuaParticleSystem::GetParticleMemberParts(lua_State* L)
{
    TParticleMember member = ToMember(L, 1);
    lua_pushnumber(L, member.base);
    lua_pushnumber(L, member.size);
    return 2;
}

// Takes the scratch program over as a whole or not at all, because a program lacking one node
// would hand its later nodes the wrong arguments. Scratch and flag are reset in either case, so a
// bad statement does not spoil the next.
void TLuaParticleSystem::Accumulate(TParticleProgram& stream, const char* which)
{
    if (mScratchBroken)
        WriteLog("TLuaParticleSystem: a statement with an unknown node is left out of the %s stream", which);
    else
        stream.insert(stream.end(), mScratch.begin(), mScratch.end());
    mScratch.clear();
    mScratchBroken = false;
}

void TLuaParticleSystem::AccumulateInitStream()
{
    Accumulate(mInitStream, "initialisation");
}

void TLuaParticleSystem::AccumulateAnimStream()
{
    Accumulate(mAnimStream, "animation");
    ++mAnimVersion;
}

// The factory's raw pointer passes into the shared_ptr, which then owns the node. For an unknown
// name the script is told through _ALERT, and the null result makes CompileParam mark the
// statement as broken.
std::shared_ptr<TParticleFunction> TLuaParticleSystem::CreateFunction(const TString& name)
{
    auto it = mFactories.find(name.CStr());
    if (it != mFactories.end())
        return std::shared_ptr<TParticleFunction>(it->second());
    RunText(TString("_ALERT(") + TScript::QuoteString(TString("Type not found: ") + name) + TString(");"));
    return nullptr;
}

// Besides storing the factory, defines a script function of the same name; for fVec the text is
// "function fVec(...) return CreateValue('fVec',arg); end". The name goes in unquoted, so it has
// to be a valid Lua identifier.
void TLuaParticleSystem::RegisterFunction(const TString& name, TParticleFactory factory)
{
    mFactories[name.CStr()] = factory;
    RunText(TString::Format("function %s(...) return CreateValue('%s',arg); end", name.CStr(), name.CStr()));
}

// Shared functions are numbered from -1 downwards, as base 0 already means the first float of the
// record. The first one added gets -1, which evaluation turns back into index 0 with -base - 1.
// The width is asked for without arguments, so the node must cope with a count of 0 and null
// widths.
int TLuaParticleSystem::AddFunction(const TString& name, TParticleFunction* node)
{
    mShared.push_back(node);
    int n = int(mShared.size());
    TParticleMember member;
    member.base = int16_t(-n);
    member.size = uint16_t(node->ResultWidth(0, nullptr));
    lua_State* L = GetState();
    lua_pushlstring(L, name.CStr(), size_t(name.Length()));
    PushMember(L, member);
    lua_settable(L, LUA_GLOBALSINDEX);
    node->mName = name;
    return -n;
}

// Appends the nodes of one script value to mScratch and returns the value's width in floats to the
// script. A value of an unusable type adds no node and has width 0.
int TLuaParticleSystem::CompileParam(lua_State* L)
{
    // Fixing the stack at one element makes the next value left on it index 2, which the argument
    // table below relies on.
    lua_settop(L, 1);
    switch (lua_type(L, 1))
    {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        // Numeric strings pass as numbers, so "2.5" becomes a constant; other text falls through
        // to width 0.
        if (!lua_isnumber(L, 1))
            break;
        mScratch.push_back(MakeProgramEntry(std::make_shared<FPush<float>>(float(lua_tonumber(L, 1))), 0));
        lua_pushnumber(L, 1);
        return 1;
    case LUA_TUSERDATA:
    {
        TParticleMember member = ToMember(L, 1);
        auto node = std::make_shared<FGetParticleParam>(member);
        int width = node->ResultWidth(0, nullptr);
        mScratch.push_back(MakeProgramEntry(node, 0));
        lua_pushnumber(L, width);
        return 1;
    }
    case LUA_TTABLE:
    {
        int count = lua_getn(L, 1);
        if (count > 255)
        {
            WriteLog("CompileParam: a table of %d elements is left out", count);
            mScratchBroken = true;
            return 0;
        }
        // Only a table made up wholly of numbers can be a constant. Each element is checked,
        // though just the first four are kept, the widest constant being a TVec4.
        bool allNumbers = true;
        float constant[4] = {0, 0, 0, 0};
        for (int i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, 1, i);
            if (!lua_isnumber(L, -1))
                allNumbers = false;
            else if (i <= 4)
                constant[i - 1] = float(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pushstring(L, "cmd");
        lua_gettable(L, 1);
        bool noCommand = lua_isnil(L, -1);
        TString name = lua_type(L, -1) == LUA_TSTRING ? TString(lua_tostring(L, -1)) : TString();
        lua_pop(L, 1);

        if (noCommand && allNumbers)
        {
            // A constant: one number (as Value makes it) or a vector of 2 to 4.
            std::shared_ptr<TParticleFunction> node;
            switch (count)
            {
            case 1:
                node = std::make_shared<FPush<float>>(constant[0]);
                break;
            case 2:
                node = std::make_shared<FPush<TVec2>>(TVec2(constant[0], constant[1]));
                break;
            case 3:
                node = std::make_shared<FPush<TVec3>>(TVec3(constant[0], constant[1], constant[2]));
                break;
            case 4:
                node =
                    std::make_shared<FPush<TVec4>>(TVec4(constant[0], constant[1], constant[2], constant[3]));
                break;
            default:
                return 0;
            }
            mScratch.push_back(MakeProgramEntry(node, 0));
            lua_pushnumber(L, count);
            return 1;
        }

        // A node: its arguments first, then the node itself.
        if (name.Length() > 0)
        {
            lua_pushstring(L, "params");
            lua_gettable(L, 1);
        }
        else
        {
            // A table without a command name, such as one mixing numbers and members, is a vector
            // whose elements are the arguments. Both branches leave the argument table at index 2.
            name = "fVec";
            lua_pushvalue(L, 1);
        }
        int args = 2;
        int argc = lua_istable(L, args) ? lua_getn(L, args) : 0;
        if (argc < 0)
            argc = 0;
        if (argc > 255)
        {
            WriteLog("CompileParam: %s with %d arguments is left out", name.CStr(), argc);
            mScratchBroken = true;
            return 0;
        }
        uint8_t widths[256] = {};
        if (argc > 0)
        {
            PushGlobal(L, "CompileParameters");
            lua_pushvalue(L, args);
            lua_call(L, 1, 1);
            for (int i = 0; i < argc && lua_istable(L, -1); ++i)
            {
                lua_rawgeti(L, -1, i + 1);
                int w = lua_isnumber(L, -1) ? LuaNumberToInt(lua_tonumber(L, -1)) : 0;
                widths[i] = uint8_t(w);
                lua_pop(L, 1);
            }
        }
        std::shared_ptr<TParticleFunction> node = CreateFunction(name);
        if (!node)
        {
            // The arguments' nodes may already be in mScratch with no node to consume them, so the
            // whole statement has to go.
            mScratchBroken = true;
            return 0;
        }
        int width = Capped(node->ResultWidth(argc, widths));
        mScratch.push_back(MakeProgramEntry(node, argc));
        lua_pushnumber(L, width);
        return 1;
    }
    default:
        break;
    }
    lua_pushnumber(L, 0);
    return 1;
}
