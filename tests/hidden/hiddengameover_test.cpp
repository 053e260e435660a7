// The scene's result screen: its texts from the game state, the medal of the
// total, and its two commands.
#include "game/hidden/hiddengameover.h"

#include <string>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/curprofile.h"
#include "ui/ttext.h"
#include "tests/screens/screensfixture.h"

namespace
{

// Opens the result screen from a layout script and reads its windows back by name. Tests set the
// game state before they call Open and check the windows straight after it, with no tick between.
class GameOverTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // Has to run before Open, whose script uses the window types HiddenGameOver and
        // HiddenGameOverView.
        RegisterHiddenWindowTypes();
    }
    // The layout a result screen script builds, without the children named
    // in `leaveOut`.
    void Open(const std::string& leaveOut = "")
    {
        // Each label starts empty, so a filled text can only have come from the view. The default
        // of leaveOut equals no name, which keeps every text.
        std::string children;
        for (const char* name : {"basescore", "timeinfo", "timescore", "hintinfo", "hintscore", "combohigh",
                                 "bellinfo", "bellscore", "missinfo", "missscore", "totalscore"})
            if (leaveOut != name)
                children += std::string("Text{ name = '") + name + "', w = 100, h = 20, label = '' },";
        for (const char* medal : {"bronze", "silver", "gold"})
            children += std::string("Window{ name = '") + medal + "', w = 10, h = 10 },";
        // The children end in a comma, which a Lua table constructor allows. The call is qualified
        // because this Open hides the one of the base class.
        mLayer = ScreensTest::Open("MakeDialog{ HiddenGameOver{ name = 'gameover', w = 800, h = 600,"
                                   " HiddenGameOverView{ name = 'view', w = 800, h = 600, " +
                                   children + " } } }");
    }
    std::string Text(const char* name)
    {
        TWindow* w = mLayer->FindChild(name, -1);
        return w && w->IsKindOf(TText::ClassId) ? static_cast<TText*>(w)->GetText().CStr() : "<none>";
    }
    bool Shown(const char* name)
    {
        TWindow* w = mLayer->FindChild(name, -1);
        return w && (w->GetFlags() & kWindowShown);
    }
    std::string ShownMedal()
    {
        // Names are joined, so two medals shown at once would read "bronzesilver". Comparing with
        // one name thus also proves the other two hidden.
        std::string shown;
        for (const char* medal : {"bronze", "silver", "gold"})
            if (Shown(medal))
                shown += medal;
        return shown;
    }
    static void Set(const char* key, const char* value) { TGameState::Get()->SetState(key, value); }

    TModalWindow* mLayer = nullptr;
};

TEST_F(GameOverTest, TheTextsComeFromTheGameState)
{
    // The scores add up: 12000 + 900 - 400 + 200 - 80 = 12620. Minute and second share one text,
    // as do the bells found and their total.
    const char* const keys[][2] = {
        {"HiddenGameBaseScore", "12000"}, {"HiddenGameMinutePassed", "3"}, {"HiddenGameSecondPassed", "7"},
        {"HiddenGameTimeScore", "900"},   {"HiddenGameHintUsed", "2"},     {"HiddenGameHintScore", "-400"},
        {"HiddenGameComboMax", "5"},      {"HiddenGameBellFound", "2"},    {"HiddenGameBellTotal", "5"},
        {"HiddenGameBellScore", "200"},   {"HiddenGameClickMissed", "4"},  {"HiddenGameMissedPenalty", "-80"},
        {"HiddenGameTotalScore", "12620"}};
    for (const auto& key : keys)
        Set(key[0], key[1]);
    Open();
    const char* const expected[][2] = {{"basescore", "12000"}, {"timeinfo", "03 : 07"}, {"timescore", "900"},
                                       {"hintinfo", "2"},      {"hintscore", "-400"},   {"combohigh", "5"},
                                       {"bellinfo", "2/5"},    {"bellscore", "200"},    {"missinfo", "4"},
                                       {"missscore", "-80"},   {"totalscore", "12620"}};
    for (const auto& line : expected)
        EXPECT_EQ(Text(line[0]), line[1]) << line[0];
}

TEST_F(GameOverTest, TimesAreTwoDigitsAndUnsetKeysGiveEmptyTexts)
{
    EXPECT_EQ(HiddenGameOverView::FormatTime("3", "7"), TString("03 : 07"));
    EXPECT_EQ(HiddenGameOverView::FormatTime("12", "45"), TString("12 : 45"));
    EXPECT_EQ(HiddenGameOverView::FormatTime("", ""), TString("0 : 0"));
    // No key is set here, and one text window is missing from the layout: the view has to fill the
    // others all the same.
    Open("hintscore");
    EXPECT_EQ(Text("basescore"), "");
    EXPECT_EQ(Text("bellinfo"), "/");
    EXPECT_EQ(Text("timeinfo"), "0 : 0");
    EXPECT_EQ(Text("hintscore"), "<none>");
    // An unset total is bronze.
    EXPECT_EQ(ShownMedal(), "bronze");
}

TEST_F(GameOverTest, TheMedalFollowsTheTotal)
{
    // Both limits belong to the better medal: 40000 is already gold and 25000 already silver, one
    // point less is not.
    const struct
    {
        const char* total;
        const char* medal;
    } cases[] = {
        {"40000", "gold"}, {"39999", "silver"}, {"25000", "silver"}, {"24999", "bronze"}, {"0", "bronze"}};
    for (const auto& c : cases)
    {
        Set("HiddenGameTotalScore", c.total);
        Open();
        EXPECT_EQ(ShownMedal(), c.medal) << c.total;
        // Each total gets a new screen, so the medal is chosen afresh and none stays shown from
        // the case before.
        Close(mLayer);
    }
}

TEST_F(GameOverTest, ContinueOpensTheRecapAndResetPlaysTheLevelAgain)
{
    mLevels->Launch("hog_test01");
    // Saved progress for the reset to clear; it must read -1 at the end.
    mProfile->SetInt("hog_test01_progress", 1, true);
    TGameState::Get()->SetState("hog_progress_level", "hog_test01");
    // Drops whatever the launch recorded. The exact comparison below then also proves that
    // Continue changed no script.
    mChanger.mScripts.clear();
    Open();
    MarkLog();
    Run("HiddenGameOverOnBtnContinueClick()");
    EXPECT_NE(mManager->GetTopModal(), mLayer);
    // Called while the window opened by Continue still lies over the result screen.
    Run("HiddenGameOverOnBtnResetClick()");
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/hiddengame.lua"});
    EXPECT_EQ(mProfile->GetInt("hog_test01_progress"), -1);
}

} // namespace
