// The sprite button: its state table with hit tests on drawn pixels, sticky
// tabs, layers, labels and sounds.
#include "game/framework/hudbutton.h"

#include <gtest/gtest.h>

#include "tests/game/hudfixture.h"
#include "ui/ttextsprite.h"

namespace
{

// Sends mouse events straight to a HudButton and compares the returned result, the new state, the
// images shown and the sounds logged. Button builds one from four shared images, hangs it under an
// owner sprite and sets the log mark last, so a test begins with an empty sound list. A plain
// click is a move, a press and a release in that order, since a press counts only in the hover
// state; tests that need another start force it with SetState.
class HudButtonTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        // 40 x 20 images, the left 10 columns transparent; the button at
        // (100, 100) covers 80..119 x 90..109 and shows pixels from x 90.
        for (auto& image : mImages)
            image = Image(40, 20, 0xFFFFFFFFu, 10);
        mOwner = TSprite::Create(0);
    }
    std::shared_ptr<HudButton> Button(int sticky)
    {
        std::shared_ptr<HudButton> button = HudButton::Create(10, sticky);
        button->SetImages(mImages[0], mImages[1], mImages[2], mImages[3]);
        button->SetPositionInt(100, 100);
        mOwner->AddChild(button);
        MarkLog();
        return button;
    }

    // TearDown runs this first, so the textures held here are let go before TRenderer::Shutdown as
    // well.
    void ReleaseSprites() override
    {
        mOwner.reset();
        for (auto& image : mImages)
            image.reset();
    }

    // The index is the state that shows the image: 0 normal, 1 pressed, 2 hover, and 3, which
    // takes no mouse input.
    std::shared_ptr<TTexture> mImages[4];
    std::shared_ptr<TSprite> mOwner;
};

const TVec2 kOn(100, 100);   // an opaque pixel
// Column 5 of the image (85 - 80), left of the first opaque column, 10.
const TVec2 kClear(85, 100); // inside the bounds, transparent
const TVec2 kOff(300, 300);  // outside
const char* kClick = "audio/sound/clickselect1.ogg";
const char* kHover = "audio/sound/mouseover.ogg";

} // namespace

