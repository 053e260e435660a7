// Every kind of level of the sample chapter, played to each end it can have
// and left at once, the way a player done for the day leaves: in the frame
// of the action that decides it, 300 ms and a second later, and once its own
// end has come, by the close box's Yes or the pause screen's Main menu. The
// saved game the next start reads is then what waiting for the end keeps,
// field by field, the time played aside (a time counted twice, or counted
// for an attempt that ends in nothing, shows all the same), and Play opens
// the level waiting leads to. The game's own scripts run over its content,
// every event goes through the game's event loop, and the engine clock is
// stepped by hand; each run plays a player of its own.
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/tgamestate.h"
#include "data/prefsdb.h"
#include "game/framework/basewindow.h"
#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"
#include "game/framework/levelkinds.h"
#include "game/framework/levelmanager.h"
#include "game/framework/quitcheck.h"
#include "game/framework/settings.h"
#include "game/framework/transitionmanager.h"
#include "game/minigames/equipmentview.h"
#include "game/minigames/headlineview.h"
#include "game/minigames/lineview.h"
#include "game/minigames/minigame.h"
#include "game/minigames/photoexposeview.h"
#include "game/minigames/photopoursprites.h"
#include "game/minigames/photopourview.h"
#include "game/minigames/photoshakeview.h"
#include "game/minigames/tornpictureview.h"
#include "game/minigames/wordsearchview.h"
#include "game/minigames/writestory.h"
#include "game/minigames/writeview.h"
#include "render/tsprite.h"
#include "tests/hidden/studyplayfixture.h"

namespace
{

// A player's values as the next start reads them from the disk, by key.
using Values = std::map<std::string, std::string>;

// When the player leaves after the action that decides the level.
enum class Moment
{
    kDecidingFrame, // before any frame after it
    k300Ms,
    k1s,
    kOwnEnd, // its own end come: the screen change to where it leads begun, or its result screen opened
};

const char* MomentName(Moment moment)
{
    switch (moment)
    {
    case Moment::kDecidingFrame:
        return "in the deciding frame";
    case Moment::k300Ms:
        return "300 ms after";
    case Moment::k1s:
        return "1 s after";
    case Moment::kOwnEnd:
        return "once its own end came";
    }
    return "";
}

class LevelEndsTest;

// One end of one level, as a player reaches it.
struct LevelEnd
{
    const char* what;
    const char* level;
    // Plays the opened level to the action that decides it, that action
    // last, with no frame after it.
    std::function<void(LevelEndsTest&)> decide;
    // The level Play opens once the end has played out.
    const char* resumes;
    // What the saved game holds before the level opens, besides the chapter
    // begun and the HUD's batteries and reserve every run has.
    std::function<void(CurProfile&)> prepare = nullptr;
    // What the player does while the end plays out (a popup closed, the
    // print exposed), at the frame counted from the decision.
    std::function<void(LevelEndsTest&, int)> whileWaiting = nullptr;
    // Played before the decision begins, long enough that a time counted
    // twice would show in the chapter's.
    int playFirstMs = 5000;
};

void PrintTo(const LevelEnd& end, std::ostream* out)
{
    *out << end.what;
}

constexpr int kBatteries = 3;
constexpr int kReserve = 500;
// The chapter's time as the level opens: a chapter already played a while,
// where a second taken off (the time is kept in whole seconds) shows.
constexpr int kChapterTime = 95000;

class LevelEndsTest : public StudyPlayTest, public ::testing::WithParamInterface<LevelEnd>
{
public:
    void SetUp() override
    {
        StudyPlayTest::SetUp();
        // The dialogue's pictures and the hall behind it.
        UseSampleFiles({"dialog", "rooms", "characters", "cutscenes"});
        // The typewriter's clock and the notebook's sound, as at the start of the program.
        WriteStory::ForgetTimeReference();
        WriteView::ForgetSlideSound();
    }

    // A press where the player sees it: the pointer comes, then the button
    // goes down and up. No frame follows.
    void Press(float x, float y)
    {
        const int px = static_cast<int>(x);
        const int py = static_cast<int>(y);
        Send(kEventMouseMove, 0, px, py);
        Send(kEventLeftDown, 0, px, py);
        Send(kEventLeftUp, 0, px, py);
    }
    void Press(const TVec2& at) { Press(at.x, at.y); }
    // Frames of `step` ms for `ms` ms.
    void Play(int ms, uint32_t step = 16)
    {
        for (int played = 0; played < ms; played += static_cast<int>(step))
            Tick(step);
    }
    // Frames until the window is shown on the top layer; false when it never is.
    bool PlayUntilShown(const char* name, int ms = 20000)
    {
        for (int played = 0; played < ms && !TopWindow(name); played += 100)
            Tick(100);
        return TopWindow(name) != nullptr;
    }

    // The level's controller, on whichever layer it lies.
    BaseWindow* Controller() { return FindOnLayers<BaseWindow>("basewindow"); }
    template <class View> View* PuzzleView()
    {
        BaseWindow* controller = Controller();
        MiniGameView* view = controller && controller->IsKindOf(MiniGame::ClassId)
                                 ? static_cast<MiniGame*>(controller)->GetView()
                                 : nullptr;
        return view && view->IsKindOf(View::ClassId) ? static_cast<View*>(view) : nullptr;
    }

