#include "data/prefsdb.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "compat/system/privatefile.h"
#include "data/prefsfile.h"
#include "data/prefsjournals.h"
#include "compat/system/sysfiles.h"
#include "files/assetindex.h"
#include "files/platformutil.h"
#include "base/log.h"
#include "files/tfile.h"
#include "base/tsettings.h"

using namespace prefsfile;

namespace
{

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS metaglobals(key TEXT COLLATE NOCASE PRIMARY KEY, value BLOB);"
    "CREATE TABLE IF NOT EXISTS install(id INTEGER PRIMARY KEY,"
    " key TEXT COLLATE NOCASE NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS globals(install_id INTEGER NOT NULL,"
    " key TEXT COLLATE NOCASE NOT NULL, value BLOB, PRIMARY KEY(install_id, key));"
    "CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, install_id INTEGER NOT NULL,"
    " pos INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS user_values(user_id INTEGER NOT NULL,"
    " key TEXT COLLATE NOCASE NOT NULL, value BLOB, PRIMARY KEY(user_id, key));";

class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr) != SQLITE_OK)
        {
            WriteLog("Preferences store: %s", sqlite3_errmsg(db));
            mStatement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(mStatement); }
    Statement& Bind(int i, sqlite3_int64 v)
    {
        sqlite3_bind_int64(mStatement, i, v);
        return *this;
    }
    Statement& Bind(int i, const char* text)
    {
        sqlite3_bind_text(mStatement, i, text, -1, SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, const void* bytes, int n)
    {
        sqlite3_bind_blob(mStatement, i, bytes, n, SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is there.
    bool Step() { return StepCode() == SQLITE_ROW; }
    // Runs a statement that returns no rows; false when it failed.
    bool Run()
    {
        int rc = StepCode();
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    sqlite3_int64 Int(int column) { return sqlite3_column_int64(mStatement, column); }
    std::string Bytes(int column)
    {
        const void* p = sqlite3_column_blob(mStatement, column);
        int n = sqlite3_column_bytes(mStatement, column);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    // The step's result; a failure is logged.
    int StepCode()
    {
        if (!mStatement)
            return SQLITE_MISUSE;
        int rc = sqlite3_step(mStatement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            WriteLog("Preferences store: %s", sqlite3_errmsg(sqlite3_db_handle(mStatement)));
        return rc;
    }

    sqlite3_stmt* mStatement = nullptr;
};

bool Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    WriteLog("Preferences store: %s", error ? error : "failure");
    sqlite3_free(error);
    return false;
}

// How long opening waits for another program that holds the file.
int gOpenWaitMs = TPrefsDB::kDefaultOpenWaitMs;

// The system's error behind a failure. SQLite does not always keep it (a
// write into the write-ahead journal past the program's file-size limit
// leaves none); the journal's file, and the database's, keep their last one.
int SystemErrorOf(sqlite3* db, int rc)
{
    int system = db ? sqlite3_system_errno(db) : 0;
    if (system != 0 || !db || (rc & 0xff) != SQLITE_IOERR)
        return system;
    sqlite3_file* journal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK && journal &&
        journal->pMethods)
        journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &system);
    if (system == 0)
        sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &system);
    return system;
}

// What a failure that is not damage means for the player.
TPrefsTrouble TroubleOf(sqlite3* db, int rc)
{
    int primary = rc & 0xff;
    int system = SystemErrorOf(db, rc);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return TPrefsTrouble::kBusy;
    // SQLite answers an open refused for want of a descriptor (the file,
    // its write-ahead log or the log's index) as it answers one refused by
    // the file's permissions; the file itself is fine.
    if (compat::IsOpenFilesLimit(system))
        return TPrefsTrouble::kOpenFilesLimit;
    if (primary == SQLITE_FULL || system == static_cast<int>(std::errc::no_space_on_device))
        return TPrefsTrouble::kFull;
    if (system == static_cast<int>(std::errc::file_too_large))
        return TPrefsTrouble::kFileSizeLimit;
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN ||
        system == static_cast<int>(std::errc::permission_denied) ||
        system == static_cast<int>(std::errc::read_only_file_system) ||
        system == static_cast<int>(std::errc::operation_not_permitted))
        return TPrefsTrouble::kReadOnly;
    return TPrefsTrouble::kUnusable;
}

// Last in each transaction that writes the file: moves the number in the
// saved game's header to the next of its sequence (see NextSeal), so that
// every commit holds the first page and a log tells whether it continues
// the file as it is now. A saved game without one (an older version gave
// none) is given its identity, a random number other than 0, by the
// opening's first write: a new saved game from its first page on, an older
// one at its next opening that may write. Only in write-ahead mode: the
// file then takes the number from the log alone, whose later first pages
// all hold it, where a rollback journal of the transaction would hold the
// first page with the number before it beside a file with the next.
bool SealCommit(sqlite3* db)
{
    int seal = 0, rc = SQLITE_OK;
    if (!QueryInt(db, "PRAGMA user_version", seal, rc))
        return false;
    {
        Statement mode(db, "PRAGMA journal_mode");
        if (!mode.Step() || mode.Bytes(0) != "wal")
            return true;
    }
    uint32_t next = NextSeal(static_cast<uint32_t>(seal));
    if (seal == 0)
        for (next = 0; next == 0;)
            sqlite3_randomness(sizeof next, &next);
    return Exec(db, ("PRAGMA user_version=" + std::to_string(static_cast<int32_t>(next))).c_str());
}

// Readies a usable file for writing: write-ahead journal, the tables and
// the saved game's identity.
Verdict PrepareStore(sqlite3* db, int& rc, std::string& why)
{
    if (sqlite3_db_readonly(db, "main") == 1)
    {
        rc = SQLITE_READONLY;
        why = "is read-only";
        return Verdict::kTrouble;
    }
    // A committed transaction survives a killed process in WAL mode, and
    // readers never wait for a writer.
    if (Exec(db, "PRAGMA journal_mode=WAL") && Exec(db, "PRAGMA synchronous=NORMAL") &&
        Exec(db, "BEGIN IMMEDIATE") && Exec(db, kSchema) && Exec(db, "PRAGMA application_id=1364021316") &&
        SealCommit(db) && Exec(db, "COMMIT"))
        return Verdict::kUsable;
    rc = sqlite3_extended_errcode(db);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return VerdictOf(rc, why);
}

// Keeps the write-ahead log well below the program's own file-size limit
// (`ulimit -f`): SQLite folds it into the file only once it holds about
// 4 MB, and a log that reaches the limit refuses every later commit. It is
// folded once it holds half the limit, and cut back to that size after.
void BoundJournal(sqlite3* db)
{
    const uint64_t limit = compat::FileSizeLimit();
    int pageSize = 0, rc = SQLITE_OK;
    if (limit == UINT64_MAX || !QueryInt(db, "PRAGMA page_size", pageSize, rc) || pageSize <= 0)
        return;
    // A frame of the log is a page and its 24-byte header.
    const uint64_t half = limit / 2;
    const uint64_t frames = std::max<uint64_t>(1, half / (static_cast<uint64_t>(pageSize) + 24));
    const std::string pragmas =
        "PRAGMA wal_autocheckpoint=" + std::to_string(std::min<uint64_t>(frames, 1000)) +
        ";PRAGMA journal_size_limit=" + std::to_string(half);
    Exec(db, pragmas.c_str());
}

// Whether SQLite's file layer lets the store write a file or folder: asked of
// it rather than of the system, so the answer is the one the database gets.
bool MayWrite(const std::string& path)
{
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    int result = 0;
    return vfs && vfs->xAccess(vfs, path.c_str(), SQLITE_ACCESS_READWRITE, &result) == SQLITE_OK &&
           result != 0;
}

bool MayWriteFolderOf(const std::string& file)
{
    const std::string folder = std::filesystem::path(file).parent_path().string();
    return MayWrite(folder.empty() ? "." : folder);
}

// True when a file is there that may not be read: not being able to write it
// is then the least of it.
bool IsThereUnreadable(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !std::ifstream(path, std::ios::binary).is_open();
}

// What a file SQLite can only read, or a write refused as read-only, means
// for the player: a file that cannot even be read is one that cannot be
// opened, a folder that cannot be written is told as such, anything else as
// a store that is read-only.
TPrefsTrouble ReadOnlyTrouble(const std::string& path)
{
    const std::string file = RealFile(path);
    if (IsThereUnreadable(file))
        return TPrefsTrouble::kUnusable;
    return MayWriteFolderOf(file) ? TPrefsTrouble::kReadOnlyFile : TPrefsTrouble::kReadOnly;
}

// A trouble, with a read-only one told apart by where it lies.
TPrefsTrouble Placed(TPrefsTrouble trouble, const std::string& path)
{
    return trouble == TPrefsTrouble::kReadOnly && !path.empty() ? ReadOnlyTrouble(path) : trouble;
}

// SQLite makes a journal file with the permissions of its database: one made
// while the file was read-only (by an older version of the game reading it,
// or by another program) is read-only too, and once the file can be written
// again SQLite still opens it for reading only and refuses every write. One of
// this user's is given the permissions the file has now; what it holds stays.
void FreeJournalFiles(const std::string& path)
{
    const std::string real = RealFile(path);
    if (!compat::CanAccess(real, true))
        return;
    for (const char* suffix : {kWal, kShm})
        if (compat::MakeWritableLike(real + suffix, real))
            WriteLog(
                "Preferences file %s: its journal file %s%s was read-only, left so by an earlier run; it "
                "was given the permissions of the file",
                path.c_str(), real.c_str(), suffix);
}

// Renames a damaged file, with its journal files, to the first free name
// "<path>.bad<n>", never over a file kept aside before; the new name, or empty
// when it cannot be moved.
std::string MoveAside(const std::string& path)
{
    // The database names its journal files after the file a link leads to.
    std::string real;
    if (!compat::FollowLinks(path, real))
        real = path;
    std::string target = compat::MoveFileAside(path);
    if (target.empty())
        return std::string();
    // Every journal file goes with it, one the player cannot read too: one
    // left behind would be deleted by SQLite beside the new file.
    for (const char* suffix : {kWal, kShm, kJournal})
        if (IsThere(real + suffix))
            rename((real + suffix).c_str(), (target + suffix).c_str());
    WriteLog("Preferences file %s could not be read and was moved to %s", path.c_str(), target.c_str());
    return target;
}

