#include "ui/tscript.h"

#include "base/log.h"
#include "files/assetindex.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"
#include "lua/state.h"
#include "ui/tluaobject.h"
#include "ui/tscriptcode.h"

#include <cstring>
#include <memory>

namespace
{

// The process-wide search path put into "LUA_PATH" before every text a script
// runs; animated sprites change it for the scripts of their textures.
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
    if (n <= 0)
        return 0;
    if (!lua_checkstack(L, n))
        return luaL_error(L, "too many values to return from toparams (%d)", n);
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

// At most six arguments are carried into the closure.
const char kGetClosure[] =
    "function GetClosure( f, ... ) return function() return f( arg[1], arg[2], arg[3], "
    "arg[4], arg[5], arg[6] ); end; end";

void PushGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
}

// Where a run found the stack. A run that starts or resumes the script's
// coroutine can return with the state suspended in another call, whose
// visible stack holds only the values of the yield; those are dropped, since
// the caller's values are out of reach until the coroutine ends.
class StackMark
{
public:
    explicit StackMark(lua_State* L) : mState(L), mBase(L->base), mTop(lua_gettop(L)) {}
    void Restore() const { lua_settop(mState, mState->base == mBase ? mTop : 0); }

private:
    lua_State* mState;
    StkId mBase;
    int mTop;
};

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

TScript* TScript::FromState(lua_State* L)
{
    PushGlobal(L, "_SCRIPT");
    void* script = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return static_cast<TScript*>(script);
}

void TScript::InitState()
{
    lua_State* L = mState;
    int top = lua_gettop(L);
    luaopen_base(L);
    luaopen_string(L);
    luaopen_table(L);
    lua_settop(L, top);
    lua_register(L, "_ALERT", ScriptAlert);
    lua_register(L, "DebugOut", ScriptDebugOut);
    lua_register(L, "toparams", ScriptToParams);
    lua_dobuffer(L, kDumpTable, sizeof(kDumpTable) - 1, "DumpTable");
    lua_settop(L, top);
}

void TScript::ClearReleaseList()
{
    if (mReleasePins > 0)
        return;
    // Swapped out first, so a handle deleted here cannot reach the list again.
    std::vector<TLuaObjectWrapper*> list;
    list.swap(mReleaseList);
    for (TLuaObjectWrapper* w : list)
        delete w;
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

void TScript::SetGlobalString(const char* name, const TString& value)
{
    lua_pushstring(mState, name);
    lua_pushlstring(mState, value.CStr(), static_cast<size_t>(value.Length()));
    lua_settable(mState, LUA_GLOBALSINDEX);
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
        PushGlobal(L, "_ALERT");
        lua_insert(L, base + 1);
        PushGlobal(L, "GetClosure");
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            lua_dostring(L, kGetClosure);
            lua_settop(L, base + 2 + nargs);
            PushGlobal(L, "GetClosure");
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
    PushGlobal(L, "_ALERT");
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
        if (GetDue() == kNotScheduled)
            Schedule(0, true, true, false);
        int rc = lua_resume(L, 0);
        if (rc != 0)
        {
            const char* msg = lua_tostring(L, -1);
            WriteLog("lua_resume error: %s", msg ? msg : "");
        }
        // A coroutine that ended or failed at once has nothing left to resume.
        if (!IsYielded())
            Kill();
    }
    return 0;
}

int TScript::DoLuaString(const char* text, int length, int nresults)
{
    lua_State* L = mState;
    StackMark mark(L);
    SetGlobalString("LUA_PATH", gSearchPath);

    size_t len = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    const char* when = "parsing";
    int code = luaL_loadbuffer(L, text, len, text);
    if (code == 0)
    {
        when = "running";
        code = RunFunction(0, nresults == 0 ? 1 : nresults);
        if (code == 0 && nresults == 0)
            mark.Restore();
    }
    if (code != 0)
    {
        if (lua_isstring(L, -1))
        {
            TString message = TString::Format("Lua Error: %s\n\twhen %s", lua_tostring(L, -1), when);
            WriteLog("DoLuaString %s %s", message.CStr(), text);
            PushGlobal(L, "LuaErrorMessage");
            if (!lua_isnil(L, -1))
            {
                lua_pushstring(L, message.CStr());
                lua_pcall(L, 1, 0, 0);
            }
        }
        mark.Restore();
    }
    return code;
}

bool TScript::DoLuaFile(const TString& file)
{
    lua_State* L = mState;
    StackMark mark(L);
    if (file.Length() == 0)
        return false;
    if (!FileExists(file))
    {
        // Otherwise a screen whose script is missing stays blank without a word.
        WriteLog("Script '%s' not found", file.CStr());
        return false;
    }

    TString error;
    std::shared_ptr<TScriptCode> code = TScriptCode::Get(file, gSearchPath, &error);
    bool failed =
        !code || luaL_loadbuffer(L, code->GetCode(), static_cast<size_t>(code->GetSize()), file.CStr()) != 0;
    bool ok = false;
    if (failed)
    {
        // The compiler's message, or the loader's on the stack.
        TString message = error;
        if (message.Length() == 0 && lua_isstring(L, -1))
            message = lua_tostring(L, -1);
        PushGlobal(L, "_ALERT");
        if (lua_isfunction(L, -1))
        {
            lua_pushstring(L, message.CStr());
            lua_pcall(L, 1, 0, 0);
        }
    }
    else
    {
        int rc = RunFunction(0, 1);
        if (rc != 0)
            WriteLog("Failed to run script %s: %d", file.CStr(), rc);
        ok = rc == 0;
    }
    mark.Restore();
    return ok;
}

double TScript::PopNumber(lua_State* L)
{
    double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

TString TScript::PopString(lua_State* L)
{
    TString value;
    if (lua_isstring(L, -1))
        value = TString(lua_tostring(L, -1), static_cast<int>(lua_strlen(L, -1)));
    lua_pop(L, 1);
    return value;
}

bool TScript::PopBool(lua_State* L)
{
    bool value = false;
    switch (lua_type(L, -1))
    {
    case LUA_TNIL:
        break;
    case LUA_TBOOLEAN:
        value = lua_toboolean(L, -1) != 0;
        break;
    case LUA_TNUMBER:
        value = lua_tonumber(L, -1) != 0;
        break;
    case LUA_TSTRING:
        WriteLog("PopBool used on lua string %s", lua_tostring(L, -1));
        break;
    default:
        WriteLog("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)",
                 lua_type(L, -1));
        break;
    }
    lua_pop(L, 1);
    return value;
}

TVec4 TScript::PopColor(lua_State* L)
{
    float c[4] = {0, 0, 0, 0};
    if (lua_istable(L, -1))
    {
        for (int i = 0; i < 4; ++i)
        {
            lua_rawgeti(L, -1 - i, i + 1);
            c[i] = static_cast<float>(lua_tonumber(L, -1));
        }
        lua_pop(L, 4);
    }
    lua_pop(L, 1);
    return TVec4(c[0], c[1], c[2], c[3]);
}

// The string library's "%q" rules: quote, backslash and line break escaped with a
// backslash, a zero byte as "\000", every other byte as it is.
TString TScript::QuoteString(const TString& value)
{
    TString out("\"");
    const char* s = value.CStr();
    int len = value.Length();
    out.Reserve(len + 2);
    for (int i = 0; i < len; ++i)
    {
        char ch = s[i];
        switch (ch)
        {
        case '"':
        case '\\':
        case '\n':
            out += '\\';
            out += ch;
            break;
        case '\0':
            out += "\\000";
            break;
        default:
            out += ch;
            break;
        }
    }
    out += '"';
    return out;
}
