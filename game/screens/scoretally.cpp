#include "game/screens/scoretally.h"

#include <algorithm>

#include "base/log.h"
#include "data/stringtable.h"
#include "files/platformutil.h"
#include "game/framework/contentvalues.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/feedback.h"
#include "game/framework/gameprefs.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudbutton.h"
#include "game/framework/levelmanager.h"
#include "game/framework/owedtally.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/hubsupport.h"
#include "game/screens/recap.h"
#include "render/tanimatedsprite.h"
#include "render/tanimatedtexture.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "sound/tsound.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
const char* const kNewspaperAnimation = "cutscenes/animations/newspaper/spinningnewspaper";
const char* const kSpinSound = "audio/sound/spinheadline";
const char* const kLoopSound = "audio/sound/score_tally_loop.ogg";
const char* const kResultSound = "audio/sound/score_tally_result.ogg";
const char* const kLineSounds[ScoreTallyView::kLineCount] = {
    "audio/sound/clickobject_correct1.ogg", "audio/sound/clickobject_correct2.ogg",
    "audio/sound/clickobject_correct3.ogg", "audio/sound/cancel.ogg"};
const char* const kLineLabels[ScoreTallyView::kLineCount] = {
    "scoretally_time_taken", "scoretally_highest_combo", "scoretally_batteries_remaining",
    "scoretally_minigames_skipped"};
const char* const kTextFont = "fonts/gilsans.mvec";
const char* const kHeadlineFont = "fonts/georgiabold.mvec";
// The chapters of the whole game, as the chapters-completed value counts them.
const int kChaptersShown = 12;
// Alignment bits: 1 centre across, 4 centre down.
const int kCentreDown = 4;
const int kCentred = 5;
const TVec4 kInk(0, 0, 0, 0.7f);
const TVec4 kGreen(0, 0.75f, 0, 1);
const TVec4 kRed(1, 0, 0, 1);
// A bonus text fades out in about 1333 ms of game time.
const float kFadePerMs = 0.00075f;
const float kPageX = 400;
// The four lines' rows, in a size that leaves the bonus texts room beside
// them: the longest line ("Time taken: 00:00:00") ends near x 376.
const int kLineSize = 15;
// The bonus texts' column, in the lines' size: between the lines and the
// chapter score's heading (which starts near x 449), so that a bonus of six
// digits covers neither, nor the page's tabs above.
const float kBonusX = 414;
const unsigned kBonusWidth = 64;
const int kChapterTotalHeadingSize = 24;
const float kPageY = 250;

TClock* LayerClock(TWindow* window)
{
    TModalWindow* layer = window->GetModalParent();
    return layer ? &layer->GetClock() : nullptr;
}

std::shared_ptr<TTextSprite> MakeText(unsigned width, unsigned height, int align, const char* font, int size,
                                      const TVec4& color, int layer, float x, float y)
{
    std::shared_ptr<TTextSprite> text = TTextSprite::Create(width, height, align, font, size, color, layer);
    text->SetPosition(x, y);
    return text;
}

void SetShown(TWindow* window, bool shown)
{
    if (!window)
        return;
    const uint32_t flags = window->GetFlags();
    window->SetFlags(shown ? flags | kWindowShown : flags & ~static_cast<uint32_t>(kWindowShown));
}

} // namespace

// ---------------------------------------------------------------------------
// ScoreTallyView

const TClassId ScoreTallyView::ClassId = reinterpret_cast<TClassId>(&ScoreTallyView::Create);

TWindow* ScoreTallyView::Create()
{
    return new ScoreTallyView;
}

ScoreTallyView::ScoreTallyView()
{
    CurProfile* profile = CurProfile::Get();
    BeginChapter(profile ? profile->GetCurrentChapter() : -1);
    mRoot = TSprite::Create(0);
}

