// Under a virtual X server: keys and clicks sent with xdotool to the running engine
// reach a recording game main as the engine's events, and a host program embeds
// the game in its window and exchanges WM_USER messages with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int* out)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        std::string s = *e;
        if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("SDL_VIDEODRIVER=", 0) == 0 || s.rfind("XDG_", 0) == 0 ||
            s.rfind("HOME=", 0) == 0 || s.rfind("ASAN_OPTIONS=", 0) == 0)
            continue;
        env.push_back(s);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, argv;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (std::string& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (out)
    {
        if (pipe(fds) != 0)
            return -1;
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    }
    else
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (out)
    {
        close(fds[1]);
        *out = fds[0];
    }
    return rc == 0 ? pid : -1;
}

int RunTool(const std::vector<std::string>& args, const std::string& display)
{
    pid_t pid = Spawn(args, {"DISPLAY=" + display}, nullptr);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ReadUntil(int fd, std::string& text, const std::string& want, int seconds, size_t from = 0)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (text.find(want, from) == std::string::npos && std::chrono::steady_clock::now() < until)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text.find(want, from) != std::string::npos;
}

bool Have(const char* program)
{
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Starts a virtual X server on the display and waits (up to 5 s) for its socket.
// Starts a virtual X server on a display number it picks itself (so parallel
// runs never share one) and waits until it is ready; sets display to ":N".
pid_t StartXvfb(std::string& display)
{
    int out = -1;
    pid_t xvfb =
        Spawn({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, {}, &out);
    if (xvfb <= 0)
        return xvfb;
    std::string text;
    ReadUntil(out, text, "\n", 30);
    close(out);
    size_t end = text.find('\n');
    if (end == std::string::npos || end == 0)
    {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        return -1;
    }
    display = ":" + text.substr(0, end);
    return xvfb;
}

// Lays out a private install under root: the engine host in app/ beside an empty
// assets folder, and an owner-only runtime folder. Returns the shell's status.
int PrepareAppRoot(const std::string& root)
{
    return std::system(("mkdir -p " + root + "/app/assets " + root + "/run && chmod 700 " + root +
                        "/run && cp " + QM_ENGINE_HOST + " " + root + "/app/")
                           .c_str());
}

// The game's environment: the virtual display and every per-user folder inside root.
std::vector<std::string> GameEnv(const std::string& display, const std::string& root)
{
    return {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "HOME=" + root, "XDG_DATA_HOME=" + root + "/data",
            "XDG_RUNTIME_DIR=" + root + "/run",
            // The desktop bus library under the X11 video driver keeps memory to the end.
            "ASAN_OPTIONS=detect_leaks=0"};
}

// The engine host recording its events (-record) on a virtual X server of its
// own, in a private install; the recording ends with Escape or after 30 s.
class XInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Have("Xvfb") || !Have("xdotool"))
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        mXvfb = StartXvfb(mDisplay);
        ASSERT_GT(mXvfb, 0);
        char tmpl[] = "/tmp/qmxinputXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mRoot = tmpl;
        ASSERT_EQ(PrepareAppRoot(mRoot), 0);
        mGame =
            Spawn({mRoot + "/app/qmenginehost", "--multiple", "-record=30"}, GameEnv(mDisplay, mRoot), &mOut);
        ASSERT_GT(mGame, 0);
        ASSERT_TRUE(ReadUntil(mOut, mText, "ready\n", 30)) << mText;
    }
    void TearDown() override
    {
        if (mGame > 0)
            waitpid(mGame, nullptr, 0);
        if (mOut >= 0)
            close(mOut);
        if (mXvfb > 0)
        {
            kill(mXvfb, SIGTERM);
            waitpid(mXvfb, nullptr, 0);
        }
        if (!mRoot.empty())
            std::system(("rm -rf " + mRoot).c_str());
    }

    int Tool(const std::vector<std::string>& args) { return RunTool(args, mDisplay); }
    // Waits for `want` to be reported at or after offset `from` of the recording.
    bool Await(const std::string& want, int seconds = 20, size_t from = 0)
    {
        return ReadUntil(mOut, mText, want, seconds, from);
    }
    // Takes what the engine has reported so far, without waiting.
    void TakeOutput()
    {
        pollfd p{mOut, POLLIN, 0};
        char buf[4096];
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
        {
            ssize_t n = read(mOut, buf, sizeof(buf));
            if (n <= 0)
                break;
            mText.append(buf, static_cast<size_t>(n));
        }
    }
    // Presses Escape and waits for the recording to end; true when it ended well.
    bool EndRecording()
    {
        Tool({"xdotool", "key", "Escape"});
        Await("event 11 27 0\n");
        int status = 0;
        waitpid(mGame, &status, 0);
        mGame = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string mDisplay, mRoot, mText;
    pid_t mXvfb = -1, mGame = -1;
    int mOut = -1;
};

} // namespace

