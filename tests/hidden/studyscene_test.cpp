// The sample study built as the scene builds it, over the sample game's own
// content: every record becomes an object with its pictures, the view takes
// them without a complaint in the log, and a frame drawn headless of each of
// its two rooms shows the room, each object where its record puts it and the
// HUD along the bottom. The player walks between the study and its
// storeroom, switches the light, picks up the battery and the bell, reads
// the letter and opens the jewel box, all on the level's own data.
// QM_SCREENSHOT_DIR, when set, names a folder that receives the frames.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tgamestate.h"
#include "game/framework/battery.h"
#include "game/framework/curprofile.h"
#include "game/framework/gamehud.h"
#include "game/framework/hudpopup.h"
#include "game/hidden/darkness.h"
#include "render/trenderer.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "tests/hidden/studyscenefixture.h"

namespace
{

// The HUD's background is 156 pixels tall and stands on the bottom edge.
constexpr int kHudTop = 600 - 156;

// The log's lines after the mark, without their time stamps.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t stamp = line.find(": ");
        if (!line.empty() && line[0] != ' ')
            lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
    }
    return lines;
}

int Channel(uint32_t argb, int shift)
{
    return static_cast<int>(argb >> shift & 0xFF);
}

// The largest difference of the colour channels.
int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}

// A picture's pixels as the texture holds them.
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    int AlphaAt(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : Channel(argb[size_t(y) * width + x], 24);
    }
};

Pixels Read(const std::shared_ptr<TTexture>& texture)
{
    Pixels out;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!texture || !texture->Lock(pixels, pitch))
        return out;
    out.width = texture->GetWidth();
    out.height = texture->GetHeight();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.argb.push_back(texture->HasAlpha() ? pixels[size_t(y) * pitch + x]
                                                   : pixels[size_t(y) * pitch + x] | 0xFF000000u);
    texture->Unlock();
    return out;
}

// A sprite of a picture centred at a point.
std::shared_ptr<TSprite> Placed(const TString& picture, float x, float y, int layer)
{
    std::shared_ptr<TSprite> sprite = TSprite::Create(layer, TTexture::Get(picture, 0));
    sprite->SetPosition(x, y);
    return sprite;
}

} // namespace

class StudyFrameTest : public StudySceneTest
{
protected:
    // What the player sees: the view drawn as its window draws it, over
    // black, into an 800 x 600 target that is read back.
    Picture DrawView()
    {
        Picture screen;
        std::shared_ptr<TTexture> target = TTexture::CreateEmpty(800, 600, true);
        TRenderer* renderer = TRenderer::Get();
        if (!target || !renderer->BeginRenderTarget(target, 0))
            return screen;
        renderer->Begin2d();
        renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 0, 1));
        renderer->SetBlendMode(TRenderer::kBlendNormal);
        mView->Draw();
        renderer->End2d();
        renderer->EndRenderTarget();
        const Pixels pixels = Read(target);
        screen.width = pixels.width;
        screen.height = pixels.height;
        for (uint32_t argb : pixels.argb)
            screen.argb.push_back(argb | 0xFF000000u);
        return screen;
    }

    // The room's backdrop: the first record of the room.
    const Record& Backdrop(int room) const
    {
        for (const Record& record : mRecords)
            if (record.room == room)
                return record;
        return mRecords.front();
    }

    // The room alone under the level's lighting, with one more picture when
    // one is given, drawn by the same renderer.
    Picture DrawRoom(int room, const std::shared_ptr<TSprite>& extra = nullptr)
    {
        std::shared_ptr<TSprite> root = TSprite::Create(0);
        const Record& backdrop = Backdrop(room);
        root->AddChild(Placed(backdrop.image, static_cast<float>(backdrop.x), static_cast<float>(backdrop.y), 0));
        if (extra)
            root->AddChild(extra);
        root->AddChild(Placed(mLevel->GetString("lighting"), 400, 300, 100));
        return DrawScreen(*root);
    }

    // The object's scene picture with its top-left screen corner.
    struct Placement
    {
        Pixels picture;
        int left = 0;
        int top = 0;
        bool Covers(int x, int y, int margin) const
        {
            for (int dy = -margin; dy <= margin; ++dy)
                for (int dx = -margin; dx <= margin; ++dx)
                    if (picture.AlphaAt(x + dx - left, y + dy - top) > 0)
                        return true;
            return false;
        }
        // The frame and the reference draw the picture at the same place,
        // so a pixel that rounding moves off the picture shows the room in
        // both and still matches.
        bool Solid(int x, int y) const { return picture.AlphaAt(x - left, y - top) == 255; }
    };
    static Placement Place(const TString& name, int x, int y)
    {
        Placement placement;
        placement.picture = Read(TTexture::Get(name, 0));
        placement.left = x - placement.picture.width / 2;
        placement.top = y - placement.picture.height / 2;
        return placement;
    }

    // The frame of the current room: its backdrop wherever nothing lies over
    // it, every object of the room shown where its record puts it and
    // standing out from the room, the HUD along the bottom over everything.
    // `minimumFree` is how many grid points above the HUD must show the bare
    // room (one in sixteen pixels is tested).
    void CheckFrame(const Picture& frame, int room, int minimumFree);
};

