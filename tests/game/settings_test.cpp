#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "compat/system/privatefile.h"
#include "compat/testhooks.h"
#include "compat/window/winmessages.h"
#include "data/prefsdb.h"
#include "data/stringtable.h"
#include "game/framework/conversions.h"
#include "game/framework/gameprefs.h"
#include "game/framework/owedtally.h"
#include "game/framework/savenotice.h"
#include "game/framework/settings.h"
#include "online/tqmhiscores.h"
#include "tests/game/profilefixture.h"
#include "tests/online/hiscorefields.h"
#include "tests/support/filledfifo.h"
#include "tests/support/sqlitefaults.h"
#include "win32/tplatformwin32.h"

namespace
{

std::string PlayersAndScores(Settings& settings);

// The settings service over a fresh store, with or without a platform.
class SettingsTest : public GamePrefsTest
{
protected:
    void SetUp() override
    {
        GamePrefsTest::SetUp();
        // The service makes its own store: drop the fixture's.
        SetGamePrefs(nullptr);
        mPrefs.reset();
    }
    void TearDown() override
    {
        ShutdownAllServices();
        if (mPlatform)
            DestroyPlatform(mPlatform);
        compat::ClearMessageQueue();
        GamePrefsTest::TearDown();
    }
    void StartPlatform()
    {
        compat::ClearMessageQueue();
        mPlatform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
        // The platform chose its own folders; the test keeps its own.
        SetFileRoots(Root("home/user"), Root("home/common"), Root("home/desktop"));
        ClearAssetIndex();
        BuildAssetIndex();
    }
    Settings* Make()
    {
        mSettings = Settings::Create();
        return mSettings;
    }
    int Stored(const char* key, int user) { return mSettings->GetPrefs()->GetIntValue(key, -99, user); }
    // A user folder with no saved game and no high scores, and nothing told
    // yet, as before a first start.
    static void StartAnew(const std::filesystem::path& user)
    {
        for (const char* name : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm", "hiscore.dat",
                                 "hiscore.kept", "hiscore.dat.previous"})
            std::filesystem::remove_all(user / name);
        ResetSaveNotice();
    }
    // A platform whose string table holds the game's own texts, for the
    // notices; the user folder.
    std::filesystem::path StartWithGameTexts()
    {
        StartPlatform();
        const std::filesystem::path user = Root("home/user").CStr();
        std::filesystem::copy_file(std::filesystem::path(QM_SOURCE_DIR) / "assets/strings.xml",
                                   user / "strings.xml");
        EXPECT_TRUE(mPlatform->GetStringTable()->Load("user:strings.xml"));
        return user;
    }
    // A new service with "%1%" (191900 in the story table, the chapter-one
    // medal) and Bob, "%1%" chosen again; every field of them.
    std::string MakeScoredPlayers()
    {
        Make();
        const uint8_t chapterOne[] = {1};
        mSettings->CreateNewUser("%1%");
        mSettings->SubmitScoreAndMedals(191900, chapterOne, 1);
        mSettings->CreateNewUser("Bob");
        mSettings->SetCurrentUser(0);
        const std::string fields = PlayersAndScores(*mSettings);
        EXPECT_NE(fields.find("player %1%: medal 0: name=tavelin-hallix_chapter01"), std::string::npos)
            << fields;
        EXPECT_NE(fields.find("score=191900 name=%1%"), std::string::npos) << fields;
        return fields;
    }

    TPlatform* mPlatform = nullptr;
    Settings* mSettings = nullptr;
};

TEST_F(SettingsTest, NewUserCopiesTheCurrentUsersLevelsAndMute)
{
    Make();
    mSettings->CreateNewUser("Ann");
    EXPECT_EQ(mSettings->GetCurrentUser(), 0);
    // From the installation row: the defaults.
    EXPECT_EQ(Stored("soundlevel", 0), 750);
    EXPECT_EQ(Stored("musiclevel", 0), 750);
    EXPECT_EQ(Stored("voicelevel", 0), 750);
    EXPECT_EQ(Stored("soundoff", 0), 0);

    mSettings->GetPrefs()->SetIntValue("musiclevel", 300, 0, true);
    mSettings->GetPrefs()->SetIntValue("soundoff", 1, 0, true);
    mSettings->CreateNewUser("Bob");
    EXPECT_EQ(mSettings->GetCurrentUser(), 1);
    EXPECT_EQ(Stored("musiclevel", 1), 300);
    EXPECT_EQ(Stored("soundoff", 1), 1);
    EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "Bob");
    EXPECT_TRUE(mSettings->IsNameInUse("Ann"));
    EXPECT_FALSE(mSettings->IsNameInUse("ann"));
}

TEST_F(SettingsTest, DeletingSelectsTheUserBeforeOrTheLastOneLeft)
{
    Make();
    for (const char* name : {"A", "B", "C"})
        mSettings->CreateNewUser(name);
    mSettings->DeleteUser(0);
    EXPECT_EQ(mSettings->GetNumUsers(), 2);
    EXPECT_EQ(mSettings->GetCurrentUser(), 1);
    mSettings->DeleteUser(1);
    EXPECT_EQ(mSettings->GetCurrentUser(), 0);
    mSettings->DeleteUser(0);
    EXPECT_EQ(mSettings->GetNumUsers(), 0);
    EXPECT_EQ(mSettings->GetCurrentUser(), -1);
}

TEST_F(SettingsTest, SelectingBeyondTheUsersIsIgnored)
{
    Make();
    mSettings->CreateNewUser("A");
    mSettings->SetCurrentUser(5);
    EXPECT_EQ(mSettings->GetCurrentUser(), 0);
    mSettings->SetCurrentUser(-1);
    EXPECT_EQ(mSettings->GetCurrentUser(), -1);
}

TEST_F(SettingsTest, DeletingAUserThatDoesNotExistChangesNothing)
{
    Make();
    for (const char* name : {"A", "B"})
        mSettings->CreateNewUser(name);
    mSettings->SetCurrentUser(0);
    for (int index : {2, 5, 5000, -1, -2})
    {
        mSettings->DeleteUser(index);
        EXPECT_EQ(mSettings->GetNumUsers(), 2) << index;
        EXPECT_EQ(mSettings->GetCurrentUser(), 0) << index;
        EXPECT_STREQ(mSettings->GetUserName(0).CStr(), "A") << index;
        EXPECT_STREQ(mSettings->GetUserName(1).CStr(), "B") << index;
    }
}

// A player who renames themselves keeps the scores and medals they earned,
// and a later player of the old name starts with none of them: deleting that
// player takes nothing of the renamed one's, now or at the next start.
TEST_F(SettingsTest, ARenamedPlayerKeepsScoresAndMedalsAndTheOldNameTakesNone)
{
    Make();
    const uint8_t earned[] = {1, 0, 1};
    mSettings->CreateNewUser("Bob");
    mSettings->SubmitScoreAndMedals(900, nullptr, 0);
    mSettings->CreateNewUser("Ada");
    mSettings->SubmitScoreAndMedals(1200, earned, 3);
    TQmHiscores* scores = mSettings->GetHiscores();
    const std::string before = HiscoreFields(*scores, {"Ada", "Bob"}, "Ada");

    ASSERT_TRUE(mSettings->ChangeCurrentUserName("Ann"));
    EXPECT_STREQ(mSettings->GetUserName(1).CStr(), "Ann");
    // What the medals screen and the high scores show.
    ASSERT_EQ(mSettings->GetNumEarnedMedals(), 2);
    EXPECT_STREQ(mSettings->GetMedalName(0).CStr(), "tavelin-hallix_chapter01");
    EXPECT_STREQ(mSettings->GetMedalName(1).CStr(), "tavelin-hallix_chapter03");
    char name[16];
    ASSERT_TRUE(scores->GetScore(true, 0, nullptr, name, sizeof name, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(name, "Ann");
    std::string renamed = before;
    renamed.replace(renamed.find("name=Ada"), 8, "name=Ann");
    for (size_t at; (at = renamed.find("player Ada")) != std::string::npos;)
        renamed.replace(at, 10, "player Ann");
    EXPECT_EQ(HiscoreFields(*scores, {"Ann", "Bob"}, "Ann"), renamed);
    // The next score is the renamed player's too.
    mSettings->SubmitScoreAndMedals(1500, nullptr, 0);
    const std::string now = HiscoreFields(*scores, {"Ann", "Bob"}, "Ann");
    EXPECT_EQ(now.find("Ada"), std::string::npos) << now;
    EXPECT_NE(now.find("player Ann: best kind 2: score=1500"), std::string::npos) << now;

    mSettings->CreateNewUser("Ada");
    EXPECT_EQ(mSettings->GetNumEarnedMedals(), 0);
    mSettings->SubmitScoreAndMedals(300, earned, 1);
    mSettings->DeleteUser(2);
    EXPECT_EQ(HiscoreFields(*scores, {"Ann", "Bob", "Ada"}, "Ann"),
              now + "player Ada: medals=0 unsubmitted=0\n");

    // The next start reads the same from the files.
    ShutdownAllServices();
    Make();
    ASSERT_EQ(mSettings->GetNumUsers(), 2);
    EXPECT_STREQ(mSettings->GetUserName(1).CStr(), "Ann");
    EXPECT_EQ(HiscoreFields(*mSettings->GetHiscores(), {"Ann", "Bob"}, "Ann"), now);
}

// A rename that the store or the high-score file cannot take is refused as a
// whole: the name stays in both, and so do the scores and medals under it, in
// memory and in the files the next start reads.
TEST_F(SettingsTest, ARenameThatCannotBeSavedKeepsTheOldNameEverywhere)
{
    const std::filesystem::path user = Root("home/user").CStr();
    for (bool storeFails : {true, false})
    {
        SCOPED_TRACE(storeFails ? "the store fails" : "the high-score file fails");
        StartAnew(user);
        {
            SqliteFaults faults(SqliteFaults::Fault::kNone);
            Make();
            const uint8_t earned[] = {1};
            mSettings->CreateNewUser("Ada");
            mSettings->SubmitScoreAndMedals(1200, earned, 1);
            const std::string before = HiscoreFields(*mSettings->GetHiscores(), {"Ada", "Ann"}, "Ada");
            if (storeFails)
                faults.Set(SqliteFaults::Fault::kFull);
            else
            {
                // A folder where the file is: no new file can take its place.
                std::filesystem::rename(user / "hiscore.dat", user / "hiscore.kept");
                std::filesystem::create_directories(user / "hiscore.dat" / "inside");
            }
            EXPECT_FALSE(mSettings->ChangeCurrentUserName("Ann"));
            EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "Ada");
            EXPECT_EQ(mSettings->GetNumEarnedMedals(), 1);
            EXPECT_EQ(HiscoreFields(*mSettings->GetHiscores(), {"Ada", "Ann"}, "Ada"), before);
            faults.Set(SqliteFaults::Fault::kNone);
            if (!storeFails)
            {
                std::filesystem::remove_all(user / "hiscore.dat");
                std::filesystem::rename(user / "hiscore.kept", user / "hiscore.dat");
            }
            ASSERT_TRUE(mSettings->GetPrefs()->Commit());
            ShutdownAllServices();
            Make();
            EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "Ada");
            EXPECT_EQ(HiscoreFields(*mSettings->GetHiscores(), {"Ada", "Ann"}, "Ada"), before);
            ShutdownAllServices();
        }
    }
}

// Every field of the players and their high scores, as the game reads them.
std::string PlayersAndScores(Settings& settings)
{
    TPrefsDB& prefs = *settings.GetPrefs();
    std::string out = "current " + std::to_string(prefs.GetIntValue("curuser", -9, -1)) + "\n";
    for (int i = 0; i < settings.GetNumUsers(); ++i)
    {
        out += "user " + std::to_string(i) + ": name=" + settings.GetUserName(i).CStr();
        for (const char* key : {"soundlevel", "musiclevel", "voicelevel", "soundoff"})
            out += std::string(" ") + key + "=" + prefs.GetValue(key, "-", i).CStr();
        out += "\n";
    }
    return out + HiscoreFields(*settings.GetHiscores(), {"%1%", "Bob"}, settings.GetCurrentUserName().CStr());
}

