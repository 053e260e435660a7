#include "hostfixture.h"

#include "online/tvoskdrovelhandler.h"

namespace
{

using Texts = std::vector<std::string>;

class HostMessagingTest : public HostFixture
{
};

TEST_F(HostMessagingTest, TextsGoOutEightBytesAPostWithTheirZero)
{
    InstallDrovelHandler();
    PostHostText("Restart", false);
    ASSERT_EQ(mPort.posts.size(), 1u);
    EXPECT_EQ(mPort.posts[0].first, 'R' | 'e' << 8 | 's' << 16 | 't' << 24u);
    EXPECT_EQ(mPort.posts[0].second, 'a' | 'r' << 8 | 't' << 16u);
    mPort.posts.clear();

    struct Case
    {
        const char* text;
        size_t posts;
    };
    for (Case c : {Case{"", 1}, Case{"1234567", 1}, Case{"12345678", 2}, Case{"01234567890123456789", 3}})
    {
        PostHostText(c.text, false);
        EXPECT_EQ(mPort.posts.size(), c.posts) << c.text;
        EXPECT_EQ(mPort.TakeTexts(), Texts{c.text});
    }
}

TEST_F(HostMessagingTest, NothingIsPostedOutsideTheHostModesOrWhenHostedByPq)
{
    InstallQoxHandler();
    PostHostText("GameEnd", true);
    HostSessionReady();
    EXPECT_TRUE(mPort.posts.empty());
    EXPECT_FALSE(IsHostPaused());

    ResetHostState();
    InstallVoskHandler();
    mPort.hosted = true;
    HostSessionReady();
    EXPECT_TRUE(mPort.posts.empty());
    EXPECT_FALSE(IsHostPaused());
    // The game counts as running, so it is not muted.
    EXPECT_FALSE(IsHostMuted());
}

TEST_F(HostMessagingTest, ScoreBroadcastsAreAtLeastFiveSecondsApart)
{
    for (uint32_t gap : {4999u, 5000u})
    {
        ResetHostState();
        InstallVoskHandler();
        HostScoreBroadcast(5); // no game running yet: nothing
        EXPECT_TRUE(mPort.posts.empty());
        HostCommand(7);
        HostScoreBroadcast(10);
        Wait(gap);
        HostScoreBroadcast(20);
        Texts texts = mPort.TakeTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], "ScoreBroadcast(\"<game><score>10</score><time>0</time></game>\")");
        EXPECT_EQ(texts.size(), gap < 5000 ? 1u : 2u) << gap;
        if (texts.size() == 2)
        {
            EXPECT_EQ(texts[1], "ScoreBroadcast(\"<game><score>20</score><time>5</time></game>\")");
        }
        EXPECT_FALSE(IsHostPaused());
    }
}

TEST_F(HostMessagingTest, LoadBroadcastIsClampedAndEndsWithSessionReady)
{
    InstallVoskHandler();
    for (auto [given, sent] : {std::pair{150, 100}, {-5, 0}, {42, 42}})
    {
        HostLoadBroadcast(given);
        EXPECT_EQ(mPort.TakeTexts(), Texts{"LoadBroadcast(\"<data><percentcomplete>" + std::to_string(sent) +
                                           "</percentcomplete></data>\")"});
    }
    HostSessionReady();
    HostSessionReady();
    EXPECT_EQ(mPort.TakeTexts(), Texts{"SessionReady(\"<data></data>\")"});
    HostLoadBroadcast(100);
    EXPECT_TRUE(mPort.posts.empty());

    // The drovel page is never told of loading.
    ResetHostState();
    InstallDrovelHandler();
    HostLoadBroadcast(100);
    EXPECT_TRUE(mPort.posts.empty());
}

TEST_F(HostMessagingTest, SecondStartOfPlayIsARestartUnlessTheMenuWasTakenBetween)
{
    InstallVoskHandler();
    HostCommand(7);
    EXPECT_FALSE(HostTakeRestart());
    HostCommand(7);
    EXPECT_TRUE(HostTakeRestart());
    EXPECT_FALSE(HostTakeRestart()); // taken once

    HostCommand(1);
    EXPECT_TRUE(HostTakeJumpToMenu());
    EXPECT_FALSE(HostTakeJumpToMenu());
    HostCommand(7);
    EXPECT_FALSE(HostTakeRestart());
    HostCommand(8);
    EXPECT_TRUE(HostTakeRestart());
}

