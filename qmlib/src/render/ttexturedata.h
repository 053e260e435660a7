// TTextureData: the device-independent half of a texture's surface, and the
// image loader that fills it from PNG, JPEG and JPEG 2000 files.
#pragma once

#include <cstdint>
#include <memory>

#include "base/tstring.h"

struct TRect;
class TTexture;

class TTextureData
{
public:
    // Bits of mFlags.
    enum
    {
        kAlpha = 0x02,          // the texture has an alpha channel
        kAlphaFromImage = 0x04, // the loader takes the alpha bit from the decoder's answer
        kMipmap = 0x08,         // build mipmaps
        kSurface = 0x10,        // plain surface: not drawable, never made square
        kLarge = 0x20,          // images above 1024 pixels and system memory allowed
        kGenerated = 0x80       // created empty (render targets, filled images)
    };

    TTextureData() = default;
    virtual ~TTextureData() = default;
    TTextureData(const TTextureData&) = delete;
    TTextureData& operator=(const TTextureData&) = delete;

    virtual void ReleaseSurface() = 0;
    virtual void Restore() = 0;
    // Pixels are ARGB words; the pitch counts pixels.
    virtual bool Upload(int pitch, int height, const uint32_t* pixels) = 0;
    virtual bool Create(int width, int height, bool clear) = 0;
    virtual void CopyTo(int x, int y, const TRect* source, const std::shared_ptr<TTexture>& target) = 0;
    virtual void Clear() = 0;
    virtual bool Lock(uint32_t** pixels, int* pitch) = 0;
    virtual void Unlock() = 0;

    // Decoding straight into a new surface. CanDecodeInPlace: a surface made
    // now could take decoded rows (the data holds none). After Create,
    // LockInPlace hands out the surface's memory when it holds exactly width x
    // height ARGB words, as an upload of that size would store them;
    // UnlockInPlace ends that.
    virtual bool CanDecodeInPlace() const { return false; }
    virtual bool LockInPlace(int width, int height, uint32_t** pixels, int* pitch)
    {
        (void)width, (void)height, (void)pixels, (void)pitch;
        return false;
    }
    virtual void UnlockInPlace() {}

    // Fills the surface from an image file and an optional mask image whose
    // red channel becomes the alpha. The name may end in "?options" (slow,
    // simple, alpha, mipmap) and may leave out the extension. A failure is
    // logged once per log with the file and the reason; a missing picture or
    // mask only when reportMissing is set (a caller that tries another name
    // next clears it). `missing`, when given, tells whether a failure was a
    // missing picture or mask: another name is worth a try only then, since a
    // picture there that could not be had (no memory for it) would be told
    // as not found under the other name.
    bool Load(const TString& name, const TString& maskName, bool reportMissing = true,
              bool* missing = nullptr);

    TString mName;
    TString mMaskName;
    int mImageWidth = 0, mImageHeight = 0;
    int mSurfaceWidth = 0, mSurfaceHeight = 0;
    int mMarginX = 0, mMarginY = 0;
    uint8_t mFlags = 0;

private:
    // The failures are ordered by how much they tell.
    enum class TLoadResult
    {
        kLoaded,
        kMissing,
        kMaskMissing,
        kFailed // already logged where the reason was found
    };
    TLoadResult LoadFile(const TString& name, const TString& maskName);
};
