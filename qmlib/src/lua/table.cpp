// Hybrid tables. Integer keys 1..sizearray live in the array part; every other key lives
// in a hash part of 2^k nodes whose collisions are chained through free nodes.
#include "lua/table.h"

#include "lua/debuginfo.h"
#include "lua/gc.h"
#include "lua/memory.h"
#include "lua/state.h"

#include <cmath>
#include <cstring>

// Stores and finds the values of a Lua table. Reads go straight to an array slot or walk the node
// chain that starts at a key's main position. The setters look the key up first and return a
// writable slot, and only an absent key reaches newkey. When no free node is left, rehash counts
// the live keys, picks new sizes for both parts and has resize reinsert the entries through the
// same setters. Returned slots therefore stay valid only until an insertion resizes the table.
#define MAXBITS 24
#define MAXASIZE (1 << MAXBITS)

static Node* hashpow2(const Table* t, lu_int32 n)
{
    return gnode(t, lmod(n, sizenode(t)));
}
// Forcing the divisor odd also keeps it nonzero: 8 nodes give modulus 7, and a single node gives 0
// | 1 = 1.
static Node* hashmod(const Table* t, size_t n)
{
    return gnode(t, int(n % size_t((sizenode(t) - 1) | 1)));
}

static Node* hashnum(const Table* t, lua_Number n)
{
    n += 1; // normalises -0 to 0 and spreads small integers
    unsigned int a[sizeof(lua_Number) / sizeof(unsigned int)];
    memcpy(a, &n, sizeof(a));
    return hashmod(t, size_t(a[0] + a[1]));
}

// Every lookup starts its chain here, so the hash chosen for a key type must agree with the
// shortcuts in luaH_getstr and luaH_getnum, or keys stored by newkey would not be found.
static Node* mainposition(const Table* t, const TObject* key)
{
    switch (key->tt)
    {
    case LUA_TNUMBER:
        return hashnum(t, nvalue(key));
    case LUA_TSTRING:
    case LUA_TWSTRING:
        return hashpow2(t, tsvalue(key)->hash);
    case LUA_TBOOLEAN:
        return hashpow2(t, lu_int32(bvalue(key)));
    case LUA_TLIGHTUSERDATA:
        return hashmod(t, reinterpret_cast<size_t>(pvalue(key)));
    default:
        return hashmod(t, reinterpret_cast<size_t>(gcvalue(key)));
    }
}

// Index of an integer key that may live in an array part, else -1.
static int arrayindex(const TObject* key)
{
    if (ttisnumber(key))
    {
        lua_Number n = nvalue(key);
        // The range test comes before the cast, so NaN and values too large for an int never reach
        // it. A fraction such as 2.5 passes but fails the comparison after the round trip.
        if (n >= 1 && n <= MAXASIZE)
        {
            int k = int(n);
            if (lua_Number(k) == n)
                return k;
        }
    }
    return -1;
}

// Position of a key in the traversal order: array slots first, then nodes.
static int findindex(lua_State* L, Table* t, StkId key)
{
    // A nil key starts the traversal: -1 becomes slot 0 once luaH_next increments it.
    if (ttisnil(key))
        return -1;
    int i = arrayindex(key);
    if (i > 0 && i <= t->sizearray)
        return i - 1;
    Node* n = mainposition(t, key);
    do
    {
        // Node values are not checked, so a key whose value was set to nil during the traversal
        // still gives its position.
        if (luaO_rawequalObj(gkey(n), key))
            return int(n - t->node) + t->sizearray;
        n = n->next;
    } while (n);
    luaG_runerror(L, "invalid key for `next'");
    return 0;
}

// Replaces the key in place and writes the value just above it, so the caller must have a stack
// slot free at key + 1. Returns 0 at the end and leaves both slots alone.
int luaH_next(lua_State* L, Table* t, StkId key)
{
    int i = findindex(L, t, key);
    for (i++; i < t->sizearray; i++)
    {
        if (!ttisnil(&t->array[i]))
        {
            setnvalue(key, lua_Number(i + 1));
            setobj(key + 1, &t->array[i]);
            return 1;
        }
    }
    for (i -= t->sizearray; i < sizenode(t); i++)
    {
        if (!ttisnil(gval(gnode(t, i))))
        {
            setobj(key, gkey(gnode(t, i)));
            setobj(key + 1, gval(gnode(t, i)));
            return 1;
        }
    }
    return 0;
}

// Counts integer keys per power-of-two slice: nums[i] holds keys in (2^(i-1), 2^i].
static void count_intkey(const TObject* key, int* nums, int* total)
{
    int k = arrayindex(key);
    if (k > 0)
    {
        // Subtracting 1 first puts a power of two at the top of its own slice: key 8 gives log2(7)
        // + 1 = 3, and key 9 gives log2(8) + 1 = 4.
        nums[luaO_log2(unsigned(k - 1)) + 1]++;
        (*total)++;
    }
}

