// Hiscore, the window type "HiscoreWindow": the high-score table screen. It
// fills ten rows of its layout from the settings service's high-score client,
// switches between the local table of the current game mode and the server's
// tables, runs the server requests and shows their progress, errors and the
// player's rank. Its layout script provides the named children and the Lua
// function "UpdateButtons".
#pragma once

#include "base/trect.h"
#include "base/tstring.h"
#include "ui/treplacedglobals.h"
#include "ui/twindow.h"

class TQmHiscores;

class Hiscore : public TWindow
{
public:
    static const TClassId ClassId;
    static TWindow* Create();

    enum PageState
    {
        kLocalTable = 0,
        kAskingTables = 1,
        kAskingScores = 2,
        kServerTable = 4,
        kServerError = 5
    };
    enum SubmissionResult
    {
        kNoSubmission = 0,
        kQualified = 1,
        kNotQualified = 2
    };
    static constexpr int kRows = 10;

    Hiscore();
    const char* GetClassName() const override { return "Hiscore"; }
    bool IsKindOf(TClassId id) const override { return id == ClassId || TWindow::IsKindOf(id); }
    ~Hiscore() override;

    void PostInit(TWindowStyle& style) override;
    bool OnMessage(TMessage* message) override;
    bool Update() override;
    // The whole screen, (0, 0, 800, 600); false for a null rectangle.
    virtual bool GetScreenRect(TRect* rect);

    int GetPageState() const { return mPageState; }
    int GetSubmissionResult() const { return mSubmissionResult; }
    int GetScroll() const { return mScroll; }
    int GetTableIndex() const { return mTableIndex; }
    const TString& GetErrorText() const { return mErrorText; }

    void UpdateText();
    // Runs the layout's "UpdateButtons();", then hides the table arrows
    // away from the local table.
    void RefreshButtons();
    // A submission ended: the server's tables are fetched again to show the
    // outcome.
    void SubmissionDone(bool success);
    bool EligibleScoreAvailable();
    bool ScoreAvailable();
    // Whether a score server is set: an address, or the local server library.
    bool HasServer() const;

private:
    void RegisterScriptGlobals();
    void FillRows();
    void ShowRow(int n, int index, bool local);
    void RequestScores();
    // Steps through the server's tables, wrapping at both ends.
    void StepTable(int step);
    void StepGameMode(int step);

    int mPageState = kLocalTable;
    int mSubmissionResult = kNoSubmission;
    TQmHiscores* mClient = nullptr;
    TString mErrorText;
    int mTableIndex = 0;
    int mScroll = 0;
    TWindow* mNameCells[kRows] = {};
    TWindow* mScoreCells[kRows] = {};
    TWindow* mRankCells[kRows] = {};
    TWindow* mMarkers[kRows] = {};
    // The name cells' font sizes from their styles, restored before a name
    // is fitted, so a short name after a long one is not left small.
    int mNameSizes[kRows] = {};
    TWindow* mGameModeCaption = nullptr;
    TReplacedGlobals mReplaced;
};
