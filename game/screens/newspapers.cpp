/*
 * Animates a newspaper page with a small state machine and moves the level flow on after a click.
 * PostInit reads the level table and has the view build the page, its texts and its foci. Each
 * Update then refreshes the frame time, lets the view's Step advance the motion by it, and checks
 * whether the view is done. Step spins and grows the page first and afterwards leaves it to
 * StepFocus to visit the foci in order. The click handler only sets a flag; the launch itself
 * happens in the controller's next Update.
 */
#include "game/screens/newspapers.h"

#include <memory>

#include <cmath>

#include "app/tplatform.h"
#include "data/stringtable.h"
#include "game/framework/contentvalues.h"
#include "game/framework/levelmanager.h"
#include "game/framework/settings.h"
#include "game/framework/widgetsupport.h"
#include "game/screens/hubsupport.h"
#include "render/trenderer.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "ui/tluaobject.h"
#include "ui/ttextsprite.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

namespace
{

const uint32_t kFrameMs = 16;
const char* const kSpinSound = "audio/sound/spinheadline.ogg";
const float kTwoPi = 6.2831855f;
// One turn per 500 ms.
const float kTurnPerMs = 0.012566371f;
// From a tenth to full size in 900 ms.
const float kGrowPerMs = 0.001f;
// The pan and zoom close a difference at 1/750 of it per ms.
const float kEaseMs = 750.0f;
// Easing closes just a share of the gap per frame, so without a snap the scale would creep towards
// the zoom, and StepFocus needs the two exactly equal before it counts down the wait.
const float kZoomSnap = 0.05f;
// Centred both ways in the block.
const int kTextAlignment = 5;
// A text's box and line height from the table, in pixels, are held to this.
const int kLargestBox = static_cast<int>(kContentCoordLimit);

} // namespace

// ---------------------------------------------------------------------------
// NewspapersView

const TClassId NewspapersView::ClassId = reinterpret_cast<TClassId>(&NewspapersView::Create);

TWindow* NewspapersView::Create()
{
    return new NewspapersView;
}

NewspapersView::NewspapersView() : mRoot(TSprite::Create(0)) {}

NewspapersView::~NewspapersView() = default;

void NewspapersView::Build(const TLuaTable* level)
{
    mPage = TSprite::Create(0, TTexture::Get(level ? level->GetString("bg") : TString()));
    // Same scale and position that Step starts from, so a draw before the first Step does not show
    // the page at full size.
    mPage->GetSpec().mMatrix.ScaleUniform(mScale);
    mPage->SetPosition(mX, mY);

    TStringTable* strings = TPlatform::Get() ? TPlatform::Get()->GetStringTable() : nullptr;
    std::unique_ptr<TLuaTable> texts = level ? level->GetTable("texts") : nullptr;
    // The loop uses texts without a null test and so relies on a count of 0 when the table is
    // missing.
    const int textCount = ContentCount(texts.get(), kMaxTexts, CurrentLevelName(), "texts");
    for (int i = 1; i <= textCount; ++i)
    {
        std::unique_ptr<TLuaTable> text = texts->GetTableAt(i);
        if (!text)
            continue;
        // Width and height are held to 0 or more before the cast; a -1 would become a huge
        // unsigned number.
        auto sprite = TTextSprite::Create(
            static_cast<unsigned>(ContentIntIn(*text, "w", 0, kLargestBox)),
            static_cast<unsigned>(ContentIntIn(*text, "h", 0, kLargestBox)), kTextAlignment,
            text->GetString("font"), ContentIntIn(*text, "lineheight", 0, kLargestBox), TVec4(0, 0, 0, 1), 0);
        sprite->SetPosition(ContentCoord(*text, "x"), ContentCoord(*text, "y"));
        sprite->SetText(strings ? strings->GetString(text->GetString("label")) : TString());
        // As children of the page the texts turn, grow and pan with it.
        mPage->AddChild(sprite);
        mTexts.push_back(sprite);
    }

    std::unique_ptr<TLuaTable> foci = level ? level->GetTable("foci") : nullptr;
    const int focusCount = ContentCount(foci.get(), kMaxFoci, CurrentLevelName(), "foci");
    for (int i = 1; i <= focusCount; ++i)
    {
        std::unique_ptr<TLuaTable> entry = foci->GetTableAt(i);
        Focus focus;
        if (entry)
        {
            focus.zoom = ContentCoord(*entry, "scale");
            // The point of the centred page that comes to the screen's centre.
            focus.x = 800.0f - ContentCoord(*entry, "x");
            // An entry at 400, 300 gives 400, 300 again, the page's starting position, so that
            // focus only zooms.
            focus.y = 600.0f - ContentCoord(*entry, "y");
        }
        mFoci.push_back(focus);
    }

    mRoot->AddChild(mPage);
}

