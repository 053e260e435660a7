// Span loops of the software rasteriser: the general per-pixel path with every
// state, and the 128-bit loops for the common 2-D states (32-bit targets, clamp
// addressing, affine coordinates, no depth), which give the same pixels.
#include "compat/video/rasterspan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace compat::raster::detail
{
// Draws one horizontal run of pixels from a prepared Ctx, through a function chosen from the
// drawing state. FillCommon has to run first: it reduces the state to a blend kind, three colour
// masks and an alpha threshold, and decides whether the fast loops may be used. PickSpan then
// returns the SpanFast instance made for that texture, blend and shading, or SpanGeneric. Affine
// spans start from coordinates evaluated at their left pixel and then step in 16.16 fixed point. A
// run of one colour is reduced by PrepareConstant to a single operation that BlendConstantRun
// applies. Clearing gFastPaths before FillCommon sends everything to SpanGeneric.
bool gFastPaths = true;

// Multiplies two packed colours channel by channel, alpha included. Modulate4 is its four-pixel
// counterpart, and SpanFast finishes its last pixels with this one, so the two have to round alike
// or a seam would show near the right end of a span.
uint32_t Modulate(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= Mul255(Channel(a, i), Channel(b, i)) << (8 * i);
    return out;
}

namespace
{
// Filters along x on both rows first, then along y, rounding to 8 bits after each pass.
// FetchBilinear and BilinearTap round at the same two points; merging the passes here would make
// them differ by one in places. The weights add up to 256: channel values 10 and 20 with fx 128
// give (1280 + 2560 + 128) >> 8 = 15.
uint32_t Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
    {
        uint32_t h0 = (Channel(c00, i) * (256 - fx) + Channel(c10, i) * fx + 128) >> 8;
        uint32_t h1 = (Channel(c01, i) * (256 - fx) + Channel(c11, i) * fx + 128) >> 8;
        out |= ((h0 * (256 - fy) + h1 * fy + 128) >> 8) << (8 * i);
    }
    return out;
}

// Maps any texel index, negative ones included, into 0 to n - 1; n has to be at least 1. Modes
// other than wrap and mirror clamp to the edge texel, border among them, and FillCommon counts on
// that when it lets border addressing into the clamping loops.
int Address(int64_t i, int n, DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_WRAP:
    {
        // The remainder of a negative index is negative in C++, so it is moved up by one period:
        // index -1 with n 4 gives -1, then 3.
        int64_t m = i % n;
        return int(m < 0 ? m + n : m);
    }
    case D3DTADDRESS_MIRROR:
    {
        // The pattern repeats every 2n texels and its second half runs backwards, with the edge
        // texel shown twice. With n 4, index 4 gives 8 - 1 - 4 = 3 and index 5 gives 2; index -1
        // becomes 7 and then 0.
        int64_t p = 2 * int64_t(n);
        int64_t m = i % p;
        if (m < 0)
            m += p;
        return int(m < n ? m : p - 1 - m);
    }
    default:
        return int(std::clamp<int64_t>(i, 0, n - 1));
    }
}

// The incoming value is a and the stored or reference value is b, so swapping the arguments would
// reverse the ordered tests. Functions not listed pass, as the always function does.
bool Compare(DWORD func, uint32_t a, uint32_t b)
{
    switch (func)
    {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return a < b;
    case D3DCMP_EQUAL:
        return a == b;
    case D3DCMP_LESSEQUAL:
        return a <= b;
    case D3DCMP_GREATER:
        return a > b;
    case D3DCMP_NOTEQUAL:
        return a != b;
    case D3DCMP_GREATEREQUAL:
        return a >= b;
    default:
        return true;
    }
}

// Picks the input first and applies the modifiers afterwards. With both modifiers set, an alpha of
// 0x40 is complemented to 0xBF and then copied to every channel, giving 0xBFBFBFBF.
uint32_t StageArg(DWORD arg, uint32_t tex, uint32_t dif, uint32_t factor, uint32_t spec)
{
    uint32_t v;
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_TEXTURE:
        v = tex;
        break;
    case D3DTA_TFACTOR:
        v = factor;
        break;
    case D3DTA_SPECULAR:
        v = spec;
        break;
    default: // diffuse, and current (the diffuse colour at stage 0)
        v = dif;
        break;
    }
    if (arg & D3DTA_COMPLEMENT)
        v = ~v;
    if (arg & D3DTA_ALPHAREPLICATE)
        v = (v >> 24) * 0x01010101u;
    return v;
}

// Works on all four channels at once; SpanGeneric calls it once for colour and once for alpha and
// keeps the part it needs from each result. A disabled operation yields the diffuse colour, and
// operations without a case of their own are treated as a plain modulate.
uint32_t StageOp(DWORD op, uint32_t a1, uint32_t a2, uint32_t dif)
{
    switch (op)
    {
    case D3DTOP_DISABLE:
        return dif;
    case D3DTOP_SELECTARG1:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
    {
        // The product is rounded to 8 bits before it is shifted, and then saturates. Channels 200
        // and 100 multiply to 78, which becomes 156 for the doubled form and 312, cut to 255, for
        // the fourfold one.
        uint32_t out = 0, shift = op == D3DTOP_MODULATE2X ? 1 : 2;
        for (int i = 0; i < 4; ++i)
            out |= std::min<uint32_t>(255, Mul255(Channel(a1, i), Channel(a2, i)) << shift) << (8 * i);
        return out;
    }
    case D3DTOP_ADD:
    {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i)
            out |= std::min<uint32_t>(255, Channel(a1, i) + Channel(a2, i)) << (8 * i);
        return out;
    }
    default:
        return Modulate(a1, a2);
    }
}

// Returns the weight of one channel on a scale of 0 to 255. Factors that are not listed count as
// one.
uint32_t BlendFactor(DWORD f, int channel, uint32_t src, uint32_t dst)
{
    uint32_t sa = src >> 24, da = dst >> 24;
    switch (f)
    {
    case D3DBLEND_ZERO:
        return 0;
    case D3DBLEND_ONE:
        return 255;
    case D3DBLEND_SRCCOLOR:
        return Channel(src, channel);
    case D3DBLEND_INVSRCCOLOR:
        return 255 - Channel(src, channel);
    case D3DBLEND_SRCALPHA:
        return sa;
    case D3DBLEND_INVSRCALPHA:
        return 255 - sa;
    case D3DBLEND_DESTALPHA:
        return da;
    case D3DBLEND_INVDESTALPHA:
        return 255 - da;
    case D3DBLEND_DESTCOLOR:
        return Channel(dst, channel);
    case D3DBLEND_INVDESTCOLOR:
        return 255 - Channel(dst, channel);
    case D3DBLEND_SRCALPHASAT:
        // The weight for colour is limited by the room left in the destination's alpha: source
        // alpha 200 over destination alpha 100 gives min(200, 155) = 155. The alpha channel itself
        // takes the full weight.
        return channel == 3 ? 255 : std::min(sa, 255 - da);
    default:
        return 255;
    }
}

