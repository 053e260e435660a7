// Shared fixture of the library tests: a state with the standard libraries
// and helpers that run script text and read back its results.
#pragma once

#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "lua/lualibs.h"

#include <gtest/gtest.h>

#include "files/assetindex.h"

#include <deque>
#include <string>

// A case of a table-driven test: script expression and the expected text.
struct EvalCase
{
    const char* expr;
    const char* expected;
};

class LibTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = lua_open();
        for (lua_CFunction open : {luaopen_base, luaopen_string, luaopen_table, luaopen_math})
        {
            open(L);
            lua_settop(L, 0);
        }
        // J joins the texts of all its arguments with commas, so several results compare as one.
        ASSERT_EQ(Run("function J(...) local t = {} for i = 1, arg.n do t[i] = tostring(arg[i]) end "
                      "return table.concat(t, ',') end"),
                  "");
    }

    // Each expression must give the expected text.
    void ExpectCases(std::initializer_list<EvalCase> cases);
    // Each expression must fail with a message that contains the expected text.
    void ExpectErrors(std::initializer_list<EvalCase> cases);

    void TearDown() override
    {
        lua_close(L);
        for (const std::string& name : memoryNames)
            RegisterMemoryFile(TString(name.c_str()), nullptr, 0);
    }

    // Makes text readable through the file layer under an asset name.
    void AddMemoryFile(const std::string& name, const std::string& bytes)
    {
        memoryTexts.push_back(bytes);
        memoryNames.push_back(name);
        RegisterMemoryFile(TString(name.c_str()), memoryTexts.back().data(), memoryTexts.back().size());
    }

    // Runs a chunk; returns "" on success, else the error message.
    std::string Run(const std::string& code)
    {
        lua_settop(L, 0);
        int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
        if (status == 0)
            status = lua_pcall(L, 0, LUA_MULTRET, 0);
        if (status == 0)
            return "";
        std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
        lua_settop(L, 0);
        return msg.empty() ? "(empty error)" : msg;
    }

    // Runs "return <expr>" and gives the byte text of its first result
    // (tostring), or "error: <message>".
    std::string Eval(const std::string& expr)
    {
        std::string err = Run("return tostring(" + expr + ")");
        if (!err.empty())
            return "error: " + err;
        size_t n = lua_strlen(L, 1);
        return std::string(lua_tostring(L, 1), n);
    }

    // Runs "return <expr>" and gives the raw bytes of a byte-string result.
    std::string Bytes(const std::string& expr)
    {
        std::string err = Run("return " + expr);
        if (!err.empty())
            return "error: " + err;
        if (lua_type(L, 1) != LUA_TSTRING)
            return std::string("not a string: ") + lua_typename(L, lua_type(L, 1));
        return std::string(lua_tostring(L, 1), lua_strlen(L, 1));
    }

    lua_State* L = nullptr;
    std::deque<std::string> memoryTexts;
    std::deque<std::string> memoryNames;
};

inline void LibTest::ExpectCases(std::initializer_list<EvalCase> cases)
{
    for (const EvalCase& c : cases)
        EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
}

inline void LibTest::ExpectErrors(std::initializer_list<EvalCase> cases)
{
    for (const EvalCase& c : cases)
    {
        std::string got = Eval(c.expr);
        EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.expr << " gave " << got;
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.expr << " gave " << got;
    }
}
