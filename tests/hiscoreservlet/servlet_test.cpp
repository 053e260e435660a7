/*
 * Runs the high-score client against a stub library and compares the exact sequence of library
 * calls with the expected text. The fixture loads the same library a second time, beside the
 * client's own use of it, and reads the call log through that hold. Tests put the game's settings
 * in place before they create a client, since the set-up calls depend on them. Where the expected
 * log ends in "free 7", the client must be destroyed before the log is read. One test makes the
 * library unreadable and checks that the client falls back to HTTP.
 */
#include <cerrno>
#include <filesystem>
#include <string>

#include "compat/system/hostprocess.h"
#include "compat/testhooks.h"
#include "hiscorefixture.h"

namespace
{

class ServletTest : public HiscoreFixture
{
protected:
    void SetUp() override
    {
        HiscoreFixture::SetUp();
        // The test's own hold on the library beside the program, to read what
        // the client called.
        mModule = compat::LoadProgramModule("qmservlet_stub.dll");
        // The assertion ends the set-up here when the library is missing, before a symbol is
        // looked up in a null module.
        ASSERT_NE(mModule, nullptr);
        mCalls = reinterpret_cast<const char* (*)()>(compat::GetModuleSymbol(mModule, "StubServlet_Calls"));
        // The log and the reply are static data of the library, so they are emptied in case it
        // stayed loaded since an earlier test.
        reinterpret_cast<void (*)()>(compat::GetModuleSymbol(mModule, "StubServlet_Reset"))();
        // With a server address set, a client that bypassed the library would have somewhere to
        // send its request, and the worker check at the end of the last test could notice it.
        TPlatform::SetSetting("hiscoreserver", "http://127.0.0.1:1/never/used");
    }

    void TearDown() override
    {
        compat::FreeProgramModule(mModule);
        HiscoreFixture::TearDown();
    }

    // Returns a copy, so a text taken earlier does not change with later calls. It needs the
    // module loaded, and so must not be used after TearDown.
    std::string Calls() const { return mCalls(); }