uint32_t BlendGeneric(DWORD sf, DWORD df, uint32_t src, uint32_t dst)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Both products are summed before the one division, so a blend rounds only once. Adding
        // 127 rounds to the nearest value, and as 255 is odd no quotient lies exactly halfway. Two
        // full weights can reach twice 255, hence the limit on the next line.
        uint32_t v =
            Channel(src, i) * BlendFactor(sf, i, src, dst) + Channel(dst, i) * BlendFactor(df, i, src, dst);
        out |= std::min<uint32_t>(255, (v + 127) / 255) << (8 * i);
    }
    return out;
}

// Names the factor pairs for which Blend4 has a formula. Blending that is on with factors one and
// zero is a plain write and counts as None, which also spares reading the destination. Any other
// pair becomes Other and is left to BlendGeneric.
BlendKind Classify(const State& s)
{
    if (!s.blend || (s.srcBlend == D3DBLEND_ONE && s.destBlend == D3DBLEND_ZERO))
        return BlendKind::None;
    if (s.srcBlend == D3DBLEND_SRCALPHA && s.destBlend == D3DBLEND_INVSRCALPHA)
        return BlendKind::Alpha;
    if (s.srcBlend == D3DBLEND_SRCALPHA && s.destBlend == D3DBLEND_ONE)
        return BlendKind::Add;
    if (s.srcBlend == D3DBLEND_ZERO && s.destBlend == D3DBLEND_INVSRCCOLOR)
        return BlendKind::Sub;
    if (s.srcBlend == D3DBLEND_ZERO && s.destBlend == D3DBLEND_SRCCOLOR)
        return BlendKind::Mul;
    if (s.srcBlend == D3DBLEND_ONE && s.destBlend == D3DBLEND_ONE)
        return BlendKind::OneOne;
    return BlendKind::Other;
}

// Without a texture the sample is opaque white, so a modulate leaves the diffuse colour as it was.
// Coordinates are in texels with 16 fraction bits. The alphaOr bits are set on each texel before
// filtering, so the filter sees the same alpha on all four.
uint32_t SampleAt(const Ctx& c, int64_t s, int64_t t)
{
    if (c.texKind == TexKind::None)
        return 0xFFFFFFFF;
    const State& st = *c.state;
    if (c.texKind == TexKind::Point)
    {
        int x = Address(s >> 16, c.tw, st.addressU);
        int y = Address(t >> 16, c.th, st.addressV);
        return c.tex[size_t(y) * c.tpitch + x] | c.alphaOr;
    }
    // The shift rounds towards minus infinity, which keeps the fraction positive left of the
    // texture. A coordinate of -0.25 gives index -1 and fraction 192, so texel 0 takes 192 of the
    // 256 parts and texel -1 the other 64. The filter uses just the top 8 fraction bits.
    int64_t xi = s >> 16, yi = t >> 16;
    uint32_t fx = uint32_t(s >> 8) & 0xFF, fy = uint32_t(t >> 8) & 0xFF;
    int x0 = Address(xi, c.tw, st.addressU), x1 = Address(xi + 1, c.tw, st.addressU);
    int y0 = Address(yi, c.th, st.addressV), y1 = Address(yi + 1, c.th, st.addressV);
    const uint32_t* r0 = c.tex + size_t(y0) * c.tpitch;
    const uint32_t* r1 = c.tex + size_t(y1) * c.tpitch;
    return Bilerp(r0[x0] | c.alphaOr, r0[x1] | c.alphaOr, r1[x0] | c.alphaOr, r1[x1] | c.alphaOr, fx, fy);
}

uint32_t PackColour(const int32_t* acc)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(std::clamp((acc[i] + 32768) >> 16, 0, 255)) << (8 * i);
    return out;
}
} // namespace

// The general path: every state, every target format, depth.
void SpanGeneric(const Ctx& c, int y, int x0, int x1)
{
    const State& st = *c.state;
    const Target& tg = *c.target;
    const dx::PixelInfo& f = *tg.format;
    double fy = y;
    int64_t s = 0, t = 0;
    // Affine coordinates are evaluated once, at the left pixel, and then advanced by whole
    // fixed-point steps. SpanFast starts and steps in the same way, so both reach the same texel
    // however long the span is.
    if (c.texKind != TexKind::None && !c.persp)
    {
        s = Round(c.s.At(x0, fy));
        t = Round(c.t.At(x0, fy));
    }
    int32_t acc[4] = {0, 0, 0, 0};
    if (c.gouraud && !c.persp)
        for (int i = 0; i < 4; ++i)
            acc[i] = int32_t(Round(c.col[i].At(x0, fy)));
    uint8_t* row = tg.bits + size_t(y) * tg.pitch;
    for (int x = x0; x <= x1; ++x)
    {
        double fx = x;
        double w = 1.0;
        if (c.persp)
        {
            // The planes of a perspective draw hold values multiplied by q, so each pixel is
            // evaluated anew and divided by its own q. A q of zero gives w = 0, which puts
            // coordinates and colours at zero instead of dividing by zero.
            double q = c.q.At(fx, fy);
            w = q != 0 ? 1.0 / q : 0.0;
            if (c.texKind != TexKind::None)
            {
                s = Round(c.sq.At(fx, fy) * w);
                t = Round(c.tq.At(fx, fy) * w);
            }
            // Dividing by a tiny q can produce huge colours. They are limited to 2^30 in size so
            // that they fit 32 bits and PackColour can still add its rounding half without
            // overflow.
            if (c.gouraud)
                for (int i = 0; i < 4; ++i)
                    acc[i] =
                        int32_t(std::clamp<int64_t>(Round(c.colq[i].At(fx, fy) * w), -(1 << 30), 1 << 30));
        }
        uint32_t texel = SampleAt(c, s, t);
        uint32_t dif = c.gouraud ? PackColour(acc) : c.diffuse;
        uint32_t spec = 0;
        if (c.specular)
        {
            // Only the three colour channels are interpolated, so the packed specular colour has
            // alpha 0. The plane is evaluated directly at each pixel, without the division by q
            // that the diffuse colour gets in a perspective draw.
            int32_t sacc[4] = {0, 0, 0, 0};
            for (int i = 0; i < 3; ++i)
                sacc[i] = int32_t(std::clamp<int64_t>(Round(c.spc[i].At(fx, fy)), -(1 << 30), 1 << 30));
            spec = PackColour(sacc);
        }
        uint32_t colour;
        // A disabled colour operation switches off the whole stage: the diffuse alpha is used too,
        // whatever alphaOp says.
        if (st.colorOp == D3DTOP_DISABLE)
            colour = dif;
        else
        {
            uint32_t rgb = StageOp(st.colorOp, StageArg(st.colorArg1, texel, dif, st.textureFactor, spec),
                                   StageArg(st.colorArg2, texel, dif, st.textureFactor, spec), dif);
            uint32_t a = StageOp(st.alphaOp, StageArg(st.alphaArg1, texel, dif, st.textureFactor, spec),
                                 StageArg(st.alphaArg2, texel, dif, st.textureFactor, spec), dif);
            colour = (rgb & 0x00FFFFFF) | (a & 0xFF000000);
        }
        // Specular light is added after the texture stage and saturates at 255. Alpha is carried
        // over unchanged, so the alpha test and the blend below see the value the stage produced.
        if (c.specular)
        {
            uint32_t out = colour & 0xFF000000;
            for (int i = 0; i < 3; ++i)
                out |= std::min<uint32_t>(255, Channel(colour, i) + Channel(spec, i)) << (8 * i);
            colour = out;
        }
        // The alpha test comes before the depth test because the depth test also writes. In the
        // other order a pixel cut out by its alpha would still leave its depth behind and hide
        // what is drawn there later.
        bool pass = !st.alphaTest || Compare(st.alphaFunc, colour >> 24, st.alphaRef & 0xFF);
        if (pass && st.zTest && (tg.z || tg.z32))
        {
            // Depth is held to 0 to 1 before scaling, so 1.0 becomes exactly 65535 in a 16-bit
            // buffer, or 4294967295 in a 32-bit one, and does not wrap round to 0. When both
            // pointers are set the 16-bit buffer is used.
            double zv = std::clamp(c.z.At(fx, fy), 0.0, 1.0);
            if (tg.z)
            {
                uint16_t* zp = tg.z + size_t(y) * tg.zPitch + x;
                uint32_t zn = uint32_t(Round(zv * 65535.0));
                pass = Compare(st.zFunc, zn, *zp);
                if (pass && st.zWrite)
                    *zp = uint16_t(zn);
            }
            else
            {
                uint32_t* zp = tg.z32 + size_t(y) * tg.zPitch + x;
                uint32_t zn = uint32_t(Round(zv * 4294967295.0));
                pass = Compare(st.zFunc, zn, *zp);
                if (pass && st.zWrite)
                    *zp = zn;
            }
        }
        if (pass)
        {
            uint8_t* p = row + size_t(x) * f.bytes;
            uint32_t out = colour;
            // The destination is read back only when the blend needs it.
            if (c.blend != BlendKind::None)
                out = BlendGeneric(st.srcBlend, st.destBlend, colour, dx::ReadArgb(p, f));
            dx::WriteArgb(p, out, f);
        }
        // This step also has to be taken for pixels that failed a test, or everything to their
        // right would be drawn with shifted texels and colours. Perspective spans recompute the
        // values at the top of the loop instead.
        if (!c.persp)
        {
            s += c.dsdx;
            t += c.dtdx;
            if (c.gouraud)
                for (int i = 0; i < 4; ++i)
                    acc[i] += c.dcol[i];
        }
    }
}

