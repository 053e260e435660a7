// The run routine end to end: a copy of the test entry in a folder of its own,
// started headless with private data and runtime folders.
#include <gtest/gtest.h>

#include "tests/support/damagedmodule.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{

struct Child
{
    pid_t pid = -1;
    int out = -1;
    std::string text;

    // Reads output until the text holds `want` or the child ends; false on time-out.
    bool WaitFor(const std::string& want, int seconds = 60)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (text.find(want) == std::string::npos)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof(buf));
            if (n <= 0)
                return text.find(want) != std::string::npos;
            text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    int Finish()
    {
        WaitFor("\x01never\x01");
        int status = 0;
        waitpid(pid, &status, 0);
        close(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
};

class EngineMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qmengineXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mRoot = tmpl;
        mApp = mRoot + "/app";
        ASSERT_EQ(mkdir(mApp.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((mApp + "/assets").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((mRoot + "/run").c_str(), 0700), 0);
        ASSERT_EQ(std::system(("cp " QM_ENGINE_HOST " " + mApp + "/qmenginehost").c_str()), 0);
        std::ofstream(mApp + "/assets/settings.xml")
            << "<settings>\n  <overridden>xml</overridden>\n  <fromxml>xml</fromxml>\n"
               "  <texturememorymax>123</texturememorymax>\n</settings>\n";
    }
    void TearDown() override { std::system(("rm -rf " + mRoot).c_str()); }

    Child Start(const std::vector<std::string>& args)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
        {
            std::string s = *e;
            if (s.rfind("XDG_", 0) == 0 || s.rfind("HOME=", 0) == 0 || s.rfind("SDL_", 0) == 0)
                continue;
            // A variable the test sets for the copies replaces the inherited one.
            const std::string name = s.substr(0, s.find('=') + 1);
            if (std::any_of(mEnv.begin(), mEnv.end(),
                            [&](const std::string& e) { return e.rfind(name, 0) == 0; }))
                continue;
            env.push_back(s);
        }
        env.push_back("HOME=" + mRoot);
        env.push_back("XDG_DATA_HOME=" + mRoot + "/data");
        env.push_back("XDG_RUNTIME_DIR=" + mRoot + "/run");
        env.push_back("SDL_VIDEODRIVER=dummy");
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.insert(env.end(), mEnv.begin(), mEnv.end());
        std::vector<char*> envp;
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        std::vector<std::string> argv = {mApp + "/qmenginehost"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (std::string& s : argv)
            argp.push_back(s.data());
        argp.push_back(nullptr);

        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        Child c;
        if (mProcessLimit < 0 && mStackLimit < 0)
            EXPECT_EQ(posix_spawn(&c.pid, argp[0], &actions, nullptr, argp.data(), envp.data()), 0);
        else
        {
            // The limit binds only an unprivileged user: as root the copy
            // runs as nobody, which owns no other process.
            const rlimit limit{rlim_t(mProcessLimit), rlim_t(mProcessLimit)};
            const rlimit stack{rlim_t(mStackLimit) << 10, rlim_t(mStackLimit) << 10};
            c.pid = fork();
            if (c.pid == 0)
            {
                dup2(fds[1], 1);
                // What the copy says on its terminal when it cannot start.
                if (mStackLimit >= 0)
                    dup2(fds[1], 2);
                close(fds[0]);
                close(fds[1]);
                if (geteuid() == 0 &&
                    (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                    _exit(126);
                if (mProcessLimit >= 0 && setrlimit(RLIMIT_NPROC, &limit) != 0)
                    _exit(126);
                if (mStackLimit >= 0 && setrlimit(RLIMIT_STACK, &stack) != 0)
                    _exit(126);
                execve(argp[0], argp.data(), envp.data());
                _exit(127);
            }
            EXPECT_GT(c.pid, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        c.out = fds[0];
        return c;
    }

    std::string ReadLog()
    {
        std::ifstream in(mRoot + "/data/Quillmoor/Engine Test/logfile.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string mRoot, mApp;
    std::vector<std::string> mEnv; // more for the copies started
    int mProcessLimit = -1;        // the copies' process limit (-1: as the test's)
    int mStackLimit = -1;          // their stack limit in kB, soft and hard (-1: as the test's)
};

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

} // namespace

TEST_F(EngineMainTest, StartsLogsRunsTheGameAndShutsDownInOrder)
{
    Child c = Start(
        {"-printsettings", "-events=20", "options=overridden=cmd&fromcmd=a b&vsync=1", "--cheat=XYZ rest"});
    EXPECT_EQ(c.Finish(), 0) << c.text;

    EXPECT_NE(ReadLog().find("Engine Test, version 1.0.0.1."), std::string::npos) << ReadLog();

    std::vector<std::string> settings = LinesStartingWith(c.text, "setting ");
    auto has = [&](const std::string& kv)
    { return std::find(settings.begin(), settings.end(), kv) != settings.end(); };
    // Start-up settings, defaults, the settings file, then the command line, each later one winning.
    EXPECT_TRUE(has("startupkey=startup"));
    EXPECT_TRUE(has("memorymax=100000000"));
    EXPECT_TRUE(has("texturememorymax=123"));
    EXPECT_TRUE(has("fromxml=xml"));
    EXPECT_TRUE(has("overridden=cmd"));
    EXPECT_TRUE(has("fromcmd=a b"));
    EXPECT_TRUE(has("vsync=1"));
    EXPECT_TRUE(has("cheatcode=XYZ"));
    EXPECT_TRUE(has("gamename=Engine Test"));
    EXPECT_TRUE(has("version=1.0.0.1"));
    EXPECT_TRUE(has("utf8modeinit="));
    EXPECT_TRUE(has("installkey=" + mApp + "/"));
    EXPECT_TRUE(has("buildtag=marrowfold-linux"));

    std::vector<std::string> events = LinesStartingWith(c.text, "event ");
    ASSERT_FALSE(events.empty()); // the quit asked for ends the loop
    EXPECT_EQ(events.back(), "4 0 0 0 0");

    std::vector<std::string> steps = LinesStartingWith(c.text, "shutdown ");
    std::vector<std::string> order = {"windowmanager", "tasks",       "soundmanager", "vecdraw",
                                      "renderer",      "singleton",   "gamestate",    "stringtable",
                                      "assetmanager",  "platform",    "settings",     "assetindex",
                                      "imageformats",  "restoretasks"};
    EXPECT_EQ(steps, order);
    EXPECT_NE(c.text.find("\nexit\n"), std::string::npos);
}

// Under a process limit that leaves the program no thread at all, the game
// still runs to its end, and the log tells each thread the system refused
// and what the game does without it.
TEST_F(EngineMainTest, UnderAProcessLimitTheGameRunsAndItsLogTellsTheRefusedThreads)
{
    if (geteuid() == 0)
        ASSERT_EQ(std::system(("chown -R 65534:65534 " + mRoot).c_str()), 0);
    mProcessLimit = 1;
    // The sanitizer's leak check at the end needs a thread of its own.
    mEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
    Child c = Start({"-events=20"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    EXPECT_NE(c.text.find("\nexit\n"), std::string::npos) << c.text;
    const std::string log = ReadLog();
    const std::string told = "No thread could be started for the sound service (Resource temporarily "
                             "unavailable): the game's main loop fills the sound streams";
    EXPECT_NE(log.find(told), std::string::npos) << log;
    EXPECT_NE(log.find("The sound device could not be opened ("), std::string::npos) << log;
}

// Under a stack limit (`ulimit -s`, soft and hard) below what the main loop
// needs and a process limit that leaves no thread to give it a stack of its
// own, the game does not start: it says why on the terminal, naming the
// limit, and ends with a failure there, before the engine runs on the small
// stack (which looking for its data folder alone may overflow): no log is
// begun and no game main runs.
TEST_F(EngineMainTest, WithoutTheStackItsMainLoopNeedsTheGameSaysWhyAndEnds)
{
    if (geteuid() == 0)
    {
        ASSERT_EQ(std::system(("chown -R 65534:65534 " + mRoot).c_str()), 0);
    }
    mProcessLimit = 0;
    mStackLimit = 256;
    mEnv.push_back("ASAN_OPTIONS=detect_leaks=0");
    Child c = Start({"-events=20"});
    EXPECT_EQ(c.Finish(), 1) << c.text;
    const std::string told =
        "The game cannot start: its main loop needs a stack of 4096 kB, more than the stack "
        "limit (`ulimit -s 256`) allows, and no thread with a stack of its own could be "
        "started for it (Resource temporarily unavailable)";
    EXPECT_NE(c.text.find(told + "\n"), std::string::npos) << c.text;
    EXPECT_EQ(c.text.find("gamemain"), std::string::npos) << c.text;
    EXPECT_EQ(c.text.find("exit"), std::string::npos) << c.text;
    EXPECT_EQ(ReadLog(), "");
}

TEST_F(EngineMainTest, AssetMapsShareAssetsThroughThePlatformsManager)
{
    std::ofstream(mApp + "/assets/thing.mesh") << "mesh";
    Child c = Start({"-assets"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    EXPECT_NE(c.text.find("assetmanager platform\n"), std::string::npos) << c.text;
    // The second map finds the first one's asset instead of loading it again.
    EXPECT_NE(c.text.find("assetloads 1\n"), std::string::npos) << c.text;
    EXPECT_NE(c.text.find("assetmanager after shutdown none\n"), std::string::npos) << c.text;
}

TEST_F(EngineMainTest, SecondInstanceBringsTheFirstForwardAndEnds)
{
    Child first = Start({"-waitfront"});
    ASSERT_TRUE(first.WaitFor("ready\n")) << first.text;
    Child second = Start({});
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(second.text.find("gamemain"), std::string::npos);
    EXPECT_TRUE(first.WaitFor("\nfront\n")) << first.text;
    EXPECT_EQ(first.Finish(), 0);

    // With "--multiple" a second copy runs beside the first.
    Child again = Start({"-waitfront"});
    ASSERT_TRUE(again.WaitFor("ready\n"));
    Child beside = Start({"--multiple"});
    EXPECT_EQ(beside.Finish(), 0);
    EXPECT_NE(beside.text.find("gamemain"), std::string::npos);
    kill(again.pid, SIGTERM);
    again.Finish();
}

TEST_F(EngineMainTest, PluginsLoadOnlyFromTheTopOfTheInstalledAssets)
{
    ASSERT_EQ(mkdir((mApp + "/assets/sub").c_str(), 0755), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/assets/top.qmmod").c_str()), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/assets/sub/deep.qmmod").c_str()), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/assets/top.qmmod.bak").c_str()), 0);
    // The same file under a second name is still one module with one handler.
    ASSERT_EQ(symlink("top.qmmod", (mApp + "/assets/again.qmmod").c_str()), 0);
    std::string user = mRoot + "/data/Quillmoor/Engine Test";
    ASSERT_EQ(
        std::system(("mkdir -p '" + user + "' && cp " QM_TEST_PLUGIN " '" + user + "/user.qmmod'").c_str()),
        0);

    Child c = Start({"--multiple"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    // Only the module at the top of the installed assets is loaded, once.
    std::vector<std::string> seen = LinesStartingWith(c.text, "plugin cmdline ");
    ASSERT_EQ(seen.size(), 1u) << c.text;
    EXPECT_EQ(seen[0], "--multiple");
}

TEST_F(EngineMainTest, PluginNamesThatResolveElsewhereOrToNoRegularFileAreNotLoaded)
{
    ASSERT_EQ(mkdir((mApp + "/assets/sub").c_str(), 0755), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/assets/top.qmmod").c_str()), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/plugin.so").c_str()), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/assets/sub/deep.qmmod").c_str()), 0);
    ASSERT_EQ(symlink("../plugin.so", (mApp + "/assets/program.qmmod").c_str()), 0);
    ASSERT_EQ(symlink("sub/deep.qmmod", (mApp + "/assets/deeper.qmmod").c_str()), 0);
    // A FIFO kept filled by this test: were it opened by the loader, its bytes
    // would be read (and without a writer start-up would wait for ever).
    ASSERT_EQ(mkfifo((mApp + "/assets/pipe.qmmod").c_str(), 0600), 0);
    int pipe = open((mApp + "/assets/pipe.qmmod").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const std::string filling(200, 'x');
    ASSERT_EQ(write(pipe, filling.data(), filling.size()), static_cast<ssize_t>(filling.size()));

    Child c = Start({"--multiple"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    EXPECT_EQ(LinesStartingWith(c.text, "plugin cmdline ").size(), 1u) << c.text;
    char back[256];
    EXPECT_EQ(read(pipe, back, sizeof(back)), static_cast<ssize_t>(filling.size()));
    close(pipe);
}

TEST_F(EngineMainTest, FifosAndLinkLoopsAmongTheContentDoNotHoldStartUp)
{
    // No one writes to these FIFOs: an open that waited would wait for ever.
    // A link to "." twice over makes a walk that follows links endless.
    std::string work = mRoot + "/work";
    ASSERT_EQ(std::system(
                  ("mkdir -p " + work + "/assets && cp " + mApp + "/assets/settings.xml " + work + "/assets/")
                      .c_str()),
              0);
    ASSERT_EQ(mkfifo((work + "/final.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((work + "/assets/stream.qmp").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((mApp + "/assets/pipe.qmp").c_str(), 0600), 0);
    for (const char* link : {"/assets/a", "/assets/b"})
    {
        ASSERT_EQ(symlink(".", (work + link).c_str()), 0);
        ASSERT_EQ(symlink(".", (mApp + link).c_str()), 0);
    }
    for (const std::string& folder : {mApp, work})
    {
        Child c = Start({"--multiple", "-wd=" + folder});
        bool started = c.WaitFor("gamemain", 30);
        if (!started)
            kill(c.pid, SIGKILL);
        EXPECT_TRUE(started) << folder << "\n" << c.text;
        EXPECT_EQ(c.Finish(), started ? 0 : 1000 + SIGKILL) << folder;
        std::string log = ReadLog();
        EXPECT_NE(log.find("is not a regular file"), std::string::npos) << folder << "\n" << log;
        EXPECT_NE(log.find("skipped: it was scanned already"), std::string::npos) << folder << "\n" << log;
    }
}

TEST_F(EngineMainTest, ALinkedAssetFolderBesideTheProgramHoldsItsPlugins)
{
    // The build tree's layout: "assets" beside the program links to the content.
    ASSERT_EQ(std::system(("mv " + mApp + "/assets " + mRoot + "/content").c_str()), 0);
    ASSERT_EQ(symlink("../content", (mApp + "/assets").c_str()), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mRoot + "/content/top.qmmod").c_str()), 0);

    Child c = Start({"--multiple"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    EXPECT_EQ(LinesStartingWith(c.text, "plugin cmdline ").size(), 1u) << c.text;
}

TEST_F(EngineMainTest, PluginsComeOnlyFromTheProgramsAssetsWhateverTheWorkingFolder)
{
    ASSERT_EQ(std::system(("mkdir -p " + mRoot + "/work/assets").c_str()), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mRoot + "/work/assets/top.qmmod").c_str()), 0);
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/assets/top.qmmod").c_str()), 0);
    struct Case
    {
        std::string folder;
        size_t plugins;
    };
    // Elsewhere the index names the working folder's file, which lies outside the
    // program's assets; the program's own file of that name is not what was indexed.
    for (const Case& w : {Case{mRoot + "/work", 0}, Case{mApp, 1}})
    {
        Child c = Start({"--multiple", "-wd=" + w.folder});
        EXPECT_EQ(c.Finish(), 0) << c.text;
        EXPECT_EQ(LinesStartingWith(c.text, "plugin cmdline ").size(), w.plugins) << w.folder << "\n"
                                                                                  << c.text;
    }
}

TEST_F(EngineMainTest, TestHookInTheProgramFolderReplacesTheCommandLine)
{
    ASSERT_EQ(std::system(("cp " QM_TEST_HARNESS " " + mApp + "/qmHarness.dll").c_str()), 0);
    Child c = Start({"--multiple"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    EXPECT_NE(c.text.find("gamemain -printsettings options=harnessed=1\n"), std::string::npos) << c.text;
    EXPECT_NE(c.text.find("setting harnessed=1\n"), std::string::npos);
    // A hook elsewhere (the data folder) is never loaded.
    std::remove((mApp + "/qmHarness.dll").c_str());
    std::string user = mRoot + "/data/Quillmoor/Engine Test";
    ASSERT_EQ(std::system(("cp " QM_TEST_HARNESS " '" + user + "/qmHarness.dll'").c_str()), 0);
    Child d = Start({"--multiple"});
    EXPECT_EQ(d.Finish(), 0);
    EXPECT_NE(d.text.find("gamemain --multiple\n"), std::string::npos) << d.text;
}

TEST_F(EngineMainTest, DamagedPluginsAreRefusedWithALineAndTheGameStartsWithTheGoodOne)
{
    damagedmodule::WriteZeroTailCopy(QM_TEST_PLUGIN, mApp + "/assets/tail.qmmod");
    damagedmodule::WriteZeroedDynamicCopy(QM_TEST_PLUGIN, mApp + "/assets/dynamic.qmmod");
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/assets/top.qmmod").c_str()), 0);

    Child c = Start({"--multiple"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    EXPECT_EQ(LinesStartingWith(c.text, "plugin cmdline ").size(), 1u) << c.text;
    std::string log = ReadLog();
    for (const char* name : {"tail.qmmod", "dynamic.qmmod"})
    {
        std::string line = "Plug-in " + mApp + "/assets/" + name +
                           " not installed: loading it ended the separate process it was tried in (";
        size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << name << "\n" << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << name << "\n" << log;
    }
}

TEST_F(EngineMainTest, ADamagedTestHookIsRefusedWithALineAndTheCommandLineStays)
{
    damagedmodule::WriteZeroTailCopy(QM_TEST_HARNESS, mApp + "/qmHarness.dll");
    Child c = Start({"--multiple"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    EXPECT_NE(c.text.find("gamemain --multiple\n"), std::string::npos) << c.text;
    EXPECT_NE(
        ReadLog().find("Module " + mApp +
                       "/qmHarness.dll not loaded: loading it ended the separate process it was tried in ("),
        std::string::npos)
        << ReadLog();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The collation module is tried at the first string comparison and the test
// hook at once after it, both before the log exists: their lines are kept and
// written first when it starts, in the order they were written. A test hook
// that is a link names both the link's target and the link.
TEST_F(EngineMainTest, ModulesRefusedBeforeTheLogStartsAreInItInOrder)
{
    damagedmodule::WriteZeroTailCopy(QM_TEST_PLUGIN, mApp + "/qmlocale.dll");
    ASSERT_EQ(symlink("/dev/zero", (mApp + "/qmHarness.dll").c_str()), 0);
    Child c = Start({"--multiple"});
    EXPECT_EQ(c.Finish(), 0) << c.text;
    EXPECT_NE(c.text.find("gamemain --multiple\n"), std::string::npos) << c.text;

    std::string log = ReadLog();
    const std::string locale =
        "Module " + mApp +
        "/qmlocale.dll not loaded: loading it ended the separate process it was tried in (";
    const std::string harness =
        "Module /dev/zero (as " + mApp +
        "/qmHarness.dll) not loaded: it does not lie directly in the program's folder\n";
    const std::string version = "Engine Test, version 1.0.0.1.";
    EXPECT_EQ(CountOf(log, locale), 1u) << log;
    EXPECT_EQ(CountOf(log, harness), 1u) << log;
    ASSERT_NE(log.find(version), std::string::npos) << log;
    EXPECT_LT(log.find(locale), log.find(harness)) << log;
    EXPECT_LT(log.find(harness), log.find(version)) << log;
}

// A module file that is there but cannot be opened leaves one line with the
// system's reason, whichever module it is, and the game runs on: one this user
// may not read (planted: the tests run as root), a loop of links, a link to a
// file that is gone. Once they are gone, the modules are missing, which is no
// error: no line.
TEST_F(EngineMainTest, ModulesThatCannotBeOpenedAreNamedWithTheSystemsReason)
{
    ASSERT_EQ(std::system(("cp " QM_TEST_PLUGIN " " + mApp + "/assets/top.qmmod").c_str()), 0);
    const std::string locked = "QM_TEST_LOCKED_MODULES=";
    struct Run
    {
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        std::vector<std::pair<std::string, std::string>> copies; // module, name
        std::vector<std::string> lockedNames;
        std::vector<std::string> lines;
    };
    const Run runs[] = {
        {{{"qmHarness.dll", "loop.dll"},
          {"loop.dll", "qmHarness.dll"},
          {"assets/loop.qmmod", "loop.other"},
          {"assets/loop.other", "loop.qmmod"}},
         {{QM_TEST_PLUGIN, "qmlocale.dll"}, {QM_TEST_PLUGIN, "assets/locked.qmmod"}},
         {"qmlocale.dll", "assets/locked.qmmod"},
         {"Module " + mApp + "/qmlocale.dll not loaded: Permission denied\n",
          "Module " + mApp + "/qmHarness.dll not loaded: Too many levels of symbolic links\n",
          "Plug-in " + mApp + "/assets/locked.qmmod not installed: Permission denied\n",
          "Plug-in assets/loop.qmmod not installed: Too many levels of symbolic links\n"}},
        {{{"qmlocale.dll", "loop.dll"},
          {"loop.dll", "qmlocale.dll"},
          {"assets/dangling.qmmod", "gone.qmmod"}},
         {{QM_TEST_HARNESS, "qmHarness.dll"}},
         {"qmHarness.dll"},
         {"Module " + mApp + "/qmlocale.dll not loaded: Too many levels of symbolic links\n",
          "Module " + mApp + "/qmHarness.dll not loaded: Permission denied\n",
          "Plug-in " + mApp +
              "/assets/gone.qmmod (as assets/dangling.qmmod) not installed: No such file or "
              "directory\n"}},
        {{}, {}, {}, {}},
    };
    for (size_t r = 0; r < std::size(runs); ++r)
    {
        const Run& run = runs[r];
        for (const char* name : {"qmlocale.dll", "qmHarness.dll", "loop.dll", "assets/locked.qmmod",
                                 "assets/loop.qmmod", "assets/loop.other", "assets/dangling.qmmod"})
            std::remove((mApp + "/" + name).c_str());
        for (const auto& link : run.links)
            ASSERT_EQ(symlink(link.second.c_str(), (mApp + "/" + link.first).c_str()), 0) << link.first;
        for (const auto& copy : run.copies)
            ASSERT_EQ(std::system(("cp " + copy.first + " " + mApp + "/" + copy.second).c_str()), 0);
        mEnv = {locked};
        for (const std::string& name : run.lockedNames)
            mEnv[0] += (mEnv[0] == locked ? "" : "\n") + mApp + "/" + name;

        Child c = Start({"--multiple"});
        EXPECT_EQ(c.Finish(), 0) << c.text;
        EXPECT_NE(c.text.find("gamemain --multiple\n"), std::string::npos) << r << "\n" << c.text;
        EXPECT_EQ(LinesStartingWith(c.text, "plugin cmdline ").size(), 1u) << r << "\n" << c.text;
        std::string log = ReadLog();
        for (const std::string& line : run.lines)
            EXPECT_EQ(CountOf(log, line), 1u) << r << ": " << line << log;
        EXPECT_EQ(CountOf(log, " not loaded: ") + CountOf(log, " not installed: "), run.lines.size())
            << r << "\n"
            << log;
    }
}

// A second copy beside a running one keeps no log: what it kept for one is
// dropped, not written into the running copy's log.
TEST_F(EngineMainTest, ASecondCopyLeavesNoEarlyLinesInTheRunningCopysLog)
{
    damagedmodule::WriteZeroTailCopy(QM_TEST_PLUGIN, mApp + "/qmlocale.dll");
    const std::string locale = "Module " + mApp + "/qmlocale.dll not loaded: ";
    Child first = Start({"-waitfront"});
    ASSERT_TRUE(first.WaitFor("ready\n")) << first.text;
    Child beside = Start({"--multiple"});
    EXPECT_EQ(beside.Finish(), 0) << beside.text;
    EXPECT_NE(beside.text.find("gamemain"), std::string::npos) << beside.text;
    kill(first.pid, SIGTERM);
    first.Finish();
    EXPECT_EQ(CountOf(ReadLog(), locale), 1u) << ReadLog();
}

TEST_F(EngineMainTest, MissingHostWindowEndsWith255)
{
    for (const char* option : {"-wnd=0", "-wnd=7fffffff"})
    {
        Child c = Start({option});
        EXPECT_EQ(c.Finish(), 255) << option;
        EXPECT_EQ(c.text.find("gamemain"), std::string::npos);
    }
}
