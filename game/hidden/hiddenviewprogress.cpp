// The scene view's saved progress: what a scene left half-done writes into the
// player's profile, and how it comes back when the level starts again.
#include <algorithm>

#include "app/tgamestate.h"
#include "base/log.h"
#include "game/framework/curprofile.h"
#include "game/framework/feedback.h"
#include "game/framework/gameprefs.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/hidden/darkness.h"
#include "game/hidden/hiddenobject.h"
#include "game/hidden/hiddenpatrol.h"
#include "game/hidden/hiddenseams.h"
#include "game/hidden/hiddenview.h"
#include "render/ttexture.h"

TString HiddenView::SceneKey(const TString& level, const char* key)
{
    // Kept per level: a counter of one scene must not come back in another.
    return level + "_" + key;
}

void HiddenView::SaveProgress()
{
    TGameState* state = TGameState::Get();
    const TString level = state ? state->GetState("hog_progress_level") : TString();
    // A patrol at the door has caught the player: the scene can only end in
    // the caught screen. Stored, every later Continue would be caught again
    // at once, and the progress saved before would be lost.
    const bool caught = mPatrol && mPatrol->GetState() == HiddenViewPatrol::kStateAtDoor;
    if (level.Length() > 0 && !mOpenedWhole)
        WriteLog("Scene %s did not open whole: its saved progress is kept as it was", level.CStr());
    if (level.Length() == 0 || caught || !mOpenedWhole)
    {
        RemoveSaveScript();
        return;
    }
    // The record, the bells, the tutorial's marks, the patrol and the
    // counters are one saved scene: a restore of some new and some old
    // would show a scene never played. Cut short by an error, none of it
    // is kept.
    PrefsSaveAsOne saveAsOne;
    if (mHud)
        mHud->MarkAllBellsFound();

    HiddenLevelState record;
    record.levelName = level;
    record.hints = mHintsUsed;
    // The record's battery field is not the scene's to fill: the HUD keeps
    // the battery count in the profile itself.
    record.batteries = -1;
    record.found = mObjectsFound;
    record.time = mController ? mController->GetPlayTime() : 0;
    record.combo = mBestChain;
    record.comboScore = mChainedTotal;
    record.score = 0;
    record.missed = mTotalMisses;
    record.hintMeter = mHud ? static_cast<int>(mHud->GetHintCharge() * 1000.0f) : 1000;
    record.isDark = mDarkness && mDarkness->IsVisible() ? 1 : 0;
    record.objectCount = mObjectCount;
    for (int i = 0; i < mObjectCount; ++i)
        record.objectStates.push_back(mObjects[i]->GetState());
    record.inventoryCount = mInventoryCount;
    for (int i = 0; i < mInventoryCount; ++i)
    {
        record.inventoryNames.push_back(mInventory[i].name);
        record.inventoryIcons.push_back(mInventory[i].picture);
        record.inventoryCounts.push_back(mInventory[i].count);
    }
    CurProfile* profile = CurProfile::Get();
    if (profile)
        profile->SaveHiddenLevelState(record);
    if (mFeedback)
        mFeedback->SaveProgress(level);
    if (mOwnPatrol)
        mOwnPatrol->Save(level);
    RemoveSaveScript();
    for (const char* key : kSceneKeys)
    {
        if (!profile)
            break;
        // The scene always reopens on the list tab.
        const bool tab = TString(key) == "cur_tab";
        const int value = tab || !state ? 0 : state->GetState(key).ToInt();
        profile->SetInt(SceneKey(level, key), value, true);
    }
    saveAsOne.Commit();
}

