// The darkroom's agitation puzzle over a test mask of colour bands: the
// exact colours read, a pointer outside the mask, the attempt started by the
// blue start and judged at the red end, the percentage on the path and its
// 90 % bar, the checkpoints, the wrong-path sound once per leaving, the ring
// that wraps, the clock started by the first attempt, the hint, the release
// and the end states of "minshake" and "shaketime".
#include <gtest/gtest.h>

#include "game/framework/extendedtext.h"
#include "game/minigames/photoshakeview.h"
#include "tests/minigames/puzzlefixture.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"

namespace
{

// The test mask's bands, 100 px wide each, left to right.
enum Band
{
    // Each value is the x of its band's middle, so it serves both as a pointer position and,
    // divided by 100, as an index into the mask's colours: kRed is 650, and 650 / 100 = 6 picks
    // the seventh colour, 0xFFFF0000.
    kBlue = 50,
    kGreen = 150,
    kYellow = 250,
    kMagenta = 350,
    kCyan = 450,
    kBlack = 550,
    kRed = 650,
    kWhite = 750
};

// The view is driven at two levels: OnMouseDown, OnMouseMove and OnMouseUp go through its input
// handling, while Sample() feeds one point straight in, which keeps the number of recorded entries
// exact.
class PhotoShakeViewTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        PuzzleViewTest::SetUp();
        mManager->RegisterWindowType("PhotoShakeView", &PhotoShakeView::Create);
        // ARGB values in the order of the Band enum. The two must change together, since the tests
        // pick a colour through its band's x.
        const uint32_t bands[8] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFFFF00u, 0xFFFF00FFu,
                                   0xFF00FFFFu, 0xFF000000u, 0xFFFF0000u, 0xFFFFFFFFu};
        Picture mask;
        mask.width = 800;
        mask.height = 600;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                mask.argb.push_back(bands[x / 100]);
        const std::filesystem::path path = mRoot / "assets/test/shake/map.png";
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WritePng(path.string(), mask));
        // Blue throughout, so a read inside this 400 x 300 mask cannot be mistaken for the white
        // that stands for everything beyond it.
        PutPicture("shake/small", 400, 300, 0xFF0000FFu);
        PutPicture("shake/ui", 800, 600, 0x80FFFFFFu);
        PutPicture("shake/over", 800, 600, 0x80FFFF00u);
    }

    PhotoShakeView* OpenShake(const std::string& table = "minshake = 2, shaketime = 60000",
                              const std::string& map = "test/shake/map", int patterns = 1)
    {
        // With patterns = 0 the list stays empty and the table reads "patterns = { }". The comma
        // left after the last entry is legal in a Lua table.
        std::string list;
        for (int i = 0; i < patterns; ++i)
            list += "{ map = '" + map + "', ui = 'test/shake/ui', over = 'test/shake/over' }, ";
        TWindow* view = OpenPuzzle("PhotoShakeGame", "PhotoShakeView", "pd2_test01",
                                   "tutorialid = -1, patterns = { " + list + "}, " + table);
        // The cast is made after the class check; another kind of window, or none, leaves mView
        // null. The returned pointer lets a test stop with ASSERT_TRUE before it uses the view.
        mView = view && view->IsKindOf(PhotoShakeView::ClassId) ? static_cast<PhotoShakeView*>(view) : nullptr;
        EXPECT_TRUE(mView);
        return mView;
    }

    // A press on the bottle at rest starts an agitation.
    void Grab()
    {
        // The bottle must be at rest first, so a test that grabs again has to end the previous
        // agitation by a success, a release or a leave. A failed ASSERT returns from this helper,
        // not from the test that called it.
        ASSERT_FALSE(mView->IsShaking());
        mView->OnMouseDown(At(PhotoShakeView::kBottleX, PhotoShakeView::kBottleY));
        ASSERT_TRUE(mView->IsShaking());
    }
    // Going round OnMouseMove() matters for the counts: a move may also sample the previous point,
    // while here one call is one sample. Nothing is recorded until a blue one has started the
    // attempt.
    void Samples(int band, int count)
    {
        for (int i = 0; i < count; ++i)
            mView->Sample(TVec2(static_cast<float>(band), 300));
    }
    // From the start through every checkpoint: seven samples on the path.
    void Checkpoints()
    {
        // One entry per band, so a fresh attempt holds entries 0 to 5 afterwards. Red is left out
        // because it ends the attempt and has it judged; the tests add it themselves.
        for (int band : {kBlue, kGreen, kYellow, kMagenta, kCyan, kBlack})
            Samples(band, 1);
    }
    bool OverShown() { return mView->GetPattern(0).overSprite->IsVisible(); }

    // Set by OpenShake(). After Close(mLayer) it still points at the closed view, so open another
    // one before using it again.
    PhotoShakeView* mView = nullptr;
};

