/*
 * Plays a level's dialogue from first step to the launch of the next level. Init reads the level
 * table, PostInit hands it to the view and the room, and Update then ticks the view and counts the
 * current step down. The continue button and an expired countdown both go through OnContinueClick,
 * which asks the view for its next step and ends the scene when there is none. mFinished is shared
 * by each way out, so that the flow is moved on once.
 */
#include "game/screens/storyscene.h"

#include "app/tgamestate.h"
#include "base/log.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "game/framework/settings.h"
#include "game/minigames/roomscene.h"
#include "game/screens/storysceneview.h"
#include "ui/timage.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
const char* const kTimer = "StoryScreenTime";

void SetGameState(const char* key, const TString& value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, value);
}

bool TransitionRunning()
{
    ScreenChanger* changer = GetScreenChanger();
    return changer && changer->IsBusy();
}

} // namespace

const TClassId StoryScene::ClassId = reinterpret_cast<TClassId>(&StoryScene::Create);

TWindow* StoryScene::Create()
{
    return new StoryScene;
}

StoryScene::StoryScene()
{
    mGlobals.Bind("StorySceneOnBtnContinueClick", this, &StoryScene::OnContinueClick);
    mGlobals.Bind("StorySceneOnBtnSkipClick", this, &StoryScene::OnSkipClick);
    mRoom = std::make_unique<RoomScene>(this);
    SetGameState("minigame_won", "0");
    SetGameState("minigame_skip", "0");
    SetGameState("minigame_skip_bodytext", "minigame_skip_general");
    SetGameState("minigame_idletime", "0");
    SetSessionTimer(kTimer, true);
}

StoryScene::~StoryScene() = default;

void StoryScene::Init(TWindowStyle& style)
{
    BaseWindow::Init(style);
    CurProfile* profile = CurProfile::Get();
    if (profile)
        profile->SaveCheckpoint();
    if (Settings* settings = Settings::Get())
        settings->framePaused = false;
    StartAnimation(kFrameMs, true, true, false);
    std::unique_ptr<TLuaTable> flow(style.GetTable("flow"));
    if (LevelManager* levels = LevelManager::Get())
    {
        mLevel = levels->ReadTransition(flow.get());
        levels->ReadFlow(flow.get());
    }
    // "meet" names a profile key. It is set on entry, so it counts even if the player skips the
    // dialogue.
    const TString meet = mLevel ? mLevel->GetString("meet") : TString();
    if (profile && meet.Length() > 0)
        profile->SetInt(meet, 1, true);
}

void StoryScene::PostInit(TWindowStyle& style)
{
    BaseWindow::PostInit(style);
    LevelManager* levels = LevelManager::Get();
    // The level's table as Init read it from the flow.
    const std::unique_ptr<TLuaTable> level = std::move(mLevel);
    // Only tested for presence here; the view reads the sequence from the level table itself.
    std::unique_ptr<TLuaTable> sequence = level ? level->GetTable("sequence") : nullptr;

    TWindow* view = FindChild("view", -1);
    TWindow* background = FindChild("backgroundimage", -1);
    TWindow* skip = FindChild("skip", -1);
    // The first failed test gives the name for the log. A child of the wrong class counts as
    // missing, because the casts below rely on these checks.
    const char* missing = !view || !view->IsKindOf(StorySceneView::ClassId) ? "view"
                          : !background || !background->IsKindOf(TImage::ClassId) ? "backgroundimage"
                          : !skip                                                 ? "skip"
                          : !sequence                                             ? "sequence"
                                                                                  : nullptr;
    if (missing)
    {
        // The flow goes on once the screen is in place.
        WriteLog("StoryScene: %s has no \"%s\"; the dialogue is left out",
                 levels ? levels->GetCurrentLevel().CStr() : "", missing);
        // mView stays null from here on, so OnContinueClick does nothing and Update takes its
        // refused branch.
        mRefused = true;
        return;
    }
    mView = static_cast<StorySceneView*>(view);
    mView->Build(level.get());

    mRoom->LoadRoomObjects(level.get());
    mRoom->LoadRoomLighting(level.get());
    mRoom->LoadRoomAnimations(level.get());
    mRoom->HideFoundObjects(level.get());
    ApplyLevelAudio(level.get());
    static_cast<TImage*>(background)->SetAlpha(0.0f);
    // No ten-second wait for the skip in a dialogue.
    skip->SetFlags(skip->GetFlags() | kWindowShown);
}

