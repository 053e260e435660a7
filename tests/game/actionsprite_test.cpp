// The moving sprite: straight moves with their snap, throws along an arc,
// paused frames and the undefined throw straight up or down.
#include "game/framework/actionsprite.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/game/hudfixture.h"

namespace
{

// Drives one sprite through game time. Each test starts a move or a throw and then calls Step
// until the sprite reports that it has stopped.
class ActionSpriteTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        mSprite = ActionSprite::Create(0, nullptr);
    }
    // One frame of game time, then the sprite's step.
    void Step(uint32_t ms)
    {
        // Time moves first, so the update that follows works with this frame's length.
        Frame(ms);
        mSprite->Update();
    }
    // Gives up the fixture's reference when the base fixture asks for it.
    void ReleaseSprites() override { mSprite.reset(); }
    std::shared_ptr<ActionSprite> mSprite;
};

} // namespace

TEST_F(ActionSpriteTest, AMoveSnapsOntoItsTargetOnceThreeStepsOrLessRemain)
{
    mSprite->MoveTo(300, 0, 100);
    EXPECT_TRUE(mSprite->IsMoving());
    int frames = 0;
    float remainingBefore = 0;
    // The frame cap ends the loop if the sprite never arrives; the count below then fails.
    while (mSprite->IsMoving() && frames < 1000)
    {
        // Taken before the step, because the snap is decided by the distance left at that moment.
        remainingBefore = 300.0f - mSprite->GetPosition().x;
        Step(16);
        ++frames;
        if (mSprite->IsMoving())
        {
            // 1.6 pixels per 16 ms frame, not snapped while more than 4.8 remained.
            EXPECT_GT(remainingBefore, 4.8f);
            // The tolerance grows with the frame count, as rounding adds up with each step.
            EXPECT_NEAR(mSprite->GetPosition().x, 1.6f * frames, 1e-3f * frames);
        }
    }
    EXPECT_LE(remainingBefore, 4.8f + 1e-3f);
    // After 185 frames x is 296 and 4 pixels remain, which is within 4.8, so frame 186 snaps.
    EXPECT_EQ(frames, 186);
    EXPECT_EQ(mSprite->GetPosition().x, 300.0f);
    EXPECT_EQ(mSprite->GetPosition().y, 0.0f);
    EXPECT_EQ(mSprite->GetVelocity().x, 0.0f);
}

TEST_F(ActionSpriteTest, AMoveToTheCurrentPositionEndsAtTheFirstUpdate)
{
    mSprite->PlaceAt(40, 50);
    mSprite->MoveTo(40, 50, 200);
    // MoveTo doesn't end the move itself, even with no distance to cover; the next update does.
    EXPECT_TRUE(mSprite->IsMoving());
    // A zero distance has no direction, so the velocity must be zero and not the result of a
    // division by zero.
    EXPECT_EQ(mSprite->GetVelocity().x, 0.0f);
    Step(16);
    EXPECT_FALSE(mSprite->IsMoving());
    EXPECT_EQ(mSprite->GetPosition().x, 40.0f);
}

TEST_F(ActionSpriteTest, AThrowRisesAndLandsExactlyOnItsTarget)
{
    mSprite->ThrowTo(300, 0, 600, 2000);
    EXPECT_FLOAT_EQ(mSprite->GetVelocity().x, 600.0f);
    // 300 pixels at 600 per second take 0.5 s. To be back at the starting height by then, the
    // sprite must leave at 2000 * 0.5 / 2 = 500 upwards, which is negative because y grows
    // downwards.
    EXPECT_FLOAT_EQ(mSprite->GetVelocity().y, -500.0f);
    EXPECT_FLOAT_EQ(mSprite->GetAcceleration().y, 2000.0f);
    float highest = 0;
    int frames = 0;
    while (mSprite->IsMoving() && frames < 100)
    {
        Step(10);
        ++frames;
        // Up is negative, so the smallest y is the highest point: 500 * 500 / (2 * 2000) = 62.5.
        highest = std::min(highest, mSprite->GetPosition().y);
    }
    // Half a second of flight; the top of the arc 62.5 pixels up.
    EXPECT_NEAR(frames, 50, 2);
    EXPECT_NEAR(highest, -62.5f, 3.0f);
    EXPECT_EQ(mSprite->GetPosition().x, 300.0f);
    EXPECT_EQ(mSprite->GetPosition().y, 0.0f);
    EXPECT_EQ(mSprite->GetAcceleration().y, 0.0f);
}

