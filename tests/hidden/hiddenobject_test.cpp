/*
 * Exercises a hidden object from loading to done. Tests build objects from table records written
 * as text, push them through their states with SetState or MarkFound, and where time matters pair
 * Frame, which advances the clock, with Update, which lets the object react. They then read back
 * texture, matrix, alpha, visibility and state. The num_found count lives in the shared game
 * state, so the test that counts finds zeroes it first.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "tests/hidden/hiddenfixture.h"

namespace
{
using HiddenObjectTest = HiddenTest;

// With both image and whole given, the picture changes from image at x 100 to whole at x 120 when
// found. A record with just whole or just obscured keeps that one picture in both states.
TEST_F(HiddenObjectTest, PicturesFollowTheRecordInRoomAndWhenFound)
{
    struct Case
    {
        const char* record;
        const char* scene; // texture name shown in the room
        float sceneX;
        const char* found; // texture name shown once found
        float foundX;
    } cases[] = {
        {"{ name = 'w', whole = 'whole', wholeX = 300, wholeY = 50 }", "room/whole", 300, "room/whole", 300},
        {"{ name = 'i', image = 'a', imageX = 100, imageY = 50, whole = 'whole', wholeX = 120, wholeY = 60 }",
         "room/a", 100, "room/whole", 120},
        {"{ name = 'o', obscured = 'b', obscuredX = 70, obscuredY = 50 }", "room/b", 70, "room/b", 70},
    };
    for (const Case& c : cases)
    {
        auto object = Load(c.record);
        EXPECT_EQ(object->GetState(), HiddenObject::kStateIdle) << c.record;
        EXPECT_EQ(object->GetTexture(), TTexture::Get(c.scene, 0)) << c.record;
        EXPECT_FLOAT_EQ(object->GetSpec().mMatrix[2].x, c.sceneX) << c.record;
        object->SetState(HiddenObject::kStateFound);
        EXPECT_EQ(object->GetTexture(), TTexture::Get(c.found, 0)) << c.record;
        EXPECT_FLOAT_EQ(object->GetSpec().mMatrix[2].x, c.foundX) << c.record;
    }
}

TEST_F(HiddenObjectTest, PictureNamesAreTheFolderFollowedByTheValue)
{
    // No separator is put between folder and value, so a folder must bring its own trailing slash.
    auto object = Load("{ name = 'x', image = 'a', whole = 'b' }", "room");
    EXPECT_STREQ(object->GetImageName().CStr(), "rooma");
    EXPECT_STREQ(object->GetWholeName().CStr(), "roomb");
}

TEST_F(HiddenObjectTest, ClicksNeedAlphaFiftyOnThePictureButOneOnAHotspot)
{
    const TDrawSpec identity;
    // The faint picture (alpha 30) is too weak to click as the shown picture.
    auto faint = Load("{ name = 'f', image = 'faint', imageX = 100, imageY = 100 }");
    EXPECT_FALSE(faint->HitTest(100, 100, identity, 0, -1));
    // As a hotspot it counts, and the hotspot decides wherever the picture is.
    auto spot = Load("{ name = 's', image = 'a', imageX = 100, imageY = 100,"
                     " hotspot = 'faint', hotspotX = 300, hotspotY = 200 }");
    EXPECT_TRUE(spot->HitTest(300, 200, identity, 255, -1));
    // (100, 100) is the centre of picture a, yet it misses: a hotspot replaces the picture for
    // clicks instead of adding to it.
    EXPECT_FALSE(spot->HitTest(100, 100, identity, 0, -1));
    // A picture with only "whole" clicks on that picture.
    auto whole = Load("{ name = 'w', whole = 'whole', wholeX = 50, wholeY = 60 }");
    EXPECT_TRUE(whole->HitTest(50, 60, identity, 0, -1));
}

TEST_F(HiddenObjectTest, HitTestReadsThePixelUnderThePoint)
{
    const TDrawSpec identity;
    // Centred at (100, 100): columns 90..99 are clear, 100..109 solid.
    auto object = Load("{ name = 'p', image = 'part', imageX = 100, imageY = 100 }");
    // The picture covers 90 to 109 both ways, so 109 still hits and 110 misses. (99, 100) is
    // inside it but lands on a clear pixel.
    struct
    {
        int x, y;
        bool hit;
    } cases[] = {{99, 100, false}, {100, 100, true}, {109, 109, true}, {110, 100, false},
                 {105, 89, false}, {105, 90, true},  {105, 110, false}};
    for (const auto& c : cases)
        EXPECT_EQ(object->HitTest(c.x, c.y, identity, 0, -1), c.hit) << c.x << "," << c.y;
    // (105, 100) lies in the solid half, so this miss comes from the object being hidden.
    object->SetVisible(false);
    EXPECT_FALSE(object->HitTest(105, 100, identity, 0, -1));
    // No picture at all: never hit.
    EXPECT_FALSE(Load("{ name = 'none' }")->HitTest(0, 0, identity, 0, -1));
}

TEST_F(HiddenObjectTest, FoundObjectFadesOutExactlyAt1600Ms)
{
    auto object = Load("{ name = 'a', image = 'a', imageX = 10, imageY = 10 }");
    object->SetState(HiddenObject::kStateListed);
    object->MarkFound();
    ASSERT_EQ(object->GetState(), HiddenObject::kStateFound);
    // Sixteen updates bring the state time to 1500, not 1600, as the first one counts as time 0.
    // Alpha is then 1 - 1500/1600 = 1/16.
    for (int t = 0; t < 1600; t += 100)
    {
        Frame(100);
        object->Update();
    }
    // State time 1600 is reached in this frame: alpha 0 and done.
    EXPECT_EQ(object->GetState(), HiddenObject::kStateFound);
    EXPECT_NEAR(object->GetSpec().mAlpha, 1.0f / 16, 1e-4);
    Frame(100);
    object->Update();
    EXPECT_EQ(object->GetState(), HiddenObject::kStateDone);
    EXPECT_FLOAT_EQ(object->GetSpec().mAlpha, 0.0f);
    EXPECT_FALSE(object->IsVisible());
}

TEST_F(HiddenObjectTest, ObserveObjectStaysShownWithTheEyeMarker)
{
    auto object = Load("{ name = 'clock', type = 'observe', image = 'a', imageX = 10, imageY = 10 }");
    object->SetIndex(7);
    object->SetState(HiddenObject::kStatePickUp);
    object->MarkFound();
    // Seventeen frames are what the ordinary object above needs to fade out completely; an observe
    // object reaches the same done state but keeps full alpha and scale.
    for (int i = 0; i < 17; ++i)
    {
        Frame(100);
        object->Update();
    }
    EXPECT_EQ(object->GetState(), HiddenObject::kStateDone);
    EXPECT_TRUE(object->IsVisible());
    EXPECT_FLOAT_EQ(object->GetSpec().mAlpha, 1.0f);
    EXPECT_FLOAT_EQ(object->GetSpec().mMatrix[0].x, 1.0f);
    EXPECT_EQ(object->GetLayer(), 7);
    ASSERT_TRUE(object->GetEyeMarker());
    EXPECT_EQ(object->GetEyeMarker()->GetParent(), object.get());
}

// MarkFound moves both pick-up and listed objects to found, but num_found rises only from listed.
// A second call on a found object changes nothing, so a double click can't count twice.
TEST_F(HiddenObjectTest, MarkFoundCountsOnlyListedObjects)
{
    TGameState::Get()->SetState("num_found", 0);
    auto pickUp = Load("{ name = 'hintitem', image = 'a' }");
    pickUp->SetState(HiddenObject::kStatePickUp);
    pickUp->MarkFound();
    EXPECT_EQ(pickUp->GetState(), HiddenObject::kStateFound);
    EXPECT_EQ(IntKey("num_found"), 0);
    auto listed = Load("{ name = 'cup', image = 'a' }");
    listed->SetState(HiddenObject::kStateListed);
    listed->MarkFound();
    EXPECT_EQ(IntKey("num_found"), 1);
    // Other states stay as they are.
    listed->MarkFound();
    EXPECT_EQ(IntKey("num_found"), 1);
}

TEST_F(HiddenObjectTest, KindsAndDoneStates)
{
    auto scenery = Load("{ type = 'scenery', name = 'wall', image = 'a' }");
    // Scenery keeps its type whatever SetType is given.
    scenery->SetType("inventory");
    EXPECT_EQ(scenery->GetType(), TString("scenery"));
    EXPECT_FALSE(scenery->IsListObject());
    EXPECT_TRUE(scenery->IsDone());
    EXPECT_FALSE(Load("{ name = 'bell' }")->IsListObject());
    auto cup = Load("{ name = 'cup', image = 'a' }");
    // Indexed by state number: 0, 4, 6, 7 and 8 count as done.
    const bool done[10] = {true, false, false, false, true, false, true, true, true, false};
    for (int state = 0; state < 10; ++state)
    {
        cup->SetState(state);
        EXPECT_EQ(cup->IsDone(), done[state]) << state;
    }
    EXPECT_STREQ(cup->GetDisplayName().CStr(), "Tea cup");
    EXPECT_STREQ(scenery->GetDisplayName().CStr(), "wall");
}

TEST_F(HiddenObjectTest, ShadowSitsAtItsScenePositionAndHidesWhenFound)
{
    auto object = Load("{ name = 'scarf', image = 'a', imageX = 150, imageY = 420,"
                       " shadow = 'b', shadowX = 156, shadowY = 428 }");
    ASSERT_TRUE(object->GetShadow());
    // The shadow is placed relative to its object: 156 - 150 = 6 and 428 - 420 = 8.
    EXPECT_FLOAT_EQ(object->GetShadow()->GetSpec().mMatrix[2].x, 6.0f);
    EXPECT_FLOAT_EQ(object->GetShadow()->GetSpec().mMatrix[2].y, 8.0f);
    EXPECT_EQ(object->GetShadow()->GetLayer(), -1);
    object->SetState(HiddenObject::kStateFound);
    EXPECT_FALSE(object->GetShadow()->IsVisible());
    // Shadow visibility follows the state both ways, so leaving found brings it back.
    object->SetState(HiddenObject::kStateListed);
    EXPECT_TRUE(object->GetShadow()->IsVisible());
}

} // namespace