// Keeps a copy of the file's bytes beside it, under the first name
// "<file>.before<n>" that nothing holds (a copy of the same bytes kept so
// before is taken instead), before a write-ahead log that may not be the
// file's own is read into it. The copy's name; empty, with `error` the
// system's reason, when it could not be made.
std::string KeepCopyOf(const std::string& real, int& error)
{
    // A copy larger than this is not made: the saved game is left instead.
    const size_t kMostBytes = 64u << 20;
    std::vector<uint8_t> bytes;
    error = 0;
    const compat::PrivateFileRead read = compat::ReadPrivateFile(real, kMostBytes, bytes, &error);
    if (read != compat::PrivateFileRead::kRead)
    {
        if (error == 0)
            error = read == compat::PrivateFileRead::kTooLarge ? EFBIG : EIO;
        return std::string();
    }
    for (int n = 1; n <= 999; ++n)
    {
        const std::string target = real + ".before" + std::to_string(n);
        if (IsThere(target))
        {
            std::vector<uint8_t> kept;
            int ignored = 0;
            if (compat::ReadPrivateFile(target, bytes.size(), kept, &ignored) ==
                    compat::PrivateFileRead::kRead &&
                kept == bytes)
                return target;
            continue;
        }
        if (compat::WritePrivateFile(target, bytes.data(), bytes.size(), true))
            return target;
        if (errno != EEXIST)
        {
            error = errno;
            return std::string();
        }
    }
    error = EEXIST;
    return std::string();
}

// The same beside the file a link leads to; memory refused for the copy is
// a copy not made.
std::string KeepCopyBeside(const std::string& path, int& error)
{
    try
    {
        return KeepCopyOf(RealFile(path), error);
    }
    catch (const std::bad_alloc&)
    {
        error = ENOMEM;
        return std::string();
    }
}

// What a copy refused with the system's `error` means for the player.
TPrefsTrouble CopyTrouble(int error, const std::string& path)
{
    if (compat::IsOpenFilesLimit(error))
        return TPrefsTrouble::kOpenFilesLimit;
    if (error == ENOSPC)
        return TPrefsTrouble::kFull;
    if (error == EFBIG && compat::FileSizeLimit() != UINT64_MAX)
        return TPrefsTrouble::kFileSizeLimit;
    if (error == EACCES || error == EROFS || error == EPERM)
        return Placed(TPrefsTrouble::kReadOnly, path);
    return TPrefsTrouble::kUnusable;
}

// Values written since the last commit, by key folded to small letters as the
// database compares keys: the key as given and the enciphered value.
using TPendingValues = std::map<std::string, std::pair<TString, std::string>>;

std::string FoldKey(const TString& key)
{
    std::string folded(key.CStr(), static_cast<size_t>(key.Length()));
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// How long a commit waits for another store on the same file to finish its
// own before it gives up and reports the failure.
const int kBusyWaitMs = 2000;

// The write-ahead log is folded into the file after a commit once it holds
// more than this: a few saves' pages. Left to itself SQLite lets it grow to
// about 4 MB first, which fills a small disk with the journal of a store a
// tenth of its size, and a log that large needs room of its own to be folded.
uintmax_t gJournalFoldBytes = TPrefsDB::kDefaultJournalFoldBytes;

// Commits still to be refused memory (TPrefsDB::RefuseCommitMemory).
int gRefusedCommitMemory = 0;

// Inside a transaction: notes the highest user id ever given, which a user
// made later (in any program) must pass. A file made before the note was
// kept has none; it is taken from the users there before any of them goes.
bool RecordLastUserId(sqlite3* db)
{
    return Statement(db, "INSERT OR REPLACE INTO metaglobals(key, value) SELECT 'lastuserid',"
                         " max(coalesce((SELECT max(id) FROM users), 0),"
                         " coalesce((SELECT value FROM metaglobals WHERE key='lastuserid'), 0))")
        .Run();
}

// The descriptors an open store holds (the file, its write-ahead log, the
// log's index and one SQLite keeps spare); those the game needs free beside
// them while it plays are kPlayDescriptors.
const int kStoreDescriptors = 4;

} // namespace

// The open datafile: the database and the rows of the chosen installation.
// Changes wait in memory until a commit writes them in one short transaction,
// so another store on the same file (a second copy of the program, another
// installation) is locked out only for the span of a commit.
class TPrefsStorage
{
public:
    TPrefsStorage(TPrefsDB& owner, bool commitEnabled);
    ~TPrefsStorage();

    bool Ok() const { return mDb != nullptr; }
    // True when the store works on the file; false for a copy in memory.
    bool OnFile() const { return mOnFile; }
    // Writes the pending changes; false (and they stay pending) when the file
    // could not take them, or the system refused the memory it took.
    bool Commit();
    TString ChooseInstallKey();
    void SelectInstall(const TString& installKey);

    TString Get(const TString& key, const TString& defaultValue, int user);
    void Set(const TString& key, const TString& value, int user);
    // Sets the value and commits, with the change's mark when one is
    // given; when the commit fails, everything is as it was before the call.
    bool SetAndCommit(const TString& key, const TString& value, int user, const std::string& mark);
    void DeleteUser(int user);
    // Deletes the user and commits, with the change's mark when one is
    // given; when the commit fails the user is put back as it was (what
    // else waited for a commit goes on waiting).
    bool DeleteUserAndCommit(int user, const std::string& mark);
    // Deletes the user and commits as DeleteUserAndCommit does; inside that
    // commit's transaction the user before it in the file's order, else the
    // file's last one (none when none is left), is picked, held and greeted
    // under `greetKey`, and the users are then listed as that transaction
    // read them. Refused, the user, the one held and the greeting are as
    // they were.
    bool DeleteUserAndHoldNeighbour(int user, const TString& greetKey, const std::string& mark);
    // The mark of the last marked change in the file; false when the store
    // does not hold what the file holds (a copy that could not read it).
    bool ReadMark(std::string& mark);
    int UserCount() const { return static_cast<int>(mUsers.size()); }
    bool IsInFile(int user) const
    {
        return user >= 0 && user < UserCount() && mUsers[static_cast<size_t>(user)].inFile &&
               !mUsers[static_cast<size_t>(user)].gone;
    }
    bool IsGone(int user) const
    {
        return user >= 0 && user < UserCount() && mUsers[static_cast<size_t>(user)].gone;
    }
    bool WasHeldUserFoundGone() const { return mHeldFoundGone; }
    void HoldUser(int user, const TString& greetKey);
    int HeldUser() const { return mHeld; }
    bool IsHolding() const { return mHolding; }
    int GreetedUser(const TString& greetKey);
    void Withhold(int user, const TString& key, const TString& value, const std::vector<TString>& keys);
    sqlite3_int64 RowOf(int user) const
    {
        return user >= 0 && user < UserCount() ? mUsers[static_cast<size_t>(user)].row : 0;
    }
    bool HoldsRow(sqlite3_int64 row)
    {
        return row != 0 && mDb && Statement(mDb, "SELECT 1 FROM users WHERE id=?").Bind(1, row).Step();
    }
    void RereadUsers();
    void SetUniqueKey(const TString& key) { mUniqueKey = FoldKey(key); }
    bool WasValueTaken() const { return mValueTaken; }
    void SetUserLimit(int most) { mUserLimit = most; }
    bool WasUserLimitReached() const { return mUserLimitReached; }
    void ForgetRefusals() { mValueTaken = mUserLimitReached = false; }
    // What waits for a commit, copied aside; and put back (see
    // TPrefsDB::RestorePendingState).
    TPrefsPendingState KeepPending() const;
    void RestorePending(TPrefsPendingState& kept) noexcept;

private:
    struct User
    {
        sqlite3_int64 row = 0; // 0 until a commit adds the user to the database
        bool inFile = false;   // read from the file, or committed to it
        // Another store deleted the user from the file: nothing of it is
        // read or written any more.
        bool gone = false;
        TPendingValues pending;
    };
    // Values of a user written only by a commit that finds the file's value
    // of a key not yet holding a value (see TPrefsDB::WithholdIfFileHolds).
    struct Guard
    {
        int user = 0;
        TString key;
        std::string value;
        std::vector<std::string> keys; // folded
    };

public:
    // Everything that waits for a commit, as KeepPending copies it.
    struct Pending
    {
        unsigned long long commits = 0; // mCommits when it was kept
        TPendingValues globals;
        std::vector<User> users;
        std::vector<sqlite3_int64> deletedRows;
        std::vector<Guard> guards;
        int held = -1;
        bool holding = false;
        TString greetKey;
        bool greetWaits = false;
    };

private:
    // Opens the file for reading and writing; a damaged one is moved aside
    // and a new one made. False (with the trouble noted) when it cannot be
    // used now.
    bool OpenFile(const std::string& path);
    // Notes why the file cannot be used now, for the whole run; false.
    bool LeaveFile(const std::string& path, TPrefsTrouble trouble);
    // Leaves a file whose write-ahead log is not its own, both as they are;
    // the run reads the file alone. False.
    bool LeaveForeignLog(const std::string& path);
    // A store in memory, holding a copy of what the file holds when it can
    // be read. False only when no store can be made at all.
    bool OpenCopy(const std::string& path);
    // The pending values of a user (-1 for the globals), adding users up to
    // it; null when the number is not valid.
    TPendingValues* PendingOf(int user, sqlite3_int64& row);
    bool WritePending();
    // Inside a commit's transaction: marks the users another store deleted
    // from the file as gone, dropping what waited for them, and the values
    // a guard withholds.
    bool FindGoneUsers();
    bool ApplyGuards();
    // Inside a commit's transaction: whether another user in the file holds
    // a waiting value of the unique key. False when a change that must be
    // whole is refused for it; a new user's value taken meanwhile drops
    // that user instead.
    bool CheckUniqueValues();
    // Inside a commit's transaction: whether the users to be added fit
    // beside the installation's users in the file. False when the user of a
    // change that must be whole does not; a user that waited and does not
    // fit is dropped instead.
    bool CheckUserLimit();
    // Drops a user the file does not hold, as one another program deleted:
    // what waited for it goes, and nothing more of it is saved.
    void DropAsGone(size_t user, const char* why);
    // Inside a commit's transaction: the greeting of the held user, as its
    // place in the file now and its lasting id.
    bool WriteGreeting();
    // Inside a deletion's transaction, once its deletions and new users are
    // written: the file's users in order, and the one the deletion holds
    // (see DeleteUserAndHoldNeighbour). False when they could not be read.
    bool PickNeighbour();
    // The ids of the installation's users in the file's order, read in the
    // transaction open; false when the read failed.
    bool ReadUserRows(std::vector<sqlite3_int64>& rows);
    // Lists the users as the file holds them, given their ids in its order
    // (see RereadUsers).
    void ListAsFile(const std::vector<sqlite3_int64>& rows);
    // The deciphered text of a stored value.
    TString Decipher(const std::string& stored);
    bool Encipher(const TString& value, std::string& stored);
    // Follows a user's deletion by this store in the numbers it keeps.
    void ShiftAfterDeletion(int user);
    // Commits with the mark of a change (none when empty).
    bool CommitMarked(const std::string& mark);
    // Writes what the write-ahead log holds into the file and cuts the log
    // to nothing; false when it held nothing or that could not be done.
    bool FoldJournal();
    // After a commit: folds a log that outgrew gJournalFoldBytes into the
    // file, without waiting for another program. One that cannot be folded
    // now is tried again after the next commit: put off because another
    // program uses the file, silently; refused otherwise (no room for the
    // file to grow), told once.
    void KeepJournalSmall();
    // At the opening: folds the long log an earlier run left into the file,
    // without waiting for another program; one that cannot be folded now
    // stays, for the opening's own retry for room and the commits after.
    void FoldLeftJournal();
    // The bytes the write-ahead log holds; 0 when there is none.
    uintmax_t JournalBytes() const;
    // For a write refused with `trouble`: true when it was refused for room
    // and the log could be folded into the file, so the write may be tried
    // again (a file-size limit binds each file alone, and on a full disk the
    // log's pages are kept twice).
    bool FoldedForRoom(TPrefsTrouble trouble);
    // One try at a commit's transaction: true once it is committed. Refused,
    // the transaction is rolled back and the users are as they were before
    // it, what waited for them waiting still, and `rc` says why: SQLite's
    // code, or SQLITE_NOMEM where the system refused the memory it took,
    // SQLite's own or the store's.
    bool TryCommit(int& rc);
    // After a commit went through: nothing waits any more, and a refusal
    // logged before is over.
    void Committed(std::optional<TLogHush>& hush);
    // Drops every change that waits (see RestorePending).
    void DropPending() noexcept;

