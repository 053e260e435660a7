/*
 * Builds a bar of child sprites and controls once, in Create, then stands between a game view and
 * those controls. Each frame Update advances them, moves the reserve gauge, lets the reserve top
 * up a hint that is not full, and slides the top bar in. Mouse methods offer a point to the
 * controls in turn and return a code; acting on it, such as calling UseBattery, is the caller's
 * part. The reserve is held twice: mReserveTarget is the real amount and mReserveShown follows it
 * on screen. The profile supplies starting values and is only read here.
 */
#include "game/framework/gamehud.h"

#include "app/tgamestate.h"
#include "data/stringtable.h"
#include "game/framework/battery.h"
#include "game/framework/bellbar.h"
#include "game/framework/curprofile.h"
#include "game/framework/hintbutton.h"
#include "game/framework/progressbar.h"
#include "game/framework/scorebar.h"
#include "game/framework/widgetsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"

namespace
{
// Its address is the class id.
const char kGameHudClass = 0;

const char* const kFont = "fonts/gilsans.mvec";
const TVec4 kBlack(0, 0, 0, 1);
const char* const kErrorSound = "audio/sound/clickobject_error.ogg";
const char* const kBatterySound = "audio/sound/clickbattery.ogg";

// The gauge moves and the reserve drains into the hint by this much per ms.
const float kReserveRate = 0.002f;
// The rate that puts a new HUD's gauge on its target in its first step.
const float kBuildReserveRate = 5.0f;
// The top bar slides into view in this many milliseconds.
const float kTopBarSlideTime = 750.0f;

// One row of the button table. BuildButtons turns each row into a HudButton; the row's position in
// the table is also the code the mouse methods return for that button.
struct ButtonSpec
{
    const char* label;
    int size;
    // Chooses the tab images and the tab click sounds instead of the menu-style images.
    bool tab;
    int sticky;
    int x, y;
    // BuildButtons compares this with HudButton::kHidden only. The map button's disabled start is
    // chosen by its index, not by this field.
    int state;
};

// In the order of the button indexes.
const ButtonSpec kButtons[GameHud::kButtonCount] = {
    {"menu", 16, false, 0, 678, 583, 0},      {"map", 16, false, 0, 678, 527, 3},
    {"hud_list", 15, true, 1, 285, 516, 0},   {"hud_inventory", 15, true, 1, 397, 516, 0},
    {"hud_recap", 16, false, 0, 678, 555, 0}, {"hud_chapter", 15, true, 1, 285, 516, 4},
    {"hud_game", 15, true, 1, 397, 516, 4},
};
// Tabs 5 and 6 take the places of 2 and 3; the recap button comes last.
const int kButtonBuildOrder[GameHud::kButtonCount] = {0, 1, 2, 3, 5, 6, 4};

// One cell of the reserve gauge. Each cell stands for one full hint.
struct CellSpec
{
    const char* animation;
    int x, y;
    // Draws the animation flipped left to right, so the left-hand art also serves the right half
    // of the gauge.
    bool mirrored;
};

// Left to right, which is also the order AnimateReserve fills them in. The places are symmetric
// about x = 52: 22 pairs with 82 and 34 with 70, so a moved cell needs its partner moved too.
const CellSpec kCells[GameHud::kReserveCells] = {
    {"minigames/hidden/anim/powerreserve_00", 22, 490, false},
    {"minigames/hidden/anim/powerreserve_01", 34, 495, false},
    {"minigames/hidden/anim/powerreserve_center", 52, 488, false},
    {"minigames/hidden/anim/powerreserve_01", 70, 495, true},
    {"minigames/hidden/anim/powerreserve_00", 82, 490, true},
};
// The outer cells first, towards the centre.
const int kCellAddOrder[GameHud::kReserveCells] = {0, 4, 1, 3, 2};

std::shared_ptr<TSprite> Picture(int layer, const char* name, float x, float y)
{
    std::shared_ptr<TSprite> sprite = TSprite::Create(layer, TTexture::Get(name, 0));
    sprite->SetPosition(x, y);
    return sprite;
}

TString Decimal(int value)
{
    return TString::Format("%d", value);
}

// Keeps the reserve within what the five cells can show: -1 becomes 0, 2.5 stays and 7 becomes 5.
float ClampReserve(float value)
{
    return value < 0.0f ? 0.0f : value > GameHud::kMaxReserve ? GameHud::kMaxReserve : value;
}
} // namespace

