#include "render/imagedecode.h"
#include "render/imagedecodeinternal.h"
#include "base/log.h"
#include "compat/system/boundedtask.h"
#include "tests/compat/forkedrun.h"
#include "tests/support/openfiles.h"
#include "tests/render/imagefixtures.h"
#include "tests/render/jp2encode.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

std::string ImagePath(const char* file)
{
    RegisterImageFixture(file);
    return file;
}

enum class TDecoder
{
    Png,
    Jpeg,
    Jpeg2000
};

// One decode with the buffer released at the end.
struct TDecoded
{
    TDecoder decoder;
    bool ok = false;
    uint32_t* pixels = nullptr;
    int width = -1, height = -1, side = -1, alpha = 0;

    TDecoded(TDecoder d, const char* file) : decoder(d)
    {
        std::string path = ImagePath(file);
        switch (d)
        {
        case TDecoder::Png:
            ok = DecodePng(path.c_str(), &pixels, &width, &height, &side, &alpha);
            break;
        case TDecoder::Jpeg:
            ok = DecodeJpeg(path.c_str(), &pixels, &width, &height, &side);
            break;
        case TDecoder::Jpeg2000:
            ok = DecodeJpeg2000(path.c_str(), &pixels, &width, &height, &side, &alpha);
            break;
        }
    }
    ~TDecoded()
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
    uint32_t At(int x, int y) const { return pixels[y * side + x]; }
};

// The 3 x 2 fixture picture as ARGB words, alpha 255.
const uint32_t kRgb3x2[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0xFFFFFFFF, 0xFF808080, 0xFF000000}};

void ExpectRgb3x2(const TDecoded& d)
{
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(d.At(x, y), kRgb3x2[y][x]) << x << "," << y;
        }
    }
}

} // namespace

TEST(ImageDecode, RgbPngHasNoAlphaAndOpaquePixels)
{
    TDecoded d(TDecoder::Png, "rgb.png");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.side, 4);
    EXPECT_EQ(d.alpha, 0);
    ExpectRgb3x2(d);
    // Outside the picture a PNG buffer is zero.
    EXPECT_EQ(d.At(3, 0), 0u);
    EXPECT_EQ(d.At(0, 2), 0u);
    EXPECT_EQ(d.At(3, 3), 0u);
}

TEST(ImageDecode, RgbaPngKeepsAlpha)
{
    TDecoded d(TDecoder::Png, "rgba.png");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.alpha, 1);
    EXPECT_EQ(d.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(d.At(1, 0), 0x8000FF00u);
    EXPECT_EQ(d.At(2, 0) >> 24, 0u);
    EXPECT_EQ(d.At(0, 1), 0x40FFFFFFu);
    EXPECT_EQ(d.At(2, 1), 0x20000000u);
}

TEST(ImageDecode, TransparencyChunks)
{
    // A palette picture with a transparency chunk reports alpha; a grey one
    // does not, although its pixels carry the transparency.
    TDecoded palette(TDecoder::Png, "palette-trns.png");
    ASSERT_TRUE(palette.ok);
    EXPECT_EQ(palette.alpha, 1);
    EXPECT_EQ(palette.At(0, 0) >> 24, 0u);
    EXPECT_EQ(palette.At(1, 0), 0xFF00FF00u);

    TDecoded grey(TDecoder::Png, "grey-trns.png");
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.alpha, 0);
    EXPECT_EQ(grey.At(0, 0), 0x00000000u);
    EXPECT_EQ(grey.At(1, 0), 0xFF646464u);
    EXPECT_EQ(grey.At(2, 1), 0xFFFAFAFAu);
}

// What the reader steps over is not the player's business: a text chunk
// whose checksum is wrong is dropped with a warning, the picture is read, and
// nothing reaches the terminal.
TEST(ImageDecode, AWarningOfThePngReaderStaysOffTheTerminal)
{
    std::ifstream in(std::string(QM_TEST_DATA) + "/images/grey.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 33u);
    const std::string text("\0\0\0\x05tEXtTitleXXXX", 17); // a wrong checksum
    static std::string damaged;
    damaged = png.substr(0, 33) + text + png.substr(33); // after the signature and IHDR
    RegisterMemoryFile("warned.png", damaged.data(), damaged.size());
    testing::internal::CaptureStderr();
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, side = 0, alpha = 0;
    const bool ok = DecodePng("warned.png", &pixels, &width, &height, &side, &alpha);
    const std::string terminal = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok);
    ReleasePngImage(pixels);
    EXPECT_EQ(terminal, "");
}

TEST(ImageDecode, SixteenBitPngIsStrippedToEight)
{
    TDecoded d(TDecoder::Png, "rgb16.png");
    ASSERT_TRUE(d.ok);
    ExpectRgb3x2(d);
}

TEST(ImageDecode, GammaChunkIsCorrectedToDisplayGamma)
{
    // The file declares linear samples (gamma 1.0): mid grey brightens.
    TDecoded d(TDecoder::Png, "gamma.png");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.At(0, 0), 0xFFFF0000u);
    uint32_t grey = d.At(1, 1) & 0xFF;
    EXPECT_NEAR(static_cast<int>(grey), 186, 2);
}

TEST(ImageDecode, SquareSides)
{
    TDecoded wide(TDecoder::Png, "wide300x200.png");
    ASSERT_TRUE(wide.ok);
    EXPECT_EQ(wide.width, 300);
    EXPECT_EQ(wide.height, 200);
    EXPECT_EQ(wide.side, 512);
    EXPECT_EQ(wide.At(299, 199), 0xFF204080u);
    EXPECT_EQ(wide.At(300, 0), 0u);
    EXPECT_EQ(wide.At(0, 200), 0u);
    EXPECT_EQ(wide.At(511, 511), 0u);

    TDecoded one(TDecoder::Png, "one.png");
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(one.side, 1);
    EXPECT_EQ(one.At(0, 0), 0xFFFF8040u);
}

TEST(ImageDecode, BadFilesFailWithoutBuffer)
{
    struct TCase
    {
        TDecoder decoder;
        const char* file;
    };
    const TCase cases[] = {
        {TDecoder::Png, "truncated.png"},
        {TDecoder::Png, "missing.png"},
        {TDecoder::Png, "jpeg-named.png"},
        {TDecoder::Jpeg, "png-named.jpg"},
        {TDecoder::Jpeg, "missing.jpg"},
        {TDecoder::Jpeg2000, "rgb.png"},
        {TDecoder::Jpeg2000, "missing.jp2"},
        {TDecoder::Jpeg2000, "colour.jpg"},
        // Sides far above the limit are refused before any buffer is made.
        {TDecoder::Png, "huge.png"},
        {TDecoder::Jpeg, "huge.jpg"},
        {TDecoder::Jpeg2000, "huge.j2k"},
    };
    for (const TCase& c : cases)
    {
        TDecoded d(c.decoder, c.file);
        EXPECT_FALSE(d.ok) << c.file;
        EXPECT_EQ(d.pixels, nullptr) << c.file;
    }
}

TEST(ImageDecode, ColourAndGreyJpeg)
{
    TDecoded colour(TDecoder::Jpeg, "colour.jpg");
    ASSERT_TRUE(colour.ok);
    EXPECT_EQ(colour.width, 16);
    EXPECT_EQ(colour.height, 8);
    EXPECT_EQ(colour.side, 16);
    uint32_t p = colour.At(5, 3);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0xFF, 2);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x80, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x40, 2);

    TDecoded grey(TDecoder::Jpeg, "grey.jpg");
    ASSERT_TRUE(grey.ok);
    uint32_t g = grey.At(7, 7);
    EXPECT_EQ(g >> 24, 0xFFu);
    EXPECT_EQ((g >> 16) & 0xFF, g & 0xFF);
    EXPECT_EQ((g >> 8) & 0xFF, g & 0xFF);
    EXPECT_NEAR(static_cast<int>(g & 0xFF), 0x80, 2);
    // Padding rows repeat the picture's last row.
    EXPECT_EQ(grey.At(3, 12), grey.At(3, 7));
}

TEST(ImageDecode, TruncatedJpegIsCompletedAndLoads)
{
    TDecoded d(TDecoder::Jpeg, "truncated.jpg");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.side, 64);
}

TEST(ImageDecode, Jpeg2000RepeatsEdges)
{
    for (const char* file : {"rgb.jp2", "rgb.j2k"})
    {
        TDecoded d(TDecoder::Jpeg2000, file);
        ASSERT_TRUE(d.ok) << file;
        EXPECT_EQ(d.width, 3);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.side, 4);
        EXPECT_EQ(d.alpha, 0) << file;
        ExpectRgb3x2(d);
        // Column 3 repeats column 2; rows 2 and 3 repeat row 1.
        EXPECT_EQ(d.At(3, 0), d.At(2, 0));
        EXPECT_EQ(d.At(3, 1), d.At(2, 1));
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ(d.At(x, 2), d.At(x, 1));
            EXPECT_EQ(d.At(x, 3), d.At(x, 1));
        }
    }
}

TEST(ImageDecode, Jpeg2000AlphaAndGrey)
{
    TDecoded rgba(TDecoder::Jpeg2000, "rgba.jp2");
    ASSERT_TRUE(rgba.ok);
    EXPECT_EQ(rgba.alpha, 1);
    EXPECT_EQ(rgba.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(rgba.At(1, 0), 0x8000FF00u);
    EXPECT_EQ(rgba.At(2, 1), 0x20000000u);

    TDecoded grey(TDecoder::Jpeg2000, "grey.jp2");
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.alpha, 0);
    EXPECT_EQ(grey.At(1, 0), 0xFF646464u);
    EXPECT_EQ(grey.At(2, 1), 0xFFFAFAFAu);
    EXPECT_EQ(grey.At(3, 3), 0xFFFAFAFAu);
}

TEST(ImageDecode, FailedDecodeWritesLogLine)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-log";
    InitLog(TString(folder.c_str()));
    {
        TDecoded d(TDecoder::Jpeg, "png-named.jpg");
        EXPECT_FALSE(d.ok);
    }
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("DecodeJpeg: cannot read"), std::string::npos) << text;
    EXPECT_NE(text.find("png-named.jpg"), std::string::npos);
}

