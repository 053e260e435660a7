#include "render/trenderer.h"

#include "base/log.h"
#include "app/tplatform.h"
#include "render/rendererlink.h"
#include "render/ttexture.h"

#include "ui/ttextlayout.h"

namespace
{
TRenderer* sRenderer = nullptr;

// Plain surface images are kept for copying and reading back only.
bool IsPlainSurface(const std::shared_ptr<TTexture>& texture)
{
    return texture && texture->IsSurface();
}

uint32_t Now()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetTime() : 0;
}

// The low byte of c x 255 truncated. Floats of 2^31 and beyond are multiples of
// 256, so only the products an int holds can leave a non-zero byte.
int LowByteTimes255(float c)
{
    const float product = c * 255.0f;
    if (!(product > -2147483648.0f && product < 2147483648.0f))
        return 0;
    return static_cast<int>(product) & 0xFF;
}

int SettingInt(const char* key)
{
    return TPlatform::GetSetting(key, "").ToInt();
}
} // namespace

void BuildQuadVertices(const TVec2& origin, TVertex out[4], TVec2 corners[4], const TVec2 uv[2],
                       const TMat3& m, float alpha, float red, float green, float blue)
{
    static const int kUvIndex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    for (int i = 0; i < 4; ++i)
        out[i] = TVertex{};

    // Clamped before the conversion: a huge alpha must not overflow to a negative one.
    const float scaledAlpha = alpha * 255.0f;
    const int a = scaledAlpha >= 255.0f ? 255 : scaledAlpha > 0.0f ? static_cast<int>(scaledAlpha) : 0;
    // Colour channels keep their low byte only; callers pass 0..1.
    const uint32_t diffuse =
        TColor(LowByteTimes255(red), LowByteTimes255(green), LowByteTimes255(blue), a).argb;

    for (int i = 0; i < 4; ++i)
    {
        corners[i] = TransformPoint(corners[i], m);
        TVertex& v = out[i];
        v.x = corners[i].x + origin.x;
        v.y = corners[i].y + origin.y;
        v.z = 0.1f;
        v.reserved = 0.5f;
        v.diffuse = diffuse;
        v.specular = 0xFF000000u;
        v.u = uv[kUvIndex[i][0]].x;
        v.v = uv[kUvIndex[i][1]].y;
    }
}

TRenderer::TRenderer()
{
    mDisplayHandler = rendererlink::CreateDisplayHandler();
}

TRenderer::~TRenderer() {}

TRenderer* TRenderer::Get()
{
    if (!sRenderer)
        sRenderer = new TRenderer();
    return sRenderer;
}

TRenderer* TRenderer::Peek()
{
    return sRenderer;
}

void TRenderer::Shutdown()
{
    TRenderer* renderer = sRenderer;
    if (!renderer)
        return;
    // The display handler goes first: its destructor releases the device.
    rendererlink::DestroyDisplayHandler(renderer->mDisplayHandler);
    renderer->mDisplayHandler = nullptr;
    delete renderer->mOverlayText;
    renderer->mOverlayText = nullptr;
    renderer->mClipStack.clear();
    renderer->mTexture.reset();
    sRenderer = nullptr;
    delete renderer;
}

// ---- State protocol ---------------------------------------------------------------

bool TRenderer::BeginDraw(bool copyFront)
{
    mInDraw = rendererlink::BeginDraw(mDisplayHandler, copyFront);
    return mInDraw;
}

int TRenderer::EndDraw(bool present)
{
    const uint32_t now = Now();
    mFrameTimes[mRingIndex] = now;
    mRingIndex = (mRingIndex + 1) % kFrameRing;
    if (mRingIndex == 0)
    {
        // The slot at 0 holds the time stored 14 frames ago.
        const uint32_t elapsed = now - mFrameTimes[0];
        mFramesPerSecond = 15000.0f / static_cast<float>(elapsed);
    }

    if (mOverlayOn)
        DrawDebugOverlay();

    mInDraw = false;
    return rendererlink::EndDraw(mDisplayHandler, present);
}

bool TRenderer::IsFrameUnchanged() const
{
    return mDisplayHandler && rendererlink::IsFrameUnchanged(mDisplayHandler);
}

bool TRenderer::Begin2d()
{
    if (mIn2d)
    {
        WriteLog("Begin2d called when already in Begin2d state");
        return false;
    }
    if (mIn3d)
    {
        WriteLog("Begin2d called when already in Begin3d state");
        return false;
    }
    if (!IsDrawing())
    {
        WriteLog("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!");
        return false;
    }
    mIn2d = rendererlink::Begin2d(mDisplayHandler);
    return mIn2d;
}

