// 256-bit span loops of the software rasteriser, for processors with AVX2: eight
// bilinear or row-copied pixels at a time with the same arithmetic as the other
// loops. Chosen at run time; elsewhere the 128-bit loops do all the work.
#include "compat/video/rasterspan.h"

#include <immintrin.h>

namespace compat::raster::detail
{
bool gUseAvx2 = __builtin_cpu_supports("avx2");

#define QM_AVX2 __attribute__((target("avx2")))

// Div255 for lanes up to 255 * 255: ((x + 128) * 257) >> 16 is the same number as
// (t + (t >> 8)) >> 8 with t = x + 128, in two instructions instead of four.
QM_AVX2 inline __m256i Div255x16(__m256i x)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

QM_AVX2 inline __m256i Lo16x(__m256i v)
{
    return _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
}
QM_AVX2 inline __m256i Hi16x(__m256i v)
{
    return _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
}

QM_AVX2 inline __m256i AlphaLanes8(__m256i v16)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v16, _MM_SHUFFLE(3, 3, 3, 3)),
                                  _MM_SHUFFLE(3, 3, 3, 3));
}

// The alphas of the pixels Lo16x (or Hi16x) would widen, each in its pixel's four
// 16-bit lanes, straight from the packed pixels in one shuffle.
QM_AVX2 inline __m256i AlphaLo16x(__m256i v)
{
    const __m256i pick = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, //
                                          3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    return _mm256_shuffle_epi8(v, pick);
}
QM_AVX2 inline __m256i AlphaHi16x(__m256i v)
{
    const __m256i pick = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, //
                                          11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(v, pick);
}

QM_AVX2 inline __m256i Modulate8(__m256i a, __m256i b)
{
    return _mm256_packus_epi16(Div255x16(_mm256_mullo_epi16(Lo16x(a), Lo16x(b))),
                               Div255x16(_mm256_mullo_epi16(Hi16x(a), Hi16x(b))));
}

template <BlendKind B> QM_AVX2 inline __m256i Blend8(__m256i src, __m256i dst)
{
    if constexpr (B == BlendKind::None)
        return src;
    else if constexpr (B == BlendKind::OneOne)
        return _mm256_adds_epu8(src, dst);
    else
    {
        __m256i s0 = Lo16x(src), s1 = Hi16x(src), d0 = Lo16x(dst), d1 = Hi16x(dst);
        const __m256i k = _mm256_set1_epi16(255);
        __m256i r0, r1;
        if constexpr (B == BlendKind::Alpha)
        {
            __m256i a0 = AlphaLo16x(src), a1 = AlphaHi16x(src);
            r0 = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(s0, a0),
                                            _mm256_mullo_epi16(d0, _mm256_sub_epi16(k, a0))));
            r1 = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(s1, a1),
                                            _mm256_mullo_epi16(d1, _mm256_sub_epi16(k, a1))));
            return _mm256_packus_epi16(r0, r1);
        }
        else if constexpr (B == BlendKind::Add)
        {
            r0 = Div255x16(_mm256_mullo_epi16(s0, AlphaLanes8(s0)));
            r1 = Div255x16(_mm256_mullo_epi16(s1, AlphaLanes8(s1)));
            return _mm256_adds_epu8(dst, _mm256_packus_epi16(r0, r1));
        }
        else if constexpr (B == BlendKind::Sub)
        {
            r0 = Div255x16(_mm256_mullo_epi16(d0, _mm256_sub_epi16(k, s0)));
            r1 = Div255x16(_mm256_mullo_epi16(d1, _mm256_sub_epi16(k, s1)));
            return _mm256_packus_epi16(r0, r1);
        }
        else
        {
            r0 = Div255x16(_mm256_mullo_epi16(d0, s0));
            r1 = Div255x16(_mm256_mullo_epi16(d1, s1));
            return _mm256_packus_epi16(r0, r1);
        }
    }
}

// Two texel pairs (two adjacent texels each) of pixels P, P + 1 in the low
// 128-bit lane and P + 4, P + 5 in the high one, as 16-bit channels: the first
// texels of the pairs in `first`, the second ones in `second`.
template <int P>
QM_AVX2 __attribute__((always_inline)) inline void LoadPairs(const uint32_t* tex, const int* ix,
                                                             __m256i* first, __m256i* second)
{
    auto two = [&](int a, int b)
    {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tex + ix[a]));
        return _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(tex + ix[b])));
    };
    __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(two(P, P + 1)), two(P + 4, P + 5), 1);
    // c0(p) c1(p) c0(q) c1(q) -> c0(p) c0(q) c1(p) c1(q), per lane.
    v = _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
    *first = _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
    *second = _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
}

