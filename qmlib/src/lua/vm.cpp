// The virtual machine: a register machine running one Lua frame after another in a single
// loop; Lua-to-Lua calls and returns never leave the loop.
#include "lua/vm.h"

#include "lua/calls.h"
#include "lua/debuginfo.h"
#include "lua/functions.h"
#include "lua/gc.h"
#include "lua/memory.h"
#include "lua/metamethods.h"
#include "lua/opcodes.h"
#include "lua/strings.h"
#include "lua/table.h"

#include <cmath>
#include <cstring>

// Limit of the __index and __newindex chains.
#define MAXTAGLOOP 100
// Largest string built by concatenation, in bytes or units.
#define MAXSTRLEN 4294967294u

// Returns obj itself when it is already a number; otherwise a byte or wide string is parsed and
// the value goes into n, which leaves obj untouched. The result may therefore point at the
// caller's n and lives no longer than it does. nullptr means that no conversion exists.
const TObject* luaV_tonumber(const TObject* obj, TObject* n)
{
    lua_Number num;
    if (ttisnumber(obj))
        return obj;
    if (ttisstring(obj) && luaO_str2d(svalue(obj), &num))
    {
        setnvalue(n, num);
        return n;
    }
    if (ttiswstring(obj) && luaO_wstr2d(getwstr(tsvalue(obj)), &num))
    {
        setnvalue(n, num);
        return n;
    }
    return nullptr;
}

// Turns a number into a byte string in its own stack slot, so the number is gone afterwards. It
// answers 0 for everything else, strings included, which is why tostr_mode tests for a string
// first.
int luaV_tostring(lua_State* L, StkId obj)
{
    if (!ttisnumber(obj))
        return 0;
    char s[32];
    int l = luaO_num2str(nvalue(obj), s);
    setsvalue(obj, luaS_newlstr(L, s, size_t(l)));
    return 1;
}

// Wide counterpart of luaV_tostring: the number is formatted as bytes and each byte is then
// widened to one unit, so the length l holds for both buffers.
int luaV_towstring(lua_State* L, StkId obj)
{
    if (!ttisnumber(obj))
        return 0;
    char s[32];
    lua_WChar w[32];
    int l = luaO_num2str(nvalue(obj), s);
    for (int i = 0; i < l; i++)
        w[i] = lua_WChar((unsigned char)s[i]);
    // The slot is overwritten only here, after nvalue(obj) has been formatted.
    setsvalue(obj, luaS_newlwstr(L, w, size_t(l)));
    return 1;
}

// Sets how many loop steps and calls may still run before looplimit_reached raises an error. With
// n = 3 the counter goes 2, 1, 0 and the third step fails; with n = 0 countloop skips the counter
// and nothing is limited. The value sits in the global state, so all coroutines of that state draw
// on it.
void luaV_setlooplimit(lua_State* L, lu_int32 n)
{
    G(L)->looplimit = n;
}

// Calls f(p1, p2) and leaves its one result at L->top.
static void callTMres(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2)
{
    setobj(L->top, f); // the spare slots above the top make these stores safe
    setobj(L->top + 1, p1);
    setobj(L->top + 2, p2);
    luaD_checkstack(L, 3);
    L->top += 3;
    luaD_call(L, L->top - 3, 1);
    L->top--;
}

// Calls f(p1, p2, p3) for its effect alone, as __newindex needs. No result is asked for, so unlike
// callTMres there is nothing to pop afterwards.
static void callTM(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2, const TObject* p3)
{
    setobj(L->top, f);
    setobj(L->top + 1, p1);
    setobj(L->top + 2, p2);
    setobj(L->top + 3, p3);
    luaD_checkstack(L, 4);
    L->top += 4;
    luaD_call(L, L->top - 4, 0);
}

// Table reads in the loop and along __index chains: array slots and string keys without a call.
static inline const TObject* fastget(Table* h, const TObject* key)
{
    if (ttisnumber(key))
    {
        lua_Number n = nvalue(key);
        // The range is tested before the conversion to int, because converting a number that does
        // not fit is undefined; NaN fails the test as well. Key 2 reads array[1], while 2.5 passes
        // the range but fails the comparison with k and goes on to luaH_get.
        if (n >= 1 && n <= lua_Number(h->sizearray))
        {
            int k = int(n);
            if (lua_Number(k) == n)
                return &h->array[k - 1];
        }
    }
    else if (ttisanystring(key))
        return luaH_getstr(h, tsvalue(key));
    return luaH_get(h, key);
}

// Reading t[key] with __index fallbacks. A value other than a table or userdata reads its
// per-type table in its place; a userdata without __index reads its metatable.
const TObject* luaV_gettable(lua_State* L, const TObject* t, TObject* key, int loop)
{
    TObject mtobj;
    for (; loop < MAXTAGLOOP; loop++)
    {
        const TObject* tm;
        if (ttistable(t))
        {
            Table* h = hvalue(t);
            const TObject* res = fastget(h, key);
            // A nil value counts as absent, and only then is __index looked for. Without one, the
            // nil itself is the answer.
            if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == nullptr)
                return res;
        }
        else if (ttisuserdata(t))
        {
            Table* mt = uvalue(t)->metatable;
            tm = mt ? luaH_getstr(mt, G(L)->tmname[TM_INDEX]) : &luaO_nilobject;
            if (ttisnil(tm))
            {
                if (mt == nullptr)
                    luaG_typeerror(L, t, "index");
                // The metatable is wrapped in a local value so that the next round can treat it as
                // an ordinary table, including any __index of its own. The pointer is only used
                // inside this call.
                sethvalue(&mtobj, mt);
                t = &mtobj;
                continue;
            }
        }
        else
        {
            const TObject* slot = &G(L)->typemt[t->tt];
            if (!ttistable(slot))
                luaG_typeerror(L, t, "index");
            // The lookup restarts on the per-type table, so its own keys are found first and its
            // metatable is consulted only on a miss. This round counts towards MAXTAGLOOP too.
            t = slot;
            continue;
        }
        if (ttisfunction(tm))
        {
            // The handler gets the value the chain has reached, not the one the script indexed: if
            // a's __index is table b and b's __index is a function, that function is called with
            // b.
            callTMres(L, tm, t, key);
            // The result lies just above the live stack, so the caller has to copy it before
            // anything else is pushed.
            return L->top;
        }
        t = tm;
    }
    luaG_runerror(L, "loop in gettable");
}