namespace
{
// ---- Fast spans: 32-bit targets, clamp addressing, affine, no depth -------------------

// Div255 for lanes up to 255 * 255: ((x + 128) * 257) >> 16 is the same number as
// (t + (t >> 8)) >> 8 with t = x + 128, in two instructions instead of four.
inline __m128i Div255x8(__m128i x)
{
    // The lanes are unsigned: the largest input, 255 * 255 = 65025, becomes 65153 after the
    // addition and still fits 16 bits. Multiplied by 257 that is 16744321, whose upper half is
    // 255. A larger input could wrap in the addition, so callers keep their sums of products
    // within 65025.
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Two ARGB words in the low 64 bits -> eight 16-bit lanes and back.
inline __m128i Lo16(__m128i v)
{
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline __m128i Hi16(__m128i v)
{
    return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}

// Alpha of each of two pixels copied into its four lanes.
inline __m128i AlphaLanes(__m128i v16)
{
    __m128i a = _mm_shufflelo_epi16(v16, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
}

// Widens the bytes to 16 bits for the products, two pixels per half, then packs the quotients back
// in the original pixel order.
inline __m128i Modulate4(__m128i a, __m128i b)
{
    __m128i lo = Div255x8(_mm_mullo_epi16(Lo16(a), Lo16(b)));
    __m128i hi = Div255x8(_mm_mullo_epi16(Hi16(a), Hi16(b)));
    return _mm_packus_epi16(lo, hi);
}

// Blends four pixels with the formula chosen at compile time; the unused branches are not
// instantiated. The factors apply to alpha as well as to colour, as in BlendGeneric. The caller
// handles the alpha test, since this writes nothing itself.
template <BlendKind B> inline __m128i Blend4(__m128i src, __m128i dst)
{
    if constexpr (B == BlendKind::None)
        return src;
    else if constexpr (B == BlendKind::OneOne)
        return _mm_adds_epu8(src, dst);
    else
    {
        __m128i s0 = Lo16(src), s1 = Hi16(src), d0 = Lo16(dst), d1 = Hi16(dst);
        if constexpr (B == BlendKind::Alpha)
        {
            // The two weights add up to 255, so the summed products never exceed 65025 and one
            // rounding division is enough. Source 200 at alpha 128 over 100 gives 25600 + 12700 =
            // 38300, which becomes 150.
            __m128i a0 = AlphaLanes(s0), a1 = AlphaLanes(s1);
            __m128i k = _mm_set1_epi16(255);
            __m128i r0 =
                Div255x8(_mm_add_epi16(_mm_mullo_epi16(s0, a0), _mm_mullo_epi16(d0, _mm_sub_epi16(k, a0))));
            __m128i r1 =
                Div255x8(_mm_add_epi16(_mm_mullo_epi16(s1, a1), _mm_mullo_epi16(d1, _mm_sub_epi16(k, a1))));
            return _mm_packus_epi16(r0, r1);
        }
        else if constexpr (B == BlendKind::Add)
        {
            // Only the source product is rounded; the destination is then added with saturation.
            // This equals the single division of BlendGeneric, because a destination multiplied by
            // 255 divides out exactly.
            __m128i r0 = Div255x8(_mm_mullo_epi16(s0, AlphaLanes(s0)));
            __m128i r1 = Div255x8(_mm_mullo_epi16(s1, AlphaLanes(s1)));
            return _mm_adds_epu8(dst, _mm_packus_epi16(r0, r1));
        }
        else if constexpr (B == BlendKind::Sub)
        {
            // This scales the destination by the inverse of the source and subtracts nothing: a
            // white source turns the pixel black and a black one leaves it unchanged.
            __m128i k = _mm_set1_epi16(255);
            __m128i r0 = Div255x8(_mm_mullo_epi16(d0, _mm_sub_epi16(k, s0)));
            __m128i r1 = Div255x8(_mm_mullo_epi16(d1, _mm_sub_epi16(k, s1)));
            return _mm_packus_epi16(r0, r1);
        }
        else // Mul
        {
            __m128i r0 = Div255x8(_mm_mullo_epi16(d0, s0));
            __m128i r1 = Div255x8(_mm_mullo_epi16(d1, s1));
            return _mm_packus_epi16(r0, r1);
        }
    }
}

// Returns the texel as stored. The callers in SpanFast set the texOr bits afterwards, which
// include alphaOr.
inline uint32_t FetchPoint(const Ctx& c, int64_t s, int64_t t)
{
    int x = int(std::clamp<int64_t>(s >> 16, 0, c.tw - 1));
    int y = int(std::clamp<int64_t>(t >> 16, 0, c.th - 1));
    return c.tex[size_t(y) * c.tpitch + x];
}

// Bilinear with clamp addressing for one pixel: the result in the low four 16-bit lanes.
__attribute__((always_inline)) inline __m128i FetchBilinear(const Ctx& c, int32_t s, int32_t t)
{
    int xi = s >> 16, yi = t >> 16;
    int fx = (s >> 8) & 0xFF, fy = (t >> 8) & 0xFF;
    __m128i top, bot;
    // The unsigned comparison rejects negative indices and the last column or row in one test.
    // Both matter, since the direct loads read the texel to the right and the row below. In a
    // texture 64 wide, index 62 reads 62 and 63, while 63 takes the other branch and uses column
    // 63 twice.
    if (unsigned(xi) < unsigned(c.tw - 1) && unsigned(yi) < unsigned(c.th - 1))
    {
        const uint32_t* p = c.tex + size_t(yi) * c.tpitch + xi;
        top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        bot = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + c.tpitch));
    }
    else
    {
        int xa = std::clamp(xi, 0, c.tw - 1), xb = std::clamp(xi + 1, 0, c.tw - 1);
        int ya = std::clamp(yi, 0, c.th - 1), yb = std::clamp(yi + 1, 0, c.th - 1);
        const uint32_t* r0 = c.tex + size_t(ya) * c.tpitch;
        const uint32_t* r1 = c.tex + size_t(yb) * c.tpitch;
        top = _mm_set_epi32(0, 0, int(r0[xb]), int(r0[xa]));
        bot = _mm_set_epi32(0, 0, int(r1[xb]), int(r1[xa]));
    }
    const __m128i k128 = _mm_set1_epi16(128);
    // The low four lanes weigh the left texel and the high four the right one. As the weights add
    // up to 256, a channel sum is at most 65280, and 65408 with the rounding term, so 16 unsigned
    // bits hold it.
    __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fx)), _mm_set1_epi16(short(fx)));
    __m128i tm = _mm_mullo_epi16(Lo16(top), wx);
    __m128i bm = _mm_mullo_epi16(Lo16(bot), wx);
    __m128i h0 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(tm, _mm_srli_si128(tm, 8)), k128), 8);
    __m128i h1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(bm, _mm_srli_si128(bm, 8)), k128), 8);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(h0, _mm_set1_epi16(short(256 - fy))),
                              _mm_mullo_epi16(h1, _mm_set1_epi16(short(fy))));
    return _mm_srli_epi16(_mm_add_epi16(v, k128), 8);
}