void ScoreTallyView::BeginChapter(int chapter)
{
    CurProfile* profile = CurProfile::Get();
    mChapter = chapter;
    // Without a current chapter (a tally opened from the level select before
    // any chapter began) there is no chapter to count, store or submit: the
    // tally shows its figures as they stand, like a showing again.
    mFirstShowing =
        profile && mChapter >= 0 && profile->GetInt(TString::Format("chapter_done_%d", mChapter)) != 1;
    if (mFirstShowing)
    {
        mLoopSound = TSound::Get(kLoopSound, 1, 1);
        if (mLoopSound)
            mLoopSound->Play(false);
    }
}

ScoreTallyView::~ScoreTallyView()
{
    if (mLoopSound)
        mLoopSound->Stop();
}

int ScoreTallyView::ComputeChapterScore(int milliseconds, int combo, int batteries, int skipped, int scoreMax,
                                        int scoreMin)
{
    const int counted = SaturatingAdd(SaturatingAdd(combo, batteries), SaturatingMul(skipped, -1));
    const int score =
        SaturatingAdd(SaturatingMul(counted, 1000), TimeBonus(milliseconds, scoreMax, scoreMin));
    return std::clamp(score, -kWidestScore, kWidestScore);
}

int ScoreTallyView::TimeBonus(int milliseconds, int scoreMax, int scoreMin)
{
    const int seconds = std::max(milliseconds, 0) / 1000;
    // scoreMax is the bonus at zero seconds, so no bonus exceeds it: a floor
    // set above it is held down to it.
    const int floor = std::min(scoreMin, scoreMax);
    return std::max(SaturatingAdd(scoreMax, SaturatingMul(seconds, -100)), floor);
}

void ScoreTallyView::Setup(const TLuaTable* level)
{
    // Limits below 1 (0.5 among them) take their defaults.
    const int scoreMax = level ? ContentIntIn(*level, "scoreMax", 0, kWidestScore) : 0;
    const int scoreMin = level ? ContentIntIn(*level, "scoreMin", 0, kWidestScore) : 0;
    mScoreMax = scoreMax < 1 ? kDefaultScoreMax : scoreMax;
    mScoreMin = scoreMin < 1 ? kDefaultScoreMin : scoreMin;
    mLevelChapter = level ? ContentIntIn(*level, "chapter", 0, ScoreTally::kLastChapter) : 0;

    // What a first showing stores (the batteries left at the chapter's end,
    // the chapter's total, the batteries spent and the chapter done) goes to
    // the file together: cut between them, the saved game would count the
    // chapter's total in the game's while the chapter is not done.
    PrefsSaveAsOne saveAsOne;
    // A stored chapter the flow never sets is damage, not the chapter played:
    // the chapter this tally closes takes over, and the tally records under it.
    CurProfile* profile = CurProfile::Get();
    if (profile && level && profile->IsCurrentChapterDamaged())
    {
        const int chapter = ContentIntIn(*level, "chapter", 0, ScoreTally::kLastChapter);
        WriteLog("ScoreTally: the stored chapter %d is damaged; chapter %d takes over",
                 profile->GetInt("curchapter"), chapter);
        profile->SetCurrentChapter(chapter);
        BeginChapter(chapter);
    }
    // The batteries left at the chapter's end, before the tally spends them.
    if (mFirstShowing)
        profile->SetChapterBatteries(mChapter, profile->GetBatteryCount());

    LoadPapers(level);
    BuildHud();
    BuildChapterPage();
    BuildGamePage();
    ShowPage(kPageChapter);
    BuildBonusTexts();
    StartIntro();
    StartOverlay(level);
    StoreResults();
    saveAsOne.Commit();
    ShowChaptersDone();
}

