// DirectDraw 7 stand-in: the DirectDraw object, surfaces in system memory,
// blits and fills with clipping, flips, locks, device contexts for GDI copies,
// and presentation of the primary surface to the SDL window.
#include "compat/video/dxinternal.h"
#include "compat/system/processlimits.h"
#include "compat/window/videointernal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include <emmintrin.h>

const IID IID_IDirectDraw7 = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 1}};
const IID IID_IDirectDrawSurface7 = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 2}};
const IID IID_IDirectDrawClipper = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 3}};

namespace compat::dx
{
namespace
{
// Guards gSurfaces alone. It is not recursive, so it must not be held while code runs that may
// create or destroy a surface.
std::mutex gRegistryMutex;
// Plain pointers without a reference. An entry lives from the end of the Surface constructor to
// the destructor, so orphaned surfaces are still listed.
std::vector<Surface*> gSurfaces;
// The one DirectDraw object that holds the exclusive level, or null. SetCooperativeLevel sets it;
// a change to the normal level or the owner's destruction clears it.
DirectDraw* gExclusiveOwner = nullptr;

// The device index goes into the last byte as index + 1. Enumeration, DirectDrawCreateEx and
// GetDeviceIdentifier all build the GUID here, so an enumerated one is recognised later.
GUID DeviceGuid(int index)
{
    return GUID{0x51a1e0d0, 0x0002, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, uint8_t(index + 1)}};
}

// Rectangles that only touch count as not overlapping, and then out is left alone. The result is
// built in a local first, so out may be one of the inputs, as ClipDest does with its bounds.
bool Intersect(const RECT& a, const RECT& b, RECT* out)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    *out = r;
    return true;
}

// Empty rectangles pass; only inverted ones fail. The copy and fill code treats an empty one as
// nothing to draw.
bool ValidRect(const RECT& r)
{
    return r.left <= r.right && r.top <= r.bottom;
}

// Depths not listed, 8 bits among them, get the 32-bit layout. EnumDisplayModes therefore replaces
// the pixel format of 8-bit modes itself.
Layout LayoutForDepth(int bpp)
{
    switch (bpp)
    {
    case 16:
        return Layout::Rgb565;
    case 15:
        return Layout::Xrgb1555;
    case 24:
        return Layout::Rgb888;
    default:
        return Layout::Xrgb8888;
    }
}
} // namespace

void RegisterSurface(Surface* s)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gSurfaces.push_back(s);
}

void UnregisterSurface(Surface* s)
{
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto it = std::find(gSurfaces.begin(), gSurfaces.end(), s);
    if (it != gSurfaces.end())
        gSurfaces.erase(it);
}

// Works on a copy taken under the lock and calls fn after letting go of it, so fn may create a
// surface without a deadlock. The copy holds no references: fn must not destroy a surface that is
// still to be visited.
void ForEachSurface(void (*fn)(Surface*, void*), void* context)
{
    std::vector<Surface*> copy;
    {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        copy = gSurfaces;
    }
    for (Surface* s : copy)
        fn(s, context);
}

// ---- Surface --------------------------------------------------------------------------

Surface::Surface(DirectDraw* owner, int width, int height, const PixelInfo& format, const DDSCAPS2& caps)
    : mOwner(owner), mWidth(width), mHeight(height), mFormat(format), mCaps(caps)
{
    // Rows padded to 16 bytes so that wide loads at a row's end stay inside.
    mPitch = (width * format.bytes + 15) & ~15;
    // The 16 bytes after the last row give a wide load that starts near the end room to run over.
    // As an example of the row padding, 3 pixels of 2 bytes take 6 bytes and get a pitch of 16.
    mStoreSize = size_t(mPitch) * height + 16;
    // A refusal looks just like a failed allocation, so MakeSurface handles both in the same catch
    // block.
    if (TakeSurfaceMemoryRefusal())
        throw std::bad_alloc();
    mStore.reset(new uint8_t[mStoreSize]);
    // The new memory is not initialised. Clearing is put off, so that a caller who overwrites all
    // pixels anyway can skip it through BitsToOverwrite.
    mClearPending = true;
    // Comes last: if the constructor throws earlier, the destructor does not run, and an entry
    // made before that would stay in the registry with a dead pointer.
    RegisterSurface(this);
}

void Surface::ClearStore()
{
    std::memset(mStore.get(), 0, mStoreSize);
    mClearPending = false;
}

// For callers that go on to write every pixel. On a new surface the pixels still hold
// uninitialised memory, so a partial write must use Bits() instead.
uint8_t* Surface::BitsToOverwrite()
{
    // Draws still waiting may read or write this store, so they have to finish before the caller
    // overwrites it.
    raster::FlushPendingDraws();
    if (mClearPending)
    {
        // Only the bytes outside the pixels: row ends and the slack after the last row.
        size_t used = size_t(mWidth) * mFormat.bytes;
        // With 5 pixels of 2 bytes, 10 bytes of a 16-byte row are used and the other 6 are cleared
        // here. The caller writes only pixels, so nothing else would set these bytes.
        if (size_t(mPitch) > used)
            for (int y = 0; y < mHeight; ++y)
                std::memset(mStore.get() + size_t(y) * mPitch + used, 0, size_t(mPitch) - used);
        size_t rows = size_t(mPitch) * mHeight;
        std::memset(mStore.get() + rows, 0, mStoreSize - rows);
        mClearPending = false;
    }
    return mStore.get();
}

Surface::~Surface()
{
    // A draw that waits may still read this surface or draw into it.
    raster::FlushPendingDraws();
    // Taken out of the registry before the members are torn down, so a walk that starts later does
    // not find a half-destroyed surface.
    UnregisterSurface(this);
    if (mClipper)
        mClipper->Release();
    // Implicit surfaces go with the surface they were made with, whatever
    // references the engine still holds (as DirectDraw's complex surfaces do).
    for (Surface* s : mImplicit)
        if (s->mRefs > 1)
            s->Orphan();
    // Drops the single reference held for each attached surface: the one from creation for a back
    // buffer, the one from AddAttachedSurface for a depth buffer.
    for (Surface* s : mAttached)
        s->Release();
    // Each level owns the next, so the release runs down the chain for as long as nobody else
    // holds a level.
    if (mMipNext)
        mMipNext->Release();
    if (mVideoBytes)
        ReturnVideoMemory(mVideoBytes);
    delete mDC;
}

// Takes away the pixels, the video memory and the owner but keeps the object, so that interface
// pointers still held elsewhere can be called and released. There is no way back: Restore refuses
// an orphan.
void Surface::Orphan()
{
    if (mOrphan)
        return;
    raster::FlushPendingDraws();
    mOrphan = true;
    // A small zeroed block stands in for the pixels, so the store pointer is never null. With
    // width and height at 0, loops over the pixels have nothing to do.
    mStore.reset(new uint8_t[16]());
    mStoreSize = 16;
    mClearPending = false;
    mWidth = mHeight = 0;
    std::vector<uint32_t>().swap(mArgbCache);
    std::vector<uint8_t>().swap(mAlphaBytes);
    mAlphaVersion = 0;
    if (mVideoBytes)
        ReturnVideoMemory(mVideoBytes);
    // Set to zero so that the destructor does not give the same bytes back a second time.
    mVideoBytes = 0;
    // The owner may be in its own destructor at this point. Clearing the pointer also takes the
    // surface out of the owner checks in the ForEachSurface callbacks.
    mOwner = nullptr;
}

