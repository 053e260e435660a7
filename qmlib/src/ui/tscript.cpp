#include "ui/tscript.h"

#include "base/log.h"
#include "ui/tluaobject.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"
#include "lua/state.h"

#include <cstring>

namespace
{

TString gSearchPath("assets/?;?;../?;../../?");

int ScriptAlert(lua_State* L)
{
    const char* msg = lua_tostring(L, -1);
    WriteLog("Lua error: %s", msg ? msg : "");
    return 0;
}

int ScriptDebugOut(lua_State*)
{
    return 0;
}

// toparams(t): t[1] to t[n] as separate values, n by the engine's table length.
int ScriptToParams(lua_State* L)
{
    if (!lua_istable(L, 1))
        return 0;
    int n = lua_getn(L, 1);
    lua_checkstack(L, n);
    for (int i = 1; i <= n; ++i)
        lua_rawgeti(L, 1, i);
    return n;
}

const char kDumpTable[] =
    "function DumpTable( t )\n"
    "  local function dump( t, indent )\n"
    "    local out = ''\n"
    "    for k, v in pairs( t ) do\n"
    "      if type( v ) == 'table' then\n"
    "        if string.len( indent ) > 10 then\n"
    "          out = out .. indent .. tostring( k ) .. ' -> ...\\n'\n"
    "        else\n"
    "          out = out .. indent .. tostring( k ) .. ' ->\\n' .. dump( v, indent .. '  ' )\n"
    "        end\n"
    "      else\n"
    "        out = out .. indent .. tostring( k ) .. ' -> ' .. tostring( v ) .. '\\n'\n"
    "      end\n"
    "    end\n"
    "    return out\n"
    "  end\n"
    "  DebugOut( 'Dump Table: \\n' .. dump( t, '' ) )\n"
    "end\n";

const char kGetClosure[] =
    "function GetClosure( f, ... ) return function() return f( arg[1], arg[2], arg[3], "
    "arg[4], arg[5], arg[6] ); end; end";

} // namespace

TScript::TScript(lua_State* state) : TAnimTask(nullptr), mState(state), mThread(nullptr)
{
    Kill();
    if (!mState)
    {
        mState = lua_open();
        lua_pushstring(mState, "_SCRIPT");
        lua_pushlightuserdata(mState, this);
        lua_settable(mState, LUA_GLOBALSINDEX);
    }
    InitState();
}

TScript::TScript(lua_State* state, TLuaThread* thread) : TAnimTask(nullptr), mState(state), mThread(thread)
{
    Kill();
    InitState();
}

TScript::~TScript()
{
    ClearReleaseList();
    if (mThread)
        delete mThread;
    else if (mState)
        lua_close(mState);
}

void TScript::InitState()
{
    luaopen_base(mState);
    luaopen_string(mState);
    luaopen_table(mState);
    lua_settop(mState, 0);
    lua_register(mState, "_ALERT", ScriptAlert);
    lua_register(mState, "DebugOut", ScriptDebugOut);
    lua_register(mState, "toparams", ScriptToParams);
    lua_dobuffer(mState, kDumpTable, sizeof(kDumpTable) - 1, "DumpTable");
    lua_settop(mState, 0);
}

void TScript::ClearReleaseList()
{
    for (TLuaObjectWrapper* w : mReleaseList)
        delete w;
    mReleaseList.clear();
}

void TScript::AutoRelease(TLuaObjectWrapper* handle)
{
    mReleaseList.push_back(handle);
}

TString TScript::GetSearchPath()
{
    return gSearchPath;
}

void TScript::SetSearchPath(const TString& path)
{
    gSearchPath = path;
}

bool TScript::Animate()
{
    if (Resume(0) != 0 || !IsYielded())
        Kill();
    return true;
}

bool TScript::ResumeWithCall()
{
    lua_pop(mState, 1);
    return false;
}

int TScript::Resume(int nargs)
{
    ClearReleaseList();
    int code = lua_resume(mState, nargs);
    if (code != 0)
    {
        const char* msg = lua_tostring(mState, -1);
        WriteLog("lua_resume ERROR: %s", msg ? msg : "");
        lua_pop(mState, 1);
    }
    return code;
}

// The runtime's interface has no status query, so this reads its call records.
bool TScript::IsYielded() const
{
    lua_State* L = mState;
    return L && L->ci != L->base_ci && (L->ci->state & CI_YIELD) != 0;
}

TScript* TScript::NewThread()
{
    TLuaThread* thread = new TLuaThread(mState);
    return new TScript(thread->GetState(), thread);
}

int TScript::RunFunction(int nargs, int nresults)
{
    ClearReleaseList();
    lua_State* L = mState;
    bool yielded = IsYielded();

    if (yielded && nresults <= 1)
    {
        // Run the call inside the script's coroutine: wrap it in a closure and
        // offer that to the script, which may take it with its next resume.
        int base = lua_gettop(L) - nargs - 1;
        lua_pushstring(L, "_ALERT");
        lua_gettable(L, LUA_GLOBALSINDEX);
        lua_insert(L, base + 1);
        lua_pushstring(L, "GetClosure");
        lua_gettable(L, LUA_GLOBALSINDEX);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            lua_dostring(L, kGetClosure);
            lua_settop(L, base + 2 + nargs);
            lua_pushstring(L, "GetClosure");
            lua_gettable(L, LUA_GLOBALSINDEX);
        }
        lua_insert(L, base + 2);
        int code = lua_pcall(L, nargs + 1, 1, base + 1);
        lua_remove(L, base + 1);
        if (code != 0)
            return code;
        TLuaObjectWrapper closure(L);
        closure.Push();
        if (ResumeWithCall())
            return 0;
        closure.Push();
        nargs = 0;
    }

    int base = lua_gettop(L) - nargs;
    lua_pushstring(L, "_ALERT");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_insert(L, base);
    int code = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    if (code != 0)
    {
        if (nresults > 1)
            WriteLog("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)", nresults,
                     code);
        return code;
    }
    if (!yielded && nresults == 1 && lua_isfunction(L, -1))
    {
        // A chunk that returns a function keeps running on later frames.
        if (GetOverdue() == -1)
            Schedule(0, true, true, false);
        int rc = lua_resume(L, 0);
        if (rc != 0)
        {
            const char* msg = lua_tostring(L, -1);
            WriteLog("lua_resume error: %s", msg ? msg : "");
        }
    }
    return 0;
}

int TScript::DoLuaString(const char* text, int length, int nresults)
{
    lua_State* L = mState;
    int top = lua_gettop(L);
    TString pathSet = TString("LUA_PATH='") + gSearchPath + TString("' ;");
    lua_dostring(L, pathSet.CStr());
    lua_settop(L, top);

    size_t len = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    const char* when = "parsing";
    int code = luaL_loadbuffer(L, text, len, text);
    if (code == 0)
    {
        when = "running";
        code = RunFunction(0, nresults == 0 ? 1 : nresults);
        if (code == 0 && nresults == 0)
            lua_pop(L, 1);
    }
    if (code != 0)
    {
        if (lua_isstring(L, -1))
        {
            TString message = TString::Format("Lua Error: %s\n\twhen %s", lua_tostring(L, -1), when);
            WriteLog("DoLuaString %s %s", message.CStr(), text);
            lua_pushstring(L, "LuaErrorMessage");
            lua_gettable(L, LUA_GLOBALSINDEX);
            if (!lua_isnil(L, -1))
            {
                lua_pushstring(L, message.CStr());
                lua_pcall(L, 1, 0, 0);
            }
        }
        lua_settop(L, top);
    }
    return code;
}
