// PhotoPourView: the darkroom's pH-balance puzzle of the "pd1_" levels, the
// view of PhotoPourGame. The developing tank starts at the level's pH; up to
// five bottles stand shuffled in a grid, each changing the pH by a whole
// amount the player cannot see. One press picks a bottle up, a press on the
// tank pours it, any other press puts it back. The printed labels, one per
// bottle in bottle order, can be stuck on the bottles to keep track. The
// pour that brings the tank to pH 7 wins the puzzle; the win shows once the
// tank's display has glided to exactly pH 7. Skipping is the controller's
// business.
#pragma once

#include <memory>
#include <vector>

#include "base/tvec.h"
#include "game/minigames/minigameview.h"
#include "game/minigames/puzzlesupport.h"

class ExtendedText;
class GameHud;
class PhotoPourBottle;
class PhotoPourCanister;
class PhotoPourFeedback;
class PhotoPourLabel;
class TSprite;

class PhotoPourView : public MiniGameView
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kMaxBottles = 5;
    static constexpr int kHudLayer = 99;
    // The held bottle and the dragged label are drawn above the others.
    static constexpr int kRaisedLayer = 100;
    static constexpr int kBannerLayer = 100;
    static constexpr int kFinishDelay = 1000;
    static constexpr float kCanisterX = 240.0f;
    static constexpr float kCanisterY = 280.0f;
    static constexpr float kSolvedPh = 7.0f;

    PhotoPourView();
    ~PhotoPourView() override;
    const char* GetClassName() const override { return "PhotoPourView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override { return false; }

    void BuildView(const TLuaTable* level) override { Build(level); }
    void StepView() override { Advance(); }
    bool IsViewFinished() override { return IsFinished(); }
    // Won from the pour that brings the tank to pH 7, while its display
    // still glides there: the view takes no press after it.
    Outcome GetViewOutcome() const override;
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }
    void OnViewUncovered(const TVec2& point) override;

    void Build(const TLuaTable* level);
    void Advance();
    // In play it re-arms the finishing countdown and answers false.
    bool IsFinished();

    // Bottle cell c of the grid: three to a row.
    static TVec2 CellPosition(int cell);
    static TVec2 LabelHome(int index);
    // Sticks label i on the first bottle under the point, sending a label
    // already there home; false when no bottle is there.
    bool StickLabel(int index, const TVec2& point);
    // The label under the point on a bottle, taken off and dragged; null
    // when none (or a bottle is held).
    std::shared_ptr<PhotoPourLabel> PeelLabel(const TVec2& point);
    void SetLayers();
    void UseHint();
    bool CheckWon();

    int GetState() const { return mState; }
    int GetBottleCount() const { return static_cast<int>(mBottles.size()); }
    const std::shared_ptr<PhotoPourBottle>& GetBottle(int index) const { return mBottles[index]; }
    const std::shared_ptr<PhotoPourLabel>& GetLabel(int index) const { return mLabels[index]; }
    const std::shared_ptr<PhotoPourCanister>& GetCanister() const { return mCanister; }
    const std::shared_ptr<TSprite>& GetRoot() const { return mRoot; }
    const std::shared_ptr<PhotoPourFeedback>& GetFeedback() const { return mFeedback; }
    const std::shared_ptr<ExtendedText>& GetBanner() const { return mEnding.GetBanner(); }
    int GetHintsUsed() const { return mHintsUsed; }
    int GetFinishCountdown() const { return mEnding.GetCountdown(); }

private:
    void BuildCanister(const TLuaTable* level);
    void BuildBottles(const TLuaTable* level);
    // The tank poured to pH 7, its display there or on its way.
    bool IsBalanced() const;
    void UpdateFrame();
    void UpdateFinishing();
    void Finish();
    bool HandleMouseDown(const TVec2& point);
    int HeldBottle() const;
    int DraggedLabel() const;
    // The first label of the bottle's amount that is not already right on
    // some bottle; -1 when there is none.
    int FreeLabelFor(const PhotoPourBottle& bottle) const;
    // The label off the bottle that carries it, back into the root.
    void Unstick(const std::shared_ptr<PhotoPourLabel>& label);

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<PhotoPourFeedback> mFeedback;
    std::shared_ptr<PhotoPourCanister> mCanister;
    std::vector<std::shared_ptr<PhotoPourBottle>> mBottles;
    std::vector<std::shared_ptr<PhotoPourLabel>> mLabels;
    int mHintsUsed = 0;
    int mPourToggle = 0;
    int mState = 0;
    PuzzleSupport::WinEnding mEnding;
};
