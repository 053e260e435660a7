// Rectangle fills and the start and end of render targets, which are drawn in
// the top-left of the back buffer and copied into their texture at the end.
#include <algorithm>
#include <cstdint>

#include "base/log.h"
#include "render/trenderer.h"
#include "win32/dxcontext.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxlinks.h"
#include "win32/dxplatform.h"

// Fills rectangles with one colour and brackets drawing into a texture. A fill goes out as a quad
// while the renderer is drawing and no target texture is given, and as a DirectDraw colour fill
// otherwise. BeginRenderTarget records the texture and mode, pushes a viewport of the texture's
// size and starts a draw; EndRenderTarget ends that draw, pops the viewport and copies the drawn
// region into the texture in the way the mode asks. Both work on mRenderTargetTexture,
// mRenderTargetMode and mTargetViewport, and an empty mRenderTargetTexture means that no target is
// open.
#define DISPLAY_ERROR(r) LogDxError((r), "dxdisplayhandler", __LINE__)

namespace
{
// One channel of a fill word: the mask's share of a 0..1 component. Components
// outside 0..1 keep the low bits of the truncated product, as the drawn quads
// do; the product goes through 64 bits so that no conversion overflows.
DWORD FillChannel(DWORD mask, float component)
{
    // For a mask of 0xF800 and a component of 0.5 the product is 31744 (0x7C00), and the mask cuts
    // it to 0x7800, which is 15 of 31 steps.
    const double product = static_cast<double>(component) * static_cast<double>(mask);
    // Written as a negated range test so that a NaN, which fails both comparisons, also ends here;
    // the integer conversion below is undefined for it.
    if (!(product > -9.2e18 && product < 9.2e18))
        return 0;
    // A component of 2.0 on mask 0xFF gives 510 (0x1FE), of which 0xFE is kept.
    return mask & static_cast<DWORD>(static_cast<uint64_t>(static_cast<int64_t>(product)));
}
} // namespace

void TDxDisplayHandler::FillRect(const TRect& rect, const TVec4& colour,
                                 const std::shared_ptr<TTexture>& target)
{
    TPlatformData* d = mData;
    TRenderer* renderer = TRenderer::Peek();

    if (!target && renderer && renderer->IsDrawing())
    {
        // Inside a frame the fill is an untextured quad.
        const bool was3d = renderer->Is3d();
        // 3D drawing is closed before 2D is looked at, and both are put back at the end, so the
        // caller finds the renderer in the state it left.
        if (was3d)
            renderer->End3d();
        const bool was2d = renderer->Is2d();
        if (!was2d)
            renderer->Begin2d();

        // The rectangle comes in display coordinates and the quad is drawn relative to the
        // viewport: a left edge of 110 in a viewport starting at 100 becomes 10.
        const float left = static_cast<float>(rect.left - d->mViewport.left);
        const float top = static_cast<float>(rect.top - d->mViewport.top);
        const float right = static_cast<float>(rect.right - d->mViewport.left);
        const float bottom = static_cast<float>(rect.bottom - d->mViewport.top);
        TVec2 corners[4] = {TVec2(left, top), TVec2(right, top), TVec2(right, bottom), TVec2(left, bottom)};
        const TVec2 uv[2] = {TVec2(0.0f, 0.0f), TVec2(1.0f, 1.0f)};
        // The colour's own alpha reaches the vertices only while a mode 4 target is open;
        // otherwise the quad carries alpha 1.
        const bool alphaTarget = d->mRenderTargetTexture && d->mRenderTargetMode == 4;
        TVertex vertices[4];
        BuildQuadVertices(TVec2(0.0f, 0.0f), vertices, corners, uv, TMat3(), alphaTarget ? colour.w : 1.0f,
                          colour.x, colour.y, colour.z);

        const std::shared_ptr<TTexture> texture = renderer->GetTexture();
        renderer->SetTexture(nullptr);
        renderer->SetBlendMode(0);
        TVertexSet set;
        set.SetLVertices(vertices, 4);
        renderer->DrawVertices(TRenderer::kTriangleFan, set);
        renderer->SetTexture(texture);

        if (!was2d)
            renderer->End2d();
        if (was3d)
            renderer->Begin3d();
        return;
    }

    // Otherwise a colour fill of the target or of the back buffer.
    IDirectDrawSurface7* surface = target ? DxTextureSurface(target.get()) : d->mContext->GetBackBuffer();
    if (!surface)
        return;
    TRect bounds;
    if (target)
        bounds = TRect(0, 0, DxTextureWidth(target.get()), DxTextureHeight(target.get()));
    else
    {
        // Blt refuses rectangles that reach outside the surface, so the fill is clipped here by
        // hand, also to the renderer's clip and the frame clip.
        bounds.Intersect(renderer ? renderer->GetClipRect() : d->mDisplayRect, d->mDisplayRect);
        if (d->mFrameClipOn)
            bounds.Intersect(bounds, d->mFrameClip);
    }

    TRect r = rect;
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
    // A rectangle wholly outside the bounds is not an error, just nothing to fill.
    if (r.right <= r.left || r.bottom <= r.top)
        return;

    TPlatformWin32* p = DxPlatformWin32();
    if (!target && p && p->IsActiveX())
    {
        // Scaling follows the clipping because the bounds are in unscaled units. Every edge is
        // truncated alike, so two fills that share an edge still meet: 3 at a scale of 1.5 becomes
        // 4 for both.
        const float scale = p->GetViewportScaleX();
        r = TRect(static_cast<int>(static_cast<float>(r.left) * scale),
                  static_cast<int>(static_cast<float>(r.top) * scale),
                  static_cast<int>(static_cast<float>(r.right) * scale),
                  static_cast<int>(static_cast<float>(r.bottom) * scale));
    }

    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    surface->GetPixelFormat(&format);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    // The masks do not overlap, so the sum cannot carry from one channel into another. White on a
    // 5-6-5 surface is 0xF800 + 0x07E0 + 0x001F = 0xFFFF, and a missing alpha mask adds 0.
    fx.dwFillColor = FillChannel(format.dwRBitMask, colour.x) + FillChannel(format.dwGBitMask, colour.y) +
                     FillChannel(format.dwBBitMask, colour.z) +
                     FillChannel(format.dwRGBAlphaBitMask, colour.w);
    RECT area = {r.left, r.top, r.right, r.bottom};
    const HRESULT result = surface->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    if (FAILED(result))
        DISPLAY_ERROR(result);
}