    TPrefsDB& mOwner;
    bool mCommitEnabled;
    sqlite3* mDb = nullptr;
    bool mOnFile = false;
    // The trouble of the refused commit last logged (kNone: none, or one
    // went through since): commits refused alike after it log nothing.
    TPrefsTrouble mRefusalLogged = TPrefsTrouble::kNone;
    sqlite3_int64 mInstall = 0;
    TPendingValues mGlobals;
    std::vector<User> mUsers;                // in user order
    std::vector<sqlite3_int64> mDeletedRows; // users deleted since the last commit
    std::string mMark;                       // of the change being committed
    // The user this store's program plays, by its number in mUsers (-1:
    // none); mHolding once one was chosen. mGreetKey names the installation
    // value that a commit sets to it, for the next start.
    int mHeld = -1;
    bool mHolding = false;
    TString mGreetKey;
    bool mGreetWaits = false;
    bool mHeldFoundGone = false;
    std::vector<Guard> mGuards;
    // Commits that went through: a change kept aside before one of them no
    // longer tells what waits.
    unsigned long long mCommits = 0;
    // While a deletion that picks the user held after it is committed: the
    // deleted user's row (0: not in the file), its place in the file as the
    // transaction found it (-1: not there), the file's users after it and
    // the row picked among them (0: none is left).
    bool mPicking = false;
    sqlite3_int64 mPickBeside = 0;
    sqlite3_int64 mPickAt = -1;
    std::vector<sqlite3_int64> mPickRows;
    sqlite3_int64 mPicked = 0;
    // A journal beside the file is not its own, or cannot be judged: the
    // file is read alone.
    bool mForeignLog = false;
    // Before the opening writes anything, the log an earlier run left is to
    // be folded into the file: one whose commits may not be the file's, read
    // into it with its bytes kept first, is not left for later commits to
    // follow.
    bool mFoldLeftLog = false;
    // The folded key no two users may hold one value of (empty: none);
    // mUniqueWhole while a change that must be whole is committed, and
    // mValueTaken once such a change was refused for a value in use.
    std::string mUniqueKey;
    bool mUniqueWhole = false;
    bool mValueTaken = false;
    // The most users of the installation (0: no limit); mWholeUser is the
    // user of the change that must be whole, and mUserLimitReached is set
    // once such a change was refused for want of room.
    int mUserLimit = 0;
    int mWholeUser = -1;
    bool mUserLimitReached = false;
    // A fold after a commit failed, and was logged: told once until one
    // goes through.
    bool mFoldFailed = false;
};

struct TPrefsPendingState::Kept
{
    TPrefsStorage::Pending pending;
};

TPrefsPendingState::TPrefsPendingState() noexcept = default;
TPrefsPendingState::~TPrefsPendingState() = default;
TPrefsPendingState::TPrefsPendingState(TPrefsPendingState&& other) noexcept = default;
TPrefsPendingState& TPrefsPendingState::operator=(TPrefsPendingState&& other) noexcept = default;

TPrefsStorage::TPrefsStorage(TPrefsDB& owner, bool commitEnabled)
    : mOwner(owner), mCommitEnabled(commitEnabled)
{
    TString location = ResolvePath("user:prefsdb.dat", false);
    mOwner.mFilePath = location;
    if (location.Length() == 0)
        WriteLog("Preferences store: no user data folder; values are kept in memory only");
    std::string path = location.CStr();
    if (mCommitEnabled && !path.empty() && OpenFile(path))
        return;
    // Without commits, or when the file cannot be used now, the store works
    // on a copy in memory of what the file holds, and the file stays as it is.
    if (!OpenCopy(path))
        return;
    bool made = Exec(mDb, "BEGIN IMMEDIATE") && Exec(mDb, kSchema) && Exec(mDb, "COMMIT");
    if (!made)
    {
        sqlite3_close(mDb);
        mDb = nullptr;
    }
}