// A player "%1%" with a score and a medal, a new "Bob", and "%1%" chosen
// again; then the store or the high-score file (or both) cannot be written.
// Deleting "%1%" is refused as a whole: both files keep the player, now and at
// the next start, and the player is told why. Once the files can be written
// the deletion takes everything, and a later "%1%" inherits nothing.
TEST_F(SettingsTest, ADeleteThatCannotBeSavedKeepsThePlayerInBothFilesAndSaysWhy)
{
    const std::filesystem::path user = StartWithGameTexts();
    const struct
    {
        const char* what;
        SqliteFaults::Fault store;
        bool scoresFail;
        const char* notice;
    } cases[] = {
        {"the store fails", SqliteFaults::Fault::kFull, false,
         "The player could not be deleted: the disk is full. The player is kept, with their progress, scores "
         "and medals."},
        {"the high-score file fails", SqliteFaults::Fault::kNone, true,
         "The player could not be deleted: the high scores cannot be written. The player is kept, with their "
         "progress, scores and medals."},
        {"both fail", SqliteFaults::Fault::kReadOnly, true,
         "The player could not be deleted: the high scores cannot be written. The player is kept, with their "
         "progress, scores and medals."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAnew(user);
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        const std::string before = MakeScoredPlayers();

        faults.Set(c.store);
        if (c.scoresFail)
        {
            // A folder where the file is: no new file can take its place.
            std::filesystem::rename(user / "hiscore.dat", user / "hiscore.kept");
            std::filesystem::create_directories(user / "hiscore.dat" / "inside");
        }
        mSettings->DeleteUser(0);
        EXPECT_EQ(PlayersAndScores(*mSettings), before);
        EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()), c.notice);
        // The trouble was told with the refusal, not once more after it.
        EXPECT_FALSE(IsSaveNoticeDue());

        faults.Set(SqliteFaults::Fault::kNone);
        if (c.scoresFail)
        {
            std::filesystem::remove_all(user / "hiscore.dat");
            std::filesystem::rename(user / "hiscore.kept", user / "hiscore.dat");
        }
        ASSERT_TRUE(mSettings->GetPrefs()->Commit());
        ShutdownAllServices();
        Make();
        EXPECT_EQ(PlayersAndScores(*mSettings), before);

        mSettings->SetCurrentUser(0);
        mSettings->DeleteUser(0);
        EXPECT_EQ(mSettings->GetNumUsers(), 1);
        mSettings->CreateNewUser("%1%");
        EXPECT_EQ(mSettings->GetNumEarnedMedals(), 0);
        EXPECT_EQ(PlayersAndScores(*mSettings).find("191900"), std::string::npos);
        ShutdownAllServices();
        Make();
        EXPECT_EQ(mSettings->GetNumEarnedMedals(), 0);
        const std::string after = PlayersAndScores(*mSettings);
        EXPECT_EQ(after.find("191900"), std::string::npos) << after;
        EXPECT_EQ(after.find("medal 0"), std::string::npos) << after;
        ShutdownAllServices();
    }
    ResetSaveNotice();
}

// The file's bytes, as they are on disk.
std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "%1%" with 191900 in the story table and the chapter-one medal, and Bob;
// then the high-score file cannot be read at the next start (no permission,
// an I/O error, a FIFO where the file is, a link into a folder that is not
// there, as on a disk not mounted yet). The player is told once, with why
// and where; a new player's scores and medal do not replace the file;
// deleting "%1%" and renaming "%1%" to "Ann" are refused whole, and told.
// Once the file can be read again, every field is as it was.
TEST_F(SettingsTest, AHighScoreFileThatCannotBeReadIsLeftAsItIsAndRenameAndDeleteAreRefused)
{
    const std::filesystem::path user = StartWithGameTexts();
    const std::filesystem::path file = user / "hiscore.dat";
    const std::filesystem::path disk = user.parent_path().parent_path() / "disk",
                                unmounted = disk.string() + ".off", kept = disk / "scores/hiscore.dat";
    const struct
    {
        const char* what;
        int error; // 0: a FIFO or a link stands where the file is
        bool atOpen;
        bool link;
        const char* reason;
    } cases[] = {
        {"no permission", EACCES, true, false, "may not be read by the game."},
        {"an I/O error", EIO, false, false, "could not be read from the disk."},
        {"a FIFO", 0, false, false, "is not a regular file."},
        {"a link into a folder that is not there", 0, false, true, "cannot be read."},
    };
    const uint8_t chapterOne[] = {1};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAnew(user);
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        const std::string before = MakeScoredPlayers();
        const std::string scoresBefore =
            HiscoreFields(*mSettings->GetHiscores(), {"%1%", "Bob", "Cy"}, "%1%");
        ASSERT_TRUE(mSettings->GetPrefs()->Commit());
        ShutdownAllServices();
        const std::string bytes = FileBytes(file);

        std::optional<FilledFifo> fifo;
        if (c.error != 0)
            compat::test::FailFileRead(file.string(), c.error, c.atOpen);
        else if (c.link)
        {
            std::filesystem::create_directories(kept.parent_path());
            std::filesystem::rename(file, kept);
            std::filesystem::create_symlink(kept, file);
            std::filesystem::rename(disk, unmounted);
        }
        else
        {
            std::filesystem::rename(file, user / "hiscore.kept");
            fifo.emplace(file.string(), "queued");
        }
        Make();
        const std::string why = std::string("the high-score file ") + c.reason;
        EXPECT_EQ(
            std::string(TakeSaveNoticeText().CStr()),
            "Your high scores cannot be saved now: " + why +
                " It is left as it is; you may play on, but no score or medal is saved until the game is "
                "started again. It is kept in:\n" +
                file.string());
        EXPECT_FALSE(IsSaveNoticeDue());

        // (a) A new player reaches the chapter's score tally.
        mSettings->CreateNewUser("Cy");
        mSettings->SubmitScoreAndMedals(5000, chapterOne, 1);
        EXPECT_EQ(mSettings->GetNumEarnedMedals(), 1);
        // (b) Deleting "%1%".
        EXPECT_FALSE(mSettings->DeleteUser(0));
        EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                  "The player could not be deleted: " + why +
                      " The player is kept, with their progress, scores and medals.");
        EXPECT_STREQ(mSettings->GetUserName(0).CStr(), "%1%");
        // (c) Renaming "%1%" to "Ann".
        mSettings->SetCurrentUser(0);
        EXPECT_FALSE(mSettings->ChangeCurrentUserName("Ann"));
        EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                  "The player could not be renamed: " + why + " The name stays as it was.");
        EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "%1%");
        EXPECT_FALSE(IsSaveNoticeDue());
        ASSERT_TRUE(mSettings->GetPrefs()->Commit());
        ShutdownAllServices();

        if (c.error != 0)
        {
            EXPECT_EQ(FileBytes(file), bytes);
            compat::test::FailFileRead(file.string(), 0, true);
        }
        else if (c.link)
        {
            EXPECT_EQ(std::filesystem::read_symlink(file), kept);
            EXPECT_FALSE(std::filesystem::exists(disk));
            std::filesystem::rename(unmounted, disk);
            EXPECT_EQ(FileBytes(file), bytes);
        }
        else
        {
            EXPECT_TRUE(std::filesystem::is_fifo(file));
            EXPECT_TRUE(fifo->Untouched());
            fifo.reset();
            std::filesystem::remove(file);
            std::filesystem::rename(user / "hiscore.kept", file);
            EXPECT_EQ(FileBytes(file), bytes);
        }
        // The next start reads every field as it was; Cy, whose scores were
        // never saved, has none.
        Make();
        EXPECT_EQ(HiscoreFields(*mSettings->GetHiscores(), {"%1%", "Bob", "Cy"}, "%1%"), scoresBefore);
        ASSERT_STREQ(mSettings->GetUserName(2).CStr(), "Cy");
        EXPECT_TRUE(mSettings->DeleteUser(2));
        mSettings->SetCurrentUser(0);
        EXPECT_EQ(PlayersAndScores(*mSettings), before);
        ShutdownAllServices();
    }
    ResetSaveNotice();
}

// A damaged high-score file is kept aside before a new one is written, and
// the player is told once where it was kept.
TEST_F(SettingsTest, ADamagedHighScoreFileIsNamedWhereItWasKept)
{
    const std::filesystem::path user = StartWithGameTexts();
    const std::string damaged(64, 'x');
    std::ofstream(user / "hiscore.dat", std::ios::binary) << damaged;
    std::ofstream(user / "hiscore.dat.bad1", std::ios::binary) << "earlier";
    ResetSaveNotice();
    Make();
    EXPECT_EQ(
        std::string(TakeSaveNoticeText().CStr()),
        "Your high scores could not be read, so they start anew. The old high-score file was kept as:\n" +
            (user / "hiscore.dat.bad2").string());
    EXPECT_FALSE(IsSaveNoticeDue());
    EXPECT_EQ(FileBytes(user / "hiscore.dat.bad2"), damaged);
    EXPECT_EQ(FileBytes(user / "hiscore.dat.bad1"), "earlier");
    mSettings->CreateNewUser("Ann");
    mSettings->SubmitScoreAndMedals(5000, nullptr, 0);
    ShutdownAllServices();
    Make();
    EXPECT_FALSE(IsSaveNoticeDue());
    EXPECT_TRUE(mSettings->GetHiscores()->GetPlayerScore(2, nullptr, nullptr, nullptr, 0));
    ResetSaveNotice();
}

// A rename or deletion the high scores refuse because their file cannot be
// written says the system's reason, each in its own words.
TEST_F(SettingsTest, ARefusalByTheHighScoresSaysWhyTheirFileCouldNotBeWritten)
{
    const std::filesystem::path user = StartWithGameTexts();
    const struct
    {
        int error;
        const char* reason;
    } cases[] = {
        {ENOSPC, "the disk is full."},
        {EROFS, "the folder of the saved game cannot be written."},
        {EACCES, "the folder of the saved game cannot be written."},
        {EPERM, "the folder of the saved game cannot be written."},
        {EIO, "the high scores cannot be written."},
        {EFBIG, "the file would grow past the game's own file-size limit."},
    };
    const std::string before = MakeScoredPlayers();
    const std::string file = (user / "hiscore.dat").string();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        compat::test::FailPrivateFileWrite(file, c.error);
        EXPECT_FALSE(mSettings->DeleteUser(0));
        EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                  std::string("The player could not be deleted: ") + c.reason +
                      " The player is kept, with their progress, scores and medals.");
        EXPECT_FALSE(mSettings->ChangeCurrentUserName("Ann"));
        EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                  std::string("The player could not be renamed: ") + c.reason + " The name stays as it was.");
        compat::test::FailPrivateFileWrite(file, 0);
        EXPECT_EQ(PlayersAndScores(*mSettings), before);
    }
    ResetSaveNotice();
}