    // A result screen over the level: a puzzle's, a scene's, or the patrol's.
    bool ResultScreenShown()
    {
        for (const char* screen : {"minigameover", "gameover", "caught"})
            if (TopWindow(screen))
                return true;
        return false;
    }

    // The skip confirmed on the result screen; the confirming click decides.
    void SkipPuzzle()
    {
        ASSERT_TRUE(PlayUntilShown("skip"));
        Click("skip");
        Tick();
        ASSERT_TRUE(TopWindow("buttonleft"));
        Click("buttonleft");
    }

    // The values of the player as the next start reads them from the disk.
    Values Saved(int user)
    {
        TPrefsDB disk(false);
        const long long row = disk.GetUserIdentity(user);
        std::vector<std::string> keys;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((mRoot / "home/user/prefsdb.dat").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK)
        {
            sqlite3_stmt* select = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT key FROM user_values WHERE user_id = ?", -1, &select,
                                   nullptr) == SQLITE_OK)
            {
                sqlite3_bind_int64(select, 1, row);
                while (sqlite3_step(select) == SQLITE_ROW)
                    keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
            }
            sqlite3_finalize(select);
        }
        sqlite3_close(db);
        Values values;
        for (const std::string& key : keys)
            values[key] = disk.GetValue(key.c_str(), "", user).CStr();
        EXPECT_FALSE(values.empty()) << "the player is not on the disk";
        return values;
    }

    // A player of the run's own, in the chapter, at the level's start; then
    // the level played to its decision. The controller's play time at the
    // decision, or -1 where the level failed to get there.
    int PlayToTheDecision(const LevelEnd& end, int run)
    {
        if (!mSettings->CreateNewUser(TString::Format("Run%d", run)))
            return -1;
        mProfile->SetCurrentChapter(1);
        mProfile->SetChapterTime(1, kChapterTime);
        mProfile->SetBatteryCount(kBatteries);
        mProfile->SetPowerReserve(kReserve);
        if (end.prepare)
            end.prepare(*mProfile);
        PrefsCommit();
        mLevels->Launch(end.level);
        EndTransition();
        if (!(mLevels->GetCurrentLevel() == end.level))
            return -1;
        Play(end.playFirstMs, 250);
        const bool failedBefore = ::testing::Test::HasFatalFailure();
        end.decide(*this);
        if (!failedBefore && ::testing::Test::HasFatalFailure())
            return -1;
        BaseWindow* controller = Controller();
        return controller ? controller->GetPlayTime() : 0;
    }

    // Back at the main menu, with the run's player deleted.
    void EndRun()
    {
        if (TopWindow("no"))
            Click("no");
        EndTransition();
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        // The flags a real quit would have ended the game with.
        for (const char* key : {"pause", "minigame_skip", "plg_reset"})
            TGameState::Get()->SetState(key, "0");
        mSettings->DeleteUser(GameCurrentUser());
    }

    // Waits for the level's end to play out. What the saved game held when
    // the end was whole and the level it leads to had not opened yet (its
    // opening stores itself as the position, and may store more of its
    // own); `resumes`, the level Play opens once it had.
    Values WaitForTheEnd(const LevelEnd& end, int user, std::string* resumes)
    {
        Values before;
        bool changing = false;
        // An end that stays shows its result screen over the level: a while
        // after it opened, nothing more comes.
        int shown = 0;
        for (int frame = 0; frame < 1500 && shown < 60; ++frame)
        {
            if (end.whileWaiting)
                end.whileWaiting(*this, frame);
            Tick();
            const bool busy = mTransitions->IsBusy();
            if (busy && !mTransitions->IsTargetOpen())
            {
                before = Saved(user);
                changing = true;
            }
            if (changing && !busy)
                break;
            shown = !changing && ResultScreenShown() ? shown + 1 : 0;
        }
        const Values after = Saved(user);
        *resumes = after.count("curgame") ? after.at("curgame") : "";
        return changing ? before : after;
    }

    // Plays on from the decision to the moment. False where the level the
    // end leads to has opened by then: the player leaves that level, not
    // this one. `playTime`, the controller's play time as the level's clock
    // stopped (a screen change stops it) or now.
    bool PlayOnTo(const LevelEnd& end, Moment moment, int* playTime)
    {
        BaseWindow* controller = Controller();
        *playTime = controller ? controller->GetPlayTime() : 0;
        int frame = 0;
        auto frameOn = [&]
        {
            if (end.whileWaiting)
                end.whileWaiting(*this, frame);
            ++frame;
            Tick();
            if (controller && Controller() == controller)
                *playTime = controller->GetPlayTime();
            return !mTransitions->IsTargetOpen() &&
                   (mTransitions->IsBusy() || mLevels->GetCurrentLevel() == end.level);
        };
        switch (moment)
        {
        case Moment::kDecidingFrame:
            return true;
        case Moment::k300Ms:
        case Moment::k1s:
            for (int played = 0; played < (moment == Moment::k300Ms ? 300 : 1000); played += 16)
                if (!frameOn())
                    return false;
            return true;
        case Moment::kOwnEnd:
            // Until the level's end step begins the screen change to where
            // it leads, or opens its result screen over the level; a
            // decision that began the change is its own end.
            for (const size_t layers = mManager->GetModalStack().size(); frame < 1500;)
            {
                if (mTransitions->IsBusy() || mManager->GetModalStack().size() > layers)
                    return true;
                if (!frameOn())
                    return false;
            }
            return true;
        }
        return true;
    }

    // The chapter's time the saved game holds.
    static int ChapterTime(const Values& values)
    {
        return values.count("time_chapter_1") ? std::atoi(values.at("time_chapter_1").c_str()) : -1;
    }

    // Field by field, but for the time played and what each run draws
    // afresh (a scene's random seed, a tally's id); the chapter's time grows
    // only where waiting's end counts time, by the time played up to the
    // moment the end was recorded, once.
    static void ExpectKeptAsWaitingKeeps(const Values& left, const Values& waited, int decidedAt, int leftAt)
    {
        std::set<std::string> keys;
        for (const Values* values : {&left, &waited})
            for (const auto& [key, value] : *values)
                keys.insert(key);
        auto get = [](const Values& values, const std::string& key)
        { return values.count(key) ? values.at(key) : std::string("(none)"); };
        auto drawnAfresh = [](const std::string& key)
        { return key.ends_with("_randseed") || key.starts_with("tally_id_"); };
        for (const std::string& key : keys)
        {
            // The run's own player's name; the position, which is compared
            // with the level Play opens after waiting; the time played.
            if (key == "name" || key == "curgame" || key.find("time") != std::string::npos ||
                drawnAfresh(key))
                continue;
            EXPECT_EQ(get(left, key), get(waited, key)) << key;
        }
        const int leftTime = ChapterTime(left) - kChapterTime;
        const int waitedTime = ChapterTime(waited) - kChapterTime;
        if (waitedTime == 0)
        {
            EXPECT_EQ(leftTime, 0) << "time counted for an end waiting does not record";
            return;
        }
        // Played long enough before the decision for a time counted twice to
        // outgrow the time played.
        ASSERT_GT(2 * (decidedAt / 1000 * 1000), leftAt);
        EXPECT_GE(leftTime, decidedAt / 1000 * 1000);
        EXPECT_LE(leftTime, leftAt);
    }
};

