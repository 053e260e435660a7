// The particle manager service and its effects, on the manual engine clock.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/tclock.h"
#include "data/asset.h"
#include "game/framework/particlemanager.h"
#include "lua/lua.h"
#include "ui/tscript.h"
#include "tests/support/filetree.h"

namespace
{

// Runs particle effects written as small Lua programs through the ParticleManager singleton and
// checks when they advance, pause and get deleted. A test creates effects, which show up in the
// manager's list without being added by hand, steps the manual clock in milliseconds and calls
// Update, so the seconds an effect receives are exact. What an effect did is then read back from
// its own Lua globals through Number. The clock is set and the manager created before
// InitAllServices runs.
class ParticleManagerTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        InitLog(Root("log"));
        SetAssetManager(&mAssets);
        SetManualTime(1000);
        ASSERT_TRUE(ParticleManager::Create());
        InitAllServices();
    }
    void TearDown() override
    {
        ShutdownAllServices();
        SetAssetManager(nullptr);
        InitLog(TString());
        FileTree::TearDown();
    }

    ParticleManager* Manager() { return ParticleManager::Get(); }

    // An effect that counts its updates in the global "updates" and adds the
    // seconds to "seconds".
    ParticleEffect* Counting(const std::string& extra = "")
    {
        // No test deletes an effect: the manager owns it and deletes it once it is done, or in
        // Shutdown.
        auto* e = new ParticleEffect();
        // The extra code lands inside Update after the counters, so an update that calls Done() is
        // still counted.
        std::string text = "updates = 0; seconds = 0; function Update(s) updates = updates + 1; "
                           "seconds = seconds + s; " +
                           extra + " end";
        EXPECT_TRUE(e->Load(text.c_str()));
        return e;
    }

    double Number(ParticleEffect* e, const std::string& expression)
    {
        // Any Lua expression works: its value is stored in a global of the effect's own state and
        // fetched from there. A result that is not a number reads as 0.
        std::string text = "_probe = " + expression;
        e->mSystem.GetScript()->DoLuaString(text.c_str(), int(text.size()), 0);
        lua_State* L = e->mSystem.GetState();
        lua_pushstring(L, "_probe");
        lua_gettable(L, LUA_GLOBALSINDEX);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }

    std::string Log() const { return Get("log/logfile.txt"); }

    TAssetManager mAssets;
};

} // namespace

TEST_F(ParticleManagerTest, EffectsJoinTheManagerAndAdvanceByItsClock)
{
    ParticleEffect* a = Counting();
    ParticleEffect* b = Counting();
    ASSERT_EQ(Manager()->GetEffects().size(), 2u);
    EXPECT_EQ(Manager()->GetEffects()[0], a);
    StepManualTime(40);
    Manager()->Update();
    StepManualTime(10);
    Manager()->Update();
    EXPECT_EQ(Number(a, "updates"), 2);
    // 40 ms and 10 ms make 0.05 s over the two updates.
    EXPECT_DOUBLE_EQ(Number(b, "seconds"), 0.05);
}

TEST_F(ParticleManagerTest, DoneEffectsGoAfterAllWereAdvanced)
{
    ParticleEffect* first = Counting("Done()");
    ParticleEffect* second = Counting();
    StepManualTime(16);
    Manager()->Update();
    // From here on first points to a deleted effect and must not be read.
    ASSERT_EQ(Manager()->GetEffects().size(), 1u);
    EXPECT_EQ(Manager()->GetEffects()[0], second);
    EXPECT_EQ(Number(second, "updates"), 1);
    (void)first;
}

TEST_F(ParticleManagerTest, PauseStopsEverythingAndResumeCoversThePause)
{
    ParticleEffect* a = Counting();
    Manager()->Pause();
    // A paused effect reports itself done, yet the Update below must not remove it for that.
    EXPECT_TRUE(a->IsDone());
    StepManualTime(100);
    Manager()->Update();
    Manager()->DrawAll();
    ASSERT_EQ(Manager()->GetEffects().size(), 1u);
    EXPECT_EQ(Number(a, "updates"), 0);
    Manager()->Resume();
    EXPECT_FALSE(a->IsDone());
    StepManualTime(20);
    Manager()->Update();
    EXPECT_EQ(Manager()->GetEffects().size(), 1u);
    // The paused time is not dropped: 100 ms during the pause and 20 ms after it give 0.12 s.
    EXPECT_DOUBLE_EQ(Number(a, "seconds"), 0.12);
}

TEST_F(ParticleManagerTest, ShutdownDeletesAllEffectsAtOnce)
{
    Counting();
    Counting();
    Manager()->Shutdown();
    EXPECT_TRUE(Manager()->GetEffects().empty());
}

// A level launch deletes the effects of a scene that held them paused; the
// next level's effects move and draw, counted from the launch.
TEST_F(ParticleManagerTest, ShutdownEndsAPauseForTheEffectsThatComeNext)
{
    Counting();
    Manager()->Pause();
    StepManualTime(500);
    Manager()->Shutdown();
    EXPECT_FALSE(Manager()->IsPaused());
    ParticleEffect* next = Counting();
    StepManualTime(30);
    Manager()->Update();
    EXPECT_EQ(Number(next, "updates"), 1);
    // Only the 30 ms since Shutdown count; the 500 ms of the ended pause would have made it 0.53.
    EXPECT_DOUBLE_EQ(Number(next, "seconds"), 0.03);
    EXPECT_FALSE(next->IsDone());
}

TEST_F(ParticleManagerTest, FailedLoadStaysUntilCleared)
{
    auto* e = new ParticleEffect();
    // The failed effect keeps its place in the list, so Update and DrawAll have to cope with one
    // that has no program.
    EXPECT_FALSE(e->Load("fx/missing.lua"));
    StepManualTime(16);
    Manager()->Update();
    Manager()->DrawAll();
    EXPECT_EQ(Manager()->GetEffects().size(), 1u);
}

TEST_F(ParticleManagerTest, LocusIsReadWhenProgramsRun)
{
    auto* e = new ParticleEffect();
    ASSERT_TRUE(e->Load("pA = Allocate(2); SetNumParticles(4); pPosition:Init(dLocus);"
                        "pA:Anim(Vec2(dLocus[1], dLocus[2]))"));
    EXPECT_EQ(Number(e, "GetParticleMemberParts(dLocus)"), -1);
    e->mEmitter.mPosition = TVec2(30, 40);
    e->mSystem.CreateParticles(1);
    // The record stays in place across the update, with the position in floats 0 and 1 and pA in
    // 10 and 11. Init ran at creation and keeps (30, 40), while Anim reads the moved emitter and
    // gives (5, 6).
    const float* p = e->mSystem.GetCollection().GetLive().First()->record;
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(p[1], 40);
    e->mEmitter.mPosition = TVec2(5, 6);
    StepManualTime(16);
    Manager()->Update();
    EXPECT_EQ(p[10], 5);
    EXPECT_EQ(p[11], 6);
    EXPECT_EQ(p[0], 30);
}

TEST_F(ParticleManagerTest, LocusIndexedOutOfRangeLogsItsName)
{
    auto* e = new ParticleEffect();
    // Lua indices of dLocus start at 1 and it has two parts, so 3 is one too far. Load still
    // succeeds; the error shows in the log.
    ASSERT_TRUE(e->Load("SetNumParticles(2); pScale:Init(dLocus[3])"));
    e->mSystem.CreateParticles(1);
    EXPECT_NE(Log().find("Out of range parameter index [3] when indexing dLocus"), std::string::npos)
        << Log();
}