TEST_F(PhotoShakeViewTest, TheMaskIsReadInItsExactColoursAndWhiteOutsideIt)
{
    ASSERT_TRUE(OpenShake());
    struct Case
    {
        float x;
        float y;
        uint32_t colour;
    };
    // Both sides of the borders are tried: 799,599 is the last pixel of the mask, while x = 800, y
    // = 600 and negative values are already outside and must read as white instead of reaching
    // past the pixels.
    for (const Case& c : {Case{kBlue, 10, 0xFF0000FFu}, Case{kGreen, 599, 0xFF00FF00u},
                          Case{kYellow, 300, 0xFFFFFF00u}, Case{kMagenta, 0, 0xFFFF00FFu},
                          Case{kCyan, 300, 0xFF00FFFFu}, Case{kBlack, 300, 0xFF000000u},
                          Case{kRed, 300, 0xFFFF0000u}, Case{kWhite, 300, 0xFFFFFFFFu},
                          Case{799, 599, 0xFFFFFFFFu}, Case{800, 300, 0xFFFFFFFFu}, Case{50, 600, 0xFFFFFFFFu},
                          Case{-1, 300, 0xFFFFFFFFu}, Case{50, -5, 0xFFFFFFFFu}, Case{5000, 9000, 0xFFFFFFFFu}})
        EXPECT_EQ(mView->GetMaskPixel(TVec2(c.x, c.y)), c.colour) << c.x << "," << c.y;
    Close(mLayer);

    // A mask smaller than the screen: beyond it the pointer is off the path.
    ASSERT_TRUE(OpenShake("minshake = 1, shaketime = 60000", "test/shake/small"));
    // The last pixel of the small mask. The next two points each leave it along one axis while the
    // other coordinate is still inside, so both limits are checked separately.
    EXPECT_EQ(mView->GetMaskPixel(TVec2(399, 299)), 0xFF0000FFu);
    EXPECT_EQ(mView->GetMaskPixel(TVec2(400, 100)), 0xFFFFFFFFu);
    EXPECT_EQ(mView->GetMaskPixel(TVec2(100, 450)), 0xFFFFFFFFu);
    Grab();
    mView->OnMouseMove(At(600, 500));
    mView->OnMouseMove(At(700, 550));
    EXPECT_EQ(mView->GetStartColour(), PhotoShakeView::kOffPath) << "nothing recorded";
}

TEST_F(PhotoShakeViewTest, NoTimeOrNoSuccessesNeededEndsOnTheFirstFrameAGoalMetAsAWin)
{
    const struct
    {
        const char* table;
        bool won;
    } cases[] = {
        {"minshake = 1", false},                   // no time: lost at once
        {"shaketime = 5000", true},                // no "minshake": nothing to do
        {"minshake = 0, shaketime = 5000", true},  // the same, written out
        {"minshake = 0", true},                    // the goal met counts over the time
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(OpenShake(c.table));
        // Sounds() hands over what was played since its last call and starts afresh, so a bare
        // call discards the sounds of the opening and the count below covers the one frame.
        Sounds();
        Frames(1, 16);
        EXPECT_EQ(mView->GetState(), 1) << c.table;
        EXPECT_EQ(Key("minigame_won") == "1", c.won) << c.table;
        EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), c.won ? 1 : 0) << c.table;
        EXPECT_EQ(mView->GetBanner() != nullptr, c.won) << c.table;
        if (c.won)
        {
            EXPECT_EQ(mView->GetBanner()->GetLayer(), PhotoShakeView::kBannerLayer);
        }
        // Once the state has left 0 the puzzle no longer takes a press, even on the bottle.
        EXPECT_FALSE(mView->OnMouseDown(At(PhotoShakeView::kBottleX, PhotoShakeView::kBottleY)));
        // The end state is held for about a second: 62 x 16 = 992 ms is not enough, and one more
        // frame makes 1008.
        Frames(62, 16);
        EXPECT_FALSE(mView->IsFinished()) << c.table;
        Frames(1, 16);
        EXPECT_TRUE(mView->IsFinished()) << c.table;
        Close(mLayer);
    }
    // One success needed, and time for it: play goes on.
    ASSERT_TRUE(OpenShake("minshake = 1, shaketime = 5000"));
    Frames(1, 16);
    EXPECT_EQ(mView->GetState(), 0);
}