void HiddenView::RestoreProgress()
{
    LevelManager* levels = LevelManager::Get();
    const TString level = levels ? levels->GetCurrentLevel() : TString();
    CurProfile* profile = CurProfile::Get();
    HiddenLevelState record;
    record.levelName = level;
    if (!profile || !profile->LoadHiddenLevelState(record))
    {
        if (mHud)
            mHud->ResetBells();
        SetUpBells();
        return;
    }

    // A damaged store may hold any number: counts start at 0, no more objects
    // are found than the scene has, no chain is longer than the chain slots
    // and the charge is at most full. The controller holds the time within
    // its own range.
    mObjectsFound = std::clamp(record.found, 0, std::max(mObjectCount, 0));
    mHintsUsed = std::max(record.hints, 0);
    if (mController)
        mController->SetPlayTime(record.time);
    mTotalMisses = std::max(record.missed, 0);
    mBestChain = std::clamp(record.combo, 0, static_cast<int>(kChainSlots));
    mChainedTotal = std::max(record.comboScore, 0);
    if (mHud)
        mHud->SetHintCharge(static_cast<float>(std::clamp(record.hintMeter, 0, 1000)) / 1000.0f);

    if (record.isDark == 1 && mDarkness)
    {
        // Through the switch, so the light's game-state key agrees.
        if (!mDarkness->IsVisible())
            mDarkness->ToggleLight();
        mDarkness->SetMask(true);
        if (mPatrol)
            mPatrol->SetDark(true);
    }

    // A save from other level data or a damaged store may claim more than
    // the scene has: only what fits is taken.
    int objects = std::min(record.objectCount, static_cast<int>(record.objectStates.size()));
    if (objects > mObjectCount || record.objectCount < 0)
        WriteLog("Saved scene %s lists %d objects; the scene has %d", level.CStr(), record.objectCount,
                 mObjectCount);
    objects = std::max(0, std::min(objects, mObjectCount));
    for (int i = 0; i < objects; ++i)
    {
        int saved = record.objectStates[i];
        if (saved < HiddenObject::kStateIdle || saved > HiddenObject::kStatePuzzle)
        {
            WriteLog("Saved scene %s: object %d has no state %d", level.CStr(), i, saved);
            continue;
        }
        // An open chain is not kept: its objects are to be found again.
        if (saved == HiddenObject::kStateChained)
            saved = HiddenObject::kStateListed;
        HiddenObject& object = *mObjects[i];
        object.SetState(saved);
        if (!object.GetPuzzle())
            continue;
        const bool here = object.GetRoom() == mCurrentRoom;
        if (saved == HiddenObject::kStatePuzzle)
        {
            object.SetVisible(here);
        }
        else if (saved == HiddenObject::kStateIdle || saved == HiddenObject::kStateListed)
        {
            // The puzzle was solved and released the object.
            object.SetVisible(here);
            object.ClearPuzzle();
        }
    }

    int inventory = record.inventoryCount;
    if (inventory > kInventorySlots || inventory < 0)
        WriteLog("Saved scene %s holds %d inventory entries; the panel has %d", level.CStr(), inventory,
                 kInventorySlots);
    inventory = std::max(0, std::min({inventory, static_cast<int>(kInventorySlots),
                                      static_cast<int>(record.inventoryNames.size())}));
    for (int i = 0; i < mInventoryCount; ++i)
        if (mInventory[i].sprite)
            mRoot->RemoveChild(mInventory[i].sprite);
    mInventoryCount = inventory;
    if (inventory > 0 && mHud)
        mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kNormal);
    for (int i = 0; i < inventory; ++i)
    {
        InventoryEntry& entry = mInventory[i];
        entry = InventoryEntry();
        entry.name = record.inventoryNames[i];
        entry.picture = record.inventoryIcons[i];
        // An entry holds at least the one item that made it.
        entry.count = std::max(record.inventoryCounts[i], 1);
        entry.sprite = TSprite::Create(1000, TTexture::Get(entry.picture, 0));
        // Already collected: no fade-in, and it is not counted as found again.
        entry.sprite->SetAlpha(1.0f);
        entry.counted = true;
        entry.sprite->SetVisible(mCurrentTab == 1);
        mRoot->AddChild(entry.sprite);
    }
    for (int i = inventory; i < kInventorySlots; ++i)
        mInventory[i] = InventoryEntry();
    mFirstShown = 0;
    if (mSelected >= mInventoryCount)
        mSelected = -1;

    if (mFeedback)
        mFeedback->LoadProgress(level);
    if (mOwnPatrol)
        mOwnPatrol->Restore(level);
    LayoutInventory();

    TGameState* state = TGameState::Get();
    for (const char* key : kSceneKeys)
        if (state)
            state->SetState(key, profile->GetInt(SceneKey(level, key)));
    int room = profile->GetInt(SceneKey(level, "room_id"));
    int rooms = 0;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        rooms = std::max(rooms, object->GetRoom() + 1);
    if (room < 0 || room >= std::max(rooms, 1))
    {
        // A room the scene does not have would hide every object.
        WriteLog("Saved scene %s is in room %d, which it does not have", level.CStr(), room);
        room = 0;
    }
    ChangeRoom(room);
}
