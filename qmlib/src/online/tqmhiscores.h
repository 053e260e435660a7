// TQmHiscores: the engine's high-score and medal client. It keeps local score
// tables (one per game mode), the medals each player earned and the accounts
// players chose to remember, in the enciphered file "user:hiscore.dat"; and it
// exchanges asynchronous requests with a high-score server over HTTP form
// posts, or with the optional local server library "qmservlet_stub.dll".
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/tstring.h"

struct HiscoreState;
class TXmlNode;

// Why a file of the client's that is there cannot be read this run.
enum class HiscoreReadTrouble
{
    kNone,
    kNoPermission, // the system does not let the game read it
    kReadError,    // the disk failed to read it
    kNotAFile,     // a folder, a FIFO or a device stands in its place
    kDamagedKept,  // it is damaged, and it could not be moved aside
    kOther,        // any other reason of the system's
    // A change of players that a run ended in the middle of waits for the
    // game to say whether it was made (the saved game cannot be read now,
    // or another copy of the game is making it): the file and its previous
    // version stay as they are until a start can tell.
    kChangeUnsettled,
    // Another copy of the game is renaming or deleting a player in it now:
    // nothing is written to it until that change is made or taken back.
    kChangeBusy,
};

// Whether the game's saved game holds a change of players, by its mark (see
// TQmHiscores::RenamePlayer).
enum class PlayerChangeFate
{
    kMade,
    kNotMade,
    kUnknown, // the saved game cannot be read now
};

// What the client did with one of its files that it could not use: left it
// as it is for the whole run, or moved a damaged one aside before a new one
// was written. In the order it happened.
struct HiscoreFileNote
{
    enum Kind
    {
        kScoresLeft, // "user:hiscore.dat": nothing is saved over it this run
        kScoresMoved,
        kKeyLeft, // "user:hiscorekey.dat": no new key replaces it this run
        kKeyMoved,
    };
    Kind kind;
    HiscoreReadTrouble trouble; // of a file left as it is
    TString path;               // the file left, or where a damaged one was moved
};

class TQmHiscores
{
public:
    // With saving enabled, a change of players that a run ended in the
    // middle of is finished before the file is read: `changeFate` says
    // whether the game holds it (see RenamePlayer). Without it, or while it
    // cannot tell, the file is left as it is for the run.
    explicit TQmHiscores(bool saveEnabled,
                         std::function<PlayerChangeFate(const TString& mark)> changeFate = nullptr);
    // Changes that a failed save left in memory are written one last time.
    ~TQmHiscores();
    TQmHiscores(const TQmHiscores&) = delete;
    TQmHiscores& operator=(const TQmHiscores&) = delete;

    // Kind 0 language (unless "hiscore.xml" fixed it), 1 player, 2 game mode.
    void SetParameter(int kind, TString value);

