#include "game/framework/levelmanager.h"

#include <cstring>
#include <new>

#include "app/tgamestate.h"
#include "base/log.h"
#include "game/framework/contentvalues.h"
#include "game/framework/curprofile.h"
#include "game/framework/levelkinds.h"
#include "game/framework/particlemanager.h"
#include "game/framework/screenchanger.h"
#include "ui/tluabinding.h"
#include "ui/tluaobject.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

LevelManager* gLevelManager = nullptr;

const char* const kMainMenu = "scripts/mainmenu.lua";

bool StartsWith(const TString& text, const char* prefix)
{
    return std::strncmp(text.CStr(), prefix, std::strlen(prefix)) == 0;
}

// A level name can come from a stored profile ("curgame"), whose cipher key
// ships with the game, so a script named by it must stay a plain script below
// "scripts/": no way up, no other root, no backslash folders.
bool IsPlainScriptName(const TString& name)
{
    int n = name.Length();
    return n > 12 && std::strcmp(name.CStr() + n - 4, ".lua") == 0 && name.Find("..") < 0 &&
           name.FindChar('\\') < 0 && name.FindChar(':') < 0 && name.Find("//") < 0;
}

} // namespace

TString LevelPrefix(const TString& name)
{
    return name.Length() <= 4 ? name : name.Substr(0, 4);
}

LevelManager* LevelManager::Create()
{
    gLevelManager = new (std::nothrow) LevelManager();
    return gLevelManager;
}

LevelManager* LevelManager::Get()
{
    return gLevelManager;
}

LevelManager::LevelManager()
{
    if (TWindowManager* wm = TWindowManager::Get())
        if (TWindowScript* script = wm->GetWindowScript())
        {
            RegisterLuaMember(script->GetState(), "LevelManagerLaunchAgain", this,
                              &LevelManager::LaunchAgain);
            RegisterLuaMember(script->GetState(), "LevelManagerLaunchPrevious", this,
                              &LevelManager::LaunchPrevious);
        }
}

LevelManager::~LevelManager()
{
    if (gLevelManager == this)
        gLevelManager = nullptr;
}

void LevelManager::ResetPending()
{
    mType = 0;
    mX = 400;
    mY = 300;
}

TString LevelManager::ScriptForLevel(const TString& name)
{
    if (const LevelKind* kind = FindLevelKind(name))
        return kind->script;
    if (StartsWith(name, "scripts/"))
    {
        if (IsPlainScriptName(name))
            return name;
        WriteLog("Refused to launch '%s': not a plain script name; opening the main menu", name.CStr());
    }
    return kMainMenu;
}

void LevelManager::Launch(const TString& name)
{
    ScreenChanger* changer = GetScreenChanger();
    if (!changer)
        return;
    if (changer->IsBusy())
    {
        // The arriving screen may be done before it is even uncovered (a
        // cutscene whose picture does not load, a short title card): its
        // launch is where the game goes next and must not be lost. Only the
        // first counts, as only the first starts a transition when none runs.
        if (changer->IsTargetOpen() && !mWaiting)
        {
            mWaiting = true;
            mWaitingName = name;
        }
        return;
    }
    // A launch left waiting by a changer that stopped without ending its
    // transition must not follow this one.
    mWaiting = false;
    mWaitingName = TString();
    mPrevious = mCurrent;
    mCurrent = name;
    if (name.Length() == 0)
    {
        changer->Begin(kMainMenu, 0, 0, 0);
    }
    else
    {
        TString script = ScriptForLevel(name);
        // A stored position or a flow table may name a level this build has
        // no screen for; an empty layer would leave the player stuck.
        if (!changer->HasScript(script))
        {
            WriteLog("Screen script '%s' of level '%s' is missing; opening the main menu", script.CStr(),
                     name.CStr());
            script = kMainMenu;
            mCurrent = kMainMenu;
        }
        changer->Begin(script, mType, mX, mY);
        ResetPending();
    }
    if (ParticleManager* particles = ParticleManager::Get())
        particles->Shutdown();
}

void LevelManager::OnScreenChangeEnded()
{
    if (!mWaiting)
        return;
    mWaiting = false;
    TString name = mWaitingName;
    mWaitingName = TString();
    Launch(name);
}

TString LevelManager::GetLevelOpening() const
{
    ScreenChanger* changer = GetScreenChanger();
    if (!changer || !changer->IsBusy())
        return TString();
    return mWaiting ? mWaitingName : mCurrent;
}

void LevelManager::LaunchNext()
{
    TString next = mNext;
    mNext = TString();
    Launch(next);
}

void LevelManager::LaunchParent()
{
    if (mParent.Length() > 0)
        Launch(TString(mParent));
}

void LevelManager::LaunchPrevious()
{
    Launch(TString(mPrevious));
}

void LevelManager::LaunchAgain()
{
    TGameState* state = TGameState::Get();
    if (state && state->GetState("hog_progress_level") == mCurrent)
        if (CurProfile* profile = CurProfile::Get())
            profile->SetInt(mCurrent + "_progress", -1, true);
    Launch(TString(mCurrent));
}

std::unique_ptr<TLuaTable> LevelManager::ReadTransition(const TLuaTable* flow)
{
    if (!flow)
        return nullptr;
    std::unique_ptr<TLuaTable> result;
    const int count = ContentCount(flow, kContentListLimit, mCurrent, "flow");
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> entry = flow->GetTableAt(i);
        if (!entry)
            continue;
        if (entry->GetString("name") == mCurrent)
        {
            result = entry->GetTable("table");
            std::unique_ptr<TLuaTable> out = result ? result->GetTable("transitionOut") : nullptr;
            // A type the transitions do not know fades (and is logged there);
            // the circle's centre stays near the screen, where its bounds are
            // exact in int.
            mType = out ? ContentInt(*out, "type", 0) : 0;
            mX = out ? static_cast<int>(ContentCoord(*out, "fadeCircleX", 400.0f)) : 400;
            mY = out ? static_cast<int>(ContentCoord(*out, "fadeCircleY", 300.0f)) : 300;
        }
    }
    return result;
}

void LevelManager::ReadFlow(const TLuaTable* flow)
{
    if (!flow)
        return;
    const int count = ContentCount(flow, kContentListLimit, mCurrent, "flow");
    for (int i = 1; i <= count; ++i)
    {
        std::unique_ptr<TLuaTable> entry = flow->GetTableAt(i);
        bool match = entry && entry->GetString("name") == mCurrent;
        if (match)
        {
            mParent = entry->GetString("parent");
            mNext = entry->GetString("next");
            if (mNext.Length() == 0)
            {
                std::unique_ptr<TLuaTable> following = i < count ? flow->GetTableAt(i + 1) : nullptr;
                mNext = following ? following->GetString("name") : TString(kMainMenu);
            }
        }
        if (match)
            return;
    }
}

bool LevelManager::IsPausable() const
{
    if (const LevelKind* kind = FindLevelKind(mCurrent))
        return kind->pausable;
    // Names of no kind keep the character rule the kinds' column follows:
    // script names and short names never pause, an unknown game prefix does.
    if (StartsWith(mCurrent, "dia") || StartsWith(mCurrent, "map"))
        return true;
    if (mCurrent.Length() < 3)
        return false;
    char third = mCurrent.At(2);
    return third == 'g' || third == '1' || third == '2' || third == '3';
}

bool LevelManager::SolvesOnSkip() const
{
    const LevelKind* kind = FindLevelKind(mCurrent);
    return kind && kind->solvesOnSkip;
}
