// The player is told on screen when progress cannot be saved: a notice over
// whatever is in front, once per trouble, and a line in the quit check while
// changes wait for a commit that failed.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "compat/system/processlimits.h"
#include "compat/testhooks.h"
#include "data/prefsdb.h"
#include "game/framework/curprofile.h"
#include "game/framework/gamemain.h"
#include "game/framework/gameprefs.h"
#include "game/framework/savenotice.h"
#include "game/framework/settings.h"
#include "online/tqmhiscores.h"
#include "tests/game/gameloopfixture.h"
#include "tests/support/savedgamefiles.h"
#include "tests/support/sqlitefaults.h"
#include "ui/ttext.h"

namespace
{

// The game loop over the sample game, its store going through SQLite faults
// that the test switches on. The faults come first, so the settings service
// opens its store through them.
class SaveNoticeTest : public GameLoopTest
{
protected:
    void TearDown() override
    {
        GameLoopTest::TearDown();
        ResetSaveNotice();
    }
    std::string Shown(const char* name)
    {
        TWindow* window = TopWindow(name);
        return window && window->IsKindOf(TText::ClassId) ? static_cast<TText*>(window)->GetText().CStr()
                                                          : "";
    }
    // The notice, when it is the top layer.
    bool NoticeShown() { return TopWindow("savenotice") != nullptr; }
    // What the quit check, asked now, says is not saved; it is closed again.
    std::string QuitCheckSays()
    {
        Send(kEventClose, 0);
        if (!TopWindow("quitverify"))
            return "(no quit check)";
        const std::string said = Shown("unsaved");
        Click("no");
        Tick();
        return said;
    }

