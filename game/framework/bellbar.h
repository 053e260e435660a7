// BellBar: the counter of collectible bells in the top-right corner. Every
// hidden-object scene hides five bells and the game counts up to 100; a
// collected bell or a click slides the counter panel out from the right edge
// for three seconds, and when the scene's five bells are found a
// congratulation sound plays and the gold bell fades away.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tsprite.h"

class TAnimatedSprite;
class TTextSprite;

// The profile key of a scene's bell: the scene name without its last two
// characters (three when it does not end in a digit), "_bell_" and the index,
// so the variants of a room share their bells.
TString BellKey(const TString& scene, int index);

class BellBar : public TSprite
{
public:
    static const TClassId ClassId;
    static constexpr int kSceneBells = 5;
    static constexpr float kRestX = 869.0f;
    static constexpr float kRestY = 25.0f;
    static constexpr int kSlideDistance = 135;
    static constexpr int kShownTime = 3000;

    // Built retracted; the slide-in sound plays once.
    static std::shared_ptr<BellBar> Create(int layer);

    explicit BellBar(int layer);

    const char* GetClassName() const override { return "BellBar"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // "<total> of 100 found", from the profile's bell count.
    void UpdateText();
    // Adds the bell to the scene's found list (at most five, each key once);
    // restoring the fifth completes the bar silently and hides the gold bell.
    void AddFound(int index, const TString& scene, bool restoring);
    // Counts a bell for the player, stores its key and slides the panel out.
    void Collect(int index, const TString& scene);
    // A press: on the bar it slides the panel out, elsewhere back in. True
    // when the bar was hit.
    bool Click(const TVec2& point);
    bool HoverTest(const TVec2& point);
    // Complete without the congratulation: the gold bell fades.
    void SetComplete() { mComplete = true; }
    bool IsComplete() const { return mComplete; }
    // The second key list: -1 or 1 written for each of its keys.
    void ResetKeys();
    void MarkKeysFound();
    // Called when a scene records its results; the bar keeps nothing more.
    void Commit() {}
    // Once per frame: completion and fade, animations, the slide.
    void Update();

    int GetFoundCount() const { return mFoundCount; }
    TString GetFoundKey(int index) const;
    int GetSlideState() const { return mSlideState; }
    int GetShownTimeLeft() const { return mShownTime; }
    std::shared_ptr<TAnimatedSprite> GetGoldBell() const { return mGoldBell; }
    std::shared_ptr<TTextSprite> GetCounterText() const { return mText; }

private:
    bool HitBar(const TVec2& point);
    void SlideOut();
    void SlideIn();
    void PauseAtLastFrame(TAnimatedSprite& sprite);

    std::shared_ptr<TAnimatedSprite> mPanel;
    std::shared_ptr<TAnimatedSprite> mGoldBell;
    std::shared_ptr<TTextSprite> mText;
    float mRestX = kRestX;
    float mRestY = kRestY;
    int mSlideDistance = kSlideDistance;
    int mSlideState = 0; // 0 retracted or retracting, 1 shown or sliding out
    TString mFound[kSceneBells];
    int mFoundCount = 0;
    TString mKeys[kSceneBells];
    int mKeyCount = 0;
    int mShownTime = 0;
    bool mComplete = false;
};
