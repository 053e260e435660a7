// Real files beside a saved game for the preferences store's tests: runs
// killed part way by SQLite's own file layer (SIGKILL, in a fork), the hot
// rollback journal of a transaction killed so, and a write-ahead log kept
// beside the file as a run killed after its commits leaves it.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/prefsdb.h"
#include "tests/support/sqlitefaults.h"

namespace savedgamefiles
{

// A big-endian 32-bit number, as SQLite writes them into its files.
inline uint32_t BigEndianAt(const std::string& bytes, size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Runs SQL on the file with a connection of its own; false when it failed.
inline bool RunSql(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Runs `run` in a fork that SQLite's file layer kills (SIGKILL) once
// `writes` writes reached a database file (0: as the first begins; -1:
// never, `run` kills itself), or, with `atJournalSync`, as a rollback
// journal is first synced; false when the fork was not killed so.
inline bool KilledRun(const std::function<void()>& run, int writes, bool atJournalSync = false)
{
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        if (atJournalSync)
            faults.KillAtJournalSync();
        else
            faults.KillAfterFileWrites(writes);
        run();
        _exit(0);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A transaction `sql` on the saved game at `path`, turned to rollback mode
// first, with a small cache (its pages go to the file before it commits)
// and the journal synced before each such write, killed once `writes` pages reached the file: the hot
// rollback journal it leaves (empty when it could not be made). The file is left as the kill left it.
inline std::string KilledJournal(const std::string& path, const std::string& sql, int writes)
{
    if (!RunSql(path, "PRAGMA journal_mode=DELETE") ||
        !KilledRun(
            [&] {
                RunSql(path,
                       ("PRAGMA cache_size=2; PRAGMA synchronous=FULL; BEGIN; " + sql + " COMMIT;").c_str());
            },
            writes))
        return std::string();
    std::ifstream in(path + "-journal", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A transaction killed once its first three pages reached the file: its
// journal holds those pages as they were, the first page among them.
inline std::string KilledTransactionsJournal(const std::string& path)
{
    return KilledJournal(path,
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<60)"
                         " INSERT INTO globals SELECT 99, 'k' || i, randomblob(1000) FROM n;",
                         3);
}

// A transaction that writes pages into the file before it commits, each
// time syncing its journal and beginning a segment of it anew: its first
// page changes first (a table is made), then new pages fill the file, then
// the players' values and the other tables change, then new pages fill the
// file again; killed as they do. The journal holds several segments: the
// first page alone, as it was, in the first, the other pages as they were in
// the later ones.
inline std::string KilledSegmentedJournal(const std::string& path)
{
    const std::string fill = " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<60)"
                             " INSERT INTO spill SELECT randomblob(1000) FROM n;";
    return KilledJournal(
        path,
        "CREATE TABLE spill(x);" + fill +
            " UPDATE user_values SET value=randomblob(length(value)); UPDATE users SET id=id;"
            " UPDATE globals SET value=randomblob(length(value));"
            " UPDATE metaglobals SET value=value; UPDATE install SET id=id;" +
            fill,
        20);
}

// A transaction that changes the players' values and the other tables in
// place, killed once its first page reached the file: its journal holds that
// page (not the file's first) alone, or, `firstPageFirst`, the first page
// (its identity written again, unchanged) before it. The file does not grow.
inline std::string KilledInPlaceJournal(const std::string& path, bool firstPageFirst)
{
    return KilledJournal(
        path,
        std::string(firstPageFirst ? "PRAGMA user_version=0;" : "") +
            " UPDATE user_values SET value=randomblob(length(value)); UPDATE users SET id=id;"
            " UPDATE globals SET value=randomblob(length(value));",
        1);
}

// Runs `write` while another connection reads the file at `path`, so the log
// it writes stays beside the file, not written into it, as a run killed
// after its commits leaves it.
inline void KeepLogOf(const std::string& path, const std::function<void()>& write)
{
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
              SQLITE_OK);
    write();
    sqlite3_db_config(reader, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(reader);
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
}

// A saved game of this version at `path` whose player is `name`, opened
// three times, with every page of it in its write-ahead log: a reader keeps
// each run's fold from the file.
inline void MakeSavedGameWithEveryPageInItsLog(const std::string& path, const char* name)
{
    TPrefsDB::SetJournalFold(~0ull);
    auto db = std::make_unique<TPrefsDB>(true);
    KeepLogOf(path,
              [&]
              {
                  db->SetValue("curuser", "0", -1, false);
                  ASSERT_TRUE(db->SetValue("name", name, 0, true));
                  for (int run = 0; run < 2; ++run)
                      TPrefsDB again(true);
                  db.reset();
              });
    TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
}

} // namespace savedgamefiles
