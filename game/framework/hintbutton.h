// HintButton: the HUD's hint button. Its picture is a meter animation; after
// a click it is disabled with an empty charge that refills with game time
// (two minutes by default), showing the fill on the disabled animation's
// frames, and it becomes usable again once full.
#pragma once

#include <memory>

#include "game/framework/hudbutton.h"

class TClock;

class HintButton : public HudButton
{
public:
    static const TClassId ClassId;
    static constexpr float kDefaultRechargeTime = 120000.0f;

    static std::shared_ptr<HintButton> Create(int layer, int sticky);

    explicit HintButton(int layer);

    const char* GetClassName() const override { return "HintButton"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || HudButton::IsKindOf(id); }

    bool OnMouseDown(const TVec2& point) override;
    bool OnMouseMove(const TVec2& point) override;
    bool OnMouseUp(const TVec2& point) override;
    // State 3 also empties the charge; states beyond 3 hide the meter only.
    void SetState(int state) override;
    // The meter animations of the four states; shows state 0.
    virtual void SetAnimations(const std::shared_ptr<TTexture>& normal,
                               const std::shared_ptr<TTexture>& pressed,
                               const std::shared_ptr<TTexture>& hover,
                               const std::shared_ptr<TTexture>& disabled);

    // Clamped to 0 to 1; the state stays.
    void SetCharge(float charge);
    float GetCharge() const { return mCharge; }
    // Shows a level on the meter without changing the charge.
    void SetMeter(float level);
    // Milliseconds for an empty meter to fill; 0 or less: no recharge.
    void SetRechargeTime(float ms) { mRechargeTime = ms; }
    float GetRechargeTime() const { return mRechargeTime; }
    // The recharge step, once per frame.
    void Update();
    void SetClock(TClock* clock);

    std::shared_ptr<TAnimatedSprite> GetMeter() const { return mMeter; }
    std::shared_ptr<TTextSprite> GetCaption() const { return mCaption; }

private:
    std::shared_ptr<TAnimatedSprite> mMeter;
    float mCharge = 1.0f;
    float mRechargeTime = kDefaultRechargeTime;
    std::shared_ptr<TTexture> mAnimations[4];
    std::shared_ptr<TTextSprite> mCaption;
};
