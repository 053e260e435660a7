// HudButton: the game's sprite button, used wherever a button lives inside a
// sprite scene (the HUD, popups, screens and mini-games). It has four shown
// states, each drawn by up to four layered animations, an optional text
// label, a click and a hover sound, and a latching (sticky) mode for tabs.
// It is not a window: its owner passes mouse events in its own coordinates
// and acts on the answers.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tanimatedsprite.h"

class TTexture;
class TTextSprite;

class HudButton : public TAnimatedSprite
{
public:
    static const TClassId ClassId;

    // The states shared by every sprite button; any other value hides.
    enum
    {
        kUnset = -1,
        kNormal = 0,
        kPressed = 1,
        kHover = 2,
        kDisabled = 3,
        kHidden = 4
    };
    static constexpr int kMaxLayers = 4;
    // The sound name that plays nothing.
    static constexpr const char* kMute = "mute";

    // Sticky 1: the button stays pressed after a click until its owner sets
    // another state.
    static std::shared_ptr<HudButton> Create(int layer, int sticky);

    explicit HudButton(int layer);
    ~HudButton() override;

    const char* GetClassName() const override { return "HudButton"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TAnimatedSprite::IsKindOf(id); }
    // The button has no image of its own: its layers and label are children.
    void Draw(const TDrawSpec& parent, int depth) override;

    // Replaces nothing: meant to be called once, first, it starts the layer
    // count again and adds the images as the first layer.
    virtual void SetImages(const std::shared_ptr<TTexture>& normal, const std::shared_ptr<TTexture>& pressed,
                           const std::shared_ptr<TTexture>& hover, const std::shared_ptr<TTexture>& disabled);
    // One more layer of the four state images, placed and turned (degrees)
    // inside the button; shows state 0 and resets both sounds. At most four.
    void AddLayer(const std::shared_ptr<TTexture>& normal, const std::shared_ptr<TTexture>& pressed,
                  const std::shared_ptr<TTexture>& hover, const std::shared_ptr<TTexture>& disabled, int x,
                  int y, float angle);
    // Call after the last layer: every layer added resets the sounds.
    void SetSounds(const TString& click, const TString& hover);
    // A width or height of 0 takes the first layer's normal image's, an
    // alignment of 0 centres both ways. Replaces the previous label.
    void SetLabel(const TString& text, int size, unsigned width, unsigned height, unsigned alignment,
                  const TString& font, const TVec4& color);

    // Points are in the owner's coordinates; true when the button took the
    // event (for a release: when it was a click).
    virtual bool OnMouseDown(const TVec2& point);
    virtual bool OnMouseMove(const TVec2& point);
    virtual bool OnMouseUp(const TVec2& point);
    // 0 to 3 show that state's images and restart their animations; any
    // other value hides the button.
    virtual void SetState(int state);

    int GetState() const { return mState; }
    int GetSticky() const { return mSticky; }
    void SetSticky(int sticky) { mSticky = sticky; }
    // The first layer's drawable.
    std::shared_ptr<TTexture> GetTexture() const;
    int GetLayerCount() const { return mLayerCount; }
    std::shared_ptr<TAnimatedSprite> GetLayerSprite(int index) const;
    std::shared_ptr<TTextSprite> GetLabel() const { return mLabel; }
    TString GetClickSound() const { return mClickSound; }
    TString GetHoverSound() const { return mHoverSound; }

protected:
    // The button's pixels under its parent's draw state; a negative
    // threshold tests the bounds alone.
    bool Hit(const TVec2& point, int threshold);
    void PlayButtonSound(const TString& name);

    // For the buttons drawn by one picture sprite of their own (the hint's
    // meter, the battery's icon), which are hit on the picture's pixels under
    // the button's draw state and play fixed sounds.
    bool HitPicture(TAnimatedSprite& picture, const TVec2& point);
    // 0 plays the image's animation; 1 and 3 hold its first frame, 2 its last;
    // any other state hides the picture.
    static void ShowPictureState(TAnimatedSprite& picture, const std::shared_ptr<TTexture>& image, int state);
    // A press is taken only in the hover state.
    bool PressPicture(TAnimatedSprite& picture, const TVec2& point);
    // A pressed picture button that the mouse leaves returns to normal when
    // `leaveReleases`, else stays pressed until the release.
    bool HoverPicture(TAnimatedSprite& picture, const TVec2& point, bool leaveReleases);
    // A release on the picture is a click that ends in `clickedState`.
    bool ReleasePicture(TAnimatedSprite& picture, const TVec2& point, int clickedState);

    std::shared_ptr<TTexture> mImages[4][kMaxLayers];
    std::shared_ptr<TAnimatedSprite> mLayers[kMaxLayers];
    int mState = kUnset;
    int mSticky = 0;
    std::shared_ptr<TTextSprite> mLabel;
    int mLayerCount = 0;
    TString mClickSound;
    TString mHoverSound;
};
