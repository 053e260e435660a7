// The preferences store: installation-wide values ("globals") and values of
// each user profile, kept in "user:prefsdb.dat". Keys are plain text and
// match without regard to letter case; every value is enciphered with the
// store's cipher. One file serves several installations, each selecting its
// own row by an install key.
//
// The file is an SQLite database. A commit is one short transaction, so what
// was committed survives a killed process and several stores (copies of the
// program, installations sharing a user) can write the same file; nothing
// reaches the file except at a commit, and a store made with commits disabled
// never writes the file at all. A commit that cannot get the file within a
// bounded wait reports false and keeps its changes for the next commit.
//
// A file is moved aside (to "prefsdb.dat.bad<n>") only when SQLite itself
// reports it as not a database or as corrupt. A file that is busy, on a full
// disk, read-only, in a folder that cannot be written or otherwise unusable
// for now is left exactly as it is: the store then works on a copy in memory
// of what it could read, nothing reaches the file this run, and the store
// says why, so the game can tell the player. Reading a file the store cannot
// write leaves nothing beside it (SQLite's journal files would take the
// file's read-only permissions and stop a later run from writing it); journal
// files of this user's that an earlier run left so beside a file that can be
// written again are given the file's permissions, what they hold kept.
// Journal files beside the file that are not its own (see prefsjournals.h)
// leave it as it is too; before a log that may be another saved game's is
// read into it, the file's bytes are kept beside it ("prefsdb.dat.before<n>").
#pragma once

#include <memory>
#include <vector>

#include "data/cipher.h"
#include "base/tstring.h"

class TPrefsStorage;

// Why the file is not being written: at the opening, or at the last commit.
enum class TPrefsTrouble
{
    kNone,
    kBusy,     // another program holds the file
    kFull,     // the disk is full
    kReadOnly, // the folder of the file cannot be written
    // The file can be read but not written: it is read-only, or a journal
    // file beside it cannot be written and could not be made writable.
    kReadOnlyFile,
    kUnusable, // any other failure, or a database that is not this store's
    // the file would grow past the program's own file-size limit (`ulimit -f`)
    kFileSizeLimit,
    // too many files are open: the program's own open-files limit
    // (`ulimit -n`) or the system's is reached; the file is as it was
    kOpenFilesLimit,
    // the system refused the memory a commit needed (`ulimit -v`, `-d`):
    // its transaction was rolled back, and what waited waits still
    kMemory,
};

// What waited for a commit at one moment, kept aside by
// TPrefsDB::GetPendingState so that every change made after it can be
// dropped whole. Only moved; an empty one (made by default, or moved from)
// stands for nothing kept.
class TPrefsPendingState
{
public:
    TPrefsPendingState() noexcept;
    ~TPrefsPendingState();
    TPrefsPendingState(TPrefsPendingState&& other) noexcept;
    TPrefsPendingState& operator=(TPrefsPendingState&& other) noexcept;

private:
    struct Kept;
    std::unique_ptr<Kept> mKept;
    friend class TPrefsStorage;
};

class TPrefsDB
{
public:
    explicit TPrefsDB(bool commitEnabled);
    ~TPrefsDB();
    TPrefsDB(const TPrefsDB&) = delete;
    TPrefsDB& operator=(const TPrefsDB&) = delete;

    // User -1 is the globals; 0 and up are users (added on demand).
    TString GetValue(const TString& key, const TString& defaultValue, int user);
    // False when a commit was asked for and failed.
    bool SetValue(const TString& key, const TString& value, int user, bool commit);
    int GetIntValue(const TString& key, int defaultValue, int user);
    bool SetIntValue(const TString& key, int value, int user, bool commit);

    // Sets the value and commits, as one change that is whole or not made:
    // when the commit fails the store is as it was before the call (a value
    // of the key that was waiting for a commit waits again, and so does
    // everything else that waited), and the answer is false. A store that
    // cannot write its file this run changes nothing and answers false; with
    // commits off it is a plain set.
    // A change's `mark`, when given, is written with it in the same
    // transaction, installation-wide, and is on the disk before the answer
    // is true (see GetCommittedMark); a change refused leaves it nowhere,
    // not even waiting for a later commit.
    bool CommitValue(const TString& key, const TString& value, int user, const TString& mark = TString());