    SqliteFaults mFaults{SqliteFaults::Fault::kNone};
};

TEST_F(SaveNoticeTest, ACommitThatFailsDuringPlayIsToldOnceAndTheQuitCheckSaysWhatIsLost)
{
    Tick();
    ASSERT_FALSE(NoticeShown());
    EXPECT_EQ(UnsavedProgressText().Length(), 0);

    mFaults.Set(SqliteFaults::Fault::kFull);
    EXPECT_FALSE(PrefsSetInt("hog_ginjointalley01_progress", 1, 0, true));
    Tick();
    ASSERT_TRUE(NoticeShown()) << Log();
    EXPECT_NE(Shown("notice").find("cannot be saved now: the disk is full."), std::string::npos)
        << Shown("notice");
    Click("ok");
    Tick();
    EXPECT_FALSE(NoticeShown());
    EXPECT_TRUE(TopWindow("mainmenu"));

    // The same trouble again is not told again; the quit check says it.
    EXPECT_FALSE(PrefsCommit());
    Tick();
    EXPECT_FALSE(NoticeShown());
    const std::string unsaved = QuitCheckSays();
    EXPECT_NE(unsaved.find("not saved: the disk is full."), std::string::npos) << unsaved;

    // Once there is room the changes are saved and the quit check is plain;
    // a later failure is told anew.
    mFaults.Set(SqliteFaults::Fault::kNone);
    EXPECT_TRUE(PrefsCommit());
    EXPECT_EQ(UnsavedProgressText().Length(), 0);
    Tick();
    EXPECT_FALSE(NoticeShown());
    mFaults.Set(SqliteFaults::Fault::kReadOnly);
    EXPECT_FALSE(PrefsSetInt("hog_ginjointalley01_progress", 2, 0, true));
    Tick();
    ASSERT_TRUE(NoticeShown());
    EXPECT_NE(Shown("notice").find("cannot be written"), std::string::npos) << Shown("notice");
    mFaults.Set(SqliteFaults::Fault::kNone);
}

TEST_F(SaveNoticeTest, AStoreThatCannotUseItsFileIsToldWithWhereTheSavedGameIsKept)
{
    // A second start while the disk is full: the settings service's store is
    // replaced by one opened now.
    mFaults.Set(SqliteFaults::Fault::kFull);
    auto store = std::make_unique<TPrefsDB>(true);
    TPrefsDB* before = GamePrefs();
    SetGamePrefs(store.get());
    ASSERT_EQ(store->GetOpenTrouble(), TPrefsTrouble::kFull);
    Tick();
    ASSERT_TRUE(NoticeShown());
    EXPECT_NE(Shown("notice").find("the disk is full. Your saved game is left as it is"), std::string::npos)
        << Shown("notice");
    EXPECT_NE(Shown("notice").find(store->GetFilePath().CStr()), std::string::npos) << Shown("notice");
    Click("ok");
    Tick();
    EXPECT_FALSE(NoticeShown());
    Send(kEventClose, 0);
    EXPECT_NE(Shown("unsaved").find("Nothing of this game was saved."), std::string::npos)
        << Shown("unsaved");
    Click("no");
    SetGamePrefs(before);
    mFaults.Set(SqliteFaults::Fault::kNone);
}

// A file beside the saved game that is not its own stops the saving: the
// notice names that file and says that the game saves again once it is moved
// away, not that a start helps while it lies there. Where a log that may be
// another saved game's was taken into the saved game, the notice says where
// the saved game as it was before is kept. Each store opens a saved game in
// a folder of its own, beside the one the game plays.
TEST_F(SaveNoticeTest, AFileBesideTheSavedGameThatStopsTheSavingIsNamedAndSoIsWhereTheSavedGameWasKept)
{
    auto useUserFolder = [this](const char* folder)
    {
        SetFileRoots(Root(folder), Root("home/common"), Root("home/desktop"));
        ClearAssetIndex();
        BuildAssetIndex();
    };
    enum class Beside
    {
        kForeign,
        kUnreadable,
        kGivingIdentity,
    };
    for (const Beside beside : {Beside::kForeign, Beside::kUnreadable, Beside::kGivingIdentity})
    {
        const bool foreign = beside != Beside::kGivingIdentity;
        SCOPED_TRACE(beside == Beside::kForeign      ? "another database's log"
                     : beside == Beside::kUnreadable ? "a folder in the log's place"
                                                     : "a log that gives the saved game its identity");
        const std::string folder = beside == Beside::kForeign      ? "home/foreign"
                                   : beside == Beside::kUnreadable ? "home/unreadable"
                                                                   : "home/older";
        const std::string path = (mRoot / folder / "prefsdb.dat").string();
        std::filesystem::create_directories(mRoot / folder);
        useUserFolder(folder.c_str());
        {
            TPrefsDB made(true);
            ASSERT_TRUE(made.SetValue("name", "Zed", 0, true));
        }
        if (beside == Beside::kUnreadable)
            std::filesystem::create_directory(path + "-wal");
        else if (foreign)
        {
            const std::string other = (mRoot / "other.db").string();
            ASSERT_TRUE(savedgamefiles::RunSql(other, "PRAGMA journal_mode=WAL; CREATE TABLE t(x);"));
            savedgamefiles::KeepLogOf(other,
                                      [&] { savedgamefiles::RunSql(other, "PRAGMA user_version=7;"); });
            std::filesystem::copy_file(other + "-wal", path + "-wal");
        }
        else
        {
            // An older version's saved game, opened by this one, whose log
            // with the identity it gave did not reach the file.
            ASSERT_TRUE(savedgamefiles::RunSql(path, "PRAGMA user_version=0"));
            savedgamefiles::KeepLogOf(path, [] { TPrefsDB opened(true); });
        }
        auto store = std::make_unique<TPrefsDB>(true);
        useUserFolder("home/user");
        TPrefsDB* before = GamePrefs();
        SetGamePrefs(store.get());
        Tick();
        ASSERT_TRUE(NoticeShown()) << Log();
        const std::string notice = Shown("notice");
        if (foreign)
        {
            EXPECT_EQ(store->GetOpenTrouble(), TPrefsTrouble::kUnusable);
            EXPECT_NE(notice.find(beside == Beside::kForeign
                                      ? "Your progress cannot be saved now: beside your saved game lies a file "
                                        "that is not its own"
                                      : "Your progress cannot be saved now: beside your saved game lies a file "
                                        "of it that the game cannot read"),
                      std::string::npos)
                << notice;
            EXPECT_NE(notice.find("Once it is moved out of that folder, the game saves again from its next "
                                  "start. The file is:\n" +
                                  path + "-wal"),
                      std::string::npos)
                << notice;
            EXPECT_EQ(notice.find("started again"), std::string::npos) << notice;
        }
        else
        {
            EXPECT_EQ(store->GetOpenTrouble(), TPrefsTrouble::kNone);
            EXPECT_NE(notice.find("Your saved game as it was before them is kept as:\n" + path + ".before1"),
                      std::string::npos)
                << notice;
        }
        Click("ok");
        Tick();
        EXPECT_FALSE(NoticeShown());
        SetGamePrefs(before);
        store.reset();
        ResetSaveNotice();
    }
}

// The game's end whose save a file beside the saved game stopped names that
// file on the terminal, and what moving it away does, not "cannot be
// opened": another database's log, and a folder in the log's place, which
// cannot be read; the saved game and the file stay as they were.
TEST_F(SaveNoticeTest, AnEndWhoseSavingAFileBesideTheSavedGameStoppedNamesThatFile)
{
    const std::string path = GamePrefs()->GetFilePath().CStr();
    ASSERT_GE(GameCurrentUser(), 0);
    auto bytes = [](const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const bool unreadable : {false, true})
    {
        SCOPED_TRACE(unreadable ? "a folder in the log's place" : "another database's log");
        ASSERT_EQ(EndAtQuit(0), 0);
        mSettings = nullptr;
        mProfile = nullptr;
        std::filesystem::remove_all(path + "-wal");
        std::string log;
        if (unreadable)
            std::filesystem::create_directory(path + "-wal");
        else
        {
            const std::string other = (mRoot / "other.db").string();
            ASSERT_TRUE(savedgamefiles::RunSql(other, "PRAGMA journal_mode=WAL; CREATE TABLE t(x);"));
            savedgamefiles::KeepLogOf(other, [&] { savedgamefiles::RunSql(other, "PRAGMA user_version=7;"); });
            std::filesystem::copy_file(other + "-wal", path + "-wal");
            log = bytes(path + "-wal");
        }
        const std::string file = bytes(path);

        mSettings = Settings::Create();
        mProfile = CurProfile::Create();
        ASSERT_EQ(GamePrefs()->GetForeignJournal(), TString((path + "-wal").c_str()));
        const int user = GameCurrentUser();
        ASSERT_GE(user, 0);
        PrefsSetInt("ended", 1, user, false);
        testing::internal::CaptureStderr();
        const int status = EndAtQuit(0);
        const std::string terminal = testing::internal::GetCapturedStderr();
        mSettings = nullptr;
        mProfile = nullptr;

        EXPECT_EQ(status, 1);
        EXPECT_EQ(terminal, std::string("The progress could not be kept: a file beside the saved game that ") +
                                (unreadable ? "cannot be read" : "is not its own") + " stops the saving: " +
                                path +
                                "-wal. Once it is moved out of that folder, the game saves again from its "
                                "next start.\n");
        EXPECT_TRUE(bytes(path) == file);
        if (unreadable)
        {
            EXPECT_TRUE(std::filesystem::is_directory(path + "-wal"));
        }
        else
        {
            EXPECT_TRUE(bytes(path + "-wal") == log);
        }
        std::filesystem::remove_all(path + "-wal");
        mSettings = Settings::Create();
        mProfile = CurProfile::Create();
    }
}

// Ann, whom this copy plays, is deleted by another copy. The next save finds
// her gone, and the notice comes on screen by itself, once: the game only
// asks whether one is due before it opens the notice, which takes the text.
TEST_F(SaveNoticeTest, APlayerAnotherCopyDeletedIsToldOnScreenOnce)
{
    Tick();
    ASSERT_FALSE(NoticeShown());
    {
        TPrefsDB other(true);
        ASSERT_TRUE(other.DeleteUser(0));
    }
    PrefsSetInt("hog_ginjointalley01_progress", 1, GameCurrentUser(), true);
    ASSERT_TRUE(GamePrefs()->WasHeldUserFoundGone());
    Tick();
    ASSERT_TRUE(NoticeShown()) << Log();
    EXPECT_NE(Shown("notice").find("Your player was deleted in another copy of the game"), std::string::npos)
        << Shown("notice");
    Click("ok");
    Tick();
    EXPECT_FALSE(NoticeShown());
    PrefsSetInt("hog_ginjointalley01_progress", 2, GameCurrentUser(), true);
    Tick();
    EXPECT_FALSE(NoticeShown());
    EXPECT_FALSE(IsSaveNoticeDue());
}

// Too many files open (the game's own open-files limit) is told as such, not
// as a folder or a file that cannot be written: the files are fine. So it is
// for the store at the start and for a save of the high scores.
TEST_F(SaveNoticeTest, TooManyFilesOpenAreToldAsSuch)
{
    mFaults.Set(SqliteFaults::Fault::kOpenFilesLimitForTheLog);
    auto store = std::make_unique<TPrefsDB>(true);
    mFaults.Set(SqliteFaults::Fault::kNone);
    TPrefsDB* before = GamePrefs();
    SetGamePrefs(store.get());
    ASSERT_EQ(store->GetOpenTrouble(), TPrefsTrouble::kOpenFilesLimit);
    Tick();
    ASSERT_TRUE(NoticeShown());
    EXPECT_NE(Shown("notice").find("Your progress cannot be saved now: too many files are open: the game's own "
                                   "open-files limit, or the system's, is reached. Your saved game is left as "
                                   "it is"),
              std::string::npos)
        << Shown("notice");
    Click("ok");
    Tick();
    SetGamePrefs(before);

    TQmHiscores* scores = mSettings->GetHiscores();
    const std::string file = scores->GetFilePath().CStr();
    compat::test::FailPrivateFileWrite(file, EMFILE);
    const uint8_t chapterOne[] = {1};
    mSettings->SubmitScoreAndMedals(200000, chapterOne, 1);
    Tick();
    ASSERT_TRUE(NoticeShown()) << Log();
    EXPECT_NE(Shown("notice").find("Your high scores cannot be saved now: too many files are open: the game's "
                                   "own open-files limit, or the system's, is reached. The game keeps trying"),
              std::string::npos)
        << Shown("notice");
    Click("ok");
    compat::test::FailPrivateFileWrite(file, 0);
}

// A chapter tally the high-score file cannot take is told on screen once,
// with why and where the file is, not at every frame; the quit check says
// what is lost. The store's next commit writes it once there is room, and a
// later failure is told anew.
TEST_F(SaveNoticeTest, AHighScoreSaveThatFailsIsToldOnceAndWrittenAtTheNextCommit)
{
    TQmHiscores* scores = mSettings->GetHiscores();
    const std::string file = scores->GetFilePath().CStr();
    ASSERT_FALSE(file.empty());
    const uint8_t chapterOne[] = {1};
    Tick();
    ASSERT_FALSE(NoticeShown());

    compat::test::FailPrivateFileWrite(file, ENOSPC);
    mSettings->SubmitScoreAndMedals(200000, chapterOne, 1);
    Tick();
    ASSERT_TRUE(NoticeShown()) << Log();
    EXPECT_NE(
        Shown("notice").find("Your high scores cannot be saved now: the disk is full. The game keeps trying"),
        std::string::npos)
        << Shown("notice");
    EXPECT_NE(Shown("notice").find(file), std::string::npos) << Shown("notice");
    Click("ok");
    for (int i = 0; i < 30; ++i)
    {
        Tick();
        EXPECT_FALSE(NoticeShown()) << i;
    }
    mSettings->SubmitScoreAndMedals(210000, chapterOne, 1);
    // The store's commit takes the high scores along, and they fail again.
    EXPECT_TRUE(PrefsSetInt("hog_ginjointalley01_progress", 1, 0, true));
    EXPECT_TRUE(scores->HasUnsavedChanges());
    Tick();
    EXPECT_FALSE(NoticeShown());
    const std::string unsaved = QuitCheckSays();
    EXPECT_NE(unsaved.find("not saved: the disk is full."), std::string::npos) << unsaved;

    compat::test::FailPrivateFileWrite(file, 0);
    EXPECT_TRUE(PrefsCommit());
    EXPECT_FALSE(scores->HasUnsavedChanges());
    EXPECT_EQ(UnsavedProgressText().Length(), 0);
    Tick();
    EXPECT_FALSE(NoticeShown());
    compat::test::FailPrivateFileWrite(file, EROFS);
    mSettings->SubmitScoreAndMedals(220000, nullptr, 0);
    Tick();
    ASSERT_TRUE(NoticeShown());
    EXPECT_NE(
        Shown("notice").find("Your high scores cannot be saved now: the folder of the saved game cannot be "
                             "written."),
        std::string::npos)
        << Shown("notice");
    compat::test::FailPrivateFileWrite(file, 0);
}

// A quit, or the end at a limit reached, whose last save the saved game
// refuses (a full disk, a folder that cannot be written, the program's own
// file-size limit, another program writing, memory the system refused) says on the terminal and in the
// log that the progress could not be kept, and why, and ends with a
// failure; the limit's end says the progress is kept only once its save
// went through. Each end is of services made anew over the same saved game,
// with a change of Ann's waiting for the end's commit.
TEST_F(SaveNoticeTest, AnEndWhoseLastSaveIsRefusedSaysTheProgressWasNotKeptAndFails)
{
    using Fault = SqliteFaults::Fault;
    const struct
    {
        const char* what;
        Fault fault;
        bool busy;
        const char* reason; // empty: saved
        // Memory refused to every commit, as under an address-space limit.
        bool memoryRefused = false;
    } cases[] = {
        {"saved", Fault::kNone, false, ""},
        {"memory refused", Fault::kNone, false,
         "out of memory: the program's own address-space limit (ulimit -v, 100000 kB) is reached", true},
        {"a full disk", Fault::kFull, false, "the disk is full."},
        {"a folder that cannot be written", Fault::kReadOnly, false,
         "the folder of the saved game cannot be written."},
        {"the file-size limit", Fault::kFileTooLarge, false,
         "the file would grow past the game's own file-size limit."},
        {"another program writing", Fault::kNone, true, "another program is using the saved game."},
    };
    const std::string limit = "The game cannot go on: the program's own CPU-time limit is reached.\n";
    int change = 0;
    for (const bool atLimit : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (atLimit ? " at a limit" : " at a quit"));
            if (!Settings::Get())
            {
                mSettings = Settings::Create();
                mProfile = CurProfile::Create();
            }
            const int user = GameCurrentUser();
            ASSERT_GE(user, 0);
            ++change;
            PrefsSetInt("ended", change, user, false);
            sqlite3* other = nullptr;
            if (c.busy)
            {
                ASSERT_EQ(sqlite3_open(GamePrefs()->GetFilePath().CStr(), &other), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            }
            mFaults.Set(c.fault);
            compat::test::SetMemoryLimits(100000, 0);
            TPrefsDB::RefuseCommitMemory(c.memoryRefused ? 1000 : 0);
            testing::internal::CaptureStderr();
            const int status =
                atLimit ? EndAtLimit("the program's own CPU-time limit is reached") : EndAtQuit(0);
            const std::string terminal = testing::internal::GetCapturedStderr();
            TPrefsDB::RefuseCommitMemory(0);
            compat::test::SetMemoryLimits(-1, 0);
            compat::ReleaseEndReserve();
            mFaults.Set(Fault::kNone);
            sqlite3_close(other);
            mSettings = nullptr;
            mProfile = nullptr;

            const bool saved = c.reason[0] == 0;
            EXPECT_EQ(status, saved && !atLimit ? 0 : 1);
            const std::string said = saved
                                         ? (atLimit ? "The progress is kept, and the game ends.\n" : "")
                                         : std::string("The progress could not be kept: ") + c.reason + "\n";
            EXPECT_EQ(terminal, (atLimit ? limit : "") + said);
            EXPECT_NE(Log().find(said), std::string::npos) << Log();
            EXPECT_EQ(TPrefsDB(false).GetIntValue("ended", -1, user) == change, saved);
        }
}

} // namespace
