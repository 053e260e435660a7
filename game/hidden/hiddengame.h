// HiddenGame: the controller of a hidden-object level. The level's screen
// script creates it as "basewindow" with the scene view "view" and the object
// list "list" as children. It seeds the game's random generator per level (a
// continued scene repeats the draws of its first start), builds every room's
// objects, hands them to the view, adds the level's particle effects and
// ambient animations, ticks view, list, effects and animations every 16 ms,
// counts the play time, and ends the scene: the results and the result screen
// over the scene (whose Continue leads on to the next level; a scene played
// without results leads on at once), or the caught screen when the patrol
// found the player. It also writes the statistics the host reads about the
// visit.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "game/framework/basewindow.h"
#include "game/hidden/hiddenlist.h"
#include "game/hidden/hiddenseams.h"

class HiddenList;
class HiddenObject;
class HiddenView;
class TAnimatedSprite;
class TLuaTable;
class TSound;

class HiddenGame : public BaseWindow, public HiddenViewController, public HiddenListGame
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // A limit of 0, a negative one or none means five minutes.
    static constexpr int kDefaultTimeLimit = 300000;
    static constexpr int kTickMs = 16;
    static constexpr const char* kSessionTimer = "StoryModePlayTime";
    static constexpr const char* kCaughtScript = "scripts/hiddencaught.lua";
    static constexpr const char* kResultScript = "scripts/hiddengameover.lua";

    HiddenGame();
    ~HiddenGame() override;

    const char* GetClassName() const override { return "HiddenGame"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || BaseWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;
    void OnScreenExit() override;
    // A scene opened whole whose last object is found ends now, as its
    // finish would end it: its results, the HUD's batteries and reserve, its
    // saved progress cleared and its result screen, in one commit. The scene
    // stays the position to resume: its result screen is its own.
    TString RecordEndBeforeLeaving() override;
    void OnCovered(TWindow* above) override;
    void OnUncovered() override;

    // The random generator's seed for the current level: drawn and stored on
    // a fresh start, the stored one while the level has saved progress.
    void SeedRandom();
    void LoadAnims(const TLuaTable& anims);
    void UpdateAnims();
    void RecordResults();
    // The scene's run for the chapter's record: its score as the result
    // screen's script counted it, bells, hints, chain, misses and times.
    void RecordSceneResult();

    // The scene view's questions.
    int GetTimeLeft() const override;
    int GetHintedObject() const override { return mHintedObject; }
    bool IsNongame() const override { return mNongame; }
    void PausePlayTime(bool pause) override { mPlayTimePaused = pause; }
    // A restored time may come from a damaged store: it is held within the
    // range the clock itself reaches, so the time left cannot overflow.
    void SetPlayTime(int ms) override { mPlayTime = std::clamp(ms, 0, int{kMaxPlayTime}); }
    int GetPlayTime() const override { return mPlayTime; }
    void RestartAmbient(int room) override { BaseWindow::RestartAmbient(room); }
    HiddenGame* AsGame() override { return this; }

    // The object list's questions.
    bool IsSearching() const override;
    void SetHintedObject(int index) override { mHintedObject = index; }
    GameHud* GetHud() const override;
    TSprite* GetViewSprite() const override;

    void ResetPlayTime() { mPlayTime = 0; }
    void SetPlayTimePaused(bool pause) { mPlayTimePaused = pause; }
    bool IsPlayTimePaused() const { return mPlayTimePaused; }
    // The view's mode, -1 without a view.
    int GetViewMode() const;
    int GetTimeLimit() const { return mTimeLimit; }
    bool IsEnded() const { return mEnded; }
    HiddenView* GetView() const { return mView; }
    HiddenList* GetList() const { return mList; }
    int GetObjectTotal() const { return mObjectTotal; }
    const std::vector<std::shared_ptr<HiddenObject>>& GetObjects() const { return mObjects; }
    int GetAnimationCount() const { return mAnimationCount; }
    const std::shared_ptr<TAnimatedSprite>& GetAnimation(int index) const { return mAnimations[index]; }
    int GetAnimationCountdown(int index) const { return mAnimationRecords[index].countdown; }

    // The Lua global "HiddenGameOnBtnQuitClick": on to the next level (the
    // result screen's Continue).
    void OnBtnQuitClick();

private:
    struct AnimationRecord
    {
        int delayMin = 0;
        int delayMax = 0;
        int countdown = 0;
        std::shared_ptr<TSound> sound;
    };
    // The delay before an animation plays again, drawn between its bounds.
    int DrawCountdown(const AnimationRecord& record) const;
    void BuildObjects(const TLuaTable& level);
    void LoadEffects(const TLuaTable& level);
    void End();
    // A screen of its own layer over the ended scene.
    static void OpenOverScene(const char* script);

    HiddenView* mView = nullptr;
    HiddenList* mList = nullptr;
    std::vector<std::shared_ptr<HiddenObject>> mObjects;
    int mObjectTotal = 0;
    int mAnimationCount = 0;
    std::vector<std::shared_ptr<TAnimatedSprite>> mAnimations;
    std::vector<AnimationRecord> mAnimationRecords;
    int mHintedObject = -1;
    int mTimeLimit = kDefaultTimeLimit;
    bool mEnded = false;
    bool mPlayTimePaused = false;
    bool mNongame = false;
    // Whether Init read the level table (and built the objects from it).
    bool mLevelRead = false;
};
