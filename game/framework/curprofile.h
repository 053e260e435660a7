// The current player's progress: chapter and level records, the saved
// position, counters and the saved state of hidden-object scenes. Nothing is
// kept here; every call reads or writes the current user's row of the game's
// preferences store (the installation row while no user is selected).
#pragma once

#include <vector>

#include "base/tstring.h"
#include "game/framework/service.h"

// The saved state of one hidden-object scene, stored under the level's keys.
struct HiddenLevelState
{
    TString levelName;
    int hints = -1;
    int batteries = -1;
    int found = -1;
    int time = -1;
    int combo = -1;
    int comboScore = 0;
    int score = -1;
    int missed = -1;
    int hintMeter = 1;
    int isDark = 0;
    int objectCount = -1;
    std::vector<int> objectStates;
    int inventoryCount = -1;
    std::vector<TString> inventoryNames;
    std::vector<TString> inventoryIcons;
    std::vector<int> inventoryCounts;
};

// A chapter's record, in its stored order.
struct ChapterRecord
{
    int hogTotal = -1;
    int minigameTotal = -1;
    int bellFound = -1;
    int bellTotal = -1;
    int hintUsed = -1;
    int highCombo = -1;
};

struct LevelStats
{
    int total = -1;
    int hintUsed = -1;
    int timeLeft = -1;
    int timeSpent = -1;
};

struct HiddenLevelStats
{
    int total = -1;
    int bellFound = -1;
    int bellTotal = -1;
    int hintUsed = -1;
    int highCombo = -1;
    int missClick = -1;
    int timeLeft = -1;
    int timeSpent = -1;
};

class CurProfile : public Service
{
public:
    // Makes the service and stores it in the global.
    static CurProfile* Create();
    // The service, or null.
    static CurProfile* Get();
    ~CurProfile() override;

    int GetInt(const TString& key);
    // Logs "ILLEGAL currentUser" when no user is selected; the value then
    // goes to the installation row.
    void SetInt(const TString& key, int value, bool commit);

    // The stored chapter, 0 to the last chapter; -1 when there is none yet or
    // the stored one is none the flow sets (damaged).
    int GetCurrentChapter();
    // Whether the stored chapter is one the flow never sets.
    bool IsCurrentChapterDamaged();
    // The chapters the player has finished: the current chapter once its
    // tally has marked it done ("chapter_done_" n is 1), else the one before
    // it; 0 without a current chapter. The story counts its chapters from 1.
    int GetChaptersDone();
    void SetCurrentChapter(int chapter);
    void ResetCurrentChapter();

    int GetChapterBatteries(int chapter);
    int GetChapterCombo(int chapter);
    int GetChapterSkipped(int chapter);
    int GetChapterTime(int chapter);
    int GetChapterTotal(int chapter);
    void SetChapterBatteries(int chapter, int value);
    void SetChapterCombo(int chapter, int value);
    void SetChapterSkipped(int chapter, int value);
    // Stored in whole seconds (truncated toward zero).
    void SetChapterTime(int chapter, int milliseconds);
    void SetChapterTotal(int chapter, int value);
    // Read (a negative value as 0), add (held at the ends of int), write back
    // with the setter.
    void AddChapterSkipped(int chapter, int amount);
    void AddChapterTime(int chapter, int milliseconds);
    void AddChapterTotal(int chapter, int amount);

    ChapterRecord GetChapterRecord(int chapter);
    void SetChapterRecord(int chapter, const ChapterRecord& record);
    // Sums of chapters 1 to the current chapter (maximum of the high combo),
    // each negative value counted as 0 and each sum held at the end of int.
    ChapterRecord SumChapterRecords();
    // Positive chapter times of chapters 0 to n (at most the last chapter).
    int GetTotalTime(int chapter);
    // Positive chapter totals of chapters 1 to n (at most the last chapter).
    int GetTotalScore(int chapter);

    LevelStats GetLevelStats(const TString& level);
    HiddenLevelStats GetHiddenLevelStats(const TString& level);
    bool IsLevelCompleted(const TString& level);
    void MarkLevelCompleted(const TString& level);
    // Marks the level completed and keeps the best run: a better total
    // replaces the level's statistics and moves the chapter's mini-game total
    // and hints by the difference. The chapter time grows on a first
    // completion only. A result below 0 (none, as a skip records) adds
    // nothing and takes nothing away.
    void RecordLevelResult(const TString& level, int total, int hintUsed, int timeLeft, int timeSpent);
    // The same for a hidden-object scene: a better total replaces the scene's
    // statistics, and the current chapter's record trades the scene's stored
    // run for this one (scores, bells and hints; the highest combo is kept).
    void RecordSceneResult(const TString& level, const HiddenLevelStats& run);

    void CountSkippedPuzzle(const TString& level);
    void CountActivityCompleted(const TString& level);
    int GetPuzzlesSkipped();
    bool HasSkippedPuzzles();
    int GetActivitiesCompleted();
    int GetBatteryCount();
    int GetBellCount();
    int GetPowerReserve();
    void SetBatteryCount(int count);
    void SetPowerReserve(int reserve);
    void AddBells(int count);

    // Stores the level being played as the position to resume.
    void SaveCheckpoint();
    // Stores `level` as the position to resume: the level an end leads on
    // to, for a player who leaves before it opens.
    void SaveCheckpointAt(const TString& level);
    bool HasSavedGame();
    // The stored position, empty when there is none.
    TString GetSavedGame();
    // Launches the stored position, when there is one.
    void ResumeSavedGame();

    // The scene's saved state is forgotten (its other keys stay).
    void ClearLevelProgress(const TString& level);
    // Writes every field, then marks the state present in one commit.
    void SaveHiddenLevelState(const HiddenLevelState& state);
    // False (and the record untouched) when no state is saved.
    bool LoadHiddenLevelState(HiddenLevelState& state);

private:
    CurProfile() = default;

    int Read(const TString& key, int defaultValue);
    void Write(const TString& key, int value, bool commit = true);
    TString ReadText(const TString& key);
    void WriteText(const TString& key, const TString& value, bool commit = true);
};
