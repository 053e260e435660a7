/*
 * Drives the high-score client against a loopback server and checks both ends of the exchange: the
 * fields and documents the server receives, and the rows, medals, account, texts and log lines the
 * client shows afterwards. A test usually scripts or sets the server's reply, starts a request on
 * a client from the fixture, and polls it through Finish, where 1 means still running, 0 success
 * and 2 failure. The server is found through the settings, so these must be in place before the
 * request that relies on them. Clients in one test share the user data folder, which lets a second
 * client show what the first one saved.
 */
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compat/testhooks.h"
#include "hiscorefixture.h"
#include "hiscoretestserver.h"
#include "online/hiscorestate.h"

namespace
{

using Names = std::vector<std::string>;

// Gives its tests a server whose address, and for https its certificate, is already in the
// settings. SecureServer chooses the scheme; because SetUp calls it rather than a constructor, a
// derived class's override takes effect.
class HiscoreProtocolTest : public HiscoreFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp clears the settings, so it has to run before the server's address is
        // written; the other way round the address would be lost.
        HiscoreFixture::SetUp();
        mServer = std::make_unique<HiscoreTestServer>(kTestKey, SecureServer());
        TPlatform::SetSetting("hiscoreserver", mServer->Url().c_str());
        if (SecureServer())
            TPlatform::SetSetting("httpcafile", mServer->CertificateFile().c_str());
    }

    // Passwords go only to https servers; the protocol's tests speak to one.
    virtual bool SecureServer() const { return true; }

    void TearDown() override
    {
        // The server goes first, then the base class waits for running workers and clears the
        // settings and the folder. Abandoned or timed-out requests may still have a worker at this
        // point, which is why that wait is needed after every test.
        mServer.reset();
        HiscoreFixture::TearDown();
    }

    // A scores reply whose rows are given as (name, score, guid, account).
    static std::string ScoresReply(const std::vector<std::tuple<std::string, int, std::string, bool>>& rows)
    {
        // Values are pasted into the attributes without escaping, so names and guids given here
        // must not hold quotes, ampersands or angle brackets.
        std::string out = "<?xml version=\"1.0\"?><hiscore><scores>";
        int rank = 1;
        for (const auto& [name, score, guid, account] : rows)
        {
            // Rank follows the order of the rows, not their scores: the second row gets rank=\"2\"
            // and data=\"d2\" whatever it scored.
            std::string r = std::to_string(rank++);
            out += "<score name=\"" + name + "\" data=\"d" + r + "\" serverData=\"\" ver=\"1.0\" guid=\"" +
                   guid + "\" anonymous=\"false\" score=\"" + std::to_string(score) + "\" rank=\"" + r +
                   "\" account=\"" + (account ? "true" : "false") + "\"/>";
        }
        return out + "</scores></hiscore>";
    }

    std::unique_ptr<HiscoreTestServer> mServer;
};

// The list request is the simplest exchange: it needs no player data and no earlier reply. The
// field order is checked along with the values, so adding or moving a field in the client shows up
// here.
TEST_F(HiscoreProtocolTest, TableListRoundTrip)
{
    auto h = NewClient();
    h->RequestCategoryInformation();
    // Polling without buffers is allowed, and reports 1 while the request is still under way.
    EXPECT_EQ(h->Poll(nullptr, 0, nullptr), 1);
    ASSERT_EQ(Finish(*h), 0);
    ASSERT_EQ(mServer->Requests().size(), 1u);
    EXPECT_TRUE(mServer->Requests()[0].wellFormed);
    EXPECT_EQ(mServer->FieldNames(0), (Names{"lang", "ver", "action", "game"}));
    EXPECT_EQ(mServer->Field(0, "lang"), "en");
    EXPECT_EQ(mServer->Field(0, "ver"), "1.0");
    EXPECT_EQ(mServer->Field(0, "action"), "tables");
    EXPECT_EQ(mServer->Field(0, "game"), "testgame");
    ASSERT_EQ(h->GetCategoryCount(), 2);
    char name[16];
    ASSERT_TRUE(h->GetCategoryName(1, name, sizeof name));
    EXPECT_STREQ(name, "Weekly");
    // With two tables the valid indices are 0 and 1, so 2 is the first one refused. A valid index
    // still fails when there is no buffer to write to.
    EXPECT_FALSE(h->GetCategoryName(2, name, sizeof name));
    EXPECT_FALSE(h->GetCategoryName(0, nullptr, 0));
}

