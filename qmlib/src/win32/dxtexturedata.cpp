/*
 * Keeps one DirectDraw surface per texture and moves pixels between it and ARGB words. Create
 * makes an offscreen plain surface for kSurface, and a D3DX texture otherwise or when the plain
 * one fails; mLoadedByD3DX remembers which, and Upload picks its route by it. Lock and Unlock hand
 * out the surface memory or a converted copy in mShadow, while LockInPlace gives only the memory
 * itself. CopyTo blits to another texture or the back buffer. Restore loads or creates the texture
 * again, and failures there mark the display broken at a limited rate.
 */
#include "win32/dxtexturedata.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/assetindex.h"
#include "base/log.h"
#include "render/ttexture.h"
#include "win32/dxcontext.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxpixels.h"
#include "win32/dxplatform.h"

#define LOG_DX(result) LogDxError((result), "dxtexturedata", __LINE__)

namespace
{

// The device's preferred texture format with alpha for the back buffer's
// depth; empty while dwSize is 0.
DDPIXELFORMAT gAlphaFormat = {};
// Every display set-up makes a new device; a cache filled for another device
// counts as empty.
IDirect3DDevice7* gAlphaFormatDevice = nullptr;

// The first copy failure of the process is logged, later ones are not.
bool gCopyFailureLogged = false;

// The smallest of 2, 4, 8 ... not below n.
int NextPowerOfTwo(int n)
{
    // Starting at 2 means that 0 and 1 also give 2; 100 gives 128 and 128 stays 128.
    int p = 2;
    while (p < n)
    {
        p <<= 1;
    }
    return p;
}

// Null while there is no display handler, so callers test the result before use.
TPlatformData* DisplayData()
{
    TDxDisplayHandler* handler = TDxDisplayHandler::Get();
    return handler ? handler->mData : nullptr;
}

TPlatformWin32* PlatformObject()
{
    return DxPlatformWin32();
}

void MarkBrokenThrottled()
{
    if (TDxDisplayHandler* handler = TDxDisplayHandler::Get())
    {
        handler->SetBrokenThrottled();
    }
}

TPixelLayout LayoutOf(const DDPIXELFORMAT& format)
{
    TPixelLayout layout;
    layout.bitCount = static_cast<int>(format.dwRGBBitCount);
    layout.red = format.dwRBitMask;
    layout.green = format.dwGBitMask;
    layout.blue = format.dwBBitMask;
    layout.alpha = format.dwRGBAlphaBitMask;
    return layout;
}

// DirectDraw checks dwSize and refuses a description without it, so both the outer and the nested
// size are set here and each use starts from a fresh one.
DDSURFACEDESC2 EmptyDesc()
{
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    return desc;
}

// Carries the wanted depth into the enumeration callback and the best format so far back out; best
// means nothing until found is set.
struct TAlphaFormatSearch
{
    DWORD bitCount;
    bool found;
    DDPIXELFORMAT best;
};

// Answers DDENUMRET_OK in every case so that the enumeration goes through all formats and the best
// one can win, not the first.
HRESULT ConsiderAlphaFormat(LPDDPIXELFORMAT format, LPVOID context)
{
    auto* search = static_cast<TAlphaFormatSearch*>(context);
    bool usable = (format->dwFlags & DDPF_ALPHAPIXELS) && (format->dwFlags & DDPF_RGB) &&
                  !(format->dwFlags & DDPF_LUMINANCE) && format->dwRGBBitCount == search->bitCount;
    // The first usable format is taken as it is. A later one replaces it only with more alpha bits
    // and at least 3 blue bits: A4R4G4B4 beats A1R5G5B5 with 4 alpha bits to 1, while A8R3G3B2 is
    // turned down for its 2 blue bits.
    if (usable)
    {
        // At 16 bits this prefers A4R4G4B4 to A1R5G5B5.
        if (!search->found ||
            (PopCount(format->dwRGBAlphaBitMask) > PopCount(search->best.dwRGBAlphaBitMask) &&
             PopCount(format->dwBBitMask) >= 3))
        {
            search->best = *format;
            search->found = true;
        }
    }
    return DDENUMRET_OK;
}

void FillAlphaFormatCache(IDirect3DDevice7* device, DWORD bitCount)
{
    TAlphaFormatSearch search{bitCount, false, {}};
    device->EnumTextureFormats(ConsiderAlphaFormat, &search);
    // Cleared before the result is stored, so that an unsuccessful search leaves dwSize at 0 and
    // no format of an earlier device behind.
    std::memset(&gAlphaFormat, 0, sizeof gAlphaFormat);
    gAlphaFormatDevice = device;
    if (search.found)
    {
        gAlphaFormat = search.best;
        // A non-zero dwSize is what marks the cache as filled.
        gAlphaFormat.dwSize = sizeof(DDPIXELFORMAT);
    }
}

} // namespace

