#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "game/framework/levelmanager.h"
#include "game/framework/screenchanger.h"
#include "game/framework/transitionmanager.h"
#include "game/framework/transitionwindow.h"
#include "lua/lua.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "tests/game/screenfixture.h"
#include "ui/twindowscript.h"
#include "tests/support/platformaccess.h"

namespace
{

class TransitionTest : public GameScreenTest
{
protected:
    void SetUp() override
    {
        GameScreenTest::SetUp();
        // The level's screen script notes that it ran.
        Put("assets/scripts/next.lua", "gNextRuns = (gNextRuns or 0) + 1\n");
        Put("assets/scripts/other.lua", "gOtherRuns = (gOtherRuns or 0) + 1\n");
        ClearAssetIndex();
        BuildAssetIndex();
        mTransitions = TransitionManager::Create();
        mWin = mTransitions->GetWindow();
    }

    // One pass of the platform's tasks after ms milliseconds.
    void Step(uint32_t ms)
    {
        StepManualTime(ms);
        mPlatform->GetTaskList().Update(0);
    }
    // Steps of ms until the transition ends; the number of steps taken.
    int RunToEnd(uint32_t ms, int limit = 10000)
    {
        int steps = 0;
        while (mTransitions->IsBusy() && steps < limit)
        {
            Step(ms);
            ++steps;
        }
        return steps;
    }
    // Steps of ms until the screens swapped; the number of steps taken.
    int RunToSwap(uint32_t ms, int limit = 10000)
    {
        int steps = 0;
        while (mWin->IsCoveringIn() && mTransitions->IsBusy() && steps < limit)
        {
            Step(ms);
            ++steps;
        }
        return steps;
    }
    double LuaNumber(const char* global)
    {
        lua_State* L = mManager->GetWindowScript()->GetState();
        lua_pushstring(L, global);
        lua_gettable(L, LUA_GLOBALSINDEX);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    float FillScaleX(int side) { return mWin->GetFill(side)->GetSpec().mMatrix[0].x; }
    float FillScaleY(int side) { return mWin->GetFill(side)->GetSpec().mMatrix[1].y; }

    TransitionManager* mTransitions = nullptr;
    TransitionWindow* mWin = nullptr;
};

TEST_F(TransitionTest, ManagerIsTheLevelManagersScreenChanger)
{
    EXPECT_EQ(GetScreenChanger(), mTransitions);
    EXPECT_EQ(TransitionManager::Get(), mTransitions);
    EXPECT_FALSE(mTransitions->IsBusy());
}

TEST_F(TransitionTest, FadeSwapsOnTheSixteenthStepOfSixteenMilliseconds)
{
    PushLayer("old");
    mTransitions->Begin("scripts/next.lua", 0, 400, 300);
    EXPECT_TRUE(mTransitions->IsBusy());
    EXPECT_EQ(mWin->GetAlpha(), 0.0f);
    for (int i = 1; i <= 15; ++i)
    {
        Step(16);
        EXPECT_NEAR(mWin->GetAlpha(), 0.064f * i, 1e-4f) << i;
        EXPECT_TRUE(mWin->IsCoveringIn());
    }
    EXPECT_STREQ(mManager->GetTopModal()->GetName().CStr(), "old");
    EXPECT_EQ(LuaNumber("gNextRuns"), 0);
    // 1.024 passes full cover: the swap, and the uncovering starts at 1.
    Step(16);
    EXPECT_FALSE(mWin->IsCoveringIn());
    EXPECT_EQ(mWin->GetAlpha(), 1.0f);
    EXPECT_EQ(LuaNumber("gNextRuns"), 1);
    ASSERT_EQ(mManager->GetModalStack().size(), 2u);
    EXPECT_STREQ(mManager->GetTopModal()->GetName().CStr(), "");
    // 250 ms back down.
    EXPECT_EQ(RunToEnd(16), 16);
    EXPECT_FALSE(mTransitions->IsBusy());
    EXPECT_FALSE(mManager->RemoveOverlay(mWin));
    EXPECT_EQ(LuaNumber("gNextRuns"), 1);
}

TEST_F(TransitionTest, FadeDurationsByType)
{
    struct Case
    {
        int type;
        int toSwap;
        int toEnd;
    } cases[] = {
        {0, 16, 16},
        {1, 63, 63}, // a quarter of the rate: 1000 ms each way (1008 ms at 16 ms)
        // Types that do not exist fade as type 0 instead of never ending.
        {5, 16, 16},
        {-1, 16, 16},
        {1000, 16, 16},
    };
    for (const Case& c : cases)
    {
        mTransitions->Begin("scripts/next.lua", c.type, 400, 300);
        // Type 1 in steps of 16 ms: 62.5 steps reach 1; the 63rd passes it.
        EXPECT_EQ(RunToSwap(16), c.toSwap) << c.type;
        EXPECT_EQ(RunToEnd(16), c.toEnd) << c.type;
        EXPECT_FALSE(mTransitions->IsBusy()) << c.type;
    }
    EXPECT_EQ(LuaNumber("gNextRuns"), 5);
}

TEST_F(TransitionTest, BeginWhileBusyChangesNothing)
{
    mTransitions->Begin("scripts/next.lua", 0, 400, 300);
    Step(16);
    Step(16);
    const float alpha = mWin->GetAlpha();
    mTransitions->Begin("scripts/other.lua", 2, 0, 0);
    EXPECT_STREQ(mWin->GetTargetScript().CStr(), "scripts/next.lua");
    EXPECT_EQ(mWin->GetType(), 0u);
    EXPECT_EQ(mWin->GetAlpha(), alpha);
    EXPECT_FALSE(mWin->GetCircleGroup());
    // The running transition goes on from where it was.
    Step(16);
    EXPECT_NEAR(mWin->GetAlpha(), alpha + 0.064f, 1e-4f);
    RunToEnd(16);
    EXPECT_EQ(LuaNumber("gNextRuns"), 1);
    EXPECT_EQ(LuaNumber("gOtherRuns"), 0);
    // Once it is over, the next one starts.
    mTransitions->Begin("scripts/other.lua", 0, 400, 300);
    RunToEnd(16);
    EXPECT_EQ(LuaNumber("gOtherRuns"), 1);
}

TEST_F(TransitionTest, SwapKeepsTheBaseScreenAndTellsEachControllerOnce)
{
    TScreen* base = mManager->GetBaseScreen();
    TModalWindow* level = PushLayer("level");
    auto* first = AddController(level);
    first->StartAnimation(0, true, true, false);
    // A controller deeper in its layer is found too.
    TModalWindow* popup = PushLayer("popup");
    auto* panel = new TWindow;
    popup->AddChild(panel, false);
    auto* second = AddController(panel);
    // A "basewindow" that is no controller, and a layer without one.
    TModalWindow* plain = PushLayer("plain");
    auto* notController = new TWindow;
    notController->SetName("basewindow");
    plain->AddChild(notController, false);
    PushLayer("empty");
    // A controller in the top layer stops its updates when the cover starts.
    auto* top = AddController(mManager->GetTopModal());
    top->StartAnimation(0, true, true, false);
    TWindowAnim* topTask = top->GetAnimTask();

    mTransitions->Begin("scripts/next.lua", 0, 400, 300);
    EXPECT_NE(top->GetAnimTask(), topTask);
    RunToSwap(16);
    EXPECT_EQ(first->exits, 1);
    EXPECT_EQ(second->exits, 1);
    EXPECT_EQ(top->exits, 1);
    // The popped layers go at the next event; the exits are not repeated.
    RunToEnd(16);
    mManager->FlushClosedWindows();
    ASSERT_EQ(mManager->GetModalStack().size(), 2u);
    EXPECT_EQ(mManager->GetModalStack()[0], base);
    EXPECT_EQ(LuaNumber("gNextRuns"), 1);
}

TEST_F(TransitionTest, TheEndShowsTheMouseAndSetsBothCursorsAgain)
{
    mPlatform->ShowMouse(false);
    PlatformState(mPlatformObject).SoftwareCursor().reset();
    PlatformState(mPlatformObject).HardwareCursor().reset();
    mTransitions->Begin("scripts/next.lua", 0, 400, 300);
    RunToSwap(16);
    EXPECT_FALSE(mPlatformObject->IsMouseVisible());
    RunToEnd(16);
    EXPECT_TRUE(mPlatformObject->IsMouseVisible());
    EXPECT_TRUE(PlatformState(mPlatformObject).SoftwareCursor());
    EXPECT_TRUE(PlatformState(mPlatformObject).HardwareCursor());
}

TEST_F(TransitionTest, CircleAtTheOriginStartsWithTheMinimumBands)
{
    mTransitions->Begin("scripts/next.lua", 2, 0, 0);
    ASSERT_TRUE(mWin->GetCircleGroup());
    EXPECT_EQ(mWin->GetCircleScale(), 1.0f);
    EXPECT_FLOAT_EQ(FillScaleX(0), 0.125f);
    EXPECT_FLOAT_EQ(FillScaleY(2), 0.08f);
    // The circle picture reaches 400 right and 300 down of the corner.
    EXPECT_FLOAT_EQ(FillScaleX(1), 0.5f);
    EXPECT_FLOAT_EQ(FillScaleY(3), 0.5f);
}

TEST_F(TransitionTest, CircleShrinksSymmetricallyOnTheCentreThenGrowsBack)
{
    mTransitions->Begin("scripts/next.lua", 2, 400, 300);
    EXPECT_FLOAT_EQ(FillScaleX(0), 0.125f);
    EXPECT_FLOAT_EQ(FillScaleX(1), 0.125f);
    TRect bounds;
    for (int i = 0; i < 10; ++i)
    {
        Step(16);
        const float scale = mWin->GetCircleScale();
        EXPECT_NEAR(scale, std::pow(1.0f - 0.15f, i + 1), 1e-4f);
        // The bands follow the picture's edges and reach the screen's.
        TDrawSpec root = TDrawSpec::Combine(mWin->GetRoot()->GetSpec(), TDrawSpec());
        mWin->GetCircle()->GetBounds(bounds, root, 0);
        EXPECT_NEAR(bounds.left, 800 - bounds.right, 1) << i;
        EXPECT_NEAR(bounds.top, 600 - bounds.bottom, 1) << i;
        for (int side = 0; side < 4; ++side)
        {
            TRect fill;
            mWin->GetFill(side)->GetBounds(fill, root, 0);
            const TRect expected[4] = {TRect(0, 0, bounds.left, 600), TRect(bounds.right, 0, 800, 600),
                                       TRect(0, 0, 800, bounds.top), TRect(0, bounds.bottom, 800, 600)};
            EXPECT_LE(fill.left, expected[side].left) << i << " side " << side;
            EXPECT_LE(fill.top, expected[side].top) << i << " side " << side;
            EXPECT_GE(fill.right, expected[side].right) << i << " side " << side;
            EXPECT_GE(fill.bottom, expected[side].bottom) << i << " side " << side;
        }
    }
    const int toSwap = RunToSwap(16) + 10;
    // 0.85 per step falls below 0.005 on the 33rd.
    EXPECT_EQ(toSwap, 33);
    EXPECT_LT(mWin->GetCircleScale(), 0.005f);
    EXPECT_EQ(LuaNumber("gNextRuns"), 1);
    RunToEnd(16);
    EXPECT_GE(mWin->GetCircleScale(), 1.0f);
    EXPECT_FALSE(mWin->GetCircleGroup());
    EXPECT_TRUE(mWin->GetRoot()->GetChildren().empty());
}

TEST_F(TransitionTest, CircleSurvivesAStepLongerThanTheWholeShrink)
{
    mTransitions->Begin("scripts/next.lua", 2, 400, 300);
    Step(500);
    EXPECT_FALSE(mWin->IsCoveringIn());
    EXPECT_GT(mWin->GetCircleScale(), 0.0f);
    EXPECT_LT(RunToEnd(16), 100);
    EXPECT_FALSE(mTransitions->IsBusy());
}

TEST_F(TransitionTest, SnapshotIsTheTopLayerInGrayFadingInHoldingAndReleased)
{
    // Red 0xC0, green 0x40, blue 0x20: (0.59 * 64 + 0.30 * 192 + 0.11 * 32) * 0.9 = 88.99.
    PushPage("old", 0xFFC04020);
    mTransitions->Begin("scripts/next.lua", 3, 400, 300);
    std::shared_ptr<TTexture> snapshot = mWin->GetSnapshotTexture();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->GetWidth(), 800);
    std::vector<uint32_t> pixels = ReadTexture(snapshot, 800, 600);
    ASSERT_EQ(pixels.size(), 800u * 600u);
    EXPECT_EQ(pixels[300 * 800 + 400], 0xFF585858u);
    EXPECT_EQ(pixels[0], 0xFF585858u);
    EXPECT_EQ(mWin->GetSnapshotSprite()->GetSpec().mAlpha, 0.0f);
    EXPECT_EQ(mWin->GetHoldTime(), 1000.0f);