// The child is in both lists but counts for one reference, which goes with mAttached. Being in
// mImplicit means it cannot be detached and is orphaned together with this surface.
void Surface::AttachImplicit(Surface* child)
{
    mAttached.push_back(child);
    mImplicit.push_back(child);
}

// Takes over the caller's reference; the destructor releases it.
void Surface::SetMipNext(Surface* next)
{
    mMipNext = next;
}

// Counts from this level downwards, so a sublevel reports only itself and the levels below it.
int Surface::MipCount() const
{
    int n = 1;
    for (Surface* s = mMipNext; s; s = s->mMipNext)
        ++n;
    return n;
}

// All the bits in caps must be present, and orphans are passed over. No reference is added;
// GetAttachedSurface adds one before it hands the surface out.
Surface* Surface::Attached(DWORD caps) const
{
    for (Surface* s : mAttached)
        if ((s->mCaps.dwCaps & caps) == caps && !s->mOrphan)
            return s;
    return nullptr;
}

HRESULT Surface::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IDirectDrawSurface7)
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirectDrawSurface7*>(this);
    return S_OK;
}

HRESULT Surface::AddAttachedSurface(LPDIRECTDRAWSURFACE7 surface)
{
    if (!surface || surface == this)
        return DDERR_INVALIDPARAMS;
    if (Lost())
        return DDERR_SURFACELOST;
    Surface* s = AsSurface(surface);
    // Only depth buffers of exactly this surface's size can be attached by hand. Back buffers are
    // attached by MakeSurface through AttachImplicit.
    if (!(s->mCaps.dwCaps & DDSCAPS_ZBUFFER) || s->mWidth != mWidth || s->mHeight != mHeight)
        return DDERR_INVALIDPARAMS;
    if (std::find(mAttached.begin(), mAttached.end(), s) != mAttached.end())
        return DDERR_INVALIDPARAMS;
    s->AddRef();
    mAttached.push_back(s);
    return DD_OK;
}

HRESULT Surface::DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7 surface)
{
    auto it = std::find(mAttached.begin(), mAttached.end(), AsSurface(surface));
    if (!surface || it == mAttached.end() ||
        std::find(mImplicit.begin(), mImplicit.end(), AsSurface(surface)) != mImplicit.end())
        return DDERR_INVALIDPARAMS;
    // The entry goes first, because the release may destroy the surface and leave a dead pointer
    // in the list.
    mAttached.erase(it);
    AsSurface(surface)->Release();
    return DD_OK;
}

// Cuts dest to the surface, and on a windowed primary with a clipper also to the window's client
// area, and trims src to match. Returns false when nothing is left to draw, with both rectangles
// unchanged.
bool Surface::ClipDest(RECT* dest, RECT* src, bool scale) const
{
    RECT bounds{0, 0, mWidth, mHeight};
    if (mWindowedPrimary && mClipper)
    {
        RECT client;
        // The coordinates of the primary are screen coordinates, so the client rectangle can be
        // used as it is. If it cannot be had or lies off the surface, nothing is drawn.
        if (!GetClientScreenRect(mClipper->Window(), &client) || !Intersect(bounds, client, &bounds))
            return false;
    }
    RECT clipped;
    if (!Intersect(*dest, bounds, &clipped))
        return false;
    if (src)
    {
        // In 64 bits: a destination may span nearly the whole coordinate range.
        int64_t dw = int64_t(dest->right) - dest->left, dh = int64_t(dest->bottom) - dest->top;
        int64_t sw = int64_t(src->right) - src->left, sh = int64_t(src->bottom) - src->top;
        int64_t cutLeft = int64_t(clipped.left) - dest->left, cutTop = int64_t(clipped.top) - dest->top;
        if (scale && dw > 0 && dh > 0)
        {
            // Scales the cut by source size over destination size. A dest from -50 to 50 with a
            // src from 0 to 200 loses 50 on the left, so src starts at 50 * 200 / 100 = 100 and
            // still ends at 200. The copy is needed because src is read until the last edge is
            // worked out.
            RECT s = *src;
            s.left = src->left + LONG(cutLeft * sw / dw);
            s.top = src->top + LONG(cutTop * sh / dh);
            s.right = src->left + LONG((int64_t(clipped.right) - dest->left) * sw / dw);
            s.bottom = src->top + LONG((int64_t(clipped.bottom) - dest->top) * sh / dh);
            *src = s;
        }
        else
        {
            // Without scaling, src moves by the same number of pixels as were cut from dest and
            // takes the clipped size.
            src->left = LONG(src->left + cutLeft);
            src->top = LONG(src->top + cutTop);
            src->right = src->left + (clipped.right - clipped.left);
            src->bottom = src->top + (clipped.bottom - clipped.top);
        }
    }
    *dest = clipped;
    return true;
}

// The word is a raw pixel in this surface's own format, not ARGB; 2-byte formats use its low 16
// bits. A rectangle clipped away completely is a success.
HRESULT Surface::FillRect(const RECT& r, uint32_t word)
{
    RECT d = r;
    if (!ClipDest(&d, nullptr, false))
        return DD_OK;
    int bpp = mFormat.bytes;
    for (LONG y = d.top; y < d.bottom; ++y)
    {
        uint8_t* row = Bits() + size_t(y) * mPitch + size_t(d.left) * bpp;
        LONG n = d.right - d.left;
        if (bpp == 4)
        {
            uint32_t* p = reinterpret_cast<uint32_t*>(row);
            std::fill(p, p + n, word);
        }
        else if (bpp == 2)
        {
            uint16_t* p = reinterpret_cast<uint16_t*>(row);
            std::fill(p, p + n, uint16_t(word));
        }
        else
            for (LONG x = 0; x < n; ++x)
                WriteRaw(row + x * bpp, word, bpp);
    }
    Touch();
    return DD_OK;
}