TEST_F(PhotoShakeViewTest, ATraceThroughEveryCheckpointCompletesThePatternAndOneMissingCyanDoesNot)
{
    ASSERT_TRUE(OpenShake());
    Grab();
    EXPECT_EQ(Key("photoshake_shaking"), "1");
    EXPECT_FLOAT_EQ(mView->GetBottle()->GetSpec().mAlpha, PhotoShakeView::kShakingAlpha);
    // No cyan: judged at red and failed; the bottle keeps following.
    for (int band : {kBlue, kGreen, kYellow, kMagenta, kBlack, kRed})
        Samples(band, 5);
    EXPECT_EQ(mView->GetProgress(), 0);
    EXPECT_TRUE(mView->IsShaking());
    EXPECT_EQ(mView->GetStartColour(), PhotoShakeView::kOffPath) << "records nothing until blue again";
    mView->Sample(TVec2(kWhite, 123));
    EXPECT_EQ(PositionOf(*mView->GetBottle()), TVec2(kWhite, 123));
    // 19 on the path, one off, then the end: 95 %.
    Sounds();
    Checkpoints();
    // Together with the six checkpoints this makes 18 entries on the path against a single one off
    // it, well over the bar, so one slip does not spoil the attempt.
    Samples(kBlue, 12);
    Samples(kWhite, 1);
    Samples(kRed, 1);
    EXPECT_EQ(mView->GetProgress(), 1);
    EXPECT_EQ(Count(Sounds(), "audio/sound/agitate_correct.ogg"), 1);
    EXPECT_FALSE(mView->IsShaking());
    EXPECT_EQ(PositionOf(*mView->GetBottle()), TVec2(PhotoShakeView::kBottleX, PhotoShakeView::kBottleY));
    EXPECT_EQ(Key("NumShaken"), "1");
    // With one pattern the same one comes again.
    EXPECT_EQ(mView->GetCurrentPattern(), 0);
    // The next pattern is also the one just completed, so its sprite must be there and attached to
    // the root again. With several patterns the completed one is left without its sprite.
    ASSERT_TRUE(mView->GetPattern(0).uiSprite);
    EXPECT_EQ(mView->GetPattern(0).uiSprite->GetParent(), mView->GetRoot().get());
    EXPECT_NE(Key("minigame_won"), "1");
}

TEST_F(PhotoShakeViewTest, NinetyOfAHundredSamplesOnThePathScoreNinetyOneAndPass)
{
    ASSERT_TRUE(OpenShake());
    Grab();
    Checkpoints();     // entries 0..5
    Samples(kBlue, 84); // 6..89
    Samples(kWhite, 10); // 90..99
    ASSERT_EQ(mView->GetSampleCount(), 100);
    EXPECT_EQ(mView->PercentOnPath(), 90 * 100 / 100);
    // The closing red counts as one more on the path, but the division still uses the 100 entries
    // recorded before it. That is why 90 entries are scored as 91.
    Samples(kRed, 1);
    EXPECT_EQ(mView->GetProgress(), 1) << "(90 + 1) x 100 / 100 = 91";

    // 89 of 100: (89 + 1) x 100 / 100 = 90 still passes; 88 does not.
    for (int off : {11, 12})
    {
        // The first pass brings the second success and so meets "minshake = 2", but no frame runs
        // in this test, so the puzzle has not ended and the bottle can be grabbed again.
        Grab();
        Checkpoints();
        // Six checkpoints and 94 - off more make 100 - off on the path, so the total stays 100:
        // for off = 12 that is 88, scored (88 + 1) x 100 / 100 = 89, below the bar.
        Samples(kBlue, 94 - off);
        Samples(kWhite, off);
        const int before = mView->GetProgress();
        Samples(kRed, 1);
        EXPECT_EQ(mView->GetProgress(), before + (off == 11 ? 1 : 0)) << off;
        // A passed attempt has already put the bottle down, a failed one has not. The release
        // leaves it at rest in both cases.
        mView->OnMouseUp(At(0, 0));
    }
}

