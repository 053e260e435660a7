/*
 * Keeps a tree of sprites, each with a transform, an optional drawable and children, and draws,
 * measures and hit-tests it. Parents own their children through shared pointers, while a child
 * points back with a plain pointer that must be cleared whenever the two part. Drawing and
 * measuring go down the tree, combining each sprite's spec with its parent's and counting a depth
 * limit down. The hit test builds on both: the bounds reject a point cheaply, then the tree is
 * drawn into a tiny shared texture and one pixel's alpha decides.
 */
#include "render/tsprite.h"

#include <algorithm>
#include <cmath>

#include "app/tplatform.h"
#include "base/tcolor.h"
#include "render/trenderer.h"
#include "render/ttexture.h"

namespace
{

// Its address is the class id.
const char kSpriteClass = 0;

int gLiveSprites = 0;
// The 4 x 4 alpha texture of the pixel hit test, shared by every sprite
// from the first pixel test until the last sprite is gone.
std::shared_ptr<TTexture> gHitTestTexture;

void PublishLiveCount()
{
    TPlatform::SetSetting("current_sprite_count", TString::Format("%d", gLiveSprites));
}

} // namespace

const TClassId TSprite::ClassId = &kSpriteClass;
// Inverted, with left and top far beyond right and bottom; it is what a sprite without a drawable
// starts its bounds from.
const TRect TSprite::kEmptyBounds(10000000, 10000000, -10000000, -10000000);

std::shared_ptr<TSprite> TSprite::Create(int layer, const std::shared_ptr<TTexture>& drawable)
{
    std::shared_ptr<TSprite> sprite = std::make_shared<TSprite>(layer);
    if (drawable)
    {
        sprite->SetTexture(drawable);
    }
    return sprite;
}

TSprite::TSprite(int layer) : mLayer(layer)
{
    ++gLiveSprites;
    PublishLiveCount();
}

TSprite::~TSprite()
{
    // Children held elsewhere outlive this sprite, so their back pointers must be cleared first.
    RemoveAllChildren();
    if (--gLiveSprites == 0)
    {
        gHitTestTexture.reset();
    }
    PublishLiveCount();
}

int TSprite::GetLiveCount()
{
    return gLiveSprites;
}

void TSprite::AddChild(const std::shared_ptr<TSprite>& child)
{
    // Adding a sprite to the parent it already has changes nothing, not even its place among its
    // siblings.
    if (!child || child->mParent == this)
    {
        return;
    }
    // The old parent's list may hold the last other reference: keep ours.
    std::shared_ptr<TSprite> keep = child;
    if (child->mParent)
    {
        child->mParent->RemoveChild(keep);
    }
    mChildren.push_back(keep);
    SortChildren();
    keep->mParent = this;
}

bool TSprite::RemoveChild(const std::shared_ptr<TSprite>& child)
{
    // Only direct children are searched; a deeper descendant gives false.
    auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (it == mChildren.end())
    {
        return false;
    }
    (*it)->mParent = nullptr;
    mChildren.erase(it);
    return true;
}

void TSprite::RemoveAllChildren()
{
    for (const std::shared_ptr<TSprite>& child : mChildren)
    {
        child->mParent = nullptr;
    }
    // Moved out first: a child's destructor must not see a half-cleared list.
    std::vector<std::shared_ptr<TSprite>> gone;
    gone.swap(mChildren);
}

void TSprite::SortChildren()
{
    // Draw relies on this order. Being stable, the sort keeps equal layers in list order, so a
    // newly added child is drawn over its siblings of the same layer.
    std::stable_sort(mChildren.begin(), mChildren.end(),
                     [](const std::shared_ptr<TSprite>& a, const std::shared_ptr<TSprite>& b)
                     { return a->mLayer < b->mLayer; });
}

void TSprite::SetLayer(int layer)
{
    if (layer == mLayer)
    {
        return;
    }
    mLayer = layer;
    if (mParent)
    {
        mParent->SortChildren();
    }
}

void TSprite::SetTexture(const std::shared_ptr<TTexture>& drawable)
{
    mDrawable = drawable;
}

void TSprite::SetPosition(float x, float y)
{
    // Row 2 of the matrix holds the translation, so rotation and scale stay as they are.
    mSpec.mMatrix[2].x = x;
    mSpec.mMatrix[2].y = y;
}

void TSprite::SetPositionInt(int x, int y)
{
    SetPosition(static_cast<float>(x), static_cast<float>(y));
}

void TSprite::GetPositionInt(int* x, int* y) const
{
    *x = static_cast<int>(mSpec.mMatrix[2].x);
    *y = static_cast<int>(mSpec.mMatrix[2].y);
}

