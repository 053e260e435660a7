#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/log.h"
#include "data/prefsdb.h"
#include "data/prefsfile.h"
#include "app/tplatform.h"
#include "compat/testhooks.h"
#include "tests/compat/forkedrun.h"
#include "tests/support/filetree.h"
#include "tests/support/openfiles.h"
#include "tests/support/prefsfolder.h"
#include "tests/support/savedgamefiles.h"
#include "tests/support/sqlitefaults.h"

class PrefsDBTest : public PrefsFolder
{
protected:
    bool StoreExists() const { return std::filesystem::exists(mRoot / "home/user/prefsdb.dat"); }
    // A store with one player and one global value, closed as the game
    // leaves it on quitting.
    void MakePlayer(const char* name = "Ada")
    {
        TPrefsDB db(true);
        db.SetValue("curuser", "0", -1, false);
        db.SetValue("name", name, 0, true);
    }
    // The store's files on disk: each name with a digest of its bytes. The
    // shared-memory index ("-shm") is left out: every reader updates it.
    std::map<std::string, size_t> Files() const
    {
        std::map<std::string, size_t> files;
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
            if (entry.path().extension() != ".dat-shm")
                files[entry.path().filename().string()] =
                    entry.is_regular_file()
                        ? std::hash<std::string>()(Get("home/user/" + entry.path().filename().string()))
                        : 0; // a folder, or a link to nothing, stands for itself
        return files;
    }
    // A store that only reads: what the file holds now, as a new run sees it.
    std::unique_ptr<TPrefsDB> Reader() { return std::make_unique<TPrefsDB>(false); }
    // Opens the store in a fork under a limit that `limit` sets (false: it
    // cannot be) and sets Ada's `key` to `value` with a commit: what the fork
    // saw, as Seen says it.
    static std::string SetUnderLimit(const std::function<bool()>& limit, const char* key, const char* value)
    {
        std::string text;
        const bool ran = forkedrun::RunForked(
            [&]
            {
                if (!limit())
                    return std::string("the limit cannot be set");
                TPrefsDB db(true);
                const bool committed = db.SetValue(key, value, 0, true);
                return Seen(db.GetOpenTrouble(), committed, key, db.GetValue(key, "", 0).CStr());
            },
            text, 120, false);
        return ran ? text : "the fork did not run: " + text;
    }
    static std::string Seen(TPrefsTrouble open, bool committed, const char* key, const char* value)
    {
        return "open " + std::to_string(static_cast<int>(open)) + " committed " + std::to_string(committed) +
               " " + key + " " + value;
    }
    // Every file in the store's folder, each name with its permissions and
    // a digest of its bytes.
    std::map<std::string, std::string> FilesAndModes() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
        {
            const std::string name = entry.path().filename().string();
            const auto perms = std::filesystem::status(entry.path()).permissions();
            files[name] = std::to_string(static_cast<int>(perms)) + " " +
                          std::to_string(std::hash<std::string>()(Get("home/user/" + name)));
        }
        return files;
    }
    // A player "Ada" whose "level" is 7 by a commit the store's write-ahead
    // log still holds, not yet in the file: another connection reading the
    // file keeps the store's from writing the log into the file as it
    // closes, and closes without doing so itself, as a program killed after
    // a commit leaves it. The log's shared-memory index stays beside it.
    void MakePlayerWithACommitInTheLog()
    {
        MakePlayer();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        {
            TPrefsDB db(true);
            ASSERT_TRUE(db.SetValue("level", "7", 0, true));
        }
        sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(other);
        ASSERT_GT(std::filesystem::file_size(StorePath() + "-wal"), 0u);
    }
    // A run of Ada's killed in a scene (SIGKILL, in a fork), by a version of
    // the game that let its journal grow: it committed its progress scene by
    // scene, "level" last "scene 12", and, when `notes` is not 0, that many
    // bytes of notes in one commit, which grow the file by as much once they
    // are in it. Its write-ahead log is left beside the file, not written
    // into it, far larger than 64 KB.
    void KillARunInAScene(size_t notes)
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t run = fork();
        ASSERT_GE(run, 0);
        if (run == 0)
        {
            // As a version of the game that let the log grow did.
            TPrefsDB::SetJournalFold(~0ull);
            TPrefsDB* db = new TPrefsDB(true);
            bool committed = notes == 0 || db->SetValue("notes", std::string(notes, 'n').c_str(), 0, true);
            for (int scene = 1; scene <= 12; ++scene)
                committed =
                    db->SetValue("level", ("scene " + std::to_string(scene)).c_str(), 0, true) && committed;
            const char c = committed ? 'r' : 'f';
            if (write(ready[1], &c, 1) != 1)
                _exit(2);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        const bool read = ::read(ready[0], &c, 1) == 1;
        close(ready[0]);
        kill(run, SIGKILL);
        int status = 0;
        waitpid(run, &status, 0);
        ASSERT_TRUE(read && c == 'r');
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_GT(std::filesystem::file_size(StorePath() + "-wal"), 64u << 10);
    }
    // Runs `work` as the player: in a fork, as the user nobody when the test
    // runs as root (whom no permission stops), the working folder given to
    // that user first except the files named in `kept`, with a log of its
    // own (ForkLog). What the fork found wrong, empty when nothing.
    std::string AsPlayer(const std::function<std::string()>& work, const std::vector<std::string>& kept = {})
    {
        mForkLog = "forklog" + std::to_string(++mForks);
        std::filesystem::create_directories(mRoot / mForkLog);
        if (geteuid() == 0)
        {
            std::vector<std::filesystem::path> paths{mRoot};
            for (const auto& entry : std::filesystem::recursive_directory_iterator(mRoot))
                paths.push_back(entry.path());
            for (const auto& path : paths)
                if (std::find(kept.begin(), kept.end(), path.string()) == kept.end() &&
                    lchown(path.c_str(), forkedrun::kNobody, forkedrun::kNoGroup) != 0)
                    return "cannot give " + path.string() + " to nobody";
        }
        std::string text;
        if (!forkedrun::RunForked(
                [&]
                {
                    InitLog(Root(mForkLog.c_str()));
                    return work();
                },
                text))
            return "the fork failed: " + text;
        return text;
    }
    std::string ForkLog() const { return Get(mForkLog + "/logfile.txt"); }
    std::string mForkLog;
    int mForks = 0;
    void SetInstallText(const std::string& text)
    {
        Put("assets/install.txt", text);
        ClearAssetIndex();
        BuildAssetIndex();
    }
};

TEST_F(PrefsDBTest, KeysValuesAndUsers)
{
    TPrefsDB db(true);
    db.SetValue("level", "7", -1, true);
    EXPECT_STREQ(db.GetValue("Level", "none", -1).CStr(), "7");
    EXPECT_STREQ(db.GetValue("absent", "none", -1).CStr(), "none");
    db.SetValue("LEVEL", "8", -1, true);
    EXPECT_STREQ(db.GetValue("level", "", -1).CStr(), "8");
    db.SetValue("empty", "", -1, true);
    EXPECT_STREQ(db.GetValue("empty", "default", -1).CStr(), "");

    db.SetValue("word", "abc", -1, true);
    EXPECT_EQ(db.GetIntValue("word", 5, -1), 0);
    EXPECT_EQ(db.GetIntValue("missing", 5, -1), 5);
    db.SetIntValue("n", -42, -1, true);
    EXPECT_EQ(db.GetIntValue("n", 0, -1), -42);

    EXPECT_EQ(db.GetUserCount(), 0);
    db.SetValue("name", "zero", 0, true);
    EXPECT_STREQ(db.GetValue("name", "", 3).CStr(), ""); // reaching user 3 adds 1, 2 and 3
    EXPECT_EQ(db.GetUserCount(), 4);
    db.SetValue("name", "one", 1, false);
    db.SetValue("name", "two", 2, true);
    EXPECT_STREQ(db.GetValue("name", "", -1).CStr(), ""); // users and globals are apart

    db.DeleteUser(5);
    EXPECT_EQ(db.GetUserCount(), 4);
    db.DeleteUser(0);
    EXPECT_EQ(db.GetUserCount(), 3);
    EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "one");
    EXPECT_STREQ(db.GetValue("name", "", 1).CStr(), "two");

    EXPECT_STREQ(db.GetValue("x", "refused", -2).CStr(), "refused");
    EXPECT_STREQ(db.GetValue("x", "refused", TPrefsDB::kMaxUser + 1).CStr(), "refused");
    EXPECT_EQ(db.GetUserCount(), 3);
}

// Two stores on one file, as two copies of the game: a user keeps its
// identity through a rename, the other store finds the user renamed under
// that identity, and gone once deleted, even when a user made after it
// (the file's newest one) would have taken its place; a user no commit
// wrote has none.
TEST_F(PrefsDBTest, AUserKeepsItsIdentityThroughARenameAndNoLaterUserIsGivenIt)
{
    TPrefsDB one(true);
    ASSERT_TRUE(one.SetValue("name", "Ada", 0, true));
    ASSERT_TRUE(one.SetValue("name", "Zed", 1, true));
    one.SetValue("name", "Kim", 2, false);
    EXPECT_EQ(one.GetUserIdentity(2), 0);
    EXPECT_FALSE(one.IsUserStillInFile(2));
    one.DeleteUser(2);
    const long long zed = one.GetUserIdentity(1);
    EXPECT_NE(zed, 0);
    EXPECT_NE(one.GetUserIdentity(0), zed);

    TPrefsDB later(true); // opened after both were made
    ASSERT_EQ(later.GetUserCount(), 2);
    EXPECT_EQ(later.GetUserIdentity(1), zed);
    ASSERT_TRUE(one.CommitValue("name", "Ann", 1));
    EXPECT_EQ(one.GetUserIdentity(1), zed);
    EXPECT_TRUE(later.IsUserStillInFile(1));
    EXPECT_STREQ(later.GetValue("name", "", 1).CStr(), "Ann");

    ASSERT_TRUE(one.DeleteUser(1));
    ASSERT_TRUE(one.SetValue("name", "Zed", 1, true));
    EXPECT_NE(one.GetUserIdentity(1), zed);
    EXPECT_FALSE(later.IsUserStillInFile(1));
    EXPECT_TRUE(later.IsUserStillInFile(0));
}

TEST_F(PrefsDBTest, ValuesAreEncipheredInTheFile)
{
    {
        TPrefsDB db(true);
        db.SetValue("secretkey", "plain-text-value", -1, true);
    }
    std::string file = Get("home/user/prefsdb.dat") + Get("home/user/prefsdb.dat-wal");
    EXPECT_NE(file.find("secretkey"), std::string::npos);
    EXPECT_EQ(file.find("plain-text-value"), std::string::npos);
    EXPECT_STREQ(Reader()->GetValue("SECRETKEY", "", -1).CStr(), "plain-text-value");
}

TEST_F(PrefsDBTest, OnlyCommitsReachTheFile)
{
    {
        TPrefsDB db(true);
        db.SetValue("a", "1", -1, true);
        db.SetValue("b", "2", -1, false);
        EXPECT_STREQ(Reader()->GetValue("b", "absent", -1).CStr(), "absent");
        db.SetValue("u", "user", 0, false);
        db.Commit();
        EXPECT_STREQ(Reader()->GetValue("b", "absent", -1).CStr(), "2");
        db.SetValue("c", "3", -1, false); // the destructor commits it
    }
    auto reader = Reader();
    EXPECT_STREQ(reader->GetValue("c", "", -1).CStr(), "3");
    EXPECT_STREQ(reader->GetValue("u", "", 0).CStr(), "user");
}

TEST_F(PrefsDBTest, StoreWithoutCommitsNeverWritesItsFile)
{
    {
        TPrefsDB db(false);
        db.SetValue("a", "1", -1, true);
        db.DeleteUser(0);
        db.Commit();
        EXPECT_STREQ(db.GetValue("a", "", -1).CStr(), "1");
    }
    EXPECT_FALSE(StoreExists());

    {
        TPrefsDB db(true);
        db.SetValue("a", "file", -1, true);
    }
    auto size = std::filesystem::file_size(mRoot / "home/user/prefsdb.dat");
    auto time = std::filesystem::last_write_time(mRoot / "home/user/prefsdb.dat");
    {
        TPrefsDB db(false);
        EXPECT_STREQ(db.GetValue("a", "", -1).CStr(), "file");
        db.SetValue("a", "changed", -1, true);
    }
    EXPECT_EQ(std::filesystem::file_size(mRoot / "home/user/prefsdb.dat"), size);
    EXPECT_EQ(std::filesystem::last_write_time(mRoot / "home/user/prefsdb.dat"), time);
    EXPECT_STREQ(Reader()->GetValue("a", "", -1).CStr(), "file");
}

TEST_F(PrefsDBTest, InstallRows)
{
    SetInstallText("My Install\n");
    {
        TPrefsDB db(true);
        db.SetValue("who", "my install", -1, true);
    }
    SetInstallText("my install\n");
    EXPECT_STREQ(Reader()->GetValue("who", "", -1).CStr(), "my install");
    // An empty install.txt keeps the row chosen last.
    SetInstallText("");
    EXPECT_STREQ(Reader()->GetValue("who", "", -1).CStr(), "my install");
    SetInstallText("other");
    EXPECT_STREQ(Reader()->GetValue("who", "", -1).CStr(), "");
}

TEST_F(PrefsDBTest, EmptyInstallTextWithoutLastKeyIsPlainUnknown)
{
    SetInstallText("");
    {
        TPrefsDB db(true);
        db.SetValue("row", "plain unknown", -1, true);
    }
    std::filesystem::remove(mRoot / "assets/install.txt");
    ClearAssetIndex();
    BuildAssetIndex();
    // Neither install.txt nor "installkey": the enciphered "unknown", another row.
    EXPECT_STREQ(Reader()->GetValue("row", "", -1).CStr(), "");

    TPlatform::SetSetting("installkey", "Folder-A");
    {
        TPrefsDB db(true);
        db.SetValue("row", "A", -1, true);
        db.SetValue("name", "a-user", 0, true);
    }
    TPlatform::SetSetting("installkey", "folder-b");
    {
        TPrefsDB db(true);
        EXPECT_STREQ(db.GetValue("row", "", -1).CStr(), "");
        EXPECT_EQ(db.GetUserCount(), 0);
    }
    TPlatform::SetSetting("installkey", "FOLDER-a");
    EXPECT_STREQ(Reader()->GetValue("row", "", -1).CStr(), "A");
    EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), "a-user");
}

TEST_F(PrefsDBTest, CommittedWritesSurviveAKilledWriter)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
    {
        // The writer: commits some values, leaves one uncommitted, then waits
        // to be killed without running any destructor.
        TPrefsDB* db = new TPrefsDB(true);
        db->SetValue("score", "1234", -1, true);
        db->SetValue("name", "Tavelin", 0, false);
        db->SetValue("level", "hog_07", 0, true);
        db->SetIntValue("medals", 3, 1, true);
        db->SetValue("pending", "lost", -1, false);
        char c = 'r';
        if (write(ready[1], &c, 1) != 1)
            _exit(2);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    TPrefsDB db(true);
    EXPECT_STREQ(db.GetValue("score", "", -1).CStr(), "1234");
    EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Tavelin");
    EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "hog_07");
    EXPECT_EQ(db.GetIntValue("medals", 0, 1), 3);
    EXPECT_EQ(db.GetUserCount(), 2);
    EXPECT_STREQ(db.GetValue("pending", "absent", -1).CStr(), "absent");
}

TEST_F(PrefsDBTest, DamagedFilesAreMovedAside)
{
    {
        TPrefsDB db(true);
        db.SetValue("keep", "me", -1, true);
    }
    std::string good = Get("home/user/prefsdb.dat");
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", std::string(3000, '\x5A')},
        {"truncated", good.substr(0, 100)},
        {"half", good.substr(0, good.size() / 2)},
        {"metakit-like", "JL\x1A\x00 some old datafile"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::filesystem::remove(mRoot / "home/user/prefsdb.dat-wal");
        std::filesystem::remove(mRoot / "home/user/prefsdb.dat-shm");
        Put("home/user/prefsdb.dat", c.bytes);
        ++n;
        {
            TPrefsDB db(true);
            EXPECT_STREQ(db.GetValue("keep", "fresh", -1).CStr(), "fresh") << c.what;
            EXPECT_STREQ(db.GetMovedAsideTo().CStr(), (StorePath() + ".bad" + std::to_string(n)).c_str())
                << c.what;
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone) << c.what;
            EXPECT_TRUE(db.SetValue("new", "value", -1, true)) << c.what;
        }
        EXPECT_EQ(Get("home/user/prefsdb.dat.bad" + std::to_string(n)), c.bytes) << c.what;
        EXPECT_STREQ(Reader()->GetValue("new", "", -1).CStr(), "value") << c.what;
    }
    std::string log = Get("log/logfile.txt");
    EXPECT_NE(log.find("could not be read and was moved to"), std::string::npos);

    // A store without commits leaves a damaged file where it is.
    Put("home/user/prefsdb.dat", "garbage");
    {
        TPrefsDB db(false);
        EXPECT_STREQ(db.GetValue("new", "fresh", -1).CStr(), "fresh");
    }
    EXPECT_EQ(Get("home/user/prefsdb.dat"), "garbage");
    EXPECT_NE(Get("log/logfile.txt").find("this run starts without it"), std::string::npos);
}

// A damaged store goes aside with its write-ahead log, which may hold its
// latest commits, byte for byte and without them written into the damaged
// file, and with its shared-memory index, under the kept file's name. None
// of its journal files is left beside the new store, where SQLite would take
// it for the new store's. (A rollback journal SQLite looks at on the first
// read: it plays a real one back and deletes one that is not.)
TEST_F(PrefsDBTest, ADamagedStoreGoesAsideWithItsJournalFiles)
{
    const std::string damaged(3000, '\x5A');
    Put("home/user/prefsdb.dat", damaged);
    Put("home/user/prefsdb.dat-wal", "old-wal");
    Put("home/user/prefsdb.dat-shm", "old-shm");
    Put("home/user/prefsdb.dat-journal", "old-journal");
    {
        TPrefsDB db(true);
        EXPECT_STREQ(db.GetMovedAsideTo().CStr(), (StorePath() + ".bad1").c_str());
        EXPECT_TRUE(db.SetValue("new", "value", -1, true));
        EXPECT_NE(Get("home/user/prefsdb.dat-wal"), "old-wal");
    }
    EXPECT_TRUE(Get("home/user/prefsdb.dat.bad1") == damaged);
    EXPECT_EQ(Get("home/user/prefsdb.dat.bad1-wal"), "old-wal");
    EXPECT_TRUE(std::filesystem::exists(StorePath() + ".bad1-shm"));
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(StorePath() + suffix)) << suffix;
    EXPECT_STREQ(Reader()->GetValue("new", "", -1).CStr(), "value");
}

// A damaged store behind a link goes aside where the link leads, with the
// journal files the database keeps beside it there, and the link stays: the
// new store is made where the old one was.
TEST_F(PrefsDBTest, ADamagedStoreBehindALinkGoesAsideWhereItLies)
{
    const std::filesystem::path disk = mRoot / "disk";
    std::filesystem::create_directories(disk);
    const std::string damaged(3000, '\x5A');
    Put("disk/prefsdb.dat", damaged);
    Put("disk/prefsdb.dat-wal", "old-wal");
    const std::filesystem::path link = StorePath();
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(disk / "prefsdb.dat", link);
    {
        TPrefsDB db(true);
        EXPECT_STREQ(db.GetMovedAsideTo().CStr(), (disk / "prefsdb.dat.bad1").c_str());
        EXPECT_TRUE(db.SetValue("new", "value", -1, true));
    }
    EXPECT_TRUE(Get("disk/prefsdb.dat.bad1") == damaged);
    EXPECT_EQ(Get("disk/prefsdb.dat.bad1-wal"), "old-wal");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), disk / "prefsdb.dat");
    EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
    EXPECT_STREQ(Reader()->GetValue("new", "", -1).CStr(), "value");
}