// One bilinear pixel from its texel pairs: madd forms c0 * (256 - f) + c1 * f per channel.
template <int K>
__attribute__((always_inline)) inline __m128i BilinearTap(const uint32_t* p, int pitch, __m128i wx,
                                                          __m128i wy)
{
    const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi32(128);
    __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    __m128i bot = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch));
    // Interleaving the two texels puts the left and right value of each channel side by side, blue
    // first, ready for one multiply-add with that pixel's weight pair. K picks the pair from the
    // four prepared by Bilinear4.
    top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(top, _mm_srli_epi64(top, 32)), zero);
    bot = _mm_unpacklo_epi8(_mm_unpacklo_epi8(bot, _mm_srli_epi64(bot, 32)), zero);
    __m128i w = _mm_shuffle_epi32(wx, _MM_SHUFFLE(K, K, K, K));
    __m128i ht = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(top, w), k128), 8);
    __m128i hb = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(bot, w), k128), 8);
    // The upper row's result goes in the low half of each lane and the lower row's in the high
    // half, so the same multiply-add also does the vertical pass.
    __m128i v = _mm_or_si128(ht, _mm_slli_epi32(hb, 16));
    v = _mm_madd_epi16(v, _mm_shuffle_epi32(wy, _MM_SHUFFLE(K, K, K, K)));
    return _mm_srli_epi32(_mm_add_epi32(v, k128), 8); // b, g, r, a in 32-bit lanes
}

// Four bilinear pixels with clamp addressing, packed as ARGB words. Blocks wholly
// inside the texture take vector index and weight arithmetic; others go texel by texel.
__attribute__((always_inline)) inline __m128i Bilinear4(const Ctx& c, int32_t s, int32_t t, __m128i dsv,
                                                        __m128i dtv)
{
    // The offsets hold zero to three steps, so each lane is the exact coordinate that stepping
    // pixel by pixel would reach.
    __m128i S = _mm_add_epi32(_mm_set1_epi32(s), dsv), T = _mm_add_epi32(_mm_set1_epi32(t), dtv);
    __m128i X = _mm_srai_epi32(S, 16), Y = _mm_srai_epi32(T, 16);
    const __m128i minus1 = _mm_set1_epi32(-1);
    __m128i inside = _mm_and_si128(
        _mm_and_si128(_mm_cmpgt_epi32(X, minus1), _mm_cmplt_epi32(X, _mm_set1_epi32(c.tw - 1))),
        _mm_and_si128(_mm_cmpgt_epi32(Y, minus1), _mm_cmplt_epi32(Y, _mm_set1_epi32(c.th - 1))));
    // The direct route needs every one of the four to have a right and a lower neighbour inside
    // the texture. A single pixel at an edge sends the whole block through FetchBilinear, which
    // clamps and gives the same values.
    if (_mm_movemask_epi8(inside) != 0xFFFF)
    {
        alignas(16) int32_t ss[4], tt[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ss), S);
        _mm_store_si128(reinterpret_cast<__m128i*>(tt), T);
        __m128i p0 = FetchBilinear(c, ss[0], tt[0]), p1 = FetchBilinear(c, ss[1], tt[1]);
        __m128i p2 = FetchBilinear(c, ss[2], tt[2]), p3 = FetchBilinear(c, ss[3], tt[3]);
        return _mm_packus_epi16(_mm_unpacklo_epi64(p0, p1), _mm_unpacklo_epi64(p2, p3));
    }
    // Computes y * pitch + x with one multiply-add on 16-bit halves: x 5, y 3 and a pitch of 64
    // texels give 197. The inside test above is a precondition, since a negative x would spill its
    // sign bits into y. The halves are signed, so coordinates and pitch must stay below 32768.
    __m128i idx = _mm_madd_epi16(_mm_or_si128(X, _mm_slli_epi32(Y, 16)),
                                 _mm_set1_epi32(int(uint32_t(c.tpitch) << 16 | 1u)));
    const __m128i k255 = _mm_set1_epi32(255), k256 = _mm_set1_epi32(256);
    __m128i fx = _mm_and_si128(_mm_srli_epi32(S, 8), k255), fy = _mm_and_si128(_mm_srli_epi32(T, 8), k255);
    // Each lane holds 256 - f in its low half and f in its high half, matching the order of the
    // channel pairs in BilinearTap.
    __m128i wx = _mm_or_si128(_mm_sub_epi32(k256, fx), _mm_slli_epi32(fx, 16));
    __m128i wy = _mm_or_si128(_mm_sub_epi32(k256, fy), _mm_slli_epi32(fy, 16));
    alignas(16) int32_t ix[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ix), idx);
    __m128i v0 = BilinearTap<0>(c.tex + ix[0], c.tpitch, wx, wy);
    __m128i v1 = BilinearTap<1>(c.tex + ix[1], c.tpitch, wx, wy);
    __m128i v2 = BilinearTap<2>(c.tex + ix[2], c.tpitch, wx, wy);
    __m128i v3 = BilinearTap<3>(c.tex + ix[3], c.tpitch, wx, wy);
    return _mm_packus_epi16(_mm_packs_epi32(v0, v1), _mm_packs_epi32(v2, v3));
}