void ScoreTallyView::LoadPapers(const TLuaTable* level)
{
    const TString papers = level ? level->GetString("papers") : TString();
    std::shared_ptr<TTexture> page = papers.Length() > 0 ? TTexture::Get(papers) : nullptr;
    if (page)
    {
        mPapers = TSprite::Create(2, page);
        mPapers->SetPosition(kPageX, kPageY);
        mPapers->SetVisible(false);
        mRoot->AddChild(mPapers);
    }
    std::unique_ptr<TLuaTable> lines = level ? level->GetTable("lines") : nullptr;
    // The page has room for two headlines.
    const int count = ContentCount(lines.get(), kMaxLines, CurrentLevelName(), "lines");
    for (int i = 0; i < count; ++i)
    {
        std::unique_ptr<TLuaTable> entry = lines->GetTableAt(i + 1);
        std::unique_ptr<TLuaTable> linebox = entry ? entry->GetTable("linebox") : nullptr;
        std::unique_ptr<TLuaTable> writerbox = entry ? entry->GetTable("writerbox") : nullptr;
        auto box = [](const TLuaTable* t, const char* key) { return t ? ContentCoord(*t, key) : 0.0f; };
        auto label = [](const TLuaTable* t) { return t ? t->GetString("label") : TString(); };

        const float lx0 = box(linebox.get(), "min_x"), ly0 = box(linebox.get(), "min_y");
        const float lx1 = box(linebox.get(), "max_x"), ly1 = box(linebox.get(), "max_y");
        mHeadlines[i] = MakeText(static_cast<unsigned>(std::max(lx1 - lx0, 0.0f)),
                                 static_cast<unsigned>(std::max(ly1 - ly0, 0.0f)), kCentred, kHeadlineFont,
                                 static_cast<int>(box(linebox.get(), "lineheight")), kInk, 2,
                                 (lx0 + lx1) / 2 - kPageX, (ly0 + ly1) / 2 - kPageY);
        mHeadlines[i]->SetText(GameText(label(linebox.get())));

        const float wx0 = box(writerbox.get(), "min_x"), wy0 = box(writerbox.get(), "min_y");
        const float wx1 = box(writerbox.get(), "max_x"), wy1 = box(writerbox.get(), "max_y");
        mWriters[i] = MakeText(static_cast<unsigned>(std::max(wx1 - wx0, 0.0f)),
                               static_cast<unsigned>(std::max(wy1 - wy0, 0.0f)), kCentreDown, kHeadlineFont,
                               static_cast<int>(box(writerbox.get(), "lineheight")), kInk, 2, wx0 - kPageX,
                               (wy0 + wy1) / 2 - kPageY);
        mWriters[i]->SetText(GameText(label(writerbox.get())));

        // Without a page the lines are read but have nowhere to hang.
        if (mPapers)
        {
            mPapers->AddChild(mHeadlines[i]);
            mPapers->AddChild(mWriters[i]);
        }
    }
}

void ScoreTallyView::BuildHud()
{
    mHud = GameHud::Create(3, LayerClock(this));
    mHud->SetButtonState(GameHud::kButtonList, HudButton::kHidden);
    mHud->SetButtonSticky(GameHud::kButtonList, 1);
    mHud->SetButtonState(GameHud::kButtonInventory, HudButton::kHidden);
    mHud->SetButtonSticky(GameHud::kButtonInventory, 1);
    mHud->SetButtonState(GameHud::kButtonMap, HudButton::kDisabled);
    mHud->SetButtonState(GameHud::kButtonMenu, HudButton::kNormal);
    mHud->SetButtonSticky(GameHud::kButtonChapter, 1);
    mHud->SetButtonState(GameHud::kButtonChapter, HudButton::kNormal);
    mHud->SetButtonSticky(GameHud::kButtonGame, 1);
    mHud->SetButtonState(GameHud::kButtonGame, HudButton::kPressed);
    mHud->SetHintVisible(false);
    mHud->NoOpSetter(true);
    mRoot->AddChild(mHud);
    mHud->SetBellBarVisible(false);
    mHud->ShowScoreBar(false);
    mHud->SetHintVisible(true);
    mHud->SetTimerVisible(false);
}