// A header above the caller's limit (or the decoders' own) is refused before
// decoding, and the log names the limit that refused it.
TEST(ImageDecode, HeadersAboveTheLimitAreRefusedNamingTheLimit)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-limit";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    struct TCase
    {
        TDecoder decoder;
        const char* file;
        int maxSide;
        const char* logged;
    } cases[] = {
        {TDecoder::Jpeg, "huge.jpg", 0, "Maximum supported image dimension is 8192 pixels"},
        {TDecoder::Jpeg, "big.jpg", 32, "Maximum supported image dimension is 32 pixels"},
        {TDecoder::Png, "wide300x200.png", 256, "image larger than 256 pixels"},
        {TDecoder::Jpeg2000, "large8000.jp2", 1024, "image larger than 1024 pixels"},
        {TDecoder::Jpeg2000, "rgb.j2k", 2, "image larger than 2 pixels"},
    };
    for (const TCase& c : cases)
    {
        std::string name = ImagePath(c.file);
        uint32_t* pixels = nullptr;
        int width = 0, height = 0, side = 0, alpha = 0;
        bool ok = false;
        switch (c.decoder)
        {
        case TDecoder::Png:
            ok = DecodePngInto(name.c_str(), nullptr, &pixels, &width, &height, &side, &alpha, c.maxSide);
            break;
        case TDecoder::Jpeg:
            ok = DecodeJpegInto(name.c_str(), nullptr, &pixels, &width, &height, &side, c.maxSide);
            break;
        case TDecoder::Jpeg2000:
            ok = DecodeJpeg2000(name.c_str(), &pixels, &width, &height, &side, &alpha, c.maxSide);
            break;
        }
        EXPECT_FALSE(ok) << c.file;
        EXPECT_EQ(pixels, nullptr) << c.file;
    }
    // At the limit itself the picture decodes.
    {
        uint32_t* pixels = nullptr;
        int width = 0, height = 0, side = 0, alpha = 0;
        std::string name = ImagePath("wide300x200.png");
        EXPECT_TRUE(DecodePngInto(name.c_str(), nullptr, &pixels, &width, &height, &side, &alpha, 300));
        ReleasePngImage(pixels);
    }
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TCase& c : cases)
        EXPECT_NE(text.find(std::string(c.file) + ": " + c.logged), std::string::npos) << c.file << "\n"
                                                                                       << text;
    EXPECT_EQ(text.find(" 0 pixels"), std::string::npos) << text;
}

// The SIZ marker's picture and tile grid are checked before the library reads
// the header (it sets up every tile and component there): the log's mention
// of the SIZ marker shows the library was not asked. A grid of a million
// tiles at the plain side limit of 1024 is refused; one of 4096 decodes.
TEST(ImageDecode, Jpeg2000SizMarkerIsCheckedBeforeTheLibrary)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-siz";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    struct TCase
    {
        const char* file;
        int maxSide;
        const char* logged;
    } refused[] = {
        {"sizbomb.j2k", 0, "image larger than 8192 pixels (1 x 66564 in the SIZ marker)"},
        {"huge.j2k", 0, "image larger than 8192 pixels (30000 x 30000 in the SIZ marker)"},
        // In a JP2 file the code stream box is found among the others.
        {"tilebomb.jp2", 1024, "1048576 tiles times 3 components in the SIZ marker, more than 2752512"},
        {"tiles4097.j2k", 1024, "image larger than 1024 pixels (4097 x 1 in the SIZ marker)"},
    };
    for (const TCase& c : refused)
    {
        uint32_t* pixels = nullptr;
        int width = 0, height = 0, side = 0, alpha = 0;
        EXPECT_FALSE(
            DecodeJpeg2000(ImagePath(c.file).c_str(), &pixels, &width, &height, &side, &alpha, c.maxSide))
            << c.file;
        EXPECT_EQ(pixels, nullptr) << c.file;
    }
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, side = 0, alpha = 0;
    const bool decoded =
        DecodeJpeg2000(ImagePath("tiles4096.j2k").c_str(), &pixels, &width, &height, &side, &alpha, 1024);
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TCase& c : refused)
        EXPECT_NE(text.find(std::string(c.file) + ": " + c.logged), std::string::npos) << c.file << "\n"
                                                                                       << text;
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(pixels[0], 0xFF808080u);
    EXPECT_EQ(pixels[63 * side + 63], 0xFF808080u);
    ReleaseJpeg2000Image(pixels);
}