// IsKindOf compares this pointer, so only the address has to be unique; the value of the char
// plays no part.
const TClassId GameHud::ClassId = &kGameHudClass;

// The way to get a usable HUD. The constructor alone leaves the child pointers null, and Update,
// HitTest and the mouse methods use them without checking.
std::shared_ptr<GameHud> GameHud::Create(int layer, TClock* clock)
{
    std::shared_ptr<GameHud> hud = std::make_shared<GameHud>(layer);
    // Has to come before Build, which hands the clock to the eyes, the hint, the battery and the
    // gauge cells; setting it later would not reach them. It is a plain pointer that the HUD does
    // not own.
    hud->mClock = clock;
    hud->Build();
    return hud;
}

GameHud::GameHud(int layer) : TSprite(layer) {}

GameHud::~GameHud() = default;

void GameHud::Build()
{
    mBackground = Picture(0, "ui/hiddenobject/background", 400, 523);
    AddChild(mBackground);
    mPortrait = Picture(1, "ui/hiddenobject/char_tav", 754, 506);
    AddChild(mPortrait);
    mEyes = TAnimatedSprite::Create(1000);
    mEyes->SetTexture(TAnimatedTexture::Get("ui/hiddenobject/taveyesanim/taveyes", TString(), TString()));
    mEyes->SetPosition(759, 473);
    mEyes->SetClock(mClock);
    mEyes->Play("DoAnim");
    AddChild(mEyes);
    mInstruction = TTextSprite::Create(380, 80, 5, kFont, 18, kBlack, 0);
    mInstruction->SetPosition(420, 563);
    mInstruction->SetVisible(false);
    AddChild(mInstruction);

    BuildButtons();

    mTimerText = TTextSprite::Create(100, 20, 5, TString(), 20, TVec4(1, 1, 0, 1), 1000);
    mTimerText->GetSpec().mMatrix.ScaleUniform(0.7f);
    mTimerText->SetPosition(492, 513);
    mTimerText->SetText(FormatTime(0));
    mTimerText->SetVisible(false);
    AddChild(mTimerText);
    mTimerPlate = Picture(999, "ui/hiddenobject/bellbar/barempty", 492, 514);
    mTimerPlate->GetSpec().mMatrix.ScaleUniform(0.7f);
    mTimerPlate->SetVisible(false);
    AddChild(mTimerPlate);

    mBellBar = BellBar::Create(11);
    mBellBar->SetVisible(false);
    AddChild(mBellBar);

    mHint = HintButton::Create(10, 0);
    mHint->SetAnimations(TAnimatedTexture::Get("minigames/hidden/anim/lightbulbflick"),
                         TAnimatedTexture::Get("minigames/hidden/anim/lightbulbflick"),
                         TAnimatedTexture::Get("minigames/hidden/anim/lightbulbflick"),
                         TAnimatedTexture::Get("minigames/hidden/anim/lightbulbanim"));
    mHint->SetPosition(53, 495);
    mHint->SetClock(mClock);
    AddChild(mHint);

    BuildReserve();

    // Without a profile the battery starts at 0, and a negative stored count is raised to 0 as
    // well.
    CurProfile* profile = CurProfile::Get();
    const int batteries = profile ? profile->GetBatteryCount() : 0;
    mBattery = Battery::Create(10);
    mBattery->SetPosition(53, 553);
    mBattery->SetClock(mClock);
    mBattery->SetCount(batteries < 0 ? 0 : batteries);
    AddChild(mBattery);

    BuildTopBar();
}

