// Global and per-thread state of the script runtime.
#pragma once

#include "lua/object.h"

#include <cstddef>

// Spare slots above the last usable one, so a few values can be stored before a check.
#define EXTRA_STACK 5
#define BASIC_CI_SIZE 8
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)
#define LUA_MAXCALLS 4096
#define LUA_MAXCCALLS 200
#define LUAI_MAXCSTACK 2048

// Metamethod events, in the order of their names.
enum TMS
{
    TM_INDEX,
    TM_NEWINDEX,
    TM_GC,
    TM_MODE,
    TM_EQ, // last event cached in a table's flags
    TM_ADD,
    TM_SUB,
    TM_MUL,
    TM_DIV,
    TM_POW,
    TM_UNM,
    TM_LT,
    TM_LE,
    TM_CONCAT,
    TM_CALL,
    TM_N
};

struct stringtable
{
    GCObject** hash;
    lu_int32 nuse;
    int size;
};

struct Mbuffer
{
    char* buffer;
    size_t size;
};

// State bits of a call record.
#define CI_C (1 << 0)        // a C function
#define CI_HASFRAME (1 << 1) // a Lua function with an active frame
#define CI_CALLING (1 << 2)  // entered from the virtual machine's own loop
#define CI_SAVEDPC (1 << 3)
#define CI_YIELD (1 << 4) // suspended in a yield

struct CallInfo
{
    StkId base;
    StkId top;
    int state;
    const Instruction* savedpc; // Lua functions: the next instruction
    int tailcalls;              // tail calls lost under this record
    int nresults;               // results the caller wants
};

#define curr_func(L) (clvalue(L->base - 1))
#define ci_func(ci) (clvalue((ci)->base - 1))
#define isLua(ci) (!((ci)->state & CI_C))

struct global_State
{
    stringtable strt;
    lua_Alloc frealloc;
    void* ud;
    GCObject* rootgc;
    GCObject* rootudata; // userdata, kept apart for finalisation
    GCObject* tmudata;   // userdata awaiting finalisation
    Mbuffer buff;
    size_t GCthreshold;
    size_t nblocks; // bytes in use
    lua_CFunction panic;
    TObject _registry;
    TObject _defaultmeta;
    lua_State* mainthread;
    Node dummynode[1];
    LString* tmname[TM_N];
    TObject typemt[NUM_TYPESLOTS];
    lu_int32 looplimit; // 0, or loop steps left before a forced error (fuzzing)
    int nresumes;       // coroutines being resumed inside one another
};

struct lua_State
{
    CommonHeader;
    StkId top;  // first free slot
    StkId base; // base of the running function
    global_State* l_G;
    CallInfo* ci;
    StkId stack_last; // last usable slot
    StkId stack;
    int stacksize;
    CallInfo* end_ci;
    CallInfo* base_ci;
    unsigned short size_ci;
    unsigned short nCcalls;
    lu_byte allowhook;
    int alloctag; // passed to the memory hook; 1 while the scanner buffer grows
    TObject _gt;  // table of globals
    GCObject* openupval;
    GCObject* gclist;
    struct lua_longjmp* errorJmp;
    ptrdiff_t errfunc;
};

#define G(L) (L->l_G)
#define gt(L) (&L->_gt)
#define registry(L) (&G(L)->_registry)
#define defaultmeta(L) (&G(L)->_defaultmeta)

union GCObject
{
    GCheader gch;
    LString ts;
    Udata u;
    Closure cl;
    Table h;
    Proto p;
    UpVal uv;
    lua_State th;
};

#define gcotots(o) (&(o)->ts)
#define gcotou(o) (&(o)->u)
#define gcotocl(o) (&(o)->cl)
#define gcotoh(o) (&(o)->h)
#define gcotop(o) (&(o)->p)
#define gcotouv(o) (&(o)->uv)
#define gcototh(o) (&(o)->th)
#define valtogco(v) (reinterpret_cast<GCObject*>(v))

lua_State* luaE_newthread(lua_State* L);
void luaE_freethread(lua_State* L, lua_State* L1);

// Grows the stack by one slot when the top reaches the frame's end; used by every push.
void luaD_growstack(lua_State* L, int n);
#define luaD_checkstack(L, n)                                                                                \
    if ((char*)L->stack_last - (char*)L->top <= (n) * (int)sizeof(TObject))                                  \
        luaD_growstack(L, n);
#define incr_top(L)                                                                                          \
    {                                                                                                        \
        luaD_checkstack(L, 1);                                                                               \
        L->top++;                                                                                            \
    }
