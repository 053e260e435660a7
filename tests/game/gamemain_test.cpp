#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "app/tplatformevent.h"
#include "compat/testhooks.h"
#include "compat/window/winmessages.h"
#include "files/assetindex.h"
#include "game/framework/curprofile.h"
#include "game/framework/gamemain.h"
#include "game/framework/levelmanager.h"
#include "game/framework/savenotice.h"
#include "game/framework/screenchanger.h"
#include "game/framework/service.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"
#include "tests/support/filetree.h"
#include "ui/tluabinding.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "win32/tplatformwin32.h"

namespace
{

std::vector<std::string> gModals;

void RecordModal(const TString& script)
{
    gModals.push_back(script.CStr());
}

class NoChange : public ScreenChanger
{
public:
    bool IsBusy() override { return false; }
    void Begin(const TString&, int, int, int) override {}
};

// A platform with its window script, the level manager, and a quit check
// that counts its runs and shows its layer.
class GameLoopTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        compat::ClearMessageQueue();
        mPlatform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
        std::filesystem::current_path(mRoot);
        // As the shipped question does, it shows a layer of its own.
        Put("assets/scripts/quitverify.lua", "quitchecks = (quitchecks or 0) + 1; PushModal('quitverify')\n");
        ClearAssetIndex();
        BuildAssetIndex();
        SetScreenChanger(&mChanger);
        mLevels = LevelManager::Create();
        L = TWindowManager::Get()->GetWindowScript()->GetState();
        RegisterLuaFunction(L, "DoModal", &RecordModal);
        gModals.clear();
    }
    void TearDown() override
    {
        ShutdownAllServices();
        SetScreenChanger(nullptr);
        DestroyPlatform(mPlatform);
        compat::ClearMessageQueue();
        FileTree::TearDown();
    }
    void Send(int type, int param)
    {
        TPlatformEvent e{type, param, 0, 0, 0};
        HandleGameEvent(e);
    }
    int QuitChecks()
    {
        lua_pushstring(L, "quitchecks");
        lua_gettable(L, LUA_GLOBALSINDEX);
        int n = static_cast<int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return n;
    }

    TPlatform* mPlatform = nullptr;
    NoChange mChanger;
    LevelManager* mLevels = nullptr;
    lua_State* L = nullptr;
};

TEST_F(GameLoopTest, CloseRequestRunsTheQuitCheck)
{
    Send(kEventClose, 0);
    Send(kEventClose, 0);
    EXPECT_EQ(QuitChecks(), 2);
}

// The quit check runs inside the waiting main loop and wakes it once; the
// close request then still reaches the window manager, which wakes the
// waiting script a second time.
TEST_F(GameLoopTest, CloseRequestRunsTheQuitCheckAndStillReachesTheWindowManager)
{
    Put("assets/Scripts/MainLoop.lua",
        "return function() while true do WaitForMessage(); wakes = (wakes or 0) + 1 end end\n");
    ClearAssetIndex();
    BuildAssetIndex();
    TWindowScript* script = TWindowManager::Get()->GetWindowScript();
    ASSERT_TRUE(script->RunMainLoop("Scripts/MainLoop.lua"));
    TWindowManager::Get()->PushModal(new TModalWindow);
    Send(kEventClose, 0);
    EXPECT_EQ(QuitChecks(), 1);
    lua_pushstring(L, "wakes");
    lua_gettable(L, LUA_GLOBALSINDEX);
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    lua_pop(L, 1);
}

