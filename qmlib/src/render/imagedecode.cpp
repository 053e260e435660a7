#include "render/imagedecode.h"

#include "render/imagecodec.h"
#include "base/log.h"
#include "files/tfile.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The decoders read through the engine's file layer, so images come from
// folders, pack files and memory files alike.
class TImageFile
{
public:
    bool Open(const char* name) { return mFile.Open(TString(name), kFileReadBinary); }
    int Read(void* buffer, int count) { return count > 0 ? mFile.Read(buffer, count) : 0; }
    // Origins as the file layer numbers them: 0 current, 1 start, 2 end.
    void Seek(long offset, int whence) { mFile.Seek(static_cast<int>(offset), whence); }
    long Tell() { return mFile.Tell(); }
    long Length() { return mFile.Length(); }

private:
    TFile mFile;
};

int ReadImageFile(void* handle, void* buffer, int count)
{
    return static_cast<TImageFile*>(handle)->Read(buffer, count);
}

void Deliver(const QmDecodedImage& image, uint32_t** buffer, int* width, int* height, int* side)
{
    *buffer = image.pixels;
    *width = image.width;
    *height = image.height;
    *side = image.side;
}

// ------------------------------------------------------------ JPEG 2000

OPJ_SIZE_T Jp2Read(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* file = static_cast<TImageFile*>(user);
    int want = static_cast<int>(std::min<OPJ_SIZE_T>(count, 0x40000000u));
    int n = file->Read(buffer, want);
    return n > 0 ? static_cast<OPJ_SIZE_T>(n) : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T Jp2Skip(OPJ_OFF_T count, void* user)
{
    auto* file = static_cast<TImageFile*>(user);
    long before = file->Tell();
    long length = file->Length();
    if (before < 0 || count < 0 || count > length - before)
    {
        // Skipping past the end: the library treats the stream as ended.
        file->Seek(0, 2);
        return -1;
    }
    file->Seek(static_cast<long>(count), 0);
    return count;
}

OPJ_BOOL Jp2Seek(OPJ_OFF_T offset, void* user)
{
    auto* file = static_cast<TImageFile*>(user);
    if (offset < 0 || offset > file->Length())
    {
        return OPJ_FALSE;
    }
    file->Seek(static_cast<long>(offset), 1);
    return file->Tell() == static_cast<long>(offset) ? OPJ_TRUE : OPJ_FALSE;
}

void Jp2Message(const char* text, void* user)
{
    auto* message = static_cast<char*>(user);
    std::snprintf(message, 200, "%s", text);
    size_t n = std::strlen(message);
    if (n > 0 && message[n - 1] == '\n')
    {
        message[n - 1] = 0;
    }
}

void Jp2Quiet(const char*, void*) {}

// Owns the OpenJPEG objects of one decode.
struct TJp2Decode
{
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    ~TJp2Decode()
    {
        if (image)
        {
            opj_image_destroy(image);
        }
        if (codec)
        {
            opj_destroy_codec(codec);
        }
        if (stream)
        {
            opj_stream_destroy(stream);
        }
    }
};

// One component of the picture mapped to a byte of every pixel.
struct TJp2Channel
{
    const opj_image_comp_t* comp = nullptr;

    bool Readable(const opj_image_t* image) const
    {
        return comp && comp->data && comp->w > 0 && comp->h > 0 && comp->dx > 0 && comp->dy > 0 &&
               comp->prec > 0 && comp->prec <= 32 && image;
    }
    // The sample at image pixel (x, y), brought to 8 bits: shifted left by
    // 8 - precision, or right for precisions above 8, and cut to a byte.
    uint8_t Sample(int x, int y) const
    {
        uint32_t cx = std::min<uint32_t>(static_cast<uint32_t>(x) / comp->dx, comp->w - 1);
        uint32_t cy = std::min<uint32_t>(static_cast<uint32_t>(y) / comp->dy, comp->h - 1);
        int64_t v = comp->data[static_cast<size_t>(cy) * comp->w + cx];
        if (comp->sgnd)
        {
            v += int64_t{1} << (comp->prec - 1);
        }
        if (comp->prec <= 8)
        {
            v <<= (8 - comp->prec);
        }
        else
        {
            v >>= (comp->prec - 8);
        }
        return static_cast<uint8_t>(v & 0xFF);
    }
};

// Finds the components of types 0 (red or grey), 1 (green), 2 (blue) and 3
// (opacity) among the decoded ones.
void FindJp2Channels(const opj_image_t* image, bool grey, TJp2Channel channels[4])
{
    int colour = 0;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
    {
        const opj_image_comp_t* comp = &image->comps[i];
        if (comp->alpha)
        {
            if (!channels[3].comp)
            {
                channels[3].comp = comp;
            }
        }
        else if (colour < (grey ? 1 : 3))
        {
            channels[colour++].comp = comp;
        }
        else if (!channels[3].comp && i == (grey ? 1u : 3u))
        {
            // Raw code streams carry no channel definitions: the component
            // after the colour ones is the opacity.
            channels[3].comp = comp;
        }
    }
}

void FillJp2Byte(const opj_image_t* image, const TJp2Channel& channel, uint32_t* pixels, int width,
                 int height, int side, int shift, uint8_t missing)
{
    uint32_t mask = ~(uint32_t{0xFF} << shift);
    if (!channel.Readable(image))
    {
        uint32_t value = uint32_t{missing} << shift;
        for (size_t i = 0, n = static_cast<size_t>(side) * static_cast<size_t>(side); i < n; ++i)
        {
            pixels[i] = (pixels[i] & mask) | value;
        }
        return;
    }
    for (int y = 0; y < height; ++y)
    {
        uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(side);
        for (int x = 0; x < width; ++x)
        {
            row[x] = (row[x] & mask) | (uint32_t{channel.Sample(x, y)} << shift);
        }
    }
}

// ------------------------------------------------------------ JPEG 2000 SIZ marker

// The library sets up a record per tile and component while it reads the
// header, before the engine could look at the sizes; so the SIZ marker is read
// first. Real pictures come in one tile or in tiles of a few hundred pixels; a
// grid of 4096 tile components holds 256-pixel tiles of the largest picture
// (1024 tiles of 4 components), and the library sets it up in a blink, where
// tens of thousands of tiles cost it seconds and hundreds of megabytes.
constexpr uint64_t kMaxJp2TileComponents = 4096;

uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// What a code stream's SIZ marker declares.
struct TJp2Layout
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t tiles = 0;
    uint32_t components = 0;
};