void StudyFrameTest::CheckFrame(const Picture& frame, int room, int minimumFree)
{
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    auto at = [](const Picture& picture, int x, int y) { return picture.argb[size_t(y) * 800 + x]; };

    // Every object's picture and shadow of this room where its record puts
    // them; the other room's records have none here.
    std::vector<Placement> pictures, shadows;
    size_t backdrop = mRecords.size();
    for (size_t i = 0; i < mRecords.size(); ++i)
    {
        const Record& record = mRecords[i];
        const bool here = record.room == room;
        if (here && backdrop == mRecords.size())
            backdrop = i;
        pictures.push_back(here && i != backdrop ? Place(record.image, record.x, record.y) : Placement());
        shadows.push_back(here && record.shadow.Length() > 0 ? Place(record.shadow, record.shadowX, record.shadowY)
                                                              : Placement());
    }
    ASSERT_LT(backdrop, mRecords.size()) << "room " << room << " has no records";

    // The room (the backdrop, the room's first record) shows wherever no
    // object lies above the HUD; the HUD's bell bar, in the top right corner,
    // is the only other thing there.
    const Picture roomAlone = DrawRoom(room);
    int free = 0, roomShown = 0;
    for (int y = 2; y < kHudTop - 2; y += 4)
        for (int x = 2; x < 798; x += 4)
        {
            bool covered = false;
            for (size_t i = 0; i < pictures.size() && !covered; ++i)
                covered = pictures[i].Covers(x, y, 2) || shadows[i].Covers(x, y, 2);
            if (covered)
                continue;
            ++free;
            roomShown += Distance(at(frame, x, y), at(roomAlone, x, y)) <= 3 ? 1 : 0;
        }
    EXPECT_GT(free, minimumFree);
    EXPECT_GE(roomShown, free * 98 / 100) << roomShown << " of " << free << " free pixels show the room";

    // Each object's solid pixels show its own picture over the room, except
    // where a later object lies over it; and it stands out from the room
    // there, so the player can see it.
    int objects = 0;
    for (size_t i = 0; i < mObjects.size(); ++i)
    {
        SCOPED_TRACE(mRecords[i].image.CStr());
        // Things a puzzle brings out later are not in the room yet.
        if (mRecords[i].room != room || i == backdrop || !mObjects[i]->IsVisible())
            continue;
        ++objects;
        const Placement& own = pictures[i];
        const Picture alone = DrawRoom(room, Placed(mRecords[i].image, static_cast<float>(mRecords[i].x),
                                                    static_cast<float>(mRecords[i].y), 50));
        int solid = 0, shown = 0, standsOut = 0;
        for (int y = own.top; y < own.top + own.picture.height; ++y)
            for (int x = own.left; x < own.left + own.picture.width; ++x)
            {
                if (x < 1 || y < 1 || x > 798 || y >= kHudTop || !own.Solid(x, y))
                    continue;
                bool hidden = false;
                for (size_t k = i + 1; k < pictures.size() && !hidden; ++k)
                    hidden = pictures[k].Covers(x, y, 1) || shadows[k].Covers(x, y, 1);
                if (hidden)
                    continue;
                ++solid;
                shown += Distance(at(frame, x, y), at(alone, x, y)) <= 3 ? 1 : 0;
                standsOut += Distance(at(alone, x, y), at(roomAlone, x, y)) > 24 ? 1 : 0;
            }
        EXPECT_GT(solid, 40);
        EXPECT_GE(shown, solid * 98 / 100) << shown << " of " << solid << " solid pixels show the object";
        EXPECT_GE(standsOut, solid / 4) << standsOut << " of " << solid << " solid pixels stand out";
    }
    EXPECT_GE(objects, 6) << "room " << room << " shows hardly anything";

    // The HUD, drawn alone, lies along the bottom (its bell bar aside), and
    // the frame shows it there over everything else.
    const Picture hud = DrawScreen(*mView->GetHud());
    int hudPixels = 0, low = 0, hudShown = 0;
    for (int y = 0; y < 600; y += 2)
        for (int x = 0; x < 800; x += 2)
        {
            if (Distance(at(hud, x, y), 0xFF000000u) < 8)
                continue;
            ++hudPixels;
            if (y < kHudTop - 4)
                continue;
            ++low;
            hudShown += Distance(at(frame, x, y), at(hud, x, y)) <= 3 ? 1 : 0;
        }
    EXPECT_GE(low, hudPixels * 95 / 100);
    EXPECT_GT(low, 800 / 2 * 120 / 2) << "the HUD fills the bottom band";
    EXPECT_GE(hudShown, low * 95 / 100) << hudShown << " of " << low << " HUD pixels shown";
}