void TRenderer::End2d()
{
    if (!mIn2d)
    {
        WriteLog("End2d called when not in Begin2d state");
        return;
    }
    if (!IsDrawing())
        WriteLog("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
    rendererlink::End2d(mDisplayHandler);
    mIn2d = false;
}

bool TRenderer::Begin3d()
{
    if (mIn2d)
    {
        WriteLog("Begin3d called when already in Begin2d state");
        return false;
    }
    if (mIn3d)
    {
        WriteLog("Begin3d called when already in Begin3d state");
        return false;
    }
    if (!IsDrawing())
    {
        WriteLog("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!");
        return false;
    }
    mIn3d = rendererlink::Begin3d(mDisplayHandler);
    return mIn3d;
}

void TRenderer::End3d()
{
    if (!mIn3d)
    {
        WriteLog("End3d called when not in Begin3d state");
        return;
    }
    if (!IsDrawing())
        WriteLog("Calling End3d after EndDraw or EndRenderTarget!");
    rendererlink::End3d(mDisplayHandler);
    mIn3d = false;
}

bool TRenderer::BeginRenderTarget(const std::shared_ptr<TTexture>& target, int mode)
{
    if (IsPlainSurface(target) || IsDrawing())
        return false;
    const bool ok = rendererlink::BeginRenderTarget(mDisplayHandler, target, mode);
    mInRenderTarget = ok;
    mInDraw = ok;
    return ok;
}

void TRenderer::EndRenderTarget()
{
    rendererlink::EndRenderTarget(mDisplayHandler);
    mInRenderTarget = false;
    mInDraw = false;
}

// ---- Drawing ---------------------------------------------------------------------

void TRenderer::DrawVertices(int primitiveType, const TVertexSet& vertices)
{
    if (!mIn2d && !mIn3d)
    {
        WriteLog("DrawVertices called when not in Begin2d or Begin3d state");
        return;
    }
    rendererlink::DrawVertices(mDisplayHandler, primitiveType, vertices);
}

void TRenderer::DrawIndexedVertices(int primitiveType, const TVertexSet& vertices, const uint16_t* indices,
                                    int indexCount)
{
    if (!mIn2d && !mIn3d)
    {
        WriteLog("DrawIndexedVertices called when not in Begin2d or Begin3d state");
        return;
    }
    rendererlink::DrawIndexedVertices(mDisplayHandler, primitiveType, vertices, indices, indexCount);
}

void TRenderer::FillRect(const TRect& rect, const TVec4& colour, const std::shared_ptr<TTexture>& target)
{
    TRect r = rect;
    if (!target)
    {
        // Without a target the rectangle is relative to the current viewport.
        const TRect viewport = GetViewport();
        TRect moved(rect.left + viewport.left, rect.top + viewport.top, rect.right + viewport.left,
                    rect.bottom + viewport.top);
        r.Intersect(moved, viewport);
    }
    rendererlink::FillRect(mDisplayHandler, r, colour, target);
}

void TRenderer::SetTexture(const std::shared_ptr<TTexture>& texture)
{
    mTexture = IsPlainSurface(texture) ? nullptr : texture;
    rendererlink::SetTexture(mDisplayHandler, mTexture);
}

void TRenderer::SetBlendMode(int mode)
{
    rendererlink::SetBlendMode(mDisplayHandler, mode);
}

void TRenderer::SetCullMode(int mode)
{
    rendererlink::SetCullMode(mDisplayHandler, mode);
}

void TRenderer::SetTextureFilter(int mode)
{
    rendererlink::SetTextureFilter(mDisplayHandler, mode);
}

bool TRenderer::NeedsSquareTextures() const
{
    return rendererlink::NeedsSquareTextures(mDisplayHandler);
}

// ---- Viewport and clipping ---------------------------------------------------------

TRect TRenderer::GetViewport() const
{
    TRect r;
    rendererlink::GetViewport(mDisplayHandler, r);
    return r;
}

void TRenderer::PushViewport(const TRect& rect)
{
    rendererlink::PushViewport(mDisplayHandler, rect);
}

void TRenderer::PopViewport()
{
    rendererlink::PopViewport(mDisplayHandler);
}

void TRenderer::PushClipRect(const TRect& rect)
{
    mClipStack.push_back(rect);
    rendererlink::SetClipRect(mDisplayHandler, rect);
}

void TRenderer::PopClipRect()
{
    // The bottom entry is the screen rectangle and stays.
    if (mClipStack.size() < 2)
        return;
    mClipStack.pop_back();
    rendererlink::SetClipRect(mDisplayHandler, mClipStack.back());
}

TRect TRenderer::GetClipRect() const
{
    return mClipStack.empty() ? TRect(0, 0, 0, 0) : mClipStack.back();
}

// ---- Options ---------------------------------------------------------------------------

void TRenderer::SetRenderOption(const TString& name, const TString& value)
{
    rendererlink::SetRenderOption(mDisplayHandler, name, value);
}

TString TRenderer::GetRenderOption(const TString& name) const
{
    return rendererlink::GetRenderOption(mDisplayHandler, name);
}

// ---- Debug overlay ---------------------------------------------------------------------

void TRenderer::DrawDebugOverlay()
{
    if (!mOverlayText)
        mOverlayText =
            TTextLayout::Create(TString(), 512, 512, 0, nullptr, 16, TVec4(1.0f, 0.0f, 0.0f, 1.0f));

    const TString text = TString::Format(
        "Marrowfold Version %d.%d.%d.%d<br>%f FPS<tab pos='150'>Sprites: %d<br>Mem: %dkB<tab "
        "pos='150'>TexMem: %dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>",
        4, 0, 23, 1, static_cast<double>(mFramesPerSecond), SettingInt("current_sprite_count"),
        GetMemoryInUse() / 1024, SettingInt("texture_ram_allocated") / 1024, GetMemoryPeak() / 1024,
        SettingInt("max_texture_ram_allocated") / 1024);

    const bool began = Begin2d();
    FillRect(TRect(0, 0, 300, 64), TVec4(0.0f, 0.0f, 0.0f, 0.0f));
    mOverlayText->SetText(text);
    mOverlayText->DrawInRect(TRect(0, 0, 512, 512), 1.0f, 0, 1.0f, nullptr);
    if (began)
        End2d();
}
