// What a scene stores in the player's profile and what comes back: every
// counter of a scene field by field, a scene the patrol has caught, counters
// restored at the ends of their range, and the finished scene's hand-off to
// the chapter record.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "data/prefsdb.h"
#include "game/framework/basewindow.h"
#include "game/framework/battery.h"
#include "game/framework/bellbar.h"
#include "game/framework/curprofile.h"
#include "game/framework/feedback.h"
#include "game/framework/gamehud.h"
#include "game/framework/gameprefs.h"
#include "game/framework/savenotice.h"
#include "game/framework/service.h"
#include "game/framework/settings.h"
#include "game/hidden/darkness.h"
#include "game/hidden/hiddenobject.h"
#include "tests/hidden/finishedscenefixture.h"
#include "tests/hidden/scenefixture.h"
#include "tests/support/sqlitefaults.h"

namespace
{

const char kLevel[] = "hog_saved01";
// The longest play time the controller counts.
constexpr int kMaxPlayTime = BaseWindow::kMaxPlayTime;

class SceneSaveTest : public SceneTest
{
protected:
    // Two rooms, the first one's objects on the list, and a patrol that
    // comes after the first find and takes 100 ms to reach the door.
    HiddenGame* MakeScene()
    {
        return Make(kLevel, "{ num = 4, objects = { 'a0', 'a1', 'a2', 'a3' }, assets = { " + Room("a", 4) +
                                ", " + Room("b", 3) +
                                " }, patrol = { initialwait = 1, intervalmin = 20000, intervalmax = 30000, "
                                "eta = 100 } }");
    }
    int ProfileInt(const char* suffix) { return mProfile->GetInt(TString(kLevel) + suffix); }
    void SetProfileInt(const char* suffix, int value)
    {
        mProfile->SetInt(TString(kLevel) + suffix, value, true);
    }

