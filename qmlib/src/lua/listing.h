// Text listings of compiled functions, for the compiler tool and the tests.
#pragma once

#include "lua/lua.h"

#include <string>

// Lists the function on top of the stack (a Lua function) and, with nested set, every
// function it contains. Returns false when the value is not a Lua function.
bool luaP_listfunction(lua_State* L, bool nested, std::string& out);
