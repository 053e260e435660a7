// The game HUD over the sample game's pictures: its build, mouse codes,
// batteries, the power reserve and its drain into the hint, texts and bars.
#include "game/framework/gamehud.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/battery.h"
#include "game/framework/bellbar.h"
#include "game/framework/hintbutton.h"
#include "game/framework/progressbar.h"
#include "game/framework/scorebar.h"
#include "render/tanimatedsprite.h"
#include "tests/game/hudfixture.h"
#include "tests/support/pngreference.h"
#include "ui/ttextsprite.h"

namespace
{

const char* kError = "audio/sound/clickobject_error.ogg";
const char* kBatterySound = "audio/sound/clickbattery.ogg";
const char* kHintFull = "audio/sound/hint_full.ogg";

// Points on the controls' drawn pixels, in screen coordinates.
const TVec2 kHintPoint(53, 495);
const TVec2 kBatteryPoint(53, 553);
const TVec2 kMenuPoint(678, 583);
const TVec2 kRecapPoint(678, 555);
const TVec2 kPortraitPoint(754, 535);
const TVec2 kBarPoint(400, 470); // the bottom bar, clear of every control
const TVec2 kScenePoint(400, 300);

class GameHudTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        LinkSampleContent();
        // A first frame of game time, as a view's first update has.
        Frame(16);
    }
    void ReleaseSprites() override { mHud.reset(); }
    std::shared_ptr<GameHud> Make()
    {
        mHud = GameHud::Create(0, &mClock);
        MarkLog();
        return mHud;
    }
    void Step(uint32_t ms)
    {
        Frame(ms);
        mHud->Update();
    }
    float Cell(int i) { return mHud->GetReserveCell(i)->GetValue(); }

    TClock mClock;
    std::shared_ptr<GameHud> mHud;
};

} // namespace

