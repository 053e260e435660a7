// The game executable played from start to end: headless, on the sample
// content, with a scratch user folder, its input given as a scripted input
// file. The player's profile it writes is then read back as the next start
// of the game would read it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/tplatform.h"
#include "data/prefsdb.h"
#include "files/assetindex.h"
#include "files/platformutil.h"
#include "online/tqmhiscores.h"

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

// Headless, unless pictures of the screens are kept and an X server is
// there (as under xvfb-run): then the game plays in a real window. The
// desktop bus library under the X11 video driver keeps memory to the end.
const char* VideoDriver()
{
    const char* shots = std::getenv("QM_SCREENSHOT_DIR");
    const char* display = std::getenv("DISPLAY");
    return shots && *shots && display && *display ? "x11 ASAN_OPTIONS=detect_leaks=0" : "dummy";
}

// What the engine logs when content it was asked for is not there or cannot
// be read: a label missing from the string table, a picture (its mask, a
// texture, an animation or a model), a sound, a font or a script.
const char* const kMissingContentLines[] = {
    "Missing string for label",
    "Picture '",
    "Mask '",
    "Texture asset not found",
    "TAssetMap::AddAsset: Failed to find asset",
    "TAssetMap::AddAsset: Error loading",
    " is damaged: ",
    " does not contain ",
    "TModel::Init: Failed to load",
    "No valid sound file found",
    "OGG file could not be opened",
    "OGG file format not supported",
    "Font not found",
    "FONT missing",
    "Script '",
    "Screen script '",
};

// The log's lines that tell of missing content, one per line; empty when
// everything was found.
std::string MissingContent(const std::string& log)
{
    std::istringstream lines(log);
    std::string line, found;
    while (std::getline(lines, line))
        for (const char* text : kMissingContentLines)
            if (line.find(text) != std::string::npos)
            {
                found += line + "\n";
                break;
            }
    return found;
}

// A start that quits at once through the close box; a start that should
// have ended cannot hold the test up.
const std::string kStartAndQuit = "level scripts/mainmenu.lua\nclose\nwait quitverify\nclick yes\n";

// The log's text for the last step of a script (defined with the steps).
std::string LastStep(const std::string& steps, const std::string& step);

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
                              (mRoot / "runtime").string() + "' SDL_VIDEODRIVER=" + VideoDriver() +
                              " SDL_AUDIODRIVER=dummy timeout 300 '" QM_GAME_EXE
                              "' -inputscript='" +
                              script.string() + "'" + (options.empty() ? "" : " 'options=" + options + "'");
        // The output is redirected outside the limits: the shell's own
        // redirection may need descriptors they leave none of.
        if (!mShellLimits.empty())
            command = "(" + mShellLimits + "exec " + command + ")";
        command += " > '" + (mRoot / (name + ".out")).string() + "' 2>&1";
        int status = std::system(command.c_str());
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != 0)
        {
            // The end of the game's log says which step it stopped at.
            std::string log = Log();
            size_t from = log.size() > 6000 ? log.find('\n', log.size() - 6000) : 0;
            std::cerr << "--- " << name << " exited " << code << "; the end of its log:\n"
                      << log.substr(from == std::string::npos ? 0 : from) << "\n";
        }
        return code;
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
        // Names resolved for an earlier test's folders are forgotten.
        ClearAssetIndex();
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
        // Every picture, sound, font and script it asked for was there.
        EXPECT_EQ(MissingContent(log), "");
    }

    // Plays the steps, which end by answering the quit question Yes: false
    // (with the failures added) unless the game played every one of them.
    // Where the saved game could not take the quit's save, `unkept` is why:
    // the quit says on the terminal and in the log that the progress could
    // not be kept, and why, and ends with a failure.
    bool PlayedToTheEnd(const std::string& name, const std::string& steps, const std::string& options = "",
                        const std::string& unkept = "")
    {
        const int status = Play(name, steps, options);
        return EndedAsItShould(name, steps, status, unkept);
    }
    bool EndedAsItShould(const std::string& name, const std::string& steps, int status,
                         const std::string& unkept)
    {
        const std::string terminal = ReadText(mRoot / (name + ".out"));
        if (!unkept.empty())
        {
            const std::string said = "The progress could not be kept: " + unkept + "\n";
            EXPECT_NE(terminal.find(said), std::string::npos) << terminal;
            EXPECT_NE(Log().find(said), std::string::npos) << Log();
            EXPECT_NE(status, 0);
            // The script's own failure is a status not 0 too: every step played.
            ExpectPlayedTo(LastStep(steps, "click yes"));
            return status > 0 && terminal.find(said) != std::string::npos;
        }
        EXPECT_EQ(status, 0) << terminal << Log();
        if (status != 0)
            return false;
        ExpectPlayedTo(LastStep(steps, "click yes"));
        return true;
    }

    // Starts the game on the steps in a fork of the test, under a limit on
    // the size of the files it writes (`ulimit -f`, in bytes) when one is
    // given; its terminal goes to "<name>.out".
    pid_t Start(const std::string& name, const std::string& steps, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        const fs::path script = mRoot / (name + ".txt");
        std::ofstream(script) << steps;
        const fs::path out = mRoot / (name + ".out");
        const pid_t game = fork();
        if (game == 0)
        {
            setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (mRoot / "runtime").c_str(), 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const rlimit size{fileSizeLimit, fileSizeLimit};
            if (!freopen(out.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout) ||
                setrlimit(RLIMIT_FSIZE, &size) != 0)
                _exit(126);
            const std::string option = "-inputscript=" + script.string();
            execl(QM_GAME_EXE, QM_GAME_EXE, option.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return game;
    }
    // The exit status of a game started so; -1 when it did not exit.
    static int Ended(pid_t game)
    {
        int status = 0;
        if (game <= 0 || waitpid(game, &status, 0) != game || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
    // Sends the game the signal once its log shows it has begun `step`;
    // false (the game killed) when it does not within four minutes.
    bool SignalAt(pid_t game, const std::string& step, int signal)
    {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
             std::chrono::steady_clock::now() < until;)
        {
            if (!UserFolder().empty() && Log().find(step) != std::string::npos)
                return kill(game, signal) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        kill(game, SIGKILL);
        return false;
    }

    // How many files the game holds when play is about to start (the
    // streams, the log, the lock, the window, the sound device), read from
    // what a start under a limit too small for play says; 0 when none says it.
    int HeldAtPlay()
    {
        for (int limit : {12, 16, 20})
        {
            mShellLimits = "ulimit -n " + std::to_string(limit) + "; ";
            const int status = Play("held", kStartAndQuit);
            mShellLimits.clear();
            const std::string said = ReadText(mRoot / "held.out");
            const std::string key = "open-files limit (" + std::to_string(limit) + ") leaves ";
            const size_t at = said.find(key);
            if (status != 0 && at != std::string::npos)
                return limit - std::atoi(said.c_str() + at + key.size());
        }
        return 0;
    }

    fs::path mOldFolder;
    fs::path mRoot;
    // Shell commands run before the game, in its shell: the limits it runs under.
    std::string mShellLimits;
};

// The chapter's levels that record being played (the title card records the
// chapter and the resume point instead, the score tally the chapter done).
const char* const kChapter[] = {"cut_intro01",   "hog_ginjointalley01", "tpg_letter01",    "mag_camera01",
                                "plg_porter01",  "hlg_headline01",      "wsg_docks01",     "swg_letter01",
                                "pd3_darkroom01", "pd1_darkroom01",     "pd2_darkroom01",
                                "dia_inspector01", "rss_station01",     "cut_outro01"};

// Why a quit under an open-files limit too small for the saved game could
// not keep the progress.
const std::string kOpenFilesUnkept =
    "too many files are open: the game's own open-files limit, or the system's, is reached.";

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

// The HUD's case-file button (678, 555) opens the case file over the screen;
// its Continue closes it again, back to the screen as it was left.
const std::string kLookInTheCaseFile = R"(click view 678 555
wait recap
sleep 300
click continue
sleep 300
)";

// The chapter from its puzzle to the main menu.
// The map's case file is looked at first; then the map opens the police
// station, whose one door leads to the inspector, whose scene comes back to
// the hub; the hub's exit returns to the map, where only the newspaper
// office, and so the tally, is open.
const std::string kStation = R"(level map_city01
)" + kLookInTheCaseFile + R"(click view 560 210
level rss_station01
click view 400 246
level dia_inspector01
click continue
level rss_station01
click exit
level map_city01
click view 300 110
)";

// The chapter's three puzzles, solved. Each press waits until the game has
// read it, since the mouse stays where the last click put it. The HUD's hint
// button (53, 495) puts in one piece of the torn letter or takes one wrong
// argument away; a battery (53, 553) fills it again, and the player has
// brought eleven. Six hints make the letter whole, and a press closes its
// popup. The camera's five parts are carried from the bench onto their
// places, the lens after its bellows. Three hints leave only the porter's
// convincing argument, which a press on each of the four lines' starts then
// finds, wherever it was dealt.
std::string Press(int x, int y)
{
    return "click view " + std::to_string(x) + " " + std::to_string(y) + "\nsleep 100\n";
}
const std::string kHint = Press(53, 495);
const std::string kRefilledHint = Press(53, 553) + "sleep 100\n" + kHint;
const std::string kPuzzles = "level tpg_letter01\n" + kHint + kRefilledHint + kRefilledHint + kRefilledHint +
                             kRefilledHint + kRefilledHint + "sleep 300\n" + Press(400, 250) +
                             "level mag_camera01\n" + Press(130, 150) + Press(430, 260) + Press(100, 360) +
                             Press(327, 260) + Press(250, 410) + Press(430, 140) + Press(720, 200) +
                             Press(630, 260) + Press(560, 400) + Press(560, 260) + Press(720, 200) +
                             Press(630, 260) + "level plg_porter01\n" + kHint + kRefilledHint + kRefilledHint +
                             Press(296, 120) + Press(296, 205) + Press(296, 290) + Press(296, 375);
// The players who skip them: the skip button shows after ten seconds; the
// torn letter is then put together by itself and its popup closed by a press.
const std::string kSkippedPuzzles = R"(level tpg_letter01
wait skip
click skip
click buttonleft
sleep 500
click view 400 250
level mag_camera01
wait skip
click skip
click buttonleft
level plg_porter01
wait skip
click skip
click buttonleft
)";

