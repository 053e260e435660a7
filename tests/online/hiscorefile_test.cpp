#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "compat/testhooks.h"
#include "data/cipher.h"
#include "hiscorefields.h"
#include "hiscorefixture.h"
#include "loopbackserver.h"
#include "online/hiscorestate.h"
#include "online/tqmhiscores.h"
#include "tests/compat/forkedrun.h"
#include "tests/support/filledfifo.h"

namespace
{

class HiscoreFileTest : public HiscoreFixture
{
protected:
    void SetUp() override
    {
        HiscoreFixture::SetUp();
        // Accounts are remembered with submissions, which carry a password
        // only to an https server; nothing answers at this one.
        TPlatform::SetSetting(
            "hiscoreserver",
            ("https://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/go/hiscore").c_str());
    }

    std::string ReadUserFile(const char* name) const
    {
        std::ifstream in(UserFile(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteUserFile(const char* name, const std::string& bytes) const
    {
        std::ofstream(UserFile(name), std::ios::binary) << bytes;
    }

    // The document inside "user:hiscore.dat", deciphered with the game's key.
    std::string Document() const
    {
        std::string bytes = ReadUserFile("hiscore.dat");
        if (bytes.size() <= 8)
            return std::string();
        TCipher cipher(kTestKey);
        int n = static_cast<int>(bytes.size()) - 8;
        int size = cipher.Decrypt(bytes.data(), n, nullptr, 0, false);
        std::vector<char> out(static_cast<size_t>(size) + 1, 0);
        cipher.Decrypt(bytes.data(), n, out.data(), size, false);
        return std::string(out.data());
    }

    // A file in the client's layout around a document of the test's own.
    static std::string MakeFile(const std::string& document)
    {
        TCipher cipher(kTestKey);
        int size = cipher.Encrypt(document.c_str(), static_cast<int>(document.size()) + 1, nullptr, 0, false);
        std::string body(static_cast<size_t>(size), '\0');
        cipher.Encrypt(document.c_str(), static_cast<int>(document.size()) + 1, body.data(), size, false);
        return WithCheck(body);
    }

    // Ciphertext followed by its right check value.
    static std::string WithCheck(const std::string& body)
    {
        TCipher cipher(kTestKey);
        uint32_t check =
            HiscoreChecksum(static_cast<int>(body.size()), reinterpret_cast<const uint8_t*>(body.data()));
        uint8_t bytes[4] = {uint8_t(check), uint8_t(check >> 8), uint8_t(check >> 16), uint8_t(check >> 24)};
        std::string tail(8, '\0');
        cipher.Encrypt(bytes, 4, tail.data(), 8, false);
        return body + tail;
    }

    // One block whose plaintext ends in a padding count larger than the
    // block: it deciphers to nothing, yet its check value is right.
    static std::string Undecipherable()
    {
        TCipher cipher(kTestKey);
        const char plain[8] = {'<', 'x', '/', '>', 0, 0, 0, 0x7F};
        std::string block(16, '\0');
        EXPECT_EQ(cipher.Encrypt(plain, 8, block.data(), 16, false), 0);
        block.resize(8);
        uint32_t check = HiscoreChecksum(8, reinterpret_cast<const uint8_t*>(block.data()));
        uint8_t bytes[4] = {uint8_t(check), uint8_t(check >> 8), uint8_t(check >> 16), uint8_t(check >> 24)};
        std::string tail(8, '\0');
        cipher.Encrypt(bytes, 4, tail.data(), 8, false);
        EXPECT_EQ(cipher.Decrypt(block.data(), 8, nullptr, 0, false), 0);
        return block + tail;
    }

    // Removes every file of the user data folder.
    void ClearUserFolder() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
            std::filesystem::remove_all(entry.path());
    }

    // A client with two players who each have a row, a medal and a
    // remembered account; "ada" is its player.
    std::unique_ptr<TQmHiscores> TwoPlayers()
    {
        auto h = NewClient(true, "ada");
        for (const char* player : {"bob", "ada"})
        {
            const std::string name = player;
            h->SetParameter(1, player);
            h->AddLocalScore(name == "ada" ? 500 : 400, false, player);
            h->AddMedal("gold", 0, player);
            EXPECT_TRUE(h->Submit(("acct-" + name).c_str(), ("pw-" + name).c_str(), 1, 1));
            Finish(*h);
        }
        return h;
    }

    // The file as the game writes it for "%1%", who scored 191900 in the
    // story and holds the chapter-one medal; the user folder holds nothing else.
    std::string ChapterFile()
    {
        ClearUserFolder();
        {
            auto h = NewClient(true, "%1%");
            h->SetParameter(2, kStory);
            h->AddLocalScore(191900, true, nullptr);
            h->AddMedal("tavelin-hallix_chapter01", 0, TString());
        }
        return ReadUserFile("hiscore.dat");
    }

    // The file with two of its 8-byte cipher blocks swapped (counted from 0):
    // the check value, an exclusive or by position modulo 4, stays the same.
    static std::string SwapBlocks(std::string file, size_t a, size_t b)
    {
        std::swap_ranges(file.begin() + static_cast<long>(a * 8), file.begin() + static_cast<long>(a * 8 + 8),
                         file.begin() + static_cast<long>(b * 8));
        return file;
    }

    static constexpr const char* kStory = "tavelin-hallix_story";

    static unsigned Mode(const std::filesystem::path& p)
    {
        struct stat st = {};
        stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
};

TEST(HiscoreChecksumTest, XorsEachByteIntoItsPlaceModuloFour)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(HiscoreChecksum(5, bytes), 0x04030204u);
    EXPECT_EQ(HiscoreChecksum(0, bytes), 0u);
}

TEST_F(HiscoreFileTest, TablesMedalsAndAccountsComeBack)
{
    {
        auto h = NewClient();
        h->AddLocalScore(300, false, "a&b");
        h->AddLocalScore(500, false, "<c>");
        h->AddMedal("gold \"one\"", 0, "m");
        // Remembering happens with a submission; without a server it fails, the
        // account stays.
        ASSERT_TRUE(h->Submit("Ann Account", "s3cret pass", 1, 1));
        Finish(*h);
    }
    auto h = NewClient();
    ASSERT_EQ(h->GetScoreCount(true), 2);
    int rank = 0, score = 0;
    char data[16];
    ASSERT_TRUE(h->GetScore(true, 1, &rank, nullptr, 0, nullptr, &score, data, sizeof data));
    EXPECT_EQ(score, 300);
    EXPECT_EQ(rank, 2);
    EXPECT_STREQ(data, "a&b");
    TString name, password;
    ASSERT_TRUE(h->GetRememberedAccount(&name, &password));
    EXPECT_STREQ(name.CStr(), "Ann Account");
    EXPECT_STREQ(password.CStr(), "s3cret pass");
    TString medal;
    ASSERT_TRUE(h->GetMedal(0, &medal, nullptr, nullptr, nullptr));
    EXPECT_STREQ(medal.CStr(), "gold \"one\"");
}

TEST_F(HiscoreFileTest, RememberedPasswordIsNotReadableWithTheGamesKeyAndFilesAreOwnerOnly)
{
    {
        auto h = NewClient();
        h->AddLocalScore(10, false, nullptr);
        ASSERT_TRUE(h->Submit("acct", "s3cret", 1, 1));
        Finish(*h);
    }
    std::string document = Document();
    ASSERT_NE(document.find("<user"), std::string::npos) << document;
    EXPECT_EQ(document.find("s3cret"), std::string::npos) << document;
    EXPECT_EQ(Log().find("s3cret"), std::string::npos);
    EXPECT_EQ(Mode(UserFile("hiscore.dat")), 0600u);
    EXPECT_EQ(Mode(UserFile("hiscorekey.dat")), 0600u);
    // Nothing of the temporary file is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(mRoot / "home/user"))
        files += e.path().filename().string().rfind("hiscore", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 2);

    // Without the user's own key the password cannot be had; the account name stays.
    std::filesystem::remove(UserFile("hiscorekey.dat"));
    auto h = NewClient();
    TString name, password = "x";
    ASSERT_TRUE(h->GetRememberedAccount(&name, &password));
    EXPECT_STREQ(name.CStr(), "acct");
    EXPECT_EQ(password.Length(), 0);
}

TEST_F(HiscoreFileTest, DocumentHasTheFixedOrderAndForm)
{
    {
        auto h = NewClient();
        h->AddLocalScore(42, false, "gd");
        h->AddMedal("m1", 1, "");
    }
    std::string document = Document();
    EXPECT_EQ(
        document.rfind("<?xml version=\"1.0\"?>\n<score\n    name=\"story\">\n    <row\n        rank=\"1\"\n"
                       "        score=\"42\"\n        submit=\"0\"\n        guid=\"",
                       0),
        0u)
        << document;
    size_t medals = document.find("<medals\n    user=\"ann\">\n    <medal\n        medalname=\"m1\"\n"
                                  "        type=\"type\"\n        mode=\"story\"\n        gameData=\"\"\n"
                                  "        submit=\"0\">\n    </medal>\n</medals>\n");
    EXPECT_NE(medals, std::string::npos) << document;
    EXPECT_NE(document.find("version=\"1.2\""), std::string::npos);
}

TEST_F(HiscoreFileTest, AChangedByteMakesTheFileIgnoredWithItsLogLine)
{
    {
        auto h = NewClient();
        h->AddLocalScore(42, false, nullptr);
    }
    std::string good = ReadUserFile("hiscore.dat");
    ASSERT_GT(good.size(), 16u);
    for (size_t at : {size_t(0), size_t(5), good.size() / 2, good.size() - 9})
    {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x01);
        WriteUserFile("hiscore.dat", bad);
        InitLog(Path("log")); // a fresh log for each case
        auto h = NewClient(false);
        EXPECT_EQ(h->GetScoreCount(true), 0) << at;
        EXPECT_NE(Log().find("HiScores: Checksum did not match! Ignoring saved score data."),
                  std::string::npos)
            << at;
    }
}

TEST_F(HiscoreFileTest, ARightCheckValueOverDataThatDoesNotDecipherIsRefusedAsDamaged)
{
    WriteUserFile("hiscore.dat", Undecipherable());

    auto h = NewClient(false);
    EXPECT_EQ(h->GetScoreCount(true), 0);
    EXPECT_EQ(Log().find("Checksum did not match"), std::string::npos) << Log();
    EXPECT_NE(Log().find("HiScores: saved score data is damaged; ignoring it"), std::string::npos) << Log();
}

TEST_F(HiscoreFileTest, TheUserKeyIsReadOncePerLoadAndOncePerSave)
{
    HiscoreUserKey maker; // makes the key file
    std::string document = "<?xml version=\"1.0\"?>\n";
    const int kAccounts = 40;
    for (int i = 0; i < kAccounts; ++i)
    {
        std::string n = std::to_string(i);
        document += "<user player=\"p" + n + "\" name=\"a" + n + "\" pass=\"" +
                    maker.Seal(("pw" + n).c_str()).CStr() + "\"/>\n";
    }
    WriteUserFile("hiscore.dat", MakeFile(document));

    int before = HiscoreKeyFileReads();
    auto h = NewClient(true, "p7");
    EXPECT_EQ(HiscoreKeyFileReads() - before, 1);
    h->AddLocalScore(5, false, nullptr);
    EXPECT_EQ(HiscoreKeyFileReads() - before, 2);

    // Every account still seals and unseals with the one key.
    auto again = NewClient(false, "p33");
    TString name, password;
    ASSERT_TRUE(again->GetRememberedAccount(&name, &password));
    EXPECT_STREQ(name.CStr(), "a33");
    EXPECT_STREQ(password.CStr(), "pw33");
    again->SetParameter(1, "p0");
    ASSERT_TRUE(again->GetRememberedAccount(&name, &password));
    EXPECT_STREQ(password.CStr(), "pw0");
}

TEST_F(HiscoreFileTest, ShortFilesAreIgnoredSilently)
{
    WriteUserFile("hiscore.dat", std::string(8, 'x'));
    auto h = NewClient(false);
    EXPECT_EQ(h->GetScoreCount(true), 0);
    EXPECT_EQ(Log().find("Checksum"), std::string::npos);
}

TEST_F(HiscoreFileTest, ATableWithoutRowsIsWrittenButDoesNotComeBack)
{
    {
        auto h = NewClient();
        h->AddLocalScore(42, false, nullptr);
        h->DeleteUserScores("ann");
        EXPECT_NE(Document().find("<score\n    name=\"story\">\n</score>"), std::string::npos) << Document();
    }
    auto h = NewClient();
    h->SetParameter(1, "bob");
    h->AddLocalScore(7, false, nullptr);
    EXPECT_EQ(h->GetScoreCount(true), 1);
}

TEST_F(HiscoreFileTest, RowWithoutTextsReadsBackEmptyAndIsWrittenWithThreeAttributes)
{
    WriteUserFile(
        "hiscore.dat",
        MakeFile("<?xml version=\"1.0\"?>\n<score name=\"story\"><row rank=\"1\" score=\"9\" submit=\"1\"/>"
                 "</score>\n<medals user=\"\"><medal medalname=\"x\"/></medals>\n<other/>"));
    auto h = NewClient(true, "");
    int rank = 0, score = 0;
    char name[8] = "?", data[8] = "?";
    ASSERT_TRUE(h->GetScore(true, 0, &rank, name, sizeof name, nullptr, &score, data, sizeof data));
    EXPECT_EQ(score, 9);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(data, "");
    EXPECT_FALSE(h->GetPlayerScore(0, nullptr, nullptr, nullptr, 0)); // submitted
    EXPECT_EQ(h->GetMedalCount(), 0);
    h->AddMedal("m", 0, "");
    EXPECT_NE(Document().find("<row\n        rank=\"1\"\n        score=\"9\"\n        submit=\"1\">\n"),
              std::string::npos)
        << Document();
}

// The fields of a state with every name "ada" read as "ann".
std::string Renamed(std::string fields)
{
    for (size_t at; (at = fields.find("ada")) != std::string::npos;)
        fields.replace(at, 3, "ann");
    return fields;
}

// A renamed player keeps what they earned: rows, medals and the remembered
// account move to the new name, in the file too, and the client plays on as
// the new name. A new player of the old name then starts with nothing, and
// deleting that player takes nothing of the renamed one's.
TEST_F(HiscoreFileTest, ARenamedPlayerTakesRowsMedalsAndAccountAlong)
{
    std::string before;
    {
        auto h = NewClient(true, "ada");
        h->AddLocalScore(500, false, "first");
        h->AddMedal("gold", 0, "g");
        h->AddMedal("silver", 1, "s");
        ASSERT_TRUE(h->Submit("acct", "pw", 1, 1));
        Finish(*h);
        h->SetParameter(1, "bob");
        h->AddLocalScore(400, false, "b");
        h->SetParameter(1, "ada");
        h->AddLocalScore(300, false, "second");
        before = HiscoreFields(*h, {"ada", "bob"}, "ada");
        ASSERT_NE(before.find("player ada: medal 1: name=silver"), std::string::npos) << before;
        ASSERT_NE(before.find("player ada: account=acct password=pw"), std::string::npos) << before;

        ASSERT_TRUE(h->RenamePlayer("ada", "ann"));
        // The client's player followed, without being set again.
        EXPECT_EQ(h->GetMedalCount(), 2);
        EXPECT_TRUE(h->GetRememberedAccount(nullptr, nullptr));
        EXPECT_EQ(HiscoreFields(*h, {"ann", "bob", "ada"}, "ann"),
                  Renamed(before) + "player ada: medals=0 unsubmitted=0\n");
    }
    EXPECT_EQ(Document().find("\"ada\""), std::string::npos) << Document();
    auto h = NewClient(true, "ann");
    EXPECT_EQ(HiscoreFields(*h, {"ann", "bob"}, "ann"), Renamed(before));

    // A new "ada" starts with nothing; her row and medal are the only things
    // her deletion takes.
    h->SetParameter(1, "ada");
    EXPECT_EQ(h->GetMedalCount(), 0);
    EXPECT_FALSE(h->GetRememberedAccount(nullptr, nullptr));
    h->AddLocalScore(450, false, "new");
    h->AddMedal("gold", 0, "");
    h->DeleteUserScores("ada");
    EXPECT_EQ(HiscoreFields(*h, {"ann", "bob", "ada"}, "ann"),
              Renamed(before) + "player ada: medals=0 unsubmitted=0\n");
    EXPECT_EQ(HiscoreFields(*NewClient(false, "ann"), {"ann", "bob"}, "ann"), Renamed(before));
}

// Rows and medals already kept under the new name (left by an earlier player
// of that name) stay beside the renamed player's: every row is kept, and a
// medal held under both names is held once, the renamed player's own first.
TEST_F(HiscoreFileTest, RenamingOntoANameWithLeftoversKeepsBoth)
{
    auto h = NewClient(true, "ann");
    h->AddLocalScore(450, false, "left");
    h->AddMedal("gold", 0, "left");
    h->AddMedal("bronze", 0, "left");
    h->AddMedal("tin", 1, "left");
    h->SetParameter(1, "ada");
    h->AddLocalScore(500, false, "own");
    h->AddLocalScore(200, false, "own");
    h->AddMedal("gold", 0, "own");
    h->SetParameter(2, "other");
    h->AddMedal("tin", 1, "own"); // of another game mode: not the same medal
    h->SetParameter(2, "story");

    ASSERT_TRUE(h->RenamePlayer("ada", "ann"));
    const std::string expected = "row 0: rank=1 score=500 name=ann anonymous=1 data=own\n"
                                 "row 1: rank=2 score=450 name=ann anonymous=1 data=left\n"
                                 "row 2: rank=3 score=200 name=ann anonymous=1 data=own\n"
                                 "player ann: medals=4 unsubmitted=4\n"
                                 "player ann: medal 0: name=gold permode=0 mode=story data=own\n"
                                 "player ann: medal 1: name=tin permode=1 mode=other data=own\n"
                                 "player ann: medal 2: name=bronze permode=0 mode=story data=left\n"
                                 "player ann: medal 3: name=tin permode=1 mode=story data=left\n"
                                 "player ann: best kind 0: score=500 rank=1 data=own\n"
                                 "player ann: best kind 2: score=500 rank=1 data=own\n"
                                 "player ada: medals=0 unsubmitted=0\n";
    EXPECT_EQ(HiscoreFields(*h, {"ann", "ada"}, "ann"), expected);
    EXPECT_EQ(HiscoreFields(*NewClient(false, "ann"), {"ann", "ada"}, "ann"), expected);
}

// A rename the file cannot take changes nothing, in memory or on disk; the
// next save that works writes the old names.
TEST_F(HiscoreFileTest, ARenameTheFileCannotTakeChangesNothing)
{
    auto h = NewClient(true, "ada");
    h->AddLocalScore(500, false, "own");
    h->AddMedal("gold", 0, "");
    const std::string before = HiscoreFields(*h, {"ada", "ann"}, "ada");
    const std::string file = ReadUserFile("hiscore.dat");
    // A folder where the file is: the new file cannot be put in its place.
    std::filesystem::remove(UserFile("hiscore.dat"));
    std::filesystem::create_directories(UserFile("hiscore.dat") / "inside");

    EXPECT_FALSE(h->RenamePlayer("ada", "ann"));
    EXPECT_EQ(h->GetMedalCount(), 1); // still the player "ada"
    EXPECT_EQ(HiscoreFields(*h, {"ada", "ann"}, "ada"), before);

    std::filesystem::remove_all(UserFile("hiscore.dat"));
    WriteUserFile("hiscore.dat", file);
    h->SetParameter(1, "bob");
    h->AddLocalScore(100, false, "bob");
    EXPECT_EQ(Document().find("\"ann\""), std::string::npos) << Document();
    auto reread = NewClient(false, "ada");
    EXPECT_EQ(reread->GetMedalCount(), 1);
    EXPECT_TRUE(reread->GetPlayerScore(2, nullptr, nullptr, nullptr, 0));
}

// Deleting a player takes their rows, medals and remembered account, in the
// file too: a later player of the name is given none of them, and the other
// player keeps everything.
TEST_F(HiscoreFileTest, ADeletedPlayerLeavesNothingForALaterPlayerOfTheName)
{
    auto h = TwoPlayers();
    const std::string bob = "row 0: rank=1 score=400 name=bob anonymous=1 data=bob\n"
                            "player bob: medals=1 unsubmitted=1\n"
                            "player bob: medal 0: name=gold permode=0 mode=story data=bob\n"
                            "player bob: account=acct-bob password=pw-bob\n"
                            "player bob: best kind 0: score=400 rank=1 data=bob\n"
                            "player bob: best kind 2: score=400 rank=1 data=bob\n"
                            "player ada: medals=0 unsubmitted=0\n";
    h->DeleteUserScores("ada");
    EXPECT_EQ(HiscoreFields(*h, {"bob", "ada"}, "ada"), bob);
    EXPECT_EQ(Document().find("\"ada\""), std::string::npos) << Document();
    EXPECT_EQ(HiscoreFields(*NewClient(false, "ada"), {"bob", "ada"}, "ada"), bob);
}

// A deletion the file cannot take, or that cannot be finished elsewhere,
// changes nothing: memory and the file keep the player's rows, medals and
// account. What is done elsewhere runs only once the file holds the deletion.
TEST_F(HiscoreFileTest, ADeleteThatCannotBeSavedOrFinishedChangesNothing)
{
    auto h = TwoPlayers();
    const std::string before = HiscoreFields(*h, {"ada", "bob"}, "ada");
    ASSERT_NE(before.find("player ada: account=acct-ada"), std::string::npos) << before;
    const std::string file = ReadUserFile("hiscore.dat");

    // A folder where the file is: the new file cannot be put in its place.
    std::filesystem::remove(UserFile("hiscore.dat"));
    std::filesystem::create_directories(UserFile("hiscore.dat") / "inside");
    bool asked = false;
    EXPECT_FALSE(h->DeleteUserScores("ada", [&](const TString&) { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_NE(h->GetSaveError(), 0);
    EXPECT_EQ(HiscoreFields(*h, {"ada", "bob"}, "ada"), before);
    std::filesystem::remove_all(UserFile("hiscore.dat"));
    WriteUserFile("hiscore.dat", file);

    // The file took the deletion, but the rest of it failed: all is put back.
    EXPECT_FALSE(h->DeleteUserScores("ada",
                                     [&](const TString&)
                                     {
                                         asked = true;
                                         EXPECT_EQ(Document().find("\"ada\""), std::string::npos);
                                         return false;
                                     }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(h->GetSaveError(), 0);
    EXPECT_EQ(HiscoreFields(*h, {"ada", "bob"}, "ada"), before);
    EXPECT_EQ(HiscoreFields(*NewClient(false, "ada"), {"ada", "bob"}, "ada"), before);
}

TEST_F(HiscoreFileTest, NothingIsWrittenWithSavingDisabled)
{
    auto h = NewClient(false);
    h->AddLocalScore(1, false, nullptr);
    h->AddMedal("m", 0, "");
    EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat")));
}

// A file that is there but cannot be read at start (no permission, an I/O
// error, not a regular file) is not a missing one: it is left byte for byte
// for the whole run. Saves write nothing; a deletion or rename is refused
// whole, whether or not the player has anything in memory; and once the file
// can be read again every field comes back as it was.
TEST_F(HiscoreFileTest, AFileThatCannotBeReadIsLeftAsItIsForTheWholeRun)
{
    enum class Form
    {
        kReadFails,
        kFolder,
        kFifo
    };
    const struct
    {
        const char* what;
        Form form;
        int error;
        bool atOpen;
        HiscoreReadTrouble trouble;
    } cases[] = {
        {"no permission", Form::kReadFails, EACCES, true, HiscoreReadTrouble::kNoPermission},
        {"an I/O error", Form::kReadFails, EIO, false, HiscoreReadTrouble::kReadError},
        {"too many open files", Form::kReadFails, EMFILE, true, HiscoreReadTrouble::kOther},
        {"a folder", Form::kFolder, 0, false, HiscoreReadTrouble::kNotAFile},
        {"a FIFO", Form::kFifo, 0, false, HiscoreReadTrouble::kNotAFile},
    };
    const std::string path = UserFile("hiscore.dat").string();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearUserFolder();
        const std::string before = HiscoreFields(*TwoPlayers(), {"ada", "bob", "cy"}, "ada");
        ASSERT_NE(before.find("player ada: account=acct-ada password=pw-ada"), std::string::npos) << before;
        const std::string bytes = ReadUserFile("hiscore.dat");
        std::optional<FilledFifo> fifo;
        if (c.form == Form::kReadFails)
            compat::test::FailFileRead(path, c.error, c.atOpen);
        else
        {
            std::filesystem::rename(UserFile("hiscore.dat"), UserFile("hiscore.kept"));
            if (c.form == Form::kFolder)
                std::filesystem::create_directories(UserFile("hiscore.dat") / "inside");
            else
                fifo.emplace(path, "queued");
        }

        InitLog(Path("log"));
        auto run = NewClient(true, "cy");
        EXPECT_EQ(run->GetReadTrouble(), c.trouble);
        ASSERT_EQ(run->GetFileNotes().size(), 1u);
        EXPECT_EQ(run->GetFileNotes()[0].kind, HiscoreFileNote::kScoresLeft);
        EXPECT_EQ(run->GetFileNotes()[0].trouble, c.trouble);
        EXPECT_STREQ(run->GetFileNotes()[0].path.CStr(), path.c_str());
        EXPECT_NE(Log().find("HiScores: user:hiscore.dat could not be read; ignoring saved score data"),
                  std::string::npos)
            << Log();
        // A new player's scores and medal stay in memory only.
        run->AddLocalScore(700, false, "cy");
        run->AddMedal("gold", 0, "cy");
        EXPECT_EQ(run->GetMedalCount(), 1);
        EXPECT_FALSE(run->Save());
        // Refused, not failed: nothing waits to be written over it later.
        EXPECT_FALSE(run->HasUnsavedChanges());
        bool asked = false;
        EXPECT_FALSE(run->DeleteUserScores("ada", [&](const TString&) { return asked = true; }));
        EXPECT_FALSE(asked);
        EXPECT_FALSE(run->RenamePlayer("ada", "ann"));
        EXPECT_FALSE(run->RenamePlayer("cy", "dee"));
        EXPECT_EQ(run->GetMedalCount(), 1); // still the player "cy"
        run.reset();

        // What stands there is what stood there.
        if (c.form == Form::kReadFails)
        {
            EXPECT_EQ(ReadUserFile("hiscore.dat"), bytes);
            compat::test::FailFileRead(path, 0, true);
        }
        else
        {
            if (c.form == Form::kFolder)
                EXPECT_TRUE(std::filesystem::is_directory(UserFile("hiscore.dat") / "inside"));
            else
            {
                EXPECT_TRUE(std::filesystem::is_fifo(UserFile("hiscore.dat")));
                EXPECT_TRUE(fifo->Untouched());
                fifo.reset();
            }
            std::filesystem::remove_all(UserFile("hiscore.dat"));
            EXPECT_EQ(ReadUserFile("hiscore.kept"), bytes);
            std::filesystem::rename(UserFile("hiscore.kept"), UserFile("hiscore.dat"));
        }
        EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat.bad1")));
        EXPECT_EQ(HiscoreFields(*NewClient(false, "ada"), {"ada", "bob", "cy"}, "ada"), before);
    }
}

// A file kept on a disk that is not mounted yet, behind a link into a folder
// that is not there, is a file that cannot be read, not a missing one: a new
// player's tally leaves the link, a deletion or rename of a player in it is
// refused, and once the disk is back every field of that player is there.
// While the link works, saves replace the file it leads to and keep it.
TEST_F(HiscoreFileTest, AFileBehindALinkThatLeadsNowhereIsLeftUntilItComesBack)
{
    // The player's name is typed text, kept literally.
    const char* const player = "%1%";
    {
        auto h = NewClient(true, player);
        h->AddLocalScore(191900, false, "chp_01");
        h->AddMedal("chapter_one", 0, "chp_01");
    }
    const std::string before = HiscoreFields(*NewClient(false, player), {player, "Zed", "Ann"}, player);
    ASSERT_NE(before.find("score=191900 name=%1%"), std::string::npos) << before;
    ASSERT_NE(before.find("player %1%: medal 0: name=chapter_one"), std::string::npos) << before;
    const std::filesystem::path disk = mRoot / "disk", unmounted = mRoot / "disk.off";
    std::filesystem::create_directories(disk / "scores");
    std::filesystem::rename(UserFile("hiscore.dat"), disk / "scores/hiscore.dat");
    const std::string bytes = [&]
    {
        std::ifstream in(disk / "scores/hiscore.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    const std::filesystem::path link = UserFile("hiscore.dat");
    std::filesystem::create_symlink(disk / "scores/hiscore.dat", link);

    const struct
    {
        const char* what;
        std::function<bool(TQmHiscores&)> change; // false when refused
        bool refused;
    } cases[] = {
        {"a new player's tally",
         [](TQmHiscores& h)
         {
             h.AddLocalScore(200000, false, "chp_01");
             h.AddMedal("chapter_one", 0, "chp_01");
             return h.GetMedalCount() == 1 && !h.Save();
         },
         false},
        {"a deletion", [&](TQmHiscores& h) { return h.DeleteUserScores(player); }, true},
        {"a rename", [&](TQmHiscores& h) { return h.RenamePlayer(player, "Ann"); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::rename(disk, unmounted);
        InitLog(Path("log"));
        auto run = NewClient(true, "Zed");
        EXPECT_EQ(run->GetReadTrouble(), HiscoreReadTrouble::kOther);
        ASSERT_EQ(run->GetFileNotes().size(), 1u);
        EXPECT_EQ(run->GetFileNotes()[0].kind, HiscoreFileNote::kScoresLeft);
        EXPECT_STREQ(run->GetFileNotes()[0].path.CStr(), link.c_str());
        EXPECT_NE(
            Log().find("HiScores: user:hiscore.dat could not be read; ignoring saved score data (No such "
                       "file or directory: a link to " +
                       (std::filesystem::canonical(mRoot) / "disk/scores/hiscore.dat").string() + ")"),
            std::string::npos)
            << Log();
        EXPECT_EQ(c.change(*run), !c.refused);
        run.reset();
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), disk / "scores/hiscore.dat");
        EXPECT_FALSE(std::filesystem::exists(disk));
        EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat.bad1")));

        std::filesystem::rename(unmounted, disk);
        std::ifstream in(disk / "scores/hiscore.dat", std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) ==
                    bytes);
        EXPECT_EQ(HiscoreFields(*NewClient(false, player), {player, "Zed", "Ann"}, player), before);
    }

    // The disk is back: a save replaces the file the link leads to.
    {
        auto run = NewClient(true, "Zed");
        EXPECT_TRUE(run->GetFileNotes().empty());
        run->AddLocalScore(200000, false, "chp_01");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), disk / "scores/hiscore.dat");
    const std::string now = HiscoreFields(*NewClient(false, player), {player, "Zed", "Ann"}, player);
    EXPECT_NE(now.find("row 0: rank=1 score=200000 name=Zed"), std::string::npos) << now;
    EXPECT_NE(now.find("row 1: rank=2 score=191900 name=%1%"), std::string::npos) << now;
    EXPECT_NE(now.find("player %1%: medal 0: name=chapter_one"), std::string::npos) << now;
}

// A damaged file (its check value does not match, it does not decipher or
// parse, it is longer than any the client writes) keeps its log line, and its
// bytes are kept under the first free "hiscore.dat.bad<n>" before a new file
// is written. When no name is free it is left as it is, and nothing is saved.
TEST_F(HiscoreFileTest, ADamagedFileIsKeptAsideBeforeANewOneIsWritten)
{
    {
        auto h = NewClient();
        h->AddLocalScore(42, false, nullptr);
    }
    std::string changed = ReadUserFile("hiscore.dat");
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
    const struct
    {
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"a changed byte", changed, "HiScores: Checksum did not match! Ignoring saved score data."},
        {"does not decipher", Undecipherable(), "HiScores: saved score data is damaged; ignoring it"},
        {"does not parse", MakeFile("ZXML not compressed"),
         "HiScores: saved score data is damaged; ignoring it"},
        {"too long", std::string((16 << 20) + 1, 'x'),
         "HiScores: user:hiscore.dat is longer than 16777216 bytes; ignoring saved score data"},
    };
    ClearUserFolder();
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string aside = "hiscore.dat.bad" + std::to_string(++n);
        WriteUserFile("hiscore.dat", c.bytes);
        // Without saving nothing is moved.
        NewClient(false);
        EXPECT_FALSE(std::filesystem::exists(UserFile(aside.c_str())));

        InitLog(Path("log"));
        auto h = NewClient(true);
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        EXPECT_EQ(h->GetReadTrouble(), HiscoreReadTrouble::kNone);
        ASSERT_EQ(h->GetFileNotes().size(), 1u);
        EXPECT_EQ(h->GetFileNotes()[0].kind, HiscoreFileNote::kScoresMoved);
        EXPECT_STREQ(h->GetFileNotes()[0].path.CStr(), UserFile(aside.c_str()).c_str());
        EXPECT_TRUE(ReadUserFile(aside.c_str()) == c.bytes);
        EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat")));
        h->AddLocalScore(7, false, nullptr);
        EXPECT_EQ(NewClient(false)->GetScoreCount(true), 1);
        // Every earlier one is still there.
        for (int k = 1; k < n; ++k)
            EXPECT_TRUE(std::filesystem::exists(UserFile(("hiscore.dat.bad" + std::to_string(k)).c_str())));
    }

    // Every name taken: the damaged file stays where it is.
    for (int k = n + 1; k < 1000; ++k)
        WriteUserFile(("hiscore.dat.bad" + std::to_string(k)).c_str(), "");
    WriteUserFile("hiscore.dat", changed);
    auto h = NewClient(true);
    EXPECT_EQ(h->GetReadTrouble(), HiscoreReadTrouble::kDamagedKept);
    ASSERT_EQ(h->GetFileNotes().size(), 1u);
    EXPECT_EQ(h->GetFileNotes()[0].kind, HiscoreFileNote::kScoresLeft);
    h->AddLocalScore(7, false, nullptr);
    EXPECT_EQ(ReadUserFile("hiscore.dat"), changed);
}

// A damaged file behind a link the player placed is kept aside beside the
// file the link leads to, and the link stays: an empty file takes the damaged
// one's place, so a start before the next save finds nothing it cannot read,
// and the next save writes through the link.
TEST_F(HiscoreFileTest, ADamagedFileBehindALinkIsKeptAsideWhereItLiesAndTheLinkStays)
{
    const std::filesystem::path disk = mRoot / "disk";
    std::filesystem::create_directories(disk);
    const std::string damaged = Undecipherable();
    {
        std::ofstream out(disk / "hiscore.dat", std::ios::binary);
        out << damaged;
    }
    const std::filesystem::path link = UserFile("hiscore.dat");
    std::filesystem::create_symlink(disk / "hiscore.dat", link);

    {
        auto h = NewClient(true);
        EXPECT_EQ(h->GetReadTrouble(), HiscoreReadTrouble::kNone);
        ASSERT_EQ(h->GetFileNotes().size(), 1u);
        EXPECT_EQ(h->GetFileNotes()[0].kind, HiscoreFileNote::kScoresMoved);
        EXPECT_STREQ(h->GetFileNotes()[0].path.CStr(), (disk / "hiscore.dat.bad1").c_str());
    }
    std::ifstream in(disk / "hiscore.dat.bad1", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == damaged);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::file_size(disk / "hiscore.dat"), 0u);
    EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat.bad1")));

    // A start before any save: nothing to read, nothing left, nothing moved.
    {
        auto h = NewClient(true);
        EXPECT_TRUE(h->GetFileNotes().empty());
        EXPECT_EQ(h->GetReadTrouble(), HiscoreReadTrouble::kNone);
        h->AddLocalScore(7, false, nullptr);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_GT(std::filesystem::file_size(disk / "hiscore.dat"), 8u);
    EXPECT_FALSE(std::filesystem::exists(disk / "hiscore.dat.bad2"));
    EXPECT_EQ(NewClient(false)->GetScoreCount(true), 1);
}

// A text under a matching check value that is not a whole document of the
// file's own elements is damage, whatever the reader made of it: the file is
// kept aside byte for byte and named, as one whose check fails, and only the
// elements that are whole are taken in. The check value cannot tell 8-byte
// cipher blocks swapped, so a file the game wrote with two blocks swapped
// reaches the document reader.
TEST_F(HiscoreFileTest, AMatchingCheckValueOverTextThatIsNotAWholeDocumentIsKeptAsideAsDamage)
{
    const std::string good = ChapterFile();
    const std::string document = Document();
    ASSERT_GT(good.size(), 31u * 8 + 8) << document;
    ASSERT_EQ(document.rfind("<?xml version=\"1.0\"?>\n<score\n", 0), 0u) << document;
    const size_t medals = document.find("<medals");
    ASSERT_NE(medals, std::string::npos) << document;
    std::mt19937 random(77);
    std::string noise(200, '\0'), noZero(200, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    for (char& c : noZero)
        c = static_cast<char>(1 + random() % 255);
    std::string renamed = document;
    renamed.replace(renamed.find("rank="), 4, "rang");
    // The document with one piece of it changed, breaking one rule alone.
    auto edited = [&document](const std::string& from, const std::string& to)
    {
        std::string text = document;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return MakeFile(at == std::string::npos ? text : text.replace(at, from.size(), to));
    };

    const char* const notWhole = "HiScores: saved score data is not a whole high-score document";
    const struct
    {
        const char* what;
        std::string bytes;
        const char* line;
        int rows;   // of what could be read
        int medals; // of "%1%"
    } cases[] = {
        {"blocks 1 and 2 swapped", SwapBlocks(good, 1, 2), notWhole, 0, 1},
        {"blocks 5 and 30 swapped", SwapBlocks(good, 5, 30), notWhole, 0, 0},
        {"not XML", MakeFile("this is not xml <<<"), notWhole, 0, 0},
        {"random bytes", MakeFile(noise), notWhole, 0, 0},
        {"random bytes without a zero", MakeFile(noZero), notWhole, 0, 0},
        {"an empty text", MakeFile(""), notWhole, 0, 0},
        {"half the document", MakeFile(document.substr(0, document.size() / 2)), notWhole, 0, 0},
        {"the document up to its medals", MakeFile(document.substr(0, medals + 20)), notWhole, 1, 0},
        {"no declaration", MakeFile(document.substr(document.find('<', 1))), notWhole, 1, 1},
        {"text after the document", MakeFile(document + "tail"), notWhole, 1, 1},
        {"a closing tag of no element", MakeFile(document + "</medals>\n"), notWhole, 1, 1},
        {"an element of another kind", MakeFile(document + "<other/>\n"), notWhole, 1, 1},
        {"a comment", MakeFile(document + "<!-- note -->\n"), notWhole, 1, 1},
        {"an attribute of another kind", MakeFile(renamed), notWhole, 0, 1},
        {"bytes after the text's zero", MakeFile(document + std::string(1, '\0') + "<x>"), notWhole, 1, 1},
        {"text inside an element", edited("\n    </medal>", "x\n    </medal>"), notWhole, 1, 0},
        {"an attribute value without quotes", edited("score=\"191900\"", "score=191900"), notWhole, 0, 1},
        {"an attribute given twice in a row", edited("score=\"191900\"", "score=\"191900\" score=\"191900\""),
         notWhole, 0, 1},
        {"an element closed twice", edited("</medal>", "</medal/>"), notWhole, 1, 0},
        {"a declaration with another attribute",
         edited("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), notWhole, 1, 1},
        {"random blocks", WithCheck(noise.substr(0, 64)), nullptr, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearUserFolder();
        WriteUserFile("hiscore.dat", c.bytes);
        InitLog(Path("log"));
        auto h = NewClient(true, "%1%");
        h->SetParameter(2, kStory);
        if (c.line)
        {
            EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
        }
        ASSERT_EQ(h->GetFileNotes().size(), 1u) << Log();
        EXPECT_EQ(h->GetFileNotes()[0].kind, HiscoreFileNote::kScoresMoved);
        const std::string aside = UserFile("hiscore.dat.bad1").string();
        EXPECT_STREQ(h->GetFileNotes()[0].path.CStr(), aside.c_str());
        EXPECT_NE(Log().find("was kept as " + aside), std::string::npos) << Log();
        EXPECT_TRUE(ReadUserFile("hiscore.dat.bad1") == c.bytes);
        EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat")));
        EXPECT_EQ(h->GetScoreCount(true), c.rows);
        EXPECT_EQ(h->GetMedalCount(), c.medals);
        if (c.rows > 0)
        {
            EXPECT_TRUE(h->GetPlayerScore(2, nullptr, nullptr, nullptr, 0));
        }
        // The next tally writes a new file, which reads whole.
        h->AddLocalScore(5000, true, nullptr);
        EXPECT_TRUE(ReadUserFile("hiscore.dat.bad1") == c.bytes);
        auto next = NewClient(true, "%1%");
        EXPECT_TRUE(next->GetFileNotes().empty());
        EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat.bad2")));
    }
    // A good file is read whole and left where it is.
    ClearUserFolder();
    WriteUserFile("hiscore.dat", good);
    auto h = NewClient(true, "%1%");
    h->SetParameter(2, kStory);
    EXPECT_TRUE(h->GetFileNotes().empty());
    EXPECT_EQ(ReadUserFile("hiscore.dat"), good);
    int score = 0;
    EXPECT_TRUE(h->GetPlayerScore(2, &score, nullptr, nullptr, 0));
    EXPECT_EQ(score, 191900);
    EXPECT_EQ(h->GetMedalCount(), 1);
}

// Whatever the client keeps, under whatever names, the file it writes reads
// back whole: nothing in it is taken for damage, and every field comes back.
TEST_F(HiscoreFileTest, AFileTheClientWroteIsNeverTakenForDamaged)
{
    const char* const names[] = {
        "%1%",        "a\"b'c",      "<row>",
        "</medals>",  "x/>",         "<?xml?>",
        "<!-- a -->", "a=b c",       " lead ",
        "tab\there",  "line\nbreak", "\xc3\xa9t\xc3\xa9",
        "&amp;",      "]]>",         "<score name=\"x\">",
        "/",
    };
    const char* const modes[] = {kStory, "</score>", "mode \"two\""};
    {
        auto h = NewClient(true, names[0]);
        int score = 100;
        for (const char* mode : modes)
        {
            h->SetParameter(2, mode);
            for (const char* name : names)
            {
                h->SetParameter(1, name);
                h->AddScore(score += 7, false, name, "<data a=\"1\"/>");
                h->AddScore(score, false, "", nullptr);
                h->AddMedal(name, 0, name);
                h->AddMedal(mode, 1, "");
            }
        }
        // Remembered accounts, for the names a server takes.
        h->SetParameter(2, kStory);
        for (const char* name : {"%1%", "a\"b'c", "</medals>", "<!-- a -->"})
        {
            h->SetParameter(1, name);
            ASSERT_TRUE(h->Submit(name, (std::string("pw ") + name).c_str(), 1, 1));
            Finish(*h);
        }
    }
    const std::string bytes = ReadUserFile("hiscore.dat");
    std::string fields;
    {
        auto h = NewClient(true, names[0]);
        EXPECT_TRUE(h->GetFileNotes().empty());
        EXPECT_EQ(Log().find("not a whole"), std::string::npos) << Log();
        for (const char* mode : modes)
        {
            h->SetParameter(2, mode);
            for (const char* name : names)
                fields += HiscoreFields(*h, {name}, names[0]);
        }
        EXPECT_NE(fields.find("player </medals>: account=</medals> password=pw </medals>"), std::string::npos)
            << fields;
        EXPECT_NE(fields.find("player line\nbreak: medal 2: name=</score> permode=1 mode=</score>"),
                  std::string::npos)
            << fields;
        // Saved again, it is the same file.
        ASSERT_TRUE(h->Save());
        EXPECT_TRUE(ReadUserFile("hiscore.dat") == bytes);
    }
    EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat.bad1")));
    auto h = NewClient(false, names[0]);
    std::string again;
    for (const char* mode : modes)
    {
        h->SetParameter(2, mode);
        for (const char* name : names)
            again += HiscoreFields(*h, {name}, names[0]);
    }
    EXPECT_EQ(again, fields);
}

// A score or medal the file cannot take now (the disk full, the folder
// read-only) is not lost: it stays in memory, the trouble is logged once for
// every save that fails with it, and the next save that works writes every
// change of the run: a later change's, a retry's, or the client's at its end.
// A rename refused meanwhile leaves the changes waiting.
TEST_F(HiscoreFileTest, ChangesASaveCouldNotWriteAreWrittenAtTheNextChance)
{
    enum class Chance
    {
        kNextChange,
        kRetry,
        kEnd
    };
    const struct
    {
        const char* what;
        int error;
        Chance chance;
    } cases[] = {
        {"a full disk, then a change", ENOSPC, Chance::kNextChange},
        {"a read-only folder, then a retry", EROFS, Chance::kRetry},
        {"a full disk, then the end", ENOSPC, Chance::kEnd},
        {"no permission, then the end", EACCES, Chance::kEnd},
    };
    const std::string path = UserFile("hiscore.dat").string();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearUserFolder();
        auto h = TwoPlayers();
        const std::string bytes = ReadUserFile("hiscore.dat");
        InitLog(Path("log"));
        EXPECT_FALSE(h->HasUnsavedChanges());

        compat::test::FailPrivateFileWrite(path, c.error);
        h->SetParameter(2, kStory);
        h->SetParameter(1, "zed");
        h->AddLocalScore(200000, true, nullptr);
        h->AddMedal("tavelin-hallix_chapter01", 0, TString());
        h->AddMedal("tavelin-hallix_chapter01", 1, "per mode");
        h->SetParameter(2, "story");
        h->AddLocalScore(300, true, "zed");
        EXPECT_TRUE(h->HasUnsavedChanges());
        EXPECT_EQ(h->GetSaveError(), c.error);
        EXPECT_FALSE(h->SaveUnsaved());
        EXPECT_FALSE(h->RenamePlayer("zed", "zoe"));
        EXPECT_TRUE(h->HasUnsavedChanges());
        EXPECT_EQ(ReadUserFile("hiscore.dat"), bytes);
        // Logged once.
        const std::string failed = "HiScores: " + path + " could not be written";
        const size_t first = Log().find(failed);
        EXPECT_NE(first, std::string::npos) << Log();
        EXPECT_EQ(Log().find(failed, first + 1), std::string::npos) << Log();
        // Every field of both tables, ending in the "story" one.
        auto fields = [](TQmHiscores& client)
        {
            client.SetParameter(2, kStory);
            std::string out = HiscoreFields(client, {"zed"}, "zed");
            client.SetParameter(2, "story");
            return out + HiscoreFields(client, {"ada", "bob", "zed"}, "zed");
        };
        std::string held = fields(*h);
        EXPECT_NE(held.find("row 0: rank=1 score=200000 name=zed"), std::string::npos) << held;
        EXPECT_NE(held.find("player zed: medal 1: name=tavelin-hallix_chapter01 permode=1"),
                  std::string::npos)
            << held;

        compat::test::FailPrivateFileWrite(path, 0);
        switch (c.chance)
        {
        case Chance::kNextChange:
            h->AddMedal("tavelin-hallix_chapter02", 0, TString());
            held = fields(*h);
            break;
        case Chance::kRetry:
            EXPECT_TRUE(h->SaveUnsaved());
            break;
        case Chance::kEnd:
            h.reset();
            break;
        }
        if (h)
        {
            EXPECT_FALSE(h->HasUnsavedChanges());
        }
        EXPECT_NE(Log().find("HiScores: " + path + " was written again"), std::string::npos) << Log();
        EXPECT_EQ(fields(*NewClient(false, "zed")), held);
    }
}

// The key of the remembered passwords, when it is there but cannot be read
// (no permission, a FIFO, a link into a folder that is not there), is never
// replaced by a new one, and the passwords sealed with it are written back as
// they were: once it can be read again they all come back. A new password of
// this run is not remembered.
// Under the program's own file-size limit (`ulimit -f`, set for real in a
// fork) a save that would write the file past it fails as on a full disk,
// with the system's reason kept for the player: the file is left byte for
// byte, no temporary file stays, and the change waits in memory. Within the
// limit the same change is written.
TEST_F(HiscoreFileTest, ASavePastTheProgramsFileSizeLimitLeavesTheFile)
{
    const struct
    {
        const char* what;
        rlim_t limit;
        bool saved;
    } cases[] = {
        {"within the limit", 64 << 10, true},
        {"past the limit", 64, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearUserFolder();
        {
            auto h = NewClient(true, "ada");
            h->AddLocalScore(500, false, "ada");
            h->AddMedal("gold", 0, "ada");
        }
        const std::string bytes = ReadUserFile("hiscore.dat");
        ASSERT_GT(bytes.size(), 64u);
        std::string text;
        const bool ran = forkedrun::RunForked(
            [&]
            {
                const rlimit size{c.limit, c.limit};
                if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                    return std::string("the limit cannot be set");
                auto h = NewClient(true, "ada");
                h->AddLocalScore(600, false, "ada");
                return "unsaved " + std::to_string(h->HasUnsavedChanges()) + " error " +
                       std::to_string(h->GetSaveError());
            },
            text, 120, false);
        ASSERT_TRUE(ran) << text;
        EXPECT_EQ(text,
                  "unsaved " + std::to_string(!c.saved) + " error " + std::to_string(c.saved ? 0 : EFBIG));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mRoot / "home/user"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"hiscore.dat"});
        if (c.saved)
        {
            EXPECT_NE(Document().find("600"), std::string::npos) << Document();
        }
        else
        {
            EXPECT_EQ(ReadUserFile("hiscore.dat"), bytes);
        }
    }
}

TEST_F(HiscoreFileTest, AKeyFileThatCannotBeReadIsNeverReplaced)
{
    enum class Form
    {
        kReadFails,
        kFifo,
        kLinkToNowhere
    };
    const struct
    {
        const char* what;
        Form form;
        HiscoreReadTrouble trouble;
    } cases[] = {
        {"no permission", Form::kReadFails, HiscoreReadTrouble::kNoPermission},
        {"a FIFO", Form::kFifo, HiscoreReadTrouble::kNotAFile},
        {"a link into a folder that is not there", Form::kLinkToNowhere, HiscoreReadTrouble::kOther},
    };
    const std::string path = UserFile("hiscorekey.dat").string();
    const std::filesystem::path disk = mRoot / "disk", kept = mRoot / "disk/hiscorekey.dat";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearUserFolder();
        std::filesystem::remove_all(disk);
        const std::string before = HiscoreFields(*TwoPlayers(), {"ada", "bob"}, "ada");
        ASSERT_NE(before.find("player bob: account=acct-bob password=pw-bob"), std::string::npos) << before;
        const std::string key = ReadUserFile("hiscorekey.dat");
        ASSERT_EQ(key.size(), 16u);
        std::optional<FilledFifo> fifo;
        if (c.form == Form::kReadFails)
            compat::test::FailFileRead(path, EACCES, true);
        else
        {
            std::filesystem::create_directories(disk);
            std::filesystem::rename(path, kept);
            if (c.form == Form::kFifo)
                fifo.emplace(path, "queued");
            else
            {
                std::filesystem::create_symlink(kept, path);
                std::filesystem::rename(disk, mRoot / "disk.off");
            }
        }

        auto run = NewClient(true, "ada");
        TString name, password;
        ASSERT_TRUE(run->GetRememberedAccount(&name, &password));
        EXPECT_STREQ(name.CStr(), "acct-ada");
        EXPECT_STREQ(password.CStr(), "");
        ASSERT_EQ(run->GetFileNotes().size(), 1u);
        EXPECT_EQ(run->GetFileNotes()[0].kind, HiscoreFileNote::kKeyLeft);
        EXPECT_EQ(run->GetFileNotes()[0].trouble, c.trouble);
        EXPECT_STREQ(run->GetFileNotes()[0].path.CStr(), path.c_str());
        run->AddLocalScore(900, false, "ada");
        run->SetParameter(1, "cy");
        run->AddLocalScore(300, false, "cy");
        EXPECT_TRUE(run->Submit("acct-cy", "pw-cy", 1, 1));
        Finish(*run);
        EXPECT_EQ(run->GetFileNotes().size(), 1u); // told once
        run.reset();

        // What stands there is what stood there.
        if (c.form == Form::kReadFails)
        {
            EXPECT_EQ(ReadUserFile("hiscorekey.dat"), key);
            compat::test::FailFileRead(path, 0, true);
        }
        else if (c.form == Form::kFifo)
        {
            EXPECT_TRUE(std::filesystem::is_fifo(path));
            EXPECT_TRUE(fifo->Untouched());
            fifo.reset();
            std::filesystem::remove(path);
            std::filesystem::rename(kept, path);
        }
        else
        {
            EXPECT_EQ(std::filesystem::read_symlink(path), kept);
            EXPECT_FALSE(std::filesystem::exists(disk));
            std::filesystem::rename(mRoot / "disk.off", disk);
            EXPECT_EQ(ReadUserFile("hiscorekey.dat"), key);
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".bad1"));
        auto next = NewClient(false, "ada");
        const std::string now = HiscoreFields(*next, {"ada", "bob"}, "ada");
        EXPECT_NE(now.find("player ada: account=acct-ada password=pw-ada"), std::string::npos) << now;
        EXPECT_NE(now.find("player bob: account=acct-bob password=pw-bob"), std::string::npos) << now;
        next->SetParameter(1, "cy");
        ASSERT_TRUE(next->GetRememberedAccount(&name, &password));
        EXPECT_STREQ(name.CStr(), "acct-cy");
        EXPECT_STREQ(password.CStr(), "");
    }
}

// A password typed again while the key could not be read is the one kept:
// the first save after the key can be read again seals it, not the password
// the file held before.
TEST_F(HiscoreFileTest, APasswordTypedAgainWhileTheKeyCannotBeReadIsKeptOnceItCan)
{
    TwoPlayers();
    const std::string path = UserFile("hiscorekey.dat").string();
    compat::test::FailFileRead(path, EACCES, true);
    auto run = NewClient(true, "ada");
    EXPECT_TRUE(run->Submit("acct-ada", "pw-new", 1, 1));
    Finish(*run);
    compat::test::FailFileRead(path, 0, true);
    run->AddLocalScore(900, false, "ada");
    run.reset();

    const std::string now = HiscoreFields(*NewClient(false, "ada"), {"ada", "bob"}, "ada");
    EXPECT_NE(now.find("player ada: account=acct-ada password=pw-new"), std::string::npos) << now;
    EXPECT_NE(now.find("player bob: account=acct-bob password=pw-bob"), std::string::npos) << now;
}

// A key file of a length no key has (a byte short, a byte long) is moved
// aside, not overwritten, when a new key is made: its bytes may still be the
// key to the passwords.
TEST_F(HiscoreFileTest, AKeyFileOfTheWrongLengthIsKeptAsideBeforeANewKeyIsMade)
{
    for (int change : {-1, +1})
    {
        SCOPED_TRACE(change < 0 ? "15 bytes" : "17 bytes");
        ClearUserFolder();
        TwoPlayers();
        std::string key = ReadUserFile("hiscorekey.dat");
        key = change < 0 ? key.substr(0, key.size() - 1) : key + "\n";
        WriteUserFile("hiscorekey.dat", key);

        auto run = NewClient(true, "cy");
        run->AddLocalScore(300, false, "cy");
        EXPECT_TRUE(run->GetFileNotes().empty());
        EXPECT_TRUE(run->Submit("acct-cy", "pw-cy", 1, 1));
        Finish(*run);
        ASSERT_EQ(run->GetFileNotes().size(), 1u);
        EXPECT_EQ(run->GetFileNotes()[0].kind, HiscoreFileNote::kKeyMoved);
        EXPECT_STREQ(run->GetFileNotes()[0].path.CStr(), UserFile("hiscorekey.dat.bad1").c_str());
        EXPECT_EQ(ReadUserFile("hiscorekey.dat.bad1"), key);
        EXPECT_EQ(ReadUserFile("hiscorekey.dat").size(), 16u);
        TString name, password;
        auto next = NewClient(false, "cy");
        ASSERT_TRUE(next->GetRememberedAccount(&name, &password));
        EXPECT_STREQ(password.CStr(), "pw-cy");
    }
}

} // namespace

namespace
{

// A medal alone whose save fails, and then no other change before the
// client ends: the end writes it.
TEST_F(HiscoreFileTest, AMedalAloneThatASaveCouldNotWriteIsWrittenAtTheEnd)
{
    const std::string path = UserFile("hiscore.dat").string();
    {
        auto h = NewClient(true, "zed");
        compat::test::FailPrivateFileWrite(path, ENOSPC);
        h->AddMedal("tavelin-hallix_chapter01", 0, TString());
        EXPECT_TRUE(h->HasFailedSave());
        compat::test::FailPrivateFileWrite(path, 0);
    }
    auto reread = NewClient(false, "zed");
    TString name;
    ASSERT_EQ(reread->GetMedalCount(), 1);
    ASSERT_TRUE(reread->GetMedal(0, &name, nullptr, nullptr, nullptr));
    EXPECT_STREQ(name.CStr(), "tavelin-hallix_chapter01");
}

// A rename or deletion whose file's previous version cannot be kept aside
// (no room for another name, or for a copy where there are no hard links) is refused before anything is
// written, and the saved game is not asked; a second name a run left behind
// does not stop the next one.
TEST_F(HiscoreFileTest, AChangeWhosePreviousFileCannotBeKeptIsRefusedBeforeAnythingIsWritten)
{
    auto h = TwoPlayers();
    const std::string before = HiscoreFields(*h, {"ada", "bob"}, "ada");
    const std::string file = ReadUserFile("hiscore.dat");
    const std::string path = UserFile("hiscore.dat").string();
    for (int error : {EPERM, ENOSPC})
    {
        compat::test::FailKeepPreviousVersion(path, error);
        bool asked = false;
        EXPECT_FALSE(h->DeleteUserScores("ada", [&](const TString&) { return asked = true; }));
        EXPECT_FALSE(h->RenamePlayer("ada", "ann", [&](const TString&) { return asked = true; }));
        EXPECT_FALSE(asked);
        EXPECT_EQ(h->GetSaveError(), error);
        EXPECT_EQ(HiscoreFields(*h, {"ada", "bob"}, "ada"), before);
        EXPECT_TRUE(ReadUserFile("hiscore.dat") == file);
        compat::test::FailKeepPreviousVersion(path, 0);
    }
    WriteUserFile("hiscore.dat.previous", "left by a run that ended");
    EXPECT_TRUE(h->RenamePlayer("ada", "ann", [](const TString&) { return true; }));
    EXPECT_FALSE(std::filesystem::exists(UserFile("hiscore.dat.previous")));
    EXPECT_EQ(HiscoreFields(*NewClient(false, "ann"), {"ann", "bob"}, "ann"),
              HiscoreFields(*h, {"ann", "bob"}, "ann"));
}

// Players the game holds only in memory are withheld: the file keeps what
// it held under their name (here a row of another installation's "zed"),
// and their new rows, medals and account wait in memory, as a failed save's
// changes wait, until the game no longer withholds them; the ranks in the
// file follow the rows it holds.
TEST_F(HiscoreFileTest, AWithheldPlayersChangesWaitAndTheFileKeepsWhatItHeldOfThem)
{
    {
        auto h = NewClient(true, "zed");
        h->AddLocalScore(100, true, "other installation");
        h->SetParameter(1, "ada");
        h->AddLocalScore(150, true, "ada");
    }
    const std::string filed = HiscoreFields(*NewClient(false, "zed"), {"ada", "zed"}, "zed");
    bool withheld = true;
    auto h = NewClient(true, "zed");
    h->SetWithheldPlayers([&](const TString& name) { return withheld && name == "zed"; });
    h->AddLocalScore(200, true, "zed now");
    h->AddMedal("tavelin-hallix_chapter01", 0, TString());
    h->SetParameter(1, "ada");
    h->AddLocalScore(300, true, "ada again");
    const std::string held = HiscoreFields(*h, {"ada", "zed"}, "zed");
    EXPECT_TRUE(h->HasUnsavedChanges());
    EXPECT_FALSE(h->HasFailedSave());

    // The file: ada's new row, and zed's row and no medal as it held them.
    const std::string file = HiscoreFields(*NewClient(false, "zed"), {"ada", "zed"}, "zed");
    EXPECT_EQ(file.find("row 0: rank=1 score=300 name=ada anonymous=1 data=ada again\n"
                        "row 1: rank=2 score=100 name=zed anonymous=1 data=other installation\n"
                        "player ada: medals=0"),
              0u)
        << file;
    EXPECT_NE(file.find("player zed: medals=0"), std::string::npos) << file;
    EXPECT_EQ(file.find("200"), std::string::npos) << file;
    EXPECT_NE(filed.find("score=100 name=zed"), std::string::npos) << filed;

    // The game's next commits, still withholding zed: the file already holds
    // all it may, so it is not written again (a write would fail here).
    const std::string path = UserFile("hiscore.dat").string();
    compat::test::FailPrivateFileWrite(path, EIO);
    EXPECT_TRUE(h->SaveUnsaved());
    EXPECT_TRUE(h->SaveUnsaved());
    EXPECT_FALSE(h->HasFailedSave());
    EXPECT_TRUE(h->HasUnsavedChanges());
    compat::test::FailPrivateFileWrite(path, 0);

    withheld = false;
    EXPECT_TRUE(h->SaveUnsaved());
    EXPECT_FALSE(h->HasUnsavedChanges());
    EXPECT_EQ(HiscoreFields(*NewClient(false, "zed"), {"ada", "zed"}, "zed"), held);
}

// A game that withholds every player (its saved game can save none this
// run) has the file take nothing of the run: a file written in its own way
// (ranks of its own, another player's medal) stays byte for byte through a
// new row, a row in a table of a mode the file does not hold, a medal, the
// game's commits and the client's end; what the run made waits in memory.
TEST_F(HiscoreFileTest, AClientWithholdingEveryPlayerLeavesTheFileByteForByte)
{
    const std::string bytes = MakeFile(
        "<?xml version=\"1.0\"?>\n<score name=\"story\"><row rank=\"3\" score=\"500\" name=\"bob\"/>"
        "<row rank=\"7\" score=\"100\" name=\"ann\"/></score>\n<medals user=\"bob\"><medal medalname=\"m\" "
        "type=\"0\" mode=\"story\" gameData=\"\" submit=\"0\"/></medals>\n");
    WriteUserFile("hiscore.dat", bytes);
    {
        auto h = NewClient(true, "ann");
        h->SetWithheldPlayers([](const TString&) { return true; });
        h->AddLocalScore(300, true, "ann now");
        h->AddMedal("tavelin-hallix_chapter01", 0, TString());
        h->SetParameter(2, "another mode");
        h->AddLocalScore(50, true, "the first of its mode");
        EXPECT_EQ(h->GetScoreCount(true), 1);
        EXPECT_EQ(h->GetMedalCount(), 1);
        EXPECT_TRUE(h->HasUnsavedChanges());
        EXPECT_FALSE(h->HasFailedSave());
        EXPECT_TRUE(h->SaveUnsaved());
        EXPECT_TRUE(ReadUserFile("hiscore.dat") == bytes);
    }
    EXPECT_TRUE(ReadUserFile("hiscore.dat") == bytes);
}

// The mark in the record of a change left beside a file; empty when none.
std::string RecordedMark(const std::filesystem::path& record)
{
    std::ifstream in(record, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line.compare(0, 5, "mark=") == 0 ? line.substr(5) : std::string();
}

// Whether a document names a player: a row's, a medal list's or an
// account's.
bool NamesPlayer(const std::string& document, const std::string& player)
{
    for (const char* attribute : {"name", "user", "player"})
        if (document.find(std::string(attribute) + "=\"" + player + "\"") != std::string::npos)
            return true;
    return false;
}

// hiscore.dat as a link the player placed to a file on another disk: while
// the saved game is asked to take a deletion (refused) and a rename
// (taken), the version from before and the record of the change are beside
// the file the link leads to, never beside the link; the saved game is
// given the record's mark, with the file already holding the change. The
// link stays, and nothing is left beside either.
TEST_F(HiscoreFileTest, AChangeOfAFileBehindALinkKeepsItsPreviousVersionBesideTheFileItLeadsTo)
{
    auto h = TwoPlayers();
    const std::filesystem::path link = UserFile("hiscore.dat"), real = mRoot / "disk/scores/real.dat";
    std::filesystem::create_directories(real.parent_path());
    std::filesystem::rename(link, real);
    std::filesystem::create_symlink(real, link);
    const std::string before = HiscoreFields(*h, {"ada", "bob", "ann"}, "ada");
    for (bool refused : {true, false})
    {
        SCOPED_TRACE(refused ? "a deletion the saved game refuses" : "a rename the saved game takes");
        const std::string file = ReadUserFile("hiscore.dat");
        int asked = 0;
        auto alongside = [&](const TString& mark)
        {
            ++asked;
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            EXPECT_TRUE(ReadUserFile("hiscore.dat") != file);
            EXPECT_FALSE(NamesPlayer(Document(), "ada")) << Document();
            std::ifstream kept(real.string() + ".previous", std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == file);
            EXPECT_EQ(mark.Length(), 32);
            EXPECT_EQ(RecordedMark(real.string() + ".pending"), mark.CStr());
            for (const char* beside : {".previous", ".pending"})
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link.string() + beside)))
                    << beside;
            return !refused;
        };
        EXPECT_EQ(refused ? h->DeleteUserScores("ada", alongside) : h->RenamePlayer("ada", "ann", alongside),
                  !refused);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(real.parent_path()), {}), 1);
        for (const char* beside : {".previous", ".pending"})
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link.string() + beside)));
    }
    EXPECT_EQ(HiscoreFields(*NewClient(false, "ann"), {"ada", "bob", "ann"}, "ada"),
              HiscoreFields(*h, {"ada", "bob", "ann"}, "ada"));
    EXPECT_NE(HiscoreFields(*h, {"ada", "bob", "ann"}, "ada"), before);
}

