/*
 * Bridges the display code to the asset manager, one stored video setting and the pixels of
 * textures. The asset and texture queries are null-tolerant forwards, so they can be called before
 * a platform or surface exists. The copy functions carry a finished back buffer into a texture:
 * colour goes through GDI or, failing that, a locked per-pixel conversion, while alpha is handled
 * by separate passes that keep the colour bits. Both locked paths share the mask helpers, which
 * widen each channel to a byte.
 */
#include "win32/dxlinks.h"

#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/asset.h"
#include "files/tfile.h"
#include "app/tplatform.h"
#include "render/ttexture.h"
#include "data/xml.h"

namespace
{
const char kDisplayFile[] = "common:display.xml";
}

// ---- Assets -------------------------------------------------------------------------------

static TAssetManager* Assets()
{
    // Both steps may yield null, and each caller tests the result, so these calls do nothing when
    // there is no platform yet.
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetAssetManager() : nullptr;
}

void DxReleaseAllAssets()
{
    if (TAssetManager* assets = Assets())
        assets->ReleaseAll();
}

void DxRestoreAllAssets()
{
    if (TAssetManager* assets = Assets())
        assets->RestoreAll();
}

bool DxHasAssets()
{
    TAssetManager* assets = Assets();
    return assets && assets->GetAssetCount() > 0;
}

// ---- "common:display.xml" -------------------------------------------------------------------

bool DxReadLowMemoryVideo()
{
    TXmlNode root;
    if (!root.ParseFile(kDisplayFile))
        return false;
    // A file that fails to parse, a missing Settings node and a value of 0 all read as off.
    TXmlNode* settings = root.FindChild("Settings");
    return settings && settings->GetAttribute("LowMemoryVideo").ToInt() != 0;
}

void DxWriteLowMemoryVideo()
{
    // Only the value 1 is ever written, so this function can switch the mode on but not off.
    TXmlNode settings("Settings");
    settings.SetAttribute("LowMemoryVideo", "1");
    const TString text = settings.ToString();
    TFile* file = FileOpen(kDisplayFile, kFileWriteText);
    // If the file cannot be opened, the setting is not stored and the caller gets no sign of it.
    if (!file)
        return;
    FileWrite(file, text.CStr(), text.Length());
    FileClose(file);
}

// ---- Textures -------------------------------------------------------------------------------

bool DxTextureIsSurface(const TTexture* texture)
{
    return texture && texture->IsSurface();
}

IDirectDrawSurface7* DxTextureSurface(const TTexture* texture)
{
    return texture ? texture->GetSurface() : nullptr;
}

int DxTextureWidth(const TTexture* texture)
{
    return texture ? texture->GetWidth() : 0;
}
int DxTextureHeight(const TTexture* texture)
{
    return texture ? texture->GetHeight() : 0;
}

// ---- Render-target copies ----------------------------------------------------------------------

