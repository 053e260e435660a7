#include "game/screens/options.h"

#include "app/tplatform.h"
#include "game/framework/gameprefs.h"
#include "game/framework/levelmanager.h"
#include "game/framework/scorewindowparts.h"
#include "game/framework/settings.h"
#include "sound/tsound.h"
#include "sound/tsoundmanager.h"
#include "ui/tbutton.h"
#include "ui/tluabinding.h"
#include "ui/tmessage.h"
#include "ui/tslider.h"
#include "ui/twindowscript.h"

namespace
{

const char* const kSfxSlider = "sfxlevelslider";
const char* const kMusicSlider = "musiclevelslider";
const char* const kVoiceSlider = "voicelevelslider";
const int kDefaultLevel = 750;

const char* const kClickSound = "audio/sound/click_generic.ogg";
const char* const kVoiceSample = "audio/voice/tavelin_hallix/dia_g_v_ialreadytoldcops_v_03.ogg";
const char* const kMusicCue = "audio/music/musicslidercue.ogg";
const int kMusicGroup = 2;
const int kVoiceGroup = 3;

// Each slider: its name, the preference key of its level and the sound
// groups it drives (-1 ends the list).
struct SliderKind
{
    const char* name;
    const char* key;
    int groups[2];
};
const SliderKind kSliders[] = {
    {kSfxSlider, "soundlevel", {1, 0}},
    {kMusicSlider, "musiclevel", {kMusicGroup, -1}},
    {kVoiceSlider, "voicelevel", {kVoiceGroup, -1}},
};

// The options screen the script's global acts on: the newest one, none once
// it has closed, so a late call does nothing.
Options* gLiveOptions = nullptr;

void SaveVolumesGlobal()
{
    if (gLiveOptions)
        gLiveOptions->SaveVolumes();
}

TSlider* SliderChild(TWindow* root, const char* name)
{
    TWindow* w = root->FindChild(name, -1);
    return w && w->IsKindOf(TSlider::ClassId) ? static_cast<TSlider*>(w) : nullptr;
}

TButton* ButtonChild(TWindow* root, const char* name)
{
    TWindow* w = root->FindChild(name, -1);
    return w && w->IsKindOf(TButton::ClassId) ? static_cast<TButton*>(w) : nullptr;
}

// The stored level of a slider value, truncated. A level read back as a float
// can sit a hair below its own thousandth (0.251 reads as 0.25099999), which
// truncation alone would turn into 250: a screen saved without a change would
// then lower the level on every save. The small lift keeps every stored level
// and changes no truncation that a dragged value can tell apart.
int LevelOf(float value)
{
    return static_cast<int>(static_cast<double>(value) * 1000.0 + 1e-3);
}

const SliderKind* KindOf(const TString& name)
{
    for (const SliderKind& kind : kSliders)
        if (name == kind.name)
            return &kind;
    return nullptr;
}

} // namespace

const TClassId Options::ClassId = reinterpret_cast<TClassId>(&Options::Create);

TWindow* Options::Create()
{
    return new Options;
}

Options::Options()
{
    gLiveOptions = this;
    if (TWindowScript* script = GameWindowScript())
        RegisterLuaFunction(script->GetState(), "SaveVolumes", &SaveVolumesGlobal);
}

Options::~Options()
{
    if (mSample)
        mSample->Stop();
    if (gLiveOptions == this)
        gLiveOptions = nullptr;
}

void Options::PostInit(TWindowStyle&)
{
    const int user = GameCurrentUser();
    ShowDisplayMode();
    if (TButton* mute = ButtonChild(this, "mutebox"))
        mute->SetToggleState(PrefsGetInt("soundoff", 0, user) == 1);
    for (const SliderKind& kind : kSliders)
        if (TSlider* slider = SliderChild(this, kind.name))
            slider->SetValue(PrefsGetInt(kind.key, kDefaultLevel, user) / 1000.0f, true);
}

// The mode can change under the open screen (Alt+Enter, or a display that
// falls back to the other mode). The switch's command flips the mode the
// display is in, so a switch left showing the old mode would turn "untick
// Full screen" into going full screen. A new mode redraws the screen, so
// checking on each draw is enough.
void Options::Draw()
{
    ShowDisplayMode();
}

void Options::ShowDisplayMode()
{
    TButton* fullscreen = ButtonChild(this, "fullscreen");
    if (!fullscreen)
        return;
    Settings* settings = Settings::Get();
    const bool on = settings && settings->IsFullScreen();
    // Setting the state marks the screen for redrawing: only on a change.
    if (fullscreen->IsOn() != on)
        fullscreen->SetToggleState(on);
}

bool Options::OnMessage(TMessage* message)
{
    if (!message || (message->mType != kSliderValChanged && message->mType != kSliderMouseUp))
        return false;
    const SliderKind* kind = KindOf(message->mName);
    if (!kind)
        return false;
    if (message->mType == kSliderValChanged)
    {
        TSlider* slider = SliderChild(this, kind->name);
        TPlatform* platform = TPlatform::Get();
        TSoundManager* sounds = platform ? platform->GetSoundManager() : nullptr;
        if (slider && sounds)
            for (int group : kind->groups)
                if (group >= 0)
                    sounds->SetGroupVolume(group, slider->GetValue());
        return true;
    }
    if (kind->name == kSfxSlider)
    {
        if (Settings* settings = Settings::Get())
            settings->PlaySound(kClickSound);
    }
    else if (kind->name == kVoiceSlider)
    {
        PlaySample(kVoiceSample, kVoiceGroup);
    }
    else
    {
        // On the main menu its own music already shows the level.
        LevelManager* levels = LevelManager::Get();
        const TString level = levels ? levels->GetCurrentLevel() : TString();
        if (level.Length() > 0 && level != "scripts/mainmenu.lua")
            PlaySample(kMusicCue, kMusicGroup);
    }
    return true;
}

void Options::PlaySample(const char* name, int group)
{
    if (mSample)
        mSample->Stop();
    mSample = TSound::Get(name, 0, group);
    if (mSample)
        mSample->Play(false);
}

void Options::SaveVolumes()
{
    const int user = GameCurrentUser();
    for (const SliderKind& kind : kSliders)
    {
        TSlider* slider = SliderChild(this, kind.name);
        if (!slider)
            continue;
        PrefsSetInt(kind.key, LevelOf(slider->GetValue()), user, true);
        // The movie players read the music level from their own file.
        if (kind.name != kSfxSlider)
            if (Settings* settings = Settings::Get())
                settings->WriteFlashVolume();
    }
}