void ScoreTallyView::BuildChapterPage()
{
    for (int i = 0; i < kLineCount; ++i)
    {
        mLineTexts[i] =
            MakeText(200, 16, kCentreDown, kTextFont, kLineSize, kInk, 3, 240, 538.0f + 16.0f * i);
        mRoot->AddChild(mLineTexts[i]);
    }
    mChapterTotalLabel = MakeText(180, 30, kCentred, kTextFont, kChapterTotalHeadingSize, kInk, 3, 520, 550);
    mChapterTotalLabel->SetText(GameText("scoretally_chapter_total"));
    mRoot->AddChild(mChapterTotalLabel);
    mChapterTotalText = MakeText(180, 30, kCentred, kTextFont, 27, kInk, 3, 520, 580);
    mRoot->AddChild(mChapterTotalText);

    CurProfile* profile = HasChapter() ? CurProfile::Get() : nullptr;
    // The counters as the save holds them, which may have been edited or
    // damaged: held to what a chapter can give.
    auto count = [](int value) { return std::clamp(value, 0, kMaxCount); };
    const int time = std::max(profile ? profile->GetChapterTime(mChapter) : 0, 0);
    const int combo = count(profile ? profile->GetChapterCombo(mChapter) : 0);
    const int batteries = count(profile ? profile->GetChapterBatteries(mChapter) : 0);
    const int skipped = count(profile ? profile->GetChapterSkipped(mChapter) : 0);
    mTimeBonus = TimeBonus(time, mScoreMax, mScoreMin);
    mChapterScore = ComputeChapterScore(time, combo, batteries, skipped, mScoreMax, mScoreMin);
    mLines[kLineTime].target = time / 1000.0;
    mLines[kLineCombo].target = combo;
    mLines[kLineBatteries].target = batteries;
    mLines[kLineSkipped].target = skipped;
    mTotal.target = mChapterScore;
    // Stored before the game total is read, so that it counts this chapter
    // once, with this showing's score.
    if (profile)
        profile->SetChapterTotal(mChapter, mChapterScore);

    for (Counter& line : mLines)
    {
        line.shown = mFirstShowing ? 0.0 : line.target;
        line.rate = mFirstShowing ? line.target / 1000.0 : 0.0;
    }
    mTotal.shown = mFirstShowing ? 0.0 : mTotal.target;
    mTotal.rate = mFirstShowing ? mTotal.target / 4000.0 : 0.0;
    RefreshTexts();
    for (auto& text : mLineTexts)
        text->SetVisible(false);
    mChapterTotalLabel->SetVisible(false);
    mChapterTotalText->SetVisible(false);
    mHud->SetButtonState(GameHud::kButtonChapter, HudButton::kNormal);
}

void ScoreTallyView::BuildGamePage()
{
    mChaptersDoneLabel = MakeText(193, 25, kCentred, kTextFont, 23, kInk, 3, 330, 550);
    mChaptersDoneLabel->SetText(GameText("scoretally_chapters_completed"));
    mChaptersDoneText = MakeText(193, 25, kCentred, kTextFont, 23, kInk, 3, 330, 575);
    mGameTotalLabel = MakeText(170, 30, kCentred, kTextFont, 26, kInk, 3, 535, 545);
    mGameTotalLabel->SetText(GameText("scoretally_game_total"));
    CurProfile* profile = CurProfile::Get();
    // The sum of the chapters saturates; the page shows it held to its width.
    mGameTotal = std::min(profile ? profile->GetTotalScore(mChapter) : 0, kWidestScore);
    mGameTotalText = MakeText(170, 30, kCentred, kTextFont, 26, kInk, 3, 535, 575);
    mGameTotalText->SetText(FormatNumberWithDelimiter(mGameTotal, kWidestScore));
    for (TTextSprite* text :
         {mChaptersDoneLabel.get(), mChaptersDoneText.get(), mGameTotalLabel.get(), mGameTotalText.get()})
    {
        text->SetVisible(false);
        mRoot->AddChild(text->shared_from_this());
    }
    mHud->SetButtonState(GameHud::kButtonGame, HudButton::kNormal);
}