// A store behind a link that leads nowhere (kept on a disk not mounted yet)
// cannot be used now, as a file that cannot be opened: the link stays, no
// store is made at its end or in its place, the run plays on in memory, and
// once the disk is back its player is there. A store behind a working link
// is written where the link leads, and the link stays.
TEST_F(PrefsDBTest, AStoreBehindALinkThatLeadsNowhereIsLeftAndAWorkingLinkIsWrittenThrough)
{
    MakePlayer();
    const std::filesystem::path disk = mRoot / "disk", target = disk / "saves/prefsdb.dat";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::rename(StorePath(), target);
    const std::string bytes = Get("disk/saves/prefsdb.dat");
    const std::filesystem::path link = StorePath();
    std::filesystem::create_symlink(target, link);
    const std::string end = (std::filesystem::canonical(mRoot) / "disk/saves/prefsdb.dat").string();
    const struct
    {
        const char* what;
        bool folderThere; // only the file is not there: SQLite would make it
    } cases[] = {{"a link into a folder that is not there", false},
                 {"a link to a file that is not there", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::rename(disk, mRoot / "disk.off");
        if (c.folderThere)
            std::filesystem::create_directories(target.parent_path());
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kUnusable);
            EXPECT_STREQ(db.GetMovedAsideTo().CStr(), "");
            EXPECT_STREQ(db.GetFilePath().CStr(), StorePath().c_str());
            EXPECT_EQ(db.GetUserCount(), 0);
            EXPECT_FALSE(db.SetValue("name", "Bea", 0, true));
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Bea"); // play goes on
        }
        EXPECT_EQ(std::filesystem::read_symlink(link), target);
        EXPECT_EQ(std::filesystem::exists(disk), c.folderThere);
        if (c.folderThere)
        {
            EXPECT_TRUE(std::filesystem::is_empty(target.parent_path()));
        }
        EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
        EXPECT_NE(
            Get("log/logfile.txt")
                .find("Preferences file " + StorePath() + " is a link to " + end + ", which is not there"),
            std::string::npos)
            << Get("log/logfile.txt");
        std::filesystem::remove_all(disk);
        std::filesystem::rename(mRoot / "disk.off", disk);
        EXPECT_EQ(Get("disk/saves/prefsdb.dat"), bytes);
        EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), "Ada");
    }

    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
        EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_TRUE(db.SetValue("name", "Bea", 0, true));
    }
    EXPECT_EQ(std::filesystem::read_symlink(link), target);
    // Only the link is in the user folder; the store is where it leads.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mRoot / "home/user"),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove(link);
    std::filesystem::rename(target, StorePath());
    EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), "Bea");
}

// A name kept aside before is never taken over, even one this run cannot
// look at (a file of another user's, here a link to nothing, which even root
// cannot read through): the damaged file goes to the next free name.
TEST_F(PrefsDBTest, AFileKeptAsideBeforeIsNotReplaced)
{
    std::filesystem::create_symlink(mRoot / "home/user/nowhere", mRoot / "home/user/prefsdb.dat.bad1");
    Put("home/user/prefsdb.dat", std::string(3000, '\x5A'));
    {
        TPrefsDB db(true);
        EXPECT_STREQ(db.GetMovedAsideTo().CStr(), (StorePath() + ".bad2").c_str());
    }
    EXPECT_TRUE(std::filesystem::is_symlink(mRoot / "home/user/prefsdb.dat.bad1"));
    EXPECT_EQ(std::filesystem::read_symlink(mRoot / "home/user/prefsdb.dat.bad1"),
              mRoot / "home/user/nowhere");
    EXPECT_EQ(Get("home/user/prefsdb.dat.bad2"), std::string(3000, '\x5A'));
}

TEST_F(PrefsDBTest, ForeignDatabaseIsLeftAlone)
{
    // Another program's SQLite file under the store's name: SQLite reads it
    // well, so it is not damage, and it is not the store's to move or change.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    std::string bytes = Get("home/user/prefsdb.dat");
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kUnusable);
        EXPECT_FALSE(db.SetValue("a", "b", -1, true));
        EXPECT_STREQ(db.GetValue("a", "", -1).CStr(), "b");
    }
    EXPECT_FALSE(std::filesystem::exists(mRoot / "home/user/prefsdb.dat.bad1"));
    EXPECT_EQ(Get("home/user/prefsdb.dat"), bytes);
    EXPECT_NE(Get("log/logfile.txt").find("is a foreign database"), std::string::npos);
}

// A journal beside the store that is another database's (any program's,
// here 100 rows in a table "t"): a write-ahead log, through which SQLite
// reads the store as a foreign database, or a rollback journal of a
// transaction cut short, which SQLite would play back into the store as it
// is first read. The run leaves the store as it is, and so it is at the
// run's end: the file and the journal byte for byte, not the log written
// into the file as the last connection closes, nor the journal played back;
// it plays on from what the file alone holds. Without the foreign journal
// the store is the player's again.
TEST_F(PrefsDBTest, AForeignJournalBesideTheStoreIsNotWrittenIntoIt)
{
    const struct
    {
        const char* suffix;
        const char* cutShort; // the transaction the journal is left by
        const char* logLine;
    } cases[] = {
        {"-wal", "", "a write-ahead log that is not its own"},
        {"-journal", "PRAGMA synchronous=OFF; BEGIN; UPDATE t SET x=x+1;",
         "a rollback journal that is not its own"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.suffix);
        std::filesystem::remove_all(mRoot / "home/user");
        std::filesystem::create_directories(mRoot / "home/user");
        std::filesystem::remove(mRoot / "log/logfile.txt");
        std::filesystem::remove(mRoot / "foreign.db");
        MakePlayer();
        ASSERT_FALSE(std::filesystem::exists(StorePath() + "-wal"));
        const std::string foreign = (mRoot / "foreign.db").string();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &other), SQLITE_OK);
        const std::string mode =
            std::string("PRAGMA journal_mode=") + (c.suffix == std::string("-wal") ? "WAL" : "DELETE");
        ASSERT_EQ(
            sqlite3_exec(other,
                         (mode + "; CREATE TABLE t(x);"
                                 " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100)"
                                 " INSERT INTO t SELECT i FROM n;")
                             .c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, c.cutShort, nullptr, nullptr, nullptr), SQLITE_OK);
        std::filesystem::copy_file(foreign + c.suffix, StorePath() + c.suffix);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(other);
        const auto before = Files();
        ASSERT_GT(std::filesystem::file_size(StorePath() + c.suffix), 0u);
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kUnusable);
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada"); // what the file alone holds
            EXPECT_FALSE(db.SetValue("name", "Bea", 0, true));
        }
        EXPECT_NE(Get("log/logfile.txt").find(c.logLine), std::string::npos) << Get("log/logfile.txt");
        EXPECT_EQ(Files(), before);
        EXPECT_FALSE(std::filesystem::exists(mRoot / "home/user/prefsdb.dat.bad1"));
        std::filesystem::remove(StorePath() + c.suffix);
        std::filesystem::remove(StorePath() + "-shm");
        auto reader = Reader();
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_EQ(reader->GetUserCount(), 1);
    }
}

namespace
{

// The write-ahead log another SQLite database leaves beside it after a
// transaction that changed only the rows on the pages `touched`, none of
// them the first page (the log holds no page of the file's header): pages 3
// to `pages` hold a table of one row each, page 2 its root; with
// `smallTableFirst` page 2 holds a small table of its own, a leaf, and the
// one-row pages start at 4. The log's bytes and its index's, as the other
// database's program left them running.
struct OtherLog
{
    std::string wal, shm;
    std::vector<uint32_t> frames; // the page of each frame
};
OtherLog OtherDatabasesLog(const std::filesystem::path& path, int pageSize, int pages,
                           const std::vector<int>& touched, bool smallTableFirst)
{
    OtherLog log;
    sqlite3* other = nullptr;
    if (sqlite3_open(path.c_str(), &other) != SQLITE_OK)
        return log;
    const int first = smallTableFirst ? 4 : 3; // the page of the first one-row page
    const int rowBytes = pageSize * 3 / 4;
    std::string sql = "PRAGMA page_size=" + std::to_string(pageSize) + "; PRAGMA journal_mode=WAL; BEGIN;";
    if (smallTableFirst)
        sql += "CREATE TABLE a(x); INSERT INTO a VALUES('small');";
    sql += "CREATE TABLE t(x);";
    if (pages == 2)
        sql += "INSERT INTO t VALUES('small');";
    else
        sql += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
               std::to_string(pages - first + 1) + ") INSERT INTO t SELECT randomblob(" +
               std::to_string(rowBytes) + ") FROM n;";
    sql += "COMMIT; PRAGMA wal_checkpoint(TRUNCATE); BEGIN;";
    for (int page : touched)
        sql += page == 2
                   ? std::string(smallTableFirst ? "UPDATE a SET x='SMALL';" : "UPDATE t SET x='SMALL';")
                   : "UPDATE t SET x=randomblob(" + std::to_string(rowBytes) +
                         ") WHERE rowid=" + std::to_string(page - first + 1) + ";";
    sql += "COMMIT;";
    if (sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
    {
        auto read = [](const std::filesystem::path& p)
        {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        log.wal = read(path.string() + "-wal");
        log.shm = read(path.string() + "-shm");
        for (size_t at = 32; at + 24 + static_cast<size_t>(pageSize) <= log.wal.size(); at += 24 + pageSize)
        {
            const auto* p = reinterpret_cast<const unsigned char*>(log.wal.data() + at);
            log.frames.push_back(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        }
    }
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(other);
    return log;
}

} // namespace

// A write-ahead log beside the store that is not its own and holds no first
// page, so that the store's own first page, with the store's mark, is read
// through it: another database's, larger than the store (its pages past the
// store's end would be written into the file; with its index file beside it
// too; with the one page it changed a leaf of a table in the store's place,
// which only a whole check tells), smaller (the file would be taken for
// damaged), of another page size, and an older log of the store's own beside
// the file it was since written into. The run leaves the file and the log
// byte for byte, makes nothing beside them, tells the player the saved game
// cannot be opened and is left as it is, and plays on with what the file
// alone holds; the file is never moved aside. Without that log the store is
// the player's again. A store damaged alone is still moved aside with its
// own log.
TEST_F(PrefsDBTest, ALogThatIsNotTheStoresOwnLeavesTheStoreAndTheLogByteForByte)
{
    enum class Log
    {
        kOther,
        kOtherWithItsIndex,
        kOlderOfTheStore,
        kStoresOwnBesideADamagedFile,
    };
    const struct
    {
        const char* what;
        Log log;
        int pageSize, pages;
        std::vector<int> touched;
        bool smallTableFirst;
        bool left; // else moved aside as damaged
    } cases[] = {
        {"a larger database", Log::kOther, 4096, 152, {3, 78, 150}, false, true},
        {"a larger database, with its index", Log::kOtherWithItsIndex, 4096, 152, {3, 78, 150}, false, true},
        {"a larger database, a leaf in a leaf's place", Log::kOther, 4096, 152, {2, 78, 150}, true, true},
        {"a smaller database", Log::kOther, 4096, 2, {2}, false, true},
        {"a database of 1 KB pages", Log::kOther, 1024, 40, {3, 20}, false, true},
        {"an older log of the store's own", Log::kOlderOfTheStore, 4096, 0, {}, false, true},
        {"the store's own beside a damaged file",
         Log::kStoresOwnBesideADamagedFile,
         4096,
         0,
         {},
         false,
         false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(mRoot / "home/user");
        std::filesystem::create_directories(mRoot / "home/user");
        std::filesystem::remove(mRoot / "log/logfile.txt");
        MakePlayer();
        std::string wal, shm;
        if (c.log == Log::kOther || c.log == Log::kOtherWithItsIndex)
        {
            const OtherLog other = OtherDatabasesLog(mRoot / ("other" + std::to_string(++n) + ".db"),
                                                     c.pageSize, c.pages, c.touched, c.smallTableFirst);
            std::vector<uint32_t> touched(c.touched.begin(), c.touched.end());
            ASSERT_EQ(other.frames, touched);
            wal = other.wal;
            if (c.log == Log::kOtherWithItsIndex)
                shm = other.shm;
        }
        else if (c.log == Log::kOlderOfTheStore)
        {
            // The log of a commit ("level" 7) not yet in the file; the file
            // then takes it and many more players and values, its tables
            // growing past the pages the log holds.
            MakePlayerWithACommitInTheLog();
            wal = Get("home/user/prefsdb.dat-wal");
            {
                TPrefsDB db(true);
                for (int user = 1; user < 40; ++user)
                    ASSERT_TRUE(db.SetValue(
                        "notes", std::string(600, static_cast<char>('a' + user % 26)).c_str(), user, true));
            }
            ASSERT_FALSE(std::filesystem::exists(StorePath() + "-wal"));
        }
        else
        {
            // The store's own log, and the file cut short behind it.
            MakePlayerWithACommitInTheLog();
            wal = Get("home/user/prefsdb.dat-wal");
            const std::string file = Get("home/user/prefsdb.dat");
            Put("home/user/prefsdb.dat", file.substr(0, file.size() / 2));
        }
        std::filesystem::remove(StorePath() + "-shm");
        Put("home/user/prefsdb.dat-wal", wal);
        if (!shm.empty())
            Put("home/user/prefsdb.dat-shm", shm);
        const std::string file = Get("home/user/prefsdb.dat");
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), c.left ? TPrefsTrouble::kUnusable : TPrefsTrouble::kNone);
            if (c.left)
            {
                EXPECT_STREQ(db.GetMovedAsideTo().CStr(), "");
                EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada"); // what the file alone holds
                EXPECT_FALSE(db.SetValue("name", "Bea", 0, true));
            }
            else
            {
                EXPECT_STREQ(db.GetMovedAsideTo().CStr(), (StorePath() + ".bad1").c_str());
            }
        }
        const std::string log = Get("log/logfile.txt");
        if (c.left)
        {
            EXPECT_TRUE(Get("home/user/prefsdb.dat") == file);
            EXPECT_TRUE(Get("home/user/prefsdb.dat-wal") == wal);
            EXPECT_EQ(std::filesystem::exists(StorePath() + "-shm"), !shm.empty());
            EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
            EXPECT_NE(log.find("has beside it a write-ahead log that is not its own"), std::string::npos)
                << log;
            EXPECT_NE(log.find("it is left as it is and nothing is saved this run"), std::string::npos)
                << log;
            std::filesystem::remove(StorePath() + "-wal");
            std::filesystem::remove(StorePath() + "-shm");
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada");
            EXPECT_TRUE(db.SetValue("name", "Bea", 0, true));
        }
        else
        {
            EXPECT_TRUE(Get("home/user/prefsdb.dat.bad1") == file);
            EXPECT_TRUE(Get("home/user/prefsdb.dat.bad1-wal") == wal);
            EXPECT_NE(log.find("could not be read and was moved to"), std::string::npos) << log;
        }
    }
}

namespace
{

using savedgamefiles::BigEndianAt;

// Where each frame of a write-ahead log's bytes starts that holds the first
// page of the file.
std::vector<size_t> FirstPageFrames(const std::string& wal)
{
    std::vector<size_t> frames;
    const size_t pageSize = wal.size() >= 32 ? BigEndianAt(wal, 8) : 0;
    for (size_t at = 32; pageSize > 0 && at + 24 + pageSize <= wal.size(); at += 24 + pageSize)
        if (BigEndianAt(wal, at) == 1)
            frames.push_back(at);
    return frames;
}

} // namespace

// The store's own log, as a killed run leaves it, in two states a run killed
// at the wrong moment leaves it in: folded into the file but not yet begun
// anew (the file's first page then counts as many changes as the log's), and
// with its last commit torn (a frame of it, holding the first page, written
// only in part). Each is the store's own: the run opens the store, reads what
// the log's last whole commit holds, and saves.
TEST_F(PrefsDBTest, AStoresOwnLogFoldedButNotBegunAnewOrWithItsLastCommitTornIsItsOwn)
{
    enum class State
    {
        kFoldedNotBegunAnew,
        kLastCommitTorn,
    };
    for (State state : {State::kFoldedNotBegunAnew, State::kLastCommitTorn})
    {
        SCOPED_TRACE(state == State::kFoldedNotBegunAnew ? "folded, not begun anew" : "its last commit torn");
        std::filesystem::remove_all(mRoot / "home/user");
        std::filesystem::create_directories(mRoot / "home/user");
        std::filesystem::remove(mRoot / "log/logfile.txt");
        MakePlayerWithACommitInTheLog();
        std::string wal = Get("home/user/prefsdb.dat-wal");
        const std::vector<size_t> firsts = FirstPageFrames(wal);
        ASSERT_FALSE(firsts.empty());
        const size_t pageSize = BigEndianAt(wal, 8);
        if (state == State::kFoldedNotBegunAnew)
        {
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            int logged = -1, folded = -2;
            EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &folded),
                      SQLITE_OK);
            sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_close(other);
            ASSERT_GT(logged, 0);
            ASSERT_EQ(logged, folded);
            ASSERT_TRUE(Get("home/user/prefsdb.dat-wal") == wal);
            // The same count of changes in the file and in the log.
            ASSERT_EQ(BigEndianAt(Get("home/user/prefsdb.dat"), 24),
                      BigEndianAt(wal, firsts.back() + 24 + 24));
        }
        else
        {
            // A commit of one frame, the first page, whose first sector
            // never reached the disk: the frame's checksum does not hold.
            std::string torn = wal.substr(firsts.back(), 24 + pageSize);
            const size_t lastCommit = [&]
            {
                size_t at = 32;
                for (size_t frame = 32; frame + 24 + pageSize <= wal.size(); frame += 24 + pageSize)
                    if (BigEndianAt(wal, frame + 4) != 0)
                        at = frame;
                return at;
            }();
            torn.replace(4, 4, wal.substr(lastCommit + 4, 4));
            torn.replace(24, 512, std::string(512, '\0'));
            wal += torn;
            Put("home/user/prefsdb.dat-wal", wal);
        }
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "7");
            EXPECT_TRUE(db.SetValue("level", "8", 0, true));
        }
        const std::string log = Get("log/logfile.txt");
        EXPECT_EQ(log.find("not its own"), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
        auto reader = Reader();
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), "8");
    }
}

TEST_F(PrefsDBTest, MissingKeyIsLogged)
{
    TPlatform::ClearSettings();
    TPrefsDB db(false);
    db.SetValue("a", "b", -1, false);
    EXPECT_STREQ(db.GetValue("a", "", -1).CStr(), "b");
    EXPECT_NE(Get("log/logfile.txt").find("ERROR: No encryption key set before TPrefsDB construction!"),
              std::string::npos);
}

// What two copies of the game saving at once could lose: a save refused, a
// value missing from the file.
TEST_F(PrefsDBTest, TwoProcessesWritingAtOnceKeepEveryCommittedValue)
{
    // Both writers open their stores, wait for each other, then commit values
    // in turns as close together as they come, writer w to the globals and to
    // user w. Each exits with the number of commits its store reported as failed.
    const int kValues = 60;
    {
        TPrefsDB db(true);
        db.SetValue("name", "zero", 0, false);
        db.SetValue("name", "one", 1, true);
    }
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w)
    {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0)
        {
            int failed = 0;
            {
                TPrefsDB db(true);
                close(go[1]);
                char c;
                if (read(go[0], &c, 1) != 0)
                    _exit(100);
                for (int i = 0; i < kValues; ++i)
                {
                    std::string key = "w" + std::to_string(w) + "-" + std::to_string(i);
                    failed += !db.SetValue(key.c_str(), std::to_string(i * 7 + w).c_str(), -1, true);
                    failed += !db.SetIntValue(key.c_str(), i, w, i % 3 == 0);
                    db.GetValue("w0-0", "", -1); // reads between the writes, as the game does
                }
                failed += !db.Commit();
            }
            _exit(failed > 99 ? 99 : failed);
        }
    }
    close(go[0]);
    close(go[1]); // both writers start
    for (pid_t writer : writers)
    {
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "commits reported as failed";
    }

    auto reader = Reader();
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kValues; ++i)
        {
            std::string key = "w" + std::to_string(w) + "-" + std::to_string(i);
            EXPECT_STREQ(reader->GetValue(key.c_str(), "lost", -1).CStr(), std::to_string(i * 7 + w).c_str())
                << key;
            EXPECT_EQ(reader->GetIntValue(key.c_str(), -1, w), i) << key << " of user " << w;
        }
    EXPECT_EQ(reader->GetUserCount(), 2);
    EXPECT_STREQ(reader->GetValue("name", "", 1).CStr(), "one");
}

