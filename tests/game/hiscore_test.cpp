/*
 * Drives the high score window with button messages and checks which cells, panels and captions it
 * then shows. Tests that need data give the client local scores or the server a reply, and Open
 * then builds the window from a script layout whose child names are the ones the checks look up.
 * Press hands a button to the window opened last. A server exchange takes several polls, so View
 * and PollUntil wait for a page state before results are read; checks right after a press see the
 * asking state instead.
 */
#include <string>
#include <tuple>
#include <vector>

#include "app/tgamestate.h"
#include "game/framework/hiscore.h"
#include "tests/game/scorewindowfixture.h"
#include "ui/ttext.h"

namespace
{

// A layout with every named child: ten rows of name, score and rank cells
// with their markers in "leftpanel", the panels and captions, and an
// "UpdateButtons" that counts its calls.
std::string HiscoreLayout(int nameWidth = 160)
{
    // Only the name cells take this width. Their font is 20 where the other cells have 16, and the
    // test of long names relies on that 20 as the size a cell starts with and returns to.
    std::string w = std::to_string(nameWidth);
    return "gButtonUpdates = 0\n"
           "function UpdateButtons() gButtonUpdates = gButtonUpdates + 1 end\n"
           "local font = { '__DEFAULT', 16, { 0, 0, 0, 1 } }\n"
           "local rows = { name = 'leftpanel', x = 10, y = 20, w = 400, h = 500 }\n"
           "for n = 1, 10 do\n"
           "  table.insert( rows, Text{ name = tostring( n ), x = 0, y = n * 40, w = 40, h = 30, font = font "
           "} )\n"
           "  table.insert( rows, Text{ name = 'name' .. n, x = 40, y = n * 40, w = " +
           w +
           ", h = 30, font = { '__DEFAULT', 20, { 0, 0, 0, 1 } } } )\n"
           "  table.insert( rows, Text{ name = 'score' .. n, x = 240, y = n * 40, w = 100, h = 30, font = "
           "font } )\n"
           "  table.insert( rows, Bitmap{ name = 'p1_' .. n, x = 350, y = n * 40, w = 20, h = 20 } )\n"
           "end\n"
           "local kids = { name = 'hiscore', x = 0, y = 0, w = 800, h = 600, Window( rows ) }\n"
           "for _, name in ipairs{ 'gamemode', 'eligible', 'eligibleasterisk', 'server', 'error', 'info', "
           "'category',\n"
           "    'local', 'global', 'topplayers', 'congratulations', 'dnq', 'yourrank', "
           "'yourrankglobalinfo',\n"
           "    'rankvalue' } do\n"
           "  table.insert( kids, Text{ name = name, x = 420, y = 20, w = 300, h = 30, font = font } )\n"
           "end\n"
           "for _, name in ipairs{ 'rightpanel', 'rightpanelsmall', 'scrollup', 'scrolldown', "
           "'categoryleft',\n"
           "    'categoryright' } do\n"
           "  table.insert( kids, Window{ name = name, x = 420, y = 100, w = 50, h = 50 } )\n"
           "end\n"
           "MakeDialog{ HiscoreWindow( kids ) }\n";
}

// Builds a reply whose row i, counted from 0, has rank i + 1 and score 1000 - i, so the tenth row
// scores 991. The anonymous flag goes to all rows alike. accountRow also counts from 0, and its
// default of -1 matches no row.
std::string ScoresReply(int rows, bool anonymous = true, int accountRow = -1)
{
    std::string out = "<?xml version=\"1.0\"?><hiscore><scores>";
    for (int i = 0; i < rows; ++i)
    {
        std::string r = std::to_string(i + 1);
        out += "<score name=\"player" + r + "\" data=\"\" serverData=\"\" ver=\"1.0\" guid=\"g" + r +
               "\" anonymous=\"" + (anonymous ? "true" : "false") + "\" score=\"" + std::to_string(1000 - i) +
               "\" rank=\"" + r + "\" account=\"" + (i == accountRow ? "true" : "false") + "\"/>";
    }
    return out + "</scores></hiscore>";
}

class HiscoreTest : public ScoreWindowTest
{
protected:
    // Has to run before Press or View, which use the window it stores. Local scores meant for the
    // first table are added before it.
    Hiscore* Open(int nameWidth = 160)
    {
        return mWindow = Build<Hiscore>(HiscoreLayout(nameWidth), "hiscore");
    }
    // Gives the message straight to the window and keeps its answer: true when the window took the
    // press, false when it goes on to the script.
    void Press(const char* button)
    {
        TMessage message(kButtonPress, button);
        mLastTaken = mWindow->OnMessage(&message);
    }
    // Asks the server and waits for the table or the error.
    void View()
    {
        Press("view");
        // The error state comes after the table state in the enumeration, so >= ends the wait on
        // either. A failed assertion returns from this helper only, not from the test that called
        // it.
        ASSERT_TRUE(PollUntil(mWindow, [this] { return mWindow->GetPageState() >= Hiscore::kServerTable; }));
    }
    // The format holds one %d for the row number. Row 1 lands at index 0, and all ten rows are
    // listed, so a comparison also notices a gap or a row too many.
    std::vector<bool> RowsShown(const char* format)
    {
        std::vector<bool> shown;
        for (int n = 1; n <= 10; ++n)
            shown.push_back(Shown(TString::Format(format, n).CStr()));
        return shown;
    }
    // The expected counterpart of RowsShown: the first count rows shown and the rest hidden.
    // Counts above ten are the same as ten, and 0 means that no row is shown.
    static std::vector<bool> FirstShown(int count)
    {
        std::vector<bool> shown(10, false);
        for (int i = 0; i < count && i < 10; ++i)
            shown[size_t(i)] = true;
        return shown;
    }

