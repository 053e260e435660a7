/*
 * Covers the screen, swaps the modal layers behind the cover and uncovers the new screen, driven
 * by elapsed milliseconds. Setup must come first: it stores the target and builds the sprites for
 * the type. Step then sends each tick to the routine of that type, which raises the cover, calls
 * SwapScreens once it is full and lowers it again. The fades work on the window's own picture and
 * alpha, while the circle and the snapshot are sprites under one root. The covering flag tells the
 * two halves apart, and a false result ends the change.
 */
#include "game/framework/transitionwindow.h"

#include <algorithm>

#include "base/log.h"
#include "game/framework/basewindow.h"
#include "game/framework/blackfillsprite.h"
#include "game/framework/settings.h"
#include "render/trenderer.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "render/ttexturedata.h"
#include "ui/tbutton.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"

namespace
{

const char* const kFadePicture = "ui/common/bg/fade";
const char* const kCirclePicture = "ui/common/bg/transition_circle_shrink";

const int kScreenWidth = 800;
const int kScreenHeight = 600;
const float kCentreX = 400.0f;
const float kCentreY = 300.0f;

// Alpha per millisecond of the fades; type 1 runs at a quarter of it.
const float kFadeRate = 4.0f / 1000.0f;
// At 0.002 per millisecond the snapshot needs 500 ms to reach full alpha.
const float kSnapshotRate = 2.0f / 1000.0f;
const float kSnapshotHold = 1000.0f;
// Share of the current scale lost or gained per millisecond, so the wipe is exponential: a 16 ms
// step gives 0.15 and multiplies the scale by 0.85 while closing and by 1.15 while opening. From
// scale 1, closing takes 33 such steps.
const float kCircleRate = 0.009375f;
// Below this the circle counts as closed.
const float kCircleClosed = 0.005f;
// A step longer than the whole shrink would turn the scale negative, and a
// negative or zero scale never grows back to 1: the circle stops just above 0.
const float kSmallestCircle = 0.001f;

// Starting scales of the bands when the circle picture reaches the screen edge.
const float kSideMinimum = 0.125f;
const float kTopBottomMinimum = 0.08f;

// Index of the bands in mFills. The registration, gap and open arrays below are written in the
// same order, so a change here must be made there too.
enum
{
    kLeft,
    kRight,
    kTop,
    kBottom
};

TWindowManager* Manager()
{
    return TWindowManager::Get();
}

// Answers a dialog as its cancel button would. The visitor collects the button, and the class is
// checked before the cast because the cancel entry need not be a TButton; without such a button
// nothing is pressed.
void PressCancel(TModalWindow* layer)
{
    FindDefault buttons;
    layer->VisitChildren(buttons, false);
    if (buttons.mCancel && buttons.mCancel->IsKindOf(TButton::ClassId))
        static_cast<TButton*>(buttons.mCancel)->Press();
}

// Requests a redraw. The circle and snapshot steps call it first because they change sprite specs
// directly.
void MarkFrame()
{
    if (TWindowManager* wm = Manager())
        wm->SetDirty();
}

// The scales sit on the diagonal of the sprite's matrix: x in the first row, y in the second.
void SetScaleX(TSprite& sprite, float scale)
{
    sprite.GetSpec().mMatrix[0].x = scale;
}

void SetScaleY(TSprite& sprite, float scale)
{
    sprite.GetSpec().mMatrix[1].y = scale;
}

} // namespace

// The address of the factory serves as the class identity that IsKindOf compares.
const TClassId TransitionWindow::ClassId = reinterpret_cast<TClassId>(&TransitionWindow::Create);

TWindow* TransitionWindow::Create()
{
    return new TransitionWindow;
}

// The root stands at the screen's centre, so positions of the sprites below it are offsets from
// (400, 300).
TransitionWindow::TransitionWindow() : mRoot(TSprite::Create(0))
{
    mRoot->SetPosition(kCentreX, kCentreY);
    // The screen's size until the fade picture sizes it, so the sprites still
    // draw when that picture is missing.
    SetSize(kScreenWidth, kScreenHeight);
}

// Leaves the overlays first, so that the manager keeps no pointer to a deleted window.
TransitionWindow::~TransitionWindow()
{
    if (TWindowManager* wm = Manager())
        wm->RemoveOverlay(this);
}

void TransitionWindow::Draw()
{
    // Only the fades raise the picture's alpha; a clear picture is not drawn.
    if (GetAlpha() > 0.0f)
        TImage::Draw();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer)
        return;
    // 2D mode is entered only when the renderer is not in it yet, and left below only if it was
    // entered here; a caller already drawing in 2D keeps its mode.
    const bool entered = !renderer->Is2d() && renderer->Begin2d();
    if (!renderer->Is2d())
        return;
    mRoot->Draw(TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, 0), -1);
    if (entered)
        renderer->End2d();
}

