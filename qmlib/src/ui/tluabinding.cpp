/*
 * Backs the binding templates with the steps that need the message and script classes: boxing a
 * message for a script, and keeping a table handle on its script's release list during a native
 * call.
 */
#include "ui/tluabinding.h"

#include "ui/tmessage.h"
#include "ui/tscript.h"

void PushScriptMessage(lua_State* L, TMessage* message)
{
    if (!message)
    {
        lua_pushnil(L);
        return;
    }
    message->SetHeldByScript();
    lua_pushboxedpointer(L, message);
    lua_pushstring(L, "qmMessageMetatable");
    lua_gettable(L, LUA_REGISTRYINDEX);
    // Either branch leaves the boxed pointer on top of the stack, with or without a metatable.
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

TScript* AutoReleaseHandle(lua_State* L, TLuaObjectWrapper* handle)
{
    TScript* script = TScript::FromState(L);
    if (script)
    {
        script->AutoRelease(handle);
        // Each pin needs one UnpinReleaseList; the destructor of Arg<TLuaTable*> makes that call.
        script->PinReleaseList();
    }
    return script;
}

void UnpinReleaseList(TScript* script)
{
    script->UnpinReleaseList();
}