void GameHud::BuildButtons()
{
    // The images are fetched once and shared by the buttons of each kind.
    const std::shared_ptr<TTexture> menuIdle = TTexture::Get("ui/common/buttons/button_menu_idle", 0);
    const std::shared_ptr<TTexture> menuPressed = TTexture::Get("ui/common/buttons/button_menu_pressed", 0);
    const std::shared_ptr<TTexture> menuHover = TAnimatedTexture::Get("ui/common/buttons/button_menu_hl");
    const std::shared_ptr<TTexture> tabUp = TTexture::Get("ui/common/buttons/tabup", 0);
    const std::shared_ptr<TTexture> tabDown = TTexture::Get("ui/common/buttons/tabdown", 0);
    const std::shared_ptr<TTexture> tabOver = TTexture::Get("ui/common/buttons/tabrollover", 0);
    const std::shared_ptr<TTexture> tabDisabled = TTexture::Get("ui/common/buttons/tabdisabled", 0);

    // The build order fixes only the order among the HUD's children. The buttons are still stored
    // under their table index, because that index is what callers and the mouse methods use.
    for (int index : kButtonBuildOrder)
    {
        const ButtonSpec& spec = kButtons[index];
        std::shared_ptr<HudButton> button = HudButton::Create(10, spec.sticky);
        if (spec.tab)
            button->SetImages(tabUp, tabDown, tabOver, tabDisabled);
        else
            button->SetImages(menuIdle, menuPressed, menuHover, menuPressed);
        button->SetPositionInt(spec.x, spec.y);
        if (index == kButtonMap)
            button->SetState(HudButton::kDisabled);
        button->SetLabel(GameText(spec.label), spec.size, 0, 0, 5, kFont, kBlack);
        if (spec.tab)
            button->SetSounds("audio/sound/clicktab.ogg", "audio/sound/mouseover.ogg");
        if (spec.state == HudButton::kHidden)
            button->SetState(HudButton::kHidden);
        AddChild(button);
        mButtons[index] = button;
    }
}

// Needs mClock. A stored 2500 gives a target of 2.5 hints, a stored 7000 is cut to 5, and no
// profile gives 0.
void GameHud::BuildReserve()
{
    CurProfile* profile = CurProfile::Get();
    const int stored = profile ? profile->GetPowerReserve() : 0;
    // The profile keeps thousandths of a hint; what it holds is taken only as
    // far as the gauge goes, so an edited store gives no more hints.
    mReserveTarget = ClampReserve(static_cast<float>(stored) / 1000.0f);
    mReserveShown = 0.0f;
    for (int i = 0; i < kReserveCells; ++i)
    {
        std::shared_ptr<ProgressBar> cell = ProgressBar::Create(9, kCells[i].animation);
        // Not quite 500: the gauge's own float.
        cell->duration = 499.99997f;
        cell->SetImagePosition(kCells[i].x, kCells[i].y);
        if (kCells[i].mirrored)
            cell->GetSpec().mFlags |= TDrawSpec::kFlipX;
        cell->SetValue(0.0f, true);
        cell->SetClock(mClock);
        mCells[i] = cell;
    }
    for (int index : kCellAddOrder)
        AddChild(mCells[index]);
    // Brings the gauge up to a stored reserve at once instead of letting it creep up on screen. At
    // this rate a single millisecond covers 5, the whole gauge, and AnimateReserve stops at the
    // target. Should the frame time be 0, the gauge stays empty and Update fills it at the normal
    // rate.
    if (mReserveShown != mReserveTarget)
        AnimateReserve(kBuildReserveRate);
}

