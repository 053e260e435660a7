// The spot-the-difference game, a prototype opened from the level select
// outside the level flow. Two versions of a picture stand side by side; the
// player clicks the differences against a 60-second clock, and every miss
// costs 10 seconds. Running out of time does not end the game: it ends when
// the last difference is found, with "scripts/talkgameover.lua" over it.
//
// SpotGame is the plain controller window (no skip, no results, no HUD of the
// game), SpotView its child "view" with the pictures, SpotObject one
// difference region, SpotHud the clock and the count of differences left.
#pragma once

#include <memory>
#include <vector>

#include "base/tclock.h"
#include "game/screens/screenglobals.h"
#include "render/tsprite.h"
#include "ui/twindow.h"

class TLuaTable;
class TTextSprite;

class SpotObject : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<SpotObject> Create(int layer, const std::shared_ptr<TTexture>& texture);
    explicit SpotObject(int layer);

    const char* GetClassName() const override { return "SpotObject"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    void SetPosition(int x, int y);
    // Found, with the marker drawn over the region.
    void MarkFound();
    bool IsFound() const { return mFound != 0; }
    std::shared_ptr<TSprite> GetMarker() const { return mMarker; }

private:
    std::shared_ptr<TSprite> mMarker;
    unsigned char mFound = 0;
};

class SpotHud : public TSprite
{
public:
    static const TClassId ClassId;

    static std::shared_ptr<SpotHud> Create(int layer);
    explicit SpotHud(int layer);

    const char* GetClassName() const override { return "SpotHud"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TSprite::IsKindOf(id); }

    // The count in decimal, one digit below 10 and two from 10 on.
    void SetCount(int count);
    // Whole seconds modulo 100 in two digits, a colon, the tenths.
    void SetTime(int ms);
    std::shared_ptr<TTextSprite> GetTimeText() const { return mTime; }
    std::shared_ptr<TTextSprite> GetCountText() const { return mCount; }

private:
    void Build();

    std::shared_ptr<TTextSprite> mTime;
    std::shared_ptr<TTextSprite> mCount;
};

class SpotView : public TWindow
{
public:
    static const TClassId ClassId;
    static constexpr int kTimeLimit = 60000;
    static constexpr int kMissPenalty = 10000;

    static TWindow* Create();
    SpotView();
    ~SpotView() override;

    const char* GetClassName() const override { return "SpotView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    void Build(const TLuaTable* level);
    // The clock on the HUD; once the time is used up the clock stops at 0.
    void UpdateTime();
    bool IsOver() const { return mRemaining <= 0; }

    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;

    int GetDifferenceCount() const { return mCount; }
    int GetRemaining() const { return mRemaining; }
    int GetPenalty() const { return mPenalty; }
    TClock& GetClock() { return mClock; }
    std::shared_ptr<SpotHud> GetHud() const { return mHud; }
    std::shared_ptr<TSprite> GetLeftPicture() const { return mLeft; }
    std::shared_ptr<TSprite> GetRightPicture() const { return mRight; }
    std::shared_ptr<TSprite> GetCursor() const { return mCursor; }
    std::shared_ptr<SpotObject> GetFirstRegion(int i) const { return mFirst[i]; }
    std::shared_ptr<SpotObject> GetSecondRegion(int i) const { return mSecond[i]; }

private:
    bool Hits(const std::shared_ptr<TSprite>& sprite, int x, int y) const;

    TClock mClock;
    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<TSprite> mLeft;
    std::shared_ptr<TSprite> mRight;
    std::shared_ptr<TSprite> mCursor;
    std::shared_ptr<SpotHud> mHud;
    int mCount = 0;
    int mRemaining = 0;
    std::vector<std::shared_ptr<SpotObject>> mFirst;
    std::vector<std::shared_ptr<SpotObject>> mSecond;
    int mPenalty = 0;
};

class SpotGame : public TWindow
{
public:
    static const TClassId ClassId;

    static TWindow* Create();
    SpotGame();
    ~SpotGame() override;

    const char* GetClassName() const override { return "SpotGame"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }

    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    // The quit button: back to the level select.
    void OnQuitClick();
    SpotView* GetView() const { return mView; }

private:
    SpotView* mView = nullptr;
    ScreenGlobals mGlobals;
};
