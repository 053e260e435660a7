/*
 * Drives a Feedback overlay through simulated frames and checks what the player would see: message
 * and thought bubbles, the message history, timed effects and pictures, popups, tutorial steps,
 * pointers and the highlight. Most tests share one fixture, which starts an overlay; time reaches
 * it when a frame is run and the overlay is then updated. Tutorial flags live in the global game
 * state and saved progress in the profile, so several overlays in one test see the same flags, and
 * creating another one resets them. The last test needs no overlay and loads the sample animations
 * from the source tree.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/feedback.h"
#include "game/framework/popup.h"
#include "game/framework/speechbubble.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "tests/game/tutorialfixture.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"

namespace
{

// Adds a started overlay to the tutorial fixture. GoogleTest builds a new fixture object for each
// test, so history, sentinels and play time start afresh.
class FeedbackTest : public TutorialTest
{
protected:
    void SetUp() override
    {
        TutorialTest::SetUp();
        mOverlay = Feedback::Create(0);
        // Tutorial id 1, without the level's opening thought, so the history is empty when a test
        // begins.
        mOverlay->Start(1, false);
    }
    void TearDown() override
    {
        // The overlay goes before the base fixture takes down the services it was created on.
        mOverlay.reset();
        TutorialTest::TearDown();
    }
    // One frame of `ms` milliseconds through the overlay.
    void Tick(uint32_t ms)
    {
        // The frame must run before the update: the overlay takes its elapsed time from the frame,
        // so the other order would make it work with the previous frame's time.
        Frame(ms);
        mOverlay->Update();
    }
    TString MessageText() const { return mOverlay->GetMessageBubble()->GetText(); }
    int State(const char* key) { return TGameState::Get()->GetState(key).ToInt(); }
    void SetState(const char* key, int value) { TGameState::Get()->SetState(key, value); }
    // Compares pointers, not contents, so a replacement bubble or effect that looks the same still
    // counts as a different sprite.
    bool IsChild(const std::shared_ptr<TSprite>& sprite) const
    {
        for (const std::shared_ptr<TSprite>& child : mOverlay->GetChildren())
            if (child == sprite)
                return true;
        return false;
    }
    // The popup is centred on (400, 300) and measures 200 by 100, so (400, 300) is a click on it
    // and (5, 5) is far outside. Showing another popup drops the earlier one from the overlay's
    // children.
    std::shared_ptr<Popup> ShownPopup()
    {
        std::shared_ptr<Popup> popup = Popup::Create(200, 100, 0);
        popup->SetPosition(400, 300);
        mOverlay->ShowPopup(popup);
        return popup;
    }

    std::shared_ptr<Feedback> mOverlay;
};

TEST_F(FeedbackTest, ConstructionResetsTheTutorialFlags)
{
    // 5 is neither of the values a reset leaves, so a flag the constructor skipped would show.
    for (const char* flag : Feedback::kTutorialFlags)
        SetState(flag, 5);
    // Constructing a second overlay is enough to reset the flags, even while mOverlay lives,
    // because they belong to the game state and not to an overlay. A flag must therefore be set
    // after the last overlay is created.
    Feedback fresh(0);
    for (const char* flag : Feedback::kTutorialFlags)
        EXPECT_EQ(State(flag), std::string(flag) == "tut_silhouettte_obj" ? -1 : 0) << flag;
    // The id stays -1 until Start is called, and the running overlay keeps its own.
    EXPECT_EQ(fresh.GetTutorialId(), -1);
    EXPECT_EQ(mOverlay->GetTutorialId(), 1);
}

TEST_F(FeedbackTest, TheTwentyFirstHistoryMessageIsShownButNotStored)
{
    // m0 to m19 fill the history, leaving the cursor on the last index, 19. The second argument of
    // ShowMessage asks for the message to be stored, the third for it to appear without a fade.
    for (int i = 0; i < 20; ++i)
        mOverlay->ShowMessage(TString::Format("m%d", i), true, false);
    EXPECT_EQ(mOverlay->GetHistoryCount(), 20);
    EXPECT_EQ(mOverlay->GetHistoryCursor(), 19);
    mOverlay->ShowMessage("short", true, false);
    EXPECT_EQ(mOverlay->GetHistoryCount(), 20);
    EXPECT_EQ(mOverlay->GetHistoryCursor(), 19);
    EXPECT_STREQ(mOverlay->GetHistory(19).CStr(), "m19");
    // "short" is a label whose text in the table is "Go on": the bubble shows the new message
    // although the full history refused it and kept m19 as its last entry.
    EXPECT_STREQ(MessageText().CStr(), "Go on");
}

TEST_F(FeedbackTest, AMessageSitsInTheLowerRightSizedToItsTextAndFadesIn)
{
    mOverlay->ShowMessage("short", false, false);
    std::shared_ptr<SpeechBubble> bubble = mOverlay->GetMessageBubble();
    EXPECT_TRUE(IsChild(bubble));
    EXPECT_EQ(mOverlay->GetHistoryCount(), 0);
    // A short text takes the narrowest frame: two columns, one row.
    EXPECT_EQ(bubble->GetColumns(), 2);
    EXPECT_EQ(bubble->GetRows(), 1);
    int x = 0, y = 0;
    bubble->GetPositionInt(&x, &y);
    // The frame adds a tile on each side: 2 + 2 columns and 1 + 2 rows of 32 pixels, 128 by 96.
    // The position is the bubble's centre, so its right edge lies at 744 and its bottom at 528,
    // giving a centre of (680, 480).
    EXPECT_EQ(x, 744 - (4 * 32) / 2);
    EXPECT_EQ(y, 528 - (3 * 32) / 2);
    // The text is complete at once; only the alpha fades.
    EXPECT_TRUE(bubble->IsTextComplete());
    // Showing sets the alpha to 0 and leaves the fade to Update, so nothing changes until the next
    // frame; 16 ms are enough to complete it. Hiding works the same way and needs a frame before
    // the bubble is invisible.
    EXPECT_EQ(bubble->GetSpec().mAlpha, 0.0f);
    Tick(16);
    EXPECT_EQ(bubble->GetSpec().mAlpha, 1.0f);

    mOverlay->HideMessage();
    Tick(16);
    EXPECT_FALSE(bubble->IsVisible());
    EXPECT_EQ(bubble->GetSpec().mAlpha, 0.0f);

    // Shown at once, and replacing the old bubble.
    mOverlay->ShowMessage("short", false, true);
    // ShowMessage makes a new bubble each time here, so a pointer fetched earlier refers to one
    // that is no longer on the overlay.
    EXPECT_FALSE(IsChild(bubble));
    EXPECT_EQ(mOverlay->GetMessageBubble()->GetSpec().mAlpha, 1.0f);
}

TEST_F(FeedbackTest, AMissingLabelShowsTheTablesMarker)
{
    mOverlay->ShowMessage("no_such_label", false, false);
    EXPECT_STREQ(MessageText().CStr(), "#####");
}

TEST_F(FeedbackTest, PreviousMessageStepsBackAndShowsTheNewestFirstWhenHidden)
{
    std::shared_ptr<SpeechBubble> before = mOverlay->GetMessageBubble();
    mOverlay->ShowPreviousMessage();
    // With an empty history the call does nothing, not even replace the bubble.
    EXPECT_EQ(mOverlay->GetMessageBubble(), before);

    for (const char* label : {"m0", "m1", "m2"})
        mOverlay->ShowMessage(label, true, false);
    // Visible: back one, then show.
    mOverlay->ShowPreviousMessage();
    // m1 has no entry in the table, so its text is the marker; the cursor tells which entry was
    // shown.
    EXPECT_STREQ(MessageText().CStr(), "#####");
    EXPECT_EQ(mOverlay->GetHistoryCursor(), 1);
    mOverlay->ShowPreviousMessage();
    EXPECT_EQ(mOverlay->GetHistoryCursor(), 0);
    mOverlay->ShowPreviousMessage();
    // Stepping back from entry 0 wraps to the newest, 2. Stepping through the history stores
    // nothing, so the count stays at 3.
    EXPECT_EQ(mOverlay->GetHistoryCursor(), 2);
    EXPECT_EQ(mOverlay->GetHistoryCount(), 3);

    // Hidden: the entry at the cursor (the newest after new messages), then back one.
    mOverlay->ShowMessage("short", true, false);
    EXPECT_EQ(mOverlay->GetHistoryCursor(), 3);
    // This message is shown but not stored, so the cursor stays on "short". When the hidden bubble
    // comes back with "Go on", the text must have come from the history and not from the last
    // message shown.
    mOverlay->ShowMessage("m0", false, false);
    Tick(16);
    mOverlay->HideMessage();
    Tick(16);
    ASSERT_FALSE(mOverlay->GetMessageBubble()->IsVisible());
    mOverlay->ShowPreviousMessage();
    EXPECT_STREQ(MessageText().CStr(), "Go on");
    // The entry at cursor 3 was shown first and the cursor moved afterwards; a further call would
    // go on from 2.
    EXPECT_EQ(mOverlay->GetHistoryCursor(), 2);
    EXPECT_EQ(mOverlay->GetHistoryCount(), 4);
}

TEST_F(FeedbackTest, EstimatedBubbleSizes)
{
    struct Case
    {
        // The columns follow 1 + length / 8 up to ten: 7 characters give 1, 8 give 2, 79 give 10.
        // From 80 on the width stays at ten and the text takes more rows instead, 2 at 80 and 4 at
        // 400.
        int length, columns, rows;
    } cases[] = {{0, 1, 1},   {7, 1, 1},   {8, 2, 1},    {79, 10, 1},
                 {80, 10, 2}, {87, 10, 2}, {200, 10, 2}, {400, 10, 4}};
    for (const Case& c : cases)
    {
        int columns = 0, rows = 0;
        mOverlay->EstimateBubbleSize(TString(std::string(size_t(c.length), 'x').c_str()), &columns, &rows);
        EXPECT_EQ(columns, c.columns) << c.length;
        EXPECT_EQ(rows, c.rows) << c.length;
    }
}

TEST_F(FeedbackTest, AnEighthEffectReplacesTheOneNearestItsEnd)
{
    // One duration for each effect slot, so all are taken. The two of 200 ms, in slots 2 and 4,
    // are a deliberate tie.
    const int durations[] = {500, 300, 200, 400, 200, 600, 700};
    std::vector<std::shared_ptr<TAnimatedSprite>> first;
    for (int duration : durations)
        mOverlay->PlayEffect("fx/none", duration, TVec2(100, 100), TVec2(1, 1));
    for (int i = 0; i < Feedback::kEffects; ++i)
    {
        first.push_back(mOverlay->GetEffect(i));
        ASSERT_TRUE(first.back());
        EXPECT_EQ(first.back()->GetSpec().mAlpha, 0.5f);
    }
    // Slots 2 and 4 both end soonest: the lower one goes.
    mOverlay->PlayEffect("fx/none", 900, TVec2(10, 20), TVec2(2, 3));
    EXPECT_NE(mOverlay->GetEffect(2), first[2]);
    EXPECT_FALSE(IsChild(first[2]));
    EXPECT_EQ(mOverlay->GetEffect(4), first[4]);
    EXPECT_EQ(mOverlay->GetEffectTimeLeft(2), 900);
    // The matrix holds the scale on its diagonal and the position in its third element, here scale
    // (2, 3) at (10, 20).
    const TMat3& m = mOverlay->GetEffect(2)->GetSpec().mMatrix;
    EXPECT_EQ(m[0].x, 2.0f);
    EXPECT_EQ(m[1].y, 3.0f);
    EXPECT_EQ(m[2].x, 10.0f);
    EXPECT_EQ(m[2].y, 20.0f);
}

TEST_F(FeedbackTest, TimedPicturesFadeInRunOutAndFadeAwayInAQuarterSecond)
{
    mOverlay->ShowImage("ui/common/bg/fade", 100, TVec2(50, 60));
    std::shared_ptr<TSprite> image = mOverlay->GetImage(0);
    ASSERT_TRUE(image && image->GetTexture());
    EXPECT_EQ(image->GetSpec().mAlpha, 0.5f);
    Tick(50);
    // The alpha changes by 1/250 per millisecond: 50 ms add 0.2 to the starting 0.5. The next 100
    // ms would give 1.1 and are held at 1. That frame also uses up the picture's 100 ms, yet the
    // fade out begins only with the frame after it.
    EXPECT_NEAR(image->GetSpec().mAlpha, 0.7f, 1e-5);
    Tick(100);
    EXPECT_NEAR(image->GetSpec().mAlpha, 1.0f, 1e-5);
    // Run out: 250 ms from full to gone.
    Tick(200);
    // 200 ms take 0.8 off. The remaining 0.2 needs another 50 ms, after which the slot is emptied
    // and the sprite removed.
    EXPECT_NEAR(image->GetSpec().mAlpha, 0.2f, 1e-5);
    EXPECT_TRUE(IsChild(image));
    Tick(50);
    EXPECT_FALSE(mOverlay->GetImage(0));
    EXPECT_FALSE(IsChild(image));
    // Paused game time stops them.
    mOverlay->ShowImage("ui/common/bg/fade", 100, TVec2(50, 60));
    mSettings->framePaused = true;
    Tick(500);
    // A paused frame brings no game time, so even 500 ms leave the starting alpha as it was.
    EXPECT_EQ(mOverlay->GetImage(0)->GetSpec().mAlpha, 0.5f);
    mSettings->framePaused = false;
}

TEST_F(FeedbackTest, PlayTimeStopsWhileAPopupIsShownAndAtOneDay)
{
    Tick(100);
    EXPECT_EQ(mOverlay->GetPlayTime(), 100);
    mSettings->framePaused = true;
    Tick(100);
    EXPECT_EQ(mOverlay->GetPlayTime(), 100);
    mSettings->framePaused = false;

    ShownPopup();
    EXPECT_TRUE(mOverlay->IsPopupShown());
    Tick(100);
    Tick(100);
    // Neither of the two frames under the popup counts, and the time is not made up later: after
    // dismissal 50 ms bring the play time to 150, not 350.
    EXPECT_EQ(mOverlay->GetPlayTime(), 100);
    mOverlay->DismissPopup();
    EXPECT_FALSE(mOverlay->IsPopupShown());
    Tick(50);
    EXPECT_EQ(mOverlay->GetPlayTime(), 150);

    // LoadProgress restores nothing for a scene without its progress key, so the key is set before
    // the stored time can matter.
    mProfile->SetInt("hog_a_progress", 1, true);
    mProfile->SetInt("hog_a_tutorial_time", Feedback::kMaxPlayTime - 10, true);
    mOverlay->LoadProgress("hog_a");
    Tick(100);
    // The limit is tested before a frame's time is added: starting 10 ms below it, a frame of 100
    // ms is added whole and ends 90 ms above. The next frame finds the limit passed and adds
    // nothing.
    EXPECT_EQ(mOverlay->GetPlayTime(), Feedback::kMaxPlayTime + 90);
    Tick(100);
    EXPECT_EQ(mOverlay->GetPlayTime(), Feedback::kMaxPlayTime + 90);
}

TEST_F(FeedbackTest, AClickAnywhereDismissesAShownPopup)
{
    std::shared_ptr<Popup> popup = ShownPopup();
    EXPECT_TRUE(IsChild(popup));
    EXPECT_EQ(mOverlay->GetPopupState(), Feedback::kPopupWaiting);
    Tick(16);
    EXPECT_EQ(popup->GetSpec().mAlpha, 1.0f);
    // Far from the popup: dismissed all the same, and not taken.
    EXPECT_FALSE(mOverlay->OnMouseDown(TVec2(5, 5)));
    EXPECT_FALSE(mOverlay->IsPopupShown());
    EXPECT_EQ(mOverlay->GetPopupState(), Feedback::kSteady);
    Tick(16);
    EXPECT_EQ(popup->GetSpec().mAlpha, 0.0f);

    // On the popup: dismissed and taken.
    std::shared_ptr<Popup> second = ShownPopup();
    EXPECT_FALSE(IsChild(popup));
    Tick(16);
    EXPECT_TRUE(mOverlay->OnMouseDown(TVec2(400, 300)));
    EXPECT_FALSE(mOverlay->IsPopupShown());
}

TEST_F(FeedbackTest, APopupGetsTheClickAnywhereCaptionInItsLowerRightArea)
{
    std::shared_ptr<Popup> popup = ShownPopup();
    std::shared_ptr<TTextSprite> caption;
    // The popup may have other children, so the caption is looked up by class; with several text
    // sprites the last would be used.
    for (const std::shared_ptr<TSprite>& child : popup->GetChildren())
        if (child->IsKindOf(TTextSprite::ClassId))
            caption = SpriteCast<TTextSprite>(child.get());
    ASSERT_TRUE(caption);
    EXPECT_STREQ(caption->GetText().CStr(), "Click anywhere");
    EXPECT_EQ(caption->GetAlignment(), TTextLayout::kRight | TTextLayout::kCenterVertical);
    EXPECT_EQ(caption->GetWidth(), 200u);
    EXPECT_EQ(caption->GetHeight(), 100u);
    int x = 0, y = 0;
    caption->GetPositionInt(&x, &y);
    // 10 x 5 tiles of 20 pixels.
    EXPECT_EQ(x, kTutTile * 10 / 2 - 6);
    EXPECT_EQ(y, kTutTile * 5 / 2 - 6);
}

// TryStep shows a message once the play time and a game state value have both reached their
// minimums, and marks the step's sentinel. An empty key drops the state condition, so the third
// case shows despite its minimum of 5. A step that was held back is not marked and can be tried
// again.
TEST_F(FeedbackTest, StepsWaitForPlayTimeAndStateAndNeverRepeat)
{
    struct Case
    {
        int playTime, minimumPlayTime;
        const char* key;
        int value, minimum;
        bool shown;
    } cases[] = {
        {0, 0, "", 0, 0, true},
        {99, 100, "", 0, 5, false},
        {100, 100, "", 0, 5, true},
        {100, 100, "num_found", 2, 3, false},
        {100, 100, "num_found", 3, 3, true},
        {100, 100, "num_found", 4, 3, true},
        {99, 100, "num_found", 4, 3, false},
    };
    for (const Case& c : cases)
    {
        // A new overlay for each case, since a sentinel set by one case would silence step 4 in
        // the next, and play time would add up.
        std::shared_ptr<Feedback> overlay = Feedback::Create(0);
        overlay->Start(0, false);
        SetState("num_found", c.value);
        Frame(static_cast<uint32_t>(c.playTime));
        overlay->Update();
        overlay->TryStep("short", 4, c.minimumPlayTime, c.key, c.minimum, true);
        EXPECT_EQ(overlay->GetSentinel(4), c.shown ? 1 : 0) << c.playTime << " " << c.key << " " << c.value;
        EXPECT_EQ(overlay->GetHistoryCount(), c.shown ? 1 : 0);
    }

    // Marked once, the step stays quiet, also after a restore.
    mOverlay->TryStep("short", 7, 0, "", 0, true);
    EXPECT_EQ(mOverlay->GetHistoryCount(), 1);
    mOverlay->TryStep("short", 7, 0, "", 0, true);
    EXPECT_EQ(mOverlay->GetHistoryCount(), 1);
    // Saving a scene normally writes this key; set by hand here, because without it the restored
    // overlay would load no sentinels and show the step again.
    mProfile->SetInt("hog_b_progress", 1, true);
    mOverlay->SaveProgress("hog_b");
    std::shared_ptr<Feedback> restored = Feedback::Create(0);
    restored->Start(0, false);
    restored->LoadProgress("hog_b");
    restored->TryStep("short", 7, 0, "", 0, true);
    EXPECT_EQ(restored->GetHistoryCount(), 0);
}

TEST_F(FeedbackTest, ProgressKeepsStepsFlagsAndTimeBesideTheScenesOwnTime)
{
    mOverlay->SetSentinel(3, 1);
    mOverlay->SetSentinel(19, 1);
    Tick(700);
    SetState("tut_hint_done", 1);
    SetState("tut_popup_yes", 1);

    // The scene saves first, then the overlay.
    HiddenLevelState scene;
    scene.levelName = "hog_sample";
    scene.time = 45000;
    scene.objectCount = 0;
    scene.inventoryCount = 0;
    mProfile->SaveHiddenLevelState(scene);
    // The overlay's play time has a key of its own, so the 700 ms saved here must leave the
    // scene's 45000 as it was.
    mOverlay->SaveProgress("hog_sample");

    HiddenLevelState loaded;
    loaded.levelName = "hog_sample";
    ASSERT_TRUE(mProfile->LoadHiddenLevelState(loaded));
    EXPECT_EQ(loaded.time, 45000);

    std::shared_ptr<Feedback> next = Feedback::Create(0);
    // Creating the next overlay has already cleared the flag, so the 1 found after loading can
    // only come from the saved progress.
    EXPECT_EQ(State("tut_hint_done"), 0);
    next->Start(0, false);
    next->LoadProgress("hog_sample");
    EXPECT_EQ(next->GetPlayTime(), 700);
    EXPECT_EQ(next->GetSentinel(3), 1);
    EXPECT_EQ(next->GetSentinel(19), 1);
    EXPECT_EQ(next->GetSentinel(4), 0);
    EXPECT_EQ(State("tut_hint_done"), 1);
    EXPECT_EQ(State("tut_popup_yes"), 1);
    EXPECT_EQ(State("tut_silhouettte_obj"), -1);

    // Without saved scene progress nothing is restored.
    std::shared_ptr<Feedback> other = Feedback::Create(0);
    // Creating this overlay resets the flags once more; the 0 checked below shows that loading
    // left them alone.
    other->Start(0, false);
    other->LoadProgress("hog_other");
    EXPECT_EQ(other->GetSentinel(3), 0);
    EXPECT_EQ(other->GetPlayTime(), 0);
    EXPECT_EQ(State("tut_hint_done"), 0);
}

TEST_F(FeedbackTest, AThoughtThatNeverFitsOneLineTakesTenColumnsAndStaysOnScreen)
{
    const TString text = "A long thought that wraps over several lines even in the widest bubble the overlay "
                         "will make for it, so it ends with ten columns.";
    const int alignment = TTextLayout::kCenter | TTextLayout::kCenterVertical;
    const int lines = SpeechBubble::CountLines(10, text, 16, alignment);
    // The text must wrap even at ten columns, or the overlay would pick a narrower bubble and the
    // widths below would not hold.
    ASSERT_GE(lines, 2);
    struct Case
    {
        float x;
        // Ten columns and two frame tiles of 32 pixels make 384, so the centre must stay 192 from
        // either side of the 800 pixel screen: 790 becomes 608, 10 becomes 192, and 400 fits as it
        // is.
        int expected;
    } cases[] = {{790, 800 - 192}, {10, 192}, {400, 400}};
    for (const Case& c : cases)
    {
        mOverlay->ShowThought(TVec2(c.x, 100), text, "");
        std::shared_ptr<SpeechBubble> bubble = mOverlay->GetThoughtBubble();
        EXPECT_EQ(bubble->GetColumns(), 10);
        // A row of tiles holds two lines of text, rounded up: 3 lines take 2 rows, and 4 lines
        // also take 2. The second text further down is joined with a line break and counts as one
        // line more.
        EXPECT_EQ(bubble->GetRows(), (lines + 1) / 2);
        int x = 0, y = 0;
        bubble->GetPositionInt(&x, &y);
        EXPECT_EQ(x, c.expected) << c.x;
        EXPECT_EQ(y, 100);
    }
    // A second text adds a line.
    mOverlay->ShowThought(TVec2(400, 100), text, "More");
    EXPECT_EQ(mOverlay->GetThoughtBubble()->GetRows(), (lines + 2) / 2);
    EXPECT_STREQ(mOverlay->GetThoughtBubble()->GetText().CStr(), (text + "<br>More").CStr());
}

// A one-line thought in a one-row bubble: the text's ink sits in the middle
// of the bubble's interior, as much paper above it as below.
TEST_F(FeedbackTest, AThoughtSitsInTheMiddleOfItsBubble)
{
    // This test measures drawn pixels and so needs the real fonts. The asset index is rebuilt
    // after the link is made, so that the fonts are found.
    std::filesystem::create_directory_symlink(std::filesystem::path(QM_SOURCE_DIR) / "assets/fonts",
                                              mRoot / "assets/fonts");
    ClearAssetIndex();
    BuildAssetIndex();
    TRenderer::Get()->GetDisplayHandler()->CalibratePixelOffset();
    mOverlay->ShowThought(TVec2(400, 300), "Hm", "");
    std::shared_ptr<SpeechBubble> bubble = mOverlay->GetThoughtBubble();
    ASSERT_EQ(bubble->GetRows(), 1);
    // Completes the fade in; before it the bubble has an alpha of 0 and there would be no ink to
    // find.
    Tick(16);
    const Picture screen = DrawScreen(*mOverlay);
    // The scan below uses 800 as the row length, so another width would make it read the wrong
    // pixels.
    ASSERT_EQ(screen.width, 800);
    // The interior: the columns by one row of tiles around the bubble's centre.
    const int half = bubble->GetColumns() * kTile / 2;
    const int top = 300 - kTile / 2, bottom = 300 + kTile / 2;
    int first = -1, last = -1;
    // Finds the first and last row with a dark pixel, judged by the blue channel in the low byte.
    // The search stays inside the interior so that the frame's own dark pixels do not count as
    // text.
    for (int y = top; y < bottom; ++y)
        for (int x = 400 - half; x < 400 + half; ++x)
            if ((screen.argb[size_t(y) * 800 + size_t(x)] & 0xFF) < 128)
            {
                first = first < 0 ? y : first;
                last = y;
            }
    ASSERT_GE(first, 0) << "no text drawn";
    const int above = first - top, below = bottom - 1 - last;
    // With a 32 pixel tile the interior runs from row 284 to 315; ink from 292 to 309 leaves 8
    // rows above and 6 below. A difference of 4 allows the text to be 2 pixels off centre.
    EXPECT_LE(std::abs(above - below), 4) << above << " rows above the text, " << below << " below";
}

TEST_F(FeedbackTest, AThoughtFadesInStaysTwoAndAHalfSecondsAndFadesOut)
{
    mOverlay->ShowThought(TVec2(300, 200), "Hm", "");
    std::shared_ptr<SpeechBubble> bubble = mOverlay->GetThoughtBubble();
    EXPECT_EQ(bubble->GetColumns(), 2);
    EXPECT_EQ(bubble->GetSpec().mAlpha, 0.0f);
    Tick(16);
    EXPECT_EQ(bubble->GetSpec().mAlpha, 1.0f);
    Tick(1000);
    Tick(1000);
    // 2400 ms after the fade in the thought is still there. The next 100 complete the 2500, and
    // one more frame fades it out.
    Tick(400);
    EXPECT_TRUE(bubble->IsVisible());
    Tick(100);
    Tick(16);
    EXPECT_FALSE(bubble->IsVisible());
}

TEST_F(FeedbackTest, TheLevelThoughtIsShownWhenTheTableHasIt)
{
    // The level must be launched before Start, which looks up the thought by the current level's
    // name. The name is put in lower case first: hog_Sample gives the label thought_hog_sample_00.
    mLevels->Launch("hog_Sample");
    std::shared_ptr<Feedback> overlay = Feedback::Create(0);
    overlay->Start(0, true);
    EXPECT_EQ(overlay->GetHistoryCount(), 1);
    EXPECT_STREQ(overlay->GetHistory(0).CStr(), "thought_hog_sample_00");
    EXPECT_STREQ(overlay->GetMessageBubble()->GetText().CStr(), "Where is it?");

    mLevels->Launch("hog_other");
    std::shared_ptr<Feedback> quiet = Feedback::Create(0);
    quiet->Start(0, true);
    // No thought in the table means no message at all, rather than the marker for a missing label.
    EXPECT_EQ(quiet->GetHistoryCount(), 0);
}

TEST_F(FeedbackTest, PointersPlayOnceUnlessHeld)
{
    for (int i = 0; i < Feedback::kPointers; ++i)
        ASSERT_FALSE(mOverlay->GetPointer(i)->IsVisible());
    // Index 7 lies past the last pointer, and the call is ignored.
    mOverlay->ShowPointer(TVec2(100, 100), 90, false, 7);
    for (int i = 0; i < Feedback::kPointers; ++i)
        EXPECT_FALSE(mOverlay->GetPointer(i)->IsVisible());

    mOverlay->ShowPointer(TVec2(100, 120), 90, false, 3);
    std::shared_ptr<TAnimatedSprite> pointer = mOverlay->GetPointer(3);
    EXPECT_TRUE(pointer->IsVisible());
    const TMat3& m = pointer->GetSpec().mMatrix;
    // At 90 degrees the sine in the rotation matrix is 1.
    EXPECT_NEAR(m[0].y, 1.0f, 1e-5);
    EXPECT_EQ(m[2].x, 100.0f);
    EXPECT_EQ(m[2].y, 120.0f);
    RunTasks(60);
    // Running the tasks advances the animation, but the overlay hides a pointer only in
    // UpdatePointers. After one step of 60 ms the animation has not ended; after the second it has
    // reached frame 2, and the pointer is hidden, stopped and set back to frame 0.
    mOverlay->UpdatePointers();
    EXPECT_TRUE(pointer->IsVisible());
    RunTasks(60);
    ASSERT_EQ(pointer->GetCurrentFrame(), 2);
    mOverlay->UpdatePointers();
    EXPECT_FALSE(pointer->IsVisible());
    EXPECT_FALSE(pointer->IsPlaying(0));
    EXPECT_EQ(pointer->GetCurrentFrame(), 0);

    // Held, the same pointer outlasts the same 120 ms and stays until HidePointers is called.
    mOverlay->ShowPointer(TVec2(100, 120), 0, true, 3);
    RunTasks(60);
    RunTasks(60);
    mOverlay->UpdatePointers();
    EXPECT_TRUE(pointer->IsVisible());
    mOverlay->HidePointers();
    EXPECT_FALSE(pointer->IsVisible());
}

TEST_F(FeedbackTest, TheHighlightSitsAboveAndLeftOfItsPoint)
{
    mOverlay->ShowHighlight(TVec2(300, 250), true);
    int x = 0, y = 0;
    mOverlay->GetHighlight()->GetPositionInt(&x, &y);
    // The highlight is placed 100 pixels left of and above the point it is given: 300 - 100 and
    // 250 - 100.
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    EXPECT_TRUE(mOverlay->GetHighlight()->IsVisible());
    mOverlay->HideHighlight();
    EXPECT_FALSE(mOverlay->GetHighlight()->IsVisible());
}

} // namespace

namespace
{

// The sample game's own pointer and highlight animations.
TEST_F(TutorialTest, TheSampleAnimationsLoadWithSixFrames)
{
    struct Case
    {
        const char* name;
        int width, height;
    } cases[] = {{"ui/hiddenobject/pointeranim/pointeranim", 40, 56},
                 {"minigames/equipment/common/camerasparkle", 200, 200}};
    for (const Case& c : cases)
    {
        for (const char* extension : {".xml", ".png"})
        {
            std::string file = std::string("assets/") + c.name + extension;
            // Opened in binary mode so that the bytes of the .png file are copied unchanged on
            // every platform.
            std::ifstream in(std::string(QM_SOURCE_DIR) + "/" + file, std::ios::binary);
            Put(file, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        // The index is built again because the two files were added to the test's assets after it
        // was last made.
        ClearAssetIndex();
        BuildAssetIndex();
        std::shared_ptr<TAnimatedTexture> animation = TAnimatedTexture::Get(c.name);
        ASSERT_TRUE(animation) << c.name;
        EXPECT_EQ(animation->GetFrameCount(), 6) << c.name;
        // Frame numbers start at 0, so 5 is the last of the six; the size is then read with that
        // frame set.
        animation->SetFrame(5);
        EXPECT_EQ(animation->GetWidth(), c.width) << c.name;
        EXPECT_EQ(animation->GetHeight(), c.height) << c.name;
    }
}

} // namespace