// A run ends (killed) in the middle of renaming ada to ann: the file holds
// the rename, the saved game has not answered. The next start asks the game
// with the change's mark before anything reads the file, and reads what the
// game says: the rename where the game holds it, the file from before where
// it does not. A start whose game cannot tell (or that has no game to ask)
// leaves the file, its previous version and the record as they are for the
// whole run: no score replaces them, a rename is refused, and the player is
// told; a later start settles it.
TEST_F(HiscoreFileTest, AChangeARunLeftUnfinishedIsSettledAsTheGameSaysBeforeTheFileIsRead)
{
    const std::string path = UserFile("hiscore.dat").string();
    const PlayerChangeFate fates[] = {PlayerChangeFate::kMade, PlayerChangeFate::kNotMade,
                                      PlayerChangeFate::kUnknown};
    for (PlayerChangeFate fate : fates)
    {
        SCOPED_TRACE(static_cast<int>(fate));
        ClearUserFolder();
        std::string before, after;
        before = HiscoreFields(*TwoPlayers(), {"ada", "bob", "ann"}, "ada");
        // Nothing runs beside the child.
        WaitForWorkers();
        const pid_t child = fork();
        if (child == 0)
        {
            auto h = NewClient(true, "ada");
            h->RenamePlayer("ada", "ann",
                            [&](const TString& mark)
                            {
                                std::ofstream(UserFile("mark.txt")) << mark.CStr();
                                _exit(0);
                                return true;
                            });
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string mark = ReadUserFile("mark.txt");
        std::filesystem::remove(UserFile("mark.txt"));
        const std::string renamed = ReadUserFile("hiscore.dat"),
                          previous = ReadUserFile("hiscore.dat.previous"),
                          record = ReadUserFile("hiscore.dat.pending");
        EXPECT_FALSE(NamesPlayer(Document(), "ada")) << Document();
        EXPECT_TRUE(NamesPlayer(Document(), "ann")) << Document();

        int asked = 0;
        auto h = std::make_unique<TQmHiscores>(true,
                                               [&](const TString& asking)
                                               {
                                                   ++asked;
                                                   EXPECT_EQ(std::string(asking.CStr()), mark);
                                                   return fate;
                                               });
        h->SetParameter(2, "story");
        EXPECT_EQ(asked, 1);
        const std::string read = HiscoreFields(*h, {"ada", "bob", "ann"}, "ada");
        if (fate == PlayerChangeFate::kMade)
        {
            EXPECT_EQ(read, HiscoreFields(*NewClient(false, "ann"), {"ada", "bob", "ann"}, "ada"));
            EXPECT_EQ(read.find("name=ada"), std::string::npos) << read;
            EXPECT_NE(read.find("player ann: account=acct-ada password=pw-ada"), std::string::npos) << read;
            EXPECT_TRUE(ReadUserFile("hiscore.dat") == renamed);
        }
        else if (fate == PlayerChangeFate::kNotMade)
        {
            EXPECT_EQ(read, before);
            EXPECT_TRUE(ReadUserFile("hiscore.dat") == previous);
        }
        if (fate != PlayerChangeFate::kUnknown)
        {
            EXPECT_EQ(h->GetReadTrouble(), HiscoreReadTrouble::kNone);
            EXPECT_TRUE(h->GetFileNotes().empty());
            for (const char* beside : {"hiscore.dat.previous", "hiscore.dat.pending"})
                EXPECT_FALSE(std::filesystem::exists(UserFile(beside))) << beside;
            continue;
        }
        // Cannot tell: the file as it is, for the whole run.
        EXPECT_EQ(h->GetReadTrouble(), HiscoreReadTrouble::kChangeUnsettled);
        ASSERT_EQ(h->GetFileNotes().size(), 1u);
        EXPECT_EQ(h->GetFileNotes()[0].kind, HiscoreFileNote::kScoresLeft);
        EXPECT_STREQ(h->GetFileNotes()[0].path.CStr(), path.c_str());
        h->SetParameter(1, "bob");
        h->AddLocalScore(900, true, "bob");
        h->AddMedal("silver", 0, "bob");
        EXPECT_FALSE(h->RenamePlayer("bob", "cy", [](const TString&) { return true; }));
        h.reset();
        // Nor a client that has no game to ask.
        NewClient(true, "bob")->AddLocalScore(950, true, "bob");
        EXPECT_TRUE(ReadUserFile("hiscore.dat") == renamed);
        EXPECT_TRUE(ReadUserFile("hiscore.dat.previous") == previous);
        EXPECT_EQ(ReadUserFile("hiscore.dat.pending"), record);
        // A start that can tell.
        TQmHiscores settled(true, [](const TString&) { return PlayerChangeFate::kNotMade; });
        settled.SetParameter(2, "story");
        EXPECT_EQ(HiscoreFields(settled, {"ada", "bob", "ann"}, "ada"), before);
        for (const char* beside : {"hiscore.dat.previous", "hiscore.dat.pending"})
            EXPECT_FALSE(std::filesystem::exists(UserFile(beside))) << beside;
    }
}

// The saved game refuses a rename and the system refuses to put the file's
// version from before back: memory is as before the rename, and the file
// still holds it, its version from before and the record beside it. Every
// later save puts the version back before it writes, so that nothing it
// writes is lost to a start that puts it back; a run that ends before that
// leaves the change to the next start, which finds the game does not hold it.
TEST_F(HiscoreFileTest, AVersionThatCouldNotBePutBackIsPutBackBeforeTheFileIsWrittenAgain)
{
    const std::string path = UserFile("hiscore.dat").string();
    for (bool endsFirst : {false, true})
    {
        SCOPED_TRACE(endsFirst ? "the run ends first" : "a later save");
        ClearUserFolder();
        auto h = TwoPlayers();
        const std::string before = HiscoreFields(*h, {"ada", "bob", "ann"}, "ada");
        const std::string previous = ReadUserFile("hiscore.dat");
        compat::test::FailPutBack(path, EIO);
        EXPECT_FALSE(h->RenamePlayer("ada", "ann", [](const TString&) { return false; }));
        EXPECT_EQ(HiscoreFields(*h, {"ada", "bob", "ann"}, "ada"), before);
        EXPECT_TRUE(h->HasFailedSave());
        EXPECT_EQ(h->GetSaveError(), EIO);
        EXPECT_FALSE(NamesPlayer(Document(), "ada")) << Document();
        EXPECT_TRUE(ReadUserFile("hiscore.dat.previous") == previous);
        EXPECT_TRUE(std::filesystem::exists(UserFile("hiscore.dat.pending")));
        // Nor does a later change write over it while the version cannot be
        // put back.
        h->AddLocalScore(700, true, "ada later");
        EXPECT_FALSE(NamesPlayer(Document(), "ada")) << Document();
        EXPECT_FALSE(h->RenamePlayer("bob", "cy", [](const TString&) { return true; }));
        std::string now = HiscoreFields(*h, {"ada", "bob", "ann", "cy"}, "ada");
        if (endsFirst)
        {
            h.reset();
            compat::test::FailPutBack(path, 0);
            TQmHiscores next(true, [](const TString&) { return PlayerChangeFate::kNotMade; });
            next.SetParameter(2, "story");
            EXPECT_EQ(HiscoreFields(next, {"ada", "bob", "ann"}, "ada"), before);
        }
        else
        {
            compat::test::FailPutBack(path, 0);
            EXPECT_TRUE(h->SaveUnsaved());
            EXPECT_FALSE(h->HasUnsavedChanges());
            EXPECT_NE(now.find("score=700"), std::string::npos) << now;
            EXPECT_EQ(HiscoreFields(*NewClient(false, "ada"), {"ada", "bob", "ann", "cy"}, "ada"), now);
        }
        for (const char* beside : {"hiscore.dat.previous", "hiscore.dat.pending"})
            EXPECT_FALSE(std::filesystem::exists(UserFile(beside))) << beside;
    }
}

// A player the game withholds earns a medal, and a score a full table
// (500 better rows) does not take: the medal waits in memory, the file
// keeps no medal of theirs, and once the game holds the player the next
// save writes it, the table as it was.
TEST_F(HiscoreFileTest, AWithheldPlayersMedalWithoutANewRowWaitsAndIsWrittenOnceTheGameHoldsThem)
{
    std::string document = "<?xml version=\"1.0\"?>\n<score name=\"story\">";
    for (int i = 0; i < 500; ++i)
        document += "<row rank=\"" + std::to_string(i + 1) + "\" score=\"" + std::to_string(2000 - i) +
                    "\" submit=\"0\" name=\"ada\" gameData=\"full\"/>";
    WriteUserFile("hiscore.dat", MakeFile(document + "</score>\n"));
    const std::string rows = HiscoreFields(*NewClient(false, "ada"), {}, "ada");
    ASSERT_NE(rows.find("row 499: rank=500 score=1501 name=ada"), std::string::npos) << rows;
    bool withheld = true;
    auto h = NewClient(true, "zed");
    h->SetWithheldPlayers([&](const TString& name) { return withheld && name == "zed"; });
    h->AddLocalScore(5, true, "too low");
    h->AddMedal("tavelin-hallix_chapter01", 0, "zed's");
    EXPECT_EQ(h->GetMedalCount(), 1);
    EXPECT_TRUE(h->HasUnsavedChanges());
    EXPECT_FALSE(h->HasFailedSave());
    EXPECT_EQ(HiscoreFields(*NewClient(false, "zed"), {"zed"}, "zed"),
              rows + "player zed: medals=0 unsubmitted=0\n");

    withheld = false;
    EXPECT_TRUE(h->SaveUnsaved());
    EXPECT_FALSE(h->HasUnsavedChanges());
    EXPECT_EQ(HiscoreFields(*NewClient(false, "zed"), {"zed"}, "zed"),
              rows + "player zed: medals=1 unsubmitted=1\n"
                     "player zed: medal 0: name=tavelin-hallix_chapter01 permode=0 mode=story data=zed's\n");
}

// While zed is withheld (a row of theirs waits in memory, and the file
// already holds all it may), ada, whom the game holds, earns a medal or has
// her account remembered, neither of which changes a table: the file takes
// it at once.
TEST_F(HiscoreFileTest, WhileAPlayerIsWithheldASavedPlayersMedalOrAccountIsWrittenAtOnce)
{
    const struct
    {
        const char* what;
        std::function<void(TQmHiscores&)> earn;
        const char* line;
    } cases[] = {
        {"a medal", [](TQmHiscores& h) { h.AddMedal("gold", 0, "ada's"); },
         "player ada: medal 0: name=gold permode=0 mode=story data=ada's\n"},
        {"an account",
         [this](TQmHiscores& h)
         {
             EXPECT_TRUE(h.Submit("acct-ada", "pw-ada", 1, 1));
             Finish(h);
         },
         "player ada: account=acct-ada password=pw-ada\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearUserFolder();
        NewClient(true, "ada")->AddLocalScore(150, true, "ada");
        auto h = NewClient(true, "zed");
        h->SetWithheldPlayers([](const TString& name) { return name == "zed"; });
        h->AddLocalScore(200, true, "zed");
        EXPECT_TRUE(h->HasUnsavedChanges());
        const std::string path = UserFile("hiscore.dat").string();
        h->SetParameter(1, "ada");
        c.earn(*h);
        const std::string file = HiscoreFields(*NewClient(false, "ada"), {"ada"}, "ada");
        EXPECT_NE(file.find(c.line), std::string::npos) << file;
        EXPECT_EQ(file.find("zed"), std::string::npos) << file;
        EXPECT_FALSE(h->HasFailedSave());
    }
}

// Another installation's zed is already in the file, with a row, two medals
// and a remembered account; this installation's game withholds its own zed,
// who scores, earns a medal and remembers another account, while ada, whom
// the game holds, earns a medal. The file takes ada's medal and keeps the
// other zed whole, every field as it was.
TEST_F(HiscoreFileTest, AnotherInstallationsPlayerInTheFileIsKeptWholeWhileAPlayerOfTheNameIsWithheld)
{
    {
        auto other = NewClient(true, "zed");
        other->AddLocalScore(100, true, "other installation");
        other->AddMedal("bronze", 0, "other");
        other->AddMedal("tin", 1, "other");
        EXPECT_TRUE(other->Submit("acct-other", "pw-other", 1, 1));
        Finish(*other);
        other->SetParameter(1, "ada");
        other->AddLocalScore(150, true, "ada");
    }
    WaitForWorkers();
    const std::string filed = HiscoreFields(*NewClient(false, "zed"), {"zed"}, "zed");
    ASSERT_NE(filed.find("player zed: medal 1: name=tin"), std::string::npos) << filed;
    ASSERT_NE(filed.find("player zed: account=acct-other password=pw-other"), std::string::npos) << filed;

    auto h = NewClient(true, "zed");
    h->SetWithheldPlayers([](const TString& name) { return name == "zed"; });
    h->AddLocalScore(50, true, "this installation");
    h->AddLocalScore(200, true, "this installation");
    h->AddMedal("gold", 0, "this");
    EXPECT_TRUE(h->Submit("acct-this", "pw-this", 1, 1));
    Finish(*h);
    h->SetParameter(1, "ada");
    h->AddMedal("silver", 0, "ada's");
    EXPECT_TRUE(h->HasUnsavedChanges());
    EXPECT_FALSE(h->HasFailedSave());

    EXPECT_EQ(HiscoreFields(*NewClient(false, "zed"), {"zed"}, "zed"), filed);
    EXPECT_NE(
        HiscoreFields(*NewClient(false, "ada"), {"ada"}, "ada").find("player ada: medal 0: name=silver"),
        std::string::npos);
}

// A change of players a run left that the start cannot settle (the game
// cannot tell whether it was made), with the file found damaged: the file
// is left where it is, as it is, not moved aside (putting back the version
// from before may yet make it whole), and the player is told once, of the
// change; the record and the version from before stay for a later start.
TEST_F(HiscoreFileTest, ADamagedFileIsLeftWhereItIsWhileAChangeOfPlayersCannotBeSettled)
{
    const std::string path = UserFile("hiscore.dat").string();
    ClearUserFolder();
    TwoPlayers();
    // Nothing runs beside the child.
    WaitForWorkers();
    const pid_t child = fork();
    if (child == 0)
    {
        auto h = NewClient(true, "ada");
        h->RenamePlayer("ada", "ann",
                        [&](const TString&)
                        {
                            _exit(0);
                            return true;
                        });
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string damaged = ReadUserFile("hiscore.dat");
    ASSERT_GT(damaged.size(), 16u);
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x01);
    WriteUserFile("hiscore.dat", damaged);
    const std::string previous = ReadUserFile("hiscore.dat.previous"), record = ReadUserFile("hiscore.dat.pending");

    auto h = std::make_unique<TQmHiscores>(true, [](const TString&) { return PlayerChangeFate::kUnknown; });
    h->SetParameter(2, "story");
    EXPECT_EQ(h->GetReadTrouble(), HiscoreReadTrouble::kChangeUnsettled);
    ASSERT_EQ(h->GetFileNotes().size(), 1u);
    EXPECT_EQ(h->GetFileNotes()[0].kind, HiscoreFileNote::kScoresLeft);
    EXPECT_EQ(h->GetFileNotes()[0].trouble, HiscoreReadTrouble::kChangeUnsettled);
    EXPECT_STREQ(h->GetFileNotes()[0].path.CStr(), path.c_str());
    h->SetParameter(1, "bob");
    h->AddLocalScore(900, true, "bob");
    h.reset();
    EXPECT_TRUE(ReadUserFile("hiscore.dat") == damaged);
    EXPECT_TRUE(ReadUserFile("hiscore.dat.previous") == previous);
    EXPECT_EQ(ReadUserFile("hiscore.dat.pending"), record);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mRoot / "home/user"), {}), 4); // and the key
}

} // namespace