// "%1%" with 191900 and the chapter-one medal, and a new player "Zed"; then
// the high-score file cannot be written (the disk full, with the store too;
// the folder made read-only) when Zed's chapter tally comes. The player is
// told once, with why and where the file is, and the quit check says what is
// lost; the tally stays in memory. Once the file can be written again, the
// store's next commit or the quit writes it: the next start finds every
// score and medal of the run beside the store's progress. A later failure is
// told anew.
TEST_F(SettingsTest, AChapterTallyTheDiskCannotTakeIsWrittenOnceThereIsRoom)
{
    const std::filesystem::path user = StartWithGameTexts();
    const std::string file = (user / "hiscore.dat").string();
    const struct
    {
        const char* what;
        int error;
        SqliteFaults::Fault store;
        bool quit; // the next chance is the quit, not the store's next commit
        const char* reason;
    } cases[] = {
        {"a full disk, then a commit", ENOSPC, SqliteFaults::Fault::kFull, false, "the disk is full."},
        {"a full disk, then the quit", ENOSPC, SqliteFaults::Fault::kFull, true, "the disk is full."},
        {"a read-only folder, then a commit", EROFS, SqliteFaults::Fault::kNone, false,
         "the folder of the saved game cannot be written."},
        {"a read-only folder, then the quit", EROFS, SqliteFaults::Fault::kNone, true,
         "the folder of the saved game cannot be written."},
        {"past the file-size limit, then a commit", EFBIG, SqliteFaults::Fault::kFileTooLarge, false,
         "the file would grow past the game's own file-size limit."},
    };
    const uint8_t chapterOne[] = {1};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAnew(user);
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        MakeScoredPlayers();
        mSettings->CreateNewUser("Zed");
        const std::string bytes = FileBytes(file);

        faults.Set(c.store);
        compat::test::FailPrivateFileWrite(file, c.error);
        EXPECT_EQ(PrefsSetInt("chp_01_progress", 1, 2, true), c.store == SqliteFaults::Fault::kNone);
        mSettings->SubmitScoreAndMedals(200000, chapterOne, 1);
        if (c.store != SqliteFaults::Fault::kNone)
        {
            EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                      std::string("Your progress cannot be saved now: ") + c.reason +
                          " The game keeps trying; what you do until then is lost if you quit first.");
        }
        EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                  std::string("Your high scores cannot be saved now: ") + c.reason +
                      " The game keeps trying; a score or medal earned until then is lost if you quit first. "
                      "They are saved in:\n" +
                      file);
        // Told once, however often it fails again.
        EXPECT_FALSE(IsSaveNoticeDue());
        mSettings->SubmitScoreAndMedals(200000, chapterOne, 1);
        PrefsCommit();
        EXPECT_FALSE(IsSaveNoticeDue());
        EXPECT_EQ(std::string(UnsavedProgressText().CStr()),
                  std::string("Your latest progress is not saved: ") + c.reason);
        EXPECT_EQ(FileBytes(file), bytes);
        const std::string held = PlayersAndScores(*mSettings);
        const std::string zed = HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "Zed");
        EXPECT_NE(zed.find("player Zed: medal 0: name=tavelin-hallix_chapter01"), std::string::npos) << zed;
        EXPECT_NE(zed.find("player Zed: best kind 2: score=200000"), std::string::npos) << zed;

        // Room again.
        faults.Set(SqliteFaults::Fault::kNone);
        compat::test::FailPrivateFileWrite(file, 0);
        if (!c.quit)
        {
            EXPECT_TRUE(PrefsCommit());
            EXPECT_FALSE(mSettings->GetHiscores()->HasUnsavedChanges());
            EXPECT_EQ(UnsavedProgressText().Length(), 0);
            EXPECT_FALSE(IsSaveNoticeDue());
            // A later failure is told anew.
            compat::test::FailPrivateFileWrite(file, c.error);
            mSettings->SubmitScoreAndMedals(200000, chapterOne, 1);
            mSettings->SubmitScoreAndMedals(250000, nullptr, 0);
            EXPECT_TRUE(IsSaveNoticeDue());
            EXPECT_NE(std::string(TakeSaveNoticeText().CStr()).find(c.reason), std::string::npos);
            compat::test::FailPrivateFileWrite(file, 0);
            EXPECT_TRUE(PrefsCommit());
        }
        const std::string now = PlayersAndScores(*mSettings);
        const std::string zedNow = HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "Zed");
        if (c.quit)
        {
            EXPECT_EQ(now, held);
        }
        ShutdownAllServices();
        ResetSaveNotice();

        Make();
        EXPECT_FALSE(IsSaveNoticeDue());
        EXPECT_EQ(PlayersAndScores(*mSettings), now);
        EXPECT_EQ(HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "Zed"), zedNow);
        EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("chp_01_progress", 0, 2), 1);
        ShutdownAllServices();
    }
    ResetSaveNotice();
}

// Another copy of the game renames "%1%" while this one plays: while that
// change is on the disk, this copy's chapter tally waits, and the player is
// told the real reason, not one of the disk's or of the saved game's; a
// rename of theirs is refused for it. Once the other copy's change is made,
// the next commit writes the tally beside it.
TEST_F(SettingsTest, WhileAnotherCopyChangesPlayersTheScoresWaitAndThePlayerIsToldWhy)
{
    const std::filesystem::path user = StartWithGameTexts();
    const std::string file = (user / "hiscore.dat").string();
    MakeScoredPlayers();
    mSettings->CreateNewUser("Zed");
    const uint8_t chapterOne[] = {1};
    const std::string why = "the high-score file is not written while another copy of the game renames or "
                            "deletes a player.";
    TQmHiscores other(true);
    other.SetParameter(2, "tavelin-hallix_story");
    EXPECT_TRUE(other.RenamePlayer(
        "%1%", "Ann",
        [&](const TString&)
        {
            const std::string during = FileBytes(file);
            mSettings->SubmitScoreAndMedals(200000, chapterOne, 1);
            EXPECT_EQ(FileBytes(file), during);
            EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                      "Your high scores cannot be saved now: " + why +
                          " The game keeps trying; a score or medal earned until "
                          "then is lost if you quit first. They are saved in:\n" +
                          file);
            EXPECT_EQ(std::string(UnsavedProgressText().CStr()), "Your latest progress is not saved: " + why);
            EXPECT_FALSE(mSettings->ChangeCurrentUserName("Zee"));
            EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                      "The player could not be renamed: " + why + " The name stays as it was.");
            EXPECT_FALSE(IsSaveNoticeDue());
            return true;
        }));
    EXPECT_TRUE(PrefsCommit());
    EXPECT_FALSE(mSettings->GetHiscores()->HasUnsavedChanges());
    EXPECT_FALSE(IsSaveNoticeDue());
    EXPECT_EQ(UnsavedProgressText().Length(), 0);
    ShutdownAllServices();
    TQmHiscores reader(false);
    reader.SetParameter(2, "tavelin-hallix_story");
    const std::string filed = HiscoreFields(reader, {"%1%", "Ann", "Zed"}, "Zed");
    EXPECT_NE(filed.find("score=200000 name=Zed"), std::string::npos) << filed;
    EXPECT_NE(filed.find("player Zed: medal 0: name=tavelin-hallix_chapter01"), std::string::npos) << filed;
    EXPECT_NE(filed.find("score=191900 name=Ann"), std::string::npos) << filed;
    EXPECT_NE(filed.find("player Ann: medal 0: name=tavelin-hallix_chapter01"), std::string::npos) << filed;
    EXPECT_EQ(filed.find("name=%1%"), std::string::npos) << filed;
    ResetSaveNotice();
}

// "%1%" (191900, the chapter-one medal) and Bob; then the disk fills while
// "%1%" is renamed to "Ann" or deleted: before the change (the high-score
// file refused, the store refusing after one more commit), after the
// high-score file took it (the store refuses), or so that it stays full (the
// store refuses and so does every later write of the high-score file). The
// change is refused in both files and the player is told why; the
// high-score file stays byte for byte, and after the quit, the disk still
// full, the next start finds every field as it was.
TEST_F(SettingsTest, ARenameOrDeleteOnAFullDiskIsMadeInBothFilesOrInNeither)
{
    const std::filesystem::path user = StartWithGameTexts();
    const std::string file = (user / "hiscore.dat").string();
    const struct
    {
        const char* what;
        int storeCommits; // let through before the store's disk is full
        int scoresWrites; // let through before the high-score file is refused (-1: none is)
    } cases[] = {
        {"the high-score file refused, the store full after one commit", 1, 0},
        {"the store refusing after the high-score file took it", 0, -1},
        {"the store refusing and the disk staying full", 0, 1},
    };
    for (bool deleting : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(deleting ? "delete: " : "rename: ") + c.what);
            StartAnew(user);
            SqliteFaults faults(SqliteFaults::Fault::kNone);
            const std::string before = MakeScoredPlayers();
            const std::string bytes = FileBytes(file);

            faults.FullAfter(c.storeCommits);
            if (c.scoresWrites >= 0)
                compat::test::FailPrivateFileWrite(file, ENOSPC, c.scoresWrites);
            EXPECT_FALSE(deleting ? mSettings->DeleteUser(0) : mSettings->ChangeCurrentUserName("Ann"));
            EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                      deleting
                          ? "The player could not be deleted: the disk is full. The player is kept, with "
                            "their progress, scores and medals."
                          : "The player could not be renamed: the disk is full. The name stays as it was.");
            EXPECT_EQ(PlayersAndScores(*mSettings), before);
            EXPECT_FALSE(mSettings->GetHiscores()->HasUnsavedChanges());
            EXPECT_TRUE(FileBytes(file) == bytes);
            EXPECT_FALSE(std::filesystem::exists(user / "hiscore.dat.previous"));

            // The quit, on a disk still full.
            faults.Set(SqliteFaults::Fault::kFull);
            compat::test::FailPrivateFileWrite(file, ENOSPC);
            ShutdownAllServices();
            faults.Set(SqliteFaults::Fault::kNone);
            compat::test::FailPrivateFileWrite(file, 0);
            EXPECT_TRUE(FileBytes(file) == bytes);
            ResetSaveNotice();
            Make();
            EXPECT_EQ(PlayersAndScores(*mSettings), before);
            ShutdownAllServices();
        }
    }
    ResetSaveNotice();
}

// "%1%" (191900, the chapter-one medal) and Bob are saved; then the store
// refuses every commit, and a new player "Zed" is made and plays to the
// chapter tally (200000, the chapter-one medal). The high-score file takes
// nothing of Zed's while the store holds Zed only in memory: Zed's scores
// and medal wait in memory, and the quit question says so. Quitting with
// the disk still full leaves both files without Zed, so a later "Zed" is
// given nothing; once there is room, the commit that saves Zed (the
// profile's or the settings' own) writes them too.
TEST_F(SettingsTest, ANewPlayerTheStoreCannotSaveHasNoScoresInTheFileUntilItDoes)
{
    const std::filesystem::path user = StartWithGameTexts();
    const std::string file = (user / "hiscore.dat").string();
    enum class Next
    {
        kQuit,
        kProfileCommit,
        kSettingsCommit,
        kQuitWithRoom
    };
    const struct
    {
        const char* what;
        Next next;
    } cases[] = {
        {"the quit on a disk still full", Next::kQuit},
        {"a level start once there is room", Next::kProfileCommit},
        {"the sound muted once there is room", Next::kSettingsCommit},
        // The store's last commit saves Zed before the high scores end.
        {"the quit once there is room, with no other save", Next::kQuitWithRoom},
    };
    const uint8_t chapterOne[] = {1};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAnew(user);
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        const std::string before = MakeScoredPlayers();
        const std::string bytes = FileBytes(file);

        faults.Set(SqliteFaults::Fault::kFull);
        mSettings->CreateNewUser("Zed");
        mSettings->SubmitScoreAndMedals(200000, chapterOne, 1);
        TQmHiscores* scores = mSettings->GetHiscores();
        const std::string zed = HiscoreFields(*scores, {"Zed"}, "Zed");
        EXPECT_NE(zed.find("player Zed: medal 0: name=tavelin-hallix_chapter01"), std::string::npos) << zed;
        EXPECT_NE(zed.find("player Zed: best kind 2: score=200000"), std::string::npos) << zed;
        EXPECT_TRUE(FileBytes(file) == bytes);
        EXPECT_TRUE(scores->HasUnsavedChanges());
        EXPECT_EQ(std::string(UnsavedProgressText().CStr()),
                  "Your latest progress is not saved: the disk is full.");
        // Told once, as the store's trouble: the high scores were written.
        EXPECT_NE(std::string(TakeSaveNoticeText().CStr()).find("Your progress cannot be saved now"),
                  std::string::npos);
        EXPECT_FALSE(IsSaveNoticeDue());

        if (c.next == Next::kQuit)
        {
            ShutdownAllServices();
            EXPECT_TRUE(FileBytes(file) == bytes);
            faults.Set(SqliteFaults::Fault::kNone);
            ResetSaveNotice();
            Make();
            EXPECT_EQ(PlayersAndScores(*mSettings), before);
            mSettings->CreateNewUser("Zed");
            EXPECT_EQ(mSettings->GetNumEarnedMedals(), 0);
            EXPECT_EQ(HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "Zed").find("200000"),
                      std::string::npos);
            ShutdownAllServices();
            continue;
        }
        faults.Set(SqliteFaults::Fault::kNone);
        if (c.next == Next::kProfileCommit)
        {
            EXPECT_TRUE(PrefsSetInt("chp_01_progress", 1, 2, true));
        }
        else if (c.next == Next::kSettingsCommit)
            mSettings->ToggleSoundMute();
        if (c.next != Next::kQuitWithRoom)
        {
            EXPECT_FALSE(scores->HasUnsavedChanges());
            EXPECT_EQ(UnsavedProgressText().Length(), 0);
        }
        const std::string held = PlayersAndScores(*mSettings);
        ShutdownAllServices();
        ResetSaveNotice();
        Make();
        EXPECT_EQ(PlayersAndScores(*mSettings), held);
        EXPECT_EQ(HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "Zed"), zed);
        ShutdownAllServices();
    }
    ResetSaveNotice();
}

