// The case file opened from the sample scene's HUD, with every event going
// through the game's event loop: its own HUD shows the scene's hint fill and
// battery count, the scene stands still while it is open, a dossier opens
// from it, and Continue returns to the scene as it was left.
// QM_SCREENSHOT_DIR, when set, names a folder that receives the case file's
// page over the scene and a dossier.
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/framework/battery.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/hintbutton.h"
#include "game/framework/hudbutton.h"
#include "game/hidden/hiddengame.h"
#include "game/hidden/hiddenview.h"
#include "game/screens/profile.h"
#include "game/screens/recap.h"
#include "game/screens/recapview.h"
#include "render/tanimatedsprite.h"
#include "tests/screens/menufixture.h"
#include "tests/win32/displayfixture.h"

namespace
{

// Where the HUD's case-file button and the case file's Continue sit.
constexpr int kCaseFileX = 678;
constexpr int kCaseFileY = 555;
constexpr int kContinueX = 706;
constexpr int kContinueY = 34;
// The HUD's bare panel, where a click closes a lesson.
constexpr int kLessonX = 180;
constexpr int kLessonY = 586;
// Terry, the second of the people met, and the dossiers' Back.
constexpr int kTerryX = 695;
constexpr int kTerryY = 172;
constexpr int kBackX = 204;
constexpr int kBackY = 538;

class SceneCaseFileTest : public MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        mProfile->SetCurrentChapter(0);
        // The main loop's script waits under the screens and runs their
        // buttons' commands.
        ASSERT_NO_FATAL_FAILURE(OpenMenu());
        mLevels->Launch("hog_ginjointalley01");
        EndTransition();
        mSceneLayer = mManager->GetTopModal();
        TWindow* window = mSceneLayer->FindChild("basewindow", -1);
        ASSERT_TRUE(window && window->IsKindOf(HiddenGame::ClassId)) << Log();
        mScene = static_cast<HiddenGame*>(window);
        ASSERT_TRUE(mScene->GetView() && mScene->GetView()->GetHud()) << Log();
        mHud = mScene->GetView()->GetHud().get();
    }

    template <class T> T* Top(const char* name)
    {
        TWindow* window = mManager->GetTopModal()->FindChild(name, -1);
        return window && window->IsKindOf(T::ClassId) ? static_cast<T*>(window) : nullptr;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Tick();
    }
    // A half refilled hint and three batteries, which the profile does not
    // know yet: the scene tells it its batteries only when it ends.
    void SetSceneHud()
    {
        mProfile->SetBatteryCount(1);
        mHud->SetHintCharge(0.0f);
        mHud->GetHint()->SetCharge(0.5f);
        mHud->SetBatteryCount(3);
    }
    void CloseTheLessons()
    {
        for (int i = 0; i < 2; ++i)
        {
            Frames(10);
            ClickAt(kLessonX, kLessonY);
        }
        Frames(10);
    }
    // The frame as the layers draw it, kept when QM_SCREENSHOT_DIR is set.
    void Shot(const char* name)
    {
        const char* folder = std::getenv("QM_SCREENSHOT_DIR");
        if (!folder)
            return;
        TRenderer* renderer = TRenderer::Get();
        ASSERT_TRUE(renderer->BeginDraw(false));
        for (TModalWindow* layer : mManager->GetModalStack())
            layer->DrawTree(0);
        renderer->EndDraw(false);
        KeepScreenshot(name, [renderer](int x, int y)
                       { return BackPixel(renderer->GetDisplayHandler(), x, y) & 0xFFFFFF; });
    }
    void SetState(const char* key, const std::string& value) { TGameState::Get()->SetState(key, value.c_str()); }
    static int Frame(const GameHud& hud) { return hud.GetHint()->GetMeter()->GetCurrentFrame(); }
    static int FrameOf(const GameHud& hud, float level)
    {
        return static_cast<int>(level * static_cast<float>(hud.GetHint()->GetMeter()->GetFrameCount()));
    }

    TModalWindow* mSceneLayer = nullptr;
    HiddenGame* mScene = nullptr;
    GameHud* mHud = nullptr;
};

} // namespace