namespace
{

// Code streams put together marker by marker, for headers no encoder writes.
std::string Be16(uint32_t value)
{
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Be32(uint32_t value)
{
    return Be16(value >> 16) + Be16(value & 0xFFFF);
}

std::string Segment(uint32_t marker, const std::string& body)
{
    return Be16(marker) + Be16(static_cast<uint32_t>(body.size() + 2)) + body;
}

// A picture of 8-bit components in one tile.
std::string Siz(uint32_t width, uint32_t height, uint32_t components)
{
    std::string body = Be16(0) + Be32(width) + Be32(height) + Be32(0) + Be32(0) + Be32(width) + Be32(height) +
                       Be32(0) + Be32(0) + Be16(components);
    for (uint32_t c = 0; c < components; ++c)
    {
        body += "\x07\x01\x01";
    }
    return Segment(0xFF51, body);
}

// Levels, then code block width and height as the markers hold them (a side
// of 2^(n + 2)), then precinct sizes when given (one byte per resolution).
std::string CodingStyle(int levels, int width, int height, const std::string& precincts)
{
    return std::string{static_cast<char>(levels), static_cast<char>(width), static_cast<char>(height), 0, 1} +
           precincts;
}

std::string Cod(int levels, int width, int height, const std::string& precincts = std::string())
{
    std::string head{static_cast<char>(precincts.empty() ? 0 : 1), 0, 0, 1, 0};
    return Segment(0xFF52, head + CodingStyle(levels, width, height, precincts));
}

std::string Coc(int component, int levels, int width, int height)
{
    std::string head{static_cast<char>(component), 0};
    return Segment(0xFF53, head + CodingStyle(levels, width, height, std::string()));
}

// COCs that put the components from the first given to the last in blocks of
// 4 x 4 at no decomposition.
std::string FineBlockCocs(int first, int last)
{
    std::string cocs;
    for (int c = first; c <= last; ++c)
    {
        cocs += Coc(c, 0, 0, 0);
    }
    return cocs;
}

std::string TilePart(uint32_t tile, const std::string& header)
{
    return Be16(0xFF90) + Be16(10) + Be16(tile) + Be32(static_cast<uint32_t>(12 + header.size() + 2)) +
           std::string{0, 1} + header + Be16(0xFF93);
}

std::string CodeStream(const std::string& siz, const std::string& header, const std::string& tileParts = {})
{
    return Be16(0xFF4F) + siz + header + tileParts + Be16(0xFFD9);
}

// Components at no decomposition in blocks of 4 x 4: each costs 7 words per
// sample (the sample and 96 per block of 16) and 14 at a width of 2048.
std::string FineBlocks(uint32_t width, uint32_t height, uint32_t components)
{
    return CodeStream(Siz(width, height, components), Cod(0, 0, 0));
}

void RegisterBytes(const std::string& name, std::string bytes)
{
    static std::map<std::string, std::string> sMade;
    std::string& kept = sMade[name];
    kept = std::move(bytes);
    RegisterMemoryFile(TString(name.c_str()), kept.data(), kept.size());
}

// What the log says after "<file>: " on the file's line.
std::string LoggedReason(const std::string& log, const std::string& file)
{
    const std::string key = file + ": ";
    const size_t at = log.find(key);
    if (at == std::string::npos)
    {
        return std::string();
    }
    const size_t end = log.find('\n', at);
    return log.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// The file's line names `logged` as its reason; with none, the library
// refused the file and no budget of the header check is named.
// Closes the log written in the folder and gives its text.
std::string ReadLog(const std::string& folder)
{
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ExpectRefusalReason(const std::string& log, const char* file, const char* logged)
{
    const std::string reason = LoggedReason(log, file);
    EXPECT_FALSE(reason.empty()) << file << "\n" << log;
    if (logged)
    {
        EXPECT_EQ(reason, logged) << file;
        return;
    }
    for (const char* budget : {"code blocks", "samples", "packets", "COD marker", "tiles"})
    {
        EXPECT_EQ(reason.find(budget), std::string::npos) << file << ": " << reason;
    }
}

// A SIZ marker with every field given: the picture's far corner and origin,
// the tile size and origin, and each component's subsampling.
std::string SizGrid(uint32_t x1, uint32_t y1, uint32_t x0, uint32_t y0, uint32_t tileWidth,
                    uint32_t tileHeight, const std::vector<std::pair<int, int>>& parts)
{
    std::string body = Be16(0) + Be32(x1) + Be32(y1) + Be32(x0) + Be32(y0) + Be32(tileWidth) +
                       Be32(tileHeight) + Be32(0) + Be32(0) + Be16(static_cast<uint32_t>(parts.size()));
    for (const auto& [dx, dy] : parts)
    {
        body += std::string{7, static_cast<char>(dx), static_cast<char>(dy)};
    }
    return Segment(0xFF51, body);
}

std::vector<std::pair<int, int>> FullComponents(int count)
{
    return std::vector<std::pair<int, int>>(static_cast<size_t>(count), {1, 1});
}

// A COD with the number of quality layers given.
std::string CodLayers(uint32_t layers, int levels, int width, int height,
                      const std::string& precincts = std::string())
{
    std::string head{static_cast<char>(precincts.empty() ? 0 : 1), 0};
    head += Be16(layers) + std::string(1, 0);
    return Segment(0xFF52, head + CodingStyle(levels, width, height, precincts));
}

// A JP2 file around a code stream: signature, file type, a header box with
// the image header, the colour and the extra boxes given, the boxes given to
// follow it, and the code stream.
std::string Box(const char* type, const std::string& body)
{
    return Be32(static_cast<uint32_t>(body.size() + 8)) + type + body;
}

std::string ImageHeader(uint32_t width, uint32_t height, uint32_t components)
{
    return Box("ihdr", Be32(height) + Be32(width) + Be16(components) + std::string{7, 7, 0, 0});
}

std::string Jp2File(const std::string& codeStream, uint32_t width, uint32_t height, uint32_t components,
                    const std::string& headerBoxes = std::string(),
                    const std::string& laterBoxes = std::string())
{
    const std::string colour = Box("colr", std::string{1, 0, 0} + Be32(components < 3 ? 17 : 16));
    return Box("jP  ", "\r\n\x87\n") + Box("ftyp", "jp2 " + Be32(0) + "jp2 ") +
           Box("jp2h", ImageHeader(width, height, components) + colour + headerBoxes) + laterBoxes +
           Box("jp2c", codeStream);
}

// A palette of 256 entries of 8-bit columns, entry i of column c being
// 255 - i - c, and a component mapping that puts every column to use.
std::string PaletteBox(int columns)
{
    std::string palette = Be16(256) + std::string(1, static_cast<char>(columns)) + std::string(columns, 7);
    for (int i = 0; i < 256; ++i)
    {
        for (int c = 0; c < columns; ++c)
        {
            palette += static_cast<char>(255 - i - c);
        }
    }
    return Box("pclr", palette);
}

std::string MappingBox(int columns)
{
    std::string mapping;
    for (int c = 0; c < columns; ++c)
    {
        mapping += Be16(0) + std::string{1, static_cast<char>(c)};
    }
    return Box("cmap", mapping);
}

std::string PaletteBoxes(int columns)
{
    return PaletteBox(columns) + MappingBox(columns);
}

// A second header box for a picture of 1024 x 1024 of one component, holding
// the boxes given after its image header (which the library ignores).
std::string LaterHeaderBox(const std::string& boxes)
{
    return Box("jp2h", ImageHeader(1024, 1024, 1) + boxes);
}

// A real JP2 picture with the boxes given added to its header box and the
// later boxes put after it, and its colour space made sRGB.
std::string WithHeaderBoxes(const std::vector<unsigned char>& jp2, const std::string& boxes,
                            const std::string& laterBoxes = std::string())
{
    std::string file(jp2.begin(), jp2.end());
    const size_t colour = file.find("colr");
    if (colour == std::string::npos)
    {
        return std::string();
    }
    file.replace(colour + 7, 4, Be32(16));
    const size_t type = file.find("jp2h");
    if (type == std::string::npos || type < 4)
    {
        return std::string();
    }
    const size_t at = type - 4;
    const uint32_t size = (uint32_t{static_cast<unsigned char>(file[at])} << 24) |
                          (uint32_t{static_cast<unsigned char>(file[at + 1])} << 16) |
                          (uint32_t{static_cast<unsigned char>(file[at + 2])} << 8) |
                          uint32_t{static_cast<unsigned char>(file[at + 3])};
    file.insert(at + size, boxes + laterBoxes);
    file.replace(at, 4, Be32(size + static_cast<uint32_t>(boxes.size())));
    return file;
}

std::string FromBase64(const std::string& text)
{
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text)
    {
        const size_t digit = kDigits.find(c);
        if (digit == std::string::npos)
        {
            continue;
        }
        bits = (bits << 6) | static_cast<uint32_t>(digit);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// A picture of 8 x 8 at the far end of a grid of 2^31 x 2^31 one-pixel tiles
// with 4 components: 2^64 tile components.
const char kWrappingGrid[] =
    "/0//UQAyAACAAAAAgAAAAH////h////4AAAAAQAAAAEAAAAAAAAAAAAEBwEBBwEBBwEBBwEB/1IADAAAAAEAAAQEAAH/"
    "XAAFQUAA/5AACgAAAAAADwAB/5MA/9k=";

// Decodes a JPEG 2000 file under a side limit; true when it decoded.
bool DecodeJp2At(const std::string& name, int maxSide)
{
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, side = 0, alpha = 0;
    const bool ok = DecodeJpeg2000(name.c_str(), &pixels, &width, &height, &side, &alpha, maxSide);
    ReleaseJpeg2000Image(pixels);
    return ok;
}

} // namespace

// Counts taken from the header never wrap and nothing throws: a tile grid of
// 2^64 tile components (or 2^50 tiles of 16384 components) is refused by the
// grid's limit, in a raw code stream and in a JP2 file alike.
TEST(ImageDecode, Jpeg2000HeaderCountsNeitherWrapNorThrow)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-wrap";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    const std::string wrapping = FromBase64(kWrappingGrid);
    ASSERT_EQ(wrapping.size(), 92u);
    const std::string wide =
        CodeStream(SizGrid(1u << 25, 1u << 25, (1u << 25) - 8, (1u << 25) - 8, 1, 1, FullComponents(16384)),
                   Cod(0, 4, 4));
    struct TCase
    {
        const char* file;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"wrap.j2k", wrapping,
         "4611686018427387904 tiles times 4 components in the SIZ marker, more than 2752512"},
        {"wrap.jp2", Jp2File(wrapping, 8, 8, 4),
         "4611686018427387904 tiles times 4 components in the SIZ marker, more than 2752512"},
        {"wide.j2k", wide,
         "1125899906842624 tiles times 16384 components in the SIZ marker, more than 2752512"},
    };
    for (const TCase& c : cases)
    {
        RegisterBytes(c.file, c.bytes);
        for (int maxSide : {1024, 0})
        {
            bool ok = true;
            EXPECT_NO_THROW(ok = DecodeJp2At(c.file, maxSide)) << c.file;
            EXPECT_FALSE(ok) << c.file;
        }
    }
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TCase& c : cases)
    {
        EXPECT_EQ(LoggedReason(text, c.file), c.logged) << c.file << "\n" << text;
    }
}

// The budgets follow the side limit in use: at the plain limit of 1024 a
// header may commit the library to what would surely pass that limit's
// bounds (20 s of CPU, 1792 MB), not what one of 8192 may. Samples count the
// components a JP2 palette makes, wherever its palette and its mapping boxes
// sit before the code stream, and with code blocks (their samples and 96 words
// more each) they may come to one and a half times the memory bound in words
// of 4 bytes; packets count layers times precincts over every tile, component
// and resolution, 40,000 per millisecond of the CPU bound. Each budget is
// tried at and just above itself.
TEST(ImageDecode, Jpeg2000BudgetsFollowTheSideLimit)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-side-budget";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    // 65535 layers of 16384 one-sample precincts (and as many blocks).
    const std::string layers = CodeStream(Siz(128, 128, 1), CodLayers(65535, 0, 0, 0, std::string(1, 0)));
    const std::string manyComponents = CodeStream(Siz(1024, 1024, 481), Cod(5, 4, 4));
    struct TCase
    {
        const char* file;
        int maxSide;
        std::string bytes;  // empty: a fixture
        const char* logged; // null: within the budgets
    } cases[] = {
        // 65535 layers of 16384 one-sample precincts: more than the budget
        // at 1024, within the one at 2048.
        {"layers.j2k", 1024, layers, "1073725440 packets in the COD and COC markers, more than 800000000"},
        {"layers2048.j2k", 2048, layers, nullptr},
        // 65535 layers of one precinct: 12207 components are within, 12208 are
        // not.
        {"layers12207.j2k", 1024, CodeStream(Siz(64, 64, 12207), CodLayers(65535, 0, 4, 4)), nullptr},
        {"layers12208.j2k", 1024, CodeStream(Siz(64, 64, 12208), CodLayers(65535, 0, 4, 4)),
         "800051280 packets in the COD and COC markers, more than 800000000"},
        // 4096 precincts of 4 x 4 samples in each of 3 components through
        // 65104 layers, or 65105.
        {"precincts65104.j2k", 1024, CodeStream(Siz(256, 256, 3), CodLayers(65104, 0, 4, 4, "\x22")),
         nullptr},
        {"precincts65105.j2k", 1024, CodeStream(Siz(256, 256, 3), CodLayers(65105, 0, 4, 4, "\x22")),
         "800010240 packets in the COD and COC markers, more than 800000000"},
        // 672 components of 1024 x 1024 are all the samples the budget holds:
        // with their code blocks 656 are within, and 673 hold too many samples.
        {"samples656.j2k", 1024, CodeStream(Siz(1024, 1024, 656), Cod(5, 4, 4)), nullptr},
        {"samples673.j2k", 1024, CodeStream(Siz(1024, 1024, 673), Cod(5, 4, 4)),
         "705691648 samples in the SIZ marker, more than 704643072"},
        {"components1024.j2k", 1024, CodeStream(Siz(1024, 1024, 1024), Cod(5, 4, 4)),
         "1073741824 samples in the SIZ marker, more than 704643072"},
        {"components4096.j2k", 1024, CodeStream(Siz(512, 512, 4096), Cod(5, 4, 4)),
         "1073741824 samples in the SIZ marker, more than 704643072"},
        // 100 components in blocks of 4 x 4, 980 rows high, or 984.
        {"blocks.j2k", 1024, FineBlocks(1024, 980, 100), nullptr},
        {"blocks-over.j2k", 1024, FineBlocks(1024, 984, 100),
         "6297600 code blocks in the COD and COC markers, as costly as 705331200 samples, more than "
         "704643072"},
        // A palette of 191 columns on the first of 481 components is within;
        // 192 or 255 are not.
        {"palette191.jp2", 1024, Jp2File(manyComponents, 1024, 1024, 481, PaletteBoxes(191)), nullptr},
        {"palette192.jp2", 1024, Jp2File(manyComponents, 1024, 1024, 481, PaletteBoxes(192)),
         "705691648 samples in the SIZ marker and the palette, more than 704643072"},
        {"palette255.jp2", 1024, Jp2File(manyComponents, 1024, 1024, 481, PaletteBoxes(255)),
         "771751936 samples in the SIZ marker and the palette, more than 704643072"},
        // The same with the mapping in a second header box, or loose after
        // the first: the library keeps the first palette and applies the
        // mapping. The fixture holds a palette of 255 columns split so, over
        // a code stream of 481 components that decodes.
        {"palette191-split.jp2", 1024,
         Jp2File(manyComponents, 1024, 1024, 481, PaletteBox(191), LaterHeaderBox(MappingBox(191))), nullptr},
        {"palette192-split.jp2", 1024,
         Jp2File(manyComponents, 1024, 1024, 481, PaletteBox(192), LaterHeaderBox(MappingBox(192))),
         "705691648 samples in the SIZ marker and the palette, more than 704643072"},
        {"palette192-loose.jp2", 1024,
         Jp2File(manyComponents, 1024, 1024, 481, PaletteBox(192), MappingBox(192)),
         "705691648 samples in the SIZ marker and the palette, more than 704643072"},
        {"palette-split255.jp2", 1024, std::string(),
         "771751936 samples in the SIZ marker and the palette, more than 704643072"},
        // A mapping after the code stream comes too late to be applied.
        {"palette192-after.jp2", 1024,
         Jp2File(manyComponents, 1024, 1024, 481, PaletteBox(192)) + LaterHeaderBox(MappingBox(192)),
         nullptr},
    };
    for (const TCase& c : cases)
    {
        if (c.bytes.empty())
        {
            ASSERT_TRUE(RegisterImageFixture(c.file)) << c.file;
        }
        else
        {
            RegisterBytes(c.file, c.bytes);
        }
        // Headers only but for the fixture: within the budgets the library is
        // asked, and refuses them at once.
        EXPECT_FALSE(DecodeJp2At(c.file, c.maxSide)) << c.file;
    }
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TCase& c : cases)
    {
        ExpectRefusalReason(text, c.file, c.logged);
    }
}

