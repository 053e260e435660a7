/*
 * A find-the-differences game: two pictures stand side by side, and a click on a differing region
 * marks it in both. SpotGame is the outer window; it hands the level to the SpotView it finds
 * among its children, then on every update has the view refresh its time and asks whether the game
 * is over. SpotView holds the paired regions, the number still to find and the penalty time, and
 * shows count and time through SpotHud. Build makes everything the view draws and tests against,
 * so it must run before play can start.
 */
#include "game/minigames/spotgame.h"

#include <cstdio>

#include "game/framework/contentvalues.h"
#include "game/framework/screenchanger.h"
#include "game/framework/widgetsupport.h"
#include "game/minigames/minigameplay.h"
#include "render/tdrawspec.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/tmodalwindow.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{
// Their addresses are the class ids of the sprites.
const char kSpotObjectClass = 0;
const char kSpotHudClass = 0;

const uint32_t kFrameMs = 16;
const int kCursorLayer = 10;
// Centred both ways.
const int kCentred = 5;

} // namespace

// ---------------------------------------------------------------------------
// SpotObject

const TClassId SpotObject::ClassId = &kSpotObjectClass;

std::shared_ptr<SpotObject> SpotObject::Create(int layer, const std::shared_ptr<TTexture>& texture)
{
    auto region = std::make_shared<SpotObject>(layer);
    region->SetTexture(texture);
    return region;
}

SpotObject::SpotObject(int layer) : TSprite(layer) {}

// Takes whole pixels in place of the base class's floats, so a region never stands between two
// pixels.
void SpotObject::SetPosition(int x, int y)
{
    TSprite::SetPosition(static_cast<float>(x), static_cast<float>(y));
}

// Each call adds another marker, so callers must check IsFound first, as SpotView::OnMouseDown
// does. Being a child, the marker goes wherever its region goes.
void SpotObject::MarkFound()
{
    mFound = 1;
    mMarker = TSprite::Create(0, TTexture::Get("prototype/objects/spotmarker"));
    AddChild(mMarker);
}

// ---------------------------------------------------------------------------
// SpotHud

const TClassId SpotHud::ClassId = &kSpotHudClass;

// SetCount and SetTime write into texts that only Build makes, so a HUD has to come from here and
// not straight from the constructor.
std::shared_ptr<SpotHud> SpotHud::Create(int layer)
{
    auto hud = std::make_shared<SpotHud>(layer);
    hud->Build();
    return hud;
}

SpotHud::SpotHud(int layer) : TSprite(layer) {}

void SpotHud::Build()
{
    const std::shared_ptr<TTexture> plate = TTexture::Get("prototype/objects/persuasionresultbg");
    auto make = [&](float x, const char* text) {
        std::shared_ptr<TTextSprite> sprite = TTextSprite::Create(64, 24, 0, TString(), 10, TVec4(0, 0, 0, 1), 0);
        sprite->SetFontSize(20);
        sprite->SetAlignment(kCentred);
        sprite->SetPosition(x, 60);
        sprite->SetTexture(plate);
        sprite->SetText(text);
        AddChild(sprite);
        return sprite;
    };
    // Both starting texts are soon replaced: SpotView::Build sets the real count and the first
    // UpdateTime the real time.
    mTime = make(100, "00:00");
    mCount = make(250, "3");
}

void SpotHud::SetCount(int count)
{
    char text[16];
    // From 10 up only the last two digits are kept, padded with a zero: 12 shows as "12" and 105
    // as "05".
    if (count < 10)
        std::snprintf(text, sizeof(text), "%d", count);
    else
        std::snprintf(text, sizeof(text), "%02d", count % 100);
    mCount->SetText(text);
}

void SpotHud::SetTime(int ms)
{
    if (ms < 0)
        ms = 0;
    char text[16];
    // Seconds, then tenths of a second: 65430 ms gives 65 and 654 % 10 = 4, so "65:4". The seconds
    // wrap at 100, so 100000 ms shows as "00:0".
    std::snprintf(text, sizeof(text), "%02d:%d", (ms / 1000) % 100, (ms / 100) % 10);
    mTime->SetText(text);
}

// ---------------------------------------------------------------------------
// SpotView

