/*
 * Turns an image file, with an optional mask, into the pixels of a texture surface. Load reads
 * options from the name into flags, settles which files to use by calling itself with extensions
 * added, then decodes, merges the mask into the alpha byte, chooses the surface size and hands the
 * rows to Create and Upload. The flags live on the object, so they carry over into the nested
 * calls. Decoded pixels stay with TDecodedBuffer, which gives them back on every way out.
 */
#include "core/ttexturedata.h"

#include <cstring>

#include "core/assetindex.h"
#include "core/tplatform.h"
#include "core/imagedecode.h"
#include "core/trenderer.h"

namespace
{

// Largest surface side loaded without the "slow" option.
constexpr int kMaxPlainSide = 1024;

bool Contains(const TString& text, const char* part)
{
    return std::strstr(text.CStr(), part) != nullptr;
}

// The smallest power of two not below n: 300 gives 512, 256 stays 256, and zero or less gives 1.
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

    bool Decode(TDecoder d, const TString& name)
    {
        // Noted before decoding, so that the destructor picks the matching release function even
        // after a failed decode.
        decoder = d;
        switch (d)
        {
        case TDecoder::Png:
            return DecodePng(name.CStr(), &pixels, &width, &height, &side, &alpha);
        case TDecoder::Jpeg:
            return DecodeJpeg(name.CStr(), &pixels, &width, &height, &side);
        case TDecoder::Jpeg2000:
            return DecodeJpeg2000(name.CStr(), &pixels, &width, &height, &side, &alpha);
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
    // Without a renderer there is no demand for squares, so the answer is false.
    TRenderer* renderer = TRenderer::Peek();
    return renderer && renderer->NeedsSquareTextures();
}

} // namespace

bool TTextureData::Load(const TString& name, const TString& maskName)
{
    // Options after the last "?", in any order and separated in any way.
    TString path = name;
    TString optionText;
    int question = name.FindChar('?', TString::kReverse);
    if (question >= 0)
    {
        // The "?" stays in the option text, so it can be appended to a longer name as it is.
        optionText = name.Substr(question);
        path = name.Substr(0, question);
        if (Contains(optionText, "slow"))
        {
            // kSurface allows sides of different lengths; kLarge lifts the limit of kMaxPlainSide.
            mFlags |= kSurface | kLarge;
        }
        if (Contains(optionText, "simple"))
        {
            mFlags |= kSurface;
        }
        if (Contains(optionText, "alpha"))
        {
            // Clearing kAlphaFromImage keeps the decoded image's own alpha result from overriding
            // this choice further down.
            mFlags = static_cast<uint8_t>((mFlags | kAlpha) & ~kAlphaFromImage);
        }
        if (Contains(optionText, "mipmap"))
        {
            mFlags |= kMipmap;
        }
    }

    if (!FileExists(path))
    {
        // A name that already has an extension fails here, which also ends the recursion below
        // after one level.
        if (Contains(path, ".png") || Contains(path, ".jpg") || Contains(path, ".jp2"))
        {
            return false;
        }
        bool loaded = false;
        for (const char* extension : {".png", ".jpg", ".jp2"})
        {
            loaded = Load(path + TString(extension) + optionText, maskName);
            if (loaded)
            {
                break;
            }
        }
        return loaded;
    }

    // A mask name without a file is tried as ".jpg", then as ".png". The nested calls get the bare
    // path, as the option flags are already set.
    if (maskName.Length() > 0 && !FileExists(maskName))
    {
        if (Contains(maskName, ".png") || Contains(maskName, ".jpg"))
        {
            return false;
        }
        if (Load(path, maskName + TString(".jpg")))
        {
            return true;
        }
        return Load(path, maskName + TString(".png"));
    }

    // The decoder is chosen by the (case-sensitive) extension in the name.
    TDecodedBuffer image;
    bool decoded = false;
    if (Contains(path, ".png"))
    {
        decoded = image.Decode(TDecoder::Png, path);
    }
    else if (Contains(path, ".jpg"))
    {
        decoded = image.Decode(TDecoder::Jpeg, path);
    }
    else if (Contains(path, ".jp2"))
    {
        decoded = image.Decode(TDecoder::Jpeg2000, path);
    }
    // Also reached by an existing file whose name holds none of the three extensions.
    if (!decoded)
    {
        return false;
    }

    TString mask = maskName;
    if (image.decoder == TDecoder::Jpeg && GetSettingBool("automergemask"))
    {
        // The Jpeg decoder is chosen only for a path holding ".jpg", so the search succeeds:
        // "hero.jpg" looks for "hero.mask.png", which replaces the caller's mask.
        int jpg = path.Find(".jpg", TString::kReverse);
        TString candidate = path.Substr(0, jpg) + TString(".mask.png");
        if (FileExists(candidate))
        {
            mask = candidate;
            mFlags = static_cast<uint8_t>((mFlags | kAlpha) & ~kAlphaFromImage);
        }
    }
    // DecodeJpeg reports no alpha, so a JPEG leaves the flag as it was.
    if (image.decoder != TDecoder::Jpeg && (mFlags & kAlphaFromImage))
    {
        mFlags = static_cast<uint8_t>(image.alpha ? (mFlags | kAlpha) : (mFlags & ~kAlpha));
    }

    if (mask.Length() > 0)
    {
        TDecodedBuffer maskImage;
        // A mask with neither extension is not decoded and not an error: its pixels stay null and
        // the merge is skipped.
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
            return false;
        }
        // Only a mask of the same square side applies; its red byte becomes
        // the alpha byte over the whole square.
        if (maskImage.pixels && maskImage.side == image.side)
        {
            size_t count = static_cast<size_t>(image.side) * static_cast<size_t>(image.side);
            for (size_t i = 0; i < count; ++i)
            {
                // A mask pixel 0x00804020 shifted left by 8 and masked gives 0x80000000, so image
                // pixel 0xFF112233 becomes 0x80112233.
                image.pixels[i] =
                    (image.pixels[i] & 0x00FFFFFFu) | ((maskImage.pixels[i] << 8) & 0xFF000000u);
            }
        }
    }

