/*
 * Reads and writes a player's progress as single keys in the preferences store, building each key
 * from a level or chapter name plus a field. All access goes through a few small helpers that look
 * up the current user on every call, so a change of user takes effect at once. Level results flow
 * from the level's own keys into the record of the current chapter, and a better run replaces the
 * earlier one there. Completion counters depend on the level's completed flag, so they must be
 * updated before the level is marked.
 */
#include "game/framework/curprofile.h"

#include <algorithm>
#include <new>

#include "base/log.h"
#include "game/framework/contentvalues.h"
#include "game/framework/conversions.h"
#include "game/framework/gameprefs.h"
#include "game/framework/levelmanager.h"

namespace
{

// Set by Create and cleared by the destructor; Get hands out this pointer without creating
// anything.
CurProfile* gCurProfile = nullptr;

TString ChapterKey(const char* prefix, int chapter)
{
    return TString(prefix) + IntToString(chapter);
}

TString ChapterRecordKey(int chapter, const char* field)
{
    return TString("chapter_") + IntToString(chapter) + field;
}

// For level "room", suffix "_object_" and index 3 this gives "room_object_3". Save and load both
// use it, so the two sides agree on the names.
TString IndexedKey(const TString& level, const char* suffix, int index)
{
    return level + suffix + IntToString(index);
}

// The story's chapters are 0 to 11: the flow sets no others. -1 is none yet.
const int kLastChapter = 11;

bool IsStoryChapter(int chapter)
{
    return chapter >= -1 && chapter <= kLastChapter;
}

// Far more objects and inventory entries than any scene has.
const int kMaxSavedEntries = 4096;

// Integer division truncates toward zero: 1999 gives 1000 and -500 gives 0.
int WholeSeconds(int milliseconds)
{
    return milliseconds / 1000 * 1000;
}

// The order must match the field arrays in GetChapterRecord and SetChapterRecord, which pair names
// and values by index. A changed name would orphan the values already stored.
const char* const kRecordFields[] = {"hogtotal",  "minigametotal", "bellfound",
                                     "belltotal", "hintused",      "highcombo"};

} // namespace

CurProfile* CurProfile::Create()
{
    // A failed allocation gives null here and from Get, not an exception.
    gCurProfile = new (std::nothrow) CurProfile();
    return gCurProfile;
}

CurProfile* CurProfile::Get()
{
    return gCurProfile;
}

CurProfile::~CurProfile()
{
    // Only the instance the global points to clears it, so destroying another one leaves the
    // active service reachable.
    if (gCurProfile == this)
        gCurProfile = nullptr;
}

int CurProfile::Read(const TString& key, int defaultValue)
{
    return PrefsGetInt(key, defaultValue, GameCurrentUser());
}

void CurProfile::Write(const TString& key, int value, bool commit)
{
    PrefsSetInt(key, value, GameCurrentUser(), commit);
}

TString CurProfile::ReadText(const TString& key)
{
    return PrefsGetText(key, TString(), GameCurrentUser());
}

void CurProfile::WriteText(const TString& key, const TString& value, bool commit)
{
    PrefsSetText(key, value, GameCurrentUser(), commit);
}

int CurProfile::GetInt(const TString& key)
{
    // -1 stands for a key that was never written, so a stored -1 cannot be told from a missing
    // one.
    return Read(key, -1);
}

void CurProfile::SetInt(const TString& key, int value, bool commit)
{
    int user = GameCurrentUser();
    if (user < 0)
        WriteLog("ILLEGAL currentUser");
    PrefsSetInt(key, value, user, commit);
}

int CurProfile::GetCurrentChapter()
{
    // A chapter the flow never sets is damage, not a chapter to hold it to:
    // held to the last chapter it would show and record the first chapter as
    // the last. It counts as none until the flow sets one again.
    const int chapter = Read("curchapter", -1);
    return IsStoryChapter(chapter) ? chapter : -1;
}

bool CurProfile::IsCurrentChapterDamaged()
{
    // A missing chapter reads as -1, which is a valid value, so a new player does not count as
    // damaged.
    return !IsStoryChapter(Read("curchapter", -1));
}

int CurProfile::GetChaptersDone()
{
    const int chapter = GetCurrentChapter();
    if (chapter < 0)
        return 0;
    // With chapter 4 current, the result is 4 once its done flag is 1 and 3 before that. Chapter 0
    // without the flag would give -1, so it is held at 0.
    const bool done = Read(ChapterKey("chapter_done_", chapter), -1) == 1;
    return done ? chapter : std::max(chapter - 1, 0);
}