namespace
{

// Another copy of the game reading the saved game, a process of its own: it
// begins a reading as it starts, which needs the journal's pages it reads
// through kept, and holds it until it is told to let go; then, `lingerMs`
// later, it lets go and ends. It starts before this copy opens the file: a
// fork carries no open store.
class OtherCopyReading
{
public:
    ~OtherCopyReading()
    {
        // Told nothing more, it ends at once.
        for (int* ends : {mReading, mGo})
            for (int i : {0, 1})
                if (ends[i] >= 0)
                    close(ends[i]);
        if (mPid > 0)
            waitpid(mPid, nullptr, 0);
    }
    // False when it could not begin its reading.
    bool Start(const std::string& path, int lingerMs = 0)
    {
        if (pipe(mReading) != 0 || pipe(mGo) != 0 || (mPid = fork()) < 0)
            return false;
        if (mPid == 0)
        {
            sqlite3* file = nullptr;
            const bool read = sqlite3_open(path.c_str(), &file) == SQLITE_OK &&
                              sqlite3_exec(file, "BEGIN; SELECT count(*) FROM user_values;", nullptr, nullptr,
                                           nullptr) == SQLITE_OK;
            const char c = read ? 'r' : 'f';
            char go = 0;
            if (write(mReading[1], &c, 1) != 1 || ::read(mGo[0], &go, 1) != 1)
                _exit(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
            sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_db_config(file, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_close(file);
            _exit(0);
        }
        char c = 0;
        return read(mReading[0], &c, 1) == 1 && c == 'r';
    }
    bool LetGo() { return write(mGo[1], "g", 1) == 1; }
    // True once it ended well.
    bool Ended()
    {
        int status = 0;
        const bool ended = waitpid(mPid, &status, 0) == mPid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        mPid = -1;
        return ended;
    }

private:
    int mReading[2] = {-1, -1};
    int mGo[2] = {-1, -1};
    pid_t mPid = -1;
};

} // namespace

// The fold of the journal after a save never waits for another copy using
// the file: while another copy (a process of its own) reads, its reading
// needing the journal's pages kept, every save goes through and the journal
// is left to grow; the first save after the reading ends folds it and cuts
// it to nothing.
TEST_F(PrefsDBTest, AFoldPutOffForAnotherCopyReadingIsDoneAtALaterSave)
{
    MakePlayer();
    OtherCopyReading other;
    ASSERT_TRUE(other.Start(StorePath()));
    TPrefsDB db(true);
    for (int save = 0; save < 20; ++save)
        EXPECT_TRUE(db.SetValue("notes", std::string(4096, static_cast<char>('a' + save)).c_str(), 0, true))
            << "save " << save;
    EXPECT_GT(std::filesystem::file_size(StorePath() + "-wal"), 64u << 10);
    ASSERT_TRUE(other.LetGo());
    ASSERT_TRUE(other.Ended());
    EXPECT_TRUE(db.SetValue("level", "3", 0, true));
    EXPECT_EQ(std::filesystem::file_size(StorePath() + "-wal"), 0u);
    auto reader = Reader();
    EXPECT_STREQ(reader->GetValue("notes", "", 0).CStr(), std::string(4096, 'a' + 19).c_str());
    EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), "3");
}

// The fold after a save never waits for another copy that reads the file.
// Another copy (a process of its own) reads from before the save, and lets
// go of its reading a second after the save begins. The save returns with
// the journal left for a later save: had the fold waited for the reading to
// end, it would have folded the journal once the other copy let go.
TEST_F(PrefsDBTest, TheFoldAfterASaveNeverWaitsForAnotherCopyReading)
{
    MakePlayer();
    OtherCopyReading other;
    ASSERT_TRUE(other.Start(StorePath(), 1000));
    TPrefsDB::SetJournalFold(1); // every save folds the journal
    {
        TPrefsDB db(true);
        ASSERT_TRUE(other.LetGo());
        EXPECT_TRUE(db.SetValue("level", "3", 0, true));
        EXPECT_GT(std::filesystem::file_size(StorePath() + "-wal"), 0u)
            << "the fold waited for the other copy to let go of its reading";
        ASSERT_TRUE(other.Ended());
        EXPECT_TRUE(db.SetValue("level", "4", 0, true));
        EXPECT_EQ(std::filesystem::file_size(StorePath() + "-wal"), 0u);
    }
    EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "4");
}

// Nor does the opening's fold of a long journal an earlier run left: while
// it waited, holding off the saves of the other copy, that copy's next save
// would be refused. The journal is left for a later save to fold.
TEST_F(PrefsDBTest, TheOpeningsFoldNeverWaitsForAnotherCopyReading)
{
    KillARunInAScene(0);
    OtherCopyReading other;
    ASSERT_TRUE(other.Start(StorePath(), 1000));
    ASSERT_TRUE(other.LetGo());
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
        EXPECT_GT(std::filesystem::file_size(StorePath() + "-wal"), 64u << 10)
            << "the opening's fold waited for the other copy to let go of its reading";
        EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "scene 12");
        ASSERT_TRUE(other.Ended());
        EXPECT_TRUE(db.SetValue("level", "scene 13", 0, true));
        EXPECT_EQ(std::filesystem::file_size(StorePath() + "-wal"), 0u);
    }
    EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "scene 13");
}

TEST_F(PrefsDBTest, CommitThatCannotGetTheFileFailsAndKeepsItsChanges)
{
    TPrefsDB db(true);
    db.SetValue("first", "1", -1, true);
    // Another program holds the file's write lock longer than a commit waits.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((mRoot / "home/user/prefsdb.dat").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_FALSE(db.SetValue("second", "2", -1, true));
    db.SetValue("name", "pending", 0, false);
    EXPECT_STREQ(db.GetValue("second", "", -1).CStr(), "2");
    EXPECT_NE(Get("log/logfile.txt").find("commit failed"), std::string::npos);
    EXPECT_STREQ(Reader()->GetValue("second", "absent", -1).CStr(), "absent");

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(db.Commit());
    auto reader = Reader();
    EXPECT_STREQ(reader->GetValue("second", "", -1).CStr(), "2");
    EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "pending");
    EXPECT_STREQ(reader->GetValue("first", "", -1).CStr(), "1");
}

TEST_F(PrefsDBTest, FileThatCannotBeUsedNowIsLeftAsItIsAndItsPlayersStay)
{
    // Each trouble at the opening: the file stays byte for byte, nothing of
    // this run reaches it, the store says why, and the next run finds the
    // player. Where SQLite can still read the file, this run plays on with a
    // copy of it.
    struct Case
    {
        const char* what;
        SqliteFaults::Fault fault; // kNone: another program holds the file
        TPrefsTrouble trouble;
        const char* nameThisRun;
    } cases[] = {
        {"busy", SqliteFaults::Fault::kNone, TPrefsTrouble::kBusy, ""},
        {"full disk", SqliteFaults::Fault::kFull, TPrefsTrouble::kFull, "Ada"},
        {"read-only folder", SqliteFaults::Fault::kReadOnly, TPrefsTrouble::kReadOnly, "Ada"},
        // Too many files open is no fault of the file, nor of its folder.
        {"too many open files", SqliteFaults::Fault::kOpenFilesLimit, TPrefsTrouble::kOpenFilesLimit, ""},
        {"too many open files for the log", SqliteFaults::Fault::kOpenFilesLimitForTheLog,
         TPrefsTrouble::kOpenFilesLimit, "Ada"},
    };
    MakePlayer();
    TPrefsDB::SetOpenWait(200);
    for (const Case& c : cases)
    {
        auto before = Files();
        sqlite3* other = nullptr;
        if (c.fault == SqliteFaults::Fault::kNone)
        {
            // As another program holding the file shut, from its own connection.
            ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other,
                                   "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                                   " SELECT count(*) FROM sqlite_master;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        {
            SqliteFaults faults(c.fault);
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), c.trouble) << c.what;
            EXPECT_STREQ(db.GetMovedAsideTo().CStr(), "") << c.what;
            EXPECT_STREQ(db.GetFilePath().CStr(), StorePath().c_str()) << c.what;
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), c.nameThisRun) << c.what;
            EXPECT_FALSE(db.SetValue("name", "Bea", 0, true)) << c.what;
            EXPECT_FALSE(db.SetValue("score", "5", -1, true)) << c.what;
            EXPECT_STREQ(db.GetValue("score", "", -1).CStr(), "5") << c.what; // play goes on
            EXPECT_FALSE(db.Commit()) << c.what;
        }
        if (other)
            sqlite3_close(other);
        EXPECT_EQ(Files(), before) << c.what;
        auto reader = Reader();
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada") << c.what;
        EXPECT_STREQ(reader->GetValue("score", "absent", -1).CStr(), "absent") << c.what;
        EXPECT_EQ(reader->GetUserCount(), 1) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(mRoot / "home/user/prefsdb.dat.bad1"));
    EXPECT_NE(Get("log/logfile.txt").find("it is left as it is and nothing is saved this run"),
              std::string::npos);
}

// The store holds its file, the log and the log's index open all run. Where
// the program's own open-files limit would leave the game fewer than the
// twelve it needs beside them (four for the store, eight for what it reads
// while it plays), the game plays without saving, told why, and the file is
// left byte for byte; at twelve the store opens and saves.
TEST_F(PrefsDBTest, AStoreThatWouldLeaveTooFewOpenFilesForPlayIsLeftAsItIs)
{
    const struct
    {
        const char* what;
        int spare;
        TPrefsTrouble trouble;
    } cases[] = {
        {"twelve to spare", 12, TPrefsTrouble::kNone},
        {"eleven to spare", 11, TPrefsTrouble::kOpenFilesLimit},
        {"none to spare", 0, TPrefsTrouble::kOpenFilesLimit},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
            std::filesystem::remove(mRoot / "home/user" / file);
        MakePlayer();
        const std::string bytes = Get("home/user/prefsdb.dat");
        const std::string text = SetUnderLimit(
            [&c]
            {
                WriteLog("The fork starts"); // the log's file is open from here on
                return LimitOpenFilesTo(c.spare);
            },
            "level", "3");
        const bool saves = c.trouble == TPrefsTrouble::kNone;
        EXPECT_EQ(text, Seen(c.trouble, saves, "level", "3"));
        const std::string log = Get("log/logfile.txt");
        EXPECT_EQ(log.find("Preferences file " + StorePath() + " is not opened: too many open files") !=
                      std::string::npos,
                  !saves)
            << log;
        if (!saves)
        {
            EXPECT_EQ(Get("home/user/prefsdb.dat"), bytes);
            // A log a reader made beside it holds nothing.
            std::error_code error;
            const uintmax_t logSize = std::filesystem::file_size(StorePath() + "-wal", error);
            EXPECT_TRUE(error || logSize == 0) << logSize;
        }
        auto reader = Reader();
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), saves ? "3" : "");
        InitLog(Root("log"));
    }
}

TEST_F(PrefsDBTest, OpeningWaitsLongerThanACommitForAFileHeldByAnotherProgram)
{
    MakePlayer();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other,
                     "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // The other program lets go a while after a commit would have given up.
    std::thread release(
        [other]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
        EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_TRUE(db.SetValue("score", "5", -1, true));
    }
    release.join();
    EXPECT_FALSE(std::filesystem::exists(mRoot / "home/user/prefsdb.dat.bad1"));
    EXPECT_STREQ(Reader()->GetValue("score", "", -1).CStr(), "5");
}

TEST_F(PrefsDBTest, CommitOnAFullDiskSaysSoAndSavesOnceThereIsRoom)
{
    // The store's file goes through the faults from its opening on.
    auto faults = std::make_unique<SqliteFaults>(SqliteFaults::Fault::kNone);
    TPrefsDB db(true);
    db.SetValue("name", "Ada", 0, true);
    EXPECT_EQ(db.GetCommitTrouble(), TPrefsTrouble::kNone);
    {
        faults->Set(SqliteFaults::Fault::kFull);
        EXPECT_FALSE(db.SetValue("hog_01_progress", "1", 0, true));
        EXPECT_EQ(db.GetCommitTrouble(), TPrefsTrouble::kFull);
        EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
        EXPECT_STREQ(db.GetValue("hog_01_progress", "", 0).CStr(), "1");
        faults->Set(SqliteFaults::Fault::kReadOnly);
        EXPECT_FALSE(db.Commit());
        EXPECT_EQ(db.GetCommitTrouble(), TPrefsTrouble::kReadOnly);
        faults->Set(SqliteFaults::Fault::kNone);
    }
    EXPECT_STREQ(Reader()->GetValue("hog_01_progress", "absent", 0).CStr(), "absent");
    EXPECT_TRUE(db.Commit());
    EXPECT_EQ(db.GetCommitTrouble(), TPrefsTrouble::kNone);
    EXPECT_STREQ(Reader()->GetValue("hog_01_progress", "", 0).CStr(), "1");
}

// Under the program's own file-size limit (`ulimit -f`, set for real in a
// fork): a commit that would grow the file past it fails, saying why, play
// goes on with the value, and the file is byte for byte what an opening alone
// leaves; one that stays within it is written. A limit below the size of the
// shared-memory index leaves the file as it is from the opening on. Whatever
// else such a run leaves beside the file is empty and stops no later run.
TEST_F(PrefsDBTest, CommitPastTheProgramsFileSizeLimitIsRefusedAndTheFileLeft)
{
    struct Case
    {
        const char* what;
        rlim_t limit;
        size_t valueBytes;
        TPrefsTrouble openTrouble;
        TPrefsTrouble commitTrouble;
    } cases[] = {
        {"within the limit", 256 << 10, 4 << 10, TPrefsTrouble::kNone, TPrefsTrouble::kNone},
        {"past the limit", 256 << 10, 1 << 20, TPrefsTrouble::kNone, TPrefsTrouble::kFileSizeLimit},
        {"past the limit at the opening", 16 << 10, 4 << 10, TPrefsTrouble::kFileSizeLimit,
         TPrefsTrouble::kNone},
    };
    auto fresh = [this]
    {
        for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
            std::filesystem::remove(mRoot / "home/user" / file);
        MakePlayer();
        return Get("home/user/prefsdb.dat");
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The file as made, and as an opening alone leaves it (each saved
        // game has an identity of its own, so both are of this one).
        const std::string made = fresh();
        {
            TPrefsDB opening(true);
        }
        const std::string opened = Get("home/user/prefsdb.dat");
        Put("home/user/prefsdb.dat", made);
        const std::string value(c.valueBytes, 'v');
        std::string text;
        const bool ran = forkedrun::RunForked(
            [&c, &value]
            {
                const rlimit size{c.limit, c.limit};
                if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                    return std::string("the limit cannot be set");
                TPrefsDB db(true);
                const bool committed = db.SetValue("notes", value.c_str(), 0, true);
                return "open " + std::to_string(static_cast<int>(db.GetOpenTrouble())) + " commit " +
                       std::to_string(committed) + " " +
                       std::to_string(static_cast<int>(db.GetCommitTrouble())) + " name " +
                       db.GetValue("name", "", 0).CStr() + " held " +
                       std::to_string(db.GetValue("notes", "", 0) == TString(value.c_str()));
            },
            text, 120, false);
        ASSERT_TRUE(ran) << text;
        const bool writes = c.openTrouble == TPrefsTrouble::kNone && c.commitTrouble == TPrefsTrouble::kNone;
        EXPECT_EQ(text, "open " + std::to_string(static_cast<int>(c.openTrouble)) + " commit " +
                            std::to_string(writes) + " " + std::to_string(static_cast<int>(c.commitTrouble)) +
                            " name Ada held 1");
        if (!writes)
        {
            EXPECT_TRUE(Get("home/user/prefsdb.dat") ==
                        (c.openTrouble == TPrefsTrouble::kNone ? opened : made));
        }
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
        {
            if (entry.path().filename() != "prefsdb.dat" && entry.path().extension() != ".dat-shm")
            {
                EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u) << entry.path();
            }
        }
        auto reader = Reader();
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_EQ(reader->GetValue("notes", "", 0) == TString(value.c_str()), writes);
    }
}

// Under the program's own file-size limit (`ulimit -f`, set for real in a
// fork) a run saves as long as the store itself fits: many commits that
// together write far more than the limit, of a store that stays small, are
// all written, the log never reaching the limit; and a log grown past the
// limit before it was set (by a run whose limit came later) is folded into
// the file when a commit is refused for it, and the commit tried again.
TEST_F(PrefsDBTest, TheJournalKeepsWithinTheProgramsFileSizeLimit)
{
    const rlim_t limit = 256 << 10;
    const struct
    {
        const char* what;
        bool limitFromTheOpening;
        bool foldedToMakeRoom; // the log says a refused commit made room so
    } cases[] = {
        {"limit from the opening", true, false},
        {"limit set after the log grew", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
            std::filesystem::remove(mRoot / "home/user" / file);
        std::filesystem::remove(mRoot / "log/logfile.txt");
        MakePlayer();
        std::string text;
        const bool ran = forkedrun::RunForked(
            [&]
            {
                std::string failed;
                auto expect = [&failed](bool ok, const std::string& what)
                {
                    if (!ok)
                        failed += what + "\n";
                };
                const rlimit size{limit, RLIM_INFINITY};
                if (c.limitFromTheOpening && setrlimit(RLIMIT_FSIZE, &size) != 0)
                    return std::string("the limit cannot be set");
                TPrefsDB db(true);
                // Each commit writes some 20 KB into the log.
                auto value = [](int i) { return std::string(16 << 10, static_cast<char>('a' + i % 26)); };
                int i = 0;
                if (!c.limitFromTheOpening)
                {
                    // Grown as a journal no save folds grows.
                    TPrefsDB::SetJournalFold(~0ull);
                    for (; std::filesystem::file_size(StorePath() + "-wal") < 2 * limit; ++i)
                        expect(db.SetValue("notes", value(i).c_str(), 0, true), "an early commit");
                    TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
                    if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                        return std::string("the limit cannot be set");
                }
                for (const int end = i + 60; i < end; ++i)
                {
                    expect(db.SetValue("notes", value(i).c_str(), 0, true),
                           "commit " + std::to_string(i) + " refused");
                    expect(db.GetCommitTrouble() == TPrefsTrouble::kNone, "a trouble told");
                    expect(std::filesystem::file_size(StorePath() + "-wal") < limit || !c.limitFromTheOpening,
                           "the log reached the limit");
                }
                expect(db.SetValue("name", "Bea", 1, true), "a second player refused");
                expect(db.GetValue("notes", "", 0) == TString(value(i - 1).c_str()), "the last notes");
                return failed + "last " + std::to_string(i - 1);
            },
            text, 120, false);
        ASSERT_TRUE(ran) << text;
        ASSERT_EQ(text.rfind("last ", 0), 0u) << text;
        const int last = std::stoi(text.substr(5));
        auto reader = Reader();
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_STREQ(reader->GetValue("name", "", 1).CStr(), "Bea");
        EXPECT_EQ(reader->GetValue("notes", "", 0),
                  TString(std::string(16 << 10, static_cast<char>('a' + last % 26)).c_str()));
        EXPECT_EQ(Get("log/logfile.txt").find("commit failed") == std::string::npos, true);
        EXPECT_EQ(Get("log/logfile.txt").find("was folded into the file to make room") != std::string::npos,
                  c.foldedToMakeRoom);
    }
}

namespace
{

// How many times `text` is in the log.
size_t CountIn(const std::string& log, const std::string& text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

} // namespace

// A saved game larger than the program's own file-size limit (`ulimit -f`,
// set for real in a fork) is left as it is from the opening on, and the
// store says so at once: a save into its pages past the limit, and the
// journal folded back into it, would be refused. One of the limit's size
// exactly is written.
TEST_F(PrefsDBTest, AFileLargerThanTheProgramsFileSizeLimitIsLeftFromTheOpening)
{
    const struct
    {
        const char* what;
        rlim_t belowTheSize; // bytes the limit is below the file's size
        TPrefsTrouble open;
    } cases[] = {
        {"the limit is the file's size", 0, TPrefsTrouble::kNone},
        {"the limit is a byte less", 1, TPrefsTrouble::kFileSizeLimit},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
            std::filesystem::remove(mRoot / "home/user" / file);
        std::filesystem::remove(mRoot / "log/logfile.txt");
        MakePlayer();
        const std::string made = Get("home/user/prefsdb.dat");
        const rlim_t limit = made.size() - c.belowTheSize;
        const std::string text = SetUnderLimit(
            [limit]
            {
                const rlimit size{limit, limit};
                return setrlimit(RLIMIT_FSIZE, &size) == 0;
            },
            "name", "Bea");
        const bool writes = c.open == TPrefsTrouble::kNone;
        EXPECT_EQ(text, Seen(c.open, writes, "name", "Bea"));
        EXPECT_EQ(Get("log/logfile.txt").find("is larger than the program's own file-size limit") ==
                      std::string::npos,
                  writes)
            << Get("log/logfile.txt");
        if (!writes)
        {
            EXPECT_TRUE(Get("home/user/prefsdb.dat") == made);
        }
        EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), writes ? "Bea" : "Ada");
    }
}