// Reads the SIZ marker of the code stream at the offset; false when the stream
// does not start with one (the library would refuse it too) or its grid is not
// one the library accepts.
bool ReadSizMarker(TImageFile& file, long offset, TJp2Layout& layout)
{
    // SOC, SIZ, then Lsiz, Rsiz, eight 32-bit sizes and offsets, Csiz.
    unsigned char siz[42];
    file.Seek(offset, 1);
    if (file.Read(siz, sizeof siz) != static_cast<int>(sizeof siz) || siz[0] != 0xFF || siz[1] != 0x4F ||
        siz[2] != 0xFF || siz[3] != 0x51)
    {
        return false;
    }
    const uint32_t x1 = BigEndian32(siz + 8), y1 = BigEndian32(siz + 12);
    const uint32_t x0 = BigEndian32(siz + 16), y0 = BigEndian32(siz + 20);
    const uint32_t tileWidth = BigEndian32(siz + 24), tileHeight = BigEndian32(siz + 28);
    const uint32_t tileX0 = BigEndian32(siz + 32), tileY0 = BigEndian32(siz + 36);
    const uint32_t components = (uint32_t{siz[40]} << 8) | siz[41];
    if (x1 <= x0 || y1 <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0 ||
        components == 0)
    {
        return false;
    }
    // The tile grid starts at the tile origin, as the library counts it.
    const uint64_t across = (uint64_t{x1} - tileX0 + tileWidth - 1) / tileWidth;
    const uint64_t down = (uint64_t{y1} - tileY0 + tileHeight - 1) / tileHeight;
    layout = TJp2Layout{x1 - x0, y1 - y0, across * down, components};
    return true;
}

