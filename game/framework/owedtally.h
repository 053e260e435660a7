// What a chapter's score tally owes the high-score file. The tally writes it
// into the player's saved game with the commit that marks the chapter done,
// and it stays there until the high-score file holds it: so whatever moment
// a run ends at (or however long the disk stays full), the next start or
// the tally's next showing writes what is still owed. Its row carries the
// completion's id as its guid, and a medal is held once, so a file that
// already took the tally (the run ended before the record was dropped) is
// given nothing twice.
#pragma once

#include <cstdint>

#include "base/tstring.h"

class TPrefsDB;
class TQmHiscores;

struct OwedTally
{
    TString id;          // the completion's, the guid of the row it gives
    int score = 0;       // the game total at the tally
    uint32_t medals = 0; // bit i: the achievement of medal i (0 to 14) earned

    bool operator==(const OwedTally&) const = default;
};

// Writes the record of the chapter into the user's row without a commit:
// the commit that marks the chapter done carries it to the disk. A record
// of the chapter still owed is taken into it (the better score, the medals
// of both).
void RecordOwedTally(TPrefsDB& prefs, int user, int chapter, const OwedTally& owed);
// A first completion's record: as RecordOwedTally, and owned by the commit
// that marks the chapter done. A commit that finds the chapter done in the
// file already (another copy playing the player completed it first) writes
// none of it, so one completion gives one row.
void RecordCompletion(TPrefsDB& prefs, int user, int chapter, const OwedTally& owed);
// The chapter's record when one is owed; a score out of the tables' range
// is held to it, and medals past the fifteen are dropped.
bool ReadOwedTally(TPrefsDB& prefs, int user, int chapter, OwedTally& owed);
// Gives the high-score file what the user's tallies owe, each tally in one
// save under the user's name, and drops the records the file holds with one
// commit. True when nothing is owed any more (on the disk, once the commit
// went through).
bool PayOwedTallies(TPrefsDB& prefs, TQmHiscores& scores, int user, bool onlyIfBetter);