// Commits refused one after another (a scene's save is many) are logged
// once for each trouble, with nothing of their failed steps after the
// first; the first commit that goes through again says so, and a refusal
// after it is logged anew.
TEST_F(PrefsDBTest, ARunOfRefusedCommitsIsLoggedOnce)
{
    auto faults = std::make_unique<SqliteFaults>(SqliteFaults::Fault::kNone);
    TPrefsDB db(true);
    ASSERT_TRUE(db.SetValue("name", "Ada", 0, true));
    auto lines = [this] { return CountIn(Get("log/logfile.txt"), "\n"); };
    auto refuse = [&db](int commits)
    {
        for (int i = 0; i < commits; ++i)
            EXPECT_FALSE(db.SetValue("level", std::to_string(i).c_str(), 0, true));
    };
    faults->Set(SqliteFaults::Fault::kFull);
    refuse(1);
    const size_t afterTheFirst = lines();
    refuse(50);
    EXPECT_EQ(lines(), afterTheFirst) << Get("log/logfile.txt");
    EXPECT_EQ(CountIn(Get("log/logfile.txt"), "commit failed (the disk is full)"), 1u);
    // Another trouble is logged, once.
    faults->Set(SqliteFaults::Fault::kFileTooLarge);
    refuse(20);
    EXPECT_EQ(CountIn(Get("log/logfile.txt"), "commit failed (the file would grow past"), 1u)
        << Get("log/logfile.txt");
    faults->Set(SqliteFaults::Fault::kNone);
    EXPECT_TRUE(db.Commit());
    EXPECT_TRUE(db.SetValue("level", "done", 0, true));
    EXPECT_EQ(CountIn(Get("log/logfile.txt"), "a commit went through again"), 1u) << Get("log/logfile.txt");
    faults->Set(SqliteFaults::Fault::kFull);
    refuse(20);
    EXPECT_EQ(CountIn(Get("log/logfile.txt"), "commit failed (the disk is full)"), 2u)
        << Get("log/logfile.txt");
    faults->Set(SqliteFaults::Fault::kNone);
    EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "done");
}

// A run killed in a scene leaves its write-ahead log, larger than the
// program's own file-size limit (`ulimit -f`, 64 KB, set for real in a
// fork), beside a store that fits within it. The next run under the limit
// folds the log into the file as it opens, trying again every write the log
// refused, and saves: the start after it resumes in its scene. Where the
// store itself would grow past the limit with the log folded in (the killed
// run saved notes that grow it so), the run says so and saves nothing, and
// the start after it, without the limit, finds all the killed run saved.
TEST_F(PrefsDBTest, AKilledRunsLogStopsNoSavingUnderTheFileSizeLimitWhileTheStoreFits)
{
    const rlim_t limit = 64 << 10;
    const struct
    {
        const char* what;
        size_t notes;
        bool fits;
    } cases[] = {
        {"the store fits", 0, true},
        {"the store does not fit", 96 << 10, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
            std::filesystem::remove(mRoot / "home/user" / file);
        std::filesystem::remove(mRoot / "log/logfile.txt");
        MakePlayer();
        KillARunInAScene(c.notes);
        ASSERT_LT(std::filesystem::file_size(StorePath()), limit);
        std::string text;
        const bool ran = forkedrun::RunForked(
            [&]
            {
                const rlimit size{limit, limit};
                if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                    return std::string("the limit cannot be set");
                TPrefsDB db(true);
                const std::string reached = db.GetValue("level", "", 0).CStr();
                const bool saved = db.SetValue("level", "scene 13", 0, true);
                return "open " + std::to_string(static_cast<int>(db.GetOpenTrouble())) + " reached " +
                       reached + " notes " + std::to_string(db.GetValue("notes", "", 0).Length()) +
                       " saved " + std::to_string(saved) + " level " + db.GetValue("level", "", 0).CStr();
            },
            text, 120, false);
        ASSERT_TRUE(ran) << text;
        const TPrefsTrouble open = c.fits ? TPrefsTrouble::kNone : TPrefsTrouble::kFileSizeLimit;
        EXPECT_EQ(text, "open " + std::to_string(static_cast<int>(open)) + " reached scene 12 notes " +
                            std::to_string(c.notes) + " saved " + std::to_string(c.fits) + " level scene 13");
        const std::string log = Get("log/logfile.txt");
        if (c.fits)
        {
            EXPECT_EQ(CountIn(log, "was folded into it"), 1u) << log;
            EXPECT_EQ(CountIn(log, "was folded into the file to make room"), CountIn(log, "disk I/O error"))
                << log;
        }
        else
        {
            EXPECT_NE(log.find("could not be folded into the file to make room"), std::string::npos) << log;
        }
        auto reader = Reader();
        EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), c.fits ? "scene 13" : "scene 12");
        EXPECT_EQ(reader->GetValue("notes", "", 0).Length(), static_cast<int>(c.notes));
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada");
    }
}

// The same on a full disk: the killed run's log holds room that folding it
// into the file gives back. The next run folds it as it opens, before its
// own writes, with no byte free or room for the opening's write alone, and
// saves; a write refused for room all the same is tried again once the log
// is folded. Where the file itself needs room
// to take the log (the killed run's notes grow it), the run says the disk is
// full and saves nothing, and once there is room all the killed run saved is
// there.
TEST_F(PrefsDBTest, AKilledRunsLogStopsNoSavingOnAFullDiskWhileTheStoreFits)
{
    const struct
    {
        const char* what;
        size_t notes;
        sqlite3_int64 room;
        bool fits;
    } cases[] = {
        {"no byte free", 0, 0, true},
        {"room for the opening's write alone", 0, 4096 + 24, true},
        {"the file needs room", 96 << 10, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
            std::filesystem::remove(mRoot / "home/user" / file);
        std::filesystem::remove(mRoot / "log/logfile.txt");
        MakePlayer();
        KillARunInAScene(c.notes);
        {
            SqliteFaults faults(SqliteFaults::Fault::kNone);
            faults.Room(c.room);
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), c.fits ? TPrefsTrouble::kNone : TPrefsTrouble::kFull);
            EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "scene 12");
            EXPECT_EQ(db.GetValue("notes", "", 0).Length(), static_cast<int>(c.notes));
            EXPECT_EQ(db.SetValue("level", "scene 13", 0, true), c.fits);
            EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "scene 13");
        }
        const std::string log = Get("log/logfile.txt");
        if (c.fits)
        {
            EXPECT_EQ(CountIn(log, "was folded into it"), 1u) << log;
            EXPECT_EQ(CountIn(log, "was folded into the file to make room"), CountIn(log, "disk is full"))
                << log;
        }
        else
        {
            EXPECT_NE(log.find("could not be folded into the file to make room"), std::string::npos) << log;
        }
        auto reader = Reader();
        EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), c.fits ? "scene 13" : "scene 12");
        EXPECT_EQ(reader->GetValue("notes", "", 0).Length(), static_cast<int>(c.notes));
    }
}

// The opening's first write of the installation's row is refused for room
// and tried again once the killed run's log is folded (a disk with room for
// the opening's own write alone): the players are listed as the file holds
// them, each once, and a player added then is the file's third.
TEST_F(PrefsDBTest, AfterTheOpeningsWriteIsTriedAgainForRoomEachPlayerIsListedOnce)
{
    MakePlayer();
    {
        TPrefsDB db(true);
        ASSERT_TRUE(db.SetValue("name", "Bea", 1, true));
    }
    KillARunInAScene(0);
    std::filesystem::remove(mRoot / "log/logfile.txt");
    {
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        faults.Room(4096 + 24);
        // The log is not folded as the store opens, before its first write,
        // but for the room that write was refused.
        TPrefsDB::SetJournalFold(~0ull);
        TPrefsDB db(true);
        TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
        ASSERT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
        ASSERT_EQ(CountIn(Get("log/logfile.txt"), "was folded into the file to make room"), 1u)
            << Get("log/logfile.txt");
        EXPECT_EQ(db.GetUserCount(), 2);
        EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_STREQ(db.GetValue("name", "", 1).CStr(), "Bea");
        EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "scene 12");
        EXPECT_TRUE(db.SetValue("name", "Cy", db.GetUserCount(), true));
    }
    auto reader = Reader();
    ASSERT_EQ(reader->GetUserCount(), 3);
    EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada");
    EXPECT_STREQ(reader->GetValue("name", "", 1).CStr(), "Bea");
    EXPECT_STREQ(reader->GetValue("name", "", 2).CStr(), "Cy");
}

// A deletion the file cannot take is taken back at once: the user stays with
// every value, a later commit (once the file can be written) deletes nobody,
// and what else waited for a commit is still written. A store that cannot
// write its file this run deletes nobody either.
TEST_F(PrefsDBTest, ADeleteThatCannotBeSavedKeepsTheUserAndNoLaterCommitDeletesIt)
{
    const struct
    {
        const char* what;
        SqliteFaults::Fault fault;
        bool fromOpening; // else from the deletion on
    } cases[] = {
        {"full disk", SqliteFaults::Fault::kFull, false},
        {"read-only folder", SqliteFaults::Fault::kReadOnly, false},
        {"read-only folder since the opening", SqliteFaults::Fault::kReadOnly, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
            std::filesystem::remove(mRoot / "home/user" / file);
        {
            TPrefsDB db(true);
            db.SetValue("name", "Ada", 0, false);
            db.SetValue("level", "7", 0, false);
            db.SetValue("name", "Bob", 1, true);
        }
        {
            SqliteFaults faults(c.fromOpening ? c.fault : SqliteFaults::Fault::kNone);
            TPrefsDB db(true);
            ASSERT_EQ(db.GetOpenTrouble() != TPrefsTrouble::kNone, c.fromOpening);
            db.SetValue("level", "3", 1, false);
            faults.Set(c.fault);
            EXPECT_FALSE(db.DeleteUser(0));
            ASSERT_EQ(db.GetUserCount(), 2);
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada");
            EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "7");
            EXPECT_STREQ(db.GetValue("name", "", 1).CStr(), "Bob");
            EXPECT_STREQ(db.GetValue("level", "", 1).CStr(), "3");
            faults.Set(SqliteFaults::Fault::kNone);
            EXPECT_EQ(db.Commit(), !c.fromOpening);
            EXPECT_EQ(db.GetUserCount(), 2);
        }
        auto reader = Reader();
        ASSERT_EQ(reader->GetUserCount(), 2);
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ada");
        EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), "7");
        EXPECT_STREQ(reader->GetValue("name", "", 1).CStr(), "Bob");
        EXPECT_STREQ(reader->GetValue("level", "", 1).CStr(), c.fromOpening ? "" : "3");
    }
    // Once the file can be written, the deletion goes through.
    {
        TPrefsDB db(true);
        EXPECT_TRUE(db.DeleteUser(0));
    }
    auto reader = Reader();
    ASSERT_EQ(reader->GetUserCount(), 1);
    EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Bob");
}

TEST_F(PrefsDBTest, EmptyFileIsLogged)
{
    Put("home/user/prefsdb.dat", "");
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
        EXPECT_TRUE(db.SetValue("a", "1", -1, true));
    }
    EXPECT_NE(Get("log/logfile.txt").find("is empty (0 bytes)"), std::string::npos);
    EXPECT_STREQ(Reader()->GetValue("a", "", -1).CStr(), "1");
}

TEST_F(PrefsDBTest, WritesWaitingForACommitMatchKeysWithoutRegardToCase)
{
    TPrefsDB db(true);
    db.SetValue("Foo", "global", -1, false);
    db.SetValue("NAME", "first", 0, false);
    db.SetValue("name", "second", 0, false);
    // Read before the commit, in other letter cases.
    EXPECT_STREQ(db.GetValue("foo", "absent", -1).CStr(), "global");
    EXPECT_STREQ(db.GetValue("FOO", "absent", -1).CStr(), "global");
    EXPECT_STREQ(db.GetValue("Name", "absent", 0).CStr(), "second");
    ASSERT_TRUE(db.Commit());
    auto reader = Reader();
    EXPECT_STREQ(reader->GetValue("fOO", "absent", -1).CStr(), "global");
    EXPECT_STREQ(reader->GetValue("name", "absent", 0).CStr(), "second");
}

// A value set with its commit as one change: when the commit fails (a full
// disk, a read-only folder) the store is as it was before the call. A value
// of the key that waited for a commit waits again, other waiting values keep
// waiting, a user the call added is gone, and the next commit that works
// writes what waited, never the refused value. A user is in the file once
// read from it or committed to it; one that only waits is not.
TEST_F(PrefsDBTest, AValueCommittedAsOneChangeIsTakenBackWholeWhenItsCommitFails)
{
    for (SqliteFaults::Fault fault : {SqliteFaults::Fault::kFull, SqliteFaults::Fault::kReadOnly})
    {
        SCOPED_TRACE(fault == SqliteFaults::Fault::kFull ? "full disk" : "read-only folder");
        for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
            std::filesystem::remove(mRoot / "home/user" / file);
        MakePlayer();
        {
            SqliteFaults faults(SqliteFaults::Fault::kNone);
            TPrefsDB db(true);
            EXPECT_TRUE(db.IsUserInFile(0));
            db.SetValue("name", "Ada2", 0, false);
            db.SetValue("level", "4", 0, false);
            faults.Set(fault);
            EXPECT_FALSE(db.SetValue("name", "Cy", 1, true));
            EXPECT_FALSE(db.IsUserInFile(1));

            EXPECT_FALSE(db.CommitValue("name", "Ann", 0));
            EXPECT_FALSE(db.CommitValue("title", "x", 0));
            EXPECT_FALSE(db.CommitValue("name", "Dee", 2));
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada2");
            EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "4");
            EXPECT_STREQ(db.GetValue("title", "absent", 0).CStr(), "absent");
            EXPECT_STREQ(db.GetValue("name", "", 1).CStr(), "Cy");
            EXPECT_EQ(db.GetUserCount(), 2);
            EXPECT_FALSE(db.IsUserInFile(1));

            faults.Set(SqliteFaults::Fault::kNone);
            EXPECT_TRUE(db.Commit());
            EXPECT_TRUE(db.IsUserInFile(1));
            EXPECT_TRUE(db.CommitValue("name", "Ann", 0));
        }
        auto reader = Reader();
        ASSERT_EQ(reader->GetUserCount(), 2);
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Ann");
        EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), "4");
        EXPECT_STREQ(reader->GetValue("title", "absent", 0).CStr(), "absent");
        EXPECT_STREQ(reader->GetValue("name", "", 1).CStr(), "Cy");
    }
    // A store working on a copy in memory: the players read from the file
    // are in it, a new one is not, and no change is committed.
    SqliteFaults faults(SqliteFaults::Fault::kReadOnly);
    TPrefsDB db(true);
    ASSERT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kReadOnly);
    EXPECT_TRUE(db.IsUserInFile(0));
    EXPECT_FALSE(db.SetValue("name", "Eve", 2, true));
    EXPECT_FALSE(db.IsUserInFile(2));
    EXPECT_FALSE(db.CommitValue("name", "Bo", 0));
    EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ann");
}

// What a fork checks: each failure as a line of text.
struct Failures
{
    std::string text;
    void Expect(bool ok, const std::string& what)
    {
        if (!ok)
            text += what + "\n";
    }
};

