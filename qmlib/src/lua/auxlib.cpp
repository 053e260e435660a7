// Auxiliary library: the helpers every library and binding uses on top of the
// C interface (argument checks, positioned errors, registration, the old table
// sizes, byte and wide string buffers, chunk loading from files and memory).
#include "lua/lauxlib.h"
#include "files/tfile.h"
#include "lua/lualibs.h"
#include "lua/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
// Registry slot of the weak table that remembers sizes set by luaL_setn.
constexpr int kSizesSlot = 2;

// Turns a relative stack index into an absolute one so it survives later pushes. With 5 values on
// the stack, -1 becomes 5 and -2 becomes 4. Pseudo-indices, at or below LUA_REGISTRYINDEX, pass
// through unchanged.
int AbsIndex(lua_State* L, int i)
{
    return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1;
}

void TagError(lua_State* L, int narg, int tag)
{
    luaL_typerror(L, narg, lua_typename(L, tag));
}
} // namespace

// ---------------------------------------------------------------------------
// Errors

int luaL_argerror(lua_State* L, int narg, const char* extramsg)
{
    lua_Debug ar;
    const char* name = nullptr;
    const char* namewhat = "";
    // Level 0 is the running function. With no active call the name stays null and the message
    // shows "?".
    if (lua_getstack(L, 0, &ar))
    {
        lua_getinfo(L, "n", &ar);
        name = ar.name;
        namewhat = ar.namewhat ? ar.namewhat : "";
    }
    if (std::strcmp(namewhat, "method") == 0)
    {
        // The self argument is implicit in a method call, so the count drops by one.
        narg--;
        // After the decrement, 0 stands for self. For obj:f(x), a bad x sits at stack index 2 but
        // is reported as argument #1.
        if (narg == 0)
            return luaL_error(L, "calling `%s' on bad self (%s)", name ? name : "?", extramsg);
    }
    return luaL_error(L, "bad argument #%d to `%s' (%s)", narg, name ? name : "?", extramsg);
}

int luaL_typerror(lua_State* L, int narg, const char* tname)
{
    // The pushed text stays on the stack while luaL_argerror formats it, which keeps msg valid.
    const char* msg = lua_pushfstring(L, "%s expected, got %s", tname, lua_typename(L, lua_type(L, narg)));
    return luaL_argerror(L, narg, msg);
}

// Pushes exactly one string in every case, empty when no line is known, because luaL_error
// concatenates a fixed two values.
void luaL_where(lua_State* L, int level)
{
    lua_Debug ar;
    if (lua_getstack(L, level, &ar))
    {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0)
        {
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    lua_pushliteral(L, "");
}

// Does not return to its caller, since lua_error leaves by a non-local exit. The int result merely
// lets callers write "return luaL_error(...)". va_end therefore has to come before lua_error.
int luaL_error(lua_State* L, const char* fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    luaL_where(L, 1);
    lua_pushvfstring(L, fmt, argp);
    va_end(argp);
    lua_concat(L, 2);
    return lua_error(L);
}

// ---------------------------------------------------------------------------
// Metatable fields

int luaL_getmetafield(lua_State* L, int obj, const char* event)
{
    if (!lua_getmetatable(L, obj))
        return 0;
    lua_pushstring(L, event);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 2);
        return 0;
    }
    lua_remove(L, -2);
    return 1;
}

int luaL_callmeta(lua_State* L, int obj, const char* event)
{
    // The index is made absolute first because luaL_getmetafield pushes the handler, after which a
    // negative index would name a different slot.
    obj = AbsIndex(L, obj);
    if (!luaL_getmetafield(L, obj, event))
        return 0;
    lua_pushvalue(L, obj);
    lua_call(L, 1, 1);
    return 1;
}

// ---------------------------------------------------------------------------
// Argument checks

void luaL_checkstack(lua_State* L, int space, const char* mes)
{
    if (!lua_checkstack(L, space))
        luaL_error(L, "stack overflow (%s)", mes);
}

