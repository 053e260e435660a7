#include "app/tdllgamestate.h"
#include "app/tgamestate.h"
#include "app/tplatform.h"
#include "compat/system/hostprocess.h"
#include "compat/window/winmessages.h"
#include "files/assetindex.h"
#include "win32/tplatformwin32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::string ProgramFolder()
{
    std::string exe = compat::GetExecutablePath();
    return exe.substr(0, exe.rfind('/'));
}

void CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

class TDllGameStateTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const std::string& f : mFiles)
            std::remove(f.c_str());
        ClearAssetIndex();
    }
    // Puts a copy of a module at the path and indexes it under the name.
    void Place(const char* module, const std::string& path, const char* name)
    {
        CopyFile(module, path);
        mFiles.push_back(path);
        GetAssetIndex()[name] = path.c_str();
    }
    std::string Unique(const char* stem) { return std::string(stem) + std::to_string(getpid()); }

    std::vector<std::string> mFiles;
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

TEST_F(TDllGameStateTest, ModulesLoadOnlyFromTheProgramFolderUnderTheirSuffix)
{
    std::string folder = ProgramFolder();
    std::string data = ::testing::TempDir();
    std::string good = Unique("apphost") + ".qmmod";
    Place(QM_TEST_PLUGIN, folder + "/" + good, "good.qmmod");
    Place(QM_TEST_PLUGIN, data + "/" + good, "data.qmmod");
    Place(QM_TEST_PLUGIN, folder + "/" + Unique("apphost") + ".qmmod.so", "other.qmmod.so");
    Place(QM_BROKEN_PLUGIN, folder + "/" + Unique("appbroken") + ".qmmod", "broken.qmmod");
    GetAssetIndex()["packed.qmmod"] = "@0,100,pack.dat";

    TDllGameState loaded;
    ASSERT_TRUE(loaded.Load("good.qmmod"));
    const char* value = "mine";
    EXPECT_STREQ(loaded.GetValue("pluginvalue", value), "from plugin");
    EXPECT_EQ(loaded.GetValue("other", value), value);
    EXPECT_FALSE(loaded.HandleEvent("key", "value"));
    EXPECT_FALSE(loaded.QueryPaused());

    for (const char* refused : {"data.qmmod", "other.qmmod.so", "broken.qmmod", "packed.qmmod", "missing.qmmod"})
    {
        TDllGameState module;
        EXPECT_FALSE(module.Load(refused)) << refused;
        EXPECT_EQ(module.GetValue("pluginvalue", value), value) << refused;
    }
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
