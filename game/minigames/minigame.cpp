/*
 * Runs one minigame from level load to the next step of the flow, with the differences between the
 * games held in a Rules table for each. The constructor resets the game keys, Init and PostInit
 * read the level and build the view, and Update steps the view until it finishes. After a delay
 * RunEndStep records the end and moves the flow on or opens the result screen. Leaving before that
 * goes through RecordEndBeforeLeaving, which shares the same one-time recording. View and
 * controller pass results through TGameState keys, above all minigame_won and minigame_skip.
 */
#include "game/minigames/minigame.h"

#include <cstring>

#include "app/tgamestate.h"
#include "game/framework/contentvalues.h"
#include "game/framework/conversions.h"
#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "game/framework/gamehud.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/minigames/minigameview.h"
#include "game/minigames/roomscene.h"
#include "ui/timage.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

// Started by a fresh game and stopped in OnScreenExit, or in the destructor for a game with
// noStatusRecord.
const char* const kStoryTimer = "StoryModePlayTime";
// The one level of the story-writing game that counts no activity.
const char* const kUncountedWriteLevel = "swg_VelmorasKillerPart1";

// Without a game state the result is an empty string, which equals neither "0" nor "1", so the
// comparisons with those further down come out false.
TString State(const char* key)
{
    TGameState* state = TGameState::Get();
    return state ? state->GetState(key) : TString();
}

void SetState(const char* key, const TString& value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, value);
}

void SetState(const char* key, int value)
{
    if (TGameState* state = TGameState::Get())
        state->SetState(key, value);
}

TString CurrentLevel()
{
    LevelManager* levels = LevelManager::Get();
    return levels ? levels->GetCurrentLevel() : TString();
}

void LaunchNext()
{
    if (LevelManager* levels = LevelManager::Get())
        levels->LaunchNext();
}

// The controller a skip recorded on the result screen belongs to: the
// newest one, while it lives.
MiniGame* gLiveGame = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// The games' rules

namespace
{

using Field = MiniGame::Field;

// Cleared for each new controller, unlike the counter lists below, which a restart leaves alone.
const char* const kWordSearchEarly[] = {"wordsearch_found", "wordsearch_hintused"};
const char* const kEquipmentCounters[] = {"HintsUsed", "RegularClicksNotUseful", "RegularClicksUseful"};
const char* const kLineCounters[] = {"HintsUsed", "NumResets"};
const char* const kExposeCounters[] = {"FocuserClicks", "SizingClicks"};
const char* const kPourCounters[] = {"NumPours"};
const char* const kShakeCounters[] = {"NumShaken"};
const char* const kTornCounters[] = {"RegularClicksNotUseful", "RegularClicksUseful"};
const char* const kWordSearchCounters[] = {"HintsUsed", "NumWords"};

// Opens a game's exit record. PlayTime is flagged as a timer, so WriteStatusRecord sends it as
// add-timer. The order in a list is the order in the record.
#define QM_COMMON_FIELDS                                                                                     \
    {"Venue", false}, {"PlayTime", true},                                                                    \
    {                                                                                                        \
        "EndState", false                                                                                    \
    }
const Field kEquipmentFields[] = {QM_COMMON_FIELDS,
                                  {"HintsUsed", false},
                                  {"RegularClicksNotUseful", false},
                                  {"RegularClicksUseful", false}};
const Field kLineFields[] = {QM_COMMON_FIELDS, {"HintsUsed", false}, {"NumResets", false}};
const Field kExposeFields[] = {QM_COMMON_FIELDS, {"FocuserClicks", false}, {"SizingClicks", false}};
const Field kPourFields[] = {QM_COMMON_FIELDS, {"NumPours", false}};
const Field kShakeFields[] = {QM_COMMON_FIELDS, {"NumShaken", false}};
const Field kTornFields[] = {
    QM_COMMON_FIELDS, {"RegularClicksNotUseful", false}, {"RegularClicksUseful", false}};
const Field kWordSearchFields[] = {QM_COMMON_FIELDS, {"HintsUsed", false}, {"NumWords", false}};
const Field kWordsLeftFields[] = {{"Venue", false}, {"HintSkip", false}, {"UnfoundWord", false}};
#undef QM_COMMON_FIELDS

// Takes the length from the array's type, so a count cannot drift from its list; passing a plain
// pointer does not compile.
template <class T, int N> constexpr int Count(const T (&)[N])
{
    return N;
}

} // namespace

