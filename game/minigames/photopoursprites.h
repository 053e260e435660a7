// The pieces of the darkroom's pH-balance puzzle (PhotoPourView): a chemical
// bottle the player picks up and pours, the developing tank that shows its pH
// as a number, a colour and an indicator on a pH strip, and a printed label
// with one bottle's signed pH change that can be stuck on a bottle. They are
// sprites without windows: the view places them, hands them its mouse points
// (in screen space) and runs their per-frame updates.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "render/tsprite.h"

class TTextSprite;

class PhotoPourLabel;

class PhotoPourBottle : public TSprite
{
public:
    static const TClassId ClassId;

    enum State
    {
        kAtHome = 0,
        kHighlighted = 1,
        kHeld = 2,
        kPouring = 3
    };
    // How long a poured bottle stays tilted over the tank (game time).
    static constexpr int kPourTime = 1500;
    // Where it tilts, and by how much (-112 degrees).
    static constexpr float kPourX = 300.0f;
    static constexpr float kPourY = 60.0f;
    static constexpr float kPourAngle = -1.9547688f;
    // A held bottle hangs with its base this far above the pointer, so the
    // tank's reading under the pointer stays in sight.
    static constexpr float kHeldClearance = 4.0f;

    static std::shared_ptr<PhotoPourBottle> Create(int layer, const TVec2& home);
    explicit PhotoPourBottle(int layer);
    ~PhotoPourBottle() override;
    const char* GetClassName() const override { return "PhotoPourBottle"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    void SetState(int state);
    bool OnMouseDown(const TVec2& point);
    bool OnMouseMove(const TVec2& point);
    // Counts a pour down; the bottle is held again once it is over.
    void Update();

    int GetState() const { return mState; }
    int GetAmount() const { return mAmount; }
    void SetAmount(int amount) { mAmount = amount; }
    const TVec2& GetHome() const { return mHome; }
    const std::shared_ptr<PhotoPourLabel>& GetLabel() const { return mLabel; }
    // Sets the stuck label and places it on the glass.
    void SetLabel(const std::shared_ptr<PhotoPourLabel>& label);
    const std::shared_ptr<TSprite>& GetPicture() const { return mPicture; }
    int GetPourTimeLeft() const { return mPourTimeLeft; }
    TVec2 GetLastMouse() const { return mLastMouse; }

private:
    bool Hit(const TVec2& point);
    // A stuck label stays on the glass, which hangs above the pointer while
    // the bottle is held.
    void PlaceLabel();

    int mState = kAtHome;
    int mAmount = 0;
    TVec2 mHome;
    std::shared_ptr<PhotoPourLabel> mLabel;
    std::shared_ptr<TSprite> mPicture;
    int mPourTimeLeft = 0;
    TVec2 mLastMouse;
};

class PhotoPourCanister : public TSprite
{
public:
    static const TClassId ClassId;

    enum State
    {
        kNormal = 0,
        kHighlighted = 1,
        kPouring = 2
    };
    static constexpr int kPourTime = 1500;
    static constexpr int kMaxPh = 14;
    // The shown pH moves toward the target by this much per ms of game time.
    static constexpr float kGlidePerMs = 0.002f;
    // What is left of a glide below this lands with the step before it.
    static constexpr float kLandingSlack = 1e-4f;
    static constexpr int kColourCount = 14;

    static std::shared_ptr<PhotoPourCanister> Create(int layer);
    explicit PhotoPourCanister(int layer);
    ~PhotoPourCanister() override;
    const char* GetClassName() const override { return "PhotoPourCanister"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // Both the target and the shown pH, at once.
    void SetPh(int ph);
    // The target moves by the amount, kept within 0..14; the shown pH glides.
    void AddPh(int amount);
    void SetState(int state);
    void Update();

    // The value text, its colour and the moving indicator for the pH shown.
    void SetDisplay(float ph);
    // The colour table's entry for the pH, blended between whole values.
    TVec4 ColourAt(float ph) const;
    // "pH 7": the label "photo_pour_ph", a blank and the whole number.
    static TString MakePhText(int ph);
    // Moves the shown pH toward the target.
    void Glide();

    int GetState() const { return mState; }
    int GetTargetPh() const { return mTargetPh; }
    float GetShownPh() const { return mShownPh; }
    int GetPourTimeLeft() const { return mPourTimeLeft; }
    const std::shared_ptr<TSprite>& GetBody() const { return mBody; }
    const std::shared_ptr<TSprite>& GetStrip() const { return mStrip; }
    const std::shared_ptr<TSprite>& GetMovingIndicator() const { return mMovingIndicator; }
    const std::shared_ptr<TSprite>& GetPouringPicture() const { return mPouring; }
    const std::shared_ptr<TTextSprite>& GetValueText() const { return mValueText; }
    const std::shared_ptr<TTextSprite>& GetTargetText() const { return mTargetText; }
    const TString& GetLastText() const { return mLastText; }

private:
    void Build();

    std::shared_ptr<TSprite> mStrip;
    std::shared_ptr<TSprite> mFixedIndicator;
    std::shared_ptr<TSprite> mMovingIndicator;
    std::shared_ptr<TSprite> mBody;
    std::shared_ptr<TTextSprite> mTargetText;
    std::shared_ptr<TTextSprite> mValueText;
    std::shared_ptr<TSprite> mPouring;
    int mTargetPh = 0;
    float mShownPh = 0.0f;
    int mState = kNormal;
    int mPreviousState = kNormal;
    int mPourTimeLeft = 0;
    TString mLastText;
    TVec4 mColours[kColourCount];
};

class PhotoPourLabel : public TSprite
{
public:
    static const TClassId ClassId;

    enum State
    {
        kAtHome = 0,
        kDragged = 1,
        kHighlightedAtHome = 2,
        kStuck = 3,
        kHighlightedStuck = 4
    };
    // Where a stuck label sits, in its bottle's coordinates.
    static constexpr float kStuckX = 0.0f;
    static constexpr float kStuckY = 20.0f;

    static std::shared_ptr<PhotoPourLabel> Create(int layer, int index, const TVec2& home);
    explicit PhotoPourLabel(int layer);
    ~PhotoPourLabel() override;
    const char* GetClassName() const override { return "PhotoPourLabel"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // "+3", "0", "-2".
    void SetAmount(int amount);
    void SetTextColor(const TVec4& color);
    void SetState(int state);
    bool OnMouseDown(const TVec2& point);
    bool OnMouseMove(const TVec2& point);

    int GetState() const { return mState; }
    int GetAmount() const { return mAmount; }
    int GetIndex() const { return mIndex; }
    const TVec2& GetHome() const { return mHome; }
    const std::shared_ptr<TTextSprite>& GetText() const { return mText; }
    static TString AmountText(int amount);

private:
    bool Hit(const TVec2& point);

    int mState = kAtHome;
    int mAmount = 0;
    int mIndex = 0;
    TVec2 mHome;
    std::shared_ptr<TTexture> mNormal;
    std::shared_ptr<TTexture> mHighlight;
    std::shared_ptr<TTextSprite> mText;
};
