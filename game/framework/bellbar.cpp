/*
 * Shows the bell counter, a panel that slides left when a bell is collected or the bar is clicked,
 * waits, and slides back. mSlideState holds the direction: 0 heads for mRestX, 1 for
 * mSlideDistance to the left of it. SlideOut and SlideIn only set the state, the timer and the
 * sound; Update does the moving. Collect writes the profile and passes the bell to AddFound, whose
 * count tells Update when the scene is complete.
 */
#include "game/framework/bellbar.h"

#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "game/framework/widgetsupport.h"
#include "render/tanimatedsprite.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"

namespace
{
// Its address is the class id.
const char kBellBarClass = 0;

const char* const kSlideInSound = "audio/sound/bellcounter_slidein.ogg";
const char* const kSlideOutSound = "audio/sound/bellcounter_slideout.ogg";
const char* const kCompleteSound = "audio/sound/congratulation2.ogg";
// The panel slides its distance in this many milliseconds.
const float kSlideTime = 750.0f;

std::shared_ptr<TAnimatedSprite> PausedPicture(const char* name, float x, float y)
{
    std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(0);
    sprite->SetTexture(TTexture::Get(name, 0));
    sprite->Play("DoAnim");
    sprite->Pause(true, -1);
    sprite->SetPosition(x, y);
    return sprite;
}
} // namespace

const TClassId BellBar::ClassId = &kBellBarClass;

TString BellKey(const TString& scene, int index)
{
    const int length = scene.Length();
    const bool digit = length > 0 && scene.At(length - 1) >= '0' && scene.At(length - 1) <= '9';
    // Drops a separator and digit, or those plus a final letter: "park_1" and "park_1a" both give
    // "park", so both variants share "park_bell_0" for index 0. A name no longer than the cut
    // gives an empty stem.
    const int cut = digit ? 2 : 3;
    const TString stem = length > cut ? scene.Substr(0, length - cut) : TString();
    return stem + "_bell_" + TString::Format("%d", index);
}

std::shared_ptr<BellBar> BellBar::Create(int layer)
{
    std::shared_ptr<BellBar> bar = std::make_shared<BellBar>(layer);
    bar->mPanel = PausedPicture("ui/hiddenobject/bellbar/bellcounter", 0, 0);
    bar->mGoldBell = PausedPicture("ui/hiddenobject/bellbar/goldbell", -82, -1);
    bar->mText = TTextSprite::Create(180, 20, 4, "fonts/gilsans.mvec", 20, TVec4(1, 1, 1, 1), 0);
    bar->mText->SetPosition(-60, 0);
    bar->AddChild(bar->mPanel);
    bar->AddChild(bar->mGoldBell);
    bar->AddChild(bar->mText);
    bar->mFoundCount = 0;
    bar->mKeyCount = 0;
    bar->UpdateText();
    bar->SetPosition(bar->mRestX, bar->mRestY);
    bar->mSlideState = 0;
    PlayWidgetSound(kSlideInSound);
    return bar;
}

BellBar::BellBar(int layer) : TSprite(layer) {}

void BellBar::UpdateText()
{
    CurProfile* profile = CurProfile::Get();
    // The number shown is the profile's total over the whole game, not this scene's mFoundCount.
    const int total = profile ? profile->GetBellCount() : 0;
    mText->SetText(TString::Format("%d", total) + " " + GameText("bellbar_of") + " " + "100" + " " +
                   GameText("bellbar_found"));
}

TString BellBar::GetFoundKey(int index) const
{
    return index >= 0 && index < mFoundCount ? mFound[index] : TString();
}

void BellBar::AddFound(int index, const TString& scene, bool restoring)
{
    // Guards the fixed-size mFound array; once it is full, further calls change nothing.
    if (mFoundCount >= kSceneBells)
        return;
    const TString key = BellKey(scene, index);
    bool known = false;
    for (int i = 0; i < mFoundCount; ++i)
        known = known || mFound[i] == key;
    // A key already listed is not counted twice, so calling again for the same bell is harmless.
    if (!known)
    {
        mFound[mFoundCount++] = key;
        UpdateText();
    }
    // While restoring, the gold bell vanishes at once, and setting mComplete here keeps Update
    // from playing the completion sound again for a scene finished earlier.
    if (restoring && mFoundCount == kSceneBells)
    {
        mComplete = true;
        mGoldBell->SetAlpha(0.0f);
    }
}