// "%1%", Bob and Zed are saved; then a run whose store cannot write its
// file from the start (its folder read-only, or another program holding its
// write lock: the store reads it, Zed with it, and saves nothing), in which
// Zed plays to the chapter tally (200000, the chapter-one medal). The player
// is told that nothing is saved, and nothing is: the high-score file stays
// byte for byte through the level starts' commits and the end of the run,
// and the next start finds Zed with neither the row nor the medal. A store
// that can be written takes them.
TEST_F(SettingsTest, WhileTheStoreCannotSaveThisRunTheHighScoreFileTakesNothingOfIt)
{
    const std::filesystem::path user = StartWithGameTexts();
    const std::string file = (user / "hiscore.dat").string();
    enum class Store
    {
        kWritable,
        kReadOnly,
        kHeld
    };
    const struct
    {
        const char* what;
        Store store;
        const char* reason;
    } cases[] = {
        {"a store that can be written", Store::kWritable, ""},
        {"a read-only folder", Store::kReadOnly, "the folder of the saved game cannot be written."},
        {"a store held by another program", Store::kHeld, "another program is using the saved game."},
    };
    const uint8_t chapterOne[] = {1};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAnew(user);
        MakeScoredPlayers();
        mSettings->CreateNewUser("Zed");
        ShutdownAllServices();
        const std::string bytes = FileBytes(file);

        SqliteFaults faults(c.store == Store::kReadOnly ? SqliteFaults::Fault::kReadOnly
                                                        : SqliteFaults::Fault::kNone);
        // A read-only folder refuses the high-score file too.
        if (c.store == Store::kReadOnly)
            compat::test::FailPrivateFileWrite(file, EROFS);
        sqlite3* other = nullptr;
        if (c.store == Store::kHeld)
        {
            TPrefsDB::SetOpenWait(200);
            ASSERT_EQ(sqlite3_open((user / "prefsdb.dat").c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        ResetSaveNotice();
        Make();
        EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "Zed");
        mSettings->SubmitScoreAndMedals(200000, chapterOne, 1);
        PrefsSetInt("chp_01_progress", 1, 2, true);
        TQmHiscores* scores = mSettings->GetHiscores();
        const std::string zed = HiscoreFields(*scores, {"Zed"}, "Zed");
        EXPECT_NE(zed.find("player Zed: medal 0: name=tavelin-hallix_chapter01"), std::string::npos) << zed;
        EXPECT_NE(zed.find("player Zed: best kind 2: score=200000"), std::string::npos) << zed;
        const bool saves = c.store == Store::kWritable;
        EXPECT_EQ(FileBytes(file) == bytes, !saves);
        EXPECT_EQ(scores->HasUnsavedChanges(), !saves);
        EXPECT_EQ(std::string(UnsavedProgressText().CStr()), saves ? "" : "Nothing of this game was saved.");
        EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                  saves
                      ? std::string()
                      : std::string("Your progress cannot be saved now: ") + c.reason +
                            " Your saved game is left as it is; you may play on, but nothing is saved until "
                            "the game is started again. It is kept in:\n" +
                            (user / "prefsdb.dat").string());
        EXPECT_FALSE(IsSaveNoticeDue());
        ShutdownAllServices();
        if (other)
            sqlite3_close(other);
        TPrefsDB::SetOpenWait(TPrefsDB::kDefaultOpenWaitMs);
        faults.Set(SqliteFaults::Fault::kNone);
        compat::test::FailPrivateFileWrite(file, 0);
        EXPECT_EQ(FileBytes(file) == bytes, !saves);

        ResetSaveNotice();
        Make();
        EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "Zed");
        EXPECT_EQ(mSettings->GetNumEarnedMedals(), saves ? 1 : 0);
        EXPECT_EQ(HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "Zed") == zed, saves);
        EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("chp_01_progress", 0, 2), saves ? 1 : 0);
        ShutdownAllServices();
    }
    ResetSaveNotice();
}

// A player with no rows, medals or account ("Cy") is renamed or deleted while
// the store refuses every commit (a full disk): the high scores have nothing
// to change, yet the change is refused as a whole and the player told why;
// the next start finds Cy as before.
TEST_F(SettingsTest, ARenameOrDeleteOfAPlayerWithNoScoresThatTheStoreRefusesIsRefusedAndTold)
{
    const std::filesystem::path user = StartWithGameTexts();
    for (bool deleting : {false, true})
    {
        SCOPED_TRACE(deleting ? "delete" : "rename");
        StartAnew(user);
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        MakeScoredPlayers();
        mSettings->CreateNewUser("Cy");
        const std::string before =
            PlayersAndScores(*mSettings) + HiscoreFields(*mSettings->GetHiscores(), {"Cy", "Dee"}, "Cy");
        const std::string bytes = FileBytes(user / "hiscore.dat");
        while (TakeSaveNoticeText().Length() > 0)
        {
        }

        faults.Set(SqliteFaults::Fault::kFull);
        EXPECT_FALSE(deleting ? mSettings->DeleteUser(2) : mSettings->ChangeCurrentUserName("Dee"));
        EXPECT_EQ(std::string(TakeSaveNoticeText().CStr()),
                  deleting
                      ? "The player could not be deleted: the disk is full. The player is kept, with their "
                        "progress, scores and medals."
                      : "The player could not be renamed: the disk is full. The name stays as it was.");
        EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "Cy");
        EXPECT_EQ(PlayersAndScores(*mSettings) +
                      HiscoreFields(*mSettings->GetHiscores(), {"Cy", "Dee"}, "Cy"),
                  before);
        EXPECT_TRUE(FileBytes(user / "hiscore.dat") == bytes);

        faults.Set(SqliteFaults::Fault::kNone);
        ShutdownAllServices();
        ResetSaveNotice();
        Make();
        mSettings->SetCurrentUser(2);
        EXPECT_EQ(PlayersAndScores(*mSettings) +
                      HiscoreFields(*mSettings->GetHiscores(), {"Cy", "Dee"}, "Cy"),
                  before);
        ShutdownAllServices();
    }
    ResetSaveNotice();
}

// Every field of the players and of the high scores, the renamed player's
// own included.
std::string EveryField(Settings& settings)
{
    return PlayersAndScores(settings) +
           HiscoreFields(*settings.GetHiscores(), {"Ann"}, settings.GetCurrentUserName().CStr());
}

// What a change of players leaves beside the high-score file while it is
// not finished.
bool LeftBesideTheFile(const std::filesystem::path& user)
{
    return std::filesystem::exists(user / "hiscore.dat.previous") ||
           std::filesystem::exists(user / "hiscore.dat.pending");
}

// Starts the service in a child process, renames "%1%" to "Ann" (or deletes
// "%1%"), the store refusing when asked, and ends the child as a kill would
// once the step `at` of the high-score file's part is on the disk (null: at
// the end). False when it did not end there.
bool RunChangeUntil(const std::function<Settings*()>& make, const std::string& file, const char* at,
                    bool deleting, bool storeRefuses)
{
    const pid_t child = fork();
    if (child == 0)
    {
        compat::test::OnPrivateFileStep(
            [&](const char* step, const std::string& path)
            {
                if (at && path == file && std::strcmp(step, at) == 0)
                    _exit(0);
            });
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        Settings* settings = make();
        settings->SetCurrentUser(0);
        if (storeRefuses)
            faults.Set(SqliteFaults::Fault::kFull);
        const bool changed = deleting ? settings->DeleteUser(0) : settings->ChangeCurrentUserName("Ann");
        _exit(!at && changed != storeRefuses ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// "%1%" (191900, the chapter-one medal) and Bob are saved; then "%1%" is
// renamed to "Ann" or deleted, the store taking the change or refusing it
// (a full disk), and the run is killed once each step of the change is on
// the disk: the record of the change, the high scores' file from before
// kept under a second name, the new file, the store's commit, the second
// name dropped, the file from before put back. The next start finds both
// files agreeing with the store's commit, every field: the change where the
// store holds it, nothing of it where the store does not; nothing is left
// beside the file.
TEST_F(SettingsTest, ARunEndedAtAnyStepOfARenameOrDeleteLeavesBothFilesAgreeing)
{
    const std::filesystem::path user = Root("home/user").CStr();
    const std::string file = (user / "hiscore.dat").string();
    const struct
    {
        const char* step; // null: the change runs to its end
        bool storeRefuses;
        bool made;
    } cases[] = {
        {"marked", false, false},  {"kept", false, false},    {"replaced", false, false},
        {"dropping", false, true}, {"dropped", false, true},  {nullptr, false, true},
        {"replaced", true, false}, {"put back", true, false}, {nullptr, true, false},
    };
    for (bool deleting : {false, true})
    {
        // What a start finds once the change is whole.
        StartAnew(user);
        MakeScoredPlayers();
        ASSERT_TRUE(deleting ? mSettings->DeleteUser(0) : mSettings->ChangeCurrentUserName("Ann"));
        ShutdownAllServices();
        Make();
        const std::string after = EveryField(*mSettings);
        ShutdownAllServices();
        EXPECT_EQ(after.find("name=%1%"), std::string::npos) << after;
        EXPECT_EQ(after.find("tavelin-hallix_chapter01") != std::string::npos, !deleting) << after;

        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(deleting ? "delete, " : "rename, ") +
                         (c.storeRefuses ? "the store refusing, " : "") + "ended at " +
                         (c.step ? c.step : "the end"));
            StartAnew(user);
            MakeScoredPlayers();
            const std::string before = EveryField(*mSettings);
            ShutdownAllServices();
            ASSERT_TRUE(RunChangeUntil([this] { return Make(); }, file, c.step, deleting, c.storeRefuses));
            EXPECT_EQ(LeftBesideTheFile(user), c.step != nullptr);

            Make();
            EXPECT_EQ(EveryField(*mSettings), c.made ? after : before);
            EXPECT_FALSE(LeftBesideTheFile(user));
            ShutdownAllServices();
            // And so does the start after it.
            Make();
            EXPECT_EQ(EveryField(*mSettings), c.made ? after : before);
            ShutdownAllServices();
        }
    }
}

// The high-score side of Zed's chapter-one tally, as its first showing
// makes it: what it owes is recorded with the chapter done in one commit
// (Zed is user 2), then given to the file. `stop` ends the run as a kill
// would before the step named: "commit" (the store's), "file" (the file's
// save), "drop" (the commit that drops the record, once the file is
// replaced); null runs it to the end. False when the tally was not paid.
bool TallyZed(Settings& settings, const std::string& file, const char* stop)
{
    const std::string at = stop ? stop : "";
    if (at == "drop")
        compat::test::OnPrivateFileStep(
            [file](const char* step, const std::string& path)
            {
                if (path == file && std::strcmp(step, "replaced") == 0)
                    _exit(0);
            });
    OwedTally owed;
    owed.id = "zed-chapter-1";
    owed.score = 200000;
    owed.medals = 1u; // the chapter-one medal
    RecordOwedTally(*settings.GetPrefs(), 2, 1, owed);
    if (at == "commit")
        _exit(0);
    settings.GetPrefs()->SetIntValue("chapter_done_1", 1, 2, true);
    if (at == "file")
        _exit(0);
    return settings.PayOwedTallies(2);
}

// Zed plays to the chapter-one tally beside "%1%" (191900, the chapter-one
// medal) and Bob, and the run is killed before the store's commit of the
// chapter done, before the high-score file is replaced, once it is replaced
// (the store still listing the tally as owed), or not at all. The next
// start finds the file holding Zed's row and medal once wherever the store
// holds the chapter done, nothing of Zed where it does not, and nothing
// owed any more, every field; the start after it changes nothing.
TEST_F(SettingsTest, ARunEndedAtAnyMomentOfAChapterTallyLeavesItsScoreAndMedalInTheFileOnce)
{
    const std::filesystem::path user = Root("home/user").CStr();
    const std::string file = (user / "hiscore.dat").string();
    auto fields = [](Settings& settings)
    {
        TPrefsDB& prefs = *settings.GetPrefs();
        return PlayersAndScores(settings) +
               HiscoreFields(*settings.GetHiscores(), {"Zed"}, settings.GetCurrentUserName().CStr()) +
               "chapter done " + std::to_string(prefs.GetIntValue("chapter_done_1", -1, 2)) + ", owed " +
               std::to_string(prefs.GetIntValue("tally_owed_1", 0, 2)) + "\n";
    };
    auto scored = [this]
    {
        StartAnew(Root("home/user").CStr());
        MakeScoredPlayers();
        mSettings->CreateNewUser("Zed");
        mSettings->SetCurrentUser(0);
    };
    // What a start finds before the tally, and once it ran whole.
    scored();
    const std::string before = fields(*mSettings);
    ASSERT_TRUE(TallyZed(*mSettings, file, nullptr));
    ShutdownAllServices();
    Make();
    const std::string after = fields(*mSettings);
    ShutdownAllServices();
    EXPECT_NE(after.find("score=200000 name=Zed"), std::string::npos) << after;
    EXPECT_NE(after.find("player Zed: medals=1 "), std::string::npos) << after;
    EXPECT_NE(after.find("chapter done 1, owed 0"), std::string::npos) << after;
    EXPECT_EQ(before.find("name=Zed anonymous"), std::string::npos) << before;

    const struct
    {
        const char* stop;
        bool done;
    } cases[] = {{"commit", false}, {"file", true}, {"drop", true}, {nullptr, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("ended before ") + (c.stop ? c.stop : "nothing"));
        scored();
        ShutdownAllServices();
        const pid_t child = fork();
        if (child == 0)
        {
            Settings* settings = Make();
            _exit(TallyZed(*settings, file, c.stop) ? 0 : 1);
        }
        int status = 0;
        ASSERT_TRUE(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0);
        for (int start = 0; start < 2; ++start)
        {
            Make();
            EXPECT_EQ(fields(*mSettings), c.done ? after : before) << "start " << start;
            ShutdownAllServices();
        }
    }
}

// The disk fills as Zed's chapter-one tally is shown. While the high-score
// file cannot be written the tally waits in the saved game, however many
// starts the disk stays full; the first start with room writes its row and
// medal, once. While the store cannot commit the chapter done, the file is
// not given the tally either: a start then finds neither, and the tally is
// shown anew.
TEST_F(SettingsTest, AChapterTallyWaitsInTheSavedGameUntilTheHighScoreFileHasRoom)
{
    const std::filesystem::path user = StartWithGameTexts();
    const std::string file = (user / "hiscore.dat").string();
    const struct
    {
        const char* what;
        bool storeFull;
        int fullStarts; // starts after the tally's with the high-score file still refused
    } cases[] = {
        {"the high-score file refused, then room at the next start", false, 0},
        {"the high-score file refused for two more starts", false, 2},
        {"the store full", true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAnew(user);
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        MakeScoredPlayers();
        mSettings->CreateNewUser("Zed");
        const std::string bytes = FileBytes(file);

        compat::test::FailPrivateFileWrite(file, ENOSPC);
        if (c.storeFull)
        {
            faults.Set(SqliteFaults::Fault::kFull);
            compat::test::FailPrivateFileWrite(file, 0);
        }
        EXPECT_FALSE(TallyZed(*mSettings, file, nullptr));
        EXPECT_EQ(FileBytes(file), bytes);
        // Told as it is: the tally is kept, so quitting loses nothing of it.
        if (c.storeFull)
        {
            EXPECT_EQ(
                std::string(TakeSaveNoticeText().CStr()),
                "Your progress cannot be saved now: the disk is full. The game keeps trying; what you do "
                "until then is lost if you quit first.");
            EXPECT_FALSE(IsSaveNoticeDue());
            EXPECT_EQ(std::string(UnsavedProgressText().CStr()),
                      "Your latest progress is not saved: the disk is full.");
        }
        else
        {
            EXPECT_EQ(
                std::string(TakeSaveNoticeText().CStr()),
                "Your high scores cannot be saved now: the disk is full. The game keeps trying; the "
                "chapter's score and medals wait in your saved game and are written when the game starts "
                "again if you quit first. They are saved in:\n" +
                    file);
            EXPECT_EQ(UnsavedProgressText().Length(), 0);
            // The store's commits try the file again, and it still refuses.
            EXPECT_TRUE(PrefsCommit());
            EXPECT_TRUE(mSettings->GetHiscores()->HasFailedSave());
            EXPECT_EQ(UnsavedProgressText().Length(), 0);
            // A score kept in memory alone is lost on quitting, and said to be.
            mSettings->SubmitScoreAndMedals(1000, nullptr, 0);
            EXPECT_EQ(std::string(UnsavedProgressText().CStr()),
                      "Your latest progress is not saved: the disk is full.");
            EXPECT_FALSE(TallyZed(*mSettings, file, nullptr));
            EXPECT_EQ(std::string(UnsavedProgressText().CStr()),
                      "Your latest progress is not saved: the disk is full.");
        }
        ShutdownAllServices();
        EXPECT_EQ(FileBytes(file), bytes);
        faults.Set(SqliteFaults::Fault::kNone);
        ResetSaveNotice();

        for (int start = 0; start < c.fullStarts; ++start)
        {
            Make();
            EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("tally_owed_1", 0, 2), 1);
            ShutdownAllServices();
            EXPECT_EQ(FileBytes(file), bytes);
        }
        compat::test::FailPrivateFileWrite(file, 0);
        Make();
        TPrefsDB& prefs = *mSettings->GetPrefs();
        EXPECT_EQ(prefs.GetIntValue("chapter_done_1", -1, 2), c.storeFull ? -1 : 1);
        EXPECT_EQ(prefs.GetIntValue("tally_owed_1", 0, 2), 0);
        const std::string zed = HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "%1%");
        if (c.storeFull)
        {
            EXPECT_EQ(FileBytes(file), bytes);
            EXPECT_EQ(zed.find("name=Zed anonymous"), std::string::npos) << zed;
            EXPECT_NE(zed.find("player Zed: medals=0 "), std::string::npos) << zed;
        }
        else
        {
            EXPECT_NE(zed.find("score=200000 name=Zed"), std::string::npos) << zed;
            EXPECT_NE(zed.find("player Zed: medals=1 "), std::string::npos) << zed;
        }
        ShutdownAllServices();
        ResetSaveNotice();
    }
    compat::test::FailPrivateFileWrite(file, 0);
}