TDxTextureData::~TDxTextureData()
{
    // The shadow comes from calloc and so goes back through free, not delete.
    std::free(mShadow);
    mShadow = nullptr;
    ReleaseSurface();
}

void TDxTextureData::ResetAlphaFormatCache()
{
    std::memset(&gAlphaFormat, 0, sizeof gAlphaFormat);
    gAlphaFormatDevice = nullptr;
}

// Clearing the pointer makes a repeated call harmless, and Create relies on that when it runs on a
// texture without a surface.
void TDxTextureData::ReleaseSurface()
{
    if (mSurface)
    {
        mSurface->Release();
        mSurface = nullptr;
    }
}

// Makes the surface and records the surface, image and margin sizes. True does not promise a
// surface: a generated texture without a device, or a failure while the device is away, also
// answers true, so the other methods test mSurface themselves.
bool TDxTextureData::Create(int width, int height, bool clear)
{
    // width and height may grow to a square below; the margins and the recorded image size still
    // need the sizes asked for.
    const int requestedWidth = width;
    const int requestedHeight = height;
    TPlatformData* data = DisplayData();
    // A reload over a surface that is still there replaces it.
    ReleaseSurface();

    mMarginX = 0;
    mMarginY = 0;
    if (!(mFlags & kSurface) && data && data->mSquareTextures && width != height)
    {
        // For 100x60 the side is the larger of 128 and 64, so 128, with margins of 14 and 34.
        int side = std::max(NextPowerOfTwo(width), NextPowerOfTwo(height));
        mMarginX = static_cast<int>(static_cast<unsigned>(side - width) / 2u);
        mMarginY = static_cast<int>(static_cast<unsigned>(side - height) / 2u);
        width = height = side;
    }

    // Before the display exists only generated textures can wait for their
    // surface; loaded images fail and are loaded again later.
    auto withoutDevice = [&]()
    {
        // The size recorded while waiting is already rounded up, 100x60 to 128x64, and Restore
        // later creates the texture from it.
        mImageWidth = NextPowerOfTwo(width);
        mImageHeight = NextPowerOfTwo(height);
        return (mFlags & kGenerated) != 0;
    };
    if (!data || !data->mDevice || !data->mDirectDraw)
    {
        return withoutDevice();
    }

    // Without a back buffer the description stays zeroed and backBits is 0, which the tests for 16
    // below treat like 32 bits.
    DDSURFACEDESC2 back = EmptyDesc();
    if (!data->mBackBuffer)
    {
        LOG_DX(E_POINTER);
    }
    else if (HRESULT hr = data->mBackBuffer->GetSurfaceDesc(&back); FAILED(hr))
    {
        LOG_DX(hr);
    }
    const DWORD backBits = back.ddpfPixelFormat.dwRGBBitCount;
    const bool alpha = (mFlags & kAlpha) != 0;

    HRESULT hr = S_OK;
    bool plainDone = false;
    if (mFlags & kSurface)
    {
        mLoadedByD3DX = false;
        DDSURFACEDESC2 desc = EmptyDesc();
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        if (data->mSeparateTextureMemory)
        {
            desc.dwFlags |= DDSD_TEXTURESTAGE;
            desc.dwTextureStage = 0;
        }
        desc.dwWidth = static_cast<DWORD>(width);
        desc.dwHeight = static_cast<DWORD>(height);
        // Sharing the back buffer's format lets CopyTo blit without converting pixels.
        desc.ddpfPixelFormat = back.ddpfPixelFormat;
        bool hardware = data->mContext && data->mContext->HasHardwareDevice();
        // Large surfaces stay out of video memory, as do all plain surfaces when there is no
        // hardware device.
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN |
                              (hardware && !(mFlags & kLarge) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);

        if (alpha)
        {
            // The cached format is good only for the depth and the device it was searched for, so
            // a change of either searches again.
            if (gAlphaFormat.dwSize == 0 || gAlphaFormat.dwRGBBitCount != backBits ||
                gAlphaFormatDevice != data->mDevice)
            {
                FillAlphaFormatCache(data->mDevice, backBits);
            }
            // Stands as the result when no alpha format is cached, which sends the code on to the
            // fallbacks.
            hr = E_FAIL;
            if (gAlphaFormat.dwSize != 0)
            {
                desc.ddpfPixelFormat = gAlphaFormat;
                hr = data->mDirectDraw->CreateSurface(&desc, &mSurface, nullptr);
                if (FAILED(hr))
                {
                    LOG_DX(hr);
                }
            }
            // The fallbacks go from best to worst: the back buffer's format with alpha added, the
            // same with video memory asked for, and last a texture in the back buffer's plain
            // format.
            if (FAILED(hr))
            {
                DDPIXELFORMAT format = back.ddpfPixelFormat;
                format.dwFlags |= DDPF_ALPHAPIXELS;
                if (backBits == 16)
                {
                    format.dwRGBAlphaBitMask = 0xF000;
                    format.dwRBitMask = 0x0F00;
                    format.dwGBitMask = 0x00F0;
                    format.dwBBitMask = 0x000F;
                }
                else
                {
                    // The colour masks remain those of the back buffer; only the depth and the
                    // alpha mask are set.
                    format.dwRGBBitCount = 32;
                    format.dwRGBAlphaBitMask = 0xFF000000;
                }
                desc.ddpfPixelFormat = format;
                hr = data->mDirectDraw->CreateSurface(&desc, &mSurface, nullptr);
                if (FAILED(hr))
                {
                    desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
                    hr = data->mDirectDraw->CreateSurface(&desc, &mSurface, nullptr);
                }
                if (FAILED(hr))
                {
                    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
                    desc.ddpfPixelFormat = back.ddpfPixelFormat;
                    hr = data->mDirectDraw->CreateSurface(&desc, &mSurface, nullptr);
                }
            }
            if (mSurface)
            {
                DDSURFACEDESC2 made = EmptyDesc();
                // The sizes are read from the surface as made, since Lock and Unlock size the
                // shadow copy by them.
                mSurface->GetSurfaceDesc(&made);
                mSurfaceWidth = static_cast<int>(made.dwWidth);
                mSurfaceHeight = static_cast<int>(made.dwHeight);
                if (!(made.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS))
                {
                    WriteLog("TDxTextureData::Create: surface for %s has no per-pixel alpha", mName.CStr());
                }
            }
        }
        else
        {
            hr = data->mDirectDraw->CreateSurface(&desc, &mSurface, nullptr);
            // In an unsupported display mode the texture is treated as if there were no device
            // yet: generated ones wait, others fail.
            if (hr == DDERR_UNSUPPORTEDMODE)
            {
                return withoutDevice();
            }
            if (FAILED(hr))
            {
                LOG_DX(hr);
                // Exactly one of the two bits is set, so flipping both swaps the kind of memory: a
                // surface refused in video memory is tried in system memory, and the other way
                // round.
                desc.ddsCaps.dwCaps ^= DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY;
                hr = data->mDirectDraw->CreateSurface(&desc, &mSurface, nullptr);
                if (FAILED(hr))
                {
                    LOG_DX(hr);
                }
            }
            if (mSurface)
            {
                DDSURFACEDESC2 made = EmptyDesc();
                mSurface->GetSurfaceDesc(&made);
                mSurfaceWidth = static_cast<int>(made.dwWidth);
                mSurfaceHeight = static_cast<int>(made.dwHeight);
            }
        }
        if (clear)
        {
            Clear();
        }
        // A plain surface that could not be made falls through to the D3DX route below.
        plainDone = mSurface != nullptr;
    }

    if (!plainDone)
    {
        DWORD flags = (mFlags & kMipmap) ? 0 : D3DX_TEXTURE_NOMIPMAP;
        // Upload passes this on as the level to load and picks its filter by it, and LockInPlace
        // accepts only 0.
        mMipLevels = (mFlags & kMipmap) ? -1 : 0;
        D3DX_SURFACEFORMAT wanted = backBits == 16 ? (alpha ? D3DX_SF_A4R4G4B4 : D3DX_SF_R5G6B5)
                                                   : (alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8);
        // format, madeWidth and madeHeight go in as wishes and come back as what D3DX made, so
        // wanted is kept apart for the comparison below.
        D3DX_SURFACEFORMAT format = wanted;
        DWORD madeWidth = static_cast<DWORD>(width);
        DWORD madeHeight = static_cast<DWORD>(height);
        hr = D3DXCreateTexture(data->mDevice, &flags, &madeWidth, &madeHeight, &format, nullptr, &mSurface,
                               nullptr);
        if (SUCCEEDED(hr))
        {
            // Replaces the margins of the square step with those of the real size: a width of 100
            // in a 128 wide texture leaves 14 on the left.
            mMarginX = (static_cast<int>(madeWidth) - requestedWidth) / 2;
            mMarginY = (static_cast<int>(madeHeight) - requestedHeight) / 2;
            // Another format than the one asked for at 32 bits is taken as a sign of short video
            // memory. The texture itself still counts as made, but the display is marked for a
            // rebuild.
            if (format != wanted && backBits == 32)
            {
                WriteLog(
                    "D3DXCreateTexture::CreateSurface: Created a 16 bit texture when requesting 32 bits. "
                    "Switching to 16 bit mode");
                TDxDisplayHandler::Get()->OnOutOfVideoMemory();
            }
            mSurfaceWidth = static_cast<int>(madeWidth);
            mSurfaceHeight = static_cast<int>(madeHeight);
            mLoadedByD3DX = true;
        }
    }

    if (FAILED(hr))
    {
        LOG_DX(hr);
    }
    // The image size is the one asked for, even where the surface is larger.
    mImageWidth = requestedWidth;
    mImageHeight = requestedHeight;
    if (FAILED(hr))
    {
        // While the device is away the surface comes with the next restore.
        if (!TDxDisplayHandler::Get()->IsDeviceValid() || hr == DDERR_UNSUPPORTEDMODE)
        {
            return true;
        }
        // Clears the pointer so that a failed texture does not look usable to the methods that
        // test mSurface.
        ReleaseSurface();
        return false;
    }
    return true;
}

