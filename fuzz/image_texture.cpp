// Feeds arbitrary bytes to the texture loader as an image and a mask, the
// way the game loads its pictures. The first byte picks the decoder, whether
// the surface takes the decoded rows in place, whether a mask is merged (by
// name or found beside a JPEG picture) and the load options; the next two
// give the mask's share of the rest. Every pixel a surface receives is read,
// so a buffer shorter than its size shows up under the sanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/tplatform.h"
#include "files/assetindex.h"
#include "render/ttexturedata.h"
#include "fuzz/image_fuzz.h"

namespace
{

// A surface in memory that can take the decoder's rows in place.
class TFuzzTextureData final : public TTextureData
{
public:
    explicit TFuzzTextureData(bool inPlace) : mInPlace(inPlace) {}

    void ReleaseSurface() override { mSurface.clear(); }
    void Restore() override {}
    bool Upload(int pitch, int height, const uint32_t* pixels) override
    {
        Sum(pixels, static_cast<size_t>(pitch) * static_cast<size_t>(height));
        return true;
    }
    bool Create(int width, int height, bool) override
    {
        mWidth = width;
        mHeight = height;
        mSurface.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        return true;
    }
    void CopyTo(int, int, const TRect*, const std::shared_ptr<TTexture>&) override {}
    void Clear() override {}
    bool Lock(uint32_t**, int*) override { return false; }
    void Unlock() override {}
    bool CanDecodeInPlace() const override { return mInPlace && mSurface.empty(); }
    bool LockInPlace(int width, int height, uint32_t** pixels, int* pitch) override
    {
        if (!mInPlace || width != mWidth || height != mHeight)
            return false;
        *pixels = mSurface.data();
        *pitch = width;
        return true;
    }
    void UnlockInPlace() override { Sum(mSurface.data(), mSurface.size()); }

private:
    static void Sum(const uint32_t* pixels, size_t count)
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += pixels[i];
        volatile uint32_t sink = sum;
        (void)sink;
    }

    bool mInPlace;
    int mWidth = 0, mHeight = 0;
    std::vector<uint32_t> mSurface;
};

} // namespace

// Pictures of every decoder go through the loader, JPEG 2000 ones included.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LowerJpeg2000Bounds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 20))
        return 0;
    const uint8_t mode = data[0];
    size_t maskSize = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    data += 3;
    size -= 3;
    if (maskSize > size)
        maskSize = size;
    const size_t imageSize = size - maskSize;

    static const char* const kImages[] = {"fuzz.png", "fuzz.jpg", "fuzz.jp2", "fuzz.jpg"};
    const char* image = kImages[mode & 3];
    const bool inPlace = (mode & 4) != 0;
    // none, a PNG mask, a JPEG mask, or the mask found beside a JPEG picture
    const int maskKind = (mode >> 3) & 3;
    const char* mask = maskKind == 1 ? "fuzz-mask.png" : maskKind == 2 ? "fuzz-mask.jpg" : nullptr;
    static const char* const kOptions[] = {"", "?simple", "?slow", "?alpha mipmap"};
    const char* options = kOptions[(mode >> 5) & 3];
    const bool alphaFromImage = (mode & 0x80) != 0;

    TPlatform::SetSetting("automergemask", maskKind == 3 ? "1" : "0");
    RegisterMemoryFile(image, data, static_cast<unsigned long>(imageSize));
    const char* maskFile = maskKind == 3 ? "fuzz.mask.png" : mask;
    if (maskFile)
        RegisterMemoryFile(maskFile, data + imageSize, static_cast<unsigned long>(maskSize));

    TFuzzTextureData texture(inPlace);
    if (alphaFromImage)
        texture.mFlags = TTextureData::kAlphaFromImage;
    texture.Load(TString(image) + TString(options), mask ? TString(mask) : TString());

    RegisterMemoryFile(image, nullptr, 0);
    if (maskFile)
        RegisterMemoryFile(maskFile, nullptr, 0);
    return 0;
}
