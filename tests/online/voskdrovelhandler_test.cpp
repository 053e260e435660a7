/*
 * Runs the portal handlers inside the game's state object and checks both directions of their
 * traffic. State writes go through the handler list and may come out as script calls on the port,
 * while host commands change what the pause, mute, restart and menu queries answer. Handlers,
 * stored values and play time are shared through the one state object, so the order of installing,
 * writing, waiting and commanding decides the results. Taking the texts empties the port, so each
 * check sees just what was sent since the one before.
 */
#include "hostfixture.h"

#include "app/tgamestatehandler.h"
#include "online/tvoskdrovelhandler.h"

namespace
{

using Texts = std::vector<std::string>;

// Sees what the handlers before it let through.
class Witness : public TGameStateHandler
{
public:
    bool HandleEvent(const char* key, const char*) override
    {
        // Recorded before returning false, so the witness notes a write without taking it.
        seen.push_back(key);
        return false;
    }
    std::vector<std::string> seen;
};

class VoskDrovelHandlerTest : public HostFixture
{
};

TEST_F(VoskDrovelHandlerTest, VoskVisitFromLoadingToReplay)
{
    InstallVoskHandler();
    State()->SetState("loadbroadcast", 0);
    State()->SetState("sessionready", 0);
    EXPECT_EQ(mPort.TakeTexts(), (Texts{"LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                                        "SessionReady(\"<data></data>\")"}));
    EXPECT_TRUE(State()->QueryPaused());
    EXPECT_TRUE(State()->QueryMuteGame());

    Command(5);
    EXPECT_FALSE(State()->QueryPaused());
    EXPECT_TRUE(State()->QueryMuteGame()); // no game started yet
    Command(7);
    EXPECT_FALSE(State()->QueryMuteGame());
    EXPECT_EQ(mPort.volume, 0.8f);
    EXPECT_FALSE(State()->QueryRestartMode());

    // Times are sent in whole seconds, so 1500 ms of play appears as 1 in the texts below.
    Wait(1500);
    State()->SetState("score", 120);
    State()->SetState("score", 130); // within 5 s: not broadcast
    EXPECT_EQ(mPort.TakeTexts(), Texts{"ScoreBroadcast(\"<game><score>120</score><time>1</time></game>\")"});
    EXPECT_STREQ(State()->GetState("score").CStr(), "130");

    State()->SetState("gameover", 1);
    // The submit carries the stored 130, not the 120 that was last broadcast.
    EXPECT_EQ(mPort.TakeTexts(), (Texts{"ScoreSubmit(\"<game><score>130</score><time>1</time></game>\")",
                                        "GameEnd(\"<gamedata></gamedata>\")"}));
    EXPECT_TRUE(State()->QueryPaused());

    Command(7);
    EXPECT_FALSE(State()->QueryPaused());
    // Reading the restart mode also clears it, so the second query is false. The first command 7
    // started a game without setting it; this one follows a game over.
    EXPECT_TRUE(State()->QueryRestartMode());
    EXPECT_FALSE(State()->QueryRestartMode());
    Command(1);
    EXPECT_TRUE(State()->QueryJumpToMenu());
}

TEST_F(VoskDrovelHandlerTest, ReplayIntervalFromTheCommandLine)
{
    struct Case
    {
        const char* commandLine;
        uint32_t secondsToOne; // play seconds after which "restartbutton" reads 1; 0: never
    };
    // An empty or non-numeric value counts as an interval of 0, which reads 1 after the first full
    // second. Wrapped to 32 bits, -4294967295 would become 1 and show up within the long wait.
    for (Case c : {Case{"-drovel -com_interval=300", 301}, Case{"-drovel -com_interval=300 -x", 301},
                   Case{"-drovel", 0}, Case{"-drovel -com_interval", 0}, Case{"-drovel -com_interval=", 1},
                   Case{"-drovel -com_interval=abc", 1},
                   // Beyond the int range the interval is held at its end, not wrapped
                   // (4294967298 would wrap to 2).
                   Case{"-drovel -com_interval=4294967298", 0}, Case{"-drovel -com_interval=-4294967295", 0},
                   Case{"-drovel -com_interval=2147483646", 0}})
    {
        delete State(); // a fresh handler list for each case
        ResetHostState();
        InstallDrovelHandler();
        // The interval has to be known before command 7 starts the play time.
        State()->SetState("cmdline", c.commandLine);
        Command(7);
        EXPECT_STREQ(State()->GetState("restartbutton").CStr(), "0") << c.commandLine;
        if (c.secondsToOne == 0)
        {
            Wait(100000 * 1000u);
            EXPECT_STREQ(State()->GetState("restartbutton").CStr(), "0") << c.commandLine;
            continue;
        }
        // The button changes once the whole seconds played exceed the interval. For 300 that is
        // 300999 ms still reading 0 and 301000 ms reading 1.
        Wait((c.secondsToOne - 1) * 1000 + 999);
        EXPECT_STREQ(State()->GetState("restartbutton").CStr(), "0") << c.commandLine;
        Wait(1);
        EXPECT_STREQ(State()->GetState("restartbutton").CStr(), "1") << c.commandLine;
    }
}

TEST_F(VoskDrovelHandlerTest, SystemModeNamesTheHostAndQoxWins)
{
    // With no portal handler installed the key is an ordinary stored value; once one is, its
    // answer comes before the stored text.
    State()->SetState("systemmode", "stored");
    EXPECT_STREQ(State()->GetState("systemmode").CStr(), "stored");
    InstallVoskHandler();
    EXPECT_STREQ(State()->GetState("systemmode").CStr(), "vosk");
    // Two portal handlers: the second reads the first one's answer.
    InstallQoxHandler();
    State()->SetState("cmdline", "-vosk -qox");
    EXPECT_STREQ(State()->GetState("systemmode").CStr(), "qox");
    EXPECT_STREQ(State()->GetState("other").CStr(), "");
}

TEST_F(VoskDrovelHandlerTest, QoxIsIgnoredInTheDrovelMode)
{
    InstallDrovelHandler();
    State()->SetState("cmdline", "-drovel -qox");
    EXPECT_STREQ(State()->GetState("systemmode").CStr(), "drovel");
}

TEST_F(VoskDrovelHandlerTest, SomeWritesAreTakenOthersStayVisible)
{
    InstallDrovelHandler();
    auto* witness = new Witness;
    // Added after the drovel handler, so it gets just the writes which that one does not take.
    TGameState::AddHandler(witness);
    Command(7);
    for (const char* key : {"windowmessage", "loadbroadcast", "sessionready", "mute"})
        State()->SetState(key, 1);
    for (const char* key : {"cmdline", "level", "sublevel", "pause", "breaknow", "score", "gamemode", "gameover",
                            "restartbutton", "anything"})
        State()->SetState(key, 0);
    EXPECT_EQ(witness->seen, (std::vector<std::string>{"cmdline", "level", "sublevel", "pause", "breaknow", "score",
                                                        "gamemode", "gameover", "restartbutton", "anything"}));
    // The taken "mute" write is still stored, and the host muted the game.
    EXPECT_STREQ(State()->GetState("mute").CStr(), "1");
    EXPECT_TRUE(IsHostMuted());
}

TEST_F(VoskDrovelHandlerTest, LevelsReachTheDrovelScoreSubmit)
{
    InstallDrovelHandler();
    State()->SetState("level", 2);
    State()->SetState("sublevel", 5);
    // A new level leaves the sublevel alone: the submit pairs level 3 with the 5 written before
    // it.
    State()->SetState("level", 3);
    State()->SetState("score", 40);
    State()->SetState("gameover", 1);
    // Taken once and kept, since a second take would come back empty. The submit is first, so the
    // score write sent no text of its own.
    Texts texts = mPort.TakeTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0],
              "ScoreSubmit(\"<game><score>40</score><time>0</time><level>3</level><sublevel>5</sublevel></game>\")");
    EXPECT_FALSE(State()->QueryPaused()); // the drovel page is never waited for
}

} // namespace
