// The particle system: its state, members, pool, spawning, passes, loading
// and the one-script mode.
#include "particlefixture.h"
#include "particles/t2dparticlerenderer.h"

TEST_F(ParticleTest, DefaultParticleMembersAndWidth)
{
    EXPECT_TRUE(dynamic_cast<T2dParticleRenderer*>(mSystem->GetRenderer()) != nullptr);
    const struct
    {
        const char* member;
        int base, size;
    } members[] = {{"pPosition", 0, 2}, {"pUp", 2, 2}, {"pScale", 4, 1}, {"pColor", 5, 4}, {"pFrame", 9, 1}};
    for (const auto& m : members)
    {
        SCOPED_TRACE(m.member);
        // The two results go into script globals, because Number can only read back an expression
        // evaluated in the system's state.
        Run(std::string("b, s = GetParticleMemberParts(") + m.member + ")");
        EXPECT_EQ(Number("b"), m.base);
        EXPECT_EQ(Number("s"), m.size);
    }
    EXPECT_EQ(mSystem->GetParticleWidth(), 10);
    EXPECT_EQ(mSystem->GetMemberWidths(), (std::vector<uint8_t>{2, 2, 1, 4, 1}));
    // A new member starts where the record ended, so its base is 10 and the width grows to 12.
    Run("pVelocity = Allocate(2)");
    Run("b, s = GetParticleMemberParts(pVelocity)");
    EXPECT_EQ(Number("b"), 10);
    EXPECT_EQ(Number("s"), 2);
    EXPECT_EQ(mSystem->GetParticleWidth(), 12);
}

TEST_F(ParticleTest, AllocateRefusesMembersBeyondTheRecordByte)
{
    // The first request fits: 10 + 200 = 210. Another 50 would make 260, more than a byte can
    // hold, so the script gets nil and the width stays as it was.
    Run("big = Allocate(200)");
    EXPECT_EQ(mSystem->GetParticleWidth(), 210);
    Run("more = Allocate(50)");
    EXPECT_TRUE(IsNil("more"));
    EXPECT_EQ(mSystem->GetParticleWidth(), 210);
    EXPECT_NE(Log().find("Allocate: no room"), std::string::npos);
}

TEST_F(ParticleTest, UpdateRunsTheScriptWithSecondsThenAnimates)
{
    // An error raised at the caller names the text that called Update.
    ASSERT_TRUE(mSystem->Load("function Update(s) error('seen', 2) end"));
    mSystem->Update(16);
    EXPECT_NE(Log().find("Update(0.016000);"), std::string::npos) << Log();
    ASSERT_TRUE(mSystem->Load("function Update(s) seconds = s end"));
    mSystem->Update(1234);
    EXPECT_DOUBLE_EQ(Number("seconds"), 1.234);
}

TEST_F(ParticleTest, CapacityTenWithFifteenRequested)
{
    // pLife becomes float 10, after the ten default floats. It has to be allocated before
    // SetNumParticles, which fixes the record width. The animation expires a particle once its
    // pLife exceeds 0.5.
    ASSERT_TRUE(mSystem->Load("pLife = Allocate(1); SetNumParticles(10);"
                              "Anim(fExpire(fLess(0.5, pLife)))"));
    mSystem->CreateParticles(15);
    EXPECT_EQ(mSystem->GetParticleCount(), 10);
    // Of 15 requested, 10 are spawned and one more is used up by the attempt that finds no free
    // record, which leaves 4.
    EXPECT_FLOAT_EQ(mSystem->GetPending(), 4.0f);
    EXPECT_EQ(Number("GetParticleCount()"), 10);

    // Two particles expire; the pending ones then take their records.
    auto live = mSystem->GetCollection().GetLive().First();
    // Writing pLife directly makes exactly these two particles meet the expiry condition on the
    // next update.
    live->record[10] = 1.0f;
    live->next->record[10] = 1.0f;
    mSystem->Update(16);
    // Update removes particles but does not spawn the pending ones, so the count stays at 8 until
    // the next CreateParticles.
    EXPECT_EQ(mSystem->GetParticleCount(), 8);
    // A request for 0 adds nothing, but it still works off the 4 pending particles, two of which
    // fit.
    mSystem->CreateParticles(0);
    EXPECT_EQ(mSystem->GetParticleCount(), 10);
}

