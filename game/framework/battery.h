// Battery: the HUD's battery button. A battery fills the hint meter at once;
// the button shows how many the player holds (0 to 99, kept in the player
// profile) as two digits under its icon, and is disabled while there are none.
#pragma once

#include <memory>

#include "game/framework/hudbutton.h"

class TClock;

// The profile key of a scene's battery item: scene + "_battery_" + index.
TString BatteryKey(const TString& scene, int index);

class Battery : public HudButton
{
public:
    static const TClassId ClassId;
    static constexpr int kMaxCount = 99;

    // Starts disabled.
    static std::shared_ptr<Battery> Create(int layer);

    explicit Battery(int layer);

    const char* GetClassName() const override { return "Battery"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || HudButton::IsKindOf(id); }

    bool OnMouseDown(const TVec2& point) override;
    bool OnMouseMove(const TVec2& point) override;
    bool OnMouseUp(const TVec2& point) override;
    // States beyond 3 hide the icon; the digits stay.
    void SetState(int state) override;
    virtual void Disable();

    // Clamped to 0 to 99, shown, written to the profile; 0 disables.
    void SetCount(int count);
    int GetCount() const { return mCount; }
    // Marks a scene's battery item as taken and counts one more battery.
    void Collect(int index, const TString& scene);
    void SetClock(TClock* clock);
    // Called every frame by the HUD; a battery has nothing to advance.
    void Update() {}

    std::shared_ptr<TAnimatedSprite> GetIcon() const { return mIcon; }
    std::shared_ptr<TTextSprite> GetDigit(int index) const { return index == 0 ? mTens : mOnes; }

private:
    std::shared_ptr<TAnimatedSprite> mIcon;
    std::shared_ptr<TTexture> mIcons[4];
    int mCount = 0;
    std::shared_ptr<TSprite> mDigits;
    std::shared_ptr<TTextSprite> mTens;
    std::shared_ptr<TTextSprite> mOnes;
};
