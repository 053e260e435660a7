#include "game/minigames/puzzlesupport.h"

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "base/trandom.h"
#include "game/framework/basewindow.h"
#include "game/framework/extendedtext.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigameplay.h"
#include "render/ttexture.h"
#include "ui/tmodalwindow.h"
#include "ui/twindow.h"
#include "ui/twindowmanager.h"

namespace PuzzleSupport
{

std::shared_ptr<GameHud> MakeHud(int layer, TClock* clock, const TString& instruction)
{
    std::shared_ptr<GameHud> hud = GameHud::Create(layer, clock);
    hud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    hud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    LevelManager* levels = LevelManager::Get();
    if (levels && levels->GetParent().Length() > 0)
        hud->SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
    hud->SetButtonState(GameHud::kButtonMenu, HudButton::kNormal);
    hud->SetInstruction(instruction);
    return hud;
}

void RunHudCode(TWindow* view, GameHud& hud, Feedback* feedback, int code, const std::function<void()>& hint)
{
    DispatchMiniGameHudCode(view, code, &hud, feedback, hint);
}

std::shared_ptr<ExtendedText> MakeWinBanner(int layer)
{
    std::shared_ptr<ExtendedText> banner =
        ExtendedText::Create(800, 50, 5, TString(), 40, TVec4(1, 1, 0, 1), layer);
    banner->SetText(GameText("win_game_congratulations"));
    banner->SetPosition(400, 300);
    TMat3& matrix = banner->GetSpec().mMatrix;
    matrix[0].x = 0.0f;
    matrix[1].y = 0.0f;
    return banner;
}

void ZoomBanner(ExtendedText& banner, int ms)
{
    float scale = BannerScale(banner) + static_cast<float>(ms) / kBannerZoomMs;
    if (scale > 1.0f)
        scale = 1.0f;
    TMat3& matrix = banner.GetSpec().mMatrix;
    matrix[0].x = scale;
    matrix[1].y = scale;
}

float BannerScale(const ExtendedText& banner)
{
    return banner.GetSpec().mMatrix[0].x;
}

TString GetKey(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key) : TString();
}

void SetKey(const char* key, int value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, value);
}

void CountKey(const char* counter)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(TString("++") + TString(counter), TString());
}

void AddIdleTime()
{
    SetKey("minigame_idletime", GetKey("minigame_idletime").ToInt() + static_cast<int>(GameFrameTime()));
}

double Uniform()
{
    Settings* settings = Settings::Get();
    return settings ? settings->GetRandom(true).NextDouble() : 0.0;
}

int RandomBelow(int n)
{
    return static_cast<int>(static_cast<double>(n) * Uniform());
}

void HideSkip(TWindow* view)
{
    if (!view)
        return;
    TWindow* skip = view->FindChild("skip", -1);
    if (!skip && view->GetParent())
        skip = view->GetParent()->FindChild("skip", -1);
    if (skip)
        skip->SetFlags(skip->GetFlags() & ~static_cast<uint32_t>(kWindowShown));
}

namespace
{
void SetCursors(const char* software, const char* hardware)
{
    TPlatform* platform = TPlatform::Get();
    if (!platform)
        return;
    if (std::shared_ptr<TTexture> image = TTexture::GetSurfaceImage(software))
        platform->SetCursor(image, 0, 0, false);
    if (std::shared_ptr<TTexture> texture = TTexture::Get(hardware, 0))
        platform->SetCursor(texture, 0, 0, true);
}
} // namespace

void SetGenericCursor()
{
    SetCursors("ui/common/cursors/genericcursorsoftware", "ui/common/cursors/genericcursorhardware");
}

void SetHandCursor()
{
    SetCursors("ui/common/cursors/handcursorsoftware", "ui/common/cursors/handcursorhardware");
}

} // namespace PuzzleSupport