    int surfaceWidth = image.side;
    int surfaceHeight = image.side;
    // Each side is rounded by itself here: a 300 by 100 image gets a 512 by 128 surface.
    if ((mFlags & kSurface) || !NeedsSquareTextures())
    {
        surfaceWidth = NextPowerOfTwo(image.width);
        surfaceHeight = NextPowerOfTwo(image.height);
    }
    // The rounded size counts, not the image's: a width of 1025 rounded to 2048 is refused without
    // "slow".
    if ((surfaceWidth > kMaxPlainSide || surfaceHeight > kMaxPlainSide) && !(mFlags & kLarge))
    {
        return false;
    }
    // The decoder's buffer takes the narrower row length in place.
    if (surfaceWidth < image.side)
    {
        // Row 0 is in place already. Rows must go in ascending order, as each moves towards the
        // start: with side 512 and width 128, row 1 moves from pixel 512 to pixel 128.
        for (int r = 1; r < surfaceHeight; ++r)
        {
            std::memmove(image.pixels + static_cast<size_t>(r) * surfaceWidth,
                         image.pixels + static_cast<size_t>(r) * image.side,
                         static_cast<size_t>(surfaceWidth) * 4u);
        }
    }

    // No failure exit follows, so a failed load leaves the names and sizes of an earlier one
    // alone.
    mName = name;
    mMaskName = mask;
    Create(surfaceWidth, surfaceHeight, false);
    mImageWidth = image.width;
    mImageHeight = image.height;
    mMarginX = (surfaceWidth - image.width) / 2;
    mMarginY = (surfaceHeight - image.height) / 2;
    // Without a surface (device lost) the pixels come with the next restore.
    Upload(surfaceWidth, surfaceHeight, image.pixels);
    return true;
}