TEST_F(HiscoreProtocolTest, ScoresRoundTripWithTheAccountRow)
{
    auto h = NewClient();
    h->RequestCategoryInformation();
    ASSERT_EQ(Finish(*h), 0);
    // The row flagged as the account's stands third, so the lookup of kind 1 below must find score
    // 700 and rank 3 rather than the best row.
    mServer->scoresReply =
        ScoresReply({{"zed", 900, "g1", false}, {"yan", 800, "g2", false}, {"acct", 700, "g3", true}});
    // The argument is an index into the table list received before, and is turned into that
    // table's id: index 1 sends \"t2\". Without the list there would be no id to send.
    h->RequestScores(1);
    ASSERT_EQ(Finish(*h), 0);
    EXPECT_EQ(mServer->FieldNames(1), (Names{"lang", "ver", "action", "game", "type", "table", "numScores"}));
    EXPECT_EQ(mServer->Field(1, "type"), "story");
    EXPECT_EQ(mServer->Field(1, "table"), "t2");
    EXPECT_EQ(mServer->Field(1, "numScores"), "500");
    ASSERT_EQ(h->GetScoreCount(false), 3);
    int score = 0, rank = 0;
    // Starts at 1 so that the 0 expected below proves the value was written.
    char anonymous = 1;
    char name[8];
    ASSERT_TRUE(h->GetScore(false, 0, &rank, name, sizeof name, &anonymous, &score, nullptr, 0));
    EXPECT_STREQ(name, "zed");
    EXPECT_EQ(anonymous, 0);
    ASSERT_TRUE(h->GetPlayerScore(1, &score, &rank, nullptr, 0));
    EXPECT_EQ(score, 700);
    EXPECT_EQ(rank, 3);

    // A table index out of range sends no table id.
    h->RequestScores(7);
    ASSERT_EQ(Finish(*h), 0);
    EXPECT_EQ(mServer->FieldNames(2), (Names{"lang", "ver", "action", "game", "type", "numScores"}));
}

// Checks the submitted document down to its line breaks, then what acceptance changes in the
// client: submitted rows and medals, the remembered account, and the saved file.
TEST_F(HiscoreProtocolTest, SubmissionRoundTripWithItsDocument)
{
    auto h = NewClient();
    // The two strings are treated differently: the game data becomes an attribute and has its
    // quote escaped to &quot;, while the second string is placed in the document as XML,
    // unescaped.
    h->AddScore(1234, false, "gd\"1", "<srv a=\"1\"/>");
    h->AddMedal("gold", 0, "");
    h->AddMedal("mode\"<medal>", 1, "");
    // The last argument is a set of bits, 1 for the score and 2 for medals, so 3 sends the medals
    // inside the score's document. The 1 before it asks for the account to be remembered.
    ASSERT_TRUE(h->Submit("Ann", "pw&=", 1, 3));
    char accepted = -1;
    ASSERT_EQ(Finish(*h, nullptr, &accepted), 0);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(mServer->FieldNames(0), (Names{"lang", "ver", "game", "action", "score"}));
    EXPECT_EQ(mServer->Field(0, "action"), "submit");
    std::string document = mServer->Requests()[0].document;
    const std::string start = "<?xml version=\"1.0\"?>\n<score\n    guid=\"";
    ASSERT_EQ(document.rfind(start, 0), 0u) << document;
    // The row's guid is 32 characters long and differs from run to run, so the comparison skips
    // it: start ends just after the opening quote, and this offset lands on the closing one.
    size_t at = start.size() + 32;
    EXPECT_EQ(document.substr(at), "\"\n    name=\"Ann\"\n    password=\"pw&amp;=\"\n    type=\"story\"\n"
                                   "    game=\"testgame\"\n    score=\"1234\"\n    data=\"gd&quot;1\"\n"
                                   "    ver=\"1.2\">\n<srv a=\"1\"/><medal name=\"gold\" per=\"game\"/>"
                                   "<medal name=\"mode&quot;&lt;medal&gt;\" per=\"type\"/></score>");
    // Accepted: the rows are submitted, the medals too, and the account is remembered.
    EXPECT_FALSE(h->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));
    // Kind 0 looks for an unsubmitted row and finds none now, while kind 2 still finds the
    // player's row after it was submitted.
    EXPECT_TRUE(h->GetPlayerScore(2, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(h->GetUnsubmittedMedalCount(), 0);
    TString name, password;
    ASSERT_TRUE(h->GetRememberedAccount(&name, &password));
    EXPECT_STREQ(name.CStr(), "Ann");
    EXPECT_STREQ(password.CStr(), "pw&=");

    // The account name goes with later score requests.
    h->RequestScores(0);
    // The result is not checked, since only the fields the server received matter here.
    Finish(*h);
    EXPECT_EQ(mServer->Field(1, "username"), "Ann");
    // The submitted state was saved.
    h.reset();
    // The first client is destroyed before this one is made, so the submitted mark can only have
    // come from the saved data.
    auto again = NewClient();
    EXPECT_FALSE(again->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));
}