bool TPrefsStorage::OpenFile(const std::string& path)
{
    // A link whose file is not there (on a disk not mounted yet) stands for
    // the player's store all the same. SQLite would make a new store at the
    // link's end, which the next run finds beside the real one, or a new one
    // in the link's place; the link is left instead.
    compat::FileIdentity end;
    if (compat::IsLink(path) && !compat::GetFileIdentity(path, end))
    {
        WriteLog("Preferences file %s is a link to %s, which is not there", path.c_str(),
                 compat::MissingLinkEnd(path).c_str());
        return LeaveFile(path, TPrefsTrouble::kUnusable);
    }
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 &&
        !error)
    {
        // SQLite would start anew in it and delete the journal beside it,
        // with whatever players only that journal holds: a file cut short is
        // damage, kept aside whole.
        const prefsjournals::Judgement beside = prefsjournals::JudgeBesideEmpty(path);
        if (beside.beside == prefsjournals::Beside::kOwn)
            WriteLog("Preferences file %s is empty (0 bytes); the store starts anew in it", path.c_str());
        else
        {
            WriteLog("Preferences file %s is empty (0 bytes) beside a journal of %llu bytes", path.c_str(),
                     static_cast<unsigned long long>(beside.held));
            const std::string target = MoveAside(path);
            if (target.empty())
                return LeaveFile(path, TPrefsTrouble::kUnusable);
            mOwner.mMovedAsideTo = target.c_str();
        }
    }
    // A file larger than the program's own file-size limit (`ulimit -f`)
    // cannot take a write past the limit: a save of a page there would be
    // refused, and its journal could never be folded back into the file,
    // which then refuses every later save. Nothing is saved this run, and the
    // player is told so at once, as on a full disk.
    const uint64_t sizeLimit = compat::FileSizeLimit();
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > sizeLimit)
    {
        WriteLog(
            "Preferences file %s (%llu bytes) is larger than the program's own file-size limit (ulimit -f, "
            "%llu bytes)",
            path.c_str(), static_cast<unsigned long long>(size), static_cast<unsigned long long>(sizeLimit));
        return LeaveFile(path, TPrefsTrouble::kFileSizeLimit);
    }
    // The store keeps the file, its write-ahead log and the log's index open
    // for the whole run. Where that would leave the game too few open files
    // for the pictures, sounds and scripts it reads while it plays (a small
    // `ulimit -n`), it plays without saving instead; the file is not touched.
    const int spare = compat::SpareDescriptors();
    if (spare < kStoreDescriptors + kPlayDescriptors)
    {
        WriteLog("Preferences file %s is not opened: too many open files: %d more may be opened under the "
                 "program's own open-files limit, and the store would take %d of the %d the game needs while "
                 "it plays",
                 path.c_str(), spare, kStoreDescriptors, kStoreDescriptors + kPlayDescriptors);
        return LeaveFile(path, TPrefsTrouble::kOpenFilesLimit);
    }
    FreeJournalFiles(path);
    const prefsjournals::Judgement beside = prefsjournals::JudgeBeside(path, gOpenWaitMs);
    if (beside.beside == prefsjournals::Beside::kForeignJournal ||
        beside.beside == prefsjournals::Beside::kUnreadableJournal)
    {
        if (beside.beside == prefsjournals::Beside::kForeignJournal)
            WriteLog("Preferences file %s has beside it a rollback journal that is not its own (%s), which "
                     "would be written into it",
                     path.c_str(), beside.journal.c_str());
        else
            WriteLog("Preferences file %s has beside it a journal that cannot be read (%s), which may hold "
                     "what the file lacks, or another saved game's",
                     path.c_str(), beside.journal.c_str());
        mForeignLog = true;
        mOwner.mForeignJournal = beside.journal.c_str();
        mOwner.mUnreadableJournal = beside.beside == prefsjournals::Beside::kUnreadableJournal;
        return LeaveFile(path, TPrefsTrouble::kUnusable);
    }
    if (beside.beside == prefsjournals::Beside::kForeignLog)
        return LeaveForeignLog(path);
    if (beside.beside == prefsjournals::Beside::kLogGivingIdentity ||
        beside.beside == prefsjournals::Beside::kLogOfAnEarlierVersion)
    {
        // Read through the log, the file would take what it holds; it may
        // be another saved game's, so the file's bytes are kept first. Where
        // they cannot be, both stay as they are and the file is read alone.
        const char* what = beside.beside == prefsjournals::Beside::kLogGivingIdentity
                               ? "gives it an identity"
                               : "an earlier version wrote";
        int error = 0;
        const std::string kept = KeepCopyBeside(path, error);
        if (kept.empty())
        {
            WriteLog("Preferences file %s has beside it a write-ahead log (%s) that %s, which may be another "
                     "saved game's, and its bytes could not be kept before the log is read into it: %s",
                     path.c_str(), beside.journal.c_str(), what, compat::WriteFailureText(error).c_str());
            mForeignLog = true;
            return LeaveFile(path, CopyTrouble(error, path));
        }
        WriteLog("Preferences file %s has beside it a write-ahead log (%s) that %s: its own, or another saved "
                 "game's; the file as it was is kept as %s before the log is read into it",
                 path.c_str(), beside.journal.c_str(), what, kept.c_str());
        mOwner.mKeptBeforeLog = kept.c_str();
        mFoldLeftLog = true;
    }
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        std::string why;
        int rc = sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Verdict verdict = Verdict::kTrouble;
        if (rc != SQLITE_OK)
            verdict = VerdictOf(mDb ? sqlite3_extended_errcode(mDb) : rc, why);
        else if (sqlite3_db_readonly(mDb, "main") == 1)
        {
            // SQLite opened the file for reading only. Read through this
            // connection, a file in write-ahead mode would be given journal
            // files beside it, read-only as the file is, which no later run
            // could write; the copy in memory reads it without them. Nothing
            // has been read yet, so nothing was made.
            sqlite3_close(mDb);
            mDb = nullptr;
            const TPrefsTrouble trouble = ReadOnlyTrouble(path);
            WriteLog("Preferences file %s is read-only%s", path.c_str(),
                     trouble == TPrefsTrouble::kReadOnly ? ", in a folder that cannot be written" : "");
            return LeaveFile(path, trouble);
        }
        else
        {
            // Until the file is known to be the store's and usable, closing
            // must not write the write-ahead log into it (SQLite does so as
            // the last connection closes): a log beside it may be another
            // database's, or hold what a damaged or busy file would lose, and
            // a file left as it is keeps its bytes and its log's.
            sqlite3_db_config(mDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_busy_timeout(mDb, gOpenWaitMs);
            verdict = CheckStore(mDb, rc, why);
            // The file is the store's, and the log its own: a long log an
            // earlier run left (killed, or refused room to fold it) goes into
            // the file before anything else is written, so it takes no room
            // of this run's saves. Only once the file may be written now: a
            // fold while another program holds it for writing would still
            // write into it what it could, and a busy file is left as it is.
            if (verdict == Verdict::kUsable && (mFoldLeftLog || JournalBytes() > gJournalFoldBytes))
            {
                if (Exec(mDb, "BEGIN IMMEDIATE") && Exec(mDb, "COMMIT"))
                    FoldLeftJournal();
                else
                {
                    rc = sqlite3_extended_errcode(mDb);
                    sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
                    verdict = VerdictOf(rc, why);
                }
            }
            if (verdict == Verdict::kUsable)
                verdict = PrepareStore(mDb, rc, why);
            // The file is the store's: a log a killed run left, too big for
            // the file-size limit or taking the room of a full disk, is
            // folded into it, and the opening tried again, as a commit is.
            if (verdict == Verdict::kTrouble && rc != SQLITE_OK &&
                FoldedForRoom(Placed(TroubleOf(mDb, rc), path)))
                verdict = PrepareStore(mDb, rc, why);
        }
        if (verdict == Verdict::kUsable)
        {
            // The store's own log is folded into the file as the run ends.
            sqlite3_db_config(mDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
            BoundJournal(mDb);
            sqlite3_busy_timeout(mDb, kBusyWaitMs);
            mOnFile = true;
            return true;
        }
        TPrefsTrouble trouble = verdict == Verdict::kDamaged || rc == SQLITE_OK
                                    ? TPrefsTrouble::kUnusable
                                    : Placed(TroubleOf(mDb, rc), path);
        if (trouble == TPrefsTrouble::kOpenFilesLimit)
            why += " (" + compat::OpenFailureText(SystemErrorOf(mDb, rc)) + ")";
        // Closed without writing the log into the file (see above): a
        // damaged file is kept aside as it was, with what its log held.
        sqlite3_close(mDb);
        mDb = nullptr;
        WriteLog("Preferences file %s %s", path.c_str(), why.c_str());
        // Damaged as read through a log that the file alone does without:
        // the log is not the file's own, and the sound file stays.
        if (verdict == Verdict::kDamaged && attempt == 0 && prefsjournals::IsDamagedOnlyByItsLog(path))
            return LeaveForeignLog(path);
        if (verdict == Verdict::kDamaged && attempt == 0)
        {
            std::string target = MoveAside(path);
            if (!target.empty())
            {
                mOwner.mMovedAsideTo = target.c_str();
                continue;
            }
        }
        return LeaveFile(path, trouble);
    }
    return false;
}

bool TPrefsStorage::LeaveFile(const std::string& path, TPrefsTrouble trouble)
{
    mOwner.mOpenTrouble = trouble;
    WriteLog("Preferences file %s cannot be used now; it is left as it is and nothing is saved this run",
             path.c_str());
    return false;
}

bool TPrefsStorage::LeaveForeignLog(const std::string& path)
{
    WriteLog("Preferences file %s has beside it a write-ahead log that is not its own (%s%s), which would be "
             "written into it",
             path.c_str(), RealFile(path).c_str(), kWal);
    mForeignLog = true;
    mOwner.mForeignJournal = (RealFile(path) + kWal).c_str();
    return LeaveFile(path, TPrefsTrouble::kUnusable);
}

bool TPrefsStorage::OpenCopy(const std::string& path)
{
    if (sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        sqlite3_close(mDb);
        mDb = nullptr;
        return false;
    }
    if (path.empty() || !compat::CanAccess(path, false))
        return true;
    // An empty file holds nothing to copy, and SQLite, reading it, would
    // delete the journal beside it with whatever only the journal holds.
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 && !error)
        return true;
    // A busy file has been waited for already, and is read only as any
    // reader reads it: another program may be writing it.
    const bool busy = mOwner.mOpenTrouble == TPrefsTrouble::kBusy;
    const std::string real = RealFile(path);
    // A log that cannot be looked at may hold something.
    const bool walThere = IsThere(real + kWal);
    const bool logHolds = walThere && std::filesystem::file_size(real + kWal, error) != 0;
    const bool shmThere = std::filesystem::exists(real + kShm, error);
    // A reader makes the log and its index beside the file when they are
    // not there, with the file's permissions; beside a file this run cannot
    // write they would stop a later run from writing it. Without them the
    // file is read without locks: as unchanging when no log holds anything
    // (all it holds is in the file), else with the log's index in memory,
    // so what the log holds is read too. Without locks a change that another
    // program made while it was read could show as damage, which only makes
    // this run start without the file: the file is never changed or moved
    // here.
    const bool mayWrite = MayWrite(real) && MayWriteFolderOf(real);
    std::vector<ReadWay> ways;
    if (mForeignLog)
        ways.push_back(ReadWay::kUnchanged); // what the file alone holds
    else
    {
        if (mayWrite || busy || (walThere && shmThere))
            ways.push_back(ReadWay::kShared);
        if (!busy)
            ways.push_back(logHolds ? ReadWay::kPrivate : ReadWay::kUnchanged);
    }
    std::string why;
    Verdict verdict = Verdict::kTrouble;
    for (ReadWay way : ways)
    {
        int rc = SQLITE_OK;
        sqlite3* file = OpenForReading(path, way, busy ? 0 : kBusyWaitMs, rc);
        if (file)
            verdict = CheckStore(file, rc, why);
        else
            verdict = VerdictOf(rc, why);
        if (verdict == Verdict::kUsable)
        {
            sqlite3_backup* copy = sqlite3_backup_init(mDb, "main", file, "main");
            if (copy)
            {
                sqlite3_backup_step(copy, -1);
                sqlite3_backup_finish(copy);
            }
        }
        sqlite3_close(file);
        if (verdict == Verdict::kUsable || verdict == Verdict::kDamaged)
            break;
    }
    if (verdict != Verdict::kUsable)
        WriteLog("Preferences file %s %s; this run starts without it", path.c_str(), why.c_str());
    return true;
}

TPrefsStorage::~TPrefsStorage()
{
    if (mDb)
        sqlite3_close(mDb);
}

namespace
{

// The reason a commit was refused, for the log.
const char* RefusalText(TPrefsTrouble trouble)
{
    switch (trouble)
    {
    case TPrefsTrouble::kBusy:
        return "another program holds the file";
    case TPrefsTrouble::kFull:
        return "the disk is full";
    case TPrefsTrouble::kReadOnly:
        return "its folder cannot be written";
    case TPrefsTrouble::kReadOnlyFile:
        return "the file is read-only";
    case TPrefsTrouble::kFileSizeLimit:
        return "the file would grow past the program's own file-size limit";
    case TPrefsTrouble::kOpenFilesLimit:
        return "too many files are open";
    case TPrefsTrouble::kMemory:
        return "the system refused it memory";
    default:
        return "the file cannot be used";
    }
}

} // namespace