// Finds the SIZ marker of a raw code stream, or of the code stream box of a
// JP2 file (its boxes walked from the start).
bool FindSizMarker(TImageFile& file, OPJ_CODEC_FORMAT format, TJp2Layout& layout)
{
    if (format == OPJ_CODEC_J2K)
    {
        return ReadSizMarker(file, 0, layout);
    }
    const uint64_t length = static_cast<uint64_t>(std::max(file.Length(), 0L));
    uint64_t at = 0;
    while (at + 8 <= length)
    {
        unsigned char box[16];
        file.Seek(static_cast<long>(at), 1);
        if (file.Read(box, 8) != 8)
        {
            return false;
        }
        uint64_t size = BigEndian32(box);
        uint64_t header = 8;
        if (size == 1)
        {
            // A 64-bit length follows the type.
            if (file.Read(box + 8, 8) != 8)
            {
                return false;
            }
            size = (uint64_t{BigEndian32(box + 8)} << 32) | BigEndian32(box + 12);
            header = 16;
        }
        else if (size == 0)
        {
            // The last box runs to the end of the file.
            size = length - at;
        }
        if (std::memcmp(box + 4, "jp2c", 4) == 0)
        {
            return ReadSizMarker(file, static_cast<long>(at + header), layout);
        }
        if (size < header || size > length - at)
        {
            return false;
        }
        at += size;
    }
    return false;
}

// Whether the library may be given the file: its SIZ marker is found and its
// picture and tile grid lie within the limits. Otherwise the message says why.
bool CheckSizMarker(TImageFile& file, OPJ_CODEC_FORMAT format, int largest, char* message, size_t size)
{
    TJp2Layout layout;
    if (!FindSizMarker(file, format, layout))
    {
        std::snprintf(message, size, "no valid SIZ marker");
        return false;
    }
    if (layout.width > static_cast<uint32_t>(largest) || layout.height > static_cast<uint32_t>(largest))
    {
        std::snprintf(message, size, "image larger than %d pixels (%u x %u in the SIZ marker)", largest,
                      layout.width, layout.height);
        return false;
    }
    if (layout.tiles * layout.components > kMaxJp2TileComponents)
    {
        std::snprintf(message, size, "%llu tiles times %u components in the SIZ marker, more than %llu",
                      static_cast<unsigned long long>(layout.tiles), layout.components,
                      static_cast<unsigned long long>(kMaxJp2TileComponents));
        return false;
    }
    return true;
}

uint32_t* SinkRows(void* context, int width, int height, int side, int alpha, int* pitch, int* padWidth,
                   int* padHeight)
{
    try
    {
        return static_cast<TPixelSink*>(context)->Rows(width, height, side, alpha, pitch, padWidth,
                                                       padHeight);
    }
    catch (...)
    {
        // Nothing may unwind through the decoders' C frames.
        return nullptr;
    }
}

} // namespace

bool DecodePng(const char* name, uint32_t** buffer, int* width, int* height, int* side, int* alpha)
{
    return DecodePngInto(name, nullptr, buffer, width, height, side, alpha);
}

bool DecodeJpeg(const char* name, uint32_t** buffer, int* width, int* height, int* side)
{
    return DecodeJpegInto(name, nullptr, buffer, width, height, side);
}

