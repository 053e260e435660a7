// The game's saved game on a disk that fills after a count of its writes:
// SQLite's faults from the fixture's start on (a member of the fixture, so
// the settings service opens its store through them), with the folding of
// the journal between two writes left out. A run of the game on a store of
// its own is killed where the disk fills: what it had not committed is lost,
// as the next start finds it.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "data/prefsdb.h"
#include "game/framework/gameprefs.h"
#include "tests/support/sqlitefaults.h"

class FillingDisk
{
public:
    FillingDisk() { TPrefsDB::SetJournalFold(~0ull); }
    ~FillingDisk() { TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes); }
    FillingDisk(const FillingDisk&) = delete;
    FillingDisk& operator=(const FillingDisk&) = delete;

    // Plays `play` as a run of the game on a store of its own, the disk
    // filling after `writes` of its commits (-1: never), and kills it at its
    // end; the game's store is `store` again after it.
    void RunKilled(int writes, TPrefsDB* store, const std::function<void()>& play)
    {
        {
            TPrefsDB run(true);
            SetGamePrefs(&run);
            if (writes >= 0)
                mFaults.FullAfter(writes);
            play();
            mFaults.Set(SqliteFaults::Fault::kFull);
            SetGamePrefs(store);
        }
        mFaults.Set(SqliteFaults::Fault::kNone);
    }
    SqliteFaults& Faults() { return mFaults; }

    // Cuts a change at each of its writes in turn until a cut leaves it
    // whole: `kept(cut)` plays it with the disk filling after `cut` writes
    // and says whether the disk holds it, and after each cut it is played
    // again as the next start plays it (`kept(-1)`), which must keep it.
    // True once one cut left it out and one kept it whole.
    static bool CutAtEveryWrite(int most, const std::function<bool(int cut)>& kept)
    {
        bool refused = false, whole = false;
        for (int writes = 0; writes < most && !whole; ++writes)
        {
            SCOPED_TRACE("the disk full after " + std::to_string(writes) + " writes");
            whole = kept(writes);
            refused = refused || !whole;
            EXPECT_TRUE(kept(-1)) << "played again by the next start";
        }
        return refused && whole;
    }

private:
    SqliteFaults mFaults{SqliteFaults::Fault::kNone};
};