bool TPrefsStorage::Commit()
{
    if (!mDb)
        return false;
    if (mGlobals.empty() && mDeletedRows.empty() && mMark.empty() && !mGreetWaits &&
        std::all_of(mUsers.begin(), mUsers.end(),
                    [](const User& u) { return (u.row != 0 || u.gone) && u.pending.empty(); }))
        return true;
    TPrefsTrouble trouble = TPrefsTrouble::kNone;
    // After a refused commit is logged, those refused alike say nothing,
    // not even of their steps: a scene's save is many commits in a row, and
    // each would log the same lines again.
    std::optional<TLogHush> hush;
    if (mRefusalLogged != TPrefsTrouble::kNone)
        hush.emplace();
    for (int attempt = 0;; ++attempt)
    {
        int rc = SQLITE_OK;
        if (TryCommit(rc))
        {
            Committed(hush);
            return true;
        }
        // Refused for what the file holds, not for want of it: nothing
        // about the file is wrong, and nothing is retried.
        if (mValueTaken || mUserLimitReached)
            return false;
        // Memory refused is a refused save like any other; telling where
        // the file lies takes memory too, and is left out then.
        trouble = (rc & 0xff) == SQLITE_NOMEM ? TPrefsTrouble::kMemory : TroubleOf(mDb, rc);
        bool folded = false;
        try
        {
            trouble = Placed(trouble, mOnFile ? std::string(mOwner.mFilePath.CStr()) : "");
            // Refused for room: the log folded into the file may be what
            // took it (a file-size limit binds each file alone, and on a
            // full disk the log's pages are kept twice). Tried once again
            // then.
            folded = attempt == 0 && mOnFile &&
                     (trouble == TPrefsTrouble::kFull || trouble == TPrefsTrouble::kFileSizeLimit) &&
                     FoldJournal();
        }
        catch (const std::bad_alloc&)
        {
        }
        if (!folded)
            break;
    }
    mOwner.mCommitTrouble = trouble;
    hush.reset();
    if (trouble == mRefusalLogged)
        return false;
    try
    {
        WriteLog("Preferences store: commit failed (%s); the changes wait for the next commit, and commits "
                 "refused alike are not logged until one goes through",
                 RefusalText(trouble));
        mRefusalLogged = trouble;
    }
    catch (const std::bad_alloc&)
    {
        // Not logged: the next refusal tries again.
    }
    return false;
}

bool TPrefsStorage::TryCommit(int& rc)
{
    std::vector<User> before;
    bool began = false;
    mValueTaken = mUserLimitReached = false;
    try
    {
        if (gRefusedCommitMemory > 0)
        {
            --gRefusedCommitMemory;
            throw std::bad_alloc();
        }
        before = mUsers;
        began = Exec(mDb, "BEGIN IMMEDIATE");
        if (began && WritePending() && SealCommit(mDb) && Exec(mDb, "COMMIT"))
            return true;
        rc = sqlite3_extended_errcode(mDb);
    }
    catch (const std::bad_alloc&)
    {
        rc = SQLITE_NOMEM;
    }
    if (began)
    {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        // Users added by the failed transaction are not in the file, and
        // what it dropped for the file's sake waits again.
        mUsers = std::move(before);
    }
    return false;
}

void TPrefsStorage::Committed(std::optional<TLogHush>& hush)
{
    mGlobals.clear();
    mDeletedRows.clear();
    mGuards.clear();
    mGreetWaits = false;
    for (User& u : mUsers)
    {
        u.pending.clear();
        // A commit into a copy in memory reaches no file.
        u.inFile = u.inFile || mOnFile;
    }
    ++mCommits;
    mOwner.mCommitTrouble = TPrefsTrouble::kNone;
    hush.reset();
    const bool refusedBefore = mRefusalLogged != TPrefsTrouble::kNone;
    mRefusalLogged = TPrefsTrouble::kNone;
    // The commit stands, whatever memory the housekeeping after it is
    // refused.
    try
    {
        if (refusedBefore)
            WriteLog("Preferences store: a commit went through again; the changes that waited are saved");
        KeepJournalSmall();
    }
    catch (const std::bad_alloc&)
    {
    }
}

TPrefsPendingState TPrefsStorage::KeepPending() const
{
    TPrefsPendingState kept;
    auto copy = std::make_unique<TPrefsPendingState::Kept>();
    Pending& p = copy->pending;
    p.commits = mCommits;
    p.globals = mGlobals;
    p.users = mUsers;
    p.deletedRows = mDeletedRows;
    p.guards = mGuards;
    p.held = mHeld;
    p.holding = mHolding;
    p.greetKey = mGreetKey;
    p.greetWaits = mGreetWaits;
    kept.mKept = std::move(copy);
    return kept;
}

void TPrefsStorage::RestorePending(TPrefsPendingState& kept) noexcept
{
    if (!kept.mKept)
        return;
    Pending& p = kept.mKept->pending;
    if (p.commits != mCommits)
        DropPending();
    else
    {
        // Swapped, not copied: nothing is allocated.
        mGlobals.swap(p.globals);
        mUsers.swap(p.users);
        mDeletedRows.swap(p.deletedRows);
        mGuards.swap(p.guards);
        mHeld = p.held;
        mHolding = p.holding;
        std::swap(mGreetKey, p.greetKey);
        mGreetWaits = p.greetWaits;
    }
    kept.mKept.reset();
}

void TPrefsStorage::DropPending() noexcept
{
    mGlobals.clear();
    mDeletedRows.clear();
    mGuards.clear();
    mGreetWaits = false;
    // Users made since the last commit follow every user it wrote or found
    // gone: none of them is in the file.
    while (!mUsers.empty() && mUsers.back().row == 0 && !mUsers.back().gone)
        mUsers.pop_back();
    for (User& u : mUsers)
        u.pending.clear();
    if (mHeld >= UserCount())
        mHeld = -1;
}

uintmax_t TPrefsStorage::JournalBytes() const
{
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(RealFile(mOwner.mFilePath.CStr()) + kWal, error);
    return error ? 0 : bytes;
}

