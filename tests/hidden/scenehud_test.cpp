// The scene HUD's Map button: it saves the scene before the way back to the
// map, in every mode whose mouse-up takes it.
#include <gtest/gtest.h>

#include "game/framework/curprofile.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/hidden/hiddenfeedback.h"
#include "tests/hidden/scenefixture.h"

namespace
{

const char kLevel[] = "hog_test01";

class SceneHudTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The HUD's buttons take the mouse by their pictures.
        LinkSampleContent();
    }
};

// Pressed while searching, released in the same mode or once a tutorial
// popup has stopped the scene (the button went down before the popup came).
TEST_F(SceneHudTest, TheMapButtonSavesTheSceneInSearchAndInTheTutorialPause)
{
    for (const int mode : {int(HiddenView::kModeSearch), int(HiddenView::kModeTutorialPause)})
    {
        SCOPED_TRACE(mode);
        Make(kLevel, "{ num = 2, objects = { 'a0', 'a1' }, assets = { " + Room("a", 3) + " } }");
        ASSERT_TRUE(mGame);
        Tick();
        GameHud& hud = *View()->GetHud();
        hud.SetButtonState(GameHud::kButtonMap, HudButton::kNormal);
        // The Map button's place on the HUD.
        const TVec2 centre(678, 527);
        hud.OnMouseMove(centre);
        ASSERT_EQ(hud.OnMouseDown(centre), GameHud::kButtonMap);
        if (mode == HiddenView::kModeTutorialPause)
        {
            static_cast<HiddenFeedback&>(*View()->GetFeedback())
                .ShowStandardPopup("pop_body", 300, 100, TVec2(400, 200));
            Tick();
        }
        ASSERT_EQ(View()->GetMode(), mode);
        TWindowPoint up;
        up.x = static_cast<int>(centre.x);
        up.y = static_cast<int>(centre.y);
        View()->OnMouseUp(up);
        EXPECT_EQ(mProfile->GetInt(TString(kLevel) + "_progress"), 1);
        mProfile->SetInt(TString(kLevel) + "_progress", -1, true);
        CloseScene();
    }
}

} // namespace
