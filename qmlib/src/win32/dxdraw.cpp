// Drawing through the display handler: frames, the 2-D and 3-D device states,
// blend modes and texture stages, vertices with the 2-D projection, viewports,
// render options and the cursor and window forwarders.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log.h"
#include "compat/window/windows.h"
#include "render/trenderer.h"
#include "win32/dxcontext.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxlinks.h"
#include "win32/dxplatform.h"

// Drives the Direct3D 7 device one frame at a time, with TPlatformData holding the state that the
// methods share. BeginDraw checks the surfaces, opens the scene and clears depth; Begin2d or
// Begin3d then sets the device states, and the draw calls pick a vertex format through
// ApplyVertexKind before handing vertices over. EndDraw closes the scene, presents it and starts a
// restore when the result is a failure. Blend mode, render target and current texture together
// decide the texture stages, so a change to one of them can mean setting the stages again.
// Viewport, clip rectangle and display rectangle are intersected to find the part that projections
// are built for.
#define DISPLAY_ERROR(r) LogDxError((r), "dxdisplayhandler", __LINE__)

namespace
{
// Copies row by row into the sixteen floats that start at _11, so element (r, c) lands at index r
// * 4 + c. Row 3 of the matrix therefore fills _41 to _44, where Direct3D keeps the translation.
// FromD3D is the exact reverse.
D3DMATRIX ToD3D(const TMat4& m)
{
    D3DMATRIX d;
    float* out = &d._11;
    for (int r = 0; r < 4; ++r)
    {
        out[r * 4 + 0] = m.m[r].x;
        out[r * 4 + 1] = m.m[r].y;
        out[r * 4 + 2] = m.m[r].z;
        out[r * 4 + 3] = m.m[r].w;
    }
    return d;
}

TMat4 FromD3D(const D3DMATRIX& d)
{
    TMat4 m;
    const float* in = &d._11;
    for (int r = 0; r < 4; ++r)
        m.m[r] = TVec4(in[r * 4 + 0], in[r * 4 + 1], in[r * 4 + 2], in[r * 4 + 3]);
    return m;
}

TRect Intersection(const TRect& a, const TRect& b)
{
    TRect r;
    r.Intersect(a, b);
    return r;
}

// Both conditions count: mode 4 without a target texture is treated as ordinary drawing. The blend
// factors and the texture stages both ask this, and they must agree, because the alpha target's
// factors rely on its stages writing an alpha of 1.
bool IsRenderingToAlphaTarget(const TPlatformData* d)
{
    return d->mRenderTargetTexture && d->mRenderTargetMode == 4;
}

// Scratch list of expanded indexed draws, reused by every draw.
std::vector<TVertex> sExpanded;
} // namespace

HRESULT ApplyDeviceViewport(TRect rect, IDirect3DDevice7* device, const TRect& display)
{
    const int w = display.right - display.left;
    const int h = display.bottom - display.top;
    // The rectangle is relative to the display's corner, so only the display's size matters. The
    // order of the clamps keeps width and height from going negative. On a 640 x 480 display,
    // (-10, 20, 700, 500) becomes (0, 20, 640, 480). One wholly to the right, 700 to 800, shrinks
    // to the last column, 639 to 640, while one wholly to the left, -50 to -10, ends with a width
    // of 0.
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::max(rect.right, rect.left);
    rect.bottom = std::max(rect.bottom, rect.top);
    rect.left = std::min(rect.left, w - 1);
    rect.top = std::min(rect.top, h - 1);
    rect.right = std::min(rect.right, w);
    rect.bottom = std::min(rect.bottom, h);

    long x = rect.left, y = rect.top, width = rect.right - rect.left, height = rect.bottom - rect.top;
    TPlatformWin32* p = DxPlatformWin32();
    if (p && p->IsActiveX())
    {
        const float scale = p->GetViewportScaleX();
        x = static_cast<long>(static_cast<float>(x) * scale + 0.5f);
        y = static_cast<long>(static_cast<float>(y) * scale + 0.5f);
        width = static_cast<long>(static_cast<float>(width) * scale + 0.5f);
        height = static_cast<long>(static_cast<float>(height) * scale + 0.5f);
        if (scale != 0.0f)
        {
            // Position and size are rounded separately, so their sum can pass the scaled edge by a
            // pixel, and the size is cut back to fit. With scale 0.5 on a width of 640, x = 1
            // rounds to 1 and width 639 rounds to 320; 321 is past 320, so the width becomes 319.
            if (static_cast<float>(x + width) > static_cast<float>(w) * scale)
                width = static_cast<long>(static_cast<float>(w) * scale + 0.5f) - x;
            if (static_cast<float>(y + height) > static_cast<float>(h) * scale)
                height = static_cast<long>(static_cast<float>(h) * scale + 0.5f) - y;
        }
    }
    D3DVIEWPORT7 viewport = {static_cast<DWORD>(x),
                             static_cast<DWORD>(y),
                             static_cast<DWORD>(width),
                             static_cast<DWORD>(height),
                             0.0f,
                             1.0f};
    return device->SetViewport(&viewport);
}