// A store the player cannot write for one run (the file read-only, or its
// folder), whose log may hold a commit not yet in the file (with or without
// the log's index beside it): the run reads everything, the log's commit
// too, says why it saves nothing, and leaves the folder as it was, every
// file's bytes and permissions, nothing made beside the file. Once the file
// can be written again, the next run writes it, whatever the first left
// beside it, and what the log held is kept.
TEST_F(PrefsDBTest, AStoreThatCannotBeWrittenIsReadLeavingNothingBesideItAndIsWrittenOnceItCan)
{
    const std::filesystem::path folder = mRoot / "home/user";
    const struct
    {
        const char* what;
        bool logHolds; // a commit waits in the log, not yet in the file
        bool index;    // the log's shared-memory index is beside it
        bool folderReadOnly;
        TPrefsTrouble trouble;
        const char* logged; // after "Preferences file <path>"
    } cases[] = {
        {"a read-only file", false, false, false, TPrefsTrouble::kReadOnlyFile, " is read-only"},
        {"a read-only file whose log holds a commit", true, true, false, TPrefsTrouble::kReadOnlyFile,
         " is read-only"},
        {"a read-only file whose log holds a commit, without its index", true, false, false,
         TPrefsTrouble::kReadOnlyFile, " is read-only"},
        {"a read-only folder", false, false, true, TPrefsTrouble::kReadOnly,
         " could not be used: attempt to write a readonly database"},
        {"a read-only folder whose log holds a commit, without its index", true, false, true,
         TPrefsTrouble::kReadOnly, " could not be used: unable to open database file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        if (c.logHolds)
            MakePlayerWithACommitInTheLog();
        else
        {
            MakePlayer();
            TPrefsDB db(true);
            ASSERT_TRUE(db.SetValue("level", "7", 0, true));
        }
        if (!c.index)
            std::filesystem::remove(StorePath() + "-shm");
        const std::vector<std::string> files = {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"};
        if (c.folderReadOnly)
            std::filesystem::permissions(
                folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
                std::filesystem::perm_options::replace);
        else
            for (const std::string& file : files)
                if (std::filesystem::exists(folder / file))
                    std::filesystem::permissions(folder / file,
                                                 std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read,
                                                 std::filesystem::perm_options::replace);
        const auto before = FilesAndModes();
        EXPECT_EQ(
            AsPlayer(
                [&]
                {
                    Failures f;
                    {
                        TPrefsDB db(true);
                        f.Expect(db.GetOpenTrouble() == c.trouble,
                                 "trouble " + std::to_string(static_cast<int>(db.GetOpenTrouble())));
                        f.Expect(db.GetValue("name", "", 0) == TString("Ada"), "no name");
                        f.Expect(db.GetValue("level", "", 0) == TString("7"), "the log's commit not read");
                        f.Expect(!db.SetValue("name", "Bea", 0, true), "a commit reported saved");
                        f.Expect(db.GetValue("name", "", 0) == TString("Bea"), "play does not go on");
                    }
                    f.Expect(Reader()->GetValue("level", "", 0) == TString("7"), "a reader missed the log");
                    f.Expect(ForkLog().find("Preferences file " + StorePath() + c.logged) !=
                                 std::string::npos,
                             "the log: " + ForkLog());
                    return f.text;
                }),
            "");
        EXPECT_EQ(FilesAndModes(), before);

        // Writable again; what the run before left stays as it is.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        std::filesystem::permissions(StorePath(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
        EXPECT_EQ(AsPlayer(
                      [&]
                      {
                          Failures f;
                          {
                              TPrefsDB db(true);
                              f.Expect(db.GetOpenTrouble() == TPrefsTrouble::kNone,
                                       "trouble " + std::to_string(static_cast<int>(db.GetOpenTrouble())));
                              f.Expect(db.GetValue("level", "", 0) == TString("7"), "the log's commit lost");
                              f.Expect(db.SetValue("name", "Bea", 0, true), "a commit failed");
                          }
                          auto reader = Reader();
                          f.Expect(reader->GetUserCount() == 1, "users");
                          f.Expect(reader->GetValue("name", "", 0) == TString("Bea"),
                                   "the commit is not in the file");
                          f.Expect(reader->GetValue("level", "", 0) == TString("7"), "the log's commit lost");
                          return f.text;
                      }),
                  "");
    }
}

// A store the player may not even read (mode 000), in a folder that can be
// written, and one that is only read-only beside it: the first is told as a
// store that cannot be opened (calling it read-only would send the player
// after the wrong fix), the second as read-only; neither is changed or
// given anything beside it.
TEST_F(PrefsDBTest, AStoreThatCannotBeReadIsToldApartFromAReadOnlyOne)
{
    const struct
    {
        const char* what;
        std::filesystem::perms mode;
        TPrefsTrouble trouble;
    } cases[] = {
        {"a store that cannot be read", std::filesystem::perms::none, TPrefsTrouble::kUnusable},
        {"a read-only store", std::filesystem::perms::owner_read, TPrefsTrouble::kReadOnlyFile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
            std::filesystem::remove(entry.path());
        MakePlayer();
        std::filesystem::remove(StorePath() + "-shm");
        std::filesystem::remove(StorePath() + "-wal");
        std::filesystem::permissions(StorePath(), c.mode, std::filesystem::perm_options::replace);
        const auto before = FilesAndModes();
        EXPECT_EQ(AsPlayer(
                      [&]
                      {
                          TPrefsDB db(true);
                          return db.GetOpenTrouble() == c.trouble
                                     ? std::string()
                                     : "trouble " + std::to_string(static_cast<int>(db.GetOpenTrouble()));
                      }),
                  "");
        EXPECT_EQ(FilesAndModes(), before);
        std::filesystem::permissions(StorePath(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
    }
}

// Journal files an earlier run left beside the store read-only, as SQLite
// made them while the file was read-only (the log holding a commit not yet
// in the file), the file writable again: the player's own are given the
// file's permissions, so the store is written and the log's commit kept.
// Another user's, which the player cannot change, are left as they are, and
// the store says it is read-only, not that its folder cannot be written, in
// a log line that reads as a sentence.
TEST_F(PrefsDBTest, JournalFilesLeftReadOnlyBesideAWritableStoreAreMadeWritableWhenThePlayersOwn)
{
    const struct
    {
        const char* what;
        bool foreign; // the log and index are another user's
    } cases[] = {
        {"the player's own log and index", false},
        {"another user's log and index", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.foreign && geteuid() != 0)
            continue; // only root can make a file of another user's
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
            std::filesystem::remove_all(entry.path());
        MakePlayerWithACommitInTheLog();
        for (const char* suffix : {"-wal", "-shm"})
            std::filesystem::permissions(StorePath() + suffix,
                                         std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read,
                                         std::filesystem::perm_options::replace);
        std::vector<std::string> kept;
        if (c.foreign)
            kept = {StorePath() + "-wal", StorePath() + "-shm"};
        const auto before = FilesAndModes();
        EXPECT_EQ(AsPlayer(
                      [&]
                      {
                          Failures f;
                          TPrefsDB db(true);
                          const TPrefsTrouble trouble =
                              c.foreign ? TPrefsTrouble::kReadOnlyFile : TPrefsTrouble::kNone;
                          f.Expect(db.GetOpenTrouble() == trouble,
                                   "trouble " + std::to_string(static_cast<int>(db.GetOpenTrouble())));
                          f.Expect(db.GetValue("level", "", 0) == TString("7"), "the log's commit not read");
                          f.Expect(db.SetValue("name", "Bea", 0, true) == !c.foreign, "the commit");
                          f.Expect(ForkLog().find(c.foreign ? "Preferences file " + StorePath() +
                                                                  " could not be used: attempt to write a "
                                                                  "readonly database"
                                                            : "was read-only, left so by an earlier run") !=
                                       std::string::npos,
                                   "the log: " + ForkLog());
                          return f.text;
                      },
                      kept),
                  "");
        if (c.foreign)
        {
            EXPECT_EQ(FilesAndModes(), before);
            continue;
        }
        EXPECT_EQ(AsPlayer(
                      [&]
                      {
                          Failures f;
                          auto reader = Reader();
                          f.Expect(reader->GetValue("name", "", 0) == TString("Bea"),
                                   "the commit is not in the file");
                          f.Expect(reader->GetValue("level", "", 0) == TString("7"), "the log's commit lost");
                          return f.text;
                      }),
                  "");
    }
}

// A store the player may write only through its group (another user's
// file, writable by the player's group), whose journal files an earlier run
// left read-only: they are given the file's permissions, the group's
// writing included, so every player of the group can write the store, not
// only the one who owns them.
TEST_F(PrefsDBTest, JournalFilesBesideAStoreWritableThroughItsGroupAreMadeWritableTheSameWay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user's";
    MakePlayerWithACommitInTheLog();
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::permissions(StorePath() + suffix,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read,
                                     std::filesystem::perm_options::replace);
    // The store stays root's, in the player's group.
    ASSERT_EQ(chown(StorePath().c_str(), 0, forkedrun::kNoGroup), 0);
    std::filesystem::permissions(StorePath(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_read | std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::replace);
    EXPECT_EQ(AsPlayer(
                  [&]
                  {
                      Failures f;
                      TPrefsDB db(true);
                      f.Expect(db.GetOpenTrouble() == TPrefsTrouble::kNone,
                               "trouble " + std::to_string(static_cast<int>(db.GetOpenTrouble())));
                      for (const char* suffix : {"-wal", "-shm"})
                      {
                          struct stat st = {};
                          f.Expect(stat((StorePath() + suffix).c_str(), &st) == 0 &&
                                       (st.st_mode & 0777) == 0660,
                                   std::string(suffix) + " mode " + std::to_string(st.st_mode & 0777));
                      }
                      f.Expect(db.GetValue("level", "", 0) == TString("7"), "the log's commit not read");
                      f.Expect(db.SetValue("name", "Bea", 0, true), "the commit");
                      return f.text;
                  },
                  {StorePath()}),
              "");
    auto reader = Reader();
    EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), "Bea");
    EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), "7");
}

// A change's mark is committed with it, in the same transaction, beside
// every installation: a later store reads it, on the file or from a copy
// in memory of it (commits off, or a file it cannot write), and any
// installation's store reads the same. A change refused (a full disk)
// commits no mark, now or with a later commit; a store that cannot read the
// file cannot tell.
TEST_F(PrefsDBTest, AChangesMarkIsCommittedWithItAndNeverWithoutIt)
{
    MakePlayer();
    {
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        TPrefsDB db(true);
        TString mark = "x";
        ASSERT_TRUE(db.GetCommittedMark(mark));
        EXPECT_STREQ(mark.CStr(), "");
        EXPECT_TRUE(db.CommitValue("name", "Ann", 0, "mark-one"));
        ASSERT_TRUE(db.GetCommittedMark(mark));
        EXPECT_STREQ(mark.CStr(), "mark-one");
        faults.Set(SqliteFaults::Fault::kFull);
        EXPECT_FALSE(db.CommitValue("name", "Bea", 0, "mark-two"));
        EXPECT_FALSE(db.DeleteUser(0, "mark-three"));
        faults.Set(SqliteFaults::Fault::kNone);
        db.SetValue("level", "2", 0, false);
        EXPECT_TRUE(db.Commit());
        ASSERT_TRUE(db.GetCommittedMark(mark));
        EXPECT_STREQ(mark.CStr(), "mark-one");
    }
    for (bool commits : {true, false})
    {
        TPrefsDB db(commits);
        TString mark;
        ASSERT_TRUE(db.GetCommittedMark(mark)) << commits;
        EXPECT_STREQ(mark.CStr(), "mark-one") << commits;
        EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ann");
    }
    {
        SqliteFaults faults(SqliteFaults::Fault::kReadOnly);
        TPrefsDB db(true);
        ASSERT_NE(db.GetOpenTrouble(), TPrefsTrouble::kNone);
        TString mark;
        ASSERT_TRUE(db.GetCommittedMark(mark));
        EXPECT_STREQ(mark.CStr(), "mark-one");
    }
    {
        SetInstallText("another installation");
        TPrefsDB db(true);
        EXPECT_EQ(db.GetUserCount(), 0);
        TString mark;
        ASSERT_TRUE(db.GetCommittedMark(mark));
        EXPECT_STREQ(mark.CStr(), "mark-one");
        EXPECT_TRUE(db.DeleteUser(0, "mark-four") || db.CommitValue("name", "Cy", 0, "mark-four"));
    }
    TString mark;
    ASSERT_TRUE(Reader()->GetCommittedMark(mark));
    EXPECT_STREQ(mark.CStr(), "mark-four");
    // A folder where the file is: nothing read, nothing told.
    for (const char* file : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
        std::filesystem::remove(mRoot / "home/user" / file);
    std::filesystem::create_directories(mRoot / "home/user/prefsdb.dat/inside");
    EXPECT_FALSE(Reader()->GetCommittedMark(mark));
    EXPECT_FALSE(TPrefsDB(true).GetCommittedMark(mark));
}

namespace
{

// What the file holds of its users, read by a store opened anew: each
// user's name and "progress", the installation's "progress", and the
// values left of users no longer in the file.
std::string UsersInFile(const std::string& path)
{
    TPrefsDB db(true);
    std::string out;
    for (int i = 0; i < db.GetUserCount(); ++i)
        out += std::string(db.GetValue("name", "", i).CStr()) + "=" + db.GetValue("progress", "-", i).CStr() +
               " ";
    out += std::string("install=") + db.GetValue("progress", "-", -1).CStr();
    out += std::string(" greeted=") + db.GetValue("name", "none", db.GetGreetedUser("curuser")).CStr();
    sqlite3* raw = nullptr;
    int orphans = -1;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(raw,
                               "SELECT count(*) FROM user_values WHERE user_id NOT IN (SELECT id FROM users)",
                               -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            orphans = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(raw);
    return out + " orphans=" + std::to_string(orphans);
}

} // namespace

// Two stores on one file, as two copies of the game: "%1%" and Zed are
// there, and copy B holds Zed. Copy A chooses, adds, renames or deletes
// players, with B's save waiting for a commit meanwhile or made after.
// B's save reaches Zed alone, under the name Zed has in the file; where A
// deleted Zed it reaches nothing (no other player, not the installation,
// no values of the gone row), and B is told. A's last choice is the
// greeting of the next start, whatever B's numbers of the players are.
TEST_F(PrefsDBTest, AStoreSavesToTheUserItHoldsWhateverAnotherStoreChooses)
{
    const struct
    {
        const char* what;
        std::function<void(TPrefsDB&)> act; // copy A's
        const char* file;                   // what the file holds after B's save
        bool gone;
    } cases[] = {
        {"A chooses %1%", [](TPrefsDB& a) { ASSERT_TRUE(a.HoldUser(0, "curuser", true)); },
         "%1%=- Zed=9 install=- greeted=%1% orphans=0", false},
        {"A adds Kim",
         [](TPrefsDB& a)
         {
             ASSERT_TRUE(a.SetValue("name", "Kim", 2, true));
             ASSERT_TRUE(a.HoldUser(2, "curuser", true));
         },
         "%1%=- Zed=9 Kim=- install=- greeted=Kim orphans=0", false},
        {"A renames Zed", [](TPrefsDB& a) { ASSERT_TRUE(a.CommitValue("name", "Ann", 1)); },
         "%1%=- Ann=9 install=- greeted=Ann orphans=0", false},
        {"A deletes %1%",
         [](TPrefsDB& a)
         {
             ASSERT_TRUE(a.DeleteUser(0));
             ASSERT_TRUE(a.HoldUser(0, "curuser", true));
         },
         "Zed=9 install=- greeted=Zed orphans=0", false},
        {"A deletes Zed",
         [](TPrefsDB& a)
         {
             ASSERT_TRUE(a.DeleteUser(1));
             ASSERT_TRUE(a.HoldUser(0, "curuser", true));
         },
         "%1%=- install=- greeted=%1% orphans=0", true},
        {"A deletes Zed and adds Kim",
         [](TPrefsDB& a)
         {
             ASSERT_TRUE(a.DeleteUser(1));
             ASSERT_TRUE(a.SetValue("name", "Kim", 1, true));
             ASSERT_TRUE(a.HoldUser(1, "curuser", true));
         },
         "%1%=- Kim=- install=- greeted=Kim orphans=0", true},
    };
    for (const bool waiting : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (waiting ? ", B's save waiting" : ", B's save after"));
            std::filesystem::remove(StorePath());
            {
                TPrefsDB setup(true);
                setup.SetValue("name", "%1%", 0, false);
                setup.SetValue("name", "Zed", 1, false);
                ASSERT_TRUE(setup.HoldUser(1, "curuser", true));
            }
            TPrefsDB b(true);
            b.HoldUser(b.GetGreetedUser("curuser"), "curuser", true);
            ASSERT_EQ(b.GetHeldUser(), 1);
            if (waiting)
                b.SetValue("progress", "9", b.GetHeldUser(), false);
            {
                TPrefsDB a(true);
                c.act(a);
            }
            // B saves as the game does: to the user it holds.
            b.SetValue("progress", "9", b.GetHeldUser(), true);
            EXPECT_EQ(b.GetHeldUser(), 1);
            EXPECT_EQ(b.IsUserGone(1), c.gone);
            EXPECT_EQ(b.WasHeldUserFoundGone(), c.gone);
            EXPECT_EQ(UsersInFile(StorePath()), c.file);
            // B's player is read as the file has it: a rename shows, a
            // deleted player shows nothing of another's.
            EXPECT_STREQ(b.GetValue("name", "", 1).CStr(), c.gone                                   ? ""
                                                           : std::string(c.what) == "A renames Zed" ? "Ann"
                                                                                                    : "Zed");
            // B chooses again: the next start greets B's choice, wherever
            // A's changes placed it in the file; B's choice of the player A
            // deleted leaves A's greeting as it is.
            if (c.gone)
            {
                b.HoldUser(1, "curuser", true);
                EXPECT_EQ(UsersInFile(StorePath()), c.file);
            }
            else
            {
                ASSERT_TRUE(b.HoldUser(1, "curuser", true));
                const std::string file = UsersInFile(StorePath());
                EXPECT_NE(file.find(std::string(" greeted=") + b.GetValue("name", "", 1).CStr() + " "),
                          std::string::npos)
                    << file;
            }
        }
}

// An older version of the game greets by place alone: a place it changed
// since the lasting id was written is its choice, and wins.
TEST_F(PrefsDBTest, AGreetingAnOlderVersionChangedIsTheOneTaken)
{
    {
        TPrefsDB db(true);
        db.SetValue("name", "%1%", 0, false);
        db.SetValue("name", "Zed", 1, false);
        ASSERT_TRUE(db.HoldUser(1, "curuser", true));
    }
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetGreetedUser("curuser"), 1);
        ASSERT_TRUE(db.SetIntValue("curuser", 0, -1, true)); // as an older version chooses
    }
    TPrefsDB db(true);
    EXPECT_EQ(db.GetGreetedUser("curuser"), 0);
}

// The store holds Ada, Bea, Cid and Dan, and Cid's choice is the greeting of
// the next start; another store then deletes Ada, and Dan takes Cid's old
// place. The next start greets Cid, by the lasting id the greeting holds.
TEST_F(PrefsDBTest, TheNextStartGreetsThePlayerByLastingIdAfterAnotherStoreDeletedAnEarlierOne)
{
    {
        TPrefsDB db(true);
        int user = 0;
        for (const char* name : {"Ada", "Bea", "Cid", "Dan"})
            db.SetValue("name", name, user++, false);
        ASSERT_TRUE(db.HoldUser(2, "curuser", true));
    }
    {
        TPrefsDB other(true);
        ASSERT_TRUE(other.DeleteUser(0));
    }
    TPrefsDB db(true);
    ASSERT_EQ(db.GetUserCount(), 3);
    EXPECT_EQ(db.GetGreetedUser("curuser"), 1);
    EXPECT_STREQ(db.GetValue("name", "", db.GetGreetedUser("curuser")).CStr(), "Cid");
}

// Two stores hold the same user, and each is to mark a chapter done with a
// record that only the first such mark may bring. The second's commit finds
// the mark in the file inside its own transaction: its record is dropped,
// the rest of its values written, even when its first commit was refused
// (another program held the file) and the other's came in between. A store
// alone, or one whose file did not hold the mark yet, writes its record.
TEST_F(PrefsDBTest, ValuesThatOnlyTheFirstMarkMayBringAreDroppedWhereTheFileHoldsTheMark)
{
    const std::vector<TString> record = {"record"};
    for (const bool refusedFirst : {false, true})
    {
        SCOPED_TRACE(refusedFirst ? "the second's first commit refused" : "one commit each");
        std::filesystem::remove(StorePath());
        {
            TPrefsDB setup(true);
            ASSERT_TRUE(setup.SetValue("name", "Zed", 0, true));
        }
        TPrefsDB a(true), b(true);
        for (TPrefsDB* db : {&a, &b})
        {
            db->SetValue("record", db == &a ? "A" : "B", 0, false);
            db->SetValue("total", db == &a ? "1" : "2", 0, false);
            db->SetValue("done", "1", 0, false);
            db->WithholdIfFileHolds(0, "done", "1", record);
        }
        if (refusedFirst)
        {
            TPrefsDB::SetOpenWait(0);
            sqlite3* holder = nullptr;
            ASSERT_EQ(sqlite3_open(StorePath().c_str(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            EXPECT_FALSE(b.Commit());
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            TPrefsDB::SetOpenWait(TPrefsDB::kDefaultOpenWaitMs);
        }
        ASSERT_TRUE(a.Commit());
        ASSERT_TRUE(b.Commit());
        TPrefsDB after(true);
        EXPECT_STREQ(after.GetValue("record", "-", 0).CStr(), "A");
        EXPECT_STREQ(after.GetValue("total", "-", 0).CStr(), "2");
        EXPECT_STREQ(after.GetValue("done", "-", 0).CStr(), "1");
    }
    // Once a commit went through, the values are this store's to write
    // again (a later change of its own).
    TPrefsDB db(true);
    db.SetValue("record", "C", 0, false);
    db.WithholdIfFileHolds(0, "done", "0", record);
    ASSERT_TRUE(db.Commit());
    db.SetValue("record", "D", 0, true);
    EXPECT_STREQ(TPrefsDB(true).GetValue("record", "-", 0).CStr(), "D");
}

namespace
{

// The players' names in the store's order; "(held)" after the one it holds.
std::string Listed(TPrefsDB& db)
{
    std::string out;
    for (int i = 0; i < db.GetUserCount(); ++i)
        out += std::string(db.GetValue("name", "", i).CStr()) + (db.GetHeldUser() == i ? "(held) " : " ");
    return out;
}

} // namespace

// Copy A lists "%1%", Zed and Bo and plays Bo, with a save of Bo's waiting;
// copy B then changes the players. Read again, A's list is the file's: B's
// new player is there, the one B deleted is not, and A still plays Bo
// wherever Bo now stands, saving to Bo alone. Where B deleted Bo, A plays
// no one, is told, and what waited for Bo reaches no one.
TEST_F(PrefsDBTest, TheUsersReadAgainAreTheFilesAndTheHeldOneStaysHeld)
{
    const struct
    {
        const char* what;
        std::function<void(TPrefsDB&)> act; // B's
        const char* listed;                 // A's list read again
        const char* file;                   // after A's save
        bool gone;
    } cases[] = {
        {"B deletes Zed and adds Kim",
         [](TPrefsDB& b)
         {
             ASSERT_TRUE(b.DeleteUser(1));
             ASSERT_TRUE(b.SetValue("name", "Kim", 2, true));
         },
         "%1% Bo(held) Kim ", "%1%=- Bo=5 Kim=- install=- greeted=Bo orphans=0", false},
        {"B deletes Bo", [](TPrefsDB& b) { ASSERT_TRUE(b.DeleteUser(2)); }, "%1% Zed ",
         "%1%=- Zed=- install=- greeted=none orphans=0", true},
        {"B changes nothing", [](TPrefsDB&) {}, "%1% Zed Bo(held) ",
         "%1%=- Zed=- Bo=5 install=- greeted=Bo orphans=0", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(StorePath());
        {
            TPrefsDB setup(true);
            setup.SetValue("name", "%1%", 0, false);
            setup.SetValue("name", "Zed", 1, false);
            setup.SetValue("name", "Bo", 2, true);
        }
        TPrefsDB a(true);
        ASSERT_TRUE(a.HoldUser(2, "curuser", true));
        a.SetValue("progress", "5", 2, false);
        {
            TPrefsDB b(true);
            c.act(b);
        }
        a.RereadUsers();
        EXPECT_EQ(Listed(a), c.listed);
        EXPECT_EQ(a.WasHeldUserFoundGone(), c.gone);
        // The game saves to the player it holds, none where it holds none.
        if (a.GetHeldUser() >= 0)
        {
            EXPECT_TRUE(a.SetValue("progress", "5", a.GetHeldUser(), true));
        }
        EXPECT_TRUE(a.Commit());
        EXPECT_EQ(UsersInFile(StorePath()), c.file);
    }
}

// A player made here whose first save failed is listed after the file's
// players, and saved once the file takes it.
TEST_F(PrefsDBTest, AUserNotSavedYetIsListedAfterTheFilesUsersWhenTheyAreReadAgain)
{
    {
        TPrefsDB setup(true);
        setup.SetValue("name", "%1%", 0, true);
    }
    SqliteFaults faults(SqliteFaults::Fault::kNone);
    TPrefsDB a(true);
    faults.Set(SqliteFaults::Fault::kFull);
    EXPECT_FALSE(a.SetValue("name", "Max", 1, true));
    a.HoldUser(1, "curuser", false);
    faults.Set(SqliteFaults::Fault::kNone);
    {
        TPrefsDB b(true);
        ASSERT_TRUE(b.SetValue("name", "Kim", 1, true));
    }
    a.RereadUsers();
    EXPECT_EQ(Listed(a), "%1% Kim Max(held) ");
    EXPECT_TRUE(a.SetValue("progress", "3", a.GetHeldUser(), true));
    EXPECT_EQ(UsersInFile(StorePath()), "%1%=- Kim=- Max=3 install=- greeted=Max orphans=0");
}

// Two copies add a player of one name, or rename one to it: the name is
// checked against the file inside the commit that writes it, so the second
// is refused whole, with nothing wrong with the file, and the file never
// holds two players of one name. A player made in memory while the disk
// was full, whose name another copy took before the disk had room, is not
// written at all: the copy holding them is told they are gone.
TEST_F(PrefsDBTest, ANameAnotherStoreTookIsRefusedInsideTheCommit)
{
    {
        TPrefsDB setup(true);
        setup.SetValue("name", "Lou", 0, true);
    }
    SqliteFaults faults(SqliteFaults::Fault::kNone);
    TPrefsDB a(true), b(true);
    a.SetUniqueKey("name");
    b.SetUniqueKey("name");
    ASSERT_TRUE(a.CommitValue("name", "Kim", 1));
    EXPECT_FALSE(a.WasValueTaken());

    EXPECT_FALSE(b.CommitValue("name", "Kim", 1));
    EXPECT_TRUE(b.WasValueTaken());
    EXPECT_EQ(b.GetCommitTrouble(), TPrefsTrouble::kNone);
    EXPECT_EQ(b.GetUserCount(), 1);
    // A rename to a name in the file is refused; to a free one it is made.
    EXPECT_FALSE(b.CommitValue("name", "Kim", 0));
    EXPECT_TRUE(b.WasValueTaken());
    EXPECT_STREQ(b.GetValue("name", "", 0).CStr(), "Lou");
    ASSERT_TRUE(b.CommitValue("name", "Lea", 0));
    EXPECT_FALSE(b.WasValueTaken());
    // A player's own name is no other player's.
    ASSERT_TRUE(b.CommitValue("name", "Lea", 0));

    // Max waits in B's memory for a disk with room; A names its own Max
    // meanwhile.
    faults.Set(SqliteFaults::Fault::kFull);
    EXPECT_FALSE(b.SetValue("name", "Max", 1, true));
    b.HoldUser(1, "curuser", false);
    b.SetValue("progress", "7", 1, false);
    faults.Set(SqliteFaults::Fault::kNone);
    ASSERT_TRUE(a.CommitValue("name", "Max", 2));
    EXPECT_TRUE(b.Commit());
    EXPECT_TRUE(b.IsUserGone(1));
    EXPECT_TRUE(b.WasHeldUserFoundGone());
    EXPECT_EQ(UsersInFile(StorePath()), "Lea=- Kim=- Max=- install=- greeted=none orphans=0");
    // Later commits go through and write nothing of B's Max.
    EXPECT_TRUE(b.SetValue("progress", "8", 1, true));
    b.RereadUsers();
    EXPECT_EQ(Listed(b), "Lea Kim Max ");
    EXPECT_EQ(UsersInFile(StorePath()), "Lea=- Kim=- Max=- install=- greeted=none orphans=0");
}

// The most users an installation may hold are counted inside the commit
// that would add one, so a user another store added a moment before counts:
// below the limit a new user is made, at it one is refused whole (nothing
// wrong with the file, nothing written, nothing waiting); a rename adds no
// one. A user made in memory while the disk was full, for whom another store
// left no room before the disk had some, is not written at all: the store
// holding them finds them gone. Another installation's users do not count.
TEST_F(PrefsDBTest, TheMostUsersAreCountedInsideTheCommitThatAddsOne)
{
    TPlatform::SetSetting("installkey", "elsewhere");
    {
        TPrefsDB elsewhere(true);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(elsewhere.SetValue("name", TString::Format("X%d", i), i, true));
    }
    TPlatform::SetSetting("installkey", "here");
    {
        TPrefsDB setup(true);
        setup.SetValue("name", "Ann", 0, false);
        setup.SetValue("name", "Bo", 1, true);
    }
    SqliteFaults faults(SqliteFaults::Fault::kNone);
    TPrefsDB a(true), b(true);
    a.SetUserLimit(4);
    b.SetUserLimit(4);
    ASSERT_TRUE(a.CommitValue("name", "Cy", 2));
    // B knows two users; the file holds three, one short of the most.
    ASSERT_TRUE(b.CommitValue("name", "Di", 2));
    EXPECT_FALSE(b.WasUserLimitReached());
    // A knows three; the file holds four.
    EXPECT_FALSE(a.CommitValue("name", "Eve", 3));
    EXPECT_TRUE(a.WasUserLimitReached());
    EXPECT_FALSE(a.WasValueTaken());
    EXPECT_EQ(a.GetCommitTrouble(), TPrefsTrouble::kNone);
    EXPECT_EQ(a.GetUserCount(), 3);
    EXPECT_TRUE(a.Commit());
    ASSERT_TRUE(a.CommitValue("name", "Cyd", 2));
    EXPECT_FALSE(a.WasUserLimitReached());
    EXPECT_EQ(UsersInFile(StorePath()), "Ann=- Bo=- Cyd=- Di=- install=- greeted=none orphans=0");

    // Room for one: Max waits in A's memory for a disk with room, and B
    // fills the place meanwhile.
    ASSERT_TRUE(b.DeleteUser(0));
    faults.Set(SqliteFaults::Fault::kFull);
    EXPECT_FALSE(a.SetValue("name", "Max", 3, true));
    a.HoldUser(3, "curuser", false);
    a.SetValue("progress", "7", 3, false);
    faults.Set(SqliteFaults::Fault::kNone);
    b.RereadUsers();
    ASSERT_TRUE(b.CommitValue("name", "Kim", 3));
    EXPECT_TRUE(a.Commit());
    EXPECT_TRUE(a.IsUserGone(3));
    EXPECT_TRUE(a.WasHeldUserFoundGone());
    EXPECT_TRUE(a.SetValue("progress", "8", 3, true));
    EXPECT_EQ(UsersInFile(StorePath()), "Bo=- Cyd=- Di=- Kim=- install=- greeted=none orphans=0");
    TPlatform::SetSetting("installkey", "elsewhere");
    EXPECT_EQ(Reader()->GetUserCount(), 4);
}

// A save refused for the file after a change refused for what the file
// holds (a new player past the most players, a name another player has) is
// refused for its own trouble: a full disk is recorded, for the player to be
// told, and neither refusal for what the file holds is said any more. Once
// there is room, the save goes through.
TEST_F(PrefsDBTest, ASaveRefusedAfterARefusedPlayerIsRecordedWithItsOwnTrouble)
{
    {
        TPrefsDB setup(true);
        ASSERT_TRUE(setup.SetValue("name", "Ann", 0, true));
    }
    SqliteFaults faults(SqliteFaults::Fault::kNone);
    for (const bool atTheLimit : {true, false})
    {
        SCOPED_TRACE(atTheLimit ? "a player past the most players" : "a name another player has");
        TPrefsDB db(true);
        db.SetUniqueKey("name");
        db.SetUserLimit(atTheLimit ? 1 : 0);
        EXPECT_FALSE(db.CommitValue("name", atTheLimit ? "Bo" : "Ann", 1));
        EXPECT_EQ(atTheLimit ? db.WasUserLimitReached() : db.WasValueTaken(), true);
        faults.Set(SqliteFaults::Fault::kFull);
        EXPECT_FALSE(db.SetValue("level", atTheLimit ? "3" : "4", 0, true));
        EXPECT_EQ(db.GetCommitTrouble(), TPrefsTrouble::kFull);
        EXPECT_FALSE(db.WasUserLimitReached());
        EXPECT_FALSE(db.WasValueTaken());
        faults.Set(SqliteFaults::Fault::kNone);
        EXPECT_TRUE(db.Commit());
        EXPECT_EQ(db.GetCommitTrouble(), TPrefsTrouble::kNone);
    }
    auto reader = Reader();
    EXPECT_EQ(reader->GetUserCount(), 1);
    EXPECT_STREQ(reader->GetValue("level", "", 0).CStr(), "4");
}

// A saved game an older version filled past the most users keeps every one
// of them: each is read, saved to and renamed as before. No user is added
// until deletions bring the file below the most.
TEST_F(PrefsDBTest, AFileHoldingMoreThanTheMostUsersKeepsThemAll)
{
    std::string kept;
    {
        TPrefsDB older(true);
        for (int i = 0; i < 11; ++i)
        {
            ASSERT_TRUE(older.SetValue("name", TString::Format("U%d", i), i, true));
            if (i >= 2 && i < 10)
                kept += "U" + std::to_string(i) + "=- ";
        }
    }
    TPrefsDB db(true);
    db.SetUserLimit(10);
    ASSERT_EQ(db.GetUserCount(), 11);
    db.RereadUsers();
    ASSERT_EQ(db.GetUserCount(), 11);
    ASSERT_TRUE(db.SetValue("progress", "5", 10, true));
    ASSERT_TRUE(db.CommitValue("name", "Eleven", 10));
    EXPECT_FALSE(db.CommitValue("name", "New", 11));
    EXPECT_TRUE(db.WasUserLimitReached());
    ASSERT_TRUE(db.DeleteUser(0));
    EXPECT_FALSE(db.CommitValue("name", "New", 10));
    EXPECT_TRUE(db.WasUserLimitReached());
    ASSERT_TRUE(db.DeleteUser(0));
    ASSERT_TRUE(db.CommitValue("name", "New", 9));
    EXPECT_EQ(UsersInFile(StorePath()), kept + "Eleven=5 New=- install=- greeted=none orphans=0");
}

// A saved game made before the highest id given was kept in it: copy A
// plays Zed, its newest player; copy B deletes Zed and adds Kim. Kim is
// given an id of her own, so A's later saves reach no one, and A is told.
TEST_F(PrefsDBTest, AnOlderSavedGameNeverGivesADeletedUsersIdAgain)
{
    long long zed = 0;
    {
        TPrefsDB setup(true);
        setup.SetValue("name", "%1%", 0, true);
        setup.SetValue("name", "Zed", 1, true);
        zed = setup.GetUserIdentity(1);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DELETE FROM metaglobals WHERE key='lastuserid'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    TPrefsDB a(true);
    ASSERT_TRUE(a.HoldUser(1, "", true));
    {
        TPrefsDB b(true);
        ASSERT_TRUE(b.DeleteUser(1));
        ASSERT_TRUE(b.SetValue("name", "Kim", 1, true));
        EXPECT_NE(b.GetUserIdentity(1), zed);
    }
    a.SetValue("progress", "9", 1, true);
    EXPECT_TRUE(a.WasHeldUserFoundGone());
    EXPECT_EQ(UsersInFile(StorePath()), "%1%=- Kim=- install=- greeted=none orphans=0");
}

// A long play, saved scene by scene, on a disk with room for the saved game
// and a few saves' changes: the journal is folded into the file after a
// save once it holds more than a few saves' pages, so it never grows past
// that, and every save goes through.
TEST_F(PrefsDBTest, TheJournalStaysAFewSavesLongThroughALongPlay)
{
    MakePlayer();
    SqliteFaults faults(SqliteFaults::Fault::kNone);
    TPrefsDB db(true);
    faults.Room(256 << 10);
    uintmax_t largest = 0;
    for (int save = 0; save < 300; ++save)
    {
        // A scene's save: every object's state, and the scene's counters.
        for (int object = 0; object < 40; ++object)
            db.SetValue(TString::Format("hog_%02d_object_%d", save / 30, object),
                        TString::Format("%d", (save + object) % 3), 0, false);
        db.SetValue("hog_time", TString::Format("%d", save * 1000), 0, false);
        ASSERT_TRUE(db.Commit()) << "save " << save;
        largest = std::max<uintmax_t>(largest, std::filesystem::file_size(StorePath() + "-wal"));
    }
    EXPECT_LE(largest, 96u << 10);
    const std::string log = Get("log/logfile.txt");
    EXPECT_EQ(log.find("disk is full"), std::string::npos) << log;
    EXPECT_STREQ(Reader()->GetValue("hog_09_object_39", "", 0).CStr(), "2");
}

// A journal a killed run left is folded into the file as the next run opens
// it, before that run writes anything, and what it held is kept.
TEST_F(PrefsDBTest, AJournalAKilledRunLeftIsFoldedAtTheNextOpening)
{
    MakePlayer();
    KillARunInAScene(0);
    {
        TPrefsDB db(true);
        EXPECT_LT(std::filesystem::file_size(StorePath() + "-wal"), 32u << 10);
        EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "scene 12");
    }
    EXPECT_NE(Get("log/logfile.txt").find("was folded into it"), std::string::npos);
    EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "scene 12");
}

// A long journal a killed run left is folded into the file at the opening
// only when the store is usable and this run may write it: beside a damaged
// saved game both are set aside as they are, and beside a busy one (another
// program holds it, reading and writing or only writing, longer than the
// opening waits) both stay byte for byte, the player told. Once the other
// program lets go, the next run folds the journal in and finds all it held.
TEST_F(PrefsDBTest, ALongJournalIsFoldedOnlyIntoAStoreThisRunMayWrite)
{
    enum class State
    {
        kDamaged,
        kHeldShut,       // another program holds it, reading and writing
        kHeldForWriting, // another program holds its write lock
    };
    const struct
    {
        const char* what;
        State state;
        TPrefsTrouble trouble;
    } cases[] = {
        {"a damaged saved game", State::kDamaged, TPrefsTrouble::kNone},
        {"a saved game another program holds shut", State::kHeldShut, TPrefsTrouble::kBusy},
        {"a saved game another program writes", State::kHeldForWriting, TPrefsTrouble::kBusy},
    };
    TPrefsDB::SetOpenWait(200);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearFolder();
        std::filesystem::remove(mRoot / "log/logfile.txt");
        MakePlayer();
        KillARunInAScene(0);
        if (c.state == State::kDamaged)
        {
            // Cut short behind its log: pages only the file held are gone.
            std::filesystem::resize_file(StorePath(), std::filesystem::file_size(StorePath()) / 2);
        }
        const std::string file = Get("home/user/prefsdb.dat");
        const std::string wal = Get("home/user/prefsdb.dat-wal");
        ASSERT_GT(wal.size(), 32u << 10);
        sqlite3* other = nullptr;
        if (c.state != State::kDamaged)
        {
            ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other,
                                   c.state == State::kHeldShut
                                       ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                                         " SELECT count(*) FROM sqlite_master;"
                                       : "BEGIN IMMEDIATE;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), c.trouble);
            EXPECT_STREQ(db.GetMovedAsideTo().CStr(),
                         c.state == State::kDamaged ? (StorePath() + ".bad1").c_str() : "");
        }
        const std::string kept =
            c.state == State::kDamaged ? "home/user/prefsdb.dat.bad1" : "home/user/prefsdb.dat";
        EXPECT_TRUE(Get(kept) == file);
        EXPECT_TRUE(Get(kept + "-wal") == wal);
        if (!other)
            continue;
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(other);
        ASSERT_TRUE(Get("home/user/prefsdb.dat-wal") == wal);
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_LT(std::filesystem::file_size(StorePath() + "-wal"), 32u << 10);
        }
        EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "scene 12");
    }
}

// A file cut to nothing beside a journal that holds commits is a damaged
// saved game: SQLite would start anew in it and delete the journal, with
// the players only the journal holds. It goes aside with the journal, byte
// for byte, and the move is told; an empty file alone starts anew.
TEST_F(PrefsDBTest, AnEmptyFileBesideItsJournalGoesAsideWithIt)
{
    for (const bool journalHolds : {true, false})
    {
        SCOPED_TRACE(journalHolds ? "the journal holds commits" : "the journal is empty");
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
            std::filesystem::remove_all(entry.path());
        MakePlayerWithACommitInTheLog();
        std::filesystem::resize_file(StorePath(), 0);
        if (!journalHolds)
            std::filesystem::resize_file(StorePath() + "-wal", 0);
        const std::string journal = Get("home/user/prefsdb.dat-wal");
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_EQ(db.GetUserCount(), 0);
            EXPECT_STREQ(db.GetMovedAsideTo().CStr(), journalHolds ? (StorePath() + ".bad1").c_str() : "");
            EXPECT_TRUE(db.SetValue("name", "Bo", 0, true));
        }
        EXPECT_EQ(std::filesystem::exists(StorePath() + ".bad1"), journalHolds);
        if (journalHolds)
        {
            EXPECT_EQ(std::filesystem::file_size(StorePath() + ".bad1"), 0u);
            EXPECT_TRUE(Get("home/user/prefsdb.dat.bad1-wal") == journal);
        }
        EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), "Bo");
    }
}