    // Null until Open has run, and not to be used once the layer has been closed.
    Hiscore* mWindow = nullptr;
    bool mLastTaken = false;
};

TEST_F(HiscoreTest, LocalTableShowsItsRowsAndHidesTheRest)
{
    // Added out of order on purpose: the table must sort them from high to low, which puts 300 in
    // row 1 and 100 in row 3.
    for (int score : {300, 100, 200})
        mClient->AddLocalScore(score, false, nullptr);
    Open();
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kLocalTable);
    EXPECT_EQ(RowsShown("name%d"), FirstShown(3));
    EXPECT_EQ(RowsShown("score%d"), FirstShown(3));
    EXPECT_EQ(RowsShown("%d"), FirstShown(3));
    EXPECT_EQ(Text("name1"), "ann");
    EXPECT_EQ(Text("score1"), "300");
    EXPECT_EQ(Text("3"), "3.");
    EXPECT_EQ(Text("score3"), "100");
    // Local rows are all anonymous: no marker.
    EXPECT_EQ(RowsShown("p1_%d"), FirstShown(0));
    EXPECT_TRUE(Shown("local"));
    EXPECT_FALSE(Shown("topplayers"));
    EXPECT_TRUE(Shown("rightpanel"));
    EXPECT_FALSE(Shown("rightpanelsmall"));
    EXPECT_TRUE(Shown("eligible"));
    EXPECT_TRUE(Shown("info"));
    EXPECT_FALSE(Shown("scrollup"));
    EXPECT_FALSE(Shown("scrolldown"));
    EXPECT_EQ(Text("gamemode"), "Story");
    // Opening the window calls the script's UpdateButtons exactly once.
    EXPECT_EQ(Lua("return gButtonUpdates"), "1");
}

TEST_F(HiscoreTest, ServerExchangeGoesThroughItsStatesToTheTable)
{
    // Twelve rows are more than the ten cells, so the list can scroll down. Row index 2 belongs to
    // the account, which gives the rank 3 checked below.
    mServer->scoresReply = ScoresReply(12, false, 2);
    Open();
    Press("view");
    EXPECT_FALSE(mLastTaken); // the script sees the press too
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kAskingTables);
    EXPECT_TRUE(Shown("server"));
    EXPECT_TRUE(Shown("rightpanelsmall"));
    EXPECT_FALSE(Shown("rightpanel"));
    std::vector<int> states;
    // A state is noted only when it differs from the last one noted, so the list holds the path
    // taken and does not depend on how many polls each state lasts.
    ASSERT_TRUE(PollUntil(mWindow,
                          [&]
                          {
                              if (states.empty() || states.back() != mWindow->GetPageState())
                                  states.push_back(mWindow->GetPageState());
                              return mWindow->GetPageState() >= Hiscore::kServerTable;
                          }));
    EXPECT_EQ(states, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(RowsShown("name%d"), FirstShown(10));
    EXPECT_EQ(Text("name1"), "player1");
    EXPECT_EQ(Text("score10"), "991");
    // Rows of accounts carry the marker.
    EXPECT_EQ(RowsShown("p1_%d"), FirstShown(10));
    EXPECT_TRUE(Shown("global"));
    EXPECT_FALSE(Shown("server"));
    EXPECT_TRUE(Shown("category"));
    EXPECT_EQ(Text("category"), "Story");
    EXPECT_TRUE(Shown("yourrank"));
    EXPECT_EQ(Text("yourrank"), "Your rank: 3");
    // The general hint gives way to the player's own rank when the reply contains one.
    EXPECT_FALSE(Shown("yourrankglobalinfo"));
    EXPECT_FALSE(Shown("scrollup"));
    EXPECT_TRUE(Shown("scrolldown"));
    // Away from the local table the table arrows are hidden after the script's update.
    EXPECT_FALSE(Shown("categoryleft"));
    EXPECT_FALSE(Shown("categoryright"));
}

