/*
 * Supplies helpers for the mini-game views: random draws, the handling of HUD button codes, the
 * zooming win banner, and small conversions. It keeps no state of its own; settings, levels and
 * windows come from the framework's singletons, and the banner's zoom is stored in the banner
 * itself. A view makes the banner once and then calls ZoomWinBanner with each frame's time.
 */
#include "game/minigames/minigameplay.h"

#include "base/trandom.h"
#include "game/framework/basewindow.h"
#include "game/framework/contentvalues.h"
#include "game/framework/extendedtext.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "ui/tmodalwindow.h"
#include "ui/twindow.h"
#include "ui/twindowmanager.h"

// Without settings the draw is 0, so MiniGameRandomInt then answers its minimum.
double MiniGameUniform(bool reseed)
{
    Settings* settings = Settings::Get();
    if (!settings)
        return 0.0;
    return settings->GetRandom(reseed).NextDouble();
}

int MiniGameRandomInt(int min, int max, bool reseed)
{
    // The 1 makes max itself reachable: for 3 to 5 the span is 3, so a draw of 0.5 gives 3 + 1 = 4
    // and one of 0.99 gives 3 + 2 = 5. Working in double keeps max - min from overflowing an int.
    const double span = static_cast<double>(max) - static_cast<double>(min) + 1.0;
    return static_cast<int>(static_cast<long long>(min) +
                            static_cast<long long>(MiniGameUniform(reseed) * span));
}

void DispatchMiniGameHudCode(TWindow* view, int code, GameHud* hud, Feedback* overlay,
                             const std::function<void()>& hint)
{
    // The HUD, the overlay and the hint may each be absent; their codes then do nothing, as do
    // unknown codes.
    switch (code)
    {
    case GameHud::kButtonMenu:
        OpenPauseScreen(view);
        break;
    case GameHud::kButtonMap:
        if (LevelManager* levels = LevelManager::Get())
            levels->LaunchParent();
        break;
    case GameHud::kButtonRecap:
        if (TWindowManager* manager = TWindowManager::Get())
        {
            auto* layer = new TModalWindow;
            manager->RunWindowScript(layer, "scripts/recap.lua");
            manager->PushModal(layer);
        }
        break;
    case GameHud::kCodePortrait:
        if (overlay)
            overlay->ShowPreviousMessage();
        break;
    case GameHud::kCodeHint:
        if (hint)
            hint();
        break;
    case GameHud::kCodeBattery:
        if (hud)
            hud->UseBattery();
        break;
    default:
        break;
    }
}

std::shared_ptr<ExtendedText> MakeWinBanner(const TVec2& at)
{
    auto banner = ExtendedText::Create(800, 50, 5, TString(), 40, TVec4(1, 1, 0, 1), 1000);
    banner->SetText(GameText("win_game_congratulations"));
    banner->SetPosition(at.x, at.y);
    TDrawSpec& spec = banner->GetSpec();
    // The zero matrix gives the banner no size, so it stays invisible until ZoomWinBanner has run.
    spec.mMatrix[0] = TVec3(0, 0, 0);
    spec.mMatrix[1] = TVec3(0, 0, 0);
    return banner;
}

float WinBannerScale(const ExtendedText& banner)
{
    return banner.GetSpec().mMatrix[0].x;
}

void ZoomWinBanner(ExtendedText& banner, unsigned ms)
{
    float scale = WinBannerScale(banner);
    if (scale >= 1.0f)
        return;
    // Full size takes 1500 ms: a 150 ms step adds 0.1. The cap stops a long frame from
    // overshooting, and at 1 the early return above ends the zoom.
    scale += static_cast<float>(ms) / 1500.0f;
    if (scale > 1.0f)
        scale = 1.0f;
    TDrawSpec& spec = banner.GetSpec();
    spec.mMatrix[0] = TVec3(scale, 0, 0);
    spec.mMatrix[1] = TVec3(0, scale, 0);
}

TVec2 MiniGamePoint(const TWindowPoint& p)
{
    return TVec2(static_cast<float>(p.x), static_cast<float>(p.y));
}

int MiniGameListCount(const TLuaTable* list, int max, const char* key)
{
    LevelManager* levels = LevelManager::Get();
    // Without a level manager the count is asked for with an empty level name.
    return ContentCount(list, max, levels ? levels->GetCurrentLevel() : TString(), key);
}