TEST_F(StudySceneTest, EveryRecordBecomesAnObjectWithItsPicturesAndTheLogStaysQuiet)
{
    // One scenery backdrop and every thing of each room, one object a record.
    ASSERT_GE(mRecords.size(), 18u);
    ASSERT_EQ(mObjects.size(), mRecords.size());
    std::set<int> rooms;
    for (const std::string& line : Lines(Log().substr(mLogMark)))
        // The test platform has no mixer; the sounds themselves are found.
        EXPECT_EQ(line, "No Sound Manager") << "the scene's build logged a complaint";
    for (size_t i = 0; i < mObjects.size(); ++i)
    {
        const std::shared_ptr<HiddenObject>& object = mObjects[i];
        SCOPED_TRACE(object->GetName().CStr());
        EXPECT_EQ(object->GetRoom(), mRecords[i].room);
        rooms.insert(object->GetRoom());
        // The view starts in the study and shows nothing of the storeroom.
        if (object->GetRoom() != 0) {
            EXPECT_FALSE(object->IsVisible());
        }
        // What starts hidden is what the room's puzzles bring out (the study's
        // content test checks each is released by one).
        ASSERT_TRUE(object->GetHitSprite());
        EXPECT_TRUE(object->GetHitSprite()->GetTexture()) << "no picture " << object->GetImageName().CStr();
        if (object->GetWholeName().Length() > 0) {
            EXPECT_TRUE(TTexture::Get(object->GetWholeName(), 0)) << object->GetWholeName().CStr();
        }
        if (object->GetShadow()) {
            EXPECT_TRUE(object->GetShadow()->GetTexture());
        }
    }
    EXPECT_EQ(mObjects[0]->GetType(), "scenery");
    EXPECT_EQ(rooms, (std::set<int>{0, 1}));
}

// The seven keys are one duplicate group, listed as one entry of the ten.
TEST_F(StudySceneTest, TheListTakesTenNamesWithTheForcedOnesAndTheSevenKeysChainTogether)
{
    std::set<std::string> listed;
    std::set<int> keyGroups;
    int keys = 0;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        if (object->GetState() == HiddenObject::kStateListed)
        {
            listed.insert(object->GetName().CStr());
            if (object->GetName() == "key")
            {
                ++keys;
                keyGroups.insert(object->GetDuplicateGroup());
            }
        }
    EXPECT_EQ(listed.size(), 10u);
    for (const char* forced : {"key", "letter", "revolver", "boxkey", "parcel"})
        EXPECT_EQ(listed.count(forced), 1u) << forced;
    EXPECT_EQ(keys, 7);
    ASSERT_EQ(keyGroups.size(), 1u);
    EXPECT_NE(*keyGroups.begin(), -1);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
}

