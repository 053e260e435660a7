// The puzzles' own cursors as screens open over a mini-game and close again:
// the hand of a carried piece, and the pieces, bottles and labels that follow
// the mouse. Input reaches the puzzle through the window manager, as the
// platform hands it on.
#include <functional>

#include <gtest/gtest.h>

#include "game/framework/actionsprite.h"
#include "game/minigames/headlineview.h"
#include "game/minigames/photopoursprites.h"
#include "game/minigames/photopourview.h"
#include "game/minigames/photoshakeview.h"
#include "game/minigames/puzzlesupport.h"
#include "render/ttexture.h"
#include "tests/minigames/puzzlefixture.h"
#include "tests/support/platformaccess.h"
#include "tests/support/windowevents.h"

namespace
{

class PuzzleCoverTest : public PuzzleViewTest
{
protected:
    void SetUp() override
    {
        PuzzleViewTest::SetUp();
        mManager->RegisterWindowType("HeadlineView", &HeadlineView::Create);
        mManager->RegisterWindowType("PhotoPourView", &PhotoPourView::Create);
        mManager->RegisterWindowType("PhotoShakeView", &PhotoShakeView::Create);
        PutPicture("cover/piece", 40, 40);
        PutPicture("cover/frame", 300, 200);
    }

public:
    // The table's rows below open their puzzle and press through these.
    void MoveTo(float x, float y)
    {
        SendWindowEvent(mManager, kEventMouseMove, static_cast<int>(x), static_cast<int>(y));
    }
    void ClickAt(float x, float y) { ClickWindowAt(mManager, static_cast<int>(x), static_cast<int>(y)); }
    // A screen over the puzzle, as the pause screen or the case file opens.
    TModalWindow* Cover() { return Open("MakeDialog{ Window{ name = 'panel', x = 0, y = 0, w = 800, h = 600 } }"); }

    // The software cursor the platform shows, by the game's two names.
    std::string Cursor()
    {
        const std::shared_ptr<TTexture>& shown = PlatformState(mPlatformObject).SoftwareCursor();
        if (shown && shown == TTexture::GetSurfaceImage("ui/common/cursors/handcursorsoftware"))
            return "hand";
        if (shown && shown == TTexture::GetSurfaceImage("ui/common/cursors/genericcursorsoftware"))
            return "generic";
        return shown ? "other" : "none";
    }
    static bool MouseShown() { return TPlatform::Get()->IsMouseVisible(); }