TEST(GameHudFormatTime, MinutesAndSecondsCappedAndNegative)
{
    const struct
    {
        int ms;
        const char* text;
    } cases[] = {{0, "00 : 00"},       {65000, "01 : 05"}, {425999, "07 : 05"},
                 {6000000, "99 : 00"}, {-1, "NEGATIVE"},   {7199999, "99 : 59"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GameHud::FormatTime(c.ms).CStr(), c.text) << c.ms;
}

TEST_F(GameHudTest, TheBuildPlacesEveryPartOnItsLayer)
{
    Make();
    ASSERT_TRUE(mHud->GetBackground());
    EXPECT_TRUE(mHud->GetBackground()->GetTexture());
    EXPECT_TRUE(mHud->GetPortrait()->GetTexture());
    EXPECT_EQ(mHud->GetEyes()->GetFrameCount(), 3);
    EXPECT_FALSE(mHud->GetInstruction()->IsVisible());
    EXPECT_FALSE(mHud->GetTimerText()->IsVisible());
    EXPECT_STREQ(mHud->GetTimerText()->GetText().CStr(), "00 : 00");
    EXPECT_FALSE(mHud->GetBellBar()->IsVisible());
    EXPECT_FALSE(mHud->GetTopBar()->IsVisible());
    EXPECT_FALSE(mHud->GetScoreBar());

    // Children in drawing order, their layers never falling.
    int last = -1000;
    for (const std::shared_ptr<TSprite>& child : mHud->GetChildren())
    {
        EXPECT_GE(child->GetLayer(), last);
        last = child->GetLayer();
    }

    const struct
    {
        const char* label;
        int x, y, state, sticky;
    } buttons[] = {{"Menu", 678, 583, 0, 0},  {"Map", 678, 527, 3, 0},       {"List", 285, 516, 0, 1},
                   {"Items", 397, 516, 0, 1}, {"Case File", 678, 555, 0, 0}, {"Chapter", 285, 516, 4, 1},
                   {"Game", 397, 516, 4, 1}};
    for (int i = 0; i < GameHud::kButtonCount; ++i)
    {
        std::shared_ptr<HudButton> button = mHud->GetButton(i);
        int x, y;
        button->GetPositionInt(&x, &y);
        EXPECT_EQ(x, buttons[i].x) << i;
        EXPECT_EQ(y, buttons[i].y) << i;
        EXPECT_EQ(button->GetState(), buttons[i].state) << i;
        EXPECT_EQ(button->GetSticky(), buttons[i].sticky) << i;
        EXPECT_STREQ(button->GetLabel()->GetText().CStr(), buttons[i].label) << i;
        EXPECT_EQ(button->GetLayer(), 10);
    }
    EXPECT_STREQ(mHud->GetButton(2)->GetClickSound().CStr(), "audio/sound/clicktab.ogg");
    EXPECT_STREQ(mHud->GetButton(0)->GetClickSound().CStr(), "audio/sound/clickselect1.ogg");
    EXPECT_EQ(mHud->GetButton(0)->GetLabel()->GetWidth(),
              static_cast<unsigned>(mHud->GetButton(0)->GetTexture()->GetWidth()));

    // The right-hand cells are mirrored.
    for (int i = 0; i < GameHud::kReserveCells; ++i)
    {
        EXPECT_EQ(mHud->GetReserveCell(i)->GetSpec().mFlags & TDrawSpec::kFlipX,
                  i >= 3 ? TDrawSpec::kFlipX : 0)
            << i;
        EXPECT_FLOAT_EQ(mHud->GetReserveCell(i)->duration, 499.99997f);
    }

    EXPECT_STREQ(mHud->GetTopBarText(0)->GetText().CStr(), "Activities 0 / 108");
    EXPECT_STREQ(mHud->GetTopBarText(1)->GetText().CStr(), "Chapter 0 / 12");
    EXPECT_STREQ(mHud->GetTopBarText(2)->GetText().CStr(), "Bells 0 / 100");
    const float h = static_cast<float>(mHud->GetTopBar()->GetTexture()->GetHeight());
    EXPECT_EQ(mHud->GetTopBar()->GetSpec().mMatrix[2].y, -h / 2);
}

TEST_F(GameHudTest, AStoredReserveFillsTheCellsAtOnce)
{
    mProfile->SetPowerReserve(2500);
    Make();
    EXPECT_FLOAT_EQ(mHud->GetPowerReserve(), 2.5f);
    EXPECT_FLOAT_EQ(mHud->GetReserveShown(), 2.5f);
    EXPECT_EQ(Cell(0), 1.0f);
    EXPECT_EQ(Cell(1), 1.0f);
    EXPECT_FLOAT_EQ(Cell(2), 0.5f);
    EXPECT_EQ(Cell(3), 0.0f);
    EXPECT_EQ(Cell(4), 0.0f);
    EXPECT_EQ(mHud->GetReserveCell(2)->GetImage()->GetCurrentFrame(), 3);
}

TEST_F(GameHudTest, ANegativeStoredReserveCountsAsNoneAndTheGaugeFollowsTheTarget)
{
    mProfile->SetPowerReserve(-400);
    Make();
    EXPECT_EQ(mHud->GetPowerReserve(), 0.0f);
    mHud->SetPowerReserve(9.0f);
    EXPECT_EQ(mHud->GetPowerReserve(), 5.0f);
    Step(250);
    EXPECT_FLOAT_EQ(mHud->GetReserveShown(), 0.5f);
    EXPECT_FLOAT_EQ(Cell(0), 0.5f);
    for (int i = 0; i < 10; ++i)
        Step(1000);
    EXPECT_EQ(mHud->GetReserveShown(), 5.0f);
    for (int i = 0; i < GameHud::kReserveCells; ++i)
        EXPECT_EQ(Cell(i), 1.0f) << i;
    mHud->SetPowerReserve(-1.0f);
    EXPECT_EQ(mHud->GetPowerReserve(), 0.0f);
}

// The stored reserve is taken only as far as the gauge goes: five hints. The
// last thousandth below the top is kept; anything above it, up to the end of
// int, gives the full five.
TEST_F(GameHudTest, AStoredReserveIsHeldToTheGaugesFiveHints)
{
    const struct
    {
        int stored;
        float target;
    } cases[] = {{4999, 4.999f}, {5000, 5.0f}, {5001, 5.0f}, {100000000, 5.0f}, {INT_MAX, 5.0f},
                 {1, 0.001f},    {0, 0.0f},    {-1, 0.0f},   {INT_MIN, 0.0f}};
    for (const auto& c : cases)
    {
        mProfile->SetPowerReserve(c.stored);
        Make();
        EXPECT_FLOAT_EQ(mHud->GetPowerReserve(), c.target) << c.stored;
        EXPECT_FLOAT_EQ(mHud->GetReserveShown(), c.target) << c.stored;
    }
    mProfile->SetPowerReserve(INT_MAX);
    Make();
    for (int i = 0; i < GameHud::kReserveCells; ++i)
        EXPECT_EQ(Cell(i), 1.0f) << i;
}

TEST_F(GameHudTest, UsingABatteryFillsTheHintOnlyWhenItIsNotFullAndOneIsLeft)
{
    mProfile->SetBatteryCount(3);
    Make();
    EXPECT_EQ(mHud->GetBatteryCount(), 3);
    TGameState* state = TGameState::Get();

    // A full hint: the error sound and nothing else.
    mHud->UseBattery();
    EXPECT_EQ(Sounds(), Names{kError});
    EXPECT_EQ(mHud->GetBatteryCount(), 3);
    EXPECT_EQ(state->GetState("battery_used").ToInt(), 0);

    // No battery left: likewise.
    mHud->SetHintCharge(0.0f);
    mHud->SetBatteryCount(0);
    MarkLog();
    mHud->UseBattery();
    EXPECT_EQ(Sounds(), Names{kError});
    EXPECT_EQ(mHud->GetHintCharge(), 0.0f);

    // A recharging hint: full at once, normal again at the next update.
    mHud->SetBatteryCount(2);
    mHud->SetHintRechargeTime(60000);
    MarkLog();
    mHud->UseBattery();
    EXPECT_EQ(Sounds(), Names{kBatterySound});
    EXPECT_EQ(mHud->GetBatteryCount(), 1);
    EXPECT_EQ(mProfile->GetBatteryCount(), 1);
    EXPECT_EQ(mHud->GetHintCharge(), 1.0f);
    EXPECT_EQ(state->GetState("battery_used").ToInt(), 1);
    EXPECT_EQ(mHud->GetHint()->GetState(), HudButton::kDisabled);
    Step(16);
    EXPECT_EQ(mHud->GetHint()->GetState(), HudButton::kNormal);
    EXPECT_EQ(Sounds(), Names{kHintFull});
}

TEST_F(GameHudTest, TheReserveDrainsIntoAnEmptiedHint)
{
    Make();
    mHud->SetPowerReserve(5.0f);
    for (int i = 0; i < 5; ++i)
        Step(1000);
    mHud->SetHintCharge(0.0f);
    EXPECT_EQ(mHud->GetHint()->GetState(), HudButton::kDisabled);
    // Short frames, so that the whole frame that fills the hint adds little.
    int elapsed = 0;
    while (mHud->GetHintCharge() < 1.0f && elapsed < 2000)
    {
        Step(2);
        elapsed += 2;
    }
    // The recharge adds its own share, so a little less than half a second.
    EXPECT_LT(elapsed, 500);
    EXPECT_GT(elapsed, 490);
    EXPECT_NEAR(mHud->GetPowerReserve(), 4.0f, 0.02f);
    Step(16);
    EXPECT_EQ(mHud->GetHint()->GetState(), HudButton::kNormal);

    // A reserve below one frame's drain stays where it is.
    mHud->SetPowerReserve(0.01f);
    mHud->SetHintCharge(0.0f);
    Step(16);
    EXPECT_FLOAT_EQ(mHud->GetPowerReserve(), 0.01f);
    // While the game frame is paused nothing moves.
    mHud->SetPowerReserve(3.0f);
    mSettings->framePaused = true;
    const float charge = mHud->GetHintCharge();
    Step(500);
    EXPECT_EQ(mHud->GetHintCharge(), charge);
    EXPECT_EQ(mHud->GetPowerReserve(), 3.0f);
}

TEST_F(GameHudTest, ASetChargeBelowFullEmptiesTheHint)
{
    Make();
    mHud->SetHintCharge(0.5f);
    EXPECT_EQ(mHud->GetHintCharge(), 0.0f);
    EXPECT_EQ(mHud->GetHint()->GetState(), HudButton::kDisabled);
    mHud->EnableHint(true);
    mHud->SetHintCharge(1.0f);
    EXPECT_EQ(mHud->GetHint()->GetState(), HudButton::kNormal);
    mHud->EnableBattery(false);
    EXPECT_EQ(mHud->GetBattery()->GetState(), HudButton::kDisabled);
    mHud->SetHintRechargeTime(-1);
    EXPECT_EQ(mHud->GetHint()->GetRechargeTime(), -1.0f);
}

TEST_F(GameHudTest, MouseCodes)
{
    mProfile->SetBatteryCount(3);
    Make();
    mHud->SetBellBarVisible(true);

    // Over the bottom bar, but over no control: the HUD has the mouse.
    EXPECT_TRUE(mHud->OnMouseMove(kBarPoint));
    EXPECT_FALSE(mHud->OnMouseMove(kScenePoint));
    // Over a button alone the answer is false.
    EXPECT_FALSE(mHud->OnMouseMove(kMenuPoint));
    EXPECT_EQ(mHud->GetButton(0)->GetState(), HudButton::kHover);
    EXPECT_EQ(mHud->OnMouseDown(kMenuPoint), 0);
    EXPECT_EQ(mHud->OnMouseUp(kMenuPoint), 0);

    mHud->OnMouseMove(kRecapPoint);
    EXPECT_EQ(mHud->OnMouseDown(kRecapPoint), 4);
    EXPECT_EQ(mHud->OnMouseUp(kRecapPoint), 4);

    EXPECT_TRUE(mHud->OnMouseMove(kHintPoint));
    EXPECT_EQ(mHud->OnMouseDown(kHintPoint), GameHud::kCodeHint);
    EXPECT_EQ(mHud->OnMouseUp(kHintPoint), GameHud::kCodeHint);
    EXPECT_EQ(mHud->GetHint()->GetState(), HudButton::kDisabled);

    EXPECT_TRUE(mHud->OnMouseMove(kBatteryPoint));
    EXPECT_EQ(mHud->OnMouseDown(kBatteryPoint), GameHud::kCodeBattery);
    EXPECT_EQ(mHud->OnMouseUp(kBatteryPoint), GameHud::kCodeBattery);

    EXPECT_EQ(mHud->OnMouseUp(kPortraitPoint), GameHud::kCodePortrait);
    EXPECT_EQ(mHud->OnMouseUp(kScenePoint), GameHud::kCodeNone);

    // A press on the bell bar slides its panel out and is no control.
    const TVec2 bell(760, 25);
    EXPECT_TRUE(mHud->OnMouseMove(bell));
    EXPECT_EQ(mHud->OnMouseDown(bell), GameHud::kCodeNone);
    EXPECT_EQ(mHud->GetBellBar()->GetSlideState(), 1);
    EXPECT_EQ(mHud->OnMouseUp(bell), GameHud::kCodeNone);
    // Any other press retracts it.
    EXPECT_EQ(mHud->OnMouseDown(kScenePoint), GameHud::kCodeNone);
    EXPECT_EQ(mHud->GetBellBar()->GetSlideState(), 0);

    EXPECT_TRUE(
        mHud->HitTest(static_cast<int>(kBarPoint.x), static_cast<int>(kBarPoint.y), TDrawSpec(), 1, -1));
    EXPECT_FALSE(
        mHud->HitTest(static_cast<int>(kScenePoint.x), static_cast<int>(kScenePoint.y), TDrawSpec(), 1, -1));
}

TEST_F(GameHudTest, AButtonTheMouseJumpsOffLosesItsHighlight)
{
    Make();
    mHud->OnMouseMove(kRecapPoint);
    ASSERT_EQ(mHud->GetButton(GameHud::kButtonRecap)->GetState(), HudButton::kHover);
    // The menu button comes before the recap button and takes the move.
    EXPECT_FALSE(mHud->OnMouseMove(kMenuPoint));
    EXPECT_EQ(mHud->GetButton(GameHud::kButtonMenu)->GetState(), HudButton::kHover);
    EXPECT_EQ(mHud->GetButton(GameHud::kButtonRecap)->GetState(), HudButton::kNormal);
}

TEST_F(GameHudTest, TabsLatchUntilTheViewReleasesThem)
{
    Make();
    const TVec2 list(285, 520);
    mHud->OnMouseMove(list);
    EXPECT_EQ(mHud->OnMouseDown(list), GameHud::kButtonList);
    EXPECT_EQ(Sounds(), (Names{"audio/sound/mouseover.ogg", "audio/sound/clicktab.ogg"}));
    EXPECT_EQ(mHud->OnMouseUp(list), GameHud::kButtonList);
    mHud->OnMouseMove(kScenePoint);
    EXPECT_EQ(mHud->GetButton(GameHud::kButtonList)->GetState(), HudButton::kPressed);
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kNormal);
    EXPECT_EQ(mHud->GetButton(GameHud::kButtonList)->GetState(), HudButton::kNormal);
    mHud->SetButtonSticky(GameHud::kButtonList, 0);
    EXPECT_EQ(mHud->GetButton(GameHud::kButtonList)->GetSticky(), 0);
    // Out of range indexes reach no button.
    std::vector<int> before;
    for (int i = 0; i < GameHud::kButtonCount; ++i)
        before.push_back(mHud->GetButton(i)->GetState());
    for (int index : {int(GameHud::kButtonCount), -1, INT_MAX, INT_MIN})
    {
        EXPECT_EQ(mHud->GetButton(index), nullptr) << index;
        mHud->SetButtonState(index, HudButton::kPressed);
    }
    for (int i = 0; i < GameHud::kButtonCount; ++i)
        EXPECT_EQ(mHud->GetButton(i)->GetState(), before[size_t(i)]) << i;
}