TEST_P(LevelEndsTest, LeftAtOnceItKeepsWhatWaitingKeepsAndResumesWhereWaitingLeads)
{
    const LevelEnd& end = GetParam();
    int run = 0;

    // Waiting: what the end keeps, and where the flow goes on.
    const int waitedDecision = PlayToTheDecision(end, ++run);
    ASSERT_GE(waitedDecision, 0) << Log();
    const int waiter = GameCurrentUser();
    std::string resumes;
    const Values waited = WaitForTheEnd(end, waiter, &resumes);
    EXPECT_EQ(resumes, end.resumes);
    // An end adds the time played to the chapter's, or nothing: a skip,
    // which has no time of its own, takes none away.
    EXPECT_GE(ChapterTime(waited), kChapterTime) << "the chapter's time, waited for";
    EndRun();

    const Moment moments[] = {Moment::kDecidingFrame, Moment::k300Ms, Moment::k1s, Moment::kOwnEnd};
    for (Moment moment : moments)
        for (bool byQuit : {true, false})
        {
            SCOPED_TRACE(std::string(MomentName(moment)) +
                         (byQuit ? ", by the close box" : ", by the pause screen"));
            const int decidedAt = PlayToTheDecision(end, ++run);
            ASSERT_GE(decidedAt, 0) << Log();
            const int user = GameCurrentUser();
            int leftAt = 0;
            const bool inTheEnd = PlayOnTo(end, moment, &leftAt);
            // The pause screen opens only where the level pauses, and no
            // click reaches the game during a screen change.
            if (!inTheEnd || (!byQuit && (mTransitions->IsBusy() || !mLevels->IsPausable())))
            {
                EndRun();
                continue;
            }
            Leave(byQuit, true);
            const Values left = Saved(user);
            ExpectKeptAsWaitingKeeps(left, waited, decidedAt, leftAt);
            EXPECT_EQ(left.count("curgame") ? left.at("curgame") : "", resumes) << "the level Play opens";
            EndRun();
        }
}

// ---------------------------------------------------------------------------
// How the player reaches each end

// The camera's five parts carried from the bench to their places, the lens
// after its bellows; `last` of them, the last placed by hand.
const int kCameraParts[][4] = {{130, 150, 430, 260},
                               {100, 360, 327, 260},
                               {250, 410, 430, 140},
                               {560, 400, 560, 260},
                               {720, 200, 630, 260}};
void PlaceCameraParts(LevelEndsTest& t, int count)
{
    for (int i = 0; i < count; ++i)
    {
        t.Tick(100);
        t.Press(static_cast<float>(kCameraParts[i][0]), static_cast<float>(kCameraParts[i][1]));
        t.Tick(100);
        t.Press(static_cast<float>(kCameraParts[i][2]), static_cast<float>(kCameraParts[i][3]));
    }
}

