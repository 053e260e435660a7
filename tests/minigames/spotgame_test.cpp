// The spot-the-difference prototype: its clock with the miss penalty, the
// differences found and missed, the mirrored cursor, the count and time on
// its HUD, and the end over the game.
#include <gtest/gtest.h>

#include <string>

#include "game/minigames/spotgame.h"
#include "tests/screens/screensfixture.h"
#include "tests/support/pngreference.h"
#include "ui/ttextsprite.h"

namespace
{

// Plays a small generated level through the real dialog, view and HUD. SetUp writes grey pictures,
// OpenSpot builds the dialog from script text and stores the game and its view, and Click, Move
// and Tick then drive them with window coordinates and a manual clock. OpenSpot has to succeed
// first, because these helpers use the stored pointers unchecked. Results are read back from the
// view's getters, the HUD texts, the modal stack and the scripts the screen changer has recorded.
class SpotGameTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        UseSampleFiles({"scripts", "strings.xml"});
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        RegisterWindowTypes();
        // Two pictures of 300 x 200: the left one spans x 100..400, the
        // right one 400..700, both y 200..400. Regions are 20 x 20.
        PutPicture("spot/left.png", 300, 200);
        PutPicture("spot/right.png", 300, 200);
        PutPicture("spot/d.png", 20, 20);
        PutPicture("prototype/objects/spotmarker.png", 24, 24);
        PutPicture("prototype/objects/persuasionresultbg.png", 64, 24);
        PutPicture("prototype/hud/simplecursor.png", 16, 16);
        // The index is rebuilt only after the last picture is on disk, so that the level and the
        // HUD can find the new files by name.
        ClearAssetIndex();
        BuildAssetIndex();
    }
    // The view belongs to the dialog, so the fixture only drops its pointer here and deletes
    // nothing.
    void ReleaseSprites() override { mView = nullptr; }

    void PutPicture(const std::string& name, int width, int height)
    {
        ::Picture picture;
        picture.width = width;
        picture.height = height;
        // The cast comes before the product, so the pixel count is worked out as size_t: 300 x 200
        // gives 60000 opaque grey pixels.
        picture.argb.assign(static_cast<size_t>(width) * height, 0xFF808080u);
        std::filesystem::create_directories((mRoot / "assets" / name).parent_path());
        ASSERT_TRUE(WritePng((mRoot / "assets" / name).string(), picture));
    }

    // Three differences: the first at (150 + 60 i, 250) on the left, the
    // second at (450 + 60 i, 250) on the right.
    SpotView* OpenSpot()
    {
        // Both lists use window coordinates, so a pair lies one picture width apart: for i = 2 the
        // entries are at x = 270 and x = 570.
        std::string original, alternate;
        for (int i = 0; i < 3; ++i)
        {
            original += "{ image = 'spot/d', layer = 1, x = " + std::to_string(150 + 60 * i) + ", y = 250 }, ";
            alternate += "{ image = 'spot/d', layer = 1, x = " + std::to_string(450 + 60 * i) + ", y = 250 }, ";
        }
        mLayer = Open("MakeDialog{ SpotGame{ name = 'spotgame', x = 0, y = 0, w = 800, h = 600, "
                      "level = { background = 'spot/right', backgroundbw = 'spot/left', original = { " +
                      original + "}, alternate = { " + alternate +
                      "} }, SpotView{ name = 'view', x = 0, y = 0, w = 800, h = 600 } } }");
        TWindow* window = mLayer->FindChild("spotgame", -1);
        // ASSERT macros need a void function, so failures here are only reported. The test itself
        // stops on the null result, through ASSERT_TRUE(OpenSpot()).
        EXPECT_TRUE(window && window->IsKindOf(SpotGame::ClassId)) << Log();
        mGame = static_cast<SpotGame*>(window);
        mView = mGame ? mGame->GetView() : nullptr;
        EXPECT_TRUE(mView) << Log();
        return mView;
    }

    // Sends the press alone, without a release, and returns whether the view took it. A miss
    // inside a picture is taken too.
    bool Click(int x, int y)
    {
        TWindowPoint p;
        p.x = x;
        p.y = y;
        return mView->OnMouseDown(p);
    }
    void Move(int x, int y)
    {
        TWindowPoint p;
        p.x = x;
        p.y = y;
        mView->OnMouseMove(p);
    }
    // One frame of the game `ms` later.
    void Tick(uint32_t ms)
    {
        // The clock moves before the update, so the frame already sees the new time.
        StepManualTime(ms);
        mGame->Update();
    }
    std::string TimeShown() const { return mView->GetHud()->GetTimeText()->GetText().CStr(); }
    std::string CountShown() const { return mView->GetHud()->GetCountText()->GetText().CStr(); }

    TModalWindow* mLayer = nullptr;
    SpotGame* mGame = nullptr;
    SpotView* mView = nullptr;
};