TEST_F(GameHudTest, InstructionListCountAndTimerTexts)
{
    Make();
    mHud->SetInstruction("look_here");
    EXPECT_STREQ(mHud->GetInstruction()->GetText().CStr(), "Find the objects");
    EXPECT_TRUE(mHud->GetInstruction()->IsVisible());
    mHud->SetInstruction("no_such_label");
    EXPECT_STREQ(mHud->GetInstruction()->GetText().CStr(), "no_such_label");
    mHud->SetListCount(7);
    EXPECT_STREQ(mHud->GetButton(GameHud::kButtonList)->GetLabel()->GetText().CStr(), "List (7)");
    mHud->SetTime(65000);
    EXPECT_STREQ(mHud->GetTimerText()->GetText().CStr(), "01 : 05");
    mHud->SetTimerVisible(true);
    EXPECT_TRUE(mHud->GetTimerText()->IsVisible());
}

// The score bar is made, placed, refreshed and given its visibility, but the
// HUD does not draw it: shown, it would be an empty plate under the map
// button.
TEST_F(GameHudTest, TheScoreBarIsMadeOnFirstUseButNotDrawnWithTheHud)
{
    TRenderer::Get()->GetDisplayHandler()->CalibratePixelOffset();
    Make();
    const Picture without = DrawScreen(*mHud);
    mHud->SetScore(5); // no score bar yet: nothing happens
    mHud->ShowScoreBar(true);
    std::shared_ptr<ScoreBar> bar = mHud->GetScoreBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetParent(), nullptr);
    EXPECT_TRUE(bar->IsVisible());
    int x, y;
    bar->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 690);
    EXPECT_EQ(y, 508);
    EXPECT_EQ(bar->GetWidth(), static_cast<unsigned>(bar->GetBackground()->GetTexture()->GetWidth()));
    mHud->SetScore(1500000);
    Step(16);
    EXPECT_STREQ(bar->GetText().CStr(), "999,999");
    EXPECT_TRUE(DrawScreen(*mHud).argb == without.argb);
    mHud->ShowScoreBar(false);
    EXPECT_EQ(mHud->GetScoreBar(), bar);
    EXPECT_FALSE(bar->IsVisible());
}

