// HiddenView: the window that shows and runs one hidden-object room. It owns
// the room's sprite tree (objects, HUD, tutorial overlay, chain pictures,
// darkness, lightning, captions), takes the scene's mouse events and keeps
// its mode: 0 search, 1 chain, 2 penalty, 3 story popup, 4 patrol arrival,
// 5 tutorial pause, 6 timed intro, 7 finish. The controller hands it the
// room's objects, builds it from the level table and ticks it once a frame.
//
// A click in search mode goes to the overlay and the HUD first, then to the
// objects from the highest index down. Clicking an object with unfound
// namesakes starts a chain that the player extends by sweeping over them;
// the chain is committed on mouse-up, when its timer runs out or when no
// namesake is left. Five misses within a short time cost a 5000 ms penalty.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"
#include "ui/twindow.h"

class Darkness;
class ExtendedText;
class Feedback;
class GameHud;
class HiddenObject;
class HiddenPatrol;
class HiddenViewController;
class HiddenViewList;
class HiddenViewPatrol;
class HudPopup;
class Lightning;
class TAnimatedSprite;
class TClock;
class TLuaTable;
class TSound;
class TSprite;
class TTexture;
class TTextSprite;

class HiddenView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    enum
    {
        kModeSearch = 0,
        kModeChain = 1,
        kModePenalty = 2,
        kModeStoryPopup = 3,
        kModePatrolArrival = 4,
        kModeTutorialPause = 5,
        kModeTimedIntro = 6,
        kModeFinish = 7
    };
    static constexpr int kChainSlots = 30;
    static constexpr int kLightSources = 10;
    static constexpr int kMissesForPenalty = 5;
    static constexpr int kPenaltyTime = 5000;
    static constexpr int kMissForgiveTime = 2000;
    static constexpr int kChainTime = 3000;
    static constexpr int kChainTimePerObject = 1000;
    static constexpr int kHudLayer = 999;
    static constexpr int kInventorySlots = 10;
    // Entries the panel shows at a time.
    static constexpr int kInventoryShown = 4;
    static constexpr int kCaughtTime = 3000;
    static constexpr int kTabReturnTime = 1500;
    // The 19 game-state keys a new scene starts from 0.
    static const char* const kSceneKeys[19];

    HiddenView();
    ~HiddenView() override;

    const char* GetClassName() const override { return "HiddenView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;

    // Neither is owned; both may stay null.
    void SetController(HiddenViewController* controller) { mController = controller; }
    void SetList(HiddenViewList* list) { mList = list; }
    // Not owned; null for a level without a patrol.
    void SetPatrol(HiddenViewPatrol* patrol) { mPatrol = patrol; }

    // Adds the objects to the room and builds the HUD, magnifier and darkness.
    void SetObjects(const std::vector<std::shared_ptr<HiddenObject>>& objects, int count);
    // The room from the level's parameter table.
    void Build(const TLuaTable& level);
    // One tick, called by the controller (the view starts no frame task of
    // its own, so the window system never calls it). Always true.
    bool Update() override;
    // The scene's progress into the player's profile, when the game state's
    // "hog_progress_level" names a scene that may be saved and the scene
    // opened whole. Either way the script global that saves is gone
    // afterwards.
    void SaveProgress();
    // The controller has built the scene from its level table, restored its
    // saved progress and listed its objects: from now on it may be saved.
    // Until then (its opening stopped partway) a save keeps the player's
    // saved scene as it is.
    void MarkOpenedWhole() { mOpenedWhole = true; }
    bool IsOpenedWhole() const { return mOpenedWhole; }
    // Once, right after Build: the saved progress of the current level, or
    // without one every bell of the scene offered again.
    void RestoreProgress();
    // The profile key of one of the scene's game-state counters.
    static TString SceneKey(const TString& level, const char* key);
    // The script global "HiddenViewSaveProgress" is gone: a finished or
    // abandoned scene can no longer be saved.
    static void RemoveSaveScript();
    bool IsComplete();
    // Every object to find is found: the scene's result is decided, and its
    // end waits only for the found animations and for the list to cross the
    // last ones off (an object of an open chain is not found until the chain
    // holds).
    bool IsSolved() const;
    bool IsCaught() const;
    void EndScene();
    // Another screen lies over the scene: its own cursors give way.
    void OnCovered();
    // The scene is on top again with the mouse at the point: the sleeping
    // cursor of a penalty, or the puzzle cursor over a puzzle, comes back.
    void OnUncovered(const TVec2& point);
    void ChangeRoom(int room);
    void SetTab(int tab);
    // The inventory arrows: one entry left (-1) or right (1), within the
    // entries there are.
    void ScrollInventory(int step);
    void LayoutInventory();
    // A further item of a name already held only raises that entry's count,
    // even when the panel is full.
    void AddInventory(const TString& name, const std::shared_ptr<TTexture>& texture,
                      const TString& picture, int object);
    void RemoveInventory(int entry);
    bool PickInventory(const TVec2& point);
    // -1 ends the selection.
    void SelectInventory(int entry);
    void CollectItem(HiddenObject& object);

    void SetUpBatteries();
    void SetUpBells();
    void CollectBattery(int index);
    void CollectBell(int index);
    void UseHint();
    bool ClickPortal(const TVec2& point);
    void MoveDoorCursor(const TVec2& point);
    // The story popup of a found object; false when none opened.
    bool FireTrigger(int index);
    bool ClickStoryPopup(const TVec2& point);

    struct InventoryEntry
    {
        TString name;
        TString picture;
        std::shared_ptr<TSprite> sprite;
        int count = 0;
        // -1: given by the level.
        int object = -1;
        bool counted = false;
    };

    // The mouse-down of search mode.
    bool ClickSearch(const TVec2& point);

    // Item puzzles (hiddenviewpuzzles.cpp).
    void LoadPuzzles(const TLuaTable& level);
    void MovePuzzleCursor(const TVec2& point);
    // True when a puzzle object takes the click.
    bool ClickPuzzle(const TVec2& point);
    void SolvePuzzle(int index);
    bool FitsSelection(int index) const;
    bool ItemsInInventory(int index) const;
    const std::shared_ptr<TAnimatedSprite>& GetPuzzleCursor() const { return mPuzzleCursor; }

    int GetMode() const { return mMode; }
    int GetRecentMisses() const { return mRecentMisses; }
    int GetTotalMisses() const { return mTotalMisses; }
    int GetMissTimer() const { return mMissTimer; }
    int GetChainLength() const { return mChainLength; }
    // A committed chain shorter than this earns nothing and asks for
    // "combo_remind".
    int GetMinimumChain() const { return mMinimumChain; }
    void SetMinimumChain(int length) { mMinimumChain = length; }
    // What a committed chain of that length adds to the HUD's power reserve.
    static float ChainBonus(int length);
    int GetChainTimer() const { return mChainTimer; }
    int GetChainGroup() const { return mChainGroup; }
    int GetBestChain() const { return mBestChain; }
    int GetChainedTotal() const { return mChainedTotal; }
    int GetObjectsFound() const { return mObjectsFound; }
    int GetTimeMode() const { return mTimeMode; }
    int GetCurrentTab() const { return mCurrentTab; }
    int GetCurrentRoom() const { return mCurrentRoom; }
    int GetFinishCountdown() const { return mFinishCountdown; }
    int GetInventoryCount() const { return mInventoryCount; }
    const InventoryEntry& GetInventory(int entry) const { return mInventory[entry]; }
    int GetFirstShown() const { return mFirstShown; }
    int GetSelectedEntry() const { return mSelected; }
    int GetHintsUsed() const { return mHintsUsed; }
    int GetCaughtWindow() const { return mCaughtWindow; }
    int GetDoorObject() const { return mDoorObject; }
    const std::shared_ptr<TAnimatedSprite>& GetMagnifier() const { return mMagnifier; }
    const std::shared_ptr<TAnimatedSprite>& GetDoorCursor() const { return mDoorCursor; }
    const std::shared_ptr<HudPopup>& GetStoryPopup() const { return mPopup; }
    bool IsPopupClosing() const { return mPopupClosing; }
    int GetLightSource(int index) const { return mLightSources[index]; }
    const std::vector<std::shared_ptr<HiddenObject>>& GetObjects() const { return mObjects; }
    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    const std::shared_ptr<GameHud>& GetHud() const { return mHud; }
    const std::shared_ptr<Feedback>& GetFeedback() const { return mFeedback; }
    const std::shared_ptr<Darkness>& GetDarkness() const { return mDarkness; }
    const std::shared_ptr<Lightning>& GetLightning() const { return mLightning; }
    const std::shared_ptr<TTextSprite>& GetCaption(int index) const { return mCaptions[index]; }
    const std::shared_ptr<TTextSprite>& GetChainCaption() const { return mChainCaption; }
    const std::shared_ptr<TAnimatedSprite>& GetHalo(int index) const { return mHalos[index]; }
    const std::shared_ptr<TAnimatedSprite>& GetChainLine(int index) const { return mChainLines[index]; }
    const std::shared_ptr<TAnimatedSprite>& GetPenaltyAnimation() const { return mPenaltyAnimation; }
    const std::shared_ptr<TSprite>& GetLightingOverlay() const { return mLightingOverlay; }
    const std::shared_ptr<TSprite>& GetFadeBackdrop() const { return mFadeBackdrop; }
    const std::shared_ptr<ExtendedText>& GetIntroCaption() const { return mIntroCaption; }

private:
    TClock* ViewClock() const;
    // Every change of mode: the game clock runs again, except in the
    // tutorial pause, which stops it; search mode also forgets the chain.
    void SetMode(int mode);

    // Build steps.
    void CreateLightning();
    void CreateTutorial(const TLuaTable& level);
    void ApplyFound(const TLuaTable& level);
    void LoadInventory(const TLuaTable& level);
    void LoadTriggers(const TLuaTable& level);
    void LoadPatrolDoor(const TLuaTable& level);
    void LoadPortals(const TLuaTable& level);
    // The first object of that name, -1 when none has it.
    int ObjectIndex(const TString& name) const;
    void ChooseList(const TLuaTable& level);
    void FillRandom(int draws);
    void AssignDuplicateGroups();
    void CreateCaptions();

    // Search.
    bool ClickPenalty(const TVec2& point);
    bool ClickTutorialPause(const TVec2& point);
    bool ClickTimedIntro(const TVec2& point);
    bool HitsHud(const TVec2& point);
    bool IsShownOnList(const HiddenObject& object);
    void TakeObject(int index);
    bool CanChain(int index) const;
    void OnObjectFound(int index);
    void Miss(const TVec2& point);
    void StartPenalty();
    void SwitchLight();
    void OnHudCode(int code, bool withHint);
    void OpenRecap();
    void TickSearch();
    void TickPenalty();
    void TickTimedIntro();
    void StartTimedIntro();
    void TickTabReturn();
    void OpenInventoryFor(HiddenObject& object);
    void TickMagnifier();
    void TickInventoryFade();
    void LayoutEntry(int entry);
    void FollowWithSelection(const TVec2& point);
    void StopDoorCursor();
    void SetArrowShown(const char* name, bool shown);
    void TickPatrol();
    void StartPatrolArrival();
    void TickPatrolArrival();
    void TickStoryPopup();
    TString SceneName() const;

    // Chains.
    void StartChain();
    void AddToChain(HiddenObject& object);
    bool MoveChain(const TVec2& point);
    void UpdateChainLines(const TVec2& point);
    void TickChain();
    bool CommitChain();
    void FinishChain();
    void FadeChain();
    void ClearHintOn(int index);
    void FollowWithDarkness(const TVec2& point);

    std::vector<std::shared_ptr<HiddenObject>> mObjects;
    std::shared_ptr<TAnimatedSprite> mMagnifier;
    bool mMagnifierShown = false;
    int mMagnifierTime = 0;
    int mTotalMisses = 0;
    int mRecentMisses = 0;
    int mMissTimer = kMissForgiveTime;
    std::shared_ptr<TAnimatedSprite> mPenaltyAnimation;
    std::shared_ptr<TSound> mPenaltySound;
    int mHintsUsed = 0;
    int mObjectCount = 0;
    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    HiddenViewController* mController = nullptr;
    HiddenViewList* mList = nullptr;
    int mMode = kModeSearch;
    std::shared_ptr<TTextSprite> mChainCaption;
    int mChainTimer = 0;
    int mChainGroup = -1;
    int mBestChain = 0;
    int mChainedTotal = 0;
    int mMinimumChain = 1;
    HiddenObject* mChain[kChainSlots] = {};
    std::shared_ptr<TAnimatedSprite> mHalos[kChainSlots];
    std::shared_ptr<TAnimatedSprite> mChainLines[kChainSlots];
    int mChainLength = 0;
    std::shared_ptr<Darkness> mDarkness;
    InventoryEntry mInventory[kInventorySlots];
    int mInventoryCount = 0;
    int mSelected = -1;
    HiddenViewPatrol* mPatrol = nullptr;
    // The patrol the level table asks for, when the view made it.
    std::shared_ptr<HiddenPatrol> mOwnPatrol;
    struct TriggerButton
    {
        TString pictures[4];
        int x = 0;
        int y = 0;
    };
    struct Trigger
    {
        TString object;
        TString speech;
        TString bg;
        TString subtitle;
        int x = 0;
        int y = 0;
        TriggerButton close;
        std::vector<TriggerButton> buttons;
    };
    std::vector<Trigger> mTriggers;
    int mOpenTrigger = -1;
    std::shared_ptr<HudPopup> mPopup;
    bool mPopupClosing = false;
    int mPopupOpenTime = 0;
    int mPopupCloseCountdown = 0;
    int mCurrentTab = 0;
    int mFirstShown = 0;
    int mDoorObject = -1;
    struct Portal
    {
        int object = -1;
        int room = 0;
    };
    std::vector<Portal> mPortals;
    int mCurrentRoom = 0;
    std::shared_ptr<TAnimatedSprite> mDoorCursor;
    int mFinishCountdown = 0;
    bool mOpenedWhole = false;
    std::shared_ptr<TSprite> mLightingOverlay;
    std::shared_ptr<Feedback> mFeedback;
    int mCaughtWindow = kCaughtTime;
    std::shared_ptr<TSprite> mFadeBackdrop;
    int mPreviousTab = -1;
    int mTabReturnTimer = 0;
    std::shared_ptr<TTextSprite> mCaptions[2];
    std::shared_ptr<ExtendedText> mIntroCaption;
    int mIntroCountdown = 0;
    int mTimeMode = 0;
    int mObjectsFound = 0;
    std::shared_ptr<Lightning> mLightning;
    int mLightSources[kLightSources];
    std::shared_ptr<TAnimatedSprite> mPuzzleCursor;
};
