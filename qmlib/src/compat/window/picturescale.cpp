#include "compat/window/picturescale.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <immintrin.h>

namespace compat
{
namespace
{
const bool gAvx2 = __builtin_cpu_supports("avx2");

// The picture column under the centre of each output column.
int Column(int x, int width, int outW)
{
    return int(((2 * int64_t(x) + 1) * width) / (2 * int64_t(outW)));
}

// One output row enlarged by AVX2: eight output pixels come from at most eight
// neighbouring picture pixels, loaded at once and put in place by one permute.
// `base` holds each block's first picture column, `lanes` the offsets from it;
// blocks whose load would pass the row's end go pixel by pixel. The row goes
// out with streaming stores when aligned: it is for the X server, not for us.
// Output columns [from, to) of the row; `from` is a block's first column.
__attribute__((target("avx2"))) void EnlargeRowAvx2(const uint32_t* in, int width, uint32_t* out, int from, int to,
                                                    int outW, const int* base, const int32_t* lanes)
{
    const bool aligned = (reinterpret_cast<uintptr_t>(out) & 31) == 0;
    int x = from;
    for (; x + 8 <= to && base[x / 8] + 8 <= width; x += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + base[x / 8]));
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + x));
        const __m256i pixels = _mm256_permutevar8x32_epi32(v, k);
        if (aligned)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), pixels);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), pixels);
    }
    for (; x < to; ++x)
        out[x] = in[Column(x, width, outW)];
}

// A row copied with streaming stores where aligned.
__attribute__((target("avx2"))) void StreamRowAvx2(const uint32_t* in, uint32_t* out, int n)
{
    int x = 0;
    for (; x < n && (reinterpret_cast<uintptr_t>(out + x) & 31) != 0; ++x)
        out[x] = in[x];
    for (; x + 8 <= n; x += 8)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)));
    for (; x < n; ++x)
        out[x] = in[x];
}

struct Columns
{
    int width = 0, outW = 0;
    std::vector<int> column;
    std::vector<int> base;      // per block of eight output pixels
    std::vector<int32_t> lanes; // per output pixel: its column less its block's base
};

// The output pixels [outFrom, outTo) along one axis that show picture pixels
// [from, from + count). Output pixel i shows picture pixel
// floor((2i + 1) * size / (2 * outSize)), which grows with i: every i that shows
// one of them lies within floor(from * outSize / size) - 1 and
// floor((from + count) * outSize / size) + 1.
void ScaledSpan(int from, int count, int size, int outSize, int* outFrom, int* outTo)
{
    const int64_t lo = int64_t(from) * outSize / size - 1;
    const int64_t hi = int64_t(from + count) * outSize / size + 2;
    *outFrom = int(std::max<int64_t>(lo, 0));
    *outTo = int(std::min<int64_t>(hi, outSize));
}
} // namespace

void ScalePicture(const uint32_t* pixels, int width, int height, int pitchInPixels, uint8_t* out, int outW,
                  int outH, size_t outPitch)
{
    ScalePictureArea(pixels, width, height, pitchInPixels, out, outW, outH, outPitch, PictureRect{0, 0, outW, outH});
}

