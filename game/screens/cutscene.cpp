#include "game/screens/cutscene.h"

#include <memory>

#include "game/framework/contentvalues.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "ui/tluaobject.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
const char* const kTimer = "MovieScreenTime";
const char* const kCreditsScript = "scripts/credits.lua";

void MarkCompleted(const TString& level)
{
    if (CurProfile* profile = CurProfile::Get())
        profile->SetInt(level, 1, true);
}

} // namespace

const TClassId Cutscene::ClassId = reinterpret_cast<TClassId>(&Cutscene::Create);

TWindow* Cutscene::Create()
{
    return new Cutscene;
}

Cutscene::Cutscene()
{
    mGlobals.Bind("CutsceneGetFlash", this, &Cutscene::ScriptFlash);
    mGlobals.Bind("CutsceneGetGraphic", this, &Cutscene::ScriptGraphic);
    mGlobals.Bind("CutsceneGetTime", this, &Cutscene::ScriptTime);
    mGlobals.Bind("CutsceneSplashDone", this, &Cutscene::LeadOn);
    if (Settings* settings = Settings::Get())
    {
        settings->StopMusic();
        settings->StopAmbient();
    }
    SetSessionTimer(kTimer, true);
}

Cutscene::~Cutscene()
{
    SetSessionTimer(kTimer, false);
}

void Cutscene::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    LevelManager* levels = LevelManager::Get();
    std::unique_ptr<TLuaTable> flow = style.GetTable("flow");
    std::unique_ptr<TLuaTable> level = levels ? levels->ReadTransition(flow.get()) : nullptr;
    if (levels)
        levels->ReadFlow(flow.get());
    mFlash = level ? level->GetString("flash") : TString();
    mGraphic = level ? level->GetString("graphic") : TString();
    mCredits = level ? ContentInt(*level, "credits") : 0;
    mTime = kSplashMs;
    // The level named as its checkpoint counts as played from here; without
    // one there is nothing to mark (a key without a name would be junk).
    const TString checkpoint = level ? level->GetString("checkpoint") : TString();
    if (checkpoint.Length() > 0)
        MarkCompleted(checkpoint);
    StartAnimation(kFrameMs, true, true, false);
}

void Cutscene::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    // Leaving during the splash does not play it again from the map.
    if (LevelManager* levels = LevelManager::Get())
        MarkCompleted(levels->GetCurrentLevel());
}

bool Cutscene::Update()
{
    if (!mSplashStarted)
    {
        // The splash is a layer above this one, whose clock stops while it is
        // covered: the next tick comes once the splash has closed.
        mSplashStarted = true;
        if (TWindowManager* wm = TWindowManager::Get())
            if (TWindowScript* script = wm->GetWindowScript())
                script->DoLuaString(kSplashText, -1, 0);
        return true;
    }
    LeadOn();
    return true;
}

void Cutscene::LeadOn()
{
    LevelManager* levels = LevelManager::Get();
    if (!levels || mLaunched)
        return;
    mLaunched = true;
    // The credits are where this level leads: it starts nothing after them.
    if (mCredits >= 1)
        levels->Launch(kCreditsScript);
    else
        levels->LaunchNext();
}
