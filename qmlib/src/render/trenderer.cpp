/*
 * Passes drawing calls on to the display handler and, on the way, hashes them into a signature of
 * the frame and a list of items with their screen bounds. BeginProbe and EndProbe run a frame's
 * calls without drawing them; BeginDraw then compares the probe's items with those last shown and
 * may limit the frame to the changed region, so that calls outside it are dropped. EndDraw keeps
 * the items and signature of a presented frame for the next comparison. The probe and the frame
 * after it should make the same calls in the same order.
 */
#include "render/trenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/thash.h"
#include "app/tplatform.h"
#include "render/rendererlink.h"
#include "render/ttexture.h"

#include "ui/ttextlayout.h"

namespace
{
// Made by the first Get and cleared by Shutdown; Peek hands it out as it is, so it may be null
// there.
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
    // Written as a negation so that NaN also gives 0. In range, 0.5 gives 127, and 1.5 gives 382,
    // whose low byte is 126.
    if (!(product > -2147483648.0f && product < 2147483648.0f))
        return 0;
    return static_cast<int>(product) & 0xFF;
}

// Signature tags: each kind of call adds its own before its arguments.
constexpr uint64_t kSignatureSeed = 0xCBF29CE484222325ull;
// The tags start at bit 40, which leaves the bits below free for a mode, or for a primitive type
// with the vertices' kind above it.
constexpr uint64_t kSignBegin2d = 1ull << 40, kSignEnd2d = 2ull << 40, kSignBegin3d = 3ull << 40,
                   kSignEnd3d = 4ull << 40, kSignVertices = 5ull << 40, kSignFill = 6ull << 40,
                   kSignTexture = 7ull << 40, kSignBlend = 8ull << 40, kSignCull = 9ull << 40,
                   kSignFilter = 10ull << 40, kSignPushViewport = 11ull << 40, kSignPopViewport = 12ull << 40,
                   kSignClip = 13ull << 40, kSignOption = 14ull << 40, kSignSummary = 15ull << 40,
                   kSignText = 16ull << 40;

// A drawing call's tag: its kind, the vertices' kind and the primitive type.
uint64_t CallTag(uint64_t kind, int primitiveType, const TVertexSet& vertices)
{
    // The cast to 32 bits keeps a negative type from spreading its sign over the kind and the tag.
    return kind | (static_cast<uint64_t>(vertices.GetKind()) << 32) | static_cast<uint32_t>(primitiveType);
}

