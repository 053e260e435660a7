// The scene's rules at their limits, each from both sides: how many quick
// misses cost the penalty and when one is forgiven, and the chain length
// beyond which the bonus grows no more.
#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "render/tanimatedsprite.h"
#include "tests/hidden/hiddenfixture.h"

namespace
{

class SceneLimitsTest : public HiddenTest
{
protected:
    void Rebuild(const std::vector<std::string>& names, const char* table = "{ num = 1 }")
    {
        delete mView;
        mView = nullptr;
        mObjects.clear();
        TGameState::Get()->SetState("num_found", 0);
        MakeRoom(names);
        Build(table);
    }
    void Miss() { Click(At(400, 300)); }
};

TEST_F(SceneLimitsTest, FourQuickMissesCostNothingTheFifthCostsThePenalty)
{
    for (int misses : {4, 5})
    {
        Rebuild({"cup"});
        for (int i = 0; i < misses; ++i)
            Miss();
        EXPECT_EQ(mView->GetRecentMisses(), misses);
        EXPECT_EQ(mView->GetMode(), misses < 5 ? HiddenView::kModeSearch : HiddenView::kModePenalty)
            << misses;
        EXPECT_EQ(mView->GetPenaltyAnimation()->IsVisible(), misses == 5) << misses;
    }
}

// One recent miss is forgiven once 2000 ms have passed in full, not when
// they have just run out.
TEST_F(SceneLimitsTest, AMissIsForgivenOnlyAfterMoreThanTwoSeconds)
{
    for (int wait : {2000, 2001})
    {
        Rebuild({"cup"});
        for (int i = 0; i < 4; ++i)
            Miss();
        // Frames count at most 1000 ms each.
        Tick(1000);
        Tick(1000);
        if (wait > 2000)
            Tick(static_cast<uint32_t>(wait - 2000));
        EXPECT_EQ(mView->GetRecentMisses(), wait == 2000 ? 4 : 3) << wait;
        Miss();
        EXPECT_EQ(mView->GetMode(), wait == 2000 ? HiddenView::kModePenalty : HiddenView::kModeSearch)
            << wait;
    }
}

TEST_F(SceneLimitsTest, TheChainBonusGrowsUpToSeventeenAndNoFurther)
{
    const float top = static_cast<float>(std::pow(1.1225, 17) - 1);
    EXPECT_NEAR(HiddenView::ChainBonus(16), std::pow(1.1225, 16) - 1, 1e-3);
    EXPECT_LT(HiddenView::ChainBonus(16), top - 0.5f);
    for (int length : {17, 18, HiddenView::kChainSlots})
        EXPECT_NEAR(HiddenView::ChainBonus(length), top, 1e-3) << length;
    EXPECT_NEAR(HiddenView::ChainBonus(2), 0.26, 1e-2);
}

// Chains committed through the scene: each earns the bonus of its length,
// which the HUD's reserve takes up to its own top.
TEST_F(SceneLimitsTest, ChainsAtTheCapAndAboveItCommitWhole)
{
    for (int length : {16, 17, 18, HiddenView::kChainSlots})
    {
        Rebuild(std::vector<std::string>(static_cast<size_t>(length), "cup"));
        const float reserve = mView->GetHud()->GetPowerReserve();
        Down(On(length - 1));
        for (int i = length - 2; i >= 0; --i)
            Move(On(i));
        EXPECT_EQ(mView->GetChainLength(), length);
        Up(On(0));
        EXPECT_EQ(IntKey("Combo"), length);
        EXPECT_EQ(IntKey("num_found"), length);
        EXPECT_EQ(mView->GetBestChain(), length);
        EXPECT_EQ(mView->GetChainedTotal(), length);
        EXPECT_FLOAT_EQ(mView->GetHud()->GetPowerReserve(),
                        std::min(reserve + HiddenView::ChainBonus(length), GameHud::kMaxReserve))
            << length;
    }
}

// The scene's found count, restored at the top of its range, stays there
// when a chain or a single find adds to it.
TEST_F(SceneLimitsTest, AFoundCountAtTheTopOfTheRangeStaysThere)
{
    const std::string top = std::to_string(INT_MAX);
    Rebuild({"cup", "cup", "key"}, "{ num = 2, objects = { 'cup', 'key' } }");
    TGameState::Get()->SetState("num_found", top.c_str());
    Down(On(0));
    Move(On(1));
    Up(On(1));
    EXPECT_EQ(IntKey("Combo"), 2);
    EXPECT_EQ(Key("num_found"), top);
    EXPECT_EQ(mView->GetChainedTotal(), 2);
    Down(On(2));
    EXPECT_EQ(State(2), HiddenObject::kStateFound);
    EXPECT_EQ(Key("num_found"), top);
}

} // namespace
