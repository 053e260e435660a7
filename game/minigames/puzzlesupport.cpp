/*
 * Helpers the puzzle views call while they build, run and finish a level, plus the small ending
 * object they hold. The building helpers read an optional level table and hang sprites on the
 * caller's root, so the order of the calls decides what stands over what within one layer. When a
 * puzzle ends, WinEnding::Start puts up a banner at scale 0, and each Step both runs the countdown
 * down and grows that banner. Game state, settings and platform are looked up afresh on each call,
 * and where one is null the helper does nothing or returns an empty or zero value.
 */
#include "game/minigames/puzzlesupport.h"

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "base/trandom.h"
#include "game/framework/basewindow.h"
#include "game/framework/contentvalues.h"
#include "game/framework/extendedtext.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/hudpopup.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigameplay.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindow.h"
#include "ui/twindowmanager.h"

namespace PuzzleSupport
{

TClock* LayerClock(TWindow* view)
{
    TModalWindow* layer = view ? view->GetModalParent() : nullptr;
    return layer ? &layer->GetClock() : nullptr;
}

void AddBackground(TSprite& root, const TLuaTable* level)
{
    std::shared_ptr<TSprite> background =
        TSprite::Create(0, TTexture::Get(level ? level->GetString("bgimage") : TString(), 0));
    background->SetPosition(400, 300);
    root.AddChild(background);
}

void StartOverlay(TSprite& root, const std::shared_ptr<Feedback>& overlay, TClock* clock, const TLuaTable* level)
{
    // The clock goes in before Start, so the overlay already has it when it begins. Without a
    // level the tutorial id is 0.
    overlay->SetClock(clock);
    overlay->Start(level ? ContentInt(*level, "tutorialid") : 0, true);
    root.AddChild(overlay);
}

void WinEnding::Start(TSprite& root, int layer, int countdown, bool quiet, TWindow* view)
{
    // The banner comes back at scale 0, so nothing of it shows until the first Step has grown it.
    mBanner = MakeWinBanner(layer);
    root.AddChild(mBanner);
    mCountdown = countdown;
    if (!quiet)
    {
        mBanner->BakeToTexture(true);
        PlayWidgetSound("audio/sound/congratulation2.ogg");
    }
    HideSkip(view);
}

void WinEnding::Step()
{
    const int ms = static_cast<int>(RealFrameTime());
    // Clamped at 0 so a long frame cannot make it negative: with 10 ms left, a 16 ms frame gives 0
    // and not -6.
    if (mCountdown > 0)
        mCountdown = mCountdown > ms ? mCountdown - ms : 0;
    // There is no banner before Start, yet a countdown set through Arm alone still runs down
    // above.
    if (mBanner)
        ZoomBanner(*mBanner, ms);
}

// The result keeps one element for each counted place in the level's list. A missing entry becomes
// a default trigger instead of being dropped, so list[i - 1] always belongs to the level's entry
// i.
std::vector<PopupTrigger> ReadPopupTriggers(const TLuaTable* level)
{
    std::vector<PopupTrigger> list;
    std::unique_ptr<TLuaTable> triggers = level ? level->GetTable("triggers") : nullptr;
    if (!triggers)
        return list;
    const int count = MiniGameListCount(triggers.get(), kContentListLimit, "triggers");
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> entry = triggers->GetTableAt(i);
        PopupTrigger trigger;
        if (entry)
        {
            trigger.type = entry->GetString("type");
            trigger.object = entry->GetString("object");
            trigger.bg = entry->GetString("bg");
            trigger.speech = entry->GetString("speech");
            trigger.subtitle = entry->GetString("subtitle");
            trigger.x = ContentCoord(*entry, "x");
            trigger.y = ContentCoord(*entry, "y");
            // The close button is split in the data: "xbutton" is a plain list of four pictures in
            // the order of PopupButton::images, while its place stands in the trigger entry
            // itself.
            if (std::unique_ptr<TLuaTable> close = entry->GetTable("xbutton"))
                for (int k = 0; k < 4; ++k)
                    trigger.close.images[k] = close->GetStringAt(k + 1);
            trigger.close.x = ContentCoord(*entry, "xbuttonX");
            trigger.close.y = ContentCoord(*entry, "xbuttonY");
            if (std::unique_ptr<TLuaTable> buttons = entry->GetTable("buttons"))
            {
                // The popup has room for these beside its close button.
                const int buttonCount =
                    MiniGameListCount(buttons.get(), HudPopup::kMaxButtons - 1, "buttons");
                for (int b = 1; b <= buttonCount; ++b)
                {
                    // Missing buttons are dropped, unlike missing triggers, so later ones move up:
                    // if only entries 1 and 3 exist, entry 3 ends as buttons[1].
                    std::unique_ptr<TLuaTable> button = buttons->GetTableAt(b);
                    if (!button)
                        continue;
                    PopupButton read;
                    // The order must match PopupButton::images: "down" fills the pressed slot 1
                    // and "over" the hover slot 2.
                    const char* const names[4] = {"up", "down", "over", "disabled"};
                    for (int k = 0; k < 4; ++k)
                        read.images[k] = button->GetString(names[k]);
                    read.x = ContentCoord(*button, "x");
                    read.y = ContentCoord(*button, "y");
                    trigger.buttons.push_back(read);
                }
            }
        }
        list.push_back(trigger);
    }
    return list;
}

