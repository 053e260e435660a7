/*
 * Shows a value as one frame of an animation. SetValue stores the target, Update moves the value
 * towards it, and ShowFrame turns the value into a frame. Bars must come from Create, since the
 * constructor alone leaves the image null.
 */
#include "game/framework/progressbar.h"

#include "game/framework/widgetsupport.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"

namespace
{
// Its address is the class id.
const char kProgressBarClass = 0;

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}
} // namespace

const TClassId ProgressBar::ClassId = &kProgressBarClass;

std::shared_ptr<ProgressBar> ProgressBar::Create(int layer, const TString& animation)
{
    std::shared_ptr<ProgressBar> bar = std::make_shared<ProgressBar>(layer);
    bar->mImage = TAnimatedSprite::Create(0);
    bar->mImage->SetTexture(TAnimatedTexture::Get(animation, TString(), TString()));
    bar->AddChild(bar->mImage);
    bar->duration = 1000.0f;
    bar->mValue = 1.0f;
    return bar;
}

ProgressBar::ProgressBar(int layer) : TSprite(layer) {}

void ProgressBar::SetValue(float value, bool immediate)
{
    mTarget = Clamp01(value);
    if (immediate)
    {
        mValue = mTarget;
        ShowFrame();
    }
}

void ProgressBar::Update()
{
    if (mValue == mTarget)
        return;
    const float direction = mValue < mTarget ? 1.0f : -1.0f;
    // With a duration of 1000 a frame time of 50 moves the value by 0.05: from 0.50 towards 0.52
    // it reaches 0.55 and is set back to 0.52.
    mValue += direction / duration * static_cast<float>(GameFrameTime());
    // Past the target the direction towards it has turned.
    if ((mValue < mTarget ? 1.0f : -1.0f) != direction)
        mValue = mTarget;
    mValue = Clamp01(mValue);
    ShowFrame();
}

void ProgressBar::ShowFrame()
{
    const int count = mImage->GetFrameCount();
    // With 10 frames 0.55 shows frame 5; 1.0 gives 10, which is held to the last, 9.
    int frame = static_cast<int>(mValue * static_cast<float>(count));
    if (frame > count - 1)
        frame = count - 1;
    mImage->SetCurrentFrame(frame);
}

void ProgressBar::SetImagePosition(int x, int y)
{
    mImage->SetPositionInt(x, y);
}

void ProgressBar::SetClock(TClock* clock)
{
    // Reaches the image only; Update keeps using the game frame time.
    mImage->SetClock(clock);
}
