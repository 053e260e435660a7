// The chapter's score tally: a newspaper spins in, then the chapter's page
// shows its headlines while the chapter score counts up line by line; the
// HUD's two tabs switch to a page with the chapters completed and the game
// total. "scripts/scoretally.lua" builds the controller ScoreTally with its
// child "view", a ScoreTallyView, and the "continue" button that moves on.
// The view stores the chapter's results; the controller submits the game
// total and the achievements once per chapter completion.
#pragma once

#include <cstdint>
#include <memory>

#include "base/tstring.h"
#include "game/screens/screenglobals.h"
#include "ui/twindow.h"

class Feedback;
class GameHud;
class TAnimatedSprite;
class TLuaTable;
class TSound;
class TSprite;
class TTextSprite;

class ScoreTallyView : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kMaxLines = 2;
    static constexpr int kDefaultScoreMax = 200000;
    static constexpr int kDefaultScoreMin = 40000;
    // The four lines: time taken, highest combo, batteries left, mini-games
    // skipped; then the chapter total.
    enum
    {
        kLineTime = 0,
        kLineCombo = 1,
        kLineBatteries = 2,
        kLineSkipped = 3,
        kLineCount = 4
    };
    // HUD codes of the two pages.
    enum
    {
        kPageChapter = 5,
        kPageGame = 6
    };

    // Held as doubles: every total the tally shows is exact in one, and a
    // counter that lands on its target shows exactly that number.
    struct Counter
    {
        double shown = 0;
        double target = 0;
        double rate = 0; // per ms
    };
    // A chapter's combo, batteries or skipped mini-games as a save restores
    // them are held to [0, kMaxCount], far above what a chapter can give.
    static constexpr int kMaxCount = 99999;
    // The widest number the totals show; a score beyond it is held there.
    static constexpr int kWidestScore = 999999999;

    ScoreTallyView();
    ~ScoreTallyView() override;

    const char* GetClassName() const override { return "ScoreTallyView"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Draw() override;
    bool OnMouseDown(const TWindowPoint& p) override;
    bool OnMouseUp(const TWindowPoint& p) override;
    bool OnMouseMove(const TWindowPoint& p) override;

    // The time bonus falls by 100 per whole second from scoreMax to scoreMin
    // (a scoreMin above scoreMax counts as scoreMax);
    // combo, batteries and skipped mini-games count 1000 each. The sums
    // saturate, and the score is held to +-kWidestScore.
    static int TimeBonus(int milliseconds, int scoreMax, int scoreMin);
    static int ComputeChapterScore(int milliseconds, int combo, int batteries, int skipped, int scoreMax,
                                   int scoreMin);

    // Builds the pages from the level table, stores the chapter's results and
    // starts the intro; called once by the controller.
    void Setup(const TLuaTable* level);
    // One frame: the HUD, the overlay, the count-up and the end of the intro.
    void Step();
    // 5 the chapter page, 6 the game page; other codes change nothing.
    void ShowPage(int code);

    // Whether the chapter had not been tallied before this showing.
    bool IsFirstShowing() const { return mFirstShowing; }
    int GetChapter() const { return mChapter; }
    // Whether a chapter is current (none before the first chapter begins).
    bool HasChapter() const { return mChapter >= 0; }
    int GetChapterScore() const { return mChapterScore; }
    int GetTimeBonus() const { return mTimeBonus; }
    int GetGameTotal() const { return mGameTotal; }
    const Counter& GetLine(int index) const { return mLines[index]; }
    const Counter& GetTotal() const { return mTotal; }
    bool IsIntroShown() const;
    bool IsLoopSoundHeld() const { return mLoopSound != nullptr; }

    GameHud* GetHud() const { return mHud.get(); }
    Feedback* GetOverlay() const { return mOverlay.get(); }
    TSprite* GetPapers() const { return mPapers.get(); }
    TAnimatedSprite* GetNewspaper() const { return mNewspaper.get(); }
    TTextSprite* GetLineText(int index) const { return mLineTexts[index].get(); }
    TTextSprite* GetBonusText(int index) const { return mBonusTexts[index].get(); }
    TTextSprite* GetChapterTotalLabel() const { return mChapterTotalLabel.get(); }
    TTextSprite* GetChapterTotalText() const { return mChapterTotalText.get(); }
    TTextSprite* GetChaptersDoneLabel() const { return mChaptersDoneLabel.get(); }
    TTextSprite* GetChaptersDoneText() const { return mChaptersDoneText.get(); }
    TTextSprite* GetGameTotalLabel() const { return mGameTotalLabel.get(); }
    TTextSprite* GetGameTotalText() const { return mGameTotalText.get(); }
    TTextSprite* GetHeadline(int index) const { return mHeadlines[index].get(); }
    TTextSprite* GetWriter(int index) const { return mWriters[index].get(); }

private:
    void LoadPapers(const TLuaTable* level);
    void BuildHud();
    void BuildChapterPage();
    void BuildGamePage();
    void BuildBonusTexts();
    void StartIntro();
    void StartOverlay(const TLuaTable* level);
    void StoreResults();
    // The chapters done, on the game page and the HUD's top bar.
    void ShowChaptersDone();
    // The chapter the tally counts, stores and submits, and whether this is
    // its first showing (which starts the loop sound, and whose Setup keeps
    // the batteries left at the chapter's end).
    void BeginChapter(int chapter);
    void StepCountUp();
    void EndIntro();
    void RefreshTexts();
    void SetContinueShown(bool shown);
    // Moves the shown value toward the target by real frame time; false when
    // it was already there.
    static bool StepToward(Counter& counter, uint32_t realMs);

    int mChapter = 0;
    // The chapter of the level table, which decides the medals and the game
    // total the tally gives the high scores.
    int mLevelChapter = 0;
    bool mFirstShowing = false;
    int mScoreMax = kDefaultScoreMax;
    int mScoreMin = kDefaultScoreMin;
    int mChapterScore = 0;
    int mTimeBonus = 0;
    int mGameTotal = 0;

    std::shared_ptr<TSprite> mRoot;
    std::shared_ptr<GameHud> mHud;
    std::shared_ptr<Feedback> mOverlay;
    std::shared_ptr<TAnimatedSprite> mNewspaper;
    std::shared_ptr<TSprite> mPapers;
    std::shared_ptr<TTextSprite> mHeadlines[kMaxLines];
    std::shared_ptr<TTextSprite> mWriters[kMaxLines];
    std::shared_ptr<TTextSprite> mLineTexts[kLineCount];
    std::shared_ptr<TTextSprite> mChapterTotalLabel;
    std::shared_ptr<TTextSprite> mChapterTotalText;
    std::shared_ptr<TTextSprite> mBonusTexts[kLineCount];
    std::shared_ptr<TTextSprite> mChaptersDoneLabel;
    std::shared_ptr<TTextSprite> mChaptersDoneText;
    std::shared_ptr<TTextSprite> mGameTotalLabel;
    std::shared_ptr<TTextSprite> mGameTotalText;

    Counter mLines[kLineCount];
    Counter mTotal;
    bool mLineStarted[kLineCount] = {};
    std::shared_ptr<TSound> mLoopSound;
};