void TransitionWindow::Setup(const TString& targetScript, unsigned type, int centreX, int centreY)
{
    mTargetScript = targetScript;
    if (type > 4)
    {
        // Level data asking for a type that does not exist would otherwise
        // never finish its transition.
        WriteLog("Unknown transition type %u; fading instead", type);
        type = 0;
    }
    mType = type;
    mCentreX = centreX;
    mCentreY = centreY;
    mTargetOpen = false;

    // The controller of the leaving screen is stopped now, at the start of the cover, although its
    // layer stays open and visible until the swap.
    TWindowManager* wm = Manager();
    if (wm && wm->GetTopModal())
        if (TWindow* controller = wm->GetTopModal()->FindChild("basewindow", -1))
            controller->StopAnimation();

    // Types 2 to 4 leave this alpha at 0, so Draw skips the picture and shows just their sprites.
    SetTexture(TTexture::Get(kFadePicture), 1.0f);
    SetAlpha(0.0f);
    mCoveringIn = true;
    if (wm)
    {
        // Taken out before it is added, so a window still listed from an earlier change is not
        // entered twice.
        wm->RemoveOverlay(this);
        wm->AddOverlay(this);
    }

    switch (type)
    {
    case 2:
        if (mSnapshotSprite)
            mSnapshotSprite->SetVisible(false);
        BuildCircleGroup();
        break;
    case 3:
        TakeSnapshot();
        break;
    case 4:
        // The snapshot joins the root before the circle group, which puts the wipe above it. The
        // group stays hidden until the snapshot's hold is over; SnapshotCircleStep reads that
        // visibility as its phase.
        TakeSnapshot();
        BuildCircleGroup();
        mCircleGroup->SetVisible(false);
        break;
    default:
        break;
    }
}

// Returning true during the quit question keeps the task alive with the cover frozen. The waiting
// time is not made up afterwards, since the manager moves its time mark on every tick.
bool TransitionWindow::Step(float elapsed)
{
    // The change would answer the question No when it swaps the screens; held
    // until the player answers, a Yes always ends the game.
    if (QuitCheckIsOpen())
        return true;
    switch (mType)
    {
    case 1:
        // A quarter of the time gives a quarter of the speed: 1000 ms each way instead of 250.
        return FadeStep(elapsed / 4.0f);
    case 2:
        return CircleStep(elapsed);
    case 3:
        return SnapshotStep(elapsed);
    case 4:
        return SnapshotCircleStep(elapsed);
    default:
        return FadeStep(elapsed);
    }
}

bool TransitionWindow::FadeStep(float elapsed)
{
    const float change = elapsed * kFadeRate;
    float alpha = GetAlpha();
    if (mCoveringIn)
    {
        alpha += change;
        // The swap waits until alpha would pass 1. With 16 ms steps of 0.064, the 15th reaches
        // 0.96 and the 16th would give 1.024, so the screens change there, after 256 ms.
        if (alpha > 1.0f)
        {
            SwapScreens();
            SetAlpha(1.0f);
            mCoveringIn = false;
            return true;
        }
        SetAlpha(alpha);
        return true;
    }
    alpha -= change;
    if (alpha < 0.0f)
    {
        return EndCover();
    }
    SetAlpha(alpha);
    return true;
}

// The wipe of type 2, and the last phase of type 4. It shrinks the circle until it counts as
// closed, swaps the screens, then grows it back to full size, moving the bands after every change
// of scale.
bool TransitionWindow::CircleStep(float elapsed)
{
    MarkFrame();
    const float f = elapsed * kCircleRate;
    float scale = GetCircleScale();
    if (mCoveringIn)
    {
        if (scale >= kCircleClosed)
        {
            scale *= 1.0f - f;
            // A step of 160 ms gives f = 1.5 and a factor of -0.5; the scale becomes 0.001
            // instead, which counts as closed below and can still grow.
            if (scale <= 0.0f)
                scale = kSmallestCircle;
            SetCircleScale(scale);
            PlaceFills(false);
        }
        // Tests the scale just reduced, so the swap comes in the same step that closes the circle.
        if (scale < kCircleClosed)
        {
            // Type 4 arrives here with its snapshot still showing the old screen. It has to go
            // while the circle is closed, or the opening circle would reveal it instead of the new
            // screen.
            if (mSnapshotSprite && mSnapshotSprite->IsVisible())
                DropSnapshot();
            mCoveringIn = false;
            SwapScreens();
        }
        return true;
    }
    if (scale < 1.0f)
    {
        scale *= 1.0f + f;
        SetCircleScale(scale);
        PlaceFills(false);
    }
    if (scale >= 1.0f)
    {
        DropCircleGroup();
        return EndCover();
    }
    return true;
}