// Real pictures of the plain limit decode within its budgets: four components
// of 1024 x 1024, and one component through a palette of three colour columns,
// its mapping in the header box or in a second one.
TEST(ImageDecode, Jpeg2000RealPicturesDecodeWithinThePlainBudgets)
{
    ASSERT_TRUE(RegisterJp2Picture("real1024x4.jp2", {1024, 1024, 4, 200, true}));
    EXPECT_TRUE(DecodeJp2At("real1024x4.jp2", 1024));

    const std::vector<unsigned char> grey = EncodeJp2({1024, 1024, 1, 100, true});
    ASSERT_FALSE(grey.empty());
    const std::pair<const char*, std::string> palettes[] = {
        {"palette3.jp2", WithHeaderBoxes(grey, PaletteBoxes(3))},
        {"palette3-split.jp2", WithHeaderBoxes(grey, PaletteBox(3), LaterHeaderBox(MappingBox(3)))},
    };
    for (const auto& [file, bytes] : palettes)
    {
        ASSERT_FALSE(bytes.empty()) << file;
        RegisterBytes(file, bytes);
        uint32_t* pixels = nullptr;
        int width = 0, height = 0, side = 0, alpha = 0;
        ASSERT_TRUE(DecodeJpeg2000(file, &pixels, &width, &height, &side, &alpha, 1024)) << file;
        EXPECT_EQ(width, 1024) << file;
        // Entry 100 of the palette: red 155, green 154, blue 153.
        EXPECT_EQ(pixels[0], 0xFF9B9A99u) << file;
        EXPECT_EQ(pixels[1023 * side + 1023], 0xFF9B9A99u) << file;
        ReleaseJpeg2000Image(pixels);
    }
}

namespace
{

// The largest difference from the gradients make-fixtures.sh codes (red
// across, green down, blue against red, alpha from 255 down to 128; grey
// across and down) over a grid of pixels of a square picture, every `step`
// pixels from the corner.
int WorstGradientDifference(const uint32_t* pixels, int side, int extent, int step, int components)
{
    int worst = 0;
    for (int y = 0; y < extent; y += step)
    {
        for (int x = 0; x < extent; x += step)
        {
            const int grey = (x + y) / 8;
            const bool colour = components > 1;
            const int expected[4] = {colour ? 255 - x / 4 : grey, colour ? y / 4 : grey,
                                     colour ? x / 4 : grey, components == 4 ? 255 - y / 8 : 255};
            const uint32_t pixel = pixels[y * side + x];
            for (int b = 0; b < 4; ++b)
            {
                worst = std::max(worst, std::abs(static_cast<int>((pixel >> (8 * b)) & 0xFF) - expected[b]));
            }
        }
    }
    return worst;
}

} // namespace

// Pictures from OpenJPEG's own encoder at the plain limit (made by
// make-fixtures.sh from 1024 x 1024 gradients, and 640 x 640 ones for the
// smallest tiles, with the settings shown) decode there: small tiles down to
// 8 x 8, far more tile components than real pictures cost the bounds, fine
// precincts, several layers and every progression order. Red runs across,
// green down, blue against red, alpha from 255 down to 128; grey runs across
// and down. The rates keep them small and within a few steps of the
// gradients.
TEST(ImageDecode, Jpeg2000EncoderOutputDecodesAtThePlainLimit)
{
    struct TCase
    {
        const char* file;
        const char* made; // opj_compress settings
        int components;
        int extent = 1024; // the side of the square picture
    } cases[] = {
        {"rgb-tiles64.j2k", "-t 64,64 -r 200", 3},
        {"rgba-tiles32.jp2", "-t 32,32 -p RPCL -r 100", 4},
        {"grey-tiles32.j2k", "-t 32,32 -p RLCP -q 24,30", 1},
        {"rgba-precincts32.j2k", "-c [32,32] -p PCRL -r 100", 4},
        {"rgb-tiles128.j2k", "-t 128,128 -c [64,64] -p CPRL -r 600,300,150", 3},
        // 6400 tiles of one component, 1600 of three.
        {"grey640-tiles8.j2k", "-t 8,8 -n 1 -q 36", 1, 640},
        {"rgb640-tiles16.j2k", "-t 16,16 -n 2 -q 44", 3, 640},
    };
    for (const TCase& c : cases)
    {
        ASSERT_TRUE(RegisterImageFixture(c.file)) << c.file;
        uint32_t* pixels = nullptr;
        int width = 0, height = 0, side = 0, alpha = 0;
        if (!DecodeJpeg2000(c.file, &pixels, &width, &height, &side, &alpha, 1024))
        {
            ADD_FAILURE() << c.file << " (" << c.made << ") is refused";
            continue;
        }
        EXPECT_EQ(width, c.extent) << c.file;
        EXPECT_EQ(height, c.extent) << c.file;
        EXPECT_EQ(alpha, c.components == 4 ? 1 : 0) << c.file;
        // The largest difference from the gradients over a grid of pixels,
        // the rightmost column and bottom row included at 1024.
        EXPECT_LE(WorstGradientDifference(pixels, side, c.extent, 31, c.components), 16) << c.file;
        ReleaseJpeg2000Image(pixels);
    }
}

namespace
{

// A code stream of 1024 x 1024 in tiles of 128 x 128 (64 tiles) whose
// tile-part headers give the tiles their own styles; `header` gives tile t's.
std::string TilePartStyles(uint32_t components, const std::string& mainHeader,
                           const std::function<std::string(uint32_t)>& header)
{
    std::string parts;
    for (uint32_t t = 0; t < 64; ++t)
    {
        parts += TilePart(t, header(t));
    }
    return CodeStream(SizGrid(1024, 1024, 0, 0, 128, 128, FullComponents(static_cast<int>(components))),
                      mainHeader, parts);
}

} // namespace

// The styles that tile-part headers give count for their own tiles, the last
// of each taking the place of the ones before: COD and COC in every tile-part
// header, each tile's differing, give the figures they always gave.
TEST(ImageDecode, Jpeg2000TilePartStylesCountForTheirTiles)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-tileparts";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    // 108 components: every tile's COCs put most in 4 x 4 blocks at a few
    // levels, and give some a first style that a later COC replaces.
    const std::string blocks =
        TilePartStyles(108, Cod(5, 4, 4),
                       [](uint32_t t)
                       {
                           std::string header =
                               t % 2 == 0 ? Cod(static_cast<int>(t % 6), static_cast<int>(t % 5), 4) : "";
                           for (uint32_t c = 0; c < 108; ++c)
                           {
                               if ((c + t) % 7 == 0)
                               {
                                   header += Coc(static_cast<int>(c), 0, 0, 0);
                               }
                               header += Coc(static_cast<int>(c), static_cast<int>((c + t) % 3),
                                             static_cast<int>((c + t) % 4 == 0), 0);
                           }
                           return header;
                       });
    // 15 components: the even tiles in 65535 layers, with a COC of 20 or 30
    // levels for one component.
    const std::string packets = TilePartStyles(
        15, Cod(5, 4, 4),
        [](uint32_t t)
        {
            if (t % 2 != 0)
            {
                return std::string();
            }
            return CodLayers(65535, 5, 4, 4) + Coc(static_cast<int>(t % 3), t % 4 == 0 ? 20 : 30, 4, 4);
        });
    struct TCase
    {
        const char* file;
        const std::string& bytes;
        const char* logged;
    } cases[] = {
        {"tileparts-blocks.j2k", blocks,
         "6193152 code blocks in the COD and COC markers, as costly as 707788800 samples, more than "
         "704643072"},
        {"tileparts-packets.j2k", packets,
         "817879680 packets in the COD and COC markers, more than 800000000"},
    };
    for (const TCase& c : cases)
    {
        RegisterBytes(c.file, c.bytes);
        EXPECT_FALSE(DecodeJp2At(c.file, 1024)) << c.file;
    }
    const std::string text = ReadLog(folder);
    for (const TCase& c : cases)
    {
        ExpectRefusalReason(text, c.file, c.logged);
    }
}

