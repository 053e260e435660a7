// The window script on a test window manager, in a temporary working folder:
// scripts and pictures are written below "assets", the engine clock is the
// test host's, and events go through the manager as the event loop sends them.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/log.h"
#include "base/tclock.h"
#include "data/asset.h"
#include "files/assetindex.h"
#include "lua/lua.h"
#include "tests/support/filetree.h"
#include "tests/support/windowevents.h"
#include "tests/ui/windowfixture.h"
#include "ui/twindowscript.h"

// A PNG of 8-bit RGBA pixels from a colour function (x, y) -> 0xAARRGGBB.
inline std::string MakePng(int width, int height, const std::function<uint32_t(int, int)>& colour)
{
    // PNG stores its integers with the high byte first, so a width of 800 (0x320) is written as 00
    // 00 03 20.
    auto be32 = [](std::string& out, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out += static_cast<char>((v >> s) & 0xFF);
    };
    // The length written first counts the data alone, while the checksum at the end covers the
    // type and the data but not the length. That is why type and data are joined in one string
    // before the crc32 call.
    auto chunk = [&](std::string& out, const char* type, const std::string& data)
    {
        be32(out, static_cast<uint32_t>(data.size()));
        std::string body = std::string(type) + data;
        out += body;
        be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        // Each row starts with a filter byte; 0 means the pixels that follow are stored
        // unfiltered.
        raw += '\0';
        for (int x = 0; x < width; ++x)
        {
            uint32_t c = colour(x, y);
            // Reorders 0xAARRGGBB into the R, G, B, A bytes PNG expects: 0xFF102030 becomes 10 20
            // 30 FF.
            raw += static_cast<char>((c >> 16) & 0xFF);
            raw += static_cast<char>((c >> 8) & 0xFF);
            raw += static_cast<char>(c & 0xFF);
            raw += static_cast<char>((c >> 24) & 0xFF);
        }
    }
    // The bound is the worst case. compress() overwrites packedSize with the real length, and the
    // resize afterwards cuts off the unused tail, which would otherwise end up in the IDAT chunk.
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             raw.size());
    packed.resize(packedSize);
    std::string header;
    be32(header, static_cast<uint32_t>(width));
    be32(header, static_cast<uint32_t>(height));
    // Bit depth 8, colour type 6 (RGBA), then three zero bytes. The explicit length is needed
    // because a plain C string would end at the first zero.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", std::string());
    return png;
}

// Builds a fresh manager, base screen and script for every test and drives them by a clock that
// moves only when the test changes it. Tests put files in place, start the main loop, send events
// or steps, then read Lua globals, the layer count or the log.
class ScreenScriptTest : public FileTree
{
protected:
    // A static function has no fixture to read from, so it reaches the running test's clock
    // through sNow, which SetUp points at mHost.now.
    static uint32_t HostTime() { return sNow ? *sNow : 0; }

    void SetUp() override
    {
        FileTree::SetUp();
        InitLog(Root("log"));
        SetAssetManager(&mAssets);
        ProbeLog().clear();
        sNow = &mHost.now;
        SetEngineTimeSource(&ScreenScriptTest::HostTime);
        mManager = new TWindowManager(&mHost);
        mScreen = new TScreen;
        mManager->SetBaseScreen(mScreen);
        mManager->SetWindowScript(new TWindowScript(nullptr));
        mScript = mManager->GetWindowScript();
        L = mScript->GetState();
    }
    void TearDown() override
    {
        // The manager goes first, while the clock, the asset manager and the log it was set up
        // with are still in place.
        delete mManager;
        SetEngineTimeSource(nullptr);
        sNow = nullptr;
        ProbeLog().clear();
        SetAssetManager(nullptr);
        InitLog(TString());
        FileTree::TearDown();
    }

