// HeadlineView: the playing field of the headline levels ("hlg_"). A
// newspaper headline is shown as a frame of 4 x 14 letter blocks in which
// some letters are missing; the missing letters lie as loose blocks in a type
// case of 30 places below, and the player sets each one into the right gap.
// A block dropped on a gap that holds another sends that one on, so a drop
// can set off a chain; whatever finds no empty gap glides home to its place
// in the case. A skipped puzzle finishes by itself, one block per frame.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"
#include "game/minigames/minigameview.h"

class ActionSprite;
class ExtendedText;
class Feedback;
class TSprite;

class HeadlineView : public MiniGameView
{
public:
    static const TClassId ClassId;

    static constexpr int kColumns = 14;
    static constexpr int kLines = 4;
    static constexpr int kSlots = kColumns * kLines;
    static constexpr int kPlaces = 30;
    // Blocks glide at this many pixels per second.
    static constexpr float kGlideSpeed = 800.0f;

    struct HeadlineSlot
    {
        TVec2 centre;
        // The block set into a gap (-1 while empty); a fixed slot's own tile.
        int block = -1;
        int fixed = 1;
    };
    struct FixedTile
    {
        std::shared_ptr<ActionSprite> sprite;
        TString letter = " ";
    };
    struct TrayPlace
    {
        TVec2 centre;
        int block = -1;
        // 1 until a block was dealt here; only dealt places take clicks.
        int used = 1;
    };
    struct LetterBlock
    {
        std::shared_ptr<ActionSprite> sprite;
        int home = -1;
        TString letter;
        bool correct = false;
    };

    static TWindow* Create();
    HeadlineView();
    ~HeadlineView() override;

    const char* GetClassName() const override { return "HeadlineView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || MiniGameView::IsKindOf(id); }

    void BuildView(const TLuaTable* level) override { Load(level); }
    void StepView() override { Step(); }
    bool IsViewFinished() override { return IsDone(); }
    // Won once every gap holds its letter, the last block still gliding
    // there: a block set right cannot be taken out again.
    Outcome GetViewOutcome() const override
    {
        return mState == 1 || mComposed == mHeadline ? Outcome::kWon : Outcome::kOpen;
    }
    std::shared_ptr<GameHud> GetViewHud() const override { return mHud; }
    void OnViewUncovered(const TVec2& point) override;

    void Load(const TLuaTable* level);
    void Step();
    bool IsDone() const { return mState == 1 && mWinTimer <= 0; }
    bool IsSkipped() const { return IsViewSkipped(); }
    void UseHint();

    // Words at single spaces over lines of `width`, each line padded to the
    // width on both sides; a word that does not fit starts the next line, and
    // words past the last line are dropped.
    static TString WrapText(const TString& text, int width, int lines);
    // The picture of a block showing the character.
    static TString BlockAssetName(char ch);

    void PickUp(const TVec2& point);
    void Drop(const TVec2& point, int block);
    // One block toward the headline, for the hint and the skip; false when
    // no block can be moved to where it belongs.
    bool PlaceNextBlock();
    bool IsSolved() const;

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;
    bool OnMouseLeave() override;

    int GetState() const { return mState; }
    int GetBlockCount() const { return mBlockCount; }
    int GetHeld() const { return mHeld; }
    int GetHintCount() const { return mHintCount; }
    int GetWinTimer() const { return mWinTimer; }
    const TString& GetHeadline() const { return mHeadline; }
    const TString& GetClue() const { return mClue; }
    const TString& GetComposed() const { return mComposed; }
    const HeadlineSlot& GetSlot(int index) const { return mSlots[index]; }
    const FixedTile& GetTile(int index) const { return mTiles[index]; }
    const TrayPlace& GetPlace(int index) const { return mPlaces[index]; }
    const LetterBlock& GetBlock(int index) const { return mBlocks[index]; }
    std::shared_ptr<TSprite> GetRoot() const { return mRoot; }
    std::shared_ptr<ExtendedText> GetBanner() const { return mBanner; }
    std::shared_ptr<Feedback> GetOverlay() const { return mOverlay; }

private:
    void SetUpHeadline(const TLuaTable* level);
    void Compose();
    void Hold(int block);
    void Release();
    bool AnyGliding() const;
    void PlayStep();
    void SkipStep();
    void Win();
    void WinStep();

    std::shared_ptr<TSprite> mRoot;
    HeadlineSlot mSlots[kSlots];
    FixedTile mTiles[kSlots];
    TrayPlace mPlaces[kPlaces];
    LetterBlock mBlocks[kSlots];
    int mBlockCount = 0;
    int mHeld = -1;
    TString mHeadline;
    TString mClue;
    TString mComposed;
    int mState = 0;
    int mWinTimer = 0;
    int mHintCount = 0;
    std::shared_ptr<ExtendedText> mBanner;
    std::shared_ptr<TSprite> mBackground;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<Feedback> mOverlay;
};
