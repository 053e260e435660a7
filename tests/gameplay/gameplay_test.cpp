// The game executable played from start to end: headless, on the sample
// content, with a scratch user folder, its input given as a scripted input
// file. The player's profile it writes is then read back as the next start
// of the game would read it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/tplatform.h"
#include "data/prefsdb.h"
#include "files/assetindex.h"

namespace
{

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cipher key of the installation's settings file.
std::string SettingsKey()
{
    std::string text = ReadText(fs::path(QM_SOURCE_DIR) / "assets/settings.xml");
    size_t start = text.find("<encryptionkey>");
    size_t end = text.find("</encryptionkey>");
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    start += std::string("<encryptionkey>").size();
    return text.substr(start, end - start);
}

class GamePlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOldFolder = fs::current_path();
        char pattern[] = "/tmp/qmgameplayXXXXXX";
        mRoot = mkdtemp(pattern);
        fs::create_directories(mRoot / "data");
        fs::create_directories(mRoot / "runtime");
        fs::permissions(mRoot / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override
    {
        fs::current_path(mOldFolder);
        fs::remove_all(mRoot);
    }

    // Runs the game on the steps; the game's exit status.
    int Play(const std::string& name, const std::string& steps, const std::string& options = "")
    {
        fs::path script = mRoot / (name + ".txt");
        std::ofstream(script) << steps;
        std::string command = "env XDG_DATA_HOME='" + (mRoot / "data").string() + "' XDG_RUNTIME_DIR='" +
                              (mRoot / "runtime").string() +
                              "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 '" QM_GAME_EXE
                              "' -inputscript='" +
                              script.string() + "'" + (options.empty() ? "" : " 'options=" + options + "'") + " > '" + (mRoot / (name + ".out")).string() + "' 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The game's user folder: where its store and log went.
    fs::path UserFolder() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(mRoot / "data"))
            if (entry.path().filename() == "prefsdb.dat")
                return entry.path().parent_path();
        return fs::path();
    }

    std::string Log() const { return ReadText(UserFolder() / "logfile.txt"); }

    // The store as the game opens it: the same cipher key and installation row.
    std::unique_ptr<TPrefsDB> OpenProfile()
    {
        fs::path user = UserFolder();
        std::string exeFolder = fs::canonical(QM_GAME_EXE).parent_path().string() + "/";
        fs::create_directories(mRoot / "work");
        fs::current_path(mRoot / "work");
        SetFileRoots(TString(user.c_str()), TString((mRoot / "work").c_str()),
                     TString((mRoot / "work").c_str()));
        TPlatform::SetSetting("encryptionkey", SettingsKey().c_str());
        TPlatform::SetSetting("installkey", exeFolder.c_str());
        return std::make_unique<TPrefsDB>(false);
    }
    void CloseProfile(std::unique_ptr<TPrefsDB>& prefs)
    {
        prefs.reset();
        SetFileRoots(TString(), TString(), TString());
        TPlatform::ClearSettings();
        fs::current_path(mOldFolder);
    }

    // What the log must show of a run that played every step: the last step
    // reached, no step given up, no script failure and no label missing.
    void ExpectPlayedTo(const std::string& lastStep)
    {
        std::string log = Log();
        EXPECT_NE(log.find(lastStep), std::string::npos) << log;
        EXPECT_EQ(log.find("gave up"), std::string::npos) << log;
        EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
        EXPECT_EQ(log.find("Lua error"), std::string::npos) << log;
        // Every label a screen shows is in the string table.
        EXPECT_EQ(log.find("Missing string"), std::string::npos) << log;
    }

    fs::path mOldFolder;
    fs::path mRoot;
};

// The chapter's levels that record being played (the title card records the
// chapter and the resume point instead).
const char* const kChapter[] = {"cut_intro01",   "hog_ginjointalley01", "tpg_letter01", "swg_letter01",
                                "dia_inspector01", "rss_station01",     "sco_01",       "cut_outro01"};

// The main menu's buttons, drawn by its view: Play and Quit.
const std::string kPlay = "click view 180 349\n";
const std::string kQuit = "click view 230 476\n";

// A new installation has no player: the menu opens the player choice over
// itself, whose name field takes the typing at once; OK makes the player.
const std::string kFirstPlayer = R"(wait chooseplayer
type Ada
click ok
)";

// From the tally to the main menu: the newspaper (a click once it is full
// size), the closing cutscene's picture, the credits and their way back.
const std::string kAfterTheTally = R"(level scripts/newspaper01.lua
sleep 1500
click view
level cut_outro01
wait splashimage
click splashimage
level scripts/credits.lua
click back
level scripts/mainmenu.lua
)";

// The story-writing puzzle: the heroine's thought is clicked away, then the
// typewriter stops at each of the three blanks and the notebook slides in
// with "inspector", "harbour" and "ink" from the top. The first blank gets
// the wrong word, so the editor objects; starting over keeps "ink", and the
// right words win, after the editor's comment. A word clicked while the
// typewriter still types is not taken, so the pauses are generous.
const std::string kStory = R"(level swg_letter01
sleep 1500
click view 400 300
sleep 6000
click view 620 243
sleep 9000
click view 620 268
sleep 4000
click view 620 218
sleep 4500
click reset
sleep 2000
click view 620 218
sleep 13000
click view 620 243
)";

// The chapter from its puzzle to the main menu.
// The map first opens the police station; its one door leads to the
// inspector, whose scene comes back to the hub; the hub's exit returns to the
// map, where only the newspaper office, and so the tally, is open.
const std::string kStation = R"(level map_city01
click view 560 210
level rss_station01
click view 400 246
level dia_inspector01
click continue
level rss_station01
click exit
level map_city01
click view 300 110
)";

