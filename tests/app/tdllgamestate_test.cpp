#include "app/tdllgamestate.h"
#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "base/log.h"
#include "compat/system/hostprocess.h"
#include "compat/testhooks.h"
#include "compat/window/winmessages.h"
#include "files/assetindex.h"
#include "tests/support/damagedmodule.h"
#include "tests/support/filledfifo.h"
#include "win32/tplatformwin32.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

void CopyFile(const std::string& from, const std::string& to, size_t limit = std::string::npos)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(to, std::ios::binary) << bytes.substr(0, limit);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program's working folder with its "assets" and a per-user data folder; the
// index is built from them the way start-up builds it, from the current folder.
class TDllGameStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qmpluginXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mRoot = tmpl;
        mHome = compat::GetCurrentFolder();
        for (const char* folder : {"/app", "/app/assets", "/app/assets/sub", "/data"})
            ASSERT_EQ(mkdir((mRoot + folder).c_str(), 0700), 0) << folder;
    }
    void TearDown() override
    {
        InitLog(TString());
        compat::SetCurrentFolder(mHome);
        ClearAssetIndex();
        SetFileRoots(TString(), TString(), TString());
        std::system(("rm -rf " + mRoot).c_str());
    }
    void Index(const std::string& workingFolder)
    {
        ASSERT_TRUE(compat::SetCurrentFolder(workingFolder));
        ClearAssetIndex();
        SetFileRoots((mRoot + "/data").c_str(), TString(), TString());
        BuildAssetIndex();
    }
    void Link(const std::string& target, const std::string& at)
    {
        ASSERT_EQ(symlink(target.c_str(), (mRoot + at).c_str()), 0) << at;
    }
    std::string Assets() const { return mRoot + "/app/assets"; }
    // The log's lines from a given offset on.
    std::string LogFrom(size_t offset) const { return ReadFile(mRoot + "/log/logfile.txt").substr(offset); }
    size_t LogSize() const { return ReadFile(mRoot + "/log/logfile.txt").size(); }

    std::string mRoot;
    std::string mHome;
};

TEST_F(TDllGameStateTest, WithoutAHandlerObjectValuesPassThrough)
{
    TDllGameState empty;
    const char* value = "y";
    EXPECT_EQ(empty.GetValue("x", value), value);
    EXPECT_FALSE(empty.HandleEvent("x", "y"));
    EXPECT_FALSE(empty.QueryRestartMode());
    EXPECT_FALSE(empty.QueryJumpToMenu());
    EXPECT_FALSE(empty.QueryMuteGame());
    EXPECT_FALSE(empty.QueryPaused());
    EXPECT_FALSE(empty.Load("nothing.qmmod"));
    EXPECT_EQ(empty.GetValue("x", value), value);
}