// The first scene's lessons take only chains of seven or more (its tutorial
// sets the view's minimum): the keys swept in one stroke are found together,
// while a stroke over fewer of them puts them back unfound and brings the
// chain lesson back. Each key is taken where its record puts it.
TEST_F(StudySceneTest, TheSevenKeysAreFoundAsOneChainAndAShorterChainComesBackUnfound)
{
    std::vector<int> keys;
    for (size_t i = 0; i < mObjects.size(); ++i)
        if (mObjects[i]->GetName() == "key")
            keys.push_back(static_cast<int>(i));
    ASSERT_EQ(keys.size(), 7u);
    for (int key : keys)
        ASSERT_EQ(mRecords[size_t(key)].room, 0) << "a chain never leaves its room";

    const struct
    {
        size_t swept;
        int state;
        int found;
        const char* remind;
    } cases[] = {{6, HiddenObject::kStateListed, 0, "1"}, {7, HiddenObject::kStateFound, 7, "0"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.swept);
        mView->SetMinimumChain(7);
        TGameState::Get()->SetState("combo_remind", "0");
        TGameState::Get()->SetState("num_found", "0");
        const Record& first = mRecords[size_t(keys[0])];
        Move(first.x, first.y);
        mView->OnMouseDown(At(first.x, first.y));
        ASSERT_EQ(mView->GetMode(), HiddenView::kModeChain);
        for (size_t k = 1; k < c.swept; ++k)
        {
            Tick(16);
            Move(mRecords[size_t(keys[k])].x, mRecords[size_t(keys[k])].y);
        }
        EXPECT_EQ(mView->GetChainLength(), int(c.swept));
        mView->OnMouseUp(At(mRecords[size_t(keys[c.swept - 1])].x, mRecords[size_t(keys[c.swept - 1])].y));
        EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
        for (size_t k = 0; k < keys.size(); ++k)
            EXPECT_EQ(mObjects[size_t(keys[k])]->GetState(), k < c.swept ? c.state : int(HiddenObject::kStateListed))
                << "key " << k;
        EXPECT_EQ(Key("num_found"), std::to_string(c.found));
        EXPECT_EQ(Key("combo_remind"), c.remind);
    }
}

TEST_F(StudyFrameTest, AFrameShowsTheRoomTheObjectsInPlaceAndTheHudAlongTheBottom)
{
    const Picture frame = DrawView();
    if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
        WritePng(std::string(folder) + "/hog_ginjointalley01.png", frame);
    CheckFrame(frame, 0, 15000);
}

TEST_F(StudyFrameTest, AFrameOfTheStoreroomShowsItsOwnRoomAndNothingOfTheStudy)
{
    mView->ChangeRoom(1);
    // The mouse rests on the bare wall, away from the doors.
    Move(760, 30);
    const Picture frame = DrawView();
    if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
        WritePng(std::string(folder) + "/hog_ginjointalley01_storeroom.png", frame);
    // The bulb's light spreads over the shelves: less of the room is bare.
    CheckFrame(frame, 1, 12000);
}

namespace
{
// Points on the level's pictures where a click lands on the thing itself:
// the storeroom's door in the study (its upper panel), the doorway back,
// the switch's plate, the letter's envelope, the box and its small key.
constexpr int kStoreDoor[2] = {474, 128};
constexpr int kStudyDoor[2] = {70, 160};
constexpr int kSwitch[2] = {186, 240};
constexpr int kLetter[2] = {476, 321};
constexpr int kBoxKey[2] = {86, 262};
constexpr int kBox[2] = {600, 426};
} // namespace

TEST_F(StudySceneTest, TheStudysDoorLeadsToTheStoreroomAndItsDoorwayBack)
{
    const int study = Index("watch"), store = Index("bottle");
    ASSERT_EQ(mObjects[store]->GetRoom(), 1);
    // The door cursor shows over the door, not beside it.
    Move(kStoreDoor[0], kStoreDoor[1]);
    EXPECT_TRUE(mView->GetDoorCursor()->IsVisible());
    Move(380, 240);
    EXPECT_FALSE(mView->GetDoorCursor()->IsVisible());

    Click(kStoreDoor[0], kStoreDoor[1]);
    EXPECT_EQ(mView->GetCurrentRoom(), 1);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_EQ(mView->GetTotalMisses(), 0) << "the door took the click";
    EXPECT_EQ(Key("room_id"), "1");
    EXPECT_EQ(Key("portal_used"), "1");
    EXPECT_EQ(mController.ambient, 1) << "the storeroom's own ambience";
    EXPECT_FALSE(mObjects[study]->IsVisible());
    EXPECT_TRUE(mObjects[store]->IsVisible());
    EXPECT_TRUE(mObjects[Index("switch")]->IsVisible());
    // The door of the study lies where the doorway back is; it is gone.
    EXPECT_FALSE(mObjects[Index("storedoor")]->IsVisible());

    Move(kStudyDoor[0], kStudyDoor[1]);
    EXPECT_TRUE(mView->GetDoorCursor()->IsVisible());
    Click(kStudyDoor[0], kStudyDoor[1]);
    EXPECT_EQ(mView->GetCurrentRoom(), 0);
    EXPECT_EQ(Key("room_id"), "0");
    EXPECT_EQ(mController.ambient, 0);
    EXPECT_TRUE(mObjects[study]->IsVisible());
    EXPECT_FALSE(mObjects[store]->IsVisible());
    EXPECT_EQ(mView->GetTotalMisses(), 0);
}