void GameHud::BuildTopBar()
{
    std::shared_ptr<TTexture> texture = TTexture::Get("ui/common/bg/topbar", 0);
    const int height = texture ? texture->GetHeight() : 0;
    mTopBarHeight = static_cast<float>(height);
    mTopBar = TSprite::Create(0, texture);
    // Places the centre half a height above the screen's top edge, so the whole bar starts out of
    // view. SlideTopBar later moves it down by one full height.
    mTopBar->SetPosition(400, -mTopBarHeight / 2.0f);
    mTopBar->SetVisible(false);
    AddChild(mTopBar);

    // Relative to the bar, whose centre is at x = 400, so the texts stand at 175, 400 and 625.
    const float x[3] = {-225, 0, 225};
    for (int i = 0; i < 3; ++i)
    {
        mTopBarTexts[i] =
            TTextSprite::Create(266, static_cast<unsigned>(height), 5, kFont, height / 3, kBlack, 0);
        mTopBarTexts[i]->SetPosition(x[i], 0);
        mTopBar->AddChild(mTopBarTexts[i]);
    }
    RefreshTopBar();
}

// Called at the end of BuildTopBar and again whenever a view asks. Without a profile the three
// figures read 0.
void GameHud::RefreshTopBar()
{
    CurProfile* profile = CurProfile::Get();
    const int activities = profile ? profile->GetActivitiesCompleted() : 0;
    const int chapters = profile ? profile->GetChaptersDone() : 0;
    const int bells = profile ? profile->GetBellCount() : 0;
    // The totals 108, 12 and 100 are fixed here and do not come from the profile. The order
    // matches the texts from left to right.
    const TString texts[3] = {
        GameText("hud_activities_completed", Decimal(activities), Decimal(108)),
        GameText("hud_chapters_completed", Decimal(chapters), Decimal(12)),
        GameText("hud_bells_found", Decimal(bells), Decimal(100)),
    };
    for (int i = 0; i < 3; ++i)
        if (mTopBarTexts[i])
            mTopBarTexts[i]->SetText(texts[i]);
}

bool GameHud::HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth)
{
    // The controls are the HUD's children: they are asked under its state.
    const TDrawSpec spec = TDrawSpec::Combine(mSpec, parent);
    // The battery, the timer, the instruction and the top bar are not asked, so a point on one of
    // them counts only where a tested part also lies under it.
    TSprite* const parts[] = {mBellBar.get(), mHint.get(), mBackground.get(), mPortrait.get(), mEyes.get()};
    for (TSprite* part : parts)
        if (part->HitTest(x, y, spec, threshold, depth))
            return true;
    for (const std::shared_ptr<HudButton>& button : mButtons)
        if (button->HitTest(x, y, spec, threshold, depth))
            return true;
    return false;
}

// The order matters in two places. The hint is updated before DrainReserve reads its charge, and
// the gauge moves before the drain lowers the target, so a drain shows on the gauge one frame
// later.
void GameHud::Update()
{
    for (const std::shared_ptr<ProgressBar>& cell : mCells)
        cell->Update();
    if (mReserveShown != mReserveTarget)
        AnimateReserve(kReserveRate);
    mBattery->Update();
    mHint->Update();
    DrainReserve();
    SlideTopBar();
    mBellBar->Update();
    // Null until ShowScoreBar is first called; after that it is updated even while hidden.
    if (mScoreBar)
        mScoreBar->Update();
}