TEST_F(HiscoreTest, ScrollingPastTheEndKeepsFiveRows)
{
    mServer->scoresReply = ScoresReply(23);
    Open();
    View();
    for (int i = 0; i < 3; ++i)
    {
        Press("scrolldown");
        EXPECT_FALSE(mLastTaken);
    }
    // 30 is past the end: clamped to 23 - 5.
    EXPECT_EQ(mWindow->GetScroll(), 18);
    EXPECT_EQ(RowsShown("name%d"), FirstShown(5));
    // With an offset of 18 the first cell shows rank 19 and the fifth shows 23, the last row of
    // the list.
    EXPECT_EQ(Text("name1"), "player19");
    EXPECT_EQ(Text("5"), "23.");
    EXPECT_TRUE(Shown("scrollup"));
    EXPECT_FALSE(Shown("scrolldown"));
    // Steps of ten from 18 pass 8 and would then go below zero, so the offset has to stop at 0.
    for (int i = 0; i < 3; ++i)
        Press("scrollup");
    EXPECT_EQ(mWindow->GetScroll(), 0);
    EXPECT_FALSE(Shown("scrollup"));
    EXPECT_EQ(Text("name1"), "player1");
}

TEST_F(HiscoreTest, ScrollingTheServerListLeavesTheLocalTableWhole)
{
    // Two steps down this list leave an offset far beyond the three local scores. If it were kept
    // for the local table, none of its rows would be left to show.
    mServer->scoresReply = ScoresReply(40);
    for (int score : {3, 2, 1})
        mClient->AddLocalScore(score, false, nullptr);
    Open();
    View();
    Press("scrolldown");
    Press("scrolldown");
    Press("viewlocal");
    EXPECT_FALSE(mLastTaken);
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kLocalTable);
    EXPECT_EQ(RowsShown("name%d"), FirstShown(3));
    EXPECT_EQ(Text("score1"), "3");
}

TEST_F(HiscoreTest, LongNamesShrinkTheirFontUntilTheyFit)
{
    mServer->scoresReply = "<?xml version=\"1.0\"?><hiscore><scores>"
                           "<score name=\"Maximilianus-Featherstonehaugh\" score=\"9\" rank=\"1\"/>"
                           "<score name=\"Al\" score=\"8\" rank=\"2\"/></scores></hiscore>";
    // The name cells are 90 wide instead of 160, too narrow for the long name at size 20 but wide
    // enough for the short one.
    Open(90);
    View();
    // These layout pointers are used again after the table is loaded a second time, so the test
    // relies on the cells keeping their layouts.
    TTextLayout* longName = static_cast<TText*>(Child("name1"))->GetLayout();
    TTextLayout* shortName = static_cast<TText*>(Child("name2"))->GetLayout();
    ASSERT_NE(longName, nullptr);
    EXPECT_LT(longName->GetFontSize(), 20);
    EXPECT_GE(longName->GetFontSize(), 1);
    EXPECT_FALSE(TextExceedsBox(Child("name1")));
    // One size more would not fit: the font was lowered step by step.
    longName->SetFontSize(longName->GetFontSize() + 1);
    EXPECT_TRUE(TextExceedsBox(Child("name1")));
    EXPECT_EQ(shortName->GetFontSize(), 20);

    // The cell that held the long name gets its own size back for a short one.
    mServer->scoresReply = "<?xml version=\"1.0\"?><hiscore><scores>"
                           "<score name=\"Bo\" score=\"9\" rank=\"1\"/></scores></hiscore>";
    // Changing the category asks for scores again and refills the same cells with the new reply.
    Press("categoryright");
    ASSERT_TRUE(PollUntil(mWindow, [this] { return mWindow->GetPageState() == Hiscore::kServerTable; }));
    EXPECT_EQ(Text("name1"), "Bo");
    EXPECT_EQ(longName->GetFontSize(), 20);
}

TEST_F(HiscoreTest, NamesFromTheServerShowAsPlainText)
{
    mServer->scoresReply = "<?xml version=\"1.0\"?><hiscore><scores>"
                           "<score name=\"&lt;font size=&quot;90&quot;&gt;x\" score=\"9\" rank=\"1\"/>"
                           "</scores></hiscore>";
    Open();
    View();
    // The XML entities decode to a font tag. The window puts a backslash before the "<", so the
    // text shows the tag as written instead of obeying it.
    EXPECT_EQ(Text("name1"), "\\<font size=\"90\">x");
}

