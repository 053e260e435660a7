// The achievements menu's three commands and its tick.
#include "game/screens/achievementmenu.h"

#include <gtest/gtest.h>

#include "tests/screens/screensfixture.h"

namespace
{

class AchievementMenuTest : public ScreensTest
{
protected:
    // Opens a new layer at each call and points mLayer at it, so after two calls mLayer belongs to
    // the newer menu.
    AchievementMenu* Make()
    {
        mLayer = Open("MakeDialog{ AchievementMenu{ name = 'achievementmenu', w = 800, h = 600 } }");
        TWindow* w = mLayer->FindChild("achievementmenu", -1);
        EXPECT_TRUE(w && w->IsKindOf(AchievementMenu::ClassId)) << Log();
        return static_cast<AchievementMenu*>(w);
    }
    TModalWindow* mLayer = nullptr;
};

} // namespace

TEST_F(AchievementMenuTest, EachGlobalLaunchesExactlyItsScreen)
{
    const struct
    {
        const char* global;
        const char* script;
    } cases[] = {
        {"AchievementMenuOnBtnHiscoreClick", "scripts/hiscore.lua"},
        {"AchievementMenuOnBtnMedalClick", "scripts/medals.lua"},
        {"AchievementMenuOnBtnQuitClick", "scripts/mainmenu.lua"},
    };
    Make();
    for (const auto& c : cases)
    {
        mChanger.mScripts.clear();
        Run(std::string(c.global) + "()");
        // Comparing the whole list also catches a second launch, not just a wrong one.
        EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{c.script}) << c.global;
    }
}

TEST_F(AchievementMenuTest, TheGlobalsFollowTheNewestMenuAndLaunchNothingAfterIt)
{
    AchievementMenu* first = Make();
    Make();
    // The older menu goes last-made first-kept: its destruction must not take away the globals
    // that the newer menu has claimed.
    Destroy(first);
    Run("AchievementMenuOnBtnMedalClick()");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/medals.lua"});
    mChanger.mScripts.clear();
    // Closing the newer menu's layer leaves no menu, so the global must still be callable but do
    // nothing.
    Close(mLayer);
    Run("AchievementMenuOnBtnQuitClick()");
    EXPECT_TRUE(mChanger.mScripts.empty());
}

TEST_F(AchievementMenuTest, ItStartsNoTaskAndATickOnlyAsksForAFrame)
{
    AchievementMenu* menu = Make();
    mLayer->GetClock().Start();
    // Draws until nothing is pending, so that any dirty state seen later comes from the steps
    // below.
    while (mManager->IsDirty())
        mManager->Draw();
    // No task of its own runs: the layer's tasks leave the screen as it is.
    for (int i = 0; i < 5; ++i)
    {
        Frame(16);
        mLayer->UpdateTasks(0);
    }
    EXPECT_FALSE(mManager->IsDirty());
    // Called directly, the tick reports true and marks the screen dirty, which the frames above
    // did not.
    EXPECT_TRUE(menu->Update());
    EXPECT_TRUE(mManager->IsDirty());
}