namespace
{

const char* const kChapterMedal = "tavelin-hallix_chapter01";

// A client of its own on the user folder, as another copy of the game is:
// its player, the story's table, and the game's answer to a change's mark.
std::unique_ptr<TQmHiscores> CopyOfTheGame(const char* player,
                                           std::function<PlayerChangeFate(const TString&)> fate = nullptr)
{
    auto copy = std::make_unique<TQmHiscores>(true, std::move(fate));
    copy->SetParameter(1, player);
    copy->SetParameter(2, "tavelin-hallix_story");
    return copy;
}

// Zed plays the chapter to its tally: the row and the medal.
void PlayTheChapter(TQmHiscores& copy, const char* player = "Zed", int score = 200000)
{
    copy.SetParameter(1, player);
    copy.AddLocalScore(score, true, nullptr);
    copy.AddMedal(kChapterMedal, 0, TString());
}

const std::initializer_list<const char*> kChapterPlayers = {"%1%", "Ann", "Zed", "Cy"};

} // namespace

// What one copy alone makes of the chapter file: "%1%" renamed to Ann (or
// deleted, or left), then the given players' chapters played. Another pair
// of copies that makes the same is to leave every field the same.
class HiscoreCopiesTest : public HiscoreFileTest
{
protected:
    enum Change
    {
        kRename,
        kDelete,
        kNone
    };