    // A saved scene as the profile holds it, with a value of its own in
    // every field so that two fields mixed up show.
    static HiddenLevelState SavedRecord()
    {
        HiddenLevelState record;
        record.levelName = kLevel;
        record.hints = 2;
        record.batteries = -1;
        record.found = 3;
        record.time = 65000;
        record.combo = 7;
        record.comboScore = 11;
        record.score = 0;
        record.missed = 5;
        // Only a full charge is kept: a partial one starts recharging from 0.
        record.hintMeter = 1000;
        record.isDark = 1;
        record.objectCount = 7;
        record.objectStates = {HiddenObject::kStateDone,   HiddenObject::kStateFound,
                               HiddenObject::kStateListed, HiddenObject::kStateListed,
                               HiddenObject::kStateIdle,   HiddenObject::kStateIdle,
                               HiddenObject::kStateIdle};
        record.inventoryCount = 2;
        record.inventoryNames = {"key", "coin"};
        record.inventoryIcons = {"icons/key", "icons/coin"};
        record.inventoryCounts = {1, 3};
        return record;
    }
    // The scene's game-state counters as saved: 20 and up, in their order,
    // except the room, which must be one the scene has.
    static int SavedKey(int index)
    {
        return TString(HiddenView::kSceneKeys[index]) == "room_id" ? 1 : 20 + index;
    }
    // A scene saved with one second played and `combo` as its best chain,
    // with nothing to find: it is finished on its first tick.
    HiddenGame* MakeFinishedScene(int combo)
    {
        HiddenLevelState record;
        record.levelName = kLevel;
        record.combo = combo;
        record.time = 1000;
        record.objectCount = 1;
        record.objectStates = {HiddenObject::kStateIdle};
        record.inventoryCount = 0;
        mProfile->SaveHiddenLevelState(record);
        return Make(kLevel, "{ assets = { { objects = { { type = 'scenery', name = 'bg', image = 'bg' } } } } }");
    }
    void StoreSavedScene(const HiddenLevelState& record)
    {
        mProfile->SaveHiddenLevelState(record);
        for (int i = 0; i < 19; ++i)
            mProfile->SetInt(HiddenView::SceneKey(kLevel, HiddenView::kSceneKeys[i]), SavedKey(i), true);
        SetProfileInt("_state", 2);
        SetProfileInt("_wait", 12345);
        SetProfileInt("_eta", 9000);
        SetProfileInt("_darktime", 0);
        SetProfileInt("_animstep", 0);
    }
};

TEST_F(SceneSaveTest, EveryCounterComesBackAndIsStoredAgainFieldByField)
{
    const HiddenLevelState saved = SavedRecord();
    StoreSavedScene(saved);
    ASSERT_TRUE(MakeScene());

    // What the scene took from the profile.
    EXPECT_EQ(View()->GetObjectsFound(), saved.found);
    EXPECT_EQ(View()->GetHintsUsed(), saved.hints);
    EXPECT_EQ(mGame->GetPlayTime(), saved.time);
    EXPECT_EQ(View()->GetBestChain(), saved.combo);
    EXPECT_EQ(View()->GetChainedTotal(), saved.comboScore);
    EXPECT_EQ(View()->GetTotalMisses(), saved.missed);
    EXPECT_FLOAT_EQ(View()->GetHud()->GetHintCharge(), 1.0f);
    EXPECT_TRUE(View()->GetDarkness()->IsVisible());
    for (int i = 0; i < saved.objectCount; ++i)
        EXPECT_EQ(View()->GetObjects()[i]->GetState(), saved.objectStates[i]) << "object " << i;
    ASSERT_EQ(View()->GetInventoryCount(), saved.inventoryCount);
    for (int i = 0; i < saved.inventoryCount; ++i)
    {
        EXPECT_EQ(View()->GetInventory(i).name, saved.inventoryNames[i]) << i;
        EXPECT_EQ(View()->GetInventory(i).picture, saved.inventoryIcons[i]) << i;
        EXPECT_EQ(View()->GetInventory(i).count, saved.inventoryCounts[i]) << i;
    }
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(State(HiddenView::kSceneKeys[i]), std::to_string(SavedKey(i))) << HiddenView::kSceneKeys[i];
    EXPECT_EQ(View()->GetCurrentRoom(), 1);

    // Stored again at once, every field is what it was.
    View()->SaveProgress();
    HiddenLevelState again;
    again.levelName = kLevel;
    ASSERT_TRUE(mProfile->LoadHiddenLevelState(again));
    EXPECT_EQ(again.hints, saved.hints);
    EXPECT_EQ(again.found, saved.found);
    EXPECT_EQ(again.time, saved.time);
    EXPECT_EQ(again.combo, saved.combo);
    EXPECT_EQ(again.comboScore, saved.comboScore);
    EXPECT_EQ(again.score, saved.score);
    EXPECT_EQ(again.missed, saved.missed);
    EXPECT_EQ(again.hintMeter, saved.hintMeter);
    EXPECT_EQ(again.isDark, saved.isDark);
    EXPECT_EQ(again.objectCount, saved.objectCount);
    EXPECT_EQ(again.objectStates, saved.objectStates);
    EXPECT_EQ(again.inventoryCount, saved.inventoryCount);
    EXPECT_EQ(again.inventoryNames, saved.inventoryNames);
    EXPECT_EQ(again.inventoryIcons, saved.inventoryIcons);
    EXPECT_EQ(again.inventoryCounts, saved.inventoryCounts);
    for (int i = 0; i < 19; ++i)
    {
        // The scene always reopens on the list.
        const bool tab = TString(HiddenView::kSceneKeys[i]) == "cur_tab";
        EXPECT_EQ(mProfile->GetInt(HiddenView::SceneKey(kLevel, HiddenView::kSceneKeys[i])),
                  tab ? 0 : SavedKey(i))
            << HiddenView::kSceneKeys[i];
    }
    EXPECT_EQ(ProfileInt("_state"), 2);
    EXPECT_EQ(ProfileInt("_wait"), 12345);
    EXPECT_EQ(ProfileInt("_eta"), 9000);
    EXPECT_EQ(ProfileInt("_darktime"), 0);
    EXPECT_EQ(ProfileInt("_animstep"), 0);
}

// The patrol at the door ends the scene in the caught screen whatever the
// player does; leaving then, by the pause screen's Main menu, by the map or
// by a focus loss during the arrival, keeps the progress saved before it.
TEST_F(SceneSaveTest, ACaughtSceneIsNeverStoredOverTheSavedProgress)
{
    ASSERT_TRUE(MakeScene());
    mGame->SetPlayTime(5000);
    Run("HiddenViewSaveProgress()");
    ASSERT_EQ(ProfileInt("_progress"), 1);
    ASSERT_EQ(ProfileInt("_state"), 1);
    CloseScene();

    ASSERT_TRUE(MakeScene());
    // A find brings the patrol; it reaches the door 100 ms later.
    SetState("num_found", "1");
    for (int i = 0; i < 20 && View()->GetMode() != HiddenView::kModePatrolArrival; ++i)
        Tick(16);
    ASSERT_EQ(View()->GetMode(), HiddenView::kModePatrolArrival);
    mGame->SetPlayTime(9000);

    // The pause screen's Main menu.
    Run("HiddenViewSaveProgress()");
    EXPECT_EQ(Number("HiddenViewSaveProgress == nil and 1 or 0"), 1);
    // The map button.
    View()->SaveProgress();
    // Once the fade is complete.
    for (int i = 0; i < 100 && !View()->IsCaught(); ++i)
    {
        Frame(100);
        View()->Update();
    }
    ASSERT_TRUE(View()->IsCaught());
    View()->SaveProgress();

    EXPECT_EQ(ProfileInt("_progress"), 1);
    EXPECT_EQ(ProfileInt("_state"), 1);
    EXPECT_EQ(ProfileInt("_time"), 5000);
    EXPECT_EQ(mProfile->GetInt(HiddenView::SceneKey(kLevel, "num_found")), 0);
    CloseScene();

    // Continued, the scene is where it was saved, and nobody comes.
    ASSERT_TRUE(MakeScene());
    EXPECT_EQ(mGame->GetPlayTime(), 5000);
    EXPECT_EQ(State("num_found"), "0");
    for (int i = 0; i < 20; ++i)
        Tick(500);
    EXPECT_EQ(View()->GetMode(), HiddenView::kModeSearch);
    EXPECT_EQ(State("patrol_started"), "0");
}

// Counters read back from a damaged store stay within their range, and the
// next miss, find or tick adds to them without wrapping.
TEST_F(SceneSaveTest, CountersRestoredAtTheEndsOfTheirRangeStayThere)
{
    const struct
    {
        int stored;
        int misses; // restored, then after one more miss
        int missesThen;
        int counts; // hints and chained total; found, held to the scene's objects
        int chain;
        int time;
        int timeLeft;
        float charge;
    } cases[] = {
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, HiddenView::kChainSlots, kMaxPlayTime, 0, 1.0f},
        {INT_MIN, 0, 1, 0, 0, 0, 300000, 0.0f},
        {-1, 0, 1, 0, 0, 0, 300000, 0.0f},
        {0, 0, 1, 0, 0, 0, 300000, 0.0f},
    };
    for (const auto& c : cases)
    {
        HiddenLevelState record = SavedRecord();
        record.isDark = 0;
        record.hints = record.found = record.comboScore = record.missed = c.stored;
        record.combo = record.time = record.hintMeter = c.stored;
        StoreSavedScene(record);
        SetProfileInt("_room_id", 0);
        mProfile->SetInt(HiddenView::SceneKey(kLevel, "num_missclick"), c.stored, true);
        ASSERT_TRUE(MakeScene());
        EXPECT_EQ(View()->GetTotalMisses(), c.misses) << c.stored;
        const int objects = static_cast<int>(View()->GetObjects().size());
        EXPECT_EQ(View()->GetObjectsFound(), std::min(c.counts, objects)) << c.stored;
        EXPECT_EQ(View()->GetHintsUsed(), c.counts) << c.stored;
        EXPECT_EQ(View()->GetChainedTotal(), c.counts) << c.stored;
        EXPECT_EQ(View()->GetBestChain(), c.chain) << c.stored;
        EXPECT_EQ(mGame->GetPlayTime(), c.time) << c.stored;
        EXPECT_EQ(mGame->GetTimeLeft(), c.timeLeft) << c.stored;
        EXPECT_FLOAT_EQ(View()->GetHud()->GetHintCharge(), c.charge) << c.stored;

        // A miss on the bare room.
        View()->OnMouseDown(TWindowPoint{400, 300});
        View()->OnMouseUp(TWindowPoint{400, 300});
        EXPECT_EQ(View()->GetTotalMisses(), c.missesThen) << c.stored;
        EXPECT_EQ(State("num_missclick"), std::to_string(c.stored == INT_MAX ? INT_MAX : c.stored + 1))
            << c.stored;
        Tick(16);
        EXPECT_GE(mGame->GetPlayTime(), c.time) << c.stored;
        EXPECT_LE(mGame->GetPlayTime(), kMaxPlayTime) << c.stored;
        CloseScene();
    }
}

