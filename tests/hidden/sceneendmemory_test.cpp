// A finished scene's end refused memory at its allocations in turn:
// in its records (the refusal unwinding through the end), in the result
// screen's script, or in the one commit that keeps it. The saved game then
// holds the end whole or not at all, nothing of a cut end waits to ride a
// later commit, and the next end counts the scene once.
#include <new>
#include <string>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "data/prefsdb.h"
#include "game/framework/gameprefs.h"
#include "lua/lua.h"
#include "tests/hidden/finishedscenefixture.h"
#include "tests/hidden/scenefixture.h"
#include "tests/support/refusedmemory.h"
#include "ui/twindowmanager.h"
#include "ui/twindowscript.h"

namespace
{

const char kLevel[] = "hog_refused01";

class SceneEndMemoryTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The result screen's script reduced to its count, so that each of
        // the end's allocations can be refused in turn in a short test.
        Put("assets/scripts/hiddengameover.lua",
            "SetState('HiddenGameTotalScore', string.format('%d', 3000 * tonumber(GetState('num_found'))))\n"
            "MakeDialog{ Window{ name = 'gameover', x = 0, y = 0, w = 800, h = 600 } }\n");
        LinkSampleContent();
    }
    void TearDown() override
    {
        refusedmemory::Allow();
        SceneTest::TearDown();
    }
    HiddenGame* MakeScene()
    {
        HiddenGame* game = Make(kLevel, FinishedScene::kTable);
        FinishedScene::SetRun();
        return game;
    }
    // Ticks the scene to its end with the allocation after `allowed` refused;
    // whether the refusal left the end (it unwound through it).
    bool EndRefusedAfter(long allowed)
    {
        bool thrown = false;
#if defined(__SANITIZE_ADDRESS__)
        // What a refusal leaves unfreed in the window system is not this
        // test's to find.
        __lsan_disable();
#endif
        refusedmemory::RefuseAfter(allowed);
        try
        {
            for (int i = 0; i < 10 && !mGame->IsEnded(); ++i)
                Tick();
        }
        catch (const std::bad_alloc&)
        {
            thrown = true;
        }
        refusedmemory::Allow();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        return thrown;
    }
    const FinishedScene mScene{kLevel};
};

TEST_F(SceneEndMemoryTest, MemoryRefusedAnywhereInTheEndKeepsItWholeOrNotAtAll)
{
    bool unwound = false, refusedSave = false, whole = false;
    // Every tenth of the end's 500 or so allocations: a scene made and
    // ended twice for each is not quick.
    for (long allowed = 0; allowed < 20000 && !whole; allowed += 10)
    {
        SCOPED_TRACE("refused after " + std::to_string(allowed) + " allocations");
        mScene.StoreUnfinished(*mProfile);
        ASSERT_TRUE(MakeScene());
        const bool thrown = EndRefusedAfter(allowed);
        const bool refused = refusedmemory::WasRefused();
        whole = !refused;
        unwound = unwound || thrown;
        const int user = GameCurrentUser();
        {
            // On the disk, as the next start finds it.
            TPrefsDB disk(false);
            const bool done = mScene.Counted(disk, user);
            // Refused, the end's one commit told why, and what it covers
            // waits whole for the next.
            const bool refusedCommit = GamePrefs()->GetCommitTrouble() == TPrefsTrouble::kMemory;
            refusedSave = refusedSave || refusedCommit;
            if (!refused)
            {
                EXPECT_TRUE(done) << "never ended";
            }
        }
        // What the game's store holds now is what the next commit keeps:
        // a cut end left nothing of itself to ride it.
        const bool kept = mScene.Counted(*GamePrefs(), user);
        ASSERT_TRUE(PrefsCommit());
        {
            TPrefsDB disk(false);
            EXPECT_EQ(mScene.Counted(disk, user), kept);
        }
        CloseScene();
        // Played again to its end, it is counted once.
        ASSERT_TRUE(MakeScene());
        EXPECT_FALSE(EndRefusedAfter(-1));
        TPrefsDB disk(false);
        EXPECT_TRUE(mScene.Counted(disk, user));
        CloseScene();
    }
    EXPECT_TRUE(unwound);
    EXPECT_TRUE(refusedSave);
    EXPECT_TRUE(whole);
}

// The result screen's script refused memory before it counted the score:
// the end is not whole, and nothing of it is kept, the scene left to be
// played to its end again.
TEST_F(SceneEndMemoryTest, AResultScriptRefusedMemoryKeepsNothingOfTheEnd)
{
    Put("assets/scripts/hiddengameover.lua", "RefuseMemory()\nSetState('HiddenGameTotalScore', '12000')\n");
    LinkSampleContent();
    lua_register(mManager->GetWindowScript()->GetState(), "RefuseMemory",
                 [](lua_State*) -> int { throw std::bad_alloc(); });
    mScene.StoreUnfinished(*mProfile);
    ASSERT_TRUE(MakeScene());
    const unsigned long refusals = lua_memoryrefusals();
    EXPECT_FALSE(EndRefusedAfter(-1));
    EXPECT_TRUE(mGame->IsEnded());
    EXPECT_EQ(lua_memoryrefusals(), refusals + 1);
    const int user = GameCurrentUser();
    EXPECT_FALSE(mScene.Counted(*GamePrefs(), user));
    ASSERT_TRUE(PrefsCommit());
    TPrefsDB disk(false);
    EXPECT_FALSE(mScene.Counted(disk, user));
}

} // namespace
