/*
 * Runs the rules that levels share: focus, play time, the skip button and the level's sound. Each
 * Update refreshes the frame time in Settings, adds it to mPlayTime and hands the total to
 * UpdateSkipButton. Focus returning from another layer restarts the frame clock before OnUncovered
 * runs. ApplyLevelAudio remembers the ambient names that RestartAmbient later plays, so it has to
 * run first.
 */
#include "game/framework/basewindow.h"

#include <cstdint>
#include <cstring>

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"

namespace
{

TString GameState(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key) : TString();
}

void SetShown(TWindow* window, bool shown)
{
    const uint32_t flags = window->GetFlags();
    window->SetFlags(shown ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
}

// The layer a window lies in; a layer is its own.
TModalWindow* LayerOf(TWindow* window)
{
    if (window && (window->GetFlags() & kWindowModal) && window->IsKindOf(TModalWindow::ClassId))
        return static_cast<TModalWindow*>(window);
    return window ? window->GetModalParent() : nullptr;
}

} // namespace

void OpenPauseScreen(TWindow* parent)
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->RunWindowString(parent, "DoModal('scripts/pause.lua')");
}

// The factory's address serves as the class id, so IsKindOf compares pointers, not names.
const TClassId BaseWindow::ClassId = reinterpret_cast<TClassId>(&BaseWindow::Create);

TWindow* BaseWindow::Create()
{
    return new BaseWindow;
}

void BaseWindow::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    if (TModalWindow* layer = GetModalParent())
        layer->SetFocusWindow(this);
}

void BaseWindow::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    mSkipButton = FindChild("skip", -1);
    // A level may have no such child; mSkipButton is then null and the skip rules do nothing.
    if (mSkipButton)
        SetShown(mSkipButton, false);
}

bool BaseWindow::OnChar(char ch)
{
    if (ch != 27)
        return false;
    OpenPauseScreen(this);
    return true;
}

void BaseWindow::OnSetFocus(TWindow* previous)
{
    TWindow::OnSetFocus(previous);
    // Focus moving between windows of one layer is no return to the level. A null previous window
    // has no layer, so for a level that lies in one it counts as coming from outside.
    if (LayerOf(previous) == GetModalParent())
        return;
    if (Settings* settings = Settings::Get())
        settings->RestartFrameClock();
    OnUncovered();
}

void BaseWindow::OnCovered(TWindow* above)
{
    TWindow::OnCovered(above);
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(true);
}

bool BaseWindow::MousePointIn(TWindow& window, TVec2* point)
{
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return false;
    const TWindowPoint p = window.ScreenToLocal(wm->GetMousePoint());
    *point = TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
    return true;
}

bool BaseWindow::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    Settings* settings = Settings::Get();
    if (settings)
        settings->UpdateFrameTime();
    if (mPlayTime < kMaxPlayTime)
    {
        // Added in 64 bits so that a huge frame time cannot overflow int before the clamp. At the
        // cap the outer test skips the sum altogether.
        const int64_t sum = static_cast<int64_t>(mPlayTime) + (settings ? settings->GetFrameTime(false) : 0);
        mPlayTime = sum > kMaxPlayTime ? kMaxPlayTime : static_cast<int>(sum);
    }
    // Comes before the hiding test, so a button revealed while a skip is pending is hidden again
    // in the same frame. Later frames do not bring it back, because mLastPlayTime is already past
    // the delay.
    UpdateSkipButton(mPlayTime);
    // The game state is read only while there is a shown button to hide.
    if (mSkipButton && (mSkipButton->GetFlags() & kWindowShown) &&
        (GameState("minigame_skip") == "1" || IsPuzzleSettled()))
        SetShown(mSkipButton, false);
    return true;
}

void BaseWindow::UpdateSkipButton(int playTime)
{
    if (!mSkipButton)
        return;
    // The settled state matters only on the frame that crosses the delay; a
    // settled puzzle leaves the last play time behind so the crossing is not
    // lost.
    if (playTime >= kSkipDelay && mLastPlayTime < kSkipDelay)
    {
        // With 9990 stored and 10006 now, a settled puzzle leaves 9990 in place, so the next frame
        // at 10022 still counts as the crossing.
        if (IsPuzzleSettled())
            return;
        SetShown(mSkipButton, true);
    }
    mLastPlayTime = playTime;
}

bool BaseWindow::IsPuzzleSettled() const
{
    return GameState("minigame_won").ToInt() == 1;
}

void BaseWindow::ApplyLevelAudio(const TLuaTable* level)
{
    Settings* settings = Settings::Get();
    if (!level || !settings)
        return;
    const TString bgm = level->GetString("bgm");
    // A track that is already the current one is left running, so it does not start over when the
    // next level names it too.
    if (bgm == "stop")
        settings->StopMusic();
    else if (bgm.Length() > 0 && !(bgm == settings->GetMusicName()))
        settings->PlayMusic(bgm);

    // The subway-car scenes keep the music group quiet.
    LevelManager* levels = LevelManager::Get();
    // Matches by the first seven characters, whatever follows them. It comes after the level's
    // track is started, so the pause is the last word on music here.
    if (levels && std::strncmp(levels->GetCurrentLevel().CStr(), "hog_sub", 7) == 0)
        settings->PauseAllMusic(true);

    const TString ambient = level->GetString("ambient");
    if (ambient == "stop")
    {
        // The word "stop" is not stored in mAmbientName, so RestartAmbient(0) never takes it for a
        // sound name.
        settings->StopAmbient();
    }
    else if (ambient.Length() > 0)
    {
        mAmbientName = ambient;
        settings->PlayAmbient(ambient);
    }
    const TString ambientSub = level->GetString("ambient_sub");
    // Only remembered here; it is played when RestartAmbient is called with a value other than 0.
    if (ambientSub.Length() > 0)
        mAmbientSubName = ambientSub;
    const TString sfx = level->GetString("sfx");
    if (sfx.Length() > 0)
        settings->PlaySound(sfx);
}

void BaseWindow::RestartAmbient(int which)
{
    const TString& name = which == 0 ? mAmbientName : mAmbientSubName;
    Settings* settings = Settings::Get();
    // Returning before StopAmbient leaves the current ambience playing when there is no name to
    // replace it with.
    if (name.Length() == 0 || !settings)
        return;
    settings->StopAmbient();
    settings->PlayAmbient(name);
}