// Callers check first that the gauge is off its target. At the normal rate a 16 ms frame moves it
// by 0.032, and a full sweep from 0 to 5 takes 2500 ms.
void GameHud::AnimateReserve(float rate)
{
    const float ms = static_cast<float>(GameFrameTime());
    const float direction = mReserveShown < mReserveTarget ? 1.0f : -1.0f;
    mReserveShown += ms * rate * direction;
    // A step can pass the target in either direction. Without this stop the gauge would swing
    // around it and Update would never see the two values equal.
    if ((direction > 0 && mReserveShown > mReserveTarget) ||
        (direction < 0 && mReserveShown < mReserveTarget))
        mReserveShown = mReserveTarget;

    // Whole hints fill whole cells and the rest goes to the next one: at 2.4, cells 0 and 1 get
    // 1.0 and cell 2 gets 0.4.
    int filled = 0;
    while (filled < static_cast<int>(mReserveShown) && filled < kReserveCells)
        mCells[filled++]->SetValue(1.0f, true);
    // With all five cells filled there is no next one, so the index falls back to 0 rather than
    // running past the array.
    const int partial = filled < kReserveCells ? filled : 0;
    mCells[partial]->SetValue(mReserveShown - static_cast<float>(partial), true);
}

// Moves charge from the reserve to the hint, the same amount off one as onto the other. With a
// charge of 0.5, a reserve of 2 and a 16 ms frame, the reserve drops to 1.968 and the hint rises
// to 0.532.
void GameHud::DrainReserve()
{
    const float charge = mHint->GetCharge();
    if (charge >= 1.0f)
        return;
    const float drain = static_cast<float>(GameFrameTime()) * kReserveRate;
    // A reserve smaller than one frame's drain stays.
    if (mReserveTarget > drain)
    {
        mReserveTarget -= drain;
        mHint->SetCharge(charge + drain);
    }
}

// Moves only while the bar is visible, so the slide starts when a view first shows it. Hiding does
// not put the bar back: shown again, it goes on from where it stopped.
void GameHud::SlideTopBar()
{
    if (!mTopBar->IsVisible())
        return;
    const float rest = mTopBarHeight / 2.0f;
    // A reference into the sprite's own matrix, so the assignments below move the bar itself.
    float& y = mTopBar->GetSpec().mMatrix[2].y;
    if (y < rest)
    {
        // The speed scales with the height, so any bar takes the same time. One 60 high travels
        // from -30 to 30, and a 15 ms frame moves it by 1.2.
        y += static_cast<float>(GameFrameTime()) * mTopBarHeight / kTopBarSlideTime;
        if (y > rest)
            y = rest;
    }
}

// The first control that takes the press ends the search. A press taken by the hint or the battery
// therefore never reaches the bell bar. Nothing is carried out here beyond what the controls do
// themselves.
int GameHud::OnMouseDown(const TVec2& point)
{
    if (mHint->OnMouseDown(point))
        return kCodeHint;
    if (mBattery->OnMouseDown(point))
        return kCodeBattery;
    // Any other press also retracts the bell panel.
    if (mBellBar->Click(point))
        return kCodeNone;
    // The loop index doubles as the answer, which is why kButtonMenu to kButtonGame must stay 0 to
    // 6.
    for (int i = 0; i < kButtonCount; ++i)
        if (mButtons[i]->OnMouseDown(point))
            return i;
    return kCodeNone;
}

bool GameHud::OnMouseMove(const TVec2& point)
{
    // All three see the move.
    bool over = mHint->OnMouseMove(point);
    // The call stands to the left of the || on purpose: the other way round, a hit on an earlier
    // control would skip it and leave its hover state out of date.
    over = mBattery->OnMouseMove(point) || over;
    over = mBellBar->HoverTest(point) || over;
    // Every button sees the move, so that one the mouse jumped off straight
    // onto an earlier one loses its highlight.
    bool onButton = false;
    for (const std::shared_ptr<HudButton>& button : mButtons)
        onButton = button->OnMouseMove(point) || onButton;
    if (onButton)
        return over;
    // The point is in the parent's coordinates, so the HUD's own state is all that is needed here;
    // HitTest has to combine it with the parent's first.
    if (mBackground->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), mSpec, 1, -1))
        return true;
    return over;
}

