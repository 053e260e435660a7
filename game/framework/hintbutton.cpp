/*
 * Shows a meter that a click empties and game time refills. The click leaves the button disabled,
 * a state SetState pairs with a charge of 0. Update, run once per frame, adds that frame's share
 * and picks the matching meter frame, then makes the button normal again once the charge is 1.
 */
#include "game/framework/hintbutton.h"

#include "game/framework/widgetsupport.h"
#include "ui/ttextsprite.h"

namespace
{
// Its address is the class id.
const char kHintButtonClass = 0;

const char* const kHintFullSound = "audio/sound/hint_full.ogg";
} // namespace

const TClassId HintButton::ClassId = &kHintButtonClass;

std::shared_ptr<HintButton> HintButton::Create(int layer, int sticky)
{
    std::shared_ptr<HintButton> button = std::make_shared<HintButton>(layer);
    button->mSticky = sticky;
    return button;
}

HintButton::HintButton(int layer) : HudButton(layer)
{
    mMeter = TAnimatedSprite::Create(0);
    AddChild(mMeter);
    mCaption = TTextSprite::Create(80, 15, 5, "fonts/gilsans.mvec", 13, TVec4(1, 1, 0, 1), 100);
    mCaption->SetText(GameText("hint"));
    mCaption->SetPosition(0, 35);
    AddChild(mCaption);
}

void HintButton::SetAnimations(const std::shared_ptr<TTexture>& normal,
                               const std::shared_ptr<TTexture>& pressed,
                               const std::shared_ptr<TTexture>& hover,
                               const std::shared_ptr<TTexture>& disabled)
{
    mAnimations[kNormal] = normal;
    mAnimations[kPressed] = pressed;
    mAnimations[kHover] = hover;
    mAnimations[kDisabled] = disabled;
    // This also ends a recharge under way, since Update works on a disabled button only; the
    // charge keeps its value.
    SetState(kNormal);
}

void HintButton::SetState(int state)
{
    mState = state;
    // The range check keeps the index inside the four animations; other states get no picture.
    ShowPictureState(*mMeter, state >= kNormal && state <= kDisabled ? mAnimations[state] : nullptr, state);
    // To restore a partly filled meter, call SetCharge after SetState(kDisabled); before it, the
    // charge would be lost.
    if (state == kDisabled)
        mCharge = 0.0f;
}

void HintButton::SetCharge(float charge)
{
    mCharge = charge < 0.0f ? 0.0f : charge > 1.0f ? 1.0f : charge;
}

void HintButton::SetMeter(float level)
{
    const int count = mMeter->GetFrameCount();
    // With 10 frames, 0.55 gives frame 5, and 1.0 gives 10, which the next check lowers to 9.
    int frame = static_cast<int>(level * static_cast<float>(count));
    if (frame > count - 1)
        frame = count - 1;
    // Checked last: a meter without frames has an upper limit of -1, and ends on 0.
    if (frame < 0)
        frame = 0;
    mMeter->SetCurrentFrame(frame);
}

void HintButton::Update()
{
    // This also keeps a recharge time of 0 from becoming the divisor below.
    if (mState != kDisabled || mRechargeTime <= 0.0f)
        return;
    // Filled by an earlier call, so the full meter is shown before the button becomes usable.
    if (mCharge >= 1.0f)
    {
        SetState(kNormal);
        PlayWidgetSound(kHintFullSound);
        return;
    }
    // At the default 120000 ms, a frame of 30 ms adds 0.00025, so 4000 such frames fill the meter.
    mCharge += static_cast<float>(GameFrameTime()) * (1.0f / mRechargeTime);
    if (mCharge > 1.0f)
        mCharge = 1.0f;
    const int count = mMeter->GetFrameCount();
    int frame = static_cast<int>(mCharge * static_cast<float>(count));
    if (frame >= count)
    {
        PlayWidgetSound(kHintFullSound);
        frame = count - 1;
    }
    mMeter->SetCurrentFrame(frame);
}

void HintButton::SetClock(TClock* clock)
{
    mMeter->SetClock(clock);
}

bool HintButton::OnMouseDown(const TVec2& point)
{
    return PressPicture(*mMeter, point);
}

bool HintButton::OnMouseMove(const TVec2& point)
{
    return HoverPicture(*mMeter, point, true);
}

bool HintButton::OnMouseUp(const TVec2& point)
{
    // A click empties the hint and starts its recharge.
    return ReleasePicture(*mMeter, point, kDisabled);
}
