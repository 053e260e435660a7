/*
 * Runs script text in a Lua state and turns what happens into strings that tests can compare.
 * `eval` opens a fresh state, registers the helper functions, runs the text protected and closes
 * the state. Scripts report through `out`, which appends to a string it reaches by a raw pointer,
 * so that string must outlive every script call. Separately, a hook object counts the runtime's
 * memory; the runtime holds its address from `install` to `uninstall`, so it must stay alive in
 * between.
 */
#include "luatest.h"

#include <cstdlib>
#include <cstring>

namespace luatest
{

static void* counting_alloc(void* ud, void* block, size_t oldsize, size_t newsize, int, int tag)
{
    CountingHook* h = static_cast<CountingHook*>(ud);
    if (tag == 1)
        h->sawScannerTag = true;
    // A new size of 0 means free, which is never refused and does not use up the budget.
    if (newsize == 0)
    {
        h->bytes -= (long long)oldsize;
        free(block);
        return nullptr;
    }
    // With `failAfter` at 3, three calls pass and the fourth returns null. Resizes count too, and
    // a refused one leaves the old block and the byte count as they were.
    if (h->failAfter >= 0 && h->allocations >= h->failAfter)
        return nullptr;
    h->allocations++;
    void* p = realloc(block, newsize);
    if (p)
        h->bytes += (long long)newsize - (long long)oldsize;
    return p;
}

void CountingHook::install()
{
    lua_setallochook(counting_alloc, this);
}
void CountingHook::uninstall()
{
    lua_setallochook(nullptr, nullptr);
}

struct Text
{
    const std::string* s;
    bool done;
};

static const char* read_text(lua_State*, void* ud, size_t* size)
{
    Text* t = static_cast<Text*>(ud);
    // The loader asks again until it gets null, so the whole text goes out once and the second
    // call ends it.
    if (t->done || t->s->empty())
    {
        *size = 0;
        return nullptr;
    }
    t->done = true;
    *size = t->s->size();
    return t->s->data();
}

int load(lua_State* L, const std::string& text, const char* name)
{
    Text t{&text, false};
    return lua_load(L, read_text, &t, name);
}

int run(lua_State* L, const std::string& text, std::string* message)
{
    int status = load(L, text);
    if (status == 0)
        status = lua_pcall(L, 0, 0, 0);
    if (status != 0)
    {
        if (message)
        {
            // Loading and running both leave one message on failure. It is copied before the pop,
            // after which the collector may free it.
            const char* m = lua_tostring(L, -1);
            *message = m ? m : "(non-string error)";
        }
        lua_pop(L, 1);
    }
    return status;
}

static std::string value_text(lua_State* L, int i)
{
    switch (lua_type(L, i))
    {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(L, i) ? "true" : "false";
    case LUA_TNUMBER:
    {
        // `lua_tostring` changes a number in place into a string, so a copy is converted and the
        // caller's value keeps its type.
        lua_pushvalue(L, i);
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    case LUA_TSTRING:
        return std::string(lua_tostring(L, i), lua_strlen(L, i));
    case LUA_TWSTRING:
    {
        std::string s = "L\"";
        const lua_WChar* w = lua_towstring(L, i);
        size_t n = lua_strlen(L, i);
        for (size_t k = 0; k < n; k++)
        {
            if (w[k] >= 32 && w[k] < 127)
                s += char(w[k]);
            else
            {
                char buf[16];
                snprintf(buf, sizeof(buf), "\\x%04x", unsigned(w[k]));
                s += buf;
            }
        }
        return s + "\"";
    }
    default:
        return lua_typename(L, lua_type(L, i));
    }
}

static int out(lua_State* L)
{
    std::string* sink = static_cast<std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = lua_gettop(L);
    for (int i = 1; i <= n; i++)
    {
        if (i > 1)
            *sink += '\t';
        *sink += value_text(L, i);
    }
    *sink += '\n';
    return 0;
}

static int tostr(lua_State* L)
{
    std::string s = value_text(L, 1);
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

static int next(lua_State* L)
{
    // A missing key becomes nil, which starts the traversal.
    lua_settop(L, 2);
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

static int setmeta(lua_State* L)
{
    lua_settop(L, 2);
    // Pops the metatable, leaving the table as the result.
    lua_setmetatable(L, 1);
    return 1;
}

static int yield(lua_State* L)
{
    return lua_yield(L, lua_gettop(L));
}

static int pcall(lua_State* L)
{
    // The function sits at index 1, so the arguments are one fewer than the stack holds; the
    // status then goes in below the results or the message.
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

void openhelpers(lua_State* L, std::string* sink)
{
    lua_register(L, "next", next);
    lua_register(L, "setmetatable", setmeta);
    lua_register(L, "yield", yield);
    lua_register(L, "pcall", pcall);
    lua_pushstring(L, "out");
    lua_pushlightuserdata(L, sink);
    lua_pushcclosure(L, out, 1);
    lua_settable(L, LUA_GLOBALSINDEX);
    lua_register(L, "tostr", tostr);
}

std::string eval(const std::string& text)
{
    lua_State* L = lua_open();
    std::string sink, message;
    openhelpers(L, &sink);
    // Text written before the failure stays in front of the error.
    if (run(L, text, &message) != 0)
        sink += "error: " + message;
    lua_close(L);
    return sink;
}

} // namespace luatest