TEST_F(ParticleTest, CreateParticlesBeforeStorageDoesNothing)
{
    mSystem->CreateParticles(3);
    EXPECT_EQ(mSystem->GetParticleCount(), 0);
    // Without a pool the request is dropped and not kept, so a pool created later does not start
    // with a burst.
    EXPECT_FLOAT_EQ(mSystem->GetPending(), 0.0f);
}

TEST_F(ParticleTest, FractionalCountsSpawnOnTheFirstPositivePending)
{
    Run("SetNumParticles(4)");
    // Any pending amount above 0 spawns a whole particle and is then reduced by 1: 0.5 becomes
    // -0.5. The second half brings it to exactly 0, which is not above 0, so nothing is spawned.
    mSystem->CreateParticles(0.5f);
    EXPECT_EQ(mSystem->GetParticleCount(), 1);
    EXPECT_FLOAT_EQ(mSystem->GetPending(), -0.5f);
    mSystem->CreateParticles(0.5f);
    EXPECT_EQ(mSystem->GetParticleCount(), 1);
}

TEST_F(ParticleTest, NewParticlesComeFirstWithTheDefaultParticle)
{
    // Three steps from 1 to 4 give 1, 2, 3. The first particle gets 1 and the second 2, and since
    // Live lists the newest first, the 2 comes first.
    Run("pId = Allocate(1); SetNumParticles(3); pId:Init(fOpenCycle(1, 4, 3))");
    mSystem->CreateParticles(2);
    auto live = Live();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0][10], 2.0f);
    EXPECT_EQ(live[1][10], 1.0f);
    const std::vector<float> defaults = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
    // The ten default floats are untouched because the initialisation writes only pId, which lies
    // behind them.
    EXPECT_EQ(std::vector<float>(live[0].begin(), live[0].begin() + 10), defaults);
}

TEST_F(ParticleTest, ExpiryInTheInitialisationStreamDoesNotRemove)
{
    // Init programs run when a particle is created and Anim programs on each update. The same
    // fExpire(1) clears the flag in both, but only the update acts on it.
    Run("SetNumParticles(3); pScale:Init(fExpire(1))");
    mSystem->CreateParticles(1);
    EXPECT_EQ(mSystem->GetParticleCount(), 1);
    Run("Anim(fExpire(1))");
    mSystem->Update(16);
    EXPECT_EQ(mSystem->GetParticleCount(), 0);
}

TEST_F(ParticleTest, LoadRunsTextOrFilesAndLogsWhich)
{
    EXPECT_TRUE(mSystem->Load("loaded = 7"));
    EXPECT_EQ(Number("loaded"), 7);
    EXPECT_NE(Log().find("running the name as script text: loaded = 7"), std::string::npos);

    // This is neither a file in the index nor valid Lua, so it fails both ways.
    EXPECT_FALSE(mSystem->Load("assets/fx/missing.lua"));
    Put("assets/fx/puff.lua", "fromFile = 3");
    // The index is rebuilt after each file is written, so that Load can find the file by name.
    BuildAssetIndex();
    EXPECT_TRUE(mSystem->Load("assets/fx/puff.lua"));
    EXPECT_EQ(Number("fromFile"), 3);
    EXPECT_EQ(mSystem->GetScriptFolder(), TString("assets/fx/"));
    EXPECT_NE(Log().find("running the file assets/fx/puff.lua"), std::string::npos);

    Put("assets/fx/broken.lua", "this is not lua");
    BuildAssetIndex();
    // The file is found this time, so the failure comes from its text, which does not compile.
    EXPECT_FALSE(mSystem->Load("assets/fx/broken.lua"));
}