bool StoryScene::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    Settings* settings = Settings::Get();
    if (settings)
        settings->UpdateFrameTime();
    if (mRefused)
    {
        // The level is passed over without being recorded as completed. With no level manager
        // mFinished stays false and the launch is tried again next frame.
        if (!mFinished)
            if (LevelManager* levels = LevelManager::Get())
            {
                mFinished = true;
                levels->LaunchNext();
            }
        return true;
    }
    if (!mView)
        return true;
    mView->UpdateItems();
    mCountdown -= static_cast<int>(settings ? settings->GetFrameTime(false) : 0);
    // During a transition OnContinueClick returns early and the countdown stays at or below zero,
    // so the step changes on the first frame after the transition.
    if (mCountdown <= 0)
        OnContinueClick();
    // If the first frame alone uses up the initial 500 ms, OnContinueClick has already shown step
    // one and set mStarted, so this block does not advance a second time. An empty sequence also
    // passes through here and ends when its 500 ms are over.
    if (!mStarted)
    {
        mView->NextStep();
        mStarted = true;
        mCountdown = StepTime();
    }
    return true;
}

int StoryScene::StepTime() const
{
    // A longest voice of 2.5 s gives 500 + 2500 = 3000 ms. Without a voice the view reports -1,
    // which becomes -1000 and falls back to 500.
    const float seconds = mView ? mView->GetLongestVoice() : -1.0f;
    const int ms = static_cast<int>(seconds * 1000.0f);
    return ms >= 1 ? kStepMs + ms : kStepMs;
}

void StoryScene::OnContinueClick()
{
    // The scene has ended; the transition away is on its way.
    if (!mView || mFinished || TransitionRunning())
        return;
    if (!mView->NextStep())
    {
        WriteLog("PROGRESS: Y");
        Finish();
        return;
    }
    WriteLog("PROGRESS: N");
    mStarted = true;
    mCountdown = StepTime();
}

void StoryScene::MarkLevelCompleted()
{
    // The level's name is itself the profile key.
    LevelManager* levels = LevelManager::Get();
    CurProfile* profile = CurProfile::Get();
    if (levels && profile)
        profile->SetInt(levels->GetCurrentLevel(), 1, true);
}

void StoryScene::Finish()
{
    if (mFinished)
        return;
    // Set before the launch, so that a further click or an expired countdown cannot launch again.
    mFinished = true;
    MarkLevelCompleted();
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchNext();
}

void StoryScene::OnSkipClick()
{
    if (mFinished)
        return;
    CurProfile* profile = CurProfile::Get();
    // Once this key is 1 a skip needs no question. The level is still recorded as completed, just
    // as after a full showing.
    if (profile && profile->GetInt("dialog_skipped") == 1)
    {
        mFinished = true;
        MarkLevelCompleted();
        if (LevelManager* levels = LevelManager::Get())
            levels->SkipToNext();
        return;
    }
    AskSkipConfirmation();
}

void StoryScene::AskSkipConfirmation()
{
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return;
    auto* layer = new TModalWindow;
    // These replace the values the constructor set and must be in place before the script runs.
    // mFinished stays false, since asking does not yet end the dialogue.
    SetGameState("minigame_skip", "1");
    SetGameState("minigame_skip_bodytext", "skip_story_confirmation");
    wm->RunWindowScript(layer, "scripts/minigameover.lua");
    wm->PushModal(layer);
}

void StoryScene::OnScreenExit()
{
    // Pairs with the start in the constructor; the timer runs on after the last step until the
    // screen is left.
    SetSessionTimer(kTimer, false);
}

void StoryScene::Draw()
{
    if (mRoom)
        mRoom->Draw();
}
