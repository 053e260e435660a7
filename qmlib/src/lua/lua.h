// Public C interface of the script runtime. Engine code, the libraries and the
// tools reach scripts only through these functions and lauxlib.h.
#pragma once

#include <cstdarg>
#include <cstddef>

#define LUA_VERSION "Lua 5.0.2"

// Option for multiple returns in lua_pcall and lua_call.
#define LUA_MULTRET (-1)

// Pseudo-indices.
#define LUA_REGISTRYINDEX (-10000)
#define LUA_GLOBALSINDEX (-10001)
#define lua_upvalueindex(i) (LUA_GLOBALSINDEX - (i))
// Indices from -40001 down read integer keys of the registry (-40001 is registry[1]).
#define LUA_REGISTRYSLOTBASE (-40000)
#define lua_registryslotindex(n) (LUA_REGISTRYSLOTBASE - (n))

// Status codes of loads, calls and resumes.
#define LUA_ERRRUN 1
#define LUA_ERRFILE 2
#define LUA_ERRSYNTAX 3
#define LUA_ERRMEM 4
#define LUA_ERRERR 5

struct lua_State;
typedef struct lua_State lua_State;

typedef int (*lua_CFunction)(lua_State* L);

// Reads the next block of a chunk; NULL or a size of 0 ends it.
typedef const char* (*lua_Chunkreader)(lua_State* L, void* ud, size_t* sz);
// Receives the next block of a dumped chunk; non-zero stops the dump.
typedef int (*lua_Chunkwriter)(lua_State* L, const void* p, size_t sz, void* ud);

// The process-wide memory hook: hook(ud, block, oldsize, newsize, 0, tag). A newsize of 0
// frees the block; otherwise the block is (re)allocated and NULL reports failure. The tag is
// 1 while the scanner's buffer grows, else 0.
typedef void* (*lua_Alloc)(void* ud, void* block, size_t oldsize, size_t newsize, int flags, int tag);

// Basic types.
#define LUA_TNONE (-1)
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TSTRING 4
#define LUA_TTABLE 5
#define LUA_TFUNCTION 6
#define LUA_TUSERDATA 7
#define LUA_TTHREAD 8
#define LUA_TWSTRING 9

// Free slots a C function finds on entry.
#define LUA_MINSTACK 20

typedef double lua_Number;
// One 16-bit unit of wide (UTF-16) text.
typedef char16_t lua_WChar;

// Memory hook shared by every state opened afterwards.
void lua_setallochook(lua_Alloc hook, void* ud);
lua_Alloc lua_getallochook(void** ud);
// Blocks refused to the runtime since the program started, in any state: the
// memory hook answered null, or a library's own buffer could not grow. The
// script sees "not enough memory"; a caller that cannot go on without what
// its script did compares the count before and after the run.
unsigned long lua_memoryrefusals(void);

// State manipulation.
lua_State* lua_open(void);
void lua_close(lua_State* L);
lua_State* lua_newthread(lua_State* L);
lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf);

// Basic stack manipulation.
int lua_gettop(lua_State* L);
void lua_settop(lua_State* L, int idx);
void lua_pushvalue(lua_State* L, int idx);
void lua_remove(lua_State* L, int idx);
void lua_insert(lua_State* L, int idx);
void lua_replace(lua_State* L, int idx);
int lua_checkstack(lua_State* L, int sz);
void lua_xmove(lua_State* from, lua_State* to, int n);

// Access functions (stack to C).
int lua_isnumber(lua_State* L, int idx);
int lua_isstring(lua_State* L, int idx);
int lua_iscfunction(lua_State* L, int idx);
int lua_isuserdata(lua_State* L, int idx);
int lua_type(lua_State* L, int idx);
const char* lua_typename(lua_State* L, int tp);

int lua_equal(lua_State* L, int idx1, int idx2);
int lua_rawequal(lua_State* L, int idx1, int idx2);
int lua_lessthan(lua_State* L, int idx1, int idx2);

lua_Number lua_tonumber(lua_State* L, int idx);
int lua_toboolean(lua_State* L, int idx);
const char* lua_tostring(lua_State* L, int idx);
const lua_WChar* lua_towstring(lua_State* L, int idx);
size_t lua_strlen(lua_State* L, int idx);
lua_CFunction lua_tocfunction(lua_State* L, int idx);
void* lua_touserdata(lua_State* L, int idx);
lua_State* lua_tothread(lua_State* L, int idx);
const void* lua_topointer(lua_State* L, int idx);

