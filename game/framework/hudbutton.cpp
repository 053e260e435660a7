/*
 * Keeps one state number per button, moves it on the mouse events an owner passes in, and makes
 * the layer sprites' pictures follow it. AddLayer stores four images per layer and creates the
 * child sprite that shows them, while SetState applies a new state to pictures, label and
 * visibility together. The usual path runs from normal to hover to pressed, so a press counts only
 * after a move has found the pointer on the button. The picture methods at the end follow the same
 * path for a single sprite supplied by the caller.
 */
#include "game/framework/hudbutton.h"

#include "base/log.h"
#include "game/framework/widgetsupport.h"
#include "render/ttexture.h"
#include "ui/ttextsprite.h"

namespace
{
// Its address is the class id.
const char kHudButtonClass = 0;

// Pi divided by 180, so 90 degrees becomes about 1.5708 radians.
const float kDegreesToRadians = 0.017453292f;
const char* const kDefaultClickSound = "audio/sound/clickselect1.ogg";
const char* const kDefaultHoverSound = "audio/sound/mouseover.ogg";
// The fixed sounds of the picture buttons.
const char* const kPictureClickSound = "audio/sound/clickselect1.ogg";
const char* const kPictureHoverSound = "audio/sound/mouseover.ogg";

// A disabled button may show the same picture as a pressed one (the HUD's
// menu buttons do), so its label fades to tell it apart from one that works.
float LabelAlpha(int state)
{
    return state == HudButton::kDisabled ? 0.35f : 1.0f;
}
} // namespace

const TClassId HudButton::ClassId = &kHudButtonClass;

std::shared_ptr<HudButton> HudButton::Create(int layer, int sticky)
{
    std::shared_ptr<HudButton> button = std::make_shared<HudButton>(layer);
    button->mSticky = sticky;
    return button;
}

HudButton::HudButton(int layer) : TAnimatedSprite(layer)
{
    Play("DoAnim");
}

HudButton::~HudButton() = default;

void HudButton::Draw(const TDrawSpec& parent, int depth)
{
    // Names the TSprite version directly, so drawing does not go through any TAnimatedSprite
    // override.
    TSprite::Draw(parent, depth);
}

void HudButton::SetImages(const std::shared_ptr<TTexture>& normal, const std::shared_ptr<TTexture>& pressed,
                          const std::shared_ptr<TTexture>& hover, const std::shared_ptr<TTexture>& disabled)
{
    // With the count at zero, AddLayer fills slot 0, whose normal image also gives SetLabel its
    // default size.
    mLayerCount = 0;
    AddLayer(normal, pressed, hover, disabled, 0, 0, 0.0f);
}

void HudButton::AddLayer(const std::shared_ptr<TTexture>& normal, const std::shared_ptr<TTexture>& pressed,
                         const std::shared_ptr<TTexture>& hover, const std::shared_ptr<TTexture>& disabled,
                         int x, int y, float angle)
{
    // Checked before anything is changed, so a refused layer leaves state, sounds and children as
    // they were.
    if (mLayerCount >= kMaxLayers)
    {
        WriteLog("HudButton::AddLayer: no room for a layer beyond %d", kMaxLayers);
        return;
    }
    const int index = mLayerCount;
    mImages[kNormal][index] = normal;
    mImages[kPressed][index] = pressed;
    mImages[kHover][index] = hover;
    mImages[kDisabled][index] = disabled;

    std::shared_ptr<TAnimatedSprite> sprite = TAnimatedSprite::Create(0);
    sprite->SetPositionInt(x, y);
    sprite->GetSpec().mMatrix.Rotate(angle * kDegreesToRadians);
    sprite->Play("DoAnim");
    AddChild(sprite);
    mLayers[index] = sprite;
    // The count must rise before SetState, whose loop covers only slots below it; otherwise the
    // new sprite would get no picture here.
    ++mLayerCount;

    SetState(kNormal);
    mClickSound = kDefaultClickSound;
    mHoverSound = kDefaultHoverSound;
}

void HudButton::SetSounds(const TString& click, const TString& hover)
{
    mClickSound = click;
    mHoverSound = hover;
}

void HudButton::SetLabel(const TString& text, int size, unsigned width, unsigned height, unsigned alignment,
                         const TString& font, const TVec4& color)
{
    // Without a normal image in the first layer, a zero width or height is passed on as zero.
    if (const std::shared_ptr<TTexture>& image = mImages[kNormal][0])
    {
        if (width == 0)
            width = static_cast<unsigned>(image->GetWidth());
        if (height == 0)
            height = static_cast<unsigned>(image->GetHeight());
    }
    if (alignment == 0)
        alignment = 5;
    // The old label has to leave the child list before the pointer is overwritten, or it would
    // stay on as a second label.
    if (mLabel)
        RemoveChild(mLabel);
    mLabel = TTextSprite::Create(width, height, static_cast<int>(alignment), font, size, color, 0);
    mLabel->SetText(text);
    // SetState fades the label only when the state changes, so one created on a disabled button
    // needs its 0.35 here.
    mLabel->SetAlpha(LabelAlpha(mState));
    AddChild(mLabel);
}