void NewspapersView::Step()
{
    Settings* settings = Settings::Get();
    const float t = settings ? static_cast<float>(settings->GetFrameTime(false)) : 0.0f;
    if (mPhase == kSpinning)
    {
        mAngle += t * kTurnPerMs;
        // Full size comes after 900 ms, at 1.8 turns, so the spin runs on until the second turn is
        // complete just past 1000 ms. Setting the angle to exactly one turn then leaves the page
        // upright; before full size a finished turn is merely wrapped.
        if (mScale >= 1.0f && mAngle > kTwoPi)
        {
            mAngle = kTwoPi;
            mPhase = kFocusing;
        }
        else if (mScale < 1.0f && mAngle > kTwoPi)
            mAngle -= kTwoPi;
        mScale = std::min(mScale + t * kGrowPerMs, 1.0f);
    }
    else
        StepFocus(t);

    if (mPage)
    {
        TMat3 matrix;
        // Rebuilt from the stored values each frame, so rounding errors do not pile up. The
        // position is written last, which keeps scaling and rotation from shifting it.
        matrix.ScaleUniform(mScale);
        matrix.Rotate(mAngle);
        matrix[2] = TVec3(mX, mY, 1.0f);
        mPage->GetSpec().mMatrix = matrix;
    }
}

void NewspapersView::StepFocus(float t)
{
    if (mFocusIndex >= static_cast<int>(mFoci.size()))
        return;
    Focus& focus = mFoci[static_cast<size_t>(mFocusIndex)];
    // Exact comparison works because the branches below assign the target values once they are
    // close. The wait of 1000 ms runs only from here on: at 16 ms a frame it ends on the 63rd
    // frame, when 8 ms left becomes -8.
    if (mX == focus.x && mY == focus.y && mScale == focus.zoom)
    {
        if (focus.wait > 0)
        {
            focus.wait -= static_cast<int>(t);
            if (focus.wait < 1)
                ++mFocusIndex;
        }
        return;
    }
    const float dx = focus.x - mX;
    const float dy = focus.y - mY;
    if (std::fabs(dx) >= 1.0f || std::fabs(dy) >= 1.0f)
    {
        // A gap of 300 pixels closes by 6.4 in a 16 ms frame, and by less as it shrinks; under one
        // pixel on both axes the position snaps.
        mX += t * dx / kEaseMs;
        mY += t * dy / kEaseMs;
    }
    else
    {
        mX = focus.x;
        mY = focus.y;
    }
    // A zoom below the present scale is never reached: the page stays here.
    if (mScale < focus.zoom)
    {
        const float dz = focus.zoom - mScale;
        if (dz >= kZoomSnap)
            mScale += dz * t / kEaseMs;
        else
            mScale = focus.zoom;
    }
}

bool NewspapersView::OnMouseUp(const TWindowPoint&)
{
    // Clicks during growth are dropped, not remembered. The scale never shrinks, so once a click
    // counts, later ones do too.
    if (mScale >= 1.0f)
        mDone = true;
    return false;
}

void NewspapersView::Draw()
{
    DrawSpriteTree(*mRoot);
}

// ---------------------------------------------------------------------------
// Newspapers

const TClassId Newspapers::ClassId = reinterpret_cast<TClassId>(&Newspapers::Create);

TWindow* Newspapers::Create()
{
    return new Newspapers;
}

Newspapers::Newspapers()
{
    if (Settings* settings = Settings::Get())
        settings->StopMusic();
}

void Newspapers::Init(TWindowStyle& style)
{
    TWindow::Init(style);
    StartAnimation(kFrameMs, true, true, false);
}

void Newspapers::PostInit(TWindowStyle& style)
{
    TWindow::PostInit(style);
    LevelManager* levels = LevelManager::Get();
    std::unique_ptr<TLuaTable> flow = style.GetTable("flow");
    // Owned here and freed on return; the view keeps its own sprites and Focus values, not the
    // table.
    std::unique_ptr<TLuaTable> level = levels ? levels->ReadTransition(flow.get()) : nullptr;
    if (levels)
        levels->ReadFlow(flow.get());
    TWindow* view = FindChild("view", -1);
    if (view && view->IsKindOf(NewspapersView::ClassId))
    {
        mView = static_cast<NewspapersView*>(view);
        mView->Build(level.get());
    }
    if (Settings* settings = Settings::Get())
        settings->PlaySound(kSpinSound);
}

bool Newspapers::Update()
{
    if (TWindowManager* wm = TWindowManager::Get())
        wm->SetDirty();
    // Has to precede Step, which reads this frame time to advance the page.
    if (Settings* settings = Settings::Get())
        settings->UpdateFrameTime();
    if (!mView)
        return true;
    mView->Step();
    // Once: a launch uses up the next level, and a second one would open the
    // main menu.
    if (mView->IsDone() && !mLaunched)
        if (LevelManager* levels = LevelManager::Get())
        {
            // Set only when there is a level manager; without one the check repeats on every tick.
            mLaunched = true;
            levels->LaunchNext();
        }
    return true;
}