// Compares the exact type tag, so nothing is converted: a numeric string does not pass for
// LUA_TNUMBER.
void luaL_checktype(lua_State* L, int narg, int t)
{
    if (lua_type(L, narg) != t)
        TagError(L, narg, t);
}

void luaL_checkany(lua_State* L, int narg)
{
    if (lua_type(L, narg) == LUA_TNONE)
        luaL_argerror(L, narg, "value expected");
}

const char* luaL_checklstring(lua_State* L, int narg, size_t* len)
{
    // Wide strings pass lua_isstring but have no bytes, so test the type itself.
    size_t l;
    const char* s = LibToLString(L, narg, &l);
    if (!s)
        TagError(L, narg, LUA_TSTRING);
    if (len)
        *len = l;
    return s;
}

const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len)
{
    if (lua_isnoneornil(L, narg))
    {
        // A null default is allowed and reports length 0.
        if (len)
            *len = def ? std::strlen(def) : 0;
        return def;
    }
    return luaL_checklstring(L, narg, len);
}

const lua_WChar* luaL_checklwstring(lua_State* L, int narg, size_t* len)
{
    const lua_WChar* s = lua_towstring(L, narg);
    if (!s)
        luaL_typerror(L, narg, "wstring");
    // The length counts 16-bit units, not bytes.
    if (len)
        *len = lua_strlen(L, narg);
    return s;
}

lua_Number luaL_checknumber(lua_State* L, int narg)
{
    lua_Number d = lua_tonumber(L, narg);
    // lua_tonumber gives 0 for a value that is no number, so just a zero result needs the second
    // test to tell a real 0 from a failed conversion.
    if (d == 0 && !lua_isnumber(L, narg))
        TagError(L, narg, LUA_TNUMBER);
    return d;
}

lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def)
{
    if (lua_isnoneornil(L, narg))
        return def;
    return luaL_checknumber(L, narg);
}

// Saturating conversion: 3e9 gives 2147483647, -2.9 gives -2 and NaN gives 0. The bounds are
// tested before the cast because casting an out-of-range floating value to int is undefined.
int LibToInt(lua_Number x)
{
    if (x != x)
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(x);
}

int LibCheckInt(lua_State* L, int narg)
{
    return LibToInt(luaL_checknumber(L, narg));
}

int LibOptInt(lua_State* L, int narg, int def)
{
    return LibToInt(luaL_optnumber(L, narg, def));
}

// ---------------------------------------------------------------------------
// Library registration

void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup)
{
    if (libname)
    {
        // Reuse an existing global table of that name so libraries can be extended.
        lua_pushstring(L, libname);
        lua_gettable(L, LUA_GLOBALSINDEX);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushstring(L, libname);
            lua_pushvalue(L, -2);
            lua_settable(L, LUA_GLOBALSINDEX);
        }
        // Moves the table below the upvalues, the layout the loop expects. With nup 2, the stack
        // u1, u2, table becomes table, u1, u2.
        lua_insert(L, -(nup + 1));
    }
    for (; l->name; l++)
    {
        lua_pushstring(L, l->name);
        // The index stays the same while the stack grows, so each pass copies the next upvalue.
        // With nup 2, -3 is first u1 and, after one push, u2.
        for (int i = 0; i < nup; i++)
            lua_pushvalue(L, -(nup + 1));
        lua_pushcclosure(L, l->func, nup);
        lua_settable(L, -(nup + 3));
    }
    lua_pop(L, nup);
}

// ---------------------------------------------------------------------------
// Table sizes ("n", else the sizes table, else consecutive keys from 1)

namespace
{
// Pops `topop` values after reading the number `topop` slots down, or -1 when it is none.
int PopSize(lua_State* L, int topop)
{
    // The -1 means "no size" to the callers, which test for n >= 0. A stored negative number is
    // therefore treated as absent too.
    int n = lua_isnumber(L, -1) ? LibToInt(lua_tonumber(L, -1)) : -1;
    lua_pop(L, topop);
    return n;
}

// Leaves the sizes table on top, creating it on first use. Weak keys keep a recorded size from
// holding its table alive.
void PushSizesTable(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, kSizesSlot);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2); // its own metatable, with weak keys
    lua_pushliteral(L, "__mode");
    lua_pushliteral(L, "k");
    lua_rawset(L, -3);
    lua_pushvalue(L, -1);
    lua_rawseti(L, LUA_REGISTRYINDEX, kSizesSlot);
}
} // namespace

