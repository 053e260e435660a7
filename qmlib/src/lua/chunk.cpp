// Loading and writing precompiled chunks. Every count read is checked against the data as
// it arrives: arrays grow with the items actually read, so a bad count cannot make the
// loader allocate more than the chunk holds.
#include "lua/chunk.h"

#include "lua/calls.h"
#include "lua/debuginfo.h"
#include "lua/functions.h"
#include "lua/memory.h"
#include "lua/opcodes.h"
#include "lua/strings.h"

#include <cstring>

namespace
{

// Turns a binary chunk into a tree of prototypes and writes such a tree out in the same layout.
// luaU_undump fills a LoadState, lets LoadHeader check the format and settle byte swapping, then
// has LoadFunction read the main function, which recurses into nested ones through LoadConstants.
// luaU_dump mirrors this with a DumpState, so the Load and Dump routines must agree on the order
// and width of the fields, and a change to one side needs the same change on the other. Load
// errors leave through luaD_throw, while a failed write is kept in the dump state and stops later
// writes.
struct LoadState
{
    lua_State* L;
    ZIO* Z;
    Mbuffer* b;
    // Settled by LoadHeader from the byte order mark; multi-byte values can be read correctly only
    // after that.
    bool swap;
    const char* name;
    int depth; // nesting of the function being read
};

// The message is pushed on the Lua stack and then thrown, so callers never continue past a bad
// value and need no error result.
[[noreturn]] void loaderror(LoadState* S, const char* fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    luaO_pushvfstring(S->L, fmt, argp);
    va_end(argp);
    luaD_throw(S->L, LUA_ERRSYNTAX);
}

[[noreturn]] void unexpected_eof(LoadState* S)
{
    loaderror(S, "unexpected end of file in %s", S->name);
}

int LoadByte(LoadState* S)
{
    int x = zgetc(S->Z);
    if (x == EOZ)
        unexpected_eof(S);
    return x;
}

void LoadBlock(LoadState* S, void* b, size_t size)
{
    // luaZ_read returns the number of bytes it could not supply, so a nonzero result means the
    // chunk ended early.
    if (luaZ_read(S->Z, b, size) != 0)
        unexpected_eof(S);
}

// Reads a value of n bytes in the writer's order.
void LoadScalar(LoadState* S, void* x, size_t n)
{
    // Eight bytes fit the widest scalar read here, a lua_Number; a larger n would overrun the
    // buffer.
    unsigned char buf[8];
    LoadBlock(S, buf, n);
    if (S->swap)
    {
        // Exchanging mirrored pairs up to n / 2 reverses the value: bytes 01 02 03 04 become 04 03
        // 02 01.
        for (size_t i = 0; i < n / 2; i++)
        {
            unsigned char t = buf[i];
            buf[i] = buf[n - 1 - i];
            buf[n - 1 - i] = t;
        }
    }
    memcpy(x, buf, n);
}

// Used for counts, pcs and lineDefined, none of which may be negative. The entries of lineinfo are
// read with LoadScalar instead and take any value.
int LoadInt(LoadState* S)
{
    int32_t x;
    LoadScalar(S, &x, 4);
    if (x < 0)
        loaderror(S, "bad integer in %s", S->name);
    return x;
}

uint32_t LoadSize(LoadState* S)
{
    uint32_t x;
    LoadScalar(S, &x, 4);
    return x;
}

lua_Number LoadNumber(LoadState* S)
{
    lua_Number x;
    LoadScalar(S, &x, 8);
    return x;
}

// Reads n bytes into the scanner buffer, growing it only as the data arrives.
char* LoadBytes(LoadState* S, size_t n)
{
    size_t done = 0;
    while (done < n)
    {
        // Reading 150000 bytes takes steps of 65536, 65536 and 18928. Starting from an empty
        // buffer, the sizes asked for are 65536, 131072 and then 262144, since doubling wins over
        // the exact need.
        size_t step = n - done < 65536 ? n - done : 65536;
        if (S->b->size < done + step)
            luaZ_openspace(S->L, S->b, done + step > 2 * S->b->size ? done + step : 2 * S->b->size);
        LoadBlock(S, S->b->buffer + done, step);
        done += step;
    }
    return S->b->buffer;
}

// Size 0 stands for no string and gives null, whereas an empty string has size 1 for its
// terminator. Callers decide what null means to them.
LString* LoadString(LoadState* S)
{
    uint32_t size = LoadSize(S);
    if (size == 0)
        return nullptr;
    char* s = LoadBytes(S, size);
    return luaS_newlstr(S->L, s, size - 1); // the terminator is not part of the string
}

LString* LoadWString(LoadState* S)
{
    uint32_t size = LoadSize(S);
    if (size == 0)
        return nullptr;
    // The size counts characters, so the byte length is twice that; widening first keeps the
    // doubling out of 32-bit arithmetic where size_t is wider.
    char* s = LoadBytes(S, size_t(size) * 2);
    if (S->swap)
    {
        for (size_t i = 0; i < size_t(size) * 2; i += 2)
        {
            char t = s[i];
            s[i] = s[i + 1];
            s[i + 1] = t;
        }
    }
    return luaS_newlwstr(S->L, reinterpret_cast<const lua_WChar*>(s), size - 1);
}

// Grows a prototype's array as items are read; its size field always matches the block,
// so the collector frees it should loading fail half way.
template <class T, class Init> void reserve(LoadState* S, T*& v, int& size, int needed, Init init)
{
    if (needed <= size)
        return;
    // One doubling is enough because callers ask for a single item more each time: the size goes
    // 4, 8, 16 and so on.
    int newsize = size < 4 ? 4 : size * 2;
    luaM_reallocvector(S->L, v, size, newsize, T);
    // New slots get an empty value before the size field covers them, since reading the next item
    // may allocate and let the collector walk the array.
    for (int i = size; i < newsize; i++)
        init(v[i]);
    size = newsize;
}

// Trims the slack left by doubling: five items sit in a block of 8 until this cuts it to 5. The
// size fields then equal the item counts, which is what the Dump routines write.
template <class T> void fitvector(LoadState* S, T*& v, int& size, int n)
{
    luaM_reallocvector(S->L, v, size, n, T);
    size = n;
}

void LoadLines(LoadState* S, Proto* f)
{
    int n = LoadInt(S);
    for (int i = 0; i < n; i++)
    {
        reserve(S, f->lineinfo, f->sizelineinfo, i + 1, [](int& x) { x = 0; });
        int32_t line;
        LoadScalar(S, &line, 4);
        f->lineinfo[i] = line;
    }
    fitvector(S, f->lineinfo, f->sizelineinfo, n);
}

void LoadLocals(LoadState* S, Proto* f)
{
    int n = LoadInt(S);
    for (int i = 0; i < n; i++)
    {
        reserve(S, f->locvars, f->sizelocvars, i + 1, [](LocVar& v) { v = LocVar{nullptr, 0, 0}; });
        LString* name = LoadString(S);
        // A missing name becomes an empty string, so a loaded entry does not keep the null it was
        // initialised with.
        f->locvars[i].varname = name ? name : luaS_newliteral(S->L, "");
        f->locvars[i].startpc = LoadInt(S);
        f->locvars[i].endpc = LoadInt(S);
    }
    fitvector(S, f->locvars, f->sizelocvars, n);
}

void LoadUpvalues(LoadState* S, Proto* f)
{
    int n = LoadInt(S);
    // Zero is accepted because the names may be left out; otherwise there must be one for each
    // upvalue. LoadFunction has to read nups before calling this.
    if (n != 0 && n != f->nups)
        loaderror(S, "bad nupvalues in %s: read %d; expected %d", S->name, n, int(f->nups));
    for (int i = 0; i < n; i++)
    {
        reserve(S, f->upvalues, f->sizeupvalues, i + 1, [](LString*& s) { s = nullptr; });
        f->upvalues[i] = LoadString(S);
    }
    fitvector(S, f->upvalues, f->sizeupvalues, n);
}

Proto* LoadFunction(LoadState* S, LString* p);

void LoadConstants(LoadState* S, Proto* f)
{
    int n = LoadInt(S);
    for (int i = 0; i < n; i++)
    {
        reserve(S, f->k, f->sizek, i + 1, [](TObject& o) { setnilvalue(&o); });
        TObject* o = &f->k[i];
        int t = LoadByte(S);
        switch (t)
        {
        // The type byte is all that is stored for nil.
        case LUA_TNIL:
            setnilvalue(o);
            break;
        case LUA_TNUMBER:
            setnvalue(o, LoadNumber(S));
            break;
        case LUA_TSTRING:
        {
            LString* s = LoadString(S);
            setsvalue(o, s ? s : luaS_newliteral(S->L, ""));
            break;
        }
        case LUA_TWSTRING:
        {
            LString* s = LoadWString(S);
            static const lua_WChar empty = 0;
            setsvalue(o, s ? s : luaS_newlwstr(S->L, &empty, 0));
            break;
        }
        default:
            loaderror(S, "bad constant type (%d) in %s", t, S->name);
        }
    }
    fitvector(S, f->k, f->sizek, n);
    n = LoadInt(S);
    for (int i = 0; i < n; i++)
    {
        reserve(S, f->p, f->sizep, i + 1, [](Proto*& q) { q = nullptr; });
        // The nested function gets this one's source as its default, so f->source must be set
        // before the constants are read.
        f->p[i] = LoadFunction(S, f->source);
    }
    fitvector(S, f->p, f->sizep, n);
}

void LoadCode(LoadState* S, Proto* f)
{
    int n = LoadInt(S);
    for (int i = 0; i < n; i++)
    {
        reserve(S, f->code, f->sizecode, i + 1, [](Instruction& x) { x = 0; });
        LoadScalar(S, &f->code[i], 4);
    }
    fitvector(S, f->code, f->sizecode, n);
}

Proto* LoadFunction(LoadState* S, LString* p)
{
    // the compiler nests functions far less deeply; a deeper chunk would exhaust the C stack
    if (++S->depth > LUA_MAXCCALLS)
        loaderror(S, "bad code in %s", S->name);
    Proto* f = luaF_newproto(S->L);
    f->source = LoadString(S);
    // A null source means the same source as the enclosing function; for the main function
    // luaU_undump passes the stream's name.
    if (f->source == nullptr)
        f->source = p;
    f->lineDefined = LoadInt(S);
    f->nups = lu_byte(LoadByte(S));
    f->numparams = lu_byte(LoadByte(S));
    f->is_vararg = lu_byte(LoadByte(S));
    f->maxstacksize = lu_byte(LoadByte(S));
    LoadLines(S, f);
    LoadLocals(S, f);
    LoadUpvalues(S, f);
    LoadConstants(S, f);
    LoadCode(S, f);
    // Runs after the last array is loaded and trimmed, so the check sees the complete prototype.
    if (!luaG_checkcode(f))
        loaderror(S, "bad code in %s", S->name);
    // Leaving undoes the increment, so siblings do not add up and only true nesting counts. After
    // an error the whole LoadState is dropped instead.
    S->depth--;
    return f;
}

void TestSize(LoadState* S, int s, const char* what)
{
    int r = LoadByte(S);
    if (r != s)
        loaderror(S, "virtual machine mismatch in %s: size of %s is %d but read %d", S->name, what, s, r);
}

// Gives the byte at the lowest address of the integer 1: 1 on a little-endian host, 0 on a
// big-endian one.
int endianness()
{
    int x = 1;
    return *reinterpret_cast<char*>(&x);
}

void LoadHeader(LoadState* S)
{
    for (const char* s = LUA_SIGNATURE; *s; s++)
    {
        if (LoadByte(S) != (unsigned char)*s)
            loaderror(S, "bad signature in %s", S->name);
    }
    // The two tests together accept only an equal version. The high and low four bits print as
    // major and minor, so 0x50 reads as 5.0.
    int version = LoadByte(S);
    if (version > VERSION)
        loaderror(S, "%s too new: read version %d.%d; expected at most %d.%d", S->name, version >> 4,
                  version & 15, VERSION >> 4, VERSION & 15);
    if (version < VERSION)
        loaderror(S, "%s too old: read version %d.%d; expected at least %d.%d", S->name, version >> 4,
                  version & 15, VERSION >> 4, VERSION & 15);
    // The mark is a single byte and needs no swapping itself. It must be read before the test
    // number, which is the first multi-byte value.
    S->swap = (endianness() != LoadByte(S));
    TestSize(S, 4, "int");
    TestSize(S, 4, "size_t");
    TestSize(S, 4, "Instruction");
    TestSize(S, SIZE_OP, "OP");
    TestSize(S, SIZE_A, "A");
    TestSize(S, SIZE_B, "B");
    TestSize(S, SIZE_C, "C");
    TestSize(S, 8, "number");
    lua_Number x = LoadNumber(S);
    // TEST_NUMBER is about 31415926.54, so a range one wide checks byte order and number format
    // while tolerating differences in the fraction. The negated form also rejects NaN.
    if (!(x >= 31415926.0 && x < 31415927.0))
        loaderror(S, "unknown number format in %s", S->name);
}

// Writing.

struct DumpState
{
    lua_State* L;
    lua_Chunkwriter writer;
    void* data;
    int status;
};

void DumpBlock(const void* b, size_t size, DumpState* D)
{
    // The first nonzero result from the writer sticks, and every later block is skipped without
    // calling it again.
    if (D->status == 0)
        D->status = (*D->writer)(D->L, b, size, D->data);
}

void DumpByte(int y, DumpState* D)
{
    char x = char(y);
    DumpBlock(&x, 1, D);
}

void DumpInt(int x, DumpState* D)
{
    int32_t v = x;
    DumpBlock(&v, 4, D);
}

void DumpSize(size_t x, DumpState* D)
{
    uint32_t v = uint32_t(x); // size fields stay 4 bytes on every host
    DumpBlock(&v, 4, D);
}

void DumpNumber(lua_Number x, DumpState* D)
{
    DumpBlock(&x, sizeof(x), D);
}

void DumpString(const LString* s, DumpState* D)
{
    if (s == nullptr)
    {
        DumpSize(0, D);
        return;
    }
    // The string "abc" is written as size 4 and four bytes. Counting the terminator keeps an empty
    // string, size 1, apart from null, size 0.
    size_t size = s->len + 1; // with the terminator
    DumpSize(size, D);
    DumpBlock(getstr(s), size, D);
}

void DumpWString(const LString* s, DumpState* D)
{
    // Counts characters, not bytes; LoadWString reads two bytes for each, so lua_WChar has to be
    // that wide.
    size_t size = s->len + 1;
    DumpSize(size, D);
    DumpBlock(getwstr(s), size * sizeof(lua_WChar), D);
}

void DumpFunction(const Proto* f, const LString* p, DumpState* D);

void DumpConstants(const Proto* f, DumpState* D)
{
    DumpInt(f->sizek, D);
    for (int i = 0; i < f->sizek; i++)
    {
        const TObject* o = &f->k[i];
        DumpByte(o->tt, D);
        switch (o->tt)
        {
        case LUA_TNUMBER:
            DumpNumber(nvalue(o), D);
            break;
        case LUA_TSTRING:
            DumpString(tsvalue(o), D);
            break;
        case LUA_TWSTRING:
            DumpWString(tsvalue(o), D);
            break;
        default:
            break;
        }
    }
    DumpInt(f->sizep, D);
    for (int i = 0; i < f->sizep; i++)
        DumpFunction(f->p[i], f->source, D);
}

void DumpFunction(const Proto* f, const LString* p, DumpState* D)
{
    // A function sharing its parent's source stores null in its place, and LoadFunction restores
    // it from the parent.
    DumpString((f->source == p) ? nullptr : f->source, D);
    DumpInt(f->lineDefined, D);
    DumpByte(f->nups, D);
    DumpByte(f->numparams, D);
    DumpByte(f->is_vararg, D);
    DumpByte(f->maxstacksize, D);
    DumpInt(f->sizelineinfo, D);
    // The whole array goes out as one block in host order, which relies on int having the four
    // bytes LoadLines reads per entry.
    DumpBlock(f->lineinfo, sizeof(int) * size_t(f->sizelineinfo), D);
    DumpInt(f->sizelocvars, D);
    for (int i = 0; i < f->sizelocvars; i++)
    {
        DumpString(f->locvars[i].varname, D);
        DumpInt(f->locvars[i].startpc, D);
        DumpInt(f->locvars[i].endpc, D);
    }
    DumpInt(f->sizeupvalues, D);
    for (int i = 0; i < f->sizeupvalues; i++)
        DumpString(f->upvalues[i], D);
    DumpConstants(f, D);
    DumpInt(f->sizecode, D);
    DumpBlock(f->code, sizeof(Instruction) * size_t(f->sizecode), D);
}

void DumpHeader(DumpState* D)
{
    DumpBlock(LUA_SIGNATURE, 4, D);
    DumpByte(VERSION, D);
    DumpByte(endianness(), D);
    DumpByte(4, D); // int
    DumpByte(4, D); // size
    DumpByte(4, D); // Instruction
    DumpByte(SIZE_OP, D);
    DumpByte(SIZE_A, D);
    DumpByte(SIZE_B, D);
    DumpByte(SIZE_C, D);
    DumpByte(8, D); // number
    DumpNumber(TEST_NUMBER, D);
}

} // namespace

Proto* luaU_undump(lua_State* L, ZIO* Z, Mbuffer* buff)
{
    LoadState S;
    const char* s = Z->name;
    // A leading @ or = is a marker and is left out of messages. A name starting with the
    // signature's first byte is taken to be the chunk's own text, which would be unreadable in an
    // error.
    if (*s == '@' || *s == '=')
        S.name = s + 1;
    else if (*s == LUA_SIGNATURE[0])
        S.name = "binary string";
    else
        S.name = s;
    S.L = L;
    S.Z = Z;
    S.b = buff;
    S.swap = false;
    S.depth = 0;
    LoadHeader(&S);
    // The default source keeps the full name with its marker, unlike S.name.
    Proto* f = LoadFunction(&S, luaS_new(L, Z->name));
    if (f->nups != 0) // the main function runs without upvalues
        loaderror(&S, "bad code in %s", S.name);
    return f;
}

void luaU_dump(lua_State* L, const Proto* Main, lua_Chunkwriter w, void* data)
{
    DumpState D;
    D.L = L;
    D.writer = w;
    D.data = data;
    D.status = 0;
    DumpHeader(&D);
    // With no parent to compare against, any source the main function has is written in full.
    DumpFunction(Main, nullptr, &D);
}