// The headline puzzle: its four gaps all want an E, so every block of the
// type case fits each of them. Gap by gap, every place of the case is
// picked up and set into the gap: a block already set there is sent home,
// and the gap keeps the last one set; the case holds one block fewer for
// each gap filled. The word search's seed always gives the same board, whose
// ten words are swept across (pressed, dragged and released), some
// backwards and some diagonally. A click
// beside each board first closes the heroine's thought.
std::string LetterPuzzles()
{
    static const int kPlaces[30][2] = {
        {199, 350}, {238, 350}, {277, 350}, {316, 350}, {410, 350}, {449, 350}, {527, 350}, {566, 350},
        {605, 350}, {194, 409}, {233, 409}, {272, 409}, {311, 409}, {405, 409}, {444, 409}, {526, 409},
        {565, 409}, {604, 409}, {112, 464}, {151, 464}, {190, 464}, {229, 464}, {312, 464}, {351, 464},
        {390, 464}, {476, 464}, {533, 464}, {572, 464}, {611, 464}, {650, 464}};
    static const int kGaps[4][2] = {{616, 67}, {226, 121}, {265, 121}, {577, 121}};
    std::string steps = "level hlg_headline01\nclick view 760 300\n";
    for (const auto& gap : kGaps)
        for (const auto& place : kPlaces)
            steps += "click view " + std::to_string(place[0]) + " " + std::to_string(place[1]) + "\nclick view " +
                     std::to_string(gap[0]) + " " + std::to_string(gap[1]) + "\n";
    return steps + R"(level wsg_docks01
click view 780 300
press view 646 277
drag view 562 361
release view 562 361
press view 562 235
drag view 625 235
release view 625 235
press view 583 382
drag view 709 256
release view 709 256
press view 562 403
drag view 646 403
release view 646 403
press view 583 277
drag view 709 403
release view 709 403
press view 583 298
drag view 667 214
release view 667 214
press view 541 382
drag view 541 298
release view 541 298
press view 709 298
drag view 709 382
release view 709 382
press view 625 214
drag view 520 214
release view 520 214
press view 667 403
drag view 520 256
release view 520 256
)";
}

// The three darkroom puzzles, solved. The enlarger's copies start at a
// random place and size: three hints (the first free, the others refilled
// by a battery) put the first copy on the easel across, then down, then at
// its size; held there a second, the copies snap together and the expose
// button at (36, 278) lights. Its press opens the print's story popup, which
// a press closes two seconds after it opened. The developer's four bottles
// stand shuffled, but poured all four, in any order, they bring it to pH 7:
// each is picked up (a press on a bottle put the one held before down
// first), poured into the tank and given time to settle. The agitation is
// one stroke from the bottle along its path round the sink, every point of
// it on the mask's painted path, through its five checkpoints to the end.
std::string DarkroomPuzzles()
{
    std::string steps = "level pd3_darkroom01\n" + kHint + kRefilledHint + kRefilledHint + "sleep 1500\n" +
                        Press(36, 278) + "sleep 300\n" + Press(364, 240) + "level pd1_darkroom01\n";
    const int cells[4][2] = {{465, 200}, {568, 200}, {671, 200}, {465, 370}};
    for (int c = 0; c < 4; ++c)
    {
        if (c > 0)
            steps += Press(cells[c][0], cells[c][1]);
        steps += Press(cells[c][0], cells[c][1]) + Press(240, 280) + "sleep 3200\n";
    }
    static const int kTrace[][2] = {{380, 380}, {355, 370}, {330, 360}, {305, 345}, {280, 330}, {255, 315},
                                    {230, 300}, {228, 275}, {225, 250}, {223, 225}, {220, 200}, {247, 185},
                                    {275, 170}, {302, 155}, {330, 140}, {360, 140}, {390, 140}, {420, 140},
                                    {450, 140}, {480, 140}, {507, 157}, {535, 175}, {562, 192}, {590, 210}};
    steps += "level pd2_darkroom01\npress view 400 450\ndrag view 407 391\n";
    for (const auto& point : kTrace)
        steps += "drag view " + std::to_string(point[0]) + " " + std::to_string(point[1]) + "\n";
    return steps + "release view 590 210\n";
}
// The players who skip them: the enlarger then puts the copies together by
// itself and opens the print's popup, which a press closes.
const std::string kSkippedDarkroom = R"(level pd3_darkroom01
wait skip
click skip
click buttonleft
sleep 500
click view 364 240
level pd1_darkroom01
wait skip
click skip
click buttonleft
level pd2_darkroom01
wait skip
click skip
click buttonleft
)";