int GameHud::OnMouseUp(const TVec2& point)
{
    if (mHint->OnMouseUp(point))
        return kCodeHint;
    if (mBattery->OnMouseUp(point))
        return kCodeBattery;
    for (int i = 0; i < kButtonCount; ++i)
        if (mButtons[i]->OnMouseUp(point))
            return i;
    // Asked last, so a control over the portrait wins. The portrait is reported on release only;
    // OnMouseDown has no answer for it.
    if (mPortrait->HitTest(static_cast<int>(point.x), static_cast<int>(point.y), mSpec, 1, -1))
        return kCodePortrait;
    return kCodeNone;
}

// The mouse methods only report kCodeBattery, so a view has to call this for a click to have any
// effect. The checks come first, so a refused use costs no battery.
void GameHud::UseBattery()
{
    const int count = mBattery->GetCount();
    if (mHint->GetCharge() >= 1.0f || count == 0)
    {
        PlayWidgetSound(kErrorSound);
        return;
    }
    mBattery->SetCount(count - 1);
    // The hint's state stays: a recharging hint returns to normal at its next update.
    mHint->SetCharge(1.0f);
    PlayWidgetSound(kBatterySound);
    // Without a game state the battery is still spent; only the count of uses is skipped.
    if (TGameState* state = TGameState::Get())
        state->SetState("++battery_used", 1);
}

void GameHud::EnableHint(bool enable)
{
    mHint->SetState(enable ? HudButton::kNormal : HudButton::kDisabled);
}

void GameHud::EnableBattery(bool enable)
{
    mBattery->SetState(enable ? HudButton::kNormal : HudButton::kDisabled);
}

// The state change comes after the charge is set, so whatever the disabled state does to the
// charge has the last word.
void GameHud::SetHintCharge(float charge)
{
    mHint->SetCharge(charge);
    if (charge < 1.0f)
        mHint->SetState(HudButton::kDisabled);
}

float GameHud::GetHintCharge() const
{
    return mHint->GetCharge();
}

void GameHud::SetHintMeter(float level)
{
    mHint->SetMeter(level);
}

void GameHud::SetHintRechargeTime(int ms)
{
    mHint->SetRechargeTime(static_cast<float>(ms));
}

void GameHud::SetBatteryCount(int count)
{
    mBattery->SetCount(count);
}

int GameHud::GetBatteryCount() const
{
    return mBattery->GetCount();
}

void GameHud::CollectBattery(int index, const TString& scene)
{
    mBattery->Collect(index, scene);
}

// Changes the target only. The gauge catches up over the next frames, and DrainReserve works with
// the new amount at once.
void GameHud::SetPowerReserve(float reserve)
{
    mReserveTarget = ClampReserve(reserve);
}

void GameHud::CollectBell(int index, const TString& scene)
{
    mBellBar->Collect(index, scene);
}

void GameHud::RestoreBell(int index, const TString& scene)
{
    mBellBar->AddFound(index, scene, true);
}

void GameHud::SetBellsComplete()
{
    mBellBar->SetComplete();
}

void GameHud::ResetBells()
{
    mBellBar->ResetKeys();
}

void GameHud::MarkAllBellsFound()
{
    mBellBar->MarkKeysFound();
}

// Build leaves the line hidden. The first call reveals it, and no method here hides it again.
void GameHud::SetInstruction(const TString& key)
{
    TString text = GameText(key);
    if (text == TStringTable::kMissingText)
        text = key;
    mInstruction->SetText(text);
    mInstruction->SetVisible(true);
}

// Replaces the whole label, so the text key and the size 15 repeat the list entry of kButtons and
// have to change along with it.
void GameHud::SetListCount(int n)
{
    mButtons[kButtonList]->SetLabel(GameText("hud_list") + " (" + Decimal(n) + ")", 15, 0, 0, 0, kFont,
                                    kBlack);
}

void GameHud::SetTime(int ms)
{
    mTimerText->SetText(FormatTime(ms));
}