TEST_F(ParticleTest, LoadClearsTheDoneFlag)
{
    Run("Done()");
    EXPECT_TRUE(mSystem->IsDone());
    ASSERT_TRUE(mSystem->Load("x = 1"));
    EXPECT_FALSE(mSystem->IsDone());
}

TEST_F(ParticleTest, SetNumParticlesRefusesImpossiblePools)
{
    Run("SetNumParticles(-1)");
    EXPECT_FALSE(mSystem->GetCollection().HasStorage());
    Run("SetNumParticles(2000000000)");
    EXPECT_FALSE(mSystem->GetCollection().HasStorage());
    EXPECT_NE(Log().find("SetNumParticles: no room"), std::string::npos);
    // The refused calls must not block a later one of a possible size.
    Run("SetNumParticles(5)");
    EXPECT_EQ(mSystem->GetCollection().GetCapacity(), 5);
}

// Pools are limited by the bytes of their records; a pool past the limit is
// refused with a log line and leaves no storage.
TEST_F(ParticleTest, SetNumParticlesRefusesPoolsPastTheLimit)
{
    // A default record is 10 floats of 4 bytes, so this is the highest count whose records still
    // fit within the limit.
    const long long largest = TLuaParticleSystem::kMaxPoolBytes / (10 * 4);
    struct Case
    {
        long long count;
        bool accepted;
    };
    // The accepted case comes first on purpose: the refused call after it must also drop the pool
    // that already existed, so the capacity falls to 0.
    for (const Case& c : {Case{largest, true}, Case{largest + 1, false}, Case{2000000, false}})
    {
        SCOPED_TRACE(c.count);
        Run("SetNumParticles(" + std::to_string(c.count) + ")");
        EXPECT_EQ(mSystem->GetCollection().HasStorage(), c.accepted);
        EXPECT_EQ(mSystem->GetCollection().GetCapacity(), c.accepted ? c.count : 0);
        std::string line = "SetNumParticles: " + std::to_string(c.count) +
                           " particles of 10 floats pass the limit of " +
                           std::to_string(TLuaParticleSystem::kMaxPoolBytes) + " bytes";
        // The log keeps growing over the cases. The count inside the line keeps one case from
        // matching the line of another.
        EXPECT_EQ(Log().find(line) != std::string::npos, !c.accepted) << line;
    }
}

TEST_F(ParticleTest, MembersAllocatedAfterTheStorageStayOutside)
{
    // The record is 10 floats; pLate lies beyond it, and writing it stops the
    // program instead of writing past the record.
    Run("SetNumParticles(2); pLate = Allocate(1); pLate:Init(5); pScale:Init(3)");
    mSystem->CreateParticles(2);
    auto live = Live();
    // The failed program does not cancel the spawn: both particles are live with the values they
    // had when it stopped.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].size(), 10u);
    EXPECT_EQ(live[0][4], 1.0f); // the program stopped before pScale
}

TEST_F(ParticleTest, RandomNativesStayInRange)
{
    // The draws include both ends, and 200 of them make a missing 3 or 5 practically impossible. A
    // float of 1 or more sets f to -1, and no later draw in range can raise it again, so one check
    // at the end is enough.
    Run("lo, hi, f = 100, -100, 2 "
        "for i = 1, 200 do local r = RandomRange(3, 5) if r < lo then lo = r end if r > hi then hi = r end "
        "local x = RandomFloat() if x < f then f = x end if x >= 1 then f = -1 end end");
    EXPECT_EQ(Number("lo"), 3);
    EXPECT_EQ(Number("hi"), 5);
    EXPECT_GE(Number("f"), 0);
}

