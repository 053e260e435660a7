/*
 * Tests the high-score client without a live server: ranked tables, medals, player lookups, name
 * checks and the source of the server address. The table and medal tests get a client from
 * NewClient, add entries and read them back through its public calls. SetParameter switches the
 * player (index 1) or the game mode (index 2), so its place among the calls decides whose entries
 * a later add or read concerns.
 */
#include <fstream>
#include <string>
#include <vector>

#include "hiscorefixture.h"
#include "online/hiscorestate.h"

namespace
{

class HiscoresLocalTest : public HiscoreFixture
{
protected:
    struct Row
    {
        int rank;
        int score;
        std::string data;
    };

    // Reads by index from 0, so the vector keeps the table's order. The name and anonymous outputs
    // are passed as null because callers compare only rank, score and text.
    static std::vector<Row> Rows(TQmHiscores& h)
    {
        std::vector<Row> rows;
        for (int i = 0; i < h.GetScoreCount(true); ++i)
        {
            int rank = 0, score = 0;
            char data[64];
            EXPECT_TRUE(h.GetScore(true, i, &rank, nullptr, 0, nullptr, &score, data, sizeof data));
            rows.push_back({rank, score, data});
        }
        return rows;
    }
};

TEST_F(HiscoresLocalTest, EqualScoresShareARankAndLaterOnesGoBelow)
{
    auto h = NewClient();
    h->AddLocalScore(300, false, "a");
    h->AddLocalScore(500, false, "b");
    h->AddLocalScore(500, false, "c");
    h->AddLocalScore(200, false, "d");
    auto rows = Rows(*h);
    ASSERT_EQ(rows.size(), 4u);
    // A rank is one more than the number of higher scores: 300 has two rows of 500 above it, so it
    // gets 3 and rank 2 stays unused.
    const int ranks[] = {1, 1, 3, 4};
    const int scores[] = {500, 500, 300, 200};
    const char* data[] = {"b", "c", "a", "d"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rows[i].rank, ranks[i]) << i;
        EXPECT_EQ(rows[i].score, scores[i]) << i;
        EXPECT_EQ(rows[i].data, data[i]) << i;
    }
    // A third 500 goes behind its equals, at index 2 with rank 1, and pushes 300 down to rank 4.
    h->AddLocalScore(500, false, "e");
    rows = Rows(*h);
    EXPECT_EQ(rows[2].data, "e");
    EXPECT_EQ(rows[2].rank, 1);
    EXPECT_EQ(rows[3].rank, 4);
}

TEST_F(HiscoresLocalTest, OnlyIfBetterReplacesThePlayersRowOnlyForAHigherScore)
{
    auto h = NewClient();
    // Bob's 1000 stays on top throughout, so ann's row is at index 1 and a replacement that
    // touched the wrong player would show.
    h->SetParameter(1, "bob");
    h->AddLocalScore(1000, false, "bob");
    h->SetParameter(1, "ann");
    // With no earlier row for ann the flag still lets the score in; 300 then leaves 400 alone, and
    // 450 replaces both score and text.
    h->AddLocalScore(400, true, "first");
    h->AddLocalScore(300, true, "lower");
    auto rows = Rows(*h);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].data, "first");
    h->AddLocalScore(450, true, "better");
    rows = Rows(*h);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].score, 450);
    EXPECT_EQ(rows[1].data, "better");
    int score = 0;
    EXPECT_TRUE(h->GetPlayerScore(0, &score, nullptr, nullptr, 0));
    EXPECT_EQ(score, 450);
}

