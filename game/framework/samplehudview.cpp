/*
 * This window feeds a GameHud and acts on its answers. PostInit makes the HUD and starts the
 * animation; Update then adds up the play time, hands it to the HUD and asks for a repaint. A
 * press only decides whether the event is taken, while the code answered at the release goes to
 * OnCode, which carries out the action.
 */
#include "game/framework/samplehudview.h"

#include "base/log.h"
#include "game/framework/basewindow.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/widgetsupport.h"
#include "render/trenderer.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "ui/twindowstyle.h"

namespace
{
// The frame interval of the view's update.
const uint32_t kFrameMs = 16;

TVec2 Point(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}
} // namespace

const TClassId SampleHudView::ClassId = reinterpret_cast<TClassId>(&SampleHudView::Create);

TWindow* SampleHudView::Create()
{
    return new SampleHudView;
}

SampleHudView::SampleHudView() = default;

SampleHudView::~SampleHudView() = default;

void SampleHudView::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    TModalWindow* layer = GetModalParent();
    mHud = GameHud::Create(0, layer ? &layer->GetClock() : nullptr);
    mHud->SetInstruction(style.GetString("instruction", TString()));
    mHud->SetTimerVisible(true);
    mHud->SetBellBarVisible(true);
    LevelManager* levels = LevelManager::Get();
    // The map button is put in its normal state only when there is a parent level, since its code
    // leads to LaunchParent.
    if (levels && levels->GetParent().Length() > 0)
        mHud->SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
    StartAnimation(kFrameMs, true, true, false);
}

void SampleHudView::Draw()
{
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !mHud)
        return;
    // True only when this call opened the 2D pass, so a pass that was already open is left open
    // for whoever began it.
    const bool entered = !renderer->Is2d() && renderer->Begin2d();
    mHud->Draw(TDrawSpec(), -1);
    if (entered)
        renderer->End2d();
}

bool SampleHudView::Update()
{
    if (!mHud)
        return false;
    // The level's controller keeps the game frame time; the view reads it.
    mPlayTime += static_cast<int>(GameFrameTime());
    // The total is a sum of frame times that starts at 0 with the view: two frames of 16 give 32.
    // It is set before the HUD's own update, which so runs with this frame's time.
    mHud->SetTime(mPlayTime);
    mHud->Update();
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    return true;
}

bool SampleHudView::OnMouseDown(const TWindowPoint& p)
{
    if (!mHud)
        return false;
    const int code = mHud->OnMouseDown(Point(p));
    if (code != GameHud::kCodeNone)
        WriteLog("SampleHudView: press code %d", code);
    return code != GameHud::kCodeNone;
}

bool SampleHudView::OnMouseMove(const TWindowPoint& p)
{
    return mHud && mHud->OnMouseMove(Point(p));
}

bool SampleHudView::OnMouseUp(const TWindowPoint& p)
{
    if (!mHud)
        return false;
    // A release that yields no code is reported as not handled.
    const int code = mHud->OnMouseUp(Point(p));
    if (code == GameHud::kCodeNone)
        return false;
    OnCode(code);
    return true;
}

void SampleHudView::OnCode(int code)
{
    WriteLog("SampleHudView: control code %d", code);
    if (code == GameHud::kButtonMenu)
    {
        OpenPauseScreen(this);
    }
    else if (code == GameHud::kButtonMap)
    {
        if (LevelManager* levels = LevelManager::Get())
            levels->LaunchParent();
    }
    else if (code == GameHud::kCodeBattery)
    {
        // No null test is needed: OnMouseUp is the only caller and returns early without a HUD.
        mHud->UseBattery();
    }
}
