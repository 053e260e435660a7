// Helpers shared by the script runtime tests: a counting memory hook, chunk loading from
// text, and an `out' function that scripts use to report values.
#pragma once

#include "lua/lua.h"

#include <string>

namespace luatest
{

// Counts the bytes the runtime holds; can refuse allocations after a budget of calls.
struct CountingHook
{
    long long bytes = 0;
    long long allocations = 0;
    long long failAfter = -1; // -1: never fail
    bool sawScannerTag = false;

    void install();
    static void uninstall();
};

// Loads text as a chunk named name; returns the status, the function or message on top.
int load(lua_State* L, const std::string& text, const char* name = "=test");
// Loads and runs text protected; on failure returns the status and sets message.
int run(lua_State* L, const std::string& text, std::string* message = nullptr);
// Registers `out' (appends its arguments, tab separated, plus a newline), and small stand-ins
// for library functions: `tostr', `next', `setmetatable', `yield', `pcall'.
void openhelpers(lua_State* L, std::string* sink);
// Runs text and returns what it wrote through `out', or "error: <message>".
std::string eval(const std::string& text);

} // namespace luatest