// The porter's argument that convinces him, or another, pressed at the
// start of its line.
void ArguePorter(LevelEndsTest& t, bool convincing)
{
    LineView* view = t.PuzzleView<LineView>();
    ASSERT_TRUE(view);
    const int answer = view->GetAnswer();
    int chosen = answer;
    for (int i = 0; i < view->GetPairCount() && chosen == answer && !convincing; ++i)
        chosen = i;
    const LineView::Pair& pair = view->GetPair(view->GetArgument(chosen).pair);
    t.Press(296, pair.start.y);
    ASSERT_NE(view->GetState(), LineView::kPlaying);
}

// The headline's gaps filled from the type case, each by a press on a block
// of its letter and one on the gap, but the last `leftOut`; its thought is
// clicked away first.
void SetHeadlineBlocks(LevelEndsTest& t, int leftOut)
{
    HeadlineView* view = t.PuzzleView<HeadlineView>();
    ASSERT_TRUE(view);
    t.Press(760, 300);
    t.Tick(100);
    std::vector<int> gaps;
    for (int i = 0; i < HeadlineView::kSlots; ++i)
        if (!view->GetSlot(i).fixed && view->GetSlot(i).block < 0)
            gaps.push_back(i);
    ASSERT_GT(gaps.size(), static_cast<size_t>(leftOut));
    gaps.resize(gaps.size() - static_cast<size_t>(leftOut));
    for (size_t g = 0; g < gaps.size(); ++g)
    {
        const char wanted = view->GetHeadline().At(gaps[g]);
        int place = -1;
        for (int p = 0; p < HeadlineView::kPlaces && place < 0; ++p)
        {
            const int block = view->GetPlace(p).block;
            if (block >= 0 && view->GetBlock(block).letter.At(0) == wanted)
                place = p;
        }
        ASSERT_GE(place, 0) << wanted;
        t.Press(view->GetPlace(place).centre);
        t.Tick(100);
        t.Press(view->GetSlot(gaps[g]).centre);
        if (g + 1 < gaps.size())
            t.Play(500);
    }
}

// The watchman's ten words swept across the seeded board, some backwards
// and some on the slant, after a click beside it closes the thought; with
// `lastOfTheListLeft`, all but the word the list holds last.
const int kWordStrokes[][4] = {{646, 277, 562, 361}, {562, 235, 625, 235}, {583, 382, 709, 256},
                               {562, 403, 646, 403}, {583, 277, 709, 403}, {583, 298, 667, 214},
                               {541, 382, 541, 298}, {709, 298, 709, 382}, {625, 214, 520, 214},
                               {667, 403, 520, 256}};
// The stroke that finds the list's last word; not the last stroke, so the
// stroke left last is still the one that decides.
constexpr size_t kLastOfTheListStroke = 1;
static_assert(kLastOfTheListStroke + 1 < std::size(kWordStrokes));
void FindWords(LevelEndsTest& t, bool lastOfTheListLeft)
{
    WordSearchView* view = t.PuzzleView<WordSearchView>();
    ASSERT_TRUE(view);
    t.Press(780, 300);
    t.Tick(100);
    const size_t count = std::size(kWordStrokes);
    for (size_t s = 0; s < count; ++s)
    {
        if (lastOfTheListLeft && s == kLastOfTheListStroke)
            continue;
        const int* stroke = kWordStrokes[s];
        t.Send(kEventMouseMove, 0, stroke[0], stroke[1]);
        t.Send(kEventLeftDown, 0, stroke[0], stroke[1]);
        t.Tick();
        t.Send(kEventMouseMove, 0, stroke[2], stroke[3]);
        t.Tick();
        t.Send(kEventLeftUp, 0, stroke[2], stroke[3]);
        if (s + 1 < count)
            t.Play(300);
    }
    for (int i = 0; i < view->GetWordCount(); ++i)
        ASSERT_EQ(view->GetWord(i) == WordSearchView::kFound,
                  !lastOfTheListLeft || i + 1 < view->GetWordCount())
            << i << " " << view->GetWord(i).CStr();
}

// How the story's last blank is filled.
enum class LastWord
{
    kRight,
    kByHint,
    // The last two blanks given each other's words: every blank filled, the
    // last by the player's press, and the story not right.
    kSwapped,
};

