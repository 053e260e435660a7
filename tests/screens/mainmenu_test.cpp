#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "game/framework/hudbutton.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "tests/screens/menufixture.h"
#include "ui/ttext.h"

namespace
{

// Centres of the six buttons, where the view places them.
const int kButtonX[MainMenuView::kButtonCount] = {180, 190, 200, 210, 220, 230};
const int kButtonY[MainMenuView::kButtonCount] = {349, 375, 401, 427, 451, 476};

std::string TextOf(TWindow* window)
{
    return window && window->IsKindOf(TText::ClassId) ? static_cast<TText*>(window)->GetText().CStr() : "";
}

int Highlighted(MainMenuView* view)
{
    int lit = 0;
    for (int i = 0; i < MainMenuView::kButtonCount; ++i)
        lit += view->GetButton(i)->GetState() == HudButton::kHover;
    return lit;
}

// With a player the menu greets her by name; with none it hides the greeting
// and the change-player window and dims the change-profile button, which
// then neither lights nor presses.
TEST_F(MenuTest, WelcomeAndProfileButtonFollowWhetherAPlayerExists)
{
    struct Case
    {
        bool player;
        const char* welcome;
        const char* label;
    } cases[] = {{true, "Detective Ann", "Welcome back,"}, {false, nullptr, "Welcome, detective"}};
    for (const Case& c : cases)
    {
        if (!c.player)
            mSettings->DeleteUser(0);
        if (c.player)
            OpenMenu();
        else
        {
            mLevels->Launch("scripts/mainmenu.lua");
            EndTransition();
            // The menu opens the player choice over itself; closed unanswered
            // (as a change of screen closes it) it leaves the menu as it was.
            ASSERT_TRUE(TopWindow("chooseplayer")) << Log();
            mManager->DoPopModal(mManager->GetTopModal()->GetIdText());
            Tick();
            Tick();
        }
        ASSERT_TRUE(Menu());
        EXPECT_EQ(TopWindow("welcome") != nullptr, c.player);
        EXPECT_EQ(TopWindow("changeplayer") != nullptr, c.player);
        if (c.welcome)
        {
            EXPECT_EQ(TextOf(TopWindow("welcome")), c.welcome);
        }
        EXPECT_EQ(TextOf(TopWindow("welcome_label")), c.label);

        HudButton* profile = View()->GetButton(MainMenuView::kProfileButton);
        EXPECT_EQ(profile->GetState(), c.player ? HudButton::kNormal : HudButton::kDisabled);
        EXPECT_FLOAT_EQ(profile->GetSpec().mAlpha, c.player ? 1.0f : 0.5f);
        if (!c.player)
        {
            Sounds();
            ClickAt(kButtonX[1], kButtonY[1]);
            EXPECT_EQ(profile->GetState(), HudButton::kDisabled);
            EXPECT_TRUE(Sounds().empty());
        }
    }
}

// "MainMenuInitButtonStates" and "SetWelcomeName" redo the set-up for the
// player chosen since the menu opened.
TEST_F(MenuTest, TheScriptGlobalsFollowAChangeOfPlayer)
{
    OpenMenu();
    mSettings->DeleteUser(0);
    RunLua("SetWelcomeName(); MainMenuInitButtonStates()");
    EXPECT_FALSE(TopWindow("welcome"));
    EXPECT_EQ(TextOf(TopWindow("welcome_label")), "Welcome, detective");
    EXPECT_EQ(View()->GetButton(MainMenuView::kProfileButton)->GetState(), HudButton::kDisabled);
    mSettings->CreateNewUser("Bo");
    RunLua("SetWelcomeName(); MainMenuInitButtonStates()");
    EXPECT_EQ(TextOf(Menu()->FindChild("welcome", -1)), "Detective Bo");
    EXPECT_EQ(View()->GetButton(MainMenuView::kProfileButton)->GetState(), HudButton::kNormal);
}

// Play resumes the saved level, else starts the story at its opening
// cutscene from chapter 0. With the player "Ann" there but none chosen
// ("curuser" -1), it plays nothing and changes nothing of the
// installation's values: the player choice opens (closed unanswered here,
// as a change of screen closes it). The first and last rows are the menu's
// saved-position cases before and after a saved game.
TEST_F(MenuTest, PlayResumesTheSavedLevelOrStartsTheStory)
{
    struct Case
    {
        int user;
        const char* saved;
        const char* launched; // null: nothing, the player choice opens
    } cases[] = {{0, "", "cut_intro01"},
                 {0, "hog_ginjointalley01", "hog_ginjointalley01"},
                 {-1, "tpg_letter01", nullptr},
                 {-1, "", nullptr},
                 {0, "", "cut_intro01"}};
    OpenMenu();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.user) + " " + c.saved);
        mSettings->SetCurrentUser(c.user);
        PrefsSetText("curgame", c.saved, c.user, true);
        PrefsSetInt("curchapter", 3, c.user, true);
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        ASSERT_TRUE(Menu());
        ClickAt(kButtonX[0], kButtonY[0]);
        EndTransition();
        if (!c.launched)
        {
            EXPECT_EQ(Current(), "scripts/mainmenu.lua");
            EXPECT_EQ(PrefsGetInt("curchapter", -99, c.user), 3);
            ASSERT_TRUE(TopWindow("chooseplayer")) << Log();
            mManager->DoPopModal(mManager->GetTopModal()->GetIdText());
            Tick();
            Tick();
            EXPECT_EQ(Current(), "scripts/mainmenu.lua");
            continue;
        }
        EXPECT_EQ(Current(), c.launched);
        const bool resumed = c.saved[0] != 0;
        EXPECT_EQ(PrefsGetInt("curchapter", -99, c.user), resumed ? 3 : 0);
    }
}

