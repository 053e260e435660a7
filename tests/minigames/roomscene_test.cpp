// The room behind the persuasion, torn-picture and word-search games: the
// objects of every asset group with their layers and group numbers, the
// lighting above them, the ambient animations and their sounds, and the
// objects left out.
#include <gtest/gtest.h>

#include "game/hidden/hiddenobject.h"
#include "game/minigames/roomscene.h"
#include "render/tanimatedsprite.h"
#include "sound/tsound.h"
#include "tests/minigames/minigamefixture.h"

namespace
{

// Feeds level tables written as script text to a real mini-game and checks the room scene it
// builds from them. The set-up puts an animation, its sheet and a sound on disk; each test then
// opens a game through the helper and reads back the scene's objects, sprites and child order.
// Tables are pieced together from a shared two-group fragment plus the keys a test is about, so a
// change to that fragment shifts the expected indices in several tests.
class RoomSceneTest : public MiniGameTest
{
protected:
    // The base set-up comes first, then the files, and the asset index is rebuilt last so that it
    // takes in what was just written.
    void SetUp() override
    {
        MiniGameTest::SetUp();
        Put("assets/anim/room/flicker.xml", Fixture("anim/plain.xml"));
        Put("assets/anim/room/sheet.png", Fixture("anim/sheet.png"));
        PutSound("audio/sound/hum.ogg");
        ClearAssetIndex();
        BuildAssetIndex();
    }
    static std::string Fixture(const std::string& path)
    {
        return Read(std::filesystem::path(QM_TEST_DATA) / path);
    }

    // Gives null when the game did not open, so each test asserts the result before using it.
    RoomScene* OpenRoom(const std::string& table)
    {
        MiniGame* game = OpenGame("LineGame", "plg_room01", table);
        return game ? game->GetRoomScene() : nullptr;
    }

    // "lamp" stands in both groups on purpose, to tell matching by name from matching by place.
    // The text ends without a comma, so whatever a test appends must begin with one.
    static constexpr const char* kTwoGroups =
        "assets = { { folder = 'rooms/a/', objects = { { name = 'lamp' }, { name = 'desk' } } }, "
        "           { folder = 'rooms/b/', objects = { { name = 'clock' }, { name = 'lamp' } } } }";
};

TEST_F(RoomSceneTest, ObjectsTakeTheirPlaceInTheirGroupAsLayerAndTheLightingLiesAbove)
{
    RoomScene* room = OpenRoom(std::string(kTwoGroups) + ", lighting = 'rooms/light'");
    ASSERT_TRUE(room);
    ASSERT_EQ(room->GetObjectCount(), 4);
    // The layer restarts at 0 in each group while the index runs on: "clock" is index 2, yet layer
    // 0 of group 1.
    const struct
    {
        const char* name;
        int layer, group;
    } expected[] = {{"lamp", 0, 0}, {"desk", 1, 0}, {"clock", 0, 1}, {"lamp", 1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const HiddenObject& object = *room->GetObject(i);
        EXPECT_EQ(object.GetName(), expected[i].name) << i;
        EXPECT_EQ(object.GetLayer(), expected[i].layer) << i;
        EXPECT_EQ(object.GetRoom(), expected[i].group) << i;
        EXPECT_EQ(object.GetIndex(), i);
        EXPECT_EQ(object.GetState(), HiddenObject::kStateIdle);
    }
    ASSERT_TRUE(room->GetLighting());
    EXPECT_EQ(room->GetLighting()->GetLayer(), 4);
    int x = 0, y = 0;
    room->GetLighting()->GetPositionInt(&x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);
    // Equal layers keep the order they came in: group by group.
    const auto& children = room->GetRoot()->GetChildren();
    ASSERT_EQ(children.size(), 5u);
    // Sorted by layer, the objects come as 0 and 2 (layer 0), then 1 and 3 (layer 1), with the
    // lighting on layer 4 last.
    EXPECT_EQ(children[0], room->GetObject(0));
    EXPECT_EQ(children[1], room->GetObject(2));
    EXPECT_EQ(children[2], room->GetObject(1));
    EXPECT_EQ(children[3], room->GetObject(3));
    EXPECT_EQ(children[4], room->GetLighting());
}

TEST_F(RoomSceneTest, FoundNamesHideEveryObjectOfThatName)
{
    RoomScene* room = OpenRoom(std::string(kTwoGroups) + ", found = { 'lamp', 'nothing' }");
    ASSERT_TRUE(room);
    // Both lamps, indices 0 and 3, are done; "nothing" matches no object and changes none.
    const int expected[] = {HiddenObject::kStateDone, HiddenObject::kStateIdle, HiddenObject::kStateIdle,
                            HiddenObject::kStateDone};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(room->GetObject(i)->GetState(), expected[i]) << i;

    Close(mLayer);
    // The second list lacks "lamp", so object 3 is idle again: found states come from the table,
    // not from the room opened before.
    room = OpenRoom(std::string(kTwoGroups) + ", found = { 'clock' }");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->GetObject(2)->GetState(), HiddenObject::kStateDone);
    EXPECT_EQ(room->GetObject(3)->GetState(), HiddenObject::kStateIdle);
}

TEST_F(RoomSceneTest, AnimationsWithoutDelayPlayAtOnceAndSoundsLoopWhateverTheDelays)
{
    RoomScene* room = OpenRoom("anims = { { path = 'anim/room/flicker', layer = 7, x = 120, y = 80 }, "
                               "          { path = 'anim/room/flicker', delaymin = 2000, delaymax = 5000, "
                               "sound = 'audio/sound/hum.ogg' } }");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->GetObjectCount(), 0);
    EXPECT_FALSE(room->GetLighting());
    ASSERT_EQ(room->GetAnimationCount(), 2);
    const TAnimatedSprite& now = *room->GetAnimationSprite(0);
    EXPECT_EQ(now.GetLayer(), 7);
    int x = 0, y = 0;
    now.GetPositionInt(&x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 80);
    EXPECT_TRUE(now.IsPlaying(0));
    EXPECT_FALSE(room->GetAnimation(0).sound);

    // Still waiting out its delay, the sprite stands still, while its sound below already has one
    // instance.
    EXPECT_FALSE(room->GetAnimationSprite(1)->IsPlaying(0));
    const RoomAnimation& later = room->GetAnimation(1);
    EXPECT_EQ(later.delayMin, 2000);
    EXPECT_EQ(later.delayMax, 5000);
    // The start delay is drawn within the two limits, so only the range can be checked.
    EXPECT_GE(later.startDelay, 2000);
    EXPECT_LE(later.startDelay, 5000);
    ASSERT_TRUE(later.sound);
    EXPECT_EQ(later.sound->GetData()->mInstances.size(), 1u);
}

TEST_F(RoomSceneTest, ALevelWithoutRoomKeysLeavesTheRoomEmpty)
{
    RoomScene* room = OpenRoom("assets = { { folder = 'x/' } }");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->GetObjectCount(), 0);
    EXPECT_EQ(room->GetAnimationCount(), 0);
    EXPECT_TRUE(room->GetRoot()->GetChildren().empty());
    // The games without a room have none.
    Close(mLayer);
    // The table does have room objects here, so the null comes from the kind of game, not from
    // missing keys.
    ASSERT_TRUE(OpenGame("EquipmentGame", "mag_room01", kTwoGroups));
    EXPECT_EQ(mGame->GetRoomScene(), nullptr);
}

} // namespace
