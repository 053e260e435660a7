// The private state of the high-score client and the helpers its parts share.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/tstring.h"
#include "compat/system/privatefile.h"
#include "data/cipher.h"
#include "online/hiscoreservlet.h"
#include "online/tqmhiscores.h"
#include "online/tsimplehttp.h"

struct HiscoreRow
{
    int rank = 0;
    int score = 0;
    TString name;
    TString gameData;
    TString serverData;
    TString version;
    bool anonymous = true;
    bool submitted = false;
    TString guid;

    bool operator==(const HiscoreRow&) const = default;
};

// Rows in rank order: descending score, older rows first among equal scores.
struct HiscoreTable
{
    TString name;
    std::vector<HiscoreRow> rows;

    bool operator==(const HiscoreTable&) const = default;
};

struct HiscoreMedal
{
    TString name;
    TString kind; // "game" or "type"
    TString mode;
    TString gameData;
    bool submitted = false;

    bool operator==(const HiscoreMedal&) const = default;
};

struct HiscoreAccount
{
    TString player;
    TString name;
    TString password;
    // The sealed password as the file held it when it could not be unsealed
    // (the key file could not be read, or is another): written back as it
    // was, so the password comes back once the key can be read again.
    TString sealed;

    bool operator==(const HiscoreAccount&) const = default;
};

struct HiscoreCategory
{
    TString tableId;
    TString name;
};

// The players' records as the file holds them.
struct HiscoreRecords
{
    std::map<TString, HiscoreTable> tables;
    std::map<TString, std::vector<HiscoreMedal>> medals;
    std::map<TString, HiscoreAccount> accounts;

    bool operator==(const HiscoreRecords&) const = default;
};

// Request kinds.
enum
{
    kHiscoreSubmission = 0,
    kHiscoreScores = 1,
    kHiscoreTables = 2
};

struct HiscoreState
{
    HiscoreState(const TString& key, bool save) : keyText(key), cipher(key), saveEnabled(save) {}

    TString gameHandle;
    TString keyText;
    TString language = "en";
    TString version;
    TString player;
    TString gameMode;
    int requestKind = -1;
    TSimpleHttp http;
    std::vector<HiscoreCategory> categories;
    TString serverUrl;
    TString message;
    TString reply;
    TString accountName;
    std::vector<HiscoreRow> downloaded;
    int accountRow = -1;
    std::map<TString, HiscoreTable> tables;
    std::map<TString, std::vector<HiscoreMedal>> medals;
    std::map<TString, HiscoreAccount> accounts;

    // The pending submission, held by names rather than by pointers into
    // tables that may grow or shrink while the request runs: the table's game
    // mode, the submitted row's guid, and the player whose first
    // pendingMedalCount medals go with it (0: no medals pending).
    TString submitMode;
    TString submitGuid;
    TString pendingMedalPlayer;
    size_t pendingMedalCount = 0;

    bool languageFixed = false;
    TString defaultError;
    TCipher cipher;
    bool saveEnabled;
    int saveError = 0; // errno of the last save that failed
    // Changes that a save could not write (the disk full, the folder made
    // read-only): kept in memory and written by the next save that works.
    bool unsaved = false;
    int unsavedError = 0; // errno of the failure last logged for them
    HiscoreReadTrouble unsavedWait = HiscoreReadTrouble::kNone; // and the change it waited for
    // Every change that waits is a chapter tally's (AddTally), which the game
    // also keeps in its saved game until the file holds it.
    bool unsavedKeptByGame = false;
    // The game's players by an identity that no rename changes (see
    // SetPlayerNames), and the identity of each name this client writes
    // for, asked when the name became its player or was given a tally.
    std::function<TString(const TString&)> identify;
    std::function<bool(const TString&, TString&)> nameOf;
    std::map<TString, TString> identities;
    // Players whose records the file does not take yet (the game has not
    // saved them): the file keeps what it held of them.
    std::function<bool(const TString&)> withholds;
    bool withheld = false; // the last file written left such a player's changes out
    HiscoreRecords filed;  // what the file holds, as read at start or last written
    // The bytes of the file as read at start or last written, when known (a
    // missing file's are none): a file that holds other bytes when a save
    // reads it was written by another copy of the game since.
    bool filedKnown = false;
    std::vector<uint8_t> filedBytes;
    // Held from reading the file to replacing it, so two copies of the game
    // never write it at once; a change of players holds it across both.
    compat::FileWriteLock writeLock;
    bool writeLockHeld = false;
    // This client's own change of players is on the disk (its record is
    // this client's), so its save is not kept waiting for it.
    bool changing = false;
    // A save is being made again after another copy made the first file
    // while this one wrote its own.
    bool firstWriteAgain = false;
    // Why the last save waited for a change of players on the disk (kNone:
    // it did not).
    HiscoreReadTrouble saveWait = HiscoreReadTrouble::kNone;
    // Whether the game holds a change of players that a run left unfinished.
    std::function<PlayerChangeFate(const TString&)> changeFate;
    // The version from before a change the game refused, when it could not
    // be put back at once: the file still holds the change, so the version
    // is put back before anything else is written (or by the next start).
    std::unique_ptr<compat::PreviousVersion> owedPutBack;
    std::string filePath; // the disk path of the file; empty when there is none
    HiscoreReadTrouble readTrouble = HiscoreReadTrouble::kNone;
    std::vector<HiscoreFileNote> fileNotes;
    HiscoreLocalServer localServer;
};

