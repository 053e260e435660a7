/*
 * Builds and combines the row-vector matrices for sprites and the 3-D view, and packs float
 * colours into 32-bit words. Rotate and Scale make a matrix from their arguments and hand it to
 * MultiplyAffine, which keeps the translation row. Products are built in a separate matrix, so an
 * operand may also be the destination.
 */
#include "base/tmatrix.h"

#include "base/tcolor.h"

#include <cstdint>

void TMat3::SetIdentity()
{
    m[0] = TVec3(1, 0, 0);
    m[1] = TVec3(0, 1, 0);
    m[2] = TVec3(0, 0, 1);
}

void TMat3::Rotate(float angle)
{
    *this = MultiplyAffine(*this, MakeRotation(angle));
}

void TMat3::Scale(float sx, float sy)
{
    *this = MultiplyAffine(*this, TMat3(sx, 0, 0, 0, sy, 0, 0, 0, 1));
}

TVec2 TransformPoint(const TVec2& p, const TMat3& t)
{
    return TVec2(t[0].x * p.x + t[1].x * p.y + t[2].x, t[0].y * p.x + t[1].y * p.y + t[2].y);
}

TMat3 Multiply(const TMat3& a, const TMat3& b)
{
    TMat3 r;
    for (int row = 0; row < 3; ++row)
    {
        const TVec3& ar = a[row];
        r[row] = TVec3(ar.x * b[0].x + ar.y * b[1].x + ar.z * b[2].x,
                       ar.x * b[0].y + ar.y * b[1].y + ar.z * b[2].y,
                       ar.x * b[0].z + ar.y * b[1].z + ar.z * b[2].z);
    }
    return r;
}

TMat3 MultiplyAffine(const TMat3& a, const TMat3& b)
{
    TMat3 r;
    for (int row = 0; row < 2; ++row)
    {
        const TVec3& ar = a[row];
        r[row] = TVec3(ar.x * b[0].x + ar.y * b[1].x, ar.x * b[0].y + ar.y * b[1].y, 0);
    }
    r[2] = a[2];
    return r;
}

TMat3 MakeRotation(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    return TMat3(c, s, 0, -s, c, 0, 0, 0, 1);
}

TMat4::TMat4()
{
    m[0] = TVec4(1, 0, 0, 0);
    m[1] = TVec4(0, 1, 0, 0);
    m[2] = TVec4(0, 0, 1, 0);
    m[3] = TVec4(0, 0, 0, 1);
}

void TMat4::SetPerspective(float zn, float zf, float fov, float aspect, const TVec2& centre)
{
    float g = std::cos(fov / 2) / std::sin(fov / 2);
    float inverseAspect = 1 / aspect;
    float ox = centre.x;
    float oy = centre.y;
    // A centre of 0.5 gives -0.5 / (1 - 0.5) = -1; at exactly 1 or -1 the divisor would be 0, so a
    // fixed value is used.
    float m20 = std::fabs(ox) == 1 ? -10000.0f : -ox / (1 - std::fabs(ox));
    float m21 = std::fabs(oy) == 1 ? -10000.0f : oy / (1 - std::fabs(oy));
    m[0] = TVec4(g / inverseAspect, 0, 0, 0);
    m[1] = TVec4(0, g, 0, 0);
    // After the divide by w, which is the incoming z, a depth of zn gives 0 and zf gives 1; the
    // two must differ.
    m[2] = TVec4(m20, m21, zf / (zf - zn), 1);
    m[3] = TVec4(0, 0, -zn * zf / (zf - zn), 0);
}

namespace
{

// c * 255 in double precision, truncated toward zero to 64 bits; values a
// 64-bit integer cannot hold (never passed by callers) read as 0.
uint32_t ChannelWord(float c)
{
    double v = double(c) * 255.0;
    // The range test is negated so that NaN, which fails both comparisons, also gives 0 instead of
    // reaching an undefined cast.
    if (!(v > -9.2e18 && v < 9.2e18))
    {
        return 0;
    }
    return uint32_t(uint64_t(int64_t(v)));
}

} // namespace

TColor::TColor(const TVec4& c)
{
    // Each channel's low 32 bits are ORed in unmasked, as callers keep 0..1.
    uint32_t word = ChannelWord(c.w);
    // Alpha went in first, so the three shifts by 8 carry it up to bits 24-31.
    word = word << 8 | ChannelWord(c.x);
    word = word << 8 | ChannelWord(c.y);
    word = word << 8 | ChannelWord(c.z);
    argb = word;
}
