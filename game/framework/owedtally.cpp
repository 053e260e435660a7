#include "game/framework/owedtally.h"

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "data/prefsdb.h"
#include "game/framework/gamenames.h"
#include "online/tqmhiscores.h"

namespace
{

// The chapters the flow sets: 0 to 11.
const int kChapters = 12;
// The widest score the tally gives.
const int kWidestScore = 999999999;
// A guid is 36 characters; anything far longer is not one the game made.
const int kMaxIdLength = 64;

TString Key(const char* prefix, int chapter)
{
    return TString::Format("%s%d", prefix, chapter);
}

} // namespace

void RecordOwedTally(TPrefsDB& prefs, int user, int chapter, const OwedTally& owed)
{
    // A completion of the chapter that the file has not taken yet (it
    // refused every write since) is not dropped for this one: the record
    // owes the better score and every medal of both. The table keeps a
    // player's best row only, so a file that took the older one gets
    // nothing of it twice.
    OwedTally record = owed;
    OwedTally older;
    if (ReadOwedTally(prefs, user, chapter, older))
    {
        record.score = std::max(record.score, older.score);
        record.medals |= older.medals;
    }
    prefs.SetValue(Key("tally_id_", chapter), record.id, user, false);
    prefs.SetIntValue(Key("tally_score_", chapter), record.score, user, false);
    prefs.SetIntValue(Key("tally_medals_", chapter), static_cast<int>(record.medals), user, false);
    prefs.SetIntValue(Key("tally_owed_", chapter), 1, user, false);
}

void RecordCompletion(TPrefsDB& prefs, int user, int chapter, const OwedTally& owed)
{
    RecordOwedTally(prefs, user, chapter, owed);
    // Two copies playing the player may both reach the chapter's tally: the
    // one whose commit marks the chapter done owns the completion; the
    // other finds it done in the file at its commit and owes nothing.
    prefs.WithholdIfFileHolds(user, Key("chapter_done_", chapter), "1",
                              {Key("tally_id_", chapter), Key("tally_score_", chapter),
                               Key("tally_medals_", chapter), Key("tally_owed_", chapter)});
}

bool ReadOwedTally(TPrefsDB& prefs, int user, int chapter, OwedTally& owed)
{
    if (prefs.GetIntValue(Key("tally_owed_", chapter), 0, user) != 1)
        return false;
    owed.id = prefs.GetValue(Key("tally_id_", chapter), TString(), user);
    // A damaged id cannot name a row the game made: the row is then known
    // only by being no better than the one the player holds.
    if (owed.id.Length() > kMaxIdLength)
        owed.id = TString();
    owed.score =
        std::clamp(prefs.GetIntValue(Key("tally_score_", chapter), 0, user), -kWidestScore, kWidestScore);
    const int medals = prefs.GetIntValue(Key("tally_medals_", chapter), 0, user);
    owed.medals = static_cast<uint32_t>(medals) & ((1u << kAchievementCount) - 1);
    return true;
}

bool PayOwedTallies(TPrefsDB& prefs, TQmHiscores& scores, int user, bool onlyIfBetter)
{
    // A player another copy deleted owes nothing: no row under no name or
    // a name no player has.
    if (prefs.IsUserGone(user))
        return true;
    const TString name = prefs.GetValue("name", TString(), user);
    bool owing = false, paid = false, committed = false;
    for (int chapter = 0; chapter < kChapters; ++chapter)
    {
        OwedTally owed;
        if (!ReadOwedTally(prefs, user, chapter, owed))
            continue;
        // Only a record on the disk is given to the file: after a run that
        // ended before the store took the chapter done, the tally is shown
        // as new and owes its score under a new id, which a file that took
        // the lost one would take a second time.
        if (!committed && !prefs.Commit())
            return false;
        committed = true;
        std::vector<TString> medals;
        for (int i = 0; i < kAchievementCount; ++i)
            if (owed.medals & (1u << i))
                medals.push_back(kAchievementNames[i]);
        if (!scores.AddTally(name, owed.id, owed.score, onlyIfBetter, medals))
        {
            // Kept in the saved game for the next showing or start; the
            // high scores tell why their file did not take it.
            owing = true;
            continue;
        }
        prefs.SetIntValue(Key("tally_owed_", chapter), 0, user, false);
        paid = true;
    }
    if (paid && !prefs.Commit())
    {
        // The file holds the tallies; a record that stays is found taken
        // when it is given again.
        WriteLog("Scores: the chapter tallies the high scores took are still listed as owed in the saved "
                 "game; the next start finds them taken");
        return false;
    }
    return !owing;
}
