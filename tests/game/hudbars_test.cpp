// The HUD's bars: bell keys, the bell bar's found list, completion and slide,
// the progress bar's easing and the score bar's text.
#include <fstream>

#include <gtest/gtest.h>

#include "game/framework/bellbar.h"
#include "game/framework/progressbar.h"
#include "game/framework/scorebar.h"
#include "render/tanimatedsprite.h"
#include "tests/game/hudfixture.h"
#include "ui/ttextsprite.h"

namespace
{

// Steps a BellBar, a ProgressBar and a ScoreBar through frames of the manual clock and reads back
// their position, alpha, frame number and text. The first two get fixtures that write their
// pictures into the test's asset tree, rebuild the index and only then create the bar. Their Step
// advances the frame time first and updates the bar second, so an update works with the new time.
// Sounds are read from the log, and reading them moves the mark, so a check sees just what was
// played since the last Sounds or MarkLog.
const char* kSlideIn = "audio/sound/bellcounter_slidein.ogg";
const char* kSlideOut = "audio/sound/bellcounter_slideout.ogg";
const char* kCongratulation = "audio/sound/congratulation2.ogg";

// Binary mode keeps the PNG bytes unchanged; a file that cannot be opened gives an empty string
// rather than a failure.
std::string ReadFixture(const std::string& path)
{
    std::ifstream in(std::string(QM_TEST_DATA) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bar's panel and gold bell are the 64 x 16 test sheet: at rest the
// panel covers 837..900 x 17..32, the bell 755..818 x 16..31.
class BellBarTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        const std::string sheet = ReadFixture("anim/sheet.png");
        Put("assets/ui/hiddenobject/bellbar/bellcounter.png", sheet);
        Put("assets/ui/hiddenobject/bellbar/goldbell.png", sheet);
        // The index built by HudTest::SetUp is older than these two pictures, so it is rebuilt
        // before Create.
        ClearAssetIndex();
        BuildAssetIndex();
        mBar = BellBar::Create(11);
    }
    // TearDown calls this before it shuts down the services and the platform, so no test may keep
    // the bar elsewhere.
    void ReleaseSprites() override { mBar.reset(); }
    void Step(uint32_t ms)
    {
        Frame(ms);
        mBar->Update();
    }
    // The translation in the matrix is the panel's centre: 869 for pixels 837..900.
    float X() const { return mBar->GetSpec().mMatrix[2].x; }

    std::shared_ptr<BellBar> mBar;
};

} // namespace