namespace
{

// The identity a saved game's header names (0: none), as SQLite's "user
// version".
uint32_t IdentityIn(const std::string& page)
{
    return page.size() >= 64 ? BigEndianAt(page, 60) : 0;
}

// Whether the number a saved game's header names is `earlier` moved on by
// one commit or more.
bool Follows(uint32_t earlier, uint32_t later)
{
    for (int commits = 1; commits <= 1000; ++commits)
        if ((earlier = prefsfile::NextSeal(earlier)) == later)
            return true;
    return false;
}

// The rollback journal a transaction cut short leaves beside the saved game
// at `path` (a copy, which is left as it was): its first page and others as
// they were before, which SQLite would play back into the file.
std::string CutShortJournal(const std::string& path)
{
    std::string journal;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db,
                     "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; BEGIN; CREATE TABLE extra(x);"
                     " UPDATE users SET pos=pos+1; DELETE FROM user_values;",
                     nullptr, nullptr, nullptr) == SQLITE_OK)
    {
        std::ifstream in(path + "-journal", std::ios::binary);
        journal.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return journal;
}

} // namespace

// A journal of another saved game of this game beside the player's: the
// game's mark on its first page, a change counter not lower than the file's,
// a sound store read through it, so only the identity on its first page
// tells it apart. The log a first start on a nearly full disk could not
// fold into its new, empty file, with a saved game holding Kim copied in
// beside it; the log of a saved game holding Kim, every page in it, beside
// Zed's; the same of a saved game an older version made, which names no
// identity; a rollback journal of Kim's saved game, cut short, which SQLite
// would play back into Zed's. The saved game and the journal stay byte for
// byte, nothing is set aside, the player is told the saved game cannot be
// used, and play goes on from what the file holds; without the journal the
// saved game is the player's again.
TEST_F(PrefsDBTest, AnotherSavedGamesJournalLeavesTheSavedGameByteForByte)
{
    enum class Journal
    {
        kOfAFirstStartOnAFullDisk,
        kLog,
        kLogOfAnOlderVersion,
        kRollback,
    };
    const struct
    {
        const char* what;
        Journal journal;
        const char* suffix;
    } cases[] = {
        {"the log of a first start on a nearly full disk", Journal::kOfAFirstStartOnAFullDisk, "-wal"},
        {"another saved game's log", Journal::kLog, "-wal"},
        {"an older version's saved game's log", Journal::kLogOfAnOlderVersion, "-wal"},
        {"another saved game's rollback journal", Journal::kRollback, "-journal"},
    };
    const std::string kim = (mRoot / "kim.dat").string();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearFolder();
        std::filesystem::remove(kim);
        std::filesystem::remove(mRoot / "log/logfile.txt");
        std::string journal;
        const char* player = c.journal == Journal::kOfAFirstStartOnAFullDisk ? "Kim" : "Zed";
        if (c.journal == Journal::kOfAFirstStartOnAFullDisk)
        {
            MakePlayer("Kim");
            std::filesystem::rename(StorePath(), kim);
            ClearFolder();
            {
                // Room for the new store's log, not for its fold as the run ends.
                SqliteFaults faults(SqliteFaults::Fault::kNone);
                faults.Room(64 << 10);
                TPrefsDB db(true);
            }
            journal = Get("home/user/prefsdb.dat-wal");
            ClearFolder();
            std::filesystem::copy_file(kim, StorePath());
        }
        else if (c.journal == Journal::kRollback)
        {
            MakePlayer("Kim");
            std::filesystem::rename(StorePath(), kim);
            ClearFolder();
            journal = CutShortJournal(kim);
            MakePlayer("Zed");
        }
        else
        {
            // Kim's saved game, opened three times, every page of it in its
            // log: a reader on it keeps each run's fold from the file.
            TPrefsDB::SetJournalFold(~0ull);
            sqlite3* other = nullptr;
            {
                TPrefsDB db(true);
                ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
                ASSERT_EQ(
                    sqlite3_exec(other, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                    SQLITE_OK);
                db.SetValue("curuser", "0", -1, false);
                ASSERT_TRUE(db.SetValue("name", "Kim", 0, true));
            }
            for (int run = 0; run < 2; ++run)
            {
                TPrefsDB db(true);
            }
            TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
            // An older version gave its saved games no identity.
            if (c.journal == Journal::kLogOfAnOlderVersion)
            {
                ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version=0", nullptr, nullptr, nullptr), SQLITE_OK);
            }
            sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_close(other);
            journal = Get("home/user/prefsdb.dat-wal");
            ClearFolder();
            MakePlayer("Zed");
        }
        ASSERT_FALSE(std::filesystem::exists(StorePath() + "-wal"));
        Put(std::string("home/user/prefsdb.dat") + c.suffix, journal);
        const std::string file = Get("home/user/prefsdb.dat");
        // The journal's first page: the game's mark, changes not fewer than
        // the file's, another identity (or none) than the file's.
        std::string first;
        if (c.journal == Journal::kRollback)
            first = journal.substr(BigEndianAt(journal, 20) + 4, 100);
        else if (!FirstPageFrames(journal).empty())
            first = journal.substr(FirstPageFrames(journal).back() + 24, 100);
        ASSERT_EQ(first.size(), 100u);
        ASSERT_EQ(BigEndianAt(first, 68), BigEndianAt(file, 68));
        ASSERT_GE(BigEndianAt(first, 24), BigEndianAt(file, 24));
        ASSERT_NE(IdentityIn(file), 0u);
        ASSERT_NE(IdentityIn(first), IdentityIn(file));
        ASSERT_EQ(IdentityIn(first) == 0, c.journal == Journal::kLogOfAnOlderVersion);
        const auto before = Files();
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kUnusable);
            EXPECT_STREQ(db.GetMovedAsideTo().CStr(), "");
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), player);
            EXPECT_FALSE(db.SetValue("name", "Bea", 0, true));
        }
        EXPECT_EQ(Files(), before);
        EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
        std::filesystem::remove(StorePath() + c.suffix);
        std::filesystem::remove(StorePath() + "-shm");
        auto reader = Reader();
        EXPECT_EQ(reader->GetUserCount(), 1);
        EXPECT_STREQ(reader->GetValue("name", "", 0).CStr(), player);
    }
}

