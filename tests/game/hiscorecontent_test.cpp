// The sample game's high-score screen and submission dialog, run from their
// layout scripts in the event loop: the score the chapter tally recorded goes
// to the loopback server and comes back as the player's row.
#include <filesystem>
#include <string>

#include "app/tplatformevent.h"
#include "data/prefsdb.h"
#include "game/framework/gamemain.h"
#include "game/framework/hiscore.h"
#include "game/framework/serversubmit.h"
#include "tests/game/scorewindowfixture.h"

namespace
{

class HiscoreContentTest : public ScoreWindowTest
{
protected:
    void PrepareAssets() override
    {
        std::filesystem::path assets =
            std::filesystem::path(QM_TEST_DATA).parent_path().parent_path() / "assets";
        std::filesystem::create_directories(mRoot / "assets");
        for (const char* part : {"scripts", "ui", "fonts", "audio", "strings.xml"})
            std::filesystem::copy(assets / part, mRoot / "assets" / part,
                                  std::filesystem::copy_options::recursive);
        Put("assets/Scripts/MainLoop.lua", "return function()\n"
                                           "  gClosedWith = DoModal( 'scripts/hiscore.lua' )\n"
                                           "end\n");
    }

    // Runs the event loop as the game does until the condition holds.
    template <class Done> bool Pump(Done done, int limitMs = 15000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            TPlatformEvent event{};
            mPlatform->GetEvent(&event);
            if (event.type == kEventQuit)
                break;
            HandleGameEvent(event);
            if (event.type == kEventIdle)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    TWindow* Top(const char* name)
    {
        TModalWindow* top = mManager->GetTopModal();
        return top ? top->FindChild(name, -1) : nullptr;
    }
    bool TopShown(const char* name)
    {
        TWindow* w = Top(name);
        return w && w->IsShown();
    }
    // A click in the middle of the window, as the mouse gives it.
    void Click(const char* name)
    {
        TWindow* w = Top(name);
        ASSERT_NE(w, nullptr) << name;
        ASSERT_TRUE(w->IsShown()) << name;
        TRect r = w->GetGlobalRect();
        int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        for (int type : {kEventMouseMove, kEventLeftDown, kEventLeftUp})
        {
            TPlatformEvent e{type, 0, x, y, 0};
            HandleGameEvent(e);
        }
    }
    void Type(const char* field, const std::string& keys)
    {
        Click(field);
        for (char c : keys)
        {
            TPlatformEvent e{kEventChar, static_cast<unsigned char>(c), 0, 0, 0};
            HandleGameEvent(e);
        }
    }
    Hiscore* Screen() { return static_cast<Hiscore*>(mLayer ? mLayer->FindChild("hiscore", -1) : nullptr); }
};

TEST_F(HiscoreContentTest, TallyScoreGoesToTheServerAndBack)
{
    mClient->AddLocalScore(4200, true, nullptr);
    mServer->scoresReply =
        "<?xml version=\"1.0\"?><hiscore><scores>"
        "<score name=\"zed\" score=\"9000\" rank=\"1\" anonymous=\"true\"/>"
        "<score name=\"Tavi\" score=\"4200\" rank=\"2\" anonymous=\"true\" account=\"true\"/>"
        "</scores></hiscore>";
    mPlatform->SetDisplayMode(800, 600, false);
    ASSERT_TRUE(mManager->GetWindowScript()->RunMainLoop("Scripts/MainLoop.lua"));
    ASSERT_TRUE(Pump([this] { return Top("hiscore") != nullptr; }));
    mLayer = mManager->GetTopModal();
    Hiscore* screen = Screen();
    EXPECT_EQ(Text("name1"), "ann");
    EXPECT_EQ(Text("title"), "High scores");
    EXPECT_STREQ(GetWindowText(Top("view")->FindChild("label", -1)).CStr(), "World scores");
    EXPECT_EQ(Text("score1"), "4200");
    EXPECT_TRUE(Shown("eligible"));
    EXPECT_TRUE(TopShown("submit"));
    EXPECT_FALSE(TopShown("viewlocal"));

    Click("submit");
    ASSERT_TRUE(Pump([this] { return Top("submitwindow") != nullptr; }));
    // No name stored yet: the button waits for one.
    EXPECT_FALSE(TopShown("submittoserver"));
    Type("nameedit", "Tavi");
    EXPECT_TRUE(TopShown("submittoserver"));
    Click("submittoserver");
    EXPECT_TRUE(TopShown("submitconnect"));
    EXPECT_FALSE(TopShown("nameedit"));

    // The dialog closes with "qualified"; the screen asks the server again and
    // congratulates.
    bool reached = Pump([&] { return screen->GetPageState() == Hiscore::kServerTable; });
    ASSERT_TRUE(reached) << screen->GetPageState() << " top " << mManager->GetTopModal()->GetName().CStr()
                         << " " << Lua("return gReturnValue") << Log();
    EXPECT_EQ(mManager->GetTopModal(), mLayer);
    EXPECT_TRUE(Shown("congratulations"));
    EXPECT_EQ(Text("yourrank"), "Your rank: 2");
    EXPECT_EQ(Text("name2"), "Tavi");
    auto requests = mServer->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].document.find("name=\"Tavi\""), std::string::npos) << requests[0].document;
    EXPECT_TRUE(TopShown("viewlocal"));

    Click("back");
    ASSERT_TRUE(Pump([this] { return Lua("return gClosedWith") == "back"; }));
    EXPECT_EQ(mSettings->GetPrefs()->GetValue("_anonusername", "", mSettings->GetCurrentUser()), "Tavi");
}

} // namespace
