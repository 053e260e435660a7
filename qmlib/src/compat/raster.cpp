// Software rasteriser: triangle walking, span set-up and the pixel paths.
#include "compat/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace compat::raster
{
namespace
{
bool gFastPaths = true;

constexpr int kSub = 256; // sub-pixel steps per pixel of the snapped vertex grid
constexpr double kGuard = 16384.0;

// Rounds half away from zero like llround, without the library call.
inline int64_t Round(double x)
{
    return x >= 0 ? int64_t(x + 0.5) : -int64_t(-x + 0.5);
}

int64_t FloorDiv(int64_t n, int64_t d) // d > 0
{
    int64_t q = n / d;
    if ((n % d) != 0 && n < 0)
        --q;
    return q;
}

// Linear attribute over the screen: value(x, y) = c + dx * x + dy * y.
struct Plane
{
    double c = 0, dx = 0, dy = 0;
    double At(double x, double y) const { return c + dx * x + dy * y; }
};

struct Setup
{
    double x[3], y[3];
    double det;
    Plane Make(double v0, double v1, double v2) const
    {
        double e1x = x[1] - x[0], e1y = y[1] - y[0], e2x = x[2] - x[0], e2y = y[2] - y[0];
        Plane p;
        p.dx = ((v1 - v0) * e2y - (v2 - v0) * e1y) / det;
        p.dy = ((v2 - v0) * e1x - (v1 - v0) * e2x) / det;
        p.c = v0 - p.dx * x[0] - p.dy * y[0];
        return p;
    }
};

inline uint32_t Channel(uint32_t c, int i)
{
    return (c >> (8 * i)) & 0xFF;
}

uint32_t Modulate(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= Mul255(Channel(a, i), Channel(b, i)) << (8 * i);
    return out;
}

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

int Address(int64_t i, int n, DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_WRAP:
    {
        int64_t m = i % n;
        return int(m < 0 ? m + n : m);
    }
    case D3DTADDRESS_MIRROR:
    {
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
        uint32_t v =
            Channel(src, i) * BlendFactor(sf, i, src, dst) + Channel(dst, i) * BlendFactor(df, i, src, dst);
        out |= std::min<uint32_t>(255, (v + 127) / 255) << (8 * i);
    }
    return out;
}

enum class BlendKind
{
    None,
    Alpha,  // SRCALPHA, INVSRCALPHA
    Add,    // SRCALPHA, ONE
    Sub,    // ZERO, INVSRCCOLOR
    Mul,    // ZERO, SRCCOLOR
    OneOne, // ONE, ONE
    Other
};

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

enum class TexKind
{
    None,
    Point,
    Bilinear
};
} // namespace

// Everything a span needs: set up once per triangle (or line), stepped per pixel.
struct Rasterizer::SpanContext
{
    const State* state;
    const Target* target;
    // Texture level in use.
    const uint32_t* tex = nullptr;
    int tpitch = 0, tw = 0, th = 0;
    uint32_t alphaOr = 0;
    TexKind texKind = TexKind::None;
    // Affine texture coordinates in 16.16 texels (bilinear already shifted by half a texel).
    Plane s, t;
    int64_t dsdx = 0, dtdx = 0;
    // Perspective-correct attributes: q = 1/w, and attribute * q.
    bool persp = false;
    Plane q, sq, tq;
    // Diffuse: constant, or channels in 8.16 fixed point.
    bool gouraud = false;
    uint32_t diffuse = 0xFFFFFFFF;
    Plane col[4];
    int32_t dcol[4] = {0, 0, 0, 0};
    Plane colq[4]; // perspective: channel * q
    bool specular = false;
    uint32_t spec = 0;
    Plane spc[3];
    Plane z;
    // Fast path combiner: src = modulate(texel | texOr, (diffuse & difAnd) | difOr).
    bool fastOk = false;
    uint32_t texOr = 0, difAnd = 0xFFFFFFFF, difOr = 0;
    uint32_t alphaMin = 0; // fast alpha test: pass when alpha >= alphaMin
    BlendKind blend = BlendKind::None;
};

namespace
{
using Ctx = Rasterizer::SpanContext;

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

// The general path: every state, every target format, depth.
void SpanGeneric(const Ctx& c, int y, int x0, int x1)
{
    const State& st = *c.state;
    const Target& tg = *c.target;
    const dx::PixelInfo& f = *tg.format;
    double fy = y;
    int64_t s = 0, t = 0;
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
            double q = c.q.At(fx, fy);
            w = q != 0 ? 1.0 / q : 0.0;
            if (c.texKind != TexKind::None)
            {
                s = std::llround(c.sq.At(fx, fy) * w);
                t = std::llround(c.tq.At(fx, fy) * w);
            }
            if (c.gouraud)
                for (int i = 0; i < 4; ++i)
                    acc[i] = int32_t(std::lround(c.colq[i].At(fx, fy) * w));
        }
        uint32_t texel = SampleAt(c, s, t);
        uint32_t dif = c.gouraud ? PackColour(acc) : c.diffuse;
        uint32_t spec = 0;
        if (c.specular)
        {
            int32_t sacc[4] = {0, 0, 0, 0};
            for (int i = 0; i < 3; ++i)
                sacc[i] = int32_t(std::lround(c.spc[i].At(fx, fy)));
            spec = PackColour(sacc);
        }
        uint32_t colour;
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
        if (c.specular)
        {
            uint32_t out = colour & 0xFF000000;
            for (int i = 0; i < 3; ++i)
                out |= std::min<uint32_t>(255, Channel(colour, i) + Channel(spec, i)) << (8 * i);
            colour = out;
        }
        bool pass = !st.alphaTest || Compare(st.alphaFunc, colour >> 24, st.alphaRef & 0xFF);
        if (pass && st.zTest && (tg.z || tg.z32))
        {
            double zv = std::clamp(c.z.At(fx, fy), 0.0, 1.0);
            if (tg.z)
            {
                uint16_t* zp = tg.z + size_t(y) * tg.zPitch + x;
                uint32_t zn = uint32_t(std::lround(zv * 65535.0));
                pass = Compare(st.zFunc, zn, *zp);
                if (pass && st.zWrite)
                    *zp = uint16_t(zn);
            }
            else
            {
                uint32_t* zp = tg.z32 + size_t(y) * tg.zPitch + x;
                uint32_t zn = uint32_t(std::llround(zv * 4294967295.0));
                pass = Compare(st.zFunc, zn, *zp);
                if (pass && st.zWrite)
                    *zp = zn;
            }
        }
        if (pass)
        {
            uint8_t* p = row + size_t(x) * f.bytes;
            uint32_t out = colour;
            if (c.blend != BlendKind::None)
                out = BlendGeneric(st.srcBlend, st.destBlend, colour, dx::ReadArgb(p, f));
            dx::WriteArgb(p, out, f);
        }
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

// ---- Fast spans: 32-bit targets, clamp addressing, affine, no depth -------------------

inline __m128i Div255x8(__m128i x)
{
    __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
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

inline __m128i Modulate4(__m128i a, __m128i b)
{
    __m128i lo = Div255x8(_mm_mullo_epi16(Lo16(a), Lo16(b)));
    __m128i hi = Div255x8(_mm_mullo_epi16(Hi16(a), Hi16(b)));
    return _mm_packus_epi16(lo, hi);
}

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
            __m128i r0 = Div255x8(_mm_mullo_epi16(s0, AlphaLanes(s0)));
            __m128i r1 = Div255x8(_mm_mullo_epi16(s1, AlphaLanes(s1)));
            return _mm_adds_epu8(dst, _mm_packus_epi16(r0, r1));
        }
        else if constexpr (B == BlendKind::Sub)
        {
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
    top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(top, _mm_srli_epi64(top, 32)), zero);
    bot = _mm_unpacklo_epi8(_mm_unpacklo_epi8(bot, _mm_srli_epi64(bot, 32)), zero);
    __m128i w = _mm_shuffle_epi32(wx, _MM_SHUFFLE(K, K, K, K));
    __m128i ht = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(top, w), k128), 8);
    __m128i hb = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(bot, w), k128), 8);
    __m128i v = _mm_or_si128(ht, _mm_slli_epi32(hb, 16));
    v = _mm_madd_epi16(v, _mm_shuffle_epi32(wy, _MM_SHUFFLE(K, K, K, K)));
    return _mm_srli_epi32(_mm_add_epi32(v, k128), 8); // b, g, r, a in 32-bit lanes
}