// ---- Frames ----------------------------------------------------------------------------------

bool TDxDisplayHandler::BeginDraw(bool copyFront, const TRect* region)
{
    TPlatformData* d = mData;
    // Drops the region of an earlier frame first, so that none of the early returns below leaves
    // one in force and the front copy and depth clear run without it.
    SetFrameClip(nullptr);
    TDXContext* context = d->mContext;
    if (!d->mDevice || d->mBroken)
        return false;

    IDirectDrawSurface7* front = context->GetFrontBuffer();
    IDirectDrawSurface7* back = context->GetBackBuffer();
    if (!front || !back)
        return false;
    // A lost front buffer marks the display broken only while the application is in the
    // foreground. In the background the frame is just refused, and the next BeginDraw looks again.
    if (front->IsLost() == DDERR_SURFACELOST)
    {
        TPlatform* platform = TPlatform::Get();
        if (platform && platform->IsForeground())
            SetBroken();
        return false;
    }
    if (back->IsLost() == DDERR_SURFACELOST)
        return false;

    HRESULT r = front->GetFlipStatus(DDGFS_ISFLIPDONE);
    // A pending flip refuses the frame instead of waiting for it, so the caller must be ready to
    // try again. WaitFlipDone is the blocking counterpart. Other failures of the status call are
    // logged and the frame goes on.
    if (r == DDERR_WASSTILLDRAWING)
        return false;
    if (FAILED(r))
        DISPLAY_ERROR(r);

    // A flip leaves the picture before last in the back buffer: a frame that
    // redraws a part starts from the one on screen.
    if (region && d->mFullscreen)
        copyFront = true;
    if (copyFront && !context->CopyFrontToBack())
    {
        SetBroken();
        return false;
    }

    r = d->mDevice->BeginScene();
    if (r == DDERR_SURFACELOST)
    {
        WriteLog("TRenderer::BeginDraw: DDERR_SURFACELOST on BeginScene");
        // When the frame is itself drawn from within a restore, starting another would recurse, so
        // the display is marked broken instead.
        if (d->mInRestore)
        {
            SetBroken();
            return false;
        }
        Restore();
        // Restore can leave the display broken or without a device, so both are checked, and the
        // device pointer is read from the data again, before the single second attempt at
        // BeginScene.
        if (d->mBroken || !d->mDevice)
        {
            d->mInScene = false;
            return false;
        }
        r = d->mDevice->BeginScene();
        if (FAILED(r))
        {
            DISPLAY_ERROR(r);
            SetBroken();
            d->mInScene = false;
            return false;
        }
    }
    else if (FAILED(r))
    {
        DISPLAY_ERROR(r);
        d->mInScene = false;
        return false;
    }

    ++d->mWorkingCount;

    // A device clear reaches no further than the current viewport. The viewport is widened to the
    // whole display for the depth clear and then set back to the one in use; otherwise depth
    // values outside a small viewport would survive into this frame. Failures in these three steps
    // are logged without ending the frame.
    r = ApplyDeviceViewport(d->mDisplayRect, d->mDevice, d->mDisplayRect);
    if (FAILED(r))
        DISPLAY_ERROR(r);
    r = context->ClearDepth(D3DCLEAR_ZBUFFER);
    if (FAILED(r))
        DISPLAY_ERROR(r);
    r = ApplyDeviceViewport(d->mViewport, d->mDevice, d->mDisplayRect);
    if (FAILED(r))
        DISPLAY_ERROR(r);

    d->mInScene = true;
    SetFrameClip(region);
    return true;
}

// Keeps the record in TPlatformData and the device's clip in step. With null, mFrameClip keeps its
// old rectangle, so it means something only while mFrameClipOn is set. The record changes even
// when there is no device to tell.
void TDxDisplayHandler::SetFrameClip(const TRect* region)
{
    TPlatformData* d = mData;
    d->mFrameClipOn = region != nullptr;
    if (region)
        d->mFrameClip = *region;
    if (!d->mDevice)
        return;
    const RECT clip{region ? region->left : 0, region ? region->top : 0, region ? region->right : 0,
                    region ? region->bottom : 0};
    compat::SetDeviceFrameClip(d->mDevice, region ? &clip : nullptr);
}