// True when every texel the filter reads for the n pixels from (s, t) on is
// invisible (alpha 0): the box of texel pairs the pixels start from, clamped to
// the texture, meets no row's visible columns.
bool Invisible(const Ctx& c, int64_t s, int64_t t, int n)
{
    // Coordinates change linearly, so the extremes lie at the first and last pixel, and one is
    // added for the right and lower neighbours. Columns from 2.5 to 6.0 read texels 2 to 7. The
    // box can hold texels that a slanted run never reads; that can only make the answer false,
    // which costs time but no pixels.
    const int64_t s1 = s + int64_t(n - 1) * c.dsdx, t1 = t + int64_t(n - 1) * c.dtdx;
    const int xLo = int(std::clamp<int64_t>(std::min(s, s1) >> 16, 0, c.tw - 1));
    const int xHi = int(std::clamp<int64_t>((std::max(s, s1) >> 16) + 1, 0, c.tw - 1));
    const int yLo = int(std::clamp<int64_t>(std::min(t, t1) >> 16, 0, c.th - 1));
    const int yHi = int(std::clamp<int64_t>((std::max(t, t1) >> 16) + 1, 0, c.th - 1));
    for (int y = yLo; y <= yHi; ++y)
        if (c.live[2 * y] <= xHi && c.live[2 * y + 1] >= xLo)
            return false;
    return true;
}