TEST_F(TDllGameStateTest, OnlyRegularFilesUnderTheSuffixDirectlyInThePluginFolderLoad)
{
    CopyFile(QM_TEST_PLUGIN, Assets() + "/good.qmmod");
    CopyFile(QM_TEST_PLUGIN, Assets() + "/good.qmmod.bak");
    CopyFile(QM_TEST_PLUGIN, Assets() + "/sub/deep.qmmod");
    CopyFile(QM_TEST_PLUGIN, mRoot + "/app/outside.so");
    CopyFile(QM_TEST_PLUGIN, mRoot + "/data/user.qmmod");
    CopyFile(QM_BROKEN_PLUGIN, Assets() + "/broken.qmmod");
    Link("good.qmmod", "/app/assets/same.qmmod");
    Link("../outside.so", "/app/assets/outside.qmmod");
    Link("sub/deep.qmmod", "/app/assets/alias.qmmod");
    // A FIFO that a writer keeps filled with more than a library's header: a
    // loader that opened it would read that and give up (without a writer it
    // would wait for one for ever).
    ASSERT_EQ(mkfifo((Assets() + "/pipe.qmmod").c_str(), 0600), 0);
    int pipe = open((Assets() + "/pipe.qmmod").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const std::string filling(200, 'x');
    ASSERT_EQ(write(pipe, filling.data(), filling.size()), static_cast<ssize_t>(filling.size()));
    Index(mRoot + "/app");
    GetAssetIndex()["packed.qmmod"] = "@0,100,pack.dat";

    struct Case
    {
        const char* name;
        bool loads;
    };
    for (Case c : {Case{"good.qmmod", true}, Case{"GOOD.QMMOD", true}, Case{"same.qmmod", true},
                   Case{"good.qmmod.bak", false}, Case{"sub/deep.qmmod", false}, Case{"alias.qmmod", false},
                   Case{"outside.qmmod", false}, Case{"user:user.qmmod", false}, Case{"broken.qmmod", false},
                   Case{"pipe.qmmod", false}, Case{"packed.qmmod", false}, Case{"missing.qmmod", false}})
    {
        TDllGameState module;
        const char* value = "mine";
        EXPECT_EQ(module.Load(c.name, Assets()), c.loads) << c.name;
        EXPECT_STREQ(module.GetValue("pluginvalue", value), c.loads ? "from plugin" : "mine") << c.name;
    }
    // Nothing was read from the FIFO.
    char back[256];
    EXPECT_EQ(read(pipe, back, sizeof(back)), static_cast<ssize_t>(filling.size()));
    close(pipe);
}

// A folder or file beside the asset folder whose name begins with the asset
// folder's own ("assetsX/", "assetsX.qmmod") is not inside it, whether a link
// in the asset folder or the index leads there.
TEST_F(TDllGameStateTest, AModuleBesideThePluginFolderUnderALongerNameIsRefused)
{
    ASSERT_EQ(mkdir((mRoot + "/app/assetsX").c_str(), 0700), 0);
    CopyFile(QM_TEST_PLUGIN, Assets() + "/good.qmmod");
    CopyFile(QM_TEST_PLUGIN, mRoot + "/app/assetsX/sibling.qmmod");
    CopyFile(QM_TEST_PLUGIN, mRoot + "/app/assetsX.qmmod");
    Link("../assetsX/sibling.qmmod", "/app/assets/tosibling.qmmod");
    Link("../assetsX.qmmod", "/app/assets/tobeside.qmmod");
    Index(mRoot + "/app");
    GetAssetIndex()["named-sibling.qmmod"] = (mRoot + "/app/assetsX/sibling.qmmod").c_str();
    GetAssetIndex()["named-beside.qmmod"] = (mRoot + "/app/assetsX.qmmod").c_str();

    struct Case
    {
        const char* name;
        bool loads;
    };
    for (Case c : {Case{"good.qmmod", true}, Case{"tosibling.qmmod", false}, Case{"tobeside.qmmod", false},
                   Case{"named-sibling.qmmod", false}, Case{"named-beside.qmmod", false}})
    {
        TDllGameState module;
        EXPECT_EQ(module.Load(c.name, Assets()), c.loads) << c.name;
    }
}

TEST_F(TDllGameStateTest, EachRefusedFileLogsOneLineNamingTheRealFile)
{
    InitLog((mRoot + "/log").c_str());
    char real[PATH_MAX];
    ASSERT_NE(realpath(mRoot.c_str(), real), nullptr);
    const std::string assets = std::string(real) + "/app/assets/";
    CopyFile(QM_TEST_PLUGIN, mRoot + "/app/outside.so");
    Link("../outside.so", "/app/assets/outside.qmmod");
    CopyFile(QM_TEST_PLUGIN, Assets() + "/good.qmmod.bak");
    std::ofstream(Assets() + "/Empty.qmmod");
    std::ofstream(Assets() + "/text.qmmod") << "not a library";
    // What an interrupted copy leaves: the header, but not the segments it lists.
    CopyFile(QM_TEST_PLUGIN, Assets() + "/Cut.qmmod", 1000);
    CopyFile(QM_NULL_PLUGIN, Assets() + "/null.qmmod");
    CopyFile(QM_TEST_PLUGIN, mRoot + "/data/user.qmmod");
    // A name with a line break in it must not write a line of its own.
    std::ofstream(Assets() + "/Odd\n12:00: Name.qmmod") << "not a library";
    FilledFifo pipe(Assets() + "/pipe.qmmod", "\177ELF");
    // Files there that cannot be opened: one this process may not read
    // (planted, as it may read everything), a loop of links, a link to a file
    // that is gone.
    CopyFile(QM_TEST_PLUGIN, Assets() + "/locked.qmmod");
    compat::test::FailFileRead(assets + "locked.qmmod", EACCES, true);
    Link("loop2.qmmod", "/app/assets/loop.qmmod");
    Link("loop.qmmod", "/app/assets/loop2.qmmod");
    Link("gone.qmmod", "/app/assets/dangling.qmmod");
    Index(mRoot + "/app");

    struct Case
    {
        const char* name;
        std::string file;
        const char* why;
    };
    for (const Case& c :
         {Case{"pipe.qmmod", assets + "pipe.qmmod", "not a regular file"},
          Case{"outside.qmmod", std::string(real) + "/app/outside.so (as assets/outside.qmmod)",
               "directly in the program's"},
          Case{"good.qmmod.bak", "assets/good.qmmod.bak", "does not end in \".qmmod\""},
          Case{"empty.qmmod", assets + "Empty.qmmod", "the file is empty"},
          Case{"text.qmmod", assets + "text.qmmod", "not a shared library"},
          Case{"cut.qmmod", assets + "Cut.qmmod", "ends before the parts its header lists"},
          Case{"null.qmmod", assets + "null.qmmod", "CreateHandler made no handler"},
          Case{"odd\n12:00: name.qmmod", assets + "Odd\\n12:00: Name.qmmod", "not a shared library"},
          Case{"user:user.qmmod", mRoot + "/data/user.qmmod", "in a data folder"},
          Case{"locked.qmmod", assets + "locked.qmmod", ": Permission denied\n"},
          Case{"loop.qmmod", "assets/loop.qmmod", ": Too many levels of symbolic links\n"},
          Case{"dangling.qmmod", assets + "gone.qmmod (as assets/dangling.qmmod)",
               ": No such file or directory\n"},
          Case{"missing.qmmod", "missing.qmmod", "no such file"}})
    {
        size_t before = LogSize();
        TDllGameState module;
        EXPECT_FALSE(module.Load(c.name, Assets())) << c.name;
        std::string added = LogFrom(before);
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << c.name << ": " << added;
        EXPECT_NE(added.find("Plug-in " + c.file + " not installed: "), std::string::npos)
            << c.name << ": " << added;
        EXPECT_NE(added.find(c.why), std::string::npos) << c.name << ": " << added;
    }
    EXPECT_TRUE(pipe.Untouched());
    compat::test::FailFileRead(assets + "locked.qmmod", 0, true);
}

TEST_F(TDllGameStateTest, AModuleWhoseLoadWouldEndOrHoldTheGameIsRefusedAndTheGameRunsOn)
{
    InitLog((mRoot + "/log").c_str());
    char real[PATH_MAX];
    ASSERT_NE(realpath(Assets().c_str(), real), nullptr);
    const std::string assets = std::string(real) + "/";
    // Whole images, each of which would end this process inside the loader (or
    // hold it there for ever) were it loaded here.
    damagedmodule::WriteZeroTailCopy(QM_TEST_PLUGIN, Assets() + "/tail.qmmod");
    damagedmodule::WriteZeroedDynamicCopy(QM_TEST_PLUGIN, Assets() + "/dynamic.qmmod");
    CopyFile(QM_ABORTING_PLUGIN, Assets() + "/aborting.qmmod");
    CopyFile(QM_CRASHING_PLUGIN, Assets() + "/crashing.qmmod");
    CopyFile(QM_HANGING_PLUGIN, Assets() + "/hanging.qmmod");
    CopyFile(QM_TEST_PLUGIN, Assets() + "/good.qmmod");
    Index(mRoot + "/app");

    struct Case
    {
        const char* name;
        const char* why;
        int trialMilliseconds; // 0: the default time
    };
    for (const Case& c : {Case{"tail.qmmod", "loading it ended the separate process it was tried in (", 0},
                          Case{"dynamic.qmmod", "loading it ended the separate process it was tried in (", 0},
                          Case{"aborting.qmmod", "it was tried in (signal 6, ", 0},
                          // Whatever handlers the program's runtime has, a fault
                          // ends the trial by its signal, and the line names it.
                          Case{"crashing.qmmod",
                               "not installed: loading it ended the separate process it was tried in "
                               "(signal 11, Segmentation fault; a damaged copy?)\n",
                               0},
                          Case{"hanging.qmmod", "in a separate process did not end within 1500 ms", 1500}})
    {
        compat::test::SetModuleTrialTime(c.trialMilliseconds);
        size_t before = LogSize();
        TDllGameState module;
        EXPECT_FALSE(module.Load(c.name, Assets())) << c.name;
        compat::test::SetModuleTrialTime(0);
        std::string added = LogFrom(before);
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << c.name << ": " << added;
        EXPECT_NE(added.find("Plug-in " + assets + c.name + " not installed: "), std::string::npos)
            << c.name << ": " << added;
        EXPECT_NE(added.find(c.why), std::string::npos) << c.name << ": " << added;
        const char* value = "mine";
        EXPECT_EQ(module.GetValue("pluginvalue", value), value) << c.name;
    }
    // The good module beside them still installs.
    TDllGameState good;
    EXPECT_TRUE(good.Load("good.qmmod", Assets()));
    EXPECT_STREQ(good.GetValue("pluginvalue", "mine"), "from plugin");
}

// The time a module's trial has unless a test sets another: five seconds. A
// module whose load never ends is refused no sooner than that, and well before
// a much longer time would have run out. The load runs in a child of this test,
// which ends it (and its trial) when it takes too long.
TEST_F(TDllGameStateTest, AHangingModuleIsRefusedAfterTheDefaultFiveSeconds)
{
    InitLog((mRoot + "/log").c_str());
    char real[PATH_MAX];
    ASSERT_NE(realpath(Assets().c_str(), real), nullptr);
    CopyFile(QM_HANGING_PLUGIN, Assets() + "/hanging.qmmod");
    Index(mRoot + "/app");
    compat::test::SetModuleTrialTime(0);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setpgid(0, 0);
        TDllGameState module;
        _exit(module.Load("hanging.qmmod", Assets()) ? 1 : 0);
    }
    setpgid(child, child);
    const auto deadline = start + std::chrono::seconds(30);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        usleep(20000);
    const auto took = std::chrono::steady_clock::now() - start;
    if (done == 0)
    {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_NE(done, 0) << "the hanging module was still being tried after 30 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GE(took, std::chrono::milliseconds(5000));
    EXPECT_NE(LogFrom(0).find("Plug-in " + std::string(real) +
                              "/hanging.qmmod not installed: loading it in a separate process did not end "
                              "within 5000 ms\n"),
              std::string::npos)
        << LogFrom(0);
}

TEST_F(TDllGameStateTest, OneFileUnderTwoNamesIsInstalledOnce)
{
    InitLog((mRoot + "/log").c_str());
    CopyFile(QM_TEST_PLUGIN, Assets() + "/good.qmmod");
    Link("good.qmmod", "/app/assets/dup.qmmod");
    ASSERT_EQ(link((Assets() + "/good.qmmod").c_str(), (Assets() + "/hard.qmmod").c_str()), 0);
    CopyFile(QM_TEST_PLUGIN, Assets() + "/copy.qmmod"); // another file: a module of its own
    Index(mRoot + "/app");
    char real[PATH_MAX];
    ASSERT_NE(realpath((Assets() + "/good.qmmod").c_str(), real), nullptr);

    auto first = std::make_unique<TDllGameState>();
    ASSERT_TRUE(first->Load("good.qmmod", Assets()));
    const std::string good = real;
    const std::string folder = good.substr(0, good.rfind('/') + 1);
    // A link names the real file and the name that led there; a second hard link
    // is a real file of its own name.
    for (const auto& [name, file] :
         {std::pair<std::string, std::string>{"dup.qmmod", good + " (as assets/dup.qmmod)"},
          {"hard.qmmod", folder + "hard.qmmod"}})
    {
        size_t before = LogSize();
        TDllGameState again;
        EXPECT_FALSE(again.Load(name.c_str(), Assets())) << name;
        EXPECT_NE(LogFrom(before).find("Plug-in " + file +
                                       " not installed: it is the module already loaded from " + good),
                  std::string::npos)
            << name << ": " << LogFrom(before);
    }
    TDllGameState copy;
    EXPECT_TRUE(copy.Load("copy.qmmod", Assets()));
    // Once the first is gone, the file may be installed again under any name.
    first.reset();
    TDllGameState later;
    EXPECT_TRUE(later.Load("dup.qmmod", Assets()));
}

TEST_F(TDllGameStateTest, ALinkedPluginFolderIsTheFolderItLinksTo)
{
    // The build tree's layout: the program's "assets" is a link to the content.
    ASSERT_EQ(mkdir((mRoot + "/content").c_str(), 0700), 0);
    CopyFile(QM_TEST_PLUGIN, mRoot + "/content/linked.qmmod");
    ASSERT_EQ(std::system(("rm -rf " + Assets()).c_str()), 0);
    Link("../content", "/app/assets");
    Index(mRoot + "/app");
    // As start-up walks the top of the index.
    std::vector<std::string> loaded;
    TString cursor;
    while (NextIndexEntry("", cursor, false))
    {
        TDllGameState module;
        if (cursor.Find(".qmmod") >= 0 && module.Load(cursor, Assets()))
            loaded.push_back(cursor.CStr());
    }
    EXPECT_EQ(loaded, std::vector<std::string>{"linked.qmmod"});
}

TEST_F(TDllGameStateTest, AWorkingFolderElsewhereBringsNoPlugins)
{
    // The index is built from the working folder's assets; a file of the same name
    // in the plug-in folder is not what the index names, and neither is loaded.
    ASSERT_EQ(mkdir((mRoot + "/work").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((mRoot + "/work/assets").c_str(), 0700), 0);
    CopyFile(QM_TEST_PLUGIN, mRoot + "/work/assets/top.qmmod");
    CopyFile(QM_TEST_PLUGIN, Assets() + "/top.qmmod");
    for (const char* working : {"/work", "/app"})
    {
        Index(mRoot + working);
        TDllGameState module;
        EXPECT_EQ(module.Load("top.qmmod", Assets()), std::string(working) == "/app") << working;
    }
}

TEST_F(TDllGameStateTest, AHandlerWithoutItsOperationsIsRefusedAndNeverAsked)
{
    CopyFile(QM_TABLELESS_PLUGIN, Assets() + "/tableless.qmmod");
    Index(mRoot + "/app");
    TDllGameState module;
    EXPECT_FALSE(module.Load("tableless.qmmod", Assets()));
    const char* value = "y";
    EXPECT_FALSE(module.HandleEvent("x", "y"));
    EXPECT_EQ(module.GetValue("x", value), value);
    EXPECT_FALSE(module.QueryRestartMode());
    EXPECT_FALSE(module.QueryJumpToMenu());
    EXPECT_FALSE(module.QueryMuteGame());
    EXPECT_FALSE(module.QueryPaused());
}

// Handlers of the game state's rules: one that takes some stores, one that
// rewrites reads, and ones that answer the queries.
class Handler : public TGameStateHandler
{
public:
    Handler(const char* takes, const char* rewrites, bool answers) :
        mTakes(takes), mRewrites(rewrites), mAnswers(answers)
    {
    }
    bool HandleEvent(const char* key, const char*) override
    {
        seen.push_back(key);
        return mTakes && std::string(key) == mTakes;
    }
    const char* GetValue(const char* key, const char* value) override
    {
        reads.push_back(value);
        if (mRewrites && std::string(key) == mRewrites)
        {
            mAnswer = std::string(value) + "+";
            return mAnswer.c_str();
        }
        return value;
    }
    bool QueryPaused() override { return mAnswers; }
    bool QueryRestartMode() override { return mAnswers; }
    bool QueryJumpToMenu() override { return mAnswers; }
    bool QueryMuteGame() override { return mAnswers; }

    std::vector<std::string> seen;
    std::vector<std::string> reads;

private:
    const char* mTakes;
    const char* mRewrites;
    bool mAnswers;
    std::string mAnswer;
};

class GameStateHandlersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        compat::ClearMessageQueue();
        mPlatform = new TPlatform(CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true));
    }
    void TearDown() override
    {
        DestroyPlatform(mPlatform);
        compat::ClearMessageQueue();
    }
    TPlatform* mPlatform = nullptr;
};