// Four bilinear pixels with clamp addressing, packed as ARGB words. Blocks wholly
// inside the texture take vector index and weight arithmetic; others go texel by texel.
__attribute__((always_inline)) inline __m128i Bilinear4(const Ctx& c, int32_t s, int32_t t, __m128i dsv,
                                                        __m128i dtv)
{
    __m128i S = _mm_add_epi32(_mm_set1_epi32(s), dsv), T = _mm_add_epi32(_mm_set1_epi32(t), dtv);
    __m128i X = _mm_srai_epi32(S, 16), Y = _mm_srai_epi32(T, 16);
    const __m128i minus1 = _mm_set1_epi32(-1);
    __m128i inside = _mm_and_si128(
        _mm_and_si128(_mm_cmpgt_epi32(X, minus1), _mm_cmplt_epi32(X, _mm_set1_epi32(c.tw - 1))),
        _mm_and_si128(_mm_cmpgt_epi32(Y, minus1), _mm_cmplt_epi32(Y, _mm_set1_epi32(c.th - 1))));
    if (_mm_movemask_epi8(inside) != 0xFFFF)
    {
        alignas(16) int32_t ss[4], tt[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ss), S);
        _mm_store_si128(reinterpret_cast<__m128i*>(tt), T);
        __m128i p0 = FetchBilinear(c, ss[0], tt[0]), p1 = FetchBilinear(c, ss[1], tt[1]);
        __m128i p2 = FetchBilinear(c, ss[2], tt[2]), p3 = FetchBilinear(c, ss[3], tt[3]);
        return _mm_packus_epi16(_mm_unpacklo_epi64(p0, p1), _mm_unpacklo_epi64(p2, p3));
    }
    __m128i idx = _mm_madd_epi16(_mm_or_si128(X, _mm_slli_epi32(Y, 16)),
                                 _mm_set1_epi32(int(uint32_t(c.tpitch) << 16 | 1u)));
    const __m128i k255 = _mm_set1_epi32(255), k256 = _mm_set1_epi32(256);
    __m128i fx = _mm_and_si128(_mm_srli_epi32(S, 8), k255), fy = _mm_and_si128(_mm_srli_epi32(T, 8), k255);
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

