// The options window: switches and sliders shown from the current user's
// stored values, group volumes moved live, samples on release and the levels
// stored by "SaveVolumes".
#include "game/screens/options.h"

#include <gtest/gtest.h>

#include "data/prefsdb.h"
#include "sound/tsound.h"
#include "sound/tsoundmanager.h"
#include "tests/screens/screensfixture.h"
#include "ui/tbutton.h"
#include "ui/tmessage.h"
#include "ui/tslider.h"

namespace
{

const char* const kVoice = "audio/voice/tavelin_hallix/dia_g_v_ialreadytoldcops_v_03.ogg";
const char* const kCue = "audio/music/musicslidercue.ogg";

class OptionsTest : public ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        PutSound(kVoice);
        PutSound(kCue);
        ClearAssetIndex();
        BuildAssetIndex();
    }
    TPrefsDB* Prefs() { return mSettings->GetPrefs(); }
    // The options window with every control, or with "fullscreen" as given.
    Options* Make(const char* fullscreen = "Button{ name = 'fullscreen', type = kToggle, w = 20, h = 20 }")
    {
        mLayer = Open(std::string("MakeDialog{ Options{ name = 'options', x = 0, y = 0, w = 800, h = 600, ") +
                      fullscreen +
                      ", Button{ name = 'mutebox', type = kToggle, w = 20, h = 20 },"
                      " Slider{ name = 'sfxlevelslider', x = 0, y = 100, w = 200, h = 20 },"
                      " Slider{ name = 'musiclevelslider', x = 0, y = 140, w = 200, h = 20 },"
                      " Slider{ name = 'voicelevelslider', x = 0, y = 180, w = 200, h = 20 } } }");
        TWindow* w = mLayer->FindChild("options", -1);
        EXPECT_TRUE(w && w->IsKindOf(Options::ClassId)) << Log();
        mOptions = static_cast<Options*>(w);
        return mOptions;
    }
    TSlider* Slider(const char* name) { return static_cast<TSlider*>(mOptions->FindChild(name, -1)); }
    TButton* Button(const char* name) { return static_cast<TButton*>(mOptions->FindChild(name, -1)); }
    void Release(const char* slider) { mOptions->DispatchMessage(new TMessage(kSliderMouseUp, slider)); }
    static size_t Playing(const std::shared_ptr<TSound>& sound)
    {
        return sound ? sound->GetData()->mInstances.size() : 0;
    }

    TModalWindow* mLayer = nullptr;
    Options* mOptions = nullptr;
};

} // namespace

// The sliders and the mute switch read the row of the player this copy plays: their own
// values, or with no player the installation's (global) values.
TEST_F(OptionsTest, ShowsTheStoredLevelsOfTheCurrentUserOrTheGlobalOnes)
{
    // Global row and Ann's row differ.
    Prefs()->SetIntValue("soundlevel", 500, -1, true);
    Prefs()->SetIntValue("musiclevel", 200, -1, true);
    Prefs()->SetIntValue("soundoff", 1, -1, true);
    Prefs()->SetIntValue("soundlevel", 100, 0, true);
    Prefs()->SetIntValue("voicelevel", 900, 0, true);
    Prefs()->SetIntValue("soundoff", 0, 0, true);
    const struct
    {
        int user;
        float sfx, music, voice;
        bool mute;
    } cases[] = {
        {0, 0.1f, 0.75f, 0.9f, false},
        {-1, 0.5f, 0.2f, 0.75f, true},
    };
    for (const auto& c : cases)
    {
        mSettings->SetCurrentUser(c.user);
        Make();
        EXPECT_FLOAT_EQ(Slider("sfxlevelslider")->GetValue(), c.sfx) << c.user;
        EXPECT_FLOAT_EQ(Slider("musiclevelslider")->GetValue(), c.music) << c.user;
        EXPECT_FLOAT_EQ(Slider("voicelevelslider")->GetValue(), c.voice) << c.user;
        EXPECT_EQ(Button("mutebox")->IsOn(), c.mute) << c.user;
        // The test window is not full screen.
        EXPECT_FALSE(Button("fullscreen")->IsOn());
        Close(mLayer);
    }
}

TEST_F(OptionsTest, SettingTheSlidersSilentlyMovesNoVolume)
{
    TSoundManager* sounds = mPlatform->GetSoundManager();
    for (int group = 0; group < 4; ++group)
        sounds->SetGroupVolume(group, 0.25f);
    Make();
    for (int group = 0; group < 4; ++group)
        EXPECT_FLOAT_EQ(sounds->GetGroupVolume(group), 0.25f) << group;
}

TEST_F(OptionsTest, AFullscreenThatIsNoButtonIsLeftAlone)
{
    Prefs()->SetIntValue("soundoff", 1, 0, true);
    Make("Window{ name = 'fullscreen', w = 20, h = 20 }");
    EXPECT_TRUE(Button("mutebox")->IsOn());
    EXPECT_FLOAT_EQ(Slider("voicelevelslider")->GetValue(), 0.75f);
}