void ScalePictureArea(const uint32_t* pixels, int width, int height, int pitchInPixels, uint8_t* out, int outW,
                      int outH, size_t outPitch, const PictureRect& outArea)
{
    if (width <= 0 || height <= 0 || outW <= 0 || outH <= 0)
        return;
    const int y0 = std::max(outArea.y, 0), y1 = std::min(outArea.y + outArea.h, outH);
    int x0 = std::max(outArea.x, 0);
    const int x1 = std::min(outArea.x + outArea.w, outW);
    if (x0 >= x1 || y0 >= y1)
        return;
    // Made again only when the sizes change (a mode or window size change).
    static thread_local Columns columns;
    Columns& c = columns;
    if (c.width != width || c.outW != outW)
    {
        c.width = width;
        c.outW = outW;
        c.column.resize(size_t(outW));
        c.base.assign(size_t(outW + 7) / 8, 0);
        c.lanes.assign(size_t(outW), 0);
        for (int x = 0; x < outW; ++x)
        {
            c.column[size_t(x)] = Column(x, width, outW);
            if (x % 8 == 0)
                c.base[size_t(x / 8)] = c.column[size_t(x)];
            c.lanes[size_t(x)] = c.column[size_t(x)] - c.base[size_t(x / 8)];
        }
    }
    const bool enlarge = gAvx2 && outW >= width;
    // Enlarging goes by blocks of eight output pixels counted from the row's start.
    if (enlarge && outW != width)
        x0 &= ~7;
    for (int y = y0; y < y1; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(out + size_t(y) * outPitch);
        const int from = int(((2 * int64_t(y) + 1) * height) / (2 * int64_t(outH)));
        const uint32_t* in = pixels + size_t(from) * pitchInPixels;
        // Rows shown twice are made twice from the picture, which is in the cache,
        // rather than read back from the output, which is not.
        if (outW == width)
        {
            if (gAvx2)
                StreamRowAvx2(in + x0, row + x0, x1 - x0);
            else
                std::memcpy(row + x0, in + x0, size_t(x1 - x0) * 4);
        }
        else if (enlarge)
            EnlargeRowAvx2(in, width, row, x0, x1, outW, c.base.data(), c.lanes.data());
        else
            for (int x = x0; x < x1; ++x)
                row[x] = in[c.column[size_t(x)]];
    }
    if (gAvx2)
        _mm_sfence();
}

PictureRect ChangedRect(const uint32_t* before, int beforePitch, const uint32_t* after, int afterPitch, int width,
                        int height)
{
    const size_t rowBytes = size_t(width) * 4;
    auto rowDiffers = [&](int y)
    { return std::memcmp(before + size_t(y) * beforePitch, after + size_t(y) * afterPitch, rowBytes) != 0; };
    int top = 0;
    while (top < height && !rowDiffers(top))
        ++top;
    if (top >= height || width <= 0)
        return PictureRect{0, 0, 0, 0};
    int bottom = height - 1;
    while (bottom > top && !rowDiffers(bottom))
        --bottom;
    // Within those rows only columns beyond the bounds found so far can widen
    // them. Eight pixels are compared at once, then one by one.
    constexpr int kBlock = 8;
    auto same = [](const uint32_t* b, const uint32_t* a) { return std::memcmp(b, a, kBlock * 4) == 0; };
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y)
    {
        const uint32_t* b = before + size_t(y) * beforePitch;
        const uint32_t* a = after + size_t(y) * afterPitch;
        int x = 0;
        while (x + kBlock <= left && same(b + x, a + x))
            x += kBlock;
        while (x < left && b[x] == a[x])
            ++x;
        left = std::min(left, x);
        int r = width - 1;
        while (r - (kBlock - 1) > right && same(b + r - (kBlock - 1), a + r - (kBlock - 1)))
            r -= kBlock;
        while (r > right && b[r] == a[r])
            --r;
        right = std::max(right, r);
    }
    return PictureRect{left, top, right - left + 1, bottom - top + 1};
}

PictureRect ScaledArea(const PictureRect& area, int width, int height, int outW, int outH)
{
    if (area.w <= 0 || area.h <= 0 || width <= 0 || height <= 0)
        return PictureRect{0, 0, 0, 0};
    int x0, x1, y0, y1;
    ScaledSpan(area.x, area.w, width, outW, &x0, &x1);
    ScaledSpan(area.y, area.h, height, outH, &y0, &y1);
    if (x0 >= x1 || y0 >= y1)
        return PictureRect{0, 0, 0, 0};
    return PictureRect{x0, y0, x1 - x0, y1 - y0};
}
} // namespace compat