const std::string kToTheEnd = kPuzzles + LetterPuzzles() + kStory + DarkroomPuzzles() + kStation + R"(level sco_01
click continue
)" + kAfterTheTally;

// The study searched as a player searches it. The list is drawn at random,
// so every object of the two rooms is clicked once; those not on the list
// are misses, spaced so that they never add up to the penalty. The scene's
// lessons come as popups, and a popup takes the click that closes it: a click
// on the HUD's bare panel ("lesson") closes one, and the search is timed so
// that each lesson has opened before such a click.
const std::string kLesson = "click view 180 586\nsleep 100\n";

struct SceneObject
{
    const char* name;
    int x;
    int y;
};

// The seven keys, all in the study, swept in one stroke: this scene's lessons
// take no shorter chain, and a shorter one would put the keys back unfound.
const SceneObject kKeys[] = {{"key", 130, 244}, {"key", 175, 415}, {"key", 330, 431}, {"key", 470, 390},
                             {"key", 582, 278}, {"key", 700, 200}, {"key", 370, 78}};

// The storeroom's things, with its bell and battery, which are taken whether
// listed or not.
const SceneObject kStoreroomObjects[] = {{"bottle", 270, 116}, {"bell", 458, 124},    {"scissors", 636, 206},
                                         {"hintitem", 350, 234}, {"hammer", 560, 281}, {"parcel", 520, 237},
                                         {"umbrella", 452, 360}, {"boot", 300, 415}};

// The study's things but the keys, the letter and the small key, which have
// their own steps.
const SceneObject kStudyObjects[] = {
    {"watch", 292, 318},  {"magnifier", 352, 318}, {"inkwell", 418, 328}, {"candle", 242, 262},
    {"hat", 262, 132},    {"revolver", 739, 101},  {"spectacles", 366, 172}, {"teacup", 593, 104},
    {"compass", 615, 190}, {"pipe", 700, 285},     {"quill", 650, 357},   {"book", 110, 374},
    {"glove", 216, 328}};

// A fresh scene opens with two welcome lessons, and the third comes with the
// first find once three seconds have passed: waiting that long before the
// search makes it come right after that find, before the next lesson click.
const std::string kFreshStudy = kLesson + kLesson + "sleep 3200\n";
// The same, with a look in the case file before the search: the scene
// stands still while it is open, so the lesson's timing holds.
const std::string kFreshStudyAndCaseFile = kLesson + kLesson + kLookInTheCaseFile + "sleep 3200\n";

std::string Point(const SceneObject& object)
{
    return std::to_string(object.x) + " " + std::to_string(object.y);
}

// The keys' stroke, then the lesson the first find brings (on a fresh scene)
// and the one a chain brings five seconds after the last lesson closed. The
// chain's finds bring the patrol: its footsteps take 20 seconds to the door.
std::string ChainTheKeys()
{
    std::string steps = "press view " + Point(kKeys[0]) + "\n";
    for (size_t k = 1; k < std::size(kKeys); ++k)
        steps += "drag view " + Point(kKeys[k]) + "\n";
    return steps + "release view " + Point(kKeys[std::size(kKeys) - 1]) + "\nsleep 300\n" + kLesson +
           "sleep 6500\n" + kLesson;
}

// Objects clicked one by one, each after a lesson click, leaving out those
// named in `skip`; 1.8 seconds apart, so that a miss is forgiven before the
// next can come.
std::string Search(const SceneObject* begin, const SceneObject* end, const std::string& skip)
{
    std::string steps;
    for (const SceneObject* object = begin; object != end; ++object)
        if (skip.find(object->name) == std::string::npos)
            steps += kLesson + "click view " + Point(*object) + "\nsleep 1800\n";
    return steps;
}

// Through the door behind the desk to the storeroom, where the switch puts
// the flat in the dark before the patrol reaches the door: in the dark its
// steps fall back and it leaves. The storeroom is searched in the dark, and
// the doorway leads back to the study.
std::string SearchTheStoreroom(const std::string& skip)
{
    return kLesson + "click view 474 128\nsleep 600\n" + kLesson + "click view 186 240\nsleep 600\n" +
           Search(std::begin(kStoreroomObjects), std::end(kStoreroomObjects), skip) + kLesson +
           "click view 70 160\nsleep 600\n";
}

// The letter opens its story popup, which its close button shuts a moment
// after the click.
const std::string kReadTheLetter = kLesson + "click view 484 330\nsleep 700\nclick view 570 330\nsleep 1800\n";

// The items lesson comes once the small key has flown into the items, the
// puzzle lesson 1.5 seconds after it closes; then the Items tab, the key in
// its first slot, the box, and the locket it held.
const std::string kOpenTheBox = kLesson + "click view 80 262\nsleep 2000\n" + kLesson + "sleep 1700\n" + kLesson +
                                "click view 397 516\nsleep 400\nclick view 295 560\nsleep 300\n"
                                "click view 610 424\nsleep 600\nclick view 610 424\nsleep 400\n";

// From the scene's start (`opening` closes the lessons it opens with) to its
// end on the result screen, whose Continue leads to the puzzle; `skip` names
// what was found before.
std::string PlayTheStudy(const std::string& opening = kFreshStudy, const std::string& skip = "")
{
    return opening + ChainTheKeys() + SearchTheStoreroom(skip) +
           Search(std::begin(kStudyObjects), std::end(kStudyObjects), skip) +
           (skip.find("letter") == std::string::npos ? kReadTheLetter : std::string()) + kOpenTheBox +
           "wait gameover\nclick continue\n";
}


// The log's text for the last step of a script, "line N: <step>".
std::string LastStep(const std::string& steps, const std::string& step)
{
    size_t lines = 0;
    for (char c : steps)
        lines += c == '\n' ? 1 : 0;
    return "line " + std::to_string(lines) + ": " + step;
}

// The first start: a player is made, and with no saved position Play starts the story at its
// opening cutscene, whose picture a click closes; losing the focus pauses
// the hidden-object scene but not the title card, which moves on by itself;
// the case file is looked at from the study, which is then searched to its
// end; in the puzzle the close box's question is first answered No, then
// Yes.
const std::string kFirstSession = R"(level scripts/mainmenu.lua
)" + kFirstPlayer + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level chp_01
deactivate
sleep 300
activate
level hog_ginjointalley01
deactivate
click resume
activate
)" + PlayTheStudy(kFreshStudyAndCaseFile) + R"(level tpg_letter01
close
click no
wait view
close
click yes
)";

