/*
 * Builds the results screen as a sprite tree of texts and redraws it. Summary finds its child
 * "view" in PostInit and has it build; SummaryView then reads the current player's profile and
 * hangs its score and statistic texts under one root sprite. The texts are a snapshot, so later
 * profile changes don't show. Summary's Update asks for a redraw, and the view's Draw paints the
 * tree.
 */
#include "game/screens/summary.h"

#include <algorithm>

#include "game/framework/contentvalues.h"
#include "game/framework/curprofile.h"
#include "game/framework/widgetsupport.h"
#include "render/tsprite.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"

namespace
{

// 1000 / 16 is 62.5, so the screen asks for about 60 ticks a second.
const uint32_t kFrameMs = 16;
const char* const kFont = "fonts/typewriter.mvec";
const TVec4 kBlack(0, 0, 0, 1);
// Alignment bits: 1 centre across, 2 right, 4 centre down.
const int kLeft = 4;
// 5 is 1 + 4 and 6 is 2 + 4; kLeft sets neither across bit.
const int kCentred = 5;
const int kRight = 6;
const int kRowHeight = 20;
const int kFirstRowY = 130;
// The order must match the values array in BuildStatistics, which pairs a label with its value by
// index.
const char* const kStatisticLabels[SummaryView::kStatistics] = {"summary_bells_found", "summary_hints_used",
                                                                "summary_puzzles_skipped"};

// Makes a black text but doesn't attach it: the caller keeps the pointer and adds it to mRoot, or
// it is never drawn.
std::shared_ptr<TTextSprite> MakeText(unsigned width, unsigned height, int align, int size, float x, float y,
                                      const TString& text)
{
    std::shared_ptr<TTextSprite> sprite = TTextSprite::Create(width, height, align, kFont, size, kBlack, 0);
    sprite->SetPosition(x, y);
    sprite->SetText(text);
    return sprite;
}

} // namespace

// ---------------------------------------------------------------------------
// SummaryView

const TClassId SummaryView::ClassId = reinterpret_cast<TClassId>(&SummaryView::Create);

TWindow* SummaryView::Create()
{
    return new SummaryView;
}

SummaryView::SummaryView() : mRoot(TSprite::Create(0)) {}

SummaryView::~SummaryView() = default;

// Call once per view: the chapter rows are appended and nothing clears the old ones or the root's
// children.
void SummaryView::Build()
{
    BuildScores();
    BuildStatistics();
}

void SummaryView::BuildScores()
{
    mScoreTitle = MakeText(265, 25, kCentred, 25, 552.5f, 87.5f, GameText("summary_score_title"));
    mRoot->AddChild(mScoreTitle);

    CurProfile* profile = CurProfile::Get();
    // The stored chapter comes from a file the player can edit; the table
    // has only so many rows.
    const int chapter = std::min(profile ? profile->GetCurrentChapter() : -1, kMaxChapterRows);
    int total = 0;
    // Chapters count from 1. Without a profile chapter is -1, so the body never runs and profile
    // needs no null test here.
    for (int n = 1; n <= chapter; ++n)
    {
        // A negative stored total counts as 0: -5 and 300 give a score of 300, so damage in one
        // part can't eat into the other.
        const ChapterRecord record = profile->GetChapterRecord(n);
        // A damaged store's totals are held at the end of int, not wrapped.
        const int score = SaturatingAdd(std::max(record.hogTotal, 0), std::max(record.minigameTotal, 0));
        total = SaturatingAdd(total, score);
        const float y = static_cast<float>(kFirstRowY + kRowHeight * (n - 1));
        mChapterLabels.push_back(
            MakeText(132, 20, kLeft, 20, 420, y, GameText("summary_chapter") + TString::Format(" %d", n)));
        mChapterScores.push_back(MakeText(132, 20, kRight, 20, 685, y, TString::Format("%d", score)));
        mRoot->AddChild(mChapterLabels.back());
        mRoot->AddChild(mChapterScores.back());
    }
    // Two empty rows below the last chapter's.
    const float totalY = static_cast<float>(kFirstRowY + kRowHeight * (chapter + 2));
    // With 3 chapters the rows stand at 130, 150 and 170 and the total at 130 + 20 * 5 = 230.
    // Without a profile it shows 0 at 150.
    mTotalLabel = MakeText(132, 24, kLeft, 24, 420, totalY, GameText("summary_total"));
    mTotalValue = MakeText(132, 24, kRight, 24, 685, totalY, TString::Format("%d", total));
    mRoot->AddChild(mTotalLabel);
    mRoot->AddChild(mTotalValue);
}

void SummaryView::BuildStatistics()
{
    mStatTitle = MakeText(255, 25, kCentred, 25, 222.5f, 112.5f, GameText("summary_statistics_title"));
    mRoot->AddChild(mStatTitle);

    CurProfile* profile = CurProfile::Get();
    // Without a profile the statistics still appear, as "0 / 0", 0 and 0.
    const ChapterRecord sums = profile ? profile->SumChapterRecords() : ChapterRecord{0, 0, 0, 0, 0, 0};
    // A count below 0 is damage: no puzzle was skipped.
    const int skipped = std::max(profile ? profile->GetPuzzlesSkipped() : 0, 0);
    const TString values[kStatistics] = {TString::Format("%d / %d", sums.bellFound, sums.bellTotal),
                                         TString::Format("%d", sums.hintUsed), TString::Format("%d", skipped)};
    for (int i = 0; i < kStatistics; ++i)
    {
        const float y = 150.0f + 20.0f * static_cast<float>(i);
        mStatLabels[i] = MakeText(135, 20, kLeft, 20, 102.5f, y, GameText(kStatisticLabels[i]));
        mStatValues[i] = MakeText(90, 20, kRight, 20, 327.5f, y, values[i]);
        mRoot->AddChild(mStatLabels[i]);
        mRoot->AddChild(mStatValues[i]);
    }
}

void SummaryView::Draw()
{
    DrawSpriteTree(*mRoot);
}

// ---------------------------------------------------------------------------
// Summary

const TClassId Summary::ClassId = reinterpret_cast<TClassId>(&Summary::Create);

TWindow* Summary::Create()
{
    return new Summary;
}

Summary::Summary()
{
    mGlobals.Bind("SummaryOnBtnQuitClick", this, &Summary::OnQuit);
}

Summary::~Summary() = default;

void Summary::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    // The ticks started here drive Update.
    StartAnimation(kFrameMs, true, true, false);
}

void Summary::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    TWindow* view = FindChild("view", -1);
    // static_cast checks nothing at run time, so the class is tested first. A missing child or one
    // of another class leaves mView null, and nothing is built.
    mView = view && view->IsKindOf(SummaryView::ClassId) ? static_cast<SummaryView*>(view) : nullptr;
    if (mView)
        mView->Build();
}

bool Summary::Update()
{
    // The texts stand still, yet the windows are marked for redrawing on each tick.
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    return true;
}