// As in LineView, the address of Create doubles as the class id.
#define QM_DEFINE_MINIGAME(Name)                                                                             \
    const TClassId Name::ClassId = reinterpret_cast<TClassId>(&Name::Create);                                \
    TWindow* Name::Create()                                                                                  \
    {                                                                                                        \
        return new Name;                                                                                     \
    }

QM_DEFINE_MINIGAME(EquipmentGame)
QM_DEFINE_MINIGAME(HeadlineGame)
QM_DEFINE_MINIGAME(LineGame)
QM_DEFINE_MINIGAME(PhotoExposeGame)
QM_DEFINE_MINIGAME(PhotoPourGame)
QM_DEFINE_MINIGAME(PhotoShakeGame)
QM_DEFINE_MINIGAME(TornPictureGame)
QM_DEFINE_MINIGAME(WordSearchGame)
QM_DEFINE_MINIGAME(WriteGame)
#undef QM_DEFINE_MINIGAME

const MiniGame::Rules EquipmentGame::kRules = {
    .className = "EquipmentGame",
    .skipGlobal = "EquipmentGameOnBtnSkipClick",
    .counters = kEquipmentCounters,
    .counterCount = Count(kEquipmentCounters),
    .endStep = EndStep::kWin,
    .recordName = "AssemblyPuzzleExit",
    .fields = kEquipmentFields,
    .fieldCount = Count(kEquipmentFields),
};

// Members left out of a table keep their defaults. With noStatusRecord, OnScreenExit returns
// before it needs a record name or fields, so none are given.
const MiniGame::Rules HeadlineGame::kRules = {
    .className = "HeadlineGame",
    .skipGlobal = "HeadlineGameOnBtnSkipClick",
    .noStatusRecord = true,
    .endStep = EndStep::kWinUnlessSkipped,
};

// A finish with minigame_won at 0 opens the result screen instead of moving on. restartCarriesTime
// makes the constructor look at plg_reset, which LineView sets before it relaunches the level.
const MiniGame::Rules LineGame::kRules = {
    .className = "LineGame",
    .skipGlobal = "LineGameOnBtnSkipClick",
    .loseLabel = "minigame_lose_line00",
    .counters = kLineCounters,
    .counterCount = Count(kLineCounters),
    .restartCarriesTime = true,
    .hasRoomScene = true,
    .setUp = SetUp::kFull,
    .endStep = EndStep::kLine,
    .loseOpensResult = true,
    .recordName = "WritingOrPersuasionPuzzleExit",
    .fields = kLineFields,
    .fieldCount = Count(kLineFields),
};

// The view need not report a win: the end step sets minigame_won itself, unless minigame_skip is
// 1, when no results are recorded.
const MiniGame::Rules PhotoExposeGame::kRules = {
    .className = "PhotoExposeGame",
    .skipGlobal = "PhotoExposeGameOnBtnSkipClick",
    .counters = kExposeCounters,
    .counterCount = Count(kExposeCounters),
    .endStep = EndStep::kWinUnlessSkipped,
    .recordName = "ExposurePhotoPuzzle",
    .fields = kExposeFields,
    .fieldCount = Count(kExposeFields),
};

// Finishing marks the level completed but adds nothing to the activity count.
const MiniGame::Rules PhotoPourGame::kRules = {
    .className = "PhotoPourGame",
    .skipGlobal = "PhotoPourGameOnBtnSkipClick",
    .counters = kPourCounters,
    .counterCount = Count(kPourCounters),
    .endStep = EndStep::kWin,
    .activity = ActivityRule::kNever,
    .recordName = "pHBalancePhotoPuzzle",
    .fields = kPourFields,
    .fieldCount = Count(kPourFields),
};

// A time-out is a loss: the result screen shows its lose label, and the
// level is not recorded as completed.
const MiniGame::Rules PhotoShakeGame::kRules = {
    .className = "PhotoShakeGame",
    .skipGlobal = "PhotoShakeGameOnBtnSkipClick",
    .loseLabel = "minigame_lose_photoshake00",
    .counters = kShakeCounters,
    .counterCount = Count(kShakeCounters),
    .endStep = EndStep::kWinOrTimeOut,
    .loseOpensResult = true,
    .recordName = "ShakingPhotoPuzzle",
    .fields = kShakeFields,
    .fieldCount = Count(kShakeFields),
};