TEST_F(XInput, KeysAndClicksReachTheGame)
{
    // No window manager runs on the virtual server: give the window the focus directly.
    EXPECT_EQ(Tool({"xdotool", "search", "--sync", "--name", "qmrecord", "windowfocus", "--sync"}), 0);
    ASSERT_TRUE(Await("foreground 1\n")) << mText;
    // Each step waits for the game to report the previous one, so a busy
    // machine cannot reorder them (hover needs the pointer to rest first).
    Tool({"xdotool", "key", "BackSpace", "Return"});
    Await("event 13 13 0\n");
    Tool({"xdotool", "key", "shift+Insert"});
    Await("event 11 -124 ");
    Tool({"xdotool", "key", "a"});
    Await("event 13 97 0\n");
    // On a slow machine the pointer may already have hovered before the move:
    // the click waits for the hover that follows the move.
    const size_t beforeMove = mText.size();
    Tool({"xdotool", "search", "--name", "qmrecord", "mousemove", "--window", "%1", "100", "100"});
    Await("event 8 0 0\n", 20, beforeMove);
    Await("event 10 0 0\n", 20, mText.find("event 8 0 0\n", beforeMove));
    // Now and then the virtual server reports the window's focus again just
    // before the press, and the press is taken as the click that activates
    // the window (which gives no event); the next click is an ordinary one.
    const size_t beforeClick = mText.size();
    Tool({"xdotool", "click", "1"});
    if (!Await("event 7 0 0\n", 3, beforeClick) &&
        mText.find("activating click\n", beforeClick) != std::string::npos)
    {
        Tool({"xdotool", "click", "1"});
        Await("event 7 0 0\n", 20, beforeClick);
    }
    EXPECT_TRUE(EndRecording());

    // Each expected event in this order (other events may come between them).
    // Insert of the navigation keys is an extended key, so Shift+Insert carries
    // Shift and the extended bit.
    std::vector<std::string> expected = {"event 11 8 0",  "event 13 8 0",    "event 12 8 0",  "event 11 13 0",
                                         "event 13 13 0", "event 11 -124 9", "event 11 65 0", "event 13 97 0",
                                         "event 8 0 0",   "event 10 0 0",    "event 5 0 0",   "event 7 0 0",
                                         "event 11 27 0"};
    size_t at = 0;
    for (const std::string& e : expected)
    {
        size_t found = mText.find(e + "\n", at);
        EXPECT_NE(found, std::string::npos) << "missing " << e << " after offset " << at << " in\n" << mText;
        if (found != std::string::npos)
            at = found + e.size();
    }
}

// Runs the test host (its mode and the game's options given) under a virtual X
// server of its own until it prints `last` or `seconds` pass, and returns what
// it printed. Empty when the server cannot start.
std::string RunHost(const std::vector<std::string>& hostArgs, const std::vector<std::string>& gameArgs,
                    const std::string& last, int seconds)
{
    std::string display;
    pid_t xvfb = StartXvfb(display);
    if (xvfb <= 0)
        return std::string();
    char tmpl[] = "/tmp/qmhostXXXXXX";
    if (!mkdtemp(tmpl))
        return std::string();
    std::string root = tmpl;
    std::string text;
    if (PrepareAppRoot(root) == 0)
    {
        std::vector<std::string> args = {QM_TEST_HOST};
        args.insert(args.end(), hostArgs.begin(), hostArgs.end());
        args.push_back(root + "/app/qmenginehost");
        args.insert(args.end(), gameArgs.begin(), gameArgs.end());
        int out = -1;
        pid_t host = Spawn(args, GameEnv(display, root), &out);
        if (host > 0)
        {
            ReadUntil(out, text, last, seconds);
            int status = 0;
            waitpid(host, &status, 0);
            // The rest of what it printed, up to the end of its output.
            ReadUntil(out, text, std::string(1, '\0'), 5);
            close(out);
        }
    }
    int status = 0;
    kill(xvfb, SIGTERM);
    waitpid(xvfb, &status, 0);
    std::system(("rm -rf " + root).c_str());
    return text;
}