    // 500 ms in, 1000 ms held, then the swap.
    Step(250);
    EXPECT_FLOAT_EQ(mWin->GetSnapshotSprite()->GetSpec().mAlpha, 0.5f);
    Step(250);
    EXPECT_FLOAT_EQ(mWin->GetSnapshotSprite()->GetSpec().mAlpha, 1.0f);
    Step(16);
    EXPECT_EQ(mWin->GetHoldTime(), 984.0f);
    Step(984);
    EXPECT_FALSE(mWin->IsCoveringIn());
    EXPECT_EQ(LuaNumber("gNextRuns"), 1);
    // The picture is cleared at the swap; the overlay leaves 500 ms later.
    pixels = ReadTexture(snapshot, 800, 600);
    EXPECT_EQ(pixels[300 * 800 + 400], 0u);
    Step(250);
    EXPECT_TRUE(mTransitions->IsBusy());
    Step(251);
    EXPECT_FALSE(mTransitions->IsBusy());
    // Nothing of the snapshot stays behind.
    EXPECT_TRUE(mWin->GetRoot()->GetChildren().empty());
    EXPECT_FALSE(mWin->GetSnapshotTexture());
    std::weak_ptr<TTexture> left = snapshot;
    snapshot.reset();
    EXPECT_TRUE(left.expired());
}

TEST_F(TransitionTest, SnapshotThenCircle)
{
    PushPage("old", 0xFF808080);
    mTransitions->Begin("scripts/next.lua", 4, 400, 300);
    ASSERT_TRUE(mWin->GetCircleGroup());
    EXPECT_FALSE(mWin->GetCircleGroup()->IsVisible());
    Step(500);
    Step(999);
    EXPECT_FALSE(mWin->GetCircleGroup()->IsVisible());
    Step(1);
    EXPECT_TRUE(mWin->GetCircleGroup()->IsVisible());
    EXPECT_TRUE(mWin->IsCoveringIn());
    EXPECT_EQ(mWin->GetCircleScale(), 1.0f);
    EXPECT_EQ(RunToSwap(16), 33);
    // The snapshot goes at full cover.
    EXPECT_FALSE(mWin->GetSnapshotSprite());
    EXPECT_EQ(LuaNumber("gNextRuns"), 1);
    RunToEnd(16);
    EXPECT_TRUE(mWin->GetRoot()->GetChildren().empty());
}

TEST_F(TransitionTest, FramesMidTransitionShowTheFadeTheCircleAndTheGrayPicture)
{
    PushPage("old", 0xFFFFFFFF);

    // Type 0, half way: white under half-covering black.
    mTransitions->Begin("scripts/next.lua", 0, 400, 300);
    for (int i = 0; i < 8; ++i)
        Step(16);
    DrawFrame(mWin);
    KeepScreenshot("fade");
    for (const auto& [x, y] : {std::pair{400, 300}, std::pair{5, 5}, std::pair{795, 595}})
    {
        EXPECT_NEAR(Red(Pixel(x, y)), 124, 3) << x << "," << y;
        EXPECT_EQ(Red(Pixel(x, y)), Blue(Pixel(x, y)));
    }
    RunToEnd(16);
    mManager->FlushClosedWindows();

    // Type 2 at half size: the old screen inside a circle of radius 148 around
    // the centre, black everywhere else.
    PushPage("white", 0xFFFFFFFF);
    mTransitions->Begin("scripts/next.lua", 2, 400, 300);
    while (mWin->GetCircleScale() > 0.5f)
        Step(16);
    const float radius = 296.0f * mWin->GetCircleScale();
    DrawFrame(mWin);
    KeepScreenshot("circle");
    EXPECT_EQ(Pixel(400, 300), 0xFFFFFFu);
    EXPECT_EQ(Pixel(400 + static_cast<int>(radius) - 4, 300), 0xFFFFFFu);
    EXPECT_EQ(Pixel(400, 300 - static_cast<int>(radius) + 4), 0xFFFFFFu);
    EXPECT_EQ(Pixel(400 + static_cast<int>(radius) + 4, 300), 0u);
    // Inside the circle picture's corner, and in each band.
    EXPECT_EQ(Pixel(400 + static_cast<int>(radius * 0.8f), 300 + static_cast<int>(radius * 0.8f)), 0u);
    for (const auto& [x, y] : {std::pair{0, 300}, std::pair{799, 300}, std::pair{400, 0}, std::pair{400, 599},
                               std::pair{0, 0}, std::pair{799, 599}})
        EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
    RunToEnd(16);
    mManager->FlushClosedWindows();

    // Type 3 once faded in: the old screen in gray, darkened.
    PushPage("colour", 0xFFC04020);
    mTransitions->Begin("scripts/next.lua", 3, 400, 300);
    Step(500);
    Step(16);
    DrawFrame(mWin);
    KeepScreenshot("snapshot");
    for (const auto& [x, y] : {std::pair{400, 300}, std::pair{5, 5}, std::pair{795, 595}})
    {
        EXPECT_NEAR(Red(Pixel(x, y)), 0x58, 2) << x << "," << y;
        EXPECT_EQ(Red(Pixel(x, y)), Green(Pixel(x, y)));
        EXPECT_EQ(Red(Pixel(x, y)), Blue(Pixel(x, y)));
    }
}

TEST_F(TransitionTest, LevelLaunchesRunThroughTheTransition)
{
    LevelManager* levels = LevelManager::Create();
    Put("assets/scripts/hiddengame.lua", "gHidden = (gHidden or 0) + 1\n");
    ClearAssetIndex();
    BuildAssetIndex();
    levels->Launch("hog_jail01");
    EXPECT_TRUE(mTransitions->IsBusy());
    // Dropped while the first one runs.
    levels->Launch("hog_jail02");
    RunToEnd(16);
    EXPECT_EQ(LuaNumber("gHidden"), 1);
    EXPECT_STREQ(levels->GetCurrentLevel().CStr(), "hog_jail01");
}

TEST(GraySnapshot, WeightsAreGreenRedBlueDarkenedAndAlphaIsKept)
{
    struct Case
    {
        uint32_t in;
        uint32_t out;
    } cases[] = {
        {0xFFFFFFFF, 0xFFE5E5E5},                           // 255 * 0.9 = 229.5
        {0x80000000, 0x80000000}, {0x00FF0000, 0x00444444}, // red: 76.5 * 0.9 = 68.85
        {0x1200FF00, 0x12878787},                           // green: 150.45 * 0.9 = 135.4
        {0xFF0000FF, 0xFF191919},                           // blue: 28.05 * 0.9 = 25.2
    };
    for (const Case& c : cases)
    {
        uint32_t pixel[2] = {c.in, 0xDEADBEEF};
        GraySnapshotPixels(pixel, 2, 1, 1);
        EXPECT_EQ(pixel[0], c.out) << std::hex << c.in;
        // Only the width is converted, not the rest of the pitch.
        EXPECT_EQ(pixel[1], 0xDEADBEEFu);
    }
}

} // namespace