// Updates the "n" field if the table already has a usable one. Otherwise the size goes into the
// sizes table, so no extra key appears in the caller's table. luaL_getn looks in the same order.
void luaL_setn(lua_State* L, int t, int n)
{
    t = AbsIndex(L, t);
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    if (PopSize(L, 1) >= 0)
    {
        lua_pushliteral(L, "n");
        lua_pushnumber(L, n);
        lua_rawset(L, t);
    }
    else
    {
        PushSizesTable(L);
        lua_pushvalue(L, t);
        lua_pushnumber(L, n);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
}

int luaL_getn(lua_State* L, int t)
{
    t = AbsIndex(L, t);
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    int n = PopSize(L, 1);
    if (n >= 0)
        return n;
    PushSizesTable(L);
    lua_pushvalue(L, t);
    lua_rawget(L, -2);
    // Pops two values, the looked-up size and the sizes table beneath it.
    n = PopSize(L, 2);
    if (n >= 0)
        return n;
    return LibRawCount(L, t);
}

// ---------------------------------------------------------------------------
// Buffers.

namespace
{
// The three helpers rely on base <= p <= end. Bytes from base to p are content, and those from p
// to end are free.
size_t BufferUsed(const luaL_Buffer* B)
{
    return static_cast<size_t>(B->p - B->base);
}

size_t BufferFree(const luaL_Buffer* B)
{
    return static_cast<size_t>(B->end - B->p);
}

size_t BufferCapacity(const luaL_Buffer* B)
{
    return static_cast<size_t>(B->end - B->base);
}

// Makes room for at least n more bytes; the block at least doubles, so a long
// run of additions costs amortised constant time per byte.
void BufferReserve(luaL_Buffer* B, size_t n)
{
    if (n <= BufferFree(B))
        return;
    size_t used = BufferUsed(B);
    size_t old = BufferCapacity(B);
    // Written as a subtraction so that used + n cannot wrap around before it is compared.
    if (n > MAX_SIZET_BLOCK - used)
        luaL_error(B->L, "string size overflow");
    // With capacity 100 and 90 bytes used, adding 20 gives a block of 200, while adding 150 needs
    // 240 and gets exactly that. If doubling reaches the block limit, the exact need is used
    // instead.
    size_t size = old * 2;
    if (size < used + n)
        size = used + n;
    if (size >= MAX_SIZET_BLOCK)
        size = used + n;
    char* block;
    if (B->base == B->buffer)
    {
        // The inline array is part of the luaL_Buffer and cannot be reallocated, so the first
        // growth allocates a block and copies. Later growth resizes that block.
        block = static_cast<char*>(luaM_realloc(B->L, nullptr, 0, size));
        std::memcpy(block, B->buffer, used);
    }
    else
        block = static_cast<char*>(luaM_realloc(B->L, B->base, old, size));
    B->base = block;
    B->p = block + used;
    B->end = block + size;
}

// Frees a heap block if there is one and goes back to the empty inline array. Calling it again
// does nothing more, so luaL_pushresult and the destructor can both run it.
void BufferRelease(luaL_Buffer* B)
{
    if (B->base != B->buffer)
        luaM_realloc(B->L, B->base, BufferCapacity(B), 0);
    B->base = B->buffer;
    B->p = B->buffer;
    B->end = B->buffer + LUAL_BUFFERSIZE;
}
} // namespace

luaL_Buffer::~luaL_Buffer()
{
    BufferRelease(this);
}

void luaL_buffinit(lua_State* L, luaL_Buffer* B)
{
    // Runs before L is replaced, so a block left from earlier use is freed through the state
    // stored with it. The buffer's pointers must already be valid here.
    BufferRelease(B);
    B->L = L;
    B->wide = 0;
}

void luaL_wbuffinit(lua_State* L, luaL_Buffer* B)
{
    luaL_buffinit(L, B);
    B->wide = 1;
}

// Guarantees LUAL_BUFFERSIZE free bytes at the returned position. p is not moved, so bytes written
// there count once the caller advances it. Any later growth may move the block and invalidate the
// pointer.
char* luaL_prepbuffer(luaL_Buffer* B)
{
    BufferReserve(B, LUAL_BUFFERSIZE);
    return B->p;
}

void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l)
{
    if (l > BufferFree(B))
        BufferReserve(B, l);
    // Skips the copy for length 0, where s may be null and memcpy would still require a valid
    // pointer.
    if (l > 0)
        std::memcpy(B->p, s, l);
    B->p += l;
}

