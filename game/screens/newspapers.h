// The newspaper screen: a page that spins in from the centre while it grows
// to full size, settles upright, then pans and zooms to up to two points of
// interest, each held for a second. A click once the page is full size moves
// the level flow on. The controller Newspapers finds its child "view", a
// NewspapersView, and reads the page from its level's table.
#pragma once

#include <memory>
#include <vector>

#include "base/tstring.h"
#include "ui/twindow.h"

class TLuaTable;
class TSprite;
class TTextSprite;

class NewspapersView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kMaxTexts = 4;
    static constexpr int kMaxFoci = 2;
    static constexpr int kFocusWaitMs = 1000;

    enum Phase
    {
        kSpinning = 0,
        kFocusing = 1
    };

    struct Focus
    {
        float zoom = 0;
        float x = 0;
        float y = 0;
        int wait = kFocusWaitMs;
    };

    NewspapersView();
    ~NewspapersView() override;

    const char* GetClassName() const override { return "NewspapersView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint&) override { return false; }
    bool OnMouseMove(const TWindowPoint&) override { return false; }
    // From full size on, a click ends the screen.
    bool OnMouseUp(const TWindowPoint& p) override;

    // The page, its texts and foci from the level table (null: a bare page).
    void Build(const TLuaTable* level);
    // One frame of the page's motion, by the game frame time.
    void Step();

    bool IsDone() const { return mDone; }
    int GetPhase() const { return mPhase; }
    float GetScale() const { return mScale; }
    float GetAngle() const { return mAngle; }
    float GetX() const { return mX; }
    float GetY() const { return mY; }
    int GetFocusIndex() const { return mFocusIndex; }
    const std::vector<Focus>& GetFoci() const { return mFoci; }
    const std::vector<std::shared_ptr<TTextSprite>>& GetTexts() const { return mTexts; }
    const std::shared_ptr<TSprite>& GetPage() const { return mPage; }

private:
    void StepFocus(float t);

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<TSprite> mPage;
    std::vector<std::shared_ptr<TTextSprite>> mTexts;
    float mScale = 0.1f;
    float mAngle = 0;
    float mX = 400;
    float mY = 300;
    int mPhase = kSpinning;
    std::vector<Focus> mFoci;
    int mFocusIndex = 0;
    bool mDone = false;
};

class Newspapers : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    Newspapers();

    const char* GetClassName() const override { return "Newspapers"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    NewspapersView* GetView() const { return mView; }

private:
    NewspapersView* mView = nullptr;
    bool mLaunched = false;
};