    int GetUserCount();
    // True when the user is in the file: read from it at the opening (into
    // the copy in memory, too, of a store that cannot write its file), or
    // written by a commit since. A user added this run that no commit wrote
    // to the file is not.
    bool IsUserInFile(int user) const;
    // True once a commit found that another program (another copy, sharing
    // the file) deleted the user from the file. What waited to be saved for
    // it was dropped; it reads as empty and takes no more writes, so nothing
    // of it reaches another user's rows or the installation's.
    bool IsUserGone(int user) const;

    // The user this copy of the program plays, held from the moment it is
    // chosen or made, whatever other programs sharing the file choose, add
    // or delete: its number here stays the same user's (only a deletion by
    // this store moves the numbers after it down). With a `greetKey`, each
    // commit from now on until one goes through sets that installation-wide
    // value to the user's place in the file as it then stands (-1 for
    // none), and `greetKey`+"id" to its lasting id, so the next opening
    // finds the same user (GetGreetedUser) whatever others added or deleted
    // meanwhile. False when that commit failed (it is tried again by the
    // next).
    bool HoldUser(int user, const TString& greetKey, bool commit);
    // Whether a user is held; the held one (-1 for none).
    bool IsHolding() const;
    int GetHeldUser() const;
    // True once a commit found the held user deleted by another program.
    bool WasHeldUserFoundGone() const;
    // The user a greeting written by HoldUser names, as this store numbers
    // its users; a place alone where no id is there (an older file) or an
    // older program changed the place since; -1 when it names none.
    int GetGreetedUser(const TString& greetKey);

    // Values that only one change may make: until a commit writes them, a
    // commit that finds the user's `key` holding `value` in the file (read
    // inside the commit's own transaction, so another program's commit of
    // it just before counts) drops the user's waiting values of `keys` and
    // writes the rest.
    void WithholdIfFileHolds(int user, const TString& key, const TString& value,
                             const std::vector<TString>& keys);

    // The user's lasting identity: the row the file keeps the user in, which
    // no rename changes and no later user is given; 0 for a user no commit
    // has written to the file yet.
    long long GetUserIdentity(int user) const;
    // Whether the file holds the user now (another copy of the game may
    // have deleted it since this store read it).
    bool IsUserStillInFile(int user);
    // Lists the users as the file holds them now, in its order: users
    // another program added since are listed, users it deleted are not
    // (what waited to be saved for them is dropped), and users made here
    // that no commit wrote yet follow those of the file. The numbers of the
    // users change with it, the held user's too; a held user the file no
    // longer holds is held no more (-1) and counts as found gone. A store
    // that does not work on its file lists what it holds already.
    void RereadUsers();

    // A key whose value no two users of the installation may hold (the
    // players' names). Every commit that writes a user's value of it checks,
    // inside its own transaction, that no other user in the file holds the
    // value, so a value another program wrote a moment before counts.
    // CommitValue of it is then refused whole (WasValueTaken); a user made
    // here whose value waited for a later commit and was taken meanwhile is
    // not written at all: it is dropped as a user another program deleted.
    void SetUniqueKey(const TString& key);
    // True when the last CommitValue was refused because another user in
    // the file holds the value of the unique key.
    bool WasValueTaken() const;
    // The most users the installation's part of the file may hold (0: no
    // limit). Every commit that adds a user to the file counts, inside its
    // own transaction, the installation's users the file holds then, so
    // users another program added a moment before count. CommitValue making
    // a user past the limit is then refused whole (WasUserLimitReached); a
    // user made here that waited for a later commit and finds no room is
    // not written at all: it is dropped as a user another program deleted.
    // Users a file holds already are kept, however many.
    void SetUserLimit(int most);
    // True when the last CommitValue was refused because the file holds the
    // most users already.
    bool WasUserLimitReached() const;
    // Deleting commits when commits are enabled. False when that failed: the
    // user is then kept as it was, and so it is by a store that cannot write
    // its file this run. A `mark` goes with the deletion as with
    // CommitValue.
    bool DeleteUser(int user, const TString& mark = TString());
    // Deletes the user as DeleteUser does, and holds (as HoldUser, greeted
    // under `greetKey`) the user before it in the file's order, else the
    // file's last user, or none when none is left. The pick and its greeting
    // are made inside the deletion's own commit, on the users that commit
    // reads in the file (those another program added or deleted since this
    // store read it count), so a kill after it never leaves the deleted user
    // greeted and nobody is held while the file holds users; the users are
    // then listed as that commit read them (see RereadUsers). False, with
    // the user, the one held and the greeting as they were, when the
    // deletion was refused (or the user is not there).
    bool DeleteUserAndHoldNeighbour(int user, const TString& greetKey, const TString& mark = TString());
    // The mark of the last change committed with one, in whatever run or
    // installation (empty when there was none); false when the file could
    // not be read this run, so what it holds is not known.
    bool GetCommittedMark(TString& mark);
    // True when every pending change is in the file (or commits are off).
    // A commit refused (the file busy or full, the system's memory refused
    // on the way...) rolls its transaction back: everything it would have
    // written waits, whole, for the next commit, and GetCommitTrouble says
    // why. It throws nothing, a refusal of memory included.
    bool Commit();