TEST_F(GameHudTest, TheTopBarSlidesIntoViewOnlyWhileShown)
{
    Make();
    const float h = static_cast<float>(mHud->GetTopBar()->GetTexture()->GetHeight());
    Step(375);
    EXPECT_EQ(mHud->GetTopBar()->GetSpec().mMatrix[2].y, -h / 2);
    mHud->SetTopBarVisible(true);
    Step(375);
    EXPECT_FLOAT_EQ(mHud->GetTopBar()->GetSpec().mMatrix[2].y, 0.0f);
    Step(1000);
    EXPECT_FLOAT_EQ(mHud->GetTopBar()->GetSpec().mMatrix[2].y, h / 2);
}

TEST_F(GameHudTest, BellsBatteriesAndTheEyes)
{
    Make();
    mHud->CollectBell(2, "hog_room02");
    EXPECT_EQ(mProfile->GetInt("hog_room_bell_2"), 1);
    EXPECT_EQ(mHud->GetBellBar()->GetFoundCount(), 1);
    for (int i = 0; i < 5; ++i)
        mHud->RestoreBell(i, "hog_room02");
    EXPECT_TRUE(mHud->GetBellBar()->IsComplete());
    mHud->CollectBattery(1, "hog_room02");
    EXPECT_EQ(mProfile->GetInt("hog_room02_battery_1"), 1);
    EXPECT_EQ(mHud->GetBatteryCount(), 1);

    mHud->AnimateEyes(true);
    EXPECT_EQ(mHud->GetEyes()->GetCurrentFrame(), 0);
    mHud->SetPortraitVisible(false);
    EXPECT_FALSE(mHud->GetPortrait()->IsVisible());
    EXPECT_FALSE(mHud->GetEyes()->IsVisible());
    EXPECT_EQ(mHud->OnMouseUp(kPortraitPoint), GameHud::kCodeNone);
    // The hint goes with its reserve gauge, and comes back with it.
    for (bool visible : {false, true})
    {
        mHud->SetHintVisible(visible);
        EXPECT_EQ(mHud->GetHint()->IsVisible(), visible);
        for (int i = 0; i < GameHud::kReserveCells; ++i)
            EXPECT_EQ(mHud->GetReserveCell(i)->IsVisible(), visible) << i;
    }
}

