// ProgressBar: an animation whose frame shows a value between 0 and 1 that
// eases towards a target at a fixed rate; five of them make the HUD's power
// reserve gauge.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "render/tsprite.h"

class TAnimatedSprite;
class TClock;

class ProgressBar : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<ProgressBar> Create(int layer, const TString& animation);

    explicit ProgressBar(int layer);

    const char* GetClassName() const override { return "ProgressBar"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // The target, clamped to 0 to 1; immediate also shows it at once.
    void SetValue(float value, bool immediate);
    float GetValue() const { return mValue; }
    float GetTarget() const { return mTarget; }
    // Once per frame: moves the value towards the target by the game frame
    // time and shows its frame.
    void Update();
    void SetImagePosition(int x, int y);
    void SetClock(TClock* clock);
    std::shared_ptr<TAnimatedSprite> GetImage() const { return mImage; }

    // Milliseconds for a change of 1.0; the owner may change it.
    float duration = 1000.0f;

private:
    void ShowFrame();

    std::shared_ptr<TAnimatedSprite> mImage;
    float mValue = 1.0f;
    float mTarget = 1.0f;
};