// The end step leaves minigame_won to the view. As loseOpensResult is not set, Finish moves on
// whatever that key holds, unless the puzzle was skipped.
const MiniGame::Rules TornPictureGame::kRules = {
    .className = "TornPictureGame",
    .skipGlobal = "TornPictureGameOnBtnSkipClick",
    .loseLabel = "minigame_lose_TornPicture00",
    .counters = kTornCounters,
    .counterCount = Count(kTornCounters),
    .hasRoomScene = true,
    .setUp = SetUp::kFull,
    .endStep = EndStep::kViewWinsUnlessSkipped,
    .recordName = "TornPhotoPuzzleExit",
    .fields = kTornFields,
    .fieldCount = Count(kTornFields),
};

// The room is loaded before the level's audio here. Leaving with minigame_won at 0 can write a
// words-left record ahead of the exit record.
const MiniGame::Rules WordSearchGame::kRules = {
    .className = "WordSearchGame",
    .skipGlobal = "WordSearchGameOnBtnQuitClick",
    .earlyCounters = kWordSearchEarly,
    .earlyCounterCount = Count(kWordSearchEarly),
    .counters = kWordSearchCounters,
    .counterCount = Count(kWordSearchCounters),
    .hasRoomScene = true,
    .setUp = SetUp::kAudioLast,
    .endStep = EndStep::kWin,
    .recordName = "WordSearchPuzzleExit",
    .fields = kWordSearchFields,
    .fieldCount = Count(kWordSearchFields),
    .wordsLeftRecord = true,
};

// Shares its record name, counters and fields with LineGame, so both games write the same form of
// exit record.
const MiniGame::Rules WriteGame::kRules = {
    .className = "WriteGame",
    .skipGlobal = "WriteGameOnBtnSkipClick",
    .loseLabel = "minigame_lose_write00",
    .counters = kLineCounters,
    .counterCount = Count(kLineCounters),
    .endStep = EndStep::kViewWinsUnlessSkipped,
    .activity = ActivityRule::kNotOnVelmorasKiller,
    .recordName = "WritingOrPersuasionPuzzleExit",
    .fields = kLineFields,
    .fieldCount = Count(kLineFields),
};

// ---------------------------------------------------------------------------
// MiniGame

const TClassId MiniGame::ClassId = &MiniGame::ClassId;

// mLevel keeps the level this game was made for. The flow can move on while the controller still
// lives, and the results must still go to this level.
MiniGame::MiniGame(const Rules& rules) : mRules(rules), mLevel(CurrentLevel())
{
    gLiveGame = this;
    mGlobals.Bind(mRules.skipGlobal, this, &MiniGame::OnSkipClick);

    // RecordEndStep and FinishLeadsOn read these keys, so a value left by the game before would be
    // taken for this one's.
    SetState("minigame_won", 0);
    SetState("minigame_skip", 0);
    // Init replaces this text when the level brings its own.
    SetState("minigame_skip_bodytext", TString("minigame_skip_general"));
    if (mRules.loseLabel)
        SetState("minigame_lose_bodytext", TString(mRules.loseLabel));
    for (int i = 0; i < mRules.earlyCounterCount; ++i)
        SetState(mRules.earlyCounters[i], 0);
    SetState("minigame_idletime", 0);

    mEndDelay = kFirstEndDelay;
    if (mRules.hasRoomScene)
        mRoom = std::make_unique<RoomScene>(this);
    mLevelTime = 0;
    mPlayTime = 0;

    // A restart of the persuasion game goes on with the time and the status
    // record of the attempt before it.
    const bool restart = mRules.restartCarriesTime && State("plg_reset").ToInt() == 1;
    // With plg_timespent at 12000 the restart begins at 12000 instead of 0. Venue, EndState and
    // the counters keep their values, as the else branch is passed over.
    if (restart)
        mPlayTime = State("plg_timespent").ToInt();
    else
    {
        SetSessionTimer(kStoryTimer, true);
        if (!mRules.noStatusRecord)
        {
            SetState("Venue", CurrentLevel());
            SetState("PlayTime", TString("restart"));
            // Stays 2 until RecordResults writes 0, so a game that ends without results carries 2
            // into its exit record.
            SetState("EndState", 2);
        }
        for (int i = 0; i < mRules.counterCount; ++i)
            SetState(mRules.counters[i], 0);
    }
    if (mRules.restartCarriesTime)
    {
        // Cleared once read, so that the next fresh start is not taken for a restart.
        SetState("plg_timespent", 0);
        SetState("plg_reset", 0);
    }
}

