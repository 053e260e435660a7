// The sample game's options, player-choice and achievements screens as their
// scripts build them over the game's own content. QM_SCREENSHOT_DIR, when
// set, names a folder that receives each screen's picture.
#include <cstdlib>

#include <gtest/gtest.h>

#include "game/screens/achievementmenu.h"
#include "game/screens/chooseplayer.h"
#include "data/prefsdb.h"
#include "game/screens/options.h"
#include "tests/screens/screensfixture.h"
#include "ui/tbutton.h"
#include "ui/tslider.h"
#include "ui/ttext.h"
#include "ui/ttextlayout.h"
#include "win32/dxcontext.h"

namespace
{

// Runs the sample game's real screen scripts against the screens fixture and checks the windows
// they build. SetUp swaps the fixture's script folder and string table for the game's own. Each
// test then opens a script on a fresh modal layer, looks windows up by name beneath it, compares
// their texts and states, and draws the whole modal stack once through Shot.
class MenusContentTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // Both entries must be gone first, since creating the link or copying the file onto an
        // existing path throws. remove_all deletes a symlink itself and does not follow it into
        // the source tree.
        for (const char* item : {"scripts", "strings.xml"})
            std::filesystem::remove_all(mRoot / "assets" / item);
        std::filesystem::create_directory_symlink(std::filesystem::path(QM_SOURCE_DIR) / "assets/scripts",
                                                  mRoot / "assets/scripts");
        std::filesystem::copy_file(std::filesystem::path(QM_SOURCE_DIR) / "assets/strings.xml",
                                   mRoot / "assets/strings.xml");
        LinkSampleContent();
        // Loads only after the copy above, so the table holds the game's strings when a script
        // builds its first label.
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        mManager->SetTranslateLabels(true);
        RegisterWindowTypes();
    }
    TModalWindow* OpenScreen(const char* script)
    {
        auto* layer = new TModalWindow;
        layer->SetName(script);
        // The layer is on the stack before the script runs, and the windows the script makes are
        // then looked up beneath it.
        mManager->PushModal(layer);
        mManager->RunWindowScript(layer, script);
        return layer;
    }
    // Text of the named window, or of its "label" child when the window is not itself a text, as
    // with a button. A missing window gives "(none)", so a wrong name shows up as a failed
    // comparison instead of a null dereference.
    std::string Label(TWindow* root, const char* name)
    {
        TWindow* w = root->FindChild(name, -1);
        if (w && !w->IsKindOf(TText::ClassId))
            w = w->FindChild("label", -1);
        return w && w->IsKindOf(TText::ClassId) ? static_cast<TText*>(w)->GetText().CStr() : "(none)";
    }
    // Draws on every run, even with no folder set, so each screen's drawing is exercised too. A
    // failed ASSERT here leaves only this helper; the calling test goes on.
    void Shot(const char* name)
    {
        TRenderer* renderer = TRenderer::Get();
        ASSERT_TRUE(renderer->BeginDraw(false));
        for (TModalWindow* layer : mManager->GetModalStack())
            layer->DrawTree(0);
        Picture screen;
        IDirectDrawSurface7* back = renderer->GetDisplayHandler()->GetContext()->GetBackBuffer();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        // The back buffer is read before EndDraw, while it still holds the frame just drawn.
        if (back && SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        {
            screen.width = 800;
            screen.height = 600;
            for (int y = 0; y < 600; ++y)
            {
                // lPitch counts bytes and may exceed 800 * 4 = 3200, so rows are stepped as bytes
                // and only then read as 32-bit pixels.
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch);
                for (int x = 0; x < 800; ++x)
                    screen.argb.push_back(row[x] | 0xFF000000u);
            }
            back->Unlock(nullptr);
        }
        renderer->EndDraw(false);
        if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
            WritePng(std::string(folder) + "/" + name + ".png", screen);
    }
};

} // namespace

