// Auxiliary library: argument checks, error raising with positions, library
// registration, table sizes, string buffers and chunk loading.
#pragma once

#include "lua/lua.h"

struct luaL_reg
{
    const char* name;
    lua_CFunction func;
};
typedef struct luaL_reg luaL_reg;

void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup);
int luaL_getmetafield(lua_State* L, int obj, const char* e);
int luaL_callmeta(lua_State* L, int obj, const char* e);
int luaL_typerror(lua_State* L, int narg, const char* tname);
int luaL_argerror(lua_State* L, int numarg, const char* extramsg);
const char* luaL_checklstring(lua_State* L, int numArg, size_t* l);
const char* luaL_optlstring(lua_State* L, int numArg, const char* def, size_t* l);
const lua_WChar* luaL_checklwstring(lua_State* L, int numArg, size_t* l);
lua_Number luaL_checknumber(lua_State* L, int numArg);
lua_Number luaL_optnumber(lua_State* L, int nArg, lua_Number def);

void luaL_checkstack(lua_State* L, int sz, const char* msg);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);

void luaL_where(lua_State* L, int lvl);
int luaL_error(lua_State* L, const char* fmt, ...);

int luaL_getn(lua_State* L, int t);
void luaL_setn(lua_State* L, int t, int n);

int luaL_loadfile(lua_State* L, const char* filename);
int luaL_loadbuffer(lua_State* L, const char* buff, size_t sz, const char* name);

#define luaL_argcheck(L, cond, numarg, extramsg)                                                             \
    if (!(cond))                                                                                             \
    luaL_argerror(L, numarg, extramsg)
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), NULL))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), NULL))
#define luaL_checkint(L, n) ((int)luaL_checknumber(L, n))
#define luaL_checklong(L, n) ((long)luaL_checknumber(L, n))
#define luaL_optint(L, n, d) ((int)luaL_optnumber(L, n, (lua_Number)(d)))
#define luaL_optlong(L, n, d) ((long)luaL_optnumber(L, n, (lua_Number)(d)))

// String buffers. The text grows in one block: the inline one first, then a block
// from the state's allocator that doubles as needed, so a long result is copied
// once into its string instead of passing through pieces on the stack. The buffer
// takes no stack slots; the heap block is released by the result or, when an
// error unwinds the native that built it, by the destructor.
#define LUAL_BUFFERSIZE 512

struct luaL_Buffer
{
    char* p;    // current position in buffer
    char* end;  // end of the current block
    char* base; // start of the current block: buffer, or the heap block
    int wide;   // 1 when the buffer builds a wide string
    lua_State* L;
    alignas(8) char buffer[LUAL_BUFFERSIZE];

    luaL_Buffer() : p(buffer), end(buffer + LUAL_BUFFERSIZE), base(buffer), wide(0), L(nullptr) {}
    luaL_Buffer(const luaL_Buffer&) = delete;
    luaL_Buffer& operator=(const luaL_Buffer&) = delete;
    ~luaL_Buffer();
};
typedef struct luaL_Buffer luaL_Buffer;

#define luaL_putchar(B, c) ((void)((B)->p < (B)->end || luaL_prepbuffer(B)), (*(B)->p++ = (char)(c)))
#define luaL_addsize(B, n) ((B)->p += (n))

void luaL_buffinit(lua_State* L, luaL_Buffer* B);
void luaL_wbuffinit(lua_State* L, luaL_Buffer* B);
char* luaL_prepbuffer(luaL_Buffer* B);
void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l);
void luaL_addstring(luaL_Buffer* B, const char* s);
void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, size_t l);
void luaL_addvalue(luaL_Buffer* B);
void luaL_pushresult(luaL_Buffer* B);

// Load and run a chunk protected; failures go to the global _ALERT or stderr.
int lua_dobuffer(lua_State* L, const char* buff, size_t sz, const char* n);
int lua_dostring(lua_State* L, const char* str);
