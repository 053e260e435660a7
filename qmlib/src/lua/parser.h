// The recursive-descent parser: one chunk of source in, one function prototype out.
#pragma once

#include "lua/lexer.h"
#include "lua/object.h"

#define MAXVARS 200
#define MAXUPVALUES 32
#define MAXPARAMS 100
#define LUA_MAXPARSERLEVEL 200
#define MAXLOOPLEVEL 100

enum expkind
{
    VVOID, // no value
    VNIL,
    VTRUE,
    VFALSE,
    VK,         // info = index of constant
    VLOCAL,     // info = local register
    VUPVAL,     // info = index of upvalue
    VGLOBAL,    // info = index of the name constant
    VINDEXED,   // info = table register, aux = key RK
    VJMP,       // info = instruction pc
    VRELOCABLE, // info = instruction pc whose A is still to be set
    VNONRELOC,  // info = result register
    VCALL       // info = the CALL's pc
};

struct expdesc
{
    expkind k;
    int info, aux;
    int t; // patch list of `exit when true'
    int f; // patch list of `exit when false'
};

struct upvaldesc
{
    expkind k;
    int info;
};

struct BlockCnt;
struct Mbuffer;

struct FuncState
{
    Proto* f;
    Table* h; // finds the index of a constant
    FuncState* prev;
    LexState* ls;
    lua_State* L;
    BlockCnt* bl;
    int pc;
    int lasttarget; // pc of the last jump target
    int jpc;        // jumps pending to pc
    int freereg;
    int nk;
    int np;
    int nlocvars;
    int nactvar;
    upvaldesc upvalues[MAXUPVALUES];
    int actvar[MAXVARS];
};

Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff);