// Stores t[key] = val, following __newindex while the key has no value. A table or other
// non-function handler becomes the next target, and a function handler is called and ends the
// assignment. The number of steps is bounded so that a cyclic chain ends in an error.
void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val)
{
    for (int loop = 0; loop < MAXTAGLOOP; loop++)
    {
        const TObject* tm;
        if (ttistable(t))
        {
            Table* h = hvalue(t);
            // luaH_set yields a slot to write to even for a new key, whose value is then nil. An
            // existing non-nil value is overwritten without asking __newindex.
            TObject* oldval = luaH_set(L, h, key);
            if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == nullptr)
            {
                setobj(oldval, val);
                return;
            }
        }
        else if (ttisuserdata(t))
        {
            tm = luaT_gettmbyobj(L, t, TM_NEWINDEX);
            if (ttisnil(tm))
                luaG_typeerror(L, t, "index");
        }
        else
        {
            const TObject* slot = &G(L)->typemt[t->tt];
            if (!ttistable(slot))
                luaG_typeerror(L, t, "index");
            t = slot; // the per-type table takes the assignment
            continue;
        }
        if (ttisfunction(tm))
        {
            callTM(L, tm, t, key, val);
            return;
        }
        t = tm;
    }
    luaG_runerror(L, "loop in settable");
}

// Goes on along the __index chain once the table t itself has no value for key.
static const TObject* gettable_miss(lua_State* L, const TObject* t, TObject* key)
{
    const TObject* tm = fasttm(L, hvalue(t)->metatable, TM_INDEX);
    if (tm == nullptr)
        return &luaO_nilobject;
    if (ttisfunction(tm))
    {
        callTMres(L, tm, t, key);
        return L->top;
    }
    // The count starts at 1 because the lookup in t was already one step of the chain.
    return luaV_gettable(L, tm, key, 1);
}

// Only a function found for the first operand (or, when that lookup gives nil, for the
// second) is called.
static int call_binTM(lua_State* L, const TObject* p1, const TObject* p2, StkId res, TMS event)
{
    // The call may reallocate the stack, so the target is kept as an offset and turned back into a
    // pointer afterwards.
    ptrdiff_t result = savestack(L, res);
    const TObject* tm = luaT_gettmbyobj(L, p1, event);
    if (ttisnil(tm))
        tm = luaT_gettmbyobj(L, p2, event);
    // Answering 0 leaves the choice of error message to the caller, which knows the operation.
    if (!ttisfunction(tm))
        return 0;
    callTMres(L, tm, p1, p2);
    res = restorestack(L, result);
    setobj(res, L->top);
    return 1;
}

// Finds the equality handler of two objects, which counts only if both sides agree on it. A shared
// metatable settles that at once; with two metatables the handlers themselves have to be
// raw-equal, otherwise nullptr makes the objects unequal.
static const TObject* get_compTM(lua_State* L, Table* mt1, Table* mt2, TMS event)
{
    const TObject* tm1 = fasttm(L, mt1, event);
    if (tm1 == nullptr)
        return nullptr;
    if (mt1 == mt2)
        return tm1;
    const TObject* tm2 = fasttm(L, mt2, event);
    if (tm2 == nullptr || !luaO_rawequalObj(tm1, tm2))
        return nullptr;
    return tm1;
}

// Answers 0 or 1 from the metamethod, or -1 when there is none or the two operands have different
// ones. Callers must test for -1 before using the result as a truth value.
static int call_orderTM(lua_State* L, const TObject* p1, const TObject* p2, TMS event)
{
    const TObject* tm1 = luaT_gettmbyobj(L, p1, event);
    if (ttisnil(tm1))
        return -1;
    const TObject* tm2 = luaT_gettmbyobj(L, p2, event);
    if (!luaO_rawequalObj(tm1, tm2))
        return -1;
    callTMres(L, tm1, p1, p2);
    return !l_isfalse(L->top);
}

// Byte order, embedded zeros included; independent of the locale.
static int l_strcmp(const LString* ls, const LString* rs)
{
    size_t ll = ls->len, lr = rs->len;
    // Only the common prefix is compared, and the length breaks a tie: "ab" and "abc" agree over
    // two bytes, so the shorter one comes first with -1.
    int r = memcmp(getstr(ls), getstr(rs), ll < lr ? ll : lr);
    if (r != 0)
        return r;
    return ll < lr ? -1 : (ll > lr ? 1 : 0);
}

// Evaluates l < r. Operands of different types are an error even when one could be converted, so 1
// < "2" fails. Numbers and byte strings are compared directly; other types, wide strings among
// them, depend on a __lt shared by both operands.
int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r)
{
    if (l->tt != r->tt)
        return luaG_ordererror(L, l, r);
    if (ttisnumber(l))
        return nvalue(l) < nvalue(r);
    if (ttisstring(l))
        return l_strcmp(tsvalue(l), tsvalue(r)) < 0;
    int res = call_orderTM(L, l, r, TM_LT);
    if (res != -1)
        return res;
    return luaG_ordererror(L, l, r);
}

// Evaluates l <= r like luaV_lessthan, but with two chances for a metamethod: __le first, then
// __lt with the operands swapped.
static int luaV_lessequal(lua_State* L, const TObject* l, const TObject* r)
{
    if (l->tt != r->tt)
        return luaG_ordererror(L, l, r);
    if (ttisnumber(l))
        return nvalue(l) <= nvalue(r);
    if (ttisstring(l))
        return l_strcmp(tsvalue(l), tsvalue(r)) <= 0;
    int res = call_orderTM(L, l, r, TM_LE);
    if (res != -1)
        return res;
    res = call_orderTM(L, r, l, TM_LT); // `a <= b' as `not (b < a)'
    // The test for -1 has to come before the negation, since !(-1) would be 0 and pass for a real
    // answer.
    if (res != -1)
        return !res;
    return luaG_ordererror(L, l, r);
}

