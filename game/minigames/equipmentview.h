// EquipmentView: the assembly puzzle of the "mag_" levels, the view of
// EquipmentGame. A machine lies in pieces: each part waits at its start place
// and must be carried onto its place in the machine (one press picks it up,
// it follows the mouse, the next press puts it down); a part may need the
// part listed before it to be in first. EquipmentPart is one movable part.
// The view owns the HUD and the tutorial overlay; its HUD dispatch is the one
// the persuasion and torn-picture views share.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/minigames/minigameview.h"
#include "render/tsprite.h"

class EquipmentFeedback;
class ExtendedText;
class GameHud;
class TAnimatedSprite;
class TTextSprite;

class EquipmentPart : public TSprite
{
public:
    static const TClassId ClassId;

    enum State
    {
        kCarried = 0,
        kPlaced = 1,
        kWaiting = 2
    };
    // Indices of the three pictures.
    enum
    {
        kDragPicture = 0,
        kReadyPicture = 1,
        kUnreadyPicture = 2
    };
    static constexpr float kDefaultFitRadius = 20.0f;
    // The near radius is this much wider than the fit radius.
    static constexpr float kNearMargin = 44.0f;

    // A part of the layer, waiting at its start place.
    static std::shared_ptr<EquipmentPart> Create(int layer, int requiredPart, const TString& unreadyImage,
                                                 float unreadyX, float unreadyY, const TString& readyImage,
                                                 float readyX, float readyY, const TString& dragImage);
    explicit EquipmentPart(int layer);
    ~EquipmentPart() override;
    const char* GetClassName() const override { return "EquipmentPart"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }
    void Draw(const TDrawSpec& parent, int depth) override;
    // Only the picture of the current state answers.
    bool HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth) override;

    // Carried keeps the position; placed moves onto the target; waiting
    // moves back to the start place.
    void SetState(int state);
    int GetState() const { return mState; }
    // Radius r: fit within r, near within r + 44 (both strict).
    void SetFitRadius(float radius);
    bool IsFit() const;
    bool IsNear() const;

    int GetRequiredPart() const { return mRequiredPart; }
    TVec2 GetStart() const { return mStart; }
    TVec2 GetTarget() const { return mTarget; }
    TVec2 GetPosition() const;
    float GetFitRadiusSquared() const { return mFitRadiusSquared; }
    float GetNearRadiusSquared() const { return mNearRadiusSquared; }
    const std::shared_ptr<TSprite>& GetPicture(int index) const { return mPictures[index]; }

private:
    float DistanceSquared() const;

    std::shared_ptr<TSprite> mPictures[3];
    TString mUnreadyImage, mReadyImage, mDragImage;
    TVec2 mStart;
    TVec2 mTarget;
    int mState = kWaiting;
    int mRequiredPart = -1;
    float mFitRadiusSquared = kDefaultFitRadius * kDefaultFitRadius;
    float mNearRadiusSquared = (kDefaultFitRadius + kNearMargin) * (kDefaultFitRadius + kNearMargin);
};

class EquipmentView : public MiniGameView
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // The part list holds at most this many parts.
    static constexpr int kMaxParts = 20;
    static constexpr int kCarriedLayer = 100;
    static constexpr int kSparkleLayer = 99;
    static constexpr int kBannerLayer = 1000;
    static constexpr int kFinishDelay = 1000;

    EquipmentView();
    ~EquipmentView() override;
    const char* GetClassName() const override { return "EquipmentView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;

    void BuildView(const TLuaTable* level) override { Build(level); }
    void StepView() override { Update(); }
    bool IsViewFinished() override { return IsFinished(); }
    // Won from the frame its last part is placed: the frame after it
    // announces the win.
    Outcome GetViewOutcome() const override;
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }
    void OnViewUncovered(const TVec2& point) override;

    void Build(const TLuaTable* level);
    bool Update() override;
    // Before the win it re-arms the end countdown and answers false.
    bool IsFinished();
    // Puts part i down where it is; true when it went in or was sent back
    // for want of the part it needs.
    bool TryPlace(int index);
    void UseHint();

    bool IsWon() const { return mWon; }
    int GetPartCount() const { return static_cast<int>(mParts.size()); }
    const std::shared_ptr<EquipmentPart>& GetPart(int index) const { return mParts[index]; }
    int GetCarried() const { return mCarried; }
    int GetHintsUsed() const { return mHintsUsed; }
    int GetFinishCountdown() const { return mFinishCountdown; }
    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    const std::shared_ptr<TAnimatedSprite>& GetSparkle() const { return mSparkle; }
    const std::shared_ptr<EquipmentFeedback>& GetFeedback() const { return mFeedback; }
    const std::shared_ptr<TTextSprite>& GetNote() const { return mNote; }
    const std::shared_ptr<ExtendedText>& GetBanner() const { return mBanner; }

private:
    bool HandleMouseDown(const TVec2& point);
    void Carry(int index);
    void AnnounceWin();

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<TSprite> mBackground;
    std::vector<std::shared_ptr<EquipmentPart>> mParts;
    int mCarried = -1;
    std::shared_ptr<TAnimatedSprite> mSparkle;
    std::shared_ptr<EquipmentFeedback> mFeedback;
    std::shared_ptr<TTextSprite> mNote;
    int mHintsUsed = 0;
    bool mWon = false;
    int mFinishCountdown = kFinishDelay;
    std::shared_ptr<ExtendedText> mBanner;
};