// Fades the snapshot in, holds it, swaps the screens and fades it out. The alpha lives in the
// sprite's spec, not in the window.
bool TransitionWindow::SnapshotStep(float elapsed)
{
    MarkFrame();
    const float change = elapsed * kSnapshotRate;
    if (!mSnapshotSprite)
        return EndCover();
    TDrawSpec& spec = mSnapshotSprite->GetSpec();
    if (mCoveringIn)
    {
        const float alpha = spec.mAlpha + change;
        if (alpha <= 1.0f)
        {
            spec.mAlpha = alpha;
            return true;
        }
        // Once full, alpha plus the change exceeds 1 on each further step, so those steps land
        // here and use up the 1000 ms hold. The step that first passes 1 already counts towards
        // it.
        mHoldTime -= elapsed;
        if (mHoldTime <= 0.0f)
        {
            SwapScreens();
            mCoveringIn = false;
            if (mSnapshotTexture)
                mSnapshotTexture->Clear();
        }
        spec.mAlpha = 1.0f;
        return true;
    }
    const float alpha = spec.mAlpha - change;
    if (alpha >= 0.0f)
    {
        spec.mAlpha = alpha;
        return true;
    }
    // Type 3 builds no circle; this removes a group that TakeSnapshot found from an earlier change
    // and merely hid.
    DropCircleGroup();
    // Left attached, every such transition would keep a screen-sized texture.
    DropSnapshot();
    return EndCover();
}

// Two phases, told apart by whether the circle group is visible: first the snapshot fades in and
// holds, then each step goes to CircleStep, which also does the swap.
bool TransitionWindow::SnapshotCircleStep(float elapsed)
{
    MarkFrame();
    if (mCircleGroup && mCircleGroup->IsVisible())
        return CircleStep(elapsed);
    if (!mSnapshotSprite)
        return EndCover();
    TDrawSpec& spec = mSnapshotSprite->GetSpec();
    const float alpha = spec.mAlpha + elapsed * kSnapshotRate;
    if (alpha <= 1.0f)
    {
        spec.mAlpha = alpha;
        return true;
    }
    mHoldTime -= elapsed;
    if (mHoldTime <= 0.0f && mCircleGroup)
    {
        // The circle still has the scale of 1 it was built with, so the wipe starts fully open on
        // the next step.
        mCircleGroup->SetVisible(true);
        mCoveringIn = true;
    }
    spec.mAlpha = 1.0f;
    return true;
}

// The false is the result of Step, so the step routines can return this call directly.
bool TransitionWindow::EndCover()
{
    if (TWindowManager* wm = Manager())
        wm->RemoveOverlay(this);
    return false;
}

// ---------------------------------------------------------------------------
// Pictures

void TransitionWindow::BuildCircleGroup()
{
    DropCircleGroup();
    mCircleGroup = TSprite::Create(0);
    mRoot->AddChild(mCircleGroup);

    mCircle = TSprite::Create(0, TTexture::Get(kCirclePicture));
    TDrawSpec& spec = mCircle->GetSpec();
    spec.mRegPoint = TVec2(kCentreX, kCentreY);
    spec.mFlags |= TDrawSpec::kRegPoint;
    // The position is relative to the root at (400, 300): a centre of (500, 200) gives (100,
    // -100), which is (500, 200) on screen again. The registration point makes the picture scale
    // about that spot.
    mCircle->SetPosition(static_cast<float>(mCentreX) - kCentreX, static_cast<float>(mCentreY) - kCentreY);
    SetCircleScale(1.0f);

    const std::shared_ptr<TTexture> fade = TTexture::Get(kFadePicture);
    // Each band is pinned at the edge facing the circle: the left band at its right edge, the top
    // band at its bottom edge, and so on. Scaling then stretches it away from the circle, towards
    // the screen's edge.
    const TVec2 registration[4] = {TVec2(800, 300), TVec2(0, 300), TVec2(400, 600), TVec2(400, 0)};
    for (int side = 0; side < 4; ++side)
    {
        mFills[side] = std::make_shared<TBlackFillSprite>(0);
        mFills[side]->SetTexture(fade);
        mFills[side]->GetSpec().mRegPoint = registration[side];
        mFills[side]->GetSpec().mFlags |= TDrawSpec::kRegPoint;
    }
    PlaceFills(true);

    mCircleGroup->AddChild(mCircle);
    for (const std::shared_ptr<TSprite>& fill : mFills)
        mCircleGroup->AddChild(fill);
}

