// The puzzle views on the mini-game fixture: the real view of the game under
// test inside its real controller, small one-colour pictures written below
// the working folder, and mouse events handed straight to the view.
#pragma once

#include <ostream>
#include <string>

#include "game/minigames/equipmentview.h"
#include "game/minigames/lineview.h"
#include "game/minigames/tornpictureview.h"
#include "tests/minigames/minigamefixture.h"
#include "tests/support/pngreference.h"

// Points compared and printed in the tests' expectations.
inline bool operator==(const TVec2& a, const TVec2& b)
{
    return a.x == b.x && a.y == b.y;
}
inline void PrintTo(const TVec2& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ")";
}

class PuzzleViewTest : public MiniGameTest
{
protected:
    void SetUp() override
    {
        MiniGameTest::SetUp();
        // The stand-in view gives way to the puzzles' own.
        mManager->RegisterWindowType("TornPictureView", &TornPictureView::Create);
        mManager->RegisterWindowType("EquipmentView", &EquipmentView::Create);
        mManager->RegisterWindowType("LineView", &LineView::Create);
    }

    // A picture of one colour (0xAARRGGBB) under assets/test/<name>.png.
    void PutPicture(const std::string& name, int width, int height, uint32_t colour = 0xFF808080u)
    {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.argb.assign(static_cast<size_t>(width) * height, colour);
        const std::filesystem::path path = mRoot / ("assets/test/" + name + ".png");
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WritePng(path.string(), picture));
        ClearAssetIndex();
        BuildAssetIndex();
    }

    // The controller of the type over the view of the type, on the level
    // "name" whose table is the text given.
    TWindow* OpenPuzzle(const std::string& controller, const std::string& view, const std::string& name,
                        const std::string& table, const std::string& parent = "")
    {
        Run("gTestFlow = { { name = '" + name + "', next = 'map_next01'" +
            (parent.empty() ? std::string() : ", parent = '" + parent + "'") + ", table = { " + table +
            " } } }");
        mLevels->Launch(name.c_str());
        mChanger.mScripts.clear();
        mLayer = Open("MakeDialog{ " + controller +
                      "{ name = 'basewindow', x = 0, y = 0, w = 800, h = 600, flow = gTestFlow, " + view +
                      "{ name = 'view', x = 0, y = 0, w = 800, h = 600 }, "
                      "Window{ name = 'skip', x = 10, y = 10, w = 50, h = 20 } } }");
        TWindow* window = mLayer->FindChild("basewindow", -1);
        mGame = window && window->IsKindOf(MiniGame::ClassId) ? static_cast<MiniGame*>(window) : nullptr;
        EXPECT_TRUE(mGame) << Log();
        mSettings->RestartFrameClock();
        mSeen->clear();
        MarkLog();
        return mGame ? mGame->FindChild("view", -1) : nullptr;
    }

    static TWindowPoint At(float x, float y)
    {
        TWindowPoint p;
        p.x = static_cast<int>(x);
        p.y = static_cast<int>(y);
        return p;
    }
    static TVec2 PositionOf(const TSprite& sprite)
    {
        return TVec2(sprite.GetSpec().mMatrix[2].x, sprite.GetSpec().mMatrix[2].y);
    }
    bool Shown(const char* name)
    {
        TWindow* window = mLayer ? mLayer->FindChild(name, -1) : nullptr;
        return window && (window->GetFlags() & kWindowShown);
    }
    void ShowSkip()
    {
        TWindow* skip = mLayer->FindChild("skip", -1);
        skip->SetFlags(skip->GetFlags() | kWindowShown);
    }
    int Count(const std::vector<std::string>& sounds, const std::string& name)
    {
        int n = 0;
        for (const std::string& s : sounds)
            n += s == name ? 1 : 0;
        return n;
    }
};
