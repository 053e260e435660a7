// Small reference pictures for pixel tests: PNG reading and writing, and a
// comparison with a per-channel tolerance. QM_UPDATE_REFERENCES=1 writes the
// picture instead of comparing (look at the pictures before committing them).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

struct Picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

inline bool ReadPng(const std::string& path, Picture& out)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.argb.resize(size_t(out.width) * out.height);
    return png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr) != 0;
}

inline bool WritePng(const std::string& path, const Picture& picture)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = unsigned(picture.width);
    image.height = unsigned(picture.height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.argb.data(), 0, nullptr) != 0;
}

// A frame for a person to look at: written as "<name>.png" into the folder
// QM_SCREENSHOT_DIR names, nothing when it is unset. `pixel` reads the
// frame's colour (0xRRGGBB) at a point.
inline void KeepScreenshot(const std::string& name, const std::function<uint32_t(int, int)>& pixel,
                           int width = 800, int height = 600)
{
    const char* folder = std::getenv("QM_SCREENSHOT_DIR");
    if (!folder)
        return;
    Picture shot;
    shot.width = width;
    shot.height = height;
    shot.argb.reserve(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shot.argb.push_back(0xFF000000u | pixel(x, y));
    WritePng(std::string(folder) + "/" + name + ".png", shot);
}

inline void ExpectMatchesPicture(const std::string& path, const Picture& picture, int tolerance = 2)
{
    if (std::getenv("QM_UPDATE_REFERENCES"))
    {
        ASSERT_TRUE(WritePng(path, picture));
        return;
    }
    Picture reference;
    ASSERT_TRUE(ReadPng(path, reference)) << path;
    ASSERT_EQ(reference.width, picture.width);
    ASSERT_EQ(reference.height, picture.height);
    int differing = 0;
    for (size_t i = 0; i < picture.argb.size(); ++i)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int a = int(picture.argb[i] >> shift & 0xFF), b = int(reference.argb[i] >> shift & 0xFF);
            if (std::abs(a - b) > tolerance)
            {
                ++differing;
                break;
            }
        }
    }
    EXPECT_EQ(differing, 0) << path;
}