    // What waits for a commit now: the values of the installation and of
    // the users, the users added and deleted, the values withheld
    // (WithholdIfFileHolds) and the held user with its greeting. Copied, so
    // it may be refused memory (std::bad_alloc), and then nothing changed.
    TPrefsPendingState GetPendingState() const;
    // Drops every change made since `kept` was taken, so that none of them
    // rides a later commit: what waits is then exactly what waited then. It
    // allocates nothing and throws nothing (`kept` is moved from). Should a
    // commit have gone through since, everything that waited then is in the
    // file: what waits now, all of it made since, is dropped instead (the
    // values, deletions, withheld values and greeting waiting, and the
    // users added since). An empty `kept` changes nothing.
    void RestorePendingState(TPrefsPendingState& kept) noexcept;

    // Why this run does not write the file at all (kNone: it does, or
    // commits are off).
    TPrefsTrouble GetOpenTrouble() const { return mOpenTrouble; }
    // Why the last commit failed (kNone: it succeeded, or there was none).
    TPrefsTrouble GetCommitTrouble() const { return mCommitTrouble; }
    // The disk path of the file; empty when there is no user data folder.
    const TString& GetFilePath() const { return mFilePath; }
    // Where a damaged file was moved at the opening; empty when none was.
    const TString& GetMovedAsideTo() const { return mMovedAsideTo; }
    // The file beside the saved game that keeps this run from writing it: a
    // journal that is not the saved game's own, which would be written into
    // it, or one that cannot be read (empty when none does). The file alone
    // is read then. Once it is moved away, the next run saves.
    const TString& GetForeignJournal() const { return mForeignJournal; }
    // Whether that file is one that cannot be read (no permission, a
    // folder, a link to nothing), so could not be judged.
    bool IsForeignJournalUnreadable() const { return mUnreadableJournal; }
    // Where the saved game's bytes were kept at the opening, before a
    // write-ahead log beside it that may be another saved game's was read
    // into it; empty when they were not.
    const TString& GetKeptBeforeLog() const { return mKeptBeforeLog; }

    // How long the opening waits for another program that holds the file,
    // in milliseconds (tests shorten it). A commit waits a shorter time, as
    // it may come in the middle of play.
    static void SetOpenWait(int milliseconds);
    static const int kDefaultOpenWaitMs = 10000;
    // How many bytes the journal may hold before a commit folds it into the
    // file (tests that need the long journal of an older version raise it).
    static void SetJournalFold(unsigned long long bytes);
    static const unsigned long long kDefaultJournalFoldBytes = 32u << 10;

    // The next `commits` commits of any store are refused the memory they
    // copy the users with, as under an address-space limit (`ulimit -v`),
    // which the sanitized test tree cannot run under: tests of what a
    // refused commit leads to.
    static void RefuseCommitMemory(int commits);

    // Highest user number a store accepts: a damaged stored number must not
    // make the store add millions of empty users.
    static const int kMaxUser = 9999;

private:
    TCipher mCipher;
    TString mKeyText;
    bool mCommitEnabled;
    TPrefsStorage* mStorage;
    TPrefsTrouble mOpenTrouble = TPrefsTrouble::kNone;
    TPrefsTrouble mCommitTrouble = TPrefsTrouble::kNone;
    TString mFilePath;
    TString mMovedAsideTo;
    TString mForeignJournal;
    bool mUnreadableJournal = false;
    TString mKeptBeforeLog;

    friend class TPrefsStorage;
};