// The saved game in a folder whose name holds characters that mean
// something in a file's URI ('?', '#', '%' with hex digits after it), beside
// another saved game's log: the saved game and the log stay byte for byte,
// the player is told which file stops the saving, and the run reads the
// saved game alone, its player there. Without the log it saves there again.
TEST_F(PrefsDBTest, ASavedGameInAFolderWithAnOddNameBesideAForeignLogIsReadAlone)
{
    savedgamefiles::MakeSavedGameWithEveryPageInItsLog(StorePath(), "Kim");
    const std::string log = Get("home/user/prefsdb.dat-wal");
    const std::string folder = "home/us?er #2 %41";
    std::filesystem::create_directories(mRoot / folder);
    ClearAssetIndex();
    SetFileRoots(Root(folder.c_str()), Root("home/common"), Root("home/desktop"));
    BuildAssetIndex();
    const std::string path = (mRoot / folder / "prefsdb.dat").string();
    MakePlayer("Zed");
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
    Put(folder + "/prefsdb.dat-wal", log);
    const std::string file = Get(folder + "/prefsdb.dat");
    auto names = [&]
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = names();
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kUnusable);
        EXPECT_STREQ(db.GetForeignJournal().CStr(), (path + "-wal").c_str());
        EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Zed");
        EXPECT_FALSE(db.SetValue("name", "Bea", 0, true));
    }
    EXPECT_TRUE(Get(folder + "/prefsdb.dat") == file);
    EXPECT_TRUE(Get(folder + "/prefsdb.dat-wal") == log);
    EXPECT_EQ(names(), before);
    std::filesystem::remove(path + "-wal");
    {
        TPrefsDB db(true);
        EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
        EXPECT_TRUE(db.SetValue("level", "2", 0, true));
    }
    EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "2");
    EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), "Zed");
}

// A rollback journal that holds pages, beside a saved game in write-ahead
// mode, which SQLite would play back into it at its first reading: the
// store writes one there only as it turns a saved game made in rollback
// mode to write-ahead mode. The hot journal of another saved game's
// transaction (Kim's, killed once its first three pages reached the file)
// beside a saved game an older version made, which names no identity; the
// same of a transaction that wrote pages into Kim's file before it was
// killed, of several segments, the first holding a first page like the
// saved game's as it was before its turn back to write-ahead mode, the
// later ones Kim's other pages, which SQLite plays back too; a journal
// holding the saved game's own first page, its original size one page or
// ten. The saved game and the journal stay byte for byte, nothing is
// set aside, the player is told which file stops the saving, and play goes
// on from what the file alone holds; without the journal the saved game is
// the player's again.
TEST_F(PrefsDBTest, ARollbackJournalWithPagesBesideASavedGameInWriteAheadModeIsNotItsOwn)
{
    enum class Journal
    {
        kOwnFirstPage,
        kAnotherSavedGames,
        kAnotherSavedGamesOfSeveralSegments,
    };
    const struct
    {
        const char* what;
        Journal journal;
        uint32_t originalPages; // 0: as the killed transaction left it
    } cases[] = {
        {"another saved game's, beside an older one", Journal::kAnotherSavedGames, 0},
        {"another saved game's of several segments, beside an older one",
         Journal::kAnotherSavedGamesOfSeveralSegments, 0},
        {"its own first page, of one page", Journal::kOwnFirstPage, 1},
        {"its own first page, of ten pages", Journal::kOwnFirstPage, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearFolder();
        std::filesystem::remove(mRoot / "log/logfile.txt");
        const bool segments = c.journal == Journal::kAnotherSavedGamesOfSeveralSegments;
        MakePlayer(c.journal == Journal::kOwnFirstPage ? "Zed" : "Kim");
        if (segments)
            ASSERT_TRUE(savedgamefiles::RunSql(StorePath(), "PRAGMA user_version=0"));
        const std::string own = Get("home/user/prefsdb.dat");
        std::string journal = segments ? savedgamefiles::KilledSegmentedJournal(StorePath())
                                       : savedgamefiles::KilledTransactionsJournal(StorePath());
        ASSERT_GE(journal.size(), 512u);
        ClearFolder();
        if (c.journal != Journal::kOwnFirstPage)
        {
            MakePlayer("Zed");
            ASSERT_TRUE(savedgamefiles::RunSql(StorePath(), "PRAGMA user_version=0"));
            ASSERT_EQ(IdentityIn(Get("home/user/prefsdb.dat")), 0u);
            // Turned to rollback mode and back by an older version, as Kim's
            // was turned to rollback mode.
            if (segments)
                ASSERT_TRUE(savedgamefiles::RunSql(StorePath(),
                                                   "PRAGMA journal_mode=DELETE; PRAGMA journal_mode=WAL"));
        }
        else
        {
            Put("home/user/prefsdb.dat", own);
            const char size[4] = {0, 0, 0, static_cast<char>(c.originalPages)};
            journal.replace(16, 4, size, 4);
        }
        Put("home/user/prefsdb.dat-journal", journal);
        ASSERT_EQ(Get("home/user/prefsdb.dat")[18], 2); // in write-ahead mode
        const auto before = Files();
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kUnusable);
            EXPECT_STREQ(db.GetForeignJournal().CStr(), (StorePath() + "-journal").c_str());
            EXPECT_STREQ(db.GetMovedAsideTo().CStr(), "");
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Zed");
            EXPECT_FALSE(db.SetValue("name", "Bea", 0, true));
        }
        EXPECT_EQ(Files(), before);
        EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
        EXPECT_NE(Get("log/logfile.txt").find("a rollback journal that is not its own"), std::string::npos);
        std::filesystem::remove(StorePath() + "-journal");
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Zed");
            EXPECT_TRUE(db.SetValue("level", "2", 0, true));
        }
        EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "2");
    }
}

// A saved game an older version made, which names no identity, beside a log
// whose first page names one. Its own, left by its first opening by this
// version, killed after that opening gave it its identity and saved "level"
// 7: the changes are taken into it, and the saved game's bytes from before
// are kept beside it first, the player told where, since another saved
// game's log can look the same; beside a copy kept so before, of other
// bytes, under the next free name, that copy left as it is, and beside one
// of the same bytes, not again. Where they cannot be kept (a folder the
// player cannot write), the saved game and the log stay byte for byte, and
// play goes on from what the file alone holds. Another saved game's log,
// which holds pages of its own (every page of a saved game of this version,
// or of a new one a first start made on a nearly full disk), leaves the
// saved game and the log byte for byte, and the player is told which file
// stops the saving. Run as the player.
TEST_F(PrefsDBTest, ALogThatGivesAnOlderSavedGameItsIdentityIsTakenOnlyWithTheSavedGameKept)
{
    enum class Log
    {
        kOwn,
        kOwnBesideAnotherCopyKeptBefore,
        kOwnBesideTheSameCopyKeptBefore,
        kOwnInAFolderThePlayerCannotWrite,
        kAnotherSavedGames,
        kAFirstStarts,
    };
    const struct
    {
        const char* what;
        Log log;
    } cases[] = {
        {"its own", Log::kOwn},
        {"its own, beside another copy kept before", Log::kOwnBesideAnotherCopyKeptBefore},
        {"its own, beside the same copy kept before", Log::kOwnBesideTheSameCopyKeptBefore},
        {"its own, in a folder the player cannot write", Log::kOwnInAFolderThePlayerCannotWrite},
        {"another saved game's", Log::kAnotherSavedGames},
        {"a first start's, on a nearly full disk", Log::kAFirstStarts},
    };
    const std::filesystem::path folder = mRoot / "home/user";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearFolder();
        std::string log;
        if (c.log == Log::kAnotherSavedGames)
        {
            // Kim's saved game, opened seven times, every page of it in its
            // log: a reader on it keeps each run's fold from the file.
            TPrefsDB::SetJournalFold(~0ull);
            auto db = std::make_unique<TPrefsDB>(true);
            savedgamefiles::KeepLogOf(StorePath(),
                                      [&]
                                      {
                                          db->SetValue("curuser", "0", -1, false);
                                          ASSERT_TRUE(db->SetValue("name", "Kim", 0, true));
                                          db.reset();
                                          for (int run = 0; run < 6; ++run)
                                              TPrefsDB again(true);
                                      });
            TPrefsDB::SetJournalFold(TPrefsDB::kDefaultJournalFoldBytes);
            log = Get("home/user/prefsdb.dat-wal");
        }
        else if (c.log == Log::kAFirstStarts)
        {
            SqliteFaults faults(SqliteFaults::Fault::kNone);
            faults.Room(64 << 10);
            TPrefsDB db(true);
            log = Get("home/user/prefsdb.dat-wal");
        }
        ClearFolder();
        MakePlayer("Zed");
        // The saved game as it was once, with an identity given then.
        const std::string earlier = Get("home/user/prefsdb.dat");
        ASSERT_TRUE(savedgamefiles::RunSql(StorePath(), "PRAGMA user_version=0"));
        const bool keptBefore = c.log == Log::kOwnBesideAnotherCopyKeptBefore;
        if (keptBefore)
            Put("home/user/prefsdb.dat.before1", earlier);
        if (log.empty())
        {
            ASSERT_TRUE(savedgamefiles::KilledRun(
                []
                {
                    TPrefsDB db(true);
                    if (db.SetValue("level", "7", 0, true))
                        raise(SIGKILL);
                },
                -1));
        }
        else
            Put("home/user/prefsdb.dat-wal", log);
        const std::string file = Get("home/user/prefsdb.dat");
        const std::string wal = Get("home/user/prefsdb.dat-wal");
        if (c.log == Log::kOwnBesideTheSameCopyKeptBefore)
            Put("home/user/prefsdb.dat.before1", file);
        ASSERT_EQ(IdentityIn(file), 0u);
        ASSERT_FALSE(FirstPageFrames(wal).empty());
        const std::string first = wal.substr(FirstPageFrames(wal).back() + 24, 100);
        const uint32_t identity = IdentityIn(first);
        ASSERT_NE(identity, 0u);
        // Another saved game's log counts not fewer changes than the file.
        if (c.log == Log::kAnotherSavedGames)
        {
            ASSERT_GE(BigEndianAt(first, 24), BigEndianAt(file, 24));
        }
        const bool own = c.log == Log::kOwn || keptBefore || c.log == Log::kOwnBesideTheSameCopyKeptBefore;
        const bool left = !own;
        const std::string kept = StorePath() + (keptBefore ? ".before2" : ".before1");
        const auto mode = std::filesystem::status(folder).permissions();
        if (c.log == Log::kOwnInAFolderThePlayerCannotWrite)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        const TPrefsTrouble trouble = c.log == Log::kOwnInAFolderThePlayerCannotWrite
                                          ? TPrefsTrouble::kReadOnly
                                      : left ? TPrefsTrouble::kUnusable
                                             : TPrefsTrouble::kNone;
        const std::string text = AsPlayer(
            [&]
            {
                Failures failures;
                TPrefsDB db(true);
                failures.Expect(db.GetOpenTrouble() == trouble,
                                "trouble " + std::to_string(static_cast<int>(db.GetOpenTrouble())));
                failures.Expect(db.GetKeptBeforeLog() == TString(own ? kept.c_str() : ""),
                                std::string("kept as ") + db.GetKeptBeforeLog().CStr());
                const bool foreign = c.log == Log::kAnotherSavedGames || c.log == Log::kAFirstStarts;
                failures.Expect(db.GetForeignJournal() ==
                                    TString(foreign ? (StorePath() + "-wal").c_str() : ""),
                                std::string("foreign ") + db.GetForeignJournal().CStr());
                failures.Expect(db.GetValue("name", "", 0) == "Zed", "name");
                failures.Expect(db.GetValue("level", "", 0) == TString(own ? "7" : ""), "level");
                failures.Expect(db.SetValue("level", "8", 0, true) == own, "saved");
                return failures.text;
            });
        std::filesystem::permissions(folder, mode, std::filesystem::perm_options::replace);
        EXPECT_EQ(text, "");
        EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
        if (own)
        {
            EXPECT_TRUE(Get(keptBefore ? "home/user/prefsdb.dat.before2" : "home/user/prefsdb.dat.before1") ==
                        file);
            if (keptBefore)
            {
                EXPECT_TRUE(Get("home/user/prefsdb.dat.before1") == earlier);
                EXPECT_NE(earlier, file);
            }
            else
                EXPECT_FALSE(std::filesystem::exists(StorePath() + ".before2"));
            EXPECT_TRUE(Follows(identity, IdentityIn(Get("home/user/prefsdb.dat"))));
            EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "8");
            EXPECT_NE(ForkLog().find("the file as it was is kept as " + kept), std::string::npos)
                << ForkLog();
            continue;
        }
        EXPECT_TRUE(Get("home/user/prefsdb.dat") == file);
        EXPECT_TRUE(Get("home/user/prefsdb.dat-wal") == wal);
        EXPECT_FALSE(std::filesystem::exists(kept));
    }
}