void CurProfile::SetCurrentChapter(int chapter)
{
    Write("curchapter", chapter);
}

void CurProfile::ResetCurrentChapter()
{
    SetCurrentChapter(0);
}

int CurProfile::GetChapterBatteries(int chapter)
{
    return Read(ChapterKey("battery_chapter_", chapter), 0);
}

int CurProfile::GetChapterCombo(int chapter)
{
    return Read(ChapterKey("combo_chapter_", chapter), 0);
}

int CurProfile::GetChapterSkipped(int chapter)
{
    return Read(ChapterKey("skipped_chapter_", chapter), 0);
}

int CurProfile::GetChapterTime(int chapter)
{
    return Read(ChapterKey("time_chapter_", chapter), 0);
}

int CurProfile::GetChapterTotal(int chapter)
{
    // The default is -1, unlike the other chapter figures, so an unset total differs from a total
    // of 0. Code that sums totals has to raise it to 0 first.
    return Read(ChapterKey("total_chapter_", chapter), -1);
}

void CurProfile::SetChapterBatteries(int chapter, int value)
{
    Write(ChapterKey("battery_chapter_", chapter), value);
}

void CurProfile::SetChapterCombo(int chapter, int value)
{
    Write(ChapterKey("combo_chapter_", chapter), value);
}

void CurProfile::SetChapterSkipped(int chapter, int value)
{
    Write(ChapterKey("skipped_chapter_", chapter), value);
}

void CurProfile::SetChapterTime(int chapter, int milliseconds)
{
    // The rounding happens on each write, so AddChapterTime with 1500 on an empty chapter stores
    // 1000, and another 1500 makes 2500, stored as 2000.
    Write(ChapterKey("time_chapter_", chapter), WholeSeconds(milliseconds));
}

void CurProfile::SetChapterTotal(int chapter, int value)
{
    Write(ChapterKey("total_chapter_", chapter), value);
}

void CurProfile::AddChapterSkipped(int chapter, int amount)
{
    SetChapterSkipped(chapter, SaturatingAdd(std::max(GetChapterSkipped(chapter), 0), amount));
}

void CurProfile::AddChapterTime(int chapter, int milliseconds)
{
    SetChapterTime(chapter, SaturatingAdd(std::max(GetChapterTime(chapter), 0), milliseconds));
}

void CurProfile::AddChapterTotal(int chapter, int amount)
{
    // An unset total reads as -1; raised to 0 first, adding 50 gives 50 and not 49.
    SetChapterTotal(chapter, SaturatingAdd(std::max(GetChapterTotal(chapter), 0), amount));
}

ChapterRecord CurProfile::GetChapterRecord(int chapter)
{
    ChapterRecord r;
    // These pointers follow the order of kRecordFields, so entry i receives the value stored under
    // name i.
    int* fields[] = {&r.hogTotal, &r.minigameTotal, &r.bellFound, &r.bellTotal, &r.hintUsed, &r.highCombo};
    for (int i = 0; i < 6; ++i)
        *fields[i] = Read(ChapterRecordKey(chapter, kRecordFields[i]), -1);
    return r;
}

void CurProfile::SetChapterRecord(int chapter, const ChapterRecord& record)
{
    const int values[] = {record.hogTotal,  record.minigameTotal, record.bellFound,
                          record.bellTotal, record.hintUsed,      record.highCombo};
    for (int i = 0; i < 6; ++i)
        Write(ChapterRecordKey(chapter, kRecordFields[i]), values[i]);
}

ChapterRecord CurProfile::SumChapterRecords()
{
    // Starts from explicit zeros because the struct's own defaults are -1, which would take one
    // off each sum.
    ChapterRecord sum{0, 0, 0, 0, 0, 0};
    // With no current chapter, or chapter 0, the loop does not run and the sums stay 0. The valid
    // range of GetCurrentChapter bounds it at the top.
    for (int chapter = 1; chapter <= GetCurrentChapter(); ++chapter)
    {
        ChapterRecord r = GetChapterRecord(chapter);
        sum.hogTotal = SaturatingAdd(sum.hogTotal, std::max(r.hogTotal, 0));
        sum.minigameTotal = SaturatingAdd(sum.minigameTotal, std::max(r.minigameTotal, 0));
        sum.bellFound = SaturatingAdd(sum.bellFound, std::max(r.bellFound, 0));
        sum.bellTotal = SaturatingAdd(sum.bellTotal, std::max(r.bellTotal, 0));
        sum.hintUsed = SaturatingAdd(sum.hintUsed, std::max(r.hintUsed, 0));
        sum.highCombo = std::max(sum.highCombo, r.highCombo);
    }
    return sum;
}

