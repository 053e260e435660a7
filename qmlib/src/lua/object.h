// Values and the layouts of every collectable object of the script runtime.
#pragma once

#include "lua/lua.h"

#include <cstddef>
#include <cstdint>

#define lua_assert(c) ((void)0)

typedef uint8_t lu_byte;
typedef uint32_t lu_int32;
typedef uint32_t Instruction;

// Tags beyond the basic types; they live only inside the collector.
#define LUA_TPROTO 10
#define LUA_TUPVAL 11
// Per-type metatable slots: one for each tag 0..10.
#define NUM_TYPESLOTS 11

union GCObject;
struct LString;
struct Table;
struct lua_State;
struct global_State;

// Header shared by every collectable object.
#define CommonHeader                                                                                         \
    GCObject* next;                                                                                          \
    lu_byte tt;                                                                                              \
    lu_byte marked

struct GCheader
{
    CommonHeader;
};

union Value
{
    GCObject* gc;
    void* p;
    lua_Number n;
    int b;
};

struct TObject
{
    int tt;
    Value value;
};
typedef TObject* StkId;

inline bool ttisnil(const TObject* o)
{
    return o->tt == LUA_TNIL;
}
inline bool ttisnumber(const TObject* o)
{
    return o->tt == LUA_TNUMBER;
}
inline bool ttisstring(const TObject* o)
{
    return o->tt == LUA_TSTRING;
}
inline bool ttiswstring(const TObject* o)
{
    return o->tt == LUA_TWSTRING;
}
inline bool ttisanystring(const TObject* o)
{
    return o->tt == LUA_TSTRING || o->tt == LUA_TWSTRING;
}
inline bool ttistable(const TObject* o)
{
    return o->tt == LUA_TTABLE;
}
inline bool ttisfunction(const TObject* o)
{
    return o->tt == LUA_TFUNCTION;
}
inline bool ttisboolean(const TObject* o)
{
    return o->tt == LUA_TBOOLEAN;
}
inline bool ttisuserdata(const TObject* o)
{
    return o->tt == LUA_TUSERDATA;
}
inline bool ttisthread(const TObject* o)
{
    return o->tt == LUA_TTHREAD;
}
inline bool ttislightuserdata(const TObject* o)
{
    return o->tt == LUA_TLIGHTUSERDATA;
}
inline bool iscollectable(const TObject* o)
{
    return o->tt >= LUA_TSTRING;
}
inline bool l_isfalse(const TObject* o)
{
    return o->tt == LUA_TNIL || (o->tt == LUA_TBOOLEAN && o->value.b == 0);
}

#define nvalue(o) ((o)->value.n)
#define bvalue(o) ((o)->value.b)
#define pvalue(o) ((o)->value.p)
#define gcvalue(o) ((o)->value.gc)
#define tsvalue(o) (&(o)->value.gc->ts)
#define uvalue(o) (&(o)->value.gc->u)
#define clvalue(o) (&(o)->value.gc->cl)
#define hvalue(o) (&(o)->value.gc->h)
#define thvalue(o) (&(o)->value.gc->th)

#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)
#define setnvalue(obj, x)                                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        TObject* i_o_ = (obj);                                                                               \
        i_o_->tt = LUA_TNUMBER;                                                                              \
        i_o_->value.n = (x);                                                                                 \
    } while (0)
#define setbvalue(obj, x)                                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        TObject* i_o_ = (obj);                                                                               \
        i_o_->tt = LUA_TBOOLEAN;                                                                             \
        i_o_->value.b = (x);                                                                                 \
    } while (0)
#define setpvalue(obj, x)                                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        TObject* i_o_ = (obj);                                                                               \
        i_o_->tt = LUA_TLIGHTUSERDATA;                                                                       \
        i_o_->value.p = (x);                                                                                 \
    } while (0)
// The value is computed before the tag is written, so an argument may allocate.
inline void setgcovalue(TObject* obj, void* x, int tag)
{
    obj->value.gc = static_cast<GCObject*>(x);
    obj->tt = tag;
}
#define setsvalue(obj, x) setsvalue_(obj, x)
#define setuvalue(obj, x) setgcovalue(obj, (x), LUA_TUSERDATA)
#define setclvalue(obj, x) setgcovalue(obj, (x), LUA_TFUNCTION)
#define sethvalue(obj, x) setgcovalue(obj, (x), LUA_TTABLE)
#define setthvalue(obj, x) setgcovalue(obj, (x), LUA_TTHREAD)
// Copies field by field: a whole-object copy reads 16 bytes that were mostly just written as
// a separate tag and value, which the processor cannot forward from its store buffer.
#define setobj(obj1, obj2)                                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        TObject* o1_ = (obj1);                                                                               \
        const TObject* o2_ = (obj2);                                                                         \
        o1_->value = o2_->value;                                                                             \
        o1_->tt = o2_->tt;                                                                                   \
    } while (0)