namespace
{

struct Rgb
{
    int r, g, b;
};

Rgb At(const Picture& picture, int x, int y)
{
    const uint32_t p = picture.argb[size_t(y) * size_t(picture.width) + size_t(x)];
    return Rgb{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}

} // namespace

TEST_F(GameHudTest, TheHudDrawsItsPartsInPlace)
{
    TRenderer::Get()->GetDisplayHandler()->CalibratePixelOffset();
    mProfile->SetBatteryCount(12);
    mProfile->SetPowerReserve(2500);
    Make();
    mHud->SetInstruction("look_here");
    mHud->SetTimerVisible(true);
    mHud->SetBellBarVisible(true);
    mHud->SetTime(65000);
    const Picture screen = DrawScreen(*mHud);
    ASSERT_EQ(screen.width, 800);
    if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
        WritePng(std::string(folder) + "/hud.png", screen);

    const struct
    {
        const char* part;
        int x, y;
        bool (*looks)(Rgb);
    } checks[] = {
        {"nothing above the bar", 400, 300, [](Rgb c) { return c.r + c.g + c.b == 0; }},
        {"wooden bar", 150, 590, [](Rgb c) { return c.r > c.g && c.g > c.b && c.r > 30; }},
        {"paper panel", 560, 590, [](Rgb c) { return c.r > 200 && c.g > 190 && c.b > 150; }},
        {"list tab", 300, 520, [](Rgb c) { return c.r > 180 && c.g > 160; }},
        {"menu button", 700, 588, [](Rgb c) { return c.r > 120 && c.r > c.b + 40; }},
        {"portrait", 754, 475, [](Rgb c) { return c.r > 150 && c.g > 100; }},
        {"lit bulb", 53, 482, [](Rgb c) { return c.r > 200 && c.g > 170 && c.b < 200; }},
        {"battery", 44, 565, [](Rgb c) { return c.g > c.r; }},
        {"bell counter", 770, 10, [](Rgb c) { return c.r > 30 && c.r > c.b; }},
    };
    for (const auto& check : checks)
    {
        const Rgb c = At(screen, check.x, check.y);
        EXPECT_TRUE(check.looks(c)) << check.part << " at " << check.x << "," << check.y << " is " << c.r
                                    << "," << c.g << "," << c.b;
    }
}

namespace
{

struct Piece
{
    const char* name;
    TRect bounds;
};

TRect Bounds(TSprite& sprite, int depth)
{
    TRect r = TSprite::kEmptyBounds;
    sprite.GetBounds(r, TDrawSpec(), depth);
    return r;
}

bool Overlap(const TRect& a, const TRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The darkest pixel inside a rectangle of the picture, as the sum of its channels.
int Darkest(const Picture& picture, const TRect& r)
{
    int darkest = 3 * 255;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
        {
            const Rgb c = At(picture, x, y);
            darkest = std::min(darkest, c.r + c.g + c.b);
        }
    return darkest;
}

} // namespace

// The columns where the gold bell's own colour shows in the top 50 rows,
// as {leftmost, rightmost}; {800, -1} when it shows nowhere.
std::pair<int, int> BellColumns(const Picture& screen)
{
    std::pair<int, int> columns(800, -1);
    for (int py = 0; py < 50; ++py)
        for (int px = 560; px < 800; ++px)
        {
            const Rgb c = At(screen, px, py);
            if (c.r > 215 && c.g > 170 && c.g < 205 && c.b < 90)
            {
                columns.first = std::min(columns.first, px);
                columns.second = std::max(columns.second, px);
            }
        }
    return columns;
}

// Retracted, the bell counter shows its whole bell clear of the screen's
// right edge; slid out, the bell stays inside the panel's rim.
TEST_F(GameHudTest, TheBellCounterShowsItsWholeBellRetractedAndSlidOut)
{
    Make();
    mHud->SetBellBarVisible(true);
    TRenderer::Get()->GetDisplayHandler()->CalibratePixelOffset();
    const std::pair<int, int> retracted = BellColumns(DrawScreen(*mHud));
    EXPECT_GE(retracted.first, 760);
    EXPECT_LE(retracted.second, 795);

    ASSERT_TRUE(mHud->GetBellBar()->Click(TVec2(785, 25)));
    for (int i = 0; i < 60; ++i)
        Step(16);
    const std::pair<int, int> out = BellColumns(DrawScreen(*mHud));
    EXPECT_GE(out.first, 630);
    EXPECT_LE(out.second, 670);
}

// Every piece the player sees lies on the 800 x 600 screen and none is drawn
// over another one. The bell panel slid out shows the largest count whole,
// inside its rim and clear of the screen's edge.
TEST_F(GameHudTest, ThePiecesLieOnTheScreenAndApart)
{
    mProfile->AddBells(100);
    // The sample game's own labels, as the panel shows them.
    std::filesystem::copy_file(std::filesystem::path(QM_SOURCE_DIR) / "assets/strings.xml",
                               mRoot / "assets/strings.xml",
                               std::filesystem::copy_options::overwrite_existing);
    mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
    Make();
    mHud->SetTimerVisible(true);
    mHud->SetBellBarVisible(true);
    ASSERT_TRUE(mHud->GetBellBar()->Click(TVec2(790, 25)));
    for (int i = 0; i < 60; ++i)
        Step(16);
    int x = 0, y = 0;
    mHud->GetBellBar()->GetPositionInt(&x, &y);
    ASSERT_EQ(x, 734);
    TRenderer::Get()->GetDisplayHandler()->CalibratePixelOffset();
    const Picture screen = DrawScreen(*mHud);
    if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
        WritePng(std::string(folder) + "/hud-bells-shown.png", screen);
    // The panel's rows: its rim is the rightmost thing drawn, before the
    // edge, and the white count ends inside it.
    int rim = 0, text = 0;
    for (int py = 5; py < 45; ++py)
        for (int px = 560; px < 800; ++px)
        {
            const Rgb c = At(screen, px, py);
            if (c.r + c.g + c.b > 0)
                rim = std::max(rim, px);
            if (c.r > 200 && c.g > 200 && c.b > 200)
                text = std::max(text, px);
        }
    EXPECT_LT(rim, 798);
    EXPECT_GT(text, 700);
    EXPECT_LT(text, rim - 4);

    std::vector<Piece> pieces = {
        {"portrait", Bounds(*mHud->GetPortrait(), 0)},
        {"timer plate", Bounds(*mHud->GetTimerPlate(), 0)},
        {"hint bulb", Bounds(*mHud->GetHint(), 1)},
        {"battery", Bounds(*mHud->GetBattery(), 1)},
    };
    const char* const buttons[] = {"menu", "map", "list tab", "items tab", "case file"};
    for (int i = 0; i < 5; ++i)
        pieces.push_back({buttons[i], Bounds(*mHud->GetButton(i), -1)});

    for (const Piece& piece : pieces)
    {
        const TRect& r = piece.bounds;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 800 && r.bottom <= 600)
            << piece.name << " at " << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
    }
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j)
            EXPECT_FALSE(Overlap(pieces[i].bounds, pieces[j].bounds))
                << pieces[i].name << " " << pieces[i].bounds.left << "," << pieces[i].bounds.top << " to "
                << pieces[i].bounds.right << "," << pieces[i].bounds.bottom << " and " << pieces[j].name
                << " " << pieces[j].bounds.left << "," << pieces[j].bounds.top << " to "
                << pieces[j].bounds.right << "," << pieces[j].bounds.bottom;
    // The eyes are the portrait's own.
    const TRect eyes = Bounds(*mHud->GetEyes(), 0);
    const TRect& portrait = pieces[0].bounds;
    EXPECT_TRUE(eyes.left >= portrait.left && eyes.right <= portrait.right && eyes.top >= portrait.top &&
                eyes.bottom <= portrait.bottom);
}