// ---- AVX2: eight bilinear pixels at a time, when the processor has it -----------------

bool gUseAvx2 = __builtin_cpu_supports("avx2");

#define QM_AVX2 __attribute__((target("avx2")))

QM_AVX2 inline __m256i Div255x16(__m256i x)
{
    __m256i t = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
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
            __m256i a0 = AlphaLanes8(s0), a1 = AlphaLanes8(s1);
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

// Filters eight pixels whose texel pairs start at tex + ix[k]; weights as (256 - f) | f << 16.
// Texel pairs are read with plain loads (gathers are slow on many processors).
QM_AVX2 inline __m256i Filter8(const uint32_t* tex, int pitch, const int* ix, __m256i wx, __m256i wy)
{
    const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi32(128);
    // Register k holds pixels k and k + 4, one per 128-bit lane.
    const __m256i sel[4] = {
        _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5),
        _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6), _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7)};
    __m256i v[4];
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t* pa = tex + ix[k];
        const uint32_t* pb = tex + ix[k + 4];
        __m256i top = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa))),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb)), 1);
        __m256i bot = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + pitch))),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + pitch)), 1);
        top = _mm256_unpacklo_epi8(_mm256_unpacklo_epi8(top, _mm256_srli_epi64(top, 32)), zero);
        bot = _mm256_unpacklo_epi8(_mm256_unpacklo_epi8(bot, _mm256_srli_epi64(bot, 32)), zero);
        __m256i w = _mm256_permutevar8x32_epi32(wx, sel[k]);
        __m256i ht = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(top, w), k128), 8);
        __m256i hb = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(bot, w), k128), 8);
        __m256i m = _mm256_madd_epi16(_mm256_or_si256(ht, _mm256_slli_epi32(hb, 16)),
                                      _mm256_permutevar8x32_epi32(wy, sel[k]));
        v[k] = _mm256_srli_epi32(_mm256_add_epi32(m, k128), 8);
    }
    return _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
}

// Bilinear, clamp addressing, constant diffuse: as many whole blocks of eight as the
// span has. Returns the pixels done; the caller finishes the span.
template <BlendKind B>
QM_AVX2 int SpanBilinearAvx2(const Ctx& c, int32_t s, int32_t t, uint32_t* dst, int n, uint32_t texOr,
                             uint32_t dif, bool whiteDif, uint32_t alphaMin)
{
    const int32_t ds = int32_t(c.dsdx), dt = int32_t(c.dtdx);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i dsv = _mm256_mullo_epi32(lane, _mm256_set1_epi32(ds));
    const __m256i dtv = _mm256_mullo_epi32(lane, _mm256_set1_epi32(dt));
    const __m256i vTexOr = _mm256_set1_epi32(int(texOr)), vDif = _mm256_set1_epi32(int(dif));
    const __m256i vAlphaMin = _mm256_set1_epi32(int(alphaMin) - 1);
    const __m256i minus1 = _mm256_set1_epi32(-1), zero8 = _mm256_setzero_si256();
    const __m256i twm2 = _mm256_set1_epi32(c.tw - 2), thm2 = _mm256_set1_epi32(c.th - 2);
    const __m256i pitch = _mm256_set1_epi32(c.tpitch), k255 = _mm256_set1_epi32(255),
                  k256 = _mm256_set1_epi32(256);
    int i = 0;
    for (; i + 8 <= n; i += 8, s += 8 * ds, t += 8 * dt)
    {
        __m256i S = _mm256_add_epi32(_mm256_set1_epi32(s), dsv),
                T = _mm256_add_epi32(_mm256_set1_epi32(t), dtv);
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
        _mm256_store_si256(reinterpret_cast<__m256i*>(ix), _mm256_add_epi32(_mm256_mullo_epi32(Y, pitch), X));
        __m256i wx = _mm256_or_si256(_mm256_sub_epi32(k256, fx), _mm256_slli_epi32(fx, 16));
        __m256i wy = _mm256_or_si256(_mm256_sub_epi32(k256, fy), _mm256_slli_epi32(fy, 16));
        __m256i texel = Filter8(c.tex, c.tpitch, ix, wx, wy);
        texel = _mm256_or_si256(texel, vTexOr);
        __m256i src = whiteDif ? texel : Modulate8(texel, vDif);
        __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
        __m256i pass = minus1;
        if (alphaMin)
        {
            pass = _mm256_cmpgt_epi32(_mm256_srli_epi32(src, 24), vAlphaMin);
            if (_mm256_movemask_epi8(pass) == 0)
                continue;
        }
        if constexpr (B == BlendKind::Alpha)
        {
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(src, 24), k255)) == -1)
            {
                _mm256_storeu_si256(dp, src);
                continue;
            }
        }
        __m256i d = _mm256_loadu_si256(dp);
        __m256i out = Blend8<B>(src, d);
        if (alphaMin)
            out = _mm256_or_si256(_mm256_and_si256(pass, out), _mm256_andnot_si256(pass, d));
        _mm256_storeu_si256(dp, out);
    }
    return i;
}