int CurProfile::GetTotalTime(int chapter)
{
    // A damaged store's times are held at the end of int, not wrapped.
    int total = 0;
    // The limit keeps a huge chapter argument from reading keys for chapters the story does not
    // have. Times count from chapter 0, while GetTotalScore starts at 1.
    for (int i = 0; i <= std::min(chapter, kLastChapter); ++i)
        total = SaturatingAdd(total, std::max(GetChapterTime(i), 0));
    return total;
}

int CurProfile::GetTotalScore(int chapter)
{
    // A damaged store's totals are held at the end of int, not wrapped.
    int total = 0;
    for (int i = 1; i <= std::min(chapter, kLastChapter); ++i)
        total = SaturatingAdd(total, std::max(GetChapterTotal(i), 0));
    return total;
}

LevelStats CurProfile::GetLevelStats(const TString& level)
{
    // The field name follows the level name with no separator, and the bare level name is itself
    // the completed flag, so a level name must not equal another level's name plus a field.
    return LevelStats{Read(level + "total", -1), Read(level + "hintused", -1), Read(level + "timeleft", -1),
                      Read(level + "timespent", -1)};
}

HiddenLevelStats CurProfile::GetHiddenLevelStats(const TString& level)
{
    return HiddenLevelStats{Read(level + "total", -1),     Read(level + "bellfound", -1),
                            Read(level + "belltotal", -1), Read(level + "hintused", -1),
                            Read(level + "highcombo", -1), Read(level + "missclick", -1),
                            Read(level + "timeleft", -1),  Read(level + "timespent", -1)};
}

bool CurProfile::IsLevelCompleted(const TString& level)
{
    // Only a positive value counts, so a missing key and a stored 0 both mean not completed.
    return Read(level, -1) > 0;
}

void CurProfile::MarkLevelCompleted(const TString& level)
{
    Write(level, 1);
}

void CurProfile::RecordLevelResult(const TString& level, int total, int hintUsed, int timeLeft, int timeSpent)
{
    // A result below 0 is one the run does not have (a skip gives -1 for all
    // four): it adds nothing to the chapter's figures and takes nothing from
    // them. The chapter's time is kept in whole seconds, so -1 ms added would
    // take a second off it.
    int chapter = GetCurrentChapter();
    // Must run before MarkLevelCompleted below; afterwards the level would count as completed and
    // a first run's time would never be added.
    if (!IsLevelCompleted(level) && timeSpent >= 0)
        AddChapterTime(chapter, timeSpent);
    LevelStats stored = GetLevelStats(level);
    MarkLevelCompleted(level);
    // An unset total is -1, so a first result of 0 is still recorded. A total equal to the stored
    // one changes nothing.
    if (total < 0 || total <= stored.total)
        return;

    ChapterRecord record = GetChapterRecord(chapter);
    if (stored.total > 0)
    {
        // Takes the earlier run's share out before the new one goes in: with 500 in the chapter,
        // 200 stored and 300 now, 500 - 200 + 300 leaves 600.
        record.minigameTotal = SaturatingSub(record.minigameTotal, stored.total);
        record.hintUsed = SaturatingSub(record.hintUsed, std::max(stored.hintUsed, 0));
    }
    record.minigameTotal = SaturatingAdd(std::max(record.minigameTotal, 0), total);
    record.hintUsed = SaturatingAdd(std::max(record.hintUsed, 0), std::max(hintUsed, 0));
    SetChapterRecord(chapter, record);

    Write(level + "total", total);
    Write(level + "hintused", hintUsed);
    Write(level + "timeleft", timeLeft);
    Write(level + "timespent", timeSpent);
}