// Before the library is asked, the header's samples (a 32-bit word each) and
// code blocks (their samples and a record each, over every tile, component,
// resolution and band) are held to budgets: at the largest side, pictures of
// many components and the usual 64 x 64 blocks at 5 levels, or of 12 in the
// finest blocks up to a height, are within both, and more blocks of 4 x 4, or
// blocks of a sample, are refused, wherever their COD or COC is.
TEST(ImageDecode, Jpeg2000HeaderIsHeldToBudgets)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-budget";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    struct TCase
    {
        const char* file;
        std::string bytes;  // empty: a fixture
        const char* logged; // null: within the budgets
    } cases[] = {
        // Twelve components in 4 x 4 blocks, 7936 rows high (all the budget
        // holds), or 7940.
        {"budget.j2k", FineBlocks(8192, 7936, 12), nullptr},
        {"over.j2k", FineBlocks(8192, 7940, 12),
         "48783360 code blocks in the COD and COC markers, as costly as 5463736320 samples, more than "
         "5460983808"},
        // Small blocks set by a tile-part header, or after an unknown marker
        // the library passes over: twelve components in 4 x 4 blocks.
        {"tilepart.j2k", CodeStream(Siz(8192, 8192, 12), Cod(5, 4, 4), TilePart(0, Cod(0, 0, 0))),
         "50331648 code blocks in the COD and COC markers, as costly as 5637144576 samples, more than "
         "5460983808"},
        {"unknown.j2k", CodeStream(Siz(8192, 8192, 12), Cod(5, 4, 4) + Be16(0xFF30) + Cod(0, 0, 0)),
         "50331648 code blocks in the COD and COC markers, as costly as 5637144576 samples, more than "
         "5460983808"},
        // 4 x 4 blocks for twelve components of thirteen; 64 x 64 for the
        // other.
        {"component.j2k", CodeStream(Siz(8192, 8192, 13), Cod(5, 4, 4) + FineBlockCocs(1, 12)),
         "50348032 code blocks in the COD and COC markers, as costly as 5705826304 samples, more than "
         "5460983808"},
        // The same COCs in a tile-part header, between its SOT and its SOD.
        {"tilepartcoc.j2k", CodeStream(Siz(8192, 8192, 13), Cod(5, 4, 4), TilePart(0, FineBlockCocs(1, 12))),
         "50348032 code blocks in the COD and COC markers, as costly as 5705826304 samples, more than "
         "5460983808"},
        // 64 x 64 blocks in precincts of 2 x 2 samples (1 x 1 in the bands).
        {"precincts.j2k",
         CodeStream(Siz(8192, 8192, 1), Cod(5, 4, 4, std::string(1, 0x11) + std::string(5, 0x11))),
         "67059712 code blocks in the COD and COC markers, as costly as 6504841216 samples, more than "
         "5460983808"},
        // The largest picture with 4 components is within both budgets, and
        // with 79; with 82 it holds too many samples.
        {"limit.j2k", CodeStream(Siz(8192, 8192, 4), Cod(5, 4, 4)), nullptr},
        {"limit32.j2k", CodeStream(Siz(8192, 8192, 4), Cod(5, 3, 3)), nullptr},
        {"limit79.j2k", CodeStream(Siz(8192, 8192, 79), Cod(5, 4, 4)), nullptr},
        {"samples.j2k", CodeStream(Siz(8192, 8192, 82), Cod(5, 4, 4)),
         "5502926848 samples in the SIZ marker, more than 5460983808"},
        {"nocod.j2k", CodeStream(Siz(64, 64, 1), Segment(0xFF64, Be16(1) + "comment")),
         "no COD marker in the main header"},
    };
    for (const TCase& c : cases)
    {
        if (!c.bytes.empty())
        {
            RegisterBytes(c.file, c.bytes);
        }
        // Headers only: within the budgets the library is asked, and refuses
        // them at once.
        TDecoded d(TDecoder::Jpeg2000, c.file);
        EXPECT_FALSE(d.ok) << c.file;
        EXPECT_EQ(d.pixels, nullptr) << c.file;
    }
    InitLog(TString());
    std::ifstream in(folder + "/logfile.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TCase& c : cases)
    {
        ExpectRefusalReason(text, c.file, c.logged);
    }
}

// Every cap of the header follows the side limit: the tile grid holds a tile
// component per kilobyte of one and a half times the memory bound (2,752,512
// at the plain limit of 1024, 21,331,968 at 8192), and the block budget
// follows the memory bound (2368 MB at 2048), so real pictures in small tiles or
// precincts fit at every limit. Each cap is tried at and just above itself
// (the grid as near above as a grid of tiles times components comes). The
// code streams stop after their main header: within the caps the library is
// asked, and refuses them; its decode is held to a lowered memory bound, as
// it sets up every tile of the grid before it finds no tile data.
TEST(ImageDecode, Jpeg2000CapsFollowTheSideLimit)
{
    render::test::SetJp2DecodeBounds(0, uint64_t{256} << 20);
    std::string folder = ::testing::TempDir() + "qm-imagedecode-caps";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    struct TCase
    {
        const char* file;
        int maxSide;
        std::string bytes;
        const char* logged; // null: within the caps
    } cases[] = {
        // Grids of one-pixel tiles: 1024 x 896 and 942 x 974 of three
        // components; 8192 x 2604 and 2915 x 7318 of one.
        {"grid2752512.j2k", 1024, CodeStream(SizGrid(1024, 896, 0, 0, 1, 1, FullComponents(3)), Cod(0, 4, 4)),
         nullptr},
        {"grid2752524.j2k", 1024, CodeStream(SizGrid(942, 974, 0, 0, 1, 1, FullComponents(3)), Cod(0, 4, 4)),
         "917508 tiles times 3 components in the SIZ marker, more than 2752512"},
        {"grid21331968.j2k", 8192,
         CodeStream(SizGrid(8192, 2604, 0, 0, 1, 1, FullComponents(1)), Cod(0, 4, 4)), nullptr},
        {"grid21331970.j2k", 8192,
         CodeStream(SizGrid(2915, 7318, 0, 0, 1, 1, FullComponents(1)), Cod(0, 4, 4)),
         "21331970 tiles times 1 components in the SIZ marker, more than 21331968"},
        // Four components in 32 x 32 tiles of the largest picture of each limit.
        {"tiles1024x4.j2k", 1024,
         CodeStream(SizGrid(1024, 1024, 0, 0, 32, 32, FullComponents(4)), Cod(5, 4, 4)), nullptr},
        {"tiles2048x4.j2k", 2048,
         CodeStream(SizGrid(2048, 2048, 0, 0, 32, 32, FullComponents(4)), Cod(5, 4, 4)), nullptr},
        {"tiles2048x4-plain.j2k", 1024,
         CodeStream(SizGrid(2048, 2048, 0, 0, 32, 32, FullComponents(4)), Cod(5, 4, 4)),
         "image larger than 1024 pixels (2048 x 2048 in the SIZ marker)"},
        // The block budget at 2048, at and just above itself: 32 components
        // in 4 x 4 blocks, 2028 rows high, or 2032.
        {"blocks2048.j2k", 2048, FineBlocks(2048, 2028, 32), nullptr},
        {"blocks2048-over.j2k", 2048, FineBlocks(2048, 2032, 32),
         "8323072 code blocks in the COD and COC markers, as costly as 932184064 samples, more than "
         "931135488"},
    };
    for (const TCase& c : cases)
    {
        RegisterBytes(c.file, c.bytes);
        EXPECT_FALSE(DecodeJp2At(c.file, c.maxSide)) << c.file;
    }
    render::test::SetJp2DecodeBounds(0, 0);
    const std::string text = ReadLog(folder);
    for (const TCase& c : cases)
    {
        ExpectRefusalReason(text, c.file, c.logged);
    }
}

// Pictures from OpenJPEG's own encoder in 32 x 32 tiles or precincts (made by
// make-fixtures.sh from gradients with the settings shown) decode at every
// side limit their size fits, and are refused for their size below it. The
// sanitized build decodes several times slower than the release build the
// bounds are measured in, so the bounds are raised here.
TEST(ImageDecode, Jpeg2000SmallTilesDecodeAtLargerLimits)
{
    render::test::SetJp2DecodeBounds(60000, 0);
    struct TCase
    {
        const char* file;
        const char* made; // opj_compress settings
        int width, height, components;
    } cases[] = {
        {"rgb1920x1080-tiles32.j2k", "-t 32,32 -r 200", 1920, 1080, 3},
        {"rgba2048-tiles32.jp2", "-t 32,32 -r 80", 2048, 2048, 4},
        {"rgba2048-precincts32.j2k", "-c [32,32] -r 100", 2048, 2048, 4},
    };
    for (const TCase& c : cases)
    {
        ASSERT_TRUE(RegisterImageFixture(c.file)) << c.file;
        EXPECT_FALSE(DecodeJp2At(c.file, 1024)) << c.file;
        for (int maxSide : {2048, 0})
        {
            uint32_t* pixels = nullptr;
            int width = 0, height = 0, side = 0, alpha = 0;
            if (!DecodeJpeg2000(c.file, &pixels, &width, &height, &side, &alpha, maxSide))
            {
                ADD_FAILURE() << c.file << " (" << c.made << ") is refused at " << maxSide;
                continue;
            }
            EXPECT_EQ(width, c.width) << c.file;
            EXPECT_EQ(height, c.height) << c.file;
            EXPECT_EQ(side, 2048) << c.file;
            EXPECT_EQ(alpha, c.components == 4 ? 1 : 0) << c.file;
            int worst = 0;
            for (int y = 0; y < c.height; y += 37)
            {
                for (int x = 0; x < c.width; x += 37)
                {
                    const int expected[4] = {255 - x / 8, y / 8, x / 8,
                                             c.components == 4 ? 255 - y / 16 : 255};
                    const uint32_t pixel = pixels[y * side + x];
                    for (int b = 0; b < 4; ++b)
                    {
                        worst = std::max(worst,
                                         std::abs(static_cast<int>((pixel >> (8 * b)) & 0xFF) - expected[b]));
                    }
                }
            }
            EXPECT_LE(worst, 16) << c.file << " at " << maxSide;
            ReleaseJpeg2000Image(pixels);
        }
    }
    render::test::SetJp2DecodeBounds(0, 0);
}

// Real encoder output in the finest code blocks and precincts the encoder
// makes (made by make-fixtures.sh, one colour each, with the settings shown)
// decodes at the limit its size fits: so many blocks cost less than the
// bounds there, so the header budgets let them through. The sanitized build
// decodes several times slower than the release build the bounds are
// measured in, so the bounds are raised here.
TEST(ImageDecode, Jpeg2000FineBlocksDecodeAtTheirLimit)
{
    render::test::SetJp2DecodeBounds(60000, 0);
    struct TCase
    {
        const char* file;
        const char* made; // opj_compress settings
        int maxSide;
        int side;
        uint32_t colour;
    } cases[] = {
        {"rgb800-blocks4.j2k", "-b 4,4 -r 40", 1024, 800, 0xFFC86432},
        {"rgb1024-blocks4.j2k", "-b 4,4", 1024, 1024, 0xFF1E3C5A},
        {"rgba1024-blocks4.jp2", "-b 4,4", 1024, 1024, 0xA05A3C1E},
        {"rgb1024-precincts16.j2k", "-c [16,16] -n 5", 1024, 1024, 0xFF1E3C5A},
        {"rgba1024-precincts16.j2k", "-c [16,16] -n 5", 1024, 1024, 0xA05A3C1E},
        {"rgba2048-blocks4.j2k", "-b 4,4", 2048, 2048, 0xC80ADC78},
    };
    for (const TCase& c : cases)
    {
        ASSERT_TRUE(RegisterImageFixture(c.file)) << c.file;
        uint32_t* pixels = nullptr;
        int width = 0, height = 0, side = 0, alpha = 0;
        if (!DecodeJpeg2000(c.file, &pixels, &width, &height, &side, &alpha, c.maxSide))
        {
            ADD_FAILURE() << c.file << " (" << c.made << ") is refused at " << c.maxSide;
            continue;
        }
        EXPECT_EQ(width, c.side) << c.file;
        EXPECT_EQ(height, c.side) << c.file;
        EXPECT_EQ(alpha, (c.colour >> 24) == 0xFF ? 0 : 1) << c.file;
        int worst = 0;
        for (int y = 0; y < c.side; y += 97)
        {
            for (int x = 0; x < c.side; x += 89)
            {
                for (int b = 0; b < 32; b += 8)
                {
                    const int got = static_cast<int>((pixels[y * side + x] >> b) & 0xFF);
                    worst = std::max(worst, std::abs(got - static_cast<int>((c.colour >> b) & 0xFF)));
                }
            }
        }
        EXPECT_LE(worst, 2) << c.file;
        ReleaseJpeg2000Image(pixels);
    }
    render::test::SetJp2DecodeBounds(0, 0);
}

