// A scene that ends on its first ticks with a result of its own: nothing to
// find but a bell, found before it was saved unfinished; four finds, no miss
// and no hint make its total 12000, as the game's result screen counts it.
// And what a store holds of its end: counted (in the scene's own record and
// its chapter's, agreeing) or not at all.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/tgamestate.h"
#include "data/prefsdb.h"
#include "game/framework/bellbar.h"
#include "game/framework/curprofile.h"
#include "game/framework/gameprefs.h"

class FinishedScene
{
public:
    static constexpr int kTotal = 12000;
    static constexpr int kChapter = 2;
    // The scene's level table.
    static constexpr const char* kTable = "{ assets = { { objects = { { type = 'scenery', name = 'bg', "
                                          "image = 'bg' }, { name = 'bell', image = 'none' } } } } }";

    explicit FinishedScene(const char* level) : mLevel(level) {}

    // The scene saved unfinished with its bell found, neither it nor its
    // chapter holding a result, five activities done: in one commit.
    void StoreUnfinished(CurProfile& profile) const
    {
        PrefsSaveAsOne save;
        profile.SetCurrentChapter(kChapter);
        profile.SetChapterRecord(kChapter, ChapterRecord{});
        for (const char* field : {"total", "bellfound", "belltotal", "hintused", "highcombo", "missclick"})
            profile.SetInt(mLevel + field, -1, true);
        profile.SetInt(mLevel, -1, true);
        profile.SetInt("activity_completed", 5, true);
        profile.SetInt(BellKey(mLevel, 1), 1, true);
        HiddenLevelState record;
        record.levelName = mLevel;
        record.time = 1000;
        record.objectCount = 0;
        record.inventoryCount = 0;
        profile.SaveHiddenLevelState(record);
        EXPECT_TRUE(save.Commit());
    }
    // The run the scene ends with, once it is made; no total counted yet.
    static void SetRun()
    {
        TGameState* state = TGameState::Get();
        state->SetState("HiddenGameTotalScore", "");
        state->SetState("num_found", "4");
        state->SetState("num_missclick", "0");
        state->SetState("hintused", "0");
    }
    // The scene's end as `store` holds it: counted (true) or not, with each
    // of its records agreeing.
    bool Counted(TPrefsDB& store, int user) const
    {
        const auto read = [&](const TString& key) { return store.GetIntValue(key, -99, user); };
        const TString chapter = TString::Format("chapter_%d", kChapter);
        const bool done = read(mLevel) == 1;
        EXPECT_EQ(read("activity_completed"), done ? 6 : 5);
        EXPECT_EQ(read(mLevel + "_progress"), done ? -1 : 1);
        EXPECT_EQ(read(mLevel + "total"), done ? kTotal : -1);
        EXPECT_EQ(read(chapter + "hogtotal"), done ? kTotal : -1);
        EXPECT_EQ(read(mLevel + "bellfound"), done ? 1 : -1);
        EXPECT_EQ(read(chapter + "bellfound"), done ? 1 : -1);
        EXPECT_EQ(read(mLevel + "belltotal"), done ? 1 : -1);
        EXPECT_EQ(read(chapter + "belltotal"), done ? 1 : -1);
        EXPECT_EQ(read(mLevel + "missclick"), done ? 0 : -1);
        return done;
    }

private:
    const TString mLevel;
};