// Writes ARGB words into the surface, with pitch counted in words. D3DX textures are loaded by
// D3DX, which converts the format and handles the mip levels; plain ones are locked and packed row
// by row.
bool TDxTextureData::Upload(int pitch, int height, const uint32_t* pixels)
{
    if (!mSurface)
    {
        return false;
    }
    if (mLoadedByD3DX)
    {
        TPlatformData* data = DisplayData();
        // On this route pitch also serves as the picture's width, so whole rows are loaded and not
        // just mImageWidth of each.
        RECT dest = {0, 0, pitch, height};
        HRESULT hr = D3DXLoadTextureFromMemory(data ? data->mDevice : nullptr, mSurface,
                                               static_cast<DWORD>(mMipLevels), const_cast<uint32_t*>(pixels),
                                               nullptr, D3DX_SF_A8R8G8B8, D3DX_DEFAULT, &dest,
                                               mMipLevels != 0 ? D3DX_FT_LINEAR : D3DX_FT_POINT);
        if (FAILED(hr))
        {
            LOG_DX(hr);
        }
        return true;
    }
    DDSURFACEDESC2 desc = EmptyDesc();
    HRESULT hr = mSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (FAILED(hr))
    {
        LOG_DX(hr);
        return false;
    }
    // The smaller of image and surface keeps the writes inside the locked memory when the surface
    // came out smaller than the picture.
    int width = std::min<int>(mImageWidth, static_cast<int>(desc.dwWidth));
    int rows = std::min<int>(mImageHeight, static_cast<int>(desc.dwHeight));
    // Without kAlpha the words' alpha is ignored and the surface's alpha bits are all set.
    PackRows(pixels, pitch, static_cast<uint8_t*>(desc.lpSurface), desc.lPitch, width, rows,
             LayoutOf(desc.ddpfPixelFormat), (mFlags & kAlpha) != 0);
    hr = mSurface->Unlock(nullptr);
    if (FAILED(hr))
    {
        LOG_DX(hr);
        return false;
    }
    return true;
}

