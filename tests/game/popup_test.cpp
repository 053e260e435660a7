/*
 * Checks the two popup kinds: Popup, a tiled speech bubble with a yes and a no button, and
 * HudPopup, a panel with up to four picture buttons and an optional caption strip. Popup fades by
 * real time, so its tests call SetShown, let a frame pass with Frame and then call Update before
 * they look at alpha or send the mouse. Popup's mouse handlers answer with a number on move, press
 * and release, while HudPopup gives a button's index on release. Positions are in pixels from the
 * parent's centre, with y growing downwards.
 */
#include <string>

#include <gtest/gtest.h>

#include "game/framework/hudbutton.h"
#include "game/framework/hudpopup.h"
#include "game/framework/popup.h"
#include "game/framework/speechbubble.h"
#include "render/tanimatedsprite.h"
#include "render/ttexture.h"
#include "tests/game/tutorialfixture.h"
#include "ui/ttextsprite.h"

namespace
{

using PopupTest = TutorialTest;

TEST_F(PopupTest, ThePopupIsFramedInWholeTilesWithHiddenYesAndNoButtons)
{
    std::shared_ptr<Popup> popup = Popup::Create(210, 100, 3);
    EXPECT_EQ(popup->GetLayer(), 3);
    // IsShown tells the wanted state and alpha the visible one: a new popup already counts as
    // shown but stays transparent until Update fades it in.
    EXPECT_EQ(popup->GetSpec().mAlpha, 0.0f);
    EXPECT_TRUE(popup->IsShown());
    EXPECT_EQ(popup->GetTileSize(), kTutTile);
    EXPECT_EQ(popup->GetBubble()->GetColumns(), 10);
    EXPECT_EQ(popup->GetBubble()->GetRows(), 5);
    const char* labels[] = {"Yes", "No"};
    const int xs[] = {-30, 30};
    for (int i = 0; i < 2; ++i)
    {
        std::shared_ptr<HudButton> button = popup->GetButton(i);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->IsVisible());
        EXPECT_STREQ(button->GetLabel()->GetText().CStr(), labels[i]);
        int x = 0, y = 0;
        button->GetPositionInt(&x, &y);
        EXPECT_EQ(x, xs[i]);
        // The buttons are centred on the popup's lower edge, moved up by half their height of 30:
        // 50 - 15 = 35.
        EXPECT_EQ(y, 100 / 2 - 30 / 2);
    }
}

TEST_F(PopupTest, AClickOnTheBubbleReportsZeroAndElsewhereMinusOne)
{
    std::shared_ptr<Popup> popup = Popup::Create(200, 100, 0);
    popup->SetPosition(400, 300);
    popup->SetShown(true);
    Frame(16);
    popup->Update();
    ASSERT_EQ(popup->GetSpec().mAlpha, 1.0f);
    // No button is shown, so none takes the click: the bubble answers.
    EXPECT_EQ(popup->OnMouseDown(TVec2(400, 300)), 0);
    EXPECT_EQ(popup->OnMouseUp(TVec2(400, 300)), 0);
    EXPECT_EQ(popup->OnMouseMove(TVec2(400, 300)), 0);
    EXPECT_EQ(popup->OnMouseDown(TVec2(50, 50)), -1);
    EXPECT_EQ(popup->OnMouseMove(TVec2(50, 50)), -1);
}

TEST_F(PopupTest, AShownButtonAnswersWithItsIndexOutsideTheBubble)
{
    // A frame of 2 x 2 tiles reaches 43 pixels out; the no button spans
    // x 0 to 60 and y -10 to 20.
    std::shared_ptr<Popup> popup = Popup::Create(40, 40, 0);
    popup->SetShown(true);
    Frame(16);
    popup->Update();
    std::shared_ptr<HudButton> no = popup->GetButton(1);
    // Buttons start hidden, and a hidden one takes no clicks, so it has to be shown first.
    no->SetVisible(true);
    // x 55 is past the bubble's 43 but within the button's 60, so an answer of 1 can come from the
    // button alone.
    const TVec2 below(55, 5);
    EXPECT_EQ(popup->OnMouseMove(below), 1);
    EXPECT_EQ(popup->OnMouseDown(below), 1);
    EXPECT_EQ(popup->OnMouseUp(below), 1);
}

TEST_F(PopupTest, ShowingAndHidingFadeInOneFrame)
{
    std::shared_ptr<Popup> popup = Popup::Create(100, 60, 0);
    popup->SetShown(true);
    Frame(16);
    popup->Update();
    EXPECT_EQ(popup->GetSpec().mAlpha, 1.0f);
    popup->SetShown(false);
    // The wanted state changes at once; alpha follows in the next Update.
    EXPECT_FALSE(popup->IsShown());
    // Real time: the paused game frame does not stop it.
    mSettings->framePaused = true;
    Frame(16);
    popup->Update();
    EXPECT_EQ(popup->GetSpec().mAlpha, 0.0f);
    mSettings->framePaused = false;
    // Showing again while visible starts from 0.
    popup->SetAlpha(0.4f);
    popup->SetShown(true);
    EXPECT_EQ(popup->GetSpec().mAlpha, 0.0f);
    // Added children keep their place plus the offset.
    std::shared_ptr<TSprite> picture = TSprite::Create(0);
    picture->SetPosition(5, 6);
    popup->AddSprite(picture, TVec2(10, 20));
    int x = 0, y = 0;
    picture->GetPositionInt(&x, &y);
    // 5 + 10 across and 6 + 20 down.
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 26);
    EXPECT_EQ(picture->GetParent(), popup.get());
}

