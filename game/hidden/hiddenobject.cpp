/*
 * Runs one clickable object of a hidden-object scene, from its level record to the moment it
 * counts as dealt with. Load reads the pictures and positions, builds the shadow and hit mask, and
 * leaves the object idle. After that the state decides what is shown: SetState picks the picture,
 * MarkFound starts the found animation, and Update advances it until ShowDone hides the object or
 * leaves it marked with an eye. The state and its clock, mStateTime, are shared by all of these,
 * so a state change also restarts the clock.
 */
#include "game/hidden/hiddenobject.h"

#include <cmath>

#include "app/tgamestate.h"
#include "game/framework/contentvalues.h"
#include "game/framework/widgetsupport.h"
#include "game/hidden/hiddenpuzzle.h"
#include "game/hidden/hitmask.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"

namespace
{
// Its address is the class id.
const char kHiddenObjectClass = 0;

const char kEyeMarker[] = "minigames/hidden/common/eye";

// The record's picture name with the room's folder before it, or empty.
TString PictureName(const TLuaTable& record, const char* key, const TString& folder)
{
    // The two parts are joined as they stand, so the folder has to end in its own separator.
    const TString value = record.GetString(key);
    return value.Length() > 0 ? folder + value : TString();
}

TVec2 Position(const TLuaTable& record, const char* x, const char* y)
{
    return TVec2(ContentCoord(record, x), ContentCoord(record, y));
}

std::shared_ptr<TTexture> Picture(const TString& name)
{
    return name.Length() > 0 ? TTexture::Get(name, 0) : nullptr;
}

// Scale about the sprite's origin, keeping its position.
void SetScale(TSprite& sprite, float scale)
{
    // The third row, which holds the position, is left alone; any rotation in the first two is
    // overwritten.
    TMat3& m = sprite.GetSpec().mMatrix;
    m[0] = TVec3(scale, 0, 0);
    m[1] = TVec3(0, scale, 0);
}
} // namespace

const TClassId HiddenObject::ClassId = &kHiddenObjectClass;

std::shared_ptr<HiddenObject> HiddenObject::Create()
{
    return std::make_shared<HiddenObject>();
}

HiddenObject::HiddenObject() : ActionSprite(0) {}

HiddenObject::~HiddenObject() = default;

void HiddenObject::Load(const TLuaTable& record, const TString& folder)
{
    mType = record.GetString("type");
    mName = record.GetString("name");
    mHotspot = PictureName(record, "hotspot", folder);
    mImage = PictureName(record, "image", folder);
    if (mImage.Length() > 0)
        mImagePos = Position(record, "imageX", "imageY");
    mObscured = PictureName(record, "obscured", folder);
    if (mObscured.Length() > 0)
        mObscuredPos = Position(record, "obscuredX", "obscuredY");
    mWhole = PictureName(record, "whole", folder);
    if (mWhole.Length() > 0)
        mWholePos = Position(record, "wholeX", "wholeY");
    mShadowName = PictureName(record, "shadow", folder);
    TVec2 shadowPos;
    if (mShadowName.Length() > 0)
        shadowPos = Position(record, "shadowX", "shadowY");
    if (mHotspot.Length() > 0)
        mHotspotPos = Position(record, "hotspotX", "hotspotY");

    // The offset is taken from the picture ShowScenePicture would choose, in the same order:
    // image, obscured, whole. With the image at (300, 200) and the shadow at (310, 215), the child
    // sits at (10, 15).
    if (mShadowName.Length() > 0)
    {
        // Placed relative to the scene picture, so it sits at its own scene
        // position while that picture is shown.
        TVec2 anchor;
        if (mImage.Length() > 0)
            anchor = mImagePos;
        else if (mObscured.Length() > 0)
            anchor = mObscuredPos;
        else if (mWhole.Length() > 0)
            anchor = mWholePos;
        mShadow = TSprite::Create(-1, Picture(mShadowName));
        mShadow->SetVisible(true);
        mShadow->SetPosition(shadowPos.x - anchor.x, shadowPos.y - anchor.y);
        AddChild(mShadow);
    }

    // A dedicated hotspot wins over the pictures. The hit sprite only carries a position for the
    // mask and is not added as a child here, so it is not drawn through this object.
    const TString* hitName = nullptr;
    const TVec2* hitPos = nullptr;
    if (mHotspot.Length() > 0)
        hitName = &mHotspot, hitPos = &mHotspotPos;
    else if (mImage.Length() > 0)
        hitName = &mImage, hitPos = &mImagePos;
    else if (mObscured.Length() > 0)
        hitName = &mObscured, hitPos = &mObscuredPos;
    else if (mWhole.Length() > 0)
        hitName = &mWhole, hitPos = &mWholePos;
    if (hitName)
    {
        std::shared_ptr<TTexture> texture = Picture(*hitName);
        mHitSprite = TSprite::Create(0, texture);
        mHitSprite->SetPosition(hitPos->x, hitPos->y);
        mHitMask = HitMask::FromTexture(texture);
    }

    mStateTime = 0;
    mState = kStateIdle;
    ShowScenePicture();
}

