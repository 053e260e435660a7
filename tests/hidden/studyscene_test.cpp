// The sample study built as the scene builds it, over the sample game's own
// content: every record becomes an object with its pictures, the view takes
// them without a complaint in the log, and a frame drawn headless shows the
// room, each object where its record puts it and the HUD along the bottom.
// QM_SCREENSHOT_DIR, when set, names a folder that receives the frame.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/framework/gamehud.h"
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

    // The room alone under the level's lighting, with one more picture when
    // one is given, drawn by the same renderer.
    Picture DrawRoom(const std::shared_ptr<TSprite>& extra = nullptr)
    {
        std::shared_ptr<TSprite> root = TSprite::Create(0);
        root->AddChild(Placed("rooms/study01/bg", 400, 300, 0));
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
};

TEST_F(StudySceneTest, EveryRecordBecomesAnObjectWithItsPicturesAndTheLogStaysQuiet)
{
    // One scenery backdrop and every thing of the room, one object a record.
    ASSERT_GE(mRecords.size(), 18u);
    ASSERT_EQ(mObjects.size(), mRecords.size());
    for (const std::string& line : Lines(Log().substr(mLogMark)))
        // The test platform has no mixer; the sounds themselves are found.
        EXPECT_EQ(line, "No Sound Manager") << "the scene's build logged a complaint";
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
    {
        SCOPED_TRACE(object->GetName().CStr());
        EXPECT_EQ(object->GetRoom(), 0);
        // What starts hidden is what the room's puzzles bring out (the study's
        // content test checks each is released by one).
        ASSERT_TRUE(object->GetHitSprite());
        EXPECT_TRUE(object->GetHitSprite()->GetTexture()) << "no picture " << object->GetImageName().CStr();
        if (object->GetWholeName().Length() > 0)
            EXPECT_TRUE(TTexture::Get(object->GetWholeName(), 0)) << object->GetWholeName().CStr();
        if (object->GetShadow())
            EXPECT_TRUE(object->GetShadow()->GetTexture());
    }
    EXPECT_EQ(mObjects[0]->GetType(), "scenery");
}

// The three keys are too few for the first scene's chains of seven, so they
// stay off its list.
TEST_F(StudySceneTest, TheListTakesTenNamesWithTheForcedOnesAndLeavesTheKeysOff)
{
    std::set<std::string> listed;
    for (const std::shared_ptr<HiddenObject>& object : mObjects)
        if (object->GetState() == HiddenObject::kStateListed)
            listed.insert(object->GetName().CStr());
    EXPECT_EQ(listed.size(), 10u);
    for (const char* forced : {"letter", "revolver", "boxkey"})
        EXPECT_EQ(listed.count(forced), 1u) << forced;
    EXPECT_EQ(listed.count("key"), 0u);
    EXPECT_EQ(mView->GetMode(), HiddenView::kModeSearch);
}

TEST_F(StudyFrameTest, AFrameShowsTheRoomTheObjectsInPlaceAndTheHudAlongTheBottom)
{
    const Picture frame = DrawView();
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
        WritePng(std::string(folder) + "/hog_ginjointalley01.png", frame);
    auto at = [](const Picture& picture, int x, int y) { return picture.argb[size_t(y) * 800 + x]; };

    // Every object's picture and shadow where its record puts them.
    std::vector<Placement> pictures, shadows;
    for (const Record& record : mRecords)
    {
        pictures.push_back(Place(record.image, record.x, record.y));
        shadows.push_back(record.shadow.Length() > 0 ? Place(record.shadow, record.shadowX, record.shadowY)
                                                     : Placement());
    }

    // The room (the backdrop, record 0) shows wherever no object lies above
    // the HUD; the HUD's bell bar, in the top right corner, is the only
    // other thing there.
    const Picture room = DrawRoom();
    int free = 0, roomShown = 0;
    for (int y = 2; y < kHudTop - 2; y += 4)
        for (int x = 2; x < 798; x += 4)
        {
            bool covered = false;
            for (size_t i = 1; i < pictures.size() && !covered; ++i)
                covered = pictures[i].Covers(x, y, 2) || shadows[i].Covers(x, y, 2);
            if (covered)
                continue;
            ++free;
            roomShown += Distance(at(frame, x, y), at(room, x, y)) <= 3 ? 1 : 0;
        }
    EXPECT_GT(free, 15000);
    EXPECT_GE(roomShown, free * 98 / 100) << roomShown << " of " << free << " free pixels show the room";

    // Each object's solid pixels show its own picture over the room, except
    // where a later object lies over it; and it stands out from the room
    // there, so the player can see it.
    for (size_t i = 1; i < mObjects.size(); ++i)
    {
        SCOPED_TRACE(mRecords[i].image.CStr());
        // Things a puzzle brings out later are not in the room yet.
        if (!mObjects[i]->IsVisible())
            continue;
        const Placement& own = pictures[i];
        const Picture alone = DrawRoom(Placed(mRecords[i].image, static_cast<float>(mRecords[i].x),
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
                standsOut += Distance(at(alone, x, y), at(room, x, y)) > 24 ? 1 : 0;
            }
        EXPECT_GT(solid, 40);
        EXPECT_GE(shown, solid * 98 / 100) << shown << " of " << solid << " solid pixels show the object";
        EXPECT_GE(standsOut, solid / 4) << standsOut << " of " << solid << " solid pixels stand out";
    }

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