// Runs through several shortcuts before the four-pixel loop and the single-pixel tail. Each stage
// that does part of the span moves x, the coordinates and any texel pointer on together, so the
// next one resumes at the right place. Both x0 and x1 are drawn, and trimming may pull x1 in. The
// template parameters remove the unused texture, blend and shading code.
template <TexKind T, BlendKind B, bool G> void SpanFast(const Ctx& c, int y, int x0, int x1)
{
    const Target& tg = *c.target;
    uint32_t* row = reinterpret_cast<uint32_t*>(tg.bits + size_t(y) * tg.pitch);
    if constexpr (T == TexKind::None && !G)
    {
        // One colour over the whole span: made ready for the blend once.
        BlendConstantRun(PrepareConstant(c, c.diffuse), row + x0, x1 - x0 + 1);
        return;
    }
    double fy = y;
    int64_t s = 0, t = 0;
    if constexpr (T != TexKind::None)
    {
        s = Round(c.s.At(x0, fy));
        t = Round(c.t.At(x0, fy));
    }
    int32_t acc[4] = {0, 0, 0, 0};
    if constexpr (G)
        for (int i = 0; i < 4; ++i)
            acc[i] = int32_t(Round(c.col[i].At(x0, fy)));
    // Every source pixel here is (texel | texOr) times ((diffuse & difAnd) | difOr). This line
    // folds in the alpha bits of formats that have none, so the loops below need just one mask.
    const uint32_t texOr = c.texOr | c.alphaOr;
    const uint32_t difAnd = c.difAnd, difOr = c.difOr;
    const uint32_t constDif = (c.diffuse & difAnd) | difOr;
    // Multiplying by white changes nothing, so the loops may skip the multiplication and use the
    // texel directly.
    const bool whiteDif = !G && constDif == 0xFFFFFFFF;
    const __m128i vTexOr = _mm_set1_epi32(int(texOr));
    const __m128i vDif = _mm_set1_epi32(int(constDif));
    // Opaque texels under an opaque constant colour always pass the alpha test.
    const bool opaque = !G && (texOr >> 24) == 0xFF && (constDif >> 24) == 0xFF;
    const uint32_t alphaMin = opaque ? 0 : c.alphaMin;
    int x = x0;
    if constexpr (T == TexKind::Bilinear && !G)
    {
        // Whole blocks at either end whose texels are all invisible; short spans
        // (particles, small pictures) seldom have any, and are not asked.
        constexpr int kBlock = 8;
        if (c.trimInvisible && x1 - x + 1 >= 4 * kBlock)
        {
            // Coordinates move on with x so that the first remaining pixel keeps its own texels. A
            // 40-pixel span whose first and last blocks are invisible ends up as the 24 pixels
            // between them.
            while (x1 - x + 1 >= kBlock && Invisible(c, s, t, kBlock))
            {
                x += kBlock;
                s += kBlock * c.dsdx;
                t += kBlock * c.dtdx;
            }
            if (x1 - x + 1 < kBlock && Invisible(c, s, t, x1 - x + 1))
                return;
            // Stopping at two blocks loses nothing: the loop above ended on a leading block that
            // has something visible, so that block has to stay in any case.
            while (x1 - x + 1 >= 2 * kBlock && Invisible(c, s + (x1 - x + 1 - kBlock) * c.dsdx,
                                                         t + (x1 - x + 1 - kBlock) * c.dtdx, kBlock))
                x1 -= kBlock;
        }
        // The wide loop, when there is one, does the whole span.
        int done = SpanBilinearWide<B>(c, s, t, row + x, x1 - x + 1, texOr, constDif, whiteDif, alphaMin);
        // The wide loop reports how many pixels it finished. If that is fewer than the span, zero
        // included, the rest is drawn by the loops below from the advanced position.
        if (done > x1 - x)
            return;
        x += done;
        s += int64_t(done) * c.dsdx;
        t += int64_t(done) * c.dtdx;
    }
    // The vector comparison is strictly greater, so the threshold is lowered by one to express
    // alpha >= alphaMin. A threshold of 0 means no test, and the mask is then not consulted.
    const __m128i vAlphaMin = _mm_set1_epi32(int(alphaMin) - 1);
    const __m128i dsv = _mm_set_epi32(int(3 * c.dsdx), int(2 * c.dsdx), int(c.dsdx), 0);
    const __m128i dtv = _mm_set_epi32(int(3 * c.dtdx), int(2 * c.dtdx), int(c.dtdx), 0);
    // Point sampling one texel per pixel along a row: read texels straight from memory.
    bool contiguous = false;
    const uint32_t* tp = nullptr;
    if constexpr (T == TexKind::Point)
    {
        // Texels may be read in sequence only if the step is exactly one texel and the row does
        // not change. Both ends have to lie inside the texture, as these reads are not clamped.
        // The starting fraction does not matter: 3.25 still reads texels 3, 4, 5 and so on.
        int64_t sEnd = s + c.dsdx * (x1 - x0);
        contiguous = c.dsdx == 65536 && c.dtdx == 0 && (s >> 16) >= 0 && (sEnd >> 16) < c.tw &&
                     (t >> 16) >= 0 && (t >> 16) < c.th;
        if (contiguous)
            tp = c.tex + size_t(t >> 16) * c.tpitch + size_t(s >> 16);
    }
    // A plain copy: opaque, unmodulated, untested.
    if constexpr (T == TexKind::Point && B == BlendKind::None && !G)
    {
        if (contiguous && whiteDif && alphaMin == 0)
        {
            int n = x1 - x0 + 1;
            if (texOr == 0)
                std::memcpy(row + x0, tp, size_t(n) * 4);
            else
            {
                int i = 0;
                for (; i + 4 <= n; i += 4)
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i*>(row + x0 + i),
                        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tp + i)), vTexOr));
                for (; i < n; ++i)
                    row[x0 + i] = tp[i] | texOr;
            }
            return;
        }
    }
    if constexpr (T == TexKind::Point && !G)
    {
        if (contiguous)
        {
            int n = x1 - x0 + 1, tx = int(s >> 16);
            const int ty = int(t >> 16);
            if (c.trimInvisible)
            {
                // Only the texels between the row's first and last visible one count.
                const int first = std::max(c.live[2 * ty] - tx, 0),
                          last = std::min(c.live[2 * ty + 1] - tx, n - 1);
                if (first > last)
                    return;
                // Texel columns are turned into offsets from the span's start. With visible
                // columns 10 to 20, a span of 32 pixels starting at texel 4 keeps offsets 6 to 16,
                // which is 11 pixels. A row with nothing visible in reach has first beyond last
                // and was left above.
                x += first;
                tp += first;
                tx += first;
                s += int64_t(first) * c.dsdx;
                n = last - first + 1;
                x1 = x + n - 1;
            }
            const AlphaRows& rows = c.alphaRows;
            int done = 0;
            // The alpha bytes are addressed by the texture's width, not its pitch, and the loop
            // receives one colour for the whole row. It is therefore used only when the stretch
            // ends within run[ty]. If it takes no pixels the texel loop gets the same stretch; the
            // two are never chained, since tp has not moved yet.
            if (rows.alpha && tx + n <= rows.run[ty])
                done = SpanAlphaRowWide<B>(rows.alpha + size_t(ty) * c.tw + tx, rows.rgb[ty], row + x, n,
                                           texOr, constDif, whiteDif, alphaMin);
            if (done == 0)
                done = SpanRowWide<B>(tp, row + x, n, texOr, constDif, whiteDif, alphaMin);
            if (done >= n)
                return;
            x += done;
            tp += done;
            s += int64_t(done) * c.dsdx;
        }
    }
    // Within a block, the coordinates, texel pointer and colour accumulators all advance before
    // the alpha test, because the test can leave the block early. Moving a step below it would
    // shift the rest of the span.
    for (; x + 3 <= x1; x += 4)
    {
        __m128i texel;
        if constexpr (T == TexKind::None)
            texel = _mm_set1_epi32(-1);
        else if constexpr (T == TexKind::Point)
        {
            if (contiguous)
            {
                texel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tp));
                tp += 4;
                // The texels come from tp, but s is kept in step with it. The row is constant
                // here, so t needs no change.
                s += 4 * c.dsdx;
            }
            else
            {
                uint32_t a = FetchPoint(c, s, t), b = FetchPoint(c, s + c.dsdx, t + c.dtdx);
                uint32_t d = FetchPoint(c, s + 2 * c.dsdx, t + 2 * c.dtdx);
                uint32_t e = FetchPoint(c, s + 3 * c.dsdx, t + 3 * c.dtdx);
                texel = _mm_set_epi32(int(e), int(d), int(b), int(a));
                s += 4 * c.dsdx;
                t += 4 * c.dtdx;
            }
            texel = _mm_or_si128(texel, vTexOr);
        }
        else
        {
            texel = Bilinear4(c, int32_t(s), int32_t(t), dsv, dtv);
            // Formats without alpha read alpha 255 (the filtered alpha of 255s is 255).
            texel = _mm_or_si128(texel, vTexOr);
            s += 4 * c.dsdx;
            t += 4 * c.dtdx;
        }
        __m128i src;
        if constexpr (G)
        {
            uint32_t d[4];
            // Colours are packed one pixel at a time through PackColour, which gives the rounding
            // and clamping of the general path; only the multiplication by the texels is done four
            // at a time.
            for (int k = 0; k < 4; ++k)
            {
                d[k] = (PackColour(acc) & difAnd) | difOr;
                for (int i = 0; i < 4; ++i)
                    acc[i] += c.dcol[i];
            }
            src = Modulate4(texel, _mm_set_epi32(int(d[3]), int(d[2]), int(d[1]), int(d[0])));
        }
        else
            src = whiteDif ? texel : Modulate4(texel, vDif);
        __m128i* dp = reinterpret_cast<__m128i*>(row + x);
        __m128i pass = _mm_set1_epi32(-1);
        if (alphaMin)
        {
            pass = _mm_cmpgt_epi32(_mm_srli_epi32(src, 24), vAlphaMin);
            if (_mm_movemask_epi8(pass) == 0)
                continue; // four transparent pixels: nothing is written
        }
        if constexpr (B == BlendKind::Alpha)
        {
            // Four opaque pixels replace the destination.
            __m128i alpha = _mm_srli_epi32(src, 24);
            // Skipping the pass mask is correct here: the threshold is at most 255, so opaque
            // pixels pass whatever it is.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF)
            {
                _mm_storeu_si128(dp, src);
                continue;
            }
        }
        __m128i dst = _mm_loadu_si128(dp);
        __m128i out = Blend4<B>(src, dst);
        // The store covers all four pixels, so those that failed the test get their old value
        // back.
        if (alphaMin)
            out = _mm_or_si128(_mm_and_si128(pass, out), _mm_andnot_si128(pass, dst));
        _mm_storeu_si128(dp, out);
    }
    // The last pixels one at a time through the same arithmetic.
    for (; x <= x1; ++x)
    {
        uint32_t texel;
        if constexpr (T == TexKind::None)
            texel = 0xFFFFFFFF;
        else if constexpr (T == TexKind::Point)
            texel = (contiguous ? *tp++ : FetchPoint(c, s, t)) | texOr;
        else
        {
            __m128i p = FetchBilinear(c, int32_t(s), int32_t(t));
            texel = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p))) | texOr;
        }
        // The steps are taken before the alpha test below, whose continue would otherwise leave
        // the next pixel on the same texel.
        s += c.dsdx;
        t += c.dtdx;
        uint32_t dif = constDif;
        if constexpr (G)
        {
            dif = (PackColour(acc) & difAnd) | difOr;
            for (int i = 0; i < 4; ++i)
                acc[i] += c.dcol[i];
        }
        uint32_t src = (!G && whiteDif) ? texel : Modulate(texel, dif);
        if ((src >> 24) < alphaMin)
            continue;
        // The single pixel goes through Blend4 in the lowest lane and the other three are ignored,
        // so tail pixels cannot round differently from whole blocks.
        __m128i d = _mm_cvtsi32_si128(int(row[x]));
        row[x] = uint32_t(_mm_cvtsi128_si32(Blend4<B>(_mm_cvtsi32_si128(int(src)), d)));
    }
}

