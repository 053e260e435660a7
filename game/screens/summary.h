// The game summary: a still screen of the player's results, a score table
// with one row per chapter reached and the total on the right, and the bells
// found, hints used and puzzles skipped on the left. A screen script builds
// the controller Summary with its child "view", a SummaryView, which makes
// its texts once.
#pragma once

#include <memory>
#include <vector>

#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class TSprite;
class TTextSprite;

class SummaryView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    // The score table has room for this many chapter rows.
    static constexpr int kMaxChapterRows = 11;
    static constexpr int kStatistics = 3;

    SummaryView();
    ~SummaryView() override;

    const char* GetClassName() const override { return "SummaryView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint&) override { return false; }
    bool OnMouseUp(const TWindowPoint&) override { return false; }
    bool OnMouseMove(const TWindowPoint&) override { return false; }

    // The score table, then the statistics, from the current player's profile.
    void Build();

    int GetChapterRows() const { return static_cast<int>(mChapterLabels.size()); }
    TTextSprite* GetChapterLabel(int index) const { return mChapterLabels[index].get(); }
    TTextSprite* GetChapterScore(int index) const { return mChapterScores[index].get(); }
    TTextSprite* GetTotalLabel() const { return mTotalLabel.get(); }
    TTextSprite* GetTotalValue() const { return mTotalValue.get(); }
    TTextSprite* GetStatisticLabel(int index) const { return mStatLabels[index].get(); }
    TTextSprite* GetStatisticValue(int index) const { return mStatValues[index].get(); }

private:
    void BuildScores();
    void BuildStatistics();

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<TTextSprite> mScoreTitle;
    std::vector<std::shared_ptr<TTextSprite>> mChapterLabels;
    std::vector<std::shared_ptr<TTextSprite>> mChapterScores;
    std::shared_ptr<TTextSprite> mTotalLabel;
    std::shared_ptr<TTextSprite> mTotalValue;
    std::shared_ptr<TTextSprite> mStatTitle;
    std::shared_ptr<TTextSprite> mStatLabels[kStatistics];
    std::shared_ptr<TTextSprite> mStatValues[kStatistics];
};

class Summary : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    Summary();
    ~Summary() override;

    const char* GetClassName() const override { return "Summary"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    // What the quit button does is the screen script's; nothing here.
    void OnQuit() {}

    SummaryView* GetView() const { return mView; }

private:
    SummaryView* mView = nullptr;
    ScreenGlobals mGlobals;
};