// Meant to be asked before Create, since an existing surface already answers false. LockInPlace
// checks the surface that was really made.
bool TDxTextureData::CanDecodeInPlace() const
{
    // Plain surfaces keep what lies outside the picture and mip chains are
    // built by the upload, so both take their pixels through it.
    return !mSurface && !mShadow && !(mFlags & (kSurface | kMipmap));
}

// On true the surface stays locked until UnlockInPlace. On false nothing is locked and the output
// arguments are untouched, so the caller can still decode into its own memory and use Upload.
bool TDxTextureData::LockInPlace(int width, int height, uint32_t** pixels, int* pitch)
{
    if (!mSurface || !mLoadedByD3DX || mMipLevels != 0 || mShadow)
    {
        return false;
    }
    DDSURFACEDESC2 desc = EmptyDesc();
    // The size must match exactly: with margins or a smaller surface, the decoder's rows would not
    // fit the level.
    if (FAILED(mSurface->GetSurfaceDesc(&desc)) || static_cast<int>(desc.dwWidth) != width ||
        static_cast<int>(desc.dwHeight) != height)
    {
        return false;
    }
    // The upload stores ARGB words unchanged only in 32-bit levels with the
    // words' own channel positions.
    const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    // An alpha mask is accepted when it is the top byte, when it is 0 or when the format does not
    // claim alpha; in the last two cases the top byte of a word is not read as alpha.
    bool words = format.dwRGBBitCount == 32 && format.dwRBitMask == 0x00FF0000u &&
                 format.dwGBitMask == 0x0000FF00u && format.dwBBitMask == 0x000000FFu &&
                 (!(format.dwFlags & DDPF_ALPHAPIXELS) || format.dwRGBAlphaBitMask == 0xFF000000u ||
                  format.dwRGBAlphaBitMask == 0);
    if (!words)
    {
        return false;
    }
    // The decoder writes every pixel of the new surface.
    desc = EmptyDesc();
    if (FAILED(mSurface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_DISCARDCONTENTS, nullptr)))
    {
        return false;
    }
    // The caller steps in words, so the byte pitch must divide by 4 and cover the width: 1024
    // bytes are 256 words. A negative pitch fails the second test.
    if (desc.lPitch % 4 != 0 || desc.lPitch / 4 < width)
    {
        mSurface->Unlock(nullptr);
        return false;
    }
    *pixels = static_cast<uint32_t*>(desc.lpSurface);
    *pitch = static_cast<int>(desc.lPitch / 4);
    return true;
}