// The disabled map button must not pass for a live one: its label's ink is
// faded, not the black of the buttons that can be clicked.
TEST_F(GameHudTest, ADisabledButtonLooksDisabled)
{
    TRenderer::Get()->GetDisplayHandler()->CalibratePixelOffset();
    Make();
    // The plate inside its rounded rim, where only the label draws dark.
    TRect map = Bounds(*mHud->GetButton(GameHud::kButtonMap), -1);
    map = TRect(map.left + 6, map.top + 5, map.right - 6, map.bottom - 5);
    ASSERT_EQ(mHud->GetButton(GameHud::kButtonMap)->GetState(), HudButton::kDisabled);
    const int disabled = Darkest(DrawScreen(*mHud), map);
    mHud->SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
    const int enabled = Darkest(DrawScreen(*mHud), map);
    EXPECT_LT(enabled, 60);
    EXPECT_GT(disabled, enabled + 150) << "disabled " << disabled << ", enabled " << enabled;
}

// The portrait is a cameo: hat, hair and shoulders are painted inside its oval
// frame, so nothing of it shows outside the ellipse its picture bounds.
TEST_F(GameHudTest, ThePortraitStaysInsideItsFrame)
{
    Picture portrait;
    ASSERT_TRUE(ReadPng(std::string(QM_SOURCE_DIR) + "/assets/ui/hiddenobject/char_tav.png", portrait));
    const float rx = portrait.width / 2.0f, ry = portrait.height / 2.0f;
    int outside = 0;
    for (int y = 0; y < portrait.height; ++y)
        for (int x = 0; x < portrait.width; ++x)
        {
            const float dx = (x + 0.5f - rx) / rx, dy = (y + 0.5f - ry) / ry;
            const uint32_t alpha = portrait.argb[size_t(y) * size_t(portrait.width) + size_t(x)] >> 24;
            if (dx * dx + dy * dy > 1.05f && alpha > 16)
                ++outside;
        }
    EXPECT_EQ(outside, 0);
}

