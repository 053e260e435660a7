#include "render/ttexturedata.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "files/assetindex.h"
#include "app/tplatform.h"
#include "render/imagedecode.h"
#include "render/trenderer.h"

namespace
{

// Largest surface side loaded without the "slow" option.
constexpr int kMaxPlainSide = 1024;

bool Contains(const TString& text, const char* part)
{
    return std::strstr(text.CStr(), part) != nullptr;
}

int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
    {
        p <<= 1;
    }
    return p;
}

enum class TDecoder
{
    Png,
    Jpeg,
    Jpeg2000
};

// One decoded buffer, released by the function of the decoder that made it.
struct TDecodedBuffer
{
    TDecoder decoder = TDecoder::Png;
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, side = 0, alpha = 0;

    bool Decode(TDecoder d, const TString& name, TPixelSink* sink = nullptr, int maxSide = 0)
    {
        decoder = d;
        switch (d)
        {
        case TDecoder::Png:
            return DecodePngInto(name.CStr(), sink, &pixels, &width, &height, &side, &alpha, maxSide);
        case TDecoder::Jpeg:
            return DecodeJpegInto(name.CStr(), sink, &pixels, &width, &height, &side, maxSide);
        case TDecoder::Jpeg2000:
            return DecodeJpeg2000(name.CStr(), &pixels, &width, &height, &side, &alpha, maxSide);
        }
        return false;
    }
    ~TDecodedBuffer()
    {
        switch (decoder)
        {
        case TDecoder::Png:
            ReleasePngImage(pixels);
            break;
        case TDecoder::Jpeg:
            ReleaseJpegImage(pixels);
            break;
        case TDecoder::Jpeg2000:
            ReleaseJpeg2000Image(pixels);
            break;
        }
    }
};

bool NeedsSquareTextures()
{
    TRenderer* renderer = TRenderer::Peek();
    return renderer && renderer->NeedsSquareTextures();
}

// The surface size for a decoded picture: its square side, or the powers of
// two of its width and height for plain surfaces and devices that allow it.
void SurfaceSize(uint8_t flags, int width, int height, int side, int* surfaceWidth, int* surfaceHeight)
{
    *surfaceWidth = side;
    *surfaceHeight = side;
    if ((flags & TTextureData::kSurface) || !NeedsSquareTextures())
    {
        *surfaceWidth = NextPowerOfTwo(width);
        *surfaceHeight = NextPowerOfTwo(height);
    }
}

// Lets a picture without a mask be decoded straight into its new surface:
// once the decoder knows the size, the surface is made as after a decode into
// a buffer, and when it stores ARGB words the decoder writes into it.
class TSurfaceSink final : public TPixelSink
{
public:
    TSurfaceSink(TTextureData* data, const TString& name, bool takeAlpha)
        : mData(data), mName(name), mTakeAlpha(takeAlpha)
    {
    }

    uint32_t* Rows(int width, int height, int side, int alpha, int* pitch, int* padWidth,
                   int* padHeight) override
    {
        uint8_t flags = mData->mFlags;
        if (mTakeAlpha && (flags & TTextureData::kAlphaFromImage))
        {
            flags = static_cast<uint8_t>(alpha ? (flags | TTextureData::kAlpha)
                                               : (flags & ~TTextureData::kAlpha));
        }
        int surfaceWidth = 0;
        int surfaceHeight = 0;
        SurfaceSize(flags, width, height, side, &surfaceWidth, &surfaceHeight);
        if ((surfaceWidth > kMaxPlainSide || surfaceHeight > kMaxPlainSide) &&
            !(flags & TTextureData::kLarge))
        {
            // The decoder refuses such a header before it asks for rows.
            return nullptr;
        }
        mData->mFlags = flags;
        mData->mName = mName;
        mData->mMaskName = TString();
        mData->Create(surfaceWidth, surfaceHeight, false);
        mCreated = true;
        uint32_t* pixels = nullptr;
        if (!mData->LockInPlace(surfaceWidth, surfaceHeight, &pixels, pitch))
        {
            return nullptr;
        }
        mLocked = true;
        mSurfaceWidth = surfaceWidth;
        mSurfaceHeight = surfaceHeight;
        *padWidth = surfaceWidth;
        *padHeight = surfaceHeight;
        return pixels;
    }

    bool Created() const { return mCreated; }
    bool Locked() const { return mLocked; }
    int SurfaceWidth() const { return mSurfaceWidth; }
    int SurfaceHeight() const { return mSurfaceHeight; }

private:
    TTextureData* mData;
    const TString& mName;
    bool mTakeAlpha;
    bool mCreated = false;
    bool mLocked = false;
    int mSurfaceWidth = 0;
    int mSurfaceHeight = 0;
};