void CurProfile::RecordSceneResult(const TString& level, const HiddenLevelStats& run)
{
    const HiddenLevelStats stored = GetHiddenLevelStats(level);
    // Since an unset total reads as -1, a first run with 0 points is kept, while a run with total
    // -1 is dropped before it touches the chapter.
    if (run.total <= stored.total)
        return;

    // The chapter holds each scene's best run once: the run it holds for this
    // scene (none while the scene's total is unset) makes way for this one.
    const bool held = stored.total >= 0;
    // Swaps one figure of the old run for the new one. A sum of 900 with old 300 and new 450
    // becomes 1050; with no run held it becomes 1350. If a damaged sum is smaller than the old
    // share, the difference is held at 0, so the new share still counts in full.
    auto trade = [held](int sum, int old, int now)
    {
        int kept = std::max(sum, 0);
        if (held)
            kept = std::max(SaturatingSub(kept, std::max(old, 0)), 0);
        return SaturatingAdd(kept, std::max(now, 0));
    };
    const int chapter = GetCurrentChapter();
    ChapterRecord record = GetChapterRecord(chapter);
    record.hogTotal = trade(record.hogTotal, stored.total, run.total);
    record.bellFound = trade(record.bellFound, stored.bellFound, run.bellFound);
    record.bellTotal = trade(record.bellTotal, stored.bellTotal, run.bellTotal);
    record.hintUsed = trade(record.hintUsed, stored.hintUsed, run.hintUsed);
    // A maximum cannot have one scene's share taken out, so the combo is only ever raised here.
    record.highCombo = std::max(record.highCombo, run.highCombo);
    SetChapterRecord(chapter, record);

    Write(level + "total", run.total);
    Write(level + "bellfound", run.bellFound);
    Write(level + "belltotal", run.bellTotal);
    Write(level + "hintused", run.hintUsed);
    Write(level + "highcombo", run.highCombo);
    Write(level + "missclick", run.missClick);
    Write(level + "timeleft", run.timeLeft);
    Write(level + "timespent", run.timeSpent);
}

void CurProfile::CountSkippedPuzzle(const TString& level)
{
    // Call this before the level is marked completed, by RecordLevelResult for instance, or the
    // skip is not counted. Replaying a completed level adds nothing.
    if (!IsLevelCompleted(level))
        Write("puzzle_skipped", SaturatingAdd(Read("puzzle_skipped", 0), 1));
}

void CurProfile::CountActivityCompleted(const TString& level)
{
    // Follows the same order rule as CountSkippedPuzzle. The counter is raised from its unset -1
    // to 0 first, so the first activity gives 1.
    if (!IsLevelCompleted(level))
        Write("activity_completed", SaturatingAdd(std::max(Read("activity_completed", -1), 0), 1));
}

int CurProfile::GetPuzzlesSkipped()
{
    return Read("puzzle_skipped", 0);
}

bool CurProfile::HasSkippedPuzzles()
{
    return Read("puzzle_skipped", -1) > 0;
}

int CurProfile::GetActivitiesCompleted()
{
    return std::max(Read("activity_completed", -1), 0);
}

int CurProfile::GetBatteryCount()
{
    return std::max(Read("num_battery", -1), 0);
}

int CurProfile::GetBellCount()
{
    return std::max(Read("num_bell", -1), 0);
}

int CurProfile::GetPowerReserve()
{
    // Not held at 0 like the battery and bell counts, so callers can see -1 while no reserve has
    // been stored.
    return Read("num_reserve", -1);
}

void CurProfile::SetBatteryCount(int count)
{
    Write("num_battery", count);
}

void CurProfile::SetPowerReserve(int reserve)
{
    Write("num_reserve", reserve);
}

void CurProfile::AddBells(int count)
{
    Write("num_bell", SaturatingAdd(std::max(Read("num_bell", -1), 0), count));
}

void CurProfile::SaveCheckpoint()
{
    // Stays empty when there is no level manager, and storing an empty name means there is no
    // position to resume, since HasSavedGame tests the length.
    TString level;
    if (LevelManager* manager = LevelManager::Get())
        level = manager->GetCurrentLevel();
    SaveCheckpointAt(level);
}

void CurProfile::SaveCheckpointAt(const TString& level)
{
    WriteText("curgame", level);
    PrefsCommit();
}

bool CurProfile::HasSavedGame()
{
    return ReadText("curgame").Length() > 0;
}

TString CurProfile::GetSavedGame()
{
    return ReadText("curgame");
}

void CurProfile::ResumeSavedGame()
{
    TString level = ReadText("curgame");
    if (level.Length() > 0)
        if (LevelManager* manager = LevelManager::Get())
            manager->Launch(level);
}