    void* mModule = nullptr;
    // Points into the library and is valid only while mModule is held.
    const char* (*mCalls)() = nullptr;
};

TEST_F(ServletTest, SetUpReceivesTheGameModesAndMedalsUpToTheFirstEmptySetting)
{
    TPlatform::SetSetting("qmgamemodename1", "story");
    TPlatform::SetSetting("qmgamemodename2", "blitz");
    // The empty third name ends the list, so "hidden" in slot 4 must not appear in the info line.
    TPlatform::SetSetting("qmgamemodename3", "");
    TPlatform::SetSetting("qmgamemodename4", "hidden");
    TPlatform::SetSetting("qmgamemedalname1", "gold");
    {
        // The inner block destroys the client before the log is read; otherwise the "free 7" line
        // would be absent.
        auto h = NewClient();
        EXPECT_TRUE(h->HasLocalServer());
    }
    EXPECT_EQ(Calls(), std::string("create\ninfo 7 testgame ") + kTestKey +
                           " modes story blitz medals gold\nfree 7\n");
}

TEST_F(ServletTest, NoSetUpCallWithoutAGameMode)
{
    {
        auto h = NewClient();
        EXPECT_TRUE(h->HasLocalServer());
    }
    // No info line is expected: with no mode name set, the library is created and freed but not
    // told about the game.
    EXPECT_EQ(Calls(), "create\nfree 7\n");
}

TEST_F(ServletTest, DefinitionFileWithoutAGameHandle)
{
    // An empty handle switches the set-up to the definition file. The mode name set below is then
    // not passed on, and the category request names the game by its gamename setting.
    TPlatform::SetSetting("qmgamehandle", "");
    TPlatform::SetSetting("gamename", "The Game");
    TPlatform::SetSetting("qmgamemodename1", "story");
    {
        auto h = NewClient();
        h->RequestCategoryInformation();
        EXPECT_EQ(Finish(*h), 0);
    }
    EXPECT_EQ(Calls(), "create\ndeffile 7\ntables 7 The Game\nfree 7\n");
}

// A library there that this user may not read is named once with the system's
// reason, and the scores go over HTTP. The tests run as root: the failure is
// planted.
TEST_F(ServletTest, ALibraryThatCannotBeOpenedIsNamedAndScoresGoOverHttp)
{
    // The same resolved path serves the planted failure and the expected log line, so the two
    // cannot differ by a symbolic link or a relative part.
    const std::string library = std::filesystem::canonical(
        std::filesystem::path(compat::GetExecutablePath()).parent_path() / "qmservlet_stub.dll");
    compat::test::FailFileRead(library, EACCES, true);
    {
        auto h = NewClient();
        EXPECT_FALSE(h->HasLocalServer());
    }
    compat::test::FailFileRead(library, 0, true);
    // Reading the log still works because the fixture loaded its copy in SetUp, before the failure
    // was planted.
    EXPECT_EQ(Calls(), "");
    const std::string log = Log();
    const std::string line =
        "HiScores: Module " + library + " not loaded: Permission denied; scores go over HTTP\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // First and last position are equal only if the words occur once; the check above rules out
    // that both are simply not found.
    EXPECT_EQ(log.find(" not loaded"), log.rfind(" not loaded")) << log; // one line
}

TEST_F(ServletTest, RequestsGoToTheLibraryInsteadOfHttp)
{
    TPlatform::SetSetting("qmgamemodename1", "story");
    auto h = NewClient();
    h->RequestCategoryInformation();
    // The stub reports its first status query as pending, so one poll gives 1 and Finish does the
    // remaining ones.
    EXPECT_EQ(h->Poll(nullptr, 0, nullptr), 1);
    ASSERT_EQ(Finish(*h), 0);
    ASSERT_EQ(h->GetCategoryCount(), 1);

    EXPECT_EQ(h->RequestScores(5), 42); // out of range: no table id
    ASSERT_EQ(Finish(*h), 0);
    EXPECT_EQ(h->RequestScores(0), 42);
    ASSERT_EQ(Finish(*h), 0);
    int score = 0;
    // Index 1 is the second row of the stub's reply, the one named "mine" with 80 points.
    ASSERT_TRUE(h->GetPlayerScore(1, &score, nullptr, nullptr, 0));
    EXPECT_EQ(score, 80);

    h->AddScore(321, false, "gd", "<s/>");
    h->AddMedal("fast", 1, "");
    // With 3 as the last argument, score and medal travel in one submit call, the medal appended
    // to the server data "<s/>".
    ASSERT_TRUE(h->Submit("Ann", "pw", 0, 3));
    char accepted = 0;
    ASSERT_EQ(Finish(*h, nullptr, &accepted), 0);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(h->GetUnsubmittedMedalCount(), 0);
    // The score table fetched before is no longer available once a score was submitted.
    EXPECT_FALSE(h->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));

    h->AddMedal("gold", 0, "");
    // With 2 only the medals call is made. It lists "fast" again beside "gold", although no medal
    // counted as unsubmitted before. The reply holds no score element, so accepted is 0.
    ASSERT_TRUE(h->Submit("Ann", "pw", 0, 2));
    ASSERT_EQ(Finish(*h, nullptr, &accepted), 0);
    EXPECT_EQ(accepted, 0);

    h->AddLocalScore(999, false, nullptr);
    // With 1 the score goes alone. Its null game data arrives as an empty string, seen as the
    // double space before 999 in the expected log.
    ASSERT_TRUE(h->Submit("Ann", "wrong", 1, 1));
    std::string message;
    EXPECT_EQ(Finish(*h, &message), 2);
    EXPECT_EQ(message, "hiscore.error.invalidUsernameOrPassword");
    EXPECT_FALSE(h->GetRememberedAccount(nullptr, nullptr));
    // Destroying the client here puts "free 7" into the log before it is compared.
    h.reset();

    std::string key = kTestKey;
    EXPECT_EQ(Calls(), "create\ninfo 7 testgame " + key +
                           " modes story medals (null)\n"
                           "tables 7 testgame\n"
                           "scores 7 testgame story (null) (null)\n"
                           "scores 7 testgame story L1 (null)\n"
                           "submit 7 testgame story Ann pw 32 1.2 gd 321 " +
                           key +
                           " <s/><medal name=\"fast\" per=\"type\"/>\n"
                           "medals 7 testgame story Ann pw <medal name=\"fast\" per=\"type\" type=\"story\"/>"
                           "<medal name=\"gold\" per=\"game\"/> " +
                           key +
                           "\n"
                           "submit 7 testgame story Ann wrong 32 1.2  999 " +
                           key +
                           " \n"
                           "free 7\n");
    // Nothing went over the network.
    EXPECT_EQ(TSimpleHttp::GetRunningWorkers(), 0);
}

} // namespace