// Push functions (C to stack). Every push grows the stack by itself.
void lua_pushnil(lua_State* L);
void lua_pushnumber(lua_State* L, lua_Number n);
void lua_pushlstring(lua_State* L, const char* s, size_t l);
void lua_pushstring(lua_State* L, const char* s);
void lua_pushlwstring(lua_State* L, const lua_WChar* s, size_t l);
void lua_pushwstring(lua_State* L, const lua_WChar* s);
const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* lua_pushfstring(lua_State* L, const char* fmt, ...);
void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
void lua_pushboolean(lua_State* L, int b);
void lua_pushlightuserdata(lua_State* L, void* p);
void lua_pushboxedpointer(lua_State* L, void* p);

// Number of units before the first zero unit.
size_t lua_wstrlen(const lua_WChar* s);

// Get functions (Lua to stack).
void lua_gettable(lua_State* L, int idx);
void lua_rawget(lua_State* L, int idx);
void lua_rawgeti(lua_State* L, int idx, int n);
void lua_newtable(lua_State* L);
void* lua_newuserdata(lua_State* L, size_t sz);
int lua_getmetatable(lua_State* L, int objindex);
void lua_getfenv(lua_State* L, int idx);
void lua_gettypemetatable(lua_State* L, int type);

// Set functions (stack to Lua).
void lua_settable(lua_State* L, int idx);
void lua_rawset(lua_State* L, int idx);
void lua_rawseti(lua_State* L, int idx, int n);
int lua_setmetatable(lua_State* L, int objindex);
int lua_setfenv(lua_State* L, int idx);
void lua_settypemetatable(lua_State* L, int type);

// Table size by the rule of the older interface ("n", else the greatest numeric key).
int lua_getn(lua_State* L, int idx);

// Load and call.
void lua_call(lua_State* L, int nargs, int nresults);
int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);
int lua_cpcall(lua_State* L, lua_CFunction func, void* ud);
int lua_load(lua_State* L, lua_Chunkreader reader, void* dt, const char* chunkname);
int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data);

// Coroutines.
int lua_yield(lua_State* L, int nresults);
int lua_resume(lua_State* L, int narg);

// Garbage collection (counts in KB).
int lua_getgcthreshold(lua_State* L);
int lua_getgccount(lua_State* L);
void lua_setgcthreshold(lua_State* L, int newthreshold);

// Miscellaneous.
const char* lua_version(void);
int lua_error(lua_State* L);
int lua_next(lua_State* L, int idx);
void lua_concat(lua_State* L, int n);

// Convenience macros.
#define lua_boxpointer(L, u) (*(void**)(lua_newuserdata(L, sizeof(void*))) = (u))
#define lua_unboxpointer(L, i) (*(void**)(lua_touserdata(L, i)))
#define lua_pop(L, n) lua_settop(L, -(n)-1)
#define lua_register(L, n, f)                                                                                \
    (lua_pushstring(L, n), lua_pushcfunction(L, f), lua_settable(L, LUA_GLOBALSINDEX))
#define lua_pushcfunction(L, f) lua_pushcclosure(L, f, 0)
#define lua_isfunction(L, n) (lua_type(L, n) == LUA_TFUNCTION)
#define lua_istable(L, n) (lua_type(L, n) == LUA_TTABLE)
#define lua_islightuserdata(L, n) (lua_type(L, n) == LUA_TLIGHTUSERDATA)
#define lua_isnil(L, n) (lua_type(L, n) == LUA_TNIL)
#define lua_isboolean(L, n) (lua_type(L, n) == LUA_TBOOLEAN)
#define lua_iswstring(L, n) (lua_type(L, n) == LUA_TWSTRING)
#define lua_isnone(L, n) (lua_type(L, n) == LUA_TNONE)
#define lua_isnoneornil(L, n) (lua_type(L, n) <= 0)
#define lua_pushliteral(L, s) lua_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)
#define lua_getregistry(L) lua_pushvalue(L, LUA_REGISTRYINDEX)

// Debug interface.
#define LUA_HOOKCALL 0
#define LUA_HOOKRET 1
#define LUA_HOOKLINE 2
#define LUA_HOOKCOUNT 3
#define LUA_HOOKTAILRET 4

#define LUA_IDSIZE 60

struct lua_Debug
{
    int event;
    const char* name;           // (n)
    const char* namewhat;       // (n) "global", "local", "field", "method" or ""
    const char* what;           // (S) "Lua", "C", "main" or "tail"
    const char* source;         // (S)
    int currentline;            // (l)
    int nups;                   // (u) number of upvalues
    int linedefined;            // (S)
    char short_src[LUA_IDSIZE]; // (S)
    int i_ci;                   // private: the call record described
};
typedef struct lua_Debug lua_Debug;

int lua_getstack(lua_State* L, int level, lua_Debug* ar);
int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);