// Only the picture, caption, place and buttons are used here; the trigger's type, object and
// speech are left to the caller. Button places lose their fraction (12.7 becomes 12), while the
// popup's own place keeps it.
std::shared_ptr<HudPopup> MakeTriggerPopup(const PopupTrigger& trigger, int layer)
{
    std::shared_ptr<HudPopup> popup =
        HudPopup::Create(trigger.bg, "ui/hiddenobject/popup/border", GameText(trigger.subtitle));
    popup->SetLayer(layer);
    popup->SetPosition(trigger.x, trigger.y);
    const PopupButton& close = trigger.close;
    popup->AddButton(static_cast<int>(close.x), static_cast<int>(close.y), close.images[0], close.images[1],
                     close.images[2], close.images[3]);
    // The popup holds four buttons; the close button is the first.
    for (const PopupButton& button : trigger.buttons)
        popup->AddButton(static_cast<int>(button.x), static_cast<int>(button.y), button.images[0],
                         button.images[1], button.images[2], button.images[3]);
    return popup;
}

std::shared_ptr<TSprite> PutHudBarUnder(TSprite& root, GameHud& hud)
{
    std::shared_ptr<TSprite> bar = hud.GetBackground();
    if (!bar)
        return nullptr;
    std::shared_ptr<TSprite> under = TSprite::Create(0, bar->GetTexture());
    // The matrix is copied once, so the new sprite stands exactly where the HUD's bar stands now
    // but does not follow it if the bar is moved later.
    under->GetSpec().mMatrix = bar->GetSpec().mMatrix;
    root.AddChild(under);
    bar->SetVisible(false);
    return under;
}

std::shared_ptr<GameHud> MakeHud(int layer, TClock* clock, const TString& instruction)
{
    std::shared_ptr<GameHud> hud = GameHud::Create(layer, clock);
    hud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    hud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    // Without a level manager, or with an empty parent name, the map button stays in the state
    // GameHud::Create gave it.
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
    // These two diagonal elements are the x and y scale. The position set above is held elsewhere
    // in the matrix, so zeroing them leaves the banner at its place.
    TMat3& matrix = banner->GetSpec().mMatrix;
    matrix[0].x = 0.0f;
    matrix[1].y = 0.0f;
    return banner;
}

void ZoomBanner(ExtendedText& banner, int ms)
{
    // The scale itself is the progress, so no timer is kept. A 300 ms frame adds 0.2, and the cap
    // below absorbs the overshoot of the last frame. Reading x alone is enough because x and y are
    // always written together.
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
    // The increment is asked for by the "++" in front of the name, so the value passed along is
    // empty.
    if (TGameState* state = TGameState::Get())
        state->SetState(TString("++") + TString(counter), TString());
}

void AddIdleTime()
{
    // A read followed by a write, so the total builds up in the game state across calls. The cast
    // drops any fraction of a millisecond.
    SetKey("minigame_idletime", GetKey("minigame_idletime").ToInt() + static_cast<int>(GameFrameTime()));
}

double Uniform()
{
    Settings* settings = Settings::Get();
    // Without settings the answer is 0.0, which also makes RandomBelow return 0 for any n.
    return settings ? settings->GetRandom(true).NextDouble() : 0.0;
}

int RandomBelow(int n)
{
    // The cast cuts the fraction off: n = 5 with 0.73 gives 3.65 and so 3. As Uniform stays below
    // 1, a positive n is itself never returned.
    return static_cast<int>(static_cast<double>(n) * Uniform());
}

void HideSkip(TWindow* view)
{
    if (!view)
        return;
    TWindow* skip = view->FindChild("skip", -1);
    // The second search starts at the parent and so reaches a button that is a sibling of the
    // view.
    if (!skip && view->GetParent())
        skip = view->GetParent()->FindChild("skip", -1);
    // Only the shown bit is cleared; the window's other flags stay as they were.
    if (skip)
        skip->SetFlags(skip->GetFlags() & ~static_cast<uint32_t>(kWindowShown));
}

namespace
{
// Hands the platform both forms of one cursor, the last argument telling the software picture
// (false) from the hardware one (true). Each is set only if its picture loads, so a missing one
// does not hold back the other.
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

void BringBackCarried(TSprite* piece, const TVec2& point, bool hand)
{
    if (!piece)
        return;
    // With hand false the current mouse cursor is left alone; the generic one is not set here.
    piece->SetPosition(point.x, point.y);
    if (hand)
        SetHandCursor();
}

} // namespace PuzzleSupport