// Combines the root's and the group's states by hand and passes them as the parent state. This
// works before the circle has joined the group, which BuildCircleGroup relies on when it first
// places the bands.
TRect TransitionWindow::CircleBounds()
{
    const TDrawSpec rootState = TDrawSpec::Combine(mRoot->GetSpec(), TDrawSpec(TVec2(0, 0), 1.0f, 1.0f, 0));
    const TDrawSpec groupState =
        mCircleGroup ? TDrawSpec::Combine(mCircleGroup->GetSpec(), rootState) : rootState;
    TRect bounds;
    mCircle->GetBounds(bounds, groupState, 0);
    return bounds;
}

void TransitionWindow::PlaceFills(bool initial)
{
    if (!mCircle)
        return;
    const TRect b = CircleBounds();
    const float l = static_cast<float>(b.left);
    const float t = static_cast<float>(b.top);
    const float r = static_cast<float>(b.right);
    const float bottom = static_cast<float>(b.bottom);
    const float width = static_cast<float>(kScreenWidth);
    const float height = static_cast<float>(kScreenHeight);

    // The positions are again relative to the root. With the circle's left edge at 100 the left
    // band is put at -299, screen x 101, one pixel inside the picture; the right band starts
    // exactly at the right edge.
    mFills[kLeft]->SetPosition(l - 399.0f, 0.0f);
    mFills[kRight]->SetPosition(r - 400.0f, 0.0f);
    mFills[kTop]->SetPosition(0.0f, t - 299.0f);
    mFills[kBottom]->SetPosition(0.0f, bottom - 300.0f);
    if (initial)
    {
        SetScaleX(*mFills[kLeft], b.left > 0 ? l / width : kSideMinimum);
        SetScaleX(*mFills[kRight], b.right < kScreenWidth ? (width - r) / width : kSideMinimum);
        SetScaleY(*mFills[kTop], b.top > 0 ? 1.01f * t / height : kTopBottomMinimum);
        SetScaleY(*mFills[kBottom],
                  b.bottom < kScreenHeight ? (height - bottom) / height : kTopBottomMinimum);
    }

    // A band whose gap to the screen edge is open must reach that edge: the
    // left and top bands end one pixel inside the circle picture, so their
    // gap is one pixel wider.
    const float gaps[4] = {l + 1.0f, width - r, t + 1.0f, height - bottom};
    const bool open[4] = {(b.left > 0), (b.right < kScreenWidth), (b.top > 0), (b.bottom < kScreenHeight)};
    // Bands are lengthened here but not shortened. With a left edge at 100 and a picture 800 wide,
    // the starting scale 0.125 covers 100 pixels of a 101 pixel gap and becomes 0.12625. When the
    // circle grows back the bands keep their length and slide outwards.
    for (int side = 0; side < 4; ++side)
    {
        if (!open[side])
            continue;
        TSprite& fill = *mFills[side];
        const bool horizontal = side == kLeft || side == kRight;
        const std::shared_ptr<TTexture> texture = fill.GetTexture();
        const float size =
            texture ? static_cast<float>(horizontal ? texture->GetWidth() : texture->GetHeight()) : 0.0f;
        // Without a picture there is no size to divide by, so the band keeps its scale.
        if (size <= 0.0f)
            continue;
        const float scale = horizontal ? fill.GetSpec().mMatrix[0].x : fill.GetSpec().mMatrix[1].y;
        if (size * scale < gaps[side])
        {
            if (horizontal)
                SetScaleX(fill, gaps[side] / size);
            else
                SetScaleY(fill, gaps[side] / size);
        }
    }
}

// Reads x alone, since SetCircleScale writes the same value to x and y. Without a circle the
// answer is 1, fully open.
float TransitionWindow::GetCircleScale() const
{
    return mCircle ? mCircle->GetSpec().mMatrix[0].x : 1.0f;
}

void TransitionWindow::SetCircleScale(float scale)
{
    if (!mCircle)
        return;
    mCircle->GetSpec().mMatrix[0].x = scale;
    mCircle->GetSpec().mMatrix[1].y = scale;
}

// Detaches the group from the root before the handles go; otherwise the root would still hold and
// draw it.
void TransitionWindow::DropCircleGroup()
{
    if (mCircleGroup)
        mRoot->RemoveChild(mCircleGroup);
    mCircleGroup.reset();
    mCircle.reset();
    for (std::shared_ptr<TSprite>& fill : mFills)
        fill.reset();
}