// The finished scene's best chain goes to the chapter's record only when it
// beats it; the play time is added to the chapter's time.
TEST_F(SceneSaveTest, AFinishedSceneRaisesTheChaptersBestChainOnlyAboveIt)
{
    const int best = 9;
    const struct
    {
        int before;
        int after;
    } cases[] = {{best - 1, best}, {best, best}, {best + 1, best + 1}};
    mProfile->SetCurrentChapter(2);
    for (const auto& c : cases)
    {
        mProfile->SetChapterCombo(2, c.before);
        mProfile->SetChapterCombo(1, 0);
        const int chapterTime = mProfile->GetChapterTime(2);
        ASSERT_TRUE(MakeFinishedScene(best));
        ASSERT_EQ(View()->GetBestChain(), best);
        for (int i = 0; i < 10 && !mGame->IsEnded(); ++i)
            Tick();
        ASSERT_TRUE(mGame->IsEnded());
        EXPECT_EQ(mProfile->GetChapterCombo(2), c.after) << c.before;
        EXPECT_EQ(mProfile->GetChapterCombo(1), 0) << c.before;
        // The chapter counts whole seconds.
        EXPECT_EQ(mProfile->GetChapterTime(2), (chapterTime + mGame->GetPlayTime()) / 1000 * 1000)
            << c.before;
        EXPECT_GE(mGame->GetPlayTime(), 1000);
        CloseScene();
    }
}