    // Writes a file below "assets" and indexes it.
    void PutAsset(const std::string& name, const std::string& bytes)
    {
        // The file must be on disk before the index is rebuilt, or the new name would not be
        // found.
        Put("assets/" + name, bytes);
        ClearAssetIndex();
        BuildAssetIndex();
        // The index forgot the pictures in memory.
        for (const auto& [picture, bytes] : mPictures)
            RegisterMemoryFile(TString(picture.c_str()), bytes.data(), bytes.size());
    }
    // A picture of one colour, kept in memory under its name.
    void PutPicture(const std::string& name, int width, int height, uint32_t colour = 0xFF808080)
    {
        PutPicture(name, width, height, [colour](int, int) { return colour; });
    }
    void PutPicture(const std::string& name, int width, int height,
                    const std::function<uint32_t(int, int)>& colour)
    {
        mPictures.emplace_back(name, MakePng(width, height, colour));
        RegisterMemoryFile(TString(name.c_str()), mPictures.back().second.data(),
                           mPictures.back().second.size());
    }

    // A failed ASSERT leaves only this helper; the calling test runs on.
    void Run(const char* text) { ASSERT_EQ(mScript->DoLuaString(text, -1, 0), 0) << text; }
    // Starts the script's main loop from a file that returns a function.
    void StartMainLoop(const std::string& body)
    {
        // The body runs up to its first wait before this returns, so a test can check an opened
        // dialog right away. Each call replaces the same file.
        PutAsset("Scripts/MainLoop.lua", "return function()\n" + body + "\nend\n");
        ASSERT_TRUE(mScript->RunMainLoop("Scripts/MainLoop.lua"));
    }

    void Send(int type, int x = 0, int y = 0, int param = 0, int modifiers = 0)
    {
        SendWindowEvent(mManager, type, x, y, param, modifiers);
    }
    void Click(int x, int y) { ClickWindowAt(mManager, x, y); }
    // Moves the clock on and runs an idle event (tasks, messages, frame).
    void Step(uint32_t ms)
    {
        // The clock moves before tasks and the idle event run, so both see the new time. With
        // Pause( 100 ), Step(50) leaves the script waiting and Step(60) wakes it at 110.
        mHost.now += ms;
        mHost.tasks.Update(0);
        Send(kEventIdle);
    }

    std::string String(const char* global)
    {
        lua_pushstring(L, global);
        lua_gettable(L, LUA_GLOBALSINDEX);
        // Numbers count as strings here, while tables, booleans and unset globals give "<nil>".
        // The text is copied before the pop, after which Lua may free it.
        const char* s = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
        std::string value = s ? s : "<nil>";
        if (lua_isnil(L, -1))
            value = "<nil>";
        lua_pop(L, 1);
        return value;
    }
    double Number(const char* global)
    {
        lua_pushstring(L, global);
        lua_gettable(L, LUA_GLOBALSINDEX);
        // An unset global reads as 0, which lets tests expect 0 for a step not yet reached.
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // The text of a script expression's value ("nil", "true", numbers, strings).
    std::string Lua(const std::string& text)
    {
        // The text needs its own "return". Of several results tostring takes the first, so a
        // failing pcall yields "false"; a nil result is "nil", not the "<nil>" of String().
        std::string code = "gTestValue = tostring( (function() " + text + " end)() )";
        if (mScript->DoLuaString(code.c_str(), -1, 0) != 0)
            return "<error>";
        return String("gTestValue");
    }
    // The base screen counts as a layer: 1 means no dialog is open.
    size_t Layers() const { return mManager->GetModalStack().size(); }
    static bool Logged(const std::string& line)
    {
        // Matches whole lines of the probe log, whereas Log() returns the text of the log file.
        for (const std::string& l : ProbeLog())
            if (l == line)
                return true;
        return false;
    }
    std::string Log() const { return Get("log/logfile.txt"); }

    static inline uint32_t* sNow = nullptr;
    TAssetManager mAssets;
    TestHost mHost;
    TWindowManager* mManager = nullptr;
    TScreen* mScreen = nullptr;
    TWindowScript* mScript = nullptr;
    lua_State* L = nullptr;
    // Registered pictures point into these strings. A list does not move its elements as it grows,
    // so adding a picture leaves the earlier pointers valid.
    std::list<std::pair<std::string, std::string>> mPictures;
};