// With the chapter finished the case file lists the people met in it, and a
// click on the second, Terry (695, 172), opens the dossiers over it; Back
// returns to the case file, Continue to the screen it was opened over.
const std::string kReadADossier = R"(sleep 1600
click view 678 555
wait recap
click view 695 172
wait profile
sleep 300
click back
wait recap
sleep 300
click continue
sleep 300
)";

// The second start continues in the level where the first stopped and plays
// to the end of the chapter, looking in the case file on the map; Play then
// resumes the tally, the last level saved, where the case file opens a
// dossier, and the game is quit from the menu.
const std::string kSecondSession = R"(level scripts/mainmenu.lua
)" + kPlay + kToTheEnd + kPlay + R"(level sco_01
)" + kReadADossier + R"(click continue
)" + kAfterTheTally + kQuit + R"(click yes
)";

TEST_F(GamePlayTest, ChapterPlaysToTheEndAndTheNextStartContinuesWhereThePlayerStopped)
{
    ASSERT_FALSE(SettingsKey().empty());
    ASSERT_EQ(Play("first", kFirstSession), 0) << ReadText(mRoot / "first.out");
    ASSERT_FALSE(UserFolder().empty());
    ExpectPlayedTo(LastStep(kFirstSession, "click yes"));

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
    // The player has found batteries for the hints of the puzzles to come.
    {
        TPrefsDB store(true);
        ASSERT_TRUE(store.SetIntValue("num_battery", 11, 0, true));
    }
    // The finished scene keeps no progress to continue.
    EXPECT_EQ(prefs->GetIntValue("hog_ginjointalley01_progress", -99, 0), -1);
    // Its run, with the score its result screen showed, stands in the
    // chapter's record, which the game summary reads.
    const int sceneTotal = prefs->GetIntValue("hog_ginjointalley01total", -99, 0);
    EXPECT_GT(sceneTotal, 0);
    EXPECT_EQ(prefs->GetIntValue("chapter_1hogtotal", -99, 0), sceneTotal);
    EXPECT_EQ(prefs->GetIntValue("chapter_1belltotal", -99, 0), 1);
    CloseProfile(prefs);

    ASSERT_EQ(Play("second", kSecondSession), 0) << ReadText(mRoot / "second.out");
    ExpectPlayedTo(LastStep(kSecondSession, "click yes"));
    prefs = OpenProfile();
    EXPECT_EQ(prefs->GetUserCount(), 1);
    EXPECT_EQ(prefs->GetValue("curgame", "", 0), TString("sco_01"));
    for (const char* level : kChapter)
        EXPECT_EQ(prefs->GetIntValue(level, -99, 0), 1) << level;
    EXPECT_EQ(prefs->GetIntValue("chapter_done_1", -99, 0), 1);
    // Five batteries went into the letter's hints, two into the porter's and
    // two into the enlarger's; the tally banked the two left for the chapter.
    EXPECT_EQ(prefs->GetIntValue("battery_chapter_1", -99, 0), 2);
    EXPECT_EQ(prefs->GetIntValue("num_battery", -99, 0), 0);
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
)" + PlayTheStudy() + kSkippedPuzzles + LetterPuzzles() + kStory + kSkippedDarkroom + kStation + R"(level sco_01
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
    ExpectPlayedTo(LastStep(steps, "click yes"));
    // The dialogue played its steps to the end, and the tally stored the
    // chapter it showed.
    EXPECT_NE(Log().find("PROGRESS: Y"), std::string::npos);
    auto prefs = OpenProfile();
    EXPECT_EQ(prefs->GetIntValue("met_inspector", -99, 0), 1);
    EXPECT_EQ(prefs->GetIntValue("chapter_done_1", -99, 0), 1);
    EXPECT_GT(prefs->GetIntValue("total_chapter_1", -99, 0), 0);
    CloseProfile(prefs);
}

// A first start that leaves the study half-way, as told below, and quits
// from the main menu.
const std::string kStudyLeftHalfWay = R"(level scripts/mainmenu.lua
)" + kFirstPlayer + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level hog_ginjointalley01
)" + kLesson + kLesson + kReadTheLetter + R"(click view 739 101
sleep 4500
)" + kLesson + R"(click view 677 582
click mainmenu
level scripts/mainmenu.lua
)" + kQuit + R"(click yes
)";

// The study left half-way through the pause screen's Main menu keeps its
// progress: the objects found, the room and the counters (the letter, whose
// story popup is closed, and the revolver are found, the third lesson has
// come and is closed before the HUD's Menu button is pressed). The next
// start's Play continues in it, and the scene ends without the two objects
// found before being clicked again (both are always on the list, so it could
// not end had they come back unfound).
TEST_F(GamePlayTest, ASceneLeftHalfWayIsContinuedWhereThePlayerStopped)
{
    const std::string& first = kStudyLeftHalfWay;
    ASSERT_EQ(Play("halfway", first), 0) << ReadText(mRoot / "halfway.out");
    ExpectPlayedTo(LastStep(first, "click yes"));

    const char* const kLevel = "hog_ginjointalley01";
    auto prefs = OpenProfile();
    EXPECT_EQ(prefs->GetValue("curgame", "", 0), TString(kLevel));
    EXPECT_EQ(prefs->GetIntValue("hog_ginjointalley01_progress", -99, 0), 1);
    EXPECT_EQ(prefs->GetIntValue("hog_ginjointalley01_found", -99, 0), 2);
    EXPECT_EQ(prefs->GetIntValue("hog_ginjointalley01_num_found", -99, 0), 2);
    EXPECT_EQ(prefs->GetIntValue("hog_ginjointalley01_room_id", -99, 0), 0);
    // The letter and the revolver (records 5 and 11 of the study), found:
    // their found animation runs (2) or has ended (4).
    for (const char* key : {"hog_ginjointalley01_object_5", "hog_ginjointalley01_object_11"})
    {
        const int state = prefs->GetIntValue(key, -99, 0);
        EXPECT_TRUE(state == 2 || state == 4) << key << " " << state;
    }
    EXPECT_NE(prefs->GetIntValue(kLevel, -99, 0), 1);
    CloseProfile(prefs);

    // The lessons shown before come back as shown: the scene opens without any.
    const std::string second = R"(level scripts/mainmenu.lua
)" + kPlay + R"(level hog_ginjointalley01
)" + PlayTheStudy("sleep 300\n", "letter revolver") + R"(level tpg_letter01
close
click yes
)";
    ASSERT_EQ(Play("continued", second), 0) << ReadText(mRoot / "continued.out");
    ExpectPlayedTo(LastStep(second, "click yes"));
    prefs = OpenProfile();
    EXPECT_EQ(prefs->GetIntValue(kLevel, -99, 0), 1);
    EXPECT_EQ(prefs->GetIntValue("hog_ginjointalley01_progress", -99, 0), -1);
    EXPECT_EQ(prefs->GetValue("curgame", "", 0), TString("tpg_letter01"));
    CloseProfile(prefs);
}

