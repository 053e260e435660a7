// PhotoExposeView: the darkroom's exposure puzzle of the "pd3_" levels, the
// view of PhotoExposeGame. Two faint copies of a photograph lie mirrored
// about the enlarger's focus point; the player steers the first with eight
// arrow buttons (the second always moves the opposite way) and sizes both
// with two buttons. Once the first copy has sat on the focus point at the
// right width for a second, both snap together, the controls lock and the
// expose button lights; pressing it opens the level's first story popup, and
// closing that ends the puzzle. A skip jumps straight to the exposed state.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/minigames/minigameview.h"
#include "game/minigames/puzzlesupport.h"

class ExtendedText;
class GameHud;
class HudButton;
class HudPopup;
class PhotoExposeFeedback;
class TSprite;

class PhotoExposeView : public MiniGameView
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kPictureLayer = 10;
    static constexpr int kHudLayer = 99;
    static constexpr int kPopupLayer = 100;
    static constexpr int kBannerLayer = 1000;
    static constexpr int kDirectionCount = 8;
    // The focus point, where the solved first copy sits, and the width it
    // must show there.
    static constexpr float kFocusX = 364.0f;
    static constexpr float kFocusY = 312.0f;
    static constexpr float kSolvedWidth = 320.0f;
    // Squared tolerances: 10 px of width, 2 px of position.
    static constexpr float kWidthTolerance = 100.0f;
    static constexpr float kPositionTolerance = 4.0f;
    static constexpr int kHoldTime = 1000;
    // Per ms of game time.
    static constexpr float kMoveRate = 0.15f / 100.0f;
    static constexpr float kSizeRate = 0.00025f;
    static constexpr float kMinScale = 0.2f;
    static constexpr float kMaxScale = 1.5f;
    static constexpr float kStartAlpha = 0.25f;
    static constexpr float kLooseAlpha = 0.2f;
    static constexpr float kSolvedAlpha = 0.4f;
    static constexpr int kSizeButtonX = 708;
    static constexpr int kSizeButtonY = 178;
    static constexpr int kGridX = 674;
    static constexpr int kGridY = 281;
    // The story popup closes this long after it opened once pressed, or this
    // short a while after a late press.
    static constexpr int kPopupMinimumTime = 2000;
    static constexpr int kPopupLateDelay = 500;
    static constexpr int kFinishDelay = 1000;
    static constexpr int kSkippedFinishDelay = 500;

    using TriggerButton = PuzzleSupport::PopupButton;
    using TriggerEntry = PuzzleSupport::PopupTrigger;

    PhotoExposeView();
    ~PhotoExposeView() override;
    const char* GetClassName() const override { return "PhotoExposeView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;

    void BuildView(const TLuaTable* level) override { Build(level); }
    void StepView() override { Advance(); }
    bool IsViewFinished() override { return IsFinished(); }
    // Solved as soon as the hold is over, before the expose press.
    // The print held in focus: the controls are off, only the exposure is
    // left to make.
    Outcome GetViewOutcome() const override { return mSolved ? Outcome::kWon : Outcome::kOpen; }
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }

    void Build(const TLuaTable* level);
    void Advance();
    bool IsFinished() const { return mState == 1 && mEnding.IsOver(); }
    bool IsSkipped() const { return IsViewSkipped(); }

    void BuildPictures(const TLuaTable* level);
    void BuildZoomButtons();
    void BuildDirectionButtons();
    void ReadTriggers(const TLuaTable* level);
    void ShowTrigger(int index);
    // The target of arrow button i (outside 0..7: none).
    void SetDirectionTarget(int index);
    void MoveFocus(int ms);
    void ChangeSize(int ms);
    // True once solved; counts the hold down while aligned.
    bool CheckSolved(int ms);
    void UseHint();
    void SolveOnSkip();
    void Expose();

    int GetState() const { return mState; }
    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    const std::shared_ptr<TSprite>& GetPicture(int index) const { return mPictures[index]; }
    TVec2 GetPicturePosition(int index) const;
    float GetPictureScale(int index) const;
    // Picture 1's texture width times its scale.
    float GetPictureWidth() const;
    void SetPicture(float x, float y, float scale);
    const std::shared_ptr<HudButton>& GetDirectionButton(int index) const { return mDirectionButtons[index]; }
    const std::shared_ptr<HudButton>& GetSizeButton(int index) const { return mSizeButtons[index]; }
    const std::shared_ptr<HudButton>& GetExposeButton() const { return mExposeButton; }
    const std::shared_ptr<PhotoExposeFeedback>& GetFeedback() const { return mFeedback; }
    const std::shared_ptr<HudPopup>& GetPopup() const { return mPopup; }
    const std::shared_ptr<ExtendedText>& GetBanner() const { return mEnding.GetBanner(); }
    TVec2 GetFocuserCentre() const { return TVec2(static_cast<float>(mFocuserX), static_cast<float>(mFocuserY)); }
    TVec2 GetSizeCentre() const { return TVec2(static_cast<float>(mSizeX), static_cast<float>(mSizeY)); }
    int GetDirectionTargetX() const { return mDirectionTargetX; }
    int GetDirectionTargetY() const { return mDirectionTargetY; }
    int GetSizeTargetY() const { return mSizeTargetY; }
    bool IsSolved() const { return mSolved; }
    bool IsExposed() const { return mExposed; }
    int GetHoldTimeLeft() const { return mHoldTimeLeft; }
    int GetHintsUsed() const { return mHintsUsed; }
    int GetTriggerCount() const { return static_cast<int>(mTriggers.size()); }
    const TriggerEntry& GetTrigger(int index) const { return mTriggers[index]; }
    bool IsPopupShown() const { return mPopupShown; }
    bool IsClosing() const { return mClosing; }
    int GetCloseCountdown() const { return mCloseCountdown; }
    int GetFinishCountdown() const { return mEnding.GetCountdown(); }

private:
    void UpdateFrame();
    void UpdateFinishing();
    void Finish();
    void DisableControls();
    void SetAlpha(float alpha);
    void SetScales(float scale);
    void MovePicturesTo(float x, float y);
    bool HandleMouseDown(const TVec2& point);
    void HandleMouseUp(const TVec2& point);
    // The first press on the story popup arms its closing.
    void CloseOnPress();
    void ClosePopup();

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<PhotoExposeFeedback> mFeedback;
    std::shared_ptr<TSprite> mPictures[2];
    std::shared_ptr<HudButton> mDirectionButtons[kDirectionCount];
    std::shared_ptr<HudButton> mSizeButtons[2];
    std::shared_ptr<HudButton> mExposeButton;
    std::shared_ptr<HudPopup> mPopup;
    int mState = 0;
    int mFocuserX = 0;
    int mFocuserY = 0;
    int mSizeX = kSizeButtonX;
    int mSizeY = 0;
    int mDirectionTargetX = -1;
    int mDirectionTargetY = -1;
    int mSizeTargetX = -1;
    int mSizeTargetY = -1;
    bool mSolved = false;
    int mHoldTimeLeft = kHoldTime;
    bool mExposed = false;
    int mHintsUsed = 0;
    std::vector<TriggerEntry> mTriggers;
    bool mPopupShown = false;
    int mPopupOpenTime = 0;
    bool mClosing = false;
    int mCloseCountdown = 0;
    PuzzleSupport::WinEnding mEnding;
};