// The story's blanks typed, each once the typewriter waits at it and the
// notebook has slid in: its right word pressed in the notebook; the last by
// the hint's button, or the last two swapped, when asked.
void TypeTheStory(LevelEndsTest& t, LastWord lastWord)
{
    WriteView* view = t.PuzzleView<WriteView>();
    ASSERT_TRUE(view);
    t.Press(400, 300);
    for (int blank = 0; blank < view->GetAnswerCount(); ++blank)
    {
        for (int i = 0; i < 2000 && !view->GetStory()->IsWaiting(); ++i)
            t.Tick();
        ASSERT_TRUE(view->GetStory()->IsWaiting()) << blank;
        t.Play(1500);
        const bool last = blank + 1 == view->GetAnswerCount();
        if (last && lastWord == LastWord::kByHint)
        {
            view->UseHint();
            break;
        }
        const int slot = view->GetStory()->FirstFreeSlot();
        const bool right = !(lastWord == LastWord::kSwapped && blank + 2 >= view->GetAnswerCount());
        int entry = -1;
        for (int i = 0; i < view->GetAnswerCount() && entry < 0; ++i)
            if (!view->IsEntryUsed(i) &&
                (view->GetEntry(i)->GetText() == view->GetCorrectWord(slot)) == right)
                entry = i;
        ASSERT_GE(entry, 0) << blank;
        const TVec3& word = view->GetEntry(entry)->GetSpec().mMatrix[2];
        const TVec3& book = view->GetNotebook()->GetSpec().mMatrix[2];
        t.Press(static_cast<float>(static_cast<int>(word.x + book.x)),
                static_cast<float>(static_cast<int>(word.y + book.y)));
    }
    ASSERT_EQ(view->GetStory()->FilledCount(), view->GetAnswerCount());
}

// The torn letter's pieces carried onto their places, each picked up where
// it lies and put down on its place, but the last `leftOut`.
void LayTheLetter(LevelEndsTest& t, int leftOut)
{
    TornPictureView* view = t.PuzzleView<TornPictureView>();
    ASSERT_TRUE(view);
    auto placed = [view]
    {
        int count = 0;
        for (int i = 0; i < view->GetPieceCount(); ++i)
            count += view->GetPiece(i).placed ? 1 : 0;
        return count;
    };
    const int wanted = view->GetPieceCount() - leftOut;
    for (int tries = 0; tries < 50 && placed() < wanted; ++tries)
    {
        int piece = -1;
        for (int i = 0; i < view->GetPieceCount() && piece < 0; ++i)
            if (!view->GetPiece(i).placed)
                piece = i;
        // A piece whose middle lies under the HUD's bar is taken by its
        // part above it; a piece over it may be the one taken.
        const TMat3& at = view->GetPiece(piece).sprite->GetSpec().mMatrix;
        for (float y : {at[2].y, 440.0f, at[2].y - 60.0f, at[2].y - 75.0f})
        {
            if (view->GetCarried() >= 0 || y > 440.0f)
                continue;
            t.Tick(100);
            t.Press(at[2].x, y);
        }
        const int carried = view->GetCarried();
        ASSERT_GE(carried, 0) << at[2].x << ", " << at[2].y;
        if (placed() + 1 < wanted)
            t.Tick(100);
        t.Press(view->GetPiece(carried).whole);
    }
    ASSERT_EQ(placed(), wanted);
}
// The letter's popup is closed by a press, as its story asks.
void CloseLetterPopup(LevelEndsTest& t, int frame)
{
    if (frame % 50 == 49)
        t.Press(400, 250);
}

// The developer's four bottles poured one after the other into the tank,
// each given time to settle; a press on a bottle puts the one held down.
void PourEveryBottle(LevelEndsTest& t)
{
    const int cells[4][2] = {{465, 200}, {568, 200}, {671, 200}, {465, 370}};
    for (int c = 0; c < 4; ++c)
    {
        if (c > 0)
        {
            t.Press(static_cast<float>(cells[c][0]), static_cast<float>(cells[c][1]));
            t.Tick(100);
        }
        t.Press(static_cast<float>(cells[c][0]), static_cast<float>(cells[c][1]));
        t.Tick(100);
        t.Press(240, 280);
        if (c < 3)
            t.Play(3200);
    }
    ASSERT_EQ(t.PuzzleView<PhotoPourView>()->GetCanister()->GetTargetPh(), 7);
}

// The agitation: the bottle taken up and carried along its path round the
// sink, until the stroke completes the pattern.
void AgitateThePrint(LevelEndsTest& t)
{
    const int trace[][2] = {{407, 391}, {380, 380}, {355, 370}, {330, 360}, {305, 345},
                            {280, 330}, {255, 315}, {230, 300}, {228, 275}, {225, 250},
                            {223, 225}, {220, 200}, {247, 185}, {275, 170}, {302, 155},
                            {330, 140}, {360, 140}, {390, 140}, {420, 140}, {450, 140},
                            {480, 140}, {507, 157}, {535, 175}, {562, 192}, {590, 210}};
    PhotoShakeView* view = t.PuzzleView<PhotoShakeView>();
    ASSERT_TRUE(view);
    t.Send(kEventMouseMove, 0, 400, 450);
    t.Send(kEventLeftDown, 0, 400, 450);
    for (const auto& point : trace)
    {
        t.Tick();
        t.Send(kEventMouseMove, 0, point[0], point[1]);
        if (view->GetProgress() >= view->GetMinShake())
            return;
    }
    FAIL() << "the stroke did not complete the pattern";
}
// One stroke begun and let go at its start, which starts the clock; then the
// minute runs out.
void LetTheAgitationTimeOut(LevelEndsTest& t)
{
    PhotoShakeView* view = t.PuzzleView<PhotoShakeView>();
    ASSERT_TRUE(view);
    t.Send(kEventMouseMove, 0, 400, 450);
    t.Send(kEventLeftDown, 0, 400, 450);
    t.Tick();
    t.Send(kEventMouseMove, 0, 407, 391);
    t.Tick();
    t.Send(kEventLeftUp, 0, 407, 391);
    for (int i = 0; i < 1000 && view->GetState() == 0; ++i)
        t.Tick(100);
    ASSERT_EQ(view->GetState(), 1);
    ASSERT_LT(view->GetProgress(), view->GetMinShake());
}