// Turns the run-time blend kind into a template argument, so that a span contains no blend switch.
// A kind without a fast formula falls back to SpanGeneric.
template <TexKind T, bool G> SpanFn PickBlend(BlendKind b)
{
    switch (b)
    {
    case BlendKind::None:
        return SpanFast<T, BlendKind::None, G>;
    case BlendKind::Alpha:
        return SpanFast<T, BlendKind::Alpha, G>;
    case BlendKind::Add:
        return SpanFast<T, BlendKind::Add, G>;
    case BlendKind::Sub:
        return SpanFast<T, BlendKind::Sub, G>;
    case BlendKind::Mul:
        return SpanFast<T, BlendKind::Mul, G>;
    case BlendKind::OneOne:
        return SpanFast<T, BlendKind::OneOne, G>;
    default:
        return SpanGeneric;
    }
}

// The fast combiner covers modulate / select of texture and diffuse, and a
// constant alpha from the texture factor; it is expressed as masks.
bool FastCombiner(const State& st, uint32_t* texOr, uint32_t* difAnd, uint32_t* difOr)
{
    *texOr = 0;
    *difAnd = 0xFFFFFFFF;
    *difOr = 0;
    // An argument with a complement or alpha-replicate modifier cannot be expressed by the masks,
    // so it makes the state ineligible.
    auto plain = [](DWORD a) { return (a & ~D3DTA_SELECTMASK) == 0; };
    auto isTex = [&](DWORD a) { return plain(a) && (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    auto isDif = [&](DWORD a) {
        return plain(a) &&
               ((a & D3DTA_SELECTMASK) == D3DTA_DIFFUSE || (a & D3DTA_SELECTMASK) == D3DTA_CURRENT);
    };
    // Colour.
    if (st.colorOp == D3DTOP_MODULATE &&
        ((isTex(st.colorArg1) && isDif(st.colorArg2)) || (isDif(st.colorArg1) && isTex(st.colorArg2))))
    {
    }
    else if ((st.colorOp == D3DTOP_SELECTARG1 && isTex(st.colorArg1)) ||
             (st.colorOp == D3DTOP_SELECTARG2 && isTex(st.colorArg2)))
        *difOr |= 0x00FFFFFF;
    else if ((st.colorOp == D3DTOP_SELECTARG1 && isDif(st.colorArg1)) ||
             (st.colorOp == D3DTOP_SELECTARG2 && isDif(st.colorArg2)))
        *texOr |= 0x00FFFFFF;
    else
        return false;
    // Alpha.
    DWORD a1 = st.alphaOp == D3DTOP_SELECTARG2 ? st.alphaArg2 : st.alphaArg1;
    // Selecting one input means forcing the other to 255, which the multiplication then ignores:
    // texture alpha sets difOr, diffuse alpha sets texOr. For a constant alpha the texel side is
    // forced to 255 and the diffuse alpha replaced by the factor's, so a factor alpha of 0x80
    // comes out as 128. Plain modulate needs no change to the masks.
    if (st.alphaOp == D3DTOP_MODULATE &&
        ((isTex(st.alphaArg1) && isDif(st.alphaArg2)) || (isDif(st.alphaArg1) && isTex(st.alphaArg2))))
    {
    }
    else if ((st.alphaOp == D3DTOP_SELECTARG1 || st.alphaOp == D3DTOP_SELECTARG2) && isTex(a1))
        *difOr |= 0xFF000000;
    else if ((st.alphaOp == D3DTOP_SELECTARG1 || st.alphaOp == D3DTOP_SELECTARG2) && isDif(a1))
        *texOr |= 0xFF000000;
    else if ((st.alphaOp == D3DTOP_SELECTARG1 || st.alphaOp == D3DTOP_SELECTARG2) && plain(a1) &&
             (a1 & D3DTA_SELECTMASK) == D3DTA_TFACTOR)
    {
        *texOr |= 0xFF000000;
        *difAnd &= 0x00FFFFFF;
        *difOr |= st.textureFactor & 0xFF000000;
    }
    else
        return false;
    return true;
}
} // namespace

// Works out once what a single source colour does to any destination, so that the run needs no
// per-pixel tests. This relies on a fresh ConstantBlend meaning Keep with a word of zero: failed
// alpha tests and fully transparent colours return it untouched, and the additive case ORs its
// channels into word.
ConstantBlend PrepareConstant(const Ctx& c, uint32_t diffuse)
{
    // The source as the span loops form it: white texture input under the diffuse colour.
    const uint32_t dif = (diffuse & c.difAnd) | c.difOr;
    const uint32_t src = dif == 0xFFFFFFFF ? dif : Modulate(0xFFFFFFFF, dif);
    const uint32_t a = src >> 24;
    ConstantBlend k;
    if (a < c.alphaMin)
        return k; // fails the alpha test: nothing is written
    // Expresses a blend as (destination * mul + add) / 255. Each factor is stored twice because
    // BlendConstantRun handles two pixels in eight lanes. For alpha blending, source 255 at alpha
    // 64 gives mul 191 and add 16320, and a destination of 100 becomes 35420 / 255, rounded to
    // 139.
    auto scale = [&](auto mul, auto add)
    {
        k.op = ConstantBlend::Op::Scale;
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t s = Channel(src, i);
            k.mul[i] = k.mul[i + 4] = uint16_t(mul(s));
            k.add[i] = k.add[i + 4] = uint16_t(add(s));
        }
    };
    switch (c.blend)
    {
    case BlendKind::None:
        k.op = ConstantBlend::Op::Fill;
        k.word = src;
        break;
    case BlendKind::Alpha:
        // Opaque replaces the destination, transparent keeps it.
        if (a == 255)
        {
            k.op = ConstantBlend::Op::Fill;
            k.word = src;
        }
        else if (a != 0)
            scale([a](uint32_t) { return 255 - a; }, [a](uint32_t s) { return s * a; });
        break;
    case BlendKind::Add:
        k.op = ConstantBlend::Op::AddSat;
        // The source is multiplied by its alpha here, once, which leaves a saturating addition for
        // each pixel.
        for (int i = 0; i < 4; ++i)
            k.word |= Mul255(Channel(src, i), a) << (8 * i);
        break;
    case BlendKind::Sub:
        scale([](uint32_t s) { return 255 - s; }, [](uint32_t) { return 0u; });
        break;
    case BlendKind::Mul:
        scale([](uint32_t s) { return s; }, [](uint32_t) { return 0u; });
        break;
    case BlendKind::OneOne:
        k.op = ConstantBlend::Op::AddSat;
        k.word = src;
        break;
    default: // never in the fast loops
        break;
    }
    return k;
}