// What a load changes before the picture is known to decode, put back when
// it does not.
struct TLoadState
{
    explicit TLoadState(const TTextureData& data)
        : name(data.mName), maskName(data.mMaskName), imageWidth(data.mImageWidth),
          imageHeight(data.mImageHeight), surfaceWidth(data.mSurfaceWidth),
          surfaceHeight(data.mSurfaceHeight), marginX(data.mMarginX), marginY(data.mMarginY),
          flags(data.mFlags)
    {
    }
    void Restore(TTextureData& data) const
    {
        data.mName = name;
        data.mMaskName = maskName;
        data.mImageWidth = imageWidth;
        data.mImageHeight = imageHeight;
        data.mSurfaceWidth = surfaceWidth;
        data.mSurfaceHeight = surfaceHeight;
        data.mMarginX = marginX;
        data.mMarginY = marginY;
        data.mFlags = flags;
    }

    TString name;
    TString maskName;
    int imageWidth, imageHeight, surfaceWidth, surfaceHeight, marginX, marginY;
    uint8_t flags;
};

} // namespace

bool TTextureData::Load(const TString& name, const TString& maskName, bool reportMissing, bool* missing)
{
    TLoadResult result = LoadFile(name, maskName);
    if (missing)
    {
        *missing = result == TLoadResult::kMissing || result == TLoadResult::kMaskMissing;
    }
    if (reportMissing && (result == TLoadResult::kMissing || result == TLoadResult::kMaskMissing))
    {
        int question = name.FindChar('?', TString::kReverse);
        TString path = question >= 0 ? name.Substr(0, question) : name;
        if (result == TLoadResult::kMissing)
        {
            WriteLogOnce("Picture '%s' not found", path.CStr());
        }
        else
        {
            WriteLogOnce("Mask '%s' of picture '%s' not found", maskName.CStr(), path.CStr());
        }
    }
    return result == TLoadResult::kLoaded;
}