// With "Ann" there and none chosen, the menu's native ways into play (Play,
// the level select) play nothing and say why in the log, whatever calls
// them; the developer's corner opens the player choice instead of the level
// select. With Ann chosen the corner opens the level select.
TEST_F(MenuTest, WithoutAPlayerChosenTheWaysIntoPlayPlayNothing)
{
    TPlatform::SetSetting("cheatmode", "1");
    OpenMenu();
    mSettings->SetCurrentUser(-1);
    for (const char* call : {"MainMenuOnBtnPlaygameClick()", "MainMenuOnBtnPlayDemoClick()"})
    {
        SCOPED_TRACE(call);
        MarkLog();
        RunLua(call);
        EndTransition();
        EXPECT_EQ(Current(), "scripts/mainmenu.lua");
        EXPECT_NE(Log().find("waits for a player to be chosen", mLogMark), std::string::npos) << Log();
    }
    EXPECT_EQ(PrefsGetInt("curchapter", -99, -1), -99);
    ClickAt(790, 590);
    EndTransition();
    EXPECT_EQ(Current(), "scripts/mainmenu.lua");
    ASSERT_TRUE(TopWindow("chooseplayer")) << Log();
    mManager->DoPopModal(mManager->GetTopModal()->GetIdText());
    Tick();
    Tick();
    mSettings->SetCurrentUser(0);
    ClickAt(790, 590);
    EndTransition();
    EXPECT_EQ(Current(), "scripts/demomenu.lua");
}

// A saved level that the game's flow no longer names (the content changed
// since the save) is logged, and Play starts the story as for a new player;
// a level of the flow still resumes.
TEST_F(MenuTest, ASavedLevelTheFlowDoesNotNameStartsTheStoryAnew)
{
    struct Case
    {
        const char* saved;
        const char* launched;
    } cases[] = {{"hog_gone01", "cut_intro01"},
                 {"xyz_gone01", "cut_intro01"},
                 {"scripts/gone.lua", "cut_intro01"},
                 {"rss_station01", "rss_station01"},
                 {"scripts/newspaper01.lua", "scripts/newspaper01.lua"}};
    OpenMenu();
    mSettings->SetCurrentUser(0);
    for (const Case& c : cases)
    {
        PrefsSetText("curgame", c.saved, 0, true);
        PrefsSetInt("curchapter", 3, 0, true);
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        ASSERT_TRUE(Menu());
        MarkLog();
        ClickAt(kButtonX[0], kButtonY[0]);
        EndTransition();
        EXPECT_EQ(Current(), c.launched) << c.saved;
        const bool resumed = std::string(c.saved) == c.launched;
        EXPECT_EQ(PrefsGetInt("curchapter", -99, 0), resumed ? 3 : 0) << c.saved;
        const std::string line = std::string("saved level '") + c.saved + "'";
        EXPECT_EQ(Log().find(line) != std::string::npos, !resumed) << c.saved << "\n" << Log();
    }
}

