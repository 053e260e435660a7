// Pixel formats of the DirectDraw stand-in and conversion to and from 32-bit ARGB.
#include "compat/video/dxinternal.h"

#include <cstring>

namespace compat::dx
{
int PopCount(uint32_t m)
{
    return __builtin_popcount(m);
}
int LowBit(uint32_t m)
{
    // __builtin_ctz is undefined for zero, and a missing channel has a zero mask, so zero gets its
    // own answer. The mask 0xF800 gives 11.
    return m ? __builtin_ctz(m) : 0;
}

namespace
{
// A zero alpha mask also leaves out DDPF_ALPHAPIXELS, so flag and mask agree in the formats built
// here.
DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a)
{
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof(DDPIXELFORMAT);
    pf.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    pf.dwRGBBitCount = bits;
    pf.dwRBitMask = r;
    pf.dwGBitMask = g;
    pf.dwBBitMask = b;
    pf.dwRGBAlphaBitMask = a;
    return pf;
}

DDPIXELFORMAT Depth(DWORD bits)
{
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof(DDPIXELFORMAT);
    pf.dwFlags = DDPF_ZBUFFER;
    pf.dwZBufferBitDepth = bits;
    // This is the same storage as dwGBitMask, which is why Fill must not read colour masks from a
    // depth format.
    pf.dwZBitMask = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    return pf;
}

// Derives from info.pf the values that ReadArgb and WriteArgb use, so pf must be complete first.
void Fill(PixelInfo& info)
{
    const DDPIXELFORMAT& pf = info.pf;
    // Rounds up to whole bytes: 24 bits give 3. For depth formats the count is dwZBufferBitDepth,
    // read through the union.
    info.bytes = (pf.dwRGBBitCount + 7) / 8;
    if (pf.dwRGBBitCount == 15)
        info.bytes = 2;
    if (pf.dwFlags & DDPF_ZBUFFER)
        return;
    // Channels go blue, green, red, alpha, so that channel c sits at bit 8 * c of an ARGB value.
    // ReadArgb and WriteArgb depend on this order.
    info.mask[0] = pf.dwBBitMask;
    info.mask[1] = pf.dwGBitMask;
    info.mask[2] = pf.dwRBitMask;
    info.mask[3] = (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0;
    info.hasAlpha = info.mask[3] != 0;
    for (int c = 0; c < 4; ++c)
    {
        // For 5-6-5 the shifts come out as 0, 5 and 11 and the widths as 5, 6 and 5.
        info.shift[c] = LowBit(info.mask[c]);
        info.bits[c] = PopCount(info.mask[c]);
    }
}
} // namespace

PixelInfo MakePixelInfo(Layout layout)
{
    PixelInfo info;
    info.layout = layout;
    switch (layout)
    {
    case Layout::Argb8888:
        info.pf = Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        break;
    case Layout::Xrgb8888:
        info.pf = Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0);
        break;
    case Layout::Rgb888:
        info.pf = Rgb(24, 0xFF0000, 0xFF00, 0xFF, 0);
        break;
    case Layout::Rgb565:
        info.pf = Rgb(16, 0xF800, 0x07E0, 0x001F, 0);
        break;
    case Layout::Xrgb1555:
        info.pf = Rgb(16, 0x7C00, 0x03E0, 0x001F, 0);
        break;
    case Layout::Argb1555:
        info.pf = Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
        break;
    case Layout::Argb4444:
        info.pf = Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
        break;
    case Layout::Xrgb4444:
        info.pf = Rgb(16, 0x0F00, 0x00F0, 0x000F, 0);
        break;
    case Layout::Z16:
        info.pf = Depth(16);
        break;
    case Layout::Z32:
        info.pf = Depth(32);
        break;
    case Layout::Unknown:
        // Leaves before Fill, as there is no format to derive anything from.
        return info;
    }
    Fill(info);
    return info;
}