class SceneOnAFillingDiskTest : public SceneSaveTest
{
protected:
    void SetUp() override
    {
        mFaults = std::make_unique<SqliteFaults>(SqliteFaults::Fault::kNone);
        // The disk fills after a count of the scene's writes: folding the
        // journal between them, which takes the same lock, is left out.
        TPrefsDB::SetJournalFold(~0ull);
        SceneSaveTest::SetUp();
    }
    void TearDown() override
    {
        SetGamePrefs(mSettings ? mSettings->GetPrefs() : nullptr);
        mRun.reset();
        SceneSaveTest::TearDown();
        TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
        mFaults.reset();
    }
    // The game's store opened anew from what the disk holds, as the next
    // start opens it, for one run of the scene.
    void BeginRun()
    {
        mRun = std::make_unique<TPrefsDB>(true);
        SetGamePrefs(mRun.get());
    }
    // The run killed there: the disk is full as it ends, so nothing more of
    // it reaches the disk.
    void KillRun()
    {
        mFaults->Set(SqliteFaults::Fault::kFull);
        CloseScene();
        SetGamePrefs(mSettings->GetPrefs());
        mRun.reset();
        mFaults->Set(SqliteFaults::Fault::kNone);
    }
    std::unique_ptr<SqliteFaults> mFaults;
    std::unique_ptr<TPrefsDB> mRun;
};

