// The result screen of a hidden-object scene: the scene's score lines and a
// gold, silver or bronze medal. HiddenGameOver is the screen's controller,
// with the commands continue (the case recap over the screen) and reset (the
// scene again) as script globals; its child "view", a HiddenGameOverView,
// fills the screen's named text windows from the game state, which the
// scene's scripts set before the screen opens, and shows the medal.
#pragma once

#include "base/tstring.h"
#include "ui/twindow.h"

class HiddenGameOverView;

class HiddenGameOver : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    HiddenGameOver();
    ~HiddenGameOver() override;

    const char* GetClassName() const override { return "HiddenGameOver"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    void OnBtnContinueClick();
    void OnBtnResetClick();
    HiddenGameOverView* GetView() const { return mView; }

private:
    HiddenGameOverView* mView = nullptr;
};

class HiddenGameOverView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // The least totals of the gold and the silver medal.
    static constexpr int kGold = 40000;
    static constexpr int kSilver = 25000;

    const char* GetClassName() const override { return "HiddenGameOverView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    // Its text and medal children draw themselves.
    void Draw() override {}
    bool OnMouseDown(const TWindowPoint&) override { return false; }

    void Fill();
    void ShowMedal(int total);
    // "MM : SS" of the two game-state texts.
    static TString FormatTime(const TString& minutes, const TString& seconds);
};