TEST_F(HiscoreTest, LocalOnlyNeverShowsTheServerPanelOrSubmissionHints)
{
    // Set before Open, because the window already has its local-only look when it opens: the
    // layout puts the left panel at 10 and the window moves it to 140.
    TPlatform::SetSetting("hiscorelocal", "1");
    mClient->AddLocalScore(50, false, nullptr);
    Open();
    EXPECT_EQ(Child("leftpanel")->GetRect().left, 140);
    // Run again in each state, since the window sets its panels anew as the state changes and any
    // of these could come back. The argument names the state in a failure message.
    auto checkHidden = [this](const char* when)
    {
        for (const char* name :
             {"rightpanel", "rightpanelsmall", "info", "eligible", "eligibleasterisk", "local", "global"})
            EXPECT_FALSE(Shown(name)) << name << " " << when;
    };
    checkHidden("local table");
    EXPECT_TRUE(Shown("topplayers"));
    EXPECT_EQ(RowsShown("name%d"), FirstShown(1));

    mServer->scoresReply = ScoresReply(3, false);
    // A submission still starts a server exchange in local-only mode. The rows of this reply are
    // not anonymous and would carry markers otherwise.
    Run("SubmissionDone( true )");
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kAskingTables);
    checkHidden("asking");
    ASSERT_TRUE(PollUntil(mWindow, [this] { return mWindow->GetPageState() == Hiscore::kServerTable; }));
    checkHidden("server table");
    EXPECT_TRUE(Shown("congratulations"));
    // No marker without the server's side of things.
    EXPECT_EQ(RowsShown("p1_%d"), FirstShown(0));
}

TEST_F(HiscoreTest, AFailedRequestShowsTheMessage)
{
    // The message holds escaped markup. Like a player's name, it must be decoded from the XML and
    // then shown as plain text.
    mServer->Script("<hiscore><message>Servers are &lt;b&gt;down</message></hiscore>");
    Open();
    View();
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kServerError);
    EXPECT_TRUE(Shown("error"));
    EXPECT_EQ(Text("error"), "Servers are \\<b>down");
    EXPECT_FALSE(Shown("server"));
    EXPECT_EQ(RowsShown("name%d"), FirstShown(0));
}

// With no score server set, World scores asks nothing: the player is told at
// once that no server is set, and no connection is tried. With a server the
// same press asks it (the exchange above).
class HiscoreWithoutServerTest : public HiscoreTest
{
protected:
    bool WithServer() const override { return false; }
};

TEST_F(HiscoreWithoutServerTest, WorldScoresSaysThatNoServerIsSet)
{
    Open();
    EXPECT_FALSE(mWindow->HasServer());
    Press("view");
    EXPECT_FALSE(mLastTaken);
    // Checked without polling: the error has to be there as soon as the press returns.
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kServerError);
    EXPECT_TRUE(Shown("error"));
    EXPECT_EQ(Text("error"), "No score server is set.");
    EXPECT_FALSE(Shown("server"));
    EXPECT_TRUE(Shown("rightpanelsmall"));
    // The log would hold this line if a connection had been tried and had failed.
    EXPECT_EQ(Log().find("Error creating connection"), std::string::npos);
    // Local scores leads back to the table on this computer.
    Press("viewlocal");
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kLocalTable);
}

TEST_F(HiscoreTest, WithAServerWorldScoresAsksIt)
{
    Open();
    EXPECT_TRUE(mWindow->HasServer());
    // The press itself moves the window to the asking state, before any poll has run.
    Press("view");
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kAskingTables);
}