// The enlarger's copies brought together by three hints and held there a
// second: the frame they snap together decides it. The print is then
// exposed and its popup closed by presses.
void FocusTheEnlarger(LevelEndsTest& t)
{
    PhotoExposeView* view = t.PuzzleView<PhotoExposeView>();
    ASSERT_TRUE(view);
    for (int i = 0; i < 3; ++i)
        view->UseHint();
    for (int i = 0; i < 200 && !view->IsSolved(); ++i)
        t.Tick();
    ASSERT_TRUE(view->IsSolved());
}
void ExposeThePrint(LevelEndsTest& t, int frame)
{
    if (frame == 10)
        t.Press(36, 278);
    else if (frame % 50 == 49)
        t.Press(364, 240);
}

// The dialogue clicked through, the last click ending it.
void ContinueTheDialogue(LevelEndsTest& t)
{
    for (int step = 0; step < 4; ++step)
    {
        t.Tick(100);
        ASSERT_TRUE(t.TopWindow("continue"));
        t.Click("continue");
    }
    ASSERT_TRUE(t.mTransitions->IsBusy());
}
void SkipTheDialogue(LevelEndsTest& t, bool asked)
{
    t.Tick(100);
    t.Click("skip");
    if (!asked)
        return;
    t.Tick();
    ASSERT_TRUE(t.TopWindow("buttonleft"));
    t.Click("buttonleft");
}

// A screen that moves on by itself: the frame its own timer begins the
// screen change.
void WaitForTheScreenChange(LevelEndsTest& t)
{
    for (int i = 0; i < 2000 && !t.mTransitions->IsBusy(); ++i)
        t.Tick();
    ASSERT_TRUE(t.mTransitions->IsBusy());
}

// The study's objects found, the last by the player's click.
void FindEveryObject(LevelEndsTest& t)
{
    HiddenView* view = t.StudyView();
    ASSERT_TRUE(view);
    // The lessons stop the scene's clock until they are clicked away.
    for (int i = 0; i < 400 && t.Game()->GetPlayTime() < 6000; ++i)
        t.Frame(*view);
    t.FindTheLastObject(*view);
}
// The patrol, brought by four finds, reaches the study's door with the light
// on: the frame it catches the player.
void BeCaught(LevelEndsTest& t)
{
    HiddenView* view = t.StudyView();
    ASSERT_TRUE(view);
    TGameState::Get()->SetState("num_found", "4");
    for (int i = 0; i < 400 && !view->IsCaught(); ++i)
    {
        t.ClickLessonAway(*view);
        t.Tick(i < 300 ? 100 : 16);
    }
    ASSERT_TRUE(view->IsCaught());
    ASSERT_TRUE(t.TopWindow("caught"));
}
// A lesson that comes while the scene plays out is clicked away.
void ClickLessonsAway(LevelEndsTest& t, int)
{
    if (HiddenView* view = t.StudyView())
        t.ClickLessonAway(*view);
}

// The station's one door leads to the inspector; once met, the station's
// exit leads back to the map, whose newsroom opens once the station is done.
void MetTheInspector(CurProfile& profile)
{
    profile.SetInt("dia_inspector01", 1, true);
}
void StationDone(CurProfile& profile)
{
    MetTheInspector(profile);
    profile.SetInt("rss_station01", 1, true);
}
// The chapter's end played up to its tally, the last position kept.
void TallyShown(CurProfile& profile)
{
    StationDone(profile);
    profile.SaveCheckpointAt("sco_01");
}

// A player who has confirmed a dialogue's skip once is not asked again.
void SkippedADialogueBefore(CurProfile& profile)
{
    profile.SetInt("dialog_skipped", 1, true);
}