bool DecodePngInto(const char* name, TPixelSink* sink, uint32_t** buffer, int* width, int* height, int* side,
                   int* alpha, int maxSide)
{
    *buffer = nullptr;
    TImageFile file;
    if (!name)
    {
        return false;
    }
    if (!file.Open(name))
    {
        WriteLogOnce("DecodePng: cannot read %s: the file cannot be opened", name);
        return false;
    }
    QmImageInput input{&file, ReadImageFile};
    QmPixelTarget target{sink, sink ? SinkRows : nullptr, maxSide};
    QmDecodedImage image;
    char error[200] = "";
    if (!QmReadPng(&input, &target, &image, error, sizeof error))
    {
        WriteLogOnce("DecodePng: cannot read %s: %s", name, error);
        return false;
    }
    Deliver(image, buffer, width, height, side);
    *alpha = image.alpha;
    return true;
}

bool DecodeJpegInto(const char* name, TPixelSink* sink, uint32_t** buffer, int* width, int* height, int* side,
                    int maxSide)
{
    *buffer = nullptr;
    TImageFile file;
    if (!name)
    {
        return false;
    }
    if (!file.Open(name))
    {
        WriteLogOnce("DecodeJpeg: cannot read %s: the file cannot be opened", name);
        return false;
    }
    QmImageInput input{&file, ReadImageFile};
    QmPixelTarget target{sink, sink ? SinkRows : nullptr, maxSide};
    QmDecodedImage image;
    char error[200] = "";
    if (!QmReadJpeg(&input, &target, &image, error, sizeof error))
    {
        WriteLogOnce("DecodeJpeg: cannot read %s: %s", name, error);
        return false;
    }
    Deliver(image, buffer, width, height, side);
    return true;
}