uint64_t RectWord(int a, int b)
{
    // Both casts drop the sign extension, so the halves stay apart: (-1, 2) becomes
    // 0xFFFFFFFF00000002.
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

bool IsEmpty(const TRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// The union, an empty rectangle adding nothing.
void AddTo(TRect& total, const TRect& r)
{
    if (IsEmpty(r))
        return;
    if (IsEmpty(total))
        total = r;
    else
        total.Union(total, r);
}

bool Overlaps(const TRect& a, const TRect& b)
{
    // Right and bottom edges are exclusive: a rectangle ending at 10 does not overlap one starting
    // at 10.
    return !IsEmpty(a) && !IsEmpty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

// A frame redrawing more than this share of the screen (in tenths) redraws
// all of it: the part would save little.
constexpr int64_t kRegionMaxTenths = 6;

int SettingInt(const char* key)
{
    return TPlatform::GetSetting(key, "").ToInt();
}
} // namespace

void BuildQuadVertices(const TVec2& origin, TVertex out[4], TVec2 corners[4], const TVec2 uv[2],
                       const TMat3& m, float alpha, float red, float green, float blue)
{
    // uv holds two opposite corners, and each vertex takes its u from one and its v from one. With
    // (0,0) and (1,1) the vertices get (0,0), (1,0), (1,1) and (0,1), going round the quad.
    static const int kUvIndex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    for (int i = 0; i < 4; ++i)
        out[i] = TVertex{};

    // Clamped before the conversion: a huge alpha must not overflow to a negative one.
    const float scaledAlpha = alpha * 255.0f;
    // An alpha of 2.0 gives 255 and 0.5 gives 127; a negative one or NaN fails both tests and
    // gives 0.
    const int a = scaledAlpha >= 255.0f ? 255 : scaledAlpha > 0.0f ? static_cast<int>(scaledAlpha) : 0;
    // Colour channels keep their low byte only; callers pass 0..1.
    const uint32_t diffuse =
        TColor(LowByteTimes255(red), LowByteTimes255(green), LowByteTimes255(blue), a).argb;

    for (int i = 0; i < 4; ++i)
    {
        // The corner is replaced by its transformed place without the origin, which only the
        // vertex gets. A caller using the array again must refill it, or the matrix is applied
        // twice.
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
    // Cleared only now, so code run while the handler and the overlay text go can still reach the
    // renderer through Peek. A later Get makes a new one.
    sRenderer = nullptr;
    delete renderer;
}

// ---- State protocol ---------------------------------------------------------------

bool TRenderer::BeginDraw(bool copyFront)
{
    TRect region;
    // The cheap tests come first; the item lists are compared only right after a probe that found
    // a change.
    const bool partial = !copyFront && mProbeFresh && FindChangedRegion(&region);
    // One probe serves one frame. Its items stay in mProbeItems, because EndDraw checks the
    // frame's own calls against them.
    mProbeFresh = false;
    mInDraw = rendererlink::BeginDraw(mDisplayHandler, copyFront, partial ? &region : nullptr);
    StartSigning();
    // A frame drawn over the old picture shows more than its own calls.
    if (copyFront)
        Sign(mShownSignature);
    mScreenFrame = mInDraw;
    mPartial = mInDraw && partial;
    // Meaningful only while mPartial is set; its readers test that first.
    mRegion = region;
    mFrameOverOld = copyFront;
    return mInDraw;
}

bool TRenderer::BeginProbe()
{
    // A probe cannot start inside a frame or a render target, whose state flags it would
    // overwrite.
    if (IsDrawing() || !mDisplayHandler)
        return false;
    mProbing = true;
    // Poses as a frame, so that Begin2d and the calls after it pass their state checks although
    // the display was never asked to begin.
    mInDraw = true;
    StartSigning();
    mScreenFrame = true;
    mPartial = false;
    return true;
}

uint64_t TRenderer::EndProbe()
{
    if (!mProbing)
        return 0;
    // The block flags are cleared too, so a Begin2d or Begin3d left open by the probe does not
    // make the real frame's Begin fail.
    mProbing = false;
    mInDraw = false;
    mIn2d = false;
    mIn3d = false;
    mScreenFrame = false;
    mInText = false;
    // Kept for FindChangedRegion and for the check in EndDraw; the swap hands the old list's
    // storage to the next frame.
    mProbeItems.swap(mItems);
    mItems.clear();
    const uint64_t signature = FinishSignature();
    // Only a frame drawn next, for a probe that found a change, may draw a part.
    mProbeFresh = signature != mShownSignature;
    return signature;
}

void TRenderer::StartSigning()
{
    mSignature = kSignatureSeed;
    mItems.clear();
    // Probe and frame both start from zeros, so the same calls give the same item hashes whatever
    // state the last frame ended in.
    mStateTexture = mStateBlend = mStateCull = mStateFilter = mStateOptions = 0;
}

bool TRenderer::GetFrameRegion(TRect* region) const
{
    if (!mPartial)
        return false;
    *region = mRegion;
    return true;
}

bool TRenderer::FindChangedRegion(TRect* region) const
{
    // The shown items count only if the last present recorded them in full and the screen epoch is
    // still the one stored then. The clip stack must hold the screen rectangle, which is read
    // below.
    if (!mShownItemsValid || mClipStack.empty() ||
        mShownEpoch != rendererlink::GetScreenEpoch(mDisplayHandler))
        return false;
    // A picture scaled on its way to the screen is drawn whole.
    float scale = 1.0f;
    TPlatform* platform = TPlatform::Get();
    if (platform && platform->GetViewportScale(&scale))
        return false;
    TRect changed;
    const size_t n = mProbeItems.size(), m = mShownItems.size();
    if (n == m)
    {
        for (size_t i = 0; i < n; ++i)
        {
            if (mProbeItems[i].hash == mShownItems[i].hash)
                continue;
            // Both places are needed: the new one to draw the item, the old one to uncover what
            // lay beneath. An item moved from (0,0,10,10) to (20,0,30,10) gives the region
            // (0,0,30,10).
            AddTo(changed, mProbeItems[i].bounds);
            AddTo(changed, mShownItems[i].bounds);
        }
    }
    else
    {
        // Calls came or went (a blinking picture): past the calls both
        // frames start and end with, every pixel is drawn by the same calls.
        size_t first = 0;
        // If A, B, C were shown and the probe found A, C, then first and last both become 1.
        // Nothing of the probe's list is left between them, and of the shown list only B, whose
        // bounds become the region.
        while (first < n && first < m && mProbeItems[first].hash == mShownItems[first].hash)
            ++first;
        size_t last = 0;
        // The limits keep the common end from running into the common start. Going from A, A to A,
        // the start takes one item, the end none, and the second A's bounds are redrawn.
        while (last < n - first && last < m - first &&
               mProbeItems[n - 1 - last].hash == mShownItems[m - 1 - last].hash)
            ++last;
        for (size_t i = first; i < n - last; ++i)
            AddTo(changed, mProbeItems[i].bounds);
        for (size_t i = first; i < m - last; ++i)
            AddTo(changed, mShownItems[i].bounds);
    }
    const TRect& screen = mClipStack.front();
    changed.Intersect(changed, screen);
    // Nothing the calls show changed: what did lies outside them (a new
    // display, a window event), and the whole is drawn.
    if (IsEmpty(changed) || IsEmpty(screen))
        return false;
    const int64_t area = int64_t(changed.right - changed.left) * (changed.bottom - changed.top);
    const int64_t whole = int64_t(screen.right - screen.left) * (screen.bottom - screen.top);
    // On an 800 x 600 screen, 800 x 360 is exactly six tenths and is still drawn as a part; one
    // more row makes the frame whole. The 64-bit areas keep the products from overflowing.
    if (area * 10 > whole * kRegionMaxTenths)
        return false;
    *region = changed;
    return true;
}

void TRenderer::AddItem(uint64_t call, const TRect& bounds)
{
    // The item's hash joins the call with the state it is drawn under, so the same vertices with
    // another texture, blend mode, clip or viewport count as a change. The bounds are stored
    // beside the hash, not in it.
    uint64_t h = HashMix(kSignatureSeed, call);
    for (uint64_t word : {mStateTexture, mStateBlend, mStateCull, mStateFilter, mStateOptions})
        h = HashMix(h, word);
    const TRect viewport = GetViewport();
    const TRect clip = GetClipRect();
    h = HashMix(h, RectWord(viewport.left, viewport.top));
    h = HashMix(h, RectWord(viewport.right, viewport.bottom));
    h = HashMix(h, RectWord(clip.left, clip.top));
    h = HashMix(h, RectWord(clip.right, clip.bottom));
    h = HashMix(h, (mIn2d ? 1u : 0u) | (mIn3d ? 2u : 0u));
    mItems.push_back(TDrawItem{h, bounds});
}

TRect TRenderer::DrawableArea(const TRect& viewport) const
{
    TRect area = viewport;
    if (!mClipStack.empty())
    {
        // PushClipRect stores rectangles as given, so the top one may reach beyond the screen; the
        // bottom entry cuts it back.
        area.Intersect(area, mClipStack.back());
        area.Intersect(area, mClipStack.front());
    }
    return area;
}

TRect TRenderer::VertexBounds(const TVertexSet& vertices) const
{
    const TVertex* v = vertices.GetVertices();
    const int count = vertices.GetCount();
    if (!v || count <= 0)
        return TRect();
    const TRect viewport = GetViewport();
    const TRect area = DrawableArea(viewport);
    // Transformed in 3-D: anywhere in the viewport.
    if (!mIn2d)
        return area;
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (int i = 1; i < count; ++i)
    {
        minX = std::min(minX, v[i].x);
        maxX = std::max(maxX, v[i].x);
        minY = std::min(minY, v[i].y);
        maxY = std::max(maxY, v[i].y);
    }
    constexpr float kFar = 1.0e7f;
    // Keeps infinite or huge values from the int conversions below, where they would not fit. As a
    // negation it also catches a NaN among the limits.
    if (!(minX > -kFar && maxX < kFar && minY > -kFar && maxY < kFar))
        return area;
    // Pre-transformed vertices are in screen pixels, the others relative to
    // the viewport: the box holds both readings.
    const int pad = 2;
    // With the viewport's left at 100 and x from 10 to 20, the box runs from 8 to 122 and so
    // covers both 10..20 and 110..120. The pad of 2 pixels widens it for pixels touched at the
    // edges.
    TRect box(int(std::floor(minX)) - pad + std::min(0, viewport.left),
              int(std::floor(minY)) - pad + std::min(0, viewport.top),
              int(std::ceil(maxX)) + pad + std::max(0, viewport.left),
              int(std::ceil(maxY)) + pad + std::max(0, viewport.top));
    box.Intersect(box, area);
    return IsEmpty(box) ? TRect() : box;
}

bool TRenderer::OutsideRegion(const TRect& bounds) const
{
    // In a whole frame this is false for every call. In a partial one, empty bounds count as
    // outside.
    return mPartial && !Overlaps(bounds, mRegion);
}

void TRenderer::Sign(const void* data, size_t bytes)
{
    // The display's own calls back into the renderer (a fill drawn as a
    // quad) are part of the call that made them, signed once as that.
    if (!Signing())
        return;
    mSignature = HashBytes(mSignature, data, bytes);
}

void TRenderer::Sign(uint64_t value)
{
    Sign(&value, sizeof value);
}

// The content serial goes in beside the address, so new contents in the same texture object change
// the signature.
void TRenderer::SignTexture(const std::shared_ptr<TTexture>& texture)
{
    // Not its device surface, which the first use after a change may make anew.
    const uint64_t words[2] = {reinterpret_cast<uintptr_t>(texture.get()),
                               texture ? texture->GetContentSerial() : 0};
    Sign(words, sizeof words);
}

void TRenderer::SignRect(const TRect& rect)
{
    const int32_t values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    Sign(values, sizeof values);
}

uint64_t TRenderer::FinishSignature() const
{
    // The epoch is mixed in, so the same calls after a change of epoch give another signature.
    uint64_t h = (mSignature ^ rendererlink::GetScreenEpoch(mDisplayHandler)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    // 0 is kept free to mean that nothing is known of the screen: EndProbe returns it when no
    // probe ran, and EndDraw stores it when a signature cannot be trusted to match.
    return h ? h : 1;
}

int TRenderer::EndDraw(bool present)
{
    const uint32_t now = Now();
    mFrameTimes[mRingIndex] = now;
    mRingIndex = (mRingIndex + 1) % kFrameRing;
    // The figure is renewed only when the ring wraps and holds its value in between. The unsigned
    // subtraction stays right when the clock itself wraps.
    if (mRingIndex == 0)
    {
        // The slot at 0 holds the time stored 14 frames ago.
        const uint32_t elapsed = now - mFrameTimes[0];
        mFramesPerSecond = 15000.0f / static_cast<float>(elapsed);
    }

    // Drawn before mInDraw is cleared, because the overlay's Begin2d needs an open frame.
    if (mOverlayOn)
        DrawDebugOverlay();

    mInDraw = false;
    mScreenFrame = false;
    mInText = false;
    const int result = rendererlink::EndDraw(mDisplayHandler, present);
    // What a present put on screen; the overlay's figures change every frame.
    if (present)
    {
        // With 0 stored, the next probe's signature always differs, so a failed present or a frame
        // with the overlay is never taken for unchanged.
        mShownSignature = result >= 0 && !mOverlayOn ? FinishSignature() : 0;
        // After copyFront the screen also shows the older picture, so this frame's items alone do
        // not describe it and cannot serve for a comparison.
        bool known = mShownSignature != 0 && !mFrameOverOld;
        // A part drawn from calls other than those the probe found: what
        // lies outside it may be out of date, and the next frame is whole.
        const auto sameItem = [](const TDrawItem& a, const TDrawItem& b)
        {
            // The bounds are compared as well because the hash leaves them out.
            return a.hash == b.hash && a.bounds.left == b.bounds.left && a.bounds.top == b.bounds.top &&
                   a.bounds.right == b.bounds.right && a.bounds.bottom == b.bounds.bottom;
        };
        // Must run before the swap below, which takes the frame's list away. Items skipped as
        // outside the region are in mItems too, so the lists match when the frame repeats the
        // probe's calls.
        if (mPartial && !std::equal(mItems.begin(), mItems.end(), mProbeItems.begin(), mProbeItems.end(), sameItem))
        {
            known = false;
            mShownSignature = 0;
        }
        mShownItems.swap(mItems);
        mShownItemsValid = known;
        mShownEpoch = rendererlink::GetScreenEpoch(mDisplayHandler);
    }
    else
    {
        // The back buffer holds a picture that is not on screen.
        mShownItemsValid = false;
    }
    mItems.clear();
    // Saved before mPartial is cleared, which also makes GetFrameRegion and OutsideRegion answer
    // false between frames.
    mLastFramePartial = mPartial;
    mPartial = false;
    return result;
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
    Sign(kSignBegin2d);
    // While this is above 0, calls the display makes back into the renderer are not signed again.
    // It is a count, not a flag, so such sections can nest.
    ++mSignQuiet;
    // A probe opens the block without asking the display; a real frame may be refused, and later
    // vertex calls then stop at their state check.
    mIn2d = mProbing || rendererlink::Begin2d(mDisplayHandler);
    --mSignQuiet;
    return mIn2d;
}

void TRenderer::End2d()
{
    if (!mIn2d)
    {
        WriteLog("End2d called when not in Begin2d state");
        return;
    }
    // Only logged: the block is still closed, or every later Begin2d would fail.
    if (!IsDrawing())
        WriteLog("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
    Sign(kSignEnd2d);
    // Leaving 2-D drops the texture, as the display does.
    if (mProbing)
        mTexture.reset();
    else
    {
        ++mSignQuiet;
        rendererlink::End2d(mDisplayHandler);
        --mSignQuiet;
    }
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
    Sign(kSignBegin3d);
    ++mSignQuiet;
    // The same order as in Begin2d: signed first, then opened with signing held off.
    mIn3d = mProbing || rendererlink::Begin3d(mDisplayHandler);
    --mSignQuiet;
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
    Sign(kSignEnd3d);
    ++mSignQuiet;
    // Unlike End2d, a probe keeps the current texture here.
    if (!mProbing)
        rendererlink::End3d(mDisplayHandler);
    --mSignQuiet;
    mIn3d = false;
}

bool TRenderer::BeginRenderTarget(const std::shared_ptr<TTexture>& target, int mode)
{
    if (IsPlainSurface(target) || IsDrawing())
        return false;
    // The target's contents are about to change, so regions found by an earlier probe no longer
    // hold and the next frame is drawn whole.
    mProbeFresh = false;
    const bool ok = rendererlink::BeginRenderTarget(mDisplayHandler, target, mode);
    if (ok)
    {
        // Marked here and again in EndRenderTarget, so a signature taken before or during the
        // drawing does not match the finished picture.
        target->MarkContentChanged();
        mRenderTarget = target;
    }
    mInRenderTarget = ok;
    mInDraw = ok;
    return ok;
}

void TRenderer::EndRenderTarget()
{
    // The texture is held weakly and may have been freed meanwhile; the display's target is ended
    // either way.
    if (std::shared_ptr<TTexture> target = mRenderTarget.lock())
        target->MarkContentChanged();
    mRenderTarget.reset();
    rendererlink::EndRenderTarget(mDisplayHandler);
    mInRenderTarget = false;
    mInDraw = false;
}

// ---- Drawing ---------------------------------------------------------------------

bool TRenderer::BeginText(uint64_t record, const TTextMemo& memo)
{
    // Done on every path, so that an earlier texture does not enter the hash of a skipped text's
    // item.
    SetTexture(nullptr);
    mInText = false;
    // Not on the screen's frame: the spans are made and signed as any call.
    if (!RecordsItems())
        return true;
    Sign(kSignText);
    Sign(record);
    // The spans can be skipped when the memo is of this very record and nothing would be drawn: in
    // a probe, or outside the region. The item is added from the remembered bounds, and false
    // tells the caller to make no spans.
    if (memo.known && memo.record == record && (mProbing || OutsideRegion(memo.bounds)))
    {
        AddItem(record, memo.bounds);
        return false;
    }
    // From here DrawCall only gathers bounds; EndText adds the one item for the whole text.
    mInText = true;
    mTextRecord = record;
    mTextBounds = TRect();
    mTextAny = false;
    return true;
}

void TRenderer::EndText(TTextMemo& memo)
{
    // After a BeginText that returned false, or off the screen's frame, there is nothing to close
    // and the memo stays as it was.
    if (!mInText)
        return;
    mInText = false;
    const TRect bounds = mTextAny ? mTextBounds : TRect();
    AddItem(mTextRecord, bounds);
    // Lets the next BeginText with the same record skip the spans.
    memo = TTextMemo{mTextRecord, bounds, true};
}

void TRenderer::DrawVertices(int primitiveType, const TVertexSet& vertices)
{
    if (!mIn2d && !mIn3d)
    {
        WriteLog("DrawVertices called when not in Begin2d or Begin3d state");
        return;
    }
    const uint64_t tag = CallTag(kSignVertices, primitiveType, vertices);
    // DrawCall stands first so that a probe signs and records the call too, although nothing is
    // sent.
    if (DrawCall(VertexHash(tag, vertices), vertices) && !mProbing)
        rendererlink::DrawVertices(mDisplayHandler, primitiveType, vertices);
}

// The summary is hashed in place of the vertices, so it has to differ whenever they do; otherwise
// a changed picture passes for the one shown. The bounds still come from the vertices.
void TRenderer::DrawVertices(int primitiveType, const TVertexSet& vertices, const void* summary, size_t bytes)
{
    if (!mIn2d && !mIn3d)
    {
        WriteLog("DrawVertices called when not in Begin2d or Begin3d state");
        return;
    }
    const uint64_t tag = CallTag(kSignSummary, primitiveType, vertices);
    // Text spans come here, and inside a text only its record is signed.
    const uint64_t call = mInText ? 0 : HashBytes(HashMix(kSignatureSeed, tag), summary, bytes);
    if (DrawCall(call, vertices) && !mProbing)
        rendererlink::DrawVertices(mDisplayHandler, primitiveType, vertices);
}

uint64_t TRenderer::VertexHash(uint64_t tag, const TVertexSet& vertices) const
{
    uint64_t h = HashMix(kSignatureSeed, tag);
    // Whole vertices are hashed as bytes, so a difference in any field counts as a change. Without
    // vertices the tag alone is hashed.
    if (vertices.GetVertices() && vertices.GetCount() > 0)
        h = HashBytes(h, vertices.GetVertices(), sizeof(TVertex) * static_cast<size_t>(vertices.GetCount()));
    return h;
}

// Signs and records one call and tells whether it must be sent to the display; false only for a
// call outside the region of a partial frame.
bool TRenderer::DrawCall(uint64_t call, const TVertexSet& vertices)
{
    if (mInText)
    {
        // Part of the text being drawn: its place only.
        if (mSignQuiet == 0)
        {
            const TRect bounds = VertexBounds(vertices);
            if (!IsEmpty(bounds))
            {
                AddTo(mTextBounds, bounds);
                mTextAny = true;
            }
        }
        // Spans are sent even outside the region: BeginText has already decided that this text is
        // drawn.
        return true;
    }
    // Made by the display inside another call, which has been signed and placed already, so it
    // goes through as it is.
    if (mSignQuiet > 0)
        return true;
    Sign(call);
    if (!RecordsItems())
        return true;
    const TRect bounds = VertexBounds(vertices);
    AddItem(call, bounds);
    return !OutsideRegion(bounds);
}

void TRenderer::DrawIndexedVertices(int primitiveType, const TVertexSet& vertices, const uint16_t* indices,
                                    int indexCount)
{
    if (!mIn2d && !mIn3d)
    {
        WriteLog("DrawIndexedVertices called when not in Begin2d or Begin3d state");
        return;
    }
    const uint64_t tag = CallTag(kSignVertices, primitiveType, vertices);
    uint64_t call = VertexHash(tag, vertices);
    // The same vertices joined in another order are another picture. The bounds cover all the
    // vertices given, used by an index or not.
    if (indices && indexCount > 0)
        call = HashBytes(call, indices, sizeof(uint16_t) * static_cast<size_t>(indexCount));
    if (DrawCall(call, vertices) && !mProbing)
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
        // With the viewport (100,50,300,250), the rectangle (10,10,500,20) moves to
        // (110,60,600,70) and is cut to (110,60,300,70). With a target, the rectangle is passed on
        // as given.
        r.Intersect(moved, viewport);
    }
    const int32_t place[4] = {r.left, r.top, r.right, r.bottom};
    uint64_t call = HashBytes(HashMix(kSignatureSeed, kSignFill), place, sizeof place);
    call = HashBytes(call, &colour, sizeof colour);
    call = HashMix(HashMix(call, reinterpret_cast<uintptr_t>(target.get())),
                        target ? target->GetContentSerial() : 0);
    Sign(call);
    bool outside = false;
    // Only fills on the screen become items; inside a text the fill is signed but gets none of its
    // own, as the text's item stands for it.
    if (!target && RecordsItems() && !mInText)
    {
        const TRect bounds = IsEmpty(r) ? TRect() : r;
        AddItem(call, bounds);
        outside = OutsideRegion(bounds);
    }
    // Leaves before the target is marked, since a fill that was not made must not change its
    // content serial.
    if (mProbing || outside)
        return;
    if (target)
        target->MarkContentChanged();
    ++mSignQuiet;
    rendererlink::FillRect(mDisplayHandler, r, colour, target);
    --mSignQuiet;
}

void TRenderer::SetTexture(const std::shared_ptr<TTexture>& texture)
{
    // The shared pointer keeps the texture alive until another is set or the block ends, so its
    // address stays its own while it is current.
    mTexture = IsPlainSurface(texture) ? nullptr : texture;
    Sign(kSignTexture);
    SignTexture(mTexture);
    // Signing covers the frame as a whole; this word carries the texture into the hash of each
    // item drawn from now on.
    if (Signing())
        mStateTexture = HashMix(reinterpret_cast<uintptr_t>(mTexture.get()),
                                     mTexture ? mTexture->GetContentSerial() : 0);
    if (!mProbing)
        rendererlink::SetTexture(mDisplayHandler, mTexture);
}

void TRenderer::SetBlendMode(int mode)
{
    // The cast keeps a negative mode out of the tag bits. Setting the same mode again still
    // changes the frame's signature, but not the items' hashes.
    Sign(kSignBlend | static_cast<uint32_t>(mode));
    if (Signing())
        mStateBlend = static_cast<uint32_t>(mode);
    if (!mProbing)
        rendererlink::SetBlendMode(mDisplayHandler, mode);
}

void TRenderer::SetCullMode(int mode)
{
    Sign(kSignCull | static_cast<uint32_t>(mode));
    if (Signing())
        mStateCull = static_cast<uint32_t>(mode);
    if (!mProbing)
        rendererlink::SetCullMode(mDisplayHandler, mode);
}

void TRenderer::SetTextureFilter(int mode)
{
    Sign(kSignFilter | static_cast<uint32_t>(mode));
    if (Signing())
        mStateFilter = static_cast<uint32_t>(mode);
    if (!mProbing)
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
    // Asked of the display each time; the renderer keeps no copy.
    rendererlink::GetViewport(mDisplayHandler, r);
    return r;
}

void TRenderer::PushViewport(const TRect& rect)
{
    Sign(kSignPushViewport);
    SignRect(rect);
    // Passed on during a probe too, since GetViewport and with it the items' bounds depend on it.
    // A probe must pop what it pushes, or the real frame starts in the wrong viewport.
    rendererlink::PushViewport(mDisplayHandler, rect);
}

void TRenderer::PopViewport()
{
    Sign(kSignPopViewport);
    rendererlink::PopViewport(mDisplayHandler);
}

void TRenderer::PushClipRect(const TRect& rect)
{
    // The new rectangle replaces the current clip and is not cut to it. The first one pushed is
    // taken for the screen by FindChangedRegion and DrawableArea.
    mClipStack.push_back(rect);
    Sign(kSignClip);
    SignRect(rect);
    rendererlink::SetClipRect(mDisplayHandler, rect);
}

void TRenderer::PopClipRect()
{
    // The bottom entry is the screen rectangle and stays.
    if (mClipStack.size() < 2)
        return;
    mClipStack.pop_back();
    // Signed like a push of the restored rectangle, because that is its effect on what follows.
    Sign(kSignClip);
    SignRect(mClipStack.back());
    rendererlink::SetClipRect(mDisplayHandler, mClipStack.back());
}

TRect TRenderer::GetClipRect() const
{
    return mClipStack.empty() ? TRect(0, 0, 0, 0) : mClipStack.back();
}

// ---- Options ---------------------------------------------------------------------------

void TRenderer::SetRenderOption(const TString& name, const TString& value)
{
    Sign(kSignOption);
    Sign(name.CStr(), static_cast<size_t>(name.Length()));
    Sign(value.CStr(), static_cast<size_t>(value.Length()));
    // Chained onto the earlier value, so the order of the options and repeats count: setting one
    // option twice gives another hash than setting it once.
    if (Signing())
        mStateOptions = HashBytes(HashBytes(mStateOptions, name.CStr(), static_cast<size_t>(name.Length())),
                                  value.CStr(), static_cast<size_t>(value.Length()));
    // Reaches the display during a probe as well, so the option is in force before the real frame
    // starts.
    rendererlink::SetRenderOption(mDisplayHandler, name, value);
}

TString TRenderer::GetRenderOption(const TString& name) const
{
    return rendererlink::GetRenderOption(mDisplayHandler, name);
}

// ---- Debug overlay ---------------------------------------------------------------------

void TRenderer::DrawDebugOverlay()
{
    // Made at first use and kept for later frames; Shutdown deletes it.
    if (!mOverlayText)
        mOverlayText =
            TTextLayout::Create(TString(), 512, 512, 0, nullptr, 16, TVec4(1.0f, 0.0f, 0.0f, 1.0f));

    const TString text = TString::Format(
        "Marrowfold Version %d.%d.%d.%d<br>%f FPS<tab pos='150'>Sprites: %d<br>Mem: %dkB<tab "
        "pos='150'>TexMem: %dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>",
        4, 0, 23, 1, static_cast<double>(mFramesPerSecond), SettingInt("current_sprite_count"),
        GetMemoryInUse() / 1024, SettingInt("texture_ram_allocated") / 1024, GetMemoryPeak() / 1024,
        SettingInt("max_texture_ram_allocated") / 1024);

    // False when the frame left a block open. The overlay then draws in that block and leaves it
    // open, since only a block begun here is ended here.
    const bool began = Begin2d();
    FillRect(TRect(0, 0, 300, 64), TVec4(0.0f, 0.0f, 0.0f, 0.0f));
    mOverlayText->SetText(text);
    mOverlayText->DrawInRect(TRect(0, 0, 512, 512), 1.0f, 0, 1.0f, nullptr);
    if (began)
        End2d();
}