// The room number goes together with the letter after it, so hog_room02 and hog_room02a share one
// key. A name too short to leave a prefix, or an empty one, still gives a key, which then starts
// with the underscore.
TEST(BellKey, DropsTheRoomVariantSuffix)
{
    const struct
    {
        const char* scene;
        int index;
        const char* key;
    } cases[] = {
        {"hog_room02", 4, "hog_room_bell_4"},
        {"hog_room02a", 4, "hog_room_bell_4"},
        {"hog_jail01", 0, "hog_jail_bell_0"},
        {"ab", 1, "_bell_1"},
        {"", 2, "_bell_2"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(BellKey(c.scene, c.index).CStr(), c.key) << c.scene;
}

TEST_F(BellBarTest, ANewBarRestsOffScreenAndPlaysTheSlideInOnce)
{
    // SetUp set the log mark before Create ran, so the sound of the creation is still in this
    // first list.
    EXPECT_EQ(Sounds(), Names{kSlideIn});
    EXPECT_EQ(X(), 869.0f);
    EXPECT_EQ(mBar->GetSpec().mMatrix[2].y, 25.0f);
    EXPECT_EQ(mBar->GetSlideState(), 0);
    EXPECT_STREQ(mBar->GetCounterText()->GetText().CStr(), "0 of 100 found");
    Step(16);
    EXPECT_EQ(Sounds(), Names{});
}

TEST_F(BellBarTest, CollectingCountsForThePlayerAndSlidesOutForThreeSeconds)
{
    MarkLog();
    mBar->Collect(1, "hog_room02");
    EXPECT_EQ(mProfile->GetBellCount(), 1);
    EXPECT_EQ(mProfile->GetInt("hog_room_bell_1"), 1);
    EXPECT_EQ(mBar->GetFoundCount(), 1);
    EXPECT_STREQ(mBar->GetCounterText()->GetText().CStr(), "1 of 100 found");
    EXPECT_EQ(Sounds(), Names{kSlideOut});

    // 135 pixels in 750 ms.
    Step(375);
    EXPECT_FLOAT_EQ(X(), 869.0f - 67.5f);
    Step(375);
    EXPECT_FLOAT_EQ(X(), 734.0f);
    // Frames are at most a second long.
    Step(1000);
    Step(1000);
    // 375 + 375 + 1000 + 1000 = 2750 ms have passed, so 250 of the 3000 are left. The panel now
    // covers 702..765, which is why x 745 hits it.
    EXPECT_EQ(mBar->GetSlideState(), 1);
    // Clicking the shown bar keeps it out without restarting its time.
    EXPECT_TRUE(mBar->Click(TVec2(745, 25)));
    // This makes 3750 ms and retracts the bar; had the click restarted the time, 2000 ms would
    // still be left.
    Step(1000);
    EXPECT_EQ(mBar->GetSlideState(), 0);
    EXPECT_EQ(Sounds(), Names{kSlideIn});
    Step(750);
    EXPECT_FLOAT_EQ(X(), 869.0f);

    // The same bell again counts for the player, not for the scene.
    mBar->Collect(1, "hog_room02a");
    // Both scene names give the key hog_room_bell_1, which the bar already lists, so only the
    // profile's total grows.
    EXPECT_EQ(mProfile->GetBellCount(), 2);
    EXPECT_EQ(mBar->GetFoundCount(), 1);
}

TEST_F(BellBarTest, APressOnTheBarShowsItAndOneElsewhereRetractsIt)
{
    MarkLog();
    // A miss while the bar is in does nothing; the same miss below, with the bar out, also returns
    // false but retracts it.
    EXPECT_FALSE(mBar->Click(TVec2(100, 100)));
    EXPECT_EQ(Sounds(), Names{});
    EXPECT_TRUE(mBar->HoverTest(TVec2(850, 25)));
    EXPECT_EQ(Sounds(), Names{});
    EXPECT_TRUE(mBar->Click(TVec2(850, 25)));
    EXPECT_EQ(mBar->GetSlideState(), 1);
    EXPECT_EQ(mBar->GetShownTimeLeft(), 3000);
    EXPECT_EQ(Sounds(), Names{kSlideOut});
    EXPECT_FALSE(mBar->Click(TVec2(100, 100)));
    EXPECT_EQ(mBar->GetSlideState(), 0);
    EXPECT_EQ(Sounds(), Names{kSlideIn});
    // A transparent corner of the gold bell (755..818 x 16..31) is no hit.
    EXPECT_TRUE(mBar->HoverTest(TVec2(770, 25)));
    EXPECT_FALSE(mBar->HoverTest(TVec2(756, 17)));
}

TEST_F(BellBarTest, TheFifthBellCongratulatesAtTheNextUpdateAndTheGoldBellFades)
{
    for (int i = 0; i < 5; ++i)
        mBar->Collect(i, "hog_room02");
    // Drops the slide-out sound of the collecting, so that the list below holds the congratulation
    // alone.
    MarkLog();
    EXPECT_FALSE(mBar->IsComplete());
    Step(16);
    EXPECT_TRUE(mBar->IsComplete());
    EXPECT_EQ(Sounds(), Names{kCongratulation});
    Step(500);
    // The fade takes 1000 ms and starts after the frame that completed the bar: counting its 16 ms
    // would give 0.484, outside the tolerance.
    EXPECT_NEAR(mBar->GetGoldBell()->GetSpec().mAlpha, 0.5f, 1e-4);
    Step(600);
    EXPECT_EQ(mBar->GetGoldBell()->GetSpec().mAlpha, 0.0f);
    // A sixth bell is not listed.
    mBar->Collect(5, "hog_room02");
    EXPECT_EQ(mBar->GetFoundCount(), 5);
}

TEST_F(BellBarTest, RestoringFiveBellsHidesTheGoldBellSilently)
{
    for (int i = 0; i < 4; ++i)
        mBar->AddFound(i, "hog_room02", true);
    EXPECT_FALSE(mBar->IsComplete());
    // A key already listed takes no slot, so the bar stays one short of five.
    mBar->AddFound(3, "hog_room02", true);
    EXPECT_EQ(mBar->GetFoundCount(), 4);
    MarkLog();
    mBar->AddFound(4, "hog_room02", true);
    // Added with true, the fifth bell completes the bar inside AddFound, without waiting for an
    // Update, and the gold bell skips its fade.
    EXPECT_TRUE(mBar->IsComplete());
    EXPECT_EQ(mBar->GetGoldBell()->GetSpec().mAlpha, 0.0f);
    Step(16);
    EXPECT_EQ(Sounds(), Names{});
    EXPECT_STREQ(mBar->GetFoundKey(4).CStr(), "hog_room_bell_4");
}

TEST_F(BellBarTest, APausedFrameHoldsTheSlideAndTheFade)
{
    mBar->Collect(0, "hog_room02");
    mBar->SetComplete();
    mSettings->framePaused = true;
    // The clock still moves on by 500 ms. Unpaused, the slide would stand at 869 - 90 = 779 and
    // the gold bell at half alpha.
    Step(500);
    EXPECT_EQ(X(), 869.0f);
    EXPECT_EQ(mBar->GetGoldBell()->GetSpec().mAlpha, 1.0f);
    EXPECT_EQ(mBar->GetShownTimeLeft(), 3000);
}

namespace
{

// A progress bar over a ten-frame animation.
class ProgressBarTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        Put("assets/anim/sheet.png", ReadFixture("anim/sheet.png"));
        std::string xml = "<sequence name=\"ten\"><img name=\"sheet.png\" w=\"64\" h=\"16\"/><framelist>";
        // The ten frames cut the same corner of the sheet, so only the frame number tells them
        // apart.
        for (int i = 0; i < 10; ++i)
            xml += "<frame x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>";
        xml += "</framelist></sequence>";
        Put("assets/anim/ten.xml", xml);
        ClearAssetIndex();
        BuildAssetIndex();
        mBar = ProgressBar::Create(9, "anim/ten");
    }
    void ReleaseSprites() override { mBar.reset(); }
    void Step(uint32_t ms)
    {
        Frame(ms);
        mBar->Update();
    }
    int Shown() { return mBar->GetImage()->GetCurrentFrame(); }

    std::shared_ptr<ProgressBar> mBar;
};

} // namespace