TEST_F(PopupTest, AFifthHudPopupButtonIsRefused)
{
    std::shared_ptr<HudPopup> popup = HudPopup::Create("ui/test/panel", "ui/test/panel", "");
    const char* up = "ui/common/buttons/buttonup";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(popup->AddButton(i * 70, 50, up, up, up, up), i);
    // Counted before the refused call, to show that it leaves no half-added sprite among the
    // children.
    const size_t children = popup->GetChildren().size();
    EXPECT_EQ(popup->AddButton(0, 0, up, up, up, up), -1);
    EXPECT_EQ(popup->GetChildren().size(), children);
    EXPECT_EQ(popup->GetButtonCount(), 4);
    int x = 0, y = 0;
    popup->GetButton(2)->GetPositionInt(&x, &y);
    // Buttons stand 70 apart from 0, so index 2 is at 140.
    EXPECT_EQ(x, 140);
    EXPECT_EQ(popup->GetButton(2)->GetLayer(), 1);

    popup->Clear();
    EXPECT_EQ(popup->GetButtonCount(), 0);
    EXPECT_TRUE(popup->GetChildren().empty());
    // Clear also restarts the numbering, so the next button gets index 0 again.
    EXPECT_EQ(popup->AddButton(0, 0, up, up, up, up), 0);
}

TEST_F(PopupTest, AHudPopupButtonReleaseReportsItsIndex)
{
    std::shared_ptr<HudPopup> popup = HudPopup::Create("ui/test/panel", "ui/test/none", "");
    EXPECT_TRUE(popup->GetOverlay());
    const char* up = "ui/common/buttons/buttonup";
    popup->AddButton(-100, 0, up, up, up, up);
    popup->AddButton(100, 0, up, up, up, up);
    const TVec2 second(100, 0);
    // Move and press return false even over a button; the index comes with the release.
    EXPECT_FALSE(popup->OnMouseMove(second));
    EXPECT_FALSE(popup->OnMouseDown(second));
    EXPECT_EQ(popup->OnMouseUp(second), 1);
    // A release counts once for each press, so a second one without a new press gives -1.
    EXPECT_EQ(popup->OnMouseUp(second), -1);
    EXPECT_TRUE(popup->HitTest(0, 0, TDrawSpec(), 1, -1));
    EXPECT_FALSE(popup->HitTest(390, 0, TDrawSpec(), 1, -1));
}

TEST_F(PopupTest, TheCaptionStripAppearsOnlyOutsideEnglishForARealText)
{
    // A strip needs both a locale other than "en" and a real caption. A missing locale counts as
    // not English, while an empty caption or one of only # signs counts as no text.
    struct Case
    {
        const char* locale;
        const char* caption;
        bool strip;
    } cases[] = {{"en", "Pick one", false},
                 {"", "Pick one", true},
                 {"de", "Pick one", true},
                 {"de", "#####", false},
                 {"de", "", false}};
    for (const Case& c : cases)
    {
        if (c.locale[0])
            TPlatform::SetSetting("locale", c.locale);
        else
            TPlatform::ClearSettings(); // absent: "xx"
        std::shared_ptr<HudPopup> popup = HudPopup::Create("ui/test/panel", "ui/test/panel", c.caption);
        EXPECT_EQ(bool(popup->GetCaptionBackground()), c.strip) << c.locale << " " << c.caption;
        EXPECT_EQ(bool(popup->GetCaptionText()), c.strip) << c.locale << " " << c.caption;
    }
    // The case without a locale cleared the settings, so this one is set again.
    TPlatform::SetSetting("hittestchildren", "1");
}

TEST_F(PopupTest, AOneLineCaptionGetsATwoLineStripAtThePanelsTop)
{
    // The locale has to be set before Create, which decides there whether the caption gets a
    // strip.
    TPlatform::SetSetting("locale", "fr");
    std::shared_ptr<HudPopup> popup = HudPopup::Create("ui/test/panel", "ui/test/panel", "Pick one");
    std::shared_ptr<TSprite> strip = popup->GetCaptionBackground();
    std::shared_ptr<TTextSprite> text = popup->GetCaptionText();
    ASSERT_TRUE(strip && text);
    EXPECT_EQ(strip->GetParent(), popup->GetPanel().get());
    // 2 lines of 14 pixels and 8 of margin: 36 pixels, at the top of a 200-pixel panel.
    EXPECT_NEAR(strip->GetSpec().mMatrix[0].x, 300.0f / 800.0f, 1e-6);
    // The matrix holds the size as a fraction of the 800 x 600 screen, so 36 pixels of height
    // become 0.06.
    EXPECT_NEAR(strip->GetSpec().mMatrix[1].y, 36.0f / 600.0f, 1e-6);
    // The strip's centre lies half the panel's height less half its own above the panel's centre:
    // 100 - 18 = 82, negative because up is negative.
    EXPECT_EQ(strip->GetSpec().mMatrix[2].y, -(100.0f - 18.0f));
    EXPECT_EQ(strip->GetSpec().mAlpha, 0.75f);
    // The text is 8 pixels narrower than the strip, 300 - 8 = 292, and its height is the two lines
    // of 14 without the margin.
    EXPECT_EQ(text->GetWidth(), 292u);
    EXPECT_EQ(text->GetHeight(), 28u);
    EXPECT_EQ(text->GetSpec().mMatrix[2].y, -(100.0f - 18.0f));
    EXPECT_STREQ(text->GetText().CStr(), "Pick one");
    EXPECT_EQ(text->GetColor().x, 1.0f);

    // Moving the popup has to carry both the panel and the overlay along.
    popup->SetPosition(10, 20);
    int x = 0, y = 0;
    popup->GetPanel()->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    popup->GetOverlay()->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 10);
    popup->SetOverlayVisible(false);
    EXPECT_FALSE(popup->GetOverlay()->IsVisible());
}

} // namespace