TEST_F(PhotoShakeViewTest, LeavingThePathSoundsOncePerLeavingAndReleasingEndsTheAgitation)
{
    ASSERT_TRUE(OpenShake());
    Grab();
    Sounds();
    Samples(kWhite, 2);
    EXPECT_EQ(Count(Sounds(), "audio/sound/agitate_wrong.ogg"), 0) << "not recording yet";
    Samples(kBlue, 2);
    EXPECT_TRUE(OverShown());
    EXPECT_FALSE(mView->GetPattern(0).uiSprite->IsVisible());
    Samples(kWhite, 5);
    EXPECT_FALSE(OverShown());
    EXPECT_EQ(Count(Sounds(), "audio/sound/agitate_wrong.ogg"), 1);
    // Back on the path for one sample, which arms the sound again. The count below is 1 and not 2
    // because the earlier sound was already taken out by the previous Sounds() call.
    Samples(kGreen, 1);
    Samples(kWhite, 3);
    EXPECT_EQ(Count(Sounds(), "audio/sound/agitate_wrong.ogg"), 1);
    // Letting go drops the attempt.
    EXPECT_TRUE(mView->OnMouseUp(At(kWhite, 300)));
    EXPECT_FALSE(mView->IsShaking());
    EXPECT_EQ(Key("photoshake_shaking"), "0");
    EXPECT_EQ(mView->GetSampleCount(), 0);
    EXPECT_FALSE(mView->GetCheckpoint(0));
    EXPECT_EQ(Count(Sounds(), "audio/sound/cancel.ogg"), 1);
    EXPECT_FLOAT_EQ(mView->GetBottle()->GetSpec().mAlpha, 1.0f);
    // The pointer leaving the view does the same.
    Grab();
    Samples(kBlue, 3);
    mView->OnMouseLeave();
    EXPECT_FALSE(mView->IsShaking());
    EXPECT_EQ(mView->GetSampleCount(), 0);
}

TEST_F(PhotoShakeViewTest, AnEndSampleRightAfterTheRingWrappedFailsWithoutACrash)
{
    ASSERT_TRUE(OpenShake());
    Grab();
    Checkpoints();
    // Moves the write position to the last slot without recording thousands of points, so the next
    // sample fills that slot and the count wraps to 0.
    mView->SetSampleCount(PhotoShakeView::kRingSize - 1);
    Samples(kBlue, 1);
    ASSERT_EQ(mView->GetSampleCount(), 0) << "wrapped";
    // With a count of 0 there is nothing to divide by, so the percentage must be answered as 0
    // before the division.
    EXPECT_EQ(mView->PercentOnPath(), 0);
    // All checkpoints were passed, yet 0 % is under the bar, so the attempt fails. It is dropped,
    // but the bottle stays in the hand and a new blue can start another.
    Samples(kRed, 1);
    EXPECT_EQ(mView->GetProgress(), 0);
    EXPECT_EQ(mView->GetStartColour(), PhotoShakeView::kOffPath);
    EXPECT_TRUE(mView->IsShaking());
}