// A player who leaves the light on is caught: the patrol the keys' chain
// brought reaches the door 20 seconds later, the caught screen opens over the
// study, and its Replay starts the scene again from its first lesson. The
// player then leaves through the HUD's Menu; the study is not completed.
TEST_F(GamePlayTest, ThePatrolCatchesAPlayerInTheLightAndReplayStartsTheSceneAgain)
{
    const std::string steps = R"(level scripts/mainmenu.lua
)" + kFirstPlayer + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level hog_ginjointalley01
)" + kFreshStudy + ChainTheKeys() + R"(sleep 10000
wait replay
click replay
sleep 1000
level hog_ginjointalley01
wait view
sleep 500
)" + kLesson + kLesson + R"(click view 677 582
click mainmenu
level scripts/mainmenu.lua
)" + kQuit + R"(click yes
)";
    ASSERT_EQ(Play("caught", steps), 0) << ReadText(mRoot / "caught.out");
    ExpectPlayedTo(LastStep(steps, "click yes"));
    auto prefs = OpenProfile();
    EXPECT_NE(prefs->GetIntValue("hog_ginjointalley01", -99, 0), 1);
    CloseProfile(prefs);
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
click view 225 340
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
    ExpectPlayedTo(LastStep(steps, "click yes"));
}

// The window's close box at once after a level was picked, while the screen
// change into it runs, and Yes to the quit question: the game ends.
TEST_F(GamePlayTest, AQuitConfirmedDuringAScreenChangeEndsTheGame)
{
    const std::string steps = R"(level scripts/mainmenu.lua
)" + kFirstPlayer + R"(click view 790 590
level scripts/demomenu.lua
click view 225 20
close
click yes
)";
    ASSERT_EQ(Play("quitduringchange", steps, "cheatmode=1"), 0) << ReadText(mRoot / "quitduringchange.out");
    ExpectPlayedTo(LastStep(steps, "click yes"));
}

// ---------------------------------------------------------------------------
// The whole chapter in one start, every screen shown; a start that continues
// where the last one stopped, and one on a new installation.

// The window's close box and Yes to the quit question.
const std::string kCloseAndQuit = "close\nwait quitverify\nclick yes\n";

// Steps with the first occurrence of `after` followed by `added`.
std::string Inserted(std::string steps, const std::string& after, const std::string& added)
{
    size_t at = steps.find(after);
    if (at == std::string::npos)
        ADD_FAILURE() << "no step '" << after << "' to add steps after";
    else
        steps.insert(at + after.size(), added);
    return steps;
}

// A picture of the screen after every level step, named by its place in the
// tour and the level ("07-tpg_letter01"; a screen script without its folder
// and ending). The pictures are kept only where QM_SCREENSHOT_DIR names a
// folder; without it the steps do nothing.
std::string WithShots(const std::string& steps, int* count)
{
    std::istringstream lines(steps);
    std::string line, out;
    while (std::getline(lines, line))
    {
        out += line + "\n";
        if (line.rfind("level ", 0) != 0)
            continue;
        std::string name = line.substr(6);
        if (name.rfind("scripts/", 0) == 0)
            name = name.substr(8);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
            name.resize(name.size() - 4);
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", ++*count);
        out += "shot " + std::string(number) + name + "\n";
    }
    return out;
}

// The main menu's other screens: help, options, the player choice,
// the achievements with the high scores and the medals, the quit question,
// then the level select (developer mode) and the game summary it opens.
const std::string kMenuTour = R"(shot menu-chooseplayer-new
type Ada
click ok
level scripts/mainmenu.lua
shot menu-main
click view 220 451
wait help
shot menu-help
click ok
click view 210 427
wait options
shot menu-options
click ok
click view 190 375
wait chooseplayer
shot menu-chooseplayer
click ok
click view 200 401
level scripts/achievementmenu.lua
shot menu-achievements
click hiscore
level scripts/hiscore.lua
shot menu-highscores
click back
level scripts/mainmenu.lua
click view 200 401
level scripts/achievementmenu.lua
click medals
level scripts/medals.lua
shot menu-medals
click back
level scripts/mainmenu.lua
click view 230 476
wait quitverify
shot menu-quitverify
click no
click view 790 590
level scripts/demomenu.lua
shot menu-levelselect
click view 225 300
level scripts/summary.lua
shot menu-summary
click quit
level scripts/mainmenu.lua
)";

// The case file from the station's HUD, on the chapter's page.
const std::string kCaseFileAtTheStation = R"(click view 677 555
wait recap
shot casefile-chapter
click continue
level rss_station01
)";

// Once the chapter is done the case file lists the people met: from the level
// select (developer mode) to the map, whose HUD opens the case file, and from
// there the first dossier. The map's Menu leads back to the main menu.
const std::string kCaseFileAfterTheChapter = R"(click view 790 590
level scripts/demomenu.lua
click view 225 60
level map_city01
click view 677 555
wait recap
shot casefile
click view 570 172
wait profile
shot casefile-dossier
click back
wait recap
click continue
level map_city01
click view 677 582
wait pause
click mainmenu
level scripts/mainmenu.lua
)";

// The chapter from Play to the main menu, with the scene's pause screen,
// the skip question of a puzzle, the dialogue, the tally with its high
// scores and the full-size newspaper shown on the way.
std::string ChapterTour(int* shots)
{
    std::string puzzles = Inserted(kSkippedPuzzles, "click skip\n", "wait buttonleft\nshot puzzle-skipquestion\n");
    std::string station = Inserted(kStation, "level dia_inspector01\n", "sleep 2000\nshot dialogue\n");
    station = Inserted(station, "click continue\nlevel rss_station01\n", kCaseFileAtTheStation);
    std::string after = Inserted(kAfterTheTally, "sleep 1500\n", "shot newspaper-fullsize\n");
    // The credits once their text has scrolled for a while: every line once,
    // at its place, over a clean frame.
    after = Inserted(after, "level scripts/credits.lua\n", "sleep 5000\nshot credits-scrolled\n");
    return WithShots(kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level chp_01
sleep 2500
shot chp_01-typed
level hog_ginjointalley01
deactivate
wait pause
shot pause
click resume
activate
)" + PlayTheStudy() + puzzles + LetterPuzzles() + kStory + kSkippedDarkroom + station + R"(level sco_01
sleep 4000
shot tally-counted
click highscores
wait hiscore
shot tally-highscores
click back
click continue
)" + after + kCaseFileAfterTheChapter, shots);
}

// A new player plays the whole chapter in one start, from the main menu's
// screens through every level to the credits and back to the menu, then
// quits. Every level records being played and the log names no missing
// content.
TEST_F(GamePlayTest, TheWholeChapterIsPlayedInOneStartAndEveryScreenIsShown)
{
    int shots = 0;
    const std::string steps = "level scripts/mainmenu.lua\nwait chooseplayer\n" + kMenuTour + ChapterTour(&shots) +
                              kQuit + "wait quitverify\nclick yes\n";
    ASSERT_TRUE(PlayedToTheEnd("tour", steps, "cheatmode=1"));
    auto prefs = OpenProfile();
    EXPECT_EQ(prefs->GetUserCount(), 1);
    for (const char* level : kChapter)
        EXPECT_EQ(prefs->GetIntValue(level, -99, 0), 1) << level;
    EXPECT_EQ(prefs->GetIntValue("chapter_done_1", -99, 0), 1);
    EXPECT_EQ(prefs->GetIntValue("met_inspector", -99, 0), 1);
    CloseProfile(prefs);
}