// Where the quit question cannot be put (its script cannot be read, or ran
// and showed nothing), the close box still ends the game: the scene is kept
// as the question's Yes keeps it, and the quit is posted. A question that
// shows leaves the answer to the player.
TEST_F(GameLoopTest, ACloseRequestWhoseQuestionCannotBeShownQuitsKeepingTheScene)
{
    const struct
    {
        const char* what;
        const char* script; // null: no quit check to read
        bool quits;
    } cases[] = {
        {"the question's script cannot be read", nullptr, true},
        {"the question showed nothing", "quitchecks = (quitchecks or 0) + 1\n", true},
        {"the question shows", "quitchecks = (quitchecks or 0) + 1; PushModal('quitverify')\n", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(mRoot / "assets/scripts/quitverify.lua");
        if (c.script)
            Put("assets/scripts/quitverify.lua", c.script);
        ClearAssetIndex();
        BuildAssetIndex();
        TWindowManager* wm = TWindowManager::Get();
        while (wm->GetTopModal())
            wm->PopModal();
        wm->ProcessMessages();
        ASSERT_EQ(lua_dostring(L, "kept = 0; function HiddenViewSaveProgress() kept = kept + 1 end"), 0);
        Send(kEventClose, 0);
        lua_pushstring(L, "kept");
        lua_gettable(L, LUA_GLOBALSINDEX);
        EXPECT_EQ(lua_tonumber(L, -1), c.quits ? 1 : 0);
        lua_pop(L, 1);
        EXPECT_EQ(wm->GetQueuedMessageCount(), c.quits ? 1u : 0u);
    }
}

// A save notice whose screen cannot be read is told once in the log and
// marked told, not tried again at every idle frame.
TEST_F(GameLoopTest, ASaveNoticeWhoseScreenCannotBeReadIsNotTriedAgain)
{
    TellStoreRefused(PlayerChange::kDelete, TPrefsTrouble::kOpenFilesLimit);
    ASSERT_TRUE(IsSaveNoticeDue());
    Send(kEventIdle, 0);
    EXPECT_FALSE(IsSaveNoticeDue());
}

TEST_F(GameLoopTest, LosingActivationPausesOnlyPausableLevels)
{
    struct Case
    {
        const char* level;
        bool pauses;
    } cases[] = {{"hog_jail01", true},
                 {"plg_Ginger", true},
                 {"dia_x", true},
                 {"map_city", true},
                 {"scripts/mainmenu.lua", false},
                 {"chp_01", false},
                 {"cut_intro01", false},
                 {"rss_01", false},
                 {"tav_01", false},
                 {"sco_01", false}};
    for (const Case& c : cases)
    {
        mLevels->Launch(c.level);
        gModals.clear();
        Send(kEventActivate, 0);
        EXPECT_EQ(gModals.size(), c.pauses ? 1u : 0u) << c.level;
        // Regaining the activation only passes on.
        Send(kEventActivate, 1);
        EXPECT_EQ(gModals.size(), c.pauses ? 1u : 0u) << c.level;
    }
    mLevels->Launch("hog_jail01");
    gModals.clear();
    Send(kEventActivate, 0);
    EXPECT_EQ(gModals, (std::vector<std::string>{"scripts/pause.lua"}));
}

TEST_F(GameLoopTest, PauseStateMustBeExactlyOneWhileRecapCountsAsANumber)
{
    mLevels->Launch("hog_jail01");
    TGameState* state = TGameState::Get();
    struct Case
    {
        const char* pause;
        const char* recap;
        bool pauses;
    } cases[] = {{"1", "", false}, {"01", "", true},  {"true", "", true},
                 {"", "1", false}, {"", "01", false}, {"", "2", true}};
    for (const Case& c : cases)
    {
        state->SetState("pause", c.pause);
        state->SetState("recap", c.recap);
        gModals.clear();
        Send(kEventActivate, 0);
        EXPECT_EQ(gModals.size(), c.pauses ? 1u : 0u)
            << "pause '" << c.pause << "' recap '" << c.recap << "'";
    }
}

// The game's status at its end comes from the code its quit was posted
// with: a failure (the display that could not be set up) posts one not 0.
class GameMainEndTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        compat::ClearMessageQueue();
    }
    void TearDown() override
    {
        compat::ClearMessageQueue();
        FileTree::TearDown();
    }
};

TEST_F(GameMainEndTest, TheQuitCodeGivesTheGamesResult)
{
    for (const auto& [code, result] : {std::pair{0, 0}, {1, 1}, {-1, 1}})
    {
        SCOPED_TRACE(code);
        TPlatform* platform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
        PostQuitMessage(code);
        EXPECT_EQ(GameMain(platform, ""), result);
        EXPECT_EQ(GameMainResult(), result);
        DestroyPlatform(platform);
    }
}

// A display the game cannot set up in any mode, for a cause other than
// memory, is told in its box and ends the game with a failure.
TEST_F(GameMainEndTest, ADisplayThatCannotBeSetUpEndsWithAFailure)
{
    compat::test::Reset();
    compat::test::SetMaxTextureSize(512); // the game needs 1024 by 1024
    compat::test::TakeMessageBoxes();
    TPlatform* platform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
    EXPECT_EQ(GameMain(platform, ""), 1);
    DestroyPlatform(platform);
    bool told = false;
    for (const auto& box : compat::test::TakeMessageBoxes())
        told = told || box.text.rfind("Failed to initialize window.", 0) == 0;
    EXPECT_TRUE(told);
    compat::test::Reset();
}

