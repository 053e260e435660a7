// Interning of 8-bit and wide strings in one table, and full userdata.
#include "lua/strings.h"

#include "lua/memory.h"
#include "lua/state.h"
#include "lua/table.h"

// Keeps one copy of each distinct string in a chained hash table that 8-bit and wide strings
// share, so equal strings of one type are the same object. Creation hashes the text, searches the
// chain for it and otherwise allocates and links a new object, doubling the table when it gets
// crowded. Userdata bypass the table: they go on their own list in the global state and take the
// metatable set for their type.
#define MAX_STRT_SIZE 1073741822

void luaS_freeall(lua_State* L)
{
    luaM_freearray(L, G(L)->strt.hash, G(L)->strt.size, GCObject*);
}

// The new array is allocated before the old one is touched, so a failed allocation leaves the
// table usable. Strings are relinked by their stored hash without being copied. The size should
// stay a power of two, as it does when doubling from 32.
void luaS_resize(lua_State* L, int newsize)
{
    GCObject** newhash = luaM_newvector(L, newsize, GCObject*);
    stringtable* tb = &G(L)->strt;
    for (int i = 0; i < newsize; i++)
        newhash[i] = nullptr;
    for (int i = 0; i < tb->size; i++)
    {
        GCObject* p = tb->hash[i];
        while (p)
        {
            GCObject* next = p->gch.next;
            int h1 = lmod(gcotots(p)->hash, newsize);
            p->gch.next = newhash[h1];
            newhash[h1] = p;
            p = next;
        }
    }
    luaM_freearray(L, tb->hash, tb->size, GCObject*);
    tb->size = newsize;
    tb->hash = newhash;
}

static void link_string(lua_State* L, LString* ts)
{
    stringtable* tb = &G(L)->strt;
    int h = lmod(ts->hash, tb->size);
    ts->next = tb->hash[h];
    tb->hash[h] = valtogco(ts);
    tb->nuse++;
    // Grows once there are more strings than chains; the size test keeps the doubling within an
    // int.
    if (tb->nuse > lu_int32(tb->size) && tb->size <= MAX_STRT_SIZE / 2)
        luaS_resize(L, tb->size * 2);
}

LString* luaS_newlstr(lua_State* L, const char* str, size_t l)
{
    lu_int32 h = lu_int32(l);
    // For 100 characters the step is 4, so 25 of them are hashed; below 32 the step is 1 and the
    // whole string counts.
    size_t step = (l >> 5) + 1; // long strings are hashed on a sample of characters
    for (size_t l1 = l; l1 >= step; l1 -= step)
        h = h ^ ((h << 5) + (h >> 2) + (unsigned char)str[l1 - 1]);
    for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != nullptr; o = o->gch.next)
    {
        LString* ts = gcotots(o);
        // The type is compared too, because a wide string with the same hash can sit in the same
        // chain.
        if (ts->hash == h && ts->tt == LUA_TSTRING && ts->len == l &&
            (l == 0 || memcmp(str, getstr(ts), l) == 0))
            return ts;
    }
    LString* ts = static_cast<LString*>(luaM_malloc(L, sizestring(l)));
    ts->tt = LUA_TSTRING;
    ts->marked = 0;
    ts->reserved = 0;
    ts->hash = h;
    ts->len = lu_int32(l);
    if (l)
        memcpy(getstr(ts), str, l);
    getstr(ts)[l] = '\0';
    link_string(L, ts);
    return ts;
}

// Characters below 256 give the same hash as the equal 8-bit string, so the type tag must tell the
// two apart.
lu_int32 luaS_hashwide(const lua_WChar* str, size_t l)
{
    lu_int32 h = lu_int32(l);
    size_t step = (l >> 5) + 1;
    for (size_t l1 = l; l1 >= step; l1 -= step)
        h = h ^ ((h << 5) + (h >> 2) + lu_int32(str[l1 - 1]));
    return h;
}

LString* luaS_newlwstr(lua_State* L, const lua_WChar* str, size_t l)
{
    lu_int32 h = luaS_hashwide(str, l);
    for (GCObject* o = G(L)->strt.hash[lmod(h, G(L)->strt.size)]; o != nullptr; o = o->gch.next)
    {
        LString* ts = gcotots(o);
        if (ts->hash == h && ts->tt == LUA_TWSTRING && ts->len == l &&
            (l == 0 || memcmp(str, getwstr(ts), l * sizeof(lua_WChar)) == 0))
            return ts;
    }
    LString* ts = static_cast<LString*>(luaM_malloc(L, sizewstring(l)));
    ts->tt = LUA_TWSTRING;
    ts->marked = 0;
    ts->reserved = 0;
    ts->hash = h;
    ts->len = lu_int32(l);
    if (l)
        memcpy(getwstr(ts), str, l * sizeof(lua_WChar));
    getwstr(ts)[l] = 0;
    link_string(L, ts);
    return ts;
}

static Udata* new_udata(lua_State* L, size_t len, size_t blocksize)
{
    Udata* u = static_cast<Udata*>(luaM_malloc(L, sizeof(Udata) + blocksize));
    u->marked = 0;
    u->tt = LUA_TUSERDATA;
    u->len = len;
    const TObject* mt = &G(L)->typemt[LUA_TUSERDATA];
    u->metatable = ttistable(mt) ? hvalue(mt) : nullptr;
    // userdata are kept apart so their finalisers can be found
    u->next = G(L)->rootudata;
    G(L)->rootudata = valtogco(u);
    return u;
}

Udata* luaS_newudata(lua_State* L, size_t s)
{
    if (s > MAX_SIZET_BLOCK)
        s = MAX_SIZET_BLOCK;  // refused as too big below, instead of wrapping around when rounded
    // A request for 5 bytes becomes 6, and 6 is also the length recorded.
    s = (s + 1) & ~size_t(1); // even sizes leave the lowest bit for boxed pointers
    return new_udata(L, s, s);
}

Udata* luaS_newboxed(lua_State* L, void* p)
{
    // The odd length 1 marks a boxed pointer; luaS_newudata produces even lengths only.
    Udata* u = new_udata(L, 1, sizeof(void*));
    *static_cast<void**>(udata_block(u)) = p;
    return u;
}