// Answers 0 when no scene is open, so a call after a refused BeginDraw, or a second call in a row,
// does nothing. Otherwise it returns the result of the scene end or of the present, and a failure
// is still returned when Restore has been run for it.
int TDxDisplayHandler::EndDraw(bool present)
{
    TPlatformData* d = mData;
    if (!d->mInScene)
        return 0;
    d->mInScene = false;
    d->mFrameUnchanged = false;
    if (!d->mDevice)
        return 0;

    HRESULT r = d->mDevice->EndScene();
    // The region ends with the scene, before the present and before a possible restore, so neither
    // works under the clip of this frame.
    SetFrameClip(nullptr);
    if (r == D3DERR_SCENE_END_FAILED)
    {
        SetBroken();
        return r;
    }
    if (FAILED(r) && r != DDERR_SURFACELOST)
        DISPLAY_ERROR(r);

    TWindowManager* manager = TWindowManager::Get();
    // While the window manager has drawing suspended the scene is still closed, but nothing is
    // presented. A failed EndScene also skips the present and falls through to the restore below.
    if (present && !(manager && manager->mDrawingSuspended) && SUCCEEDED(r))
    {
        const compat::PresentCounts before = compat::GetPresentCounts();
        r = d->mContext->Present();
        const compat::PresentCounts after = compat::GetPresentCounts();
        // The frame counts as unchanged when the present took it in but put nothing new on screen.
        // If handed goes from 10 to 11 while shown stays at 7, the flag is set; if shown goes to 8
        // it is not. A failed or skipped present leaves it false.
        d->mFrameUnchanged = SUCCEEDED(r) && after.handed > before.handed && after.shown == before.shown;
    }

    if (r == DDERR_SURFACELOST)
    {
        WriteLog("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene");
        Restore();
    }
    else if (FAILED(r))
    {
        DISPLAY_ERROR(r);
        WriteLog("TPlatform::EndDraw: Unexpected error (see above) on UpdateFrame or EndScene");
        Restore();
    }
    return r;
}

// Packs two counters into one value: the display's own epoch in the upper half, the presenter's
// forgotten count below. Epoch 2 with a count of 5 gives 0x0000000200000005. The number is for
// comparing with an earlier one for equality, not for ordering.
uint64_t TDxDisplayHandler::GetScreenEpoch() const
{
    return (gDxScreenEpoch << 32) ^ static_cast<uint64_t>(compat::GetPresentCounts().forgotten);
}

// ---- 2-D and 3-D states -----------------------------------------------------------------------

bool TDxDisplayHandler::Begin2d()
{
    IDirect3DDevice7* device = mData->mDevice;
    if (device)
    {
        device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
        device->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
        SetTextureAddress(0, 0);
    }
    // The setters below record their values in TPlatformData and check for a device themselves, so
    // they run without one too. No projection is set here: ApplyVertexKind builds it at each draw
    // while the renderer is in 2-D.
    SetBlendMode(0);
    SetTextureFilter(1);
    SetZEnable(false);
    SetZWriteEnable(false);
    SetCullMode(0);
    const TMat4 identity;
    SetWorldTransform(identity);
    SetViewTransform(identity);
    return true;
}

void TDxDisplayHandler::End2d()
{
    // Goes through the renderer and not this class's SetTexture, because SetStagesForBlend asks
    // the renderer which texture is current.
    if (TRenderer* renderer = TRenderer::Peek())
        renderer->SetTexture(nullptr);
    const TMat4 identity;
    SetWorldTransform(identity);
    SetViewTransform(identity);
}

// Sets states only and leaves the transforms alone. A projection installed by an earlier 2-D draw
// stays on the device until SetPerspective or SetProjection replaces it, so the caller must set
// one before drawing in 3-D.
bool TDxDisplayHandler::Begin3d()
{
    IDirect3DDevice7* device = mData->mDevice;
    if (device)
    {
        device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, mData->mNoSpecularShading ? FALSE : TRUE);
        device->SetRenderState(D3DRENDERSTATE_CLIPPING, TRUE);
    }
    SetZEnable(true);
    SetZWriteEnable(true);
    SetBlendMode(0);
    SetTextureFilter(1);
    if (device)
        SetTextureAddress(1, 1);
    SetCullMode(3);
    return true;
}

// ---- Blend modes and texture stages --------------------------------------------------------------

void TDxDisplayHandler::SetBlendMode(int mode)
{
    TPlatformData* d = mData;
    d->mBlendMode = mode;
    IDirect3DDevice7* device = d->mDevice;
    if (!device || mode < 0 || mode > 4)
        return;

    const bool alphaTarget = IsRenderingToAlphaTarget(d);
    DWORD source = D3DBLEND_SRCALPHA, dest = D3DBLEND_INVSRCALPHA;
    bool blend = true;
    switch (mode)
    {
    case 0:
        // In an alpha target the stages put the source alpha into the colour and write an alpha of
        // 1, so SRCALPHA multiplies by 1 and ONE makes coverage add up: 0.5 already there plus
        // 0.25 drawn gives 0.75.
        dest = alphaTarget ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;
        break;
    case 1:
        blend = false;
        break;
    case 2:
        dest = D3DBLEND_ONE;
        break;
    case 3:
        // In an alpha target without mNewSubtractive the default factors stay. Since the written
        // alpha is 1 there, they come to 1 and 0, and the drawn value replaces what the target
        // held.
        if (!alphaTarget)
        {
            source = D3DBLEND_ZERO;
            dest = D3DBLEND_INVSRCCOLOR;
        }
        else if (d->mNewSubtractive)
        {
            source = D3DBLEND_ONE;
            dest = D3DBLEND_ONE;
        }
        break;
    case 4:
        source = D3DBLEND_ZERO;
        dest = D3DBLEND_SRCCOLOR;
        break;
    }
    if (blend)
    {
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest);
    }
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    SetStagesForBlend(mode);
}