// The first start plays the chapter to the town map and the game is quit
// there; the next start's Play resumes on the map, whose station is still the
// way on, and plays the chapter to its end. Then the preferences store is
// deleted: the start after that knows no player, opens the player choice
// first, and Play begins the chapter at its first level with nothing done;
// the game is quit in the study.
TEST_F(GamePlayTest, AGameQuitOnTheMapContinuesThereAndANewStoreStartsClean)
{
    const std::string toTheMap = "level scripts/mainmenu.lua\n" + kFirstPlayer + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level hog_ginjointalley01
)" + PlayTheStudy() + kSkippedPuzzles + LetterPuzzles() + kStory + kSkippedDarkroom + "level map_city01\n" +
                                 kCloseAndQuit;
    ASSERT_TRUE(PlayedToTheEnd("tothemap", toTheMap));
    auto prefs = OpenProfile();
    EXPECT_EQ(prefs->GetValue("curgame", "", 0), TString("map_city01"));
    for (const char* level : {"cut_intro01", "hog_ginjointalley01", "hlg_headline01", "wsg_docks01", "swg_letter01"})
        EXPECT_EQ(prefs->GetIntValue(level, -99, 0), 1) << level;
    for (const char* level : {"rss_station01", "dia_inspector01", "cut_outro01"})
        EXPECT_NE(prefs->GetIntValue(level, -99, 0), 1) << level;
    EXPECT_NE(prefs->GetIntValue("chapter_done_1", -99, 0), 1);
    CloseProfile(prefs);

    // The map, and only the map, is where Play goes on: the station's door
    // is the one open destination.
    const std::string continued = "level scripts/mainmenu.lua\n" + kPlay + kStation + R"(level sco_01
click continue
)" + kAfterTheTally + kQuit + "wait quitverify\nclick yes\n";
    ASSERT_TRUE(PlayedToTheEnd("continued", continued));
    prefs = OpenProfile();
    EXPECT_EQ(prefs->GetUserCount(), 1);
    for (const char* level : kChapter)
        EXPECT_EQ(prefs->GetIntValue(level, -99, 0), 1) << level;
    EXPECT_EQ(prefs->GetIntValue("chapter_done_1", -99, 0), 1);
    const fs::path store = UserFolder() / "prefsdb.dat";
    CloseProfile(prefs);

    ASSERT_TRUE(fs::remove(store));
    const std::string fresh = R"(level scripts/mainmenu.lua
wait chooseplayer
type Bea
click ok
)" + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level chp_01
level hog_ginjointalley01
)" + kCloseAndQuit;
    ASSERT_TRUE(PlayedToTheEnd("fresh", fresh));
    prefs = OpenProfile();
    EXPECT_EQ(prefs->GetUserCount(), 1);
    EXPECT_EQ(prefs->GetValue("name", "", 0), TString("Bea"));
    // The title card made the first chapter the current one; only the
    // opening cutscene, marked played as it opened, is done.
    EXPECT_EQ(prefs->GetIntValue("curchapter", -99, 0), 1);
    for (const char* level : kChapter)
        EXPECT_EQ(prefs->GetIntValue(level, -99, 0) == 1, std::string(level) == "cut_intro01") << level;
    EXPECT_NE(prefs->GetIntValue("chapter_done_1", -99, 0), 1);
    EXPECT_LE(prefs->GetIntValue("hog_ginjointalley01_found", 0, 0), 0);
    EXPECT_NE(prefs->GetIntValue("met_inspector", -99, 0), 1);
    CloseProfile(prefs);
}

// A saved game the player cannot use now is never lost. One held shut by
// another program is waited for and then left as it is: the game says that
// progress cannot be saved, plays on without saving, its quit says the
// progress could not be kept and fails, and the next start finds the player.
// A damaged one is set aside, and the player choice says where.
TEST_F(GamePlayTest, ASavedGameHeldShutIsKeptAndADamagedOneIsSetAsideAndThePlayerIsTold)
{
    const std::string quit = kQuit + "wait quitverify\nclick yes\n";
    ASSERT_TRUE(PlayedToTheEnd("first", "level scripts/mainmenu.lua\n" + kFirstPlayer + quit));
    const fs::path store = UserFolder() / "prefsdb.dat";

    // Another program holds the file shut all through the next start.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM sqlite_master;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string held = R"(level scripts/mainmenu.lua
wait savenotice
shot savenotice-busy
click ok
wait chooseplayer
click playername
type Bea
click ok
)" + kQuit + "wait quitverify\nshot quitverify-notsaving\nclick yes\n";
    const bool played = PlayedToTheEnd("held", held, "", "another program is using the saved game.");
    sqlite3_close(other);
    ASSERT_TRUE(played);
    EXPECT_NE(Log().find("another program is using the saved game"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(store.string() + ".bad1"));
    auto prefs = OpenProfile();
    EXPECT_EQ(prefs->GetUserCount(), 1);
    EXPECT_EQ(prefs->GetValue("name", "", 0), TString("Ada"));
    CloseProfile(prefs);

    // The file is damaged before the next start.
    fs::remove(store.string() + "-wal");
    fs::remove(store.string() + "-shm");
    const std::string damage(3000, 'Z');
    std::ofstream(store, std::ios::binary) << damage;
    const std::string damaged = R"(level scripts/mainmenu.lua
wait savenotice
shot savenotice-damaged
click ok
wait chooseplayer
click playername
type Cy
click ok
)" + quit;
    ASSERT_TRUE(PlayedToTheEnd("damaged", damaged));
    EXPECT_EQ(ReadText(store.string() + ".bad1"), damage);
    EXPECT_NE(Log().find("could not be read, so the game starts anew"), std::string::npos) << Log();
    EXPECT_NE(Log().find(store.string() + ".bad1"), std::string::npos) << Log();
    prefs = OpenProfile();
    EXPECT_EQ(prefs->GetUserCount(), 1);
    EXPECT_EQ(prefs->GetValue("name", "", 0), TString("Cy"));
    CloseProfile(prefs);
}