// A hidden sprite hides its whole subtree. Depth 0 draws the own image alone, 1 adds the direct
// children, and a negative depth sets no limit, since counting down moves it away from 0.
void TSprite::Draw(const TDrawSpec& parent, int depth)
{
    if (!mVisible)
    {
        return;
    }
    const TDrawSpec spec = TDrawSpec::Combine(mSpec, parent);
    // Shared by both loops: the second resumes at the first child whose layer is 0 or more.
    size_t next = 0;
    if (depth != 0)
    {
        // Negative layers first, behind the own image.
        for (; next < mChildren.size() && mChildren[next]->mLayer < 0; ++next)
        {
            mChildren[next]->Draw(spec, depth - 1);
        }
    }
    if (mDrawable)
    {
        mDrawable->Draw(spec);
    }
    if (depth != 0)
    {
        for (; next < mChildren.size(); ++next)
        {
            mChildren[next]->Draw(spec, depth - 1);
        }
    }
}

void TSprite::GetBounds(TRect& out, const TDrawSpec& parent, int depth)
{
    const TDrawSpec spec = TDrawSpec::Combine(mSpec, parent);
    if (mDrawable)
    {
        float w, h;
        if (spec.mFlags & TDrawSpec::kSourceRect)
        {
            w = static_cast<float>(spec.mSourceRect.right - spec.mSourceRect.left);
            h = static_cast<float>(spec.mSourceRect.bottom - spec.mSourceRect.top);
        }
        else
        {
            w = static_cast<float>(mDrawable->GetWidth());
            h = static_cast<float>(mDrawable->GetHeight());
        }
        // The top-left corner relative to the sprite's origin. A 100 x 40 image without a
        // registration point spans (-50, -20) to (50, 20); with one at (10, 5) it spans (-10, -5)
        // to (90, 35).
        const TVec2 p0 = (spec.mFlags & TDrawSpec::kRegPoint) ? -spec.mRegPoint : TVec2(-w / 2, -h / 2);
        const TVec2 corners[4] = {p0, p0 + TVec2(w, 0), p0 + TVec2(w, h), p0 + TVec2(0, h)};
        TVec2 lo = TransformPoint(corners[0], spec.mMatrix);
        TVec2 hi = lo;
        for (int i = 1; i < 4; ++i)
        {
            // Rotation can make any corner the outermost, so all four are transformed.
            const TVec2 p = TransformPoint(corners[i], spec.mMatrix);
            lo = TVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
            hi = TVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
        }
        out = TRect(static_cast<int>(lo.x), static_cast<int>(lo.y), static_cast<int>(hi.x),
                    static_cast<int>(hi.y));
    }
    else
    {
        out = kEmptyBounds;
    }
    if (depth != 0)
    {
        for (const std::shared_ptr<TSprite>& child : mChildren)
        {
            TRect childBounds;
            child->GetBounds(childBounds, spec, depth - 1);
            out.Union(out, childBounds);
        }
    }
}

bool TSprite::HitTest(int x, int y, const TDrawSpec& parent, int threshold, int depth)
{
    if (!mDrawable && !GetSettingBool("hittestchildren"))
    {
        return false;
    }
    if (!mVisible)
    {
        return false;
    }
    TRect bounds;
    GetBounds(bounds, parent, depth);
    if (!bounds.Contains(x, y))
    {
        return false;
    }
    // A negative threshold asks for the bounding box test only.
    if (threshold < 0)
    {
        return true;
    }

    if (!gHitTestTexture)
    {
        gHitTestTexture = TTexture::CreateEmpty(4, 4, true);
    }
    TRenderer* renderer = TRenderer::Get();
    if (!gHitTestTexture || !renderer || !renderer->BeginRenderTarget(gHitTestTexture, 4))
    {
        return false;
    }
    // Clears the pixel read back below, which would otherwise keep the alpha of an earlier test.
    renderer->FillRect(TRect(1, 1, 2, 2), TVec4(0, 0, 0, 0));
    const bool in2d = renderer->Begin2d();
    // Shifted so that the point lands on pixel (1, 1).
    TDrawSpec shifted = parent;
    // For the point (200, 150) everything moves by (-199, -149).
    shifted.mMatrix[2].x -= static_cast<float>(x - 1);
    shifted.mMatrix[2].y -= static_cast<float>(y - 1);
    Draw(shifted, depth);
    if (in2d)
    {
        renderer->End2d();
    }
    renderer->EndRenderTarget();

    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!gHitTestTexture->Lock(pixels, pitch))
    {
        return false;
    }
    // Row 1, column 1; pitch counts 32-bit pixels here, not bytes.
    const int alpha = TColor(pixels[pitch + 1]).GetAlpha();
    if (threshold > 240 && renderer->GetRenderOption("16bitmode").ToInt() != 0)
    {
        // Thresholds 241 to 255 all become 240, so in this mode an alpha of 240 is enough.
        threshold &= ~0xF;
    }
    const bool hit = alpha >= threshold;
    gHitTestTexture->Unlock();
    return hit;
}