// Applies the prepared operation to n pixels in place. Loads and stores on dst are unaligned
// because a span can start at any pixel, and the leftovers are done in smaller pieces so that
// nothing past dst + n is touched.
void BlendConstantRun(const ConstantBlend& k, uint32_t* dst, int n)
{
    switch (k.op)
    {
    case ConstantBlend::Op::Keep:
        return;
    case ConstantBlend::Op::Fill:
        std::fill(dst, dst + n, k.word);
        return;
    case ConstantBlend::Op::AddSat:
    {
        const __m128i add = _mm_set1_epi32(int(k.word));
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            __m128i* p = reinterpret_cast<__m128i*>(dst + i);
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), add));
        }
        for (; i < n; ++i)
            dst[i] = uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(dst[i])), add)));
        return;
    }
    case ConstantBlend::Op::Scale:
    {
        // These are aligned loads, so the mul and add arrays have to stay 16-byte aligned inside
        // ConstantBlend. Dropping that alignment could fault here.
        const __m128i mul = _mm_load_si128(reinterpret_cast<const __m128i*>(k.mul));
        const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(k.add));
        // Source and destination parts are added before the division, giving the single rounding
        // that Blend4 has. The factors from PrepareConstant keep the sum within 65025, the limit
        // of Div255x8.
        auto two = [&](__m128i d16) { return Div255x8(_mm_add_epi16(_mm_mullo_epi16(d16, mul), add)); };
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            __m128i* p = reinterpret_cast<__m128i*>(dst + i);
            const __m128i d = _mm_loadu_si128(p);
            _mm_storeu_si128(p, _mm_packus_epi16(two(Lo16(d)), two(Hi16(d))));
        }
        // Up to three pixels remain, taken as a pair and then a single one: a run of 7 is done as
        // 4 + 2 + 1.
        if (i + 2 <= n)
        {
            __m128i* p = reinterpret_cast<__m128i*>(dst + i);
            const __m128i r = two(Lo16(_mm_loadl_epi64(p)));
            _mm_storel_epi64(p, _mm_packus_epi16(r, r));
            i += 2;
        }
        if (i < n)
        {
            const __m128i r = two(Lo16(_mm_cvtsi32_si128(int(dst[i]))));
            dst[i] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
        }
        return;
    }
    }
}

// Reads fastOk, blend and the texture and shading kinds, so these have to be final before the
// call. Changing the state afterwards calls for FillCommon and a new choice, because the returned
// function has them built in.
SpanFn PickSpan(const Ctx& c)
{
    if (!c.fastOk)
        return SpanGeneric;
    switch (c.texKind)
    {
    case TexKind::None:
        return c.gouraud ? PickBlend<TexKind::None, true>(c.blend) : PickBlend<TexKind::None, false>(c.blend);
    case TexKind::Point:
        return c.gouraud ? PickBlend<TexKind::Point, true>(c.blend)
                         : PickBlend<TexKind::Point, false>(c.blend);
    default:
        return c.gouraud ? PickBlend<TexKind::Bilinear, true>(c.blend)
                         : PickBlend<TexKind::Bilinear, false>(c.blend);
    }
}

// Derives the fields shared by the span loops. It reads target, texKind, persp, specular, alphaOr
// and live from the Ctx, so the caller must set those first; one set later would not be reflected
// in fastOk or trimInvisible.
void FillCommon(const State& st, Ctx& c)
{
    c.blend = Classify(st);
    uint32_t texOr, difAnd, difOr;
    // All three masks are assigned even when the combiner is refused, so the Ctx never receives
    // uninitialised values. After a refusal they may be half built and do not describe the state.
    bool comb = FastCombiner(st, &texOr, &difAnd, &difOr);
    c.texOr = texOr;
    c.difAnd = difAnd;
    c.difOr = difOr;
    uint32_t alphaMin = 0;
    bool testOk = true;
    // The fast loops know a single test, alpha >= alphaMin. Greater than 127 becomes a minimum of
    // 128. Greater than 255 can never pass and would need a minimum of 256, so it goes to the
    // general path, as do the other comparison functions.
    if (st.alphaTest)
    {
        uint32_t ref = st.alphaRef & 0xFF;
        switch (st.alphaFunc)
        {
        case D3DCMP_ALWAYS:
            break;
        case D3DCMP_GREATEREQUAL:
            alphaMin = ref;
            break;
        case D3DCMP_GREATER:
            alphaMin = ref + 1;
            testOk = ref < 255;
            break;
        default:
            testOk = false;
        }
    }
    c.alphaMin = alphaMin;
    const dx::PixelInfo& f = *c.target->format;
    bool target32 = f.bytes == 4 && (f.layout == dx::Layout::Argb8888 || f.layout == dx::Layout::Xrgb8888);
    // Border addressing is accepted along with clamp because Address treats the two alike. Without
    // a texture the addressing modes have no effect and are not checked.
    bool clampAddress = c.texKind == TexKind::None ||
                        ((st.addressU == D3DTADDRESS_CLAMP || st.addressU == D3DTADDRESS_BORDER) &&
                         (st.addressV == D3DTADDRESS_CLAMP || st.addressV == D3DTADDRESS_BORDER));
    // A depth test without a depth buffer has no effect in SpanGeneric either, so it does not rule
    // out the fast loops.
    bool zUsed = st.zTest && (c.target->z || c.target->z32);
    // Each condition stands for something the fast loops do not handle. A feature added to
    // SpanGeneric alone needs a condition here as well, or eligible draws would silently ignore
    // it.
    c.fastOk = gFastPaths && comb && testOk && target32 && clampAddress && !zUsed && !c.persp &&
               !c.specular && c.blend != BlendKind::Other && st.colorOp != D3DTOP_DISABLE;
    // Pixels whose texels are all invisible change nothing when they blend by
    // source alpha or fail the alpha test, unless alpha comes from elsewhere.
    c.trimInvisible = c.fastOk && c.texKind != TexKind::None && c.live &&
                      ((c.texOr | c.alphaOr) >> 24) == 0 &&
                      (c.blend == BlendKind::Alpha || c.blend == BlendKind::Add || alphaMin >= 1);
}
} // namespace compat::raster::detail