TEST_F(SpotGameTest, BuildPlacesThePicturesSideBySideAndCountsTheDifferences)
{
    ASSERT_TRUE(OpenSpot());
    // A picture's position is its middle: 100..400 gives 250 and 400..700 gives 550.
    EXPECT_EQ(mView->GetLeftPicture()->GetSpec().mMatrix[2].x, 250.0f);
    EXPECT_EQ(mView->GetRightPicture()->GetSpec().mMatrix[2].x, 550.0f);
    EXPECT_EQ(mView->GetDifferenceCount(), 3);
    EXPECT_EQ(CountShown(), "3");
    // Until the first frame the HUD holds this start text. After 130 ms of the 60000, 59870 are
    // left, shown as seconds and tenths, cut and not rounded: "59:8".
    EXPECT_EQ(TimeShown(), "00:00");
    EXPECT_FALSE(mView->GetCursor()->IsVisible());
    Tick(130);
    EXPECT_EQ(TimeShown(), "59:8");
}

TEST_F(SpotGameTest, HudShowsCountAndTimeAsTheDisplayAllows)
{
    ASSERT_TRUE(OpenSpot());
    SpotHud& hud = *mView->GetHud();
    // Only the last two digits fit, so 123 shows as "23", while a single digit gets no leading
    // zero.
    const struct
    {
        int count;
        const char* shown;
    } counts[] = {{11, "11"}, {9, "9"}, {0, "0"}, {10, "10"}, {123, "23"}};
    for (const auto& c : counts)
    {
        hud.SetCount(c.count);
        EXPECT_EQ(std::string(hud.GetCountText()->GetText().CStr()), c.shown) << c.count;
    }
    // Seconds keep two digits and the tenth is cut: 5050 ms is "05:0", 99 ms is "00:0", and 125400
    // ms, or 125.4 s, loses its hundred and shows "25:4".
    const struct
    {
        int ms;
        const char* shown;
    } times[] = {{59870, "59:8"}, {60000, "60:0"}, {5050, "05:0"}, {99, "00:0"}, {0, "00:0"}, {125400, "25:4"}};
    for (const auto& t : times)
    {
        hud.SetTime(t.ms);
        EXPECT_EQ(std::string(hud.GetTimeText()->GetText().CStr()), t.shown) << t.ms;
    }
}

TEST_F(SpotGameTest, ThreeMissesTakeThirtySecondsAndTimeOutKeepsTheGameGoing)
{
    ASSERT_TRUE(OpenSpot());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Click(120, 380));
    // Each miss costs 10000 ms. With the next second played, 60000 - 30000 - 1000 leaves 29000,
    // hence "29:0".
    EXPECT_EQ(mView->GetPenalty(), 30000);
    Tick(1000);
    EXPECT_EQ(TimeShown(), "29:0");

    Tick(29000);
    EXPECT_EQ(TimeShown(), "00:0");
    // One millisecond past the end must neither show a negative time nor wrap round; by then the
    // clock is paused.
    Tick(1);
    EXPECT_EQ(TimeShown(), "00:0");
    EXPECT_TRUE(mView->GetClock().IsPaused());
    Tick(5000);
    EXPECT_EQ(TimeShown(), "00:0");

    // The game goes on: a difference is still found.
    EXPECT_TRUE(Click(150, 250));
    EXPECT_EQ(mView->GetRemaining(), 2);
    EXPECT_EQ(CountShown(), "2");
}