static int count_keys(const Table* t, int* nums, int* nint)
{
    int totaluse = 0;
    for (int i = 0; i < t->sizearray; i++)
    {
        if (!ttisnil(&t->array[i]))
        {
            TObject k;
            setnvalue(&k, lua_Number(i + 1));
            count_intkey(&k, nums, nint);
            totaluse++;
        }
    }
    for (int i = sizenode(t) - 1; i >= 0; i--)
    {
        Node* n = &t->node[i];
        if (!ttisnil(gval(n)))
        {
            count_intkey(gkey(n), nums, nint);
            totaluse++;
        }
    }
    return totaluse;
}

// The array size is the largest power of two n with more than n/2 integer keys in 1..n.
static int compute_arraysize(const int* nums, int nint, int* narrayuse)
{
    int a = 0, na = 0, n = 0;
    // Stops once half the candidate size reaches nint, since no larger size could be more than
    // half full. With keys 1, 2, 3, 5 and 100, size 4 holds three keys and is accepted, size 8
    // holds four and is not, so the result is 4 with narrayuse 3.
    for (int i = 0, twotoi = 1; i <= MAXBITS && twotoi / 2 < nint; i++, twotoi *= 2)
    {
        a += nums[i];
        if (a > twotoi / 2)
        {
            n = twotoi;
            na = a;
        }
    }
    *narrayuse = na;
    return n;
}

// Growing only: new slots are set to nil before sizearray makes them visible.
static void setarrayvector(lua_State* L, Table* t, int size)
{
    luaM_reallocvector(L, t->array, t->sizearray, size, TObject);
    for (int i = t->sizearray; i < size; i++)
        setnilvalue(&t->array[i]);
    t->sizearray = size;
}

static void setnodevector(lua_State* L, Table* t, int lsize)
{
    if (lsize > MAXBITS)
        luaG_runerror(L, "table overflow");
    if (lsize == 0)
    {
        t->node = G(L)->dummynode; // shared empty part, never written
        lua_assert(ttisnil(gkey(t->node)));
    }
    else
    {
        int size = twoto(lsize);
        t->node = luaM_newvector(L, size, Node);
        for (int i = 0; i < size; i++)
        {
            t->node[i].next = nullptr;
            setnilvalue(gkey(gnode(t, i)));
            setnilvalue(gval(gnode(t, i)));
        }
    }
    t->lsizenode = lu_byte(lsize);
    // the shared empty part has no free node, so the first insertion resizes
    t->firstfree = (lsize == 0) ? t->node : gnode(t, twoto(lsize) - 1) + 1;
}

// Returns 1 for n = 1 because exponent 0 means the shared empty part, which cannot hold a key. So
// 1 and 2 keys get two nodes, and 5 keys get eight.
static int ceil_log2(int n)
{
    return n <= 1 ? n : luaO_log2(unsigned(n - 1)) + 1;
}

static void resize(lua_State* L, Table* t, int nasize, int nhsize)
{
    int oldasize = t->sizearray;
    int oldhsize = t->lsizenode;
    Node* nold = t->node;
    bool olddummy = (nold == G(L)->dummynode);
    if (nasize > oldasize)
        setarrayvector(L, t, nasize);
    setnodevector(L, t, ceil_log2(nhsize));
    if (nasize < oldasize)
    {
        // The size is lowered first so that luaH_setnum sends the cut-off keys to the new nodes
        // instead of finding them in their old slots. The array is reallocated only after they are
        // copied out.
        t->sizearray = nasize;
        for (int i = nasize; i < oldasize; i++)
        {
            if (!ttisnil(&t->array[i]))
                setobj(luaH_setnum(L, t, i + 1), &t->array[i]);
        }
        luaM_reallocvector(L, t->array, oldasize, nasize, TObject);
    }
    for (int i = twoto(oldhsize) - 1; i >= 0; i--)
    {
        Node* old = nold + i;
        // Only nodes with a value are carried over, which is how keys set to nil finally leave the
        // table.
        if (!ttisnil(gval(old)))
            setobj(luaH_set(L, t, gkey(old)), gval(old));
    }
    if (!olddummy)
        luaM_freearray(L, nold, twoto(oldhsize), Node);
}

static void rehash(lua_State* L, Table* t, const TObject* extrakey)
{
    int nums[MAXBITS + 1] = {0};
    int nint = 0;
    int total = count_keys(t, nums, &nint);
    // The pending key is not in the table yet, so it is counted separately. That lets the array
    // grow to include it, or reserves a node for it.
    count_intkey(extrakey, nums, &nint);
    total++;
    int narrayuse = 0;
    int nasize = compute_arraysize(nums, nint, &narrayuse);
    resize(L, t, nasize, total - narrayuse);
}

Table* luaH_new(lua_State* L, int narray, int lnhash)
{
    Table* t = luaM_new(L, Table);
    luaC_link(L, valtogco(t), LUA_TTABLE);
    const TObject* mt = &G(L)->typemt[LUA_TTABLE];
    t->metatable = ttistable(mt) ? hvalue(mt) : nullptr;
    t->flags = lu_byte(~0);
    // The table is already linked to the collector, so its fields describe an empty table before
    // the allocations below.
    t->array = nullptr;
    t->sizearray = 0;
    t->lsizenode = 0;
    t->node = G(L)->dummynode;
    setarrayvector(L, t, narray);
    setnodevector(L, t, lnhash);
    return t;
}