TEST_F(HostMessagingTest, CallsPauseInVoskButNeverInDrovel)
{
    struct Case
    {
        void (*install)();
        bool pauses;
    };
    for (Case c : {Case{InstallVoskHandler, true}, Case{InstallDrovelHandler, false}})
    {
        ResetHostState();
        c.install();
        HostCommand(7);
        HostGameEnd();
        EXPECT_EQ(IsHostPaused(), c.pauses);
        EXPECT_EQ(mPort.TakeTexts(), Texts{"GameEnd(\"<gamedata></gamedata>\")"});
        HostGameBreak();
        HostGameBreak();
        EXPECT_EQ(mPort.TakeTexts(), (Texts{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")",
                                            "GameBreak(\"<data><breakpoint>2</breakpoint></data>\")"}));
    }
    // Each resume command ends a vosk pause, and start of play starts the break count again.
    for (int resume : {5, 6, 7, 9, 10})
    {
        ResetHostState();
        InstallVoskHandler();
        HostGameEnd();
        ASSERT_TRUE(IsHostPaused());
        HostCommand(resume);
        EXPECT_FALSE(IsHostPaused()) << resume;
    }
    HostCommand(4);
    EXPECT_TRUE(IsHostPaused());
    EXPECT_EQ(mPort.releases, 0); // only a "-pq=" game lets go of the mouse
}

TEST_F(HostMessagingTest, HostPausesHideTheCursorStopThePlayClockAndAreNotEngineTime)
{
    InstallVoskHandler();
    HostCommand(7);
    Wait(2000);
    HostCommand(4);
    EXPECT_EQ(mPort.pauseCursors, 1);
    Wait(3000);
    EXPECT_EQ(HostPlaySeconds(), 2);
    HostCommand(5);
    EXPECT_EQ(mPort.gameCursors, 1);
    EXPECT_EQ(GetHostPausedTime(), 3000u);
    Wait(1000);
    EXPECT_EQ(HostPlaySeconds(), 3);

    // While the game paused itself the host pause leaves clock and cursor alone.
    State()->SetState("pause", 1);
    HostCommand(4);
    HostCommand(5);
    EXPECT_EQ(mPort.pauseCursors, 1);
    EXPECT_EQ(mPort.gameCursors, 1);
    Wait(5000);
    EXPECT_EQ(HostPlaySeconds(), 3);
}

TEST_F(HostMessagingTest, MuteFollowsRunningFocusPauseAndRequests)
{
    InstallVoskHandler();
    HostCommand(3); // any command: no game is running yet in the vosk mode
    EXPECT_TRUE(IsHostMuted());
    EXPECT_EQ(mPort.volume, 0.0f);
    HostCommand(7);
    EXPECT_FALSE(IsHostMuted());
    EXPECT_EQ(mPort.volume, 0.8f);

    struct Case
    {
        void (*on)();
        void (*off)();
    };
    for (Case c : {Case{[] { HostCommand(2); }, [] { HostCommand(3); }},
                   Case{[] { SetHostMute(true); }, [] { SetHostMute(false); }},
                   Case{[] { HostSetGamePaused(true); }, [] { HostSetGamePaused(false); }},
                   Case{[] { HostCommand(4); }, [] { HostCommand(5); }}})
    {
        c.on();
        EXPECT_TRUE(IsHostMuted());
        EXPECT_EQ(mPort.volume, 0.0f);
        c.off();
        EXPECT_FALSE(IsHostMuted());
        EXPECT_EQ(mPort.volume, 0.8f);
    }
    HostCommand(1);
    EXPECT_TRUE(HostTakeJumpToMenu()); // back at the menu: no game runs
    EXPECT_TRUE(IsHostMuted());
}

TEST_F(HostMessagingTest, DrovelPausesScoresAndTheRestartButton)
{
    InstallDrovelHandler();
    State()->SetState("cmdline", "-drovel -com_interval=2");
    HostCommand(7);
    EXPECT_FALSE(IsHostMuted()); // a drovel page mutes only on request
    HostSetLevel(3, 4);
    HostSetGamePaused(true);
    HostSetGamePaused(true);
    HostSetGamePaused(false);
    EXPECT_EQ(mPort.TakeTexts(), (Texts{"GamePause(\"<data>true</data>\")", "GamePause(\"<data>false</data>\")"}));

    Wait(3000);
    HostRestartButton(); // no score submitted yet
    EXPECT_TRUE(mPort.posts.empty());
    HostScoreSubmit(77);
    HostRestartButton();
    EXPECT_EQ(mPort.TakeTexts(),
              (Texts{"ScoreSubmit(\"<game><score>77</score><time>3</time><level>3</level><sublevel>4</sublevel></game>\")",
                     "Restart"}));
}

