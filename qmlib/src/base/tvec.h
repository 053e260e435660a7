// Float vectors of two, three and four components: plain values, copied by
// value, never allocating. TVec3 is the row type of TMat3, TVec4 the row
// type of TMat4 and the engine's float colour (red, green, blue, alpha in 0..1).
#pragma once

#include <cmath>

struct TVec3;

struct TVec2
{
    float x = 0;
    float y = 0;

    TVec2() = default;
    TVec2(float x_, float y_) : x(x_), y(y_) {}
    explicit TVec2(const TVec3& v);

    TVec2& operator+=(const TVec2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    TVec2& operator-=(const TVec2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    TVec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    TVec2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    TVec2 operator-() const { return TVec2(-x, -y); }

    // Computed in double precision and rounded to float once.
    float LengthSquared() const { return float(double(x) * x + double(y) * y); }
    float Length() const { return std::sqrt(LengthSquared()); }
    // Divides by the length unless it is 0, so a zero vector stays zero.
    TVec2& Normalize()
    {
        float length = Length();
        if (length != 0)
        {
            *this /= length;
        }
        return *this;
    }
};

inline TVec2 operator+(TVec2 a, const TVec2& b)
{
    return a += b;
}
inline TVec2 operator-(TVec2 a, const TVec2& b)
{
    return a -= b;
}
inline TVec2 operator*(TVec2 a, float s)
{
    return a *= s;
}
inline float Dot(const TVec2& a, const TVec2& b)
{
    return float(double(a.x) * b.x + double(a.y) * b.y);
}

struct TVec3
{
    float x = 0;
    float y = 0;
    float z = 0;

    TVec3() = default;
    TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    TVec3(const TVec2& v, float z_) : x(v.x), y(v.y), z(z_) {}

    TVec3& operator+=(const TVec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }

    float LengthSquared() const { return float(double(x) * x + double(y) * y + double(z) * z); }
    float Length() const { return std::sqrt(LengthSquared()); }
};

inline TVec2::TVec2(const TVec3& v) : x(v.x), y(v.y) {}

inline TVec3 operator+(TVec3 a, const TVec3& b)
{
    return a += b;
}
inline float Dot(const TVec3& a, const TVec3& b)
{
    return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

struct TVec4
{
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    TVec4() = default;
    TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // A colour from channel bytes 0..255.
    void SetFromBytes(int r, int g, int b, int a)
    {
        x = float(r) / 255.0f;
        y = float(g) / 255.0f;
        z = float(b) / 255.0f;
        w = float(a) / 255.0f;
    }
};
