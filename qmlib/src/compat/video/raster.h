// The software rasteriser behind the Direct3D 7 stand-in. It takes screen-space
// vertices and follows Direct3D 7's rules: pixel centres on integer
// coordinates, the top-left fill rule, texels at floor(u * width), bilinear
// filtering at u * width - 0.5, the stage-0 combiner, alpha test, blending with
// saturation and an optional 16-bit depth buffer.
//
// Triangles are walked row by row with exact integer edge stepping (vertices
// snapped to 1/256 pixel) and filled in spans; common 2-D states take
// specialised span loops, everything else a general per-pixel path with the
// same arithmetic, so both give the same pixels.
#pragma once

#include "compat/video/dxinternal.h"

#include <cstdint>
#include <vector>

namespace compat::raster
{
// A vertex after transformation: screen position, depth, 1/w, colours, texture
// coordinates.
struct Vertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// Rows of a texture whose texels share one colour and differ in alpha alone (a
// veil, a shadow, a transparent margin) are kept a second time as alpha bytes,
// a quarter of the words' size, so that spans over them read less memory.
struct AlphaRows
{
    const uint8_t* alpha = nullptr; // one byte per texel, row stride `width`
    const uint32_t* rgb = nullptr;  // per row: the colour of its first `run` texels (alpha bits clear)
    const int32_t* run = nullptr;   // per row: how many texels from its start share that colour
};

struct TextureLevel
{
    const uint32_t* argb; // ARGB words, row stride `pitch` words
    int pitch;
    int width, height;
    AlphaRows alphaRows; // alpha null: none kept
    // Per row, the first and last column whose alpha is not 0 (first > last:
    // none), or null when not known.
    const int32_t* live = nullptr;
};

struct Texture
{
    std::vector<TextureLevel> levels;
    uint32_t alphaOr = 0; // 0xFF000000 for formats without alpha
};

struct Target
{
    uint8_t* bits = nullptr;
    int pitch = 0; // bytes
    int width = 0, height = 0;
    const dx::PixelInfo* format = nullptr;
    uint16_t* z = nullptr;   // 16-bit depth, or null
    uint32_t* z32 = nullptr; // 32-bit depth, or null
    int zPitch = 0;          // in elements
};

// Everything the device's states decide about a draw.
struct State
{
    RECT scissor{0, 0, 0, 0};
    const Texture* texture = nullptr; // null: texture input is opaque white
    DWORD magFilter = D3DTFG_POINT, minFilter = D3DTFN_POINT, mipFilter = D3DTFP_NONE;
    DWORD addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
    DWORD colorOp = D3DTOP_MODULATE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_SELECTARG1, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
    uint32_t textureFactor = 0xFFFFFFFF;
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    uint32_t alphaRef = 0;
    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
    bool zTest = false, zWrite = false;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    bool flat = false;
    bool specular = false;
    bool perspective = true; // perspective-correct attributes when 1/w varies
};

// Per-draw set-up; then any number of primitives.
class Rasterizer
{
public:
    void Begin(const State& state, const Target& target);
    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c);
    // A convex polygon of up to kMaxPolygon corners in either winding (a quad drawn
    // whole, one span per row). Polygons that are not convex, or whose corners do not
    // share one attribute plane, are drawn as a fan of triangles.
    static constexpr int kMaxPolygon = 8;
    void Polygon(const Vertex* const* corners, int n);
    void Line(const Vertex& a, const Vertex& b);
    // Lines from vertex pairs (a line list). Horizontal one-colour lines, text
    // drawn as spans, are blended into their rows with no set-up of their own.
    void LineList(const Vertex* v, int count);
    void Point(const Vertex& a);

    // Tests and benchmarks can turn the specialised span loops off, or their
    // 256-bit variants, to compare them with the general path.
    static void SetFastPaths(bool on, bool wide = true);

    struct SpanContext; // internal

private:
    static bool Coplanar(const Vertex* const* v, const int64_t* X, const int64_t* Y, int n);
    void LineClipped(const Vertex& a, const Vertex& b);

    State mState;
    Target mTarget;
    bool mReady = false;
    bool mInLineList = false; // Line called by LineList
    uint64_t mGeneration = 0; // changes with every Begin
};

// Colour arithmetic shared by every path.
inline uint32_t Div255(uint32_t x)
{
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}
inline uint32_t Mul255(uint32_t a, uint32_t b)
{
    return Div255(a * b);
}
} // namespace compat::raster