void TDxTextureData::UnlockInPlace()
{
    if (mSurface)
    {
        if (HRESULT hr = mSurface->Unlock(nullptr); FAILED(hr))
        {
            LOG_DX(hr);
        }
    }
}

// Reads the image area into ARGB words, with pitch in words; what lies beyond that area in the
// destination is left as it was. Without kAlpha every word gets alpha 255. The answer is false for
// a layout that UnpackRows cannot convert.
bool TDxTextureData::ReadBack(int pitch, uint32_t* pixels)
{
    if (!mSurface)
    {
        return false;
    }
    DDSURFACEDESC2 desc = EmptyDesc();
    HRESULT hr = mSurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (FAILED(hr))
    {
        LOG_DX(hr);
        return false;
    }
    int width = std::min<int>(mImageWidth, static_cast<int>(desc.dwWidth));
    int rows = std::min<int>(mImageHeight, static_cast<int>(desc.dwHeight));
    bool converted = UnpackRows(static_cast<const uint8_t*>(desc.lpSurface), desc.lPitch, pixels, pitch,
                                width, rows, LayoutOf(desc.ddpfPixelFormat), (mFlags & kAlpha) != 0);
    hr = mSurface->Unlock(nullptr);
    if (FAILED(hr))
    {
        LOG_DX(hr);
    }
    return converted;
}

