// The judgement of the files beside the saved game (prefsjournals.h), on
// real files.
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/prefsdb.h"
#include "data/prefsjournals.h"
#include "tests/support/prefsfolder.h"
#include "tests/support/savedgamefiles.h"
#include "tests/support/sqlitefaults.h"

using prefsjournals::Beside;
using savedgamefiles::BigEndianAt;
using savedgamefiles::KilledRun;
using savedgamefiles::RunSql;

namespace
{

const char* Named(Beside beside)
{
    switch (beside)
    {
    case Beside::kOwn:
        return "its own";
    case Beside::kHeldByEmptyFile:
        return "held by an empty saved game";
    case Beside::kForeignJournal:
        return "a foreign rollback journal";
    case Beside::kForeignLog:
        return "a foreign write-ahead log";
    case Beside::kLogGivingIdentity:
        return "a write-ahead log that gives it its identity";
    case Beside::kLogOfAnEarlierVersion:
        return "a write-ahead log an earlier version wrote";
    case Beside::kUnreadableJournal:
        return "a journal that cannot be read";
    }
    return "?";
}

} // namespace

class PrefsJournalsTest : public PrefsFolder
{
protected:
    std::string Stored(const char* suffix = "") const
    {
        return Get(std::string("home/user/prefsdb.dat") + suffix);
    }

    // A saved game of this version with one player, closed as the game
    // leaves it on quitting: its header names its identity.
    void MakeSavedGame(const char* name)
    {
        TPrefsDB db(true);
        db.SetValue("curuser", "0", -1, false);
        ASSERT_TRUE(db.SetValue("name", name, 0, true));
    }
    // The same as an older version left it: no identity in its header.
    void MakeOlderSavedGame(const char* name)
    {
        MakeSavedGame(name);
        ASSERT_TRUE(RunSql(StorePath(), "PRAGMA user_version=0"));
    }
    // A saved game made on a file system without shared memory: SQLite
    // keeps no write-ahead log there, and its header says rollback mode.
    void MakeRollbackSavedGame(const char* name)
    {
        SqliteFaults faults(SqliteFaults::Fault::kNoSharedMemory);
        MakeSavedGame(name);
    }

    void KeepLogOf(const std::function<void()>& write) { savedgamefiles::KeepLogOf(StorePath(), write); }
    // A run of the saved game that saves a dozen times, long enough for the
    // store to fold its log into the file mid-run and begin it anew, `then`
    // run before it ends: its log, kept beside the file, holds the commits
    // after the fold alone.
    void KeepLogPastAFold(const std::function<void()>& then = {})
    {
        KeepLogOf(
            [&]
            {
                TPrefsDB db(true);
                for (int save = 0; save < 12; ++save)
                    ASSERT_TRUE(db.SetValue(("found" + std::to_string(save)).c_str(), "1", 0, true));
                if (then)
                    then();
            });
        ASSERT_LT(std::filesystem::file_size(StorePath() + "-wal"), 32u << 10);
    }
    std::string KilledTransactionsJournal() { return savedgamefiles::KilledTransactionsJournal(StorePath()); }
};