template <BlendKind B>
int SpanBilinearWide(const Ctx& c, int32_t s, int32_t t, uint32_t* dst, int n, uint32_t texOr, uint32_t dif,
                     bool whiteDif, uint32_t alphaMin)
{
    if constexpr (B == BlendKind::Other)
        return 0;
    else
        return gUseAvx2 && c.tw >= 2 && c.th >= 2
                   ? SpanBilinearAvx2<B>(c, s, t, dst, n, texOr, dif, whiteDif, alphaMin)
                   : 0;
}

template <TexKind T, BlendKind B, bool G> void SpanFast(const Ctx& c, int y, int x0, int x1)
{
    const Target& tg = *c.target;
    uint32_t* row = reinterpret_cast<uint32_t*>(tg.bits + size_t(y) * tg.pitch);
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
    const uint32_t texOr = c.texOr | c.alphaOr;
    const uint32_t difAnd = c.difAnd, difOr = c.difOr;
    const uint32_t constDif = (c.diffuse & difAnd) | difOr;
    const bool whiteDif = !G && constDif == 0xFFFFFFFF;
    const __m128i vTexOr = _mm_set1_epi32(int(texOr));
    const __m128i vDif = _mm_set1_epi32(int(constDif));
    // Opaque texels under an opaque constant colour always pass the alpha test.
    const bool opaque = !G && (texOr >> 24) == 0xFF && (constDif >> 24) == 0xFF;
    const uint32_t alphaMin = opaque ? 0 : c.alphaMin;
    const __m128i vAlphaMin = _mm_set1_epi32(int(alphaMin) - 1);
    const __m128i dsv = _mm_set_epi32(int(3 * c.dsdx), int(2 * c.dsdx), int(c.dsdx), 0);
    const __m128i dtv = _mm_set_epi32(int(3 * c.dtdx), int(2 * c.dtdx), int(c.dtdx), 0);
    // Point sampling one texel per pixel along a row: read texels straight from memory.
    bool contiguous = false;
    const uint32_t* tp = nullptr;
    if constexpr (T == TexKind::Point)
    {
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
    int x = x0;
    if constexpr (T == TexKind::Bilinear && !G)
    {
        int done = SpanBilinearWide<B>(c, int32_t(s), int32_t(t), row + x0, x1 - x0 + 1, texOr, constDif,
                                       whiteDif, alphaMin);
        x += done;
        s += int64_t(done) * c.dsdx;
        t += int64_t(done) * c.dtdx;
    }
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
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF)
            {
                _mm_storeu_si128(dp, src);
                continue;
            }
        }
        __m128i dst = _mm_loadu_si128(dp);
        __m128i out = Blend4<B>(src, dst);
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
        __m128i d = _mm_cvtsi32_si128(int(row[x]));
        row[x] = uint32_t(_mm_cvtsi128_si32(Blend4<B>(_mm_cvtsi32_si128(int(src)), d)));
    }
}

using SpanFn = void (*)(const Ctx&, int, int, int);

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