MiniGame::~MiniGame()
{
    // A newer controller may have registered itself before this one is destroyed; its pointer must
    // then stay.
    if (gLiveGame == this)
        gLiveGame = nullptr;
    // The one game without an exit record stops its timer here.
    if (mRules.noStatusRecord)
        SetSessionTimer(kStoryTimer, false);
}

// Gives null when the flow table or the level manager is absent, and the callers cope with that.
// Init and PostInit both call this, but just Init sets readFlow, so the level manager is not
// handed the flow a second time.
std::unique_ptr<TLuaTable> MiniGame::ReadLevel(TWindowStyle& style, bool readFlow)
{
    std::unique_ptr<TLuaTable> flow(style.GetTable("flow"));
    LevelManager* levels = LevelManager::Get();
    if (!flow || !levels)
        return nullptr;
    std::unique_ptr<TLuaTable> level = levels->ReadTransition(flow.get());
    if (readFlow)
        levels->ReadFlow(flow.get());
    return level;
}

void MiniGame::Init(TWindowStyle& style)
{
    BaseWindow::Init(style);
    if (Settings* settings = Settings::Get())
        settings->framePaused = false;
    // Saved before play, so the checkpoint holds none of this puzzle's results.
    if (CurProfile* profile = CurProfile::Get())
        profile->SaveCheckpoint();
    std::unique_ptr<TLuaTable> level = ReadLevel(style, true);
    mLevelTime = level ? ContentInt(*level, "time") : 0;
    ReadSkipBodyText(level.get());
    StartAnimation(kFramePeriod, true, true, false);
}

void MiniGame::PostInit(TWindowStyle& style)
{
    BaseWindow::PostInit(style);
    std::unique_ptr<TLuaTable> level = ReadLevel(style, false);
    TWindow* view = FindChild("view", -1);
    // The kind is checked before the cast, so a child named "view" of another class counts as no
    // view.
    mView = view && view->IsKindOf(MiniGameView::ClassId) ? static_cast<MiniGameView*>(view) : nullptr;
    // Without its view the game cannot be played; the controller then only
    // keeps time, so the skip button still leads on.
    if (mView)
        mView->BuildView(level.get());
    if (mRules.setUp != SetUp::kAudioLast)
        ApplyLevelAudio(level.get());
    // A view-only game stops here and leaves the backdrop as it is.
    if (mRules.setUp == SetUp::kViewOnly)
        return;

    TWindow* backdrop = FindChild("backgroundimage", -1);
    if (backdrop && backdrop->IsKindOf(TImage::ClassId))
        static_cast<TImage*>(backdrop)->SetAlpha(0.5f);
    if (mRoom)
    {
        mRoom->LoadRoomObjects(level.get());
        mRoom->LoadRoomLighting(level.get());
        mRoom->LoadRoomAnimations(level.get());
        mRoom->HideFoundObjects(level.get());
    }
    if (mRules.setUp == SetUp::kAudioLast)
        ApplyLevelAudio(level.get());
}

// Steps the view, waits out mEndDelay once the view has finished, then runs the end step. The
// delay is tested before it is reduced: with 30 left and 16 ms frames it goes to 14, then to -2,
// and the end step runs in the third frame.
bool MiniGame::Update()
{
    BaseWindow::Update();
    if (!mView)
        return true;
    mView->StepView();
    if (!mView->IsViewFinished())
        return true;
    if (mEndDelay > 0)
    {
        Settings* settings = Settings::Get();
        mEndDelay -= static_cast<int>(settings ? settings->GetFrameTime(false) : 0);
        return true;
    }
    RunEndStep();
    return true;
}

