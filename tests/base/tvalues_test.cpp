/*
 * Checks the small value types (vectors, packed colours, rectangles, matrices) and the random
 * generator against results worked out by hand or known reference outputs. Points are multiplied
 * as rows, so a matrix holds its translation in its last row, and the matrix tests mostly ask
 * which operations leave that row alone. The random tests depend on the exact sequence: an
 * additional draw anywhere in the generator would change the numbers expected after it.
 */
#include "base/tcolor.h"
#include "base/tmatrix.h"
#include "base/trandom.h"
#include "base/trect.h"
#include "base/tvec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

TEST(TVec, ArithmeticAndLengths)
{
    TVec2 v(3, 4);
    EXPECT_FLOAT_EQ(v.Length(), 5);
    EXPECT_FLOAT_EQ(v.LengthSquared(), 25);
    EXPECT_FLOAT_EQ(Dot(v, TVec2(2, -1)), 2);
    v.Normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);

    TVec2 zero;
    // A zero vector stays zero; dividing by its length would give NaN.
    zero.Normalize();
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);

    // The sum is (3, 5); times 2 and divided by 4 it is (1.5, 2.5).
    TVec2 sum = TVec2(1, 2) + TVec2(3, 4) - TVec2(1, 1);
    sum *= 2;
    sum /= 4;
    EXPECT_FLOAT_EQ(sum.x, 1.5f);
    EXPECT_FLOAT_EQ(sum.y, 2.5f);
    TVec2 neg = -(TVec2(1, -2) * 3);
    EXPECT_FLOAT_EQ(neg.x, -3);
    EXPECT_FLOAT_EQ(neg.y, 6);

    TVec3 a(TVec2(1, 2), 2);
    EXPECT_FLOAT_EQ(a.Length(), 3);
    EXPECT_FLOAT_EQ(Dot(a, TVec3(1, 1, 1)), 5);
    TVec3 b = a + TVec3(1, 1, 1);
    EXPECT_FLOAT_EQ(b.z, 3);
    // Drops z: (2, 3, 3) becomes (2, 3).
    TVec2 fromThree(b);
    EXPECT_FLOAT_EQ(fromThree.y, 3);

    TVec4 colour;
    colour.SetFromBytes(255, 0, 51, 255);
    EXPECT_FLOAT_EQ(colour.x, 1);
    // Bytes are scaled by 255: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(colour.z, 0.2f);
}

TEST(TColor, PackingAndChannels)
{
    // Channels are cut, not rounded: 0.5 * 255 = 127.5 gives 0x7F, and 0.999 * 255 = 254.7 gives
    // 254.
    EXPECT_EQ(TColor(TVec4(1, 0.5f, 0, 1)).argb, 0xFFFF7F00u);
    EXPECT_EQ(TColor(TVec4(0.999f, 0, 0, 1)).GetRed(), 254);
    // The arguments come as red, green, blue, alpha, and only the low eight bits of each are kept,
    // so 0x112 becomes 0x12 and does not spill into alpha.
    EXPECT_EQ(TColor(0x112, 0x34, 0x56, 0x78).argb, 0x78123456u);
    EXPECT_EQ(TColor().argb, 0u);

    TColor c(0x11223344u);
    EXPECT_EQ(c.GetAlpha(), 0x11);
    EXPECT_EQ(c.GetRed(), 0x22);
    EXPECT_EQ(c.GetGreen(), 0x33);
    EXPECT_EQ(c.GetBlue(), 0x44);
    c.SetAlpha(0x1AA);
    c.SetRed(0xBB);
    c.SetGreen(0xCC);
    c.SetBlue(0xDD);
    EXPECT_EQ(c.argb, 0xAABBCCDDu);
}

TEST(TRect, EdgesAreExclusive)
{
    TRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_TRUE(r.Contains(9, 9));
    EXPECT_FALSE(r.Contains(10, 5));
    EXPECT_FALSE(r.Contains(5, 10));
    EXPECT_FALSE(r.Contains(-1, 5));

    TRect apart;
    // Intersect takes the larger left and top and the smaller right and bottom. For rectangles
    // apart this leaves left 20 past right 10, which contains no point.
    apart.Intersect(r, TRect(20, 20, 30, 30));
    EXPECT_EQ(apart.left, 20);
    EXPECT_EQ(apart.top, 20);
    EXPECT_EQ(apart.right, 10);
    EXPECT_EQ(apart.bottom, 10);
    for (int x = 0; x < 32; ++x)
    {
        EXPECT_FALSE(apart.Contains(x, 15));
    }

    TRect overlap;
    overlap.Intersect(r, TRect(5, -5, 15, 5));
    EXPECT_EQ(overlap.left, 5);
    EXPECT_EQ(overlap.top, 0);
    EXPECT_EQ(overlap.right, 10);
    EXPECT_EQ(overlap.bottom, 5);

    TRect all;
    all.Union(TRect(5, 5, 8, 8), TRect()); // the zero rectangle stretches to the origin
    EXPECT_EQ(all.left, 0);
    EXPECT_EQ(all.top, 0);
    EXPECT_EQ(all.right, 8);
    EXPECT_EQ(all.bottom, 8);
    TRect copy;
    copy.Assign(all);
    EXPECT_EQ(copy.right, 8);
}

