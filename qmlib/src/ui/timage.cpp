/*
 * Shows a shared texture using a stored scale, alpha, flip bits and quarter-turn flag. Init reads
 * the style, picks the texture and hands it to SetTexture, which derives the window size;
 * SetRotated derives it again when the turn changes. The setters mark the window manager dirty,
 * and Draw builds a draw spec from the stored values, drawing nothing without a texture or a
 * renderer.
 */
#include "ui/timage.h"

#include "app/tplatform.h"
#include "render/tdrawspec.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "ui/twindowmanager.h"
#include "ui/twindowstyle.h"

#include <cmath>

namespace
{

void MarkDirty()
{
    if (TWindowManager* manager = TWindowManager::Get())
        manager->SetDirty();
}

// The display size for "autoscale"; 800 by 600 when no platform runs.
void DisplaySize(int* width, int* height)
{
    *width = 800;
    *height = 600;
    bool fullscreen = false;
    if (TPlatform* platform = TPlatform::Get())
        platform->GetDisplaySize(width, height, &fullscreen);
}

} // namespace

// The address of Create serves as the class id, which makes it distinct from the ids of other
// classes without a central list.
const TClassId TImage::ClassId = reinterpret_cast<TClassId>(&TImage::Create);

TWindow* TImage::Create()
{
    return new TImage(true);
}

TImage::TImage(bool isStatic) : mScale(1.0f), mAlpha(1.0f), mDrawFlags(0), mRotated(false)
{
    if (isStatic)
        AddConstructorFlags(kWindowStatic);
    SetFlags(GetFlags() | kWindowOpaque);
}

TImage::~TImage()
{
    mTexture.reset();
}

void TImage::Init(TWindowStyle& style)
{
    TString image = style.GetString("image", TString());
    TString mask = style.GetString("mask", TString());
    float scale = static_cast<float>(style.GetNumber("scale", 1.0));
    bool alpha = style.GetBool("alpha", false);
    bool mipmap = style.GetBool("mipmap", false);
    if (style.GetBool("hflip", false))
        mDrawFlags |= TDrawSpec::kFlipX;
    if (style.GetBool("vflip", false))
        mDrawFlags |= TDrawSpec::kFlipY;
    if (style.GetBool("rotate", false))
        mRotated = true;

    int options = (mipmap ? TTexture::kMipmap : 0) | (alpha ? TTexture::kForceAlpha : 0);
    if (alpha)
        SetFlags(GetFlags() & ~static_cast<uint32_t>(kWindowOpaque));
    std::shared_ptr<TTexture> texture;
    if (mask.Length() > 0 && image.Length() > 0)
        texture = TTexture::GetWithMask(image, mask, options);
    else if (image.Length() > 0)
        texture = TTexture::Get(image, options);

    // An explicit scale other than 1 takes precedence over autoscale.
    if (texture && scale == 1.0f && style.GetBool("autoscale", false))
    {
        int dw = 0;
        int dh = 0;
        DisplaySize(&dw, &dh);
        float xr = texture->GetWidth() != 0 ? static_cast<float>(dw) / texture->GetWidth() : 1.0f;
        float yr = texture->GetHeight() != 0 ? static_cast<float>(dh) / texture->GetHeight() : 1.0f;
        // The height ratio is used when the display is taller than the picture, otherwise the
        // width ratio. On an 800 by 600 display a 400 by 300 picture gets 2.0, and a 1024 by 768
        // one gets 800 / 1024 = 0.78125.
        scale = yr > 1.0f ? yr : xr;
    }
    SetTexture(texture, scale);
    TWindow::Init(style);
}

void TImage::SizeToTexture()
{
    if (!mTexture)
        return;
    // Adding 0.5 before truncating rounds to the nearest pixel: a width of 25 at scale 0.5 gives
    // 12.5 + 0.5 = 13.
    int w = static_cast<int>(std::trunc(mScale * static_cast<float>(mTexture->GetWidth()) + 0.5f));
    int h = static_cast<int>(std::trunc(mScale * static_cast<float>(mTexture->GetHeight()) + 0.5f));
    if (mRotated)
        SetSize(h, w);
    else
        SetSize(w, h);
}

void TImage::SetTexture(const std::shared_ptr<TTexture>& texture, float scale)
{
    mTexture = texture;
    mScale = scale;
    SizeToTexture();
    MarkDirty();
}

void TImage::SetAlpha(float alpha)
{
    mAlpha = alpha;
    bool opaque = alpha == 1.0f && mTexture && !mTexture->HasAlpha();
    uint32_t flags = GetFlags();
    SetFlags(opaque ? flags | kWindowOpaque : flags & ~static_cast<uint32_t>(kWindowOpaque));
    MarkDirty();
}

void TImage::SetDrawFlags(int flags)
{
    // Other bits are dropped here; Draw adds kRegPoint itself.
    mDrawFlags = flags & (TDrawSpec::kFlipX | TDrawSpec::kFlipY);
    MarkDirty();
}

void TImage::SetRotated(bool rotated)
{
    // Sizing again just on a real change keeps a window size set elsewhere when the same value is
    // passed twice.
    if (rotated != mRotated && mTexture)
    {
        mRotated = rotated;
        SizeToTexture();
    }
    // Without a texture the flag is still stored, so a later SetTexture swaps the sides.
    mRotated = rotated;
    MarkDirty();
}

void TImage::Draw()
{
    if (!mTexture)
        return;
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer)
        return;
    // Remembers whether this call opened the 2D mode, so that a mode the caller had already opened
    // stays open afterwards.
    bool entered = !renderer->Is2d() && renderer->Begin2d();
    TDrawSpec spec(TVec2(0, 0), mAlpha, mScale, mDrawFlags | TDrawSpec::kRegPoint);
    if (mRotated)
    {
        // A quarter turn about the top-left corner, moved down by the picture's height.
        spec.mMatrix.Rotate(static_cast<float>(M_PI / 2));
        spec.mMatrix[2] = TVec3(0.0f, static_cast<float>(mTexture->GetHeight()), 1.0f);
    }
    mTexture->Draw(spec);
    if (entered)
        renderer->End2d();
}
