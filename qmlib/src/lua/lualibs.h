// The standard libraries of the script dialect. Script hosts open the base
// library first, then string and table; math only where a host asks for it.
#pragma once

#include "lua/lua.h"

#define LUA_COLIBNAME "coroutine"
#define LUA_STRLIBNAME "string"
#define LUA_TABLIBNAME "table"
#define LUA_MATHLIBNAME "math"

// Number arguments as ints, truncated toward zero; values beyond the range of
// an int saturate and NaN gives 0, so hostile numbers stay defined.
int LibToInt(lua_Number x);
int LibCheckInt(lua_State* L, int narg);
int LibOptInt(lua_State* L, int narg, int def);

// The old count of a table's elements: how many keys from 1 up are present
// before the first nil, read raw. The table sits at idx.
int LibRawCount(lua_State* L, int idx);

// The bytes and length of the byte string at t[n] (raw), t being the table at idx;
// null, without touching the stack, when that value is anything else.
const char* LibRawGetLString(lua_State* L, int idx, int n, size_t* len);

// The bytes and length of the byte string at idx, converting a number there in place
// (as lua_tostring does); null for any other value, wide strings included.
const char* LibToLString(lua_State* L, int idx, size_t* len);

// Longest string a library function builds, as for concatenation; a longer
// result is an error before any of it is built.
#define LIB_MAXSTRLEN 4294967294u

// Globals, the "coroutine" table, "_LOADED" and the registry's per-type snapshots.
int luaopen_base(lua_State* L);
// The "string" table, which also becomes the per-type metatable of byte strings.
int luaopen_string(lua_State* L);
int luaopen_table(lua_State* L);
// The "math" table and the global "__pow" used by "^" on numeric strings.
int luaopen_math(lua_State* L);