    template <class View>
    View* OpenView(const char* controller, const char* view, const char* level, const std::string& table)
    {
        TWindow* window = OpenPuzzle(controller, view, level, table);
        return window && window->IsKindOf(View::ClassId) ? static_cast<View*>(window) : nullptr;
    }
};

// What one puzzle carries: it is opened, something is picked up through the
// window manager, and the sprite that then follows the mouse is returned.
struct Carrying
{
    const char* name;
    // Whether the puzzle shows the hand while it carries.
    bool hand;
    std::function<const TSprite*(PuzzleCoverTest&)> pick;
};

TEST_F(PuzzleCoverTest, WhatFollowsTheMouseGivesWayToTheScreenOnTopAndComesBackWhereTheMouseIs)
{
    const Carrying cases[] = {
        {"assembly", true,
         [](PuzzleCoverTest& t) -> const TSprite*
         {
             auto* view = t.OpenView<EquipmentView>(
                 "EquipmentGame", "EquipmentView", "mag_test01",
                 "parts = { { unready = 'test/cover/piece', ready = 'test/cover/piece', drag = 'test/cover/piece', "
                 "unreadyX = 100, unreadyY = 100, readyX = 400, readyY = 300 } }");
             if (!view)
                 return nullptr;
             t.ClickAt(100, 100);
             return view->GetCarried() == 0 ? view->GetPart(0).get() : nullptr;
         }},
        {"headline", true,
         [](PuzzleCoverTest& t) -> const TSprite*
         {
             auto* view = t.OpenView<HeadlineView>("HeadlineGame", "HeadlineView", "hlg_test01",
                                                   "tutorialid = -1, headline = 'hlg_headline01_headline', "
                                                   "clue = 'hlg_headline01_clue'");
             if (!view)
                 return nullptr;
             for (int i = 0; i < HeadlineView::kPlaces; ++i)
             {
                 const HeadlineView::TrayPlace& place = view->GetPlace(i);
                 if (place.block < 0)
                     continue;
                 const int block = place.block;
                 t.ClickAt(place.centre.x, place.centre.y);
                 return view->GetHeld() == block ? view->GetBlock(block).sprite.get() : nullptr;
             }
             return nullptr;
         }},
        {"torn picture", false,
         [](PuzzleCoverTest& t) -> const TSprite*
         {
             auto* view = t.OpenView<TornPictureView>(
                 "TornPictureGame", "TornPictureView", "tpg_test01",
                 "folder = 'test/cover/', objects = { { type = 'scenery', image = 'frame', imageX = 400, "
                 "imageY = 300 }, { type = 'item', whole = 'piece', wholeX = 300, wholeY = 250 } }");
             if (!view || view->GetPieceCount() != 1)
                 return nullptr;
             view->GetPiece(0).sprite->SetPosition(100, 100);
             t.ClickAt(100, 100);
             return view->GetCarried() == 0 ? view->GetPiece(0).sprite.get() : nullptr;
         }},
        {"pH bottle", false,
         [](PuzzleCoverTest& t) -> const TSprite*
         {
             auto* view = t.OpenView<PhotoPourView>("PhotoPourGame", "PhotoPourView", "pd1_test01",
                                                    "tutorialid = -1, initialvalue = 4, bottles = { 2 }");
             if (!view)
                 return nullptr;
             const TVec2 body = PositionOf(*view->GetBottle(0)) + TVec2(0, -20);
             t.ClickAt(body.x, body.y);
             return view->GetBottle(0)->GetState() == PhotoPourBottle::kHeld ? view->GetBottle(0).get() : nullptr;
         }},
        {"pH label", false,
         [](PuzzleCoverTest& t) -> const TSprite*
         {
             auto* view = t.OpenView<PhotoPourView>("PhotoPourGame", "PhotoPourView", "pd1_test01",
                                                    "tutorialid = -1, initialvalue = 4, bottles = { 2 }");
             if (!view)
                 return nullptr;
             const TVec2 at = PositionOf(*view->GetLabel(0));
             t.ClickAt(at.x, at.y);
             return view->GetLabel(0)->GetState() == PhotoPourLabel::kDragged ? view->GetLabel(0).get() : nullptr;
         }},
    };
    for (const Carrying& c : cases)
    {
        SCOPED_TRACE(c.name);
        // As every screen change ends.
        PuzzleSupport::SetGenericCursor();
        const TSprite* carried = c.pick(*this);
        ASSERT_TRUE(carried) << Log();
        const std::string carrying = c.hand ? "hand" : "generic";
        EXPECT_EQ(Cursor(), carrying);

        TModalWindow* cover = Cover();
        EXPECT_EQ(Cursor(), "generic");
        EXPECT_TRUE(MouseShown());
        MoveTo(333, 222);
        Close(cover);
        EXPECT_EQ(Cursor(), carrying);
        EXPECT_EQ(PositionOf(*carried), TVec2(333, 222));
        Close(mLayer);
    }
}

// An agitation lasts while the button is held down on the bottle; the
// release goes to the screen on top, so the agitation ends there and the
// bottle stands at rest when the puzzle is on top again.
TEST_F(PuzzleCoverTest, AnAgitationEndsUnderAScreenOnTop)
{
    auto* view = OpenView<PhotoShakeView>("PhotoShakeGame", "PhotoShakeView", "pd2_test01", "tutorialid = -1");
    ASSERT_TRUE(view);
    MoveTo(PhotoShakeView::kBottleX, PhotoShakeView::kBottleY);
    SendWindowEvent(mManager, kEventLeftDown, static_cast<int>(PhotoShakeView::kBottleX),
                    static_cast<int>(PhotoShakeView::kBottleY));
    MoveTo(PhotoShakeView::kBottleX + 30, PhotoShakeView::kBottleY - 20);
    ASSERT_TRUE(view->IsShaking());

    TModalWindow* cover = Cover();
    EXPECT_FALSE(view->IsShaking());
    EXPECT_EQ(PositionOf(*view->GetBottle()), TVec2(PhotoShakeView::kBottleX, PhotoShakeView::kBottleY));
    SendWindowEvent(mManager, kEventLeftUp, 333, 222);
    MoveTo(333, 222);
    Close(cover);
    EXPECT_FALSE(view->IsShaking());
    EXPECT_EQ(PositionOf(*view->GetBottle()), TVec2(PhotoShakeView::kBottleX, PhotoShakeView::kBottleY));
}

} // namespace