TEST_F(GameStateHandlersTest, OffersStopAtTheTakerReadsPipeAndQueriesAnyAnswer)
{
    TGameState* state = TGameState::Get();
    auto* first = new Handler("secret", "name", false);
    auto* second = new Handler(nullptr, "name", false);
    TGameState::AddHandler(first);
    TGameState::AddHandler(second);

    state->SetState("secret", "1");
    state->SetState("open", "2");
    EXPECT_EQ(first->seen, (std::vector<std::string>{"secret", "open"}));
    EXPECT_EQ(second->seen, (std::vector<std::string>{"open"}));
    EXPECT_STREQ(state->GetState("secret").CStr(), "1"); // taken, but stored

    state->SetState("name", "a");
    EXPECT_STREQ(state->GetState("name").CStr(), "a++");
    EXPECT_EQ(second->reads.back(), "a+");

    EXPECT_FALSE(state->QueryPaused());
    EXPECT_FALSE(state->QueryMuteGame());
    state->SetState("mute", "1");
    EXPECT_TRUE(state->QueryMuteGame()); // the stored value counts as well
    TGameState::AddHandler(new Handler(nullptr, nullptr, true));
    EXPECT_TRUE(state->QueryPaused());
    EXPECT_TRUE(state->QueryRestartMode());
    EXPECT_TRUE(state->QueryJumpToMenu());
}

} // namespace