// Without a password the score still goes out, but the medals stay behind and remain unsubmitted
// even though the flags ask for both.
TEST_F(HiscoreProtocolTest, SubmissionWithoutPasswordEmbedsNoMedalsAndForgetsTheAccount)
{
    auto h = NewClient();
    h->AddLocalScore(50, false, nullptr);
    h->AddMedal("gold", 0, "");
    ASSERT_TRUE(h->Submit("Ann", "", 0, 3));
    char accepted = -1;
    ASSERT_EQ(Finish(*h, nullptr, &accepted), 0);
    EXPECT_EQ(accepted, 1);
    std::string document = mServer->Requests()[0].document;
    EXPECT_EQ(document.find("password"), std::string::npos) << document;
    EXPECT_EQ(document.find("<medal"), std::string::npos) << document;
    // A score added with null game data leaves the attribute out altogether instead of sending it
    // empty.
    EXPECT_EQ(document.find("data="), std::string::npos) << document;
    EXPECT_FALSE(h->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(h->GetUnsubmittedMedalCount(), 1);
    EXPECT_FALSE(h->GetRememberedAccount(nullptr, nullptr));
    h->RequestScores(0);
    Finish(*h);
    // This is what the test server's Field gives for a field that was not sent.
    EXPECT_EQ(mServer->Field(1, "username"), "<missing>");
}

// Medals sent alone use their own action and document. Here a medal of kind 1 carries the game
// type itself, type=\"story\", because no enclosing score element states it.
TEST_F(HiscoreProtocolTest, MedalSubmissionRoundTrip)
{
    auto h = NewClient();
    h->AddMedal("gold", 0, "");
    h->AddMedal("fast", 1, "");
    EXPECT_FALSE(h->Submit("Ann", "pw", 0, 1)); // no row to submit
    ASSERT_TRUE(h->Submit("Ann", "pw", 0, 2));
    char accepted = -1;
    ASSERT_EQ(Finish(*h, nullptr, &accepted), 0);
    // The flag was set to -1 beforehand, so 0 shows that a successful medal submission writes it,
    // but reports no accepted score.
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(mServer->FieldNames(0), (Names{"lang", "ver", "game", "action", "medals"}));
    EXPECT_EQ(mServer->Field(0, "action"), "medals");
    EXPECT_EQ(
        mServer->Requests()[0].document,
        "<?xml version=\"1.0\"?>\n<medals\n    name=\"Ann\"\n    password=\"pw\"\n    game=\"testgame\">\n"
        "<medal name=\"gold\" per=\"game\"/><medal name=\"fast\" per=\"type\" type=\"story\"/></medals>\n");
    EXPECT_EQ(h->GetUnsubmittedMedalCount(), 0);
    // A medal earned after the submission was not part of it.
    h->AddMedal("late", 0, "");
    EXPECT_EQ(h->GetUnsubmittedMedalCount(), 1);
}

// A refused submission returns false at once and sends nothing. The first two calls fail for want
// of a row and of a medal, the third because the name holds a character outside ASCII.
TEST_F(HiscoreProtocolTest, NothingToSubmitAndInvalidNamesAreRefused)
{
    auto h = NewClient();
    EXPECT_FALSE(h->Submit("Ann", "pw", 1, 1));
    EXPECT_FALSE(h->Submit("Ann", "pw", 1, 2));
    h->AddLocalScore(5, false, nullptr);
    EXPECT_FALSE(h->Submit("An\xc3\xa9", "pw", 1, 1));
    EXPECT_NE(Log().find("ERROR -------- ERROR -------- Invalid User name An"), std::string::npos);
    EXPECT_TRUE(mServer->Requests().empty());
}

TEST_F(HiscoreProtocolTest, WrongPasswordGivesTheServersMessageAndForgetsTheAccount)
{
    // Registering the account makes the server compare passwords, so the \"wrong\" below is turned
    // down.
    mServer->AddAccount("Ann", "right");
    auto h = NewClient();
    h->AddLocalScore(50, false, nullptr);
    ASSERT_TRUE(h->Submit("Ann", "wrong", 1, 1));
    // The account is remembered as soon as the submission starts, before the server has judged it.
    // The failing reply therefore has to take it back, both in memory and in the saved data read
    // by the client made at the end.
    EXPECT_TRUE(h->GetRememberedAccount(nullptr, nullptr));
    std::string message;
    ASSERT_EQ(Finish(*h, &message), 2);
    EXPECT_EQ(message, "hiscore.error.invalidUsernameOrPassword");
    EXPECT_FALSE(h->GetRememberedAccount(nullptr, nullptr));
    EXPECT_TRUE(h->GetPlayerScore(0, nullptr, nullptr, nullptr, 0)); // still unsubmitted
    EXPECT_NE(Log().find("HiScore User Message: hiscore.error.invalidUsernameOrPassword"), std::string::npos);
    h.reset();
    EXPECT_FALSE(NewClient()->GetRememberedAccount(nullptr, nullptr));
}

// A replacing score takes over the existing row: 400 becomes 450, the row counts as unsubmitted
// again, and its guid stays, so both submissions name the same row.
TEST_F(HiscoreProtocolTest, ReplacingScoreKeepsItsRowId)
{
    auto h = NewClient();
    h->AddLocalScore(400, true, nullptr);
    ASSERT_TRUE(h->Submit("Ann", "", 0, 1));
    ASSERT_EQ(Finish(*h), 0);
    h->AddLocalScore(450, true, nullptr);
    EXPECT_TRUE(h->GetPlayerScore(0, nullptr, nullptr, nullptr, 0)); // unsubmitted again
    ASSERT_TRUE(h->Submit("Ann", "", 0, 1));
    ASSERT_EQ(Finish(*h), 0);
    auto requests = mServer->Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Cuts out the 32 characters after guid=\", an opening that is itself 6 characters long.
    auto guid = [](const std::string& d) { return d.substr(d.find("guid=\"") + 6, 32); };
    EXPECT_EQ(guid(requests[0].document), guid(requests[1].document));
    EXPECT_NE(requests[1].document.find("score=\"450\""), std::string::npos);
}

// Runs one failing reply per case and checks the text for the user, the log line where one is
// given, and that the client's state is left as it was.
TEST_F(HiscoreProtocolTest, FailedRepliesGiveTheirTexts)
{
    const char* kBuiltIn = "Unable to connect to server. Please try again later.";
    // A message from the server is shown as it stands and wins over tables in the same reply.
    // Protocol errors and unreadable replies show the built-in text instead, with the detail in
    // the log; the verbose setting shows the protocol error itself. Score requests have texts of
    // their own for a missing table list and for a missing type.
    const struct
    {
        const char* name;
        const char* reply;
        int request; // 0 tables, 1 scores, 2 submission
        bool verbose;
        const char* message;
        const char* log;
    } cases[] = {
        {"message", "<hiscore><message>Text here</message></hiscore>", 0, false, "Text here",
         "HiScore User Message: Text here"},
        {"message beats tables",
         "<hiscore><message>Busy</message><tables><table table=\"a\" name=\"A\"/></tables></hiscore>", 0,
         false, "Busy", nullptr},
        {"protocol error", "<hiscore><protocolError>bad thing</protocolError></hiscore>", 2, false, kBuiltIn,
         "HiScore Protocol Error: bad thing"},
        {"protocol error, verbose", "<hiscore><protocolError>bad thing</protocolError></hiscore>", 2, true,
         "bad thing", nullptr},
        {"not XML", "<html><body>502 Bad Gateway</body></html>", 0, false, kBuiltIn,
         "HiScore XML parsing error!"},
        {"empty", "", 2, false, kBuiltIn, "HiScore XML parsing error!"},
        {"no tables", "<hiscore/>", 0, false, kBuiltIn, "HiScore Tables parsed incorrectly"},
        {"no scores", "<hiscore/>", 1, false,
         "Score request failed because no category information has been received yet",
         "HiScores parsed incorrectly"},
        {"game mode", "<hiscore><protocolError>Missing required parameter: type</protocolError></hiscore>", 1,
         true, "Score request failed because game mode is not valid", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the client is made, and in both directions, so that a verbose case does not
        // carry over into the next one.
        TPlatform::SetSetting("hiscoreverbose", c.verbose ? "1" : "0");
        mServer->Script(c.reply);
        InitLog(Path("log"));
        auto h = NewClient();
        h->AddLocalScore(5, false, nullptr);
        if (c.request == 0)
            h->RequestCategoryInformation();
        else if (c.request == 1)
            h->RequestScores(0);
        else
            ASSERT_TRUE(h->Submit("Ann", "", 0, 1));
        std::string message;
        // A value the client does not write on success, where it gives 0 or 1; finding it
        // unchanged shows that a failure leaves the flag alone.
        char accepted = 7;
        EXPECT_EQ(Finish(*h, &message, &accepted), 2);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(accepted, 7);
        if (c.log)
        {
            EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
        }
        // Holds for \"message beats tables\" as well, although that reply lists a table: nothing
        // is taken from a reply that carries a message.
        EXPECT_EQ(h->GetCategoryCount(), 0);
        if (c.request == 2)
        {
            // A failed submission leaves the row unsubmitted, so it can be sent again.
            EXPECT_TRUE(h->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));
        }
    }
}

// A failing scores reply must not clear the list from the earlier request; the two tables are
// still needed to turn an index into an id.
TEST_F(HiscoreProtocolTest, FailedScoreRequestKeepsTheTableList)
{
    auto h = NewClient();
    h->RequestCategoryInformation();
    ASSERT_EQ(Finish(*h), 0);
    mServer->Script("<hiscore><message>Later</message></hiscore>");
    h->RequestScores(0);
    std::string message;
    EXPECT_EQ(Finish(*h, &message), 2);
    EXPECT_EQ(message, "Later");
    EXPECT_EQ(h->GetCategoryCount(), 2);
}

TEST_F(HiscoreProtocolTest, RefusedConnectionGivesTheDefaultText)
{
    // Replaces the address written by SetUp with a port on which nothing listens, so the
    // connection itself fails.
    TPlatform::SetSetting(
        "hiscoreserver",
        ("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/go/hiscore").c_str());
    auto h = NewClient();
    h->RequestCategoryInformation();
    std::string message;
    EXPECT_EQ(Finish(*h, &message), 2);
    EXPECT_EQ(message, "Unable to connect to server. Please try again later.");

    // The fixture made its own folder the current one, so the relative name lands there. The
    // unnamed stream closes at the end of the statement, so the file is complete before the next
    // client is made.
    std::ofstream("hiscore.xml")
        << "<hiscore><language>xx</language><defaulterror>Offline</defaulterror></hiscore>";
    h = NewClient();
    h->RequestCategoryInformation();
    EXPECT_EQ(Finish(*h, &message), 2);
    EXPECT_EQ(message, "Offline");
    char small[4];
    // A finished request can be polled again and gives the same result and text. The text is cut
    // to fit with its terminator: 4 bytes hold \"Off\".
    EXPECT_EQ(h->Poll(small, sizeof small, nullptr), 2);
    EXPECT_STREQ(small, "Off");
}

// The language parameter counts only while the configuration file names none; once it says xx, a
// later SetParameter to de changes nothing.
TEST_F(HiscoreProtocolTest, LanguageNamedByTheConfigurationStays)
{
    auto h = NewClient();
    h->SetParameter(0, "de");
    h->RequestCategoryInformation();
    Finish(*h);
    EXPECT_EQ(mServer->Field(0, "lang"), "de");

    std::ofstream("hiscore.xml") << "<hiscore><language>xx</language></hiscore>";
    h = NewClient();
    h->SetParameter(0, "de");
    h->RequestCategoryInformation();
    Finish(*h);
    EXPECT_EQ(mServer->Field(1, "lang"), "xx");
}

// Finish gives up with 1 when its own limit runs out, so a result of 2 shows that the client's
// time-out ended the request. The bound of five seconds keeps that well apart from Finish's ten.
TEST_F(HiscoreProtocolTest, SilentServerEndsAtTheTimeOut)
{
    TPlatform::SetSetting("httptimeout", "500");
    mServer->Script("", true);
    auto h = NewClient();
    h->RequestCategoryInformation();
    auto start = std::chrono::steady_clock::now();
    std::string message;
    EXPECT_EQ(Finish(*h, &message, nullptr, 10000), 2);
    EXPECT_EQ(message, "Unable to connect to server. Please try again later.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HiscoreProtocolTest, NewRequestAbandonsTheRunningOne)
{
    // The first reply is delayed by more than the four seconds allowed below, so the second
    // request can only pass by not waiting for the first.
    mServer->Script("<hiscore><tables/></hiscore>", false, 5000);
    auto h = NewClient();
    h->RequestCategoryInformation();
    EXPECT_EQ(h->Poll(nullptr, 0, nullptr), 1);
    // Without this the scores request would be answered with the scripted tables reply too.
    mServer->Unscript();
    mServer->scoresReply = ScoresReply({{"a", 1, "g", false}});
    h->RequestScores(0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Finish(*h), 0);
    EXPECT_EQ(h->GetScoreCount(false), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// Replies longer than the limits still succeed: the first entries are kept in order, the rest
// dropped, and a line is logged.
TEST_F(HiscoreProtocolTest, RepliesAreCutToTheirLimitsWithALogLine)
{
    auto h = NewClient();
    std::string tables = "<?xml version=\"1.0\"?><hiscore><tables>";
    // Sends 150 tables against a limit of 100. Names count from 0, so the last one kept is n99.
    for (int i = 0; i < kHiscoreMaxCategories + 50; ++i)
        tables += "<table table=\"t" + std::to_string(i) + "\" name=\"n" + std::to_string(i) + "\"/>";
    mServer->tablesReply = tables + "</tables></hiscore>";
    h->RequestCategoryInformation();
    ASSERT_EQ(Finish(*h), 0);
    EXPECT_EQ(h->GetCategoryCount(), kHiscoreMaxCategories);
    char name[16];
    ASSERT_TRUE(h->GetCategoryName(kHiscoreMaxCategories - 1, name, sizeof name));
    EXPECT_EQ(std::string(name), "n" + std::to_string(kHiscoreMaxCategories - 1));
    EXPECT_NE(Log().find("HiScores: the reply holds more than 100 tables; the rest are ignored"),
              std::string::npos);

    // Rows beyond the cap are not taken, nor is an account row among them.
    std::vector<std::tuple<std::string, int, std::string, bool>> rows;
    // Sends 600 rows against a limit of 500 and flags the one at index 510 as the account's. It
    // lies among the dropped rows, so the account lookup below finds nothing.
    for (int i = 0; i < kHiscoreMaxRows + 100; ++i)
        rows.emplace_back("p" + std::to_string(i), 100000 - i, "g", i == kHiscoreMaxRows + 10);
    mServer->scoresReply = ScoresReply(rows);
    h->RequestScores(0);
    ASSERT_EQ(Finish(*h), 0);
    EXPECT_EQ(h->GetScoreCount(false), kHiscoreMaxRows);
    char last[16];
    ASSERT_TRUE(
        h->GetScore(false, kHiscoreMaxRows - 1, nullptr, last, sizeof last, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(std::string(last), "p" + std::to_string(kHiscoreMaxRows - 1));
    EXPECT_FALSE(h->GetPlayerScore(1, nullptr, nullptr, nullptr, 0));
    EXPECT_NE(Log().find("HiScores: the reply holds more than 500 scores; the rest are ignored"),
              std::string::npos);
}

// Covers each kind of request with a good and a failing reply, using one client throughout, so
// what earlier cases leave behind is still there in later ones.
TEST_F(HiscoreProtocolTest, EachFinishedReplyIsParsedOnce)
{
    auto h = NewClient();
    h->AddLocalScore(70, false, nullptr);
    h->AddMedal("gold", 0, "");
    mServer->scoresReply = ScoresReply({{"a", 1, "g", false}});
    enum
    {
        kTables,
        kScores,
        kSubmit
    };
    const struct
    {
        int request;
        const char* scripted; // the reply instead of the server's own
        int result;
    } cases[] = {
        {kTables, nullptr, 0},
        {kScores, nullptr, 0},
        {kSubmit, nullptr, 0},
        {kTables, "<hiscore><message>busy</message><tables/></hiscore>", 2},
        {kScores, "<hiscore><protocolError>Missing required parameter: type</protocolError></hiscore>", 2},
        {kSubmit, "<hiscore><message>no</message></hiscore>", 2},
        {kTables, "not xml", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.request) + (c.scripted ? c.scripted : ""));
        if (c.scripted)
            mServer->Script(c.scripted);
        else
            mServer->Unscript();
        if (c.request == kTables)
            h->RequestCategoryInformation();
        else if (c.request == kScores)
            h->RequestScores(0);
        else
            ASSERT_TRUE(h->Submit("Ann", "pw", 1, 3));
        // The counter is shared by all clients, so only its growth counts. It is read after the
        // request has started, which means the one parse has to happen while Finish polls.
        int before = HiscoreReplyParses();
        EXPECT_EQ(Finish(*h), c.result);
        EXPECT_EQ(HiscoreReplyParses() - before, 1);
    }
}

// Repeats the setup with a plain http server, for which no certificate setting is written.
class HiscorePlainHttpTest : public HiscoreProtocolTest
{
protected:
    bool SecureServer() const override { return false; }
};

// The password is refused on the client's side, before anything is sent, by all three submitting
// calls. The refusal also keeps the account from being remembered and the password out of the log.
TEST_F(HiscorePlainHttpTest, APasswordGoesToNoHttpServerButNamesStillGo)
{
    auto h = NewClient();
    h->AddLocalScore(70, false, nullptr);
    h->AddMedal("gold", 0, "");
    EXPECT_FALSE(h->CanSendPassword());
    for (int flags : {1, 2, 3})
    {
        EXPECT_FALSE(h->Submit("Ann", "s3cret", 1, flags)) << flags;
        EXPECT_FALSE(h->SubmitScore("Ann", "s3cret", 1, true)) << flags;
        EXPECT_FALSE(h->SubmitMedals("<medal name=\"gold\" per=\"game\"/>", "Ann", "s3cret", 1)) << flags;
    }
    EXPECT_FALSE(h->GetRememberedAccount(nullptr, nullptr));
    EXPECT_NE(Log().find("HiScores: a password is only sent to an https server; submission refused"),
              std::string::npos);
    EXPECT_EQ(Log().find("s3cret"), std::string::npos);
    EXPECT_TRUE(mServer->Requests().empty());

    // The same row and medal go through once the password is empty, so it is the password that was
    // refused and not the server.
    ASSERT_TRUE(h->Submit("Ann", "", 0, 3));
    char accepted = -1;
    ASSERT_EQ(Finish(*h, nullptr, &accepted), 0);
    EXPECT_EQ(accepted, 1);
    ASSERT_EQ(mServer->Requests().size(), 1u);
    EXPECT_EQ(mServer->Requests()[0].document.find("password"), std::string::npos);
}

// Builds on the plain fixture so that the test creates the server itself and decides when the
// certificate setting appears.
class HiscoreHttpsTest : public HiscoreFixture
{
};

TEST_F(HiscoreHttpsTest, RefusedWithoutTheAuthoritySettingAndAcceptedWithIt)
{
    HiscoreTestServer server(kTestKey, true);
    TPlatform::SetSetting("hiscoreserver", server.Url().c_str());
    auto h = NewClient();
    h->RequestCategoryInformation();
    std::string message;
    EXPECT_EQ(Finish(*h, &message), 2);
    EXPECT_EQ(message, "Unable to connect to server. Please try again later.");
    // The connection fails while it is being secured, so the server never sees a request.
    EXPECT_TRUE(server.Requests().empty());

    // The same client is used again: the setting is picked up by its next request, without a new
    // client.
    TPlatform::SetSetting("httpcafile", server.CertificateFile().c_str());
    h->RequestCategoryInformation();
    EXPECT_EQ(Finish(*h), 0);
    EXPECT_EQ(h->GetCategoryCount(), 2);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests()[0].wellFormed);
}

} // namespace

namespace
{

// While ann's medals are being submitted, another copy of the game deletes
// ann and a new player of the name earns another medal; this copy then
// saves, taking that in. The reply marks none of the new ann's medals as
// submitted: they were not the ones sent.
TEST_F(HiscoreProtocolTest, AReplyMarksNoMedalAnotherCopyPutInPlaceOfTheOnesSent)
{
    auto two = NewClient(true, "ann");
    two->AddMedal("gold", 0, "");
    // The reply is not applied until Finish polls below, which leaves room for the other client's
    // changes in between.
    ASSERT_TRUE(two->Submit("Ann", "pw", 0, 2));
    {
        // The inner scope ends this client before the first one saves again, so its deletion and
        // its new medal are in the file by then.
        auto one = NewClient(true, "ann");
        EXPECT_TRUE(one->DeleteUserScores("ann", [](const TString&) { return true; }));
        one->AddMedal("silver", 0, "");
    }
    // Adding a score makes this client save, and with that take in the other's changes: its gold
    // medal gives way to silver while the reply for gold is still to come.
    two->AddLocalScore(10, false, nullptr);
    EXPECT_FALSE(two->HasUnsavedChanges());
    ASSERT_EQ(Finish(*two), 0);
    two.reset();
    // Made with saving off, so it shows what is in the file without changing it.
    auto reread = NewClient(false);
    EXPECT_EQ(reread->GetMedalCount(), 1);
    TString name;
    EXPECT_TRUE(reread->GetMedal(0, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string(name.CStr()), "silver");
    EXPECT_EQ(reread->GetUnsubmittedMedalCount(), 1);
}

// What a submission's reply changes (rows and medals now submitted) is kept
// when the file cannot take it then, and written at the client's end.
TEST_F(HiscoreProtocolTest, WhatASubmissionsReplyChangesIsWrittenAtTheEndWhenItsSaveFails)
{
    const struct
    {
        const char* what;
        int flags;
    } cases[] = {
        {"a score with its medals", 3},
        {"medals alone", 2},
    };
    const std::string path = UserFile("hiscore.dat").string();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts without saved data; otherwise the second would find the row and medal
        // of the first.
        std::filesystem::remove(path);
        {
            auto h = NewClient();
            h->AddLocalScore(1234, false, nullptr);
            h->AddMedal("gold", 0, "");
            ASSERT_TRUE(h->Submit("Ann", "pw", 0, c.flags));
            // Set only after Submit, so that the save caused by the reply is the one that fails,
            // as if the disk were full. The request itself still ends with 0.
            compat::test::FailPrivateFileWrite(path, ENOSPC);
            ASSERT_EQ(Finish(*h), 0);
            EXPECT_TRUE(h->HasFailedSave());
            // Lifted while the client still exists, so that the write at its end can succeed.
            compat::test::FailPrivateFileWrite(path, 0);
        }
        auto reread = NewClient(false);
        EXPECT_EQ(reread->GetUnsubmittedMedalCount(), 0);
        // With flags 2 the score was never sent and must still be unsubmitted; with flags 3 it
        // went along and must not be.
        EXPECT_EQ(reread->GetPlayerScore(0, nullptr, nullptr, nullptr, 0), c.flags == 2);
    }
}

} // namespace