TEST_F(PhotoShakeViewTest, MovesSampleTheLastPointThenTheNewOneAndTheClockStartsWithTheFirstAttempt)
{
    ASSERT_TRUE(OpenShake());
    Frames(1, 16);
    EXPECT_EQ(mView->GetTimeText()->GetText(), TString("60"));
    EXPECT_EQ(mView->GetProgressText()->GetText(), TString("0 / 2"));
    Grab();
    // A full second passes with the bottle held, and the clock must not move: grabbing alone does
    // not start it, the first recorded blue does.
    Frames(10, 100);
    EXPECT_EQ(mView->GetTimeLeft(), 60000) << "no attempt recorded yet";
    // The view's first move samples only its point; later ones the last
    // point too.
    mView->OnMouseMove(At(kBlue, 300));
    EXPECT_EQ(mView->GetSampleCount(), 1);
    EXPECT_EQ(Key("photoshake_num_attempt"), "1");
    // Adds two entries to the one already there, the previous point and then this one, so the
    // count goes from 1 to 3 with blue at 1 and green at 2.
    mView->OnMouseMove(At(kGreen, 300));
    EXPECT_EQ(mView->GetSampleCount(), 3);
    EXPECT_EQ(mView->GetSample(1), 0xFF0000FFu);
    EXPECT_EQ(mView->GetSample(2), 0xFF00FF00u);
    // 15 x 100 = 1500 ms off 60000 leaves 58500. The text shows whole seconds rounded down, hence
    // 58.
    Frames(15, 100);
    EXPECT_EQ(mView->GetTimeLeft(), 58500);
    EXPECT_EQ(mView->GetTimeText()->GetText(), TString("58"));
}

TEST_F(PhotoShakeViewTest, HintsCompletePatternsAndWinAtMinShake)
{
    ASSERT_TRUE(OpenShake("minshake = 2, shaketime = 60000", "test/shake/map", 3));
    mView->UseHint();
    EXPECT_EQ(mView->GetProgress(), 1);
    EXPECT_EQ(mView->GetCurrentPattern(), 1);
    EXPECT_FALSE(mView->GetPattern(0).uiSprite) << "the done pattern is unloaded";
    EXPECT_EQ(Key("HintsUsed"), "1");
    EXPECT_NE(Key("minigame_won"), "1");
    // The second success meets "minshake = 2". The key is set within the call itself, while the
    // state changes on the next frame.
    mView->UseHint();
    EXPECT_EQ(Key("minigame_won"), "1");
    Frames(1, 16);
    EXPECT_EQ(mView->GetState(), 1);
    // Won: the controller records it and moves on.
    Frames(80, 16);
    EXPECT_EQ(mChanger.mScripts, std::vector<std::string>{"scripts/map.lua"});
    EXPECT_EQ(mProfile->GetInt("pd2_test01"), 1);
}

TEST_F(PhotoShakeViewTest, TwentyPatternsAtMostAndNoneLeavesOnlyTheHint)
{
    ASSERT_TRUE(OpenShake("minshake = 2, shaketime = 60000", "test/shake/map", 25));
    EXPECT_EQ(mView->GetPatternCount(), PhotoShakeView::kMaxPatterns);
    Close(mLayer);
    ASSERT_TRUE(OpenShake("minshake = 1, shaketime = 60000", "test/shake/map", 0));
    EXPECT_EQ(mView->GetPatternCount(), 0);
    Grab();
    // These x values would be blue on the test mask, but without a pattern there is no mask to
    // read, so no attempt can begin.
    Samples(kBlue, 3);
    EXPECT_EQ(mView->GetSampleCount(), 0) << "every point is off the path";
    // The hint must count a success even though there is no current pattern to complete or unload.
    mView->UseHint();
    EXPECT_EQ(mView->GetProgress(), 1);
}

TEST_F(PhotoShakeViewTest, TheTimeRunningOutEndsThePuzzleUnsolved)
{
    ASSERT_TRUE(OpenShake("minshake = 1, shaketime = 1000"));
    Grab();
    // One blue sample is enough to start the clock, and it keeps running after the release below
    // drops the attempt.
    Samples(kBlue, 1);
    mView->OnMouseUp(At(0, 0));
    // 900 of the 1000 ms are gone and play goes on; the tenth frame further down brings the time
    // to exactly 0 and ends it.
    Frames(9, 100);
    EXPECT_EQ(mView->GetState(), 0);
    Sounds();
    Frames(1, 100);
    EXPECT_EQ(mView->GetState(), 1);
    EXPECT_EQ(mView->GetTimeLeft(), 0);
    EXPECT_NE(Key("minigame_won"), "1");
    // Only the loss is shown: no banner, no win sound, then the result screen
    // in its lose layout.
    EXPECT_EQ(mView->GetBanner(), nullptr);
    EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 0);
    // 1200 ms, long enough to get past the end state of about a second, after which the controller
    // opens the result screen.
    Frames(12, 100);
    MiniGameOver* result = ResultScreen();
    ASSERT_TRUE(result) << Log();
    EXPECT_FALSE(result->FindChild("buttonright", -1)->GetFlags() & kWindowShown);
    EXPECT_FALSE(mProfile->IsLevelCompleted("pd2_test01"));
}

