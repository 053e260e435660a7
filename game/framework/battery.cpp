/*
 * Keeps the battery button's icon, its two digits and the profile's count in step. After
 * construction the count changes only in SetCount, which Collect also goes through. The
 * constructor shows 0 without reading the profile, so a stored count appears only once SetCount is
 * called.
 */
#include "game/framework/battery.h"

#include "game/framework/contentvalues.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"

namespace
{
// Its address is the class id.
const char kBatteryClass = 0;

std::shared_ptr<TTextSprite> Digit(float x)
{
    std::shared_ptr<TTextSprite> digit =
        TTextSprite::Create(20, 20, 5, "fonts/gilsans.mvec", 18, TVec4(0, 0, 0, 1), 0);
    digit->SetPosition(x, 0);
    return digit;
}
} // namespace

const TClassId Battery::ClassId = &kBatteryClass;

TString BatteryKey(const TString& scene, int index)
{
    // Scene "park" with index 2 gives "park_battery_2". Saved profiles hold these keys, so
    // changing the form would make taken batteries reappear.
    return scene + "_battery_" + TString::Format("%d", index);
}

std::shared_ptr<Battery> Battery::Create(int layer)
{
    std::shared_ptr<Battery> battery = std::make_shared<Battery>(layer);
    // Has to follow the constructor, since SetState dereferences mIcon.
    battery->Disable();
    return battery;
}

Battery::Battery(int layer) : HudButton(layer)
{
    mIcons[kNormal] = TTexture::Get("ui/common/buttons/battery_up", 0);
    mIcons[kPressed] = TTexture::Get("ui/common/buttons/battery_down", 0);
    mIcons[kHover] = TTexture::Get("ui/common/buttons/battery_over", 0);
    mIcons[kDisabled] = mIcons[kPressed];

    mDigits = TSprite::Create(0);
    mDigits->SetPosition(0, 30);
    AddChild(mDigits);
    mTens = Digit(-12);
    mOnes = Digit(12);
    mDigits->AddChild(mTens);
    mDigits->AddChild(mOnes);
    mCount = 0;
    mTens->SetText(IntToString(0));
    mOnes->SetText(IntToString(0));

    mIcon = TAnimatedSprite::Create(1);
    AddChild(mIcon);
}

void Battery::Disable()
{
    SetState(kDisabled);
}

void Battery::SetState(int state)
{
    mState = state;
    // The range test guards the four-entry mIcons array; a state outside it passes a null texture
    // instead.
    ShowPictureState(*mIcon, state >= kNormal && state <= kDisabled ? mIcons[state] : nullptr, state);
}

void Battery::SetCount(int count)
{
    // The clamp keeps the count within two digits: -3 becomes 0 and 120 becomes 99. Then 47 is
    // shown as 4 and 7, and 5 as 0 and 5.
    mCount = count < 0 ? 0 : count > kMaxCount ? kMaxCount : count;
    SetState(mCount == 0 ? kDisabled : kNormal);
    mTens->SetText(IntToString(mCount / 10));
    mOnes->SetText(IntToString(mCount % 10));
    if (CurProfile* profile = CurProfile::Get())
        profile->SetBatteryCount(mCount);
}

void Battery::Collect(int index, const TString& scene)
{
    CurProfile* profile = CurProfile::Get();
    if (!profile)
        return;
    // Taken and counted together: cut between them, the battery would be
    // gone from the scene and missing from the count.
    PrefsSaveAsOne saveAsOne;
    profile->SetInt(BatteryKey(scene, index), 1, true);
    // Starts from the profile's count, not mCount, so a button not yet given its count cannot
    // overwrite the stored one. At 99 the count stays 99, though the item is still marked as
    // taken.
    SetCount(SaturatingAdd(profile->GetBatteryCount(), 1));
    saveAsOne.Commit();
}

void Battery::SetClock(TClock* clock)
{
    mIcon->SetClock(clock);
}

bool Battery::OnMouseDown(const TVec2& point)
{
    return PressPicture(*mIcon, point);
}

bool Battery::OnMouseMove(const TVec2& point)
{
    // A pressed battery stays pressed until the release.
    return HoverPicture(*mIcon, point, false);
}

bool Battery::OnMouseUp(const TVec2& point)
{
    // The count decides the state after a release, so pressing an empty battery cannot leave it
    // looking usable.
    return ReleasePicture(*mIcon, point, mCount == 0 ? kDisabled : kNormal);
}