namespace
{

std::string FixtureBytes(const char* file)
{
    std::ifstream in(std::string(QM_TEST_DATA) + "/images/" + file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// A picture refused at a bound of its decode, for its CPU time or its memory,
// is refused again at once when asked for again at the same limit: the same
// line, and no decode. At another limit, under other bounds, or once its
// bytes change (anywhere: a byte past the first 64 KB of a large picture as
// near the end of a small one), it is decoded again; a picture the library
// refuses as damaged, whose decoder crashed, or whose copy was held past the
// wall-clock time (as a stopped or starved one is: here its wall-clock time
// is set below its CPU time) is decoded again each time.
TEST(ImageDecode, Jpeg2000RefusalAtABoundIsKept)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-kept";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    std::string slow = FixtureBytes("slow-positions.j2k");
    ASSERT_FALSE(slow.empty());
    RegisterBytes("kept.j2k", slow);
    RegisterBytes("kept-timeout.j2k", slow);
    ASSERT_TRUE(RegisterJp2Picture("kept-memory.jp2", {1024, 1024, 4, 200, true}));
    RegisterBytes("kept-damaged.j2k", CodeStream(Siz(64, 64, 1), Cod(5, 4, 4)));
    ASSERT_TRUE(RegisterImageFixture("rgba.jp2", "kept-crash.jp2"));
    // 1024 x 1024 RGBA in 140 KB: its last bytes lie well past the first 64 KB.
    std::string large = FixtureBytes("rgba1024-precincts16.j2k");
    ASSERT_GT(large.size(), size_t{100000});
    RegisterBytes("kept-large.j2k", large);
    struct TStep
    {
        const char* what;
        const char* file;
        int maxSide;
        int cpuMilliseconds;
        uint64_t memoryBytes;
        bool decodes; // whether a decode is started
        bool crash = false;
        int wallMilliseconds = 0; // 0: the one the CPU time gives
    } steps[] = {
        {"first", "kept.j2k", 1024, 500, 0, true},
        {"again", "kept.j2k", 1024, 500, 0, false},
        {"another limit", "kept.j2k", 2048, 500, 0, true},
        {"another limit again", "kept.j2k", 2048, 500, 0, false},
        {"the first limit still", "kept.j2k", 1024, 500, 0, false},
        {"other bounds", "kept.j2k", 1024, 600, 0, true},
        {"memory, first", "kept-memory.jp2", 1024, 0, uint64_t{8} << 20, true},
        {"memory, again", "kept-memory.jp2", 1024, 0, uint64_t{8} << 20, false},
        {"damaged, first", "kept-damaged.j2k", 1024, 500, 0, true},
        {"damaged, again", "kept-damaged.j2k", 1024, 500, 0, true},
        {"crashed, first", "kept-crash.jp2", 1024, 500, 0, true, true},
        {"crashed, again", "kept-crash.jp2", 1024, 500, 0, true, true},
        {"held past the wall-clock time, first", "kept-timeout.j2k", 1024, 60000, 0, true, false, 1000},
        {"held past the wall-clock time, again", "kept-timeout.j2k", 1024, 60000, 0, true, false, 1000},
        {"large, first", "kept-large.j2k", 1024, 0, uint64_t{8} << 20, true},
        {"large, again", "kept-large.j2k", 1024, 0, uint64_t{8} << 20, false},
    };
    for (const TStep& step : steps)
    {
        render::test::SetJp2DecodeBounds(step.cpuMilliseconds, step.memoryBytes, step.wallMilliseconds);
        render::test::CrashJp2Decoder(step.crash);
        const uint64_t before = Jp2DecodesApart();
        EXPECT_FALSE(DecodeJp2At(step.file, step.maxSide)) << step.what;
        render::test::CrashJp2Decoder(false);
        EXPECT_EQ(Jp2DecodesApart() - before, step.decodes ? 1u : 0u) << step.what;
    }
    // The same name and length with one byte of the data changed: near the
    // end of the small file, and past the first 64 KB of the large one.
    struct TChange
    {
        const char* file;
        std::string& bytes;
        size_t at;
        int cpuMilliseconds;
        uint64_t memoryBytes;
    } changes[] = {
        {"kept.j2k", slow, slow.size() - 3, 500, 0},
        {"kept-large.j2k", large, large.size() - 100, 0, uint64_t{8} << 20},
    };
    for (const TChange& change : changes)
    {
        change.bytes[change.at] = static_cast<char>(change.bytes[change.at] ^ 1);
        RegisterBytes(change.file, change.bytes);
        render::test::SetJp2DecodeBounds(change.cpuMilliseconds, change.memoryBytes);
        const uint64_t before = Jp2DecodesApart();
        DecodeJp2At(change.file, 1024);
        EXPECT_EQ(Jp2DecodesApart() - before, 1u) << change.file << ": changed bytes";
    }
    render::test::SetJp2DecodeBounds(0, 0);
    const std::string text = ReadLog(folder);
    EXPECT_EQ(LoggedReason(text, "kept.j2k"), "decoding takes more than 0.5 s of CPU") << text;
    EXPECT_EQ(LoggedReason(text, "kept-memory.jp2"), "decoding needs more than 8 MB of memory") << text;
    EXPECT_EQ(LoggedReason(text, "kept-timeout.j2k"), "decoding takes more than 1 s") << text;
    EXPECT_EQ(LoggedReason(text, "kept-large.j2k"), "decoding needs more than 8 MB of memory") << text;
}

namespace
{

// Decodes a small real picture and checks its pixels.
void ExpectGoodPictureDecodes(const char* after)
{
    TDecoded good(TDecoder::Jpeg2000, "rgb.jp2");
    ASSERT_TRUE(good.ok) << "after " << after;
    ExpectRgb3x2(good);
}

} // namespace

// Small files within every header budget that hold the library for seconds
// to minutes of CPU (made by make-slow-fixtures.py) are refused by the bound
// of the decode, with one line naming it, and the next picture decodes. So is
// a header of 12.6 million blocks of 4 x 4 at the largest limit, where a real
// picture in such blocks decodes within the bound: it is the bound's to judge
// (the library takes half a minute and 5 GB over it). The bound is lowered so
// that the test does not wait for the real one.
TEST(ImageDecode, Jpeg2000SlowFilesAreRefusedAtTheCpuBound)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-slow";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    render::test::SetJp2DecodeBounds(500, 0);
    const std::pair<const char*, int> files[] = {
        {"slow-positions.j2k", 1024},   {"slow-positions.jp2", 1024}, {"slow-positions1024.j2k", 1024},
        {"slow-packets1024.j2k", 1024}, {"slow-layers.j2k", 1024},    {"blockbomb.j2k", 0},
        {"blockbomb.jp2", 0},
    };
    for (const auto& [file, maxSide] : files)
    {
        ASSERT_TRUE(RegisterImageFixture(file)) << file;
        EXPECT_FALSE(DecodeJp2At(file, maxSide)) << file;
        // The good picture at the real bound: a busy machine must not make it
        // the test of the lowered one.
        render::test::SetJp2DecodeBounds(0, 0);
        ExpectGoodPictureDecodes(file);
        render::test::SetJp2DecodeBounds(500, 0);
    }
    render::test::SetJp2DecodeBounds(0, 0);
    const std::string text = ReadLog(folder);
    for (const auto& [file, maxSide] : files)
    {
        EXPECT_EQ(LoggedReason(text, file), "decoding takes more than 0.5 s of CPU") << file << "\n" << text;
        const std::string line = std::string("cannot read ") + file + ": ";
        EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << file << ": one line";
    }
}

// The same end to end at the real bound of the plain limit, for the file that
// holds the library longest (minutes).
TEST(ImageDecode, Jpeg2000SlowFileIsRefusedAtTheDefaultBound)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-slow-default";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    EXPECT_EQ(Jp2DecodeBounds(1024).cpuMilliseconds, 20000);
    ASSERT_TRUE(RegisterImageFixture("slow-positions1024.j2k"));
    EXPECT_FALSE(DecodeJp2At("slow-positions1024.j2k", 1024));
    ExpectGoodPictureDecodes("slow-positions1024.j2k");
    const std::string text = ReadLog(folder);
    EXPECT_EQ(LoggedReason(text, "slow-positions1024.j2k"), "decoding takes more than 20 s of CPU") << text;
}

// A decode that needs more memory than its bound is refused naming the bound;
// within the bound the same picture decodes.
TEST(ImageDecode, Jpeg2000MemoryBoundRefusesThePicture)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-memory";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    ASSERT_TRUE(RegisterJp2Picture("memory1024x4.jp2", {1024, 1024, 4, 200, true}));
    // Four components of 1024 x 1024 take 16 MB as the library holds them.
    render::test::SetJp2DecodeBounds(0, uint64_t{8} << 20);
    EXPECT_FALSE(DecodeJp2At("memory1024x4.jp2", 1024));
    render::test::SetJp2DecodeBounds(0, 0);
    EXPECT_TRUE(DecodeJp2At("memory1024x4.jp2", 1024));
    const std::string text = ReadLog(folder);
    EXPECT_EQ(LoggedReason(text, "memory1024x4.jp2"), "decoding needs more than 8 MB of memory") << text;
}