// Whatever moment a scene's save is cut at (the disk filling after each of
// its writes in turn, and the saved game read from the disk there, as the
// next start would find it), the disk holds the scene as it was saved before
// or as it is saved now, never some of each: the record, the patrol's marks
// and the counters go in one commit, and a scene's end likewise.
TEST_F(SceneOnAFillingDiskTest, ASceneSaveReachesTheDiskWholeOrNotAtAll)
{
    const TString missKey = HiddenView::SceneKey(kLevel, "num_missclick");
    const TString lastKey = HiddenView::SceneKey(kLevel, "num_object_chained");
    bool refused = false, whole = false;
    for (int writes = 0; writes < 40 && !whole; ++writes)
    {
        SCOPED_TRACE("the disk full after " + std::to_string(writes) + " writes");
        StoreSavedScene(SavedRecord());
        ASSERT_TRUE(MakeScene());
        mGame->SetPlayTime(70000);
        SetState("num_missclick", "99");
        SetState("num_object_chained", "98");
        mFaults->FullAfter(writes);
        View()->SaveProgress();
        mFaults->Set(SqliteFaults::Fault::kNone);

        TPrefsDB disk(false);
        const int user = GameCurrentUser();
        const bool time = disk.GetIntValue(TString(kLevel) + "_time", -1, user) == 70000;
        EXPECT_EQ(disk.GetIntValue(missKey, -1, user) == 99, time);
        EXPECT_EQ(disk.GetIntValue(lastKey, -1, user) == 98, time);
        refused = refused || !time;
        whole = time;
        CloseScene();
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(whole);
}

// Every value a scene's save writes, by key: the record with each object's
// state, the counters, the patrol's marks and the tutorial's (its lessons'
// marks, its time and the flags kept for the player), as `read` gives them.
template <class Read> std::map<std::string, int> SceneSaveValues(Read read)
{
    const TString level(kLevel);
    std::map<std::string, int> values;
    auto keep = [&](const TString& key) { values[key.CStr()] = read(key); };
    for (const char* field : {"_progress", "_hints", "_batteries", "_found", "_time", "_combo", "_comboscore",
                              "_score", "_missed", "_hintmeter", "_isdark", "_numobjects", "_numinventory",
                              "_state", "_wait", "_eta", "_darktime", "_animstep", "_tutorial_time"})
        keep(level + field);
    for (int i = 0; i < 7; ++i)
        keep(level + TString::Format("_object_%d", i));
    for (int i = 0; i < 2; ++i)
        keep(level + TString::Format("_inventorycount_%d", i));
    for (const char* key : HiddenView::kSceneKeys)
        keep(HiddenView::SceneKey(level, key));
    for (int i = 0; i < Feedback::kSentinels; ++i)
        keep(level + TString::Format("_sentinel_%d", i));
    for (const char* flag : Feedback::kTutorialFlags)
        keep(flag);
    return values;
}

// Cut at any moment, a scene's save leaves every one of its values as saved
// before or as saved now: played on after it was continued (a find, the
// patrol's wait and the tutorial's clock run on, a lesson flag set), each
// part of the save differs from the one before it, and no cut mixes them.
TEST_F(SceneOnAFillingDiskTest, EveryValueOfASceneSaveReachesTheDiskInItsOneCommit)
{
    std::vector<std::map<std::string, int>> cuts;
    std::map<std::string, int> before, whole;
    for (int writes = 0; writes < 80 && whole.empty(); ++writes)
    {
        SCOPED_TRACE("the disk full after " + std::to_string(writes) + " writes");
        // With the light on, the patrol's wait for its next visit runs.
        HiddenLevelState record = SavedRecord();
        record.isDark = 0;
        StoreSavedScene(record);
        for (const char* flag : Feedback::kTutorialFlags)
            mProfile->SetInt(flag, 0, true);
        BeginRun();
        ASSERT_TRUE(MakeScene());
        const int user = GameCurrentUser();
        const auto onDisk = [user]
        {
            TPrefsDB disk(false);
            return SceneSaveValues([&](const TString& key) { return disk.GetIntValue(key, -99, user); });
        };
        if (writes == 0)
            before = onDisk();
        for (int i = 0; i < 5; ++i)
            Tick(100);
        View()->GetObjects()[2]->SetState(HiddenObject::kStateDone);
        mGame->SetPlayTime(70000);
        SetState("num_missclick", "99");
        SetState("tut_hint_done", "1");
        mFaults->FullAfter(writes);
        View()->SaveProgress();
        mFaults->Set(SqliteFaults::Fault::kNone);
        KillRun();
        const auto cut = onDisk();
        if (cut != before)
            whole = cut;
        cuts.push_back(cut);
    }
    ASSERT_FALSE(whole.empty());
    // Each part of the save is seen to change: one of its values at least.
    const std::string level(kLevel);
    const std::vector<std::vector<std::string>> parts = {
        {level + "_time"},
        {level + "_object_2"},
        {HiddenView::SceneKey(kLevel, "num_missclick").CStr()},
        {level + "_state", level + "_wait", level + "_eta", level + "_darktime", level + "_animstep"},
        {level + "_tutorial_time", level + "_sentinel_0"},
        {"tut_hint_done"}};
    for (const auto& part : parts)
        EXPECT_TRUE(std::any_of(part.begin(), part.end(),
                                [&](const std::string& key) { return before.at(key) != whole.at(key); }))
            << part.front();
    for (size_t i = 0; i < cuts.size(); ++i)
        EXPECT_TRUE(cuts[i] == before || cuts[i] == whole) << "cut after " << i << " writes";
    EXPECT_GT(cuts.size(), 1u);
}

// A bell or a battery picked up is counted and marked taken in one commit:
// cut before it, neither; after it, both. Never counted and still lying
// there to be counted again, nor taken and missing from the count.
TEST_F(SceneOnAFillingDiskTest, ABellOrABatteryPickedUpIsCountedAndTakenTogether)
{
    for (bool bell : {true, false})
        for (int writes : {0, 1})
        {
            SCOPED_TRACE(std::string(bell ? "a bell" : "a battery") + ", the disk full after " +
                         std::to_string(writes) + " writes");
            const char* const count = bell ? "num_bell" : "num_battery";
            const TString taken = bell ? BellKey(kLevel, 5) : BatteryKey(kLevel, 5);
            mProfile->SetInt(taken, -1, true);
            BeginRun();
            ASSERT_TRUE(MakeScene());
            mProfile->SetInt(count, 3, true);
            mFaults->FullAfter(writes);
            if (bell)
                View()->GetHud()->CollectBell(5, kLevel);
            else
                View()->GetHud()->CollectBattery(5, kLevel);
            KillRun();
            TPrefsDB disk(false);
            const int user = GameCurrentUser();
            const bool marked = disk.GetIntValue(taken, -99, user) == 1;
            EXPECT_EQ(marked, writes == 1);
            EXPECT_EQ(disk.GetIntValue(count, -99, user), marked ? 4 : 3);
        }
}

// Cut at any moment, a finished scene's end leaves the scene either counted
// done with its saved progress cleared or neither: never counted and still
// resumable, where the next end would count it a second time.
TEST_F(SceneOnAFillingDiskTest, ASceneEndReachesTheDiskWholeOrNotAtAll)
{
    mProfile->SetCurrentChapter(2);
    bool refused = false, whole = false;
    for (int writes = 0; writes < 40 && !whole; ++writes)
    {
        SCOPED_TRACE("the disk full after " + std::to_string(writes) + " writes");
        mProfile->SetInt(kLevel, -1, true);
        mProfile->SetInt("activity_completed", 5, true);
        ASSERT_TRUE(MakeFinishedScene(0));
        mFaults->FullAfter(writes);
        for (int i = 0; i < 10 && !mGame->IsEnded(); ++i)
            Tick();
        mFaults->Set(SqliteFaults::Fault::kNone);
        ASSERT_TRUE(mGame->IsEnded());

        TPrefsDB disk(false);
        const int user = GameCurrentUser();
        const bool done = disk.GetIntValue(kLevel, -1, user) == 1;
        EXPECT_EQ(disk.GetIntValue("activity_completed", -1, user), done ? 6 : 5);
        EXPECT_EQ(disk.GetIntValue(TString(kLevel) + "_progress", 0, user), done ? -1 : 1);
        refused = refused || !done;
        whole = done;
        CloseScene();
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(whole);
}

// The finished scene's run as the next start plays it: the store opened
// anew from what the disk holds; with `writes`, the disk fills after that
// many of the end's commits and the run is killed there.
class SceneEndOnAFillingDiskTest : public SceneOnAFillingDiskTest
{
protected:
    void SetUp() override
    {
        SceneOnAFillingDiskTest::SetUp();
        // The game's own result screen counts the score.
        UseSampleFiles({"scripts"});
    }
    void PlayToTheEnd(int writes)
    {
        BeginRun();
        ASSERT_TRUE(Make(kLevel, FinishedScene::kTable));
        FinishedScene::SetRun();
        if (writes >= 0)
            mFaults->FullAfter(writes);
        for (int i = 0; i < 10 && !mGame->IsEnded(); ++i)
            Tick();
        EXPECT_TRUE(mGame->IsEnded());
        KillRun();
    }
    const FinishedScene mScene{kLevel};
};

// Cut at any moment (the disk filling after each of its commits in turn, the
// run killed there), a finished scene's end leaves its result counted in its
// chapter and in the scene's own record together, or in neither, with the
// scene counted done and its saved progress cleared with them: the next
// start then resumes it or not, and playing it to its end counts it once.
TEST_F(SceneEndOnAFillingDiskTest, ItsResultIsCountedOnceInItsChapterWhereverItsEndIsCut)
{
    // On until the end was whole after three cuts in a row: past its last
    // commit.
    bool refused = false;
    int whole = 0;
    for (int writes = 0; writes < 60 && whole < 3; ++writes)
    {
        SCOPED_TRACE("the disk full after " + std::to_string(writes) + " of the end's commits");
        mScene.StoreUnfinished(*mProfile);
        PlayToTheEnd(writes);
        {
            TPrefsDB disk(false);
            const bool done = mScene.Counted(disk, GameCurrentUser());
            refused = refused || !done;
            whole = done ? whole + 1 : 0;
        }
        // The next start plays it to its end: counted once, however the
        // last end was cut.
        PlayToTheEnd(-1);
        TPrefsDB disk(false);
        EXPECT_TRUE(mScene.Counted(disk, GameCurrentUser()));
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(whole, 3);
}

// A saved game as a store reads it: its players in the file's order with
// their lasting identities and their values, the installation's values, the
// player the next start greets and the mark of the last marked change. A
// value the saved game does not hold reads as kNone.
struct SavedGame
{
    static constexpr const char* kNone = "(none)";
    // The keys read: the players' and the installation's.
    struct Keys
    {
        std::set<std::string> players;
        std::set<std::string> globals;
    };

    std::vector<long long> identities;
    std::vector<std::map<std::string, std::string>> players;
    std::map<std::string, std::string> globals;
    int greeted = -1;
    // kNone where the store could not read it: a file that is not a store
    // yet (a first start killed before it made its tables).
    std::string mark;

    static SavedGame Read(TPrefsDB& store, const Keys& keys)
    {
        SavedGame game;
        for (int user = 0; user < store.GetUserCount(); ++user)
        {
            game.identities.push_back(store.GetUserIdentity(user));
            auto& values = game.players.emplace_back();
            for (const std::string& key : keys.players)
                values[key] = store.GetValue(key.c_str(), kNone, user).CStr();
        }
        for (const std::string& key : keys.globals)
            game.globals[key] = store.GetValue(key.c_str(), kNone, -1).CStr();
        game.greeted = store.GetGreetedUser("curuser");
        TString mark;
        game.mark = store.GetCommittedMark(mark) ? mark.CStr() : kNone;
        return game;
    }
    // The same with only these keys' values.
    SavedGame Only(const Keys& keys) const
    {
        SavedGame game = *this;
        for (auto& values : game.players)
            std::erase_if(values, [&](const auto& value) { return !keys.players.count(value.first); });
        std::erase_if(game.globals, [&](const auto& value) { return !keys.globals.count(value.first); });
        return game;
    }
    // Field by field, each difference named: the players and their values
    // as expected, and every value of the installation's that is expected
    // (a start writes its greeting into ones a new saved game lacks).
    static void ExpectKept(const SavedGame& found, const SavedGame& expected)
    {
        ASSERT_EQ(found.players.size(), expected.players.size()) << "players";
        EXPECT_EQ(found.identities, expected.identities);
        for (size_t user = 0; user < expected.players.size(); ++user)
            for (const auto& [key, value] : expected.players[user])
                EXPECT_EQ(found.players[user].count(key) ? found.players[user].at(key) : "(not read)", value)
                    << "player " << user << ", " << key;
        for (const auto& [key, value] : expected.globals)
        {
            if (value == kNone)
                continue;
            EXPECT_EQ(found.globals.count(key) ? found.globals.at(key) : "(not read)", value) << key;
        }
        EXPECT_EQ(found.greeted, expected.greeted) << "the greeted player";
        if (expected.mark != kNone)
        {
            EXPECT_EQ(found.mark, expected.mark) << "the mark";
        }
    }
};

// A first start, a scene's saves and its end, with the saved game copied as
// a run killed right after each of their commits leaves it: SQLite's file
// layer (see sqlitefaults.h) has the file and the journals beside it copied
// with plain reads as each commit's transaction ends, so the run goes on
// undisturbed. The store folds its journal into the file as the game has it,
// so the later copies hold journals begun after a fold.
class SavedGameKilledAfterACommitTest : public SceneSaveTest
{
protected:
    static constexpr const char* kBeside[] = {"", "-wal", "-shm", "-journal"};

    struct Copy
    {
        std::filesystem::path folder;
        std::string during;
    };
    // A part of the run and what the store held once it was made: the
    // copies taken during it, and whether the game makes it as one commit.
    struct Step
    {
        std::string what;
        size_t firstCopy;
        size_t endCopy;
        SavedGame held;
        bool oneCommit;
    };

    void SetUp() override
    {
        mFaults = std::make_unique<SqliteFaults>(SqliteFaults::Fault::kNone);
        mFaults->AfterEachCommit([this] { CopySavedGame(); });
        SceneSaveTest::SetUp();
        // The game's own result screen counts the scene's total.
        UseSampleFiles({"scripts"});
    }
    void TearDown() override
    {
        SceneSaveTest::TearDown();
        mFaults.reset();
    }

    std::filesystem::path UserFolder() const { return mRoot / "home/user"; }
    void CopySavedGame()
    {
        const std::filesystem::path to = mRoot / "killed" / std::to_string(mCopies.size());
        std::filesystem::create_directories(to);
        for (const char* beside : kBeside)
        {
            std::ifstream in(UserFolder() / (std::string("prefsdb.dat") + beside), std::ios::binary);
            if (in)
                std::ofstream(to / (std::string("prefsdb.dat") + beside), std::ios::binary) << in.rdbuf();
        }
        mCopies.push_back({to, mDuring});
    }
    // Puts the copy's files in the user's data folder, alone.
    void PutInUserFolder(const std::filesystem::path& copy)
    {
        std::filesystem::remove_all(UserFolder());
        std::filesystem::create_directories(UserFolder());
        for (const auto& entry : std::filesystem::directory_iterator(copy))
            std::filesystem::copy_file(entry.path(), UserFolder() / entry.path().filename());
    }
    // Whether the copy's write-ahead log was begun after the store folded an
    // earlier one into the file: its header counts the folds before it.
    static bool LogBegunAfterAFold(const std::filesystem::path& copy)
    {
        std::ifstream in(copy / "prefsdb.dat-wal", std::ios::binary);
        unsigned char header[16] = {};
        return in.read(reinterpret_cast<char*>(header), sizeof header) &&
               (header[12] | header[13] | header[14] | header[15]) != 0;
    }

    // The commits the copy's write-ahead log holds: frames of the log's
    // present salt whose header gives the file's size after a commit (0 for
    // a copy without a log).
    static int CommitsInLog(const std::filesystem::path& copy)
    {
        std::ifstream in(copy / "prefsdb.dat-wal", std::ios::binary);
        const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto word = [&](size_t at)
        {
            return static_cast<uint32_t>(static_cast<unsigned char>(log[at])) << 24 |
                   static_cast<uint32_t>(static_cast<unsigned char>(log[at + 1])) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(log[at + 2])) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(log[at + 3]));
        };
        if (log.size() < 32)
            return 0;
        const size_t frame = 24 + word(8);
        int commits = 0;
        for (size_t at = 32; at + frame <= log.size(); at += frame)
            if (log.compare(at + 8, 8, log, 16, 8) == 0 && word(at + 4) != 0)
                ++commits;
        return commits;
    }

    // What was committed when the copy was taken, as SQLite itself reads it
    // (its journals taken into the file in a folder of its own, where no
    // judgement of the store's applies), with every key the file holds.
    SavedGame Committed(const std::filesystem::path& copy, SavedGame::Keys& keys)
    {
        const std::filesystem::path folder = mRoot / "committed";
        std::filesystem::remove_all(folder);
        std::filesystem::copy(copy, folder);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((folder / "prefsdb.dat").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        // A first start killed as it began holds no tables yet.
        for (auto [sql, into] : {std::pair{"SELECT key FROM user_values", &keys.players},
                                 std::pair{"SELECT key FROM globals", &keys.globals}})
        {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW)
                into->insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        for (const char* beside : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(std::filesystem::exists(folder / (std::string("prefsdb.dat") + beside))) << beside;
        PutInUserFolder(folder);
        TPrefsDB file(false);
        return SavedGame::Read(file, keys);
    }
    // The next start on the copy, as the game's start makes its services:
    // what its store holds, once the player was told nothing of it.
    SavedGame NextStart(const std::filesystem::path& copy, const SavedGame::Keys& keys)
    {
        PutInUserFolder(copy);
        ResetSaveNotice();
        Settings* settings = Settings::Create();
        CurProfile::Create();
        TPrefsDB& store = *settings->GetPrefs();
        EXPECT_EQ(store.GetOpenTrouble(), TPrefsTrouble::kNone);
        EXPECT_STREQ(store.GetForeignJournal().CStr(), "");
        EXPECT_STREQ(store.GetKeptBeforeLog().CStr(), "");
        EXPECT_STREQ(store.GetMovedAsideTo().CStr(), "");
        EXPECT_FALSE(IsSaveNoticeDue()) << TakeSaveNoticeText().CStr();
        const SavedGame kept = SavedGame::Read(store, keys);
        EXPECT_EQ(GameCurrentUser(), kept.greeted);
        ShutdownAllServices();
        for (const auto& entry : std::filesystem::directory_iterator(UserFolder()))
        {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".bad"), std::string::npos) << name;
            EXPECT_EQ(name.find(".before"), std::string::npos) << name;
        }
        return kept;
    }

    // Every key the run writes: the players' names and volumes, the scene's
    // saved progress, its result and its chapter's record.
    static SavedGame::Keys KeysOfTheRun()
    {
        SavedGame::Keys keys;
        for (const auto& [key, value] : SceneSaveValues([](const TString&) { return 0; }))
            keys.players.insert(key);
        const std::string level(kLevel), chapter = std::to_string(FinishedScene::kChapter);
        keys.players.insert({"name", "soundlevel", "musiclevel", "voicelevel", "soundoff",
                             "activity_completed", level, BellKey(kLevel, 1).CStr(),
                             "combo_chapter_" + chapter, "time_chapter_" + chapter});
        for (const char* field : {"total", "bellfound", "belltotal", "hintused", "highcombo", "missclick"})
            keys.players.insert(level + field);
        for (const char* field :
             {"hogtotal", "minigametotal", "bellfound", "belltotal", "hintused", "highcombo"})
            keys.players.insert("chapter_" + chapter + field);
        keys.globals = {"curuser", "curuserid"};
        return keys;
    }
    // What the game's store holds now, of the run's keys.
    static SavedGame Held() { return SavedGame::Read(*GamePrefs(), KeysOfTheRun()); }

    std::unique_ptr<SqliteFaults> mFaults;
    std::vector<Copy> mCopies;
    std::string mDuring = "the first start";
    const FinishedScene mScene{kLevel};
};

// Killed right after any commit of a first start (the store made, the first
// player named and chosen), of a scene's saves or of its end, the saved game
// keeps at the next start every change committed up to the kill, field by
// field as the file and its journals hold them, and the player is told
// nothing: no damage, no journal that is not its own, nothing set aside or
// kept beside. Each save and the end reach the file as the store held them
// once they were made, never a part of them.
TEST_F(SavedGameKilledAfterACommitTest, TheNextStartKeepsEveryChangeCommittedBeforeTheKillAndTellsNothing)
{
    std::vector<Step> steps;
    steps.push_back({mDuring, 0, mCopies.size(), Held(), false});
    mDuring = "the scene's opening";
    // Saved again and again as the scene is played, the journal grows past
    // the size at which the store folds it into the file.
    ASSERT_TRUE(MakeScene());
    for (int save = 1; save <= 8; ++save)
    {
        Tick(100);
        mGame->SetPlayTime(10000 * save);
        SetState("num_missclick", std::to_string(save));
        View()->GetObjects()[save % 4]->SetState(HiddenObject::kStateDone);
        mDuring = "save " + std::to_string(save);
        const size_t first = mCopies.size();
        View()->SaveProgress();
        steps.push_back({mDuring, first, mCopies.size(), Held(), true});
        mDuring = "play after save " + std::to_string(save);
    }
    CloseScene();
    mDuring = "the finished scene stored";
    mScene.StoreUnfinished(*mProfile);
    ASSERT_TRUE(Make(kLevel, FinishedScene::kTable));
    FinishedScene::SetRun();
    mDuring = "the end";
    const size_t first = mCopies.size();
    for (int i = 0; i < 10 && !mGame->IsEnded(); ++i)
        Tick();
    ASSERT_TRUE(mGame->IsEnded());
    steps.push_back({mDuring, first, mCopies.size(), Held(), true});
    mDuring = "after the end";
    CloseScene();
    // The run is over: nothing more is copied, and only now are the copies
    // read.
    mFaults->AfterEachCommit(nullptr);
    ShutdownAllServices();
    mFaults.reset();
    InitLog(Root("log"));

    ASSERT_FALSE(mCopies.empty());
    EXPECT_FALSE(LogBegunAfterAFold(mCopies.front().folder));
    size_t afterAFold = 0;
    int commitsBefore = 0;
    std::vector<SavedGame> committed;
    for (size_t k = 0; k < mCopies.size(); ++k)
    {
        const Copy& copy = mCopies[k];
        SCOPED_TRACE("killed after commit " + std::to_string(k) + ", during " + copy.during);
        afterAFold += LogBegunAfterAFold(copy.folder) ? 1 : 0;
        // No commit went uncopied: each copy's log holds one commit more
        // than the last one's, or begins anew with its first.
        const int commits = CommitsInLog(copy.folder);
        if (commits > 0)
        {
            EXPECT_TRUE(commits == commitsBefore + 1 || commits == 1)
                << commits << " after " << commitsBefore;
        }
        commitsBefore = commits;
        SavedGame::Keys keys = KeysOfTheRun();
        committed.push_back(Committed(copy.folder, keys));
        SavedGame::ExpectKept(NextStart(copy.folder, keys), committed.back());
    }
    EXPECT_GT(afterAFold, 0u);
    // What the store held once each step was made is what its commits left:
    // every commit of a save or of the end (the game makes each as one, so a
    // part of it never reaches the file alone), the last one of the first
    // start.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        ASSERT_LT(step.firstCopy, step.endCopy) << "no commit copied";
        const size_t from = step.oneCommit ? step.firstCopy : step.endCopy - 1;
        for (size_t k = from; k < step.endCopy; ++k)
            SavedGame::ExpectKept(committed[k].Only(KeysOfTheRun()), step.held);
    }
}

} // namespace
