// The sample game's high-score screen and submission dialog, run from their
// layout scripts in the event loop: the score the chapter tally recorded goes
// to the loopback server and comes back as the player's row.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/tplatformevent.h"
#include "data/prefsdb.h"
#include "game/framework/gamemain.h"
#include "game/framework/hiscore.h"
#include "game/framework/serversubmit.h"
#include "render/trenderer.h"
#include "tests/game/framefixture.h"
#include "tests/game/scorewindowfixture.h"
#include "tests/support/pngreference.h"
#include "win32/dxcontext.h"
#include "win32/dxdisplayhandler.h"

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

    // The layers drawn as a frame shows them, kept where QM_SCREENSHOT_DIR
    // points under the name given.
    Picture Frame(const char* name)
    {
        Picture screen = DrawLayersFrame(mManager);
        if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
            WritePng(std::string(folder) + "/" + name + ".png", screen);
        return screen;
    }
};

struct Rgb
{
    int r, g, b;
    int Sum() const { return r + g + b; }
};

Rgb At(const Picture& picture, int x, int y)
{
    const uint32_t p = picture.argb[size_t(y) * 800 + size_t(x)];
    return Rgb{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}

bool Brass(Rgb c)
{
    return c.r > 120 && c.r > c.b + 50;
}

// The summed brightness of a rectangle.
long Brightness(const Picture& picture, const TRect& r)
{
    long sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            sum += At(picture, x, y).Sum();
    return sum;
}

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

// The submission dialog hides the high-score screen under an opaque panel
// and darkens the rest of it; its fields sit in boxes, "Remember me" is a box
// that shows its tick, and a failed request's message stays inside the panel.
TEST_F(HiscoreContentTest, TheSubmitDialogCoversTheScreenAndShowsItsFields)
{
    mClient->AddLocalScore(4200, true, nullptr);
    mPlatform->SetDisplayMode(800, 600, false);
    TRenderer::Get()->GetDisplayHandler()->CalibratePixelOffset();
    ASSERT_TRUE(mManager->GetWindowScript()->RunMainLoop("Scripts/MainLoop.lua"));
    ASSERT_TRUE(Pump([this] { return Top("hiscore") != nullptr; }));
    mLayer = mManager->GetTopModal();
    const TRect top(0, 0, 800, 130);
    const long screenAlone = Brightness(Frame("submit-before"), top);

    Click("submit");
    ASSERT_TRUE(Pump([this] { return Top("submitwindow") != nullptr; }));
    const Picture dialog = Frame("submit-dialog");
    EXPECT_LT(Brightness(dialog, top), screenAlone * 6 / 10) << "no veil darkens the screen";

    // The panel: what lies under it does not change a pixel of it.
    TRect panel = Top("submitwindow")->GetGlobalRect();
    TWindow* screen = mLayer->FindChild("hiscore", -1);
    ASSERT_TRUE(screen);
    screen->SetFlags(screen->GetFlags() & ~kWindowShown);
    const Picture alone = Frame("submit-alone");
    screen->SetFlags(screen->GetFlags() | kWindowShown);
    int differ = 0;
    for (int y = panel.top + 14; y < panel.bottom - 14; ++y)
        for (int x = panel.left + 14; x < panel.right - 14; ++x)
            differ += dialog.argb[size_t(y) * 800 + size_t(x)] != alone.argb[size_t(y) * 800 + size_t(x)];
    EXPECT_EQ(differ, 0) << "pixels of the screen show through the panel";

    // Each empty field: a brass rim around a dark inside.
    for (const char* field : {"nameedit", "accountedit", "passedit"})
    {
        const TRect r = Top(field)->GetGlobalRect();
        const int mid = (r.top + r.bottom) / 2;
        EXPECT_TRUE(Brass(At(dialog, (r.left + r.right) / 2, r.top + 1)) ||
                    Brass(At(dialog, (r.left + r.right) / 2, r.top)))
            << field << " has no box";
        EXPECT_TRUE(Brass(At(dialog, r.left - 5, mid)) || Brass(At(dialog, r.left - 6, mid)))
            << field << " has no box";
        EXPECT_LT(At(dialog, (r.left + r.right) / 2, mid).Sum(), 40) << field;
    }

    // The check box: its inside is dark until it is ticked.
    const TRect box = Top("remember")->GetGlobalRect();
    auto ticked = [&box](const Picture& picture)
    {
        int bright = 0;
        for (int y = box.top + 6; y < box.top + 24; ++y)
            for (int x = box.left + 5; x < box.left + 23; ++x)
                bright += At(picture, x, y).Sum() > 300;
        return bright;
    };
    EXPECT_EQ(ticked(dialog), 0);
    Click("remember");
    EXPECT_GT(ticked(Frame("submit-remember")), 10);

    // Without a server the request fails; its message lies within the rim.
    Type("nameedit", "Tavi");
    mServer.reset();
    Click("submittoserver");
    ASSERT_TRUE(Pump([this] { return TopShown("submiterror"); }));
    const Picture error = Frame("submit-error");
    int left = 800, right = 0;
    for (int y = panel.top + 40; y < panel.bottom - 70; ++y)
        for (int x = panel.left; x < panel.right; ++x)
        {
            const Rgb c = At(error, x, y);
            if (c.r > 180 && c.g > 180 && c.b > 160)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_LT(left, right) << "no message drawn";
    EXPECT_GE(left, panel.left + 24);
    EXPECT_LE(right, panel.right - 24);
}

} // namespace