void BellBar::Collect(int index, const TString& scene)
{
    CurProfile* profile = CurProfile::Get();
    {
        // Counted and marked found together: cut between them, the bell
        // would be counted and still lie there to be counted again.
        PrefsSaveAsOne saveAsOne;
        // Must come before AddFound, which redraws the text from the profile's total; the other
        // way round the text would lag one bell behind.
        if (profile)
            profile->AddBells(1);
        AddFound(index, scene, false);
        if (profile)
            profile->SetInt(BellKey(scene, index), 1, true);
        saveAsOne.Commit();
    }
    // A bar already out or on its way keeps its running timer and does not repeat the sound.
    if (mSlideState != 1)
        SlideOut();
}

void BellBar::SlideOut()
{
    mSlideState = 1;
    mShownTime = kShownTime;
    PlayWidgetSound(kSlideOutSound);
}

void BellBar::SlideIn()
{
    mSlideState = 0;
    PlayWidgetSound(kSlideInSound);
}

bool BellBar::HitBar(const TVec2& point)
{
    return HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*this), 10, -1);
}

bool BellBar::Click(const TVec2& point)
{
    if (!HitBar(point))
    {
        // A click elsewhere sends the bar back but still returns false, so the caller can tell
        // that the bar itself was not hit.
        if (mSlideState != 0)
            SlideIn();
        return false;
    }
    if (mSlideState != 1)
        SlideOut();
    return true;
}

bool BellBar::HoverTest(const TVec2& point)
{
    return HitBar(point);
}

void BellBar::ResetKeys()
{
    // Writes -1, where Collect and MarkKeysFound write 1 for a found bell.
    if (CurProfile* profile = CurProfile::Get())
        for (int i = 0; i < mKeyCount; ++i)
            profile->SetInt(mKeys[i], -1, true);
}

void BellBar::MarkKeysFound()
{
    if (CurProfile* profile = CurProfile::Get())
        for (int i = 0; i < mKeyCount; ++i)
            profile->SetInt(mKeys[i], 1, true);
}

void BellBar::PauseAtLastFrame(TAnimatedSprite& sprite)
{
    if (sprite.GetCurrentFrame() == sprite.GetFrameCount() - 1)
        sprite.Pause(true, -1);
}

void BellBar::Update()
{
    const float ms = static_cast<float>(GameFrameTime());
    if (mComplete)
    {
        float& alpha = mGoldBell->GetSpec().mAlpha;
        if (alpha > 0.0f)
        {
            // Fades fully in 1000 ms of game time: a 16 ms frame takes off 0.016.
            alpha -= ms * 0.001f;
            if (alpha < 0.0f)
                alpha = 0.0f;
        }
    }
    else if (mFoundCount == kSceneBells)
    {
        // Plays once, because mComplete sends later frames to the branch above, where the gold
        // bell starts to fade.
        PlayWidgetSound(kCompleteSound);
        mComplete = true;
    }

    PauseAtLastFrame(*mPanel);
    PauseAtLastFrame(*mGoldBell);

    float x = mSpec.mMatrix[2].x;
    // The speed follows from the distance, so a full slide takes 750 ms: over 150 pixels, a 15 ms
    // frame moves 3.
    const float step = ms * static_cast<float>(mSlideDistance) / kSlideTime;
    if (mSlideState == 0)
    {
        if (x < mRestX)
        {
            x += step;
            if (x > mRestX)
                x = mRestX;
        }
    }
    else
    {
        const float target = mRestX - static_cast<float>(mSlideDistance);
        if (x > target)
        {
            x -= step;
            if (x < target)
                x = target;
        }
        // The shown time runs only once the bar is fully out, so the slide itself does not use it
        // up. When it ends, SlideIn flips the state and the bar starts back on the next frame.
        if (x <= target)
        {
            mShownTime -= static_cast<int>(ms);
            if (mShownTime <= 0)
                SlideIn();
        }
    }
    // Only x is written back; the height set in Create stays.
    mSpec.mMatrix[2].x = x;
}