// The mask is placed with the hit sprite's own spec and the parent's, not this object's, so the
// pulse of a found object does not change its clickable area. The caller's threshold is ignored in
// favour of one that depends on whether a hotspot picture exists.
bool HiddenObject::HitTest(int x, int y, const TDrawSpec& parent, int /*threshold*/, int /*depth*/)
{
    if (!mVisible || !mHitSprite || !mHitMask || !mHitSprite->IsVisible())
        return false;
    const int needed = mHotspot.Length() > 0 ? kHotspotThreshold : kPictureThreshold;
    const TDrawSpec spec = TDrawSpec::Combine(mHitSprite->GetSpec(), parent);
    return mHitMask->AlphaAt(x, y, spec) >= needed;
}

void HiddenObject::SetState(int state)
{
    mStateTime = 0;
    mState = state;
    switch (state)
    {
    case kStateFound:
        ShowFoundPicture();
        break;
    case kStateChained:
        break;
    case kStateDone:
        ShowDone();
        break;
    case kStateHidden:
        SetVisible(false);
        break;
    default:
        ShowScenePicture();
        break;
    }
}

// A null record leaves both puzzle and state as they were. The puzzle has to be loaded before its
// initial state can be read; any name not listed below, the empty one included, puts the object in
// the done state.
void HiddenObject::AttachPuzzle(const TLuaTable* record)
{
    if (!record)
        return;
    if (!mPuzzle)
        mPuzzle = std::make_unique<HiddenPuzzle>();
    mPuzzle->Load(record);
    const TString& initial = mPuzzle->initialState;
    if (initial == "puzzle")
        SetState(kStatePuzzle);
    else if (initial == "item" || initial == "item_clicked" || initial == "item_scenery")
        SetState(kStateHidden);
    else
        SetState(kStateDone);
}

void HiddenObject::ClearPuzzle()
{
    mPuzzle.reset();
}

void HiddenObject::Update()
{
    ActionSprite::Update();
    if (mState == kStateFound)
        UpdateFound();
}

// Only a listed object adds to num_found; a pick-up plays the same animation uncounted. Other
// states ignore the call, so marking an object twice counts it once.
void HiddenObject::MarkFound()
{
    if (mState == kStateListed)
    {
        if (TGameState* state = TGameState::Get())
            state->SetState("++num_found", TString());
        SetState(kStateFound);
    }
    else if (mState == kStatePickUp)
    {
        SetState(kStateFound);
    }
}

bool HiddenObject::IsListObject() const
{
    return mType != "scenery" && mName != "hintitem" && mName != "bell";
}

// Scenery and the other unlisted objects never hold up the list. A found object is not done until
// its animation has ended, and a hidden or puzzle object is not done either.
bool HiddenObject::IsDone() const
{
    if (!IsListObject())
        return true;
    return mState == kStateIdle || mState == kStateDone || mState == kStatePickUp || mState == kStateSwitch ||
           mState == kStateDoor;
}