    std::string OneCopyAlone(Change change, std::initializer_list<const char*> players)
    {
        ChapterFile();
        {
            auto alone = CopyOfTheGame("%1%");
            if (change == kRename)
            {
                EXPECT_TRUE(alone->RenamePlayer("%1%", "Ann", [](const TString&) { return true; }));
            }
            else if (change == kDelete)
            {
                EXPECT_TRUE(alone->DeleteUserScores("%1%", [](const TString&) { return true; }));
            }
            for (const char* player : players)
                PlayTheChapter(*alone, player);
        }
        const std::string fields = FileFields();
        ClearUserFolder();
        return fields;
    }

    // Every field of the file, as a start reads it.
    std::string FileFields()
    {
        auto reader = NewClient(false, "Zed");
        reader->SetParameter(2, "tavelin-hallix_story");
        return HiscoreFields(*reader, kChapterPlayers, "Zed");
    }

    bool ChangeLeftBeside() const
    {
        return std::filesystem::exists(UserFile("hiscore.dat.pending")) ||
               std::filesystem::exists(UserFile("hiscore.dat.previous"));
    }
};

// Copy one renames "%1%" to Ann, and its saved game takes its time (or
// refuses): while the change is on the disk, copy two (started before it)
// and copy three (started meanwhile) play their chapters. Neither writes the
// file then: their scores wait, told as another copy's change, and both are
// written once the change is made or taken back, beside it.
TEST_F(HiscoreCopiesTest, WhileAnotherCopysChangeOfPlayersIsOnTheDiskScoresWaitAndAreWrittenOnceItIsSettled)
{
    for (bool made : {true, false})
    {
        SCOPED_TRACE(made ? "the saved game takes the rename" : "the saved game refuses the rename");
        const std::string expected = OneCopyAlone(made ? kRename : kNone, {"Zed", "Cy"});
        ChapterFile();
        auto two = CopyOfTheGame("Zed");
        auto one = CopyOfTheGame("%1%");
        std::unique_ptr<TQmHiscores> three;
        EXPECT_EQ(one->RenamePlayer(
                      "%1%", "Ann",
                      [&](const TString&)
                      {
                          const std::string during = ReadUserFile("hiscore.dat");
                          PlayTheChapter(*two, "Zed");
                          three = CopyOfTheGame("Cy");
                          EXPECT_EQ(three->GetReadTrouble(), HiscoreReadTrouble::kNone);
                          EXPECT_TRUE(three->GetFileNotes().empty());
                          PlayTheChapter(*three, "Cy");
                          EXPECT_TRUE(ReadUserFile("hiscore.dat") == during);
                          for (TQmHiscores* waiting : {two.get(), three.get()})
                          {
                              EXPECT_TRUE(waiting->HasFailedSave());
                              EXPECT_EQ(waiting->GetSaveWait(), HiscoreReadTrouble::kChangeBusy);
                          }
                          // Nor does a change of players of theirs go first.
                          EXPECT_FALSE(two->DeleteUserScores("Zed", [](const TString&) { return true; }));
                          EXPECT_EQ(two->GetSaveWait(), HiscoreReadTrouble::kChangeBusy);
                          return made;
                      }),
                  made);
        EXPECT_FALSE(ChangeLeftBeside());
        for (TQmHiscores* waiting : {two.get(), three.get()})
        {
            EXPECT_TRUE(waiting->SaveUnsaved());
            EXPECT_FALSE(waiting->HasUnsavedChanges());
            EXPECT_EQ(waiting->GetSaveWait(), HiscoreReadTrouble::kNone);
        }
        EXPECT_EQ(FileFields(), expected);
        // The last copy to write holds what the file holds, the other
        // copies' too.
        EXPECT_EQ(HiscoreFields(*three, kChapterPlayers, "Zed"), expected);
        one.reset();
        two.reset();
        three.reset();
        EXPECT_EQ(FileFields(), expected);
        ClearUserFolder();
    }
}