void HudButton::SetState(int state)
{
    // Stored before the range check, so a hidden button holds a value such as 4, which none of the
    // mouse methods react to.
    mState = state;
    if (state < kNormal || state > kDisabled)
    {
        SetVisible(false);
        return;
    }
    for (int i = 0; i < mLayerCount; ++i)
    {
        mLayers[i]->SetTexture(mImages[state][i]);
        mLayers[i]->Play("DoAnim");
    }
    if (mLabel)
        mLabel->SetAlpha(LabelAlpha(state));
    // Undoes an earlier hide when the button returns to a shown state.
    SetVisible(true);
}

std::shared_ptr<TTexture> HudButton::GetTexture() const
{
    return mLayers[0] ? mLayers[0]->TSprite::GetTexture() : nullptr;
}

std::shared_ptr<TAnimatedSprite> HudButton::GetLayerSprite(int index) const
{
    return index >= 0 && index < mLayerCount ? mLayers[index] : nullptr;
}

bool HudButton::Hit(const TVec2& point, int threshold)
{
    // Coordinates are cut to whole pixels, so 10.9 is tested as 10.
    return TAnimatedSprite::HitTest(static_cast<int>(point.x), static_cast<int>(point.y), ParentSpec(*this),
                                    threshold, -1);
}

void HudButton::PlayButtonSound(const TString& name)
{
    // Only sounds played through here can be muted; the picture methods call PlayWidgetSound
    // directly.
    if (name != kMute)
        PlayWidgetSound(name);
}

bool HudButton::OnMouseDown(const TVec2& point)
{
    // A press with no earlier move onto the button is ignored, and so is one on a button that is
    // already pressed.
    if (mState != kHover || !Hit(point, 1))
        return false;
    PlayButtonSound(mClickSound);
    SetState(kPressed);
    return true;
}

bool HudButton::OnMouseMove(const TVec2& point)
{
    switch (mState)
    {
    case kNormal:
        if (!Hit(point, 1))
            return false;
        PlayButtonSound(mHoverSound);
        SetState(kHover);
        return true;
    case kPressed:
        // The -1 tests bounds alone, so sliding over a transparent pixel does not release the
        // button, although hovering and clicking need a pixel hit.
        if (Hit(point, -1))
            return true;
        // A latched tab stays pressed when the mouse leaves it.
        if (!mSticky)
            SetState(kNormal);
        return false;
    case kHover:
        if (Hit(point, 1))
            return true;
        SetState(kNormal);
        return false;
    default:
        return false;
    }
}

bool HudButton::OnMouseUp(const TVec2& point)
{
    if (mState != kPressed)
        return false;
    // Tested before SetState swaps the images, so the release is judged against the pressed
    // picture.
    const bool click = Hit(point, 1);
    // A sticky button stays pressed even when the release misses it, though the answer is then
    // false.
    if (!mSticky)
        SetState(kNormal);
    return click;
}

bool HudButton::HitPicture(TAnimatedSprite& picture, const TVec2& point)
{
    // The picture lies inside the button, so the button's own draw state is combined with its
    // parent's before the test.
    return picture.HitTest(static_cast<int>(point.x), static_cast<int>(point.y),
                           TDrawSpec::Combine(mSpec, ParentSpec(*this)), 1, -1);
}

void HudButton::ShowPictureState(TAnimatedSprite& picture, const std::shared_ptr<TTexture>& image, int state)
{
    if (state < kNormal || state > kDisabled)
    {
        picture.SetVisible(false);
        return;
    }
    picture.SetTexture(image);
    if (state == kNormal)
    {
        // The other shown states leave the picture paused, so the pause is lifted before the
        // animation plays.
        picture.Pause(false, -1);
        picture.Play("DoAnim");
    }
    else
    {
        // With 8 frames, hover holds frame 7, while pressed and disabled hold frame 0.
        picture.SetCurrentFrame(state == kHover ? picture.GetFrameCount() - 1 : 0);
        picture.Pause(true, -1);
    }
    picture.SetVisible(true);
}

bool HudButton::PressPicture(TAnimatedSprite& picture, const TVec2& point)
{
    if (mState != kHover || !HitPicture(picture, point))
        return false;
    // No sound is played here; ReleasePicture plays the click once the release lands on the
    // picture.
    SetState(kPressed);
    return true;
}

bool HudButton::HoverPicture(TAnimatedSprite& picture, const TVec2& point, bool leaveReleases)
{
    switch (mState)
    {
    case kNormal:
        if (!HitPicture(picture, point))
            return false;
        PlayWidgetSound(kPictureHoverSound);
        SetState(kHover);
        return true;
    case kPressed:
    case kHover:
        if (HitPicture(picture, point))
            return true;
        // Leaving always ends a hover, but ends a press only when leaveReleases is set.
        if (mState == kHover || leaveReleases)
            SetState(kNormal);
        return false;
    default:
        return false;
    }
}

bool HudButton::ReleasePicture(TAnimatedSprite& picture, const TVec2& point, int clickedState)
{
    if (mState != kPressed)
        return false;
    if (!HitPicture(picture, point))
    {
        // A missed release goes back to normal and ignores clickedState.
        SetState(kNormal);
        return false;
    }
    SetState(clickedState);
    PlayWidgetSound(kPictureClickSound);
    return true;
}