void TDxDisplayHandler::SetStagesForBlend(int mode)
{
    TPlatformData* d = mData;
    IDirect3DDevice7* device = d->mDevice;
    if (!device)
        return;
    // White with full alpha, so that a stage reading TFACTOR gets 1 in each channel.
    device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFF);
    const auto stage = [device](D3DTEXTURESTAGESTATETYPE state, DWORD value)
    { device->SetTextureStageState(0, state, value); };

    if (!IsRenderingToAlphaTarget(d))
    {
        stage(D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // The alpha-target branch below points COLORARG2 at the replicated diffuse alpha when this
        // option is on. It has to be put back here, or ordinary drawing after such a target would
        // be tinted by alpha instead of the vertex colour.
        if (d->mNewRenderBlend)
            stage(D3DTSS_COLORARG2, D3DTA_CURRENT);
        stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
        // These modes don't take their blend from the source alpha: mode 1 has blending off and
        // mode 3 uses the source colour, so alpha is fixed at 1. The others multiply texture alpha
        // by the incoming alpha, so 0.5 and 0.5 give 0.25.
        if (mode == 1 || (mode == 3 && d->mNewSubtractive))
        {
            stage(D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
            stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        }
        else
        {
            stage(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            stage(D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        }
        return;
    }

    // Into an alpha render target the colour channels carry the source alpha
    // and the written alpha is 1.
    if (mode == 3 && d->mNewSubtractive)
    {
        stage(D3DTSS_COLORARG1, D3DTA_TFACTOR);
    }
    else
    {
        TRenderer* renderer = TRenderer::Peek();
        // Without a texture there is no texture alpha to read, so the vertex alpha alone becomes
        // the colour. This dependence is why SetTexture has to choose the stages again.
        const bool textured = renderer && renderer->GetTexture();
        if (textured)
        {
            stage(D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
            if (d->mNewRenderBlend)
            {
                stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
                stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
            }
        }
        else
        {
            stage(D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
            if (d->mNewRenderBlend)
                stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        }
    }
    // Without the option the first argument is taken alone, so a textured draw writes the
    // texture's alpha and ignores the vertex alpha: 0.5 and 0.5 give 0.5, where the modulating
    // form gives 0.25.
    if (!d->mNewRenderBlend)
        stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    stage(D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

// The stages are chosen from the renderer's current texture, not from this argument, so the
// renderer must already hold the new texture when it calls here.
void TDxDisplayHandler::SetTexture(const std::shared_ptr<TTexture>& texture)
{
    if (!IsDeviceValid())
        return;
    mData->mDevice->SetTexture(0, DxTextureSurface(texture.get()));
    // The alpha-render-target stages depend on whether a texture is set.
    SetStagesForBlend(mData->mBlendMode);
}

// Mode 0 samples the nearest texel and the nearest mip level, mode 1 blends between both. Other
// values leave the filters as they were.
void TDxDisplayHandler::SetTextureFilter(int mode)
{
    IDirect3DDevice7* device = mData->mDevice;
    if (!device)
        return;
    if (mode == 0)
    {
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    }
    else if (mode == 1)
    {
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
    }
}

// The value 1 wraps and 2 mirrors; the rest clamp. Begin2d passes 0, so filtering at an image's
// border doesn't pull in texels from the opposite edge, and Begin3d passes 1, so textures can
// tile.
void TDxDisplayHandler::SetTextureAddress(int u, int v)
{
    const auto mode = [](int value) -> DWORD {
        return value == 1 ? D3DTADDRESS_WRAP : value == 2 ? D3DTADDRESS_MIRROR : D3DTADDRESS_CLAMP;
    };
    if (IDirect3DDevice7* device = mData->mDevice)
    {
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, mode(u));
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, mode(v));
    }
}

// Kinds 2 and 3 cull clockwise and counter-clockwise triangles. Other kinds, such as the 0 that
// Begin2d passes, turn culling off.
void TDxDisplayHandler::SetCullMode(int kind)
{
    if (IDirect3DDevice7* device = mData->mDevice)
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, kind == 2   ? D3DCULL_CW
                                                        : kind == 3 ? D3DCULL_CCW
                                                                    : D3DCULL_NONE);
}

void TDxDisplayHandler::SetShadeMode(int kind)
{
    if (IDirect3DDevice7* device = mData->mDevice)
        device->SetRenderState(D3DRENDERSTATE_SHADEMODE, kind == 2 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}

// The flag is recorded even without a device, as in SetZWriteEnable, so the wanted setting is
// known when there is nothing to send it to.
void TDxDisplayHandler::SetZEnable(bool on)
{
    mData->mZEnable = on;
    if (IDirect3DDevice7* device = mData->mDevice)
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, on ? TRUE : FALSE);
}

void TDxDisplayHandler::SetZWriteEnable(bool on)
{
    mData->mZWrite = on;
    if (IDirect3DDevice7* device = mData->mDevice)
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, on ? TRUE : FALSE);
}

void TDxDisplayHandler::SetWorldTransform(const TMat4& m)
{
    if (IDirect3DDevice7* device = mData->mDevice)
    {
        D3DMATRIX d = ToD3D(m);
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &d);
    }
}

void TDxDisplayHandler::SetViewTransform(const TMat4& m)
{
    if (IDirect3DDevice7* device = mData->mDevice)
    {
        D3DMATRIX d = ToD3D(m);
        device->SetTransform(D3DTRANSFORMSTATE_VIEW, &d);
    }
}

// Unlike the depth flags, mProjection changes only when there is a device, so it follows what was
// last sent. The 2-D projection from ApplyVertexKind passes through here as well and overwrites a
// perspective stored before.
void TDxDisplayHandler::SetProjection(const TMat4& m)
{
    if (IDirect3DDevice7* device = mData->mDevice)
    {
        D3DMATRIX d = ToD3D(m);
        device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &d);
        mData->mProjection = m;
    }
}

// Builds the projection for the visible part of the viewport, so that clipping cuts the picture
// without squeezing it. The result holds for the rectangles as they are now: after a change of
// viewport or clip rectangle it must be called again. The viewport needs a width and height above
// 0, since both are divisors.
void TDxDisplayHandler::SetPerspective(float nearPlane, float farPlane, float fieldOfView, float aspect)
{
    TPlatformData* d = mData;
    if (!d->mDevice)
        return;
    d->mNearPlane = nearPlane;
    d->mFarPlane = farPlane;
    const TRect r = Intersection(Intersection(d->mViewport, d->mDisplayRect), d->mClipRect);
    const TRect& vp = d->mViewport;
    const float rw = static_cast<float>(r.right - r.left);
    const float rh = static_cast<float>(r.bottom - r.top);
    // An aspect of 0 asks for that of the visible part, height over width: 240 / 640 = 0.375.
    if (aspect == 0.0f)
        aspect = rh / rw;
    const float ratio = rh / static_cast<float>(vp.bottom - vp.top);
    // The tangent of the half angle shrinks with the visible height. For a 640 x 480 viewport
    // clipped to its top 240 rows the ratio is 0.5, so a field of view of 90 degrees becomes 2 *
    // atan(0.5), about 53 degrees.
    if (ratio != 1.0f)
    {
        const float half = std::tan(fieldOfView / 2.0f) * ratio;
        fieldOfView = 2.0f * std::atan(half);
    }
    // Measures how far the middle of the visible part lies from the middle of the viewport, in
    // half viewport sizes. It is (0, 0) when nothing is clipped; with only the top 240 of 480 rows
    // visible, y is (240 - 480) / 480 = -0.5.
    const TVec2 centre(
        static_cast<float>(r.right - vp.right + r.left - vp.left) / static_cast<float>(vp.right - vp.left),
        static_cast<float>(r.bottom - vp.bottom + r.top - vp.top) / static_cast<float>(vp.bottom - vp.top));
    d->mProjection.SetPerspective(nearPlane, farPlane, fieldOfView, aspect, centre);
    D3DMATRIX m = ToD3D(d->mProjection);
    d->mDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
}

void TDxDisplayHandler::SetAmbient(const TVec4& colour)
{
    if (IDirect3DDevice7* device = mData->mDevice)
        device->SetRenderState(D3DRENDERSTATE_AMBIENT, TColor(colour).argb);
}

void TDxDisplayHandler::SetMaterial(const D3DMATERIAL7& material)
{
    if (IDirect3DDevice7* device = mData->mDevice)
    {
        // The device call takes a pointer to non-const, so it gets a local copy and the caller's
        // material stays const.
        D3DMATERIAL7 copy = material;
        device->SetMaterial(&copy);
    }
}

// ---- Vertices ----------------------------------------------------------------------------------

DWORD TDxDisplayHandler::ApplyVertexKind(int kind)
{
    TPlatformData* d = mData;
    IDirect3DDevice7* device = d->mDevice;
    const bool lit = kind == 1 || kind == 2 || kind == 3;
    if (device)
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, lit ? FALSE : TRUE);
    if (kind == 3)
        return D3DFVF_TLVERTEX;
    const DWORD format = (kind == 1 || kind == 2) ? D3DFVF_LVERTEX : D3DFVF_VERTEX;

    TRenderer* renderer = TRenderer::Peek();
    if (renderer && renderer->Is2d())
    {
        // Coordinates count from the viewport's corner, but the device viewport begins where the
        // clip does. With the viewport at x = 100 and the clip at 130, ox is 30, so coordinate 30
        // falls at screen position 130 before the pixel offset, and clipping doesn't move the
        // picture.
        const int ox = std::max(d->mClipRect.left - d->mViewport.left, 0);
        const int oy = std::max(d->mClipRect.top - d->mViewport.top, 0);
        const TRect r = Intersection(Intersection(d->mViewport, d->mDisplayRect), d->mClipRect);
        const float w = static_cast<float>(r.right - r.left);
        const float h = static_cast<float>(r.bottom - r.top);
        const float p = d->mPixelOffset;
        D3DXMATRIX m;
        // Bottom and top are given so that y grows downwards. Subtracting p moves the picture by p
        // pixels: with p = -0.5 and ox = 0 the left edge is at 0.5, so coordinate 0 lands half a
        // pixel to the left, which lines texels up with Direct3D 7's pixel centres.
        D3DXMatrixOrthoOffCenterLH(&m, static_cast<float>(ox) - p, static_cast<float>(ox) + w - p,
                                   static_cast<float>(oy) + h - p, static_cast<float>(oy) - p, d->mNearPlane,
                                   d->mFarPlane);
        // z passes unchanged.
        m._33 = 1.0f;
        m._44 = 1.0f;
        m._34 = 0.0f;
        m._43 = 0.0f;
        SetProjection(FromD3D(m));
    }
    return format;
}