void luaH_free(lua_State* L, Table* t)
{
    if (t->node != G(L)->dummynode)
        luaM_freearray(L, t->node, sizenode(t), Node);
    luaM_freearray(L, t->array, t->sizearray, TObject);
    luaM_freelem(L, t);
}

// The scan only moves down, so nodes above firstfree are not offered again until a resize. It
// tests the key rather than the value, because a node with a cleared value may still link a chain.
static Node* getfreepos(Table* t)
{
    while (t->firstfree > t->node)
    {
        t->firstfree--;
        if (ttisnil(gkey(t->firstfree)))
            return t->firstfree;
    }
    return nullptr;
}

// Inserts a key known to be absent. A colliding node that is not in its own main
// position moves to a free node; otherwise the new key takes the free node.
static TObject* newkey(lua_State* L, Table* t, const TObject* key)
{
    Node* mp = mainposition(t, key);
    // A main position whose value is nil is reused with its next link intact, so the chain through
    // it stays whole. The shared node also looks empty but must not be written, so it is sent on
    // to the resize.
    if (!ttisnil(gval(mp)) || mp == G(L)->dummynode)
    {
        Node* n = getfreepos(t);
        if (n == nullptr)
        {
            rehash(L, t, key);
            return luaH_set(L, t, key);
        }
        Node* othern = mainposition(t, gkey(mp));
        if (othern != mp)
        {
            // Finds the predecessor of the displaced node so it can point to the copy. The copy
            // keeps the old next link, and mp then starts a new chain of its own.
            while (othern->next != mp)
                othern = othern->next;
            othern->next = n;
            *n = *mp;
            mp->next = nullptr;
            setnilvalue(gval(mp));
        }
        else
        {
            n->next = mp->next;
            mp->next = n;
            mp = n;
        }
    }
    setobj(gkey(mp), key);
    return gval(mp);
}

// Searches the nodes only, so integer keys must go through luaH_getnum, which checks the array
// first.
static const TObject* getany(Table* t, const TObject* key)
{
    Node* n = mainposition(t, key);
    do
    {
        if (luaO_rawequalObj(gkey(n), key))
            return gval(n);
        n = n->next;
    } while (n);
    return &luaO_nilobject;
}

const TObject* luaH_getnum(Table* t, int key)
{
    // One unsigned comparison rejects keys below 1 as well: 0 wraps to the largest unsigned value.
    if (unsigned(key) - 1u < unsigned(t->sizearray))
        return &t->array[key - 1];
    lua_Number nk = lua_Number(key);
    Node* n = hashnum(t, nk);
    do
    {
        if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == nk)
            return gval(n);
        n = n->next;
    } while (n);
    return &luaO_nilobject;
}

const TObject* luaH_get(Table* t, const TObject* key)
{
    switch (key->tt)
    {
    case LUA_TSTRING:
    case LUA_TWSTRING:
        return luaH_getstr(t, tsvalue(key));
    case LUA_TNUMBER:
    {
        lua_Number n = nvalue(key);
        if (n >= -2147483648.0 && n <= 2147483647.0) // NaN and larger values are never ints
        {
            int k = int(n);
            if (lua_Number(k) == n)
                return luaH_getnum(t, k);
        }
        return getany(t, key);
    }
    case LUA_TNIL:
        // Empty nodes hold a nil key, so searching for nil could match one of them.
        return &luaO_nilobject;
    default:
        return getany(t, key);
    }
}

TObject* luaH_set(lua_State* L, Table* t, const TObject* key)
{
    const TObject* p = luaH_get(t, key);
    // Clears the cached marks for absent metamethods, since the caller may be about to store one
    // through the returned slot.
    t->flags = 0;
    // The address of luaO_nilobject means absent. A slot that exists but holds nil has a different
    // address and is reused.
    if (p != &luaO_nilobject)
        return const_cast<TObject*>(p);
    if (ttisnil(key))
        luaG_runerror(L, "table index is nil");
    else if (ttisnumber(key) && std::isnan(nvalue(key)))
        luaG_runerror(L, "table index is NaN");
    return newkey(L, t, key);
}

TObject* luaH_setstr(lua_State* L, Table* t, LString* key)
{
    const TObject* p = luaH_getstr(t, key);
    t->flags = 0;
    if (p != &luaO_nilobject)
        return const_cast<TObject*>(p);
    TObject k;
    setsvalue(&k, key);
    return newkey(L, t, &k);
}

// Leaves flags alone, as metamethod names are strings and an integer key cannot add one.
TObject* luaH_setnum(lua_State* L, Table* t, int key)
{
    const TObject* p = luaH_getnum(t, key);
    if (p != &luaO_nilobject)
        return const_cast<TObject*>(p);
    TObject k;
    setnvalue(&k, lua_Number(key));
    return newkey(L, t, &k);
}