// The developer's corner lies strictly beyond (760, 560), and only with
// "cheatmode" on.
TEST_F(MenuTest, TheCheatCornerOpensTheLevelSelect)
{
    struct Case
    {
        const char* cheat;
        int x;
        int y;
        const char* level;
    } cases[] = {{"1", 761, 561, "scripts/demomenu.lua"},
                 {"1", 760, 561, "scripts/mainmenu.lua"},
                 {"1", 761, 560, "scripts/mainmenu.lua"},
                 {"0", 761, 561, "scripts/mainmenu.lua"},
                 {"1", 799, 599, "scripts/demomenu.lua"}};
    OpenMenu();
    for (const Case& c : cases)
    {
        TPlatform::SetSetting("cheatmode", c.cheat);
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        ClickAt(c.x, c.y);
        EndTransition();
        EXPECT_EQ(Current(), c.level) << c.cheat << " " << c.x << "," << c.y;
    }
}

// The mouse lights one button at a time, the first under it, with the hover
// sound once per newly lit button.
TEST_F(MenuTest, OneButtonIsHighlightedAtATime)
{
    OpenMenu();
    MainMenuView* view = View();
    struct Step
    {
        int x;
        int y;
        int lit;
        bool sound;
    } steps[] = {
        {kButtonX[0], kButtonY[0], 0, true},      {kButtonX[0] + 20, kButtonY[0] - 6, 0, false},
        {kButtonX[2], kButtonY[2], 2, true},      {kButtonX[3], kButtonY[3], 3, true},
        {kButtonX[3] + 40, kButtonY[3] - 10, 3, false}, {700, 100, -1, false},
        {kButtonX[5], kButtonY[5], 5, true},
    };
    Sounds();
    for (const Step& s : steps)
    {
        Send(kEventMouseMove, 0, s.x, s.y);
        const std::vector<std::string> played = Sounds();
        const auto hovers = std::count_if(played.begin(), played.end(), [](const std::string& name)
                                          { return name.find("mouseover") != std::string::npos; });
        EXPECT_EQ(hovers, s.sound ? 1 : 0) << s.x << "," << s.y;
        EXPECT_EQ(Highlighted(view), s.lit < 0 ? 0 : 1) << s.x << "," << s.y;
        if (s.lit >= 0)
        {
            EXPECT_EQ(view->GetButton(s.lit)->GetState(), HudButton::kHover) << s.lit;
        }
    }
}

// A press plays its row's sound; a release off the pressed button runs
// nothing, and one on it runs the row's text (Help opens its dialog).
TEST_F(MenuTest, AClickIsPressAndReleaseOnTheSameButton)
{
    OpenMenu();
    Sounds();
    Send(kEventMouseMove, 0, kButtonX[0], kButtonY[0]);
    Send(kEventLeftDown, 0, kButtonX[0], kButtonY[0]);
    std::vector<std::string> played = Sounds();
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](const std::string& name)
                            { return name.find("audio/sound/playbutton") == 0; }));
    EXPECT_EQ(View()->GetButton(0)->GetState(), HudButton::kPressed);
    Send(kEventMouseMove, 0, 700, 100);
    Send(kEventLeftUp, 0, 700, 100);
    Tick();
    EXPECT_FALSE(mTransitions->IsBusy());
    EXPECT_EQ(Current(), "scripts/mainmenu.lua");
    EXPECT_EQ(View()->GetButton(0)->GetState(), HudButton::kNormal);

    ClickAt(kButtonX[4], kButtonY[4]);
    Tick();
    EXPECT_TRUE(TopWindow("help")) << Log();
    ClickAt(kButtonX[5], kButtonY[5]);
    Tick();
    EXPECT_FALSE(TopWindow("quitverify")) << "the help dialog is modal";
}