// The fast combiner covers modulate / select of texture and diffuse, and a
// constant alpha from the texture factor; it is expressed as masks.
bool FastCombiner(const State& st, uint32_t* texOr, uint32_t* difAnd, uint32_t* difOr)
{
    *texOr = 0;
    *difAnd = 0xFFFFFFFF;
    *difOr = 0;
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

void Rasterizer::SetFastPaths(bool on, bool wide)
{
    gFastPaths = on;
    gUseAvx2 = wide && __builtin_cpu_supports("avx2");
}

void Rasterizer::Begin(const State& state, const Target& target)
{
    mState = state;
    mTarget = target;
    RECT& sc = mState.scissor;
    sc.left = std::max<LONG>(sc.left, 0);
    sc.top = std::max<LONG>(sc.top, 0);
    sc.right = std::min<LONG>(sc.right, target.width);
    sc.bottom = std::min<LONG>(sc.bottom, target.height);
    mReady = target.bits && target.format && sc.right > sc.left && sc.bottom > sc.top;
}

namespace
{
// Chooses the texture level and filter for a primitive from its texel footprint.
void ChooseTexture(const State& st, Ctx& c, double dudx, double dvdx, double dudy, double dvdy)
{
    c.texKind = TexKind::None;
    if (!st.texture || st.texture->levels.empty())
        return;
    const TextureLevel& base = st.texture->levels[0];
    double ax = std::hypot(dudx * base.width, dvdx * base.height);
    double ay = std::hypot(dudy * base.width, dvdy * base.height);
    double rho = std::max(ax, ay);
    bool minifying = rho > 1.0;
    size_t level = 0;
    if (minifying && st.mipFilter != D3DTFP_NONE && st.texture->levels.size() > 1)
    {
        double l = std::floor(std::log2(rho) + 0.5);
        level = size_t(std::clamp(l, 0.0, double(st.texture->levels.size() - 1)));
    }
    const TextureLevel& lv = st.texture->levels[level];
    c.tex = lv.argb;
    c.tpitch = lv.pitch;
    c.tw = lv.width;
    c.th = lv.height;
    c.alphaOr = st.texture->alphaOr;
    bool linear = minifying ? st.minFilter != D3DTFN_POINT : st.magFilter != D3DTFG_POINT;
    c.texKind = linear ? TexKind::Bilinear : TexKind::Point;
}

// A bilinear quad drawn one texel per pixel with texel centres on pixel centres is
// point sampling: the filter weights are all zero. Taking it as such keeps the
// texels exact and lets copies run as copies.
void SnapExactTexels(Ctx& c)
{
    if (c.texKind != TexKind::Bilinear)
        return;
    constexpr double one = 65536.0, slope = 1e-4, frac = 128.0;
    auto near = [](double a, double b, double tol) { return std::fabs(a - b) <= tol; };
    if (!near(c.s.dx, one, slope) || !near(c.s.dy, 0, slope) || !near(c.t.dx, 0, slope) ||
        !near(c.t.dy, one, slope))
        return;
    double sk = std::round(c.s.c / one) * one, tk = std::round(c.t.c / one) * one;
    if (!near(c.s.c, sk, frac) || !near(c.t.c, tk, frac))
        return;
    c.texKind = TexKind::Point;
    c.s = Plane{sk + one / 2, one, 0};
    c.t = Plane{tk + one / 2, 0, one};
}

void FillCommon(const State& st, Ctx& c)
{
    c.blend = Classify(st);
    uint32_t texOr, difAnd, difOr;
    bool comb = FastCombiner(st, &texOr, &difAnd, &difOr);
    c.texOr = texOr;
    c.difAnd = difAnd;
    c.difOr = difOr;
    uint32_t alphaMin = 0;
    bool testOk = true;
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
    bool clampAddress = c.texKind == TexKind::None ||
                        ((st.addressU == D3DTADDRESS_CLAMP || st.addressU == D3DTADDRESS_BORDER) &&
                         (st.addressV == D3DTADDRESS_CLAMP || st.addressV == D3DTADDRESS_BORDER));
    bool zUsed = st.zTest && (c.target->z || c.target->z32);
    c.fastOk = gFastPaths && comb && testOk && target32 && clampAddress && !zUsed && !c.persp &&
               !c.specular && c.blend != BlendKind::Other && st.colorOp != D3DTOP_DISABLE;
}
} // namespace

namespace
{
// True when every corner's attributes lie on the planes through the first three,
// so that one set of planes serves the whole polygon.
bool CoplanarImpl(const Vertex* const* v, const int64_t* X, const int64_t* Y, int n)
{
    Setup su;
    for (int i = 0; i < 3; ++i)
    {
        su.x[i] = double(X[i]) / kSub;
        su.y[i] = double(Y[i]) / kSub;
    }
    su.det = (su.x[1] - su.x[0]) * (su.y[2] - su.y[0]) - (su.x[2] - su.x[0]) * (su.y[1] - su.y[0]);
    if (std::fabs(su.det) < 1.0)
        return false;
    auto fits = [&](double a0, double a1, double a2, auto value, double tol)
    {
        Plane p = su.Make(a0, a1, a2);
        for (int k = 3; k < n; ++k)
            if (std::fabs(p.At(double(X[k]) / kSub, double(Y[k]) / kSub) - value(*v[k])) > tol)
                return false;
        return true;
    };
    if (!(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw))
        return false;
    for (int k = 3; k < n; ++k)
        if (v[k]->rhw != v[0]->rhw)
            return false;
    if (!fits(
            v[0]->u, v[1]->u, v[2]->u, [](const Vertex& q) { return double(q.u); }, 1.0 / 65536.0) ||
        !fits(
            v[0]->v, v[1]->v, v[2]->v, [](const Vertex& q) { return double(q.v); }, 1.0 / 65536.0) ||
        !fits(
            v[0]->z, v[1]->z, v[2]->z, [](const Vertex& q) { return double(q.z); }, 1e-6))
        return false;
    for (int c = 0; c < 4; ++c)
    {
        auto ch = [c](const Vertex& q) { return double(Channel(q.diffuse, c)); };
        auto sp = [c](const Vertex& q) { return double(Channel(q.specular, c)); };
        if (!fits(ch(*v[0]), ch(*v[1]), ch(*v[2]), ch, 0.25) ||
            !fits(sp(*v[0]), sp(*v[1]), sp(*v[2]), sp, 0.25))
            return false;
    }
    return true;
}
} // namespace

bool Rasterizer::Coplanar(const Vertex* const* v, const int64_t* X, const int64_t* Y, int n)
{
    return CoplanarImpl(v, X, Y, n);
}

void Rasterizer::Triangle(const Vertex& va, const Vertex& vb, const Vertex& vc)
{
    const Vertex* v[3] = {&va, &vb, &vc};
    Polygon(v, 3);
}

void Rasterizer::Polygon(const Vertex* const* given, int n)
{
    if (!mReady || n < 3 || n > kMaxPolygon)
        return;
    const Vertex& va = *given[0]; // flat shading takes the first vertex as given
    const Vertex* v[kMaxPolygon];
    int64_t X[kMaxPolygon], Y[kMaxPolygon];
    for (int i = 0; i < n; ++i)
    {
        v[i] = given[i];
        if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y) || std::fabs(v[i]->x) > kGuard ||
            std::fabs(v[i]->y) > kGuard)
            return; // the device clips to the guard band before this
        X[i] = std::llround(double(v[i]->x) * kSub);
        Y[i] = std::llround(double(v[i]->y) * kSub);
    }
    int64_t area = 0;
    for (int i = 0; i < n; ++i)
    {
        int j = (i + 1) % n;
        area += X[i] * Y[j] - X[j] * Y[i];
    }
    if (area == 0)
        return;
    if (area < 0)
    {
        std::reverse(v + 1, v + n);
        std::reverse(X + 1, X + n);
        std::reverse(Y + 1, Y + n);
    }
    if (n > 3)
    {
        // Only convex polygons whose corners agree with one attribute plane are
        // filled whole; anything else is split into a fan of triangles.
        bool convex = true;
        for (int i = 0; i < n && convex; ++i)
        {
            int j = (i + 1) % n, k = (i + 2) % n;
            convex = (X[j] - X[i]) * (Y[k] - Y[j]) - (Y[j] - Y[i]) * (X[k] - X[j]) >= 0;
        }
        if (!convex || !Coplanar(v, X, Y, n))
        {
            for (int i = 1; i + 1 < n; ++i)
                Triangle(*given[0], *given[i], *given[i + 1]);
            return;
        }
    }
    const State& st = mState;
    const RECT& sc = st.scissor;
    int64_t minY = *std::min_element(Y, Y + n), maxY = *std::max_element(Y, Y + n);
    int64_t minX = *std::min_element(X, X + n), maxX = *std::max_element(X, X + n);
    int yStart = int(std::max<int64_t>(FloorDiv(minY + kSub - 1, kSub), sc.top));
    int yEnd = int(std::min<int64_t>(FloorDiv(maxY, kSub), sc.bottom - 1));
    int xLo = int(std::max<int64_t>(FloorDiv(minX + kSub - 1, kSub), sc.left));
    int xHi = int(std::min<int64_t>(FloorDiv(maxX, kSub), sc.right - 1));
    if (yStart > yEnd || xLo > xHi)
        return;

    // Attribute planes over the snapped positions.
    Setup su;
    for (int i = 0; i < 3; ++i)
    {
        su.x[i] = double(X[i]) / kSub;
        su.y[i] = double(Y[i]) / kSub;
    }
    su.det = (su.x[1] - su.x[0]) * (su.y[2] - su.y[0]) - (su.x[2] - su.x[0]) * (su.y[1] - su.y[0]);

    Ctx c;
    c.state = &st;
    c.target = &mTarget;
    float q0 = v[0]->rhw, q1 = v[1]->rhw, q2 = v[2]->rhw;
    c.persp = st.perspective && !(q0 == q1 && q1 == q2) && q0 > 0 && q1 > 0 && q2 > 0;
    Plane pu = su.Make(v[0]->u, v[1]->u, v[2]->u), pv = su.Make(v[0]->v, v[1]->v, v[2]->v);
    ChooseTexture(st, c, pu.dx, pv.dx, pu.dy, pv.dy);
    if (c.texKind != TexKind::None)
    {
        double sw = double(c.tw) * 65536.0, th = double(c.th) * 65536.0;
        double off = c.texKind == TexKind::Bilinear ? -32768.0 : 0.0;
        if (c.persp)
        {
            c.q = su.Make(q0, q1, q2);
            c.sq = su.Make(v[0]->u * sw * q0 + off * q0, v[1]->u * sw * q1 + off * q1,
                           v[2]->u * sw * q2 + off * q2);
            c.tq = su.Make(v[0]->v * th * q0 + off * q0, v[1]->v * th * q1 + off * q1,
                           v[2]->v * th * q2 + off * q2);
        }
        else
        {
            c.s = Plane{pu.c * sw + off, pu.dx * sw, pu.dy * sw};
            c.t = Plane{pv.c * th + off, pv.dx * th, pv.dy * th};
            SnapExactTexels(c);
            c.dsdx = Round(c.s.dx);
            c.dtdx = Round(c.t.dx);
        }
    }
    else if (c.persp)
        c.q = su.Make(q0, q1, q2);
    // Colours: flat shading takes the first vertex of the primitive as given.
    uint32_t d0 = va.diffuse;
    bool sameColour = st.flat || (v[0]->diffuse == v[1]->diffuse && v[1]->diffuse == v[2]->diffuse);
    c.diffuse = st.flat ? d0 : v[0]->diffuse;
    c.gouraud = !sameColour;
    if (c.gouraud)
    {
        for (int i = 0; i < 4; ++i)
        {
            double k0 = Channel(v[0]->diffuse, i), k1 = Channel(v[1]->diffuse, i),
                   k2 = Channel(v[2]->diffuse, i);
            if (c.persp)
                c.colq[i] = su.Make(k0 * 65536.0 * q0, k1 * 65536.0 * q1, k2 * 65536.0 * q2);
            c.col[i] = su.Make(k0 * 65536.0, k1 * 65536.0, k2 * 65536.0);
            c.dcol[i] = int32_t(Round(c.col[i].dx));
        }
    }
    if (st.specular)
    {
        uint32_t s0 = st.flat ? va.specular : v[0]->specular;
        bool sameSpec = st.flat || (v[0]->specular == v[1]->specular && v[1]->specular == v[2]->specular);
        c.specular = (s0 & 0x00FFFFFF) != 0 || !sameSpec;
        for (int i = 0; i < 3; ++i)
        {
            if (sameSpec)
                c.spc[i] = Plane{double(Channel(s0, i)) * 65536.0, 0, 0};
            else
                c.spc[i] = su.Make(Channel(v[0]->specular, i) * 65536.0, Channel(v[1]->specular, i) * 65536.0,
                                   Channel(v[2]->specular, i) * 65536.0);
        }
    }
    if (st.zTest || st.zWrite)
        c.z = su.Make(v[0]->z, v[1]->z, v[2]->z);
    FillCommon(st, c);
    if (c.fastOk && c.texKind != TexKind::None)
    {
        // The fast loops step texel coordinates in 32 bits.
        for (int cy : {yStart, yEnd})
            for (int cx : {xLo, xHi})
                if (std::fabs(c.s.At(cx, cy)) > 1e9 || std::fabs(c.t.At(cx, cy)) > 1e9)
                    c.fastOk = false;
    }
    SpanFn span = PickSpan(c);

    // Edge stepping. Edge i runs from vertex i to vertex i+1; with positive area the
    // inside is where A*x + B*y + C > 0, and pixels on a top or left edge count.
    struct Edge
    {
        int kind;                // 0 horizontal, 1 left bound, 2 right bound
        int64_t q, r, qs, rs, d; // bound = q (+1 when r > 0 for left bounds), stepping per row
        int64_t k, ks;           // horizontal edges: inside while k >= 0
    } edges[kMaxPolygon];
    for (int i = 0; i < n; ++i)
    {
        int j = (i + 1) % n;
        int64_t A = Y[i] - Y[j], B = X[j] - X[i];
        int64_t C = -(A * X[i] + B * Y[i]);
        bool topLeft = A > 0 || (A == 0 && B > 0);
        int64_t bias = topLeft ? 0 : -1; // inside: A*x + B*y + C + bias >= 0
        int64_t yf = int64_t(yStart) * kSub;
        Edge& e = edges[i];
        if (A == 0)
        {
            e.kind = 0;
            e.k = B * yf + C + bias;
            e.ks = B * kSub;
            continue;
        }
        // Solve A*(px*kSub) + K >= 0, K = B*yf + C + bias, for the pixel column px.
        int64_t K = B * yf + C + bias;
        int64_t D = (A > 0 ? A : -A) * kSub;
        int64_t N = A > 0 ? -K : K;               // left: px >= ceil(N / D); right: px <= floor(N / D)
        int64_t S = A > 0 ? -B * kSub : B * kSub; // change of N per row
        e.kind = A > 0 ? 1 : 2;
        e.d = D;
        e.q = FloorDiv(N, D);
        e.r = N - e.q * D;
        e.qs = FloorDiv(S, D);
        e.rs = S - e.qs * D;
    }
    for (int y = yStart; y <= yEnd; ++y)
    {
        int64_t left = xLo, right = xHi;
        bool empty = false;
        for (int i = 0; i < n; ++i)
        {
            Edge& e = edges[i];
            if (e.kind == 0)
            {
                if (e.k < 0)
                    empty = true;
                e.k += e.ks;
                continue;
            }
            int64_t bound = e.q + (e.kind == 1 && e.r > 0 ? 1 : 0);
            if (e.kind == 1)
                left = std::max(left, bound);
            else
                right = std::min(right, bound);
            e.q += e.qs;
            e.r += e.rs;
            if (e.r >= e.d)
            {
                e.r -= e.d;
                ++e.q;
            }
        }
        if (!empty && left <= right)
            span(c, y, int(left), int(right));
    }
}