TEST_F(HiscoresLocalTest, AFullTableIgnoresALowerScoreAndDropsItsLastRowForAHigherOne)
{
    auto h = NewClient(false);
    // Scores fall in steps of 2 down to 1000, which leaves 1001 free between the last row and the
    // 1002 above it. Only the last row carries a text, so its loss can be seen.
    for (int i = 0; i < kHiscoreMaxRows; ++i)
        h->AddLocalScore(1000 + 2 * (kHiscoreMaxRows - 1 - i), false, i == kHiscoreMaxRows - 1 ? "last" : "");
    ASSERT_EQ(h->GetScoreCount(true), kHiscoreMaxRows);
    h->AddLocalScore(999, false, "low");
    auto rows = Rows(*h);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kHiscoreMaxRows));
    EXPECT_EQ(rows.back().data, "last");
    EXPECT_EQ(rows.back().score, 1000);
    // 1001 beats only the last row, so it takes that place while the row count stays at the limit.
    h->AddLocalScore(1001, false, "high");
    rows = Rows(*h);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kHiscoreMaxRows));
    EXPECT_EQ(rows.back().score, 1001);
    EXPECT_EQ(rows.back().data, "high");
    EXPECT_EQ(rows.back().rank, kHiscoreMaxRows);
}

TEST_F(HiscoresLocalTest, TablesArePerGameMode)
{
    auto h = NewClient();
    h->AddLocalScore(10, false, nullptr);
    // The row must be hidden, not lost: the count is 0 in this mode and 1 again after the switch
    // back.
    h->SetParameter(2, "other");
    EXPECT_EQ(h->GetScoreCount(true), 0);
    EXPECT_FALSE(h->GetScore(true, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
    h->SetParameter(2, "story");
    EXPECT_EQ(h->GetScoreCount(true), 1);
    EXPECT_FALSE(h->GetScore(true, 1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(h->GetScore(true, -1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
}

TEST_F(HiscoresLocalTest, TextsAreCutToTheBuffer)
{
    auto h = NewClient(false, "abcdef");
    h->AddLocalScore(10, false, "0123456789");
    // Filled with x so that a missing terminator would show: four bytes hold "abc" and the zero.
    char name[4] = {'x', 'x', 'x', 'x'};
    char data[6];
    char anonymous = 0;
    ASSERT_TRUE(h->GetScore(true, 0, nullptr, name, sizeof name, &anonymous, nullptr, data, sizeof data));
    EXPECT_STREQ(name, "abc");
    EXPECT_STREQ(data, "01234");
    EXPECT_EQ(anonymous, 1);
}

TEST_F(HiscoresLocalTest, MedalsAreHeldOncePerNameKindAndMode)
{
    auto h = NewClient();
    h->AddMedal("gold", 0, "g");
    h->AddMedal("gold", 0, "again");
    EXPECT_EQ(h->GetMedalCount(), 1);
    // A nonzero second argument ties the medal to the current mode. That makes three: one for the
    // whole game, one for the first mode and one for "other"; the last add repeats the game medal
    // and is ignored.
    h->AddMedal("gold", 1, "per mode");
    h->SetParameter(2, "other");
    h->AddMedal("gold", 1, "other mode");
    h->AddMedal("gold", 0, "still one game medal");
    EXPECT_EQ(h->GetMedalCount(), 3);
    EXPECT_EQ(h->GetUnsubmittedMedalCount(), 3);
    TString name, mode, data;
    int perMode = -1;
    // Index 2 is the third medal accepted, so medals are listed in the order they were added.
    ASSERT_TRUE(h->GetMedal(2, &name, &perMode, &mode, &data));
    EXPECT_STREQ(name.CStr(), "gold");
    EXPECT_EQ(perMode, 1);
    EXPECT_STREQ(mode.CStr(), "other");
    EXPECT_STREQ(data.CStr(), "other mode");
    EXPECT_FALSE(h->GetMedal(3, &name, nullptr, nullptr, nullptr));
    h->SetParameter(1, "bob");
    EXPECT_EQ(h->GetMedalCount(), 0);
}

TEST_F(HiscoresLocalTest, DeletingAPlayerRemovesRowsAndMedalsAndReranks)
{
    auto h = NewClient();
    h->AddLocalScore(500, false, "ann");
    h->AddMedal("gold", 0, "");
    h->SetParameter(1, "bob");
    h->AddLocalScore(400, false, "bob");
    // Bob is the current player here, so the deletion goes by the name given; his row moves up
    // from rank 2 to 1.
    h->DeleteUserScores("ann");
    auto rows = Rows(*h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].data, "bob");
    EXPECT_EQ(rows[0].rank, 1);
    // The medal count follows the current player, so it proves the deletion only once ann is
    // selected again.
    h->SetParameter(1, "ann");
    EXPECT_EQ(h->GetMedalCount(), 0);
}

TEST_F(HiscoresLocalTest, PlayerScoreKinds)
{
    auto h = NewClient();
    EXPECT_FALSE(h->GetPlayerScore(0, nullptr, nullptr, nullptr, 0));
    h->AddLocalScore(700, false, "x");
    h->AddLocalScore(300, false, "y");
    int score = 0, rank = 0;
    char data[8];
    // Kind 2 returns the higher 700 although 300 was added later.
    ASSERT_TRUE(h->GetPlayerScore(2, &score, &rank, data, sizeof data));
    EXPECT_EQ(score, 700);
    EXPECT_EQ(rank, 1);
    EXPECT_STREQ(data, "x");
    EXPECT_FALSE(h->GetPlayerScore(1, &score, nullptr, nullptr, 0));
    EXPECT_FALSE(h->GetPlayerScore(3, &score, nullptr, nullptr, 0));
}

TEST(IsValidUserNameTest, RefusesBytesFrom192)
{
    // 0xbf (191) is the highest byte accepted and 0xc0 (192) the first refused, wherever it stands
    // in the name. Empty names and control characters such as a tab pass.
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {{"ann", true},   {"", true},           {"a\x80\xbf", true}, {"a\xc0", false},
                 {"\xff", false}, {"\xe9t\xe9", false}, {"tab\there", true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUserName(c.name), c.valid) << c.name;
}

TEST_F(HiscoresLocalTest, ServerAddressFileHoldsOnlyAnHttpAddress)
{
    // Only the first line counts, without its line ending. The scheme matches in either case and
    // is returned as written; other schemes, a space or an empty line are refused.
    const struct
    {
        const char* text;
        const char* url; // null: refused
    } cases[] = {
        {"http://scores.example/go/hiscore\r\nsecond line\n", "http://scores.example/go/hiscore"},
        {"HTTPS://scores.example/go/hiscore", "HTTPS://scores.example/go/hiscore"},
        {"ftp://scores.example/go/hiscore\n", nullptr},
        {"file:///etc/passwd\n", nullptr},
        {"http://a b/\n", nullptr},
        {"\n", nullptr},
    };
    for (const auto& c : cases)
    {
        // Binary mode keeps "\r\n" as written on every platform. The temporary stream closes at
        // the end of the statement, so the text is in the file before it is read.
        std::ofstream(mRoot / "server.txt", std::ios::binary) << c.text;
        // A refused file must leave the caller's string as it was.
        TString url = "unchanged";
        bool read = ReadHiscoreServerFile((mRoot / "server.txt").string(), url);
        EXPECT_EQ(read, c.url != nullptr) << c.text;
        EXPECT_STREQ(url.CStr(), c.url ? c.url : "unchanged") << c.text;
    }
    TString url;
    EXPECT_FALSE(ReadHiscoreServerFile((mRoot / "missing.txt").string(), url));
}

TEST_F(HiscoresLocalTest, ServerAddressComesFromTheSettingNotTheWorkingFolder)
{
    TPlatform::SetSetting("hiscoreserver", "https://scores.example/go/hiscore");
    std::ofstream(mRoot / "hiscoreserver.txt") << "http://planted.example/go/hiscore\n";
    auto h = NewClient(false);
    EXPECT_STREQ(h->GetServerUrl().CStr(), "https://scores.example/go/hiscore");
}

TEST_F(HiscoresLocalTest, MissingKeyIsLoggedAndTheClientGoesOn)
{
    // Must come before NewClient, since the key is looked for during construction.
    TPlatform::ClearSettings();
    auto h = NewClient();
    EXPECT_NE(Log().find("ERROR: No encryption key set before TQmHiscores construction!"), std::string::npos);
    h->AddLocalScore(5, false, nullptr);
    EXPECT_EQ(h->GetScoreCount(true), 1);
}

} // namespace