// Zed completes chapter one (200000, the chapter-one medal) while the
// high-score file refuses every write, the run ends, and Zed completes it
// again (150000, no medal) with the file still refused. The first tally,
// still owed, is not dropped for the second: the first start with room
// writes Zed's best row and the medal, once, whether or not the file took
// the first tally before the run ended (the store still listing it owed).
TEST_F(SettingsTest, AChapterTallyStillOwedIsNotLostToTheChaptersNextCompletion)
{
    const std::filesystem::path user = Root("home/user").CStr();
    const std::string file = (user / "hiscore.dat").string();
    for (const bool takenBefore : {false, true})
    {
        SCOPED_TRACE(takenBefore ? "the file took the first tally" : "the file never took the first tally");
        StartAnew(user);
        MakeScoredPlayers();
        mSettings->CreateNewUser("Zed");
        if (takenBefore)
        {
            ASSERT_TRUE(TallyZed(*mSettings, file, nullptr));
            // As a run killed before the commit that drops the record.
            ASSERT_TRUE(mSettings->GetPrefs()->SetIntValue("tally_owed_1", 1, 2, true));
            compat::test::FailPrivateFileWrite(file, ENOSPC);
        }
        else
        {
            compat::test::FailPrivateFileWrite(file, ENOSPC);
            EXPECT_FALSE(TallyZed(*mSettings, file, nullptr));
        }
        ShutdownAllServices();

        Make();
        OwedTally again;
        again.id = "zed-chapter-1-again";
        again.score = 150000;
        RecordOwedTally(*mSettings->GetPrefs(), 2, 1, again);
        ASSERT_TRUE(mSettings->GetPrefs()->SetIntValue("chapter_done_1", 1, 2, true));
        EXPECT_FALSE(mSettings->PayOwedTallies(2));
        ShutdownAllServices();

        compat::test::FailPrivateFileWrite(file, 0);
        Make();
        EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("tally_owed_1", 0, 2), 0);
        const std::string zed = HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "%1%");
        ShutdownAllServices();
        EXPECT_NE(zed.find("score=200000 name=Zed"), std::string::npos) << zed;
        EXPECT_EQ(zed.find("name=Zed"), zed.rfind("name=Zed")) << zed;
        EXPECT_NE(zed.find("player Zed: medals=1 "), std::string::npos) << zed;
    }
}