// "moregames" shows only while the cross-promotion list exists.
TEST_F(MenuTest, MoreGamesNeedsTheCrossPromotionList)
{
    OpenMenu();
    EXPECT_FALSE(TopWindow("moregames"));
    Put("assets/xsell/xsell.xml", "<xsell/>");
    ClearAssetIndex();
    BuildAssetIndex();
    mLevels->Launch("scripts/mainmenu.lua");
    EndTransition();
    EXPECT_TRUE(TopWindow("moregames"));
}

// The menu times its session and plays its music over whatever played.
TEST_F(MenuTest, TheSessionTimerRunsWhileTheMenuExists)
{
    OpenMenu();
    EXPECT_EQ(State("MainMenuScreenTime_started"), "1");
    EXPECT_STREQ(mSettings->GetMusicName().CStr(), "audio/music/mainmenu_bgm.ogg");
    mLevels->Launch("hog_ginjointalley01");
    EndTransition();
    EXPECT_EQ(State("MainMenuScreenTime_started"), "0");
    mLevels->Launch("scripts/mainmenu.lua");
    EndTransition();
    EXPECT_EQ(State("MainMenuScreenTime_started"), "1");
}

// The menu's globals do nothing once its windows are gone, and a menu that
// replaced another keeps them for itself while the old one is deleted.
TEST_F(MenuTest, GlobalsOfAMenuThatIsGoneDoNothing)
{
    OpenMenu();
    mLevels->Launch("scripts/mainmenu.lua");
    EndTransition();
    mSettings->SetCurrentUser(0);
    PrefsSetText("curgame", "hog_ginjointalley01", 0, true);
    RunLua("MainMenuOnBtnPlaygameClick()");
    EndTransition();
    ASSERT_EQ(Current(), "hog_ginjointalley01");
    ASSERT_FALSE(Menu());
    for (const char* call : {"MainMenuOnBtnPlaygameClick()", "MainMenuOnBtnPlayDemoClick()",
                             "MainMenuOnBtnOptionsClick()", "MainMenuOnBtnAchiementMenuClick()",
                             "MainMenuOnBtnQuitClick()", "MainMenuOnBtnMoreClick()", "SetWelcomeName()",
                             "MainMenuInitButtonStates()"})
    {
        RunLua(call);
        EndTransition();
        EXPECT_EQ(Current(), "hog_ginjointalley01") << call;
    }
    EXPECT_EQ(Log().find("Lua"), std::string::npos) << Log();
}

// The backdrop movie plays its thirteen segments in order and starts again;
// each is loaded into the idle slot halfway through the one before it.
TEST_F(MenuTest, TheMovieLoopsThroughItsSegments)
{
    OpenMenu();
    MainMenuView* view = View();
    ASSERT_EQ(view->GetPlayingSegment(), 0);
    ASSERT_TRUE(view->GetSlot(0) && view->GetSlot(1));
    EXPECT_EQ(view->GetSlot(0), TAnimatedTexture::Get("ui/mainmenu/mmmovie01").get());
    EXPECT_EQ(view->GetSlot(1), TAnimatedTexture::Get("ui/mainmenu/mmmovie02").get());
    std::vector<int> order = {0};
    for (int i = 0; i < 3000 && order.size() < 15; ++i)
    {
        Tick();
        const int segment = view->GetPlayingSegment();
        if (segment != order.back())
        {
            order.push_back(segment);
            // The playing segment's texture is the current slot's, the other
            // slot waits to be refilled.
            EXPECT_EQ(view->GetMovie()->GetTexture().get(), view->GetSlot(view->GetCurrentSlot()));
        }
        const int frames = view->GetMovie()->GetFrameCount();
        if (frames > 0 && view->GetMovie()->GetCurrentFrame() > frames / 2)
        {
            const int number = (segment + 1) % MainMenuView::kSegmentCount + 1;
            const std::string next =
                "ui/mainmenu/mmmovie" + std::string(number < 10 ? "0" : "") + std::to_string(number);
            EXPECT_EQ(view->GetSlot(1 - view->GetCurrentSlot()), TAnimatedTexture::Get(next.c_str()).get())
                << next;
        }
    }
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1};
    EXPECT_EQ(order, expected);
}