void TDxDisplayHandler::DrawVertices(int primitiveType, const TVertexSet& vertices)
{
    TPlatformData* d = mData;
    if (d->mBroken || !d->mDevice)
        return;

    // Read once per change of the settings: every draw asks.
    const uint64_t generation = TPlatform::GetSettingsGeneration();
    if (d->mBrokenIndexedGeneration != generation)
    {
        d->mBrokenIndexedVerts = DxSettingBool("brokenindexedverts");
        d->mBrokenIndexedGeneration = generation;
    }
    // With this setting on, plain draws go out as indexed ones, through a kept list in which entry
    // i is i. DrawIndexedVertices doesn't call back here, so the detour ends there.
    if (d->mBrokenIndexedVerts)
    {
        const int n = std::min(vertices.GetCount(), 65535);
        if (!d->mIdentityIndices || d->mIdentityIndexCount < n)
        {
            int capacity = std::max<int>(d->mIdentityIndexCount, 1);
            delete[] d->mIdentityIndices;
            // Capacity doubles from at least 1 and stops at 65535, the most the 16-bit count can
            // hold. A first draw of 300 vertices gets room for 512. The old entries needn't be
            // copied, since the list is simply filled again.
            while (capacity < n)
                capacity = std::min(capacity * 2, 65535);
            d->mIdentityIndices = new uint16_t[capacity];
            for (int i = 0; i < capacity; ++i)
                d->mIdentityIndices[i] = static_cast<uint16_t>(i);
            d->mIdentityIndexCount = static_cast<uint16_t>(capacity);
        }
        DrawIndexedVertices(primitiveType, vertices, d->mIdentityIndices, n);
        return;
    }

    const DWORD format = ApplyVertexKind(vertices.GetKind());
    const HRESULT r =
        d->mDevice->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), format,
                                  vertices.GetVertices(), static_cast<DWORD>(vertices.GetCount()), 0);
    // Running out of video memory is answered by OnOutOfVideoMemory and leaves the display usable
    // from here; another failure marks it broken, which makes later draws and BeginDraw return at
    // once.
    if (r == DDERR_OUTOFVIDEOMEMORY)
    {
        WriteLog("DrawVertices out of video memory");
        OnOutOfVideoMemory();
    }
    else if (FAILED(r))
    {
        DISPLAY_ERROR(r);
        SetBroken();
    }
}