// Strings, 8-bit (tag 4) and wide (tag 9). The characters follow the header,
// then one terminating zero byte or unit.
struct LString
{
    CommonHeader;
    lu_byte reserved; // index of a reserved word, 0 for other strings
    lu_int32 hash;
    lu_int32 len; // in bytes or units
};
inline char* getstr(LString* ts)
{
    return reinterpret_cast<char*>(ts + 1);
}
inline const char* getstr(const LString* ts)
{
    return reinterpret_cast<const char*>(ts + 1);
}
inline lua_WChar* getwstr(LString* ts)
{
    return reinterpret_cast<lua_WChar*>(ts + 1);
}
inline const lua_WChar* getwstr(const LString* ts)
{
    return reinterpret_cast<const lua_WChar*>(ts + 1);
}
#define svalue(o) getstr(tsvalue(o))
inline void setsvalue_(TObject* obj, LString* x)
{
    obj->value.gc = reinterpret_cast<GCObject*>(x);
    obj->tt = x->tt;
}
inline size_t sizestring(size_t l)
{
    return sizeof(LString) + l + 1;
}
inline size_t sizewstring(size_t l)
{
    return sizeof(LString) + 2 * (l + 1);
}

// Full userdata; the block follows the header. A size word of 1 marks a boxed pointer.
struct Udata
{
    CommonHeader;
    Table* metatable;
    size_t len;
};
inline void* udata_block(Udata* u)
{
    return u + 1;
}
inline bool udata_isboxed(const Udata* u)
{
    return (u->len & 1) != 0;
}
inline size_t udata_blocksize(const Udata* u)
{
    return udata_isboxed(u) ? sizeof(void*) : u->len;
}

struct LocVar
{
    LString* varname;
    int startpc; // first point where the variable is active
    int endpc;   // first point where the variable is dead
};

// Function prototypes (tag 10).
struct Proto
{
    CommonHeader;
    TObject* k;
    Instruction* code;
    Proto** p;
    int* lineinfo;
    LocVar* locvars;
    LString** upvalues;
    LString* source;
    int sizeupvalues;
    int sizek;
    int sizecode;
    int sizelineinfo;
    int sizep;
    int sizelocvars;
    int lineDefined;
    GCObject* gclist;
    lu_byte nups;
    lu_byte numparams;
    lu_byte is_vararg;
    lu_byte maxstacksize;
};

// Upvalues (tag 11): open while v points into a stack, closed when v points at value.
struct UpVal
{
    CommonHeader;
    TObject* v;
    TObject value;
};

#define ClosureHeader                                                                                        \
    CommonHeader;                                                                                            \
    lu_byte isC;                                                                                             \
    lu_byte nupvalues;                                                                                       \
    GCObject* gclist

struct CClosure
{
    ClosureHeader;
    lua_CFunction f;
    TObject upvalue[1];
};

struct LClosure
{
    ClosureHeader;
    Proto* p;
    TObject g; // table of globals
    UpVal* upvals[1];
};

union Closure
{
    CClosure c;
    LClosure l;
};

inline size_t sizeCclosure(int n)
{
    return offsetof(CClosure, upvalue) + sizeof(TObject) * size_t(n);
}
inline size_t sizeLclosure(int n)
{
    return offsetof(LClosure, upvals) + sizeof(UpVal*) * size_t(n);
}
#define iscfunction(o) (ttisfunction(o) && clvalue(o)->c.isC)
#define isLfunction(o) (ttisfunction(o) && !clvalue(o)->c.isC)

// Tables: an array part and a hash part of 2^lsizenode nodes.
struct Node
{
    TObject i_key;
    TObject i_val;
    Node* next; // for chaining
};

struct Table
{
    CommonHeader;
    lu_byte flags; // 1 << p means metamethod p is known to be absent
    lu_byte lsizenode;
    Table* metatable;
    TObject* array;
    Node* node;
    Node* firstfree; // this position is free; all positions above it are full
    GCObject* gclist;
    int sizearray;
};

#define lmod(s, size) (int((s) & ((size)-1)))
#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))

extern const TObject luaO_nilobject;

int luaO_log2(unsigned int x);
int luaO_int2fb(unsigned int x);
// Decodes a floating-point byte: three mantissa bits, exponent above them.
inline int fb2int(int x)
{
    return (x & 7) << (x >> 3);
}

int luaO_rawequalObj(const TObject* t1, const TObject* t2);
bool luaO_str2d(const char* s, lua_Number* result);
bool luaO_wstr2d(const lua_WChar* s, lua_Number* result);
// Formats a number as "%.14g" would in the C locale; returns the length.
int luaO_num2str(lua_Number n, char* buff);

const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* luaO_pushfstring(lua_State* L, const char* fmt, ...);
void luaO_chunkid(char* out, const char* source, int len);
