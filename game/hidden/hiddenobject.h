// HiddenObject: one piece of a painted hidden-object room, built from a Lua
// record of the level data: plain scenery, an object on the player's list, a
// battery or bell to pick up, an inventory item, a light switch, the patrol's
// door or an item puzzle. It carries up to four pictures of itself (in the
// room, once found, an optional click picture and a shadow), a kind, and a
// state that decides what is drawn and whether it can be clicked. Found
// objects pulse and fade over 1600 ms of game time. The scene view drives the
// states; the room backdrops of other screens only load and set them.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/framework/actionsprite.h"

class HiddenPuzzle;
class HitMask;
class TLuaTable;
class TTexture;
struct ParticleEffect;

class HiddenObject : public ActionSprite
{
public:
    static const TClassId ClassId;

    enum
    {
        kStateIdle = 0,    // in the room, not to be found
        kStateListed = 1,  // on the list
        kStateFound = 2,   // the found animation runs
        kStateChained = 3, // taken into the current chain
        kStateDone = 4,    // hidden (observe objects stay with the eye marker)
        kStateHidden = 5,  // waits for a puzzle to reveal it
        kStatePickUp = 6,  // an active battery or bell
        kStateSwitch = 7,  // light switch
        kStateDoor = 8,    // the patrol's door
        kStatePuzzle = 9   // item puzzle waiting for items
    };
    // The found animation's length, and half its pulse period.
    static constexpr int kFoundTime = 1600;
    static constexpr int kPulseHalfPeriod = 400;
    // Alpha a click needs on the click picture, and on a shown picture.
    static constexpr int kHotspotThreshold = 1;
    static constexpr int kPictureThreshold = 50;

    static std::shared_ptr<HiddenObject> Create();

    HiddenObject();
    ~HiddenObject() override;

    const char* GetClassName() const override { return "HiddenObject"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || ActionSprite::IsKindOf(id); }
    // Tests the click picture with the object's own alpha threshold (the
    // caller's is not used); never while invisible or without a picture.
    bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth) override;

    // Reads the record; picture names are the folder followed directly by
    // the record's value. Ends in state 0 with the scene picture.
    void Load(const TLuaTable& record, const TString& folder);
    void SetState(int state);
    int GetState() const { return mState; }
    int GetStateTime() const { return mStateTime; }
    // Once per frame: the move, then the found animation.
    void Update();
    // A listed object counts as found ("++num_found") and animates; a
    // pick-up animates without counting.
    void MarkFound();

    bool IsListObject() const;
    bool IsFindable() const { return mState == kStateListed || mState == kStatePickUp; }
    bool IsDone() const;
    bool IsInventory() const { return mType == "inventory"; }
    bool IsObserve() const { return mType == "observe"; }
    // Scenery stays scenery.
    void SetType(const TString& type);
    void SetIcon(const TString& picture) { mIcon = picture; }
    void SetEffect(ParticleEffect* effect) { mEffect = effect; }
    ParticleEffect* GetEffect() const { return mEffect; }
    // Loads the record into the object's puzzle (made on first use) and
    // moves the object to the state the puzzle starts it in; nothing for a
    // null record.
    void AttachPuzzle(const TLuaTable* record);
    void ClearPuzzle();
    HiddenPuzzle* GetPuzzle() const { return mPuzzle.get(); }

    TString GetName() const { return mName; }
    const TString& GetType() const { return mType; }
    // The string table's text of the name, or the name when it has none.
    TString GetDisplayName() const;
    TString GetInventoryPictureName() const;
    std::shared_ptr<TTexture> GetInventoryTexture() const;
    std::shared_ptr<TTexture> GetListTexture() const;

    int GetIndex() const { return mIndex; }
    void SetIndex(int index) { mIndex = index; }
    int GetRoom() const { return mRoom; }
    void SetRoom(int room) { mRoom = room; }
    int GetDuplicateGroup() const { return mDuplicateGroup; }
    void SetDuplicateGroup(int group) { mDuplicateGroup = group; }

    const std::shared_ptr<TSprite>& GetHitSprite() const { return mHitSprite; }
    const std::shared_ptr<TSprite>& GetShadow() const { return mShadow; }
    const std::shared_ptr<TSprite>& GetEyeMarker() const { return mEyeMarker; }
    const TString& GetHotspotName() const { return mHotspot; }
    const TString& GetImageName() const { return mImage; }
    const TString& GetWholeName() const { return mWhole; }

private:
    void ShowScenePicture();
    void ShowFoundPicture();
    void ShowDone();
    void UpdateFound();
    // Shows the picture at its position; false for an empty name.
    bool ShowPicture(const TString& name, const TVec2& position);

    int mState = kStateIdle;
    int mStateTime = 0;
    ParticleEffect* mEffect = nullptr;
    std::unique_ptr<HiddenPuzzle> mPuzzle;
    TString mName;
    TString mType;
    std::shared_ptr<TSprite> mHitSprite;
    std::shared_ptr<const HitMask> mHitMask;
    TString mHotspot;
    TVec2 mHotspotPos;
    TString mImage;
    TVec2 mImagePos;
    TString mObscured;
    TVec2 mObscuredPos;
    TString mShadowName;
    std::shared_ptr<TSprite> mShadow;
    TString mWhole;
    TVec2 mWholePos;
    int mIndex = 0;
    int mRoom = 0;
    TString mIcon;
    std::shared_ptr<TSprite> mEyeMarker;
    int mDuplicateGroup = -1;
};