void MiniGame::RunEndStep()
{
    // The view stays finished, so Update can come back here when this delay has run out too;
    // RecordEnd keeps the results from being recorded twice.
    mEndDelay = kNextEndDelay;
    if (RecordEnd())
    {
        // The result screen has recorded the skip; the view has shown the
        // solution. Only the flow is left to move on.
        LaunchNext();
        SetState("minigame_skip", 0);
        return;
    }
    Finish();
}

// Reached from RunEndStep and from RecordEndBeforeLeaving, whichever comes first. The first call
// does the recording and later calls return the answer it kept: true when the end was a skip and
// the flow alone is left to move.
bool MiniGame::RecordEnd()
{
    if (!mEndRecorded)
    {
        mEndRecorded = true;
        // The result screen has recorded a skip already: a view that goes
        // on to show the solution ends with nothing more to record.
        mSkipOnly = mSkipRecorded || RecordEndStep();
    }
    return mSkipOnly;
}

// Applies the game's end rule and returns true only for a skip. kWin and kWinUnlessSkipped set the
// win key themselves, kViewWinsUnlessSkipped and kLine leave it to the view, and kWinOrTimeOut
// records results only if the key is already 1.
bool MiniGame::RecordEndStep()
{
    switch (mRules.endStep)
    {
    case EndStep::kWin:
        SetState("minigame_won", 1);
        RecordResults();
        break;
    case EndStep::kWinUnlessSkipped:
    case EndStep::kViewWinsUnlessSkipped:
        if (State("minigame_skip") == "1")
            return true;
        if (mRules.endStep == EndStep::kWinUnlessSkipped)
            SetState("minigame_won", 1);
        RecordResults();
        break;
    case EndStep::kWinOrTimeOut:
        if (State("minigame_won") == "1")
            RecordResults();
        break;
    case EndStep::kLine:
        if (State("minigame_won") == "0")
            SetState("plg_timespent", mPlayTime);
        RecordResults();
        break;
    }
    return false;
}

// An end already recorded counts at once; otherwise the view must stand won or lost. LineView
// reports kStartsOver after a wrong argument, so leaving at that point records no end.
bool MiniGame::HasReachedEnd() const
{
    if (mSkipRecorded || mEndRecorded)
        return true;
    if (!mView || mView->IsViewSkipped())
        return false;
    const MiniGameView::Outcome outcome = mView->GetViewOutcome();
    return outcome == MiniGameView::Outcome::kWon || outcome == MiniGameView::Outcome::kLost;
}

// Settles a puzzle that is decided but whose end step may not have run yet. The result is the
// level manager's next level, or an empty string when the caller has nowhere new to go.
TString MiniGame::RecordEndBeforeLeaving()
{
    if (!HasReachedEnd())
        return TString();
    // RecordEnd has to run first, because it can set minigame_won, which FinishLeadsOn then reads.
    const bool leadsOn = RecordEnd() || FinishLeadsOn();
    // Once the flow has moved on, the screen change under way says where.
    LevelManager* levels = LevelManager::Get();
    if (!leadsOn || !levels || !(levels->GetCurrentLevel() == mLevel))
        return TString();
    return levels->GetNext();
}

// Works through gLiveGame and does nothing when no game is alive. The flag makes RecordEnd pass
// over RecordEndStep, so a skip is not recorded again.
void MiniGame::NoteSkipRecorded()
{
    if (gLiveGame)
        gLiveGame->mSkipRecorded = true;
}

// With both keys at 0, PhotoShakeGame gets false and thus the result screen, while PhotoPourGame
// gets true because it does not set loseOpensResult. A minigame_skip of 1 gives false for either.
bool MiniGame::FinishLeadsOn() const
{
    const bool lost = mRules.loseOpensResult && State("minigame_won").ToInt() == 0;
    return !lost && State("minigame_skip").ToInt() != 1;
}

// An absent or empty text keeps the general one from the constructor.
void MiniGame::ReadSkipBodyText(const TLuaTable* level)
{
    const TString text = level ? level->GetString("skipbodytext") : TString();
    if (text.Length() > 0)
        SetState("minigame_skip_bodytext", text);
}

void MiniGame::OnSkipClick()
{
    // A settled puzzle has nothing left to skip; a press can still reach the
    // button in the frame of the solve, before the next frame hides it.
    if (IsPuzzleSettled())
        return;
    // Set before Finish, which reads it through FinishLeadsOn and so opens the result screen
    // instead of launching the next level.
    SetState("minigame_skip", 1);
    Finish();
}

