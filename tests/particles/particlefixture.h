// A particle system in a temporary working folder with the log and an asset
// manager, and helpers that run script text in its state and read globals.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/tplatform.h"
#include "base/log.h"
#include "data/asset.h"
#include "files/assetindex.h"
#include "lua/lua.h"
#include "particles/tluaparticlesystem.h"
#include "tests/support/filetree.h"
#include "ui/tscript.h"

class ParticleTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        InitLog(Root("log"));
        SetAssetManager(&mAssets);
        mSystem = std::make_unique<TLuaParticleSystem>();
    }
    void TearDown() override
    {
        mSystem.reset();
        SetAssetManager(nullptr);
        InitLog(TString());
        TPlatform::ClearSettings();
        FileTree::TearDown();
    }

    lua_State* State() const { return mSystem->GetState(); }

    // Runs a text that must succeed in the system's state.
    void Run(const std::string& text)
    {
        ASSERT_EQ(mSystem->GetScript()->DoLuaString(text.c_str(), int(text.size()), 0), 0) << text;
    }

    double Number(const std::string& expression)
    {
        Probe(expression);
        double value = lua_tonumber(State(), -1);
        lua_pop(State(), 1);
        return value;
    }

    bool IsNil(const std::string& expression)
    {
        Probe(expression);
        bool nil = lua_isnil(State(), -1);
        lua_pop(State(), 1);
        return nil;
    }

    // Pushes the value of the expression.
    void Probe(const std::string& expression)
    {
        Run("_probe = " + expression);
        lua_pushstring(State(), "_probe");
        lua_gettable(State(), LUA_GLOBALSINDEX);
    }

    // The floats of the live particles, newest first.
    std::vector<std::vector<float>> Live() const
    {
        std::vector<std::vector<float>> out;
        int width = mSystem->GetCollection().GetWidth();
        for (TParticleNode* n = mSystem->GetCollection().GetLive().First(); n; n = n->next)
            out.emplace_back(n->record, n->record + width);
        return out;
    }

    std::string Log() const { return Get("log/logfile.txt"); }
    int LogCount(const std::string& line) const
    {
        const std::string text = Log();
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }

    TAssetManager mAssets;
    std::unique_ptr<TLuaParticleSystem> mSystem;
};