void TransitionWindow::DropSnapshot()
{
    if (mSnapshotSprite)
        mRoot->RemoveChild(mSnapshotSprite);
    mSnapshotSprite.reset();
    mSnapshotTexture.reset();
}

void TransitionWindow::TakeSnapshot()
{
    if (mCircleGroup)
        mCircleGroup->SetVisible(false);
    DropSnapshot();
    // Made even when there is no layer to copy: the snapshot steps end the change at once, without
    // a swap, if this sprite is missing.
    mSnapshotSprite = TSprite::Create(0);
    mRoot->AddChild(mSnapshotSprite);
    mHoldTime = kSnapshotHold;

    TWindowManager* wm = Manager();
    TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
    if (top)
    {
        mSnapshotTexture = TTexture::CreateEmpty(top->GetWidth(), top->GetHeight(), true);
        TRenderer* renderer = TRenderer::Peek();
        if (mSnapshotTexture && renderer && renderer->BeginRenderTarget(mSnapshotTexture, 0))
        {
            top->DrawTree(0);
            renderer->EndRenderTarget();
        }
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (mSnapshotTexture && mSnapshotTexture->Lock(pixels, pitch))
        {
            int width = 0;
            int height = 0;
            mSnapshotTexture->GetSurfaceSize(&width, &height);
            // The reported size is rounded up to even numbers; the surface
            // may be a pixel smaller.
            if (const TTextureData* data = mSnapshotTexture->GetTextureData())
            {
                width = std::min(width, data->mSurfaceWidth);
                height = std::min(height, data->mSurfaceHeight);
            }
            // The width is also kept within the pitch, so a row cannot run into the next one.
            GraySnapshotPixels(pixels, pitch, std::min(width, pitch), height);
            mSnapshotTexture->Unlock();
        }
    }
    mSnapshotSprite->SetTexture(mSnapshotTexture);
    mSnapshotSprite->SetAlpha(0.0f);
}

bool QuitCheckIsOpen()
{
    TWindowManager* wm = TWindowManager::Get();
    TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
    return top && top->GetName() == "quitverify";
}

// Works in place, row by row. Example: 0xFF6496C8 has red 100, green 150 and blue 200; the
// weighted sum is 140.5, times 0.9 is 126.45, so v is 126 and the pixel becomes 0xFF7E7E7E. White
// ends at 229, so v cannot overflow its byte.
void GraySnapshotPixels(uint32_t* pixels, int pitch, int width, int height)
{
    for (int y = 0; y < height; ++y)
    {
        uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int x = 0; x < width; ++x)
        {
            const uint32_t p = row[x];
            const float red = static_cast<float>((p >> 16) & 0xFF);
            const float green = static_cast<float>((p >> 8) & 0xFF);
            const float blue = static_cast<float>(p & 0xFF);
            const uint32_t v = static_cast<uint32_t>((0.59f * green + 0.30f * red + 0.11f * blue) * 0.9f);
            row[x] = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
        }
    }
}

// ---------------------------------------------------------------------------
// The swap

void TransitionWindow::SwapScreens()
{
    TWindowManager* wm = Manager();
    if (!wm)
        return;
    // The base screen has no parent and is never closed.
    while (TModalWindow* top = wm->GetTopModal())
    {
        if (!top->GetParent())
            break;
        // A layer over the screen's own is a dialog (the pause screen, the
        // quit check). Closed unanswered it would keep what it set while
        // open, so it is answered with its cancel button first.
        if (top->GetParent()->GetParent())
            PressCancel(top);
        // The controller hears of the exit before its layer is popped, while its window tree is
        // still there.
        TWindow* controller = top->FindChild("basewindow", -1);
        if (controller && controller->IsKindOf(BaseWindow::ClassId))
            static_cast<BaseWindow*>(controller)->OnScreenExit();
        wm->DoPopModal(top->GetIdText());
        // If the pop left the same layer on top, another round would repeat forever, so the loop
        // stops.
        if (wm->GetTopModal() == top)
            break;
    }
    // From here a launch comes from the arriving screen, already its own
    // level's, and waits for the change to end instead of being dropped.
    mTargetOpen = true;
    auto* layer = new TModalWindow;
    wm->PushModal(layer);
    wm->RunWindowScript(layer, mTargetScript);
    // The new screen's first frame counts from its start, not from the last
    // frame of the screen before.
    if (Settings* settings = Settings::Get())
        settings->RestartFrameClock();
}