void Rasterizer::Line(const Vertex& a, const Vertex& b)
{
    if (!mReady)
        return;
    // Diamond-exit rule: a pixel is lit when the segment leaves the pixel's diamond
    // (|x - px| + |y - py| < 0.5) from inside it, so the end point's pixel is not
    // lit and segments joined end to end light each pixel once.
    double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    double dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0)
        return;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    // Work along the major axis: u is the major coordinate, w the minor one.
    double u0 = xMajor ? x0 : y0, u1 = xMajor ? x1 : y1, w0 = xMajor ? y0 : x0, w1 = xMajor ? y1 : x1;
    double du = u1 - u0, dw = w1 - w0;
    double dir = du > 0 ? 1.0 : -1.0;
    double lo = std::min(u0, u1), hi = std::max(u0, u1);
    int first = int(std::floor(lo - 0.5)), last = int(std::ceil(hi + 0.5));
    const State& st = mState;
    const RECT& sc = st.scissor;
    int limLo = xMajor ? sc.left : sc.top, limHi = xMajor ? sc.right - 1 : sc.bottom - 1;
    first = std::max(first, limLo);
    last = std::min(last, limHi);
    Ctx c;
    c.state = &st;
    c.target = &mTarget;
    double len = std::fabs(du);
    ChooseTexture(st, c, 0, 0, 0, 0);
    c.specular = st.specular && ((a.specular | b.specular) & 0x00FFFFFF) != 0;
    c.gouraud = !st.flat && a.diffuse != b.diffuse;
    c.diffuse = a.diffuse;
    FillCommon(st, c);
    // Constant attributes: lit pixels of a row are gathered into spans for the span loops.
    bool constant = !c.gouraud && c.texKind == TexKind::None && !c.specular && !st.zTest && !st.zWrite;
    SpanFn span = constant ? PickSpan(c) : SpanGeneric;
    int runRow = 0, runStart = 0, runEnd = -2;
    auto flush = [&]
    {
        if (runEnd >= runStart)
            span(c, runRow, runStart, runEnd);
        runEnd = -2;
    };
    if (constant && xMajor && dw == 0)
    {
        // A horizontal span: its row and its lit columns follow directly from the rule.
        int row = int(std::floor(w0 + 0.5));
        double dist = std::fabs(w0 - row);
        if (dist < 0.5 && row >= sc.top && row < sc.bottom)
        {
            double h = 0.5 - dist;
            // Lit: u0 < p + h <= u1 (rightwards) or u1 <= p - h < u0 (leftwards).
            int from = dir > 0 ? int(std::floor(u0 - h)) + 1 : int(std::ceil(u1 + h));
            int to = dir > 0 ? int(std::floor(u1 - h)) : int(std::ceil(u0 + h)) - 1;
            from = std::max(from, int(sc.left));
            to = std::min(to, int(sc.right) - 1);
            if (from <= to)
                span(c, row, from, to);
        }
        return;
    }
    for (int p = first; p <= last; ++p)
    {
        double tt = (p - u0) / du; // parameter where the major coordinate is the pixel centre
        double wv = w0 + dw * tt;
        int row = int(std::floor(wv + 0.5));
        double dist = std::fabs(wv - row);
        if (dist >= 0.5)
            continue;
        double h = 0.5 - dist;
        double exit = p + dir * h; // where the segment leaves this pixel's diamond
        bool lit = dir > 0 ? (u0 < exit && exit <= u1) : (u1 <= exit && exit < u0);
        if (!lit)
            continue;
        int px = xMajor ? p : row, py = xMajor ? row : p;
        if (px < sc.left || px >= sc.right || py < sc.top || py >= sc.bottom)
            continue;
        if (constant)
        {
            if (!(py == runRow && px == runEnd + 1))
            {
                flush();
                runRow = py;
                runStart = px;
            }
            runEnd = px;
            continue;
        }
        // Attributes at the pixel's position along the segment.
        double f = len == 0 ? 0 : std::clamp(tt, 0.0, 1.0);
        Ctx pc = c;
        auto lerp = [&](double p0, double p1) { return p0 + (p1 - p0) * f; };
        if (c.texKind != TexKind::None)
        {
            double off = c.texKind == TexKind::Bilinear ? -32768.0 : 0.0;
            pc.s = Plane{lerp(a.u, b.u) * c.tw * 65536.0 + off, 0, 0};
            pc.t = Plane{lerp(a.v, b.v) * c.th * 65536.0 + off, 0, 0};
        }
        if (c.gouraud)
            for (int i = 0; i < 4; ++i)
                pc.col[i] = Plane{lerp(Channel(a.diffuse, i), Channel(b.diffuse, i)) * 65536.0, 0, 0};
        if (c.specular)
            for (int i = 0; i < 3; ++i)
                pc.spc[i] = Plane{lerp(Channel(a.specular, i), Channel(b.specular, i)) * 65536.0, 0, 0};
        pc.z = Plane{lerp(a.z, b.z), 0, 0};
        // The planes are constants here: the values at this pixel.
        SpanGeneric(pc, py, px, px);
    }
    flush();
}