class ScoreTally : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    static constexpr int kAchievementCount = 15;
    // Flags past the chapters': half the bells, all the bells, the game
    // complete without a skipped puzzle, the game finished.
    enum
    {
        kFlagHalfBells = 11,
        kFlagAllBells = 12,
        kFlagComplete = 13,
        kFlagFinished = 14
    };
    static constexpr int kLastChapter = 11;

    ScoreTally();
    ~ScoreTally() override;

    const char* GetClassName() const override { return "ScoreTally"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    void Init(TWindowStyle& style) override;
    void PostInit(TWindowStyle& style) override;
    bool Update() override;

    // The fifteen flags of the chapter, by the player's bells and skips.
    static void MakeAchievementFlags(int chapter, uint8_t (&flags)[kAchievementCount]);
    // Gives the high scores what the player's tallies still owe them: this
    // one's, recorded with the chapter done at its first showing, and any
    // that an earlier run could not write.
    void SubmitAchievements();
    void OnContinue();

    ScoreTallyView* GetView() const { return mView; }
    int GetChapter() const { return mChapter; }
    // Whether a chapter is current (none before the first chapter begins).
    bool HasChapter() const { return mChapter >= 0; }

private:
    ScoreTallyView* mView = nullptr;
    int mChapter = 0;
    ScreenGlobals mGlobals;
};