// A journal beside the saved game that cannot be read cannot be judged: it
// may hold commits the saved game lacks, or another saved game's. One the
// player may not read (its own log, mode 000; one a run as another user
// left), a folder, a link to nothing; and, readable, another saved game's
// rollback journal with another saved game's log beside it. The saved game
// and the journals stay byte for byte, nothing is moved aside, the player is
// told which file stops the saving, and play goes on from what the saved
// game alone holds (level 3, not the 9 of the log); once the file is moved
// away, the next start saves again. Run as the player.
TEST_F(PrefsDBTest, AJournalThatCannotBeReadIsNamedAndTheSavedGameIsReadAlone)
{
    enum class Beside
    {
        kOwnLogModeNone,
        kLogOfAnotherUser,
        kLogFolder,
        kLogLinkToNothing,
        kForeignJournalAndLog,
    };
    const struct
    {
        const char* what;
        Beside beside;
        const char* named;
    } cases[] = {
        {"its own log, mode 000", Beside::kOwnLogModeNone, "-wal"},
        {"a log a run as another user left", Beside::kLogOfAnotherUser, "-wal"},
        {"a folder in the log's place", Beside::kLogFolder, "-wal"},
        {"a link to nothing in the log's place", Beside::kLogLinkToNothing, "-wal"},
        {"another saved game's rollback journal and log", Beside::kForeignJournalAndLog, "-journal"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearFolder();
        std::string kimsLog, kimsJournal;
        if (c.beside == Beside::kForeignJournalAndLog)
        {
            MakePlayer("Kim");
            savedgamefiles::KeepLogOf(StorePath(), [] {
                TPrefsDB db(true);
                ASSERT_TRUE(db.SetValue("level", "9", 0, true));
            });
            kimsLog = Get("home/user/prefsdb.dat-wal");
            std::filesystem::remove(StorePath() + "-wal");
            std::filesystem::remove(StorePath() + "-shm");
            const std::string copy = (mRoot / "kim.dat").string();
            std::filesystem::copy_file(StorePath(), copy, std::filesystem::copy_options::overwrite_existing);
            kimsJournal = CutShortJournal(copy);
            ASSERT_FALSE(kimsJournal.empty());
            ClearFolder();
        }
        MakePlayer("Zed");
        {
            TPrefsDB db(true);
            ASSERT_TRUE(db.SetValue("level", "3", 0, true));
        }
        const std::string wal = StorePath() + "-wal";
        std::vector<std::string> rootOwned;
        switch (c.beside)
        {
        case Beside::kOwnLogModeNone:
        case Beside::kLogOfAnotherUser:
            savedgamefiles::KeepLogOf(StorePath(), [] {
                TPrefsDB db(true);
                ASSERT_TRUE(db.SetValue("level", "9", 0, true));
            });
            if (c.beside == Beside::kOwnLogModeNone)
                std::filesystem::permissions(wal, std::filesystem::perms::none);
            else if (geteuid() == 0)
            {
                std::filesystem::permissions(wal, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write);
                rootOwned.push_back(wal);
            }
            else
                continue; // no other user's file can be made here
            break;
        case Beside::kLogFolder:
            std::filesystem::create_directory(wal);
            break;
        case Beside::kLogLinkToNothing:
            std::filesystem::create_symlink(mRoot / "nothing", wal);
            break;
        case Beside::kForeignJournalAndLog:
            Put("home/user/prefsdb.dat-wal", kimsLog);
            Put("home/user/prefsdb.dat-journal", kimsJournal);
            break;
        }
        std::filesystem::remove(StorePath() + "-shm");
        const std::string named = StorePath() + c.named;
        const auto before = Files();
        const bool unreadable = c.beside != Beside::kForeignJournalAndLog;
        const std::string text = AsPlayer(
            [&]
            {
                Failures failures;
                TPrefsDB db(true);
                failures.Expect(db.GetOpenTrouble() == TPrefsTrouble::kUnusable,
                                "trouble " + std::to_string(static_cast<int>(db.GetOpenTrouble())));
                failures.Expect(db.GetForeignJournal() == TString(named.c_str()),
                                std::string("named ") + db.GetForeignJournal().CStr());
                failures.Expect(db.IsForeignJournalUnreadable() == unreadable, "told as unreadable or not");
                failures.Expect(db.GetMovedAsideTo().Length() == 0, "moved aside");
                failures.Expect(db.GetValue("name", "", 0) == "Zed", "name");
                failures.Expect(db.GetValue("level", "", 0) == "3", std::string("level ") +
                                                                       db.GetValue("level", "", 0).CStr());
                failures.Expect(!db.SetValue("level", "4", 0, true), "saved");
                return failures.text;
            },
            rootOwned);
        EXPECT_EQ(text, "");
        EXPECT_EQ(Files(), before);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(named)));
        EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
        std::filesystem::remove_all(named);
        std::filesystem::remove(wal);
        std::filesystem::remove(StorePath() + "-shm");
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "3");
            EXPECT_TRUE(db.SetValue("level", "4", 0, true));
        }
        EXPECT_STREQ(Reader()->GetValue("level", "", 0).CStr(), "4");
    }
}

// A log an earlier version left beside the saved game continues the saved
// game as far as can be told, whether its commits did not write the first
// page (as most of that version's did not) or each wrote it, growing the
// file, naming the number the saved game named before them: it is taken in,
// with the saved game's bytes kept first and the player told, and folded
// into the file at once, so that a run killed after its own commits leaves a
// log this version tells for its own: the next start keeps every change, and
// keeps nothing aside again.
TEST_F(PrefsDBTest, AnEarlierVersionsLogIsTakenInWithTheSavedGameKeptOnce)
{
    const struct
    {
        const char* what;
        int commits;
        // Each commit adds a value larger than a page too: the file grows,
        // and the count of pages in its header with it.
        bool growing;
    } cases[] = {
        {"one commit that leaves the first page alone", 1, false},
        {"several commits, each growing the file", 3, true},
    };
    const std::string notes(6000, 'n');
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearFolder();
        MakePlayer("Zed");
        if (c.growing)
        {
            TPrefsDB db(true);
            ASSERT_TRUE(db.SetValue("notes", notes.c_str(), 0, true));
        }
        savedgamefiles::KeepLogOf(
            StorePath(),
            [&]
            {
                for (int commit = 1; commit <= c.commits; ++commit)
                {
                    const std::string n = std::to_string(commit);
                    std::string sql = "BEGIN; INSERT INTO user_values SELECT user_id, 'alias" + n +
                                      "', value FROM user_values WHERE key='name';";
                    if (c.growing)
                        sql += " INSERT INTO user_values SELECT user_id, 'notes" + n +
                               "', value FROM user_values WHERE key='notes';";
                    ASSERT_TRUE(savedgamefiles::RunSql(StorePath(), (sql + " COMMIT;").c_str()));
                }
            });
        const std::string file = Get("home/user/prefsdb.dat");
        // Growing, each commit holds the first page, naming the file's number.
        const std::string wal = Get("home/user/prefsdb.dat-wal");
        const std::vector<size_t> firsts = FirstPageFrames(wal);
        ASSERT_EQ(firsts.size(), c.growing ? static_cast<size_t>(c.commits) : 0u);
        for (size_t at : firsts)
            ASSERT_EQ(IdentityIn(wal.substr(at + 24, 100)), IdentityIn(file));
        // Every commit's values, as the log left them.
        auto changes = [&](TPrefsDB& db)
        {
            std::string missing;
            for (int commit = 1; commit <= c.commits; ++commit)
            {
                const std::string n = std::to_string(commit);
                if (db.GetValue(("alias" + n).c_str(), "", 0) != "Zed")
                    missing += " alias" + n;
                if (c.growing && db.GetValue(("notes" + n).c_str(), "", 0) != TString(notes.c_str()))
                    missing += " notes" + n;
            }
            return missing;
        };
        const std::string kept = StorePath() + ".before1";
        ASSERT_TRUE(savedgamefiles::KilledRun(
            [&]
            {
                // No save of this run's folds the log for its length.
                TPrefsDB::SetJournalFold(~0ull);
                TPrefsDB db(true);
                if (db.GetKeptBeforeLog() == TString(kept.c_str()) && changes(db).empty() &&
                    db.SetValue("level", "8", 0, true))
                    raise(SIGKILL);
            },
            -1));
        EXPECT_TRUE(Get("home/user/prefsdb.dat.before1") == file);
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_STREQ(db.GetKeptBeforeLog().CStr(), "");
            EXPECT_EQ(changes(db), "");
            EXPECT_STREQ(db.GetValue("level", "", 0).CStr(), "8");
        }
        EXPECT_FALSE(std::filesystem::exists(StorePath() + ".before2"));
    }
}

// Each saved game names an identity of its own in its header, given in the
// first opening that may write it: a new saved game's first, an older one's
// (an older version gave none) next, the one with a commit of its own left
// in its log too, which is its own and is read. It is given once, and each
// later commit moves it on along its sequence, never to a number of its
// own; a run that cannot write the file, or does not write it, gives none; nor does one that writes through a rollback journal (a
// file system without shared memory keeps no write-ahead log), whose
// journal of that write would hold a first page without it beside a file
// with it.
TEST_F(PrefsDBTest, ASavedGameIsGivenAnIdentityOfItsOwnOnce)
{
    auto identity = [this] { return IdentityIn(Get("home/user/prefsdb.dat")); };
    // A change outside the store, as an older version's run leaves the file:
    // no identity in it, and with `logged`, a commit (a second player) in
    // the log, not in the file.
    auto older = [this](bool logged)
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=0", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        if (!logged)
            return;
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(
                      raw, "PRAGMA user_version=0; INSERT INTO users(id, install_id, pos) VALUES(99, 1, 1);",
                      nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        sqlite3_db_config(reader, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(reader);
        ASSERT_FALSE(FirstPageFrames(Get("home/user/prefsdb.dat-wal")).empty());
    };

    MakePlayer();
    const uint32_t first = identity();
    EXPECT_NE(first, 0u);
    {
        TPrefsDB db(true);
        EXPECT_TRUE(db.SetValue("level", "2", 0, true));
    }
    EXPECT_TRUE(Follows(first, identity()));
    ClearFolder();
    MakePlayer();
    EXPECT_NE(identity(), 0u);
    EXPECT_NE(identity(), first);

    for (const bool logged : {false, true})
    {
        SCOPED_TRACE(logged ? "an older saved game with a commit in its log" : "an older saved game");
        ClearFolder();
        MakePlayer();
        older(logged);
        ASSERT_EQ(identity(), 0u);
        Reader();
        {
            SqliteFaults faults(SqliteFaults::Fault::kReadOnly);
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kReadOnly);
        }
        EXPECT_EQ(identity(), 0u);
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_EQ(db.GetUserCount(), logged ? 2 : 1);
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada");
        }
        const uint32_t given = identity();
        EXPECT_NE(given, 0u);
        {
            TPrefsDB db(true);
        }
        EXPECT_TRUE(Follows(given, identity()));
    }

    ClearFolder();
    {
        SqliteFaults faults(SqliteFaults::Fault::kNoSharedMemory);
        MakePlayer();
    }
    EXPECT_FALSE(std::filesystem::exists(StorePath() + "-wal"));
    EXPECT_EQ(identity(), 0u);
    EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), "Ada");
}

// An empty saved game (0 bytes) beside a journal is a damaged one: SQLite
// would start anew in it and delete the journal, with whatever players only
// the journal holds. As beside its log, it is set aside with any journal,
// byte for byte: a rollback journal cut short, a log the player cannot read
// or one that is a folder (neither can be looked into, and neither is taken
// for absent or empty).
// Where the folder refuses the move, as a folder the player cannot write
// does, the saved game is not opened at all: both files stay byte for byte,
// nothing is saved this run, and the player is told; so they stay for a run
// that does not save. Run as the player.
TEST_F(PrefsDBTest, AnEmptySavedGameBesideAJournalIsNeverStartedAnewOverIt)
{
    enum class Journal
    {
        kLog,
        kRollback,
        kUnreadableLog,
        kFolder,
    };
    enum class Run
    {
        kSaving,
        kMoveRefused,    // the move aside alone, in a folder that can be written
        kReadOnlyFolder, // a folder the player cannot write
        kNotSaving,      // a store with commits off
    };
    const struct
    {
        const char* what;
        Journal journal;
        Run run;
    } cases[] = {
        {"a rollback journal", Journal::kRollback, Run::kSaving},
        {"a log the player cannot read", Journal::kUnreadableLog, Run::kSaving},
        {"a log that is a folder", Journal::kFolder, Run::kSaving},
        {"a log, the move refused", Journal::kLog, Run::kMoveRefused},
        {"a log, in a folder the player cannot write", Journal::kLog, Run::kReadOnlyFolder},
        {"a log, read by a run that does not save", Journal::kLog, Run::kNotSaving},
    };
    const std::filesystem::path folder = mRoot / "home/user";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearFolder();
        const std::string suffix = c.journal == Journal::kRollback ? "-journal" : "-wal";
        if (c.journal == Journal::kRollback)
        {
            MakePlayer();
            const std::string copy = (mRoot / "copy.dat").string();
            std::filesystem::copy_file(StorePath(), copy, std::filesystem::copy_options::overwrite_existing);
            Put("home/user/prefsdb.dat-journal", CutShortJournal(copy));
            ASSERT_GT(std::filesystem::file_size(StorePath() + suffix), 0u);
        }
        else if (c.journal == Journal::kFolder)
        {
            MakePlayer();
            std::filesystem::create_directory(StorePath() + suffix);
            Put("home/user/prefsdb.dat-wal/kept", "kept");
        }
        else
            MakePlayerWithACommitInTheLog();
        std::filesystem::resize_file(StorePath(), 0);
        if (c.journal == Journal::kUnreadableLog)
            std::filesystem::permissions(StorePath() + suffix, std::filesystem::perms::none,
                                         std::filesystem::perm_options::replace);
        const std::string journal =
            c.journal == Journal::kFolder ? "" : Get("home/user/prefsdb.dat" + suffix);
        const bool setAside = c.run == Run::kSaving;
        const TPrefsTrouble trouble = c.run == Run::kMoveRefused || c.run == Run::kReadOnlyFolder
                                          ? TPrefsTrouble::kUnusable
                                          : TPrefsTrouble::kNone;
        std::string text;
        {
            const auto mode = std::filesystem::status(folder).permissions();
            if (c.run == Run::kReadOnlyFolder)
                std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::remove);
            const auto before = setAside ? std::map<std::string, size_t>() : Files();
            text = AsPlayer(
                [&]
                {
                    if (c.run == Run::kMoveRefused)
                        compat::test::RefuseNoReplaceRename(EACCES);
                    Failures failures;
                    TPrefsDB db(c.run != Run::kNotSaving);
                    failures.Expect(db.GetOpenTrouble() == trouble,
                                    "trouble " + std::to_string(static_cast<int>(db.GetOpenTrouble())));
                    failures.Expect(db.GetMovedAsideTo() ==
                                        TString(setAside ? (StorePath() + ".bad1").c_str() : ""),
                                    std::string("moved to ") + db.GetMovedAsideTo().CStr());
                    failures.Expect(db.GetUserCount() == 0, "players " + std::to_string(db.GetUserCount()));
                    if (c.run != Run::kNotSaving)
                        failures.Expect(db.SetValue("name", "Bo", 0, true) == setAside, "saved");
                    return failures.text;
                });
            if (!setAside)
            {
                EXPECT_EQ(Files(), before);
            }
            std::filesystem::permissions(folder, mode, std::filesystem::perm_options::replace);
        }
        EXPECT_EQ(text, "");
        EXPECT_EQ(std::filesystem::exists(StorePath() + ".bad1"), setAside);
        if (!setAside)
            continue;
        EXPECT_EQ(std::filesystem::file_size(StorePath() + ".bad1"), 0u);
        if (c.journal == Journal::kFolder)
            EXPECT_EQ(Get("home/user/prefsdb.dat.bad1-wal/kept"), "kept");
        else
            EXPECT_TRUE(Get("home/user/prefsdb.dat.bad1" + suffix) == journal);
        EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), "Bo");
    }
}

// A first start killed before its first write leaves an empty saved game
// beside a rollback journal that holds nothing: killed as SQLite first
// synced the journal (no header yet), or once the header was whole but
// before the first page reached the file; or an all-zero journal. Nothing
// was ever saved: the next start starts anew, tells of no damage, sets
// nothing aside and leaves no journal, and saves.
TEST_F(PrefsDBTest, AFirstStartKilledBeforeItsFirstWriteIsStartedAnewUntold)
{
    enum class Kill
    {
        kAtTheJournalsSync,
        kBeforeTheFirstWrite,
        kNoneAllZeroJournal,
    };
    for (const Kill kill : {Kill::kAtTheJournalsSync, Kill::kBeforeTheFirstWrite, Kill::kNoneAllZeroJournal})
    {
        SCOPED_TRACE(static_cast<int>(kill));
        ClearFolder();
        std::filesystem::remove(mRoot / "log/logfile.txt");
        if (kill == Kill::kNoneAllZeroJournal)
        {
            Put("home/user/prefsdb.dat", "");
            Put("home/user/prefsdb.dat-journal", std::string(512, '\0'));
        }
        else
        {
            ASSERT_TRUE(
                savedgamefiles::KilledRun([] { TPrefsDB db(true); }, 0, kill == Kill::kAtTheJournalsSync));
        }
        ASSERT_EQ(std::filesystem::file_size(StorePath()), 0u);
        ASSERT_EQ(std::filesystem::file_size(StorePath() + "-journal"), 512u);
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_STREQ(db.GetMovedAsideTo().CStr(), "");
            EXPECT_EQ(db.GetUserCount(), 0);
            EXPECT_TRUE(db.SetValue("name", "Bo", 0, true));
        }
        EXPECT_FALSE(std::filesystem::exists(StorePath() + ".bad1"));
        EXPECT_FALSE(std::filesystem::exists(StorePath() + "-journal"));
        EXPECT_NE(Get("log/logfile.txt").find("the store starts anew in it"), std::string::npos);
        EXPECT_STREQ(Reader()->GetValue("name", "", 0).CStr(), "Bo");
    }
}

// Two copies of the game, each a process of its own, on an older saved game
// (an older version gave it no identity): the first gives it one as it
// opens, in its journal, then saves scene by scene, the journal folded into
// the file now and then. A second copy started again and again meanwhile,
// the first time before any fold, takes the journal for the saved game's
// own each time: it opens the saved game, reads the player, and saves.
TEST_F(PrefsDBTest, ASecondCopyOpensTheSavedGameTheFirstIsGivingItsIdentity)
{
    MakePlayer();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=0", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    ASSERT_EQ(IdentityIn(Get("home/user/prefsdb.dat")), 0u);
    const int kSaves = 100;
    int opened[2], go[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0)
    {
        int failed = 0;
        {
            TPrefsDB db(true);
            char c = db.GetOpenTrouble() == TPrefsTrouble::kNone ? 'o' : 'f';
            if (write(opened[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
                _exit(100);
            for (int save = 0; save < kSaves; ++save)
            {
                failed += !db.SetValue("notes", std::string(4096, static_cast<char>('a' + save % 26)).c_str(),
                                       0, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        _exit(failed > 99 ? 99 : failed);
    }
    char c = 0;
    ASSERT_EQ(read(opened[0], &c, 1), 1);
    ASSERT_EQ(c, 'o');
    ASSERT_EQ(IdentityIn(Get("home/user/prefsdb.dat")), 0u); // given in the journal alone so far
    int second = 0, status = 0;
    for (pid_t done = 0; done == 0; done = waitpid(first, &status, WNOHANG))
    {
        {
            TPrefsDB db(true);
            EXPECT_EQ(db.GetOpenTrouble(), TPrefsTrouble::kNone) << "opening " << second;
            // The log the first copy reads the file through is the file's
            // own: nothing is kept aside, and the player is told nothing.
            EXPECT_STREQ(db.GetKeptBeforeLog().CStr(), "") << "opening " << second;
            EXPECT_STREQ(db.GetValue("name", "", 0).CStr(), "Ada") << "opening " << second;
            EXPECT_TRUE(db.SetValue(("second" + std::to_string(second)).c_str(), "1", -1, true))
                << "opening " << second;
        }
        // The first copy saves once the second has opened the saved game.
        if (second++ == 0)
        {
            ASSERT_EQ(write(go[1], "g", 1), 1);
        }
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves of the first copy refused";
    for (int* ends : {opened, go})
    {
        close(ends[0]);
        close(ends[1]);
    }
    auto reader = Reader();
    EXPECT_STREQ(reader->GetValue("notes", "", 0).CStr(),
                 std::string(4096, static_cast<char>('a' + (kSaves - 1) % 26)).c_str());
    for (int i = 0; i < second; ++i)
        EXPECT_STREQ(reader->GetValue(("second" + std::to_string(i)).c_str(), "", -1).CStr(), "1") << i;
    EXPECT_NE(IdentityIn(Get("home/user/prefsdb.dat")), 0u);
    EXPECT_FALSE(std::filesystem::exists(StorePath() + ".before1"));
    EXPECT_GT(second, 1);
}