// Returns true only with a draw open, which EndRenderTarget then has to close. A texture without a
// surface marks the display broken before any state is changed.
bool TDxDisplayHandler::BeginRenderTarget(const std::shared_ptr<TTexture>& texture, int mode)
{
    TPlatformData* d = mData;
    if (!d->mDevice || d->mBroken)
        return false;
    IDirectDrawSurface7* surface = DxTextureSurface(texture.get());
    if (!surface)
    {
        SetBroken();
        return false;
    }
    TPlatformWin32* p = DxPlatformWin32();

    d->mRenderTargetMode = mode;
    d->mRenderTargetTexture = texture;
    WaitFlipDone();
    if (p)
        p->SuspendViewportScale(); // render targets are drawn unscaled
    const int width = DxTextureWidth(texture.get());
    const int height = DxTextureHeight(texture.get());
    PushViewport(0, 0, width, height);
    d->mTargetViewport = d->mViewport;
    DxSetDirty();

    // Both failure exits below share this, so that the recorded texture, the pushed viewport and
    // the suspended scale do not outlive a failed start.
    const auto undo = [&]()
    {
        d->mRenderTargetTexture.reset();
        PopViewport();
        if (p)
            p->ResumeViewportScale();
    };

    const int displayWidth = d->mDisplayRect.right - d->mDisplayRect.left;
    const int displayHeight = d->mDisplayRect.bottom - d->mDisplayRect.top;
    // Modes 2 and 3 draw on top of the texture's present picture, so it is first copied to the
    // top-left corner. The region is cut to the display: a 1024x1024 texture on an 800x600 display
    // copies 800x600.
    if (mode == 2 || mode == 3)
    {
        RECT region = {0, 0, std::min(d->mTargetViewport.right, displayWidth),
                       std::min(d->mTargetViewport.bottom, displayHeight)};
        // A missing render target takes the same failure path as a failed copy.
        const HRESULT r = d->mRenderTarget
                              ? d->mRenderTarget->Blt(&region, surface, &region, DDBLT_WAIT, nullptr)
                              : E_POINTER;
        if (FAILED(r))
        {
            DISPLAY_ERROR(r);
            WriteLog("BeginRenderTarget failed because of the above DX error.");
            undo();
            return false;
        }
    }
    // Mode 4 starts from transparent black. The texture and mode are already recorded, so FillRect
    // writes alpha 0 on its quad route as well.
    if (mode == 4)
        FillRect(TRect(0, 0, width, height), TVec4(0.0f, 0.0f, 0.0f, 0.0f), nullptr);

    WaitFlipDone();
    if (!BeginDraw(false))
    {
        undo();
        return false;
    }
    return true;
}

void TDxDisplayHandler::EndRenderTarget()
{
    TPlatformData* d = mData;
    TPlatformWin32* p = DxPlatformWin32();
    if (p)
        p->ResumeViewportScale();
    if (!d->mRenderTargetTexture)
        return;
    EndDraw(false);
    PopViewport();

    const int displayWidth = d->mDisplayRect.right - d->mDisplayRect.left;
    const int displayHeight = d->mDisplayRect.bottom - d->mDisplayRect.top;
    // The size comes from the viewport saved at the start, because PopViewport has already
    // replaced the current one.
    RECT region = {0, 0, std::min(d->mTargetViewport.right, displayWidth),
                   std::min(d->mTargetViewport.bottom, displayHeight)};
    d->mTargetViewport = d->mDisplayRect;

    // This reference keeps the texture alive until the copy is done, whatever happens to the
    // member.
    const std::shared_ptr<TTexture> texture = d->mRenderTargetTexture;
    if (d->mRenderTargetMode >= 0 && d->mRenderTargetMode <= 3)
    {
        IDirectDrawSurface7* surface = DxTextureSurface(texture.get());
        const DWORD bits = d->mContext->GetDisplayMode().ddpfPixelFormat.dwRGBBitCount;
        if (bits == 32 && !surface)
        {
            SetBroken();
            d->mRenderTargetTexture.reset();
            return;
        }
        bool copied = false;
        // The direct copy is tried only at 32 bits. Other depths, and a copy that fails, go
        // through DxCopyTargetToTexture.
        if (bits == 32 && d->mRenderTarget)
            copied = SUCCEEDED(surface->Blt(&region, d->mRenderTarget, &region, DDBLT_WAIT, nullptr));
        if (!copied)
            DxCopyTargetToTexture(d->mRenderTarget, texture.get(), region);
        // Mode 1 alone among 0 to 3 keeps the alpha that the copy produced.
        if (d->mRenderTargetMode != 1)
            DxMakeTextureOpaque(texture.get());
    }
    else if (d->mRenderTargetMode == 4)
    {
        DxCopyTargetAlpha(d->mRenderTarget, texture.get());
    }
    d->mRenderTargetTexture.reset();
}