void TDxDisplayHandler::DrawIndexedVertices(int primitiveType, const TVertexSet& vertices,
                                            const uint16_t* indices, int indexCount)
{
    TPlatformData* d = mData;
    if (d->mBroken || !d->mDevice)
        return;
    const DWORD format = ApplyVertexKind(vertices.GetKind());
    HRESULT r;
    if (mExpandIndexedDraws)
    {
        // An index past the vertices makes the whole draw invalid, as the
        // device itself answers an indexed draw.
        const int count = std::max(indexCount, 0);
        // The null checks come before the scan, which reads the indices. An empty draw may have
        // null indices, and a negative count was already turned into 0.
        const bool valid =
            (count == 0 || indices) && vertices.GetVertices() &&
            std::all_of(indices, indices + count, [&](uint16_t i) { return i < vertices.GetCount(); });
        if (valid)
        {
            // Copies one vertex per index and keeps the order, so the primitive type still fits:
            // indices 0, 1, 2, 2, 1, 3 over four vertices become a list of six. The one shared
            // list keeps its capacity between draws, so expansions must not run at the same time.
            sExpanded.resize(static_cast<size_t>(count), TVertex{});
            for (int i = 0; i < count; ++i)
                sExpanded[static_cast<size_t>(i)] = vertices.GetVertices()[indices[i]];
            r = d->mDevice->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), format,
                                          sExpanded.data(), static_cast<DWORD>(count), 0);
        }
        else
            r = DDERR_INVALIDPARAMS;
    }
    else
    {
        r = d->mDevice->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), format,
                                             vertices.GetVertices(), static_cast<DWORD>(vertices.GetCount()),
                                             const_cast<uint16_t*>(indices), static_cast<DWORD>(indexCount),
                                             0);
    }
    // A failed indexed draw is logged without the call to SetBroken that DrawVertices makes, so
    // one bad index list costs one draw and not the display.
    if (FAILED(r))
        DISPLAY_ERROR(r);
}

