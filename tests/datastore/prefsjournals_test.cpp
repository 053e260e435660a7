#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/tplatform.h"
#include "base/log.h"
#include "data/prefsdb.h"
#include "data/prefsjournals.h"
#include "tests/support/filetree.h"
#include "tests/support/sqlitefaults.h"

using prefsjournals::Beside;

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
    }
    return "?";
}

bool RunSql(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

class PrefsJournalsTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        InitLog(Root("log"));
        TPlatform::SetSetting("encryptionkey", "TestKey-only");
        BuildAssetIndex();
    }
    void TearDown() override
    {
        TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
        InitLog(TString());
        TPlatform::ClearSettings();
        FileTree::TearDown();
    }
    std::string StorePath() const { return (mRoot / "home/user/prefsdb.dat").string(); }
    std::string Stored(const char* suffix = "") const
    {
        return Get(std::string("home/user/prefsdb.dat") + suffix);
    }
    void ClearFolder()
    {
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
            std::filesystem::remove_all(entry.path());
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

    // Runs `write` while another connection reads the file, so the log it
    // writes stays beside the file, not written into it, as a run killed
    // after its commits leaves it.
    void KeepLogOf(const std::function<void()>& write)
    {
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        write();
        sqlite3_db_config(reader, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(reader);
        ASSERT_GT(std::filesystem::file_size(StorePath() + "-wal"), 0u);
    }

    // A transaction on the saved game, in rollback mode, killed (SIGKILL, in
    // a fork) once its first pages reached the file: the hot rollback
    // journal it leaves, which holds those pages as they were, the first
    // page first. The file is left as the kill left it.
    std::string KilledTransactionsJournal()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return "";
        const pid_t run = fork();
        if (run < 0)
            return "";
        if (run == 0)
        {
            // A small cache: the transaction's pages go to the file before
            // it commits.
            const bool done = RunSql(StorePath(), "PRAGMA journal_mode=DELETE") && [&]
            {
                sqlite3* db = nullptr;
                const bool ok =
                    sqlite3_open(StorePath().c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db,
                                 "PRAGMA cache_size=2; BEGIN;"
                                 " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<60)"
                                 " INSERT INTO globals SELECT 99, 'k' || i, randomblob(1000) FROM n;",
                                 nullptr, nullptr, nullptr) == SQLITE_OK;
                const char c = ok ? 'r' : 'f';
                if (write(ready[1], &c, 1) != 1)
                    _exit(2);
                pause();
                return ok;
            }();
            _exit(done ? 0 : 1);
        }
        close(ready[1]);
        char c = 0;
        const bool read = ::read(ready[0], &c, 1) == 1;
        close(ready[0]);
        kill(run, SIGKILL);
        int status = 0;
        waitpid(run, &status, 0);
        if (!read || c != 'r' || !WIFSIGNALED(status))
            return "";
        return Stored("-journal");
    }
};

// Each kind of file beside each kind of saved game, and what it is to the
// saved game. The files are real: saved games made by the store, logs left
// by its commits or another database's, rollback journals of transactions
// killed part way.
TEST_F(PrefsJournalsTest, EachFileBesideEachSavedGameHasItsVerdict)
{
    enum class Game
    {
        kOfThisVersion, // names its identity
        kOfAnOlderVersion,
        kInRollbackMode,
        kEmpty,
    };
    enum class File
    {
        kNothing,
        kOwnLog,                   // a commit of the saved game's own, not yet in the file
        kOlderOwnLog,              // the saved game's own, since written into the file and outgrown
        kAnotherSavedGamesLog,     // every page of another saved game of this version
        kAnotherDatabasesLog,      // any other program's
        kOwnKilledJournal,         // of a transaction on the saved game killed part way
        kAnotherSavedGamesJournal, // the same of another saved game of this version
        kOwnFirstPageCutting,      // its own first page, but an original size of one page
        kAllZeroJournal,           // 512 zero bytes: no header
        kLogFolder,                // a folder in the log's place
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
        {"another database's log", Game::kOfThisVersion, File::kAnotherDatabasesLog, Beside::kForeignLog},
        {"another saved game's journal", Game::kOfThisVersion, File::kAnotherSavedGamesJournal,
         Beside::kForeignJournal},
        {"its own first page, cutting it to one page", Game::kOfThisVersion, File::kOwnFirstPageCutting,
         Beside::kOwn},
        {"an older saved game's own log", Game::kOfAnOlderVersion, File::kOwnLog, Beside::kOwn},
        {"another saved game's journal beside an older one", Game::kOfAnOlderVersion,
         File::kAnotherSavedGamesJournal, Beside::kOwn},
        {"its own journal, in rollback mode", Game::kInRollbackMode, File::kOwnKilledJournal, Beside::kOwn},
        {"nothing beside an empty saved game", Game::kEmpty, File::kNothing, Beside::kOwn},
        {"a log that holds commits beside an empty one", Game::kEmpty, File::kOwnLog,
         Beside::kHeldByEmptyFile},
        {"a killed transaction's journal beside an empty one", Game::kEmpty, File::kOwnKilledJournal,
         Beside::kHeldByEmptyFile},
        {"an all-zero journal beside an empty one", Game::kEmpty, File::kAllZeroJournal,
         Beside::kHeldByEmptyFile},
        {"a folder in the log's place beside an empty one", Game::kEmpty, File::kLogFolder,
         Beside::kHeldByEmptyFile},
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
            // Kim's saved game opened three times, a reader keeping each
            // run's fold from the file: every page of it in its log.
            TPrefsDB::SetJournalFold(~0ull);
            {
                auto db = std::make_unique<TPrefsDB>(true);
                KeepLogOf(
                    [&]
                    {
                        db->SetValue("curuser", "0", -1, false);
                        ASSERT_TRUE(db->SetValue("name", "Kim", 0, true));
                        for (int run = 0; run < 2; ++run)
                            TPrefsDB again(true);
                        db.reset();
                    });
            }
            TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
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
        default:
            break;
        }
        if (!suffix.empty() && bytes.empty())
            bytes = Stored(suffix.c_str());
        ClearFolder();

        switch (c.game)
        {
        case Game::kOfThisVersion:
        case Game::kEmpty:
            MakeSavedGame("Zed");
            break;
        case Game::kOfAnOlderVersion:
            MakeOlderSavedGame("Zed");
            break;
        case Game::kInRollbackMode:
            MakeRollbackSavedGame("Zed");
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
        case File::kOwnKilledJournal:
            ASSERT_FALSE(KilledTransactionsJournal().empty());
            break;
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

        const std::string game = Stored();
        const prefsjournals::Judgement judgement = c.game == Game::kEmpty
                                                       ? prefsjournals::JudgeBesideEmpty(StorePath())
                                                       : prefsjournals::JudgeBeside(StorePath(), 0);
        EXPECT_STREQ(Named(judgement.beside), Named(c.verdict));
        // Judging reads, and never changes, what it judges.
        EXPECT_TRUE(Stored() == game);
        if (c.verdict == Beside::kForeignJournal || c.verdict == Beside::kForeignLog)
        {
            EXPECT_EQ(judgement.journal,
                      StorePath() + (c.verdict == Beside::kForeignJournal ? "-journal" : "-wal"));
        }
    }
}