// The main loop's script refused memory as it opens the first screen: the
// game cannot start, says so naming the memory, and fails, although a quit
// was waiting.
TEST_F(GameMainEndTest, AStartWhoseScriptIsRefusedMemoryEndsWithAFailure)
{
    Put("assets/Scripts/MainLoop.lua", "RefuseMemory()\n");
    TPlatform* platform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
    // The platform works in the program's folder; the test keeps its own.
    std::filesystem::current_path(mRoot);
    ClearAssetIndex();
    BuildAssetIndex();
    ASSERT_TRUE(TWindowManager::Get() && TWindowManager::Get()->GetWindowScript());
    // A call whose memory the system refuses, as a library's buffer that
    // cannot grow is.
    lua_register(TWindowManager::Get()->GetWindowScript()->GetState(), "RefuseMemory",
                 [](lua_State*) -> int { throw std::bad_alloc(); });
    PostQuitMessage(0);
    testing::internal::CaptureStderr();
    const int result = GameMain(platform, "");
    const std::string terminal = testing::internal::GetCapturedStderr();
    DestroyPlatform(platform);
    ClearAssetIndex();
    // The services made before the script ran are shut down and gone, as at
    // a quit: left, they would outlive the platform that holds some of them.
    const bool servicesGone = CurProfile::Get() == nullptr && LevelManager::Get() == nullptr;
    ShutdownAllServices();
    EXPECT_EQ(result, 1);
    EXPECT_NE(terminal.find("The game cannot start: out of memory"), std::string::npos) << terminal;
    EXPECT_TRUE(servicesGone);
}

namespace
{

// A service whose shutdown the system refuses memory the first time, as the
// store's last commit may be refused at a quit.
class RefusedShutdown : public Service
{
public:
    void Shutdown() override
    {
        if (mRefused)
            return;
        mRefused = true;
        throw std::bad_alloc();
    }

private:
    bool mRefused = false;
};

} // namespace

// A quit whose last save is refused memory has not kept the progress: the
// game says so, naming the memory, and ends with a failure.
TEST_F(GameMainEndTest, AQuitWhoseLastSaveIsRefusedMemorySaysTheProgressWasNotKept)
{
    TPlatform* platform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
    new RefusedShutdown; // in the list of services, which deletes it
    PostQuitMessage(0);
    testing::internal::CaptureStderr();
    const int result = GameMain(platform, "");
    const std::string terminal = testing::internal::GetCapturedStderr();
    // What the refusal left of the services goes now.
    ShutdownAllServices();
    DestroyPlatform(platform);
    EXPECT_EQ(result, 1);
    EXPECT_NE(terminal.find("The progress could not be kept: out of memory"), std::string::npos) << terminal;
}

// A limit reached before the first player is made (the first start's name
// question) has no progress to keep, and the end promises none; with a
// player it keeps the progress (see the scene's limit ends).
TEST_F(GameMainEndTest, ALimitReachedBeforeThereIsAPlayerEndsWithoutPromisingProgress)
{
    TPlatform* platform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
    CreateGameServices();
    testing::internal::CaptureStderr();
    EXPECT_EQ(EndAtLimit("the program's own CPU-time limit is reached"), 1);
    const std::string terminal = testing::internal::GetCapturedStderr();
    DestroyPlatform(platform);
    EXPECT_NE(terminal.find("The game cannot go on: the program's own CPU-time limit is reached. It ends; no "
                            "player has progress to keep yet.\n"),
              std::string::npos)
        << terminal;
    EXPECT_EQ(terminal.find("keeps the progress"), std::string::npos) << terminal;
}

TEST(GameSettings, WrittenInOrderWithoutTheCipherKey)
{
    TPlatform::ClearSettings();
    ConfigureEngineSettings();
    EXPECT_STREQ(TPlatform::GetSetting("gamename").CStr(), "tavelin-hallix");
    EXPECT_STREQ(TPlatform::GetSetting("hittestchildren").CStr(), "1");
    EXPECT_STREQ(TPlatform::GetSetting("qmgamemodename1").CStr(), "tavelin-hallix_story");
    EXPECT_STREQ(TPlatform::GetSetting("qmgamemedalname1").CStr(), "tavelin-hallix_chapter01");
    EXPECT_STREQ(TPlatform::GetSetting("qmgamemedalname15").CStr(), "tavelin-hallix_tavelinhallix");
    EXPECT_STREQ(TPlatform::GetSetting("qmgamemedalname16").CStr(), "");
    EXPECT_STREQ(TPlatform::GetSetting("encryptionkey").CStr(), "");
    TPlatform::ClearSettings();
}

TEST(GameSettings, SettingBoolIsTheNumberNotZero)
{
    struct Case
    {
        const char* value;
        bool result;
    } cases[] = {{"", false}, {"0", false}, {"abc", false}, {"1", true}, {"2", true}, {"-1", true}};
    for (const Case& c : cases)
    {
        TPlatform::SetSetting("cheatmode", c.value);
        EXPECT_EQ(GetSettingBool("cheatmode"), c.result) << c.value;
    }
    TPlatform::ClearSettings();
    EXPECT_FALSE(GetSettingBool("cheatmode"));
}

} // namespace
