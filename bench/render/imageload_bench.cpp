// Loading an 800 x 600 picture: the engine's decoders against the libraries'
// bare decode of the same file into a plain buffer.
#include "bench/render/benchdisplay.h"
#include "compat/testhooks.h"
#include "data/asset.h"
#include "files/assetindex.h"
#include "render/imagedecode.h"
#include "app/tplatform.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "render/ttexturedata.h"
#include "win32/dxdisplayhandler.h"
#include "win32/dxtexturedata.h"
#include "win32/tplatformwin32.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace
{

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A picture with smooth areas and detail, like a painted scene.
std::vector<uint8_t> MakePicture()
{
    // Three bytes a pixel, rows from the top without padding; both encoders below rely on this
    // layout.
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            double wave = std::sin(x * 0.05) * std::cos(y * 0.03);
            // The channels stay within a byte: red runs from 28 to 228, green reaches 799 * 255 /
            // 800 = 254, and blue at most 63 + 159 = 222, so nothing wraps.
            p[0] = static_cast<uint8_t>(128 + 100 * wave);
            p[1] = static_cast<uint8_t>((x * 255) / kWidth);
            p[2] = static_cast<uint8_t>(((x ^ y) & 0x3F) + (y * 160) / kHeight);
        }
    }
    return rgb;
}

std::string FilePath(const char* extension)
{
    return "/tmp/qm-bench-800x600" + std::string(extension);
}

const std::string& PngFile()
{
    // The file is written on the first call in a process; later calls only return its path.
    static const std::string path = []
    {
        std::string p = FilePath(".png");
        std::vector<uint8_t> rgb = MakePicture();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kWidth;
        image.height = kHeight;
        image.format = PNG_FORMAT_RGB;
        // The zero after the pixels is the row stride: libpng then works it out from the width,
        // which fits the unpadded rows.
        png_image_write_to_file(&image, p.c_str(), 0, rgb.data(), 0, nullptr);
        return p;
    }();
    return path;
}

const std::string& JpegFile()
{
    static const std::string path = []
    {
        std::string p = FilePath(".jpg");
        std::vector<uint8_t> rgb = MakePicture();
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        // The error handler goes in before the compressor is created, because creating it can
        // already report an error.
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        std::FILE* f = std::fopen(p.c_str(), "wb");
        jpeg_stdio_dest(&info, f);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Chooses its defaults from in_color_space, so that is set first. The quality follows,
        // since the defaults would overwrite it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        // jpeg_write_scanlines advances next_scanline, which ends the loop after row 599.
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * kWidth * 3];
            jpeg_write_scanlines(&info, &row, 1);
        }
        // Writes out the last buffered data, so the file may be closed only after it.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(f);
        return p;
    }();
    return path;
}

// The engine's name of a benchmark file in /tmp.
TString UserName(const std::string& path)
{
    // Set here as well as in EnsureBenchDisplay, because the plain decode benchmarks run without a
    // display.
    SetFileRoots("/tmp", "/tmp", "/tmp");
    // Skips the five characters of "/tmp/": "/tmp/qm-bench-800x600.png" becomes
    // "user:qm-bench-800x600.png". The path must therefore lie in /tmp.
    return TString("user:") + TString(path.c_str() + 5);
}

void BM_BarePngDecode(benchmark::State& state)
{
    const std::string& path = PngFile();
    // Allocated once outside the loop, so the bare figure holds no cost for the pixel buffer.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, path.c_str());
        // Beginning the read fills in the file's own format. Replacing it before the finish makes
        // libpng convert to four bytes a pixel, with opaque alpha for this RGB file.
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_BarePngDecode)->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state)
{
    const std::string& path = PngFile();
    for (auto _ : state)
    {
        uint32_t* pixels = nullptr;
        int width, height, side, alpha;
        // The name is built inside the loop, so the figure includes that and setting the file
        // roots, besides the decode and the release of the pixels.
        DecodePng(UserName(path).CStr(), &pixels, &width, &height, &side, &alpha);
        benchmark::DoNotOptimize(pixels);
        ReleasePngImage(pixels);
    }
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_BareJpegDecode(benchmark::State& state)
{
    const std::string& path = JpegFile();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_stdio_src(&info, f);
        jpeg_read_header(&info, TRUE);
        // Has to stand between reading the header, which sets a default output format, and
        // starting the decompression, which fixes it. The extended format needs libjpeg-turbo and
        // matches the PNG benchmark's byte order.
        info.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&info);
        // jpeg_read_scanlines advances output_scanline, and each row is decoded straight into its
        // place in the buffer.
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = &pixels[static_cast<size_t>(info.output_scanline) * kWidth * 4];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(f);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_BareJpegDecode)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state)
{
    const std::string& path = JpegFile();
    for (auto _ : state)
    {
        uint32_t* pixels = nullptr;
        int width, height, side;
        // As in BM_DecodePng, building the name and releasing the pixels are part of the time.
        DecodeJpeg(UserName(path).CStr(), &pixels, &width, &height, &side);
        benchmark::DoNotOptimize(pixels);
        ReleaseJpegImage(pixels);
    }
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

// Each load decodes anew: the texture is dropped before the next request.
void LoadTexture(benchmark::State& state, const std::string& path)
{
    // The display must exist before a texture is requested, since the check below demands a
    // surface. This setup and the name stay outside the timing.
    EnsureBenchDisplay();
    TString name = UserName(path);
    for (auto _ : state)
    {
        std::shared_ptr<TTexture> texture = TTexture::Get(name);
        // A texture object without a surface counts as a failure too, so a load that stopped
        // halfway does not pass for a fast one.
        if (!texture || !texture->GetSurface())
        {
            state.SkipWithError("the texture did not load onto a surface");
            break;
        }
        benchmark::DoNotOptimize(texture.get());
    }
}

void BM_TextureLoadPng(benchmark::State& state)
{
    LoadTexture(state, PngFile());
}
BENCHMARK(BM_TextureLoadPng)->Unit(benchmark::kMillisecond);

void BM_TextureLoadJpeg(benchmark::State& state)
{
    LoadTexture(state, JpegFile());
}
BENCHMARK(BM_TextureLoadJpeg)->Unit(benchmark::kMillisecond);

// What the stand-in's device costs for one loaded 800 x 600 picture: a
// 1024 x 1024 texture made and filled with the decoded square buffer.
void BM_TextureSurfaceCreateAndUpload(benchmark::State& state)
{
    EnsureBenchDisplay();
    // Filled once before the loop, so making the pixels is not timed.
    std::vector<uint32_t> pixels(1024 * 1024, 0xFF336699u);
    for (auto _ : state)
    {
        // Local to the iteration, so its destruction is timed along with the creation and the
        // upload.
        TDxTextureData data;
        data.mFlags = TTextureData::kAlphaFromImage;
        data.Create(1024, 1024, false);
        // The picture covers only 800 x 600 of the texture, yet Upload is given the full square:
        // 1024 * 1024 pixels of 4 bytes, or 4 MB.
        data.mImageWidth = 800;
        data.mImageHeight = 600;
        data.Upload(1024, 1024, pixels.data());
        benchmark::DoNotOptimize(data.mSurface);
    }
}
BENCHMARK(BM_TextureSurfaceCreateAndUpload)->Unit(benchmark::kMillisecond);

} // namespace