TEST_F(MenusContentTest, TheOptionsScreenShowsTheStoredLevelsAndSavesOnOk)
{
    // Levels are stored in thousandths, so 500 in the row of user 0 must show as 0.5 on the
    // slider.
    mSettings->GetPrefs()->SetIntValue("musiclevel", 500, 0, true);
    TModalWindow* layer = OpenScreen("scripts/options.lua");
    TWindow* options = layer->FindChild("options", -1);
    ASSERT_TRUE(options && options->IsKindOf(Options::ClassId)) << Log();
    for (const char* slider : {"sfxlevelslider", "musiclevelslider", "voicelevelslider"})
        ASSERT_TRUE(options->FindChild(slider, -1)) << slider;
    auto* music = static_cast<TSlider*>(options->FindChild("musiclevelslider", -1));
    EXPECT_FLOAT_EQ(music->GetValue(), 0.5f);
    EXPECT_EQ(Label(options, "fullscreen"), "Full screen");
    EXPECT_EQ(Label(options, "musiclevelsliderlabel"), "Music");
    Shot("options");
    music->SetValue(0.25f, true);
    Run("SaveVolumes()");
    // 0.25 * 1000 gives 250. The default of -9 lies outside the level range, so a missing value
    // cannot pass for a stored one.
    EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("musiclevel", -9, 0), 250);
}

// The slots show the names as stored, a name the script text could not hold
// among them; only stored players have a slot.
TEST_F(MenusContentTest, ThePlayerChoiceShowsThePlayersInTheirSlots)
{
    // Quote and parenthesis would end a Lua string literal if the name were pasted into script
    // text. Ann already holds slot 0, so the new players take slots 1 and 2.
    mSettings->CreateNewUser("x')os.exit()--");
    mSettings->CreateNewUser("O'Brien <b>\\");
    mSettings->SetCurrentUser(1);
    TModalWindow* layer = OpenScreen("scripts/chooseplayer.lua");
    TWindow* screen = layer->FindChild("chooseplayer", -1);
    ASSERT_TRUE(screen && screen->IsKindOf(ChoosePlayer::ClassId)) << Log();
    EXPECT_EQ(Label(screen, "button0"), "Ann");
    EXPECT_EQ(Label(screen, "button1"), "x')os.exit()--");
    // The label's text carries a backslash before the "<" and doubles the name's own backslash, so
    // the tag is shown as characters and not read as markup.
    EXPECT_EQ(Label(screen, "button2"), "O'Brien \\<b>\\\\");
    EXPECT_TRUE(static_cast<TButton*>(screen->FindChild("button1", -1))->IsOn());
    // The unused slot's button still exists and is merely hidden.
    EXPECT_FALSE(screen->FindChild("button3", -1)->GetFlags() & kWindowShown);
    EXPECT_EQ(Number("GetCurrentSelectedUser()"), 1);
    Shot("chooseplayer");
}

// A name typed into the player choice sits in the middle of its field's
// height, not on its top edge.
TEST_F(MenusContentTest, ThePlayerNameSitsInTheMiddleOfItsField)
{
    TModalWindow* layer = OpenScreen("scripts/chooseplayer.lua");
    TWindow* screen = layer->FindChild("chooseplayer", -1);
    ASSERT_TRUE(screen) << Log();
    TWindow* field = screen->FindChild("playername", -1);
    ASSERT_TRUE(field && field->IsKindOf(TText::ClassId));
    Run("SetLabel('playername', 'Adalbert')");
    TTextLayout* layout = static_cast<TText*>(field)->GetLayout();
    ASSERT_TRUE(layout);
    TRect bounds;
    layout->GetBounds(bounds, 1.0f);
    const int above = bounds.top;
    // Space left under the text: in a field 30 high, text from 7 to 23 leaves 7 above and 7 below.
    // The tolerance of 2 absorbs rounding.
    const int below = field->GetHeight() - bounds.bottom;
    EXPECT_GT(bounds.bottom, bounds.top);
    EXPECT_NEAR(above, below, 2) << bounds.top << ".." << bounds.bottom << " of " << field->GetHeight();
    Shot("chooseplayer-typed");
}

TEST_F(MenusContentTest, TheAchievementsMenuAndTheMedalsScreenBuild)
{
    TModalWindow* layer = OpenScreen("scripts/achievementmenu.lua");
    TWindow* menu = layer->FindChild("achievementmenu", -1);
    ASSERT_TRUE(menu && menu->IsKindOf(AchievementMenu::ClassId)) << Log();
    Shot("achievementmenu");
    for (const char* button : {"hiscore", "medals", "quit"})
        EXPECT_TRUE(menu->FindChild(button, -1)) << button;
    EXPECT_EQ(Label(menu, "medals"), "Medals");
    // The medals screen builds with no medal earned.
    OpenScreen("scripts/medals.lua");
    // The medals layer now lies over the menu, so the lookup starts from the top modal and not
    // from the earlier layer.
    EXPECT_EQ(Label(mManager->GetTopModal(), "none"), "No medals earned yet") << Log();
}
