#include "ui/twindowscript.h"

#include "app/tplatform.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "render/tflashhost.h"
#include "ui/tmessage.h"

namespace
{

// GetConfig(key, default): the setting's value, or the default when it is absent.
int ScriptGetConfig(lua_State* L)
{
    const char* key = lua_tostring(L, 1);
    const char* def = lua_tostring(L, 2);
    TString value = TPlatform::GetSetting(TString(key ? key : ""), TString(def ? def : ""));
    lua_pushstring(L, value.CStr());
    return 1;
}

// The script side of storing game state: booleans become 1 or 0, and every key and
// value reaches "_SetState" as its text (a nil value as the text nil).
const char kSetState[] = "function SetState( key, value )\n"
                         "  if type( value ) == 'boolean' then\n"
                         "    if value then value = 1 else value = 0 end\n"
                         "  end\n"
                         "  _SetState( tostring( key ), tostring( value ) )\n"
                         "end\n";

int ScriptStartMovie(lua_State* L)
{
    auto* self = static_cast<TWindowScript*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* file = lua_tostring(L, 1);
    bool ok = self->StartMovie(file ? file : "", lua_toboolean(L, 2) != 0, lua_toboolean(L, 3) != 0);
    lua_pushboolean(L, ok);
    return 1;
}

int ScriptIsMoviePlaying(lua_State* L)
{
    auto* self = static_cast<TWindowScript*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushboolean(L, self->IsMoviePlaying());
    return 1;
}

int ScriptStopMovie(lua_State* L)
{
    auto* self = static_cast<TWindowScript*>(lua_touserdata(L, lua_upvalueindex(1)));
    self->StopMovie();
    return 0;
}

} // namespace

TWindowScript::TWindowScript(lua_State* state) : TScript(state), mTranslateLabels(false), mMovie(nullptr)
{
    RegisterGlobals();
}

TWindowScript::~TWindowScript()
{
    StopMovie();
    // Every pending "__gc" of the script's objects runs now.
    lua_setgcthreshold(GetState(), 0);
}

void TWindowScript::RegisterGlobals()
{
    lua_State* L = GetState();
    lua_register(L, "GetConfig", ScriptGetConfig);
    struct Bound
    {
        const char* name;
        lua_CFunction fn;
    };
    static const Bound kBound[] = {
        {"StartMovie", ScriptStartMovie},
        {"IsMoviePlaying", ScriptIsMoviePlaying},
        {"StopMovie", ScriptStopMovie},
    };
    for (const Bound& b : kBound)
    {
        lua_pushstring(L, b.name);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, b.fn, 1);
        lua_settable(L, LUA_GLOBALSINDEX);
    }
    int top = lua_gettop(L);
    lua_dobuffer(L, kSetState, sizeof(kSetState) - 1, "SetState");
    lua_settop(L, top);
}

void TWindowScript::AbortMovie()
{
    if (!mMovie)
        return;
    int top = lua_gettop(GetState());
    StopMovie();
    lua_settop(GetState(), top);
}

bool TWindowScript::StartMovie(const char* file, bool translate, bool allowInput)
{
    if (!file || !file[0])
        return false;
    StopMovie();
    mMovie = new TFlashHost(file);
    if (!mMovie->Start(false, translate, allowInput))
    {
        delete mMovie;
        mMovie = nullptr;
        return false;
    }
    return true;
}

bool TWindowScript::IsMoviePlaying() const
{
    return mMovie && mMovie->IsPlaying();
}

void TWindowScript::StopMovie()
{
    if (!mMovie)
        return;
    mMovie->Stop();
    delete mMovie;
    mMovie = nullptr;
}

void TWindowScript::PushWindow(TWindow* parent)
{
    mParents.push_back(parent);
}

void TWindowScript::PopWindow()
{
    if (!mParents.empty())
        mParents.pop_back();
}

void TWindowScript::SetModalRoot(TWindow* layer)
{
    mParents.clear();
    if (layer)
        mParents.push_back(layer);
}

void TWindowScript::DefineWindowType(const TString& typeName, TWindow* (*creator)())
{
    mCreators[typeName] = creator;
}

TWindow* (*TWindowScript::GetWindowCreator(const TString& typeName) const)()
{
    auto it = mCreators.find(typeName);
    return it == mCreators.end() ? nullptr : it->second;
}

// Waking the script's wait with the message belongs to the script library;
// until it is there, a message that reaches the script is done with.
void TWindowScript::DeliverMessage(TMessage* message, TLuaFunction*)
{
    delete message;
}