void ScoreTallyView::BuildBonusTexts()
{
    const int combo = static_cast<int>(mLines[kLineCombo].target);
    const int batteries = static_cast<int>(mLines[kLineBatteries].target);
    const int skipped = static_cast<int>(mLines[kLineSkipped].target);
    const TString texts[kLineCount] = {TString::Format("+%d", mTimeBonus), TString::Format("+%d", combo * 1000),
                                       TString::Format("+%d", batteries * 1000),
                                       TString::Format("%d", -1000 * skipped)};
    for (int i = 0; i < kLineCount; ++i)
    {
        // On its line's row, beside the line's text.
        mBonusTexts[i] = MakeText(kBonusWidth, 16, kCentred, kTextFont, kLineSize,
                                  i == kLineSkipped ? kRed : kGreen, 1000, kBonusX, 538.0f + 16.0f * i);
        mBonusTexts[i]->SetText(texts[i]);
        mBonusTexts[i]->SetAlpha(0.0f);
        mRoot->AddChild(mBonusTexts[i]);
    }
}

void ScoreTallyView::StartIntro()
{
    mNewspaper = TAnimatedSprite::Create(1);
    mNewspaper->SetTexture(TAnimatedTexture::Get(kNewspaperAnimation));
    mNewspaper->SetPosition(kPageX, kPageY);
    mRoot->AddChild(mNewspaper);
    mNewspaper->Play("DoAnim");
    if (!mPapers)
    {
        // Nothing to unfold: the intro ends on the first frame.
        mNewspaper->SetCurrentFrame(mNewspaper->GetFrameCount() - 1);
        mRoot->RemoveChild(mNewspaper);
    }
    PlayWidgetSound(kSpinSound);
    SetContinueShown(false);
}

void ScoreTallyView::StartOverlay(const TLuaTable* level)
{
    mOverlay = Feedback::Create(4);
    mOverlay->SetClock(LayerClock(this));
    mOverlay->Start(0, false);
    const TString thought = level ? level->GetString("thought") : TString();
    const TString text = GameText(thought);
    if (text.Length() > 0 && text != TString(TStringTable::kMissingText))
        mOverlay->ShowMessage(thought, true, false);
    mRoot->AddChild(mOverlay);
}

void ScoreTallyView::StoreResults()
{
    CurProfile* profile = CurProfile::Get();
    if (!profile || !HasChapter())
        return;
    // The chapter's total, the batteries spent and the chapter done go to
    // the file together: cut before the mark, the next showing would be a
    // first one again and count the batteries the tally spent as none.
    PrefsSaveAsOne saveAsOne;
    profile->SetChapterTotal(mChapter, mChapterScore);
    profile->SetBatteryCount(0);
    profile->SetPowerReserve(0);
    // What this completion gives the high scores goes to the disk in the
    // same commit as the chapter done, so no moment a run ends at leaves
    // the chapter done with its score and medals nowhere.
    if (mFirstShowing && GamePrefs())
    {
        uint8_t flags[ScoreTally::kAchievementCount];
        ScoreTally::MakeAchievementFlags(mLevelChapter, flags);
        OwedTally owed;
        owed.id = NewGuidString();
        owed.score = profile->GetTotalScore(mLevelChapter);
        for (int i = 0; i < ScoreTally::kAchievementCount; ++i)
            if (flags[i] == 1)
                owed.medals |= 1u << i;
        RecordCompletion(*GamePrefs(), GameCurrentUser(), mChapter, owed);
    }
    profile->SetInt(TString::Format("chapter_done_%d", mChapter), 1, true);
    saveAsOne.Commit();
}

void ScoreTallyView::ShowChaptersDone()
{
    // Read once the results are stored: the chapter this tally closes counts.
    CurProfile* profile = CurProfile::Get();
    const int chapters = profile ? profile->GetChaptersDone() : 0;
    mChaptersDoneText->SetText(TString::Format("%d ", chapters) + GameText("scoretally_of") +
                               TString::Format(" %d", kChaptersShown));
    mHud->RefreshTopBar();
}

