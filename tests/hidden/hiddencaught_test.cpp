// The caught screen: its sound, its two commands, and nothing from them once
// the screen has gone.
#include "game/hidden/hiddencaught.h"

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/windowtypes.h"
#include "tests/screens/screensfixture.h"

namespace
{

// Drives the caught screen through the script globals that its buttons call, and looks at the
// scripts the changer was asked for and at the scene's saved progress. Each test starts with the
// scene launched and its progress saved, then opens the screen with Make, which keeps the newest
// layer in mLayer so that it can be closed later.
const char kLevel[] = "hog_ginjointalley01";

class CaughtTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        RegisterHiddenWindowTypes();
        // The caught scene is the current level, with saved progress.
        mLevels->Launch(kLevel);
        TGameState::Get()->SetState("hog_progress_level", kLevel);
        mProfile->SetInt(TString(kLevel) + "_progress", 1, true);
        mChanger.mScripts.clear();
        // Marking the log last keeps anything logged during the set-up out of the sounds a test
        // compares exactly.
        MarkLog();
    }
    HiddenCaught* Make()
    {
        mLayer = Open("MakeDialog{ HiddenCaught{ name = 'caught', w = 800, h = 600 } }");
        TWindow* w = mLayer->FindChild("caught", -1);
        EXPECT_TRUE(w && w->IsKindOf(HiddenCaught::ClassId)) << Log();
        return static_cast<HiddenCaught*>(w);
    }
    TModalWindow* mLayer = nullptr;
};

TEST_F(CaughtTest, OpeningPlaysTheCaughtSound)
{
    Make();
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/caught.ogg"});
}

TEST_F(CaughtTest, QuitGoesToTheMainMenuAndReplayStartsTheSceneAfresh)
{
    const struct
    {
        const char* global;
        const char* script;
        // Quitting keeps the saved progress at 1, while a replay drops it to -1.
        int progress;
    } cases[] = {
        {"HiddenCaughtOnBtnQuitClick", "scripts/mainmenu.lua", 1},
        {"HiddenCaughtOnBtnReplayClick", "scripts/hiddengame.lua", -1},
    };
    for (const auto& c : cases)
    {
        // Launch and progress are set again for each case, so that no case depends on what the one
        // before it left.
        mLevels->Launch(kLevel);
        mProfile->SetInt(TString(kLevel) + "_progress", 1, true);
        mChanger.mScripts.clear();
        Make();
        Run(std::string(c.global) + "()");
        EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{c.script}) << c.global;
        EXPECT_EQ(mProfile->GetInt(TString(kLevel) + "_progress"), c.progress) << c.global;
        Close(mLayer);
    }
}

TEST_F(CaughtTest, TheGlobalsFollowTheNewestScreenAndDoNothingAfterIt)
{
    HiddenCaught* first = Make();
    // The second Make overwrites mLayer, so the first layer is kept here to be closed at the end.
    TModalWindow* firstLayer = mLayer;
    Make();
    // Destroying the older screen must not unhook the globals, which by now belong to the newer
    // one.
    Destroy(first);
    Run("HiddenCaughtOnBtnQuitClick()");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/mainmenu.lua"});
    mChanger.mScripts.clear();
    Close(mLayer);
    Close(firstLayer);
    // The globals can still be called after both screens are gone, but must change neither the
    // script nor the progress.
    Run("HiddenCaughtOnBtnQuitClick()");
    Run("HiddenCaughtOnBtnReplayClick()");
    EXPECT_TRUE(mChanger.mScripts.empty());
    EXPECT_EQ(mProfile->GetInt(TString(kLevel) + "_progress"), 1);
}

TEST_F(CaughtTest, ATickAsksForAFrameAndAdvancesTheFrameTime)
{
    HiddenCaught* caught = Make();
    // Drawing until nothing is dirty ensures that the dirty state seen below comes from Update.
    while (mManager->IsDirty())
        mManager->Draw();
    Frame(0);
    StepManualTime(40);
    EXPECT_TRUE(caught->Update());
    EXPECT_TRUE(mManager->IsDirty());
    EXPECT_EQ(mSettings->GetFrameTime(false), 40u);
}

} // namespace