    // Local data; every change is saved. A change the file cannot take now
    // (the disk full, the folder read-only) is kept in memory and written by
    // the next save that works: the next change's, SaveUnsaved's, or the
    // client's at its end.
    void AddLocalScore(int score, bool onlyIfBetter, const char* gameData);
    void AddScore(int score, bool onlyIfBetter, const char* gameData, const char* serverData);
    void AddMedal(const char* name, int perMode, TString gameData);
    // What one chapter tally gives `player`: the score's row and the game
    // medals (kind "game", no data), in memory and then in one save, so the
    // file never holds the row without the medals. The row is `id`'s (its
    // guid): a table that holds a row of that guid took this tally before
    // and gets none again; with `onlyIfBetter` the player's better or equal
    // row keeps its place as with AddScore, and a medal held is not added
    // twice. So a tally given again after a run ended before it knew the
    // file took it changes nothing. True when the file holds it all: saved,
    // with the player not withheld (see SetWithheldPlayers); otherwise it
    // waits in memory as a failed save's changes wait.
    bool AddTally(const TString& player, const TString& id, int score, bool onlyIfBetter,
                  const std::vector<TString>& medals);
    // Deleting a player takes what is theirs: their rows, medals and
    // remembered account, so a later player of the name is given none of
    // them. A renamed player keeps what is theirs: their rows, medals and
    // remembered account move to the new name, and the client's player
    // follows; what is already kept under the new name stays beside them.
    // Either is saved at once, and is whole or not made: false, with
    // nothing changed in memory or in the file, when the file could not be
    // written or was left unread at start. `alongside`, when given, runs
    // once the file holds the change and makes it elsewhere (the saved
    // game), committing the mark it is given with it (empty when the file
    // was not written); when it answers false, the file's version from
    // before the change is put back by a rename, which a full disk cannot
    // refuse, and the answer is false. Where that version cannot be kept
    // aside first (no room for its record, for another name, or for a copy
    // where the file system makes no hard links) the change is refused
    // before anything is written. A run that ends before all this is done
    // leaves the mark beside the file, and the next start finishes the
    // change as the saved game holds it (see the constructor).
    bool DeleteUserScores(TString player,
                          const std::function<bool(const TString& mark)>& alongside = nullptr);
    bool RenamePlayer(TString from, TString to,
                      const std::function<bool(const TString& mark)>& alongside = nullptr);
    int GetScoreCount(bool local);
    bool GetScore(bool local, int n, int* rank, char* name, int nameLen, char* anonymous, int* score,
                  char* gameData, int dataLen);
    // Kind 0 the player's best unsubmitted local row, 1 the player's row in
    // the downloaded list, 2 the player's best local row.
    bool GetPlayerScore(int kind, int* score, int* rank, char* gameData, int dataLen);
    int GetMedalCount();
    int GetUnsubmittedMedalCount();
    bool GetMedal(int n, TString* name, int* perMode, TString* mode, TString* gameData);
    bool GetRememberedAccount(TString* name, TString* password);
    int GetCategoryCount();
    bool GetCategoryName(int n, char* buffer, int length);

    // Requests: at most one at a time; a new one abandons the previous one.
    void RequestCategoryInformation();
    // The local server library's answer, 0 over HTTP.
    int RequestScores(int n);
    // Flags bit 0: the player's best local row (with the medals when bit 1 is
    // set too); bit 1 alone: the medals alone.
    bool Submit(TString name, TString password, int remember, int flags);
    // 1 running, 0 finished and taken in, 2 failed (the buffer then holds the
    // text for the user).
    int Poll(char* message, int messageLen, char* scoreAccepted);

    // False when a password may not go to the server: only an https server
    // (or the local server library) is given one.
    bool CanSendPassword() const;

    // The protocol's parts (see hiscoreprotocol.cpp).
    bool CheckReply(const char* text);
    bool ParseTables(const char* text);
    bool ParseScores(const char* text);
    bool SubmitScore(TString name, TString password, int remember, bool withMedals);
    bool SubmitMedals(TString medalElements, TString name, TString password, int remember);
    TString BuildMedalElements(bool withType);

    // The file (see hiscorefile.cpp). Save is false when the file could not
    // be written (true with saving disabled); what is in memory stays.
    bool Save();
    // The system's error number of the last save that failed (0 when it was
    // written, or failed for no error of the system's).
    int GetSaveError() const;
    // True while changes wait for a save that works (never for a file left
    // unread at start, which takes no save this run), or for the game to
    // save their player (see SetWithheldPlayers).
    bool HasUnsavedChanges() const;
    // True while changes wait because a save failed.
    bool HasFailedSave() const;
    // Why the last save waited for a change of players on the disk, which
    // no other copy of the game writes over until it is settled:
    // kChangeBusy while another copy makes it, kChangeUnsettled while a
    // change a copy left when it ended cannot be told made or not (the
    // saved game cannot be read now). kNone when it did not wait for one.
    HiscoreReadTrouble GetSaveWait() const;
    // True while a save failed and every change waiting for one is a
    // chapter tally's (AddTally), which the game keeps beside its saved
    // game until the file holds it: quitting now loses none of them.
    bool IsUnsavedKeptByGame() const;
    // Writes the file again when changes wait for it; false when a save
    // failed.
    bool SaveUnsaved();
    // The players whose rows, medals and account the file does not take
    // yet: the game has them only in memory (made this run and not saved,
    // as on a full disk, or every player while the saved game can save none
    // this run). The file keeps what it held of them; their changes wait in
    // memory, as a failed save's wait, and the first save after the game no
    // longer withholds them writes them. Names the game does not hold at all
    // are written as memory holds them. While every player is withheld the
    // file is not written at all.
    void SetWithheldPlayers(std::function<bool(const TString&)> withholds);
    // How the game tells its players apart across renames: `identify`
    // gives the lasting identity of the player it holds under a name now
    // (empty for a name none of its saved players has), `nameOf` the name
    // the player of an identity has now (false where that player is gone).
    // Whatever the client writes for a player who became its player or was
    // given a tally under a name of the game's then (a waiting tally, a
    // medal, a retried save) is written under the name the game gives that
    // player at the write, and nowhere once the game holds the player no
    // more: what the file holds of them stays as it is.
    void SetPlayerNames(std::function<TString(const TString& name)> identify,
                        std::function<bool(const TString& identity, TString& name)> nameOf);
    // The disk path of the file; empty when there is none.
    TString GetFilePath() const;
    // A file that is there but cannot be read at start is not a missing one:
    // it is left byte for byte for the whole run (no save replaces it, and a
    // rename or deletion, which cannot know what it holds, is refused). A
    // damaged one (its check value does not match, it does not decipher, or
    // its text is not a whole high-score document) is moved aside before
    // anything else is written, when saving is enabled; of a document that
    // is not whole, the elements that are whole are still taken in.
    void Load();
    // Why the file found at start is left as it is this run (kNone: it is not).
    HiscoreReadTrouble GetReadTrouble() const;
    const std::vector<HiscoreFileNote>& GetFileNotes() const;