TEST_F(StudySceneTest, TheSwitchPutsTheFlatInTheDarkAndTheBulbGoesOutUntilItIsSwitchedBack)
{
    const int bulb = Index("bulb");
    EXPECT_EQ(mView->GetLightSource(0), bulb);
    EXPECT_EQ(mObjects[Index("switch")]->GetState(), HiddenObject::kStateSwitch);
    // The scene starts lit.
    EXPECT_FALSE(mView->GetDarkness()->IsVisible());
    EXPECT_EQ(Key("light_on"), "1");

    Click(kStoreDoor[0], kStoreDoor[1]);
    ASSERT_EQ(mView->GetCurrentRoom(), 1);
    EXPECT_TRUE(mObjects[bulb]->IsVisible());
    Click(kSwitch[0], kSwitch[1]);
    EXPECT_TRUE(mView->GetDarkness()->IsVisible());
    EXPECT_EQ(Key("light_on"), "0");
    EXPECT_FALSE(mObjects[bulb]->IsVisible());
    EXPECT_EQ(mView->GetTotalMisses(), 0) << "the switch took the click";

    // Out to the study and back in the dark: the bulb stays out.
    Click(kStudyDoor[0], kStudyDoor[1]);
    Click(kStoreDoor[0], kStoreDoor[1]);
    ASSERT_EQ(mView->GetCurrentRoom(), 1);
    EXPECT_TRUE(mView->GetDarkness()->IsVisible());
    EXPECT_FALSE(mObjects[bulb]->IsVisible());

    Click(kSwitch[0], kSwitch[1]);
    EXPECT_FALSE(mView->GetDarkness()->IsVisible());
    EXPECT_EQ(Key("light_on"), "1");
    EXPECT_TRUE(mObjects[bulb]->IsVisible());
}

TEST_F(StudySceneTest, TheBatteryAndTheBellInTheStoreroomCanBeTaken)
{
    const int battery = Index("hintitem"), bell = Index("bell");
    EXPECT_EQ(mObjects[battery]->GetState(), HiddenObject::kStatePickUp);
    EXPECT_EQ(mObjects[bell]->GetState(), HiddenObject::kStatePickUp);
    Click(kStoreDoor[0], kStoreDoor[1]);
    ASSERT_EQ(mView->GetCurrentRoom(), 1);
    const std::string found = Key("num_found");
    for (int index : {battery, bell})
    {
        SCOPED_TRACE(mObjects[index]->GetName().CStr());
        Click(mRecords[index].x, mRecords[index].y);
        EXPECT_EQ(mObjects[index]->GetState(), HiddenObject::kStateFound);
        EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    }
    EXPECT_EQ(Key("num_found"), found) << "pick-ups are not on the list";
    EXPECT_EQ(mView->GetObjectsFound(), 0);
    EXPECT_EQ(mView->GetTotalMisses(), 0);
    EXPECT_EQ(CurProfile::Get()->GetInt(BatteryKey("hog_ginjointalley01", battery)), 1)
        << "the battery is the player's for good";
}