// A row gives the state and stickiness before, the event and its point, then the returned result,
// the state after and the sound, null for none. For example, a move to kOff takes a pressed plain
// button from 1 to 0 but leaves a sticky one at 1, and both return false.
TEST_F(HudButtonTest, StateTable)
{
    enum Event
    {
        Down,
        Move,
        Up
    };
    const struct
    {
        int state, sticky;
        Event event;
        TVec2 point;
        bool result;
        int after;
        const char* sound;
    } cases[] = {
        {2, 0, Down, kOn, true, 1, kClick},     {2, 0, Down, kClear, false, 2, nullptr},
        {0, 0, Down, kOn, false, 0, nullptr}, // a press is taken only in the hover state
        {1, 0, Down, kOn, false, 1, nullptr},   {3, 0, Down, kOn, false, 3, nullptr},
        {0, 0, Move, kOn, true, 2, kHover},     {0, 0, Move, kClear, false, 0, nullptr},
        {1, 0, Move, kClear, true, 1, nullptr}, // pressed: the bounds are enough
        {1, 0, Move, kOff, false, 0, nullptr},  {1, 1, Move, kOff, false, 1, nullptr},
        {2, 0, Move, kOn, true, 2, nullptr},    {2, 0, Move, kClear, false, 0, nullptr},
        {3, 0, Move, kOn, false, 3, nullptr},   {4, 0, Move, kOn, false, 4, nullptr},
        {1, 0, Up, kOn, true, 0, nullptr},      {1, 0, Up, kOff, false, 0, nullptr},
        {1, 1, Up, kOn, true, 1, nullptr},      {1, 1, Up, kOff, false, 1, nullptr},
        {2, 0, Up, kOn, false, 2, nullptr},     {0, 0, Up, kOn, false, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        // A new button for each row keeps the state left by one row out of the next.
        std::shared_ptr<HudButton> button = Button(c.sticky);
        button->SetState(c.state);
        MarkLog();
        bool result = c.event == Down   ? button->OnMouseDown(c.point)
                      : c.event == Move ? button->OnMouseMove(c.point)
                                        : button->OnMouseUp(c.point);
        // The rows share the same checks, so a failure needs this trace to tell which row it came
        // from.
        SCOPED_TRACE(testing::Message() << "state " << c.state << " sticky " << c.sticky << " event "
                                        << c.event << " at " << c.point.x);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(button->GetState(), c.after);
        EXPECT_EQ(Sounds(), c.sound ? Names{c.sound} : Names{});
        // The owner would otherwise hold the buttons of the earlier rows until the test ends.
        mOwner->RemoveAllChildren();
    }
}

TEST_F(HudButtonTest, AStickyTabStaysPressedAndClicksAgainWithoutANewPress)
{
    std::shared_ptr<HudButton> tab = Button(1);
    EXPECT_TRUE(tab->OnMouseMove(kOn));
    EXPECT_TRUE(tab->OnMouseDown(kOn));
    EXPECT_TRUE(tab->OnMouseUp(kOn));
    EXPECT_EQ(tab->GetState(), HudButton::kPressed);
    EXPECT_FALSE(tab->OnMouseMove(kOff));
    EXPECT_EQ(tab->GetState(), HudButton::kPressed);
    // The tab is still in the pressed state, which is what a release over it needs to count, so
    // this one counts again.
    EXPECT_TRUE(tab->OnMouseUp(kOn));
    EXPECT_EQ(tab->GetState(), HudButton::kPressed);
    // Only the owner releases it.
    tab->SetState(HudButton::kNormal);
    EXPECT_FALSE(tab->OnMouseUp(kOn));
}

TEST_F(HudButtonTest, ANonStickyButtonReleasedAfterLeavingIsNoClick)
{
    std::shared_ptr<HudButton> button = Button(0);
    button->OnMouseMove(kOn);
    button->OnMouseDown(kOn);
    EXPECT_FALSE(button->OnMouseMove(kOff));
    // Leaving has already ended the press, so the release below finds no pressed state although it
    // is back over the button.
    EXPECT_EQ(button->GetState(), HudButton::kNormal);
    EXPECT_FALSE(button->OnMouseUp(kOn));
}

TEST_F(HudButtonTest, StatesShowTheirImagesAndOthersHide)
{
    std::shared_ptr<HudButton> button = Button(0);
    // SetImages filled the first layer; AddLayer adds further ones.
    EXPECT_EQ(button->GetLayerCount(), 1);
    for (int state = 0; state < 4; ++state)
    {
        button->SetState(state);
        EXPECT_TRUE(button->IsVisible());
        EXPECT_EQ(button->GetTexture(), mImages[state]) << state;
    }
    // Values outside 0..3, negative ones too, are accepted and hide the button; a hidden button
    // also refuses a move over its opaque pixels.
    for (int state : {4, 7, -1})
    {
        button->SetState(state);
        EXPECT_FALSE(button->IsVisible()) << state;
        EXPECT_FALSE(button->OnMouseMove(kOn));
    }
}

TEST_F(HudButtonTest, LayersArePlacedTurnedAndLimitedToFour)
{
    std::shared_ptr<HudButton> button = Button(0);
    // After the four images come the x and y offset and the turn in degrees.
    button->AddLayer(mImages[1], mImages[1], mImages[1], mImages[1], 5, -3, 90.0f);
    EXPECT_EQ(button->GetLayerCount(), 2);
    const TMat3& m = button->GetLayerSprite(1)->GetSpec().mMatrix;
    EXPECT_FLOAT_EQ(m[2].x, 5.0f);
    EXPECT_FLOAT_EQ(m[2].y, -3.0f);
    // A quarter turn makes the first column (0, 1) or (0, -1); the absolute value leaves the
    // direction open, and the tolerance allows for rounding in the sine and cosine.
    EXPECT_NEAR(m[0].x, 0.0f, 1e-6);
    EXPECT_NEAR(std::abs(m[0].y), 1.0f, 1e-6);
    button->AddLayer(mImages[2], mImages[2], mImages[2], mImages[2], 0, 0, 0);
    button->AddLayer(mImages[3], mImages[3], mImages[3], mImages[3], 0, 0, 0);
    // The button has four layers by now: its first and three added. This fifth is dropped and
    // leaves no child sprite behind.
    button->AddLayer(mImages[3], mImages[3], mImages[3], mImages[3], 0, 0, 0);
    EXPECT_EQ(button->GetLayerCount(), 4);
    EXPECT_EQ(button->GetChildren().size(), 4u);
}

TEST_F(HudButtonTest, EveryLayerResetsTheSoundsAndMutePlaysNothing)
{
    std::shared_ptr<HudButton> button = Button(0);
    // The click sound comes first, the hover sound second.
    button->SetSounds("audio/sound/clicktab.ogg", HudButton::kMute);
    EXPECT_TRUE(button->OnMouseMove(kOn));
    EXPECT_TRUE(button->OnMouseDown(kOn));
    EXPECT_EQ(Sounds(), Names{"audio/sound/clicktab.ogg"});
    button->SetSounds(HudButton::kMute, HudButton::kMute);
    // The press above left the button pressed, where another press is refused, so it is put back
    // to hover by hand.
    button->SetState(HudButton::kHover);
    EXPECT_TRUE(button->OnMouseDown(kOn));
    EXPECT_EQ(button->GetState(), HudButton::kPressed);
    EXPECT_EQ(Sounds(), Names{});
    // Sounds chosen earlier are lost here, so SetSounds has to follow the last AddLayer.
    button->AddLayer(mImages[0], mImages[1], mImages[2], mImages[3], 0, 0, 0);
    EXPECT_STREQ(button->GetClickSound().CStr(), kClick);
    EXPECT_STREQ(button->GetHoverSound().CStr(), kHover);
}

TEST_F(HudButtonTest, TheLabelTakesTheImageSizeAndIsReplaced)
{
    std::shared_ptr<HudButton> button = Button(0);
    // The three zeros are width, height and alignment: a zero size takes the 40 x 20 of the image,
    // and alignment 0 reads back as 5.
    button->SetLabel("Menu", 16, 0, 0, 0, "fonts/gilsans.mvec", TVec4(0, 0, 0, 1));
    // Holding the first label lets the test look at it after the button has replaced it.
    std::shared_ptr<TTextSprite> first = button->GetLabel();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 40u);
    EXPECT_EQ(first->GetHeight(), 20u);
    EXPECT_EQ(first->GetAlignment(), 5);
    EXPECT_STREQ(first->GetText().CStr(), "Menu");
    button->SetLabel("List (3)", 15, 120, 0, 1, "fonts/gilsans.mvec", TVec4(0, 0, 0, 1));
    EXPECT_EQ(button->GetLabel()->GetWidth(), 120u);
    EXPECT_EQ(button->GetLabel()->GetAlignment(), 1);
    EXPECT_EQ(first->GetParent(), nullptr);
    // One layer and one label: replacing took the old label out of the children instead of adding
    // a third.
    EXPECT_EQ(button->GetChildren().size(), 2u);
    // The label draws above the layers.
    EXPECT_EQ(button->GetChildren().back(), button->GetLabel());
}
