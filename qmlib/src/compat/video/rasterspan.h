// Internal parts of the software rasteriser shared by its files: the span
// context set up per primitive, attribute planes, and the span loops (general,
// 128-bit and 256-bit) that fill it. Not for use outside the rasteriser.
#pragma once

#include "compat/video/raster.h"

#include <atomic>
#include <cstdint>

namespace compat::raster::detail
{
extern bool gFastPaths; // specialised span loops in use
extern bool gUseAvx2;   // their 256-bit variants in use
// Primitives are recorded for the test hooks (RecordDraws) while set.
extern std::atomic<bool> gRecording;
// Records one primitive: kind as test::RecordedDraw::Kind (0 polygon, 1 lines, 2 points).
void RecordPrimitive(const State& state, const Target& target, int kind, const Vertex* const* v, int n);

// Rounds half away from zero like llround, without the library call; values beyond
// any texture or colour range saturate (and NaN reads 0) instead of overflowing.
inline int64_t Round(double x)
{
    constexpr double kLimit = 1.0e14; // so that stepping along a span cannot overflow either
    if (!(x > -kLimit && x < kLimit))
        return x > 0 ? int64_t(kLimit) : (x < 0 ? -int64_t(kLimit) : 0);
    return x >= 0 ? int64_t(x + 0.5) : -int64_t(-x + 0.5);
}

// Linear attribute over the screen: value(x, y) = c + dx * x + dy * y.
struct Plane
{
    double c = 0, dx = 0, dy = 0;
    double At(double x, double y) const { return c + dx * x + dy * y; }
};

inline uint32_t Channel(uint32_t c, int i)
{
    return (c >> (8 * i)) & 0xFF;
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

enum class TexKind
{
    None,
    Point,
    Bilinear
};
} // namespace compat::raster::detail

namespace compat::raster
{
using detail::BlendKind;
using detail::Plane;
using detail::TexKind;

// Everything a span needs: set up once per triangle (or line), stepped per pixel.
struct Rasterizer::SpanContext
{
    const State* state;
    const Target* target;
    // Texture level in use.
    const uint32_t* tex = nullptr;
    int tpitch = 0, tw = 0, th = 0;
    AlphaRows alphaRows;           // of the level in use
    const int32_t* live = nullptr; // of the level in use: visible columns per row
    // Textured spans may leave out their ends where every texel read is
    // invisible, since such pixels leave the target as it is.
    bool trimInvisible = false;
    uint32_t alphaOr = 0;
    TexKind texKind = TexKind::None;
    // Affine texture coordinates in 16.16 texels (bilinear already shifted by half a texel).
    Plane s, t;
    int64_t dsdx = 0, dtdx = 0;
    // k * dsdx and k * dtdx for k = 0..7, for the wide loops (set with the steps).
    alignas(32) int32_t dsLane[8] = {}, dtLane[8] = {};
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
} // namespace compat::raster

namespace compat::raster::detail
{
using Ctx = Rasterizer::SpanContext;
using SpanFn = void (*)(const Ctx&, int, int, int);

uint32_t Modulate(uint32_t a, uint32_t b);
// Chooses the texture level and filter for a primitive from its texel footprint.
void ChooseTexture(const State& st, Ctx& c, double dudx, double dvdx, double dudy, double dvdy);
// The general path: every state, every target format, depth.
void SpanGeneric(const Ctx& c, int y, int x0, int x1);
// Decides whether a primitive's spans may take the specialised loops, and how.
void FillCommon(const State& st, Ctx& c);
// The loop for a primitive's spans.
SpanFn PickSpan(const Ctx& c);

// One constant colour made ready for the blend of a primitive's spans, so that
// runs of pixels take it with no set-up of their own: every channel of a pixel
// becomes Div255(dst * mul + add), or dst + add saturated, or the colour itself.
// Gives the pixels of the span loops for the same colour.
struct ConstantBlend
{
    enum class Op : uint8_t
    {
        Keep,  // the pixels stay as they are
        Fill,  // the pixels become `word`
        Scale, // Div255(dst * mul + add)
        AddSat // dst + `word`, per channel, saturated
    };
    Op op = Op::Keep;
    uint32_t word = 0;
    alignas(16) uint16_t mul[8] = {}, add[8] = {}; // per channel of two pixels, blue first
};
// For the diffuse colour `diffuse` of an untextured, unshaded primitive whose
// context takes the fast loops.
ConstantBlend PrepareConstant(const Ctx& c, uint32_t diffuse);
void BlendConstantRun(const ConstantBlend& k, uint32_t* dst, int n);

// 256-bit loops: return the pixels done (all of them, or 0 when not available).
template <BlendKind B>
int SpanBilinearWide(const Ctx& c, int64_t s, int64_t t, uint32_t* dst, int n, uint32_t texOr, uint32_t dif,
                     bool whiteDif, uint32_t alphaMin);
template <BlendKind B>
int SpanRowWide(const uint32_t* tp, uint32_t* dst, int n, uint32_t texOr, uint32_t dif, bool whiteDif,
                uint32_t alphaMin);
// The same from a one-colour row's alpha bytes: texel k is ap[k] << 24 | rgb.
template <BlendKind B>
int SpanAlphaRowWide(const uint8_t* ap, uint32_t rgb, uint32_t* dst, int n, uint32_t texOr, uint32_t dif,
                     bool whiteDif, uint32_t alphaMin);
} // namespace compat::raster::detail