TEST_F(StudyFrameTest, TheLetterOpensItsStoryPopupWhichClosesOnAClick)
{
    const int letter = Index("letter");
    ASSERT_EQ(mObjects[letter]->GetState(), HiddenObject::kStateListed);
    Click(kLetter[0], kLetter[1]);
    EXPECT_EQ(mObjects[letter]->GetState(), HiddenObject::kStateFound);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeStoryPopup);
    ASSERT_TRUE(mView->GetStoryPopup());
    EXPECT_EQ(Key("hog_trigger"), "1");
    EXPECT_EQ(CurProfile::Get()->GetInt("found_popup_letter"), 1);
    // The popup lies inside the room, above the HUD.
    const std::shared_ptr<TTexture> panel = TTexture::Get("rooms/study01/popup_letter", 0);
    ASSERT_TRUE(panel);
    EXPECT_LE(220 + panel->GetHeight() / 2, kHudTop);
    // The frame shows the letter's paper over the dark study.
    const Picture frame = DrawView();
    if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
        WritePng(std::string(folder) + "/hog_ginjointalley01_letter.png", frame);
    int paper = 0, tested = 0;
    for (int y = 220 - panel->GetHeight() / 2 + 12; y < 220 + panel->GetHeight() / 2 - 12; y += 4)
        for (int x = 400 - panel->GetWidth() / 2 + 12; x < 400 + panel->GetWidth() / 2 - 12; x += 4)
        {
            const uint32_t argb = frame.argb[size_t(y) * 800 + x];
            ++tested;
            paper += Channel(argb, 16) + Channel(argb, 8) + Channel(argb, 0) > 500 ? 1 : 0;
        }
    EXPECT_GE(paper, tested * 3 / 4) << paper << " of " << tested << " points show the paper";

    // Clicked 500 ms after it opened, it closes 1500 ms later (a frame of
    // game time is at most 1000 ms).
    Tick(500);
    Click(400, 220);
    Tick(700);
    Tick(700);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeStoryPopup) << "the popup stays 2000 ms";
    Tick(100);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
    EXPECT_FALSE(mView->GetStoryPopup());
    EXPECT_EQ(Key("hog_trigger"), "0");
}

TEST_F(StudySceneTest, TheSmallKeyStillOpensTheJewelBoxAndTheLocketComesOut)
{
    const int boxkey = Index("boxkey"), box = Index("box"), locket = Index("locket");
    ASSERT_EQ(mObjects[box]->GetState(), HiddenObject::kStatePuzzle);
    EXPECT_FALSE(mObjects[locket]->IsVisible());
    Click(kBoxKey[0], kBoxKey[1]);
    EXPECT_EQ(mObjects[boxkey]->GetState(), HiddenObject::kStateFound);
    ASSERT_EQ(mView->GetInventoryCount(), 1);
    EXPECT_EQ(mView->GetCurrentTab(), 1);
    // Take the key from the panel's first slot and use it on the box.
    Click(295, 560);
    ASSERT_EQ(mView->GetSelectedEntry(), 0);
    Move(kBox[0], kBox[1]);
    ASSERT_TRUE(mView->GetPuzzleCursor()->IsVisible());
    Click(kBox[0], kBox[1]);
    EXPECT_EQ(mObjects[box]->GetState(), HiddenObject::kStateDone);
    EXPECT_EQ(mObjects[locket]->GetState(), HiddenObject::kStateListed);
    EXPECT_TRUE(mObjects[locket]->IsVisible());
    EXPECT_TRUE(mObjects[Index("box_open")]->IsVisible());
    EXPECT_EQ(mView->GetInventoryCount(), 0);
}

TEST_F(StudyFrameTest, TheStoreroomInTheDarkShowsOnlyTheLitPatchRoundTheMouse)
{
    Click(kStoreDoor[0], kStoreDoor[1]);
    Click(kSwitch[0], kSwitch[1]);
    ASSERT_TRUE(mView->GetDarkness()->IsVisible());
    // The mouse rests on the parcel: the lit patch shows it, the rest of the
    // room is black.
    const int parcel = Index("parcel");
    Move(mRecords[parcel].x, mRecords[parcel].y);
    const Picture frame = DrawView();
    if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
        WritePng(std::string(folder) + "/hog_ginjointalley01_storeroom_dark.png", frame);
    auto brightness = [&](int x, int y)
    {
        const uint32_t argb = frame.argb[size_t(y) * 800 + x];
        return Channel(argb, 16) + Channel(argb, 8) + Channel(argb, 0);
    };
    // Far corners of the room are near black; the parcel shows.
    EXPECT_LT(brightness(740, 60), 30);
    EXPECT_LT(brightness(60, 400), 30);
    EXPECT_LT(brightness(mRecords[Index("bottle")].x, mRecords[Index("bottle")].y), 30);
    const Placement own = Place(mRecords[parcel].image, mRecords[parcel].x, mRecords[parcel].y);
    int solid = 0, lit = 0;
    for (int y = own.top; y < own.top + own.picture.height; ++y)
        for (int x = own.left; x < own.left + own.picture.width; ++x)
            if (own.Solid(x, y))
            {
                ++solid;
                lit += brightness(x, y) > 90 ? 1 : 0;
            }
    EXPECT_GE(lit, solid / 2) << lit << " of " << solid << " of the parcel's pixels are lit";
}