// Competition ranks for a table in rank order: equal scores share a rank,
// any other row's rank is its position.
void Rerank(HiscoreTable& table);

// What one player holds moves to another name; what the new name holds
// stays beside it (a medal held by both kept once, with the new name's
// medals in front when `toFirst`), and the player's own account replaces
// one left under the new name. True when the player held anything.
bool MovePlayerRecords(std::map<TString, HiscoreTable>& tables,
                       std::map<TString, std::vector<HiscoreMedal>>& medals,
                       std::map<TString, HiscoreAccount>& accounts, const TString& from, const TString& to,
                       bool toFirst);
// Everything one player holds goes; true when the player held anything.
bool DropPlayerRecords(std::map<TString, HiscoreTable>& tables,
                       std::map<TString, std::vector<HiscoreMedal>>& medals,
                       std::map<TString, HiscoreAccount>& accounts, const TString& player);
// The client's records, its player, its pending submission's medals and
// the identity it knows move to the new name.
bool FollowRename(HiscoreState& s, const TString& from, const TString& to);

// Asks the game for the identity of the player it holds under the name now
// (see TQmHiscores::SetPlayerNames).
void NoteIdentity(HiscoreState& s, const TString& name);

// Copies a text into a caller's buffer, cut to its length less one and always
// terminated; nothing for a null buffer or a length below 1.
void CopyToBuffer(char* buffer, int length, const TString& text);

// The largest number of rows a local table holds, and of rows taken from a
// score reply.
const int kHiscoreMaxRows = 500;
// The largest number of server tables taken from a table list.
const int kHiscoreMaxCategories = 100;

// How many replies have been parsed in this process (for tests).
int HiscoreReplyParses();

// The server address named by the first line of a file, when that line is an
// http or https address; false (with a log line when the file exists)
// otherwise.
bool ReadHiscoreServerFile(const std::string& path, TString& url);

// The password of a remembered account in the file: enciphered under the
// user's own random key ("user:hiscorekey.dat", owner-only), not under the
// game's key, which every copy of the game carries. One object serves one
// save or load: the key file is read at most once, on first need, and made
// (by Seal) when it is missing. A key file that is there but cannot be read
// is never replaced by a new key, which would lose every remembered
// password; one of the wrong length is moved aside before a new key is
// made. Either is noted once in the state, when one is given.
class HiscoreUserKey
{
public:
    explicit HiscoreUserKey(HiscoreState* state = nullptr) : mState(state) {}
    TString Seal(const TString& password);
    TString Unseal(const TString& sealed);

private:
    bool Get(bool create);
    // Adds the note to the state's; false when it was noted before.
    bool Note(HiscoreFileNote::Kind kind, HiscoreReadTrouble trouble, const std::string& path);

    HiscoreState* mState;
    bool mRead = false;
    bool mValid = false;
    bool mLeft = false;    // there but unreadable, or damaged and not movable: no new key
    bool mDamaged = false; // there with a length no key has
    uint8_t mKey[16] = {};
};

// How often the key file has been read in this process (for tests).
int HiscoreKeyFileReads();