// Both values must have the same type, which OP_EQ checks before calling: the switch looks at t1
// only and then reads t2 as that type. Tables and userdata that are not the same object may still
// be equal through __eq.
int luaV_equalObj(lua_State* L, const TObject* t1, const TObject* t2)
{
    const TObject* tm;
    switch (t1->tt)
    {
    case LUA_TNIL:
        return 1;
    case LUA_TNUMBER:
        return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
        return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
        return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
        if (uvalue(t1) == uvalue(t2))
            return 1;
        tm = get_compTM(L, uvalue(t1)->metatable, uvalue(t2)->metatable, TM_EQ);
        break;
    case LUA_TTABLE:
        if (hvalue(t1) == hvalue(t2))
            return 1;
        tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
        break;
    default:
        // The remaining types are compared by identity. For strings this works because equal
        // contents share one interned object.
        return gcvalue(t1) == gcvalue(t2);
    }
    if (tm == nullptr)
        return 0;
    callTMres(L, tm, t1, t2);
    return !l_isfalse(L->top);
}

// Makes a concatenation operand a string of the chosen kind, converting numbers in place.
static bool tostr_mode(lua_State* L, StkId o, bool wide)
{
    if (wide)
        return ttiswstring(o) || luaV_towstring(L, o);
    return ttisstring(o) || luaV_tostring(L, o);
}

// Tells whether concat_bytes can take this operand; a wide string or any other type ends the run
// it collects.
static inline bool isbytetext(const TObject* o)
{
    return ttisstring(o) || ttisnumber(o);
}

// Joins the byte-string and number operands ending below top into one string at the
// first of them and returns how many were joined. Numbers are formatted straight into
// the result, so no string is made (and interned) for them on the way.
static int concat_bytes(lua_State* L, StkId top, int total)
{
    char num[32];
    size_t tl = 0;
    int n = 0;
    for (; n < total && isbytetext(top - n - 1); n++)
    {
        const TObject* o = top - n - 1;
        // Numbers are formatted twice, here for the length and later for the text, so luaO_num2str
        // has to give the same output both times.
        size_t l = ttisstring(o) ? tsvalue(o)->len : size_t(luaO_num2str(nvalue(o), num));
        // Comparing with the remaining room instead of adding first keeps the sum from wrapping
        // around.
        if (l >= MAXSTRLEN - tl)
            luaG_runerror(L, "string size overflow");
        tl += l;
    }
    // The extra bytes give the last number as much room to be formatted in as num has, even though
    // only its digits count towards tl.
    char* buffer = luaZ_openspace(L, &G(L)->buff, tl + sizeof(num));
    size_t pos = 0;
    // The operands were counted from the right but are copied from the left: j = n is the lowest
    // slot, j = 1 the one just below top.
    for (int j = n; j > 0; j--)
    {
        const TObject* o = top - j;
        if (ttisstring(o))
        {
            memcpy(buffer + pos, getstr(tsvalue(o)), tsvalue(o)->len);
            pos += tsvalue(o)->len;
        }
        else
            pos += size_t(luaO_num2str(nvalue(o), buffer + pos));
    }
    setsvalue(top - n, luaS_newlstr(L, buffer, tl));
    return n;
}

// The rightmost string operand decides whether byte or wide strings are built.
void luaV_concat(lua_State* L, int total, int last)
{
    // Numbers do not decide the kind, so the scan passes over them: a wide string followed by 1
    // and 2 gives a wide result, and numbers alone give bytes. A string of the other kind further
    // left cannot be converted and needs a __concat metamethod.
    bool wide = false;
    for (int i = 0; i < total; i++)
    {
        StkId o = L->base + last - i;
        if (ttisstring(o))
            break;
        if (ttiswstring(o))
        {
            wide = true;
            break;
        }
    }
    size_t unit = wide ? sizeof(lua_WChar) : 1;
    do
    {
        // Recomputed in every round from base and last, because a metamethod called in the round
        // before may have moved the stack.
        StkId top = L->base + last + 1;
        int n = 2;
        // Byte operands take the direct path. An empty string on the right is held back from it,
        // so that the left operand, turned into a string if need be, is kept without building a
        // new one.
        if (!wide && isbytetext(top - 2) && isbytetext(top - 1) &&
            !(ttisstring(top - 1) && tsvalue(top - 1)->len == 0))
            n = concat_bytes(L, top, total);
        else if (!tostr_mode(L, top - 2, wide) || !tostr_mode(L, top - 1, wide))
        {
            // The result replaces the left operand and n stays 2. A number on the left has already
            // been converted in place by now if only the right operand failed, so for 1 .. t the
            // handler receives "1".
            if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT))
                luaG_concaterror(L, top - 2, top - 1);
        }
        else if (tsvalue(top - 1)->len > 0) // an empty right operand leaves the left one
        {
            size_t tl = tsvalue(top - 1)->len;
            // Takes in further operands to the left for as long as they are strings or numbers, so
            // a long chain is copied once rather than pair by pair. The first operand that does
            // not fit ends the run and is met again in the next round.
            for (n = 1; n < total && tostr_mode(L, top - n - 1, wide); n++)
            {
                size_t l = tsvalue(top - n - 1)->len;
                if (l >= MAXSTRLEN - tl)
                    luaG_runerror(L, "string size overflow");
                tl += l;
            }
            char* buffer = luaZ_openspace(L, &G(L)->buff, tl * unit);
            size_t pos = 0;
            for (int j = n; j > 0; j--)
            {
                // Lengths are counted in units, so they are scaled to bytes for the copy.
                size_t l = tsvalue(top - j)->len * unit;
                memcpy(buffer + pos, getstr(tsvalue(top - j)), l);
                pos += l;
            }
            LString* ts = wide ? luaS_newlwstr(L, reinterpret_cast<const lua_WChar*>(buffer), tl)
                               : luaS_newlstr(L, buffer, tl);
            setsvalue(top - n, ts);
        }
        // n operands have become one at the lowest of their slots. With total = 4 and n = 3, two
        // operands remain and last moves down by 2 onto the new string; at the end the result is
        // in the first operand's slot.
        total -= n - 1;
        last -= n - 1;
    } while (total > 1);
}

static lu_int32 tobits(lua_Number n)
{
    // NaN and magnitudes of 2^63 or more give 0
    if (!(n > -9223372036854775808.0 && n < 9223372036854775808.0))
        return 0;
    // Going through a signed 64-bit integer gives negative numbers their two's complement bits;
    // converting a negative double straight to unsigned is undefined.
    return lu_int32(uint64_t(int64_t(n)));
}