bool ScoreTallyView::IsIntroShown() const
{
    return mNewspaper && mNewspaper->IsVisible();
}

void ScoreTallyView::Step()
{
    if (mHud)
        mHud->Update();
    if (mOverlay)
        mOverlay->Update();
    StepCountUp();
    if (mNewspaper && mNewspaper->IsVisible() &&
        mNewspaper->GetCurrentFrame() == mNewspaper->GetFrameCount() - 1)
        EndIntro();
}

void ScoreTallyView::StepCountUp()
{
    Settings* settings = Settings::Get();
    const uint32_t gameMs = settings ? settings->GetFrameTime(false) : 0;
    const uint32_t realMs = settings ? settings->GetFrameTime(true) : 0;
    for (auto& text : mBonusTexts)
    {
        const float alpha = text ? text->GetSpec().mAlpha : 0.0f;
        if (alpha > 0.0f)
            text->SetAlpha(std::max(alpha - kFadePerMs * static_cast<float>(gameMs), 0.0f));
    }
    if (IsIntroShown())
        return;

    if (StepToward(mTotal, realMs))
        RefreshTexts();
    else if (mLoopSound)
    {
        mLoopSound->Stop();
        mLoopSound.reset();
        PlayWidgetSound(kResultSound);
    }

    for (int i = 0; i < kLineCount; ++i)
    {
        if (!mLineStarted[i])
        {
            mLineStarted[i] = true;
            if (mLines[i].rate != 0.0f)
            {
                mBonusTexts[i]->SetAlpha(1.0f);
                PlayWidgetSound(kLineSounds[i]);
            }
        }
        if (StepToward(mLines[i], realMs))
        {
            RefreshTexts();
            break;
        }
    }
}

bool ScoreTallyView::StepToward(Counter& counter, uint32_t realMs)
{
    if (counter.shown == counter.target)
        return false;
    counter.shown += realMs * counter.rate;
    // A count that cannot move (no rate) or overshot lands on its target.
    const bool past = counter.rate > 0.0   ? counter.shown >= counter.target
                      : counter.rate < 0.0 ? counter.shown <= counter.target
                                           : true;
    if (past)
        counter.shown = counter.target;
    return true;
}

void ScoreTallyView::EndIntro()
{
    mNewspaper->SetVisible(false);
    mNewspaper->Pause(true, -1);
    if (mPapers)
        mPapers->SetVisible(true);
    if (mHud)
        mHud->SetTopBarVisible(true);
    SetContinueShown(true);
}

void ScoreTallyView::RefreshTexts()
{
    for (int i = 0; i < kLineCount; ++i)
    {
        const int value = static_cast<int>(mLines[i].shown);
        const TString shown = i == kLineTime ? FormatTimeHMS(static_cast<unsigned>(std::max(value, 0)) * 1000u)
                                             : TString::Format("%d", value);
        mLineTexts[i]->SetText(GameText(kLineLabels[i]) + ": " + shown);
    }
    mChapterTotalText->SetText(FormatNumberWithDelimiter(static_cast<int>(mTotal.shown), kWidestScore));
}

void ScoreTallyView::ShowPage(int code)
{
    if (code != kPageChapter && code != kPageGame)
        return;
    const bool chapter = code == kPageChapter;
    for (auto& text : mLineTexts)
        text->SetVisible(chapter);
    mChapterTotalLabel->SetVisible(chapter);
    mChapterTotalText->SetVisible(chapter);
    mChaptersDoneLabel->SetVisible(!chapter);
    mChaptersDoneText->SetVisible(!chapter);
    mGameTotalLabel->SetVisible(!chapter);
    mGameTotalText->SetVisible(!chapter);
    mHud->SetButtonState(GameHud::kButtonChapter, chapter ? HudButton::kPressed : HudButton::kNormal);
    mHud->SetButtonState(GameHud::kButtonGame, chapter ? HudButton::kNormal : HudButton::kPressed);
}

