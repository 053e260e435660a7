// The HUD of the sample's room hub and dialogue as the game opens them, on
// the game's own scripts and pictures: where a screen hides a part of its
// HUD (the hub its hint, the dialogue its portrait) the bar shows nothing of
// that part, neither an empty frame nor a socket nor a gauge around nothing.
// QM_SCREENSHOT_DIR, when set, names a folder that receives each HUD's picture.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "game/framework/gamehud.h"
#include "game/framework/hintbutton.h"
#include "game/screens/roomhub.h"
#include "game/screens/storysceneview.h"
#include "render/trenderer.h"
#include "tests/screens/menufixture.h"
#include "tests/support/pngreference.h"
#include "win32/dxcontext.h"

namespace
{

int Distance(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return most;
}

class HudPlacesTest : public MenuTest
{
protected:
    // The view of the level the flow opens, when it is of that kind.
    TWindow* OpenLevel(const char* level, TClassId kind)
    {
        mLevels->Launch(level);
        EndTransition();
        TWindow* view = mManager->GetTopModal()->FindChild("view", -1);
        return view && view->IsKindOf(kind) ? view : nullptr;
    }
};

} // namespace

// Every pixel of the hidden part's place shows what the bar shows in the
// same row where it is plain (above the bar: nothing at all).
TEST_F(HudPlacesTest, WhereAScreenHidesAHudPartTheBarIsPlain)
{
    OpenMenu();
    TRenderer::Get()->GetDisplayHandler()->CalibratePixelOffset();
    const struct
    {
        const char* level;
        const char* part;
        TRect place;
        int plainColumn;
    } cases[] = {
        // The hint's bulb, its caption and the reserve's cells around it.
        {"rss_station01", "hint", TRect(0, 440, 106, 531), 150},
        // The portrait in its oval, with the eyes.
        {"dia_inspector01", "portrait", TRect(718, 440, 794, 572), 797},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        GameHud* hud = nullptr;
        if (std::string(c.level).rfind("rss_", 0) == 0)
        {
            auto* view = static_cast<RoomHubView*>(OpenLevel(c.level, RoomHubView::ClassId));
            ASSERT_TRUE(view) << Log();
            hud = view->GetHud();
            ASSERT_TRUE(hud);
            EXPECT_FALSE(hud->GetHint()->IsVisible());
        }
        else
        {
            auto* view = static_cast<StorySceneView*>(OpenLevel(c.level, StorySceneView::ClassId));
            ASSERT_TRUE(view) << Log();
            hud = view->GetHud();
            ASSERT_TRUE(hud);
            EXPECT_FALSE(hud->GetPortrait()->IsVisible());
        }
        const Picture screen = DrawScreen(*hud);
        ASSERT_EQ(screen.width, 800);
        if (const char* folder = std::getenv("QM_SCREENSHOT_DIR"))
            WritePng(std::string(folder) + "/hud-" + c.level + ".png", screen);
        int differing = 0;
        for (int y = c.place.top; y < c.place.bottom; ++y)
            for (int x = c.place.left; x < c.place.right; ++x)
                if (Distance(screen.argb[size_t(y) * 800 + x], screen.argb[size_t(y) * 800 + c.plainColumn]) > 2)
                    ++differing;
        EXPECT_EQ(differing, 0) << "pixels where the hidden " << c.part << " leaves something drawn";
    }
}