// Works on unsigned 32-bit values, so results lie between 0 and 4294967295 and a right shift fills
// with zeros.
static lua_Number bitop(OpCode op, lua_Number a, lua_Number b)
{
    lu_int32 x = tobits(a), y = tobits(b);
    switch (op)
    {
    case OP_BAND:
        return lua_Number(x & y);
    case OP_BOR:
        return lua_Number(x | y);
    case OP_SHL:
        // Only the low five bits of the count are used, since shifting by the full width or more
        // is undefined: 1 shifted left by 33 is shifted by 1 and gives 2.
        return lua_Number(lu_int32(x << (y & 31)));
    case OP_SHR:
        return lua_Number(x >> (y & 31));
    default: // `^' between numbers is exclusive-or
        return lua_Number(x ^ y);
    }
}

// Slow path of the arithmetic operations, for operands that are not both numbers. Numeric strings
// are converted and calculated here; if either side cannot be converted, a metamethod gets the
// original operands, and without one an error is raised.
static void Arith(lua_State* L, StkId ra, const TObject* rb, const TObject* rc, TMS op)
{
    TObject tempb, tempc;
    const TObject *b, *c;
    if ((b = luaV_tonumber(rb, &tempb)) != nullptr && (c = luaV_tonumber(rc, &tempc)) != nullptr)
    {
        switch (op)
        {
        case TM_ADD:
            setnvalue(ra, nvalue(b) + nvalue(c));
            break;
        case TM_SUB:
            setnvalue(ra, nvalue(b) - nvalue(c));
            break;
        case TM_MUL:
            setnvalue(ra, nvalue(b) * nvalue(c));
            break;
        case TM_DIV:
            setnvalue(ra, nvalue(b) / nvalue(c));
            break;
        case TM_POW:
        {
            // numeric strings reach the global __pow; two numbers never get here
            const TObject* f = luaH_getstr(hvalue(gt(L)), G(L)->tmname[TM_POW]);
            // The __pow call can move the stack, so ra is saved as an offset as in call_binTM.
            ptrdiff_t res = savestack(L, ra);
            if (!ttisfunction(f))
                luaG_runerror(L, "`__pow' (`^' operator) is not a function");
            TObject nb = *b, nc = *c;
            callTMres(L, f, &nb, &nc);
            ra = restorestack(L, res);
            setobj(ra, L->top);
            break;
        }
        default:
            lua_assert(0);
        }
    }
    else if (!call_binTM(L, rb, rc, ra, op))
        luaG_aritherror(L, rb, rc);
}

// Called from countloop when the counter hits 0. Leaving it at 0 would mean no limit at all, so a
// script that catches the error with pcall could run on freely.
static void looplimit_reached(lua_State* L)
{
    G(L)->looplimit = 1; // every later loop step fails too
    luaG_runerror(L, "loop limit reached");
}

// A script function called from a script with a fixed parameter list, room on the stack and a
// free call record is entered here without leaving the loop; the rest takes luaD_precall.
static inline bool enter_lua(lua_State* L, StkId func, int nresults)
{
    if (!ttisfunction(func) || clvalue(func)->c.isC)
        return false;
    // A vararg function, a full array of call records or too little stack is left to luaD_precall;
    // all these tests come before any state is changed, so a refusal leaves nothing to undo.
    Proto* p = clvalue(func)->l.p;
    if (p->is_vararg || L->ci + 1 == L->end_ci ||
        (char*)L->stack_last - (char*)L->top <= int(p->maxstacksize) * (int)sizeof(TObject))
        return false;
    CallInfo* ci = ++L->ci;
    L->base = ci->base = func + 1;
    ci->top = L->base + p->maxstacksize;
    // The saved position starts at the first instruction, which is where reentry picks it up.
    ci->savedpc = p->code;
    ci->tailcalls = 0;
    // CI_CALLING marks a frame entered from a script frame of the same loop. OP_RETURN relies on
    // it to go on with the caller instead of leaving luaV_execute.
    ci->state = CI_SAVEDPC | CI_CALLING;
    ci->nresults = nresults;
    // Parameters that got no argument, and the registers after them, start as nil.
    for (StkId st = L->top; st < ci->top; st++)
        setnilvalue(st);
    L->top = ci->top;
    return true;
}

// A native function called from a script with room on the stack and a free call record runs
// here, as luaD_precall would run it; its results are moved by luaD_poscall. Answers whether
// it ran; n is its result count (negative when it yielded).
static inline bool call_c(lua_State* L, StkId func, int nresults, int* n)
{
    if (!ttisfunction(func) || !clvalue(func)->c.isC || L->ci + 1 == L->end_ci ||
        (char*)L->stack_last - (char*)L->top <= LUA_MINSTACK * (int)sizeof(TObject))
        return false;
    CallInfo* ci = ++L->ci;
    L->base = ci->base = func + 1;
    ci->top = L->top + LUA_MINSTACK;
    ci->state = CI_C;
    ci->nresults = nresults;
    ci->tailcalls = 0;
    *n = (*clvalue(func)->c.f)(L);
    // On a yield the call record stays in place, and luaV_execute returns as well.
    if (*n >= 0)
        luaD_poscall(L, nresults, L->top - *n);
    return true;
}

// A script frame returning to a script caller: luaD_poscall, inline in the loop.
static inline void leave_lua(lua_State* L, int wanted, StkId firstResult)
{
    // Results go to the slot of the called function, just below its base. The target lies below
    // the source, so copying upwards never overwrites a result that is still to be moved.
    StkId res = L->base - 1;
    L->ci--;
    L->base = L->ci->base;
    StkId top = L->top;
    // With wanted = -1 the count never reaches 0, so all results are copied and the nil loop below
    // does not run. With wanted = 3 and two results, both are copied and one nil is added.
    for (; wanted != 0 && firstResult < top; wanted--)
    {
        setobj(res, firstResult);
        res++;
        firstResult++;
    }
    for (; wanted > 0; wanted--)
    {
        setnilvalue(res);
        res++;
    }
    L->top = res;
}