namespace
{
// Copies a row into memory nothing reads soon (a frame on its way to the screen):
// streaming stores skip reading the destination into the cache first and leave
// the caches to the pixels being drawn.
void StreamRow(uint8_t* dst, const uint8_t* src, size_t bytes)
{
    // Bytes up to the next 16-byte boundary, as streaming stores need an aligned destination. An
    // address ending in 5 gives 11; an aligned one gives 16, which the outer mask turns into 0.
    // The minimum covers rows shorter than that.
    size_t head = std::min(bytes, size_t((16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15));
    std::memcpy(dst, src, head);
    size_t i = head;
    for (; i + 64 <= bytes; i += 64)
    {
        const __m128i* s = reinterpret_cast<const __m128i*>(src + i);
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        // The source may have a different alignment than dst, hence the unaligned loads.
        _mm_stream_si128(d, _mm_loadu_si128(s));
        _mm_stream_si128(d + 1, _mm_loadu_si128(s + 1));
        _mm_stream_si128(d + 2, _mm_loadu_si128(s + 2));
        _mm_stream_si128(d + 3, _mm_loadu_si128(s + 3));
    }
    for (; i + 16 <= bytes; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    std::memcpy(dst + i, src + i, bytes - i);
}
} // namespace

// The common end of Blt, BltFast and StretchBlt. It clips, then either copies whole rows (same
// size and format) or goes pixel by pixel with nearest sampling and conversion, and at the end
// shows a primary. Empty rectangles count as success.
HRESULT Surface::CopyFrom(const RECT& destIn, Surface* src, const RECT& srcIn)
{
    RECT dest = destIn, sr = srcIn;
    int64_t dw = int64_t(dest.right) - dest.left, dh = int64_t(dest.bottom) - dest.top;
    int64_t sw = int64_t(sr.right) - sr.left, sh = int64_t(sr.bottom) - sr.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return DD_OK;
    bool stretch = dw != sw || dh != sh;
    // Kept from before the clipping. A stretch maps each pixel by the full rectangles, so a partly
    // hidden picture is sampled exactly like a fully visible one; the clipped source is rounded to
    // whole pixels and would shift it.
    RECT origDest = dest, origSrc = sr;
    if (!ClipDest(&dest, &sr, stretch))
        return DD_OK;
    const PixelInfo& sf = src->mFormat;
    const PixelInfo& df = mFormat;
    bool depth = (sf.pf.dwFlags & DDPF_ZBUFFER) || (df.pf.dwFlags & DDPF_ZBUFFER);
    bool sameFormat = sf.layout == df.layout;
    if (depth && !sameFormat)
        return DDERR_INVALIDPIXELFORMAT;
    // A source without alpha replaces only the colour; the alpha already in the destination stays.
    bool keepAlpha = df.hasAlpha && !sf.hasAlpha;
    if (!stretch && sameFormat)
    {
        // Rows may overlap when a surface copies onto itself.
        LONG rows = dest.bottom - dest.top;
        size_t bytes = size_t(dest.right - dest.left) * df.bytes;
        // When a surface is copied onto itself further down, the last row must go first, or rows
        // would be overwritten before they are read. Overlap within one row is left to memmove.
        bool upward = src == this && dest.top > sr.top;
        // A whole frame copied to the primary is only read again to be shown.
        const bool stream = mPrimary && src != this && bytes * size_t(rows) >= (size_t(1) << 20);
        // Streaming starts at 1048576 bytes: at 4 bytes per pixel a 640x480 frame has 1228800 and
        // is streamed, while a 320x240 one has 307200 and is copied the normal way.
        for (LONG i = 0; i < rows; ++i)
        {
            LONG k = upward ? rows - 1 - i : i;
            uint8_t* to = Bits() + size_t(dest.top + k) * mPitch + size_t(dest.left) * df.bytes;
            const uint8_t* from = src->Bits() + size_t(sr.top + k) * src->mPitch + size_t(sr.left) * sf.bytes;
            // Rows the primary already holds stay as they are: a frame like the
            // last one costs reads alone, and the primary stays in the cache for
            // the check whether the window shows it already.
            if (stream)
            {
                if (std::memcmp(to, from, bytes) != 0)
                    StreamRow(to, from, bytes);
            }
            else
                std::memmove(to, from, bytes);
        }
        // Streaming stores are weakly ordered. The fence puts them before any later store, so they
        // are complete before the frame is handed on.
        if (stream)
            _mm_sfence();
    }
    else
    {
        std::vector<uint8_t> temp;
        Surface* from = src;
        const uint8_t* base = src->Bits();
        int srcPitch = src->mPitch;
        // A surface that stretches onto itself would read pixels it has already written, so the
        // whole store is copied and the copy is read.
        if (src == this)
        {
            const uint8_t* own = Bits();
            temp.assign(own, own + mStoreSize);
            base = temp.data();
        }
        for (LONG y = dest.top; y < dest.bottom; ++y)
        {
            // Samples at pixel centres, kept in integers by doubling. From 2 rows to 4, the rows 0
            // to 3 give 2/8, 6/8, 10/8 and 14/8, which are the source rows 0, 0, 1 and 1.
            LONG sy = stretch ? origSrc.top + LONG(((2 * (int64_t(y) - origDest.top) + 1) * sh) / (2 * dh))
                              : sr.top + (y - dest.top);
            sy = std::clamp<LONG>(sy, 0, from->mHeight - 1);
            const uint8_t* srow = base + size_t(sy) * srcPitch;
            uint8_t* drow = Bits() + size_t(y) * mPitch;
            for (LONG x = dest.left; x < dest.right; ++x)
            {
                LONG sx = stretch
                              ? origSrc.left + LONG(((2 * (int64_t(x) - origDest.left) + 1) * sw) / (2 * dw))
                              : sr.left + (x - dest.left);
                sx = std::clamp<LONG>(sx, 0, from->mWidth - 1);
                const uint8_t* sp = srow + size_t(sx) * sf.bytes;
                uint8_t* dp = drow + size_t(x) * df.bytes;
                // A stretch within one format moves the bytes unchanged, which also lets depth
                // values pass without a trip through ARGB.
                if (sameFormat)
                {
                    std::memcpy(dp, sp, size_t(df.bytes));
                    continue;
                }
                uint32_t argb = ReadArgb(sp, sf, false);
                if (keepAlpha)
                    argb = (argb & 0x00FFFFFFu) | (ReadArgb(dp, df, false) & 0xFF000000u);
                WriteArgb(dp, argb, df);
            }
        }
    }
    Touch();
    if (mPrimary)
        PresentPrimary(&dest);
    return DD_OK;
}

void Surface::PresentPrimary(const RECT* dest)
{
    // Off the video thread nothing is shown. The pixels stay in the store and appear with the next
    // present made on that thread.
    if (mOrphan || !IsVideoThread())
        return;
    // The clipper's window comes before the one given to SetCooperativeLevel.
    HWND window = mClipper ? mClipper->Window() : (mOwner ? mOwner->Window() : nullptr);
    RECT r{0, 0, mWidth, mHeight};
    if (mWindowedPrimary)
    {
        RECT client;
        // A windowed primary shows the whole client area and not just the part that changed. The
        // changed rectangle is used only when the client area is not to be had.
        if (window && GetClientScreenRect(window, &client))
            r = client;
        else if (dest)
            r = *dest;
        if (!Intersect(r, RECT{0, 0, mWidth, mHeight}, &r))
            return;
    }
    int w = r.right - r.left, h = r.bottom - r.top;
    if (mFormat.bytes == 4 && mFormat.layout != Layout::Unknown)
    {
        // 32-bit pixels go out straight from the store. The pitch is passed in pixels, hence the
        // division by 4. Other formats are first converted into a packed temporary below.
        PresentToWindow(window, reinterpret_cast<const uint32_t*>(Bits() + size_t(r.top) * mPitch) + r.left,
                        w, h, mPitch / 4);
        return;
    }
    std::vector<uint32_t> argb(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            argb[size_t(y) * w + x] =
                ReadArgb(Bits() + size_t(r.top + y) * mPitch + size_t(r.left + x) * mFormat.bytes, mFormat);
    PresentToWindow(window, argb.data(), w, h, w);
}

HRESULT Surface::Blt(LPRECT destRect, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD flags,
                     LPDDBLTFX fx)
{
    if (Lost())
        return DDERR_SURFACELOST;
    if (destRect && !ValidRect(*destRect))
        return DDERR_INVALIDRECT;
    if (HRESULT hr = Injected(test::DxCall::Blt); FAILED(hr))
        return hr;
    RECT dest = destRect ? *destRect : RECT{0, 0, mWidth, mHeight};
    // A fill returns from inside this block and never looks at source. A depth fill is accepted
    // only on a depth surface and takes its value from dwFillDepth.
    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL))
    {
        if (!fx || fx->dwSize != sizeof(DDBLTFX))
            return DDERR_INVALIDPARAMS;
        if ((flags & DDBLT_DEPTHFILL) && !(mFormat.pf.dwFlags & DDPF_ZBUFFER))
            return DDERR_INVALIDPARAMS;
        HRESULT hr = FillRect(dest, (flags & DDBLT_DEPTHFILL) ? fx->dwFillDepth : fx->dwFillColor);
        if (SUCCEEDED(hr) && mPrimary)
            PresentPrimary(&dest);
        return hr;
    }
    if (!source)
        return DDERR_INVALIDPARAMS;
    if ((flags & DDBLT_DDFX) && (!fx || fx->dwSize != sizeof(DDBLTFX)))
        return DDERR_INVALIDPARAMS;
    Surface* src = AsSurface(source);
    if (src->Lost())
        return DDERR_SURFACELOST;
    RECT sr = sourceRect ? *sourceRect : RECT{0, 0, src->mWidth, src->mHeight};
    // The source rectangle must lie inside its surface, while the destination may reach outside
    // and is clipped in CopyFrom.
    if (!ValidRect(sr) || sr.left < 0 || sr.top < 0 || sr.right > src->mWidth || sr.bottom > src->mHeight)
        return DDERR_INVALIDRECT;
    return CopyFrom(dest, src, sr);
}

HRESULT Surface::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD)
{
    if (!source)
        return DDERR_INVALIDPARAMS;
    Surface* src = AsSurface(source);
    if (Lost() || src->Lost())
        return DDERR_SURFACELOST;
    if (HRESULT hr = Injected(test::DxCall::BltFast); FAILED(hr))
        return hr;
    RECT sr = sourceRect ? *sourceRect : RECT{0, 0, src->mWidth, src->mHeight};
    if (!ValidRect(sr) || sr.left < 0 || sr.top < 0 || sr.right > src->mWidth || sr.bottom > src->mHeight)
        return DDERR_INVALIDRECT;
    // The position is unsigned, so a caller's -1 arrives as 0xFFFFFFFF and is refused here, not
    // clipped.
    if (x > 0x7FFFFFFF || y > 0x7FFFFFFF)
        return DDERR_INVALIDRECT;
    // A copy whose far edge lies past the largest coordinate starts beyond any
    // surface: there is nothing to draw.
    if (int64_t(x) + (sr.right - sr.left) > INT32_MAX || int64_t(y) + (sr.bottom - sr.top) > INT32_MAX)
        return DD_OK;
    // The sums cannot overflow, as both far edges were checked in 64 bits just before.
    RECT dest{LONG(x), LONG(y), LONG(x) + (sr.right - sr.left), LONG(y) + (sr.bottom - sr.top)};
    return CopyFrom(dest, src, sr);
}