// The case file over the scene searching: its HUD shows the scene's hint
// fill and its batteries, neither the scene's clock nor its hint's refill
// run while it is open, losing the focus opens no pause screen over it, and
// Continue returns to the scene as it stood, which then goes on.
TEST_F(SceneCaseFileTest, TheCaseFileShowsTheScenesHintAndBatteriesAndTheSceneWaitsForIt)
{
    CloseTheLessons();
    ASSERT_EQ(mScene->GetView()->GetMode(), HiddenView::kModeSearch);
    SetSceneHud();
    Frames(2);
    const float charge = mHud->GetHintCharge();
    const int playTime = mScene->GetPlayTime();
    const uint32_t sceneClock = mSceneLayer->GetClock().GetTime();
    const int found = std::stoi("0" + State("num_found"));
    const std::string next = mLevels->GetNext().CStr();
    ASSERT_EQ(next, "tpg_letter01");

    ClickAt(kCaseFileX, kCaseFileY);
    Frames(3);
    Recap* recap = Top<Recap>("recap");
    ASSERT_TRUE(recap) << Log();
    EXPECT_EQ(State("recap"), "1");
    const GameHud& caseHud = *recap->GetView()->GetHud();
    EXPECT_EQ(caseHud.GetBatteryCount(), 3);
    EXPECT_EQ(caseHud.GetBattery()->GetState(), HudButton::kDisabled);
    EXPECT_EQ(caseHud.GetHint()->GetState(), HudButton::kDisabled);
    ASSERT_GT(caseHud.GetHint()->GetMeter()->GetFrameCount(), 2);
    EXPECT_EQ(Frame(caseHud), FrameOf(caseHud, charge));
    EXPECT_NE(Frame(caseHud), 0);

    // Three seconds with the case file up, the window losing the focus on
    // the way: no pause screen, and nothing of the scene moves on.
    Send(kEventActivate, 0);
    Frames(3000 / 16);
    Send(kEventActivate, 1);
    EXPECT_EQ(Top<Recap>("recap"), recap);
    EXPECT_NE(State("pause"), "1");
    EXPECT_EQ(Frame(caseHud), FrameOf(caseHud, charge));
    EXPECT_EQ(mScene->GetPlayTime(), playTime);
    EXPECT_EQ(mSceneLayer->GetClock().GetTime(), sceneClock);
    EXPECT_EQ(mHud->GetHintCharge(), charge);

    ClickAt(kContinueX, kContinueY);
    Frames(3);
    ASSERT_EQ(mManager->GetTopModal(), mSceneLayer) << Log();
    EXPECT_EQ(State("recap"), "0");
    EXPECT_EQ(Current(), "hog_ginjointalley01");
    EXPECT_EQ(mScene->GetView()->GetMode(), HiddenView::kModeSearch);
    EXPECT_EQ(std::stoi("0" + State("num_found")), found);
    // The scene still leads where it led.
    EXPECT_EQ(mLevels->GetNext().CStr(), next);
    EXPECT_EQ(mHud->GetBatteryCount(), 3);
    // The frames since Continue only: not three seconds on.
    EXPECT_NEAR(mHud->GetHintCharge(), charge, 0.001f);
    EXPECT_GT(mScene->GetPlayTime(), playTime);
    EXPECT_LT(mScene->GetPlayTime(), playTime + 200);

    // Losing the focus in the scene opens the pause screen again.
    Send(kEventActivate, 0);
    Frames(3);
    EXPECT_NE(mManager->GetTopModal(), mSceneLayer);
    EXPECT_EQ(State("pause"), "1");
}