TEST_F(HiscoreTest, ButtonsByState)
{
    mServer->scoresReply = ScoresReply(2);
    Open();
    // Game mode arrows act only on a table; the game has one mode.
    Press("gamemoderight");
    EXPECT_TRUE(mLastTaken);
    // With a single mode the arrow comes back to mode 0, but the press still counts as taken.
    EXPECT_EQ(mSettings->GetCurrentGameMode(), 0);
    Press("view");
    // The exchange is still running here, so the same kind of arrow is not taken.
    Press("gamemodeleft");
    EXPECT_FALSE(mLastTaken);
    ASSERT_TRUE(PollUntil(mWindow, [this] { return mWindow->GetPageState() == Hiscore::kServerTable; }));
    ASSERT_EQ(mClient->GetCategoryCount(), 2);
    // Two categories, starting at index 0: left wraps round to 1 and then goes to 0, right goes to
    // 1 and then wraps to 0.
    struct Case
    {
        const char* button;
        int table;
    } cases[] = {{"categoryleft", 1}, {"categoryleft", 0}, {"categoryright", 1}, {"categoryright", 0}};
    for (const Case& c : cases)
    {
        Press(c.button);
        EXPECT_TRUE(mLastTaken);
        EXPECT_EQ(mWindow->GetTableIndex(), c.table) << c.button;
        EXPECT_EQ(mWindow->GetPageState(), Hiscore::kAskingScores);
        // The wait is needed before the next press, because the arrows work only once a table is
        // shown.
        ASSERT_TRUE(PollUntil(mWindow, [this] { return mWindow->GetPageState() == Hiscore::kServerTable; }));
    }
    // The last case ended at index 0, and the newest request names that category by its id, "t1".
    EXPECT_EQ(mServer->Field(mServer->Requests().size() - 1, "table"), "t1");
    Press("gamemoderight");
    EXPECT_TRUE(mLastTaken);
    EXPECT_EQ(mWindow->GetPageState(), Hiscore::kAskingScores);
    // Carries the same name as a real button but another message type, so the window must go by
    // the type as well as the name.
    TMessage other(kCommandOnly, "view");
    EXPECT_FALSE(mWindow->OnMessage(&other));
}

TEST_F(HiscoreTest, SubmissionOutcomeReplacesTheGlobalRankHint)
{
    // No row is marked as the account's, so the reply gives no rank and the place is left to the
    // outcome or to the hint.
    mServer->scoresReply = ScoresReply(2);
    Open();
    Run("SubmissionDone( false )");
    EXPECT_EQ(mWindow->GetSubmissionResult(), Hiscore::kNotQualified);
    ASSERT_TRUE(PollUntil(mWindow, [this] { return mWindow->GetPageState() == Hiscore::kServerTable; }));
    EXPECT_TRUE(Shown("dnq"));
    EXPECT_FALSE(Shown("congratulations"));
    EXPECT_FALSE(Shown("yourrankglobalinfo"));
    // A new look at the server forgets the outcome.
    View();
    EXPECT_EQ(mWindow->GetSubmissionResult(), Hiscore::kNoSubmission);
    EXPECT_TRUE(Shown("yourrankglobalinfo"));
}

TEST_F(HiscoreTest, ScriptGlobalsWhileOpenAndTheGameStateReaderAfterwards)
{
    // Before the window opens, GetState reads the game state by key. This sets a value that can be
    // recognised again after the window has closed.
    TGameState::Get()->SetState("mood", "calm");
    EXPECT_EQ(Lua("return GetState( 'mood' )"), "calm");
    mClient->AddLocalScore(70, false, nullptr);
    Open();
    // While the window is open the same name gives its page state, 0 for the local table. The call
    // with 'mood' below shows that the argument is then ignored.
    EXPECT_EQ(Lua("return GetState()"), "0");
    EXPECT_EQ(Lua("return EligibleScoreAvailable()"), "true");
    EXPECT_EQ(Lua("return ScoreAvailable()"), "true");
    Run("UpdateText()");
    // Still the one call from opening: UpdateText refreshes the texts without calling
    // UpdateButtons.
    EXPECT_EQ(Lua("return gButtonUpdates"), "1");
    EXPECT_EQ(Lua("return GetState( 'mood' )"), "0");

    Run("DoPopModal( '" + mLayerId + "' )");
    // The flush has to come before the checks, because popping the layer does not by itself finish
    // off the closed window. mWindow must not be used from here on.
    mManager->FlushClosedWindows();
    EXPECT_EQ(Lua("return GetState( 'mood' )"), "calm");
    // These names had no value before the window opened, so they go back to nil, while GetState
    // gets its earlier reader back.
    for (const char* name : {"EligibleScoreAvailable", "ScoreAvailable", "UpdateText", "SubmissionDone"})
        EXPECT_EQ(Lua(std::string("return ") + name), "nil") << name;
}

TEST_F(HiscoreTest, ScreenRectIsTheWholeDisplay)
{
    Open();
    TRect rect;
    EXPECT_TRUE(mWindow->GetScreenRect(&rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, 600);
    // A null rectangle is refused with false instead of being written to.
    EXPECT_FALSE(mWindow->GetScreenRect(nullptr));
    EXPECT_STREQ(mWindow->GetClassName(), "Hiscore");
    EXPECT_TRUE(mWindow->IsKindOf(Hiscore::ClassId));
    EXPECT_TRUE(mWindow->IsKindOf(TWindow::ClassId));
}

} // namespace