// ---- Viewports ----------------------------------------------------------------------------------

void TDxDisplayHandler::GetViewport(int& left, int& top, int& right, int& bottom) const
{
    left = mData->mViewport.left;
    top = mData->mViewport.top;
    right = mData->mViewport.right;
    bottom = mData->mViewport.bottom;
}

// Sends the part of the viewport inside the clip rectangle to the device. The stored rectangles
// are left alone; SetViewport relies on the answer to undo its change.
bool TDxDisplayHandler::ApplyViewport()
{
    TPlatformData* d = mData;
    if (!d->mDevice)
        return false;
    const HRESULT r =
        ApplyDeviceViewport(Intersection(d->mViewport, d->mClipRect), d->mDevice, d->mDisplayRect);
    if (FAILED(r))
    {
        DISPLAY_ERROR(r);
        return false;
    }
    return true;
}

void TDxDisplayHandler::SetViewport(int left, int top, int right, int bottom)
{
    TPlatformData* d = mData;
    if (!d->mDevice)
        return;
    // The new rectangle is stored first because ApplyViewport reads it from there. If the device
    // refuses it, the old one returns, so the record doesn't name a viewport that was never set.
    const TRect old = d->mViewport;
    d->mViewport = TRect(left, top, right, bottom);
    if (!ApplyViewport())
    {
        WriteLog("Bad viewport: %d, %d, %d, %d", left, top, right, bottom);
        d->mViewport = old;
    }
}

// The current viewport is pushed even when the new one is then refused, so each push can be
// matched by one pop.
void TDxDisplayHandler::PushViewport(int left, int top, int right, int bottom)
{
    mData->mViewportStack.push_back(mData->mViewport);
    SetViewport(left, top, right, bottom);
}

HRESULT TDxDisplayHandler::PopViewport()
{
    TPlatformData* d = mData;
    // A pop with nothing pushed changes nothing and answers 0, which is a success code. The stored
    // viewport is restored even without a device.
    if (d->mViewportStack.empty())
        return 0;
    d->mViewport = d->mViewportStack.back();
    d->mViewportStack.pop_back();
    if (!d->mDevice)
        return 0;
    return ApplyDeviceViewport(d->mViewport, d->mDevice, d->mDisplayRect);
}

// The new clip stays stored when the device call fails, unlike in SetViewport. 2-D draws pick it
// up by themselves, while a perspective already set keeps the old clip until SetPerspective runs
// again.
bool TDxDisplayHandler::SetClipRect(const TRect& rect)
{
    mData->mClipRect = rect;
    return ApplyViewport();
}

// ---- Render options ----------------------------------------------------------------------------

void TDxDisplayHandler::SetRenderOption(const TString& name, const TString& value)
{
    TPlatformData* d = mData;
    const bool on = value.ToInt() > 0;
    if (name == "antialias")
    {
        d->mAntialias = on;
        if (d->mDevice)
            d->mDevice->SetRenderState(D3DRENDERSTATE_ANTIALIAS,
                                       on ? D3DANTIALIAS_SORTINDEPENDENT : D3DANTIALIAS_NONE);
    }
    else if (name == "hint_antialias")
        d->mHintAntialias = on;
    else if (name == "new_subtractive")
        d->mNewSubtractive = on;
    else if (name == "new_render_blend")
        d->mNewRenderBlend = on;
}

TString TDxDisplayHandler::GetRenderOption(const TString& name) const
{
    const TPlatformData* d = mData;
    const auto flag = [](bool on) { return TString(on ? "1" : "0"); };
    if (name == "antialias")
        return flag(d->mAntialias);
    if (name == "hint_antialias")
        return flag(d->mHintAntialias);
    if (name == "new_subtractive")
        return flag(d->mNewSubtractive);
    // Computed, not stored: low-video-memory mode or a display depth of 15 or 16 bits answers "1".
    // SetRenderOption has no case for this name.
    if (name == "16bitmode")
        return flag(d->mLowMemoryVideo || d->mDisplayDepth == 15 || d->mDisplayDepth == 16);
    return TString();
}