void CurProfile::ClearLevelProgress(const TString& level)
{
    // -1 is the value LoadHiddenLevelState takes as no saved state, so this one key is enough to
    // disable the rest.
    Write(level + "_progress", -1);
}

void CurProfile::SaveHiddenLevelState(const HiddenLevelState& state)
{
    // Each write below passes false for commit except the last, so the state is committed once and
    // not per key. Keep the progress marker last: it is what tells a load that the state is there.
    const TString& l = state.levelName;
    Write(l + "_hints", state.hints, false);
    Write(l + "_batteries", state.batteries, false);
    Write(l + "_found", state.found, false);
    Write(l + "_time", state.time, false);
    Write(l + "_combo", state.combo, false);
    Write(l + "_comboscore", state.comboScore, false);
    Write(l + "_score", state.score, false);
    Write(l + "_missed", state.missed, false);
    Write(l + "_hintmeter", state.hintMeter, false);
    Write(l + "_isdark", state.isDark, false);
    Write(l + "_numobjects", state.objectCount, false);
    // The arrays may be shorter than their counts; missing entries are stored
    // with their load defaults so a reload gives the same record.
    for (int i = 0; i < state.objectCount; ++i)
        Write(IndexedKey(l, "_object_", i), i < int(state.objectStates.size()) ? state.objectStates[i] : -1,
              false);
    Write(l + "_numinventory", state.inventoryCount, false);
    for (int i = 0; i < state.inventoryCount; ++i)
    {
        WriteText(IndexedKey(l, "_inventoryname_", i),
                  i < int(state.inventoryNames.size()) ? state.inventoryNames[i] : TString(), false);
        WriteText(IndexedKey(l, "_inventoryicon_", i),
                  i < int(state.inventoryIcons.size()) ? state.inventoryIcons[i] : TString(), false);
        Write(IndexedKey(l, "_inventorycount_", i),
              i < int(state.inventoryCounts.size()) ? state.inventoryCounts[i] : 1, false);
    }
    Write(l + "_progress", 1, true);
}

bool CurProfile::LoadHiddenLevelState(HiddenLevelState& state)
{
    // The caller must fill in levelName beforehand; it selects the keys and is not itself loaded.
    const TString& l = state.levelName;
    if (Read(l + "_progress", -1) == -1)
        return false;
    // The counts size the arrays; a damaged store must not make the load
    // allocate and read millions of entries.
    int objects = Read(l + "_numobjects", -1);
    int inventory = Read(l + "_numinventory", -1);
    // Checked before any field is assigned, so a refused load leaves the caller's record as it
    // was. Exactly 4096 entries still pass, and a negative count just skips its loop.
    if (objects > kMaxSavedEntries || inventory > kMaxSavedEntries)
    {
        WriteLog("Saved scene %s has damaged counts (%d objects, %d inventory)", l.CStr(), objects,
                 inventory);
        return false;
    }
    // The defaults repeat the struct's initial values, so a key missing from the store gives the
    // same field as a fresh record.
    state.hints = Read(l + "_hints", -1);
    state.batteries = Read(l + "_batteries", -1);
    state.found = Read(l + "_found", -1);
    state.time = Read(l + "_time", -1);
    state.combo = Read(l + "_combo", -1);
    state.comboScore = Read(l + "_comboscore", 0);
    state.score = Read(l + "_score", -1);
    state.missed = Read(l + "_missed", -1);
    state.hintMeter = Read(l + "_hintmeter", 1);
    state.isDark = Read(l + "_isdark", 0);
    state.objectCount = objects;
    // Cleared because the loop appends; a record used for an earlier load would otherwise keep its
    // old entries in front. The inventory lists are cleared for the same reason.
    state.objectStates.clear();
    for (int i = 0; i < state.objectCount; ++i)
        state.objectStates.push_back(Read(IndexedKey(l, "_object_", i), -1));
    state.inventoryCount = inventory;
    state.inventoryNames.clear();
    state.inventoryIcons.clear();
    state.inventoryCounts.clear();
    for (int i = 0; i < state.inventoryCount; ++i)
    {
        state.inventoryNames.push_back(ReadText(IndexedKey(l, "_inventoryname_", i)));
        state.inventoryIcons.push_back(ReadText(IndexedKey(l, "_inventoryicon_", i)));
        // The three lists grow together, so index i is the same item in each of them.
        state.inventoryCounts.push_back(Read(IndexedKey(l, "_inventorycount_", i), 1));
    }
    return true;
}
