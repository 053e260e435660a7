// TMat3: the 2-D affine transform of the sprite scene graph, for row vectors:
// rows (a, b, 0), (c, d, 0), (tx, ty, 1); a point (x, y) maps to
// (a*x + c*y + tx, b*x + d*y + ty). TMat4: a 4x4 matrix for row vectors, the
// layout the 3-D path takes.
#pragma once

#include "base/tvec.h"

struct TMat3
{
    TVec3 m[3];

    TMat3() { SetIdentity(); }
    TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
    {
        m[0] = TVec3(m00, m01, m02);
        m[1] = TVec3(m10, m11, m12);
        m[2] = TVec3(m20, m21, m22);
    }

    TVec3& operator[](int row) { return m[row]; }
    const TVec3& operator[](int row) const { return m[row]; }

    void SetIdentity();
    // Turn and stretch about the transform's own origin: the translation
    // (third row) stays where it was.
    void Rotate(float angle);
    void Scale(float sx, float sy);
    void ScaleUniform(float s) { Scale(s, s); }
};

TVec2 TransformPoint(const TVec2& point, const TMat3& matrix);
// The full 3x3 product a * b.
TMat3 Multiply(const TMat3& a, const TMat3& b);
// a's 2x2 block times b's, with a's translation kept and b's ignored.
TMat3 MultiplyAffine(const TMat3& a, const TMat3& b);
// Rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1); the angle in radians.
TMat3 MakeRotation(float angle);

struct TMat4
{
    TVec4 m[4];

    TMat4();

    TVec4& operator[](int row) { return m[row]; }
    const TVec4& operator[](int row) const { return m[row]; }

    // The left-handed perspective projection with its centre shifted by
    // (centre.x, centre.y) in units of the half view.
    void SetPerspective(float zNear, float zFar, float fieldOfView, float aspect, const TVec2& centre);
};