// a + ((b - a) * f + 128 >> 8) per 16-bit lane, for a and b up to 255 and `f2`
// twice a weight f of 0..256: the same number as (a * (256 - f) + b * f + 128) >> 8,
// since a * 256 takes nothing from the rounding. The product is formed by the
// rounding high multiply: ((b - a) * 64) * (2 * f) = (b - a) * f * 2^7, and
// (x + 2^14) >> 15 of that is (y + 128) >> 8 of y = (b - a) * f.
QM_AVX2 __attribute__((always_inline)) inline __m256i Lerp16(__m256i a, __m256i b, __m256i f2)
{
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 6), f2));
}

// The filtered pixels P, P + 1, P + 4 and P + 5 as 16-bit channels; `fx2` and
// `fy2` hold twice each pixel's weights in 32-bit lanes.
template <int P>
QM_AVX2 __attribute__((always_inline)) inline __m256i FilterFour(const uint32_t* tex, int pitch,
                                                                 const int* ix, __m256i fx2, __m256i fy2)
{
    // Each weight into its pixel's four channels.
    const __m256i spread = P == 0
                               ? _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, //
                                                  0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5)
                               : _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, //
                                                  8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    const __m256i wx = _mm256_shuffle_epi8(fx2, spread), wy = _mm256_shuffle_epi8(fy2, spread);
    __m256i t0, t1, b0, b1;
    LoadPairs<P>(tex, ix, &t0, &t1);
    LoadPairs<P>(tex + pitch, ix, &b0, &b1);
    return Lerp16(Lerp16(t0, t1, wx), Lerp16(b0, b1, wx), wy);
}

// Filters eight pixels whose texel pairs start at tex + ix[k], with weights fx and
// fy of 0..256. Texel pairs are read with plain loads (gathers are slow on many
// processors); pixels 0, 1, 4, 5 and 2, 3, 6, 7 are filtered together, which the
// pack puts back in order.
QM_AVX2 __attribute__((always_inline)) inline __m256i Filter8(const uint32_t* tex, int pitch, const int* ix,
                                                              __m256i fx, __m256i fy)
{
    const __m256i fx2 = _mm256_add_epi32(fx, fx), fy2 = _mm256_add_epi32(fy, fy);
    return _mm256_packus_epi16(FilterFour<0>(tex, pitch, ix, fx2, fy2),
                               FilterFour<2>(tex, pitch, ix, fx2, fy2));
}