// Under an open-files limit (`ulimit -n`) too small for the saved game to
// keep its files open beside what play reads, the game plays without saving
// and tells the player why, and its quit says the progress could not be
// kept and fails; the saved game is left as it was. (A limit too small to
// start at all is not run here: the sanitizers' own checks need descriptors
// of their own and end such a run before the game can speak.)
TEST_F(GamePlayTest, UnderASmallOpenFilesLimitTheGamePlaysWithoutSavingAndSaysWhy)
{
    const std::string quit = kQuit + "wait quitverify\nclick yes\n";
    ASSERT_TRUE(PlayedToTheEnd("first", "level scripts/mainmenu.lua\n" + kFirstPlayer + quit));
    const fs::path store = UserFolder() / "prefsdb.dat";
    const std::string saved = ReadText(store);

    // Exactly what play needs left: the store is not opened beside it.
    const int held = HeldAtPlay();
    ASSERT_GT(held, 0);
    mShellLimits = "ulimit -n " + std::to_string(held + kPlayDescriptors) + "; ";
    ASSERT_TRUE(PlayedToTheEnd("sixteen", R"(level scripts/mainmenu.lua
wait savenotice
click ok
)" + quit, "", kOpenFilesUnkept));
    EXPECT_NE(Log().find("Saving: the player is told: Your progress cannot be saved now: too many files are "
                         "open"),
              std::string::npos)
        << Log();
    EXPECT_EQ(ReadText(store), saved);
}

// Under an open-files limit that leaves one file fewer than play opens at
// once, the start ends with the README's message on the terminal and a
// non-zero status; with exactly what play needs, the game plays into the
// first scene, opens the pause screen and the quit question, and quits
// without saving (the store's files would leave play too few), saying so,
// with a failure.
TEST_F(GamePlayTest, TheStartUnderAnOpenFilesLimitEndsOrPlaysOnEachSideOfWhatPlayNeeds)
{
    const std::string quit = kQuit + "wait quitverify\nclick yes\n";
    ASSERT_TRUE(PlayedToTheEnd("first", "level scripts/mainmenu.lua\n" + kFirstPlayer + quit));
    const std::string saved = ReadText(UserFolder() / "prefsdb.dat");
    const int held = HeldAtPlay();
    ASSERT_GT(held, 0);
    const int below = held + kPlayDescriptors - 1;
    mShellLimits = "ulimit -n " + std::to_string(below) + "; ";
    EXPECT_NE(Play("below", kStartAndQuit), 0);
    EXPECT_EQ(ReadText(mRoot / "below.out"),
              "The game cannot start: too many open files: the program's own open-files limit (" +
                  std::to_string(below) + ") leaves " + std::to_string(kPlayDescriptors - 1) + " of the " +
                  std::to_string(kPlayDescriptors) + " more open files the game needs while it plays\n");

    mShellLimits = "ulimit -n " + std::to_string(below + 1) + "; ";
    ASSERT_TRUE(PlayedToTheEnd("enough", R"(level scripts/mainmenu.lua
wait savenotice
click ok
)" + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level chp_01
level hog_ginjointalley01
deactivate
wait pause
click resume
activate
close
wait quitverify
click yes
)",
                               "", kOpenFilesUnkept));
    EXPECT_NE(Log().find("is not opened: too many open files"), std::string::npos) << Log();
    EXPECT_EQ(ReadText(UserFolder() / "prefsdb.dat"), saved);
}

// Under a small stack limit (`ulimit -s`, here 32 kB) the game's main loop
// still has the stack it needs: with the hard limit higher, it raises its own
// soft one; with both that small, it runs on a stack of its own making. Either
// way it plays into a scene, opens the pause screen there and quits.
TEST_F(GamePlayTest, UnderASmallStackLimitTheGamePlaysIntoASceneAndQuits)
{
    const std::string steps = "level scripts/mainmenu.lua\n" + kFirstPlayer + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level chp_01
level hog_ginjointalley01
deactivate
wait pause
click resume
activate
close
wait quitverify
click yes
)";
    for (const char* limits : {"ulimit -s 32; ", "ulimit -S -s 32; "})
    {
        SCOPED_TRACE(limits);
        fs::remove_all(mRoot / "data");
        fs::create_directories(mRoot / "data");
        mShellLimits = limits;
        EXPECT_TRUE(PlayedToTheEnd("stack", steps));
    }
}

// A high-score file that cannot be read (a folder stands where it is) is not
// a missing one: the game says at start that the high scores cannot be saved,
// and where the file is; deleting the player is refused, saying why; and
// what stands there is left as it is.
TEST_F(GamePlayTest, AHighScoreFileThatCannotBeReadIsLeftAndThePlayerIsTold)
{
    const std::string quit = kQuit + "wait quitverify\nclick yes\n";
    ASSERT_TRUE(PlayedToTheEnd("first", "level scripts/mainmenu.lua\n" + kFirstPlayer + quit));
    const fs::path file = UserFolder() / "hiscore.dat";
    fs::create_directories(file / "inside");
    const std::string steps = R"(level scripts/mainmenu.lua
wait savenotice
shot savenotice-scores-unreadable
click ok
click view 190 375
wait chooseplayer
click button0
click delete
wait savenotice
shot savenotice-scores-delete
click ok
wait chooseplayer
click ok
)" + quit;
    ASSERT_TRUE(PlayedToTheEnd("unreadable", steps));
    const std::string why = "the high-score file is not a regular file.";
    EXPECT_NE(Log().find("Your high scores cannot be saved now: " + why), std::string::npos) << Log();
    EXPECT_NE(Log().find("It is kept in:\\n" + file.string()), std::string::npos) << Log();
    EXPECT_NE(Log().find("The player could not be deleted: " + why), std::string::npos) << Log();
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    auto prefs = OpenProfile();
    EXPECT_EQ(prefs->GetUserCount(), 1);
    EXPECT_EQ(prefs->GetValue("name", "", 0), TString("Ada"));
    CloseProfile(prefs);
}

// A chapter tally whose high scores cannot be written all through its run
// (a folder stands where their file is) keeps what it owes them in the saved
// game, with the chapter done; the next start with the file back writes the
// chapter's row and medal, once, and the start after it adds nothing.
TEST_F(GamePlayTest, AChapterTallyTheHighScoresCouldNotTakeIsWrittenOnceAtTheNextStart)
{
    const std::string quit = kQuit + "wait quitverify\nclick yes\n";
    // The chapter begun from the level select, and left at its first scene.
    const std::string begun = "level scripts/mainmenu.lua\n" + kFirstPlayer + R"(click view 790 590
level scripts/demomenu.lua
click view 75 60
level chp_01
level hog_ginjointalley01
sleep 1000
close
wait quitverify
click yes
)";
    ASSERT_TRUE(PlayedToTheEnd("begun", begun, "cheatmode=1"));
    const fs::path file = UserFolder() / "hiscore.dat";
    fs::create_directories(file / "inside");
    const std::string tally = R"(level scripts/mainmenu.lua
wait savenotice
click ok
click view 790 590
level scripts/demomenu.lua
click view 225 180
level sco_01
sleep 2000
close
wait quitverify
click yes
)";
    ASSERT_TRUE(PlayedToTheEnd("tally", tally, "cheatmode=1"));
    auto prefs = OpenProfile();
    EXPECT_EQ(prefs->GetIntValue("chapter_done_1", -99, 0), 1);
    EXPECT_EQ(prefs->GetIntValue("tally_owed_1", -99, 0), 1);
    const int total = prefs->GetIntValue("total_chapter_1", -99, 0);
    EXPECT_GT(total, 0);
    CloseProfile(prefs);
    fs::remove_all(file);

    auto fields = [this]
    {
        auto prefs = OpenProfile();
        std::string out = "owed " + std::to_string(prefs->GetIntValue("tally_owed_1", -99, 0)) + "\n";
        {
            TQmHiscores scores(false);
            scores.SetParameter(1, "Ada");
            scores.SetParameter(2, "tavelin-hallix_story");
            for (int i = 0; i < scores.GetScoreCount(true); ++i)
            {
                int rank = 0, score = 0;
                char name[64] = {}, data[64] = {}, anonymous = 0;
                scores.GetScore(true, i, &rank, name, sizeof name, &anonymous, &score, data, sizeof data);
                out += "row " + std::to_string(score) + " " + name + "\n";
            }
            TString medal;
            for (int i = 0; scores.GetMedal(i, &medal, nullptr, nullptr, nullptr); ++i)
                out += std::string("medal ") + medal.CStr() + "\n";
        }
        CloseProfile(prefs);
        return out;
    };
    const std::string written =
        "owed 0\nrow " + std::to_string(total) + " Ada\nmedal tavelin-hallix_chapter01\n";
    ASSERT_TRUE(PlayedToTheEnd("next", "level scripts/mainmenu.lua\n" + quit));
    EXPECT_EQ(fields(), written);
    ASSERT_TRUE(PlayedToTheEnd("again", "level scripts/mainmenu.lua\n" + quit));
    EXPECT_EQ(fields(), written);
}

