// TDxTextureData: a texture's surface on DirectDraw 7 and Direct3D 7 (through
// D3DX for textures, plain off-screen surfaces for images that are only
// copied and read back), with conversions between 32-bit ARGB words and the
// surface formats of 15, 16, 24 and 32 bits.
#pragma once

#include "compat/video/d3dx7.h"
#include "render/ttexturedata.h"

class TDxTextureData : public TTextureData
{
public:
    TDxTextureData() = default;
    ~TDxTextureData() override;

    void ReleaseSurface() override;
    void Restore() override;
    bool Upload(int pitch, int height, const uint32_t* pixels) override;
    bool Create(int width, int height, bool clear) override;
    void CopyTo(int x, int y, const TRect* source, const std::shared_ptr<TTexture>& target) override;
    void Clear() override;
    bool Lock(uint32_t** pixels, int* pitch) override;
    void Unlock() override;
    bool CanDecodeInPlace() const override;
    bool LockInPlace(int width, int height, uint32_t** pixels, int* pitch) override;
    void UnlockInPlace() override;

    // Fills ARGB words (pitch in words) from the surface.
    bool ReadBack(int pitch, uint32_t* pixels);

    // True when the file of an image name exists, with its extension or
    // completed by ".jp2", ".png" or ".jpg"; options after "?" are ignored.
    static bool SourceExists(const TString& name);
    // Empties the cached alpha texture format (every display set-up does).
    static void ResetAlphaFormatCache();

    IDirectDrawSurface7* GetSurface() const { return mSurface; }

    IDirectDrawSurface7* mSurface = nullptr;
    int mMipLevels = 0;
    bool mLoadedByD3DX = false;
    uint32_t* mShadow = nullptr;
};