HRESULT Surface::Flip(LPDIRECTDRAWSURFACE7 target, DWORD)
{
    if (Lost())
        return DDERR_SURFACELOST;
    Surface* back = Attached(DDSCAPS_BACKBUFFER);
    if (!(mCaps.dwCaps & DDSCAPS_FLIP) || !back)
        return DDERR_NOTFLIPPABLE;
    if (target && AsSurface(target) != back)
        return DDERR_INVALIDPARAMS;
    if (back->Lost())
        return DDERR_SURFACELOST;
    // Asked after the checks on the surfaces and before anything changes, so a caller told to wait
    // can simply repeat the call.
    if (TakeStillDrawing())
        return DDERR_WASSTILLDRAWING;
    if (HRESULT hr = Injected(test::DxCall::Flip); FAILED(hr))
        return hr;
    // Waiting draws belong to the stores as they are now. They have to land before the stores
    // change places.
    raster::FlushPendingDraws();
    // Only the memory moves; the two interfaces keep their roles. Size and pending clear belong to
    // the memory and move with it. The back buffer then holds the previous front picture, and a
    // pointer from an earlier Lock now points into the other surface.
    std::swap(mStore, back->mStore);
    std::swap(mStoreSize, back->mStoreSize);
    std::swap(mClearPending, back->mClearPending);
    Touch();
    back->Touch();
    if (mPrimary)
        PresentPrimary(nullptr);
    return DD_OK;
}