// Two copies of the game play Zed (user 2) to the chapter-one tally. Copy
// two's tally waits in its memory while the high-score file's write lock is
// held (as by another program); copy one, started then, writes the tally
// the store owes, and renames Zed to "Ann" (or deletes Zed, and may make a
// new player named Zed). Copy two quits after: its waiting tally goes under
// Ann, once, or nowhere. The next start finds nothing under "Zed" in the
// high-score file, and a new Zed given nothing.
TEST_F(SettingsTest, AWaitingTallyOfAPlayerAnotherCopyRenamedOrDeletedGoesUnderTheirNameNowOrNowhere)
{
    const std::filesystem::path user = Root("home/user").CStr();
    const std::string file = (user / "hiscore.dat").string();
    enum Then
    {
        kRenamed,
        kDeleted,
        kDeletedAndNewOfTheName,
    };
    for (Then then : {kRenamed, kDeleted, kDeletedAndNewOfTheName})
    {
        SCOPED_TRACE(static_cast<int>(then));
        StartAnew(user);
        MakeScoredPlayers();
        mSettings->CreateNewUser("Zed");
        ShutdownAllServices();
        int waiting[2], go[2];
        ASSERT_EQ(pipe(waiting), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        if (child == 0)
        {
            close(waiting[0]);
            close(go[1]);
            Settings* two = Make();
            bool ok = true;
            {
                compat::FileWriteLock other;
                ok =
                    other.Take(file) && !TallyZed(*two, file, nullptr) && two->GetHiscores()->HasFailedSave();
            }
            char byte = ok ? 1 : 0;
            ok = write(waiting[1], &byte, 1) == 1 && read(go[0], &byte, 1) == 1 && ok;
            ShutdownAllServices();
            _exit(ok ? 0 : 1);
        }
        close(waiting[1]);
        close(go[0]);
        char byte = 0;
        ASSERT_EQ(read(waiting[0], &byte, 1), 1);
        EXPECT_EQ(byte, 1);
        Make();
        mSettings->SetCurrentUser(2);
        EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("tally_owed_1", 0, 2), 0);
        if (then == kRenamed)
            EXPECT_TRUE(mSettings->ChangeCurrentUserName("Ann"));
        else
            EXPECT_TRUE(mSettings->DeleteUser(2));
        if (then == kDeletedAndNewOfTheName)
            mSettings->CreateNewUser("Zed");
        ShutdownAllServices();
        EXPECT_EQ(write(go[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        close(waiting[0]);
        close(go[1]);

        Make();
        const std::string fields = HiscoreFields(*mSettings->GetHiscores(), {"%1%", "Ann", "Zed"}, "%1%");
        ShutdownAllServices();
        EXPECT_EQ(fields.find("name=Zed"), std::string::npos) << fields;
        EXPECT_NE(fields.find("player Zed: medals=0 "), std::string::npos) << fields;
        if (then == kRenamed)
        {
            EXPECT_NE(fields.find("score=200000 name=Ann"), std::string::npos) << fields;
            EXPECT_EQ(fields.find("name=Ann"), fields.rfind("name=Ann")) << fields;
            EXPECT_NE(fields.find("player Ann: medals=1 "), std::string::npos) << fields;
        }
        else
            EXPECT_EQ(fields.find("score=200000"), std::string::npos) << fields;
        TQmHiscores reader(false);
        reader.SetParameter(2, "tavelin-hallix_story");
        EXPECT_EQ(HiscoreFields(reader, {"%1%", "Ann", "Zed"}, "%1%"), fields);
    }
}

// A run is killed after the high-score file took the rename of "%1%" to
// "Ann", before the store committed it; at the next start the store cannot
// be read (a folder stands where it is). That start cannot tell whether the
// rename was made: the high-score file, its previous version and the record
// of the change stay byte for byte, a new player's score is not written over
// them, and the player is told. The start after it, the store back, finds
// the rename not made: both files hold "%1%", every field. A second name
// left without a record (a run that ended before it changed the file) is
// removed at a start, the file as it was.
TEST_F(SettingsTest, AStartThatCannotReadTheStoreLeavesAnUnfinishedChangeForALaterStart)
{
    const std::filesystem::path user = Root("home/user").CStr();
    const std::string file = (user / "hiscore.dat").string();
    MakeScoredPlayers();
    const std::string before = EveryField(*mSettings);
    ShutdownAllServices();
    ASSERT_TRUE(RunChangeUntil([this] { return Make(); }, file, "replaced", false, false));
    const std::string left[] = {FileBytes(file), FileBytes(file + ".previous"), FileBytes(file + ".pending")};
    EXPECT_TRUE(left[0] != left[1]);

    StartWithGameTexts();
    const std::filesystem::path away = user.parent_path() / "away";
    std::filesystem::create_directories(away);
    for (const char* name : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
        if (std::filesystem::exists(user / name))
            std::filesystem::rename(user / name, away / name);
    std::filesystem::create_directories(user / "prefsdb.dat" / "inside");
    ResetSaveNotice();
    Make();
    ASSERT_NE(mSettings->GetPrefs()->GetOpenTrouble(), TPrefsTrouble::kNone);
    EXPECT_EQ(mSettings->GetHiscores()->GetReadTrouble(), HiscoreReadTrouble::kChangeUnsettled);
    std::string told;
    for (TString text; (text = TakeSaveNoticeText()).Length() > 0;)
        told += std::string(text.CStr()) + "\n";
    EXPECT_NE(
        told.find("Your high scores cannot be saved now: the high-score file waits for the saved game to "
                  "tell whether the last change of players was made. It is left as it is; you may play "
                  "on, but no score or medal is saved until the game is started again. It is kept in:\n" +
                  file + "\n"),
        std::string::npos)
        << told;
    const uint8_t chapterOne[] = {1};
    mSettings->CreateNewUser("Cy");
    mSettings->SubmitScoreAndMedals(5000, chapterOne, 1);
    ShutdownAllServices();
    EXPECT_TRUE(FileBytes(file) == left[0]);
    EXPECT_TRUE(FileBytes(file + ".previous") == left[1]);
    EXPECT_EQ(FileBytes(file + ".pending"), left[2]);

    std::filesystem::remove_all(user / "prefsdb.dat");
    for (const char* name : {"prefsdb.dat", "prefsdb.dat-wal", "prefsdb.dat-shm"})
        if (std::filesystem::exists(away / name))
            std::filesystem::rename(away / name, user / name);
    ResetSaveNotice();
    Make();
    EXPECT_EQ(EveryField(*mSettings), before);
    EXPECT_FALSE(LeftBesideTheFile(user));
    EXPECT_FALSE(IsSaveNoticeDue());
    ShutdownAllServices();

    const std::string bytes = FileBytes(file);
    std::ofstream(file + ".previous", std::ios::binary) << "left by a run that ended";
    Make();
    EXPECT_FALSE(std::filesystem::exists(file + ".previous"));
    EXPECT_EQ(EveryField(*mSettings), before);
    ShutdownAllServices();
    EXPECT_TRUE(FileBytes(file) == bytes);
    ResetSaveNotice();
}

// The store refuses the rename of "%1%" to "Ann" (a full disk) and the system
// refuses to put the high scores' file from before back: the file holds the
// rename, its version from before and the record of the change beside it.
// Room comes back, and the store commits the game's other changes (a level
// start, the quit) while the version still cannot be put back; the run
// ends. The store's later commits never carry the refused change: the next
// start finds it not made and puts the file from before back, so both files
// hold "%1%", every field.
TEST_F(SettingsTest, ARefusedChangeLeftBesideTheFileIsNotMadeByTheStoresLaterCommits)
{
    const std::filesystem::path user = Root("home/user").CStr();
    const std::string file = (user / "hiscore.dat").string();
    SqliteFaults faults(SqliteFaults::Fault::kNone);
    MakeScoredPlayers();
    const std::string before = EveryField(*mSettings);
    faults.Set(SqliteFaults::Fault::kFull);
    compat::test::FailPutBack(file, EIO);
    EXPECT_FALSE(mSettings->ChangeCurrentUserName("Ann"));
    EXPECT_EQ(EveryField(*mSettings), before);
    EXPECT_TRUE(LeftBesideTheFile(user));
    faults.Set(SqliteFaults::Fault::kNone);
    EXPECT_TRUE(PrefsSetInt("chp_01_progress", 1, 0, true));
    ShutdownAllServices();
    compat::test::FailPutBack(file, 0);
    EXPECT_TRUE(LeftBesideTheFile(user));

    Make();
    EXPECT_EQ(EveryField(*mSettings), before);
    EXPECT_EQ(mSettings->GetPrefs()->GetIntValue("chp_01_progress", 0, 0), 1);
    EXPECT_FALSE(LeftBesideTheFile(user));
    ShutdownAllServices();
    ResetSaveNotice();
}

// A stored current user that is not one of the users is none: the start
// neither adds rows up to it nor keeps it, and a negative selection reads as
// none.
TEST_F(SettingsTest, AStoredUserOutsideTheUsersIsNone)
{
    for (int stored : {5000, 1, -2})
    {
        SCOPED_TRACE(stored);
        {
            TPrefsDB prefs(true);
            if (prefs.GetUserCount() == 0)
                prefs.SetValue("name", "A", 0, true);
            prefs.SetIntValue("curuser", stored, -1, true);
        }
        Make();
        EXPECT_EQ(mSettings->GetNumUsers(), 1);
        EXPECT_EQ(mSettings->GetCurrentUser(), -1);
        EXPECT_EQ(Stored("curuser", -1), -1);
        ShutdownAllServices();
    }
    Make();
    mSettings->SetCurrentUser(-2);
    EXPECT_EQ(mSettings->GetCurrentUser(), -1);
    EXPECT_EQ(mSettings->GetNumUsers(), 1);
}

TEST_F(SettingsTest, TheStoredUserIsCurrentOnTheNextStart)
{
    Make();
    mSettings->CreateNewUser("A");
    mSettings->CreateNewUser("B");
    mSettings->SetCurrentUser(0);
    ShutdownAllServices();
    Make();
    EXPECT_EQ(mSettings->GetCurrentUser(), 0);
    EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "A");
}

// The player chosen last is current on the next start by the lasting id the
// greeting holds, where another copy deleted a player before them since (and
// the player after them took their old place).
TEST_F(SettingsTest, TheStoredUserIsCurrentOnTheNextStartAfterAnotherCopyDeletedAnEarlierOne)
{
    Make();
    for (const char* name : {"A", "B", "C", "D"})
        mSettings->CreateNewUser(name);
    mSettings->SetCurrentUser(2);
    ShutdownAllServices();
    {
        TPrefsDB other(true);
        ASSERT_TRUE(other.DeleteUser(0));
    }
    Make();
    ASSERT_EQ(mSettings->GetNumUsers(), 3);
    EXPECT_EQ(mSettings->GetCurrentUser(), 1);
    EXPECT_STREQ(mSettings->GetCurrentUserName().CStr(), "C");
}

TEST_F(SettingsTest, FlashVolumeIsTheMusicLevelInTensOrZeroWhileMuted)
{
    StartPlatform();
    Make();
    mSettings->CreateNewUser("A");
    mSettings->GetPrefs()->SetIntValue("musiclevel", 755, 0, true);
    mSettings->ApplyVolumes();
    std::string file = Get("home/user/flashvolume.xml");
    EXPECT_NE(file.find("<Data ss:Type=\"String\">75</Data>"), std::string::npos) << file;
    EXPECT_STREQ(mPlatform->GetStringTable()->GetString("FLASH_volume").CStr(), "75");
    // Nothing under the all-users folder.
    EXPECT_EQ(Get("home/common/flashvolume.xml"), "");

    mSettings->ToggleSoundMute();
    EXPECT_EQ(Stored("soundoff", 0), 1);
    EXPECT_STREQ(mPlatform->GetStringTable()->GetString("FLASH_volume").CStr(), "0");
    mSettings->ToggleSoundMute();
    EXPECT_EQ(Stored("soundoff", 0), 0);
    EXPECT_STREQ(mPlatform->GetStringTable()->GetString("FLASH_volume").CStr(), "75");
}

TEST_F(SettingsTest, ANewInstallationStartsFullScreenAndAWindowedStateIsKept)
{
    StartPlatform();
    Make();
    EXPECT_TRUE(mSettings->StartsFullScreen());
    mSettings->Init();
    EXPECT_STREQ(TPlatform::GetSetting("vsync").CStr(), "1");
    // No display here: the platform reports windowed, which is stored.
    mSettings->StoreFullScreenState();
    EXPECT_EQ(Stored("fullscreen", -1), 0);
    ShutdownAllServices();
    Make();
    EXPECT_FALSE(mSettings->StartsFullScreen());
}

TEST_F(SettingsTest, FrameTimeIsCappedAndReadsZeroWhilePaused)
{
    SetManualTime(1000);
    Make();
    StepManualTime(5000);
    mSettings->UpdateFrameTime();
    EXPECT_EQ(mSettings->GetFrameTime(false), 1000u);
    StepManualTime(16);
    mSettings->UpdateFrameTime();
    EXPECT_EQ(mSettings->GetFrameTime(false), 16u);
    mSettings->framePaused = true;
    EXPECT_EQ(mSettings->GetFrameTime(false), 0u);
    EXPECT_EQ(mSettings->GetFrameTime(true), 16u);
}

TEST_F(SettingsTest, MedalAndModeNamesOutOfRange)
{
    Make();
    EXPECT_STREQ(mSettings->GetGameModeName(0).CStr(), "tavelin-hallix_story");
    EXPECT_STREQ(mSettings->GetGameModeName(1).CStr(), "");
    EXPECT_STREQ(mSettings->GetAchievementName(14).CStr(), "tavelin-hallix_tavelinhallix");
    EXPECT_STREQ(mSettings->GetAchievementName(15).CStr(), "");
    EXPECT_EQ(mSettings->GetMedalType(7), 7);
    EXPECT_STREQ(mSettings->GetMedalName(7).CStr(), "");
}

TEST(FormatTimeHMS, HoursMinutesSecondsTwoDigitsEachHoursCapped)
{
    EXPECT_STREQ(FormatTimeHMS(3723000).CStr(), "01:02:03");
    EXPECT_STREQ(FormatTimeHMS(360000000).CStr(), "99:00:00");
    EXPECT_STREQ(FormatTimeHMS(999).CStr(), "00:00:00");
}

TEST(FormatNumberWithDelimiter, GroupsPadsAndTruncates)
{
    // Without a string table the delimiter is empty.
    EXPECT_STREQ(FormatNumberWithDelimiter(1234567, 999999999).CStr(), "1234567");
    EXPECT_STREQ(FormatNumberWithDelimiter(-5, 999).CStr(), "5");
    EXPECT_STREQ(FormatNumberWithDelimiter(0, 999).CStr(), "");
    EXPECT_STREQ(FormatNumberWithDelimiter(123456, 999).CStr(), "456");
}

TEST_F(SettingsTest, DelimiterComesFromTheStringTableAndNestedTimersRunUntilTheLastStop)
{
    StartPlatform();
    Put("home/user/table.xml", "<Row><Cell><Data ss:Type=\"String\">mil_delimiter</Data></Cell>"
                               "<Cell><Data ss:Type=\"String\">,</Data></Cell></Row>");
    ASSERT_TRUE(mPlatform->GetStringTable()->Load("user:table.xml"));
    EXPECT_STREQ(FormatNumberWithDelimiter(1234567, 999999999).CStr(), "1,234,567");
    EXPECT_STREQ(IntToString(-42).CStr(), "-42");

    TGameState* state = TGameState::Get();
    SetSessionTimer("StoryScreenTime", true);
    SetSessionTimer("StoryScreenTime", true);
    SetSessionTimer("StoryScreenTime", false);
    EXPECT_EQ(state->GetState("StoryScreenTime").ToInt(), 1);
    EXPECT_EQ(state->GetState("StoryScreenTime_started").ToInt(), 1);
    SetSessionTimer("StoryScreenTime", false);
    EXPECT_EQ(state->GetState("StoryScreenTime").ToInt(), 0);
    EXPECT_EQ(state->GetState("StoryScreenTime_started").ToInt(), 0);
}

} // namespace

namespace
{

// What a start finds of the players: each one's progress, scene, chapter
// done and owed tally, the installation's, and the high scores' 200000 rows
// and medals of chapter one.
// Another copy of the game, in a fork of the test: `body` runs there and
// its answer is the fork's exit status. Each side can signal the other and
// wait for the other's signal, so the two copies take turns.
class OtherCopy
{
public:
    explicit OtherCopy(const std::function<int(OtherCopy&)>& body)
    {
        if (pipe(mToTest) != 0 || pipe(mToCopy) != 0)
            return;
        mPid = fork();
        if (mPid == 0)
        {
            mInCopy = true;
            close(mToTest[0]);
            close(mToCopy[1]);
            _exit(body(*this));
        }
        close(mToTest[1]);
        close(mToCopy[0]);
    }
    ~OtherCopy()
    {
        Finish();
        close(mToTest[0]);
        close(mToCopy[1]);
    }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;

    bool Started() const { return mPid > 0; }
    bool Signal()
    {
        const char byte = 's';
        return write(mInCopy ? mToTest[1] : mToCopy[1], &byte, 1) == 1;
    }
    bool Wait()
    {
        char byte = 0;
        return read(mInCopy ? mToCopy[0] : mToTest[0], &byte, 1) == 1;
    }
    // The fork's exit status once it has ended; -1 when it did not exit.
    int Finish()
    {
        if (mPid <= 0)
            return mStatus;
        close(mToCopy[1]);
        mToCopy[1] = -1;
        int status = 0;
        mStatus = waitpid(mPid, &status, 0) == mPid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        mPid = 0;
        return mStatus;
    }

private:
    int mToTest[2] = {-1, -1};
    int mToCopy[2] = {-1, -1};
    pid_t mPid = -1;
    bool mInCopy = false;
    int mStatus = -1;
};

// A chapter-one tally of one medal.
OwedTally ChapterOneTally(const char* id, int score)
{
    OwedTally owed;
    owed.id = id;
    owed.score = score;
    owed.medals = 1u;
    return owed;
}

std::string PlayersAndTallies(Settings& settings)
{
    TPrefsDB& prefs = *settings.GetPrefs();
    std::string out;
    for (int i = -1; i < settings.GetNumUsers(); ++i)
        out += std::string(i < 0 ? "install" : settings.GetUserName(i).CStr()) + ":" +
               prefs.GetValue("progress", "-", i).CStr() + "," + prefs.GetValue("curgame", "-", i).CStr() +
               "," + prefs.GetValue("chapter_done_1", "-", i).CStr() + "," +
               prefs.GetValue("tally_owed_1", "-", i).CStr() + " ";
    TQmHiscores& h = *settings.GetHiscores();
    for (int i = 0; i < h.GetScoreCount(true); ++i)
    {
        int rank = 0, score = 0;
        char name[64] = {}, data[64] = {}, anonymous = 0;
        h.GetScore(true, i, &rank, name, sizeof name, &anonymous, &score, data, sizeof data);
        if (score == 200000)
            out += std::string("row200000=") + name + " ";
    }
    for (const char* player : {"%1%", "Zed", "Kim", "Ann", ""})
    {
        h.SetParameter(1, player);
        if (h.GetMedalCount() > 0)
            out += std::string("medals:") + player + "=" + std::to_string(h.GetMedalCount()) + " ";
    }
    return out;
}

} // namespace

// Two real copies on one data folder: "%1%" (a score and the chapter-one
// medal) and Zed, who copy B plays. Copy A chooses, adds, renames or
// deletes players while B is in play; B then saves its scene and reaches
// chapter one's tally. B's play reaches Zed alone, under the name Zed has
// then; where A deleted Zed it reaches no one (no other player, not the
// installation, no row or medal in the high scores), and B is told.
TEST_F(SettingsTest, ACopySavesToThePlayerItPlaysWhateverAnotherCopyDoes)
{
    const std::filesystem::path user = Root("home/user").CStr();
    const struct
    {
        const char* what;
        std::function<void(Settings&)> act; // copy A's, in the main menu
        const char* found;                  // at the next start
        bool gone;
    } cases[] = {
        {"A chooses %1%", [](Settings& a) { a.SetCurrentUser(0); },
         "install:-,-,-,- %1%:-,-,-,- Zed:1,hog_b,1,0 row200000=Zed medals:%1%=1 medals:Zed=1 ", false},
        {"A adds Kim", [](Settings& a) { a.CreateNewUser("Kim"); },
         "install:-,-,-,- %1%:-,-,-,- Zed:1,hog_b,1,0 Kim:-,-,-,- row200000=Zed medals:%1%=1 medals:Zed=1 ",
         false},
        {"A renames Zed", [](Settings& a) { ASSERT_TRUE(a.ChangeCurrentUserName("Ann")); },
         "install:-,-,-,- %1%:-,-,-,- Ann:1,hog_b,1,0 row200000=Ann medals:%1%=1 medals:Ann=1 ", false},
        {"A deletes Zed", [](Settings& a) { ASSERT_TRUE(a.DeleteUser(1)); },
         "install:-,-,-,- %1%:-,-,-,- medals:%1%=1 ", true},
        {"A deletes Zed and adds Kim",
         [](Settings& a)
         {
             ASSERT_TRUE(a.DeleteUser(1));
             a.CreateNewUser("Kim");
         },
         "install:-,-,-,- %1%:-,-,-,- Kim:-,-,-,- medals:%1%=1 ", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAnew(user);
        Make();
        const uint8_t chapterOne[] = {1};
        mSettings->CreateNewUser("%1%");
        mSettings->SubmitScoreAndMedals(191900, chapterOne, 1);
        mSettings->CreateNewUser("Zed");
        ShutdownAllServices();

        OtherCopy b(
            [this](OtherCopy& test)
            {
                Settings* settings = Make();
                PrefsSetInt("progress", 1, GameCurrentUser(), true);
                if (!test.Signal() || !test.Wait())
                    return 10;
                // B plays on: its scene is saved, then the chapter's tally.
                PrefsSetText("curgame", "hog_b", GameCurrentUser(), true);
                RecordCompletion(*settings->GetPrefs(), GameCurrentUser(), 1,
                                 ChapterOneTally("zed-chapter-1-b", 200000));
                PrefsSetInt("chapter_done_1", 1, GameCurrentUser(), true);
                settings->PayOwedTallies(GameCurrentUser());
                const bool told = settings->GetPrefs()->WasHeldUserFoundGone();
                ShutdownAllServices();
                return told ? 3 : 0;
            });
        ASSERT_TRUE(b.Started());
        ASSERT_TRUE(b.Wait());
        Make();
        c.act(*mSettings);
        ShutdownAllServices();
        ASSERT_TRUE(b.Signal());
        EXPECT_EQ(b.Finish(), c.gone ? 3 : 0);
        Make();
        EXPECT_EQ(PlayersAndTallies(*mSettings), c.found);
        ShutdownAllServices();
    }
}

// Both copies play Zed to chapter one's tally at once. The one whose commit
// marks the chapter done owns the completion: the other finds it done in
// the file at its commit, owes nothing of its own, and the high scores get
// one row and one medal, from the first.
TEST_F(SettingsTest, AChapterCompletedInTwoCopiesAtOnceIsCountedOnce)
{
    const std::filesystem::path user = Root("home/user").CStr();
    StartAnew(user);
    Make();
    mSettings->CreateNewUser("Zed");
    ShutdownAllServices();
    OtherCopy b(
        [this](OtherCopy& test)
        {
            Settings* settings = Make();
            // The tally opens before the other copy's commit, and commits after.
            RecordCompletion(*settings->GetPrefs(), GameCurrentUser(), 1,
                             ChapterOneTally("zed-chapter-1-b", 210000));
            if (!test.Signal() || !test.Wait())
                return 10;
            PrefsSetInt("chapter_done_1", 1, GameCurrentUser(), true);
            const bool owes =
                settings->GetPrefs()->GetIntValue("tally_owed_1", 0, GameCurrentUser()) == 1 &&
                settings->GetPrefs()->GetValue("tally_id_1", "", GameCurrentUser()) == "zed-chapter-1-b";
            settings->PayOwedTallies(GameCurrentUser());
            ShutdownAllServices();
            return owes ? 4 : 0;
        });
    ASSERT_TRUE(b.Started());
    ASSERT_TRUE(b.Wait());
    Make();
    RecordCompletion(*mSettings->GetPrefs(), GameCurrentUser(), 1,
                     ChapterOneTally("zed-chapter-1-a", 200000));
    PrefsSetInt("chapter_done_1", 1, GameCurrentUser(), true);
    ASSERT_TRUE(b.Signal());
    EXPECT_EQ(b.Finish(), 0);
    EXPECT_TRUE(mSettings->PayOwedTallies(GameCurrentUser()));
    ShutdownAllServices();
    Make();
    EXPECT_EQ(PlayersAndTallies(*mSettings), "install:-,-,-,- Zed:-,-,1,0 row200000=Zed medals:Zed=1 ");
    const std::string rows = HiscoreFields(*mSettings->GetHiscores(), {"Zed"}, "Zed");
    EXPECT_EQ(rows.find("score=210000"), std::string::npos) << rows;
}

// Zed, whom this copy plays, is deleted by another copy. This copy's next
// save reaches no one, and the player is told once, on screen, what
// happened; the main menu and "Not you?" show no other player's name or
// progress as Zed's.
TEST_F(SettingsTest, APlayerAnotherCopyDeletedIsToldOnceAndSavedNoMore)
{
    StartWithGameTexts();
    Make();
    mSettings->CreateNewUser("%1%");
    PrefsSetInt("progress", 5, GameCurrentUser(), true);
    mSettings->CreateNewUser("Zed");
    ASSERT_EQ(GameCurrentUser(), 1);
    {
        TPrefsDB other(true);
        ASSERT_TRUE(other.DeleteUser(1));
    }
    EXPECT_FALSE(IsSaveNoticeDue());
    PrefsSetInt("progress", 9, GameCurrentUser(), true);
    EXPECT_EQ(
        std::string(TakeSaveNoticeText().CStr()),
        "Your player was deleted in another copy of the game, so nothing more of this game is saved. Choose "
        "or add a player with \"Not you?\" to save again.");
    PrefsSetInt("progress", 10, GameCurrentUser(), true);
    EXPECT_FALSE(IsSaveNoticeDue());
    EXPECT_EQ(GameCurrentUser(), 1);
    EXPECT_EQ(mSettings->GetCurrentUserName().Length(), 0);
    EXPECT_EQ(PrefsGetInt("progress", -1, GameCurrentUser()), -1);
    EXPECT_EQ(PrefsGetInt("progress", -1, -1), -1);
    // Choosing "%1%" again saves to her.
    mSettings->SetCurrentUser(0);
    PrefsSetInt("progress", 6, GameCurrentUser(), true);
    ShutdownAllServices();
    Make();
    EXPECT_EQ(mSettings->GetNumUsers(), 1);
    EXPECT_EQ(std::string(mSettings->GetCurrentUserName().CStr()), "%1%");
    EXPECT_EQ(PrefsGetInt("progress", -1, 0), 6);
    EXPECT_EQ(PrefsGetInt("progress", -1, -1), -1);
}

// Two real copies on one data folder, both listing Lou alone: copy A adds
// Kim, who finishes chapter one; copy B then adds a Kim of its own, or
// renames Lou to Kim. The saved game refuses B both inside the write that
// would make them (no notice: nothing failed to save), so the saved game
// never holds two Kims to share one row and medal; read again, B's list
// shows A's Kim.
TEST_F(SettingsTest, TwoCopiesNeverMakeTwoPlayersOfOneName)
{
    const std::filesystem::path user = Root("home/user").CStr();
    StartAnew(user);
    Make();
    mSettings->CreateNewUser("Lou");
    ShutdownAllServices();
    OtherCopy b(
        [this](OtherCopy& test)
        {
            Settings* settings = Make();
            if (!test.Signal() || !test.Wait())
                return 10;
            int wrong = 0;
            if (settings->CreateNewUser("Kim") || settings->GetNumUsers() != 1)
                wrong |= 1;
            if (settings->ChangeCurrentUserName("Kim") || !(settings->GetCurrentUserName() == "Lou"))
                wrong |= 2;
            if (IsSaveNoticeDue())
                wrong |= 4;
            settings->RereadPlayers();
            if (!settings->IsNameInUse("Kim") || settings->GetNumUsers() != 2)
                wrong |= 8;
            ShutdownAllServices();
            return wrong;
        });
    ASSERT_TRUE(b.Started());
    ASSERT_TRUE(b.Wait());
    Make();
    ASSERT_TRUE(mSettings->CreateNewUser("Kim"));
    RecordCompletion(*mSettings->GetPrefs(), GameCurrentUser(), 1, ChapterOneTally("kim-chapter-1", 200000));
    PrefsSetInt("chapter_done_1", 1, GameCurrentUser(), true);
    EXPECT_TRUE(mSettings->PayOwedTallies(GameCurrentUser()));
    ShutdownAllServices();
    ASSERT_TRUE(b.Signal());
    EXPECT_EQ(b.Finish(), 0);
    Make();
    EXPECT_EQ(PlayersAndTallies(*mSettings),
              "install:-,-,-,- Lou:-,-,-,- Kim:-,-,1,0 row200000=Kim medals:Kim=1 ");
}

// Two real copies on one data folder with "%1%" and Zed; copy A plays "%1%"
// and has listed both when copy B deletes Zed and adds Kim. Read again, A's
// list is the saved game's: Kim is in it and Zed is not. Choosing Zed from
// the list A read before is refused and told, and plays no one; choosing
// Kim plays Kim, saved to Kim alone.
TEST_F(SettingsTest, AChoiceReadBeforeAnotherCopyChangedThePlayersPlaysNoOneItDeleted)
{
    StartWithGameTexts();
    Make();
    mSettings->CreateNewUser("%1%");
    mSettings->CreateNewUser("Zed");
    mSettings->SetCurrentUser(0);
    ShutdownAllServices();
    // B starts once A has listed the players.
    OtherCopy b(
        [this](OtherCopy& test)
        {
            if (!test.Wait())
                return 10;
            Settings* settings = Make();
            const bool made = settings->DeleteUser(1) && settings->CreateNewUser("Kim");
            ShutdownAllServices();
            return made ? 0 : 11;
        });
    ASSERT_TRUE(b.Started());
    Make();
    ASSERT_EQ(mSettings->GetNumUsers(), 2);
    ASSERT_EQ(std::string(mSettings->GetUserName(1).CStr()), "Zed");
    ASSERT_TRUE(b.Signal());
    ASSERT_EQ(b.Finish(), 0);

    EXPECT_FALSE(mSettings->SetCurrentUser(1));
    EXPECT_EQ(GameCurrentUser(), -1);
    EXPECT_EQ(
        std::string(TakeSaveNoticeText().CStr()),
        "Your player was deleted in another copy of the game, so nothing more of this game is saved. Choose "
        "or add a player with \"Not you?\" to save again.");
    mSettings->RereadPlayers();
    ASSERT_EQ(mSettings->GetNumUsers(), 2);
    EXPECT_EQ(std::string(mSettings->GetUserName(0).CStr()), "%1%");
    EXPECT_EQ(std::string(mSettings->GetUserName(1).CStr()), "Kim");
    EXPECT_TRUE(mSettings->SetCurrentUser(1));
    PrefsSetInt("progress", 4, GameCurrentUser(), true);
    ShutdownAllServices();
    Make();
    EXPECT_EQ(PlayersAndTallies(*mSettings), "install:-,-,-,- %1%:-,-,-,- Kim:4,-,-,- ");
    EXPECT_EQ(std::string(mSettings->GetCurrentUserName().CStr()), "Kim");
}

// Two real copies on one data folder, both listing nine players, each adding
// one: in turns (A first, B's list read before A's player was made) and at
// once. The saved game checks the number inside the write that makes the
// player, so exactly one is made and the other refused, with no notice
// (nothing failed to save): the saved game never holds more players than
// the choice lists, and read again each copy lists the file's ten.
TEST_F(SettingsTest, TwoCopiesNeverMakeMorePlayersThanTheChoiceLists)
{
    const std::filesystem::path user = Root("home/user").CStr();
    for (const bool turns : {true, false})
    {
        SCOPED_TRACE(turns ? "in turns" : "at once");
        StartAnew(user);
        Make();
        std::string nine;
        for (int i = 0; i < 9; ++i)
        {
            ASSERT_TRUE(mSettings->CreateNewUser(TString::Format("P%d", i)));
            nine += "P" + std::to_string(i) + ":-,-,-,- ";
        }
        ShutdownAllServices();
        // B's exit status: 1 when it made Bo, and a bit of its own for each
        // thing it found wrong.
        OtherCopy b(
            [this](OtherCopy& test)
            {
                Settings* settings = Make();
                if (settings->GetNumUsers() != 9 || !test.Signal() || !test.Wait())
                    return 10;
                const bool made = settings->CreateNewUser("Bo");
                int status = made ? 1 : 0;
                if (IsSaveNoticeDue())
                    status |= 4;
                settings->RereadPlayers();
                if (settings->GetNumUsers() != 10 || settings->IsNameInUse("Bo") != made)
                    status |= 8;
                ShutdownAllServices();
                return status;
            });
        ASSERT_TRUE(b.Started());
        ASSERT_TRUE(b.Wait());
        Make();
        bool made = false;
        if (turns)
        {
            made = mSettings->CreateNewUser("Ax");
            ASSERT_TRUE(b.Signal());
        }
        else
        {
            ASSERT_TRUE(b.Signal());
            made = mSettings->CreateNewUser("Ax");
        }
        const int status = b.Finish();
        EXPECT_EQ(status & ~1, 0);
        EXPECT_NE(made, (status & 1) != 0);
        if (turns)
        {
            EXPECT_TRUE(made);
        }
        EXPECT_FALSE(IsSaveNoticeDue());
        mSettings->RereadPlayers();
        EXPECT_EQ(mSettings->GetNumUsers(), 10);
        ShutdownAllServices();
        Make();
        EXPECT_EQ(PlayersAndTallies(*mSettings),
                  "install:-,-,-,- " + nine + (made ? "Ax" : "Bo") + ":-,-,-,- ");
    }
}

namespace
{

// The players a settings service lists, in order.
std::string Listed(Settings& settings)
{
    std::string out;
    for (int i = 0; i < settings.GetNumUsers(); ++i)
        out += std::string(settings.GetUserName(i).CStr()) + " ";
    return out;
}

} // namespace

// Two real copies on one data folder; copy A plays Solo, greeted, and has
// listed the players when copy B changes them and quits (B leaves Solo
// greeted where Solo stays). A then deletes Solo. The player A plays next
// is picked among the players the saved game holds as the deletion is
// written, the one before Solo there or else the last: nobody only when
// nobody is left, never one B deleted, and A is not told its player was
// deleted in another copy. A's list is the saved game's, the saved game
// greets the player picked, and the next start plays them.
TEST_F(SettingsTest, ADeletionPicksThePlayerAmongThoseTheSavedGameHolds)
{
    const std::filesystem::path user = Root("home/user").CStr();
    const struct
    {
        const char* what;
        std::vector<const char*> players;      // Solo last, played and greeted
        std::function<bool(Settings&)> change; // copy B's
        const char* picked;                    // empty: nobody
        const char* left;
    } cases[] = {
        {"B adds Yv", {"Solo"}, [](Settings& b) { return b.CreateNewUser("Yv"); }, "Yv", "Yv "},
        {"B deletes the player before Solo",
         {"Ann", "Zed", "Solo"},
         [](Settings& b) { return b.DeleteUser(1) && b.SetCurrentUser(1); },
         "Ann",
         "Ann "},
        {"B deletes the only other player",
         {"Zed", "Solo"},
         [](Settings& b) { return b.DeleteUser(0) && b.SetCurrentUser(0); },
         "",
         ""},
        {"B adds Yv and deletes the player before Solo",
         {"Ann", "Zed", "Solo"},
         [](Settings& b) { return b.CreateNewUser("Yv") && b.DeleteUser(1) && b.SetCurrentUser(1); },
         "Ann",
         "Ann Yv "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAnew(user);
        Make();
        for (const char* name : c.players)
            ASSERT_TRUE(mSettings->CreateNewUser(name));
        ShutdownAllServices();
        // B starts once A has listed the players, and quits.
        OtherCopy b(
            [this, &c](OtherCopy& test)
            {
                if (!test.Wait())
                    return 10;
                Settings* settings = Make();
                const bool made = c.change(*settings);
                ShutdownAllServices();
                return made ? 0 : 11;
            });
        ASSERT_TRUE(b.Started());
        Make();
        ASSERT_EQ(std::string(mSettings->GetCurrentUserName().CStr()), "Solo");
        const int solo = mSettings->GetCurrentUser();
        ASSERT_TRUE(b.Signal());
        ASSERT_EQ(b.Finish(), 0);

        ASSERT_TRUE(mSettings->DeleteUser(solo));
        EXPECT_EQ(std::string(mSettings->GetCurrentUserName().CStr()), c.picked);
        EXPECT_EQ(GameCurrentUser() >= 0, c.picked[0] != 0);
        EXPECT_EQ(Listed(*mSettings), c.left);
        EXPECT_FALSE(mSettings->GetPrefs()->WasHeldUserFoundGone());
        EXPECT_FALSE(IsSaveNoticeDue());
        ShutdownAllServices();

        Make();
        EXPECT_EQ(Listed(*mSettings), c.left);
        const int greeted = mSettings->GetPrefs()->GetGreetedUser("curuser");
        EXPECT_EQ(std::string(greeted >= 0 ? mSettings->GetUserName(greeted).CStr() : ""), c.picked);
        EXPECT_EQ(std::string(mSettings->GetCurrentUserName().CStr()), c.picked);
        EXPECT_EQ(GameCurrentUser() >= 0, c.picked[0] != 0);
        ShutdownAllServices();
    }
}

// The player a deletion picks is played at once, as a choice of them plays
// them: the high scores take what the game submits next under their name,
// and the volumes are theirs (the headless platform has no sound manager;
// the movies' volume, the music level, shows them applied).
TEST_F(SettingsTest, ADeletionsPickCarriesTheHighScoresPlayerAndTheVolumesToThePlayerPicked)
{
    StartPlatform();
    Make();
    for (const char* name : {"Ann", "Solo"})
        ASSERT_TRUE(mSettings->CreateNewUser(name));
    TPrefsDB& prefs = *mSettings->GetPrefs();
    const struct
    {
        const char* key;
        int ann;
        int solo;
    } levels[] = {{"soundlevel", 200, 800}, {"musiclevel", 300, 900}, {"voicelevel", 400, 700}};
    for (const auto& level : levels)
    {
        ASSERT_TRUE(prefs.SetIntValue(level.key, level.ann, 0, true));
        ASSERT_TRUE(prefs.SetIntValue(level.key, level.solo, 1, true));
    }
    ASSERT_TRUE(mSettings->SetCurrentUser(1));
    ASSERT_STREQ(mPlatform->GetStringTable()->GetString("FLASH_volume").CStr(), "90");

    ASSERT_TRUE(mSettings->DeleteUser(1));
    ASSERT_STREQ(mSettings->GetCurrentUserName().CStr(), "Ann");
    // The volumes are applied from Ann's levels: the movies play at her
    // music level.
    EXPECT_STREQ(mPlatform->GetStringTable()->GetString("FLASH_volume").CStr(), "30");

    mSettings->SubmitScoreAndMedals(12345, nullptr, 0);
    int rank = 0, score = -1;
    char name[64] = {}, anonymous = 0, data[64] = {};
    ASSERT_TRUE(mSettings->GetHiscores()->GetScore(true, 0, &rank, name, sizeof name, &anonymous, &score,
                                                   data, sizeof data));
    EXPECT_EQ(score, 12345);
    EXPECT_STREQ(name, "Ann");
}

// The player a deletion picks is greeted by the deletion's own write: a run
// killed right after it (here every later write is refused, the quit's
// too) leaves the saved game greeting that player, not the deleted one,
// and the next start plays them.
TEST_F(SettingsTest, AKillRightAfterADeletionLeavesThePlayerPickedGreeted)
{
    {
        SqliteFaults faults(SqliteFaults::Fault::kNone);
        Make();
        for (const char* name : {"Ann", "Solo", "Bo"})
            ASSERT_TRUE(mSettings->CreateNewUser(name));
        ASSERT_TRUE(mSettings->SetCurrentUser(1));
        faults.FullAfter(1);
        ASSERT_TRUE(mSettings->DeleteUser(1));
        EXPECT_EQ(std::string(mSettings->GetCurrentUserName().CStr()), "Ann");
        ShutdownAllServices();
    }
    Make();
    EXPECT_EQ(Listed(*mSettings), "Ann Bo ");
    EXPECT_EQ(mSettings->GetPrefs()->GetGreetedUser("curuser"), 0);
    EXPECT_EQ(std::string(mSettings->GetCurrentUserName().CStr()), "Ann");
}