// Each kind of file beside each kind of saved game, and what it is to the
// saved game. The files are real: saved games made by the store, logs left
// by its commits or another database's, rollback journals of transactions
// and starts killed part way.
TEST_F(PrefsJournalsTest, EachFileBesideEachSavedGameHasItsVerdict)
{
    enum class Game
    {
        kOfThisVersion,    // in write-ahead mode, naming its identity
        kOfAnOlderVersion, // in write-ahead mode, naming none
        // the same, turned to rollback mode and back by an older version
        kOfAnOlderVersionOnceInRollbackMode,
        kInRollbackMode, // made where no log could be kept: naming none
        kEmpty,
    };
    enum class File
    {
        kNothing,
        kOwnLog,                   // a commit of the saved game's own, not yet in the file
        kOlderOwnLog,              // the saved game's own, since written into the file and outgrown
        kIdentityGivingLog,        // of its first opening by this version, killed after it gave the identity
        kAnotherSavedGamesLog,     // every page of another saved game of this version
        kFirstStartsLog,           // every page of a new saved game, made on a nearly full disk
        kAnotherDatabasesLog,      // any other program's
        kOwnKilledJournal,         // of a transaction on the saved game killed part way
        kAnotherSavedGamesJournal, // the same of another saved game of this version
        // of a transaction on the saved game that wrote pages into it before it
        // was killed: several segments, the first holding the first page alone
        kOwnSegmentedJournal,
        // the same of another saved game of an older version, in rollback mode
        kAnotherSavedGamesSegmentedJournal,
        // of a transaction on another saved game in rollback mode that changed
        // pages in place, killed before its first page changed
        kAnotherSavedGamesJournalWithoutTheFirstPage,
        // its own segmented journal, whose first record, its first page, is
        // older than the saved game's later progress
        kOwnOlderFirstPageFirst,
        kOwnJournalWithABadPageSize,   // its own, of a killed transaction, the page size out of range
        kOwnJournalWithABadHeaderSize, // the same, the header's size out of range
        kOwnFirstPageCutting,          // its own first page, but an original size of one page
        kTurnToLogJournal,  // of its turn to write-ahead mode, killed once its first page reached the file
        kHeaderOnlyJournal, // of a first start killed before its first write to the file
        kHeaderOnlyJournalOfTheFilesSize, // the same, its original size the saved game's
        kUnsyncedJournal,                 // of a first start killed as it synced its journal: no header yet
        kAllZeroJournal,                  // 512 zero bytes
        kLogFolder,                       // a folder in the log's place
        // Kim's, of the commits after the store folded its log into the file
        // mid-run and began it anew
        kAnotherSavedGamesLogAfterAFold,
        // of the saved game's first start, as it was after its first
        // commits, put back beside the saved game later runs finished
        kFirstStartsOwnLogPutBack,
        kOwnLogAfterAFold,      // its own, of the commits after a fold mid-run
        kOwnLogFolded,          // its own, every commit of it in the file already
        kEarlierVersionsOwnLog, // its own, of commits that do not write the first page
        // of one commit that writes the first page naming the saved game's
        // number as it is, as an earlier version's commits named its identity
        kEarlierVersionsCommitNamingItsNumber,
        // of several commits that each grow the saved game, so each writes
        // the first page, every one naming the saved game's number as it is,
        // as an earlier version left it
        kEarlierVersionsGrowingCommitsNamingItsNumber,
        kJournalFolder,         // a folder in the rollback journal's place
        kLogLinkToNothing,      // a link in the log's place to a file not there
    };
    const struct
    {
        const char* what;
        Game game;
        File file;
        Beside verdict;
    } cases[] = {
        {"nothing beside a saved game", Game::kOfThisVersion, File::kNothing, Beside::kOwn},
        {"its own log", Game::kOfThisVersion, File::kOwnLog, Beside::kOwn},
        {"an older log of its own", Game::kOfThisVersion, File::kOlderOwnLog, Beside::kForeignLog},
        {"another saved game's log", Game::kOfThisVersion, File::kAnotherSavedGamesLog, Beside::kForeignLog},
        {"a first start's log", Game::kOfThisVersion, File::kFirstStartsLog, Beside::kForeignLog},
        {"another database's log", Game::kOfThisVersion, File::kAnotherDatabasesLog, Beside::kForeignLog},
        {"another saved game's journal", Game::kOfThisVersion, File::kAnotherSavedGamesJournal,
         Beside::kForeignJournal},
        {"its own first page, cutting it to one page", Game::kOfThisVersion, File::kOwnFirstPageCutting,
         Beside::kForeignJournal},
        {"its own older first page, the journal's first record", Game::kOfThisVersion,
         File::kOwnOlderFirstPageFirst, Beside::kForeignJournal},
        {"a journal that holds no page, cutting it", Game::kOfThisVersion, File::kHeaderOnlyJournal,
         Beside::kForeignJournal},
        {"a journal that holds no page, cutting nothing", Game::kOfThisVersion,
         File::kHeaderOnlyJournalOfTheFilesSize, Beside::kOwn},
        {"an older saved game's own log", Game::kOfAnOlderVersion, File::kOwnLog,
         Beside::kLogOfAnEarlierVersion},
        {"the log that gives an older saved game its identity", Game::kOfAnOlderVersion,
         File::kIdentityGivingLog, Beside::kLogGivingIdentity},
        {"another saved game's log beside an older one", Game::kOfAnOlderVersion, File::kAnotherSavedGamesLog,
         Beside::kForeignLog},
        {"a first start's log beside an older one", Game::kOfAnOlderVersion, File::kFirstStartsLog,
         Beside::kForeignLog},
        {"another saved game's journal beside an older one", Game::kOfAnOlderVersion,
         File::kAnotherSavedGamesJournal, Beside::kForeignJournal},
        {"another saved game's journal of several segments beside an older one",
         Game::kOfAnOlderVersionOnceInRollbackMode, File::kAnotherSavedGamesSegmentedJournal,
         Beside::kForeignJournal},
        {"its own journal, in rollback mode", Game::kInRollbackMode, File::kOwnKilledJournal, Beside::kOwn},
        {"another saved game's journal, in rollback mode", Game::kInRollbackMode,
         File::kAnotherSavedGamesJournal, Beside::kForeignJournal},
        {"its own journal of several segments, in rollback mode", Game::kInRollbackMode,
         File::kOwnSegmentedJournal, Beside::kOwn},
        {"another saved game's journal without the first page, in rollback mode", Game::kInRollbackMode,
         File::kAnotherSavedGamesJournalWithoutTheFirstPage, Beside::kForeignJournal},
        {"its own journal with a bad page size, in rollback mode", Game::kInRollbackMode,
         File::kOwnJournalWithABadPageSize, Beside::kForeignJournal},
        {"its own journal with a bad header size, in rollback mode", Game::kInRollbackMode,
         File::kOwnJournalWithABadHeaderSize, Beside::kForeignJournal},
        {"the journal of its turn to write-ahead mode", Game::kInRollbackMode, File::kTurnToLogJournal,
         Beside::kOwn},
        {"nothing beside an empty saved game", Game::kEmpty, File::kNothing, Beside::kOwn},
        {"a log that holds commits beside an empty one", Game::kEmpty, File::kOwnLog,
         Beside::kHeldByEmptyFile},
        {"a killed transaction's journal beside an empty one", Game::kEmpty, File::kOwnKilledJournal,
         Beside::kHeldByEmptyFile},
        {"a first start's journal, killed before its first write", Game::kEmpty, File::kHeaderOnlyJournal,
         Beside::kOwn},
        {"a first start's journal, killed as it was synced", Game::kEmpty, File::kUnsyncedJournal,
         Beside::kOwn},
        {"an all-zero journal beside an empty one", Game::kEmpty, File::kAllZeroJournal, Beside::kOwn},
        {"a folder in the log's place beside an empty one", Game::kEmpty, File::kLogFolder,
         Beside::kHeldByEmptyFile},
        {"another saved game's log after a fold mid-run", Game::kOfThisVersion,
         File::kAnotherSavedGamesLogAfterAFold, Beside::kForeignLog},
        {"its first start's log put back", Game::kOfThisVersion, File::kFirstStartsOwnLogPutBack,
         Beside::kForeignLog},
        {"its own log after a fold mid-run", Game::kOfThisVersion, File::kOwnLogAfterAFold, Beside::kOwn},
        {"its own log, already in the file", Game::kOfThisVersion, File::kOwnLogFolded, Beside::kOwn},
        {"its own log of an earlier version's commits", Game::kOfThisVersion, File::kEarlierVersionsOwnLog,
         Beside::kLogOfAnEarlierVersion},
        {"an earlier version's commit naming its number", Game::kOfThisVersion,
         File::kEarlierVersionsCommitNamingItsNumber, Beside::kLogOfAnEarlierVersion},
        {"an earlier version's growing commits, each naming its number", Game::kOfThisVersion,
         File::kEarlierVersionsGrowingCommitsNamingItsNumber, Beside::kLogOfAnEarlierVersion},
        {"a folder in the log's place", Game::kOfThisVersion, File::kLogFolder, Beside::kUnreadableJournal},
        {"a folder in the journal's place", Game::kOfThisVersion, File::kJournalFolder,
         Beside::kUnreadableJournal},
        {"a link to nothing in the log's place", Game::kOfThisVersion, File::kLogLinkToNothing,
         Beside::kUnreadableJournal},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearFolder();
        // Files of other saved games and databases are made first, where the
        // saved game will lie, and kept as bytes.
        std::string suffix, bytes;
        switch (c.file)
        {
        case File::kAnotherSavedGamesLog:
            savedgamefiles::MakeSavedGameWithEveryPageInItsLog(StorePath(), "Kim");
            suffix = "-wal";
            break;
        case File::kFirstStartsLog:
        {
            // Room for the new saved game's log, not for its fold as the
            // run ends.
            SqliteFaults faults(SqliteFaults::Fault::kNone);
            faults.Room(64 << 10);
            TPrefsDB db(true);
            suffix = "-wal";
            break;
        }
        case File::kAnotherSavedGamesLogAfterAFold:
            // Kim's saved game, played long enough for the store to fold its
            // log into the file and begin it anew, then killed after a few
            // more commits.
            MakeSavedGame("Kim");
            KeepLogPastAFold();
            suffix = "-wal";
            break;
        case File::kAnotherDatabasesLog:
            ASSERT_TRUE(
                RunSql(StorePath(), "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);"));
            KeepLogOf([&] { ASSERT_TRUE(RunSql(StorePath(), "PRAGMA user_version=7; UPDATE t SET x=2;")); });
            suffix = "-wal";
            break;
        case File::kAnotherSavedGamesJournal:
            MakeSavedGame("Kim");
            bytes = KilledTransactionsJournal();
            ASSERT_FALSE(bytes.empty());
            suffix = "-journal";
            break;
        case File::kAnotherSavedGamesSegmentedJournal:
        {
            // Kim's saved game of the same age, kept in rollback mode: its
            // first page, in the first segment, is like the saved game's
            // before its turn back to write-ahead mode.
            MakeOlderSavedGame("Kim");
            bytes = savedgamefiles::KilledSegmentedJournal(StorePath());
            ASSERT_TRUE(bytes.size() > 512 + 4 && BigEndianAt(bytes, 8) == 1 &&
                        BigEndianAt(bytes, BigEndianAt(bytes, 20)) == 1);
            // Another header at a later sector boundary, counting records.
            bool segments = false;
            for (size_t at = BigEndianAt(bytes, 20); at + 12 <= bytes.size(); at += BigEndianAt(bytes, 20))
                segments =
                    segments || (bytes.compare(at, 8, bytes, 0, 8) == 0 && BigEndianAt(bytes, at + 8) > 0);
            ASSERT_TRUE(segments);
            suffix = "-journal";
            break;
        }
        case File::kAnotherSavedGamesJournalWithoutTheFirstPage:
            MakeRollbackSavedGame("Kim");
            bytes = savedgamefiles::KilledInPlaceJournal(StorePath(), false);
            ASSERT_TRUE(bytes.size() > 512 + 4 && BigEndianAt(bytes, BigEndianAt(bytes, 20)) != 1);
            suffix = "-journal";
            break;
        case File::kHeaderOnlyJournal:
        case File::kHeaderOnlyJournalOfTheFilesSize:
            // Beside a saved game that holds bytes: the journal of a first
            // start elsewhere, of an original size of no pages.
            if (c.game == Game::kEmpty)
                break;
            ASSERT_TRUE(KilledRun([] { TPrefsDB db(true); }, 0));
            bytes = Stored("-journal");
            ASSERT_TRUE(bytes.size() >= 28 && BigEndianAt(bytes, 16) == 0);
            suffix = "-journal";
            break;
        default:
            break;
        }
        if (!suffix.empty() && bytes.empty())
            bytes = Stored(suffix.c_str());
        ASSERT_TRUE(suffix.empty() || !bytes.empty());
        ClearFolder();

        switch (c.game)
        {
        case Game::kOfThisVersion:
            MakeSavedGame("Zed");
            break;
        case Game::kOfAnOlderVersion:
            MakeOlderSavedGame("Zed");
            break;
        case Game::kOfAnOlderVersionOnceInRollbackMode:
            MakeOlderSavedGame("Zed");
            ASSERT_TRUE(RunSql(StorePath(), "PRAGMA journal_mode=DELETE"));
            ASSERT_TRUE(RunSql(StorePath(), "PRAGMA journal_mode=WAL"));
            break;
        case Game::kInRollbackMode:
            MakeRollbackSavedGame("Zed");
            break;
        case Game::kEmpty:
            // The first starts killed make it; others find one with a player.
            if (c.file != File::kHeaderOnlyJournal && c.file != File::kUnsyncedJournal)
                MakeSavedGame("Zed");
            break;
        }
        switch (c.file)
        {
        case File::kOwnLog:
            if (c.game == Game::kOfAnOlderVersion)
                KeepLogOf(
                    [&]
                    {
                        ASSERT_TRUE(RunSql(StorePath(), "PRAGMA application_id=1364021316;"
                                                        " INSERT INTO globals VALUES(1, 'level', x'00');"));
                    });
            else
                KeepLogOf(
                    [&]
                    {
                        TPrefsDB db(true);
                        ASSERT_TRUE(db.SetValue("level", "7", 0, true));
                    });
            break;
        case File::kOlderOwnLog:
        {
            // The log of a commit not yet in the file; the file then takes it
            // and many more values, growing past the pages the log holds.
            KeepLogOf(
                [&]
                {
                    TPrefsDB db(true);
                    ASSERT_TRUE(db.SetValue("level", "7", 0, true));
                });
            const std::string log = Stored("-wal");
            {
                TPrefsDB db(true);
                for (int user = 1; user < 40; ++user)
                    ASSERT_TRUE(db.SetValue("notes", std::string(600, 'n').c_str(), user, true));
            }
            Put("home/user/prefsdb.dat-wal", log);
            break;
        }
        case File::kIdentityGivingLog:
            ASSERT_TRUE(KilledRun(
                []
                {
                    TPrefsDB db(true);
                    raise(SIGKILL);
                },
                -1));
            break;
        case File::kOwnKilledJournal:
            ASSERT_FALSE(KilledTransactionsJournal().empty());
            break;
        case File::kOwnSegmentedJournal:
            ASSERT_FALSE(savedgamefiles::KilledSegmentedJournal(StorePath()).empty());
            break;
        case File::kOwnOlderFirstPageFirst:
        {
            // The journal of a transaction on a copy of the saved game; the
            // saved game then goes on.
            const std::string game = Stored();
            bytes = savedgamefiles::KilledSegmentedJournal(StorePath());
            ASSERT_TRUE(bytes.size() > 512 + 4 && BigEndianAt(bytes, BigEndianAt(bytes, 20)) == 1);
            suffix = "-journal";
            ClearFolder();
            Put("home/user/prefsdb.dat", game);
            TPrefsDB db(true);
            ASSERT_TRUE(db.SetValue("level", "7", 0, true));
            break;
        }
        case File::kOwnJournalWithABadPageSize:
        case File::kOwnJournalWithABadHeaderSize:
        {
            // Of a transaction that did not grow the file, which the
            // journal played back would not cut; of a size SQLite refuses
            // (past the largest): 128 KB.
            std::string journal = savedgamefiles::KilledInPlaceJournal(StorePath(), true);
            ASSERT_TRUE(journal.size() > 512 + 4 && BigEndianAt(journal, BigEndianAt(journal, 20)) == 1);
            journal.replace(c.file == File::kOwnJournalWithABadPageSize ? 24 : 20, 4,
                            std::string("\0\2\0\0", 4));
            Put("home/user/prefsdb.dat-journal", journal);
            break;
        }
        case File::kHeaderOnlyJournalOfTheFilesSize:
        {
            const uint32_t pages = static_cast<uint32_t>(std::filesystem::file_size(StorePath()) / 4096);
            ASSERT_EQ(BigEndianAt(bytes, 24), 4096u);
            const char size[4] = {static_cast<char>(pages >> 24), static_cast<char>(pages >> 16),
                                  static_cast<char>(pages >> 8), static_cast<char>(pages)};
            bytes.replace(16, 4, size, 4);
            break;
        }
        case File::kOwnFirstPageCutting:
        {
            // The journal of a killed transaction on a copy of the saved
            // game, its original size set to one page.
            const std::string game = Stored();
            std::string journal = KilledTransactionsJournal();
            ASSERT_GE(journal.size(), 28u);
            journal.replace(16, 4, std::string("\0\0\0\1", 4));
            Put("home/user/prefsdb.dat", game);
            Put("home/user/prefsdb.dat-journal", journal);
            break;
        }
        case File::kTurnToLogJournal:
            ASSERT_TRUE(KilledRun([] { TPrefsDB db(true); }, 1));
            break;
        case File::kFirstStartsOwnLogPutBack:
        {
            // A copy of the log as the first start's first commits left it,
            // put back once that start ended with a player in the file. Its
            // first page counts as many changes as the file's: only what its
            // commits name tells it is older.
            ClearFolder();
            std::string log;
            {
                TPrefsDB db(true);
                log = Stored("-wal");
                db.SetValue("curuser", "0", -1, false);
                ASSERT_TRUE(db.SetValue("name", "Ada", 0, true));
            }
            ASSERT_FALSE(std::filesystem::exists(StorePath() + "-wal"));
            Put("home/user/prefsdb.dat-wal", log);
            const std::string file = Stored();
            ASSERT_EQ(file.substr(24, 4), log.substr(log.rfind(file.substr(0, 16)) + 24, 4));
            break;
        }
        case File::kOwnLogAfterAFold:
        case File::kOwnLogFolded:
            KeepLogPastAFold(
                [&]
                {
                    if (c.file != File::kOwnLogFolded)
                        return;
                    // Written into the file, as a run killed while it ended
                    // leaves it, the log not yet cut.
                    sqlite3* other = nullptr;
                    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
                    ASSERT_EQ(
                        sqlite3_wal_checkpoint_v2(other, "main", SQLITE_CHECKPOINT_FULL, nullptr, nullptr),
                        SQLITE_OK);
                    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
                    sqlite3_close(other);
                });
            break;
        case File::kEarlierVersionsOwnLog:
            KeepLogOf([&] { ASSERT_TRUE(RunSql(StorePath(), "INSERT INTO globals VALUES(1, 'level', x'00');")); });
            break;
        case File::kEarlierVersionsCommitNamingItsNumber:
        {
            const std::string header = Stored().substr(0, 100);
            ASSERT_EQ(header.size(), 100u);
            const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(
                static_cast<unsigned char>(header[60]) << 24 | static_cast<unsigned char>(header[61]) << 16 |
                static_cast<unsigned char>(header[62]) << 8 | static_cast<unsigned char>(header[63])));
            ASSERT_NE(number, 0);
            const std::string sql = "BEGIN; PRAGMA user_version=" + std::to_string(number) +
                                    "; INSERT INTO globals VALUES(1, 'level', x'00'); COMMIT;";
            KeepLogOf([&] { ASSERT_TRUE(RunSql(StorePath(), sql.c_str())); });
            break;
        }
        case File::kEarlierVersionsGrowingCommitsNamingItsNumber:
        {
            // Each commit adds a value larger than a page: the file grows, and
            // the count of pages in its header with it. The number is left as
            // it is, as an earlier version knew nothing of it.
            const uint32_t number = BigEndianAt(Stored(), 60);
            ASSERT_NE(number, 0u);
            KeepLogOf(
                [&]
                {
                    for (int commit = 1; commit <= 3; ++commit)
                        ASSERT_TRUE(RunSql(StorePath(), ("INSERT INTO globals VALUES(1, 'notes" +
                                                         std::to_string(commit) + "', zeroblob(6000));")
                                                            .c_str()));
                });
            // Three commits, each holding the first page, which names the
            // same number in each.
            const std::string log = Stored("-wal");
            const size_t pageSize = BigEndianAt(log, 8);
            size_t commits = 0;
            std::vector<uint32_t> numbers;
            for (size_t at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize)
            {
                if (BigEndianAt(log, at) == 1)
                    numbers.push_back(BigEndianAt(log, at + 24 + 60));
                commits += BigEndianAt(log, at + 4) != 0 ? 1 : 0;
            }
            ASSERT_EQ(commits, 3u);
            ASSERT_EQ(numbers, std::vector<uint32_t>(3, number));
            break;
        }
        case File::kJournalFolder:
            std::filesystem::create_directory(StorePath() + "-journal");
            break;
        case File::kLogLinkToNothing:
            std::filesystem::create_symlink(mRoot / "nothing", StorePath() + "-wal");
            break;
        case File::kHeaderOnlyJournal:
        case File::kUnsyncedJournal:
            if (c.game != Game::kEmpty)
                break;
            ASSERT_TRUE(KilledRun([] { TPrefsDB db(true); }, 0, c.file == File::kUnsyncedJournal));
            ASSERT_EQ(std::filesystem::file_size(StorePath()), 0u);
            break;
        case File::kAllZeroJournal:
            Put("home/user/prefsdb.dat-journal", std::string(512, '\0'));
            break;
        case File::kLogFolder:
            std::filesystem::create_directory(StorePath() + "-wal");
            break;
        default:
            break;
        }
        if (!bytes.empty())
            Put("home/user/prefsdb.dat" + suffix, bytes);
        if (c.game == Game::kEmpty)
        {
            // Cut to nothing behind whatever is beside it.
            std::filesystem::resize_file(StorePath(), 0);
        }
        std::filesystem::remove(StorePath() + "-shm");
        ASSERT_TRUE(c.file == File::kNothing ||
                    std::filesystem::exists(std::filesystem::symlink_status(StorePath() + "-wal")) ||
                    std::filesystem::exists(StorePath() + "-journal"));

        const std::string game = Stored();
        const prefsjournals::Judgement judgement = c.game == Game::kEmpty
                                                       ? prefsjournals::JudgeBesideEmpty(StorePath())
                                                       : prefsjournals::JudgeBeside(StorePath(), 0);
        EXPECT_STREQ(Named(judgement.beside), Named(c.verdict));
        // Judging reads, and never changes, what it judges.
        EXPECT_TRUE(Stored() == game);
        if (c.verdict != Beside::kOwn)
        {
            const bool journal = c.verdict == Beside::kForeignJournal || c.file == File::kOwnKilledJournal ||
                                 c.file == File::kJournalFolder;
            EXPECT_EQ(judgement.journal, StorePath() + (journal ? "-journal" : "-wal"));
        }
    }
}