const TClassId SpotView::ClassId = reinterpret_cast<TClassId>(&SpotView::Create);

TWindow* SpotView::Create()
{
    return new SpotView;
}

SpotView::SpotView() : mRoot(TSprite::Create(0)) {}

SpotView::~SpotView() = default;

void SpotView::Build(const TLuaTable* level)
{
    const TString right = level ? level->GetString("background") : TString();
    const TString left = level ? level->GetString("backgroundbw") : TString();
    mLeft = TSprite::Create(0, TTexture::Get(left));
    // A sprite is placed by its centre, so moving each picture outwards by half its width makes
    // the two meet at x = 400. Two pictures 380 wide are centred at 210 and 590. A missing texture
    // counts as width 0 and leaves its sprite at 400.
    const int leftWidth = mLeft->GetTexture() ? mLeft->GetTexture()->GetWidth() : 0;
    mLeft->SetPosition(static_cast<float>(400 - leftWidth / 2), 300);
    mRight = TSprite::Create(0, TTexture::Get(right));
    const int rightWidth = mRight->GetTexture() ? mRight->GetTexture()->GetWidth() : 0;
    mRight->SetPosition(static_cast<float>(400 + rightWidth / 2), 300);
    mRoot->AddChild(mLeft);
    mRoot->AddChild(mRight);

    mHud = SpotHud::Create(0);
    mRoot->AddChild(mHud);

    std::unique_ptr<TLuaTable> original = level ? level->GetTable("original") : nullptr;
    std::unique_ptr<TLuaTable> alternate = level ? level->GetTable("alternate") : nullptr;
    // The "original" list alone sets the number of differences; entries of "alternate" beyond it
    // are ignored.
    mCount = MiniGameListCount(original.get(), kContentListLimit, "original");
    mRemaining = mCount;
    mHud->SetCount(mCount);
    // Always returns a region, on layer 0 at (0, 0) without a picture if the entry is missing, so
    // that mFirst[i] and mSecond[i] stay a pair.
    auto region = [&](const TLuaTable* list, int i) {
        std::unique_ptr<TLuaTable> entry = list ? list->GetTableAt(i) : nullptr;
        const int layer = entry ? ContentInt(*entry, "layer") : 0;
        const TString image = entry ? entry->GetString("image") : TString();
        std::shared_ptr<SpotObject> object =
            SpotObject::Create(layer, image.Length() > 0 ? TTexture::Get(image) : nullptr);
        // Whole pixels, as the prototype placed them.
        object->SetPosition(entry ? static_cast<int>(ContentCoord(*entry, "x")) : 0,
                            entry ? static_cast<int>(ContentCoord(*entry, "y")) : 0);
        mRoot->AddChild(object);
        return object;
    };
    for (int i = 1; i <= mCount; ++i)
    {
        mFirst.push_back(region(original.get(), i));
        // A missing counterpart is an empty region that no click finds.
        mSecond.push_back(region(alternate.get(), i));
    }

    mCursor = TSprite::Create(kCursorLayer, TTexture::Get("prototype/hud/simplecursor", TTexture::kForceAlpha));
    mCursor->GetSpec().mFlags |= TDrawSpec::kRegPoint;
    mCursor->SetPosition(400, 300);
    // Hidden until OnMouseMove finds the mouse over one of the pictures.
    mCursor->SetVisible(false);
    mRoot->AddChild(mCursor);

    // Started last, so the time spent loading pictures is not taken from the player.
    mClock.Reset();
    mClock.Start();
}

void SpotView::UpdateTime()
{
    if (!mHud)
        return;
    // Misses count as time already spent, so a penalty shortens the game without touching the
    // clock. The sum is made in 64 bits.
    const long long elapsed = static_cast<long long>(mClock.GetTime()) + mPenalty;
    // At exactly the limit the display already shows zero, but the clock is paused only once the
    // limit is passed.
    if (elapsed <= kTimeLimit)
    {
        mHud->SetTime(static_cast<int>(kTimeLimit - elapsed));
        return;
    }
    mClock.Pause();
    mHud->SetTime(0);
}