const std::string kToTheEnd = R"(level tpg_letter01
click continue
)" + kStory + kStation + R"(level sco_01
click continue
)" + kAfterTheTally;

// The first start: a player is made, and with no saved position Play starts
// the story at its opening cutscene, whose picture a click closes; losing the focus pauses
// the hidden-object scene (which first asks through the tutorial popup) but
// not the title card, which moves on by itself; in the third level the close
// box's question is first answered No, then Yes.
const std::string kFirstSession = R"(level scripts/mainmenu.lua
)" + kFirstPlayer + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level chp_01
deactivate
sleep 300
activate
level hog_ginjointalley01
click No
deactivate
click resume
activate
click continue
level tpg_letter01
close
click no
wait continue
close
click yes
)";

// The second start continues in the level where the first stopped and plays
// to the end of the chapter; Play then resumes the tally, the last level
// saved, and the game is quit from the menu.
const std::string kSecondSession = R"(level scripts/mainmenu.lua
)" + kPlay + kToTheEnd + kPlay + R"(level sco_01
click continue
)" + kAfterTheTally + kQuit + R"(click yes
)";

TEST_F(GamePlayTest, ChapterPlaysToTheEndAndTheNextStartContinuesWhereThePlayerStopped)
{
    ASSERT_FALSE(SettingsKey().empty());
    ASSERT_EQ(Play("first", kFirstSession), 0) << ReadText(mRoot / "first.out");
    ASSERT_FALSE(UserFolder().empty());
    ExpectPlayedTo("line 24: click yes");

    auto prefs = OpenProfile();
    // The player named at the first start is stored, is the current one and
    // holds the progress.
    EXPECT_EQ(prefs->GetUserCount(), 1);
    EXPECT_EQ(prefs->GetValue("name", "", 0), TString("Ada"));
    EXPECT_EQ(prefs->GetIntValue("curuser", -99, -1), 0);
    EXPECT_EQ(prefs->GetValue("curgame", "", 0), TString("tpg_letter01"));
    // The title card made the story's first chapter the current one.
    EXPECT_EQ(prefs->GetIntValue("curchapter", -99, 0), 1);
    for (const char* level : {"cut_intro01", "hog_ginjointalley01"})
        EXPECT_EQ(prefs->GetIntValue(level, -99, 0), 1) << level;
    EXPECT_NE(prefs->GetIntValue("tpg_letter01", -99, 0), 1);
    CloseProfile(prefs);

    ASSERT_EQ(Play("second", kSecondSession), 0) << ReadText(mRoot / "second.out");
    ExpectPlayedTo("line 54: click yes");
    prefs = OpenProfile();
    EXPECT_EQ(prefs->GetUserCount(), 1);
    EXPECT_EQ(prefs->GetValue("curgame", "", 0), TString("sco_01"));
    for (const char* level : kChapter)
        EXPECT_EQ(prefs->GetIntValue(level, -99, 0), 1) << level;
    CloseProfile(prefs);
}

// The score tally records the chapter's score and opens the high-score screen
// over itself; with no score server set the world scores end on the error
// text, and the screen closes back to the tally before the game is quit.
TEST_F(GamePlayTest, TallyOpensTheHighScoresWithItsScore)
{
    const std::string steps = R"(level scripts/mainmenu.lua
)" + kFirstPlayer + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level chp_01
level hog_ginjointalley01
click No
click continue
level tpg_letter01
click continue
)" + kStory + kStation + R"(level sco_01
click highscores
wait hiscore
wait score1
click view
wait error
click back
click continue
)" + kAfterTheTally + kQuit + R"(click yes
)";
    ASSERT_EQ(Play("tally", steps), 0) << ReadText(mRoot / "tally.out");
    ExpectPlayedTo("line 58: click yes");
}

// The spot-the-difference prototype from the level select, which the main
// menu's corner opens in developer mode: the five differences, clicked on
// either picture, end the game, whose button leads back to the level select
// (a screen change of its own, not a level: the quit check waits for its end).
TEST_F(GamePlayTest, SpotTheDifferenceIsWonFromTheLevelSelect)
{
    const std::string steps = R"(level scripts/mainmenu.lua
)" + kFirstPlayer + R"(click view 790 590
level scripts/demomenu.lua
click view 75 460
level scripts/spotgame.lua
click view 200 210
click view 732 142
click view 45 370
click view 510 398
click view 318 355
wait talkgameover
click continue
wait demomenu
sleep 1000
close
click yes
)";
    ASSERT_EQ(Play("spot", steps, "cheatmode=1"), 0) << ReadText(mRoot / "spot.out");
    ExpectPlayedTo("line 19: click yes");
}

// A run whose script did not play to its end fails, so no test passes on it.
TEST_F(GamePlayTest, AScriptThatCannotBePlayedEndsTheGameWithALogLineAndAFailure)
{
    ASSERT_NE(Play("bad", "level scripts/mainmenu.lua\njump newgame\n"), 0) << ReadText(mRoot / "bad.out");
    std::string log = Log();
    EXPECT_NE(log.find("line 2: unknown step 'jump'"), std::string::npos) << log;
}

TEST_F(GamePlayTest, AScriptThatGivesUpFailsTheRun)
{
    ASSERT_NE(Play("stuck", "level scripts/mainmenu.lua\nwait nosuchwindow\n"), 0)
        << ReadText(mRoot / "stuck.out");
    std::string log = Log();
    EXPECT_NE(log.find("Input script: gave up at line 2: wait nosuchwindow"), std::string::npos) << log;
}

} // namespace