// In one shared state every native must act on the system whose script is
// running, also after the system that last bound them is gone (under the
// sanitizer a native left bound to it reads freed memory).
TEST_F(ParticleTest, OneScriptModeNativesReachTheRunningSystem)
{
    // The fixture's system was built before the setting, with a state of its own. It has to go
    // first, so that only systems created under the setting take part.
    mSystem.reset();
    TPlatform::SetSetting("lpsonescript", "1");
    auto first = std::make_unique<TLuaParticleSystem>();
    auto second = std::make_unique<TLuaParticleSystem>();

    // The second system was constructed last, so natives that simply kept the latest system would
    // give this pool and this member to it.
    ASSERT_TRUE(first->Load("pLife = Allocate(1); SetNumParticles(8); "
                            "function Update(s) CreateParticles(1); firstCount = GetParticleCount() end"));
    EXPECT_EQ(first->GetCollection().GetCapacity(), 8);
    EXPECT_EQ(first->GetParticleWidth(), 11);
    EXPECT_EQ(second->GetCollection().GetCapacity(), 0);
    EXPECT_EQ(second->GetParticleWidth(), 10);

    ASSERT_TRUE(second->Load("SetNumParticles(3); function Update(s) secondCount = GetParticleCount() end"));
    EXPECT_EQ(second->GetCollection().GetCapacity(), 3);
    // The updates alternate so that the natives have to change systems each time. Only the script
    // of the first creates particles, one per update.
    second->Update(16);
    first->Update(16);
    second->Update(16);
    // The first system must still reach its own pool after the other one is destroyed. This second
    // update brings its count to 2.
    second.reset();
    first->Update(16);
    // The helpers of the fixture evaluate in the state of mSystem, so the surviving system moves
    // there. TearDown then destroys it as well.
    mSystem = std::move(first);
    EXPECT_EQ(mSystem->GetCollection().GetLiveCount(), 2);
    EXPECT_DOUBLE_EQ(Number("firstCount"), 2);
    EXPECT_DOUBLE_EQ(Number("secondCount"), 0);
    // Text run in the state right after the bound system went reaches one
    // that lives.
    auto third = std::make_unique<TLuaParticleSystem>();
    third.reset();
    EXPECT_DOUBLE_EQ(Number("GetParticleCount()"), 2);
}

TEST_F(ParticleTest, OneScriptModeSharesTheStateAndNumbersTheUpdates)
{
    mSystem.reset();
    TPlatform::SetSetting("lpsonescript", "1");
    auto first = std::make_unique<TLuaParticleSystem>();
    auto second = std::make_unique<TLuaParticleSystem>();
    ASSERT_EQ(first->GetState(), second->GetState());
    int a = first->GetSystemNumber();
    int b = second->GetSystemNumber();
    // The numbers are consecutive, and they keep apart the Update functions of systems that share
    // one state.
    EXPECT_EQ(b, a + 1);

    // Both scripts define a global named Update in the same state. Each is kept under its system's
    // number, so the second load does not replace the function of the first.
    ASSERT_TRUE(first->Load("function Update(s) firstRan = s; Done() end"));
    ASSERT_TRUE(second->Load("function Update(s) secondRan = s end"));
    first->Update(500);
    second->Update(250);
    // After the move the second system is reached through mSystem, since the variable second is
    // now empty.
    mSystem = std::move(second);
    EXPECT_DOUBLE_EQ(Number("firstRan"), 0.5);
    EXPECT_DOUBLE_EQ(Number("secondRan"), 0.25);
    // Done reached the system whose update ran.
    EXPECT_TRUE(first->IsDone());
    EXPECT_FALSE(mSystem->IsDone());

    EXPECT_FALSE(IsNil("Update" + std::to_string(a)));
    // Destroying a system removes its numbered function from the shared state and leaves those of
    // the others, so the remaining system still updates below.
    first.reset();
    EXPECT_TRUE(IsNil("Update" + std::to_string(a)));
    EXPECT_FALSE(IsNil("Update" + std::to_string(b)));
    mSystem->Update(16);
    EXPECT_DOUBLE_EQ(Number("secondRan"), 0.016);
}