TEST_F(ProgressBarTest, TheValueEasesToItsClampedTargetAndShowsItsFrame)
{
    ASSERT_EQ(mBar->GetImage()->GetFrameCount(), 10);
    EXPECT_EQ(mBar->GetValue(), 1.0f);
    // True sets the value at once; false sets a target that Update moves towards.
    mBar->SetValue(0.0f, true);
    EXPECT_EQ(mBar->GetValue(), 0.0f);
    EXPECT_EQ(Shown(), 0);
    mBar->SetValue(1.5f, false);
    EXPECT_EQ(mBar->GetTarget(), 1.0f);
    Step(250);
    EXPECT_FLOAT_EQ(mBar->GetValue(), 0.25f);
    EXPECT_EQ(Shown(), 2);
    // At 1000 ms for the full range, 900 more would reach 1.15; the value stops at the target, and
    // 1.0 shows the last frame.
    Step(900);
    EXPECT_EQ(mBar->GetValue(), 1.0f);
    EXPECT_EQ(Shown(), 9);
    // Down at the owner's rate, stopping on the target.
    mBar->duration = 500.0f;
    mBar->SetValue(0.5f, false);
    // At 500 ms for the full range, 100 ms take off 0.2; the next 400 could take off 0.8 but stop
    // at 0.5.
    Step(100);
    EXPECT_FLOAT_EQ(mBar->GetValue(), 0.8f);
    Step(400);
    EXPECT_EQ(mBar->GetValue(), 0.5f);
    EXPECT_EQ(Shown(), 5);
    mBar->SetValue(-1.0f, true);
    EXPECT_EQ(mBar->GetValue(), 0.0f);
}

using ScoreBarTest = HudTest;

TEST_F(ScoreBarTest, TheScoreIsCappedDelimitedAndRedBelowZero)
{
    std::shared_ptr<ScoreBar> bar =
        ScoreBar::Create(140, 30, 5, "fonts/gilsans.mvec", 16, TVec4(1, 1, 1, 1), 0);
    const struct
    {
        int value;
        const char* text;
        bool red;
    } cases[] = {{1500000, "999,999", false}, {-250, "250", true}, {0, "", false}, {1234, "1,234", false}};
    // One bar goes through the rows in turn, so the 0 after -250 also shows that the colour
    // returns from red. The text carries no minus sign; the colour alone tells a negative score.
    for (const auto& c : cases)
    {
        bar->SetValue(c.value);
        bar->Update();
        // The comma is the mil_delimiter entry of the fixture's string table.
        EXPECT_STREQ(bar->GetText().CStr(), c.text) << c.value;
        const TVec4 color = bar->GetColor();
        EXPECT_EQ(color.x, 1.0f) << c.value;
        EXPECT_EQ(color.y, c.red ? 0.0f : 1.0f) << c.value;
    }
    EXPECT_EQ(bar->GetValue(), 1234);
    bar->SetTexture(Image(140, 30));
    ASSERT_TRUE(bar->GetBackground());
    EXPECT_EQ(bar->GetBackground()->GetLayer(), -1);
    EXPECT_EQ(bar->GetBackground()->GetParent(), bar.get());
    // The picture goes to the child sprite; the qualified call reads the bar's own base texture,
    // which stays empty.
    EXPECT_FALSE(bar->TSprite::GetTexture());
}
