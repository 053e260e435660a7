// TornPictureView: the torn-picture puzzle of the "tpg_" levels, the view of
// TornPictureGame. The pieces of a torn photograph lie scattered and turned
// on both sides of the table; the player carries each piece onto its place
// (click to pick up, click to put down), where it snaps in when put down
// closer than 30 px. When the last piece is in, the level's first trigger
// shows its popup (a picture with a caption and buttons); once a press has
// closed it the puzzle is won. A skip is finished by the view itself: every
// remaining piece snaps in at once.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/minigames/minigameview.h"
#include "game/minigames/puzzlesupport.h"

class ExtendedText;
class GameHud;
class HudPopup;
class TornPictureFeedback;
class TSprite;

class TornPictureView : public MiniGameView
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // Layers: the HUD, the popup, a carried piece; pieces put down loose take
    // the layer counter, which wraps back to 1 after kLastLooseLayer.
    static constexpr int kHudLayer = 99;
    static constexpr int kPopupLayer = 2147483632;
    static constexpr int kLastLooseLayer = 2147483631;
    static constexpr int kCarriedLayer = 2147483633;
    static constexpr int kBannerLayer = 2147483647;
    // A piece snaps when put down closer than this (squared, px).
    static constexpr float kSnapDistanceSquared = 900.0f;
    // A press arms the popup's closing: it closes once it has been up this
    // long, or this short a while after a later press.
    static constexpr int kPopupMinimumTime = 2000;
    static constexpr int kPopupLateDelay = 500;
    // After the win: the end countdown, shorter after a skip.
    static constexpr int kFinishDelay = 1000;
    static constexpr int kSkippedFinishDelay = 500;

    struct Piece
    {
        TVec2 whole;
        float angle = 0.0f; // degrees
        std::shared_ptr<TSprite> sprite;
        bool placed = false;
    };

    using PopupButton = PuzzleSupport::PopupButton;
    using Trigger = PuzzleSupport::PopupTrigger;

    TornPictureView();
    ~TornPictureView() override;
    const char* GetClassName() const override { return "TornPictureView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;

    void BuildView(const TLuaTable* level) override { Build(level); }
    void StepView() override { Update(); }
    bool IsViewFinished() override { return IsFinished(); }
    // The last piece is in: only the story popup is left to close.
    Outcome GetViewOutcome() const override { return mCompleted ? Outcome::kWon : Outcome::kOpen; }
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }
    void OnViewUncovered(const TVec2& point) override;

    void Build(const TLuaTable* level);
    bool Update() override;
    bool IsFinished() const;
    bool IsSkipping() const { return IsViewSkipped(); }

    // Pieces and scenery from the level's "folder" and "objects".
    void BuildPieces(const TLuaTable* level);
    void ReadTriggers(const TLuaTable* level);
    void ShowTrigger(int index);
    // Puts the carried piece down at the point; true when it snapped in.
    bool Drop(const TVec2& point);
    void UseHint();
    // Every piece not yet in snaps in, in list order.
    void SolveAll();
    // Wins once no popup is up and the picture is complete.
    bool CheckWon();

    int GetState() const { return mState; }
    int GetPieceCount() const { return static_cast<int>(mPieces.size()); }
    const Piece& GetPiece(int index) const { return mPieces[index]; }
    int GetCarried() const { return mCarried; }
    int GetLayerCounter() const { return mLayerCounter; }
    void SetLayerCounter(int counter) { mLayerCounter = counter; }
    int GetHintsUsed() const { return mHintsUsed; }
    bool IsCompleted() const { return mCompleted; }
    int GetTriggerCount() const { return static_cast<int>(mTriggers.size()); }
    const Trigger& GetTrigger(int index) const { return mTriggers[index]; }
    bool IsPopupShown() const { return mPopupShown; }
    const std::shared_ptr<HudPopup>& GetPopup() const { return mPopup; }
    int GetPopupShownTime() const { return mPopupShownTime; }
    bool IsClosingArmed() const { return mClosingArmed; }
    int GetCloseDelay() const { return mCloseDelay; }
    int GetFinishCountdown() const { return mFinishCountdown; }
    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    const std::shared_ptr<TornPictureFeedback>& GetFeedback() const { return mFeedback; }
    const std::shared_ptr<ExtendedText>& GetBanner() const { return mBanner; }

private:
    bool HandleMouseDown(const TVec2& point);
    // The next layer for a piece put down loose.
    int NextLooseLayer();
    void Carry(int index, const TVec2& point);
    void AnnounceWin();

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<TSprite> mBackground;
    std::shared_ptr<TornPictureFeedback> mFeedback;
    std::vector<Piece> mPieces;
    int mCarried = -1;
    int mLayerCounter = 1;
    int mHintsUsed = 0;
    bool mCompleted = false;
    std::vector<Trigger> mTriggers;
    std::shared_ptr<HudPopup> mPopup;
    bool mPopupShown = false;
    bool mClosingArmed = false;
    int mPopupShownTime = 0;
    int mCloseDelay = 0;
    int mState = 0;
    int mFinishCountdown = 0;
    std::shared_ptr<ExtendedText> mBanner;
};