// Finds the known layout that matches a caller's format and returns that layout's own description,
// not a copy of pf. Formats that match none give a default PixelInfo.
PixelInfo MakePixelInfo(const DDPIXELFORMAT& pf)
{
    if (pf.dwFlags & DDPF_ZBUFFER)
    {
        if (pf.dwZBufferBitDepth == 16)
            return MakePixelInfo(Layout::Z16);
        // A 24-bit depth request becomes Z32, so it takes four bytes per pixel and its description
        // says 32 bits.
        if (pf.dwZBufferBitDepth == 24 || pf.dwZBufferBitDepth == 32)
            return MakePixelInfo(Layout::Z32);
        return PixelInfo{};
    }
    if (!(pf.dwFlags & DDPF_RGB) || (pf.dwFlags & (DDPF_FOURCC | DDPF_PALETTEINDEXED8 | DDPF_LUMINANCE)))
        return PixelInfo{};
    // Alpha needs both the flag and a mask; with either missing the format is matched as one
    // without alpha.
    bool alpha = (pf.dwFlags & DDPF_ALPHAPIXELS) && pf.dwRGBAlphaBitMask;
    for (Layout l : {Layout::Argb8888, Layout::Xrgb8888, Layout::Rgb888, Layout::Rgb565, Layout::Xrgb1555,
                     Layout::Argb1555, Layout::Argb4444, Layout::Xrgb4444})
    {
        PixelInfo c = MakePixelInfo(l);
        // A 15-bit count may match a 16-bit layout without alpha. The mask test below then picks
        // Xrgb1555, since its red mask is 0x7C00 and that of 5-6-5 is 0xF800.
        bool bitsMatch = c.pf.dwRGBBitCount == pf.dwRGBBitCount ||
                         (pf.dwRGBBitCount == 15 && c.pf.dwRGBBitCount == 16 && !c.hasAlpha);
        // Argb1555 and Xrgb1555 have equal colour masks, so comparing hasAlpha is what tells such
        // pairs apart.
        if (bitsMatch && c.pf.dwRBitMask == pf.dwRBitMask && c.pf.dwGBitMask == pf.dwGBitMask &&
            c.pf.dwBBitMask == pf.dwBBitMask && c.hasAlpha == alpha &&
            (!alpha || c.pf.dwRGBAlphaBitMask == pf.dwRGBAlphaBitMask))
            return c;
    }
    return PixelInfo{};
}

uint32_t ReadRaw(const uint8_t* p, int bytes)
{
    switch (bytes)
    {
    case 4:
    {
        uint32_t v;
        // memcpy because p need not be aligned for a 32-bit read.
        std::memcpy(&v, p, 4);
        return v;
    }
    case 3:
        // Lowest byte first, the same order in which WriteRaw stores three bytes.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    case 2:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default:
        return p[0];
    }
}

void WriteRaw(uint8_t* p, uint32_t v, int bytes)
{
    switch (bytes)
    {
    case 4:
        std::memcpy(p, &v, 4);
        break;
    case 3:
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        break;
    case 2:
    {
        uint16_t s = uint16_t(v);
        std::memcpy(p, &s, 2);
        break;
    }
    default:
        p[0] = uint8_t(v);
        break;
    }
}

// With replicate, a 5-bit 31 becomes 0xF8 and then 0xF8 | 0x07 = 255; without it, it stays 248. A
// set 1-bit alpha reads 255 or 128 in the same way.
uint32_t ReadArgb(const uint8_t* p, const PixelInfo& f, bool replicate)
{
    uint32_t raw = ReadRaw(p, f.bytes);
    if (f.layout == Layout::Argb8888)
        return raw;
    // The top byte carries no meaning in this layout, so it is overwritten to read as opaque.
    if (f.layout == Layout::Xrgb8888)
        return raw | 0xFF000000u;
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        uint32_t v;
        if (!f.mask[c])
            v = c == 3 ? 255 : 0;
        else
        {
            v = (raw & f.mask[c]) >> f.shift[c];
            int b = f.bits[c];
            if (b < 8)
            {
                v <<= 8 - b;
                // Widen by repeating the top bits so that full channels read 255.
                if (replicate)
                    for (int have = b; have < 8; have += b)
                        v |= v >> b;
                v &= 0xFF;
            }
            else if (b > 8)
                v >>= b - 8;
        }
        out |= v << (8 * c);
    }
    return out;
}

void WriteArgb(uint8_t* p, uint32_t argb, const PixelInfo& f)
{
    // Xrgb8888 stores the alpha byte unchanged in its unused bits; ReadArgb replaces it with 255.
    if (f.layout == Layout::Argb8888 || f.layout == Layout::Xrgb8888)
    {
        WriteRaw(p, argb, 4);
        return;
    }
    uint32_t raw = 0;
    for (int c = 0; c < 4; ++c)
    {
        if (!f.mask[c])
            continue;
        uint32_t v = (argb >> (8 * c)) & 0xFF;
        int b = f.bits[c];
        // Narrowing drops the low bits without rounding: 255 becomes 31 in five bits, and a 1-bit
        // alpha is set from 128 upwards. A value widened by ReadArgb returns to its original bits.
        v = b <= 8 ? v >> (8 - b) : v << (b - 8);
        raw |= (v << f.shift[c]) & f.mask[c];
    }
    WriteRaw(p, raw, f.bytes);
}
} // namespace compat::dx