TEST_F(SpotGameTest, AFoundRegionClickedAgainCountsAsAMiss)
{
    ASSERT_TRUE(OpenSpot());
    EXPECT_TRUE(Click(150, 250));
    EXPECT_EQ(mView->GetRemaining(), 2);
    // One press settles the pair: the regions on both pictures are marked found, whichever side
    // was pressed.
    EXPECT_TRUE(mView->GetFirstRegion(0)->IsFound());
    EXPECT_TRUE(mView->GetSecondRegion(0)->IsFound());
    EXPECT_TRUE(mView->GetFirstRegion(0)->GetMarker());
    EXPECT_EQ(mView->GetPenalty(), 0);

    // Its counterpart on the right is found already too.
    EXPECT_TRUE(Click(450, 250));
    EXPECT_EQ(mView->GetRemaining(), 2);
    EXPECT_EQ(mView->GetPenalty(), 10000);

    // The second difference found on the right marks both regions.
    EXPECT_TRUE(Click(512, 255));
    // The press at (512, 255) is 2 px right of and 5 px below the difference at (510, 250), so it
    // need not hit the exact point.
    EXPECT_EQ(mView->GetRemaining(), 1);
    EXPECT_TRUE(mView->GetFirstRegion(1)->IsFound());
    EXPECT_EQ(CountShown(), "1");
}

TEST_F(SpotGameTest, APressOutsideBothPicturesIsNotTakenAndCostsNothing)
{
    ASSERT_TRUE(OpenSpot());
    // The first point is left of x = 100, the second below y = 400. Unlike a miss, such a press
    // returns false and adds no penalty.
    EXPECT_FALSE(Click(50, 250));
    EXPECT_FALSE(Click(450, 450));
    EXPECT_EQ(mView->GetPenalty(), 0);
    EXPECT_EQ(mView->GetRemaining(), 3);
}

TEST_F(SpotGameTest, TheCursorMirrorsThePointerOntoTheOtherPicture)
{
    ASSERT_TRUE(OpenSpot());
    Move(150, 260);
    ASSERT_TRUE(mView->GetCursor()->IsVisible());
    // The shift is one picture width, to the right from the left picture and back from the right
    // one: 150 + 300 = 450, and below 600 - 300 = 300. The height stays the same.
    EXPECT_EQ(mView->GetCursor()->GetSpec().mMatrix[2].x, 450.0f);
    EXPECT_EQ(mView->GetCursor()->GetSpec().mMatrix[2].y, 260.0f);
    Move(600, 320);
    EXPECT_TRUE(mView->GetCursor()->IsVisible());
    EXPECT_EQ(mView->GetCursor()->GetSpec().mMatrix[2].x, 300.0f);
    EXPECT_EQ(mView->GetCursor()->GetSpec().mMatrix[2].y, 320.0f);
    Move(50, 50);
    EXPECT_FALSE(mView->GetCursor()->IsVisible());
}

TEST_F(SpotGameTest, TheLastDifferenceOpensTheEndAndItsButtonLeavesForTheLevelSelect)
{
    ASSERT_TRUE(OpenSpot());
    // One frame with nothing found shows that the game's own layer is on top before the end opens.
    Tick(16);
    EXPECT_EQ(mManager->GetTopModal(), mLayer);
    Click(150, 250);
    Click(510, 250);
    // One difference still unfound: the game goes on.
    EXPECT_FALSE(mView->IsOver());
    EXPECT_EQ(CountShown(), "1");
    Tick(16);
    EXPECT_EQ(mManager->GetTopModal(), mLayer);
    // The three pairs are found from mixed sides: 150 and 270 on the left, 510 on the right. The
    // view is over at once; the end layer is looked for after the next frame.
    Click(270, 250);
    EXPECT_TRUE(mView->IsOver());
    Tick(16);
    TModalWindow* top = mManager->GetTopModal();
    ASSERT_NE(top, mLayer);
    EXPECT_TRUE(top->FindChild("talkgameover", -1)) << Log();
    EXPECT_EQ(Log().find("Missing string"), std::string::npos) << Log();

    // Calls the button's script function directly, so the test doesn't depend on where the button
    // lies.
    Run("SpotGameOnBtnQuitClick()");
    ASSERT_EQ(mChanger.mScripts.size(), 1u);
    EXPECT_EQ(mChanger.mScripts[0], "scripts/demomenu.lua");
}

} // namespace