void luaL_addstring(luaL_Buffer* B, const char* s)
{
    luaL_addlstring(B, s, std::strlen(s));
}

void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, size_t l)
{
    // Checked in units before doubling, so l * 2 cannot overflow. Three units add six bytes.
    if (l > (MAX_SIZET_BLOCK - BufferUsed(B)) / 2)
        luaL_error(B->L, "string size overflow");
    luaL_addlstring(B, reinterpret_cast<const char*>(s), l * 2);
}

void luaL_pushresult(luaL_Buffer* B)
{
    size_t used = BufferUsed(B);
    if (B->wide)
    {
        // The block holds units as bytes; they are copied out so the string is
        // read from properly aligned units. An odd last byte is no unit.
        size_t n = used / 2;
        // With 7 bytes used, n is 3: four units are allocated and six bytes copied. The extra unit
        // keeps the request above zero for an empty result, since size 0 means free.
        lua_WChar* units =
            static_cast<lua_WChar*>(luaM_realloc(B->L, nullptr, 0, (n + 1) * sizeof(lua_WChar)));
        std::memcpy(units, B->base, n * 2);
        lua_pushlwstring(B->L, units, n);
        luaM_realloc(B->L, units, (n + 1) * sizeof(lua_WChar), 0);
    }
    else
        lua_pushlstring(B->L, B->base, used);
    BufferRelease(B);
}

void luaL_addvalue(luaL_Buffer* B)
{
    lua_State* L = B->L;
    if (lua_type(L, -1) == LUA_TWSTRING)
    {
        // Only a wide buffer has room for units.
        if (B->wide)
            luaL_addlwstring(B, lua_towstring(L, -1), lua_strlen(L, -1));
    }
    else
    {
        // The value stays on the stack until the copy is done, which keeps s valid. It is popped
        // whether or not anything was added.
        size_t vl = lua_strlen(L, -1);
        const char* s = lua_tostring(L, -1);
        if (s != nullptr)
            luaL_addlstring(B, s, vl);
    }
    lua_pop(L, 1);
}

// ---------------------------------------------------------------------------
// Loading chunks

namespace
{
// The block lives in the state, so the pointer handed to lua_load stays valid until the next read
// overwrites it.
struct FileReaderState
{
    TFile* file;
    char block[LUAL_BUFFERSIZE];
};

const char* ReadFileBlock(lua_State*, void* ud, size_t* size)
{
    auto* st = static_cast<FileReaderState*>(ud);
    if (FileEof(st->file))
    {
        *size = 0;
        return nullptr;
    }
    int n = FileRead(st->file, st->block, sizeof st->block);
    *size = n > 0 ? static_cast<size_t>(n) : 0;
    // A null block tells lua_load that the input has ended. A negative count from FileRead is
    // treated the same way.
    return n > 0 ? st->block : nullptr;
}

int ReportFileError(lua_State* L, int fnameindex, int err)
{
    // Skips the "@" that luaL_loadfile put before the name. The pointer refers to the string at
    // fnameindex, so that slot is removed after the message is formatted, leaving the message in
    // its place.
    const char* filename = lua_tostring(L, fnameindex) + 1;
    lua_pushfstring(L, "cannot read %s: %s", filename, std::strerror(err));
    lua_remove(L, fnameindex);
    return LUA_ERRFILE;
}

// The C library's classification in the "C" locale: white space or printable.
bool IsTextByte(int c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 9 && c <= 13);
}