TEST_F(ActionSpriteTest, AThrowStraightUpOrDownMovesThereInAStraightLine)
{
    for (float y : {-200.0f, 200.0f})
    {
        mSprite->PlaceAt(10, 0);
        // With no horizontal distance a flight time can't be had from x, so the 400 becomes the
        // speed along y and no gravity is applied.
        mSprite->ThrowTo(10, y, 400, 2000);
        EXPECT_TRUE(mSprite->IsMoving());
        EXPECT_EQ(mSprite->GetVelocity().x, 0.0f);
        EXPECT_FLOAT_EQ(mSprite->GetVelocity().y, y > 0 ? 400.0f : -400.0f);
        EXPECT_EQ(mSprite->GetAcceleration().y, 0.0f);
        // 200 pixels at 6.4 per frame need about 30 frames, so 100 leave ample room.
        for (int i = 0; i < 100 && mSprite->IsMoving(); ++i)
        {
            Step(16);
            ASSERT_FALSE(std::isnan(mSprite->GetPosition().y));
            EXPECT_EQ(mSprite->GetPosition().x, 10.0f);
        }
        EXPECT_FALSE(mSprite->IsMoving());
        EXPECT_EQ(mSprite->GetPosition().y, y);
    }
    // Thrown onto its own place: no distance at all.
    mSprite->ThrowTo(10, 200, 400, 2000);
    // The loop left the sprite at (10, 200), so this throw has zero length and must end at the
    // first update.
    Step(16);
    EXPECT_FALSE(mSprite->IsMoving());
    EXPECT_FALSE(std::isnan(mSprite->GetPosition().x));
}

TEST_F(ActionSpriteTest, APausedFrameTakesNoStep)
{
    mSprite->MoveTo(300, 0, 100);
    Step(16);
    const float x = mSprite->GetPosition().x;
    mSettings->framePaused = true;
    for (int i = 0; i < 10; ++i)
        Step(16);
    // An exact comparison: ten paused frames may not add even a rounding error.
    EXPECT_EQ(mSprite->GetPosition().x, x);
    EXPECT_TRUE(mSprite->IsMoving());
    mSettings->framePaused = false;
    Step(16);
    EXPECT_GT(mSprite->GetPosition().x, x);

    // Paused, a move ends only on its target.
    mSprite->MoveTo(mSprite->GetPosition().x, 0, 100);
    mSettings->framePaused = true;
    // The move to its own x has nothing left to cover, so it ends although paused, unlike the
    // longer one above.
    Step(16);
    EXPECT_FALSE(mSprite->IsMoving());
}

TEST_F(ActionSpriteTest, PlaceAtEndsAThrow)
{
    mSprite->ThrowTo(300, 0, 600, 2000);
    // One step into the arc the sprite has both speed and gravity, which PlaceAt must clear.
    Step(16);
    mSprite->PlaceAt(10, 20);
    EXPECT_FALSE(mSprite->IsMoving());
    EXPECT_EQ(mSprite->GetPosition().x, 10.0f);
    EXPECT_EQ(mSprite->GetPosition().y, 20.0f);
    EXPECT_EQ(mSprite->GetVelocity().y, 0.0f);
    EXPECT_EQ(mSprite->GetAcceleration().y, 0.0f);
    // A further step would show gravity left over from the throw.
    Step(16);
    EXPECT_EQ(mSprite->GetPosition().y, 20.0f);
}