TEST_F(HostMessagingTest, RestartIsPostedOnlyOncePlayHasOutlastedTheReplayInterval)
{
    InstallDrovelHandler();
    State()->SetState("cmdline", "-drovel -com_interval=2");
    HostCommand(7);
    HostScoreSubmit(5);
    mPort.posts.clear();
    // The interval counts whole seconds of play: 2999 ms are two, 3000 ms three.
    for (uint32_t step : {0u, 1000u, 1999u})
    {
        Wait(step);
        HostRestartButton();
        EXPECT_TRUE(mPort.posts.empty()) << step;
    }
    Wait(1);
    HostRestartButton();
    EXPECT_EQ(mPort.TakeTexts(), Texts{"Restart"});
}

TEST_F(HostMessagingTest, GameReadyEscapesTheModeItIsGiven)
{
    InstallVoskHandler();
    HostGameReady("story");
    HostCommand(5);
    HostGameReady("x\")<evil>&\\");
    EXPECT_EQ(mPort.TakeTexts(),
              (Texts{"GameReady(\"<data><mode>story</mode></data>\")",
                     "GameReady(\"<data><mode>x\\\")&lt;evil&gt;&amp;\\\\</mode></data>\")"}));
}

TEST_F(HostMessagingTest, GameReadyDropsControlCharactersOfTheMode)
{
    InstallVoskHandler();
    struct Case
    {
        const char* mode;
        const char* sent;
    };
    // Octal escapes: 001 and 037 are control characters, 040 and 176 are not, 177 is DEL.
    for (Case c :
         {Case{"a\nb", "ab"}, Case{"a\001b", "ab"}, Case{"a\037b", "ab"}, Case{"a\040b", "a b"},
          Case{"a\176b", "a~b"}, Case{"a\177b", "ab"}, Case{"a\r\tb", "ab"},
          Case{"caf\303\251", "caf\303\251"},
          // Beyond ASCII: next line (U+0085 and a bare byte 0x85), a C1 control,
          // the line and paragraph separators; a no-break space, an ellipsis and
          // an A with ring (whose UTF-8 ends in 0x85) stay.
          Case{"a\302\205b", "ab"}, Case{"a\205b", "ab"}, Case{"a\302\200b", "ab"},
          Case{"a\342\200\250b", "ab"}, Case{"a\342\200\251b", "ab"}, Case{"a\302\240b", "a\302\240b"},
          Case{"a\342\200\246b", "a\342\200\246b"}, Case{"\303\205", "\303\205"},
          // The text is read as characters: an ill-formed sequence is dropped
          // whole and never joins its neighbours. A next line inside a cut-off
          // separator (a E2 80 C2 85 A8 b), a bare C1 byte, an overlong
          // next line (E0 82 85) and an overlong line separator.
          Case{"a\342\200\302\205\250b", "ab"}, Case{"a\233b", "ab"}, Case{"a\340\202\205b", "ab"},
          Case{"a\360\202\200\250b", "ab"},
          // DEL and a C0 control inside a cut-off separator.
          Case{"a\342\200\177\250b", "ab"}, Case{"a\342\200\001\251b", "ab"},
          // Overlong forms of a quote and a less-than sign never become one.
          Case{"a\300\242b", "ab"}, Case{"a\301\274b", "ab"},
          // Stray continuation bytes, leads that start nothing, cut-off ends.
          Case{"a\200b", "ab"}, Case{"a\277b", "ab"}, Case{"a\370\210\200\200\200b", "ab"},
          Case{"a\377b", "ab"}, Case{"a\342\200", "a"}, Case{"a\360\237\230", "a"}, Case{"a\303", "a"},
          Case{"\303a\303\251", "a\303\251"},
          // Each bound on both sides: the overlong and shortest three- and
          // four-byte forms, the surrogates, the last code point, the last C1
          // control and the neighbours of the separators.
          Case{"a\340\237\277b", "ab"}, Case{"a\340\240\200b", "a\340\240\200b"},
          Case{"a\360\217\277\277b", "ab"}, Case{"a\360\220\200\200b", "a\360\220\200\200b"},
          Case{"a\355\237\277b", "a\355\237\277b"}, Case{"a\355\240\200b", "ab"},
          Case{"a\355\277\277b", "ab"}, Case{"a\356\200\200b", "a\356\200\200b"},
          Case{"a\364\217\277\277b", "a\364\217\277\277b"}, Case{"a\364\220\200\200b", "ab"},
          Case{"a\365\200\200\200b", "ab"}, Case{"a\302\237b", "ab"},
          Case{"a\342\200\247b", "a\342\200\247b"}, Case{"a\342\200\252b", "a\342\200\252b"},
          Case{"\360\237\230\200", "\360\237\230\200"}})
    {
        HostGameReady(c.mode);
        HostCommand(5);
        EXPECT_EQ(mPort.TakeTexts(),
                  Texts{std::string("GameReady(\"<data><mode>") + c.sent + "</mode></data>\")"})
            << c.sent;
    }
}

} // namespace