HRESULT Surface::GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* surface)
{
    if (!caps || !surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (mOrphan)
        return DDERR_SURFACELOST;
    Surface* found = nullptr;
    // A request for a mip level gets the next level down, whatever other bits are set. Callers
    // walk the chain by asking each level in turn.
    if ((caps->dwCaps & DDSCAPS_MIPMAP) && mMipNext)
        found = mMipNext;
    else if (caps->dwCaps)
        found = Attached(caps->dwCaps);
    if (!found)
        return DDERR_NOTFOUND;
    // The caller gets its own reference and must release it.
    found->AddRef();
    *surface = found;
    return DD_OK;
}

HRESULT Surface::GetBltStatus(DWORD flags)
{
    if (flags != DDGBS_CANBLT && flags != DDGBS_ISBLTDONE)
        return DDERR_INVALIDPARAMS;
    if (Lost())
        return DDERR_SURFACELOST;
    return TakeStillDrawing() ? DDERR_WASSTILLDRAWING : DD_OK;
}

HRESULT Surface::GetCaps(LPDDSCAPS2 caps)
{
    if (!caps)
        return DDERR_INVALIDPARAMS;
    *caps = mCaps;
    return DD_OK;
}

HRESULT Surface::GetClipper(LPDIRECTDRAWCLIPPER* clipper)
{
    if (!clipper)
        return DDERR_INVALIDPARAMS;
    *clipper = mClipper;
    // Without a clipper the caller gets both a null pointer and DDERR_NOTFOUND.
    if (!mClipper)
        return DDERR_NOTFOUND;
    mClipper->AddRef();
    return DD_OK;
}

HRESULT Surface::GetDC(HDC* dc)
{
    if (!dc)
        return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (Lost())
        return DDERR_SURFACELOST;
    // One device context per surface at a time. While it is out, Lock answers DDERR_SURFACEBUSY.
    if (mDC)
        return DDERR_DCALREADYCREATED;
    if (HRESULT hr = Injected(test::DxCall::GetDC); FAILED(hr))
        return hr;
    if (mFormat.pf.dwFlags & DDPF_ZBUFFER)
        return DDERR_INVALIDPIXELFORMAT;
    // GDI copies work on the store directly, so earlier draws must be in it by then.
    raster::FlushPendingDraws();
    // The context points back to this surface without a reference, and StretchBlt gets its
    // surfaces from there. ReleaseDC deletes it, or else the destructor.
    mDC = new HDC__{HDC__::Kind::Surface, nullptr, this};
    *dc = mDC;
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc)
{
    if (!dc || dc != mDC)
        return DDERR_INVALIDPARAMS;
    delete mDC;
    mDC = nullptr;
    // Pixels may have been written through the context at any time since GetDC, so the change is
    // noted when it comes back.
    Touch();
    return DD_OK;
}

HRESULT Surface::GetFlipStatus(DWORD flags)
{
    if (flags != DDGFS_CANFLIP && flags != DDGFS_ISFLIPDONE)
        return DDERR_INVALIDPARAMS;
    if (Lost())
        return DDERR_SURFACELOST;
    return TakeStillDrawing() ? DDERR_WASSTILLDRAWING : DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT format)
{
    if (!format || format->dwSize != sizeof(DDPIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    *format = mFormat.pf;
    return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    // Wipes the caller's structure, so values in it do not survive the call. The size was checked
    // before, so the write stays within it.
    std::memset(desc, 0, sizeof(DDSURFACEDESC2));
    desc->dwSize = sizeof(DDSURFACEDESC2);
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = DWORD(mWidth);
    desc->dwHeight = DWORD(mHeight);
    desc->lPitch = mPitch;
    desc->ddpfPixelFormat = mFormat.pf;
    desc->ddsCaps = mCaps;
    if (mCaps.dwCaps & DDSCAPS_MIPMAP)
    {
        desc->dwFlags |= DDSD_MIPMAPCOUNT;
        desc->dwMipMapCount = DWORD(MipCount());
    }
    if (Attached(DDSCAPS_BACKBUFFER))
    {
        desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc->dwBackBufferCount = 1;
    }
    return DD_OK;
}

HRESULT Surface::IsLost()
{
    return Lost() ? DDERR_SURFACELOST : DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    if (Lost())
        return DDERR_SURFACELOST;
    if (mDC)
        return DDERR_SURFACEBUSY;
    // Unlike a blit, a lock does not clip: a rectangle outside the surface is an error, since the
    // caller will write through the raw pointer.
    if (rect && (!ValidRect(*rect) || rect->left < 0 || rect->top < 0 || rect->right > mWidth ||
                 rect->bottom > mHeight))
        return DDERR_INVALIDRECT;
    if (HRESULT hr = Injected(test::DxCall::Lock); FAILED(hr))
        return hr;
    GetSurfaceDesc(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    // lpSurface points at the first pixel of the rectangle, while lPitch stays that of the full
    // surface. At left 10, top 2, with 2-byte pixels and a pitch of 256, the offset is 2 * 256 +
    // 20 = 532.
    size_t offset = rect ? size_t(rect->top) * mPitch + size_t(rect->left) * mFormat.bytes : 0;
    // A whole-surface lock that discards the contents promises to write every
    // pixel, so a new surface is not cleared first.
    uint8_t* bits = !rect && (flags & DDLOCK_DISCARDCONTENTS) ? BitsToOverwrite() : Bits();
    desc->lpSurface = bits + offset;
    // Locks are counted, so several may be open together, and each needs its own Unlock.
    ++mLocks;
    return DD_OK;
}

HRESULT Surface::Unlock(LPRECT)
{
    if (mLocks == 0)
        return DDERR_NOTLOCKED;
    --mLocks;
    // The caller wrote between Lock and Unlock, so this is the first moment at which the change
    // can be noted.
    Touch();
    return DD_OK;
}

HRESULT Surface::Restore()
{
    if (mOrphan)
        return DDERR_WRONGMODE;
    if (HRESULT hr = Injected(test::DxCall::Restore); FAILED(hr))
        return hr;
    // Takes the lost mark off this surface, its implicit surfaces and the mip levels below. No
    // pixels are rewritten here; an orphan was refused above.
    mLost = false;
    for (Surface* s : mImplicit)
        s->mLost = false;
    for (Surface* s = mMipNext; s; s = s->mMipNext)
        s->mLost = false;
    return DD_OK;
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER clipper)
{
    // The new reference is taken before the old one is dropped, so setting the same clipper again
    // cannot destroy it in between. Null removes the clipper.
    if (clipper)
        clipper->AddRef();
    if (mClipper)
        mClipper->Release();
    mClipper = static_cast<Clipper*>(clipper);
    return DD_OK;
}

// Gives the pixels as 32-bit words, with the pitch in pixels. The two 32-bit layouts are returned
// from the store itself, padding included; other formats come from a packed copy that is valid
// until the next rebuild.
const uint32_t* Surface::ArgbPixels(int* pitchInPixels)
{
    if (mFormat.bytes == 4 && (mFormat.layout == Layout::Argb8888 || mFormat.layout == Layout::Xrgb8888))
    {
        *pitchInPixels = mPitch / 4;
        return reinterpret_cast<const uint32_t*>(DrawBits());
    }
    *pitchInPixels = mWidth;
    // Rebuilt when the version has moved on or the size does not fit, which also covers the first
    // use. The vector holds 4 entries more than the picture has pixels: 4100 for 64x64.
    if (mCacheVersion != mVersion || mArgbCache.size() != size_t(mWidth) * mHeight + 4)
    {
        mArgbCache.resize(size_t(mWidth) * mHeight + 4);
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                mArgbCache[size_t(y) * mWidth + x] =
                    ReadArgb(DrawBits() + size_t(y) * mPitch + size_t(x) * mFormat.bytes, mFormat);
        mCacheVersion = mVersion;
    }
    return mArgbCache.data();
}

// Describes rows that begin with one colour and differ only in alpha. For row y, the first run[y]
// pixels have the colour rgb[y] and take their alpha from the byte table, which is packed at
// mWidth per row. Pixels past the run must be read from the surface. False means there is no table
// to use.
bool Surface::AlphaRowsForSampling(const uint8_t** alpha, const uint32_t** rgb, const int32_t** run)
{
    if (mFormat.bytes != 4 || mFormat.layout != Layout::Argb8888 || mOrphan || mWidth <= 0 || mHeight <= 0)
        return false;
    if (mAlphaVersion != mVersion)
    {
        // The first request for a version only notes it; a second one with the pixels unchanged
        // builds the table. A picture that is changed after each request is thus never scanned.
        if (mAlphaAsked != mVersion)
        {
            mAlphaAsked = mVersion;
            return false;
        }
        // Set before the result is known, so that a refusal is remembered too. An empty
        // mAlphaBytes then stands for no, and the rows are not scanned again for this version.
        mAlphaVersion = mVersion;
        mAlphaBytes.clear();
        mAlphaRgb.assign(size_t(mHeight), 0);
        mAlphaRun.assign(size_t(mHeight), 0);
        const uint8_t* bits = DrawBits();
        size_t covered = 0;
        for (int y = 0; y < mHeight; ++y)
        {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(bits + size_t(y) * mPitch);
            const uint32_t colour = row[0] & 0x00FFFFFFu;
            // Counts from 1, as the first pixel always matches itself. Only the run at the start
            // of the row is measured; the same colour further on does not count.
            int n = 1;
            while (n < mWidth && (row[n] & 0x00FFFFFFu) == colour)
                ++n;
            mAlphaRgb[size_t(y)] = colour;
            mAlphaRun[size_t(y)] = n;
            covered += size_t(n);
        }
        // Worth a quarter more memory only when it serves most of the picture.
        if (covered * 2 >= size_t(mWidth) * mHeight)
        {
            mAlphaBytes.resize(size_t(mWidth) * mHeight);
            for (int y = 0; y < mHeight; ++y)
            {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(bits + size_t(y) * mPitch);
                uint8_t* out = &mAlphaBytes[size_t(y) * mWidth];
                for (int x = 0; x < mWidth; ++x)
                    out[x] = uint8_t(row[x] >> 24);
            }
        }
        else
        {
            // Swapping with an empty vector gives the memory back, which clear() would not do.
            std::vector<uint32_t>().swap(mAlphaRgb);
            std::vector<int32_t>().swap(mAlphaRun);
        }
    }
    if (mAlphaBytes.empty())
        return false;
    *alpha = mAlphaBytes.data();
    *rgb = mAlphaRgb.data();
    *run = mAlphaRun.data();
    return true;
}

// Gives two entries per row, the first and the last column whose alpha is not zero, so a sampler
// can skip the transparent ends. Gaps between them are not recorded. As with the alpha rows, the
// scan waits for a second request for the same version.
bool Surface::LiveColumnsForSampling(const int32_t** live)
{
    if (mFormat.bytes != 4 || mFormat.layout != Layout::Argb8888 || mOrphan || mWidth <= 0 || mHeight <= 0)
        return false;
    if (mLiveVersion != mVersion)
    {
        if (mLiveAsked != mVersion)
        {
            mLiveAsked = mVersion;
            return false;
        }
        mLiveVersion = mVersion;
        mLive.assign(size_t(mHeight) * 2, 0);
        const uint8_t* bits = DrawBits();
        for (int y = 0; y < mHeight; ++y)
        {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(bits + size_t(y) * mPitch);
            int first = 0, last = mWidth - 1;
            // Alphas 0, 0, 5, 0, 9, 0 give first 2 and last 4. In a fully transparent row first
            // runs up to mWidth and last stays at mWidth - 1; last being smaller than first marks
            // the row as empty.
            while (first < mWidth && (row[first] >> 24) == 0)
                ++first;
            while (last >= first && (row[last] >> 24) == 0)
                --last;
            mLive[size_t(y) * 2] = first;
            mLive[size_t(y) * 2 + 1] = last;
        }
    }
    *live = mLive.data();
    return true;
}

// ---- Clipper ------------------------------------------------------------------------------

HRESULT Clipper::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IDirectDrawClipper)
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirectDrawClipper*>(this);
    return S_OK;
}

HRESULT Clipper::SetHWnd(DWORD, HWND window)
{
    // Null is allowed and leaves the clipper without a window.
    if (window && !IsWindow(window))
        return DDERR_INVALIDPARAMS;
    mWindow = window;
    return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* window)
{
    if (!window)
        return DDERR_INVALIDPARAMS;
    *window = mWindow;
    return DD_OK;
}

// ---- DirectDraw object -------------------------------------------------------------------

DirectDraw::DirectDraw()
{
    ClearCooperativeLevelInjection();
}

DirectDraw::~DirectDraw()
{
    // The desktop must not stay in this object's display mode after it is gone.
    if (mModeSet)
        LeaveDisplayMode();
    if (gExclusiveOwner == this)
        gExclusiveOwner = nullptr;
    // Surfaces die with their DirectDraw object; interfaces the engine still holds
    // stay valid but answer lost.
    ForEachSurface(
        [](Surface* s, void* self)
        {
            if (s->Owner() == self)
                s->Orphan();
        },
        this);
}

HRESULT DirectDraw::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IDirectDraw7)
    {
        AddRef();
        *object = static_cast<IDirectDraw7*>(this);
        return S_OK;
    }
    if (iid == IID_IDirect3D7)
    {
        if (HRESULT hr = Injected(test::DxCall::QueryDirect3D); FAILED(hr))
            return hr;
        // While mDirect3D is set, each query returns that same object with one more reference.
        if (mDirect3D)
            mDirect3D->AddRef();
        else
            mDirect3D = CreateDirect3D(this);
        *object = mDirect3D;
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT DirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer)
{
    if (!clipper || outer)
        return DDERR_INVALIDPARAMS;
    *clipper = nullptr;
    if (HRESULT hr = Injected(test::DxCall::CreateClipper); FAILED(hr))
        return hr;
    *clipper = new Clipper;
    return DD_OK;
}

// The depth of a mode set by this object comes first, otherwise that of the desktop. Primary
// surfaces and surfaces created without a pixel format are made in this format.
PixelInfo DirectDraw::DisplayFormat() const
{
    if (mModeSet)
        return MakePixelInfo(LayoutForDepth(mModeBpp));
    return MakePixelInfo(LayoutForDepth(GetDesktop().bitsPerPixel));
}

// Makes either the primary, with a back buffer if asked, or an offscreen surface with its mip
// chain. With chargeVideo set, a surface that does not name its memory counts as video memory;
// D3DXCreateTexture passes true and CreateSurface false.
HRESULT DirectDraw::MakeSurface(const DDSURFACEDESC2& desc, Surface** out, bool chargeVideo)
{
    *out = nullptr;
    DDSCAPS2 caps = (desc.dwFlags & DDSD_CAPS) ? desc.ddsCaps : DDSCAPS2{DDSCAPS_OFFSCREENPLAIN, 0, 0, 0};
    if ((caps.dwCaps & DDSCAPS_VIDEOMEMORY) && (caps.dwCaps & DDSCAPS_SYSTEMMEMORY))
        return DDERR_INVALIDCAPS;
    if (caps.dwCaps & DDSCAPS_PRIMARYSURFACE)
    {
        if (!mLevel)
            return DDERR_INVALIDPARAMS;
        bool flip = (caps.dwCaps & DDSCAPS_FLIP) != 0;
        // Flipping needs the exclusive level and exactly one back buffer. Without the exclusive
        // level the error is DDERR_NOEXCLUSIVEMODE, whatever the buffer count.
        if (flip && (!mExclusive || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT) || desc.dwBackBufferCount != 1))
            return mExclusive ? DDERR_INVALIDPARAMS : DDERR_NOEXCLUSIVEMODE;
        DesktopInfo d = GetDesktop();
        PixelInfo f = DisplayFormat();
        // The primary takes the size of the desktop; width and height in desc are not read.
        // 640x480 with 4 bytes makes 1228800 bytes, twice that with a back buffer.
        DWORD bytes = DWORD(d.width) * d.height * f.bytes;
        // Charged for both buffers in one go, so the budget cannot run out between the front and
        // the back buffer.
        if (!ChargeVideoMemory(flip ? bytes * 2 : bytes))
            return DDERR_OUTOFVIDEOMEMORY;
        DDSCAPS2 frontCaps = caps;
        frontCaps.dwCaps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_VISIBLE;
        if (flip)
            frontCaps.dwCaps |= DDSCAPS_FRONTBUFFER;
        Surface* front;
        try
        {
            front = new Surface(this, d.width, d.height, f, frontCaps);
        }
        catch (const std::bad_alloc&)
        {
            // No surface has taken on the charge yet, so all of it is returned here.
            ReturnVideoMemory(flip ? bytes * 2 : bytes);
            NoteMemoryRefused();
            return DDERR_OUTOFMEMORY;
        }
        front->SetVideoMemory(bytes);
        front->SetPrimary(!mExclusive);
        if (flip)
        {
            // Starts again from the requested caps and not from frontCaps, so the back buffer is
            // not marked as the front one.
            DDSCAPS2 backCaps = caps;
            backCaps.dwCaps &= ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE);
            backCaps.dwCaps |= DDSCAPS_BACKBUFFER | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
            Surface* back;
            try
            {
                back = new Surface(this, d.width, d.height, f, backCaps);
            }
            catch (const std::bad_alloc&)
            {
                // Only the back buffer's share. The front surface already carries its own and
                // returns it when the release below destroys it.
                ReturnVideoMemory(bytes);
                front->Release();
                NoteMemoryRefused();
                return DDERR_OUTOFMEMORY;
            }
            back->SetVideoMemory(bytes);
            front->AttachImplicit(back);
        }
        *out = front;
        return DD_OK;
    }
    // The limit keeps the byte counts within a DWORD: 16384 x 16384 with 4 bytes per pixel is
    // 2^30.
    if (!(desc.dwFlags & DDSD_WIDTH) || !(desc.dwFlags & DDSD_HEIGHT) || desc.dwWidth == 0 ||
        desc.dwHeight == 0 || desc.dwWidth > 16384 || desc.dwHeight > 16384)
        return DDERR_INVALIDPARAMS;
    PixelInfo f;
    if (desc.dwFlags & DDSD_PIXELFORMAT)
    {
        if (desc.ddpfPixelFormat.dwSize != sizeof(DDPIXELFORMAT))
            return DDERR_INVALIDPARAMS;
        f = MakePixelInfo(desc.ddpfPixelFormat);
        if (f.layout == Layout::Unknown)
            return DDERR_INVALIDPIXELFORMAT;
    }
    else if (caps.dwCaps & DDSCAPS_ZBUFFER)
        return DDERR_INVALIDPIXELFORMAT;
    else
        f = DisplayFormat();
    bool isDepth = (f.pf.dwFlags & DDPF_ZBUFFER) != 0;
    // The depth cap and a depth format must come together; either one alone is refused.
    if (isDepth != ((caps.dwCaps & DDSCAPS_ZBUFFER) != 0))
        return DDERR_INVALIDPIXELFORMAT;
    int levels = 1;
    if ((caps.dwCaps & DDSCAPS_MIPMAP) && (desc.dwFlags & DDSD_MIPMAPCOUNT))
        levels = std::max<int>(1, int(desc.dwMipMapCount));
    bool video =
        !(caps.dwCaps & DDSCAPS_SYSTEMMEMORY) && (chargeVideo || (caps.dwCaps & DDSCAPS_VIDEOMEMORY));
    // The whole chain's memory first, so that a chain never half exists.
    DWORD total = 0;
    // Sides are halved and held at 1: 256x64 reaches 4x1 at the seventh level, then 2x1 and 1x1.
    // The loop that creates the levels must step the same way, or the charge would not match the
    // surfaces.
    for (int i = 0, w = int(desc.dwWidth), h = int(desc.dwHeight); i < levels; ++i)
    {
        total += DWORD(w) * h * f.bytes;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    if (video && !ChargeVideoMemory(total))
        return DDERR_OUTOFVIDEOMEMORY;
    DDSCAPS2 made = caps;
    made.dwCaps |= video ? (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM) : DDSCAPS_SYSTEMMEMORY;
    Surface* first = nullptr;
    Surface* prev = nullptr;
    // Bytes already handed to finished surfaces, which return them on their own when destroyed.
    DWORD assigned = 0;
    try
    {
        for (int i = 0, w = int(desc.dwWidth), h = int(desc.dwHeight); i < levels; ++i)
        {
            DDSCAPS2 c = made;
            if (i > 0)
                c.dwCaps2 |= DDSCAPS2_MIPMAPSUBLEVEL;
            Surface* s = new Surface(this, w, h, f, c);
            if (video)
            {
                s->SetVideoMemory(DWORD(w) * h * f.bytes);
                assigned += DWORD(w) * h * f.bytes;
            }
            // Linked as soon as it exists, so that releasing the first level frees all levels made
            // so far.
            if (prev)
                prev->SetMipNext(s);
            else
                first = s;
            prev = s;
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
    catch (const std::bad_alloc&)
    {
        // The host itself has no memory for the pixels: the chain so far goes back.
        if (video)
            ReturnVideoMemory(total - assigned);
        // Example with three 4-byte levels from 64x64: 21504 bytes are charged, and if the third
        // level fails, 20480 are assigned. The remaining 1024 were returned directly above, and
        // this release brings back the rest.
        if (first)
            first->Release();
        NoteMemoryRefused();
        return DDERR_OUTOFMEMORY;
    }
    *out = first;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer)
{
    if (!desc || !surface || outer || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (HRESULT hr = Injected(test::DxCall::CreateSurface); FAILED(hr))
        return hr;
    Surface* s = nullptr;
    HRESULT hr = MakeSurface(*desc, &s, false);
    if (SUCCEEDED(hr))
        *surface = s;
    return hr;
}

HRESULT DirectDraw::EnumDisplayModes(DWORD, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback)
{
    if (!callback || (filter && filter->dwSize != sizeof(DDSURFACEDESC2)))
        return DDERR_INVALIDPARAMS;
    for (const test::DisplayMode& m : GetDeviceConfig().modes)
    {
        if (filter && (filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != m.width)
            continue;
        if (filter && (filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != m.height)
            continue;
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        d.dwWidth = m.width;
        d.dwHeight = m.height;
        PixelInfo f = MakePixelInfo(LayoutForDepth(int(m.bitsPerPixel)));
        d.ddpfPixelFormat = f.pf;
        // The layout lookup gave a 32-bit format for this depth, so a palette format is put in its
        // place.
        if (m.bitsPerPixel == 8)
        {
            d.ddpfPixelFormat = DDPIXELFORMAT{};
            d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
            d.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
            d.ddpfPixelFormat.dwRGBBitCount = 8;
        }
        // Reports the depth of the mode itself, as the layout chosen for it may have another bit
        // count.
        d.ddpfPixelFormat.dwRGBBitCount = m.bitsPerPixel;
        // Rounds up to whole bytes: 640 pixels at 15 bits take 2 bytes each, so the pitch is 1280.
        d.lPitch = LONG(m.width * ((m.bitsPerPixel + 7) / 8));
        d.dwRefreshRate = 60;
        if (callback(&d, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface()
{
    return DD_OK;
}

HRESULT DirectDraw::GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps)
{
    if (!driverCaps && !emulationCaps)
        return DDERR_INVALIDPARAMS;
    if ((driverCaps && driverCaps->dwSize != sizeof(DDCAPS)) ||
        (emulationCaps && emulationCaps->dwSize != sizeof(DDCAPS)))
        return DDERR_INVALIDPARAMS;
    for (LPDDCAPS c : {driverCaps, emulationCaps})
    {
        if (!c)
            continue;
        std::memset(c, 0, sizeof(DDCAPS));
        c->dwSize = sizeof(DDCAPS);
        c->dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH;
        c->dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
        c->dwZBufferBitDepths = DDBD_16 | DDBD_32;
        c->ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_OFFSCREENPLAIN |
                            DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE |
                            DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP;
        // Both structures get the same capabilities; the memory figures go only to the driver's.
        if (c == driverCaps)
        {
            c->dwVidMemTotal = VideoMemoryTotal();
            c->dwVidMemFree = VideoMemoryFree();
        }
    }
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(LPDDSURFACEDESC2 desc)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    DesktopInfo d = GetDesktop();
    PixelInfo f = DisplayFormat();
    std::memset(desc, 0, sizeof(DDSURFACEDESC2));
    desc->dwSize = sizeof(DDSURFACEDESC2);
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc->dwWidth = DWORD(d.width);
    desc->dwHeight = DWORD(d.height);
    desc->lPitch = d.width * f.bytes;
    desc->ddpfPixelFormat = f.pf;
    desc->dwRefreshRate = DWORD(d.refreshRate);
    return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(LPDWORD frequency)
{
    if (!frequency)
        return DDERR_INVALIDPARAMS;
    *frequency = DWORD(GetDesktop().refreshRate);
    return DD_OK;
}

HRESULT DirectDraw::GetAvailableVidMem(LPDDSCAPS2 caps, LPDWORD total, LPDWORD free)
{
    // The caps must be given but are not looked at: every kind of surface gets the same figures.
    if (!caps || (!total && !free))
        return DDERR_INVALIDPARAMS;
    if (total)
        *total = VideoMemoryTotal();
    if (free)
        *free = VideoMemoryFree();
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode()
{
    if (mModeSet)
    {
        LeaveDisplayMode();
        // Cleared so that neither the destructor nor a later change to the normal level leaves the
        // mode a second time.
        mModeSet = false;
    }
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags)
{
    bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
    bool normal = (flags & DDSCL_NORMAL) != 0;
    // Leaves two valid forms: exclusive together with fullscreen, or normal without either. An
    // exclusive level also needs a real window, while a normal one may pass null.
    if (exclusive != fullscreen || (normal && exclusive) || (!normal && !exclusive))
        return DDERR_INVALIDPARAMS;
    if (exclusive && !IsWindow(window))
        return DDERR_INVALIDPARAMS;
    if (window && !IsWindow(window))
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected(test::DxCall::SetCooperativeLevel); FAILED(hr))
        return hr;
    if (exclusive && gExclusiveOwner && gExclusiveOwner != this)
        return DDERR_EXCLUSIVEMODEALREADYSET;
    // Giving up the exclusive level also ends the display mode that was set under it. All checks
    // come before this, so a refused call changes nothing.
    if (!exclusive && mModeSet)
    {
        LeaveDisplayMode();
        mModeSet = false;
    }
    mWindow = window;
    mLevel = flags;
    mExclusive = exclusive;
    if (exclusive)
    {
        gExclusiveOwner = this;
        ClearCooperativeLevelInjection();
    }
    else if (gExclusiveOwner == this)
        gExclusiveOwner = nullptr;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD, DWORD)
{
    if (!mExclusive)
        return DDERR_NOEXCLUSIVEMODE;
    if (HRESULT hr = Injected(test::DxCall::SetDisplayMode); FAILED(hr))
        return hr;
    bool listed = false;
    // Width, height and depth must all match one listed mode; there is no fallback to a near one.
    for (const test::DisplayMode& m : GetDeviceConfig().modes)
        listed |= m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel;
    if (!listed)
        return DDERR_UNSUPPORTEDMODE;
    EnterDisplayMode(mWindow, int(width), int(height), int(bitsPerPixel));
    mModeSet = true;
    // DisplayFormat uses this depth from now on. Surfaces that already exist keep their format.
    mModeBpp = int(bitsPerPixel);
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD flags, HANDLE)
{
    if (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKBEGINEVENT && flags != DDWAITVB_BLOCKEND)
        return DDERR_INVALIDPARAMS;
    return DD_OK;
}

HRESULT DirectDraw::RestoreAllSurfaces()
{
    if (HRESULT hr = Injected(test::DxCall::RestoreAllSurfaces); FAILED(hr))
        return hr;
    ForEachSurface(
        [](Surface* s, void* self)
        {
            // Orphans have no owner any more, so they are passed over here.
            if (s->Owner() == self)
                s->Restore();
        },
        this);
    return DD_OK;
}

HRESULT DirectDraw::TestCooperativeLevel()
{
    HRESULT hr = InjectedCooperativeLevel();
    if (FAILED(hr))
        return hr;
    return DD_OK;
}

HRESULT DirectDraw::GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 identifier, DWORD)
{
    if (!identifier)
        return DDERR_INVALIDPARAMS;
    std::memset(identifier, 0, sizeof(DDDEVICEIDENTIFIER2));
    DeviceConfig c = GetDeviceConfig();
    std::snprintf(identifier->szDriver, sizeof identifier->szDriver, "%s", "qmsoft.drv");
    std::snprintf(identifier->szDescription, sizeof identifier->szDescription, "%s", c.description.c_str());
    identifier->liDriverVersion.HighPart = 0x00070000;
    identifier->liDriverVersion.LowPart = 0x00000001;
    // The same GUID that enumeration gives for its first device.
    identifier->guidDeviceIdentifier = DeviceGuid(0);
    return DD_OK;
}
} // namespace compat::dx

using namespace compat::dx;

HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer)
{
    if (!directDraw || outer || iid != IID_IDirectDraw7)
        return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (guid)
    {
        bool known = false;
        // A GUID must be one that DirectDrawEnumerateExA would report for the current device
        // count. A null guid skips this check.
        for (int i = 0, n = GetDeviceConfig().displayDevices; i < n; ++i)
            known |= *guid == DeviceGuid(i);
        if (!known)
            return DDERR_INVALIDDIRECTDRAWGUID;
    }
    if (HRESULT hr = Injected(compat::test::DxCall::DirectDrawCreate); FAILED(hr))
        return hr;
    compat::EnsureVideo();
    *directDraw = static_cast<IDirectDraw7*>(new DirectDraw);
    return DD_OK;
}

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    char description[] = "Primary Display Driver";
    char name[] = "display";
    // The primary display is reported first with a null GUID, then each device with its own, so
    // one device makes two callbacks. A callback that returns false ends the enumeration, which
    // still counts as success.
    if (!callback(nullptr, description, name, context, nullptr))
        return DD_OK;
    POINT origin{0, 0};
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    for (int i = 0, n = GetDeviceConfig().displayDevices; i < n; ++i)
    {
        GUID g = DeviceGuid(i);
        char dev[32];
        std::snprintf(dev, sizeof dev, "\\\\.\\DISPLAY%d", i + 1);
        if (!callback(&g, description, dev, context, monitor))
            break;
    }
    return DD_OK;
}

// ---- GDI copies between surface device contexts ----------------------------------------

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop)
{
    if (!dest || !src || rop != SRCCOPY || dest->kind != HDC__::Kind::Surface ||
        src->kind != HDC__::Kind::Surface)
        return FALSE;
    // Negative sizes, which GDI uses for mirroring, are refused.
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return FALSE;
    Surface* d = static_cast<Surface*>(dest->surface);
    Surface* s = static_cast<Surface*>(src->surface);
    // GDI clips the source to its bitmap, scaling the destination along; in 64
    // bits, as far edges may lie past the largest coordinate.
    int64_t srcRight = int64_t(srcX) + srcWidth, srcBottom = int64_t(srcY) + srcHeight;
    RECT clipped{std::max<LONG>(srcX, 0), std::max<LONG>(srcY, 0),
                 LONG(std::min<int64_t>(srcRight, s->Width())),
                 LONG(std::min<int64_t>(srcBottom, s->Height()))};
    if (clipped.right <= clipped.left || clipped.bottom <= clipped.top)
        return TRUE;
    // Maps a source offset to the destination. With x 10, width 100, srcX -20 and srcWidth 200,
    // the clipped left edge is 20 pixels in, giving 10 + 20 * 100 / 200 = 20. With equal sizes the
    // offset stays as it is, so an unscaled copy remains unscaled.
    auto along = [](int at, int64_t offset, int size, int srcSize)
    {
        int64_t v = at + offset * size / srcSize;
        return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    RECT dclip{along(x, int64_t(clipped.left) - srcX, width, srcWidth),
               along(y, int64_t(clipped.top) - srcY, height, srcHeight),
               along(x, int64_t(clipped.right) - srcX, width, srcWidth),
               along(y, int64_t(clipped.bottom) - srcY, height, srcHeight)};
    return SUCCEEDED(d->CopyFrom(dclip, s, clipped)) ? TRUE : FALSE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    // Equal sizes on both sides keep CopyFrom off its stretching path.
    return StretchBlt(dest, x, y, width, height, src, srcX, srcY, width, height, rop);
}

namespace compat::test
{
void LoseAllSurfaces()
{
    // Marks every registered surface, so back buffers and mip levels are lost as well.
    ForEachSurface([](Surface* s, void*) { s->MarkLost(); }, nullptr);
}

void LoseSurface(IDirectDrawSurface7* surface)
{
    if (surface)
        AsSurface(surface)->MarkLost();
}

int LiveSurfaceCount()
{
    int n = 0;
    // Back buffers and mip levels count one each, and orphans count until their last reference is
    // gone.
    ForEachSurface([](Surface*, void* count) { ++*static_cast<int*>(count); }, &n);
    return n;
}
} // namespace compat::test