const LevelEnd kEnds[] = {
    // The puzzles.
    {"the torn letter laid by hand", "tpg_letter01", [](LevelEndsTest& t) { LayTheLetter(t, 0); },
     "mag_camera01", nullptr, CloseLetterPopup},
    {"the torn letter's last piece laid by a hint", "tpg_letter01",
     [](LevelEndsTest& t)
     {
         LayTheLetter(t, 1);
         t.PuzzleView<TornPictureView>()->UseHint();
     },
     "mag_camera01", nullptr, CloseLetterPopup},
    {"the torn letter skipped", "tpg_letter01", [](LevelEndsTest& t) { t.SkipPuzzle(); }, "mag_camera01",
     nullptr, CloseLetterPopup},
    {"the camera assembled by hand", "mag_camera01", [](LevelEndsTest& t) { PlaceCameraParts(t, 5); },
     "plg_porter01"},
    {"the camera's lens set by a hint", "mag_camera01",
     [](LevelEndsTest& t)
     {
         PlaceCameraParts(t, 4);
         t.PuzzleView<EquipmentView>()->UseHint();
     },
     "plg_porter01"},
    {"the camera skipped", "mag_camera01", [](LevelEndsTest& t) { t.SkipPuzzle(); }, "plg_porter01"},
    {"the porter convinced", "plg_porter01", [](LevelEndsTest& t) { ArguePorter(t, true); },
     "hlg_headline01"},
    {"the porter refusing a wrong argument", "plg_porter01", [](LevelEndsTest& t) { ArguePorter(t, false); },
     "plg_porter01"},
    {"the porter skipped", "plg_porter01", [](LevelEndsTest& t) { t.SkipPuzzle(); }, "hlg_headline01"},
    {"the headline set by hand", "hlg_headline01", [](LevelEndsTest& t) { SetHeadlineBlocks(t, 0); },
     "wsg_docks01"},
    {"the headline's last block set by a hint", "hlg_headline01",
     [](LevelEndsTest& t)
     {
         SetHeadlineBlocks(t, 1);
         t.Play(500);
         t.PuzzleView<HeadlineView>()->UseHint();
     },
     "wsg_docks01"},
    {"the headline skipped", "hlg_headline01", [](LevelEndsTest& t) { t.SkipPuzzle(); }, "wsg_docks01"},
    {"the word search solved", "wsg_docks01", [](LevelEndsTest& t) { FindWords(t, false); }, "swg_letter01"},
    {"the word search with the last word of its list still to find", "wsg_docks01",
     [](LevelEndsTest& t) { FindWords(t, true); }, "wsg_docks01"},
    {"the word search quit", "wsg_docks01", [](LevelEndsTest& t) { t.SkipPuzzle(); }, "swg_letter01"},
    {"the story typed by hand", "swg_letter01", [](LevelEndsTest& t) { TypeTheStory(t, LastWord::kRight); },
     "pd3_darkroom01"},
    {"the story's last word given by a hint", "swg_letter01",
     [](LevelEndsTest& t) { TypeTheStory(t, LastWord::kByHint); }, "pd3_darkroom01"},
    {"the story's last two words swapped", "swg_letter01",
     [](LevelEndsTest& t) { TypeTheStory(t, LastWord::kSwapped); }, "swg_letter01"},
    {"the story skipped", "swg_letter01", [](LevelEndsTest& t) { t.SkipPuzzle(); }, "pd3_darkroom01"},
    {"the enlarger focused by hints", "pd3_darkroom01", FocusTheEnlarger, "pd1_darkroom01", nullptr,
     ExposeThePrint},
    {"the enlarger skipped", "pd3_darkroom01", [](LevelEndsTest& t) { t.SkipPuzzle(); }, "pd1_darkroom01",
     nullptr, ExposeThePrint},
    {"the developer poured to pH 7", "pd1_darkroom01", PourEveryBottle, "pd2_darkroom01"},
    {"the developer skipped", "pd1_darkroom01", [](LevelEndsTest& t) { t.SkipPuzzle(); }, "pd2_darkroom01"},
    {"the print agitated by hand", "pd2_darkroom01", AgitateThePrint, "map_city01"},
    {"the print agitated by a hint", "pd2_darkroom01",
     [](LevelEndsTest& t) { t.PuzzleView<PhotoShakeView>()->UseHint(); }, "map_city01"},
    {"the print's minute run out", "pd2_darkroom01", LetTheAgitationTimeOut, "pd2_darkroom01"},
    {"the print's agitation skipped", "pd2_darkroom01", [](LevelEndsTest& t) { t.SkipPuzzle(); },
     "map_city01"},
    // The hidden-object scene.
    {"the study's last object found", "hog_ginjointalley01", FindEveryObject, "hog_ginjointalley01", nullptr,
     ClickLessonsAway},
    {"the study's patrol catching the player", "hog_ginjointalley01", BeCaught, "hog_ginjointalley01",
     nullptr, ClickLessonsAway},
    // The screens between them.
    {"the opening cutscene clicked away", "cut_intro01",
     [](LevelEndsTest& t)
     {
         ASSERT_TRUE(t.PlayUntilShown("splashimage"));
         t.Click("splashimage");
     },
     "chp_01", nullptr, nullptr, 0},
    {"the title card's own time", "chp_01", WaitForTheScreenChange, "hog_ginjointalley01", nullptr, nullptr,
     0},
    {"the map's station chosen", "map_city01", [](LevelEndsTest& t) { t.Press(560, 210); }, "rss_station01"},
    {"the station's door opened", "rss_station01", [](LevelEndsTest& t) { t.Press(400, 246); },
     "dia_inspector01"},
    {"the station left by its exit, the inspector met", "rss_station01",
     [](LevelEndsTest& t)
     {
         ASSERT_TRUE(t.PlayUntilShown("exit"));
         t.Click("exit");
     },
     "map_city01", MetTheInspector},
    {"the map's newsroom chosen, the station done", "map_city01", [](LevelEndsTest& t) { t.Press(300, 110); },
     "sco_01", StationDone},
    {"the dialogue played to its end", "dia_inspector01", ContinueTheDialogue, "rss_station01", nullptr,
     nullptr, 0},
    {"the dialogue skipped, the skip confirmed", "dia_inspector01",
     [](LevelEndsTest& t) { SkipTheDialogue(t, true); }, "rss_station01", nullptr, nullptr, 0},
    {"the dialogue skipped by a player who skipped one before", "dia_inspector01",
     [](LevelEndsTest& t) { SkipTheDialogue(t, false); }, "rss_station01", SkippedADialogueBefore, nullptr,
     0},
    {"the tally continued", "sco_01",
     [](LevelEndsTest& t)
     {
         ASSERT_TRUE(t.PlayUntilShown("continue"));
         t.Click("continue");
     },
     "sco_01", nullptr, nullptr, 0},
    {"the morning paper clicked away", "scripts/newspaper01.lua",
     [](LevelEndsTest& t)
     {
         t.Play(1500);
         ASSERT_TRUE(t.TopWindow("view"));
         t.Click("view");
     },
     "sco_01", TallyShown, nullptr, 0},
    {"the closing cutscene clicked away", "cut_outro01",
     [](LevelEndsTest& t)
     {
         ASSERT_TRUE(t.PlayUntilShown("splashimage"));
         t.Click("splashimage");
     },
     "sco_01", TallyShown, nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(SampleChapter, LevelEndsTest, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<LevelEnd>& info)
                         {
                             std::string name = info.param.what;
                             std::string out;
                             bool upper = true;
                             for (char c : name)
                             {
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                 {
                                     out += upper ? static_cast<char>(std::toupper(c)) : c;
                                     upper = false;
                                 }
                                 else
                                     upper = true;
                             }
                             return out;
                         });

} // namespace

