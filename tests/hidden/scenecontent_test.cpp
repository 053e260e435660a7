// A level table whose numbers are out of every range (huge, negative, not a
// number) and whose lists claim 2^31 entries in their "n" field: the scene
// opens, runs and draws its bounds without hanging or undefined behaviour,
// reads only the entries there are, and names the level and key of each
// list it cuts in the log.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "files/assetindex.h"
#include "game/framework/contentvalues.h"
#include "game/hidden/hiddenlist.h"
#include "game/hidden/hiddenobject.h"
#include "render/tsprite.h"
#include "tests/hidden/scenefixture.h"
#include "tests/support/pngreference.h"

namespace
{

const char kLevel[] = "hog_wild01";

// 2^31, one past the largest int.
#define HUGE_N "n = 2147483648"

const std::string kWildScene =
    "{ time = 1e300, timemode = 0/0, tutorialid = -1e300, num = 2147483648,"
    " numListRow = 1e40, numListCol = -1e40,"
    " objects = { " HUGE_N ", 'a', 'b' }, exclude = { " HUGE_N " }, found = { " HUGE_N " },"
    " lightswitches = { " HUGE_N " }, lightsources = { " HUGE_N " },"
    " types = { " HUGE_N ", { name = 'a', type = 'regular' } },"
    " assets = { " HUGE_N ", { folder = 'rooms/', objects = { " HUGE_N ","
    "   { name = 'a', image = 'spot', imageX = 1e300, imageY = -1e300,"
    "     shadow = 'spot', shadowX = 0/0, shadowY = 1/0 },"
    "   { name = 'b', image = 'spot', imageX = 0/0, imageY = -1/0,"
    "     hotspot = 'spot', hotspotX = 3e9, hotspotY = -3e9, whole = 'spot', wholeX = 1e20, wholeY = 1e-300 },"
    "   { name = 'c', image = 'spot', imageX = 100, imageY = 100 } } } },"
    " effects = { " HUGE_N ", { path = 'fx/none.lua', x = 1e300, y = 0/0, type = 'attach', index = 1e300 } },"
    " anims = { " HUGE_N ", { path = 'anim/none', layer = 1e300, x = -1e300, y = 0/0,"
    "   delaymin = -1e300, delaymax = 1e300 } },"
    " inventory = { " HUGE_N ", { name = 'k', icon = 'rooms/spot' } },"
    " triggers = { " HUGE_N ", { object = 'a', x = 1e300, y = 0/0, xbuttonX = -1e300, xbuttonY = 1/0,"
    "   xbutton = { " HUGE_N " }, buttons = { " HUGE_N ", { x = 1e300, y = 0/0 } } } },"
    " portals = { " HUGE_N ", { doorname = 'c', level = 1e300 } },"
    " puzzles = { " HUGE_N ", { name = 'c', initialstate = 'puzzle',"
    "   require = { " HUGE_N ", { name = 'k', num = 1e300 } }, activate = { " HUGE_N " }, find = { " HUGE_N " } } },"
    " patrol = { initialwait = -1e300, intervalmin = -1e300, intervalmax = 1e300, eta = 0/0,"
    "   footpos = { " HUGE_N ", { x = 1e300, y = 0/0 } }, challengepos = { " HUGE_N " } } }";

class SceneContentTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Picture picture;
        picture.width = picture.height = 20;
        picture.argb.assign(20 * 20, 0xFFFF0000u);
        std::filesystem::create_directories(mRoot / "assets/rooms");
        ASSERT_TRUE(WritePng((mRoot / "assets/rooms/spot.png").string(), picture));
        ClearAssetIndex();
        BuildAssetIndex();
    }
};

TEST_F(SceneContentTest, AWildLevelTableOpensRunsAndKeepsItsNumbersInRange)
{
    Make(kLevel, kWildScene);
    ASSERT_TRUE(mGame);
    for (int i = 0; i < 20; ++i)
        Tick(100);

    // Only the records there are became objects, each where a screen
    // position can stand.
    const auto& objects = mGame->GetObjects();
    ASSERT_EQ(objects.size(), 3u);
    for (const auto& object : objects)
    {
        int x = 0;
        int y = 0;
        object->GetPositionInt(&x, &y);
        EXPECT_LE(std::abs(x), int(kContentCoordLimit)) << object->GetName().CStr();
        EXPECT_LE(std::abs(y), int(kContentCoordLimit)) << object->GetName().CStr();
        TRect bounds = TSprite::kEmptyBounds;
        object->GetBounds(bounds, TDrawSpec(), -1);
        object->HitTest(x, y, TDrawSpec(), 1, -1);
    }
    // A time limit of any size is a time limit; the list's grid falls back
    // to its default for a size it cannot show.
    EXPECT_GT(mGame->GetTimeLimit(), 0);
    ASSERT_TRUE(mGame->GetList());
    EXPECT_GT(mGame->GetList()->GetRows(), 0);
    EXPECT_GT(mGame->GetList()->GetColumns(), 0);

    const std::string log = Log();
    for (const char* key : {"assets", "objects", "types", "effects", "anims", "exclude", "inventory", "triggers",
                            "buttons", "portals", "puzzles", "require", "activate", "footpos"})
        EXPECT_NE(log.find(std::string(kLevel) + ": \"" + key + "\" lists 2147483647 entries"), std::string::npos)
            << key;
}

} // namespace