// ---- Frame pacing --------------------------------------------------------------------------------

bool TDxDisplayHandler::IsFrameDone()
{
    if (!mData || !mData->mContext)
        return false;
    IDirectDrawSurface7* back = mData->mContext->GetBackBuffer();
    if (!back)
        return false;
    // Full-screen frames reach the screen by a flip and windowed ones by a blit, so each asks
    // about its own operation. Only "still drawing" counts as unfinished; a lost surface or other
    // error counts as done, so a caller polling here doesn't wait on it forever.
    if (mData->mFullscreen)
        return back->GetFlipStatus(DDGFS_ISFLIPDONE) != DDERR_WASSTILLDRAWING;
    return back->GetBltStatus(DDGBS_ISBLTDONE) != DDERR_WASSTILLDRAWING;
}

void TDxDisplayHandler::WaitFlipDone()
{
    IDirectDrawSurface7* front = mData->mContext->GetFrontBuffer();
    // Sleeps between polls to leave the processor to others. A result other than "still drawing",
    // errors included, ends the wait.
    while (front && front->GetFlipStatus(DDGFS_ISFLIPDONE) == DDERR_WASSTILLDRAWING)
        DxSleep(1);
}

void TDxDisplayHandler::FlipToGDISurface()
{
    // In a flipping chain GDI draws to one fixed surface, which may not be the visible one; this
    // brings it to the front so that windows and dialogs can be seen.
    if (mData->mDirectDraw)
        mData->mDirectDraw->FlipToGDISurface();
}

void TDxDisplayHandler::SetVsync(bool on)
{
    mData->mContext->SetVsync(on);
}

// ---- Cursor and window forwarders ------------------------------------------------------------------

POINT TDxDisplayHandler::DrawMouseImage(int x, int y)
{
    return mData->mContext->DrawMouseImage(x, y, false);
}

void TDxDisplayHandler::RestoreMouseImage()
{
    mData->mContext->RestoreMouseImage();
}

bool TDxDisplayHandler::SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY,
                                      bool hardware)
{
    return mData->mContext->SetMouseImage(texture, hotX, hotY, hardware);
}

void TDxDisplayHandler::ShowCursor(bool show)
{
    TDXContext* context = mData->mContext;
    context->ApplyCursor(show);
    // In a window, a hardware cursor is left to Windows through the window class: it shows the
    // class cursor itself, and a null one shows nothing. The drawn cursor image below is then not
    // touched.
    if (context->GetHardwareCursor() && !mData->mFullscreen)
    {
        if (TPlatformWin32* p = DxPlatformWin32())
            SetClassLongA(
                p->GetWindow(), GCL_HCURSOR,
                static_cast<LONG>(reinterpret_cast<intptr_t>(show ? context->GetHardwareCursor() : nullptr)));
        return;
    }
    // Acts only on a change. Repeated calls neither draw the image again nor restore the
    // background twice.
    if (show == context->IsCursorShown())
        return;
    context->SetCursorShown(show);
    if (show)
        context->DrawMouseImage(-1, -1, true);
    else
        context->RestoreMouseImage();
}

void TDxDisplayHandler::ApplyCursor()
{
    TPlatformWin32* p = DxPlatformWin32();
    // Without a platform object to ask, the cursor is taken to be visible.
    mData->mContext->ApplyCursor(p ? p->IsMouseVisible() : true);
}

void TDxDisplayHandler::UpdateWindowBounds()
{
    TDXContext* context = mData->mContext;
    context->LockMouse();
    // Held as a copy, so it still has the old bounds after UpdateBounds. The mouse stays locked
    // from before this until the cursor's fields are corrected.
    const RECT before = context->GetDisplay().GetWindowRect();
    context->GetDisplay().UpdateBounds();
    const RECT after = context->GetDisplay().GetWindowRect();
    if (before.left != after.left || before.top != after.top || before.right != after.right ||
        before.bottom != after.bottom)
    {
        // The pixels saved from under the cursor belong to the old window position. Restoring them
        // after a move would paint a stale patch, so they are given up and the cursor position is
        // read afresh. If the bounds are the same, the saved pixels stay valid and are kept.
        context->mBackgroundSaved = false;
        const POINT position = context->GetMousePosition();
        context->mCursorPosition[0] = position.x;
        context->mCursorPosition[1] = position.y;
    }
    context->UnlockMouse();
}

POINT TDxDisplayHandler::GetMousePosition()
{
    return mData->mContext->GetMousePosition();
}

POINT TDxDisplayHandler::GetClientOrigin()
{
    return mData->mContext->GetClientOrigin();
}

void TDxDisplayHandler::ResetMouse()
{
    mData->mContext->ResetCursor();
}