// Copy two read the file before copy one renamed or deleted "%1%", and
// plays its chapter after: what it writes keeps copy one's change, not
// "%1%"'s rows and medal of the table it read, and its own row and medal
// beside. The other way round, copy one, which read the file before copy
// two wrote a new row of "%1%", renames or deletes "%1%" with that row too,
// leaving nothing under the name.
TEST_F(HiscoreCopiesTest, ACopyWritesWhatAnotherCopyWroteSinceItReadTheFileWithItsOwnOnTop)
{
    struct Case
    {
        const char* name;
        Change change;
        bool changeFirst;
    };
    const Case cases[] = {
        {"a rename, then a score", kRename, true},
        {"a deletion, then a score", kDelete, true},
        {"a score, then a rename", kRename, false},
        {"a score, then a deletion", kDelete, false},
        {"two scores", kNone, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same played by one copy.
        std::string expected;
        {
            ChapterFile();
            auto alone = CopyOfTheGame("%1%");
            PlayTheChapter(*alone, "Zed");
            if (!c.changeFirst)
            {
                alone->SetParameter(1, "%1%");
                alone->AddScore(150000, false, "again", nullptr);
            }
            if (c.change == kRename)
            {
                EXPECT_TRUE(alone->RenamePlayer("%1%", "Ann", [](const TString&) { return true; }));
            }
            else if (c.change == kDelete)
            {
                EXPECT_TRUE(alone->DeleteUserScores("%1%", [](const TString&) { return true; }));
            }
            alone.reset();
            expected = FileFields();
            ClearUserFolder();
        }
        ChapterFile();
        auto one = CopyOfTheGame("%1%");
        auto two = CopyOfTheGame("Zed");
        auto change = [&]
        {
            if (c.change == kRename)
            {
                EXPECT_TRUE(one->RenamePlayer("%1%", "Ann", [](const TString&) { return true; }));
            }
            else if (c.change == kDelete)
            {
                EXPECT_TRUE(one->DeleteUserScores("%1%", [](const TString&) { return true; }));
            }
        };
        // Before the change, "%1%" scores again too.
        auto score = [&]
        {
            PlayTheChapter(*two, "Zed");
            if (!c.changeFirst)
            {
                two->SetParameter(1, "%1%");
                two->AddScore(150000, false, "again", nullptr);
            }
            EXPECT_FALSE(two->HasUnsavedChanges());
        };
        if (c.changeFirst)
        {
            change();
            score();
        }
        else
        {
            score();
            change();
        }
        EXPECT_EQ(FileFields(), expected);
        if (c.change != kNone)
        {
            EXPECT_FALSE(NamesPlayer(Document(), "%1%")) << Document();
        }
        EXPECT_FALSE(ChangeLeftBeside());
        ClearUserFolder();
    }
}

namespace
{

// A story table as a file holds it: rows of the given ids (none where
// empty), players and scores, ranked in order.
std::string StoryTable(const std::vector<std::tuple<std::string, std::string, int>>& rows)
{
    std::string document = "<?xml version=\"1.0\"?>\n<score name=\"tavelin-hallix_story\">";
    int rank = 0;
    for (const auto& [guid, name, score] : rows)
    {
        document += "<row rank=\"" + std::to_string(++rank) + "\" score=\"" + std::to_string(score) +
                    "\" submit=\"0\"";
        if (!guid.empty())
            document += " guid=\"" + guid + "\"";
        document += " name=\"" + name + "\"/>";
    }
    return document + "</score>\n";
}

} // namespace

// Bob's only row is the last of a full story table, and he holds nothing
// else in the file. Copy two read the file; copy one then writes a better
// row of Cy's, which pushes Bob's out of the table, or deletes Bob, which
// leaves the table a row short of full. Copy two then gives Bob the
// chapter's medal: a row pushed out of a full table is no deletion, and the
// medal is written; after the deletion it is written nowhere.
TEST_F(HiscoreCopiesTest, APlayersOnlyRowPushedOutOfAFullTableByAnotherCopyIsNoDeletion)
{
    for (const bool deleted : {false, true})
    {
        SCOPED_TRACE(deleted ? "Bob deleted" : "Bob's row pushed out");
        ClearUserFolder();
        std::vector<std::tuple<std::string, std::string, int>> rows;
        for (int i = 0; i + 1 < kHiscoreMaxRows; ++i)
            rows.emplace_back("row-" + std::to_string(i), "p" + std::to_string(i), 100000 - i);
        rows.emplace_back("row-bob", "Bob", 1);
        WriteUserFile("hiscore.dat", MakeFile(StoryTable(rows)));
        auto two = CopyOfTheGame("Bob");
        ASSERT_EQ(two->GetScoreCount(true), kHiscoreMaxRows);
        {
            auto one = CopyOfTheGame("Cy");
            if (deleted)
                EXPECT_TRUE(one->DeleteUserScores("Bob", [](const TString&) { return true; }));
            else
                one->AddLocalScore(200000, true, nullptr);
            EXPECT_FALSE(one->HasUnsavedChanges());
        }
        ASSERT_FALSE(NamesPlayer(Document(), "Bob"));
        two->AddMedal(kChapterMedal, 0, TString());
        EXPECT_FALSE(two->HasUnsavedChanges());
        auto reader = NewClient(false, "Bob");
        reader->SetParameter(2, "tavelin-hallix_story");
        EXPECT_EQ(reader->GetMedalCount(), deleted ? 0 : 1);
        EXPECT_EQ(reader->GetScoreCount(true), deleted ? kHiscoreMaxRows - 1 : kHiscoreMaxRows);
        EXPECT_FALSE(reader->GetPlayerScore(2, nullptr, nullptr, nullptr, 0));
    }
}

// "%1%"'s and Kim's rows are of an older version, which wrote no row ids.
// Copy two read the file; copy one then deletes "%1%". Copy two gives "%1%"
// the chapter's medal: she was deleted, not renamed to Kim, whose row holds
// no id either, so the medal is written nowhere and Kim is given nothing.
TEST_F(HiscoreCopiesTest, RowsWithoutAnIdAreNotTakenForAnotherCopysRename)
{
    ClearUserFolder();
    WriteUserFile("hiscore.dat", MakeFile(StoryTable({{"", "%1%", 191900}, {"", "Kim", 100}})));
    auto two = CopyOfTheGame("%1%");
    {
        auto one = CopyOfTheGame("Kim");
        EXPECT_TRUE(one->DeleteUserScores("%1%", [](const TString&) { return true; }));
    }
    two->AddMedal(kChapterMedal, 0, TString());
    EXPECT_FALSE(two->HasUnsavedChanges());
    EXPECT_FALSE(NamesPlayer(Document(), "%1%")) << Document();
    auto reader = NewClient(false, "Kim");
    reader->SetParameter(2, "tavelin-hallix_story");
    EXPECT_EQ(HiscoreFields(*reader, {"%1%", "Kim"}, "Kim"),
              "row 0: rank=1 score=100 name=Kim anonymous=1 data=\n"
              "player %1%: medals=0 unsubmitted=0\n"
              "player Kim: medals=0 unsubmitted=0\n"
              "player Kim: best kind 0: score=100 rank=1 data=\n"
              "player Kim: best kind 2: score=100 rank=1 data=\n");
}

// Copy one is killed once the file holds its rename of "%1%" to Ann, before
// its saved game committed it; copy two, started before, then plays its
// chapter. Its save finishes copy one's change as the saved game holds it
// first (a start would do the same), and then writes Zed's row and medal
// beside what the file is to hold; while the saved game cannot tell, it
// waits, the change left as it is, and writes once it can. The next start
// finds both.
TEST_F(HiscoreCopiesTest, AChangeOfACopyKilledInItsMiddleIsSettledBeforeAnotherCopyWrites)
{
    const PlayerChangeFate fates[] = {PlayerChangeFate::kNotMade, PlayerChangeFate::kMade,
                                      PlayerChangeFate::kUnknown};
    for (PlayerChangeFate fate : fates)
    {
        SCOPED_TRACE(static_cast<int>(fate));
        const std::string expected = OneCopyAlone(fate == PlayerChangeFate::kMade ? kRename : kNone, {"Zed"});
        ChapterFile();
        PlayerChangeFate answer = fate;
        std::string asked;
        auto two = CopyOfTheGame("Zed",
                                 [&](const TString& mark)
                                 {
                                     asked = mark.CStr();
                                     return answer;
                                 });
        WaitForWorkers();
        const pid_t child = fork();
        if (child == 0)
        {
            auto one = CopyOfTheGame("%1%");
            one->RenamePlayer("%1%", "Ann",
                              [&](const TString& mark)
                              {
                                  std::ofstream(UserFile("mark.txt")) << mark.CStr();
                                  _exit(0);
                                  return true;
                              });
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string mark = ReadUserFile("mark.txt");
        std::filesystem::remove(UserFile("mark.txt"));
        const std::string renamed = ReadUserFile("hiscore.dat"), record = ReadUserFile("hiscore.dat.pending");
        ASSERT_TRUE(NamesPlayer(Document(), "Ann")) << Document();

        PlayTheChapter(*two, "Zed");
        EXPECT_EQ(asked, mark);
        if (fate == PlayerChangeFate::kUnknown)
        {
            EXPECT_TRUE(two->HasFailedSave());
            EXPECT_EQ(two->GetSaveWait(), HiscoreReadTrouble::kChangeUnsettled);
            EXPECT_TRUE(ReadUserFile("hiscore.dat") == renamed);
            EXPECT_EQ(ReadUserFile("hiscore.dat.pending"), record);
            EXPECT_TRUE(std::filesystem::exists(UserFile("hiscore.dat.previous")));
            // The saved game can tell now: it does not hold the rename.
            answer = PlayerChangeFate::kNotMade;
            EXPECT_TRUE(two->SaveUnsaved());
        }
        EXPECT_FALSE(two->HasUnsavedChanges());
        EXPECT_EQ(two->GetSaveWait(), HiscoreReadTrouble::kNone);
        EXPECT_FALSE(ChangeLeftBeside());
        EXPECT_EQ(FileFields(), expected);
        two.reset();
        // The next start, whose saved game holds what the first answer said.
        TQmHiscores next(true, [&](const TString&) { return answer; });
        next.SetParameter(2, "tavelin-hallix_story");
        EXPECT_EQ(HiscoreFields(next, kChapterPlayers, "Zed"), expected);
        ClearUserFolder();
    }
}

// While another copy of the game reads and replaces the file, this copy's
// save does not write it (what it wrote would be lost under the other's, or
// the other's under it): the scores wait and are written at the next chance
// once it is done, with what the other copy wrote.
TEST_F(HiscoreCopiesTest, WhileAnotherCopyWritesTheFileASaveWaitsForItsNextChance)
{
    ChapterFile();
    auto two = CopyOfTheGame("Zed");
    const std::string bytes = ReadUserFile("hiscore.dat");
    {
        compat::FileWriteLock writing;
        ASSERT_TRUE(writing.Take(UserFile("hiscore.dat").string()));
        PlayTheChapter(*two, "Zed");
        EXPECT_TRUE(two->HasFailedSave());
        EXPECT_TRUE(ReadUserFile("hiscore.dat") == bytes);
        // The other copy writes its own row meanwhile.
        auto one = CopyOfTheGame("Cy");
        writing.Release();
        PlayTheChapter(*one, "Cy");
        EXPECT_FALSE(one->HasUnsavedChanges());
    }
    EXPECT_TRUE(two->SaveUnsaved());
    const std::string fields = FileFields();
    for (const char* held : {"score=200000 name=Zed", "player Zed: medal 0:", "score=200000 name=Cy",
                             "player Cy: medal 0:", "score=191900 name=%1%"})
        EXPECT_NE(fields.find(held), std::string::npos) << held << "\n" << fields;
}

// With no high-score file yet, copy one writes the first one, and copy two
// saves its chapter while copy one has written its temporary file and not
// yet given it the file's name. Copy one does not put its file over the one
// copy two made meanwhile: it takes in copy two's and writes both. So too
// on a file system that cannot refuse to replace on rename.
TEST_F(HiscoreCopiesTest, TwoCopiesWritingTheFirstFileAtOnceLoseNothingOfEachOthers)
{
    for (int noReplace : {0, EINVAL})
    {
        SCOPED_TRACE(noReplace ? "no-replace rename refused" : "no-replace rename");
        ClearUserFolder();
        compat::test::RefuseNoReplaceRename(noReplace);
        const std::string path = UserFile("hiscore.dat").string();
        auto one = CopyOfTheGame("Cy");
        auto two = CopyOfTheGame("Zed");
        bool played = false;
        compat::test::OnPrivateFileStep(
            [&](const char* step, const std::string& p)
            {
                if (played || p != path || std::string(step) != "written")
                    return;
                played = true;
                PlayTheChapter(*two, "Zed");
            });
        PlayTheChapter(*one, "Cy");
        compat::test::OnPrivateFileStep(nullptr);
        compat::test::RefuseNoReplaceRename(0);
        ASSERT_TRUE(played);
        EXPECT_FALSE(one->HasUnsavedChanges());
        EXPECT_FALSE(two->HasUnsavedChanges());
        const std::string fields = FileFields();
        for (const char* held :
             {"score=200000 name=Zed", "player Zed: medal 0:", "score=200000 name=Cy", "player Cy: medal 0:"})
            EXPECT_NE(fields.find(held), std::string::npos) << held << "\n" << fields;
    }
}

// A rename or deletion of a player who has nothing in the file puts nothing
// on the disk: while the saved game commits it, another copy's chapter is
// written at once.
TEST_F(HiscoreCopiesTest, AChangeOfAPlayerWithNothingInTheFileHoldsNoOtherCopyBack)
{
    for (Change change : {kRename, kDelete})
    {
        SCOPED_TRACE(change == kRename ? "a rename" : "a deletion");
        ChapterFile();
        auto one = CopyOfTheGame("Bob");
        auto two = CopyOfTheGame("Zed");
        int asked = 0;
        auto alongside = [&](const TString& mark)
        {
            ++asked;
            EXPECT_EQ(mark.Length(), 0);
            PlayTheChapter(*two, "Zed");
            EXPECT_FALSE(two->HasUnsavedChanges());
            return true;
        };
        EXPECT_TRUE(change == kRename ? one->RenamePlayer("Bob", "Bo", alongside)
                                      : one->DeleteUserScores("Bob", alongside));
        EXPECT_EQ(asked, 1);
        EXPECT_NE(FileFields().find("score=200000 name=Zed"), std::string::npos) << FileFields();
        ClearUserFolder();
    }
}

// Copy two's tally for "%1%" waits while another program holds the file's
// write lock; copy one then renames "%1%" to Ann, or deletes her. Copy two
// writes its tally after: its row and medals (a better row under her old
// row's id, or a row of its own) go under Ann, as one copy alone would have
// written them before the rename, or nowhere after the deletion; nothing is
// left under "%1%".
TEST_F(HiscoreCopiesTest, AWaitingTallyFollowsAnotherCopysRenameOrDeletionOfItsPlayerInTheFile)
{
    const std::vector<TString> medals = {kChapterMedal, "tavelin-hallix_halfbells"};
    for (Change change : {kRename, kDelete})
        for (bool onlyIfBetter : {true, false})
        {
            SCOPED_TRACE(std::string(change == kRename ? "a rename" : "a deletion") +
                         (onlyIfBetter ? ", the better row" : ", a row of its own"));
            auto changePlayer = [&](TQmHiscores& copy)
            {
                auto taken = [](const TString&) { return true; };
                EXPECT_TRUE(change == kRename ? copy.RenamePlayer("%1%", "Ann", taken)
                                              : copy.DeleteUserScores("%1%", taken));
            };
            std::string expected;
            {
                ChapterFile();
                auto alone = CopyOfTheGame("%1%");
                EXPECT_TRUE(alone->AddTally("%1%", "tally-1", 200000, onlyIfBetter, medals));
                changePlayer(*alone);
                alone.reset();
                expected = FileFields();
                ClearUserFolder();
            }
            ChapterFile();
            auto two = CopyOfTheGame("%1%");
            {
                compat::FileWriteLock other;
                ASSERT_TRUE(other.Take(UserFile("hiscore.dat").string()));
                EXPECT_FALSE(two->AddTally("%1%", "tally-1", 200000, onlyIfBetter, medals));
                EXPECT_TRUE(two->HasFailedSave());
            }
            auto one = CopyOfTheGame("%1%");
            changePlayer(*one);
            EXPECT_TRUE(two->SaveUnsaved());
            EXPECT_FALSE(two->HasUnsavedChanges());
            EXPECT_FALSE(NamesPlayer(Document(), "%1%")) << Document();
            EXPECT_EQ(FileFields(), expected);
            // Its player follows: what it adds next goes under Ann too.
            if (change == kRename)
            {
                two->AddMedal("tavelin-hallix_finished", 0, TString());
                EXPECT_FALSE(NamesPlayer(Document(), "%1%")) << Document();
            }
            one.reset();
            two.reset();
            ClearUserFolder();
        }
}

// The game's players as its saved game holds them, shared by every copy of
// the game: an identity no rename changes, and the name it has now.
struct SavedPlayers
{
    std::map<std::string, std::string> names;

    void Tell(TQmHiscores& copy)
    {
        copy.SetPlayerNames(
            [this](const TString& name)
            {
                for (const auto& entry : names)
                    if (entry.second == name.CStr())
                        return TString(entry.first.c_str());
                return TString();
            },
            [this](const TString& identity, TString& name)
            {
                auto found = names.find(identity.CStr());
                if (found == names.end())
                    return false;
                name = found->second.c_str();
                return true;
            });
    }
};

// Both copies play Zed, who has nothing in the file yet, to the chapter's
// tally; copy two's tally waits while another program holds the file's
// write lock, and copy one writes the same completion's. Copy one then
// renames Zed to Ann (or deletes Zed, and a new player named Zed may be
// made) in the file and the saved game. Copy two writes its waiting tally
// when it ends: under Ann, once, with the medal held once; after the
// deletion nowhere, so a new Zed is given nothing. As one copy alone.
TEST_F(HiscoreCopiesTest, AWaitingTallyIsWrittenUnderTheNameTheSavedGameGivesItsPlayerWhenItIsWritten)
{
    const std::vector<TString> medals = {kChapterMedal};
    enum Then
    {
        kRenamed,
        kDeleted,
        kDeletedAndNewOfTheName,
    };
    for (Then then : {kRenamed, kDeleted, kDeletedAndNewOfTheName})
    {
        SCOPED_TRACE(static_cast<int>(then));
        SavedPlayers saved;
        auto changePlayer = [&](TQmHiscores& copy)
        {
            auto store = [&](const TString&)
            {
                if (then == kRenamed)
                    saved.names["2"] = "Ann";
                else
                    saved.names.erase("2");
                if (then == kDeletedAndNewOfTheName)
                    saved.names["3"] = "Zed";
                return true;
            };
            EXPECT_TRUE(then == kRenamed ? copy.RenamePlayer("Zed", "Ann", store)
                                         : copy.DeleteUserScores("Zed", store));
        };
        std::string expected;
        {
            ChapterFile();
            saved.names = {{"1", "%1%"}, {"2", "Zed"}};
            auto alone = CopyOfTheGame("Zed");
            saved.Tell(*alone);
            EXPECT_TRUE(alone->AddTally("Zed", "tally-1", 200000, true, medals));
            changePlayer(*alone);
            alone.reset();
            expected = FileFields();
            ClearUserFolder();
        }
        ChapterFile();
        saved.names = {{"1", "%1%"}, {"2", "Zed"}};
        auto two = CopyOfTheGame("Zed");
        saved.Tell(*two);
        {
            compat::FileWriteLock other;
            ASSERT_TRUE(other.Take(UserFile("hiscore.dat").string()));
            EXPECT_FALSE(two->AddTally("Zed", "tally-1", 200000, true, medals));
        }
        {
            auto one = CopyOfTheGame("Zed");
            saved.Tell(*one);
            EXPECT_TRUE(one->AddTally("Zed", "tally-1", 200000, true, medals));
            changePlayer(*one);
        }
        two.reset();
        EXPECT_FALSE(NamesPlayer(Document(), "Zed")) << Document();
        EXPECT_EQ(FileFields(), expected);
        ClearUserFolder();
    }
}

// Copy two starts as the game does: the saved game's players first, then its
// own player. Another copy then renames, in the saved game, a player who has
// nothing in the file yet: Zed, whom copy two plays, or Cy, whose chapter
// tally copy two pays for her at its start (its player "%1%") while another
// program holds the file's write lock. What copy two writes for them after
// goes under Ann: a score that is not a tally, and a medal after it, or the
// waiting tally; nothing under the old name.
TEST_F(HiscoreCopiesTest, WhatACopyWritesAfterAnotherCopyRenamedAPlayerInTheSavedGameGoesUnderTheNewName)
{
    const struct
    {
        const char* what;
        const char* player; // copy two's
        const char* renamed;
        const char* identity;
    } cases[] = {
        {"its player's score, then a medal", "Zed", "Zed", "2"},
        {"another player's waiting tally", "%1%", "Cy", "3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ChapterFile();
        SavedPlayers saved;
        saved.names = {{"1", "%1%"}, {"2", "Zed"}, {"3", "Cy"}};
        auto two = std::make_unique<TQmHiscores>(true, nullptr);
        saved.Tell(*two);
        two->SetParameter(2, "tavelin-hallix_story");
        two->SetParameter(1, c.player);
        const bool tally = std::string(c.player) != c.renamed;
        if (tally)
        {
            compat::FileWriteLock other;
            ASSERT_TRUE(other.Take(UserFile("hiscore.dat").string()));
            EXPECT_FALSE(two->AddTally(c.renamed, "tally-1", 200000, true, {kChapterMedal}));
            EXPECT_TRUE(two->HasFailedSave());
        }
        {
            auto one = CopyOfTheGame(c.renamed);
            saved.Tell(*one);
            EXPECT_TRUE(one->RenamePlayer(c.renamed, "Ann",
                                          [&](const TString&)
                                          {
                                              saved.names[c.identity] = "Ann";
                                              return true;
                                          }));
        }
        if (tally)
            EXPECT_TRUE(two->SaveUnsaved());
        else
        {
            two->AddLocalScore(200000, true, nullptr);
            two->AddMedal(kChapterMedal, 0, TString());
        }
        EXPECT_FALSE(two->HasUnsavedChanges());
        EXPECT_FALSE(NamesPlayer(Document(), c.renamed)) << Document();
        const std::string fields = FileFields();
        EXPECT_NE(fields.find("score=200000 name=Ann"), std::string::npos) << fields;
        EXPECT_NE(fields.find("player Ann: medals=1 "), std::string::npos) << fields;
        ClearUserFolder();
    }
}

// The row element of the document that holds the guid, and how many do.
std::string RowWithGuid(const std::string& document, const std::string& guid, int* count)
{
    const std::string attribute = "guid=\"" + guid + "\"";
    *count = 0;
    std::string row;
    for (size_t at = document.find(attribute); at != std::string::npos; at = document.find(attribute, at + 1))
    {
        ++*count;
        const size_t start = document.rfind("<row", at);
        row = document.substr(start, document.find('>', at) - start);
    }
    return row;
}

// The guid of the first row of a player in the document.
std::string GuidOfRow(const std::string& document, const std::string& player)
{
    const size_t name = document.find("name=\"" + player + "\"", document.find("<row"));
    const size_t guid = document.rfind("guid=\"", name) + 6;
    return document.substr(guid, document.find('"', guid) - guid);
}

// Copy two raises "%1%"'s score (her row keeps its id) while its save
// waits; meanwhile copy one adds a row of its own, or renames "%1%" to Ann.
// What copy two writes then holds her row once, under its id, with the
// better score copy two gave it and the name the file gives it now.
TEST_F(HiscoreCopiesTest, ABetterScoreThisCopyGaveARowBothHoldIsKeptUnderTheRowsId)
{
    for (bool rename : {false, true})
    {
        SCOPED_TRACE(rename ? "the other copy renames her" : "the other copy adds a row");
        ChapterFile();
        const std::string guid = GuidOfRow(Document(), "%1%");
        ASSERT_FALSE(guid.empty()) << Document();
        auto two = CopyOfTheGame("%1%");
        auto one = CopyOfTheGame("Cy");
        {
            compat::FileWriteLock other;
            ASSERT_TRUE(other.Take(UserFile("hiscore.dat").string()));
            two->AddLocalScore(250000, true, nullptr);
            EXPECT_TRUE(two->HasFailedSave());
        }
        if (rename)
            EXPECT_TRUE(one->RenamePlayer("%1%", "Ann", [](const TString&) { return true; }));
        else
            PlayTheChapter(*one, "Cy");
        EXPECT_TRUE(two->SaveUnsaved());
        int count = 0;
        const std::string row = RowWithGuid(Document(), guid, &count);
        EXPECT_EQ(count, 1) << Document();
        EXPECT_NE(row.find("score=\"250000\""), std::string::npos) << row;
        EXPECT_NE(row.find(rename ? "name=\"Ann\"" : "name=\"%1%\""), std::string::npos) << row;
        EXPECT_EQ(Document().find("191900"), std::string::npos) << Document();
        EXPECT_EQ(NamesPlayer(Document(), "Cy"), !rename) << Document();
        one.reset();
        two.reset();
        ClearUserFolder();
    }
}

// Copy one remembers another account for ada (or forgets hers) after copy
// two read the file; copy two then saves a score of its own. The file keeps
// copy one's change to the account: copy two did not change it.
TEST_F(HiscoreFileTest, AnotherCopysChangeToARememberedAccountIsTaken)
{
    for (bool forget : {false, true})
    {
        SCOPED_TRACE(forget ? "forgotten" : "another account");
        ClearUserFolder();
        TwoPlayers().reset();
        auto two = NewClient(true, "ada");
        auto one = NewClient(true, "ada");
        EXPECT_TRUE(
            one->Submit(forget ? "acct-ada" : "acct-new", forget ? "pw-ada" : "pw-new", forget ? 0 : 1, 1));
        Finish(*one);
        two->AddLocalScore(700, false, "two");
        EXPECT_FALSE(two->HasUnsavedChanges());
        two.reset();
        one.reset();
        auto reader = NewClient(false, "ada");
        TString account, password;
        EXPECT_EQ(reader->GetRememberedAccount(&account, &password), !forget);
        if (!forget)
        {
            EXPECT_EQ(std::string(account.CStr()), "acct-new");
            EXPECT_EQ(std::string(password.CStr()), "pw-new");
        }
        reader->SetParameter(1, "bob");
        EXPECT_TRUE(reader->GetRememberedAccount(&account, &password));
        EXPECT_EQ(std::string(account.CStr()), "acct-bob");
        int score = 0;
        reader->SetParameter(1, "ada");
        EXPECT_TRUE(reader->GetPlayerScore(2, &score, nullptr, nullptr, 0));
        EXPECT_EQ(score, 700);
    }
}

// Copy two's save takes in what copy one wrote (Bob's chapter), and then
// cannot write (a full disk). Copy one deletes Bob. Copy two's next save
// starts from the file as it stood at its failed save, which held Bob: so
// Bob, whom copy two never changed, stays deleted, and its own row is
// written beside what the file holds.
TEST_F(HiscoreCopiesTest, AfterASaveThatFailedTheFileAsItStoodThenIsWhatAMergeStartsFrom)
{
    const std::string path = UserFile("hiscore.dat").string();
    ChapterFile();
    auto two = CopyOfTheGame("Zed");
    auto one = CopyOfTheGame("Bob");
    PlayTheChapter(*one, "Bob");
    compat::test::FailPrivateFileWrite(path, ENOSPC);
    PlayTheChapter(*two, "Zed");
    compat::test::FailPrivateFileWrite(path, 0);
    EXPECT_TRUE(two->HasFailedSave());
    EXPECT_TRUE(one->DeleteUserScores("Bob", [](const TString&) { return true; }));
    EXPECT_TRUE(two->SaveUnsaved());
    EXPECT_FALSE(NamesPlayer(Document(), "Bob")) << Document();
    const std::string fields = FileFields();
    for (const char* held : {"score=200000 name=Zed", "player Zed: medal 0:", "score=191900 name=%1%"})
        EXPECT_NE(fields.find(held), std::string::npos) << held << "\n" << fields;
}

// The file is damaged after this copy read it (as by a failing disk or
// another program): this copy's next save keeps the damaged file aside,
// byte for byte, and tells where, before it writes its own; it never
// writes over it.
TEST_F(HiscoreCopiesTest, AFileDamagedSinceItWasReadIsKeptAsideBeforeASaveWrites)
{
    ChapterFile();
    auto two = CopyOfTheGame("Zed");
    std::string damaged = ReadUserFile("hiscore.dat");
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x01);
    WriteUserFile("hiscore.dat", damaged);
    PlayTheChapter(*two, "Zed");
    EXPECT_FALSE(two->HasUnsavedChanges());
    EXPECT_EQ(ReadUserFile("hiscore.dat.bad1"), damaged);
    ASSERT_EQ(two->GetFileNotes().size(), 1u);
    EXPECT_EQ(two->GetFileNotes()[0].kind, HiscoreFileNote::kScoresMoved);
    EXPECT_EQ(std::string(two->GetFileNotes()[0].path.CStr()), UserFile("hiscore.dat.bad1").string());
    EXPECT_NE(FileFields().find("score=200000 name=Zed"), std::string::npos) << FileFields();
}

// A chapter tally's row and medals reach the file in one save. Given again
// (a run ended before it knew the file took it), the row of its id and the
// medals held are not taken a second time, whether or not only a better row
// counts; a tally of another id is another row where every row counts.
TEST_F(HiscoreFileTest, ATallyIsWrittenInOneSaveAndTakenOnceByItsId)
{
    const std::string path = UserFile("hiscore.dat").string();
    const std::vector<TString> medals = {"tavelin-hallix_chapter01", "tavelin-hallix_halfbells"};
    const struct
    {
        bool onlyIfBetter;
        const char* secondId;
        int zedRows; // after the second tally
    } cases[] = {
        {true, "tally-1", 1},
        {false, "tally-1", 1},
        {true, "tally-2", 1}, // the same score is no better
        {false, "tally-2", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.onlyIfBetter ? "only if better, " : "every row, ") + c.secondId);
        WriteUserFile("hiscore.dat", ChapterFile());
        int saves = 0;
        compat::test::OnPrivateFileStep(
            [&](const char* step, const std::string& p)
            {
                if (p == path && std::string(step) == "replaced")
                    ++saves;
            });
        std::string first;
        {
            auto h = NewClient(true, "%1%");
            h->SetParameter(2, kStory);
            EXPECT_TRUE(h->AddTally("zed", "tally-1", 200000, c.onlyIfBetter, medals));
            EXPECT_EQ(saves, 1);
            first = HiscoreFields(*h, {"%1%", "zed"}, "%1%");
        }
        EXPECT_NE(first.find("row 0: rank=1 score=200000 name=zed"), std::string::npos) << first;
        EXPECT_NE(first.find("row 1: rank=2 score=191900 name=%1%"), std::string::npos) << first;
        EXPECT_NE(first.find("player zed: medals=2"), std::string::npos) << first;

        // The next start gives it again.
        {
            auto h = NewClient(true, "%1%");
            h->SetParameter(2, kStory);
            EXPECT_TRUE(h->AddTally("zed", c.secondId, 200000, c.onlyIfBetter, medals));
            const std::string second = HiscoreFields(*h, {"%1%", "zed"}, "%1%");
            if (c.zedRows == 1)
            {
                EXPECT_EQ(second, first);
            }
            else
            {
                EXPECT_NE(second.find("row 1: rank=1 score=200000 name=zed"), std::string::npos) << second;
                EXPECT_NE(second.find("player zed: medals=2"), std::string::npos) << second;
            }
        }
        auto reread = NewClient(false, "zed");
        reread->SetParameter(2, kStory);
        EXPECT_EQ(reread->GetScoreCount(true), 1 + c.zedRows);
        EXPECT_EQ(reread->GetMedalCount(), 2);
        compat::test::OnPrivateFileStep(nullptr);
    }
}

// A tally the file cannot take (a full disk) or may not take yet (its
// player is withheld) is not told as taken: it waits in memory, the file
// byte for byte as it was. Once the file can take it, the next tally
// given writes it, once.
TEST_F(HiscoreFileTest, ATallyTheFileDoesNotTakeIsNotToldAsTaken)
{
    const std::string path = UserFile("hiscore.dat").string();
    const std::vector<TString> medals = {"tavelin-hallix_chapter01"};
    for (bool full : {true, false})
    {
        SCOPED_TRACE(full ? "a full disk" : "the player withheld");
        const std::string bytes = ChapterFile();
        auto h = NewClient(true, "%1%");
        h->SetParameter(2, kStory);
        bool withheld = !full;
        h->SetWithheldPlayers([&](const TString& name) { return withheld && name == "zed"; });
        if (full)
            compat::test::FailPrivateFileWrite(path, ENOSPC);
        EXPECT_FALSE(h->AddTally("zed", "tally-1", 200000, true, medals));
        EXPECT_EQ(ReadUserFile("hiscore.dat"), bytes);
        EXPECT_TRUE(h->HasUnsavedChanges());

        compat::test::FailPrivateFileWrite(path, 0);
        withheld = false;
        EXPECT_TRUE(h->AddTally("zed", "tally-1", 200000, true, medals));
        const std::string held = HiscoreFields(*h, {"%1%", "zed"}, "%1%");
        h.reset();
        auto reread = NewClient(false, "%1%");
        reread->SetParameter(2, kStory);
        EXPECT_EQ(HiscoreFields(*reread, {"%1%", "zed"}, "%1%"), held);
        EXPECT_EQ(reread->GetScoreCount(true), 2);
        EXPECT_NE(held.find("player zed: medals=1"), std::string::npos) << held;
    }
}