// A failure other than a missing file is logged where its reason is known.
TTextureData::TLoadResult TTextureData::LoadFile(const TString& name, const TString& maskName)
{
    // Options after the last "?", in any order and separated in any way.
    TString path = name;
    TString optionText;
    int question = name.FindChar('?', TString::kReverse);
    if (question >= 0)
    {
        optionText = name.Substr(question);
        path = name.Substr(0, question);
        if (Contains(optionText, "slow"))
        {
            mFlags |= kSurface | kLarge;
        }
        if (Contains(optionText, "simple"))
        {
            mFlags |= kSurface;
        }
        if (Contains(optionText, "alpha"))
        {
            mFlags = static_cast<uint8_t>((mFlags | kAlpha) & ~kAlphaFromImage);
        }
        if (Contains(optionText, "mipmap"))
        {
            mFlags |= kMipmap;
        }
    }

    if (!FileExists(path))
    {
        if (Contains(path, ".png") || Contains(path, ".jpg") || Contains(path, ".jp2"))
        {
            return TLoadResult::kMissing;
        }
        // Of the failed tries, the one that tells most is the answer.
        TLoadResult result = TLoadResult::kMissing;
        for (const char* extension : {".png", ".jpg", ".jp2"})
        {
            TLoadResult tried = LoadFile(path + TString(extension) + optionText, maskName);
            if (tried == TLoadResult::kLoaded)
            {
                return tried;
            }
            result = std::max(result, tried);
        }
        return result;
    }

    if (maskName.Length() > 0 && !FileExists(maskName))
    {
        if (Contains(maskName, ".png") || Contains(maskName, ".jpg"))
        {
            return TLoadResult::kMaskMissing;
        }
        TLoadResult tried = LoadFile(path, maskName + TString(".jpg"));
        if (tried == TLoadResult::kLoaded)
        {
            return tried;
        }
        TLoadResult next = LoadFile(path, maskName + TString(".png"));
        return next == TLoadResult::kLoaded ? next : std::max(tried, next);
    }

    // The decoder is chosen by the (case-sensitive) extension in the name.
    TDecoder decoder = TDecoder::Png;
    if (Contains(path, ".png"))
    {
        decoder = TDecoder::Png;
    }
    else if (Contains(path, ".jpg"))
    {
        decoder = TDecoder::Jpeg;
    }
    else if (Contains(path, ".jp2"))
    {
        decoder = TDecoder::Jpeg2000;
    }
    else
    {
        WriteLogOnce("Picture '%s' could not be decoded: not a PNG, JPEG or JPEG-2000 file", path.CStr());
        return TLoadResult::kFailed;
    }

    TString mask = maskName;
    bool autoMask = false;
    if (decoder == TDecoder::Jpeg && GetSettingBool("automergemask"))
    {
        int jpg = path.Find(".jpg", TString::kReverse);
        TString candidate = path.Substr(0, jpg) + TString(".mask.png");
        if (FileExists(candidate))
        {
            mask = candidate;
            autoMask = true;
        }
    }

    // A picture without a mask may go straight into its surface.
    TLoadState before(*this);
    TSurfaceSink sink(this, name, decoder == TDecoder::Png);
    bool inPlace = decoder != TDecoder::Jpeg2000 && mask.Length() == 0 && CanDecodeInPlace();
    TDecodedBuffer image;
    // A surface side above the plain limit needs the "slow" option whatever the
    // surface's shape, so a larger header is refused before it is decoded.
    const int maxSide = (mFlags & kLarge) ? 0 : kMaxPlainSide;
    if (!image.Decode(decoder, path, inPlace ? &sink : nullptr, maxSide))
    {
        if (sink.Locked())
        {
            UnlockInPlace();
        }
        if (sink.Created())
        {
            ReleaseSurface();
            before.Restore(*this);
        }
        return TLoadResult::kFailed;
    }
    if (sink.Locked())
    {
        mImageWidth = image.width;
        mImageHeight = image.height;
        mMarginX = (sink.SurfaceWidth() - image.width) / 2;
        mMarginY = (sink.SurfaceHeight() - image.height) / 2;
        UnlockInPlace();
        return TLoadResult::kLoaded;
    }

    if (autoMask)
    {
        mFlags = static_cast<uint8_t>((mFlags | kAlpha) & ~kAlphaFromImage);
    }
    if (image.decoder != TDecoder::Jpeg && (mFlags & kAlphaFromImage))
    {
        mFlags = static_cast<uint8_t>(image.alpha ? (mFlags | kAlpha) : (mFlags & ~kAlpha));
    }

    if (mask.Length() > 0)
    {
        TDecodedBuffer maskImage;
        bool maskDecoded = true;
        if (Contains(mask, ".png"))
        {
            maskDecoded = maskImage.Decode(TDecoder::Png, mask);
        }
        else if (Contains(mask, ".jpg"))
        {
            maskDecoded = maskImage.Decode(TDecoder::Jpeg, mask);
        }
        if (!maskDecoded)
        {
            return TLoadResult::kFailed;
        }
        // Only a mask of the same square side applies; its red byte becomes
        // the alpha byte over the whole square.
        if (maskImage.pixels && maskImage.side == image.side)
        {
            size_t count = static_cast<size_t>(image.side) * static_cast<size_t>(image.side);
            for (size_t i = 0; i < count; ++i)
            {
                image.pixels[i] =
                    (image.pixels[i] & 0x00FFFFFFu) | ((maskImage.pixels[i] << 8) & 0xFF000000u);
            }
        }
    }

    int surfaceWidth = 0;
    int surfaceHeight = 0;
    SurfaceSize(mFlags, image.width, image.height, image.side, &surfaceWidth, &surfaceHeight);
    if ((surfaceWidth > kMaxPlainSide || surfaceHeight > kMaxPlainSide) && !(mFlags & kLarge))
    {
        WriteLogOnce("Picture '%s' could not be loaded: larger than %d pixels", path.CStr(), kMaxPlainSide);
        return TLoadResult::kFailed;
    }
    // The decoder's buffer takes the narrower row length in place.
    if (surfaceWidth < image.side)
    {
        for (int r = 1; r < surfaceHeight; ++r)
        {
            std::memmove(image.pixels + static_cast<size_t>(r) * surfaceWidth,
                         image.pixels + static_cast<size_t>(r) * image.side,
                         static_cast<size_t>(surfaceWidth) * 4u);
        }
    }

    // A surface made for decoding in place that does not store ARGB words
    // takes the pixels as any other.
    if (!sink.Created())
    {
        mName = name;
        mMaskName = mask;
        Create(surfaceWidth, surfaceHeight, false);
    }
    mImageWidth = image.width;
    mImageHeight = image.height;
    mMarginX = (surfaceWidth - image.width) / 2;
    mMarginY = (surfaceHeight - image.height) / 2;
    // Without a surface (device lost) the pixels come with the next restore.
    Upload(surfaceWidth, surfaceHeight, image.pixels);
    return TLoadResult::kLoaded;
}