void Rasterizer::Point(const Vertex& a)
{
    if (!mReady || !std::isfinite(a.x) || !std::isfinite(a.y))
        return;
    int px = int(std::floor(a.x + 0.5)), py = int(std::floor(a.y + 0.5));
    const RECT& sc = mState.scissor;
    if (px < sc.left || px >= sc.right || py < sc.top || py >= sc.bottom)
        return;
    Ctx c;
    c.state = &mState;
    c.target = &mTarget;
    ChooseTexture(mState, c, 0, 0, 0, 0);
    c.diffuse = a.diffuse;
    c.specular = mState.specular && (a.specular & 0x00FFFFFF) != 0;
    for (int i = 0; i < 3; ++i)
        c.spc[i] = Plane{double(Channel(a.specular, i)) * 65536.0, 0, 0};
    if (c.texKind != TexKind::None)
    {
        double off = c.texKind == TexKind::Bilinear ? -32768.0 : 0.0;
        c.s = Plane{a.u * c.tw * 65536.0 + off, 0, 0};
        c.t = Plane{a.v * c.th * 65536.0 + off, 0, 0};
    }
    c.z = Plane{a.z, 0, 0};
    FillCommon(mState, c);
    c.fastOk = false;
    SpanGeneric(c, py, px, px);
}
} // namespace compat::raster
