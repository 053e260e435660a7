#include "render/imagedecode.h"

#include "render/imagecodec.h"
#include "render/imagedecodeinternal.h"
#include "base/log.h"
#include "compat/system/boundedtask.h"
#include "compat/system/sysfiles.h"
#include "files/tfile.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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

// A picture file read whole, as the library reads it.
struct TJp2Source
{
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

OPJ_SIZE_T Jp2Read(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* source = static_cast<TJp2Source*>(user);
    const size_t n = std::min<size_t>(count, source->size - source->at);
    if (n == 0)
    {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    std::memcpy(buffer, source->data + source->at, n);
    source->at += n;
    return n;
}

OPJ_OFF_T Jp2Skip(OPJ_OFF_T count, void* user)
{
    auto* source = static_cast<TJp2Source*>(user);
    if (count < 0 || static_cast<uint64_t>(count) > source->size - source->at)
    {
        // Skipping past the end: the library treats the stream as ended.
        source->at = source->size;
        return -1;
    }
    source->at += static_cast<size_t>(count);
    return count;
}

OPJ_BOOL Jp2Seek(OPJ_OFF_T offset, void* user)
{
    auto* source = static_cast<TJp2Source*>(user);
    if (offset < 0 || static_cast<uint64_t>(offset) > source->size)
    {
        return OPJ_FALSE;
    }
    source->at = static_cast<size_t>(offset);
    return OPJ_TRUE;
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

// ------------------------------------------------------------ JPEG 2000 header

// The library sets up a record per tile and per tile component while it reads
// the header, before the engine could look at the sizes; so the header's tile
// grid is checked first, held to a budget like the others below. A tile
// component costs the library at least some 1.1 kilobytes and 4.5
// microseconds in a release build, whatever its size and levels (flat
// pictures in tiles of 1 x 1 to 8 x 8 with 1 to 256 components; with one
// component a tile costs nearly 10 kilobytes), so its memory reaches the
// memory bound first: the grid may hold a tile component per kilobyte of one
// and a half times the memory bound (2,752,512 at 1024, 21,331,968 at 8192).
// The encoder makes tiles down to some 16 samples at 1024 (a code stream
// numbers at most 65,535 tiles: 58,482 of 3 x 6 or 62,464 of 1 x 17, which
// for RGBA noise decode in 3.4 to 9.4 s and 570 to 820 MB), while a grid of
// millions of tiles asks for gigabytes. The header check keeps the coding
// styles only of the tiles that have their own and passes over a grid at its
// budget in a few tens of nanoseconds per tile component, with no memory per
// tile.
constexpr uint64_t kJp2TileComponentBytes = 1024;
constexpr uint64_t kPlainJp2Side = 1024;

// What the header commits the library to before it decodes a sample. The
// decode itself runs apart, held to the CPU time and memory bounds of the side
// limit in use (below), which judge what a picture costs; these budgets only
// refuse at once what would surely pass those bounds, so that such a file
// costs no copy and no wait. Each counts what a decode of real encoder output
// costs at the least per unit (measured in a release build), and has half as
// much again to spare on the side of letting the bounds judge. Costs are
// counted in words of 4 bytes:
// - samples: the library holds every sample of every component as a word,
//   whatever the precision, and again for every column a JP2 palette makes.
// - code blocks: a block costs its samples and a record the library sets up
//   before the tile's data is read, with its share of the precinct's tag
//   trees: some 380 bytes for a block of 4 x 4 of a flat picture (a grey
//   2048 x 2048 picture takes 100 MB more than in blocks of 64 x 64), 470 in
//   a precinct of its own; so a block counts as 96 words more. Their time
//   (some 1.7 microseconds a block and 50 nanoseconds a sample) reaches the
//   CPU bound later than their memory reaches the memory bound, at every
//   limit. The words may come to one and a half times the memory bound.
//   Real pictures in the finest blocks and precincts the encoder makes are
//   within these budgets and their bounds (RGBA noise coded losslessly in
//   blocks of 4 x 4: 1024 x 1024 in 1.2 to 2.3 s of CPU and 145 MB,
//   2048 x 2048 in 5.6 to 8.9 s and 562 MB, 4096 x 4096 in 22 to 34 s and
//   2.2 GB), while blocks of a sample on a large picture ask for gigabytes.
// - packets: the library keeps a 2-byte flag per layer, resolution, component
//   and precinct (the precincts of the resolution that has the most) of the
//   tile it decodes, and visits every one of them: 66 nanoseconds each for
//   10,000 layers of one-sample precincts (652,800,000 of them, 43 s and
//   1.3 GB). Counted at 25 nanoseconds each (a faster machine's), the budget
//   is what the CPU bound holds; real pictures have a few per sample at most.
// At the largest limits the budgets let through headers they refuse at the
// plain one, as a real picture there may cost as much: 12.6 million blocks of
// 4 x 4 at 8192 (33 s and 4.9 GB in the library) are for the bounds to judge
// there, as those 10,000 layers are at every limit.
// Below a side of 1024 the budgets stay those of 1024, as the bounds do: a
// small limit cuts the picture, not the fixed costs of its tiles,
// resolutions and bands.
constexpr uint64_t kJp2BlockCost = 96;
constexpr uint64_t kJp2PacketsPerMillisecond = 40000;

struct TJp2Budgets
{
    uint64_t tileComponents;
    uint64_t samples;
    uint64_t blockCost;
    uint64_t packets;
};

// The bounds of a decode at a side limit, before any test hook or any limit
// the program runs under lowers them.
TJp2Bounds Jp2LimitBounds(int maxSide);

TJp2Budgets Jp2Budgets(int largest)
{
    const TJp2Bounds bounds = Jp2LimitBounds(largest);
    // One and a half times the memory bound, in words and in tile components.
    const uint64_t words = bounds.memoryBytes / 4 * 3 / 2;
    return {bounds.memoryBytes / kJp2TileComponentBytes * 3 / 2, words, words,
            static_cast<uint64_t>(bounds.cpuMilliseconds) * kJp2PacketsPerMillisecond};
}

constexpr uint32_t kJp2Sot = 0xFF90;
constexpr uint32_t kJp2Sod = 0xFF93;
constexpr uint32_t kJp2Cod = 0xFF52;
constexpr uint32_t kJp2Coc = 0xFF53;
// The library allows at most 32 decomposition levels.
constexpr unsigned kJp2MaxLevels = 32;

uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t BigEndian16(const unsigned char* p)
{
    return (uint32_t{p[0]} << 8) | uint32_t{p[1]};
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t SaturatingMultiply(uint64_t a, uint64_t b)
{
    return (a != 0 && b > UINT64_MAX / a) ? UINT64_MAX : a * b;
}

// value / 2^shift rounded up, for negative values too (shifts are arithmetic).
int64_t CeilShift(int64_t value, unsigned shift)
{
    return (value + (int64_t{1} << shift) - 1) >> shift;
}

int64_t CeilDivide(int64_t value, int64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// Random access to the bytes of the file: a header is read a few bytes at a
// time, and an unknown marker is passed over two bytes at a time.
class TJp2Bytes
{
public:
    explicit TJp2Bytes(TImageFile& file)
        : mFile(file), mLength(static_cast<uint64_t>(std::max(file.Length(), 0L))), mBuffer(kBufferSize)
    {
    }
    uint64_t Length() const { return mLength; }

    bool Read(uint64_t at, unsigned char* out, size_t count)
    {
        if (at > mLength || count > mLength - at || count > kBufferSize)
        {
            return false;
        }
        if (at < mStart || at + count > mStart + mFilled)
        {
            mStart = at;
            mFile.Seek(static_cast<long>(at), 1);
            const uint64_t want = std::min<uint64_t>(kBufferSize, mLength - at);
            const int got = mFile.Read(mBuffer.data(), static_cast<int>(want));
            mFilled = got > 0 ? static_cast<uint64_t>(got) : 0;
            if (count > mFilled)
            {
                return false;
            }
        }
        std::memcpy(out, mBuffer.data() + (at - mStart), count);
        return true;
    }
    bool Read16(uint64_t at, uint32_t& value)
    {
        unsigned char p[2];
        if (!Read(at, p, 2))
        {
            return false;
        }
        value = BigEndian16(p);
        return true;
    }

private:
    // On the heap: a header is read on the thread that asks for the picture,
    // whose stack may be as small as the program's own limit makes it.
    static constexpr size_t kBufferSize = 4096;
    TImageFile& mFile;
    uint64_t mLength;
    std::vector<unsigned char> mBuffer;
    uint64_t mStart = 0;
    uint64_t mFilled = 0;
};

// What a code stream's SIZ marker declares.
struct TJp2Layout
{
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t tileWidth = 0, tileHeight = 0, tileX0 = 0, tileY0 = 0;
    uint64_t across = 0, down = 0;
    uint32_t components = 0;
    // Where the code stream starts, and where the marker after the SIZ is.
    uint64_t start = 0, afterSiz = 0;
    // Each component's subsampling, once read.
    std::vector<uint8_t> dx, dy;
    // The components a JP2 palette makes beside the picture's (its columns,
    // when a component mapping puts it to use).
    uint32_t paletteColumns = 0;

    uint32_t Width() const { return x1 - x0; }
    uint32_t Height() const { return y1 - y0; }
    // Either count may be near 2^32: their product saturates.
    uint64_t Tiles() const { return SaturatingMultiply(across, down); }
};

// Reads the fixed part of the SIZ marker of the code stream at the offset;
// false when the stream does not start with one (the library would refuse it
// too) or its grid is not one the library accepts.
bool ReadSizMarker(TJp2Bytes& bytes, uint64_t offset, TJp2Layout& layout)
{
    // SOC, SIZ, then Lsiz, Rsiz, eight 32-bit sizes and offsets, Csiz.
    unsigned char siz[42];
    if (!bytes.Read(offset, siz, sizeof siz) || siz[0] != 0xFF || siz[1] != 0x4F || siz[2] != 0xFF ||
        siz[3] != 0x51)
    {
        return false;
    }
    TJp2Layout read;
    read.x1 = BigEndian32(siz + 8), read.y1 = BigEndian32(siz + 12);
    read.x0 = BigEndian32(siz + 16), read.y0 = BigEndian32(siz + 20);
    read.tileWidth = BigEndian32(siz + 24), read.tileHeight = BigEndian32(siz + 28);
    read.tileX0 = BigEndian32(siz + 32), read.tileY0 = BigEndian32(siz + 36);
    read.components = BigEndian16(siz + 40);
    if (read.x1 <= read.x0 || read.y1 <= read.y0 || read.tileWidth == 0 || read.tileHeight == 0 ||
        read.tileX0 > read.x0 || read.tileY0 > read.y0 || read.components == 0)
    {
        return false;
    }
    // The tile grid starts at the tile origin, as the library counts it.
    read.across = (uint64_t{read.x1} - read.tileX0 + read.tileWidth - 1) / read.tileWidth;
    read.down = (uint64_t{read.y1} - read.tileY0 + read.tileHeight - 1) / read.tileHeight;
    read.start = offset;
    read.afterSiz = offset + 4 + BigEndian16(siz + 4);
    layout = std::move(read);
    return true;
}

// Reads each component's subsampling from the SIZ marker; false when the
// marker's length does not hold the components or a subsampling is 0, which
// the library refuses too.
bool ReadSizComponents(TJp2Bytes& bytes, TJp2Layout& layout)
{
    const uint64_t first = layout.start + 42;
    if (layout.afterSiz != first + 3 * uint64_t{layout.components})
    {
        return false;
    }
    layout.dx.resize(layout.components);
    layout.dy.resize(layout.components);
    for (uint32_t c = 0; c < layout.components; ++c)
    {
        unsigned char component[3];
        if (!bytes.Read(first + 3 * uint64_t{c}, component, 3) || component[1] == 0 || component[2] == 0)
        {
            return false;
        }
        layout.dx[c] = component[1];
        layout.dy[c] = component[2];
    }
    return true;
}

// Reads the type of the box at `at`, its length (a stored length of 0 runs to
// `end`) and the length of its own header; false when the box does not fit
// before `end`.
bool ReadJp2Box(TJp2Bytes& bytes, uint64_t at, uint64_t end, unsigned char type[4], uint64_t& size,
                uint64_t& header)
{
    unsigned char box[16];
    if (end < at || end - at < 8 || !bytes.Read(at, box, 8))
    {
        return false;
    }
    std::memcpy(type, box + 4, 4);
    size = BigEndian32(box);
    header = 8;
    if (size == 1)
    {
        // A 64-bit length follows the type.
        if (end - at < 16 || !bytes.Read(at + 8, box + 8, 8))
        {
            return false;
        }
        size = (uint64_t{BigEndian32(box + 8)} << 32) | BigEndian32(box + 12);
        header = 16;
    }
    else if (size == 0)
    {
        // The last box runs to the end.
        size = end - at;
    }
    return size >= header && size <= end - at;
}

// The palette boxes of a JP2 file: the library turns the picture's components
// into as many as the palette has columns once a component mapping box puts
// the palette to use. It reads both wherever they sit before the code stream:
// in the first header box or in a later one (whose image header it ignores),
// or loose after the first header box; it keeps the first palette and refuses
// a second palette or mapping. So the largest palette found anywhere there
// counts, when a mapping is found anywhere there too.
struct TJp2Palette
{
    uint32_t columns = 0;
    bool mapped = false;

    void Note(TJp2Bytes& bytes, const unsigned char type[4], uint64_t at, uint64_t size, uint64_t header)
    {
        unsigned char palette[3];
        if (std::memcmp(type, "pclr", 4) == 0 && size - header >= 3 && bytes.Read(at + header, palette, 3))
        {
            // Entries (16 bits), then the number of columns.
            columns = std::max<uint32_t>(columns, palette[2]);
        }
        else if (std::memcmp(type, "cmap", 4) == 0)
        {
            mapped = true;
        }
    }
    uint32_t Columns() const { return mapped ? columns : 0; }
};

// Notes the palette boxes among the boxes of a JP2 header box.
void ReadJp2HeaderBox(TJp2Bytes& bytes, uint64_t at, uint64_t end, TJp2Palette& palette)
{
    while (at < end)
    {
        unsigned char type[4] = {};
        uint64_t size = 0, header = 0;
        if (!ReadJp2Box(bytes, at, end, type, size, header))
        {
            break;
        }
        palette.Note(bytes, type, at, size, header);
        at += size;
    }
}

// Finds the SIZ marker of a raw code stream, or of the code stream box of a
// JP2 file (its boxes walked from the start), noting the palette of the boxes
// before it.
bool FindSizMarker(TJp2Bytes& bytes, OPJ_CODEC_FORMAT format, TJp2Layout& layout)
{
    if (format == OPJ_CODEC_J2K)
    {
        return ReadSizMarker(bytes, 0, layout);
    }
    const uint64_t length = bytes.Length();
    TJp2Palette palette;
    uint64_t at = 0;
    while (at + 8 <= length)
    {
        unsigned char type[4] = {};
        uint64_t size = 0, header = 0;
        const bool fits = ReadJp2Box(bytes, at, length, type, size, header);
        if (std::memcmp(type, "jp2c", 4) == 0 && size >= header)
        {
            // The code stream may be cut short: its header is what counts.
            if (!ReadSizMarker(bytes, at + header, layout))
            {
                return false;
            }
            layout.paletteColumns = palette.Columns();
            return true;
        }
        if (!fits)
        {
            return false;
        }
        if (std::memcmp(type, "jp2h", 4) == 0)
        {
            ReadJp2HeaderBox(bytes, at + header, at + size, palette);
        }
        else
        {
            palette.Note(bytes, type, at, size, header);
        }
        at += size;
    }
    return false;
}

// What a COD or COC marker says of the code blocks: the decomposition levels,
// the code block size and each resolution's precinct size, as exponents of 2;
// and the quality layers, which only a COD gives.
struct TJp2CodingStyle
{
    bool set = false;
    unsigned layers = 0;
    unsigned levels = 0;
    unsigned blockWidth = 0, blockHeight = 0;
    uint8_t precinctWidth[kJp2MaxLevels + 1] = {};
    uint8_t precinctHeight[kJp2MaxLevels + 1] = {};
};

// The coding styles a tile's own tile-part headers give: COD, and COC per
// component.
struct TJp2TileStyles
{
    TJp2CodingStyle tile;
    std::map<uint32_t, TJp2CodingStyle> component;
};

// The coding styles of a code stream: the main header's COD, and COC per
// component; and those of the tiles whose tile-part headers hold a COD or COC,
// kept only for them (the others follow the main header), so that what is
// kept grows with the markers in the file, not with its tile grid. Where
// several are given the library takes the last of each.
struct TJp2CodingStyles
{
    TJp2CodingStyle main;
    std::vector<TJp2CodingStyle> mainComponent;
    std::map<uint64_t, TJp2TileStyles> tiles;
};

// Reads the levels, code block size and precincts that follow a COD or COC
// marker's style byte; false when the segment is too short for them.
bool ReadCodingStyle(const unsigned char* p, size_t size, bool precincts, TJp2CodingStyle& style)
{
    if (size < 5)
    {
        return false;
    }
    TJp2CodingStyle read;
    read.set = true;
    read.levels = std::min<unsigned>(p[0], kJp2MaxLevels);
    read.blockWidth = p[1] + 2u;
    read.blockHeight = p[2] + 2u;
    for (unsigned r = 0; r <= read.levels; ++r)
    {
        if (precincts)
        {
            if (5 + r >= size)
            {
                return false;
            }
            read.precinctWidth[r] = p[5 + r] & 0x0F;
            read.precinctHeight[r] = p[5 + r] >> 4;
        }
        else
        {
            read.precinctWidth[r] = 15;
            read.precinctHeight[r] = 15;
        }
    }
    style = read;
    return true;
}

// Keeps the style of a COD or COC segment for the scope it applies to: the
// main header (tile -1) or a tile.
void KeepCodingStyle(uint32_t marker, const unsigned char* p, size_t size, const TJp2Layout& layout,
                     int64_t tile, TJp2CodingStyles& styles)
{
    if (marker == kJp2Cod)
    {
        // Scod, progression order, layers, colour transform, then the style.
        TJp2CodingStyle& style = tile < 0 ? styles.main : styles.tiles[static_cast<uint64_t>(tile)].tile;
        if (size >= 5 && ReadCodingStyle(p + 5, size - 5, (p[0] & 1) != 0, style))
        {
            style.layers = BigEndian16(p + 2);
        }
        return;
    }
    // Ccoc (two bytes when there are more than 256 components), Scoc, the style.
    const size_t indexSize = layout.components > 256 ? 2 : 1;
    if (size < indexSize + 1)
    {
        return;
    }
    const uint32_t component = indexSize == 2 ? BigEndian16(p) : p[0];
    if (component >= layout.components)
    {
        return;
    }
    TJp2CodingStyle& style = tile < 0 ? styles.mainComponent[component]
                                      : styles.tiles[static_cast<uint64_t>(tile)].component[component];
    ReadCodingStyle(p + indexSize + 1, size - indexSize - 1, (p[indexSize] & 1) != 0, style);
}

// Where the library reads a marker's segment: markers it does not know, the
// ones it knows but reads in no header (SIZ, after the first marker; SOT,
// which starts a tile-part; SOP), and those of the main header, of a tile-part
// header or of both.
enum class TJp2Marker
{
    Unknown,
    Elsewhere,
    Main,
    TilePart,
    Both
};

TJp2Marker Jp2MarkerPlace(uint32_t marker)
{
    switch (marker)
    {
    case 0xFF52: // COD
    case 0xFF53: // COC
    case 0xFF5C: // QCD
    case 0xFF5D: // QCC
    case 0xFF5E: // RGN
    case 0xFF5F: // POC
    case 0xFF64: // COM
    case 0xFF74: // MCT
    case 0xFF75: // MCC
    case 0xFF77: // MCO
        return TJp2Marker::Both;
    case 0xFF50: // CAP
    case 0xFF55: // TLM
    case 0xFF57: // PLM
    case 0xFF59: // CPF
    case 0xFF60: // PPM
    case 0xFF63: // CRG
    case 0xFF78: // CBD
        return TJp2Marker::Main;
    case 0xFF58: // PLT
    case 0xFF61: // PPT
        return TJp2Marker::TilePart;
    case 0xFF51: // SIZ
    case 0xFF90: // SOT
    case 0xFF91: // SOP
        return TJp2Marker::Elsewhere;
    default:
        return TJp2Marker::Unknown;
    }
}

// Reads the marker segments of a header as the library does, from the marker
// at `at` to the one that ends the header (SOT for the main header, SOD for a
// tile-part's), keeping each COD and COC for the tile (-1: the main header).
// In the main header the library passes over an unknown marker by looking two
// bytes at a time for one it knows; in a tile-part header it stops there.
// False where the library would stop reading; otherwise `at` is left on the
// ending marker.
bool ReadJp2Header(TJp2Bytes& bytes, uint64_t& at, const TJp2Layout& layout, int64_t tile,
                   TJp2CodingStyles& styles)
{
    const bool mainHeader = tile < 0;
    const uint32_t end = mainHeader ? kJp2Sot : kJp2Sod;
    uint32_t marker = 0;
    if (!bytes.Read16(at, marker))
    {
        return false;
    }
    for (;;)
    {
        if (marker == end)
        {
            return true;
        }
        if (marker < 0xFF00)
        {
            return false;
        }
        if (mainHeader && Jp2MarkerPlace(marker) == TJp2Marker::Unknown)
        {
            do
            {
                at += 2;
                if (!bytes.Read16(at, marker))
                {
                    return false;
                }
            } while (marker < 0xFF00 || Jp2MarkerPlace(marker) == TJp2Marker::Unknown);
            continue;
        }
        const TJp2Marker place = Jp2MarkerPlace(marker);
        const bool read =
            place == TJp2Marker::Both || place == (mainHeader ? TJp2Marker::Main : TJp2Marker::TilePart);
        uint32_t length = 0;
        if (!read || !bytes.Read16(at + 2, length) || length < 2)
        {
            return false;
        }
        if (marker == kJp2Cod || marker == kJp2Coc)
        {
            // The fields read stop before 64 bytes: at most 33 precinct sizes.
            unsigned char segment[64];
            const size_t size = std::min<size_t>(length - 2, sizeof segment);
            if (!bytes.Read(at + 4, segment, size))
            {
                return false;
            }
            KeepCodingStyle(marker, segment, size, layout, tile, styles);
        }
        at += 2 + uint64_t{length};
        if (!bytes.Read16(at, marker))
        {
            return false;
        }
    }
}

// Reads the coding styles of the main header and of every tile-part header
// (tile-parts found one after the other by their lengths). False when the
// main header holds no COD marker, which the library requires.
bool ReadJp2CodingStyles(TJp2Bytes& bytes, const TJp2Layout& layout, TJp2CodingStyles& styles)
{
    const uint64_t tiles = layout.Tiles();
    styles.mainComponent.assign(layout.components, TJp2CodingStyle{});
    uint64_t at = layout.afterSiz;
    const bool complete = ReadJp2Header(bytes, at, layout, -1, styles);
    if (!styles.main.set)
    {
        return false;
    }
    if (!complete)
    {
        return true;
    }
    // SOT, Lsot, Isot, Psot, TPsot, TNsot.
    unsigned char sot[12];
    while (bytes.Read(at, sot, sizeof sot) && BigEndian16(sot) == kJp2Sot && BigEndian16(sot + 2) == 10)
    {
        const uint32_t tile = BigEndian16(sot + 4);
        const uint32_t length = BigEndian32(sot + 6);
        uint64_t header = at + sizeof sot;
        if (tile >= tiles || !ReadJp2Header(bytes, header, layout, tile, styles) || length == 0)
        {
            break;
        }
        // A length of 12 leaves the tile-part no data: the next one follows its SOD.
        const uint64_t next = length == sizeof sot ? header + 2 : at + length;
        if (next <= header)
        {
            break;
        }
        at = next;
    }
    return true;
}

// The code blocks in a band of the code block grid (exponents of 2).
uint64_t BandCodeBlocks(int64_t x0, int64_t y0, int64_t x1, int64_t y1, unsigned width, unsigned height)
{
    if (x1 <= x0 || y1 <= y0)
    {
        return 0;
    }
    const uint64_t across = static_cast<uint64_t>(CeilShift(x1, width) - (x0 >> width));
    const uint64_t down = static_cast<uint64_t>(CeilShift(y1, height) - (y0 >> height));
    return SaturatingMultiply(across, down);
}

// The lowest level from which a tile component of the given bounds is at most
// one sample across and down at every resolution: its multiples of 2^level
// are at most one each way. (A grid of small tiles under many levels is
// counted in a few steps per tile component so.)
unsigned Jp2CoarseLevel(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    const int64_t extent = std::max<int64_t>({x1 - x0, y1 - y0, 1});
    unsigned level = 0;
    while ((int64_t{1} << level) < extent)
    {
        ++level;
    }
    return level;
}

// The code blocks the library sets up for a tile component of the given
// bounds under a coding style: over each resolution's bands, with blocks no
// larger than the resolution's precincts.
uint64_t TileComponentCodeBlocks(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const TJp2CodingStyle& style)
{
    uint64_t blocks = 0;
    unsigned first = 0;
    const unsigned coarse = Jp2CoarseLevel(x0, y0, x1, y1);
    if (style.levels >= coarse)
    {
        // From that level up the resolutions hold, all their bands together,
        // one block: of the tile component's sample at a multiple of 2^level
        // both ways, if it has one (each of those bands takes the samples of
        // one remainder by a power of 2, which only that sample can have).
        const int64_t across = CeilShift(x1, coarse) - CeilShift(x0, coarse);
        const int64_t down = CeilShift(y1, coarse) - CeilShift(y0, coarse);
        blocks = across > 0 && down > 0 ? 1 : 0;
        first = style.levels - coarse + 1;
    }
    for (unsigned r = first; r <= style.levels; ++r)
    {
        const unsigned level = style.levels - r;
        if (r == 0)
        {
            const unsigned width = std::min<unsigned>(style.blockWidth, style.precinctWidth[0]);
            const unsigned height = std::min<unsigned>(style.blockHeight, style.precinctHeight[0]);
            blocks = SaturatingAdd(blocks,
                                   BandCodeBlocks(CeilShift(x0, level), CeilShift(y0, level),
                                                  CeilShift(x1, level), CeilShift(y1, level), width, height));
            continue;
        }
        // Above the lowest resolution a precinct's bands are half its size.
        const unsigned width =
            std::min<unsigned>(style.blockWidth, std::max(style.precinctWidth[r], uint8_t{1}) - 1u);
        const unsigned height =
            std::min<unsigned>(style.blockHeight, std::max(style.precinctHeight[r], uint8_t{1}) - 1u);
        // The bands HL, LH and HH, offset by half a sample of the level.
        static const int kOffsets[3][2] = {{1, 0}, {0, 1}, {1, 1}};
        for (const auto& offset : kOffsets)
        {
            const int64_t dx = int64_t{offset[0]} << level;
            const int64_t dy = int64_t{offset[1]} << level;
            blocks = SaturatingAdd(blocks, BandCodeBlocks(CeilShift(x0 - dx, level + 1),
                                                          CeilShift(y0 - dy, level + 1),
                                                          CeilShift(x1 - dx, level + 1),
                                                          CeilShift(y1 - dy, level + 1), width, height));
        }
    }
    return blocks;
}

// The samples of all components, each component subsampled on the picture,
// and of the components a palette makes beside them: each as large as the
// largest component (real palettes map the one index component).
uint64_t Jp2Samples(const TJp2Layout& layout)
{
    uint64_t samples = 0;
    uint64_t largest = 0;
    for (uint32_t c = 0; c < layout.components; ++c)
    {
        const uint64_t width =
            static_cast<uint64_t>(CeilDivide(layout.x1, layout.dx[c]) - CeilDivide(layout.x0, layout.dx[c]));
        const uint64_t height =
            static_cast<uint64_t>(CeilDivide(layout.y1, layout.dy[c]) - CeilDivide(layout.y0, layout.dy[c]));
        const uint64_t component = SaturatingMultiply(width, height);
        samples = SaturatingAdd(samples, component);
        largest = std::max(largest, component);
    }
    return SaturatingAdd(samples, SaturatingMultiply(layout.paletteColumns, largest));
}

// The precincts of the resolution of a tile component that has the most, as
// the library lays out its packets: each resolution's precincts cover it on a
// grid from the origin.
uint64_t TileComponentPrecincts(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const TJp2CodingStyle& style)
{
    uint64_t most = 0;
    // Above its coarse level a resolution has at most the one sample the
    // coarse level has, in one precinct.
    const unsigned coarse = Jp2CoarseLevel(x0, y0, x1, y1);
    for (unsigned r = style.levels > coarse ? style.levels - coarse : 0; r <= style.levels; ++r)
    {
        const unsigned level = style.levels - r;
        const int64_t rx0 = CeilShift(x0, level), rx1 = CeilShift(x1, level);
        const int64_t ry0 = CeilShift(y0, level), ry1 = CeilShift(y1, level);
        if (rx1 <= rx0 || ry1 <= ry0)
        {
            continue;
        }
        const unsigned width = style.precinctWidth[r], height = style.precinctHeight[r];
        const uint64_t across = static_cast<uint64_t>(CeilShift(rx1, width) - (rx0 >> width));
        const uint64_t down = static_cast<uint64_t>(CeilShift(ry1, height) - (ry0 >> height));
        most = std::max(most, SaturatingMultiply(across, down));
    }
    return most;
}

// What the coding styles commit the library to over every tile and component:
// the code blocks, what they cost with the samples they share out, and the
// packets.
struct TJp2Work
{
    uint64_t codeBlocks = 0;
    uint64_t blockCost = 0;
    uint64_t packets = 0;
};

// The code blocks of every tile and component, and the samples they share
// out, and the packets of every tile: its layers times its components times
// the resolutions and the precincts of the component and resolution that have
// the most. Where more than one coding
// style could apply to a tile component (a COC and a COD of the main header or
// of the tile), the one asking for the most is counted, whatever order the
// markers come in.
TJp2Work Jp2Work(const TJp2Layout& layout, const TJp2CodingStyles& styles)
{
    static const TJp2TileStyles kNoTileStyles;
    TJp2Work work;
    for (uint64_t t = 0; t < layout.Tiles(); ++t)
    {
        const uint64_t p = t % layout.across;
        const uint64_t q = t / layout.across;
        const int64_t tx0 =
            static_cast<int64_t>(std::max<uint64_t>(layout.tileX0 + p * layout.tileWidth, layout.x0));
        const int64_t ty0 =
            static_cast<int64_t>(std::max<uint64_t>(layout.tileY0 + q * layout.tileHeight, layout.y0));
        const int64_t tx1 =
            static_cast<int64_t>(std::min<uint64_t>(layout.tileX0 + (p + 1) * layout.tileWidth, layout.x1));
        const int64_t ty1 =
            static_cast<int64_t>(std::min<uint64_t>(layout.tileY0 + (q + 1) * layout.tileHeight, layout.y1));
        // Most tiles have no style of their own.
        const auto own = styles.tiles.find(t);
        const TJp2TileStyles& tileStyles = own != styles.tiles.end() ? own->second : kNoTileStyles;
        uint64_t layers = 0, resolutions = 0, precincts = 0;
        for (const TJp2CodingStyle* style : {&styles.main, &tileStyles.tile})
        {
            if (style->set)
            {
                layers = std::max<uint64_t>(layers, style->layers);
            }
        }
        for (uint32_t c = 0; c < layout.components; ++c)
        {
            const int64_t x0 = CeilDivide(tx0, layout.dx[c]), x1 = CeilDivide(tx1, layout.dx[c]);
            const int64_t y0 = CeilDivide(ty0, layout.dy[c]), y1 = CeilDivide(ty1, layout.dy[c]);
            const auto ownComponent = tileStyles.component.find(c);
            const TJp2CodingStyle& tileComponent =
                ownComponent != tileStyles.component.end() ? ownComponent->second : kNoTileStyles.tile;
            uint64_t most = 0;
            for (const TJp2CodingStyle* style :
                 {&styles.main, &styles.mainComponent[c], &tileStyles.tile, &tileComponent})
            {
                if (style->set)
                {
                    most = std::max(most, TileComponentCodeBlocks(x0, y0, x1, y1, *style));
                    resolutions = std::max<uint64_t>(resolutions, style->levels + 1);
                    precincts = std::max(precincts, TileComponentPrecincts(x0, y0, x1, y1, *style));
                }
            }
            work.codeBlocks = SaturatingAdd(work.codeBlocks, most);
            const uint64_t samples = SaturatingMultiply(static_cast<uint64_t>(std::max<int64_t>(x1 - x0, 0)),
                                                        static_cast<uint64_t>(std::max<int64_t>(y1 - y0, 0)));
            work.blockCost = SaturatingAdd(work.blockCost,
                                           SaturatingAdd(samples, SaturatingMultiply(most, kJp2BlockCost)));
        }
        const uint64_t packets = SaturatingMultiply(SaturatingMultiply(layers, resolutions),
                                                    SaturatingMultiply(layout.components, precincts));
        work.packets = SaturatingAdd(work.packets, packets);
    }
    return work;
}

// Whether the library may be given the file: its header is found, its picture
// and tile grid lie within the limits, and what it commits the library to lies
// within the budgets. Otherwise the message says why.
bool CheckJp2Header(TImageFile& file, OPJ_CODEC_FORMAT format, int largest, uint32_t& width, uint32_t& height,
                    char* message, size_t size)
{
    TJp2Bytes bytes(file);
    TJp2Layout layout;
    if (!FindSizMarker(bytes, format, layout))
    {
        std::snprintf(message, size, "no valid SIZ marker");
        return false;
    }
    if (layout.Width() > static_cast<uint32_t>(largest) || layout.Height() > static_cast<uint32_t>(largest))
    {
        std::snprintf(message, size, "image larger than %d pixels (%u x %u in the SIZ marker)", largest,
                      layout.Width(), layout.Height());
        return false;
    }
    const TJp2Budgets budgets = Jp2Budgets(largest);
    // Saturating: a grid of 2^31 x 2^31 tiles times 4 components is 2^64.
    if (SaturatingMultiply(layout.Tiles(), layout.components) > budgets.tileComponents)
    {
        std::snprintf(message, size, "%llu tiles times %u components in the SIZ marker, more than %llu",
                      static_cast<unsigned long long>(layout.Tiles()), layout.components,
                      static_cast<unsigned long long>(budgets.tileComponents));
        return false;
    }
    if (!ReadSizComponents(bytes, layout))
    {
        std::snprintf(message, size, "no valid SIZ marker");
        return false;
    }
    const uint64_t samples = Jp2Samples(layout);
    if (samples > budgets.samples)
    {
        std::snprintf(message, size, "%llu samples in the SIZ marker%s, more than %llu",
                      static_cast<unsigned long long>(samples),
                      layout.paletteColumns > 0 ? " and the palette" : "",
                      static_cast<unsigned long long>(budgets.samples));
        return false;
    }
    TJp2CodingStyles styles;
    if (!ReadJp2CodingStyles(bytes, layout, styles))
    {
        std::snprintf(message, size, "no COD marker in the main header");
        return false;
    }
    const TJp2Work work = Jp2Work(layout, styles);
    if (work.blockCost > budgets.blockCost)
    {
        std::snprintf(
            message, size,
            "%llu code blocks in the COD and COC markers, as costly as %llu samples, more than %llu",
            static_cast<unsigned long long>(work.codeBlocks), static_cast<unsigned long long>(work.blockCost),
            static_cast<unsigned long long>(budgets.blockCost));
        return false;
    }
    if (work.packets > budgets.packets)
    {
        std::snprintf(message, size, "%llu packets in the COD and COC markers, more than %llu",
                      static_cast<unsigned long long>(work.packets),
                      static_cast<unsigned long long>(budgets.packets));
        return false;
    }
    width = layout.Width();
    height = layout.Height();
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

namespace
{

bool ReadPngFile(const char* name, TPixelSink* sink, uint32_t** buffer, int* width, int* height, int* side,
                 int* alpha, int maxSide)
{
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

bool ReadJpegFile(const char* name, TPixelSink* sink, uint32_t** buffer, int* width, int* height, int* side,
                  int maxSide)
{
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

// What one decode of a picture file in memory gave: the alpha answer (-1 when
// the picture does not tell), or why it failed.
struct TJp2Result
{
    bool ok = false;
    bool outOfMemory = false;
    int alpha = -1;
    char message[200] = "decoding failed";
};

// Keeps the library's last error message. One that speaks of memory, of an
// allocation or of data too large for the system tells of an allocation that
// failed (the library's aligned allocations do not always leave the system's
// error behind).
void Jp2Message(const char* text, void* user)
{
    auto* result = static_cast<TJp2Result*>(user);
    std::snprintf(result->message, sizeof result->message, "%s", text);
    size_t n = std::strlen(result->message);
    if (n > 0 && result->message[n - 1] == '\n')
    {
        result->message[n - 1] = 0;
    }
    // Called from the library's C frames: nothing here may allocate or throw.
    char lower[sizeof result->message];
    for (size_t i = 0; i < sizeof lower; ++i)
    {
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(result->message[i])));
    }
    for (const char* sign : {"memory", "alloc", "exceeds system limits"})
    {
        if (std::strstr(lower, sign))
        {
            result->outOfMemory = true;
        }
    }
}

// Decodes the picture file in memory, whose SIZ marker was checked and
// declared width x height, into the side x side pixels given. Uses only the
// library, the C and C++ runtime and the pixel conversion: it also runs in a
// copy of the program before the program's own start-up.
void DecodeJp2Bytes(const unsigned char* bytes, size_t size, OPJ_CODEC_FORMAT format, int imageWidth,
                    int imageHeight, int s, uint32_t* pixels, TJp2Result& result)
{
    // The library reports a failed allocation as a failure: the system's
    // error tells it from the others.
    errno = 0;
    TJp2Source source{bytes, size, 0};
    TJp2Decode decode;
    decode.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    decode.codec = opj_create_decompress(format);
    if (!decode.stream || !decode.codec)
    {
        result.outOfMemory = true;
        std::snprintf(result.message, sizeof result.message, "out of memory");
        return;
    }
    opj_stream_set_user_data(decode.stream, &source, nullptr);
    opj_stream_set_user_data_length(decode.stream, static_cast<OPJ_UINT64>(size));
    opj_stream_set_read_function(decode.stream, Jp2Read);
    opj_stream_set_skip_function(decode.stream, Jp2Skip);
    opj_stream_set_seek_function(decode.stream, Jp2Seek);
    opj_set_error_handler(decode.codec, Jp2Message, &result);
    opj_set_warning_handler(decode.codec, Jp2Quiet, nullptr);
    opj_set_info_handler(decode.codec, Jp2Quiet, nullptr);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    bool ok = opj_setup_decoder(decode.codec, &parameters) &&
              opj_read_header(decode.stream, decode.codec, &decode.image) && decode.image;
    if (ok)
    {
        // The library decodes into buffers of the size it read: the one checked.
        const int64_t w = int64_t{decode.image->x1} - int64_t{decode.image->x0};
        const int64_t h = int64_t{decode.image->y1} - int64_t{decode.image->y0};
        if (w != imageWidth || h != imageHeight)
        {
            std::snprintf(result.message, sizeof result.message, "image size out of range");
            ok = false;
        }
    }
    ok = ok && opj_decode(decode.codec, decode.stream, decode.image) &&
         opj_end_decompress(decode.codec, decode.stream);
    if (!ok)
    {
        result.outOfMemory = result.outOfMemory || errno == ENOMEM;
        return;
    }

    const opj_image_t* image = decode.image;
    QmDecodedImage converted{pixels, imageWidth, imageHeight, s, 0};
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
            QmRepeatImageEdges(&converted);
        }
        if (channels[3].Readable(image))
        {
            FillJp2Byte(image, channels[3], pixels, imageWidth, imageHeight, s, 24, 255);
            QmRepeatImageEdges(&converted);
            result.alpha = 1;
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
        result.alpha = channels[3].Readable(image) ? 1 : 0;
        QmRepeatImageEdges(&converted);
    }
    result.ok = true;
}

// ------------------------------------------------------------ JPEG 2000 apart

// Whatever a file's header says, the library's loops are not all counted by
// the budgets above (positions a progression steps over, progression changes,
// packets times the blocks of their precinct, coding passes per sample), so
// each picture is decoded in a copy of the program held to a CPU time and a
// memory bound that follow the side limit, and a crash of the library costs
// only that picture. The copy gets the file's bytes after a request, and
// hands back an answer and the side x side pixels.
const char kJp2Task[] = "jpeg2000";

struct TJp2Request
{
    uint32_t format = 0;
    uint32_t width = 0, height = 0, side = 0;
    uint32_t crash = 0;
    uint64_t length = 0;
};

enum : uint32_t
{
    kJp2Unanswered = 0,
    kJp2Decoded = 1,
    kJp2Failed = 2,
    kJp2OutOfMemory = 3
};

struct TJp2Answer
{
    uint32_t state = kJp2Unanswered;
    int32_t alpha = -1;
    char message[200] = "";
};

// The file's bytes and the pixels start this far into their blocks.
constexpr size_t kJp2RequestSize = 64;
constexpr size_t kJp2AnswerSize = 256;
static_assert(sizeof(TJp2Request) <= kJp2RequestSize && sizeof(TJp2Answer) <= kJp2AnswerSize);

// Bounds of one decode at the plain side limit, and what they grow by for
// each further area of 1024 x 1024 a larger limit takes in. At every limit
// the dearest real encoder output of its side costs at most half of each
// bound, measured in the copy in a release build on a quiet machine and on a
// busy one (bench/render/jpeg2000-busy.sh): RGBA noise coded losslessly, in
// each progression order, in the smallest tiles the encoder makes (a code
// stream numbers at most 65,535), in blocks of 4 x 4 and in precincts of
// 32 x 32. The tiles cost most: those of some 16 samples at 1024 take 3.4 to
// 9.4 s of CPU and up to 820 MB, of 64 at 2048 6 to 12.8 s and 930 MB, of
// 16 x 17 at 4096 17 to 34 s and 1.2 GB, of 32 x 33 at 8192 63 to 110 s and
// 2.5 GB; blocks of 4 x 4 in one tile take 2.2 GB at 4096. A busy machine
// takes up to twice the CPU time of a quiet one, and a refusal at a bound is
// kept for the rest of the run, so a real picture must not come near one:
// 20 s and 1792 MB at the plain limit, 35 s and 2368 MB at 2048, 95 s and
// 4672 MB at 4096, 335 s and 13888 MB at 8192.
constexpr int kJp2CpuMilliseconds = 20000;
constexpr int kJp2CpuMillisecondsPerArea = 5000;
constexpr uint64_t kJp2MemoryBytes = uint64_t{1792} << 20;
constexpr uint64_t kJp2MemoryBytesPerArea = uint64_t{192} << 20;

std::atomic<int> gJp2TestCpuMilliseconds{0};
std::atomic<uint64_t> gJp2TestMemoryBytes{0};
std::atomic<int> gJp2TestWallMilliseconds{0};
std::atomic<bool> gJp2TestCrash{false};
thread_local TJp2Cost gJp2LastCost;

// The copy's body: decodes the request into the output block.
int DecodeJp2InCopy(const unsigned char* input, size_t inputSize, unsigned char* output, size_t outputSize)
{
    TJp2Request request;
    if (inputSize < kJp2RequestSize || outputSize < kJp2AnswerSize)
    {
        return 1;
    }
    std::memcpy(&request, input, sizeof request);
    const uint64_t pixelBytes = uint64_t{request.side} * request.side * 4u;
    if (request.length > inputSize - kJp2RequestSize || pixelBytes > outputSize - kJp2AnswerSize ||
        request.width > request.side || request.height > request.side)
    {
        return 1;
    }
    if (request.crash)
    {
        std::raise(SIGSEGV);
    }
    TJp2Result result;
    try
    {
        DecodeJp2Bytes(input + kJp2RequestSize, request.length, static_cast<OPJ_CODEC_FORMAT>(request.format),
                       static_cast<int>(request.width), static_cast<int>(request.height),
                       static_cast<int>(request.side), reinterpret_cast<uint32_t*>(output + kJp2AnswerSize),
                       result);
    }
    catch (const std::bad_alloc&)
    {
        result.ok = false;
        result.outOfMemory = true;
    }
    catch (...)
    {
        result.ok = false;
    }
    TJp2Answer answer;
    answer.state = result.ok ? kJp2Decoded : result.outOfMemory ? kJp2OutOfMemory : kJp2Failed;
    answer.alpha = result.alpha;
    std::memcpy(answer.message, result.message, sizeof answer.message);
    std::memcpy(output, &answer, sizeof answer);
    return 0;
}

// Every program that links the decoder serves its copies: this runs before the
// program's own start-up and returns at once unless the process is a copy.
__attribute__((constructor(102))) void ServeJp2Decode(int argc, char** argv, char**)
{
    compat::ServeBoundedTask(argc, argv, kJp2Task, DecodeJp2InCopy);
}

std::string Jp2Seconds(int milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", milliseconds / 1000.0);
    return text;
}

// Reads up to length bytes of the file from its start; how many were read.
size_t ReadWholeFile(TImageFile& file, unsigned char* into, size_t length)
{
    file.Seek(0, 1);
    size_t done = 0;
    while (done < length)
    {
        const int want = static_cast<int>(std::min<size_t>(length - done, 0x40000000u));
        const int got = file.Read(into + done, want);
        if (got <= 0)
        {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

// A refusal at the CPU or memory bound, for what the picture costs, sets
// overBound (a copy past the wall-clock time waited rather than computed).
bool DecodeJp2Apart(TImageFile& file, size_t length, OPJ_CODEC_FORMAT format, uint32_t width, uint32_t height,
                    int s, int largest, uint32_t** buffer, int* alpha, char* message, size_t messageSize,
                    bool& overBound)
{
    compat::SharedBlock input, output;
    const size_t pixelBytes = static_cast<size_t>(s) * static_cast<size_t>(s) * 4u;
    if (!input.Create(kJp2RequestSize + length) || !output.Create(kJp2AnswerSize + pixelBytes))
    {
        // The program's own file-size limit holds the blocks as it holds files.
        const int error = errno;
        const uint64_t need = input.Data() ? kJp2AnswerSize + pixelBytes : kJp2RequestSize + length;
        const uint64_t allowed = error == EFBIG ? compat::SharedBlockLimit() : UINT64_MAX;
        // Each block is a file of its own, refused where too many are open.
        if (compat::IsOpenFilesLimit(error))
        {
            std::snprintf(message, messageSize, "the decoder's shared memory cannot be had: %s",
                          compat::OpenFailureText(error).c_str());
        }
        else if (allowed < need)
        {
            std::snprintf(message, messageSize,
                          "decoding needs %llu KB of shared memory, more than the %llu KB the program's own "
                          "file-size limit allows",
                          static_cast<unsigned long long>((need + 1023) >> 10),
                          static_cast<unsigned long long>(allowed >> 10));
        }
        else
        {
            std::snprintf(message, messageSize, "out of memory");
        }
        return false;
    }
    TJp2Request request;
    request.format = static_cast<uint32_t>(format);
    request.width = width;
    request.height = height;
    request.side = static_cast<uint32_t>(s);
    request.crash = gJp2TestCrash.load() ? 1 : 0;
    request.length = ReadWholeFile(file, input.Data() + kJp2RequestSize, length);
    std::memcpy(input.Data(), &request, sizeof request);

    const TJp2Bounds bounds = Jp2DecodeBounds(largest);
    const compat::BoundedTaskResult run = compat::RunBoundedTask(
        kJp2Task, input, output, {bounds.cpuMilliseconds, bounds.memoryBytes, bounds.wallMilliseconds});
    gJp2LastCost = {run.cpuSeconds, run.peakKilobytes};
    TJp2Answer answer;
    std::memcpy(&answer, output.Data(), sizeof answer);
    answer.message[sizeof answer.message - 1] = 0;
    overBound =
        run.end == compat::BoundedTaskEnd::kCpuLimit ||
        (run.end == compat::BoundedTaskEnd::kExited && run.status == 0 && answer.state == kJp2OutOfMemory);
    switch (run.end)
    {
    case compat::BoundedTaskEnd::kNotStarted:
        std::snprintf(message, messageSize, "the decoder could not be started (%s)", run.how.c_str());
        return false;
    case compat::BoundedTaskEnd::kCpuLimit:
        if (run.cpuByProgramLimit)
        {
            // In whole seconds, as the limit is: the bound is the limit less
            // the little the copy had spent when it set it and the margin its
            // timer keeps before the kernel's count (under a second together).
            std::snprintf(message, messageSize,
                          "decoding takes more than the %s s of CPU the program's own limit allows",
                          Jp2Seconds((run.bounds.cpuMilliseconds + 999) / 1000 * 1000).c_str());
            return false;
        }
        std::snprintf(message, messageSize, "decoding takes more than %s s of CPU",
                      Jp2Seconds(bounds.cpuMilliseconds).c_str());
        return false;
    case compat::BoundedTaskEnd::kTimedOut:
        std::snprintf(message, messageSize, "decoding takes more than %s s",
                      Jp2Seconds(bounds.wallMilliseconds).c_str());
        return false;
    case compat::BoundedTaskEnd::kSignalled:
        std::snprintf(message, messageSize, "the decoder ended (%s)", run.how.c_str());
        return false;
    case compat::BoundedTaskEnd::kExited:
        break;
    }
    if (run.status != 0 || answer.state == kJp2Unanswered)
    {
        std::snprintf(message, messageSize, "the decoder ended (exit status %d)", run.status);
        return false;
    }
    if (answer.state == kJp2OutOfMemory && run.memoryByProgramLimit)
    {
        std::snprintf(message, messageSize,
                      "decoding needs more than the %llu MB of memory the program's own limit leaves",
                      static_cast<unsigned long long>(run.bounds.memoryBytes >> 20));
        return false;
    }
    if (answer.state == kJp2OutOfMemory)
    {
        std::snprintf(message, messageSize, "decoding needs more than %llu MB of memory",
                      static_cast<unsigned long long>(bounds.memoryBytes >> 20));
        return false;
    }
    if (answer.state != kJp2Decoded)
    {
        std::snprintf(message, messageSize, "%s", answer.message);
        return false;
    }
    uint32_t* pixels = QmAllocatePixels(s);
    if (!pixels)
    {
        std::snprintf(message, messageSize, "out of memory");
        return false;
    }
    std::memcpy(pixels, output.Data() + kJp2AnswerSize, pixelBytes);
    *buffer = pixels;
    if (answer.alpha >= 0)
    {
        *alpha = answer.alpha;
    }
    return true;
}

bool DecodeJp2Here(TImageFile& file, size_t length, OPJ_CODEC_FORMAT format, uint32_t width, uint32_t height,
                   int s, uint32_t** buffer, int* alpha, char* message, size_t messageSize)
{
    std::vector<unsigned char> bytes(length);
    bytes.resize(ReadWholeFile(file, bytes.data(), length));
    uint32_t* pixels = QmAllocatePixels(s);
    if (!pixels)
    {
        std::snprintf(message, messageSize, "out of memory");
        return false;
    }
    TJp2Result result;
    DecodeJp2Bytes(bytes.data(), bytes.size(), format, static_cast<int>(width), static_cast<int>(height), s,
                   pixels, result);
    if (!result.ok)
    {
        QmFreePixels(pixels);
        std::snprintf(message, messageSize, "%s", result.message);
        return false;
    }
    *buffer = pixels;
    if (result.alpha >= 0)
    {
        *alpha = result.alpha;
    }
    return true;
}

// Pictures refused at a bound of their decode, so that asking again for one
// (a screen opened again, two widgets with one picture, a surface restored)
// gives the same refusal at once instead of costing its bound again. A picture
// is the same when its name, its side limit, the bounds of its decode and its
// bytes are: a picture edited while the program runs is decoded again. Other
// failures are not kept: a file that cannot be read or that the library finds
// damaged costs no more the next time, a copy that crashed or was held past
// the wall-clock time tells nothing of the picture's cost, and a header
// refused by its budgets is refused again by reading the header, which costs
// less than reading the whole file to know it. Only the latest refusals are
// kept.
class TJp2Refusals
{
public:
    struct TKey
    {
        std::string name;
        int largest = 0;
        int cpuMilliseconds = 0;
        uint64_t memoryBytes = 0;
        uint64_t length = 0;
        uint64_t digest = 0;

        bool operator==(const TKey&) const = default;
        // All but the digest, which costs reading the whole file.
        bool Near(const TKey& other) const
        {
            return name == other.name && largest == other.largest &&
                   cpuMilliseconds == other.cpuMilliseconds && memoryBytes == other.memoryBytes &&
                   length == other.length;
        }
    };

    // Whether a refusal is kept for a file of the key's name, limit, bounds
    // and length, whatever its digest.
    bool Near(const TKey& key)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::any_of(mRefusals.begin(), mRefusals.end(),
                           [&](const TRefusal& refusal) { return refusal.key.Near(key); });
    }

    // Copies the refusal kept for the picture into the message; false when
    // there is none.
    bool Find(const TKey& key, char* message, size_t size)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const TRefusal& refusal : mRefusals)
        {
            if (refusal.key == key)
            {
                std::snprintf(message, size, "%s", refusal.message.c_str());
                return true;
            }
        }
        return false;
    }

    void Keep(const TKey& key, const char* message)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRefusals.size() >= kKept)
        {
            mRefusals.pop_front();
        }
        mRefusals.push_back({key, message});
    }

private:
    static constexpr size_t kKept = 256;
    struct TRefusal
    {
        TKey key;
        std::string message;
    };
    std::mutex mMutex;
    std::deque<TRefusal> mRefusals;
};

TJp2Refusals& Jp2Refusals()
{
    static TJp2Refusals refusals;
    return refusals;
}

thread_local uint64_t gJp2DecodesApart = 0;

// A 64-bit FNV-1a digest of the whole file. The file is read through a
// buffer on the heap: the digest is taken on the thread that asked for the
// picture, whose stack may be no larger than the program's own limit (`ulimit
// -s 64`) leaves, and a refusal must not cost the program.
uint64_t Jp2FileDigest(TImageFile& file)
{
    uint64_t digest = 0xCBF29CE484222325u;
    std::vector<unsigned char> chunk(65536);
    const int size = static_cast<int>(chunk.size());
    file.Seek(0, 1);
    for (int got = file.Read(chunk.data(), size); got > 0; got = file.Read(chunk.data(), size))
    {
        for (int i = 0; i < got; ++i)
        {
            digest = (digest ^ chunk[static_cast<size_t>(i)]) * 0x100000001B3u;
        }
    }
    return digest;
}

bool ReadJpeg2000File(const char* name, uint32_t** buffer, int* width, int* height, int* side, int* alpha,
                      int maxSide, bool apart)
{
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
    uint32_t imageWidth = 0, imageHeight = 0;
    if (!CheckJp2Header(file, format, largest, imageWidth, imageHeight, message, sizeof message))
    {
        WriteLogOnce("DecodeJpeg2000: cannot read %s: %s", name, message);
        return false;
    }
    // Within the largest side: the square side is never 0.
    const int s = QmImageSide(imageWidth, imageHeight);
    const size_t length = static_cast<size_t>(std::max(file.Length(), 0L));
    bool ok = false;
    if (apart)
    {
        const TJp2Bounds bounds = Jp2DecodeBounds(largest);
        TJp2Refusals::TKey key{name, largest, bounds.cpuMilliseconds, bounds.memoryBytes, length, 0};
        // The bytes are read for their digest only when they may be those of
        // a picture refused before.
        const bool near = Jp2Refusals().Near(key);
        if (near)
        {
            key.digest = Jp2FileDigest(file);
            if (Jp2Refusals().Find(key, message, sizeof message))
            {
                WriteLogOnce("DecodeJpeg2000: cannot read %s: %s", name, message);
                return false;
            }
        }
        ++gJp2DecodesApart;
        bool overBound = false;
        ok = DecodeJp2Apart(file, length, format, imageWidth, imageHeight, s, largest, buffer, alpha, message,
                            sizeof message, overBound);
        if (overBound)
        {
            key.digest = near ? key.digest : Jp2FileDigest(file);
            Jp2Refusals().Keep(key, message);
        }
    }
    else
    {
        ok = DecodeJp2Here(file, length, format, imageWidth, imageHeight, s, buffer, alpha, message,
                           sizeof message);
    }
    if (!ok)
    {
        WriteLogOnce("DecodeJpeg2000: cannot read %s: %s", name, message);
        return false;
    }
    *width = static_cast<int>(imageWidth);
    *height = static_cast<int>(imageHeight);
    *side = s;
    return true;
}

// Runs a decoder so that nothing it throws reaches its caller (a script, at
// the end of the chain): a picture that cannot be decoded, for want of memory
// or for any other failure, is a refused picture with the usual line.
template <class TRead> bool Guarded(const char* decoder, const char* name, uint32_t** buffer, TRead read)
{
    *buffer = nullptr;
    const char* reason = "decoding failed";
    try
    {
        return read();
    }
    catch (const std::bad_alloc&)
    {
        reason = "out of memory";
    }
    catch (const std::length_error&)
    {
        reason = "out of memory";
    }
    catch (...)
    {
    }
    *buffer = nullptr;
    try
    {
        WriteLogOnce("%s: cannot read %s: %s", decoder, name ? name : "", reason);
    }
    catch (...)
    {
    }
    return false;
}

} // namespace

bool DecodePngInto(const char* name, TPixelSink* sink, uint32_t** buffer, int* width, int* height, int* side,
                   int* alpha, int maxSide)
{
    return Guarded("DecodePng", name, buffer,
                   [&] { return ReadPngFile(name, sink, buffer, width, height, side, alpha, maxSide); });
}

bool DecodeJpegInto(const char* name, TPixelSink* sink, uint32_t** buffer, int* width, int* height, int* side,
                    int maxSide)
{
    return Guarded("DecodeJpeg", name, buffer,
                   [&] { return ReadJpegFile(name, sink, buffer, width, height, side, maxSide); });
}

bool DecodeJpeg2000(const char* name, uint32_t** buffer, int* width, int* height, int* side, int* alpha,
                    int maxSide)
{
    return Guarded("DecodeJpeg2000", name, buffer,
                   [&] { return ReadJpeg2000File(name, buffer, width, height, side, alpha, maxSide, true); });
}

bool DecodeJpeg2000InProcess(const char* name, uint32_t** buffer, int* width, int* height, int* side,
                             int* alpha, int maxSide)
{
    return Guarded("DecodeJpeg2000", name, buffer,
                   [&]
                   { return ReadJpeg2000File(name, buffer, width, height, side, alpha, maxSide, false); });
}

namespace
{

TJp2Bounds Jp2LimitBounds(int maxSide)
{
    const uint64_t side =
        static_cast<uint64_t>(std::max(maxSide > 0 ? std::min(maxSide, QM_MAX_IMAGE_SIDE) : QM_MAX_IMAGE_SIDE,
                                       static_cast<int>(kPlainJp2Side)));
    // Areas of 1024 x 1024 beyond the first, in thousandths.
    const uint64_t extra = side * side * 1000 / (kPlainJp2Side * kPlainJp2Side) - 1000;
    TJp2Bounds bounds;
    bounds.cpuMilliseconds =
        kJp2CpuMilliseconds + static_cast<int>(extra * kJp2CpuMillisecondsPerArea / 1000);
    bounds.memoryBytes = kJp2MemoryBytes + extra * kJp2MemoryBytesPerArea / 1000;
    return bounds;
}

} // namespace

TJp2Bounds Jp2DecodeBounds(int maxSide)
{
    TJp2Bounds bounds = Jp2LimitBounds(maxSide);
    if (const int cpu = gJp2TestCpuMilliseconds.load(); cpu > 0)
    {
        bounds.cpuMilliseconds = cpu;
    }
    if (const uint64_t memory = gJp2TestMemoryBytes.load(); memory > 0)
    {
        bounds.memoryBytes = memory;
    }
    // The copy is killed at several times its CPU time (and 10 s more, for a
    // busy machine): one that waits instead of computing is not held by that.
    bounds.wallMilliseconds = bounds.cpuMilliseconds * 4 + 10000;
    if (const int wall = gJp2TestWallMilliseconds.load(); wall > 0)
    {
        bounds.wallMilliseconds = wall;
    }
    return bounds;
}

TJp2Cost LastJp2DecodeCost()
{
    return gJp2LastCost;
}

uint64_t Jp2DecodesApart()
{
    return gJp2DecodesApart;
}

namespace render::test
{
void SetJp2DecodeBounds(int cpuMilliseconds, uint64_t memoryBytes, int wallMilliseconds)
{
    gJp2TestCpuMilliseconds = std::max(cpuMilliseconds, 0);
    gJp2TestMemoryBytes = memoryBytes;
    gJp2TestWallMilliseconds = std::max(wallMilliseconds, 0);
}

void CrashJp2Decoder(bool crash)
{
    gJp2TestCrash = crash;
}
} // namespace render::test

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