bool SpotView::Hits(const std::shared_ptr<TSprite>& sprite, int x, int y) const
{
    // A null sprite is never hit, which also covers mouse input that comes before Build has made
    // the pictures.
    return sprite && sprite->HitTest(x, y, mRoot->GetSpec(), -1, 0);
}

void SpotView::Draw()
{
    DrawSpriteTree(*mRoot);
}

bool SpotView::OnMouseDown(const TWindowPoint& p)
{
    // A click beside both pictures is not taken and costs nothing.
    if (!Hits(mLeft, p.x, p.y) && !Hits(mRight, p.x, p.y))
        return false;
    for (int i = 0; i < mCount; ++i)
    {
        // Testing the first of the pair is enough, since both are always marked together. A found
        // region no longer catches clicks, so clicking it again counts as a miss unless another
        // region lies there.
        if (mFirst[i]->IsFound())
            continue;
        // A click finds at most one difference; where regions overlap, the one listed first and
        // not yet found wins.
        if (Hits(mSecond[i], p.x, p.y) || Hits(mFirst[i], p.x, p.y))
        {
            mFirst[i]->MarkFound();
            mSecond[i]->MarkFound();
            --mRemaining;
            mHud->SetCount(mRemaining);
            return true;
        }
    }
    mPenalty += kMissPenalty;
    return true;
}

bool SpotView::OnMouseMove(const TWindowPoint& p)
{
    if (!mCursor)
        return false;
    // The cursor stands on the other picture at the same place.
    auto mirror = [&](const TSprite& from, const TSprite& to) {
        // This row of the matrix holds the sprite's position. The mouse's offset from one centre
        // is added to the other: with centres at 210 and 590, a mouse at x = 600 is 10 right of
        // the right one, so the cursor goes to 220.
        const TVec3& a = from.GetSpec().mMatrix[2];
        const TVec3& b = to.GetSpec().mMatrix[2];
        mCursor->SetPosition(b.x + (static_cast<float>(p.x) - a.x), b.y + (static_cast<float>(p.y) - a.y));
        mCursor->SetVisible(true);
    };
    if (Hits(mRight, p.x, p.y))
        mirror(*mRight, *mLeft);
    else if (Hits(mLeft, p.x, p.y))
        mirror(*mLeft, *mRight);
    else
        mCursor->SetVisible(false);
    return false;
}

// ---------------------------------------------------------------------------
// SpotGame

const TClassId SpotGame::ClassId = reinterpret_cast<TClassId>(&SpotGame::Create);

TWindow* SpotGame::Create()
{
    return new SpotGame;
}

SpotGame::SpotGame()
{
    // The quit button's script reaches OnQuitClick by this global name, so the two have to match.
    mGlobals.Bind("SpotGameOnBtnQuitClick", this, &SpotGame::OnQuitClick);
}

SpotGame::~SpotGame() = default;

void SpotGame::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    // Asks for an update every 16 ms, about 60 a second, which is what drives Update.
    StartAnimation(kFrameMs, true, true, false);
}

void SpotGame::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    std::unique_ptr<TLuaTable> level = style.GetTable("level");
    TWindow* view = FindChild("view", -1);
    // The kind is checked before the cast, because a script could give the name "view" to some
    // other window. In that case no level is built and Update only asks for a redraw.
    if (view && view->IsKindOf(SpotView::ClassId))
    {
        mView = static_cast<SpotView*>(view);
        mView->Build(level.get());
    }
}

bool SpotGame::Update()
{
    TWindowManager* wm = TWindowManager::Get();
    if (wm)
        wm->SetDirty();
    if (!mView)
        return true;
    mView->UpdateTime();
    // Pushing the layer stops this layer's clock, and with it this task.
    if (mView->IsOver() && wm)
    {
        // The script fills the new layer before it is pushed, so it already has its contents when
        // it comes up over the game.
        auto* layer = new TModalWindow;
        wm->RunWindowScript(layer, "scripts/talkgameover.lua");
        wm->PushModal(layer);
    }
    return true;
}

void SpotGame::OnQuitClick()
{
    // Without a screen changer the click does nothing and the game goes on.
    if (ScreenChanger* changer = GetScreenChanger())
        changer->Begin("scripts/demomenu.lua", 0, 0, 0);
}