// The page leaves the game paused, then playing (`pageArgs` say what it does
// next: by default it goes away); the game must end by itself, after the page's
// report `seen` when one is given.
void ExpectHostedGameEnds(const std::vector<std::string>& game, const std::vector<std::string>& pageArgs,
                          const char* seen = nullptr)
{
    for (const char* page : {"--leave-paused", "--leave-playing"})
    {
        std::vector<std::string> host{page};
        host.insert(host.end(), pageArgs.begin(), pageArgs.end());
        const std::string text = RunHost(host, game, "game ", 180);
        const std::string name = std::string(page) + " " + game[0];
        const char* command =
            std::string(page) == "--leave-paused" ? "windowmessage 4\n" : "windowmessage 5\n";
        EXPECT_NE(text.find(command), std::string::npos) << name << "\n" << text;
        if (seen)
            EXPECT_NE(text.find(seen), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("hosted game quit\n"), std::string::npos) << name << "\n" << text;
        EXPECT_NE(text.find("game ended 0\n"), std::string::npos) << name << "\n" << text;
    }
}

TEST(XHosting, HostEmbedsTheGameAndTheyExchangeMessages)
{
    if (!Have("Xvfb"))
        GTEST_SKIP() << "Xvfb is needed";
    std::string text = RunHost({}, {"-pq=1", "-hosted"}, "game ended", 120);

    // The full-screen request of a "-pq=" game goes to the host as (1, 0).
    EXPECT_NE(text.find("message 1024 1 0\n"), std::string::npos) << text;
    // The host's own message arrives as "windowmessage"; a stranger's does not.
    EXPECT_NE(text.find("windowmessage 42\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("windowmessage 13\n"), std::string::npos) << text;
    // Closing the host's window ends the game.
    EXPECT_NE(text.find("hosted game quit\n"), std::string::npos) << text;
    EXPECT_NE(text.find("game ended 0\n"), std::string::npos) << text;
}

// A page taking call texts ("-vosk") hears the game announce itself: the loading
// and the ready texts arrive joined from their eight-byte messages, the game
// then waits paused for the page, and the page's command 5 lets it go on.
TEST(XHosting, PageHearsTheGameAnnounceItselfAndResumesIt)
{
    if (!Have("Xvfb"))
        GTEST_SKIP() << "Xvfb is needed";
    // The host ends the game once it has seen it resume, or gives up by itself.
    std::string text = RunHost({"--texts"}, {"-vosk", "-hosted"}, "resumed\n", 180);

    size_t load = text.find("text LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")\n");
    size_t ready = text.find("text SessionReady(\"<data></data>\")\n");
    size_t resumed = text.find("windowmessage 5\n");
    EXPECT_NE(load, std::string::npos) << text;
    EXPECT_NE(ready, std::string::npos) << text;
    EXPECT_NE(resumed, std::string::npos) << text;
    EXPECT_LT(load, ready) << text;
    EXPECT_LT(ready, resumed) << text;
    // Nothing else came before the game was let go: no texts run into each other.
    EXPECT_EQ(text.find("text ", ready + 1), std::string::npos) << text;
    EXPECT_NE(text.find("\nresumed\n"), std::string::npos) << text;
}

// A page that floods the paused game with 70,000 messages that are no command
// before it resumes it: the resume still arrives, however full the window
// system's own event queue ran.
TEST(XHosting, AResumeBehindAFloodOfHostMessagesArrives)
{
    if (!Have("Xvfb"))
        GTEST_SKIP() << "Xvfb is needed";
    std::string text = RunHost({"--texts", "--flood=70000"}, {"-vosk", "-hosted"}, "resumed\n", 180);
    EXPECT_NE(text.find("windowmessage 5\n"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("\nresumed\n"), std::string::npos) << text.substr(0, 2000);
}

// The page pauses the game and goes away without resuming it: the paused game
// ends by itself, as a playing one does, instead of running on without a window.
TEST(XHosting, AGamePausedByItsHostEndsWhenTheHostGoesAway)
{
    if (!Have("Xvfb"))
        GTEST_SKIP() << "Xvfb is needed";
    std::string text = RunHost({"--leave-paused"}, {"-drovel", "-hosted"}, "game ", 180);
    EXPECT_NE(text.find("windowmessage 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("hosted game quit\n"), std::string::npos) << text;
    EXPECT_NE(text.find("game ended 0\n"), std::string::npos) << text;
}

// Whatever the hosting mode, a game lives inside its host's window: a plain
// "-wnd=" game and a page taking call texts ("-vosk") end by themselves when the
// page goes away without a word, whether it left the game paused or playing. (A
// plain hosted game has no host handler, so the pausing command only reaches it
// as a window message.)
TEST(XHosting, AGameEndsWhenItsHostGoesAwayInEveryMode)
{
    if (!Have("Xvfb"))
        GTEST_SKIP() << "Xvfb is needed";
    for (const std::vector<std::string>& game :
         {std::vector<std::string>{"-hosted"}, std::vector<std::string>{"-vosk", "-hosted"}})
    {
        ExpectHostedGameEnds(game, {});
    }
}

// Any client of the display may destroy the game's window inside the page's,
// the page itself among them, while the page's own window stays: the game then
// ends by itself as it does when the page goes, in every hosting mode, whether
// it was left paused or playing, instead of running on with no window at all.
TEST(XHosting, AGameEndsWhenItsOwnWindowIsDestroyedInEveryMode)
{
    if (!Have("Xvfb"))
        GTEST_SKIP() << "Xvfb is needed";
    for (const std::vector<std::string>& game :
         {std::vector<std::string>{"-hosted"}, std::vector<std::string>{"-vosk", "-hosted"},
          std::vector<std::string>{"-drovel", "-hosted"}, std::vector<std::string>{"-pq=1", "-hosted"}})
    {
        ExpectHostedGameEnds(game, {"--destroy-game"}, "game window destroyed\n");
    }
}

// Without a window manager nothing gives the window the focus: a click into it
// activates it, as on the original platform, so the click after the activating
// one is delivered. Each step waits for what the engine reports of the one
// before: its focus, the activating click (which gives no event) and the events.
TEST_F(XInput, ClicksReachAWindowWithoutTheFocus)
{
    // The window has the focus first, then the root window takes it, as when
    // another program was used last.
    EXPECT_EQ(Tool({"xdotool", "search", "--sync", "--name", "qmrecord", "windowfocus", "--sync"}), 0);
    ASSERT_TRUE(Await("foreground 1\n")) << mText;
    size_t from = mText.size();
    Tool({"xdotool", "search", "--maxdepth", "0", "--name", "", "windowfocus", "%1"});
    ASSERT_TRUE(Await("foreground 0\n", 20, from)) << mText;
    Tool({"xdotool", "search", "--name", "qmrecord", "mousemove", "--sync", "--window", "%1", "100", "100"});

    from = mText.size();
    Tool({"xdotool", "click", "1"});
    bool activated = Await("activating click\n", 20, from);
    size_t after = mText.find("activating click\n", from);
    from = after == std::string::npos ? mText.size() : after;
    Tool({"xdotool", "click", "1"});
    bool clicked = Await("event 7 0 0\n", 20, from);
    // Focused by hand should the clicks not have done it, so Escape arrives.
    Tool({"xdotool", "search", "--name", "qmrecord", "windowfocus", "--sync"});
    EXPECT_TRUE(EndRecording());

    EXPECT_TRUE(activated) << mText;
    EXPECT_TRUE(clicked) << mText;
    // The activating click gave no event; the second gave both of its own.
    EXPECT_EQ(mText.find("event 5 0 0\n"), mText.find("event 5 0 0\n", from)) << mText;
    size_t down = mText.find("event 5 0 0\n", from);
    EXPECT_NE(down, std::string::npos) << mText;
    EXPECT_NE(mText.find("event 7 0 0\n", down == std::string::npos ? from : down), std::string::npos)
        << mText;
}

// A click made while the engine is still starting (its first event fetch waits
// half a second) activates the window all the same: the click after it is
// delivered.
TEST_F(XInput, AClickDuringStartUpActivatesTheWindow)
{
    // The root window holds the focus before the engine reads its first events.
    Tool({"xdotool", "search", "--sync", "--name", "qmrecord"});
    Tool({"xdotool", "search", "--maxdepth", "0", "--name", "", "windowfocus", "%1"});
    Tool({"xdotool", "search", "--name", "qmrecord", "mousemove", "--sync", "--window", "%1", "100", "100"});
    // A machine so slow that the engine saw the focus it had at first must
    // also see it go before the click.
    TakeOutput();
    if (mText.find("foreground 1\n") != std::string::npos)
    {
        ASSERT_TRUE(Await("foreground 0\n", 20, mText.find("foreground 1\n"))) << mText;
    }
    Tool({"xdotool", "click", "1"});
    bool activated = Await("activating click\n");
    size_t after = mText.find("activating click\n");
    size_t from = after == std::string::npos ? mText.size() : after;
    Tool({"xdotool", "click", "1"});
    bool clicked = Await("event 7 0 0\n", 20, from);
    Tool({"xdotool", "search", "--name", "qmrecord", "windowfocus", "--sync"});
    EXPECT_TRUE(EndRecording());

    EXPECT_TRUE(activated) << mText;
    EXPECT_TRUE(clicked) << mText;
}