TEST_F(OptionsTest, DraggingASliderSetsItsSoundGroupsAtOnce)
{
    TSoundManager* sounds = mPlatform->GetSoundManager();
    const struct
    {
        const char* slider;
        float value;
        float groups[4];
    } steps[] = {
        {"sfxlevelslider", 0.3f, {0.3f, 0.3f, 0.9f, 0.9f}},
        {"musiclevelslider", 0.6f, {0.3f, 0.3f, 0.6f, 0.9f}},
        {"voicelevelslider", 0.1f, {0.3f, 0.3f, 0.6f, 0.1f}},
    };
    Make();
    for (int group = 0; group < 4; ++group)
        sounds->SetGroupVolume(group, 0.9f);
    for (const auto& step : steps)
    {
        Slider(step.slider)->SetValue(step.value, false);
        for (int group = 0; group < 4; ++group)
            EXPECT_FLOAT_EQ(sounds->GetGroupVolume(group), step.groups[group]) << step.slider << group;
    }
    // Nothing is stored while dragging.
    EXPECT_EQ(Prefs()->GetIntValue("soundlevel", -9, 0), 750);
}

TEST_F(OptionsTest, SaveVolumesStoresTruncatedLevelsAndTheMovieVolume)
{
    Make();
    Slider("sfxlevelslider")->SetValue(0.8336f, true);
    Slider("musiclevelslider")->SetValue(0.5f, true);
    Slider("voicelevelslider")->SetValue(0.0f, true);
    Run("SaveVolumes()");
    EXPECT_EQ(Prefs()->GetIntValue("soundlevel", -9, 0), 833);
    EXPECT_EQ(Prefs()->GetIntValue("musiclevel", -9, 0), 500);
    EXPECT_EQ(Prefs()->GetIntValue("voicelevel", -9, 0), 0);
    // The movie players' file follows the new music level.
    EXPECT_STREQ(mPlatform->GetStringTable()->GetString("FLASH_volume").CStr(), "50");
    // Without a user the installation's levels are the ones stored.
    mSettings->SetCurrentUser(-1);
    Slider("musiclevelslider")->SetValue(0.2f, true);
    Run("SaveVolumes()");
    EXPECT_EQ(Prefs()->GetIntValue("musiclevel", -9, -1), 200);
    EXPECT_EQ(Prefs()->GetIntValue("musiclevel", -9, 0), 500);
}

// Opening the screen and saving without touching a slider keeps every level.
TEST_F(OptionsTest, EveryStoredLevelSurvivesAnUntouchedSave)
{
    Make();
    TSlider* slider = Slider("sfxlevelslider");
    for (int level = 0; level <= 1000; ++level)
    {
        slider->SetValue(level / 1000.0f, true);
        mOptions->SaveVolumes();
        ASSERT_EQ(Prefs()->GetIntValue("soundlevel", -9, 0), level);
    }
}

TEST_F(OptionsTest, ReleasingTheSoundSliderPlaysTheClick)
{
    Make();
    Sounds();
    Release("sfxlevelslider");
    EXPECT_EQ(Sounds(), std::vector<std::string>{"audio/sound/click_generic.ogg"});
    EXPECT_FALSE(mOptions->GetSample());
}

// Before any level and on the main menu the music slider plays no cue and
// leaves the voice playing; elsewhere each release stops the sample still
// playing and plays its own.
TEST_F(OptionsTest, ACueOrVoiceStopsThePreviousSample)
{
    Make();
    Release("voicelevelslider");
    std::shared_ptr<TSound> voice = mOptions->GetSample();
    ASSERT_TRUE(voice) << Log();
    EXPECT_STREQ(voice->GetData()->mName.CStr(), kVoice);
    EXPECT_EQ(voice->GetData()->mGroup, 3);
    EXPECT_EQ(Playing(voice), 1u);
    for (const char* level : {"", "scripts/mainmenu.lua"})
    {
        if (*level)
            mLevels->Launch(level);
        ASSERT_STREQ(mLevels->GetCurrentLevel().CStr(), level);
        Release("musiclevelslider");
        EXPECT_EQ(mOptions->GetSample(), voice) << level;
        EXPECT_EQ(Playing(voice), 1u) << level;
    }

    mLevels->Launch("chp_01");
    Release("musiclevelslider");
    std::shared_ptr<TSound> cue = mOptions->GetSample();
    ASSERT_TRUE(cue);
    EXPECT_STREQ(cue->GetData()->mName.CStr(), kCue);
    EXPECT_EQ(cue->GetData()->mGroup, 2);
    EXPECT_EQ(Playing(voice), 0u);
    EXPECT_EQ(Playing(cue), 1u);

    Release("voicelevelslider");
    EXPECT_EQ(Playing(cue), 0u);
    EXPECT_EQ(Playing(voice), 1u);
    Close(mLayer);
    // The closed screen's sample stops with it.
    EXPECT_EQ(Playing(voice), 0u);
}

TEST_F(OptionsTest, SaveVolumesDoesNothingOnceTheScreenIsGone)
{
    Make();
    Slider("musiclevelslider")->SetValue(0.1f, true);
    Close(mLayer);
    Run("SaveVolumes()");
    EXPECT_EQ(Prefs()->GetIntValue("musiclevel", -9, 0), 750);
    // A second screen takes the global over.
    Make();
    Slider("musiclevelslider")->SetValue(0.4f, true);
    Run("SaveVolumes()");
    EXPECT_EQ(Prefs()->GetIntValue("musiclevel", -9, 0), 400);
}
