// A platform with its window script, the settings service with its
// high-score client pointed at the loopback test server, the game's window
// types and a string table, for the high-score and submission windows. A
// test builds its layout in a layer of its own and drives the windows'
// polling directly.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/tplatform.h"
#include "base/log.h"
#include "compat/window/winmessages.h"
#include "data/stringtable.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/service.h"
#include "game/framework/settings.h"
#include "game/framework/windowtypes.h"
#include "lua/lua.h"
#include "online/tqmhiscores.h"
#include "online/tsimplehttp.h"
#include "tests/online/hiscoretestserver.h"
#include "tests/support/filetree.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextlayout.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "win32/tplatformwin32.h"

class ScoreWindowTest : public FileTree
{
protected:
    static constexpr const char* kKey = "TestKey98765";

    void SetUp() override
    {
        FileTree::SetUp();
        // The loopback server is reached directly whatever proxy the machine names.
        setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
        compat::ClearMessageQueue();
        mServer = std::make_unique<HiscoreTestServer>(kKey, SecureServer());
        mPlatform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
        std::filesystem::current_path(mRoot);
        SetFileRoots(Root("home/user"), Root("home/common"), Root("home/desktop"));
        InitLog(Root("log"));
        TPlatform::SetSetting("encryptionkey", kKey);
        TPlatform::SetSetting("qmgamehandle", "testgame");
        TPlatform::SetSetting("version", "1.2");
        TPlatform::SetSetting("hiscoreserver", WithServer() ? mServer->Url().c_str() : "");
        if (SecureServer())
            TPlatform::SetSetting("httpcafile", mServer->CertificateFile().c_str());
        PrepareAssets();
        ClearAssetIndex();
        BuildAssetIndex();
        // As at start-up: with the string table loaded, labels are translated.
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        TWindowManager::Get()->SetTranslateLabels(true);
        mSettings = Settings::Create();
        mSettings->CreateNewUser("ann");
        mClient = mSettings->GetHiscores();
        mManager = TWindowManager::Get();
        L = mManager->GetWindowScript()->GetState();
        RegisterWindowTypes();
    }

    void TearDown() override
    {
        ShutdownAllServices();
        DestroyPlatform(mPlatform);
        compat::ClearMessageQueue();
        mServer.reset();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (TSimpleHttp::GetRunningWorkers() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        InitLog(TString());
        TPlatform::ClearSettings();
        FileTree::TearDown();
    }

    // An https test server (trusted through "httpcafile") instead of plain
    // http: passwords go only to such a server.
    virtual bool SecureServer() const { return false; }
    // False: the game runs with no score server set.
    virtual bool WithServer() const { return true; }

    // The test's own string table; content tests copy the game's assets.
    virtual void PrepareAssets() { Put("assets/strings.xml", Strings()); }

    static std::string Row(const char* label, const char* text)
    {
        return std::string("<Row><Cell><Data ss:Type=\"String\">") + label +
               "</Data></Cell><Cell><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>\n";
    }
    static std::string Strings()
    {
        return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" + Row("gamemode1", "Story") +
               Row("gamemode2", "Other") + Row("yourrank", "Your rank: %1%") +
               Row("errorinvalidusername", "Please enter a valid name.") +
               Row("errorsubmitfailed", "Nothing could be submitted.") +
               Row("errorpasswordneedshttps", "Passwords go to secure servers only.") +
               Row("hiscore_noserver", "No score server is set.") +
               "</Table></Worksheet></Workbook>\n";
    }

    void Run(const std::string& text)
    {
        ASSERT_EQ(mManager->GetWindowScript()->DoLuaString(text.c_str(), -1, 0), 0) << text;
    }
    // The text of a script expression's value ("nil", "true", numbers, strings).
    std::string Lua(const std::string& text)
    {
        std::string code = "gTestValue = tostring( (function() " + text + " end)() )";
        if (mManager->GetWindowScript()->DoLuaString(code.c_str(), -1, 0) != 0)
            return "<error>";
        lua_pushstring(L, "gTestValue");
        lua_gettable(L, LUA_GLOBALSINDEX);
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<nil>";
        lua_pop(L, 1);
        return value;
    }

    // Runs the layout in a new layer and returns the window of that name.
    template <class W> W* Build(const std::string& layout, const char* name)
    {
        mLayerId = Lua("return PushModal( 'scorewindow' )");
        mLayer = mManager->GetTopModal();
        mLayer->SetSize(800, 600);
        Run(layout);
        TWindow* window = mLayer->FindChild(name, -1);
        EXPECT_NE(window, nullptr) << name;
        return static_cast<W*>(window);
    }

    TWindow* Child(const char* name) { return mLayer ? mLayer->FindChild(name, -1) : nullptr; }
    bool Shown(const char* name)
    {
        TWindow* w = Child(name);
        return w && (w->GetFlags() & kWindowShown) != 0;
    }
    std::string Text(const char* name) { return GetWindowText(Child(name)).CStr(); }

    // Calls the window's update as its 20 ms task would until the condition
    // holds or the update ends.
    template <class W, class Done> bool PollUntil(W* window, Done done, int limitMs = 15000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            if (!window->Update())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // Waits for a request started on the client directly.
    void WaitForClient()
    {
        for (int i = 0; i < 3000 && mClient->Poll(nullptr, 0, nullptr) == 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::string Log() const { return Get("log/logfile.txt"); }

    std::unique_ptr<HiscoreTestServer> mServer;
    TPlatform* mPlatform = nullptr;
    Settings* mSettings = nullptr;
    TQmHiscores* mClient = nullptr;
    TWindowManager* mManager = nullptr;
    TModalWindow* mLayer = nullptr;
    std::string mLayerId;
    lua_State* L = nullptr;
};