// Whether a frame leaving at base must close upvalues (the list is ordered by level).
static inline bool has_open_upvals(lua_State* L, StkId base)
{
    // The first entry is the highest open upvalue, so if it lies below base the others do too, and
    // luaF_close need not be called.
    return L->openupval != nullptr && gcotouv(L->openupval)->v >= base;
}

// Registers are counted from the local base, so a pointer made by these macros is stale once the
// stack has moved. Operations that may call out use RA(i) again after Protect rather than the old
// ra.
#define RA(i) (base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
// One operand field covers registers and constants: values below MAXSTACK are registers, and
// MAXSTACK + 3 is constant 3.
#define RKB(i) ((GETARG_B(i) < MAXSTACK) ? RB(i) : k + GETARG_B(i) - MAXSTACK)
#define RKC(i) ((GETARG_C(i) < MAXSTACK) ? base + GETARG_C(i) : k + GETARG_C(i) - MAXSTACK)
#define KBx(i) (k + GETARG_Bx(i))
#define dojump(pc, i) ((pc) += (i))
// Saves the position for error messages and reloads the base the operation may move. The
// call records may move too, so the current one is always read through L.
#define Protect(x)                                                                                           \
    {                                                                                                        \
        L->ci->savedpc = pc;                                                                                 \
        x;                                                                                                   \
        base = L->base;                                                                                      \
    }
// Counts a backward jump, loop step or call against the limit. A counter of 0 means no limit and
// is tested first, so that it is not decremented and wrapped around.
#define countloop()                                                                                          \
    if (G(L)->looplimit && --G(L)->looplimit == 0)                                                           \
    Protect(looplimit_reached(L))
// The jump of a compare or test, taken through the JMP that follows it; a backward one is a loop
// step like any other.
#define condjump()                                                                                           \
    {                                                                                                        \
        int offset = GETARG_sBx(*pc) + 1;                                                                    \
        if (offset < 0)                                                                                      \
            countloop();                                                                                     \
        dojump(pc, offset);                                                                                  \
    }

// Ends an operation by fetching the next one and jumping straight to its code.
#define vmbreak                                                                                              \
    do                                                                                                       \
    {                                                                                                        \
        i = *pc++;                                                                                           \
        ra = RA(i);                                                                                          \
        goto* dispatch[GET_OPCODE(i)];                                                                       \
    } while (0)

// Two numbers are calculated on the spot; everything else goes through Arith, which may call a
// metamethod and so needs Protect. The macro ends with the jump to the next operation, so no code
// after it in an operation would run.
#define arith_op(op, tm)                                                                                     \
    {                                                                                                        \
        TObject* rb = RKB(i);                                                                                \
        TObject* rc = RKC(i);                                                                                \
        if (ttisnumber(rb) && ttisnumber(rc)) [[likely]]                                                     \
            setnvalue(ra, nvalue(rb) op nvalue(rc));                                                         \
        else                                                                                                 \
            Protect(Arith(L, ra, rb, rc, tm));                                                               \
        vmbreak;                                                                                             \
    }