namespace
{

// Opening a level stores it on the disk as the position Play resumes, at
// once, or leaves the position as it was, by its kind; a leave during the
// screen change to it stores what its opening would have. What the opening
// stores is read from the disk, for every kind the game has (a level of the
// sample chapter, or one of the kind's name the chapter does not list), so
// that no kind's column in the kinds table can drift from its opening
// unseen.
class LevelOpeningTest : public GameLoopTest
{
public:
    // The position on the disk, as a run killed then leaves it.
    static std::string SavedPosition(int user)
    {
        TPrefsDB disk(false);
        return disk.GetValue("curgame", "", user).CStr();
    }
    // Back at the main menu, the position stored before the next launch.
    void BackToTheMenu(const char* position)
    {
        EndTransition();
        mLevels->Launch("scripts/mainmenu.lua");
        EndTransition();
        mProfile->SaveCheckpointAt(position);
    }
};

TEST_F(LevelOpeningTest, ALevelStoresItselfAsThePositionWhereItsOpeningDoesAndALeaveOnTheWayStoresTheSame)
{
    UseSampleFiles({"dialog", "rooms", "characters", "cutscenes"});
    const std::map<std::string, const char*> sampleLevels = {
        {"chp_", "chp_01"},         {"cut_", "cut_intro01"},         {"dia_", "dia_inspector01"},
        {"hlg_", "hlg_headline01"}, {"hog_", "hog_ginjointalley01"}, {"mag_", "mag_camera01"},
        {"map_", "map_city01"},     {"pd1_", "pd1_darkroom01"},      {"pd2_", "pd2_darkroom01"},
        {"pd3_", "pd3_darkroom01"}, {"plg_", "plg_porter01"},        {"rss_", "rss_station01"},
        {"sco_", "sco_01"},         {"swg_", "swg_letter01"},        {"tpg_", "tpg_letter01"},
        {"wsg_", "wsg_docks01"}};
    const int user = GameCurrentUser();
    std::set<bool> seen;
    for (const LevelKind& kind : LevelKinds())
    {
        const std::string level = sampleLevels.count(kind.prefix) ? sampleLevels.at(kind.prefix)
                                                                  : std::string(kind.prefix) + "unlisted01";
        SCOPED_TRACE(level);
        const char* before = level == "plg_porter01" ? "mag_camera01" : "plg_porter01";
        BackToTheMenu(before);

        // The opening, read in the frame the level opens.
        mLevels->Launch(level.c_str());
        for (int i = 0; i < 200 && !mTransitions->IsTargetOpen(); ++i)
            Tick();
        ASSERT_TRUE(mTransitions->IsTargetOpen());
        const std::string opened = SavedPosition(user);
        EXPECT_TRUE(opened == level || opened == before) << opened;
        const bool stores = opened == level;
        seen.insert(stores);
        EndTransition();
        // Opened; a cutscene without a picture of its own has led on already.
        ASSERT_TRUE(mLevels->GetCurrentLevel() == level.c_str() || mLevels->GetPrevious() == level.c_str())
            << mLevels->GetCurrentLevel().CStr();
        BackToTheMenu(before);

        // Left on the way there, before the level has opened.
        mLevels->Launch(level.c_str());
        Tick();
        ASSERT_TRUE(mTransitions->IsBusy());
        ASSERT_FALSE(mTransitions->IsTargetOpen());
        RecordReachedEnd();
        EXPECT_EQ(SavedPosition(user), stores ? level : before) << "left on the way";
    }
    // Both sides are there: kinds that store the position, and kinds that
    // leave it.
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
