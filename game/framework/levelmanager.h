// The game moves between levels by name: the first four characters of a level
// name pick the screen script that plays it. The level manager remembers the
// current, previous, next and parent level, learns next, parent and the
// leaving transition from the flow table each level hands it, and starts the
// transition that replaces every open screen with the level's script.
#pragma once

#include "base/tstring.h"
#include "game/framework/service.h"

#include <memory>

class TLuaTable;

class LevelManager : public Service
{
public:
    // Makes the manager, stores it in the global and registers the script
    // globals "LevelManagerLaunchAgain" and "LevelManagerLaunchPrevious" on the
    // window script, when there is one.
    static LevelManager* Create();
    // The manager, or null.
    static LevelManager* Get();
    ~LevelManager() override;

    // While a transition runs, a launch asked for before it opened its target
    // screen is dropped entirely (the screen asking is on its way out); one
    // asked for by the arriving screen waits and is made when the transition
    // ends, the first such one only. The empty name fades to the
    // main menu (type 0 at 0,0) and keeps the pending transition; any other
    // name uses the pending transition and resets it; a level whose screen
    // script is missing is logged and opens the main menu instead, which
    // becomes the current level. Every particle effect ends.
    void Launch(const TString& name);
    // Launch next, which becomes empty even when the launch is dropped.
    void LaunchNext();
    void SkipToNext() { LaunchNext(); }
    void LaunchParent();
    void LaunchPrevious();
    // Relaunches the current level; a hidden-object scene named in the game
    // state's "hog_progress_level" forgets its saved progress first.
    void LaunchAgain();
    // The screen changer's transition has ended: the launch that waited for
    // it is made now.
    void OnScreenChangeEnded();
    // Whether a launch waits for the running transition, and its name.
    bool HasWaitingLaunch() const { return mWaiting; }
    const TString& GetWaitingLaunch() const { return mWaitingName; }
    // The level a screen change under way leads to: the launch that waits
    // for it, else the level it opens; empty while no change runs.
    TString GetLevelOpening() const;

    // The last entry for the current level: its "table" (a new handle owned by
    // the caller, null when it has none) and its leaving transition.
    std::unique_ptr<TLuaTable> ReadTransition(const TLuaTable* flow);
    // The first entry for the current level: next and parent.
    void ReadFlow(const TLuaTable* flow);

    // The screen script of the name's kind (levelkinds.h); a plain script
    // name below "scripts/" is its own script; anything else the main menu.
    static TString ScriptForLevel(const TString& name);
    // Whether losing the window's activation opens the pause screen.
    bool IsPausable() const;
    // Whether skipping the current mini-game counts as solving it.
    bool SolvesOnSkip() const;

    TString GetCurrentLevel() const { return mCurrent; }
    TString GetParent() const { return mParent; }
    TString GetNext() const { return mNext; }
    TString GetPrevious() const { return mPrevious; }
    int GetPendingType() const { return mType; }
    int GetPendingX() const { return mX; }
    int GetPendingY() const { return mY; }

private:
    LevelManager();
    void ResetPending();

    TString mCurrent;
    TString mNext;
    TString mPrevious;
    TString mParent;
    int mType = 0;
    int mX = 400;
    int mY = 300;
    bool mWaiting = false;
    TString mWaitingName;
};

// The first four characters of a name (the whole name when shorter).
TString LevelPrefix(const TString& name);