// Scenery is final: once an object has that type, later calls cannot change it.
void HiddenObject::SetType(const TString& type)
{
    if (mType != "scenery")
        mType = type;
}

TString HiddenObject::GetDisplayName() const
{
    // GameText answering "#####" means there is no usable text, so the raw name is shown instead.
    const TString text = GameText(mName);
    return text == "#####" ? mName : text;
}

TString HiddenObject::GetInventoryPictureName() const
{
    for (const TString* name : {&mIcon, &mWhole, &mObscured, &mImage})
        if (name->Length() > 0)
            return *name;
    return "error::no texture";
}

std::shared_ptr<TTexture> HiddenObject::GetInventoryTexture() const
{
    for (const TString* name : {&mIcon, &mWhole, &mObscured, &mImage})
        if (name->Length() > 0)
            return Picture(*name);
    return nullptr;
}

std::shared_ptr<TTexture> HiddenObject::GetListTexture() const
{
    // Unlike the inventory, the list passes over the icon and starts with the whole picture.
    for (const TString* name : {&mWhole, &mObscured, &mImage})
        if (name->Length() > 0)
            return Picture(*name);
    return nullptr;
}

bool HiddenObject::ShowPicture(const TString& name, const TVec2& position)
{
    if (name.Length() == 0)
        return false;
    SetTexture(Picture(name));
    SetPosition(position.x, position.y);
    return true;
}

void HiddenObject::ShowScenePicture()
{
    if (!ShowPicture(mImage, mImagePos) && !ShowPicture(mObscured, mObscuredPos))
        ShowPicture(mWhole, mWholePos);
    if (mShadow)
        mShadow->SetVisible(true);
}

// Prefers the whole picture, the reverse of the scene's preference. The shadow was placed relative
// to the scene picture, so it is hidden here.
void HiddenObject::ShowFoundPicture()
{
    if (!ShowPicture(mWhole, mWholePos) && !ShowPicture(mImage, mImagePos))
        ShowPicture(mObscured, mObscuredPos);
    if (mShadow)
        mShadow->SetVisible(false);
}

void HiddenObject::ShowDone()
{
    if (!IsObserve())
    {
        SetVisible(false);
        return;
    }
    // The found animation can stop at any scale and has swapped the picture, so an observed object
    // is put back to full opacity, normal size and its scene picture.
    SetAlpha(1.0f);
    SetScale(*this, 1.0f);
    SetVisible(true);
    SetLayer(mIndex);
    ShowScenePicture();
    // One marker at a time: a repeated finish replaces it.
    if (mEyeMarker)
        RemoveChild(mEyeMarker);
    mEyeMarker = TSprite::Create(0, Picture(kEyeMarker));
    mEyeMarker->SetPosition(0, 0);
    AddChild(mEyeMarker);
}

void HiddenObject::UpdateFound()
{
    const int dt = static_cast<int>(GameFrameTime());
    const float t = static_cast<float>(mStateTime);
    // Scale swings around 1: it is 1.25 at half of kPulseHalfPeriod, back to 1 at the full value,
    // and 0.75 at one and a half times it.
    SetScale(*this, 1.0f + 0.25f * std::sin(t * static_cast<float>(M_PI) / kPulseHalfPeriod));
    if (IsObserve())
    {
        if (mStateTime >= kFoundTime)
        {
            mStateTime = 0;
            mState = kStateDone;
            ShowDone();
        }
    }
    else
    {
        float alpha = 1.0f - t / kFoundTime;
        if (alpha < 0)
            alpha = 0;
        SetAlpha(alpha);
        // The exact comparison works because alpha was clamped to 0 above.
        if (alpha == 0)
        {
            mStateTime = 0;
            mState = kStateDone;
            ShowDone();
        }
    }
    // Time is added last, so the first frame after SetState draws at time 0, with normal size and
    // full opacity.
    mStateTime += dt;
}