void ScoreTallyView::SetContinueShown(bool shown)
{
    if (TWindow* parent = GetParent())
        SetShown(parent->FindChild("continue", -1), shown);
}

void ScoreTallyView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool ScoreTallyView::OnMouseDown(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    if (mOverlay && mOverlay->OnMouseDown(point))
        return true;
    if (mOverlay && mOverlay->IsPopupShown())
        return true;
    const int code = mHud ? mHud->OnMouseDown(point) : GameHud::kCodeNone;
    ShowPage(code);
    return code != GameHud::kButtonMenu;
}

bool ScoreTallyView::OnMouseUp(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    const int code = mHud ? mHud->OnMouseUp(point) : GameHud::kCodeNone;
    if (code == GameHud::kButtonMenu)
    {
        if (TWindowManager* wm = TWindowManager::Get())
            wm->RunWindowString(this, "DoModal('scripts/pause.lua')");
    }
    else if (code == GameHud::kButtonRecap)
        OpenCaseFile();
    else if (code == GameHud::kCodePortrait && mOverlay)
        mOverlay->ShowPreviousMessage();
    return mOverlay && mOverlay->IsPopupShown();
}

bool ScoreTallyView::OnMouseMove(const TWindowPoint& p)
{
    const TVec2 point = SpritePoint(p);
    const bool popup = mOverlay && mOverlay->IsPopupShown();
    const bool overHud = mHud && mHud->OnMouseMove(point);
    return popup || overHud;
}

// ---------------------------------------------------------------------------
// ScoreTally

const TClassId ScoreTally::ClassId = reinterpret_cast<TClassId>(&ScoreTally::Create);

TWindow* ScoreTally::Create()
{
    return new ScoreTally;
}

ScoreTally::ScoreTally()
{
    mGlobals.Bind("ScoreTallyOnBtnContinueClick", this, &ScoreTally::OnContinue);
}

ScoreTally::~ScoreTally() = default;

void ScoreTally::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    if (CurProfile* profile = CurProfile::Get())
        profile->SaveCheckpoint();
    StartAnimation(kFrameMs, true, true, false);
}

void ScoreTally::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    std::unique_ptr<TLuaTable> level;
    std::unique_ptr<TLuaTable> flow(style.GetTable("flow"));
    if (LevelManager* levels = LevelManager::Get())
    {
        level = levels->ReadTransition(flow.get());
        levels->ReadFlow(flow.get());
    }
    TWindow* view = FindChild("view", -1);
    mView = view && view->IsKindOf(ScoreTallyView::ClassId) ? static_cast<ScoreTallyView*>(view) : nullptr;
    if (mView)
        mView->Setup(level.get());
    else
        WriteLog("ScoreTally: the screen has no \"view\"");
    mChapter = level ? ContentIntIn(*level, "chapter", 0, kLastChapter) : 0;
    // Every showing: a showing again (a resumed game that stopped here)
    // writes what a run that ended before the file took it left owed, and
    // nothing when the file holds it all.
    if (mView)
        SubmitAchievements();
}

void ScoreTally::MakeAchievementFlags(int chapter, uint8_t (&flags)[kAchievementCount])
{
    for (int i = 0; i < kAchievementCount; ++i)
        flags[i] = i < chapter ? 1 : 0;
    CurProfile* profile = CurProfile::Get();
    const int bells = profile ? profile->GetBellCount() : 0;
    if (bells >= 100)
        flags[kFlagAllBells] = 1;
    else if (bells >= 50)
        flags[kFlagHalfBells] = 1;
    if (chapter >= kLastChapter)
    {
        flags[kFlagFinished] = 1;
        if (!(profile && profile->HasSkippedPuzzles()))
            flags[kFlagComplete] = 1;
    }
}

void ScoreTally::SubmitAchievements()
{
    if (Settings* settings = Settings::Get())
        settings->PayOwedTallies(GameCurrentUser());
}

void ScoreTally::OnContinue()
{
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchNext();
}

bool ScoreTally::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    if (mView)
        mView->Step();
    return true;
}