// Bilinear, clamp addressing, constant diffuse: as many whole blocks of eight as the
// span has. Returns the pixels done; the caller finishes the span.
template <BlendKind B>
QM_AVX2 int SpanBilinearAvx2(const Ctx& c, int64_t s, int64_t t, uint32_t* dst, int n, uint32_t texOr,
                             uint32_t dif, bool whiteDif, uint32_t alphaMin)
{
    const int32_t ds = int32_t(c.dsdx), dt = int32_t(c.dtdx);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i dsv = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.dsLane));
    const __m256i dtv = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.dtLane));
    const __m256i vTexOr = _mm256_set1_epi32(int(texOr)), vDif = _mm256_set1_epi32(int(dif));
    const __m256i vAlphaMin = _mm256_set1_epi32(int(alphaMin) - 1);
    const __m256i minus1 = _mm256_set1_epi32(-1), zero8 = _mm256_setzero_si256();
    const __m256i twm2 = _mm256_set1_epi32(c.tw - 2), thm2 = _mm256_set1_epi32(c.th - 2);
    const __m256i pitchPair = _mm256_set1_epi32(int(uint32_t(c.tpitch) << 16 | 1u));
    const __m256i k255 = _mm256_set1_epi32(255), k256 = _mm256_set1_epi32(256);
    // The span's last block is masked: the pixels past its end are computed (from
    // clamped texels) but neither read from nor written to the row.
    for (int i = 0; i < n; i += 8, s += 8 * int64_t(ds), t += 8 * int64_t(dt))
    {
        const bool whole = n - i >= 8;
        const __m256i live = whole ? minus1 : _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane);
        __m256i S = _mm256_add_epi32(_mm256_set1_epi32(int32_t(s)), dsv),
                T = _mm256_add_epi32(_mm256_set1_epi32(int32_t(t)), dtv);
        __m256i X = _mm256_srai_epi32(S, 16), Y = _mm256_srai_epi32(T, 16);
        __m256i fx = _mm256_and_si256(_mm256_srli_epi32(S, 8), k255);
        __m256i fy = _mm256_and_si256(_mm256_srli_epi32(T, 8), k255);
        // Clamp addressing as a choice of pair and weight: left of the texture the pair
        // starts at 0 with all weight on it, right of it the pair ends at the last texel
        // with all weight there; the same texels as clamping each tap.
        __m256i below = _mm256_cmpgt_epi32(zero8, X), above = _mm256_cmpgt_epi32(X, twm2);
        fx = _mm256_blendv_epi8(_mm256_andnot_si256(below, fx), k256, above);
        X = _mm256_min_epi32(_mm256_max_epi32(X, zero8), twm2);
        below = _mm256_cmpgt_epi32(zero8, Y);
        above = _mm256_cmpgt_epi32(Y, thm2);
        fy = _mm256_blendv_epi8(_mm256_andnot_si256(below, fy), k256, above);
        Y = _mm256_min_epi32(_mm256_max_epi32(Y, zero8), thm2);
        alignas(32) int ix[8];
        // Y * pitch + X in one multiply-add of 16-bit halves (both are below 32768 here).
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix),
                           _mm256_madd_epi16(_mm256_or_si256(X, _mm256_slli_epi32(Y, 16)), pitchPair));
        __m256i texel = Filter8(c.tex, c.tpitch, ix, fx, fy);
        texel = _mm256_or_si256(texel, vTexOr);
        __m256i src = whiteDif ? texel : Modulate8(texel, vDif);
        int* dp = reinterpret_cast<int*>(dst + i);
        __m256i pass = live;
        if (alphaMin)
            pass = _mm256_and_si256(pass, _mm256_cmpgt_epi32(_mm256_srli_epi32(src, 24), vAlphaMin));
        if (_mm256_movemask_epi8(pass) == 0)
            continue;
        if constexpr (B == BlendKind::Alpha)
        {
            if (whole && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(src, 24), k255)) == -1)
            {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), src);
                continue;
            }
        }
        if (whole)
        {
            // Plain loads and stores; pixels the alpha test refuses go back as they were.
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dp));
            __m256i out = Blend8<B>(src, d);
            if (alphaMin)
                out = _mm256_blendv_epi8(d, out, pass);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), out);
            continue;
        }
        __m256i d = _mm256_maskload_epi32(dp, live);
        __m256i out = Blend8<B>(src, d);
        _mm256_maskstore_epi32(dp, pass, out);
    }
    return n;
}

// Texels of a row as ARGB words, straight from memory.
struct WordTexels
{
    const uint32_t* tp;
    QM_AVX2 __m256i Load(int i) const { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tp + i)); }
    // The first m (< 8) texels from i; nothing past them is read.
    QM_AVX2 __m256i LoadPart(int i, int m, __m256i live) const
    {
        (void)m;
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(tp + i), live);
    }
};

// Texels of a one-colour row, rebuilt from its alpha bytes: the same words from a
// quarter of the memory.
struct AlphaTexels
{
    const uint8_t* ap;
    uint32_t rgb;
    QM_AVX2 __m256i Widen(__m128i bytes) const
    {
        return _mm256_or_si256(_mm256_slli_epi32(_mm256_cvtepu8_epi32(bytes), 24),
                               _mm256_set1_epi32(int(rgb)));
    }
    QM_AVX2 __m256i Load(int i) const
    {
        return Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ap + i)));
    }
    QM_AVX2 __m256i LoadPart(int i, int m, __m256i live) const
    {
        alignas(8) uint8_t part[8] = {};
        for (int k = 0; k < m; ++k)
            part[k] = ap[i + k];
        return _mm256_and_si256(Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(part))), live);
    }
};

