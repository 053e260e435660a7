// Nearest-pixel scaling of frames onto the window surface.
#include "compat/window/picturescale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
// The picture pixel under each output pixel's centre, one at a time.
uint32_t Expected(const std::vector<uint32_t>& picture, int w, int h, int outW, int outH, int x, int y)
{
    const int sx = int(((2 * int64_t(x) + 1) * w) / (2 * int64_t(outW)));
    const int sy = int(((2 * int64_t(y) + 1) * h) / (2 * int64_t(outH)));
    return picture[size_t(sy) * w + sx];
}
} // namespace

// Enlarged as full screen does (800 x 600 onto 1024 x 768), by odd factors with
// blocks cut at the row's end, copied at the same size, and made smaller: every
// output pixel is the picture pixel under its centre, and nothing is written
// past the output rows.
TEST(PictureScale, EachPixelTakesThePicturePixelUnderItsCentre)
{
    const struct
    {
        int w, h, outW, outH;
    } cases[] = {{800, 600, 1024, 768}, {37, 11, 101, 29},    {5, 3, 8, 8},  {64, 48, 64, 48},
                 {9, 7, 9, 20},         {640, 480, 333, 250}, {1, 1, 17, 5}, {30, 20, 31, 21}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.outW << "x" << c.outH);
        const int pitch = c.w + 3; // rows of the picture with room after them
        std::vector<uint32_t> picture(size_t(pitch) * c.h);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = uint32_t(i * 2654435761u);
        const size_t outPitch = size_t(c.outW + 2) * 4;
        std::vector<uint8_t> out(outPitch * c.outH, 0xAB);
        compat::ScalePicture(picture.data(), c.w, c.h, pitch, out.data(), c.outW, c.outH, outPitch);
        std::vector<uint32_t> dense(size_t(pitch) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                dense[size_t(y) * c.w + x] = picture[size_t(y) * pitch + x];
        for (int y = 0; y < c.outH; ++y)
        {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(out.data() + size_t(y) * outPitch);
            for (int x = 0; x < c.outW; ++x)
                ASSERT_EQ(row[x], Expected(dense, c.w, c.h, c.outW, c.outH, x, y)) << x << "," << y;
            EXPECT_EQ(row[c.outW], 0xABABABABu) << y;
            EXPECT_EQ(row[c.outW + 1], 0xABABABABu) << y;
        }
    }
}