// The log lines of content that is not there are told apart from the rest,
// as the engine writes them.
TEST(GamePlayLog, MissingContentIsFoundInTheLog)
{
    const char* const missing[] = {
        " ##### : Missing string for label 'level_xyz'",
        "Picture 'ui/hiddenobject/cursor_question' not found",
        "Mask 'ui/a.mask.png' of picture 'ui/a.png' not found",
        "Picture 'ui/b.png' could not be decoded: not a PNG, JPEG or JPEG-2000 file",
        "Texture asset not found: ui/c (auto load set to true)",
        "TAssetMap::AddAsset: Failed to find asset anim/lamp with any standard extension (jpg/jp2/png/anm/xml/ogg/mesh)",
        "Animation anim/lamp.anm is damaged: short file",
        "TSound::Get: No valid sound file found: audio/sound/x.ogg",
        "OGG file format not supported: audio/sound/x.ogg",
        "Font not found: fonts/x.mvec",
        "Script 'scripts/x.lua' not found",
    };
    for (const char* line : missing)
    {
        const std::string log = std::string("Tue Dec 15 01:00:00 2026: Input script: line 3: click ok\nTue Dec 15 "
                                            "01:00:01 2026: ") +
                                line + "\n";
        EXPECT_NE(MissingContent(log).find(line), std::string::npos) << line;
    }
    EXPECT_EQ(MissingContent("Tue Dec 15 01:00:00 2026: Input script: done\nTue Dec 15 01:00:00 2026: Level "
                             "hog_ginjointalley01 starts\n"),
              "");
}

// The CPU-time limit reached in the middle of the study: the kernel's SIGXCPU
// (sent here as it is sent past a soft limit) ends the game as the quit
// check's Yes would, keeping the scene for the next Continue, and the game
// says on the terminal and in the log which limit was reached, ending with a
// status that is not 0.
TEST_F(GamePlayTest, TheCpuTimeLimitInTheStudyKeepsTheSceneAndEndsSayingSo)
{
    const std::string steps = R"(level scripts/mainmenu.lua
)" + kFirstPlayer + kPlay + R"(level cut_intro01
wait splashimage
click splashimage
level hog_ginjointalley01
)" + kLesson + kLesson + kReadTheLetter + R"(sleep 60000
)";
    const pid_t game = Start("cpu", steps);
    ASSERT_GT(game, 0);
    // Once the study's last step before the wait has begun.
    const bool there = SignalAt(game, LastStep(steps, "sleep"), SIGXCPU);
    const int status = Ended(game);
    ASSERT_TRUE(there) << Log();
    ASSERT_GE(status, 0) << ReadText(mRoot / "cpu.out");
    EXPECT_NE(status, 0);
    // The reason at once; that the progress is kept once it is.
    const std::string said = "The game cannot go on: the program's own CPU-time limit is reached.\n"
                             "The progress is kept, and the game ends.\n";
    EXPECT_EQ(ReadText(mRoot / "cpu.out"), said);
    EXPECT_NE(Log().find("The game cannot go on: the program's own CPU-time limit is reached."),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("The progress is kept, and the game ends."), std::string::npos) << Log();
    EXPECT_EQ(Log().find("could not be kept"), std::string::npos) << Log();

    auto prefs = OpenProfile();
    EXPECT_EQ(prefs->GetValue("curgame", "", 0), TString("hog_ginjointalley01"));
    EXPECT_EQ(prefs->GetIntValue("hog_ginjointalley01_progress", -99, 0), 1);
    EXPECT_EQ(prefs->GetIntValue("hog_ginjointalley01_num_found", -99, 0), 1);
    // The letter (record 5 of the study), found.
    const int letter = prefs->GetIntValue("hog_ginjointalley01_object_5", -99, 0);
    EXPECT_TRUE(letter == 2 || letter == 4) << letter;
    CloseProfile(prefs);
}

// Under the program's own file-size limit (`ulimit -f`, set for real in the
// game's process) below the size of the saved game, no save can go through.
// The player is told so on the main menu at once, before playing, and plays
// on; the quit by the close box then says on the terminal and in the log
// that the progress could not be kept, with a failure status, and the end at
// a limit reached in the study (the CPU-time limit's SIGXCPU) says so after
// its reason instead of promising the progress kept. The saved game stays as
// it was, byte for byte.
TEST_F(GamePlayTest, UnderAFileSizeLimitBelowTheSavedGameTheQuitAndTheLimitsEndSayTheProgressIsNotKept)
{
    const std::string& first = kStudyLeftHalfWay;
    ASSERT_TRUE(PlayedToTheEnd("first", first));
    const fs::path store = UserFolder() / "prefsdb.dat";
    const std::string saved = ReadText(store);
    const rlim_t limit = saved.size() - 4096;
    const std::string reason = "the file would grow past the game's own file-size limit.";
    const std::string toldAtOnce = R"(level scripts/mainmenu.lua
wait savenotice
click ok
)" + kPlay + R"(level hog_ginjointalley01
)";

    const std::string quit = toldAtOnce + kLesson + R"(click view 292 318
sleep 1800
close
wait quitverify
click yes
)";
    ASSERT_TRUE(EndedAsItShould("quit", quit, Ended(Start("quit", quit, limit)), reason));
    EXPECT_NE(Log().find("Saving: the player is told: Your progress cannot be saved now: " + reason),
              std::string::npos)
        << Log();
    EXPECT_EQ(ReadText(mRoot / "quit.out"), "The progress could not be kept: " + reason + "\n");
    EXPECT_TRUE(ReadText(store) == saved);

    // The log of the quit is not taken for the new run's.
    fs::remove(UserFolder() / "logfile.txt");
    const std::string cpu = toldAtOnce + kLesson + "click view 292 318\nsleep 60000\n";
    const pid_t game = Start("cpu", cpu, limit);
    ASSERT_GT(game, 0);
    const bool there = SignalAt(game, LastStep(cpu, "sleep"), SIGXCPU);
    const int status = Ended(game);
    ASSERT_TRUE(there) << Log();
    EXPECT_GT(status, 0);
    const std::string said = "The game cannot go on: the program's own CPU-time limit is reached.\n"
                             "The progress could not be kept: " +
                             reason + "\n";
    EXPECT_EQ(ReadText(mRoot / "cpu.out"), said);
    EXPECT_NE(Log().find("The progress could not be kept: " + reason), std::string::npos) << Log();
    EXPECT_EQ(Log().find("The progress is kept"), std::string::npos) << Log();
    EXPECT_TRUE(ReadText(store) == saved);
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