TEST(TMat3, AffineProductKeepsTheTranslation)
{
    TMat3 m;
    m[2] = TVec3(5, 7, 1);
    // Rotating changes the axes only; the translation set before stays (5, 7).
    m.Rotate(float(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(m[2].x, 5);
    EXPECT_FLOAT_EQ(m[2].y, 7);

    TMat3 turn;
    turn.Rotate(float(std::numbers::pi / 2));
    TVec2 p = TransformPoint(TVec2(1, 0), turn);
    // Compared with a tolerance, since the cosine of a float quarter turn is not exactly 0.
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);

    TMat3 a(2, 0, 0, 0, 3, 0, 1, 2, 1);
    TMat3 b(1, 1, 0, 0, 1, 0, 3, 4, 1);
    // The affine product keeps the translation of a, (1, 2), and leaves out b's (3, 4); the full
    // product below transforms the one and adds the other.
    TMat3 affine = MultiplyAffine(a, b);
    EXPECT_FLOAT_EQ(affine[2].x, 1);
    EXPECT_FLOAT_EQ(affine[2].y, 2);
    EXPECT_FLOAT_EQ(affine[0].y, 2);
    EXPECT_FLOAT_EQ(affine[0].z, 0);
    TMat3 full = Multiply(a, b);
    EXPECT_FLOAT_EQ(full[2].x, 4); // 1*1 + 2*0 + 1*3
    EXPECT_FLOAT_EQ(full[2].y, 7); // 1*1 + 2*1 + 1*4
    EXPECT_FLOAT_EQ(full[2].z, 1);

    TMat3 s;
    s[2] = TVec3(10, 20, 1);
    s.Scale(2, 3);
    TVec2 q = TransformPoint(TVec2(1, 1), s);
    // Scaling leaves the translation alone: 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23.
    EXPECT_FLOAT_EQ(q.x, 12);
    EXPECT_FLOAT_EQ(q.y, 23);
    s.ScaleUniform(0.5f);
    EXPECT_FLOAT_EQ(s[0].x, 1);
    EXPECT_FLOAT_EQ(s[1].y, 1.5f);
    s.SetIdentity();
    EXPECT_FLOAT_EQ(s[2].x, 0);
}

TEST(TMat4, Perspective)
{
    TMat4 m;
    EXPECT_FLOAT_EQ(m[3].w, 1);
    m.SetPerspective(1, 101, float(std::numbers::pi / 2), 4.0f / 3.0f, TVec2(0, 0.5f));
    EXPECT_NEAR(m[0].x, 4.0f / 3.0f, 1e-6);
    EXPECT_NEAR(m[1].y, 1, 1e-6);
    EXPECT_FLOAT_EQ(m[2].x, 0);
    EXPECT_FLOAT_EQ(m[2].y, 1); // 0.5 / (1 - 0.5)
    // Depth scale 101 / (101 - 1) = 1.01; the last row holds it times the near distance 1,
    // negated. The 1 in m[2].w copies z into w for the perspective divide.
    EXPECT_FLOAT_EQ(m[2].z, 1.01f);
    EXPECT_FLOAT_EQ(m[2].w, 1);
    EXPECT_FLOAT_EQ(m[3].z, -1.01f);
    EXPECT_FLOAT_EQ(m[3].w, 0);

    m.SetPerspective(1, 101, 1, 1, TVec2(1, -1));
    // An offset of size 1 would divide by 1 - 1 = 0, so the result is held to 10000 in size. Both
    // come out negative because x = 1 is negated and y = -1 keeps its sign.
    EXPECT_FLOAT_EQ(m[2].x, -10000);
    EXPECT_FLOAT_EQ(m[2].y, -10000);
    m.SetPerspective(1, 101, 1, 1, TVec2(0.5f, 0));
    EXPECT_FLOAT_EQ(m[2].x, -1); // x is negated, y is not
}

TEST(TRandom, ReferenceOutputs)
{
    TRandom r;
    r.Seed(5489);
    EXPECT_EQ(r.Next(), 3499211612u);

    const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
    r.SeedArray(key, 4);
    EXPECT_EQ(r.Next(), 1067595299u);
    EXPECT_EQ(r.Next(), 955945823u);
    for (int i = 0; i < 997; ++i)
    {
        r.Next();
    }
    EXPECT_EQ(r.Next(), 3460025646u); // the thousandth output, past a state regeneration

    // Two generators that were never seeded must agree, also past the 624 words of one state.
    TRandom a, b;
    for (int i = 0; i < 700; ++i)
    {
        ASSERT_EQ(a.Next(), b.Next());
    }
}

TEST(TRandom, UniformNumbersAndRanges)
{
    // The reference values come from Python's generator (the same Mersenne
    // twister with 53-bit doubles) given the state that seed 1 makes.
    TRandom r;
    r.Seed(1);
    // Compared exactly, as every one of the 53 bits has to match.
    EXPECT_EQ(r.NextDouble(), 0.417022004702574);

    int seen[7] = {};
    for (int i = 0; i < 2000; ++i)
    {
        double u = r.NextDouble();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        // Both ends can be drawn, which makes seven values; adding 3 maps -3..3 to the indexes
        // 0..6.
        int k = r.NextRange(-3, 3);
        ASSERT_GE(k, -3);
        ASSERT_LE(k, 3);
        ++seen[k + 3];
    }
    for (int count : seen)
    {
        EXPECT_GT(count, 0);
    }
    EXPECT_EQ(r.NextRange(5, 5), 5);

    // The whole int range, without overflowing: the low end plus the draw
    // scaled to 2^32 values.
    TRandom wide;
    wide.Seed(1);
    // The first draw, 0.417022 * 2^32, is about 1791095871.9. It is cut to a whole number before
    // the low end is added, giving -356387777; cutting the negative sum towards zero would give
    // -356387776.
    for (int expected : {-356387777, 946286493, -2146992412})
    {
        EXPECT_EQ(wide.NextRange(INT32_MIN, INT32_MAX), expected);
    }
}

} // namespace
