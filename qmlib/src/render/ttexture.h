// TTexture: the engine's image asset. Shared through reference-counted
// pointers, registered by key in the asset manager (which holds it weakly) and
// reloaded on demand; owns the texture data that holds its device surface.
#pragma once

#include <cstdint>
#include <memory>

#include "data/asset.h"
#include "base/trect.h"
#include "base/tstring.h"

struct TDrawSpec;
struct IDirectDrawSurface7;
class TTextureData;

class TTexture : public TAsset
{
public:
    // Option bits of Get.
    enum
    {
        kMipmap = 0x01,
        kForceAlpha = 0x02,
        kForceNoAlpha = 0x04
    };

    static const TClassId ClassId;

    TTexture();
    ~TTexture() override;

    const char* GetClassName() const override { return "TTexture"; }
    bool IsKindOf(TClassId id) const override;
    void ReleaseSurface() override;
    void RestoreSurface() override;
    virtual void Draw(const TDrawSpec& spec);
    virtual void DrawAt(float x, float y, float alpha, float scale, float rotation, int flags);
    virtual void CopyTo(int x, int y, const TRect* source, const std::shared_ptr<TTexture>& target);
    virtual int GetWidth() const;
    virtual int GetHeight() const;

    // An image loaded from a file; options: bit 0 mipmaps, bit 1 force an
    // alpha channel, bit 2 force none (neither: the image decides).
    static std::shared_ptr<TTexture> Get(const TString& name, int options = 0);
    // An image whose alpha comes from a separate mask image; bit 0 mipmaps.
    static std::shared_ptr<TTexture> GetWithMask(const TString& image, const TString& mask, int options = 0);
    // An image kept as a plain surface for copying and reading back.
    static std::shared_ptr<TTexture> GetSurfaceImage(const TString& name);
    // A cleared texture of exactly width x height (render targets, filled images).
    static std::shared_ptr<TTexture> CreateEmpty(int width, int height, bool alpha);
    static std::shared_ptr<TTexture> CreateAndRegister(const TString& key);
    static std::shared_ptr<TTexture> Find(const TString& key);

    // Pixels as ARGB words; the pitch counts pixels.
    bool Lock(uint32_t*& pixels, int& pitch);
    void Unlock();
    void Clear();
    bool HasAlpha() const;
    bool IsSurface() const;
    // The loaded image's surface size, rounded up to even numbers.
    void GetSurfaceSize(int* width, int* height) const;

    // A number that changes whenever the pixels may have changed (a lock, a
    // clear, a copy or render into it, a surface released or restored); no
    // two textures share one.
    uint64_t GetContentSerial() const { return mContentSerial; }
    void MarkContentChanged();

    TTextureData* GetTextureData() const { return mData; }
    // The device surface, or null while there is none.
    IDirectDrawSurface7* GetSurface() const;

protected:
    TTextureData* mData = nullptr;

private:
    uint64_t mContentSerial;
};

// The asset registry that textures, animations and models use: the one
// registered for the process, else the platform's; null when there is none.
TAssetManager* CurrentAssetManager();

// Keys under which textures are registered (all end in ":tex").
TString MakeTextureKey(const TString& name, bool alpha, bool mipmap, bool surface);
TString MakeMaskedTextureKey(const TString& image, const TString& mask, bool mipmap, bool surface);
