/*
 * Checks the darkness mask and the lightning bolt by their geometry, textures and timing. The mask
 * tests read tile matrices and the stored light_on key after a toggle. The bolt tests call Strike
 * and read the resulting sprite matrix, then advance game time with Frame and call Update, since
 * the bolt's remaining time is examined after an Update.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "render/tanimatedsprite.h"
#include "tests/hidden/hiddenfixture.h"

namespace
{
using DarknessTest = HiddenTest;

TEST_F(DarknessTest, TogglesBetweenLitAndDark)
{
    std::shared_ptr<Darkness> darkness = Darkness::Create(998);
    EXPECT_FALSE(darkness->IsVisible());
    EXPECT_EQ(IntKey("light_on"), 1);
    // ToggleLight returns the new visibility of the darkness, so true means the room went dark and
    // light_on is 0.
    EXPECT_TRUE(darkness->ToggleLight());
    EXPECT_TRUE(darkness->IsVisible());
    EXPECT_EQ(IntKey("light_on"), 0);
    EXPECT_FALSE(darkness->ToggleLight());
    EXPECT_FALSE(darkness->IsVisible());
    EXPECT_EQ(IntKey("light_on"), 1);
}

TEST_F(DarknessTest, TilesSurroundTheCentre)
{
    std::shared_ptr<Darkness> darkness = Darkness::Create(998);
    // The mask pictures are 40 x 30.
    const struct
    {
        // Tiles are numbered row by row, five to a row, with 12 in the middle. Tile 14 is column
        // 4, row 2, so it sits at ((4 - 2) * 40, (2 - 2) * 30) = (80, 0).
        int tile;
        float x, y;
    } cases[] = {{0, -80, -60}, {12, 0, 0}, {14, 80, 0}, {24, 80, 60}, {10, -80, 0}};
    for (const auto& c : cases)
    {
        const TMat3& m = darkness->GetTile(c.tile)->GetSpec().mMatrix;
        EXPECT_FLOAT_EQ(m[2].x, c.x) << c.tile;
        EXPECT_FLOAT_EQ(m[2].y, c.y) << c.tile;
    }
    darkness->SetMask(true);
    EXPECT_EQ(darkness->GetTile(12)->GetTexture(), TTexture::Get("minigames/hidden/common/mask_light", 0));
    EXPECT_EQ(darkness->GetTile(11)->GetTexture(), TTexture::Get("minigames/hidden/common/mask_dark", 0));
    darkness->SetMask(false);
    EXPECT_EQ(darkness->GetTile(12)->GetTexture(), TTexture::Get("minigames/hidden/common/mask_dark", 0));
}

TEST_F(DarknessTest, BoltJoinsTheTwoPoints)
{
    const struct
    {
        int x1, y1, x2, y2;
        // The centre is the midpoint of the two points, and yScale is their distance over 392. For
        // the first case the distance is sqrt(200 * 200 + 320 * 320) = 377.3592. The angle is 0
        // when the second point lies straight above the first, and pi when it lies straight below.
        float cx, cy, yScale, angle;
    } cases[] = {
        {250, 200, 50, 520, 150, 360, 377.3592f / 392, -2.5829933f},
        {100, 400, 100, 8, 100, 204, 1.0f, 0.0f},
        {100, 8, 100, 400, 100, 204, 1.0f, float(M_PI)},
    };
    for (const auto& c : cases)
    {
        std::shared_ptr<Lightning> lightning = Lightning::Create(999);
        lightning->Strike(true, c.x1, c.y1, c.x2, c.y2, 300);
        const TAnimatedSprite& bolt = *lightning->GetBolt();
        const TMat3& m = bolt.GetSpec().mMatrix;
        EXPECT_TRUE(bolt.IsVisible());
        EXPECT_FLOAT_EQ(m[2].x, c.cx);
        EXPECT_FLOAT_EQ(m[2].y, c.cy);
        // Rows (cos, sin) and (-s sin, s cos) after the y stretch and the turn.
        EXPECT_NEAR(m[0].x, std::cos(c.angle), 1e-4) << c.x2 << "," << c.y2;
        EXPECT_NEAR(m[0].y, std::sin(c.angle), 1e-4) << c.x2 << "," << c.y2;
        EXPECT_NEAR(std::hypot(m[1].x, m[1].y), c.yScale, 1e-4);
        EXPECT_NEAR(std::hypot(m[0].x, m[0].y), 1.0f, 1e-5);
    }
}

TEST_F(DarknessTest, BoltHidesAfterItsTimeOfGameTime)
{
    std::shared_ptr<Lightning> lightning = Lightning::Create(999);
    lightning->Strike(true, 250, 200, 50, 520, 300);
    Frame(200);
    lightning->Update();
    EXPECT_TRUE(lightning->GetBolt()->IsVisible());
    // Paused time must not use up the bolt: 200 ms have run, the 500 ms here do not count, and the
    // last 100 ms complete the 300.
    mSettings->framePaused = true;
    Frame(500);
    lightning->Update();
    EXPECT_TRUE(lightning->GetBolt()->IsVisible());
    mSettings->framePaused = false;
    Frame(100);
    lightning->Update();
    EXPECT_FALSE(lightning->GetBolt()->IsVisible());
    EXPECT_EQ(lightning->GetTimeLeft(), 0);
}

} // namespace