// While a lesson is up, the press on the case-file button closes the lesson
// and the case file opens over the scene as from the search; a picture it
// opens closes on its own time. Back in the scene, the next lesson comes and
// holds the scene's clock.
TEST_F(SceneCaseFileTest, DuringALessonTheButtonClosesItAndOpensTheCaseFile)
{
    mProfile->MarkLevelCompleted("tpg_NewspaperAffair");
    Frames(10);
    ASSERT_EQ(mScene->GetView()->GetMode(), HiddenView::kModeTutorialPause);
    SetSceneHud();
    const float charge = mHud->GetHintCharge();

    ClickAt(kCaseFileX, kCaseFileY);
    Frames(3);
    Recap* recap = Top<Recap>("recap");
    ASSERT_TRUE(recap) << Log();
    EXPECT_EQ(mScene->GetView()->GetMode(), HiddenView::kModeSearch);
    RecapView* view = recap->GetView();
    EXPECT_EQ(view->GetHud()->GetBatteryCount(), 3);
    EXPECT_EQ(Frame(*view->GetHud()), FrameOf(*view->GetHud(), charge));

    // The cutting from the morning paper, among the photographs; a click
    // on it sets it to close two seconds after it opened.
    ClickAt(350, 310);
    Frames(2);
    ASSERT_TRUE(view->IsPopupShown()) << Log();
    ClickAt(350, 310);
    Frames(2200 / 16);
    EXPECT_FALSE(view->IsPopupShown());

    ClickAt(kContinueX, kContinueY);
    Frames(10);
    ASSERT_EQ(mManager->GetTopModal(), mSceneLayer) << Log();
    EXPECT_EQ(mScene->GetView()->GetMode(), HiddenView::kModeTutorialPause);
    EXPECT_TRUE(mSettings->framePaused);
    EXPECT_EQ(mScene->GetPlayTime(), 0);
    EXPECT_EQ(mHud->GetBatteryCount(), 3);
}

// In the chapter after the first, finished, the case file over the scene
// lists the editor and Terry; Terry's dossier opens over it, Back returns to
// the case file and Continue to the scene.
TEST_F(SceneCaseFileTest, ADossierOpensFromTheCaseFileOverTheSceneAndBothClose)
{
    mProfile->SetCurrentChapter(1);
    mProfile->SetInt("chapter_done_1", 1, true);
    CloseTheLessons();
    ClickAt(kCaseFileX, kCaseFileY);
    Frames(3);
    Recap* recap = Top<Recap>("recap");
    ASSERT_TRUE(recap) << Log();
    TModalWindow* caseLayer = mManager->GetTopModal();
    EXPECT_EQ(recap->GetView()->GetShownChapter(), 1);
    EXPECT_EQ(recap->GetView()->GetProfileCount(), 2);
    Frames(100);
    Shot("casefile_over_scene");

    ClickAt(kTerryX, kTerryY);
    Frames(3);
    ProfileView* dossiers = Top<ProfileView>("view");
    ASSERT_TRUE(dossiers) << Log();
    EXPECT_EQ(State("recapprofile_id"), "terry");
    EXPECT_EQ(dossiers->GetSelected(), 1);
    Frames(10);
    Shot("dossier_terry");

    ClickAt(kBackX, kBackY);
    Frames(3);
    EXPECT_EQ(mManager->GetTopModal(), caseLayer);
    ClickAt(kContinueX, kContinueY);
    Frames(3);
    EXPECT_EQ(mManager->GetTopModal(), mSceneLayer) << Log();
    EXPECT_EQ(State("recap"), "0");
    EXPECT_EQ(mScene->GetView()->GetMode(), HiddenView::kModeSearch);
}

// The case file's own overlay leaves the scene's lesson flags as they were:
// lessons done stay done once the player is back in the scene.
TEST_F(SceneCaseFileTest, TheScenesLessonFlagsOutlastTheCaseFile)
{
    CloseTheLessons();
    std::vector<std::string> flags;
    for (size_t i = 0; i < std::size(Feedback::kTutorialFlags); ++i)
    {
        flags.push_back(std::to_string(i + 1));
        SetState(Feedback::kTutorialFlags[i], flags.back());
    }
    ClickAt(kCaseFileX, kCaseFileY);
    Frames(3);
    ASSERT_TRUE(Top<Recap>("recap")) << Log();
    ClickAt(kContinueX, kContinueY);
    Frames(3);
    ASSERT_EQ(mManager->GetTopModal(), mSceneLayer) << Log();
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(State(Feedback::kTutorialFlags[i]), flags[i]) << Feedback::kTutorialFlags[i];
}