// Gives the caller ARGB words to read and write, with pitch in words, until Unlock. mShadow
// records which way was taken: null means the surface itself is locked, anything else is a copy.
bool TDxTextureData::Lock(uint32_t** pixels, int* pitch)
{
    if (!mSurface)
    {
        return false;
    }
    DDSURFACEDESC2 desc = EmptyDesc();
    if (HRESULT hr = mSurface->GetSurfaceDesc(&desc); FAILED(hr))
    {
        LOG_DX(hr);
    }
    const DDPIXELFORMAT& f = desc.ddpfPixelFormat;
    // Only a surface that already holds plain ARGB words can be handed out directly. If locking it
    // fails, the copy below is still tried.
    if (f.dwRGBBitCount == 32 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF &&
        f.dwRGBAlphaBitMask == 0xFF000000)
    {
        DDSURFACEDESC2 locked = EmptyDesc();
        if (SUCCEEDED(mSurface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr)))
        {
            *pixels = static_cast<uint32_t*>(locked.lpSurface);
            *pitch = locked.lPitch / 4;
            return true;
        }
    }
    // Any other format is handed out as a converted copy, written back on unlock.
    std::free(mShadow);
    // Widened before the multiplication so that the product is not formed in int, with negative
    // sizes counted as 0.
    size_t count =
        static_cast<size_t>(std::max(mSurfaceWidth, 0)) * static_cast<size_t>(std::max(mSurfaceHeight, 0));
    // At least one word is asked for, so a null result means that memory ran out. The zeroed
    // memory matters where the surface is larger than the image, since ReadBack fills only the
    // image area.
    mShadow = static_cast<uint32_t*>(std::calloc(std::max<size_t>(count, 1), sizeof(uint32_t)));
    if (!mShadow || !ReadBack(mSurfaceWidth, mShadow))
    {
        // A shadow left behind would make Unlock write it over the surface and LockInPlace refuse
        // to work.
        std::free(mShadow);
        mShadow = nullptr;
        return false;
    }
    *pixels = mShadow;
    *pitch = mSurfaceWidth;
    return true;
}