void GameHud::SetScore(int score)
{
    // A score given before the bar exists is dropped, not kept for later. Only the upper end is
    // limited here.
    if (mScoreBar)
        mScoreBar->SetValue(score > ScoreBar::kMaximum ? ScoreBar::kMaximum : score);
}

// The size comes from the texture, or is 0 by 0 when there is none. Later calls only switch the
// visibility and keep the score.
void GameHud::ShowScoreBar(bool show)
{
    if (!mScoreBar)
    {
        std::shared_ptr<TTexture> texture = TTexture::Get("ui/hiddenobject/scorebar/scorebar", 0);
        const unsigned width = texture ? static_cast<unsigned>(texture->GetWidth()) : 0;
        const unsigned height = texture ? static_cast<unsigned>(texture->GetHeight()) : 0;
        mScoreBar = ScoreBar::Create(width, height, 5, kFont, 16, TVec4(1, 1, 1, 1), 0);
        mScoreBar->SetTexture(texture);
        mScoreBar->SetPosition(690, 508);
        // Kept out of the HUD's tree: the HUD does not draw it. Its place lies
        // under the map button, and the views only ever give it a score of 0,
        // which shows as an empty plate.
    }
    mScoreBar->SetVisible(show);
}

void GameHud::SetButtonState(int index, int state)
{
    // GetButton gives null for an index outside 0 to 6, so codes such as kCodeNone or
    // kCodePortrait are ignored here.
    if (std::shared_ptr<HudButton> button = GetButton(index))
        button->SetState(state);
}

void GameHud::SetButtonSticky(int index, int sticky)
{
    if (std::shared_ptr<HudButton> button = GetButton(index))
        button->SetSticky(sticky);
}

void GameHud::AnimateEyes(bool freeze)
{
    if (freeze)
    {
        mEyes->SetCurrentFrame(0);
        mEyes->Pause(true, -1);
    }
    else
    {
        mEyes->Pause(false, -1);
    }
}

// The eyes are a separate sprite laid over the portrait, so both have to switch together or the
// eyes would hang in the air.
void GameHud::SetPortraitVisible(bool visible)
{
    mPortrait->SetVisible(visible);
    mEyes->SetVisible(visible);
}

void GameHud::SetTimerVisible(bool visible)
{
    mTimerText->SetVisible(visible);
    mTimerPlate->SetVisible(visible);
}

void GameHud::SetBellBarVisible(bool visible)
{
    mBellBar->SetVisible(visible);
}

// Visibility does not stop Update, so a hidden hint that is not full still draws on the reserve.
void GameHud::SetHintVisible(bool visible)
{
    mHint->SetVisible(visible);
    // The reserve's cells stand around the bulb and feed it: without the
    // bulb they would frame an empty place.
    for (const std::shared_ptr<ProgressBar>& cell : mCells)
        cell->SetVisible(visible);
}

void GameHud::SetTopBarVisible(bool visible)
{
    mTopBar->SetVisible(visible);
}

// 125000 ms gives "02 : 05". Only the minutes are capped and the seconds run on: 6030000 ms, which
// is 100 minutes and 30 seconds, gives "99 : 30".
TString GameHud::FormatTime(int ms)
{
    if (ms < 0)
        return "NEGATIVE";
    int minutes = ms / 60000;
    if (minutes > 99)
        minutes = 99;
    const int seconds = ms % 60000 / 1000;
    return TString::Format("%02d : %02d", minutes, seconds);
}

std::shared_ptr<HudButton> GameHud::GetButton(int index) const
{
    return index >= 0 && index < kButtonCount ? mButtons[index] : nullptr;
}

std::shared_ptr<ProgressBar> GameHud::GetReserveCell(int index) const
{
    return index >= 0 && index < kReserveCells ? mCells[index] : nullptr;
}

std::shared_ptr<TTextSprite> GameHud::GetTopBarText(int index) const
{
    return index >= 0 && index < 3 ? mTopBarTexts[index] : nullptr;
}