    // The local server library (see hiscoreservlet.cpp).
    void LoadLocalServer();
    bool HasLocalServer() const;

    // The last message for the user and the server address in use.
    TString GetMessage() const;
    TString GetServerUrl() const;

private:
    // The root "hiscore" of a parsed reply that is usable; null otherwise.
    TXmlNode* CheckDocument(TXmlNode& document);
    // The file found at start stays as it is for the whole run.
    void LeaveFile(HiscoreReadTrouble trouble);
    // A damaged file found at start is moved aside (or, when it cannot be,
    // left as it is).
    void KeepDamagedFileAside();
    // Saves a change; when the file cannot take it, it waits in memory for
    // the next save that works (see SaveUnsaved). False when not written.
    bool SaveChange();
    // Makes a change to players in memory (false: it found nothing to
    // change) and in the file, then runs `alongside`; whole or not at all.
    bool ChangePlayers(const std::function<bool()>& change,
                       const std::function<bool(const TString& mark)>& alongside);
    // Finishes a change of players that a run ended in the middle of, as
    // the game's saved game holds it; leaves the file for the run when that
    // cannot be told.
    void SettleLeftChange();
    // Takes the lock on writing the file for this client (held until the
    // caller lets it go, unless it already held it). False, with the save's
    // error set, while another copy of the game writes the file.
    bool TakeWriteLock(bool& taken);
    void ReleaseWriteLock(bool taken);
    // True when a change of players another copy of the game makes, or one
    // a copy left when it ended, is on the disk and not settled: nothing
    // is written to the file until it is. A left one is settled here when
    // the saved game can tell whether it was made.
    bool WaitsForChange();
    // Takes in what another copy of the game wrote to the file since this
    // client read or wrote it (a damaged file is moved aside instead). False,
    // with the save's error set, when the file cannot be read now. `missing`
    // tells whether no file was there.
    bool TakeInFile(bool* missing = nullptr);
    bool RefusesPassword(const TString& password) const;
    // The row goes to `player`'s name, with `guid` (a new one when empty).
    bool AddScoreRow(const TString& player, const TString& guid, int score, bool onlyIfBetter,
                     const char* gameData, const char* serverData);
    // The medal in memory; false when the player holds it already.
    bool AddMedalOf(const TString& player, const TString& name, int perMode, const TString& gameData);
    void RememberAccount(const TString& name, const TString& password, int remember);
    void StartRequest(int kind);
    TString UserText() const;

    HiscoreState* mState;
};

// True when no byte of the name is 0 or 192 and above.
bool IsValidUserName(TString name);

// The check value of the high-score file: byte (i & 3) is the XOR of every
// byte i of the data; as a number its byte 0 is the least significant.
uint32_t HiscoreChecksum(int length, const uint8_t* bytes);