void TDxTextureData::Unlock()
{
    if (!mSurface)
    {
        return;
    }
    // No shadow means that Lock handed out the surface memory, so there is nothing to write back.
    if (!mShadow)
    {
        mSurface->Unlock(nullptr);
        return;
    }
    DDSURFACEDESC2 desc = EmptyDesc();
    if (HRESULT hr = mSurface->GetSurfaceDesc(&desc); FAILED(hr))
    {
        LOG_DX(hr);
    }
    bool byD3DX = mLoadedByD3DX;
    // Forces Upload onto its lock-and-pack route, the exact reverse of ReadBack: same area, same
    // top-left corner. The flag is put back right after, because it describes the surface and not
    // this call.
    mLoadedByD3DX = false;
    // The pitch has to be the one ReadBack used when it filled the shadow, mSurfaceWidth.
    bool ok = Upload(mSurfaceWidth, mSurfaceHeight, mShadow);
    mLoadedByD3DX = byD3DX;
    if (!ok)
    {
        MarkBrokenThrottled();
    }
    std::free(mShadow);
    mShadow = nullptr;
}

// Fills the whole surface, margins included, with the word 0, which is black with alpha 0 whatever
// the channel masks are.
void TDxTextureData::Clear()
{
    if (!mSurface)
    {
        return;
    }
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0;
    HRESULT hr = mSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    // A lost surface needs its memory back before it can be filled, so it is restored and the fill
    // tried once more.
    if (hr == DDERR_SURFACELOST)
    {
        if (HRESULT restored = mSurface->Restore(); FAILED(restored))
        {
            LOG_DX(restored);
        }
        hr = mSurface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
        if (FAILED(hr))
        {
            LOG_DX(hr);
        }
    }
    else if (FAILED(hr))
    {
        LOG_DX(hr);
    }
}

// Copies a rectangle of the picture to a texture or, without a target, to the back buffer. A plain
// blit comes first and GDI is the fallback; a missing destination or a lost surface marks the
// display broken instead.
void TDxTextureData::CopyTo(int x, int y, const TRect* source, const std::shared_ptr<TTexture>& target)
{
    if (!mSurface)
    {
        return;
    }
    TPlatformData* data = DisplayData();
    IDirectDrawSurface7* dest = nullptr;
    if (target)
    {
        auto* targetData = dynamic_cast<TDxTextureData*>(target->GetTextureData());
        // A target with another kind of texture data ends as a null destination, like one without
        // a surface.
        dest = targetData ? targetData->mSurface : nullptr;
    }
    else if (data)
    {
        dest = data->mBackBuffer;
    }
    // Without a source rectangle the image size is copied, not the surface size, which may include
    // padding.
    RECT rect = {0, 0, mImageWidth, mImageHeight};
    if (source)
    {
        rect = {source->left, source->top, source->right, source->bottom};
    }
    TPlatformWin32* platform = PlatformObject();
    bool hosted = platform && platform->IsActiveX();

    // Only the back buffer is scaled for a host; copies between textures are one to one even then.
    if (target || !hosted)
    {
        if (!dest)
        {
            MarkBrokenThrottled();
            return;
        }
        HRESULT hr =
            dest->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), mSurface, &rect, DDBLTFAST_WAIT);
        // GDI is not tried for a lost surface, as it has no memory to copy from or to until it is
        // restored.
        if (hr == DDERR_SURFACELOST)
        {
            MarkBrokenThrottled();
        }
        else if (FAILED(hr))
        {
            if (!gCopyFailureLogged)
            {
                gCopyFailureLogged = true;
                LOG_DX(hr);
            }
            // Both start as null so that the clean-up releases just the contexts that were
            // obtained, also when the second GetDC fails. A context left open would keep its
            // surface locked.
            HDC destDc = nullptr;
            HDC sourceDc = nullptr;
            if (SUCCEEDED(dest->GetDC(&destDc)) && SUCCEEDED(mSurface->GetDC(&sourceDc)))
            {
                BitBlt(destDc, x, y, rect.right - rect.left, rect.bottom - rect.top, sourceDc, rect.left,
                       rect.top, SRCCOPY);
            }
            if (sourceDc)
            {
                mSurface->ReleaseDC(sourceDc);
            }
            if (destDc)
            {
                dest->ReleaseDC(destDc);
            }
        }
        return;
    }

    // Inside a host window the back buffer is scaled to the host's size.
    if (!dest)
    {
        MarkBrokenThrottled();
        return;
    }
    float scale = platform->GetViewportScaleX();
    // Adding 0.5 rounds the edges to the nearest pixel: at a scale of 1.5, edges 0 and 101 become
    // 0 and 152.
    RECT scaled = {static_cast<LONG>(rect.left * scale + 0.5f), static_cast<LONG>(rect.top * scale + 0.5f),
                   static_cast<LONG>(rect.right * scale + 0.5f),
                   static_cast<LONG>(rect.bottom * scale + 0.5f)};
    HRESULT hr = dest->Blt(&scaled, mSurface, &rect, DDBLT_WAIT, nullptr);
    if (hr == DDERR_SURFACELOST)
    {
        MarkBrokenThrottled();
    }
    else if (FAILED(hr))
    {
        if (!gCopyFailureLogged)
        {
            gCopyFailureLogged = true;
            LOG_DX(hr);
        }
        HDC destDc = nullptr;
        HDC sourceDc = nullptr;
        if (SUCCEEDED(dest->GetDC(&destDc)) && SUCCEEDED(mSurface->GetDC(&sourceDc)))
        {
            // Source and destination differ in size here, so the fallback has to stretch as the
            // blit would have done.
            StretchBlt(destDc, scaled.left, scaled.top, scaled.right - scaled.left,
                       scaled.bottom - scaled.top, sourceDc, rect.left, rect.top, rect.right - rect.left,
                       rect.bottom - rect.top, SRCCOPY);
        }
        if (sourceDc)
        {
            mSurface->ReleaseDC(sourceDc);
        }
        if (destDc)
        {
            dest->ReleaseDC(destDc);
        }
    }
}