struct BufferReaderState
{
    const char* data;
    size_t size;
};

// Hands over the whole buffer in one block, then sets size to 0 so the next call reports the end.
// Nothing is copied, so the caller's memory must last until the load finishes.
const char* ReadMemoryBlock(lua_State*, void* ud, size_t* size)
{
    auto* st = static_cast<BufferReaderState*>(ud);
    if (st->size == 0)
    {
        *size = 0;
        return nullptr;
    }
    *size = st->size;
    st->size = 0;
    return st->data;
}
} // namespace

int luaL_loadfile(lua_State* L, const char* filename)
{
    int fnameindex = lua_gettop(L) + 1;
    lua_pushfstring(L, "@%s", filename);
    // Cleared so that an old error is not reported for this open. If the open fails without
    // setting errno, ENOENT is used.
    errno = 0;
    TFile* file = FileOpen(filename, kFileReadText);
    if (!file)
        return ReportFileError(L, fnameindex, errno ? errno : ENOENT);
    // Precompiled chunks and UTF-16 sources start with a byte that is not text;
    // they are read again without text-mode translation.
    int c = FileGetc(file);
    // The tested byte is put back so that loading starts with the first byte of the file.
    FileUngetc(file);
    if (!IsTextByte(c))
    {
        FileClose(file);
        errno = 0;
        file = FileOpen(filename, kFileReadBinary);
        if (!file)
            return ReportFileError(L, fnameindex, errno ? errno : ENOENT);
    }
    FileReaderState st{file, {}};
    int status = lua_load(L, ReadFileBlock, &st, lua_tostring(L, -1));
    bool closed = FileIsClosed(file);
    // Saved before FileClose, which may change errno.
    int err = errno;
    FileClose(file);
    if (closed)
    {
        // Drops whatever lua_load left, so the file name is on top again and can be replaced by
        // the error message.
        lua_settop(L, fnameindex);
        return ReportFileError(L, fnameindex, err ? err : EIO);
    }
    // Removes the name from under the chunk or error message, leaving that as the one value added.
    lua_remove(L, fnameindex);
    return status;
}

int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    BufferReaderState st{buff, size};
    return lua_load(L, ReadMemoryBlock, &st, name);
}

namespace
{
// Hands a failed load or run to the host's _ALERT, or to the standard error stream.
int ReportDoStatus(lua_State* L, int status)
{
    if (status == 0)
        return 0;
    lua_pushliteral(L, "_ALERT");
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1))
    {
        // Puts the handler below the message, the order lua_call needs for a function and its
        // argument.
        lua_insert(L, -2);
        lua_call(L, 1, 0);
        return status;
    }
    const char* msg = lua_tostring(L, -2);
    if (msg)
        std::fprintf(stderr, "%s\n", msg);
    else if (lua_type(L, -2) == LUA_TWSTRING)
    {
        // Without _ALERT a wide message is written as the low bytes of its units.
        size_t n = lua_strlen(L, -2);
        const lua_WChar* w = lua_towstring(L, -2);
        for (size_t i = 0; i < n; i++)
            std::fputc(static_cast<unsigned char>(w[i]), stderr);
        std::fputc('\n', stderr);
    }
    else
        std::fprintf(stderr, "(error object is a %s value)\n", lua_typename(L, lua_type(L, -2)));
    // Removes the message and the value of _ALERT that was not a function.
    lua_pop(L, 2);
    return status;
}
} // namespace

int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name)
{
    int status = luaL_loadbuffer(L, buff, size, name);
    // Runs the chunk only if it loaded. LUA_MULTRET keeps all its results on the stack, and
    // without an error handler the error value arrives unchanged.
    if (status == 0)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    return ReportDoStatus(L, status);
}

int lua_dostring(lua_State* L, const char* str)
{
    // The source text doubles as the chunk name, so messages can quote it. The length comes from
    // strlen, so text after a zero byte is not loaded.
    return lua_dobuffer(L, str, std::strlen(str), str);
}
