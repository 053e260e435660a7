// TransitionWindow: the overlay that covers the screen during a change of
// level, closes every layer above the base screen while nothing of them is
// visible, opens the target screen script in a fresh layer and uncovers it.
// The cover is one of five pictures:
//   0  the fade picture's alpha rises over 250 ms and falls again
//   1  the same fade over 1000 ms each way
//   2  a circle wipe: the circle picture shrinks on the centre point while
//      four black bands keep the rest of the screen black, then grows back
//   3  a gray, darkened snapshot of the top layer fades in over 500 ms and
//      stays for a second
//   4  the snapshot of type 3, then the circle wipe of type 2 over it
// Any other type runs as type 0.
#pragma once

#include <cstdint>
#include <memory>

#include "base/tstring.h"
#include "ui/timage.h"

class TSprite;
class TTexture;

class TransitionWindow : public TImage
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    TransitionWindow();
    const char* GetClassName() const override { return "TransitionWindow"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TImage::IsKindOf(id); }
    ~TransitionWindow() override;
    // The fade picture, then the sprites below the root.
    void Draw() override;

    // Stops the leaving controller's updates, becomes an overlay and prepares
    // the pictures of the type.
    void Setup(const TString& targetScript, unsigned type, int centreX, int centreY);
    // One step of elapsed milliseconds; false once the transition is over.
    bool Step(float elapsed);

    const TString& GetTargetScript() const { return mTargetScript; }
    unsigned GetType() const { return mType; }
    bool IsCoveringIn() const { return mCoveringIn; }
    // Whether the target script was opened: from the swap to the next Setup.
    bool IsTargetOpen() const { return mTargetOpen; }
    float GetHoldTime() const { return mHoldTime; }
    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    const std::shared_ptr<TSprite>& GetCircleGroup() const { return mCircleGroup; }
    const std::shared_ptr<TSprite>& GetCircle() const { return mCircle; }
    // 0 left, 1 right, 2 top, 3 bottom.
    const std::shared_ptr<TSprite>& GetFill(int side) const { return mFills[side]; }
    const std::shared_ptr<TSprite>& GetSnapshotSprite() const { return mSnapshotSprite; }
    const std::shared_ptr<TTexture>& GetSnapshotTexture() const { return mSnapshotTexture; }
    float GetCircleScale() const;

private:
    bool FadeStep(float elapsed);
    bool CircleStep(float elapsed);
    bool SnapshotStep(float elapsed);
    bool SnapshotCircleStep(float elapsed);
    // Leaves the overlays; false, the end of the transition.
    bool EndCover();

    void BuildCircleGroup();
    void TakeSnapshot();
    void SetCircleScale(float scale);
    // The circle picture's screen bounds.
    TRect CircleBounds();
    // Moves the bands to the circle's edges and stretches those too short
    // for their gap; with initial, first gives them their starting scales.
    void PlaceFills(bool initial);
    void DropCircleGroup();
    void DropSnapshot();
    // At full cover: every layer above the base screen closes (a dialog over
    // the screen's own layer answered with its cancel button first), the
    // target script opens in a new one and the game's frame clock restarts.
    void SwapScreens();

    TString mTargetScript;
    unsigned mType = 0;
    int mCentreX = 400;
    int mCentreY = 300;
    bool mCoveringIn = false;
    bool mTargetOpen = false;
    float mHoldTime = 0.0f;
    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<TSprite> mCircleGroup;
    std::shared_ptr<TSprite> mCircle;
    std::shared_ptr<TSprite> mFills[4];
    std::shared_ptr<TSprite> mSnapshotSprite;
    std::shared_ptr<TTexture> mSnapshotTexture;
};

// The snapshot's gray: v = (0.59 green + 0.30 red + 0.11 blue) x 0.9,
// truncated, in red, green and blue; alpha kept. Pixels are ARGB words, the
// pitch counts pixels.
void GraySnapshotPixels(uint32_t* pixels, int pitch, int width, int height);

// Whether the quit question ("scripts/quitverify.lua") is the top layer. Its
// answer is about the whole game, not a level: a screen change waits while it
// is open, and the player's answer reaches it even while a change runs.
bool QuitCheckIsOpen();