TEST_F(PhotoShakeViewTest, TheLastSuccessOnTheFrameTheTimeRunsOutWins)
{
    ASSERT_TRUE(OpenShake("minshake = 1, shaketime = 1000"));
    Grab();
    Samples(kBlue, 1);
    mView->OnMouseUp(At(0, 0));
    Frames(9, 100);
    // Used with 100 ms left and before the next frame, so that frame finds both the goal met and
    // the time at 0. The goal has to be looked at first, or this would be a loss.
    mView->UseHint();
    Sounds();
    Frames(1, 100);
    EXPECT_EQ(mView->GetTimeLeft(), 0);
    EXPECT_EQ(mView->GetState(), 1);
    EXPECT_EQ(Key("minigame_won"), "1");
    EXPECT_TRUE(mView->GetBanner());
    EXPECT_EQ(Count(Sounds(), "audio/sound/congratulation2.ogg"), 1);
    Frames(12, 100);
    EXPECT_EQ(ResultScreen(), nullptr);
    EXPECT_TRUE(mProfile->IsLevelCompleted("pd2_test01"));
}

TEST_F(PhotoShakeViewTest, AMaskWithoutAlphaIsReadOnceWhenThePatternLoads)
{
    // The bands again, saved as plain RGB.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 800;
    image.height = 600;
    image.format = PNG_FORMAT_RGB;
    // The same colours and order as the mask in SetUp(), but with no alpha byte. The view must
    // still deliver them as opaque, since the path colours are compared as whole 32-bit values.
    const uint8_t bands[8][3] = {{0, 0, 255}, {0, 255, 0},   {255, 255, 0}, {255, 0, 255},
                                 {0, 255, 255}, {0, 0, 0}, {255, 0, 0},   {255, 255, 255}};
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            rgb.insert(rgb.end(), bands[x / 100], bands[x / 100] + 3);
    const std::filesystem::path path = mRoot / "assets/test/shake/rgbmap.png";
    // A row stride of 0 tells libpng that the rows are tightly packed, which matches the three
    // bytes per pixel appended above.
    ASSERT_TRUE(png_image_write_to_file(&image, path.string().c_str(), 0, rgb.data(), 0, nullptr));
    // The picture was written directly to disk, so the index is rebuilt before the view looks the
    // mask up by name.
    ClearAssetIndex();
    BuildAssetIndex();

    ASSERT_TRUE(OpenShake("minshake = 1, shaketime = 60000", "test/shake/rgbmap"));
    EXPECT_EQ(mView->GetMaskPixel(TVec2(kBlue, 300)), PhotoShakeView::kStart);
    // Whatever the surface holds later, the view reads what it read when the
    // pattern loaded: no pointer move locks the picture again.
    if (std::shared_ptr<TTexture> surface = TTexture::Get("test/shake/rgbmap?slow", 0))
    {
        uint32_t* pixels = nullptr;
        int pitch = 0;
        ASSERT_TRUE(surface->Lock(pixels, pitch));
        // Wipes the shared surface to off-path white, so a view that went back to it would lose
        // the path. The pitch counts pixels, not bytes, as it is added to a uint32_t index.
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                pixels[y * pitch + x] = PhotoShakeView::kOffPath;
        surface->Unlock();
    }
    for (int band : {kBlue, kGreen, kYellow, kMagenta, kCyan, kBlack, kRed})
        EXPECT_TRUE(PhotoShakeView::IsPathColour(mView->GetMaskPixel(TVec2(static_cast<float>(band), 300))))
            << band;
    EXPECT_EQ(mView->GetMaskPixel(TVec2(kWhite, 300)), PhotoShakeView::kOffPath);
    // A whole agitation along the bands completes the pattern.
    Grab();
    Checkpoints();
    Samples(kRed, 1);
    EXPECT_EQ(mView->GetProgress(), 1);
}

} // namespace
