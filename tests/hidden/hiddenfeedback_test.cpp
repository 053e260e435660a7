// The scene tutorials: the first scene's chain reminder, the patrol lessons
// and the storeroom's own popup.
#include "game/hidden/hiddenfeedback.h"

#include <string>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/popup.h"
#include "render/tanimatedsprite.h"
#include "tests/game/tutorialfixture.h"

namespace
{

class HiddenFeedbackTest : public TutorialTest
{
protected:
    std::shared_ptr<HiddenFeedback> Make(const char* level)
    {
        mLevels->Launch(level);
        std::shared_ptr<HiddenFeedback> overlay = HiddenFeedback::Create(2001);
        overlay->Start(0, false);
        return overlay;
    }
    // `ms` of frames of 100 ms, each ticking the overlay.
    void Run(HiddenFeedback& overlay, int ms)
    {
        for (int t = 0; t < ms; t += 100)
        {
            Frame(100);
            overlay.Update();
        }
    }
    static void Set(const char* key, const char* value) { TGameState::Get()->SetState(key, value); }
    static std::string History(const Feedback& overlay)
    {
        std::string labels;
        for (int i = 0; i < overlay.GetHistoryCount(); ++i)
            labels += std::string(overlay.GetHistory(i).CStr()) + " ";
        return labels;
    }
    static bool PopupOfSize(const Feedback& overlay, int width, int height)
    {
        return overlay.IsPopupShown() && overlay.GetPopup()->GetWidth() == width &&
               overlay.GetPopup()->GetHeight() == height;
    }
};

// Past the welcome, every chain that falls short brings the chain lesson
// back, each time after 1500 ms without a popup.
TEST_F(HiddenFeedbackTest, EveryShortChainInTheFirstSceneBringsTheChainPopupBack)
{
    std::shared_ptr<HiddenFeedback> overlay = Make("hog_ginjointalley01");
    for (int i : {5, 6, 7})
        overlay->SetSentinel(i, 1);
    Set("combo_remind", "1");
    for (int round = 0; round < 2; ++round)
    {
        Run(*overlay, 1400);
        EXPECT_FALSE(overlay->IsPopupShown()) << round;
        Run(*overlay, 200);
        EXPECT_TRUE(PopupOfSize(*overlay, 450, 190)) << round;
        EXPECT_EQ(TGameState::Get()->GetState("combo_remind"), TString("0"));
        // While the popup is up the lesson and its timer wait.
        Set("combo_remind", "1");
        Run(*overlay, 3000);
        EXPECT_EQ(TGameState::Get()->GetState("combo_remind"), TString("1"));
        EXPECT_EQ(overlay->GetTimer(1), 0);
        // The next short chain comes right after the popup closes.
        overlay->DismissPopup();
    }
}

TEST_F(HiddenFeedbackTest, TheFirstSceneOpensWithItsWelcomeAndOtherScenesDoNot)
{
    std::shared_ptr<HiddenFeedback> first = Make("hog_ginjointalley01");
    Run(*first, 100);
    EXPECT_TRUE(PopupOfSize(*first, 400, 100));
    EXPECT_EQ(first->GetSentinel(5), 1);
    EXPECT_TRUE(first->GetPointer(0)->IsVisible());

    std::shared_ptr<HiddenFeedback> other = Make("hog_other01");
    Run(*other, 5000);
    EXPECT_FALSE(other->IsPopupShown());
    EXPECT_EQ(other->GetHistoryCount(), 0);
}

// A lit patrol gets its reminders at 10 and 18 seconds; at 21 the storeroom
// points at its switch with a popup, every other scene says so in a message.
TEST_F(HiddenFeedbackTest, TheStoreroomPopupShowsOnlyInTheStoreroom)
{
    for (const char* level : {"hog_ginjointstoreroom01", "hog_other01"})
    {
        const bool storeroom = std::string(level) == "hog_ginjointstoreroom01";
        std::shared_ptr<HiddenFeedback> overlay = Make(level);
        Set("light_on", "1");
        Set("patrol_started", "1");
        Run(*overlay, 100);
        EXPECT_EQ(History(*overlay), "sneaking_00 ") << level;
        Run(*overlay, 20000);
        EXPECT_EQ(History(*overlay), "sneaking_00 sneaking_04 sneaking_05 ") << level;
        EXPECT_FALSE(overlay->IsPopupShown());
        Run(*overlay, 1000);
        EXPECT_EQ(PopupOfSize(*overlay, 400, 100), storeroom) << level;
        EXPECT_EQ(overlay->GetPointer(0)->IsVisible(), storeroom) << level;
        EXPECT_EQ(History(*overlay), storeroom ? "sneaking_00 sneaking_04 sneaking_05 "
                                               : "sneaking_00 sneaking_04 sneaking_05 sneaking_06 ")
            << level;
        Set("patrol_started", "0");
        Run(*overlay, 100);
    }
}

TEST_F(HiddenFeedbackTest, ThePatrolLessonsFollowTheLight)
{
    std::shared_ptr<HiddenFeedback> overlay = Make("hog_other01");
    // A patrol that comes while the room is dark teaches nothing.
    Set("light_on", "0");
    Set("patrol_started", "1");
    Run(*overlay, 500);
    EXPECT_EQ(overlay->GetHistoryCount(), 0);
    Set("patrol_started", "0");
    Run(*overlay, 100);

    // Lit: the warning; switched off: the praise; patrol gone in the dark: relief.
    Set("light_on", "1");
    Set("patrol_started", "1");
    Run(*overlay, 100);
    Set("light_on", "0");
    Run(*overlay, 100);
    Set("patrol_started", "0");
    Run(*overlay, 100);
    EXPECT_EQ(History(*overlay), "sneaking_00 sneaking_01 sneaking_02 ");
    EXPECT_EQ(overlay->GetSentinel(0), 0);
}

} // namespace
