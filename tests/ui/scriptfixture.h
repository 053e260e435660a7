// A script state in a temporary working folder, with the log, the asset index
// and an asset manager set up, for the tests of scripts and their bindings.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "data/asset.h"
#include "files/assetindex.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "tests/support/filetree.h"
#include "ui/tscript.h"

class ScriptTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        InitLog(Root("log"));
        SetAssetManager(&mAssets);
        mScript = std::make_unique<TScript>();
        L = mScript->GetState();
    }
    void TearDown() override
    {
        mScript.reset();
        SetAssetManager(nullptr);
        InitLog(TString());
        FileTree::TearDown();
    }

    // Writes a file below "assets" and indexes it.
    void PutAsset(const std::string& name, const std::string& text)
    {
        Put("assets/" + name, text);
        ClearAssetIndex();
        BuildAssetIndex();
    }

    // Runs a text that must succeed, leaving nothing on the stack.
    void Run(const char* text) { ASSERT_EQ(mScript->DoLuaString(text, -1, 0), 0) << text; }

    double Number(const char* global)
    {
        lua_pushstring(L, global);
        lua_gettable(L, LUA_GLOBALSINDEX);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    bool Truth(const char* global)
    {
        lua_pushstring(L, global);
        lua_gettable(L, LUA_GLOBALSINDEX);
        bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }

    std::string String(const char* global)
    {
        lua_pushstring(L, global);
        lua_gettable(L, LUA_GLOBALSINDEX);
        const char* s = lua_tostring(L, -1);
        std::string value = s ? s : "<not a string>";
        lua_pop(L, 1);
        return value;
    }

    std::string Log() const { return Get("log/logfile.txt"); }

    TAssetManager mAssets;
    std::unique_ptr<TScript> mScript;
    lua_State* L = nullptr;
};