// The top bar counts the chapters done, as the story counts them from 1:
// none while the first is under way, one once its tally marked it done; a
// refresh reads them again.
TEST_F(GameHudTest, TheTopBarCountsTheChaptersDone)
{
    const struct
    {
        int chapter;
        int done; // "chapter_done_<chapter>"
        const char* text;
    } cases[] = {{-1, -1, "Chapter 0 / 12"}, {0, -1, "Chapter 0 / 12"}, {1, -1, "Chapter 0 / 12"},
                 {1, 1, "Chapter 1 / 12"},   {4, -1, "Chapter 3 / 12"}, {4, 1, "Chapter 4 / 12"},
                 {2147483647, 1, "Chapter 0 / 12"}};
    for (const auto& c : cases)
    {
        mProfile->SetInt("curchapter", c.chapter, true);
        mProfile->SetInt(TString::Format("chapter_done_%d", c.chapter), c.done, true);
        Make();
        EXPECT_STREQ(mHud->GetTopBarText(1)->GetText().CStr(), c.text) << c.chapter << " " << c.done;
    }
    mProfile->SetInt("curchapter", 1, true);
    mProfile->SetInt("chapter_done_1", -1, true);
    Make();
    mProfile->SetInt("chapter_done_1", 1, true);
    EXPECT_STREQ(mHud->GetTopBarText(1)->GetText().CStr(), "Chapter 0 / 12");
    mHud->RefreshTopBar();
    EXPECT_STREQ(mHud->GetTopBarText(1)->GetText().CStr(), "Chapter 1 / 12");
}
