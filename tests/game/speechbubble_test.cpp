/*
 * Tests of the speech bubble: its tiled frame, its typed text, its mouse handling and the choice
 * of a frame size for a text. Each test that needs a bubble builds its own through
 * SpeechBubble::Create and reads the results back from the container of tiles, the text sprite and
 * the inner button. Typing depends on the fixture's clock: Frame sets the time and UpdateTyping
 * turns it into characters, so the order of those calls matters. Mouse events change the button
 * state only after SetButtonState has made the bubble active. MeasureText is checked against
 * CountTextLines, not against fixed sizes.
 */
#include <string>

#include <gtest/gtest.h>

#include "game/framework/hudbutton.h"
#include "game/framework/speechbubble.h"
#include "tests/game/tutorialfixture.h"
#include "ui/ttextlayout.h"
#include "ui/ttextsprite.h"

namespace
{

using SpeechBubbleTest = TutorialTest;

const int kCentred = TTextLayout::kCenter | TTextLayout::kCenterVertical;

TEST_F(SpeechBubbleTest, SizesAreCappedAtSixteenByTwelveTiles)
{
    struct Case
    {
        // Columns and rows are capped separately: 40 x 5 becomes 16 x 5, and 3 x 99 becomes 3 x
        // 12. Sizes already within the cap pass through unchanged.
        int columns, rows, builtColumns, builtRows;
    } cases[] = {{2, 1, 2, 1}, {16, 12, 16, 12}, {17, 13, 16, 12}, {40, 5, 16, 5}, {3, 99, 3, 12}};
    for (const Case& c : cases)
    {
        std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(0, c.columns, c.rows);
        EXPECT_EQ(bubble->GetColumns(), c.builtColumns) << c.columns << "x" << c.rows;
        EXPECT_EQ(bubble->GetRows(), c.builtRows) << c.columns << "x" << c.rows;
        // The text box has the capped interior's size.
        EXPECT_EQ(bubble->GetTextSprite()->GetWidth(), unsigned(c.builtColumns * kTile));
        EXPECT_EQ(bubble->GetTextSprite()->GetHeight(), unsigned(c.builtRows * kTile));
        // The middle, the edges and four corners, each with its shadow.
        EXPECT_EQ(bubble->GetContainer()->GetChildren().size(),
                  size_t(2 * (1 + 2 * c.builtColumns + 2 * c.builtRows + 4)));
        // The reported width is not the width of the drawn frame: 2 columns give 2 * 32 + 8 = 72,
        // though the edge tiles reach further out.
        EXPECT_EQ(bubble->GetWidth(), c.builtColumns * 32 + 8);
    }
}

TEST_F(SpeechBubbleTest, TheFrameSurroundsTheInteriorWithShadowsBelowRight)
{
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(0, 2, 1);
    TRect bounds;
    bubble->GetContainer()->GetBounds(bounds, TDrawSpec(), -1);
    // Interior 64 x 32; edges and corners of 32 around it; shadows 3 further.
    EXPECT_EQ(bounds.left, -64);
    EXPECT_EQ(bounds.top, -48);
    // The origin is the middle of the interior. To the right that makes 32 + 32 + 3 = 67, and
    // downwards 16 + 32 + 3 = 51; the left and top sides have no shadow and stop at 64 and 48.
    EXPECT_EQ(bounds.right, 67);
    EXPECT_EQ(bounds.bottom, 51);
    // Shadows draw first.
    EXPECT_LT(bubble->GetContainer()->GetChildren().front()->GetLayer(), 0);
    EXPECT_EQ(bubble->GetContainer()->GetChildren().back()->GetLayer(), 0);
    // The container is the bubble's first child; the text and the hidden
    // inner button lie above it.
    EXPECT_EQ(bubble->GetChildren().front(), bubble->GetContainer());
    EXPECT_EQ(bubble->GetTextSprite()->GetLayer(), 2);
    EXPECT_EQ(bubble->GetInnerButton()->GetLayer(), 2);
    EXPECT_FALSE(bubble->GetInnerButton()->IsVisible());
}

TEST_F(SpeechBubbleTest, CentredTextFillsTheInteriorElseStartsAtItsUpperLeft)
{
    std::shared_ptr<SpeechBubble> centred = SpeechBubble::Create(0, 4, 2);
    EXPECT_EQ(centred->GetTextSprite()->GetAlignment(), kCentred);
    // Starting from 1 shows that the zeros expected below were really written by the call.
    int x = 1, y = 1;
    centred->GetTextSprite()->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    std::shared_ptr<SpeechBubble> left = SpeechBubble::Create(0, 4, 2, "", "", "", false);
    EXPECT_EQ(left->GetTextSprite()->GetAlignment(), 0);
    left->GetTextSprite()->GetPositionInt(&x, &y);
    // Half of the 4 x 2 interior of 128 x 64 pixels, measured back from the bubble's centre.
    EXPECT_EQ(x, -64);
    EXPECT_EQ(y, -32);
}

TEST_F(SpeechBubbleTest, AnEmptyTextIsCompleteAtOnce)
{
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(0, 2, 1);
    bubble->SetText("");
    EXPECT_TRUE(bubble->IsTextComplete());
    // Writing to the sprite directly goes round the typing, so the bubble has nothing pending and
    // CompleteText must leave this text alone.
    bubble->GetTextSprite()->SetText("kept");
    bubble->CompleteText();
    EXPECT_STREQ(bubble->GetTextSprite()->GetText().CStr(), "kept");
}

TEST_F(SpeechBubbleTest, TypingAddsACharacterPer16MsOfGameTimeAndPausesWithTheFrame)
{
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(0, 4, 1);
    bubble->SetText("abcdef");
    EXPECT_FALSE(bubble->IsTextComplete());
    EXPECT_STREQ(bubble->GetTextSprite()->GetText().CStr(), "");
    // Time is added after the characters are taken, so it shows next frame.
    Frame(50);
    // This call finds no time saved up yet, so it shows nothing and only stores the 50 ms.
    bubble->UpdateTyping();
    EXPECT_STREQ(bubble->GetTextSprite()->GetText().CStr(), "");
    mSettings->framePaused = true;
    Frame(1000);
    // The first call spends the stored 50 ms: 50 / 16 gives three whole characters. The paused
    // frame's 1000 ms are not added, so further calls show nothing new.
    bubble->UpdateTyping();
    bubble->UpdateTyping();
    EXPECT_STREQ(bubble->GetTextSprite()->GetText().CStr(), "abc");
    bubble->UpdateTyping();
    EXPECT_STREQ(bubble->GetTextSprite()->GetText().CStr(), "abc");
    mSettings->framePaused = false;
    Frame(16);
    // Again two calls are needed: the first stores the 16 ms, the second turns them into the
    // fourth character.
    bubble->UpdateTyping();
    bubble->UpdateTyping();
    EXPECT_STREQ(bubble->GetTextSprite()->GetText().CStr(), "abcd");
    bubble->CompleteText();
    EXPECT_TRUE(bubble->IsTextComplete());
    EXPECT_STREQ(bubble->GetTextSprite()->GetText().CStr(), "abcdef");
}

TEST_F(SpeechBubbleTest, TypingNeverSplitsACharacter)
{
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(0, 4, 1);
    // In UTF-8 the accented letter takes two bytes. 20 ms pay for one character, which must bring
    // both bytes; counting bytes would leave half a letter. The hex escape ends before the "t"
    // because that is no hex digit.
    bubble->SetText("\xc3\xa9t\xc3\xa9");
    Frame(20);
    bubble->UpdateTyping();
    bubble->UpdateTyping();
    EXPECT_STREQ(bubble->GetTextSprite()->GetText().CStr(), "\xc3\xa9");
}

TEST_F(SpeechBubbleTest, TheBubbleIsInertUntilItsOwnerActivatesIt)
{
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(0, 2, 1);
    bubble->SetPosition(400, 300);
    const TVec2 on(400, 300), off(100, 100);
    EXPECT_EQ(bubble->GetButtonState(), SpeechBubble::kInert);
    EXPECT_FALSE(bubble->OnMouseMove(on));
    EXPECT_FALSE(bubble->OnMouseDown(on));
    EXPECT_FALSE(bubble->OnMouseUp(on));
    EXPECT_EQ(Sounds(), Names{});

    bubble->SetButtonState(SpeechBubble::kActive);
    EXPECT_FALSE(bubble->OnMouseDown(on)); // a press needs the hover first
    EXPECT_FALSE(bubble->OnMouseMove(off));
    EXPECT_TRUE(bubble->OnMouseMove(on));
    EXPECT_EQ(bubble->GetButtonState(), SpeechBubble::kHovered);
    // Hovering enlarges the frame by a tenth, and pressing puts it back to its normal size.
    EXPECT_NEAR(bubble->GetContainer()->GetSpec().mMatrix[0].x, 1.1f, 1e-6);
    EXPECT_TRUE(bubble->OnMouseDown(on));
    EXPECT_EQ(bubble->GetButtonState(), SpeechBubble::kPressed);
    EXPECT_EQ(bubble->GetContainer()->GetSpec().mMatrix[0].x, 1.0f);
    // Pressed: the bounds keep it.
    EXPECT_TRUE(bubble->OnMouseMove(on));
    // Leaving while pressed returns false but does not cancel the press: the release back on the
    // bubble below still counts as a click.
    EXPECT_FALSE(bubble->OnMouseMove(off));
    EXPECT_TRUE(bubble->OnMouseUp(on));
    EXPECT_EQ(bubble->GetButtonState(), SpeechBubble::kActive);
    // One sound each for the hover, the press and the click, in that order. The moves made while
    // pressed add none.
    EXPECT_EQ(Sounds(), (Names{"audio/sound/mouseover.ogg", "audio/sound/click_generic.ogg",
                               "audio/sound/click_select1.ogg"}));

    // Hover, then away: active again; a release off the bubble is no click.
    bubble->OnMouseMove(on);
    EXPECT_FALSE(bubble->OnMouseMove(off));
    EXPECT_EQ(bubble->GetButtonState(), SpeechBubble::kActive);
    bubble->OnMouseMove(on);
    bubble->OnMouseDown(on);
    EXPECT_FALSE(bubble->OnMouseUp(off));
    // Empty sound names play nothing.
    bubble->SetSounds("", "", "");
    // Reading the list also empties it, so this call discards the sounds of the steps above before
    // the silent round is checked.
    Sounds();
    bubble->OnMouseMove(on);
    bubble->OnMouseDown(on);
    bubble->OnMouseUp(on);
    EXPECT_EQ(Sounds(), Names{});
}

TEST_F(SpeechBubbleTest, AShownInnerButtonTakesEventsFirst)
{
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(0, 4, 2);
    std::shared_ptr<HudButton> button = bubble->GetInnerButton();
    button->SetImages(Image(40, 20), Image(40, 20), Image(40, 20), Image(40, 20));
    button->SetVisible(true);
    bubble->SetButtonState(SpeechBubble::kActive);
    EXPECT_TRUE(bubble->OnMouseMove(TVec2(0, 0)));
    EXPECT_EQ(button->GetState(), HudButton::kHover);
    // The point lies on both the button and the bubble, but the button used the event, so the
    // bubble does not become hovered.
    EXPECT_EQ(bubble->GetButtonState(), SpeechBubble::kActive);
}

TEST_F(SpeechBubbleTest, SettersReachTheTextAndTheTiles)
{
    std::shared_ptr<SpeechBubble> bubble = SpeechBubble::Create(0, 2, 1);
    bubble->SetFont("fonts/other.mvec", 20, TVec4(1, 0, 0, 1));
    EXPECT_EQ(bubble->GetTextSprite()->GetColor().x, 1.0f);
    bubble->SetShadowVisible(false);
    int shown = 0;
    for (const std::shared_ptr<TSprite>& tile : bubble->GetContainer()->GetChildren())
        shown += tile->IsVisible() ? 1 : 0;
    // Half of the 22 tiles remain: the middle, four tiles above and below, two at the sides and
    // four corners, 11 in all.
    EXPECT_EQ(shown, 1 + 2 * 2 + 2 * 1 + 4);
    bubble->Show(false);
    EXPECT_FALSE(bubble->GetTextSprite()->IsVisible());
    // This shows all the tiles, including the shadows that SetShadowVisible(false) hid earlier, so
    // a bubble without shadows needs them hidden again afterwards.
    bubble->SetBubbleVisible(true);
    for (const std::shared_ptr<TSprite>& tile : bubble->GetContainer()->GetChildren())
        EXPECT_TRUE(tile->IsVisible());
}

TEST_F(SpeechBubbleTest, AOneRowTextGetsTheNarrowestFrameThatHoldsIt)
{
    const TString font = "fonts/dialogfont.mvec";
    for (const char* text : {"Hi", "The key is under the mat", "Look behind the painting in the hall"})
    {
        int columns = 0, rows = 0;
        SpeechBubble::MeasureText(text, font, 16, 32, 7, &columns, &rows);
        // The line counts below assume a single row, so the test stops here if there are more.
        ASSERT_EQ(rows, 1) << text;
        EXPECT_GE(columns, 2) << text;
        EXPECT_LE(columns, 7) << text;
        // Two lines of 16-pixel type fit a 32-pixel row; one tile narrower
        // they would not.
        auto lines = [&](int width)
        { return SpeechBubble::CountTextLines(text, width, 320, kCentred, font.CStr(), 16); };
        EXPECT_LE(lines(columns * 32), 2) << text;
        // Two columns is the smallest frame, so at that width there is no narrower one to compare
        // with.
        if (columns > 2)
        {
            EXPECT_GT(lines((columns - 1) * 32), 2) << text;
        }
    }
    // A long text keeps the widest frame and as many rows as its lines need.
    const TString longText =
        "A much longer message that cannot fit in one row of the bubble however wide it is "
        "made, so it takes more rows instead.";
    int columns = 0, rows = 0;
    SpeechBubble::MeasureText(longText, font, 16, 32, 7, &columns, &rows);
    EXPECT_EQ(columns, 7);
    // Two lines share a row and an odd last line takes a row of its own: 5 lines need (5 + 1) / 2
    // = 3 rows. The width of 224 is 7 columns of 32 pixels.
    EXPECT_EQ(rows, (SpeechBubble::CountTextLines(longText, 224, 320, kCentred, font.CStr(), 16) + 1) / 2);
    EXPECT_GT(rows, 1);
}

} // namespace