bool MiniGame::IsPuzzleSettled() const
{
    return (mView && mView->IsViewDecided()) || BaseWindow::IsPuzzleSettled();
}

// Without a window manager nothing happens, not even the launch. When the flow leads on, the layer
// goes up without the result script having been run on it.
void MiniGame::Finish()
{
    TWindowManager* wm = TWindowManager::Get();
    if (!wm)
        return;
    auto* layer = new TModalWindow;
    if (FinishLeadsOn())
        LaunchNext();
    else
        wm->RunWindowScript(layer, "scripts/minigameover.lua");
    // Pushed either way: the layer on top stops this controller's clock.
    wm->PushModal(layer);
}

void MiniGame::RecordResults()
{
    CurProfile* profile = CurProfile::Get();
    const TString& level = mLevel;
    if (profile)
    {
        // The activity counted, the chapter's time, the batteries and the
        // done mark go to the file together: cut before the mark, the
        // puzzle played again would count the activity a second time.
        PrefsSaveAsOne saveAsOne;
        // kNever matches neither half, so the activity is not counted although the level is still
        // marked completed below.
        const bool countsActivity =
            mRules.activity == ActivityRule::kAlways ||
            (mRules.activity == ActivityRule::kNotOnVelmorasKiller && !(level == kUncountedWriteLevel));
        if (countsActivity)
            profile->CountActivityCompleted(level);
        profile->AddChapterTime(profile->GetCurrentChapter(), mPlayTime);
        // Brings the battery count and the power left in the HUD back to the profile. A view
        // without a HUD leaves both as they were.
        std::shared_ptr<GameHud> hud = mView ? mView->GetViewHud() : nullptr;
        if (hud)
        {
            profile->SetBatteryCount(hud->GetBatteryCount());
            // Kept as a whole number of thousandths: a reserve of 2.5 is stored as 2500.
            profile->SetPowerReserve(SaturatingInt(hud->GetPowerReserve() * 1000.0f));
        }
        profile->MarkLevelCompleted(level);
        // Has to follow the last change to the profile, so that the completed mark belongs to the
        // same save.
        saveAsOne.Commit();
    }
    // Written with or without a profile. EndState replaces the 2 set by the constructor.
    SetState("++NumPuzzlesCompleted", TString());
    SetState("EndState", 0);
}

void MiniGame::Draw()
{
    if (mRoom)
        mRoom->Draw();
}

void MiniGame::OnCovered(TWindow* above)
{
    BaseWindow::OnCovered(above);
    if (mView)
        mView->OnViewCovered();
}

void MiniGame::OnUncovered()
{
    TVec2 point;
    // The view is told only when MousePointIn succeeds, as the call needs a point to hand on.
    if (mView && MousePointIn(*mView, &point))
        mView->OnViewUncovered(point);
}

void MiniGame::OnScreenExit()
{
    // Such a game has no record to write, and its timer is stopped by the destructor.
    if (mRules.noStatusRecord)
        return;
    SetSessionTimer(kStoryTimer, false);
    // Venue holds the level the game was started on. While that is still the current one, the flow
    // has not moved on and no record is written.
    if (State("Venue") == CurrentLevel())
        return;
    if (mRules.wordsLeftRecord && State("minigame_won") == "0")
    {
        // Must be in place before the record is written, since WriteStatusRecord passes on the
        // names of keys and not their values.
        SetState("HintSkip", TString("S"));
        WriteStatusRecord("WordSearchWordsLeft", kWordsLeftFields, Count(kWordsLeftFields));
    }
    WriteStatusRecord(mRules.recordName, mRules.fields, mRules.fieldCount);
}

// Sends a record as a run of keys whose order matters: begin-status, one entry per field,
// end-status. For PhotoPourGame the entries are Venue as add-state, PlayTime as add-timer, then
// EndState and NumPours as add-state.
void MiniGame::WriteStatusRecord(const char* name, const Field* fields, int count)
{
    SetState("begin-status", TString(name));
    for (int i = 0; i < count; ++i)
        SetState(fields[i].timer ? "add-timer" : "add-state", TString(fields[i].name));
    SetState("end-status", TString(name));
}
