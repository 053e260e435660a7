#include "compat/window/picturescale.h"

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
__attribute__((target("avx2"))) void EnlargeRowAvx2(const uint32_t* in, int width, uint32_t* out, int outW,
                                                    const int* base, const int32_t* lanes)
{
    const bool aligned = (reinterpret_cast<uintptr_t>(out) & 31) == 0;
    int x = 0;
    for (; x + 8 <= outW && base[x / 8] + 8 <= width; x += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + base[x / 8]));
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + x));
        const __m256i pixels = _mm256_permutevar8x32_epi32(v, k);
        if (aligned)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), pixels);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), pixels);
    }
    for (; x < outW; ++x)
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
} // namespace

void ScalePicture(const uint32_t* pixels, int width, int height, int pitchInPixels, uint8_t* out, int outW,
                  int outH, size_t outPitch)
{
    if (width <= 0 || height <= 0 || outW <= 0 || outH <= 0)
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
    for (int y = 0; y < outH; ++y)
    {
        uint32_t* row = reinterpret_cast<uint32_t*>(out + size_t(y) * outPitch);
        const int from = int(((2 * int64_t(y) + 1) * height) / (2 * int64_t(outH)));
        const uint32_t* in = pixels + size_t(from) * pitchInPixels;
        // Rows shown twice are made twice from the picture, which is in the cache,
        // rather than read back from the output, which is not.
        if (outW == width)
        {
            if (gAvx2)
                StreamRowAvx2(in, row, width);
            else
                std::memcpy(row, in, size_t(width) * 4);
        }
        else if (enlarge)
            EnlargeRowAvx2(in, width, row, outW, c.base.data(), c.lanes.data());
        else
            for (int x = 0; x < outW; ++x)
                row[x] = in[c.column[size_t(x)]];
    }
    if (gAvx2)
        _mm_sfence();
}
} // namespace compat