void TPrefsStorage::KeepJournalSmall()
{
    const uintmax_t bytes = mOnFile ? JournalBytes() : 0;
    if (bytes <= gJournalFoldBytes)
        return;
    // Housekeeping: it never holds up the save for another copy using the
    // file (a commit of its own, a reader the log must wait out). Put off
    // for that, it is no failure; the next save tries again.
    sqlite3_busy_timeout(mDb, 0);
    const int rc = sqlite3_wal_checkpoint_v2(mDb, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(mDb, kBusyWaitMs);
    if (rc == SQLITE_OK)
    {
        if (mFoldFailed)
            WriteLog("Preferences store: its journal was folded into the file again");
        mFoldFailed = false;
        return;
    }
    if (TroubleOf(mDb, rc) == TPrefsTrouble::kBusy)
        return;
    if (!mFoldFailed)
        WriteLog(
            "Preferences store: its journal (%llu bytes) could not be folded into the file now: %s; it is "
            "tried again after the next save",
            static_cast<unsigned long long>(bytes), sqlite3_errmsg(mDb));
    mFoldFailed = true;
}

void TPrefsStorage::FoldLeftJournal()
{
    const uintmax_t bytes = JournalBytes();
    // As after a save, the fold never waits for another copy using the file
    // (its reading, which the cut of the log waits out, while it holds off
    // that copy's saves): the log is then that copy's, and folded by a later
    // save.
    sqlite3_busy_timeout(mDb, 0);
    const int rc = sqlite3_wal_checkpoint_v2(mDb, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(mDb, gOpenWaitMs);
    if (rc == SQLITE_OK)
        WriteLog("Preferences store: the journal beside the file (%llu bytes) was folded into it",
                 static_cast<unsigned long long>(bytes));
    else if (TroubleOf(mDb, rc) == TPrefsTrouble::kBusy)
        WriteLog("Preferences store: the journal beside the file (%llu bytes) is left for a later save to "
                 "fold: another program uses the file",
                 static_cast<unsigned long long>(bytes));
    else
        WriteLog(
            "Preferences store: the journal beside the file (%llu bytes) could not be folded into it now: %s",
            static_cast<unsigned long long>(bytes), sqlite3_errmsg(mDb));
}

bool TPrefsStorage::FoldJournal()
{
    const uintmax_t bytes = JournalBytes();
    if (bytes == 0)
        return false;
    const int rc = sqlite3_wal_checkpoint_v2(mDb, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK)
    {
        WriteLog("Preferences store: its journal could not be folded into the file to make room: %s",
                 sqlite3_errmsg(mDb));
        return false;
    }
    WriteLog(
        "Preferences store: its journal (%llu bytes) was folded into the file to make room; the write is "
        "tried again",
        static_cast<unsigned long long>(bytes));
    return true;
}

bool TPrefsStorage::FoldedForRoom(TPrefsTrouble trouble)
{
    return (trouble == TPrefsTrouble::kFull || trouble == TPrefsTrouble::kFileSizeLimit) && FoldJournal();
}

// Inside the commit's transaction: deleted users first (later users move
// down), then new users at the end, then the values.
bool TPrefsStorage::WritePending()
{
    // The highest id given is on record before a user goes: the next user
    // made, here or in another program, must not be given the deleted one's.
    bool ok = mDeletedRows.empty() || RecordLastUserId(mDb);
    mPickAt = -1;
    for (sqlite3_int64 row : mDeletedRows)
    {
        Statement pos(mDb, "SELECT pos FROM users WHERE id=?");
        if (!pos.Bind(1, row).Step())
            continue;
        sqlite3_int64 at = pos.Int(0);
        if (row == mPickBeside)
            mPickAt = at;
        ok = ok && Statement(mDb, "DELETE FROM user_values WHERE user_id=?").Bind(1, row).Run() &&
             Statement(mDb, "DELETE FROM users WHERE id=?").Bind(1, row).Run() &&
             Statement(mDb, "UPDATE users SET pos=pos-1 WHERE install_id=? AND pos>?")
                 .Bind(1, mInstall)
                 .Bind(2, at)
                 .Run();
    }
    // Before anything is written for them: a user another store deleted
    // takes nothing more (no values of rows no longer there), and values
    // that another store's commit made needless go too.
    ok = ok && FindGoneUsers() && ApplyGuards() && CheckUniqueValues() && CheckUserLimit();
    for (size_t i = 0; ok && i < mUsers.size(); ++i)
    {
        if (mUsers[i].row != 0 || mUsers[i].gone)
            continue;
        // After the users in the file, which may include some that another
        // store added since this one opened. A user's id is never given
        // again, not even after the newest user was deleted: another store
        // that still holds the deleted user would take the new one for it.
        ok = Statement(mDb, "INSERT INTO users(id, install_id, pos)"
                            " SELECT max(coalesce((SELECT max(id) FROM users), 0),"
                            " coalesce((SELECT value FROM metaglobals WHERE key='lastuserid'), 0)) + 1, ?1,"
                            " coalesce((SELECT max(pos) + 1 FROM users WHERE install_id=?1), 0)")
                 .Bind(1, mInstall)
                 .Run();
        mUsers[i].row = sqlite3_last_insert_rowid(mDb);
        ok = ok && Statement(mDb, "INSERT OR REPLACE INTO metaglobals(key, value) VALUES('lastuserid', ?)")
                       .Bind(1, mUsers[i].row)
                       .Run();
    }
    auto write = [&](const char* sql, sqlite3_int64 owner, const TPendingValues& values)
    {
        for (const auto& entry : values)
        {
            const std::string& bytes = entry.second.second;
            ok = ok && Statement(mDb, sql)
                           .Bind(1, owner)
                           .Bind(2, entry.second.first.CStr())
                           .Bind(3, bytes.data(), static_cast<int>(bytes.size()))
                           .Run();
        }
    };
    ok = ok && (!mPicking || PickNeighbour());
    // The greeting waiting in the globals is this store's own number of the
    // user, for reading back: the file takes the place WriteGreeting finds.
    TPendingValues globals = mGlobals;
    if (mGreetWaits)
        globals.erase(FoldKey(mGreetKey));
    write("INSERT OR REPLACE INTO globals(install_id, key, value) VALUES(?, ?, ?)", mInstall, globals);
    for (const User& u : mUsers)
        write("INSERT OR REPLACE INTO user_values(user_id, key, value) VALUES(?, ?, ?)", u.row, u.pending);
    ok = ok && WriteGreeting();
    // Beside the installations: the high scores are shared by them all, and
    // any of them may be the next to start.
    if (!mMark.empty())
        ok = ok && Statement(mDb, "INSERT OR REPLACE INTO metaglobals(key, value) VALUES('changemark', ?)")
                       .Bind(1, mMark.data(), static_cast<int>(mMark.size()))
                       .Run();
    return ok;
}

bool TPrefsStorage::FindGoneUsers()
{
    for (size_t i = 0; i < mUsers.size(); ++i)
    {
        const User& u = mUsers[i];
        if (u.row != 0 && !u.gone && !HoldsRow(u.row))
            DropAsGone(i, "was deleted from the file by another program");
    }
    return true;
}

void TPrefsStorage::DropAsGone(size_t user, const char* why)
{
    User& u = mUsers[user];
    u.gone = true;
    const bool held = mHolding && static_cast<int>(user) == mHeld;
    WriteLog("Preferences store: user %d %s; %s", static_cast<int>(user), why,
             u.pending.empty() ? "nothing more of it is saved"
                               : "what waited to be saved for it is dropped, and nothing more is saved");
    mHeldFoundGone = mHeldFoundGone || held;
    u.pending.clear();
}

bool TPrefsStorage::CheckUniqueValues()
{
    if (mUniqueKey.empty())
        return true;
    for (size_t i = 0; i < mUsers.size(); ++i)
    {
        User& u = mUsers[i];
        const auto waiting = u.pending.find(mUniqueKey);
        if (u.gone || waiting == u.pending.end())
            continue;
        const TString value = Decipher(waiting->second.second);
        bool taken = false;
        {
            Statement others(mDb, "SELECT user_values.value FROM user_values JOIN users ON users.id=user_id"
                                  " WHERE users.install_id=? AND user_values.key=? AND users.id<>?");
            others.Bind(1, mInstall).Bind(2, waiting->second.first.CStr()).Bind(3, u.row);
            while (!taken && others.Step())
                taken = Decipher(others.Bytes(0)) == value;
        }
        if (!taken)
            continue;
        if (mUniqueWhole)
        {
            WriteLog(
                "Preferences store: another user in the file has that value of \"%s\" already; the change "
                "is not made",
                waiting->second.first.CStr());
            mValueTaken = true;
            return false;
        }
        if (u.row == 0)
            DropAsGone(i, "was not written: another program gave its name to a user of its own first");
        else
        {
            WriteLog("Preferences store: \"%s\" of user %d is held by another user in the file; it is not "
                     "written",
                     waiting->second.first.CStr(), static_cast<int>(i));
            u.pending.erase(waiting);
        }
    }
    return true;
}

bool TPrefsStorage::CheckUserLimit()
{
    if (mUserLimit <= 0 ||
        std::none_of(mUsers.begin(), mUsers.end(), [](const User& u) { return u.row == 0 && !u.gone; }))
        return true;
    // After this commit's own deletions, which free room.
    Statement count(mDb, "SELECT count(*) FROM users WHERE install_id=?");
    if (!count.Bind(1, mInstall).Step())
        return false;
    sqlite3_int64 room = mUserLimit - count.Int(0);
    // The change that must be whole is refused before any user is dropped:
    // a refused commit leaves everything as it was.
    if (mUniqueWhole && mWholeUser >= 0 && mWholeUser < UserCount())
    {
        sqlite3_int64 before = 0;
        for (int i = 0; i < mWholeUser; ++i)
            before += mUsers[static_cast<size_t>(i)].row == 0 && !mUsers[static_cast<size_t>(i)].gone;
        const User& whole = mUsers[static_cast<size_t>(mWholeUser)];
        if (whole.row == 0 && !whole.gone && before >= room)
        {
            WriteLog("Preferences store: the file holds %lld users of this installation, the most it may; "
                     "no user is added",
                     static_cast<long long>(count.Int(0)));
            mUserLimitReached = true;
            return false;
        }
    }
    for (size_t i = 0; i < mUsers.size(); ++i)
    {
        if (mUsers[i].row != 0 || mUsers[i].gone)
            continue;
        if (room > 0)
            --room;
        else
            DropAsGone(i, "was not written: the file holds the most users already");
    }
    return true;
}

bool TPrefsStorage::ApplyGuards()
{
    for (const Guard& guard : mGuards)
    {
        if (guard.user < 0 || guard.user >= UserCount())
            continue;
        User& u = mUsers[static_cast<size_t>(guard.user)];
        if (u.row == 0 || u.gone)
            continue;
        Statement s(mDb, "SELECT value FROM user_values WHERE user_id=? AND key=?");
        if (!s.Bind(1, u.row).Bind(2, guard.key.CStr()).Step() || Decipher(s.Bytes(0)).CStr() != guard.value)
            continue;
        bool dropped = false;
        for (const std::string& key : guard.keys)
            dropped = u.pending.erase(key) > 0 || dropped;
        if (dropped)
            WriteLog("Preferences store: \"%s\" of user %d was set in the file by another program first; the "
                     "values that go with it are not written",
                     guard.key.CStr(), guard.user);
    }
    return true;
}

bool TPrefsStorage::WriteGreeting()
{
    if (!mGreetWaits || mGreetKey.Length() == 0)
        return true;
    int place = -1;
    sqlite3_int64 id = 0;
    // A deletion greets the user it picked in this transaction.
    sqlite3_int64 held = mPicking ? mPicked : 0;
    if (!mPicking && mHeld >= 0 && mHeld < UserCount())
    {
        const User& u = mUsers[static_cast<size_t>(mHeld)];
        // A user another store deleted is greeted by no one's choice here.
        if (u.gone || u.row == 0)
            return true;
        held = u.row;
    }
    if (held != 0)
    {
        Statement pos(mDb, "SELECT pos FROM users WHERE id=?");
        if (!pos.Bind(1, held).Step())
            return true;
        place = static_cast<int>(std::clamp<sqlite3_int64>(pos.Int(0), -1, TPrefsDB::kMaxUser));
        id = held;
    }
    auto write = [&](const TString& key, const TString& text)
    {
        std::string bytes;
        return Encipher(text, bytes) &&
               Statement(mDb, "INSERT OR REPLACE INTO globals(install_id, key, value) VALUES(?, ?, ?)")
                   .Bind(1, mInstall)
                   .Bind(2, key.CStr())
                   .Bind(3, bytes.data(), static_cast<int>(bytes.size()))
                   .Run();
    };
    // Beside the place, which older versions read, the lasting id with the
    // place it was written with: a place changed since by an older version
    // is its choice, and wins.
    return write(mGreetKey, TString::Format("%d", place)) &&
           write(mGreetKey + "id", TString::Format("%lld:%d", static_cast<long long>(id), place));
}

void TPrefsStorage::HoldUser(int user, const TString& greetKey)
{
    mHeld = user >= 0 && user < UserCount() ? user : -1;
    mHolding = true;
    mGreetKey = greetKey;
    mGreetWaits = greetKey.Length() > 0;
    // Read back as this store numbers its users until the commit writes the
    // place the file gives the user.
    if (mGreetWaits)
        Set(greetKey, TString::Format("%d", mHeld), -1);
}

int TPrefsStorage::GreetedUser(const TString& greetKey)
{
    const int place = Get(greetKey, "-1", -1).ToInt();
    const TString idText = Get(greetKey + "id", TString(), -1);
    long long id = 0;
    int placeThen = 0;
    if (sscanf(idText.CStr(), "%lld:%d", &id, &placeThen) == 2 && placeThen == place && id != 0)
    {
        for (size_t i = 0; i < mUsers.size(); ++i)
            if (mUsers[i].row == id && !mUsers[i].gone)
                return static_cast<int>(i);
    }
    // A store just opened lists the users as the file places them.
    return place >= 0 && place < UserCount() && !mUsers[static_cast<size_t>(place)].gone ? place : -1;
}

bool TPrefsStorage::ReadUserRows(std::vector<sqlite3_int64>& rows)
{
    rows.clear();
    sqlite3_stmt* s = nullptr;
    int rc = SQLITE_ERROR;
    if (sqlite3_prepare_v2(mDb, "SELECT id FROM users WHERE install_id=? ORDER BY pos", -1, &s, nullptr) ==
        SQLITE_OK)
    {
        sqlite3_bind_int64(s, 1, mInstall);
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            rows.push_back(sqlite3_column_int64(s, 0));
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE;
}

void TPrefsStorage::RereadUsers()
{
    if (!mDb || !mOnFile)
        return;
    // Read in one transaction of its own; a failed read changes nothing.
    std::vector<sqlite3_int64> rows;
    const bool read = Exec(mDb, "BEGIN") && ReadUserRows(rows);
    sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr);
    if (!read)
    {
        WriteLog("Preferences store: the players could not be read again: %s", sqlite3_errmsg(mDb));
        return;
    }
    ListAsFile(rows);
}

bool TPrefsStorage::PickNeighbour()
{
    mPicked = 0;
    if (!ReadUserRows(mPickRows))
        return false;
    // The deleted user's place is the place of the one after it now: the
    // one before it keeps its own. A user the file no longer held (another
    // program deleted it first) has no place, and the last is held.
    const auto count = static_cast<sqlite3_int64>(mPickRows.size());
    if (mPickAt > 0 && mPickAt <= count)
        mPicked = mPickRows[static_cast<size_t>(mPickAt - 1)];
    else if (count > 0)
        mPicked = mPickRows.back();
    return true;
}

void TPrefsStorage::ListAsFile(const std::vector<sqlite3_int64>& rows)
{
    std::vector<User> listed;
    std::vector<int> now(mUsers.size(), -1); // each user's new number
    for (sqlite3_int64 row : rows)
    {
        auto known = std::find_if(mUsers.begin(), mUsers.end(),
                                  [row](const User& u) { return u.row == row && !u.gone; });
        if (known == mUsers.end())
        {
            User added;
            added.row = row;
            added.inFile = true;
            listed.push_back(std::move(added));
            continue;
        }
        now[static_cast<size_t>(known - mUsers.begin())] = static_cast<int>(listed.size());
        listed.push_back(*known);
    }
    for (size_t i = 0; i < mUsers.size(); ++i)
    {
        if (mUsers[i].row == 0 && !mUsers[i].gone)
        {
            now[i] = static_cast<int>(listed.size());
            listed.push_back(mUsers[i]);
        }
        else if (now[i] < 0 && !mUsers[i].gone)
            DropAsGone(i, "was deleted from the file by another program");
    }
    if (mHolding && mHeld >= 0)
    {
        mHeldFoundGone = mHeldFoundGone || mUsers[static_cast<size_t>(mHeld)].gone;
        mHeld = now[static_cast<size_t>(mHeld)];
    }
    for (auto it = mGuards.begin(); it != mGuards.end();)
    {
        const bool known = it->user >= 0 && static_cast<size_t>(it->user) < now.size() &&
                           now[static_cast<size_t>(it->user)] >= 0;
        if (!known)
        {
            it = mGuards.erase(it);
            continue;
        }
        it->user = now[static_cast<size_t>(it->user)];
        ++it;
    }
    mUsers = std::move(listed);
}

void TPrefsStorage::Withhold(int user, const TString& key, const TString& value,
                             const std::vector<TString>& keys)
{
    if (user < 0 || user >= UserCount())
        return;
    Guard guard;
    guard.user = user;
    guard.key = key;
    guard.value = value.CStr();
    for (const TString& k : keys)
        guard.keys.push_back(FoldKey(k));
    mGuards.push_back(std::move(guard));
}

void TPrefsStorage::ShiftAfterDeletion(int user)
{
    if (mHeld == user)
        mHeld = -1;
    else if (mHeld > user)
        --mHeld;
    for (auto it = mGuards.begin(); it != mGuards.end();)
    {
        if (it->user == user)
            it = mGuards.erase(it);
        else
        {
            if (it->user > user)
                --it->user;
            ++it;
        }
    }
}

bool TPrefsStorage::CommitMarked(const std::string& mark)
{
    if (mark.empty())
        return Commit();
    // A marked change decides another file's: it is on the disk before the
    // answer, whatever ends the run next (a lost power supply too).
    mMark = mark;
    Exec(mDb, "PRAGMA synchronous=FULL");
    const bool committed = Commit();
    Exec(mDb, "PRAGMA synchronous=NORMAL");
    // Committed or refused, the mark never waits for a later commit: a
    // change refused stays refused.
    mMark.clear();
    return committed;
}

bool TPrefsStorage::ReadMark(std::string& mark)
{
    mark.clear();
    if (!mDb)
        return false;
    // A copy in memory holds what the file holds only when it was read from
    // it, with the file's own mark of this store.
    int id = 0, rc = SQLITE_OK;
    if (!mOnFile && (!QueryInt(mDb, "PRAGMA application_id", id, rc) || id != kApplicationId))
        return false;
    sqlite3_stmt* s = nullptr;
    int step = SQLITE_ERROR;
    if (sqlite3_prepare_v2(mDb, "SELECT value FROM metaglobals WHERE key='changemark'", -1, &s, nullptr) ==
        SQLITE_OK)
        step = sqlite3_step(s);
    if (step == SQLITE_ROW)
    {
        const void* bytes = sqlite3_column_blob(s, 0);
        if (bytes)
            mark.assign(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    }
    sqlite3_finalize(s);
    return step == SQLITE_ROW || step == SQLITE_DONE;
}

TString TPrefsStorage::ChooseInstallKey()
{
    TString key("unknown");
    TFile* install = FileOpen("install.txt", kFileReadText);
    if (install)
    {
        int length = install->Length();
        if (length > 0)
        {
            std::string text(static_cast<size_t>(length), '\0');
            int n = FileRead(install, text.data(), length);
            TString name(text.data(), n > 0 ? n : 0);
            name.ToLower();
            key = mOwner.mCipher.EncryptString(name);
        }
        else
        {
            Statement s(mDb, "SELECT value FROM metaglobals WHERE key='lastkey'");
            if (s.Step())
            {
                std::string last = s.Bytes(0);
                key = TString(last.c_str());
            }
        }
        FileClose(install);
    }
    else
    {
        TString name = TSettingsStore::Get("installkey", "");
        name.ToLower();
        if (name.Length() == 0)
            name = "unknown";
        key = mOwner.mCipher.EncryptString(name);
    }
    return key;
}

// Notes the key as the last one chosen and finds or adds its install row, in
// one transaction of its own, so a second store opening beside this one finds
// the same row.
void TPrefsStorage::SelectInstall(const TString& installKey)
{
    // The first write of a run: refused for room, it folds the log into the
    // file and is tried again, as a commit is.
    for (int attempt = 0;; ++attempt)
    {
        if (!Exec(mDb, "BEGIN IMMEDIATE"))
        {
            WriteLog("Preferences store: the install row could not be chosen");
            return;
        }
        Statement(mDb, "INSERT OR REPLACE INTO metaglobals(key, value) VALUES('lastkey', ?)")
            .Bind(1, installKey.CStr(), installKey.Length() + 1)
            .Run();
        Statement(mDb, "INSERT OR IGNORE INTO install(key) VALUES(?)").Bind(1, installKey.CStr()).Run();
        RecordLastUserId(mDb);
        {
            Statement find(mDb, "SELECT id FROM install WHERE key=?");
            if (find.Bind(1, installKey.CStr()).Step())
                mInstall = find.Int(0);
            Statement users(mDb, "SELECT id FROM users WHERE install_id=? ORDER BY pos");
            users.Bind(1, mInstall);
            mUsers.clear();
            while (users.Step())
            {
                User u;
                u.row = users.Int(0);
                u.inFile = true; // a store in memory holds a copy of the file
                mUsers.push_back(std::move(u));
            }
        }
        // The statements are done: folding the log waits for no reader.
        if (SealCommit(mDb) && Exec(mDb, "COMMIT"))
            return;
        const int rc = sqlite3_extended_errcode(mDb);
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        if (attempt > 0 || !mOnFile || !FoldedForRoom(Placed(TroubleOf(mDb, rc), mOwner.mFilePath.CStr())))
            return;
    }
}

TPendingValues* TPrefsStorage::PendingOf(int user, sqlite3_int64& row)
{
    row = 0;
    if (user == -1)
    {
        row = mInstall;
        return &mGlobals;
    }
    if (user < -1)
        return nullptr;
    if (user > TPrefsDB::kMaxUser)
    {
        WriteLog("Preferences store: user %d refused", user);
        return nullptr;
    }
    if (static_cast<int>(mUsers.size()) <= user)
        mUsers.resize(static_cast<size_t>(user) + 1);
    // Another store deleted the user: its values are not read from the rows
    // of whoever is in the file now, nor written anywhere.
    if (mUsers[static_cast<size_t>(user)].gone)
        return nullptr;
    row = mUsers[static_cast<size_t>(user)].row;
    return &mUsers[static_cast<size_t>(user)].pending;
}

TString TPrefsStorage::Get(const TString& key, const TString& defaultValue, int user)
{
    sqlite3_int64 row = 0;
    TPendingValues* pending = PendingOf(user, row);
    if (!pending)
        return defaultValue;
    std::string stored;
    auto it = pending->find(FoldKey(key));
    if (it != pending->end())
        stored = it->second.second;
    else
    {
        if (row == 0)
            return defaultValue;
        Statement s(mDb, user == -1 ? "SELECT value FROM globals WHERE install_id=? AND key=?"
                                    : "SELECT value FROM user_values WHERE user_id=? AND key=?");
        if (!s.Bind(1, row).Bind(2, key.CStr()).Step())
            return defaultValue;
        stored = s.Bytes(0);
    }
    return Decipher(stored);
}

TString TPrefsStorage::Decipher(const std::string& stored)
{
    int size = static_cast<int>(stored.size());
    std::vector<char> plain(static_cast<size_t>(size) + 1, 0);
    if (size == 0 || mOwner.mCipher.Decrypt(stored.data(), size, plain.data(), size, false) != 0)
        return TString();
    int k = mOwner.mCipher.GetLastSize();
    return TString(plain.data(), static_cast<int>(strnlen(plain.data(), static_cast<size_t>(k))));
}

bool TPrefsStorage::Encipher(const TString& value, std::string& stored)
{
    int n = value.Length();
    std::vector<char> enciphered(static_cast<size_t>(n) + 8);
    if (mOwner.mCipher.Encrypt(value.CStr(), n, enciphered.data(), n + 8, false) != 0)
        return false;
    stored.assign(enciphered.data(), static_cast<size_t>(mOwner.mCipher.GetLastSize()));
    return true;
}

void TPrefsStorage::Set(const TString& key, const TString& value, int user)
{
    sqlite3_int64 row = 0;
    TPendingValues* pending = PendingOf(user, row);
    std::string stored;
    if (!pending || !Encipher(value, stored))
        return;
    // Made whole before it waits: memory refused on the way leaves no empty
    // value waiting in its place.
    TPendingValues::mapped_type entry{key, std::move(stored)};
    (*pending)[FoldKey(key)] = std::move(entry);
}

bool TPrefsStorage::SetAndCommit(const TString& key, const TString& value, int user, const std::string& mark)
{
    const size_t users = mUsers.size();
    sqlite3_int64 row = 0;
    TPendingValues* pending = PendingOf(user, row);
    if (!pending)
        return false;
    const std::string folded = FoldKey(key);
    auto found = pending->find(folded);
    const bool waited = found != pending->end();
    const TPendingValues::mapped_type before = waited ? found->second : TPendingValues::mapped_type();
    Set(key, value, user);
    mUniqueWhole = true;
    mWholeUser = user;
    const bool committed = CommitMarked(mark);
    mUniqueWhole = false;
    mWholeUser = -1;
    if (committed)
        return true;
    // The failed commit kept every pending change; this call's own goes.
    if (user >= 0 && static_cast<size_t>(user) >= users)
    {
        mUsers.resize(users);
        return false;
    }
    pending = PendingOf(user, row);
    if (waited)
        (*pending)[folded] = before;
    else
        pending->erase(folded);
    return false;
}

void TPrefsStorage::DeleteUser(int user)
{
    if (user < 0 || user >= UserCount())
        return;
    if (mUsers[static_cast<size_t>(user)].row != 0)
        mDeletedRows.push_back(mUsers[static_cast<size_t>(user)].row);
    mUsers.erase(mUsers.begin() + user);
    ShiftAfterDeletion(user);
}

bool TPrefsStorage::DeleteUserAndHoldNeighbour(int user, const TString& greetKey, const std::string& mark)
{
    if (user < 0 || user >= UserCount())
        return false;
    const int held = mHeld;
    const bool holding = mHolding;
    const TString key = mGreetKey;
    const bool greetWaits = mGreetWaits;
    // Whoever was held, the pick is held from the deletion's commit on; none
    // is meanwhile, so a user found deleted by another program in that
    // commit is not this store's lost player.
    mHeld = -1;
    mHolding = true;
    mGreetKey = greetKey;
    // Waiting, the greeting makes the commit run, and pick, even where
    // nothing else is written.
    mGreetWaits = true;
    mPicking = true;
    mPickBeside = RowOf(user);
    const bool deleted = DeleteUserAndCommit(user, mark);
    mPicking = false;
    mPickBeside = 0;
    if (!deleted)
    {
        mHeld = held;
        mHolding = holding;
        mGreetKey = key;
        mGreetWaits = greetWaits;
        return false;
    }
    ListAsFile(mPickRows);
    const auto picked =
        std::find_if(mUsers.begin(), mUsers.end(), [this](const User& u) { return u.row == mPicked; });
    mHeld = mPicked != 0 && picked != mUsers.end() ? static_cast<int>(picked - mUsers.begin()) : -1;
    return true;
}

bool TPrefsStorage::DeleteUserAndCommit(int user, const std::string& mark)
{
    if (user < 0 || user >= UserCount())
        return CommitMarked(mark);
    const User kept = mUsers[static_cast<size_t>(user)];
    const size_t deleted = mDeletedRows.size();
    const int held = mHeld;
    const std::vector<Guard> guards = mGuards;
    DeleteUser(user);
    if (CommitMarked(mark))
        return true;
    mDeletedRows.resize(deleted);
    mUsers.insert(mUsers.begin() + user, kept);
    mHeld = held;
    mGuards = guards;
    return false;
}

// --- TPrefsDB ---

TPrefsDB::TPrefsDB(bool commitEnabled)
    : mCipher(TSettingsStore::Get("encryptionkey", "")), mKeyText(TSettingsStore::Get("encryptionkey", "")),
      mCommitEnabled(commitEnabled), mStorage(nullptr)
{
    if (mKeyText.Length() == 0)
        WriteLog("ERROR: No encryption key set before TPrefsDB construction!");
    mStorage = new TPrefsStorage(*this, commitEnabled);
    if (!mStorage->Ok())
    {
        delete mStorage;
        mStorage = nullptr;
        return;
    }
    mStorage->SelectInstall(mStorage->ChooseInstallKey());
}

TPrefsDB::~TPrefsDB()
{
    if (mStorage && mCommitEnabled)
        mStorage->Commit();
    delete mStorage;
}

TString TPrefsDB::GetValue(const TString& key, const TString& defaultValue, int user)
{
    return mStorage ? mStorage->Get(key, defaultValue, user) : defaultValue;
}

bool TPrefsDB::SetValue(const TString& key, const TString& value, int user, bool commit)
{
    if (!mStorage)
        return false;
    mStorage->Set(key, value, user);
    return !(commit && mCommitEnabled) || Commit();
}

int TPrefsDB::GetIntValue(const TString& key, int defaultValue, int user)
{
    return GetValue(key, TString::Format("%d", defaultValue), user).ToInt();
}

bool TPrefsDB::SetIntValue(const TString& key, int value, int user, bool commit)
{
    return SetValue(key, TString::Format("%d", value), user, commit);
}

bool TPrefsDB::CommitValue(const TString& key, const TString& value, int user, const TString& mark)
{
    if (!mStorage)
        return false;
    mStorage->ForgetRefusals();
    if (!mCommitEnabled)
    {
        mStorage->Set(key, value, user);
        return true;
    }
    return mStorage->OnFile() && mStorage->SetAndCommit(key, value, user, mark.CStr());
}

int TPrefsDB::GetUserCount()
{
    return mStorage ? mStorage->UserCount() : 0;
}

bool TPrefsDB::IsUserInFile(int user) const
{
    return mStorage && mStorage->IsInFile(user);
}

long long TPrefsDB::GetUserIdentity(int user) const
{
    return mStorage ? static_cast<long long>(mStorage->RowOf(user)) : 0;
}

bool TPrefsDB::IsUserStillInFile(int user)
{
    return mStorage && mStorage->HoldsRow(mStorage->RowOf(user));
}

void TPrefsDB::RereadUsers()
{
    if (mStorage)
        mStorage->RereadUsers();
}

void TPrefsDB::SetUniqueKey(const TString& key)
{
    if (mStorage)
        mStorage->SetUniqueKey(key);
}

bool TPrefsDB::WasValueTaken() const
{
    return mStorage && mStorage->WasValueTaken();
}

void TPrefsDB::SetUserLimit(int most)
{
    if (mStorage)
        mStorage->SetUserLimit(most);
}

bool TPrefsDB::WasUserLimitReached() const
{
    return mStorage && mStorage->WasUserLimitReached();
}

bool TPrefsDB::DeleteUser(int user, const TString& mark)
{
    if (!mStorage)
        return false;
    if (!mCommitEnabled)
    {
        mStorage->DeleteUser(user);
        return true;
    }
    // A deletion never waits for a later commit: the player's other files
    // are deleted with it or not at all, so one left waiting could take the
    // player from the file long after the rest was kept. A store that cannot
    // write its file this run deletes nobody.
    return mStorage->OnFile() && mStorage->DeleteUserAndCommit(user, mark.CStr());
}

bool TPrefsDB::DeleteUserAndHoldNeighbour(int user, const TString& greetKey, const TString& mark)
{
    if (!mStorage || user < 0 || user >= mStorage->UserCount())
        return false;
    if (!mCommitEnabled)
    {
        mStorage->DeleteUser(user);
        mStorage->HoldUser(user > 0 ? user - 1 : mStorage->UserCount() - 1, greetKey);
        return true;
    }
    return mStorage->OnFile() && mStorage->DeleteUserAndHoldNeighbour(user, greetKey, mark.CStr());
}

bool TPrefsDB::IsUserGone(int user) const
{
    return mStorage && mStorage->IsGone(user);
}

bool TPrefsDB::WasHeldUserFoundGone() const
{
    return mStorage && mStorage->WasHeldUserFoundGone();
}

bool TPrefsDB::HoldUser(int user, const TString& greetKey, bool commit)
{
    if (!mStorage)
        return false;
    mStorage->HoldUser(user, greetKey);
    return !(commit && mCommitEnabled) || Commit();
}

bool TPrefsDB::IsHolding() const
{
    return mStorage && mStorage->IsHolding();
}

int TPrefsDB::GetHeldUser() const
{
    return mStorage ? mStorage->HeldUser() : -1;
}

int TPrefsDB::GetGreetedUser(const TString& greetKey)
{
    return mStorage ? mStorage->GreetedUser(greetKey) : -1;
}

void TPrefsDB::WithholdIfFileHolds(int user, const TString& key, const TString& value,
                                   const std::vector<TString>& keys)
{
    if (mStorage)
        mStorage->Withhold(user, key, value, keys);
}

bool TPrefsDB::GetCommittedMark(TString& mark)
{
    std::string held;
    const bool read = mStorage && mStorage->ReadMark(held);
    mark = TString(held.c_str());
    return read;
}

TPrefsPendingState TPrefsDB::GetPendingState() const
{
    return mStorage ? mStorage->KeepPending() : TPrefsPendingState();
}

void TPrefsDB::RestorePendingState(TPrefsPendingState& kept) noexcept
{
    if (mStorage)
        mStorage->RestorePending(kept);
}

bool TPrefsDB::Commit()
{
    if (!mStorage)
        return false;
    if (!mCommitEnabled)
        return true;
    // A store that could not use its file commits into its copy in memory,
    // but nothing reached the file.
    return mStorage->Commit() && mStorage->OnFile();
}

void TPrefsDB::SetJournalFold(unsigned long long bytes)
{
    gJournalFoldBytes = bytes;
}

void TPrefsDB::RefuseCommitMemory(int commits)
{
    gRefusedCommitMemory = std::max(commits, 0);
}

void TPrefsDB::SetOpenWait(int milliseconds)
{
    gOpenWaitMs = milliseconds < 0 ? 0 : milliseconds;
}