namespace
{

constexpr uint64_t kMB = uint64_t{1} << 20;

// A log folder of its own, with no log yet, that any user may write in.
std::string SharedLogFolder(const char* name)
{
    const std::string folder = ::testing::TempDir() + name;
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);
    std::remove((folder + "/logfile.txt").c_str());
    return folder;
}

// One picture to decode: its name, the side limit, and a CPU bound of the
// test's in milliseconds (0: the engine's own).
struct Jp2Ask
{
    const char* file;
    int maxSide;
    int cpuMilliseconds = 0;
};

// Decodes the pictures in order in a fork whose own limit of `resource` is
// `value` (soft, and hard unless `hard` is given; set for real as an
// unprivileged user), logging into `folder`: "decoded " or "refused " for
// each, then "and lived" and, when `countDecodes`, " after N decodes" (those
// started, not refused from memory); or why the fork could not run them.
std::string DecodeUnderOwnLimit(const std::string& folder, decltype(RLIMIT_CPU) resource, rlim_t value,
                                const std::vector<Jp2Ask>& asks, bool countDecodes = false,
                                std::optional<rlim_t> hard = std::nullopt)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        [&]
        {
            InitLog(TString(folder.c_str()));
            const rlimit limit{value, hard.value_or(value)};
            if (setrlimit(resource, &limit) != 0)
                return std::string("the limit cannot be set");
            const uint64_t before = Jp2DecodesApart();
            std::string out;
            for (const Jp2Ask& ask : asks)
            {
                render::test::SetJp2DecodeBounds(ask.cpuMilliseconds, 0);
                out += DecodeJp2At(ask.file, ask.maxSide) ? "decoded " : "refused ";
                render::test::SetJp2DecodeBounds(0, 0);
            }
            InitLog(TString());
            out += "and lived";
            if (countDecodes)
                out += " after " + std::to_string(Jp2DecodesApart() - before) + " decodes";
            return out;
        },
        text);
    return ran ? text : "the fork failed: " + text;
}

} // namespace

// The memory a decode has is the smaller of its bound and what the program's
// own limit leaves: a 64 x 64 picture decodes at 8192 under a limit that
// leaves less than the 13888 MB asked there (as under `ulimit -v 4000000`)
// and at 1024 under one that leaves less than 1792 MB (`ulimit -v 400000`); a
// picture that needs more than the limit leaves is refused naming it, and
// more than its bound, naming the bound. The sanitized test tree cannot run
// under a real RLIMIT_AS: the test hook stands for what the limit leaves.
TEST(ImageDecode, Jpeg2000MemoryIsWhatTheProgramsOwnLimitLeaves)
{
    const std::string folder = SharedLogFolder("qm-jp2-limits-memory");
    InitLog(TString(folder.c_str()));
    ASSERT_TRUE(RegisterJp2Picture("limits64-8192.jp2", {64, 64, 3, 90, true}));
    ASSERT_TRUE(RegisterJp2Picture("limits64-1024.jp2", {64, 64, 3, 90, true}));
    // Four components of 1024 x 1024 take 16 MB as the library holds them.
    ASSERT_TRUE(RegisterJp2Picture("limits1024x4-left.jp2", {1024, 1024, 4, 200, true}));
    ASSERT_TRUE(RegisterJp2Picture("limits1024x4-bound.jp2", {1024, 1024, 4, 200, true}));
    struct TCase
    {
        const char* file;
        int maxSide;
        uint64_t bound; // 0: the side limit's
        uint64_t left;
        const char* logged; // null: decodes
    } cases[] = {
        {"limits64-8192.jp2", 8192, 0, 3500 * kMB, nullptr},
        {"limits64-1024.jp2", 1024, 0, 300 * kMB, nullptr},
        {"limits1024x4-left.jp2", 1024, 0, 8 * kMB,
         "decoding needs more than the 8 MB of memory the program's own limit leaves"},
        {"limits1024x4-bound.jp2", 1024, 8 * kMB, 300 * kMB, "decoding needs more than 8 MB of memory"},
    };
    for (const TCase& c : cases)
    {
        render::test::SetJp2DecodeBounds(0, c.bound);
        compat::test::SetBoundedTaskMemoryLeft(c.left);
        EXPECT_EQ(DecodeJp2At(c.file, c.maxSide), c.logged == nullptr) << c.file;
    }
    compat::test::SetBoundedTaskMemoryLeft(0);
    render::test::SetJp2DecodeBounds(0, 0);
    const std::string text = ReadLog(folder);
    for (const TCase& c : cases)
    {
        EXPECT_EQ(LoggedReason(text, c.file), c.logged ? c.logged : "") << c.file << "\n" << text;
    }
}

// The CPU time a decode has is the smaller of its bound and what the
// program's own limit allows, run for real under `ulimit -t 2` (soft and
// hard, as an unprivileged user): a 64 x 64 picture decodes at 8192, whose
// bound asks 335 s, and a picture that holds the library longer is refused
// naming the program's limit; asked for again, it is refused at once, with
// no second decode.
TEST(ImageDecode, Jpeg2000CpuIsWhatTheProgramsOwnLimitAllows)
{
    const std::string folder = SharedLogFolder("qm-jp2-limits-cpu");
    ASSERT_TRUE(RegisterJp2Picture("limits64-cpu.jp2", {64, 64, 3, 90, true}));
    ASSERT_TRUE(RegisterImageFixture("slow-positions.j2k", "limits-slow.j2k"));
    EXPECT_EQ(DecodeUnderOwnLimit(
                  folder, RLIMIT_CPU, 2,
                  {{"limits64-cpu.jp2", 8192}, {"limits-slow.j2k", 1024}, {"limits-slow.j2k", 1024}}, true),
              "decoded refused refused and lived after 2 decodes");
    const std::string log = ReadLog(folder);
    EXPECT_EQ(LoggedReason(log, "limits64-cpu.jp2"), "") << log;
    EXPECT_EQ(LoggedReason(log, "limits-slow.j2k"),
              "decoding takes more than the 2 s of CPU the program's own limit allows")
        << log;
}

// Under the program's own file-size limit (`ulimit -f 1000`, set for real
// as an unprivileged user), which holds the decode's shared memory as it
// holds a file, a picture whose pixels need more is refused naming the
// limit, and the program lives on; one whose pixels fit decodes.
TEST(ImageDecode, Jpeg2000PixelsPastTheProgramsFileSizeLimitAreRefused)
{
    const std::string folder = SharedLogFolder("qm-jp2-limits-filesize");
    ASSERT_TRUE(RegisterJp2Picture("filesize256.jp2", {256, 256, 3, 90, true}));
    ASSERT_TRUE(RegisterJp2Picture("filesize512.jp2", {512, 512, 3, 90, true}));
    ASSERT_TRUE(RegisterJp2Picture("filesize1024.jp2", {1024, 1024, 4, 90, true}));
    EXPECT_EQ(DecodeUnderOwnLimit(
                  folder, RLIMIT_FSIZE, 1000 << 10,
                  {{"filesize256.jp2", 1024}, {"filesize512.jp2", 1024}, {"filesize1024.jp2", 1024}}),
              "decoded refused refused and lived");
    const std::string log = ReadLog(folder);
    EXPECT_EQ(LoggedReason(log, "filesize256.jp2"), "") << log;
    EXPECT_EQ(LoggedReason(log, "filesize512.jp2"),
              "decoding needs 1025 KB of shared memory, more than the 1000 KB the program's own file-size "
              "limit allows")
        << log;
    EXPECT_EQ(LoggedReason(log, "filesize1024.jp2"),
              "decoding needs 4097 KB of shared memory, more than the 1000 KB the program's own file-size "
              "limit allows")
        << log;
}

// The same where only the soft file-size limit is lowered (`ulimit -S -f
// 1000`), the hard one left unlimited: the soft limit is the one that holds,
// and is named.
TEST(ImageDecode, Jpeg2000PixelsPastTheProgramsSoftFileSizeLimitAreRefused)
{
    const std::string folder = SharedLogFolder("qm-jp2-limits-softfilesize");
    ASSERT_TRUE(RegisterJp2Picture("softfilesize256.jp2", {256, 256, 3, 90, true}));
    ASSERT_TRUE(RegisterJp2Picture("softfilesize512.jp2", {512, 512, 3, 90, true}));
    EXPECT_EQ(DecodeUnderOwnLimit(folder, RLIMIT_FSIZE, 1000 << 10,
                                  {{"softfilesize256.jp2", 1024}, {"softfilesize512.jp2", 1024}}, false,
                                  RLIM_INFINITY),
              "decoded refused and lived");
    const std::string log = ReadLog(folder);
    EXPECT_EQ(LoggedReason(log, "softfilesize256.jp2"), "") << log;
    EXPECT_EQ(LoggedReason(log, "softfilesize512.jp2"),
              "decoding needs 1025 KB of shared memory, more than the 1000 KB the program's own file-size "
              "limit allows")
        << log;
}

// Where no pending signal is left (`ulimit -i 0`, set for real as an
// unprivileged user) the copy cannot make a CPU timer of its own: a small
// picture decodes all the same, and a picture that holds the library longer
// is refused at the CPU bound, naming it.
TEST(ImageDecode, Jpeg2000CpuBoundHoldsWithNoPendingSignalLeft)
{
    const std::string folder = SharedLogFolder("qm-jp2-limits-sigpending");
    ASSERT_TRUE(RegisterJp2Picture("sigpending64.jp2", {64, 64, 3, 90, true}));
    ASSERT_TRUE(RegisterImageFixture("slow-positions.j2k", "sigpending-slow.j2k"));
    EXPECT_EQ(DecodeUnderOwnLimit(folder, RLIMIT_SIGPENDING, 0,
                                  {{"sigpending64.jp2", 1024}, {"sigpending-slow.j2k", 1024, 500}}),
              "decoded refused and lived");
    const std::string log = ReadLog(folder);
    EXPECT_EQ(LoggedReason(log, "sigpending64.jp2"), "") << log;
    EXPECT_EQ(LoggedReason(log, "sigpending-slow.j2k"), "decoding takes more than 0.5 s of CPU") << log;
}