bool DecodeJpeg2000(const char* name, uint32_t** buffer, int* width, int* height, int* side, int* alpha,
                    int maxSide)
{
    *buffer = nullptr;
    TImageFile file;
    if (!name)
    {
        return false;
    }
    if (!file.Open(name))
    {
        WriteLogOnce("DecodeJpeg2000: cannot read %s: the file cannot be opened", name);
        return false;
    }
    // The format is found from the content: a JP2 file or a raw code stream.
    static const unsigned char kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    static const unsigned char kCodeStream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    unsigned char head[12] = {};
    int got = file.Read(head, 12);
    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    if (got == 12 && std::memcmp(head, kJp2Signature, 12) == 0)
    {
        format = OPJ_CODEC_JP2;
    }
    else if (got >= 4 && std::memcmp(head, kCodeStream, 4) == 0)
    {
        format = OPJ_CODEC_J2K;
    }
    if (format == OPJ_CODEC_UNKNOWN)
    {
        WriteLogOnce("DecodeJpeg2000: cannot read %s: not a JPEG 2000 file", name);
        return false;
    }
    char message[200] = "decoding failed";
    QmPixelTarget limit{nullptr, nullptr, maxSide};
    const int largest = QmSideLimit(&limit);
    if (!CheckSizMarker(file, format, largest, message, sizeof message))
    {
        WriteLogOnce("DecodeJpeg2000: cannot read %s: %s", name, message);
        return false;
    }
    file.Seek(0, 1);

    TJp2Decode decode;
    decode.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    decode.codec = opj_create_decompress(format);
    if (!decode.stream || !decode.codec)
    {
        WriteLogOnce("DecodeJpeg2000: cannot read %s: out of memory", name);
        return false;
    }
    opj_stream_set_user_data(decode.stream, &file, nullptr);
    long length = file.Length();
    opj_stream_set_user_data_length(decode.stream, length > 0 ? static_cast<OPJ_UINT64>(length) : 0);
    opj_stream_set_read_function(decode.stream, Jp2Read);
    opj_stream_set_skip_function(decode.stream, Jp2Skip);
    opj_stream_set_seek_function(decode.stream, Jp2Seek);
    opj_set_error_handler(decode.codec, Jp2Message, message);
    opj_set_warning_handler(decode.codec, Jp2Quiet, nullptr);
    opj_set_info_handler(decode.codec, Jp2Quiet, nullptr);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    bool ok = opj_setup_decoder(decode.codec, &parameters) &&
              opj_read_header(decode.stream, decode.codec, &decode.image) && decode.image;
    int imageWidth = 0;
    int imageHeight = 0;
    int s = 0;
    if (ok)
    {
        // The size is checked before the library decodes into buffers of it.
        int64_t w = int64_t{decode.image->x1} - int64_t{decode.image->x0};
        int64_t h = int64_t{decode.image->y1} - int64_t{decode.image->y0};
        s = (w > 0 && h > 0) ? QmImageSide(static_cast<uint32_t>(w), static_cast<uint32_t>(h)) : 0;
        if (w > largest || h > largest)
        {
            std::snprintf(message, sizeof message, "image larger than %d pixels", largest);
            ok = false;
        }
        else if (s == 0)
        {
            std::snprintf(message, sizeof message, "image size out of range");
            ok = false;
        }
        imageWidth = static_cast<int>(w);
        imageHeight = static_cast<int>(h);
    }
    ok = ok && opj_decode(decode.codec, decode.stream, decode.image) &&
         opj_end_decompress(decode.codec, decode.stream);
    if (!ok)
    {
        WriteLogOnce("DecodeJpeg2000: cannot read %s: %s", name, message);
        return false;
    }

    const opj_image_t* image = decode.image;
    uint32_t* pixels = QmAllocatePixels(s);
    if (!pixels)
    {
        WriteLogOnce("DecodeJpeg2000: cannot read %s: out of memory", name);
        return false;
    }
    QmDecodedImage result{pixels, imageWidth, imageHeight, s, 0};
    bool grey = image->color_space == OPJ_CLRSPC_GRAY ||
                (image->color_space <= OPJ_CLRSPC_UNSPECIFIED && image->numcomps <= 2);
    TJp2Channel channels[4];
    FindJp2Channels(image, grey, channels);
    if (grey)
    {
        if (!channels[0].Readable(image))
        {
            std::memset(pixels, 0, static_cast<size_t>(s) * static_cast<size_t>(s) * 4u);
        }
        else
        {
            for (int y = 0; y < imageHeight; ++y)
            {
                uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(s);
                for (int x = 0; x < imageWidth; ++x)
                {
                    uint32_t g = channels[0].Sample(x, y);
                    row[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
                }
            }
            QmRepeatImageEdges(&result);
        }
        if (channels[3].Readable(image))
        {
            FillJp2Byte(image, channels[3], pixels, imageWidth, imageHeight, s, 24, 255);
            QmRepeatImageEdges(&result);
            *alpha = 1;
        }
    }
    else
    {
        // Byte positions 0, 1, 2, 3 take the components of types 2, 1, 0, 3.
        std::memset(pixels, 0, static_cast<size_t>(s) * static_cast<size_t>(s) * 4u);
        FillJp2Byte(image, channels[2], pixels, imageWidth, imageHeight, s, 0, 0);
        FillJp2Byte(image, channels[1], pixels, imageWidth, imageHeight, s, 8, 0);
        FillJp2Byte(image, channels[0], pixels, imageWidth, imageHeight, s, 16, 0);
        FillJp2Byte(image, channels[3], pixels, imageWidth, imageHeight, s, 24, 255);
        *alpha = channels[3].Readable(image) ? 1 : 0;
        QmRepeatImageEdges(&result);
    }
    Deliver(result, buffer, width, height, side);
    return true;
}

void ReleasePngImage(uint32_t* buffer)
{
    QmFreePixels(buffer);
}

void ReleaseJpegImage(uint32_t* buffer)
{
    QmFreePixels(buffer);
}

void ReleaseJpeg2000Image(uint32_t* buffer)
{
    QmFreePixels(buffer);
}