namespace
{
int LowBit(DWORD mask)
{
    // Without this test a zero mask would never show a set bit and the loop below would not end.
    if (mask == 0)
        return 0;
    int n = 0;
    while (!(mask & 1u))
    {
        mask >>= 1;
        ++n;
    }
    return n;
}

int BitCount(DWORD mask)
{
    int n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per set bit: 0xF800 takes five
    // passes.
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// The byte of one channel of a pixel, by its mask.
uint32_t Channel(uint32_t pixel, DWORD mask)
{
    // The shift brings the channel's top bit to bit 7. Mask 0xF800 gives 11 + 5 - 8 = 8, a right
    // shift; mask 0x001F gives 0 + 5 - 8 = -3, a left shift, so a full 31 becomes 248, not 255.
    const int shift = LowBit(mask) + BitCount(mask) - 8;
    const uint32_t bits = pixel & mask;
    return (shift >= 0 ? bits >> shift : bits << -shift) & 0xFF;
}

uint32_t ReadPixel(const unsigned char* row, int x, int depth)
{
    switch (depth)
    {
    case 15:
    case 16:
        return reinterpret_cast<const uint16_t*>(row)[x];
    case 24:
        // Three-byte pixels are put together byte by byte, lowest first, since a 32-bit read would
        // take in part of the next pixel.
        return row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
    case 32:
        return reinterpret_cast<const uint32_t*>(row)[x];
    default:
        // An unsupported depth reads as 0, which the colour copy turns into opaque black.
        return 0;
    }
}
} // namespace

void DxCopyTargetToTexture(IDirectDrawSurface7* backBuffer, TTexture* texture, const RECT& region)
{
    IDirectDrawSurface7* surface = DxTextureSurface(texture);
    if (!backBuffer || !surface)
        return;
    HDC from = nullptr, to = nullptr;
    backBuffer->GetDC(&from);
    surface->GetDC(&to);
    if (from && to)
    {
        const int w = region.right - region.left, h = region.bottom - region.top;
        // Source and destination rectangles are equal, so nothing is scaled and the region keeps
        // its position in the texture.
        StretchBlt(to, region.left, region.top, w, h, from, region.left, region.top, w, h, SRCCOPY);
        backBuffer->ReleaseDC(from);
        surface->ReleaseDC(to);
        return;
    }
    // One of the two contexts may have been granted. It must be given back before the locks below,
    // because DirectDraw refuses to lock a surface while its device context is held.
    if (from)
        backBuffer->ReleaseDC(from);
    if (to)
        surface->ReleaseDC(to);

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    if (FAILED(backBuffer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (texture->Lock(pixels, pitch))
    {
        const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
        const int depth = static_cast<int>(f.dwRGBBitCount);
        const int w = std::min<int>(region.right - region.left, texture->GetWidth());
        const int h = std::min<int>(region.bottom - region.top, texture->GetHeight());
        for (int y = 0; y < h; ++y)
        {
            // The surface pitch counts bytes, while the texture pitch counts 32-bit words, hence
            // the byte pointer here and the plain index below.
            const auto* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
            for (int x = 0; x < w; ++x)
            {
                const uint32_t p = ReadPixel(row, x, depth);
                pixels[y * pitch + x] = 0xFF000000u | (Channel(p, f.dwRBitMask) << 16) |
                                        (Channel(p, f.dwGBitMask) << 8) | Channel(p, f.dwBBitMask);
            }
        }
        texture->Unlock();
    }
    // Reached whether or not the texture could be locked, so the back buffer lock is always
    // paired.
    backBuffer->Unlock(nullptr);
}

void DxMakeTextureOpaque(TTexture* texture)
{
    // Textures without alpha are left alone, which also spares them a lock.
    if (!texture || !texture->HasAlpha())
        return;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!texture->Lock(pixels, pitch))
        return;
    for (int y = 0; y < texture->GetHeight(); ++y)
        for (int x = 0; x < texture->GetWidth(); ++x)
            pixels[y * pitch + x] |= 0xFF000000u;
    texture->Unlock();
}

void DxCopyTargetAlpha(IDirectDrawSurface7* backBuffer, TTexture* texture)
{
    if (!backBuffer || !texture || !texture->HasAlpha())
        return;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    if (FAILED(backBuffer->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (texture->Lock(pixels, pitch))
    {
        const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
        const int depth = static_cast<int>(f.dwRGBBitCount);
        // The size is the smaller of texture and back buffer, so neither reading nor writing
        // leaves its surface.
        const int w = std::min<int>(texture->GetWidth(), static_cast<int>(desc.dwWidth));
        const int h = std::min<int>(texture->GetHeight(), static_cast<int>(desc.dwHeight));
        for (int y = 0; y < h; ++y)
        {
            const auto* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
            for (int x = 0; x < w; ++x)
            {
                const uint32_t p = ReadPixel(row, x, depth);
                // At 32 bits the alpha comes from the pixel's lowest byte; at other depths it is
                // the red channel widened to a byte. A 16-bit pixel 0xF800 with red mask 0xF800
                // gives alpha 0xF8.
                const uint32_t alpha = depth == 32 ? (p & 0xFF) : Channel(p, f.dwRBitMask);
                uint32_t& word = pixels[y * pitch + x];
                // Only the top byte is replaced, so colour copied earlier survives.
                word = (word & 0x00FFFFFFu) | (alpha << 24);
            }
        }
        texture->Unlock();
    }
    backBuffer->Unlock(nullptr);
}