// A copy that can bound its CPU time by no timer at all decodes nothing: the
// picture is refused with a line that says why.
TEST(ImageDecode, Jpeg2000CpuBoundThatCannotBeSetRefusesThePicture)
{
    const std::string folder = SharedLogFolder("qm-jp2-limits-notimer");
    InitLog(TString(folder.c_str()));
    ASSERT_TRUE(RegisterJp2Picture("notimer64.jp2", {64, 64, 3, 90, true}));
    compat::test::SetBoundedTaskTimersRefused(true, true);
    const bool decoded = DecodeJp2At("notimer64.jp2", 1024);
    compat::test::SetBoundedTaskTimersRefused(false, false);
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(DecodeJp2At("notimer64.jp2", 1024));
    const std::string log = ReadLog(folder);
    EXPECT_EQ(LoggedReason(log, "notimer64.jp2"),
              "the decoder could not be started (its CPU time cannot be bounded: Resource temporarily "
              "unavailable)")
        << log;
}

namespace
{

// Runs `work` on a thread of its own whose stack has `bytes`, as the main
// thread of a program started under `ulimit -s` of that size has, with a
// megabyte below it that cannot be touched, as the kernel keeps below such a
// stack (a page alone would let a large buffer reach past it); false when no
// such thread could be made. Past its stack the thread crashes the process.
// The stack is the test's own: a sanitizer raises the size of a stack it is
// only asked for.
bool RunOnStackOf(size_t bytes, const std::function<void()>& work)
{
    const size_t guard = size_t{1} << 20;
    void* mapped = mmap(nullptr, guard + bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
    {
        return false;
    }
    pthread_attr_t attributes;
    pthread_t thread;
    bool made = false;
    if (mprotect(mapped, guard, PROT_NONE) == 0 && pthread_attr_init(&attributes) == 0)
    {
        made = pthread_attr_setstack(&attributes, static_cast<char*>(mapped) + guard, bytes) == 0 &&
               pthread_create(
                   &thread, &attributes,
                   [](void* job) -> void*
                   {
                       (*static_cast<const std::function<void()>*>(job))();
                       return nullptr;
                   },
                   const_cast<std::function<void()>*>(&work)) == 0;
        pthread_attr_destroy(&attributes);
    }
    const bool joined = made && pthread_join(thread, nullptr) == 0;
    munmap(mapped, guard + bytes);
    return joined;
}

} // namespace

// A picture refused at a bound is refused as before on a thread whose stack
// is no larger than `ulimit -s 64` leaves: neither the decode asked of the
// copy nor the digest that remembers the refusal, nor the refusal given again
// from memory, needs more stack than that. Run in a fork, as a thread that
// passes its stack ends the process.
TEST(ImageDecode, Jpeg2000RefusalNeedsNoLargeStack)
{
    const std::string folder = SharedLogFolder("qm-jp2-small-stack");
    ASSERT_TRUE(RegisterJp2Picture("smallstack1024x4.jp2", {1024, 1024, 4, 200, true}));
    std::string text;
    const bool ran = forkedrun::RunForked(
        [&]
        {
            InitLog(TString(folder.c_str()));
            // Four components of 1024 x 1024 take 16 MB as the library holds them.
            render::test::SetJp2DecodeBounds(0, 8 * kMB);
            std::string out;
            const bool threaded =
                RunOnStackOf(64 << 10,
                             [&]
                             {
                                 for (int i = 0; i < 2; ++i)
                                 {
                                     const uint64_t before = Jp2DecodesApart();
                                     out +=
                                         DecodeJp2At("smallstack1024x4.jp2", 1024) ? "decoded " : "refused ";
                                     out += std::to_string(Jp2DecodesApart() - before) + " ";
                                 }
                             });
            render::test::SetJp2DecodeBounds(0, 0);
            InitLog(TString());
            return threaded ? out + "and lived" : std::string("no thread of that stack");
        },
        text);
    EXPECT_TRUE(ran) << text;
    EXPECT_EQ(text, "refused 1 refused 0 and lived");
    const std::string log = ReadLog(folder);
    EXPECT_EQ(LoggedReason(log, "smallstack1024x4.jp2"), "decoding needs more than 8 MB of memory") << log;
}

// Where too many files are open for the decoder's shared blocks (each is a
// file of its own), the picture is refused naming the open-files limit, not
// as if memory were short.
TEST(ImageDecode, Jpeg2000RefusedAtTheOpenFilesLimitSaysSo)
{
    const std::string folder = SharedLogFolder("qm-jp2-open-files");
    ASSERT_TRUE(RegisterJp2Picture("openfiles64.jp2", {64, 64, 3, 90, true}));
    ASSERT_TRUE(RegisterJp2Picture("openfiles64-first.jp2", {64, 64, 3, 90, true}));
    std::string text;
    const bool ran = forkedrun::RunForked(
        [&]
        {
            InitLog(TString(folder.c_str()));
            WriteLog("The fork starts"); // the log's file is open from here on
            // One picture read in full before the limit: the sanitizer's
            // check of a type met for the first time needs descriptors of
            // its own, which the limit below would refuse it.
            if (!DecodeJp2At("openfiles64-first.jp2", 1024))
                return std::string("the first picture did not decode");
            if (!LimitOpenFilesTo(1))
                return std::string("the limit cannot be set");
            rlimit files{};
            getrlimit(RLIMIT_NOFILE, &files);
            std::string out = DecodeJp2At("openfiles64.jp2", 1024) ? "decoded " : "refused ";
            InitLog(TString());
            return out + std::to_string(static_cast<unsigned long long>(files.rlim_cur));
        },
        text);
    ASSERT_TRUE(ran) << text;
    ASSERT_EQ(text.rfind("refused ", 0), 0u) << text;
    const std::string log = ReadLog(folder);
    EXPECT_EQ(LoggedReason(log, "openfiles64.jp2"), "the decoder's shared memory cannot be had: too many "
                                                    "open files: the program's own open-files limit (" +
                                                        text.substr(8) + ") is reached")
        << log;
}

// A crash of the library costs only the picture it was decoding.
TEST(ImageDecode, Jpeg2000DecoderCrashCostsOnlyThePicture)
{
    std::string folder = ::testing::TempDir() + "qm-imagedecode-crash";
    std::remove((folder + "/logfile.txt").c_str());
    InitLog(TString(folder.c_str()));
    render::test::CrashJp2Decoder(true);
    const bool crashed = DecodeJp2At(ImagePath("rgba.jp2"), 1024);
    render::test::CrashJp2Decoder(false);
    EXPECT_FALSE(crashed);
    ExpectGoodPictureDecodes("a crash");
    const std::string text = ReadLog(folder);
    EXPECT_EQ(LoggedReason(text, "rgba.jp2"), "the decoder ended (signal 11, Segmentation fault)") << text;
}

// Pictures decode apart from several threads at once, each its own.
TEST(ImageDecode, Jpeg2000DecodesFromSeveralThreadsAtOnce)
{
    RegisterImageFixtures({"rgb.jp2", "rgba.jp2", "grey.jp2"});
    ASSERT_TRUE(RegisterJp2Picture("threads64.jp2", {64, 48, 3, 77, true}));
    TDecoded rgb(TDecoder::Jpeg2000, "rgb.jp2");
    TDecoded rgba(TDecoder::Jpeg2000, "rgba.jp2");
    TDecoded grey(TDecoder::Jpeg2000, "grey.jp2");
    TDecoded flat(TDecoder::Jpeg2000, "threads64.jp2");
    const TDecoded* expected[] = {&rgb, &rgba, &grey, &flat};
    for (const TDecoded* d : expected)
    {
        ASSERT_TRUE(d->ok);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 3; ++round)
                {
                    static const char* const kNames[] = {"rgb.jp2", "rgba.jp2", "grey.jp2", "threads64.jp2"};
                    const TDecoded& want = *expected[(t + round) % 4];
                    uint32_t* pixels = nullptr;
                    int width = 0, height = 0, side = 0, alpha = 0;
                    const bool ok =
                        DecodeJpeg2000(kNames[(t + round) % 4], &pixels, &width, &height, &side, &alpha);
                    const size_t count = static_cast<size_t>(want.side) * static_cast<size_t>(want.side);
                    if (!ok || side != want.side || alpha != want.alpha ||
                        !std::equal(want.pixels, want.pixels + count, pixels))
                    {
                        ++wrong;
                    }
                    ReleaseJpeg2000Image(pixels);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// The bounds of a decode follow the side limit: 20 s of CPU and 1792 MB at the
// plain limit of 1024 (and below it), growing with the limit's area and no
// faster; the caller waits four times the CPU time and 10 s more.
TEST(ImageDecode, Jpeg2000BoundsFollowTheSideLimit)
{
    struct TCase
    {
        int maxSide;
        int cpuMilliseconds;
        uint64_t memoryMegabytes;
        int wallMilliseconds;
    } cases[] = {
        {256, 20000, 1792, 90000},   {1024, 20000, 1792, 90000},  {1536, 26250, 2032, 115000},
        {2048, 35000, 2368, 150000}, {4096, 95000, 4672, 390000}, {8192, 335000, 13888, 1350000},
        {0, 335000, 13888, 1350000},
    };
    for (const TCase& c : cases)
    {
        const TJp2Bounds bounds = Jp2DecodeBounds(c.maxSide);
        EXPECT_EQ(bounds.cpuMilliseconds, c.cpuMilliseconds) << c.maxSide;
        EXPECT_EQ(bounds.memoryBytes, c.memoryMegabytes << 20) << c.maxSide;
        EXPECT_EQ(bounds.wallMilliseconds, c.wallMilliseconds) << c.maxSide;
    }
    for (int side = 1024; side < 8192; side *= 2)
    {
        const TJp2Bounds small = Jp2DecodeBounds(side);
        const TJp2Bounds large = Jp2DecodeBounds(side * 2);
        EXPECT_LE(large.cpuMilliseconds, 4 * small.cpuMilliseconds) << side;
        EXPECT_LE(large.memoryBytes, 4 * small.memoryBytes) << side;
    }
    // The test hook replaces them until set back.
    render::test::SetJp2DecodeBounds(250, uint64_t{1} << 20);
    EXPECT_EQ(Jp2DecodeBounds(1024).cpuMilliseconds, 250);
    EXPECT_EQ(Jp2DecodeBounds(1024).memoryBytes, uint64_t{1} << 20);
    EXPECT_EQ(Jp2DecodeBounds(1024).wallMilliseconds, 11000);
    render::test::SetJp2DecodeBounds(0, 0);
    EXPECT_EQ(Jp2DecodeBounds(1024).cpuMilliseconds, 20000);
}