// After a full round the movie plays the same texture objects again, so no
// segment is loaded or decoded twice; the test holds them only weakly, so a
// dropped texture shows as expired. Every segment after the first seen, kept
// ones included, shows its frames once each and in order from the first.
TEST_F(MenuTest, TheMovieKeepsItsSegmentsForLaterRounds)
{
    const int kCount = MainMenuView::kSegmentCount;
    OpenMenu();
    MainMenuView* view = View();
    TAnimatedSprite* movie = view->GetMovie();
    std::vector<int> allFrames;
    for (int i = 0; i < movie->GetFrameCount(); ++i)
        allFrames.push_back(i);
    ASSERT_EQ(allFrames.size(), 4u);

    std::weak_ptr<TAnimatedTexture> firstRound[kCount];
    int segment = view->GetPlayingSegment();
    firstRound[segment] = movie->GetAnimation();
    std::vector<int> shown; // the frames of the playing segment so far
    int changes = 0;
    for (int i = 0; i < 6000 && changes <= 2 * kCount; ++i)
    {
        Tick();
        if (view->GetPlayingSegment() == segment)
        {
            if (!shown.empty() && movie->GetCurrentFrame() != shown.back())
                shown.push_back(movie->GetCurrentFrame());
            continue;
        }
        if (changes > 0)
        {
            EXPECT_EQ(shown, allFrames) << "segment " << segment;
        }
        segment = view->GetPlayingSegment();
        ++changes;
        const std::shared_ptr<TAnimatedTexture> texture = movie->GetAnimation();
        ASSERT_TRUE(texture) << "segment " << segment;
        if (changes < kCount)
            firstRound[segment] = texture;
        else
        {
            EXPECT_FALSE(firstRound[segment].expired()) << "segment " << segment;
            EXPECT_EQ(texture.get(), firstRound[segment].lock().get()) << "segment " << segment;
        }
        shown = {movie->GetCurrentFrame()};
    }
    EXPECT_GT(changes, 2 * kCount);
}

// A segment that cannot be loaded is asked for once while the menu is open,
// and the movie steps over it. Here none can, and each would otherwise be
// read and decoded again at every frame: mended later, none is read again.
TEST_F(MenuTest, ASegmentThatCannotBeLoadedIsAskedForOnce)
{
    // The menu's pictures as shipped, the movie's damaged.
    const std::filesystem::path ui = mRoot / "assets" / "ui";
    const std::filesystem::path shipped = std::filesystem::path(QM_SOURCE_DIR) / "assets" / "ui";
    std::vector<std::filesystem::path> damaged;
    std::filesystem::remove(ui);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(shipped))
    {
        const std::filesystem::path to = ui / std::filesystem::relative(entry.path(), shipped);
        if (entry.is_directory())
            std::filesystem::create_directories(to);
        else if (entry.path().filename().string().rfind("mmmovie", 0) != 0 || entry.path().extension() != ".png")
            std::filesystem::create_symlink(entry.path(), to);
        else
        {
            Put(std::filesystem::relative(to, mRoot).string(), "not a picture");
            damaged.push_back(entry.path());
        }
    }
    ASSERT_EQ(damaged.size(), size_t(MainMenuView::kSegmentCount));
    ClearAssetIndex();
    BuildAssetIndex();
    MarkLog();
    OpenMenu();
    MainMenuView* view = View();
    for (int i = 0; i < 300; ++i)
        Tick();
    const std::string log = Log();
    for (const std::filesystem::path& picture : damaged)
        EXPECT_NE(log.find(picture.filename().string()), std::string::npos) << picture << "\n" << log;

    for (const std::filesystem::path& picture : damaged)
    {
        std::filesystem::remove(ui / "mainmenu" / picture.filename());
        std::filesystem::create_symlink(picture, ui / "mainmenu" / picture.filename());
    }
    for (int i = 0; i < 300; ++i)
        Tick();
    EXPECT_EQ(view->GetSlot(0), nullptr);
    EXPECT_EQ(view->GetSlot(1), nullptr);
    EXPECT_EQ(view->GetMovie()->GetTexture(), nullptr);
    // The menu itself still answers.
    EXPECT_EQ(view->GetButton(0)->GetState(), HudButton::kNormal);
}

} // namespace