// Tells a missing file from a failing device for Restore. A name such as "tile?x" is cut to
// "tile", which is looked for as it stands and then with each extension added.
bool TDxTextureData::SourceExists(const TString& name)
{
    TString path = name;
    int question = name.FindChar('?');
    if (question >= 0)
    {
        path = name.Substr(0, question);
    }
    if (FileExists(path))
    {
        return true;
    }
    for (const char* extension : {".jp2", ".png", ".jpg"})
    {
        if (FileExists(path + TString(extension)))
        {
            return true;
        }
    }
    return false;
}

// Brings the texture back by what is known of it: from picture and mask files, from the picture
// alone, or, without a name, as a cleared surface of the recorded size. The last case restores no
// contents, so whoever drew them has to draw them again.
void TDxTextureData::Restore()
{
    if (mName.Length() > 0 && mMaskName.Length() > 0)
    {
        if (Load(mName, mMaskName))
        {
            return;
        }
        WriteLog("TDxTextureData::Restore: Failed to restore from file %s and %s.", mName.CStr(),
                 mMaskName.CStr());
        // A missing file is not taken for a broken device.
        if (!SourceExists(mName) || !SourceExists(mMaskName))
        {
            return;
        }
        MarkBrokenThrottled();
        return;
    }
    if (mName.Length() > 0)
    {
        if (Load(mName, TString()))
        {
            return;
        }
        WriteLog("TDxTextureData::Restore: Failed to restore from file %s.", mName.CStr());
        if (!SourceExists(mName))
        {
            return;
        }
        MarkBrokenThrottled();
        return;
    }
    if (Create(mImageWidth, mImageHeight, true))
    {
        return;
    }
    WriteLog("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", mImageWidth, mImageHeight,
             mSurfaceWidth, mSurfaceHeight);
    // There is no file to blame in this case, so any failure counts against the device.
    MarkBrokenThrottled();
}

// A texture's device surface is the back end's: only its texture data holds one.
IDirectDrawSurface7* TTexture::GetSurface() const
{
    // The cast gives null for absent data and for data of another kind alike, so callers must
    // expect a null surface.
    auto* data = dynamic_cast<TDxTextureData*>(mData);
    return data ? data->mSurface : nullptr;
}