// Cross-jumping would merge the identical dispatch tails back into one shared jump.
__attribute__((optimize("no-crossjumping"))) void luaV_execute(lua_State* L)
{
    // Each operation is reached through its label's address, so the dispatch jump is copied
    // to the end of every operation, where it predicts far better than one shared jump.
    static const void* const dispatch[NUM_OPCODES] = {
        &&L_OP_MOVE,      &&L_OP_LOADK,    &&L_OP_LOADBOOL,  &&L_OP_LOADNIL,  &&L_OP_GETUPVAL,
        &&L_OP_GETGLOBAL, &&L_OP_GETTABLE, &&L_OP_SETGLOBAL, &&L_OP_SETUPVAL, &&L_OP_SETTABLE,
        &&L_OP_NEWTABLE,  &&L_OP_SELF,     &&L_OP_ADD,       &&L_OP_SUB,      &&L_OP_MUL,
        &&L_OP_DIV,       &&L_OP_BAND,     &&L_OP_BOR,       &&L_OP_SHL,      &&L_OP_SHR,
        &&L_OP_POW,       &&L_OP_UNM,      &&L_OP_NOT,       &&L_OP_CONCAT,   &&L_OP_JMP,
        &&L_OP_EQ,        &&L_OP_LT,       &&L_OP_LE,        &&L_OP_TEST,     &&L_OP_CALL,
        &&L_OP_TAILCALL,  &&L_OP_RETURN,   &&L_OP_FORLOOP,   &&L_OP_TFORLOOP, &&L_OP_TFORPREP,
        &&L_OP_SETLIST,   &&L_OP_SETLISTO, &&L_OP_CLOSE,     &&L_OP_CLOSURE};
// The locals below are a copy of the current frame's state and are reloaded from its call record.
// Whoever jumps here must have saved pc in the frame being left, or the caller would later resume
// at an old instruction.
reentry: // a new frame starts or a callee returned to its caller
    LClosure* cl = &clvalue(L->base - 1)->l;
    StkId base = L->base;
    TObject* k = cl->p->k;
    const Instruction* pc = L->ci->savedpc;
    for (;;)
    {
        Instruction i = *pc++;
        StkId ra = RA(i);
        // The opcode is used as an index, so the entries of dispatch must stand in the numeric
        // order of the OpCode values.
        goto* dispatch[GET_OPCODE(i)];
        switch (GET_OPCODE(i))
        {
        case OP_MOVE:
        L_OP_MOVE:
            setobj(ra, RB(i));
            vmbreak;
        case OP_LOADK:
        L_OP_LOADK:
            setobj(ra, KBx(i));
            vmbreak;
        case OP_LOADBOOL:
        L_OP_LOADBOOL:
            setbvalue(ra, GETARG_B(i));
            // A nonzero C skips the next instruction, so two of these in a row can produce the
            // true and the false value of a comparison.
            if (GETARG_C(i))
                pc++;
            vmbreak;
        case OP_LOADNIL:
        L_OP_LOADNIL:
        {
            TObject* rb = RB(i);
            // Clears R(B) down to R(A), both included: A = 2 and B = 4 clear registers 4, 3 and 2.
            do
                setnilvalue(rb--);
            while (rb >= ra);
            vmbreak;
        }
        case OP_GETUPVAL:
        L_OP_GETUPVAL:
            // The upvalue's v leads to the live stack slot while the variable is in scope and to
            // the upvalue's own copy once it is closed, so reads and writes need not tell the two
            // apart.
            setobj(ra, cl->upvals[GETARG_B(i)]->v);
            vmbreak;
        case OP_GETGLOBAL:
        L_OP_GETGLOBAL:
        {
            TObject* rb = KBx(i);
            // Globals are fields of the function's own environment table. A value that is present
            // needs no call into luaV_gettable; nil goes there so that __index can apply.
            const TObject* v = luaH_getstr(hvalue(&cl->g), tsvalue(rb));
            if (ttisnil(v))
                Protect(v = luaV_gettable(L, &cl->g, rb, 0));
            // A handler may have moved the stack, so the target is computed anew.
            setobj(RA(i), v);
            vmbreak;
        }
        case OP_GETTABLE:
        L_OP_GETTABLE:
        {
            StkId rb = RB(i);
            TObject* rc = RKC(i);
            const TObject* v;
            if (!ttistable(rb))
            {
                Protect(v = luaV_gettable(L, rb, rc, 0));
            }
            else if (ttisnil(v = fastget(hvalue(rb), rc)))
            {
                Protect(v = gettable_miss(L, rb, rc));
            }
            setobj(RA(i), v);
            vmbreak;
        }
        case OP_SETGLOBAL:
        L_OP_SETGLOBAL:
            // Going through luaV_settable lets a __newindex on the environment table see
            // assignments to new globals.
            Protect(luaV_settable(L, &cl->g, KBx(i), ra));
            vmbreak;
        case OP_SETUPVAL:
        L_OP_SETUPVAL:
            setobj(cl->upvals[GETARG_B(i)]->v, ra);
            vmbreak;
        case OP_SETTABLE:
        L_OP_SETTABLE:
        {
            TObject* rb = RKB(i);
            TObject* rc = RKC(i);
            if (ttistable(ra))
            {
                Table* h = hvalue(ra);
                TObject* slot;
                if (rb->tt == LUA_TNUMBER)
                {
                    lua_Number n = nvalue(rb);
                    if (n >= 1 && n <= lua_Number(h->sizearray))
                    {
                        int key = int(n);
                        // An array slot can be written directly if it already holds a value or the
                        // table has no __newindex. The slot is fetched in the first half of the
                        // condition, so it is set whichever half succeeds.
                        if (lua_Number(key) == n && (!ttisnil(slot = &h->array[key - 1]) ||
                                                     fasttm(L, h->metatable, TM_NEWINDEX) == nullptr))
                        {
                            setobj(slot, rc);
                            vmbreak;
                        }
                    }
                }
                else if (ttisanystring(rb))
                {
                    // A missing key yields a nil that is not a slot of this table, so only a
                    // non-nil result may be written to. New string keys go to luaV_settable, which
                    // makes room for them.
                    slot = const_cast<TObject*>(luaH_getstr(h, tsvalue(rb)));
                    if (!ttisnil(slot))
                    {
                        setobj(slot, rc);
                        vmbreak;
                    }
                }
            }
            Protect(luaV_settable(L, ra, rb, rc));
            vmbreak;
        }
        case OP_NEWTABLE:
        L_OP_NEWTABLE:
        {
            int b = GETARG_B(i);
            // The array size comes as a small float, with the exponent in the bits above the
            // lowest three and the mantissa in those three: b = 19 is 3 shifted by 2, or 12.
            // Larger exponents are cut to a fixed size so that an instruction cannot demand a huge
            // array.
            int narray = (b >> 3) > 24 ? (1 << 24) : fb2int(b);
            Protect(sethvalue(ra, luaH_new(L, narray, GETARG_C(i))));
            // The collector may only run once the table is stored in its register, since nothing
            // else refers to it before that.
            Protect(luaC_checkGC(L));
            vmbreak;
        }
        case OP_SELF:
        L_OP_SELF:
        {
            StkId rb = RB(i);
            TObject* rc = RKC(i);
            const TObject* v;
            // The object is copied first because R(A) and R(B) may be the same register, and
            // storing the method would then overwrite it. The slow paths below also read it from
            // the copy.
            setobj(ra + 1, rb);
            if (!ttistable(rb))
            {
                Protect(v = luaV_gettable(L, ra + 1, rc, 0));
            }
            else if (ttisnil(v = fastget(hvalue(rb), rc)))
            {
                Protect(v = gettable_miss(L, ra + 1, rc));
            }
            setobj(RA(i), v);
            vmbreak;
        }
        case OP_ADD:
        L_OP_ADD:
            arith_op(+, TM_ADD);
        case OP_SUB:
        L_OP_SUB:
            arith_op(-, TM_SUB);
        case OP_MUL:
        L_OP_MUL:
            arith_op(*, TM_MUL);
        case OP_DIV:
        L_OP_DIV:
            arith_op(/, TM_DIV);
        case OP_BAND:
        L_OP_BAND:
        case OP_BOR:
        L_OP_BOR:
        case OP_SHL:
        L_OP_SHL:
        case OP_SHR:
        L_OP_SHR:
        {
            // The four operations share this body, and bitop tells them apart by the opcode.
            TObject* rb = RKB(i);
            TObject* rc = RKC(i);
            if (!ttisnumber(rb) || !ttisnumber(rc))
                Protect(luaG_aritherror(L, rb, rc)); // no conversion, no metamethod
            setnvalue(ra, bitop(GET_OPCODE(i), nvalue(rb), nvalue(rc)));
            vmbreak;
        }
        case OP_POW:
        L_OP_POW:
        {
            TObject* rb = RKB(i);
            TObject* rc = RKC(i);
            // For two numbers 5 ^ 3 is 6, the exclusive-or. Other operands go to Arith, which
            // calls the global __pow for numeric strings and a metamethod for the rest.
            if (ttisnumber(rb) && ttisnumber(rc))
                setnvalue(ra, bitop(OP_POW, nvalue(rb), nvalue(rc)));
            else
                Protect(Arith(L, ra, rb, rc, TM_POW));
            vmbreak;
        }
        case OP_UNM:
        L_OP_UNM:
        {
            const TObject* rb = RB(i);
            TObject temp;
            if (ttisnumber(rb))
                setnvalue(ra, -nvalue(rb));
            else if (tonumber(rb, &temp))
                setnvalue(ra, -nvalue(rb));
            else
            {
                // The failed conversion has changed rb, so the operand is fetched again for the
                // metamethod and the error message.
                rb = RB(i);
                Protect(if (!call_binTM(L, rb, &luaO_nilobject, ra, TM_UNM)) luaG_aritherror(L, rb, rb));
            }
            vmbreak;
        }
        case OP_NOT:
        L_OP_NOT:
        {
            // The answer is taken before writing because ra may be the operand's own register.
            int res = l_isfalse(RB(i));
            setbvalue(ra, res);
            vmbreak;
        }
        case OP_CONCAT:
        L_OP_CONCAT:
        {
            int b = GETARG_B(i);
            int c = GETARG_C(i);
            // Registers B to C are joined in place and their contents are used up; the result is
            // left in R(B) and copied to R(A) from there.
            Protect(luaV_concat(L, c - b + 1, c));
            setobj(RA(i), base + b);
            Protect(luaC_checkGC(L));
            vmbreak;
        }
        case OP_JMP:
        L_OP_JMP:
            // Only backward jumps count, since forward ones cannot repeat code. pc is already past
            // this instruction, so an offset of 0 would simply continue and -1 would run the jump
            // again.
            if (GETARG_sBx(i) < 0)
                countloop();
            dojump(pc, GETARG_sBx(i));
            vmbreak;
        case OP_EQ:
        L_OP_EQ:
        {
            TObject* rb = RKB(i);
            TObject* rc = RKC(i);
            int res;
            // Values of different types are unequal without asking a metamethod, so 1 == "1" is
            // false.
            if (rb->tt != rc->tt)
                res = 0;
            else if (ttisnumber(rb))
                res = nvalue(rb) == nvalue(rc);
            else
                Protect(res = luaV_equalObj(L, rb, rc));
            // A holds the outcome on which to jump. On a mismatch the JMP that follows is skipped;
            // on a match condjump reads its offset and takes it directly, without dispatching it.
            if (res != GETARG_A(i))
                pc++;
            else
                condjump();
            vmbreak;
        }
        case OP_LT:
        L_OP_LT:
        {
            TObject* rb = RKB(i);
            TObject* rc = RKC(i);
            int res;
            if (ttisnumber(rb) && ttisnumber(rc)) [[likely]]
                res = nvalue(rb) < nvalue(rc);
            else
                Protect(res = luaV_lessthan(L, rb, rc));
            if (res != GETARG_A(i))
                pc++;
            else
                condjump();
            vmbreak;
        }
        case OP_LE:
        L_OP_LE:
        {
            TObject* rb = RKB(i);
            TObject* rc = RKC(i);
            int res;
            if (ttisnumber(rb) && ttisnumber(rc)) [[likely]]
                res = nvalue(rb) <= nvalue(rc);
            else
                Protect(res = luaV_lessequal(L, rb, rc));
            if (res != GETARG_A(i))
                pc++;
            else
                condjump();
            vmbreak;
        }
        case OP_TEST:
        L_OP_TEST:
        {
            TObject* rb = RB(i);
            // Serves `and' and `or': with C = 1 a true value is kept and the jump taken, as `or'
            // needs, and with C = 0 a false one. Otherwise R(A) stays as it was and the JMP is
            // skipped.
            if (l_isfalse(rb) == GETARG_C(i))
                pc++;
            else
            {
                setobj(ra, rb);
                condjump();
            }
            vmbreak;
        }
        case OP_CALL:
        L_OP_CALL:
        {
            countloop(); // recursion repeats code too
            // B and C are stored one too high so that 0 can mean an open number. B = 3 and C = 2
            // pass two arguments and expect one result; C = 0 gives nresults = -1, which keeps all
            // results.
            int b = GETARG_B(i);
            int nresults = GETARG_C(i) - 1;
            if (b != 0)
                L->top = ra + b; // otherwise the previous instruction set the top
            // Saved before the new frame is made, because reentry resumes the caller from here
            // after the callee returns.
            L->ci->savedpc = pc;
            if (enter_lua(L, ra, nresults))
                goto reentry;
            int nc;
            if (call_c(L, ra, nresults, &nc))
            {
                if (nc < 0)
                    return; // yielded
                // A fixed number of results restores the frame's full top. With an open number the
                // top stays behind the last result, where the next instruction reads it.
                if (nresults >= 0)
                    L->top = L->ci->top;
                // The native function may have made the stack grow, so the local base is no longer
                // reliable.
                base = L->base;
                vmbreak;
            }
            switch (luaD_precall(L, ra, nresults))
            {
            case PCRLUA:
                // Marks the callee as run by this loop, as enter_lua does for the frames it makes
                // itself.
                L->ci->state |= CI_CALLING;
                goto reentry;
            case PCRC:
                if (nresults >= 0)
                    L->top = L->ci->top;
                base = L->base;
                break;
            default:
                return; // yielded
            }
            vmbreak;
        }
        case OP_TAILCALL:
        L_OP_TAILCALL:
        {
            countloop();
            int b = GETARG_B(i);
            if (b != 0)
                L->top = ra + b;
            L->ci->savedpc = pc;
            // Must happen before the callee's frame is moved over these registers, or closures
            // would see the variables they captured replaced by the callee's values.
            if (has_open_upvals(L, base))
                luaF_close(L, base);
            switch (luaD_precall(L, ra, LUA_MULTRET))
            {
            case PCRLUA:
            {
                // the callee's frame replaces the caller's
                CallInfo* nci = L->ci;
                CallInfo* oci = nci - 1;
                StkId func = oci->base - 1;
                StkId pfunc = nci->base - 1;
                // Covers the function, its arguments and all its registers up to the frame's top.
                // The slots are copied upwards from the lowest, which is right for overlapping
                // ranges because the target is the lower one.
                int n = int(nci->top - pfunc);
                for (int aux = 0; aux < n; aux++)
                    setobj(func + aux, pfunc + aux);
                oci->base = L->base = func + 1;
                oci->top = L->top = func + n;
                oci->savedpc = nci->savedpc;
                // Counts the frames that were replaced, which can no longer be seen on the stack.
                oci->tailcalls++;
                // The replaced frame's CI_CALLING flag is kept, as is its nresults, since the
                // callee now returns to that frame's caller.
                oci->state = (oci->state & CI_CALLING) | CI_SAVEDPC;
                L->ci = oci;
                goto reentry;
            }
            case PCRC:
                base = L->base; // the following RETURN hands the results on
                break;
            default:
                return;
            }
            vmbreak;
        }
        case OP_RETURN:
        L_OP_RETURN:
        {
            int b = GETARG_B(i);
            // B is one more than the number of values. With B = 0 a preceding open call has
            // already set the top behind the last one.
            if (b != 0)
                L->top = ra + b - 1;
            if (has_open_upvals(L, base))
                luaF_close(L, base);
            // Both values belong to the frame being left and are read before its call record is
            // popped.
            bool calling = (L->ci->state & CI_CALLING) != 0;
            int wanted = L->ci->nresults;
            if (!calling)
            {
                // This frame was started from outside the loop, so the results are handed over and
                // luaV_execute returns.
                luaD_poscall(L, wanted, ra);
                return;
            }
            leave_lua(L, wanted, ra);
            if (wanted >= 0)
                L->top = L->ci->top;
            goto reentry;
        }
        case OP_FORLOOP:
        L_OP_FORLOOP:
        {
            // The initial value has to be a number already, while the limit and step may be
            // numeric strings, converted below into tl and ts.
            if (!ttisnumber(ra))
                Protect(luaG_runerror(L, "`for' initial value must be a number"));
            const TObject* plimit = ra + 1;
            const TObject* pstep = ra + 2;
            TObject tl, ts;
            if (!tonumber(plimit, &tl))
                Protect(luaG_runerror(L, "`for' limit must be a number"));
            if (!tonumber(pstep, &ts))
                Protect(luaG_runerror(L, "`for' step must be a number"));
            lua_Number step = nvalue(pstep);
            // The step is added before the test, so the register has to start one step early.
            // Starting at 0 with limit 3 and step 1, the body sees 1, 2 and 3, and the 4 that ends
            // the loop is not stored.
            lua_Number idx = nvalue(ra) + step;
            lua_Number limit = nvalue(plimit);
            // A negative step counts down to the limit. A step of zero also takes the second
            // comparison.
            if (step > 0 ? idx <= limit : idx >= limit)
            {
                countloop();
                dojump(pc, GETARG_sBx(i));
                nvalue(ra) = idx;
            }
            vmbreak;
        }
        case OP_TFORLOOP:
        L_OP_TFORLOOP:
        {
            int nresults = GETARG_C(i) + 1;
            // generator, state and control move up two slots; results land at R(A+2)
            setobj(ra + 4, ra + 2);
            // The highest slot is copied first because ra + 2 is both a source and a target; the
            // other way round the control value would be lost.
            setobj(ra + 3, ra + 1);
            setobj(ra + 2, ra);
            // The top covers the function and its two arguments.
            L->top = ra + 5;
            Protect(luaD_call(L, ra + 2, nresults));
            L->top = L->ci->top;
            ra = RA(i) + 2;
            // The first result has landed in the control variable. If it is nil the loop ends by
            // skipping the JMP; otherwise that JMP leads back to the body.
            if (ttisnil(ra))
                pc++;
            else
            {
                countloop();
                dojump(pc, GETARG_sBx(*pc) + 1);
            }
            vmbreak;
        }
        case OP_TFORPREP:
        L_OP_TFORPREP:
            if (ttistable(ra))
            {
                // Lets a loop run over a plain table: the table becomes the state and the global
                // next the generator. The state has to be set first, as the generator then
                // replaces the table in R(A).
                setobj(ra + 1, ra);
                const TObject* nextf;
                Protect(nextf = luaH_getstr(hvalue(gt(L)), luaS_newliteral(L, "next")));
                setobj(RA(i), nextf);
            }
            if (GETARG_sBx(i) < 0)
                countloop();
            dojump(pc, GETARG_sBx(i));
            vmbreak;
        case OP_SETLIST:
        L_OP_SETLIST:
        case OP_SETLISTO:
        L_OP_SETLISTO:
        {
            // Holds the number of items already stored together with the size of this batch less
            // one. If LFIELDS_PER_FLUSH were 32, bc = 33 would mean two items after the first 32,
            // stored under keys 33 and 34. The masks need the batch size to be a power of two.
            int bc = GETARG_Bx(i);
            int n;
            if (GET_OPCODE(i) == OP_SETLIST)
                n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
            else
            {
                // The last item was an open call or vararg, so the top tells how many values there
                // are; it is then set back to the frame's full extent.
                n = int(L->top - ra) - 1;
                L->top = L->ci->top;
            }
            if (!ttistable(ra))
                vmbreak;
            Table* h = hvalue(ra);
            bc &= ~(LFIELDS_PER_FLUSH - 1);
            L->ci->savedpc = pc;
            for (; n > 0; n--)
            {
                TObject* slot = luaH_setnum(L, h, bc + n);
                ra = RA(i);
                setobj(slot, ra + n);
            }
            vmbreak;
        }
        case OP_CLOSE:
        L_OP_CLOSE:
            // Variables from R(A) upwards go out of scope here. Closures that captured them keep
            // the values in the upvalues, and the registers can be used again.
            luaF_close(L, ra);
            vmbreak;
        case OP_CLOSURE:
        L_OP_CLOSURE:
        {
            Proto* p = cl->p->p[GETARG_Bx(i)];
            int nup = p->nups;
            L->ci->savedpc = pc;
            Closure* ncl = luaF_newLclosure(L, nup, &cl->g);
            ncl->l.p = p;
            // The closure is followed by one pseudo-instruction for each upvalue, which is read
            // here as data. Advancing pc along with j skips them, so they are not executed.
            for (int j = 0; j < nup; j++, pc++)
            {
                // GETUPVAL passes on an upvalue that the enclosing function itself captured.
                // Otherwise a local of this frame is meant, and luaF_findupval lets closures that
                // capture the same register share one variable.
                if (GET_OPCODE(*pc) == OP_GETUPVAL)
                    ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
                else
                    ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
            }
            // As in OP_NEWTABLE, the new object is put in its register before the collector may
            // run.
            setclvalue(ra, ncl);
            Protect(luaC_checkGC(L));
            vmbreak;
        }
        default:
            __builtin_unreachable(); // loaded code is checked, so no other opcode occurs
        }
    }
}
