// D3DX stand-in: texture creation with mip chains, loading ARGB pixels into
// texture levels, and the off-centre orthographic matrix.
#include "compat/video/dxinternal.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace compat::dx;

namespace
{
std::atomic<int> gInitCount{0};

// A 24-bit request is held in 32-bit words, so R8G8B8 shares the layout of X8R8G8B8. The palette
// formats end in Unknown, which D3DXCreateTexture replaces with Argb8888.
Layout LayoutFor(D3DX_SURFACEFORMAT f)
{
    switch (f)
    {
    case D3DX_SF_A8R8G8B8:
        return Layout::Argb8888;
    case D3DX_SF_X8R8G8B8:
    case D3DX_SF_R8G8B8:
        return Layout::Xrgb8888;
    case D3DX_SF_R5G6B5:
        return Layout::Rgb565;
    case D3DX_SF_R5G5B5:
        return Layout::Xrgb1555;
    case D3DX_SF_A1R5G5B5:
        return Layout::Argb1555;
    case D3DX_SF_A4R4G4B4:
        return Layout::Argb4444;
    case D3DX_SF_X4R4G4B4:
        return Layout::Xrgb4444;
    default:
        return Layout::Unknown;
    }
}

// Tells the caller what was really made. It is no full inverse of LayoutFor: a texture asked for
// as R8G8B8 is reported as X8R8G8B8.
D3DX_SURFACEFORMAT FormatFor(Layout l)
{
    switch (l)
    {
    case Layout::Argb8888:
        return D3DX_SF_A8R8G8B8;
    case Layout::Xrgb8888:
        return D3DX_SF_X8R8G8B8;
    case Layout::Rgb565:
        return D3DX_SF_R5G6B5;
    case Layout::Xrgb1555:
        return D3DX_SF_R5G5B5;
    case Layout::Argb1555:
        return D3DX_SF_A1R5G5B5;
    case Layout::Argb4444:
        return D3DX_SF_A4R4G4B4;
    case Layout::Xrgb4444:
        return D3DX_SF_X4R4G4B4;
    default:
        return D3DX_SF_UNKNOWN;
    }
}

// Rounds up: 200 gives 256, 256 stays 256 and 0 gives 1. The second loop condition stops at the
// top bit, since one more shift would make p zero and the loop would not end.
DWORD NextPow2(DWORD n)
{
    DWORD p = 1;
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Fills level `to` from the level above with a 2x2 box (or the top-left texel).
void Downsample(Surface* from, Surface* to, bool linear)
{
    const PixelInfo& ff = from->Format();
    const PixelInfo& tf = to->Format();
    for (int y = 0; y < to->Height(); ++y)
        for (int x = 0; x < to->Width(); ++x)
        {
            int sx = std::min(2 * x, from->Width() - 1), sy = std::min(2 * y, from->Height() - 1);
            // Neighbours are clamped to the last column and row, so a level one texel high
            // averages its only row twice. From 4x1 to 2x1, sy and sy1 are both 0.
            int sx1 = std::min(sx + 1, from->Width() - 1), sy1 = std::min(sy + 1, from->Height() - 1);
            auto at = [&](int px, int py)
            { return ReadArgb(from->Bits() + size_t(py) * from->Pitch() + size_t(px) * ff.bytes, ff); };
            uint32_t out;
            if (!linear)
                out = at(sx, sy);
            else
            {
                uint32_t a = at(sx, sy), b = at(sx1, sy), c = at(sx, sy1), d = at(sx1, sy1);
                out = 0;
                for (int i = 0; i < 4; ++i)
                {
                    // Each 8-bit channel, alpha included, is summed by itself. The largest sum is
                    // 1020, and the added 2 rounds the division: 255, 255, 0 and 0 sum to 510 and
                    // give 128.
                    uint32_t s = ((a >> (8 * i)) & 0xFF) + ((b >> (8 * i)) & 0xFF) + ((c >> (8 * i)) & 0xFF) +
                                 ((d >> (8 * i)) & 0xFF);
                    out |= ((s + 2) / 4) << (8 * i);
                }
            }
            WriteArgb(to->Bits() + size_t(y) * to->Pitch() + size_t(x) * tf.bytes, out, tf);
        }
    to->Touch();
}
} // namespace

HRESULT D3DXInitialize()
{
    ++gInitCount;
    return S_OK;
}

HRESULT D3DXUninitialize()
{
    if (gInitCount > 0)
        --gInitCount;
    return S_OK;
}

HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE7 device, LPDWORD flags, LPDWORD width, LPDWORD height,
                          D3DX_SURFACEFORMAT* format, LPPALETTEENTRY, LPDIRECTDRAWSURFACE7* texture,
                          LPDWORD mipLevels)
{
    // Cleared before the checks, so a refused call leaves a null texture and not an old pointer.
    if (texture)
        *texture = nullptr;
    if (!device || !width || !height || !format || !texture)
        return E_INVALIDARG;
    DirectDraw* dd = DeviceDirectDraw(device);
    if (!dd)
        return E_INVALIDARG;
    if (HRESULT hr = Injected(compat::test::DxCall::D3DXCreateTexture); FAILED(hr))
        return hr;
    DeviceConfig cfg = GetDeviceConfig();
    DWORD w = *width == 0 || *width == D3DX_DEFAULT ? 256 : *width;
    DWORD h = *height == 0 || *height == D3DX_DEFAULT ? 256 : *height;
    // The device wants powers of two (and square sides when it says so) within its limit.
    w = std::min(NextPow2(w), cfg.maxTexture);
    // The limit comes after the rounding, so a side can end up smaller than asked: with maxTexture
    // 256, 300 becomes 512 and then 256. Callers must go by the sizes written back.
    h = std::min(NextPow2(h), cfg.maxTexture);
    if (cfg.squareOnly)
        w = h = std::max(w, h);
    Layout layout = LayoutFor(*format);
    if (layout == Layout::Unknown)
        layout = Layout::Argb8888;
    // A forced format with a known layout wins over the caller's request.
    if (cfg.forcedFormat != D3DX_SF_UNKNOWN && LayoutFor(cfg.forcedFormat) != Layout::Unknown)
        layout = LayoutFor(cfg.forcedFormat);
    bool mips = !(flags && (*flags & D3DX_TEXTURE_NOMIPMAP));
    DWORD levels = 1;
    // Counts by the longer side down to 1, so 256x64 gets 9 levels. MakeSurface keeps the shorter
    // side at 1 once it gets there.
    if (mips)
        for (DWORD s = std::max(w, h); s > 1; s >>= 1)
            ++levels;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (mips ? DDSD_MIPMAPCOUNT : 0);
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.dwMipMapCount = levels;
    desc.ddpfPixelFormat = MakePixelInfo(layout).pf;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (mips ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0) |
                          (DeviceIsHardware(device) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    Surface* s = nullptr;
    HRESULT hr = dd->MakeSurface(desc, &s, true);
    // The in and out parameters are written only after this check; on failure they keep the
    // caller's values.
    if (FAILED(hr))
        return hr;
    *texture = s;
    *width = w;
    *height = h;
    *format = FormatFor(layout);
    if (flags)
        *flags = mips ? 0 : D3DX_TEXTURE_NOMIPMAP;
    if (mipLevels)
        *mipLevels = levels;
    return S_OK;
}

HRESULT D3DXLoadTextureFromMemory(LPDIRECT3DDEVICE7 device, LPDIRECTDRAWSURFACE7 texture, DWORD mipLevel,
                                  LPVOID srcData, LPPALETTEENTRY, D3DX_SURFACEFORMAT srcFormat,
                                  DWORD srcPitch, LPRECT destRect, D3DX_FILTERTYPE filter)
{
    if (!device || !texture || !srcData)
        return E_INVALIDARG;
    if (srcFormat != D3DX_SF_A8R8G8B8 && srcFormat != D3DX_SF_X8R8G8B8)
        return E_INVALIDARG;
    Surface* top = AsSurface(texture);
    if (top->Lost())
        return DDERR_SURFACELOST;
    if (HRESULT hr = Injected(compat::test::DxCall::D3DXLoadTexture); FAILED(hr))
        return hr;
    bool all = mipLevel == D3DX_DEFAULT;
    Surface* level = top;
    // Walks down from the top level; an index past the end of the chain is an invalid argument.
    // For D3DX_DEFAULT the loop is skipped and the top level is loaded.
    for (DWORD i = 0; !all && i < mipLevel; ++i)
    {
        level = level->NextMip();
        if (!level)
            return E_INVALIDARG;
    }
    RECT r = destRect ? *destRect : RECT{0, 0, level->Width(), level->Height()};
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top)
        return E_INVALIDARG;
    LONG w = r.right - r.left;
    // The pitch follows the width of the rectangle as passed, not as clipped below: a rectangle
    // 100 wide on a level 64 wide still steps 400 bytes per source row.
    size_t pitch = srcPitch == D3DX_DEFAULT ? size_t(w) * 4 : srcPitch;
    if (pitch < size_t(w) * 4)
        return E_INVALIDARG;
    const PixelInfo& f = level->Format();
    const uint8_t* src = static_cast<const uint8_t*>(srcData);
    // Rows and columns beyond the level are not written; the source is read only where written.
    LONG cw = std::min<LONG>(r.right, level->Width()) - r.left,
         ch = std::min<LONG>(r.bottom, level->Height()) - r.top;
    // 32-bit levels store the words as they come: whole rows are copied.
    const bool wordLevel = f.layout == Layout::Argb8888 || f.layout == Layout::Xrgb8888;
    // A load over the whole level needs no cleared level under it.
    uint8_t* bits = r.left == 0 && r.top == 0 && cw == level->Width() && ch == level->Height()
                        ? level->BitsToOverwrite()
                        : level->Bits();
    // A rectangle that starts past the right or bottom edge makes cw or ch zero or negative.
    // Nothing is written then, and the call still succeeds.
    for (LONG y = 0; y < ch && cw > 0; ++y)
    {
        const uint8_t* sp = src + size_t(y) * pitch;
        uint8_t* dp = bits + size_t(r.top + y) * level->Pitch() + size_t(r.left) * f.bytes;
        if (wordLevel && srcFormat == D3DX_SF_A8R8G8B8)
        {
            std::memcpy(dp, sp, size_t(cw) * 4);
            continue;
        }
        for (LONG x = 0; x < cw; ++x)
        {
            uint32_t argb;
            // Read through memcpy because neither srcData nor srcPitch has to be a multiple of 4.
            std::memcpy(&argb, sp + size_t(x) * 4, 4);
            // The top byte of an X8R8G8B8 word carries no alpha, so the pixel is made opaque
            // before it reaches a level that has alpha.
            if (srcFormat == D3DX_SF_X8R8G8B8)
                argb |= 0xFF000000u;
            if (wordLevel)
                std::memcpy(dp + size_t(x) * 4, &argb, 4);
            else
                WriteArgb(dp + size_t(x) * f.bytes, argb, f);
        }
    }
    level->Touch();
    // Must run from the top down, as each level is made from the one just finished. Every filter
    // but D3DX_FT_POINT averages, D3DX_FT_DEFAULT included.
    if (all)
        for (Surface* s = top; s->NextMip(); s = s->NextMip())
            Downsample(s, s->NextMip(), filter != D3DX_FT_POINT);
    return S_OK;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom, float top,
                                       float zNear, float zFar)
{
    if (!out)
        return nullptr;
    std::memset(static_cast<D3DMATRIX*>(out), 0, sizeof(D3DMATRIX));
    // For row vectors: left and right go to -1 and 1, zNear and zFar to 0 and 1. With left 0 and
    // right 640, _11 is 1/320 and _41 is -1, so x 640 gives 2 - 1 = 1. A bottom of 480 and a top
    // of 0 put y 0 at the upper edge. The two values of each pair must differ, as their difference
    // is a divisor.
    out->_11 = 2.0f / (right - left);
    out->_22 = 2.0f / (top - bottom);
    out->_33 = 1.0f / (zFar - zNear);
    out->_41 = (left + right) / (left - right);
    out->_42 = (top + bottom) / (bottom - top);
    out->_43 = zNear / (zNear - zFar);
    out->_44 = 1.0f;
    return out;
}