// Point sampling one texel per pixel along a texture row, eight pixels at a time.
template <BlendKind B, class Texels>
QM_AVX2 int SpanRowAvx2(const Texels& texels, uint32_t* dst, int n, uint32_t texOr, uint32_t dif,
                        bool whiteDif, uint32_t alphaMin)
{
    const __m256i vTexOr = _mm256_set1_epi32(int(texOr)), vDif = _mm256_set1_epi32(int(dif));
    const __m256i vAlphaMin = _mm256_set1_epi32(int(alphaMin) - 1), k255 = _mm256_set1_epi32(255);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), minus1 = _mm256_set1_epi32(-1);
    // Whole blocks take plain loads and stores (pixels the alpha test refuses are
    // written back as they were); the last block is masked so that nothing past
    // the span is read or written.
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        __m256i texel = _mm256_or_si256(texels.Load(i), vTexOr);
        __m256i src = whiteDif ? texel : Modulate8(texel, vDif);
        __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
        const __m256i alpha = _mm256_srli_epi32(src, 24);
        int passBits = -1;
        __m256i pass = minus1;
        if (alphaMin)
        {
            pass = _mm256_cmpgt_epi32(alpha, vAlphaMin);
            passBits = _mm256_movemask_epi8(pass);
            if (passBits == 0)
                continue;
        }
        if constexpr (B == BlendKind::Alpha)
        {
            const int opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, k255));
            if (opaque == -1)
            {
                _mm256_storeu_si256(dp, src);
                continue;
            }
            // Wholly transparent pixels leave the row as it is.
            if (_mm256_testz_si256(alpha, alpha))
                continue;
        }
        const __m256i d = _mm256_loadu_si256(dp);
        __m256i out = Blend8<B>(src, d);
        if (passBits != -1)
            out = _mm256_blendv_epi8(d, out, pass);
        _mm256_storeu_si256(dp, out);
    }
    if (i < n)
    {
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lane);
        __m256i texel = _mm256_or_si256(texels.LoadPart(i, n - i, live), vTexOr);
        __m256i src = whiteDif ? texel : Modulate8(texel, vDif);
        int* dp = reinterpret_cast<int*>(dst + i);
        __m256i pass = live;
        if (alphaMin)
            pass = _mm256_and_si256(pass, _mm256_cmpgt_epi32(_mm256_srli_epi32(src, 24), vAlphaMin));
        if (_mm256_movemask_epi8(pass) != 0)
        {
            __m256i d = _mm256_maskload_epi32(dp, live);
            _mm256_maskstore_epi32(dp, pass, Blend8<B>(src, d));
        }
    }
    return n;
}

template <BlendKind B>
int SpanRowWide(const uint32_t* tp, uint32_t* dst, int n, uint32_t texOr, uint32_t dif, bool whiteDif,
                uint32_t alphaMin)
{
    if constexpr (B == BlendKind::Other)
        return 0;
    else
        return gUseAvx2 ? SpanRowAvx2<B>(WordTexels{tp}, dst, n, texOr, dif, whiteDif, alphaMin) : 0;
}

template <BlendKind B>
int SpanAlphaRowWide(const uint8_t* ap, uint32_t rgb, uint32_t* dst, int n, uint32_t texOr, uint32_t dif,
                     bool whiteDif, uint32_t alphaMin)
{
    if constexpr (B == BlendKind::Other)
        return 0;
    else
        return gUseAvx2 ? SpanRowAvx2<B>(AlphaTexels{ap, rgb}, dst, n, texOr, dif, whiteDif, alphaMin) : 0;
}

template <BlendKind B>
int SpanBilinearWide(const Ctx& c, int64_t s, int64_t t, uint32_t* dst, int n, uint32_t texOr, uint32_t dif,
                     bool whiteDif, uint32_t alphaMin)
{
    if constexpr (B == BlendKind::Other)
        return 0;
    else
        return gUseAvx2 && c.tw >= 2 && c.th >= 2
                   ? SpanBilinearAvx2<B>(c, s, t, dst, n, texOr, dif, whiteDif, alphaMin)
                   : 0;
}

// The loops the 128-bit span functions call.
#define QM_WIDE_INSTANCES(B)                                                                                 \
    template int SpanBilinearWide<B>(const Ctx&, int64_t, int64_t, uint32_t*, int, uint32_t, uint32_t, bool, \
                                     uint32_t);                                                              \
    template int SpanRowWide<B>(const uint32_t*, uint32_t*, int, uint32_t, uint32_t, bool, uint32_t);        \
    template int SpanAlphaRowWide<B>(const uint8_t*, uint32_t, uint32_t*, int, uint32_t, uint32_t, bool,     \
                                     uint32_t);
QM_WIDE_INSTANCES(BlendKind::None)
QM_WIDE_INSTANCES(BlendKind::Alpha)
QM_WIDE_INSTANCES(BlendKind::Add)
QM_WIDE_INSTANCES(BlendKind::Sub)
QM_WIDE_INSTANCES(BlendKind::Mul)
QM_WIDE_INSTANCES(BlendKind::OneOne)
QM_WIDE_INSTANCES(BlendKind::Other)
#undef QM_WIDE_INSTANCES
} // namespace compat::raster::detail
