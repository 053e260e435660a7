// Pixel tests of the software rasteriser through the Direct3D 7 stand-in.
#include "compat/testhooks.h"
#include "compat/video/raster.h"
#include "dxtestutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using dxtest::DxTest;
using dxtest::LVertex;
using dxtest::TLVertex;

namespace
{
// Repeatable noise: the generator is seeded, so two calls with the same size and seed give the
// same texels, stored row by row. The texture tests compare pixels against the very vector they
// made the texture from.
std::vector<uint32_t> Pattern(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> p(size_t(w) * h);
    // Alpha is forced to 255, so neither an alpha test nor blending by source alpha can alter a
    // texel on its way to the target.
    for (uint32_t& v : p)
        v = rng() | 0xFF000000u;
    return p;
}

// One colour channel after blending: source times its factor plus destination times its factor,
// factors being 0 to 255 for 0 to 1, rounded to nearest and held at 255. For s 40, sf 128, d 50,
// df 127 that is 11470 / 255 = 44.98, so 45; for s 40, sf 128, d 255, df 255 it is 275 before the
// cap and 255 after.
int Expected(int s, int sf, int d, int df)
{
    return std::min(255, int(std::lround((s * sf + d * df) / 255.0)));
}
} // namespace

// The parameter chooses the texture filter: false for point sampling, true for linear. Both runs
// share one expectation, since a linear sample taken exactly on a texel's centre gives that texel
// unmixed.
class OneToOne : public DxTest, public ::testing::WithParamInterface<bool>
{
};

// Draws a 16 by 16 texture onto a 16 by 16 pixel area and wants each texel back unchanged. If the
// sampling positions drift by a fraction of a texel, the linear run fails first, because
// neighbouring noise texels get mixed in.
TEST_P(OneToOne, QuadAtHalfPixelOffsetReproducesItsTexture)
{
    MakeDevice(64, 64);
    bool linear = GetParam();
    std::vector<uint32_t> tex = Pattern(16, 16, 7);
    IDirectDrawSurface7* t = MakeTexture(16, 16, tex);
    ASSERT_NE(t, nullptr);
    Fill(target, 0);
    SetFilter(linear);
    ASSERT_EQ(dev->SetTexture(0, t), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(Quad(5, 9, 21, 25, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> px = Read(target);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            bool inside = x >= 5 && x < 21 && y >= 9 && y < 25;
            // Pixel (5,9) must show texel 0 and pixel (20,24) texel 15 * 16 + 15 = 255; everything
            // outside the area stays at the cleared 0. The top byte is masked off, so only colour
            // is compared.
            uint32_t want = inside ? tex[size_t(y - 9) * 16 + (x - 5)] & 0x00FFFFFF : 0;
            ASSERT_EQ(px[size_t(y) * 64 + x] & 0x00FFFFFF, want) << "at " << x << "," << y;
        }
    // Unbound before the release, so the device no longer refers to the picture when the test
    // gives up its own reference.
    dev->SetTexture(0, nullptr);
    t->Release();
}

INSTANTIATE_TEST_SUITE_P(PointAndLinear, OneToOne, ::testing::Values(false, true));

// Draws over the whole target once per colour and looks at the first and last pixel, which also
// shows that the quad reaches both opposite corners. The target is not cleared between colours:
// blend 1 writes the source as it is, so nothing of the colour before may remain.
TEST_F(DxTest, NoTextureGivesTheDiffuseColourExactly)
{
    MakeDevice(32, 32);
    const DWORD colours[] = {0xFF123456, 0xFFFFFFFF, 0xFF000000, 0xFF80FF01};
    for (DWORD c : colours)
    {
        SetBlend(1);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(Quad(0, 0, 32, 32, c), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        std::vector<uint32_t> px = Read(target);
        EXPECT_EQ(px[0], c);
        EXPECT_EQ(px[31 * 32 + 31], c);
    }
}

// Shared edges: additive drawing of 1 per triangle must give 1 everywhere covered.
TEST_F(DxTest, TrianglesSharingAnEdgeLightEachPixelOnce)
{
    MakeDevice(48, 48);
    dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    // With source and destination both at full weight the target becomes a counter: each drawing
    // of a pixel adds the 1 held in every colour byte of 0xFF010101, so a pixel drawn twice reads
    // 2 and a missed one 0.
    dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    struct Case
    {
        float cx, cy; // centre of a fan
        float r;      // radius
        int n;        // triangles around it
        float turn;   // rotation
    };
    // The centres lie on, halfway between and elsewhere among the pixel centres, and the turns
    // vary the slopes. With centre (24,24), four triangles and no turn, the shared edges run along
    // a pixel row and column, where a wrong tie rule would count pixels twice or not at all.
    const Case cases[] = {
        {24, 24, 20, 3, 0.0f},       {24, 24, 20, 4, 0.0f},      {24.5f, 24.5f, 19, 4, 0.785398f},
        {23.3f, 24.7f, 18, 8, 0.1f}, {24, 24, 16, 6, 0.523599f}, {20.25f, 21.75f, 17.5f, 12, 0.3f}};
    for (const Case& k : cases)
    {
        Fill(target, 0);
        std::vector<TLVertex> fan;
        fan.push_back({k.cx, k.cy, 0.5f, 1.0f, 0xFF010101, 0, 0, 0});
        // The loop includes k.n, which adds the first rim point again one full turn on and so
        // closes the fan. A fan of n triangles thus has n + 2 vertices, 5 for n = 3.
        for (int i = 0; i <= k.n; ++i)
        {
            float a = k.turn + 6.2831853f * float(i) / float(k.n);
            fan.push_back(
                {k.cx + k.r * std::cos(a), k.cy + k.r * std::sin(a), 0.5f, 1.0f, 0xFF010101, 0, 0, 0});
        }
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, fan.data(), DWORD(fan.size()), 0),
                  D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        std::vector<uint32_t> px = Read(target);
        int lit = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
            {
                uint32_t v = px[size_t(y) * 48 + x] & 0xFF;
                ASSERT_LE(v, 1u) << "pixel " << x << "," << y << " drawn twice, fan " << k.n;
                lit += int(v);
                // Pixels well inside the polygon are drawn.
                float dx = float(x) - k.cx, dy = float(y) - k.cy;
                // The flat sides of the polygon are r * cos(pi / n) away from the centre, nearer
                // than its corners. One pixel less leaves room for edge rounding: for r = 20 and n
                // = 3 the pixels closer than 20 * 0.5 - 1 = 9 must be lit.
                if (std::sqrt(dx * dx + dy * dy) < k.r * std::cos(3.14159265f / float(k.n)) - 1.0f)
                {
                    ASSERT_EQ(v, 1u) << "pixel " << x << "," << y << " missed";
                }
            }
        EXPECT_GT(lit, 0);
    }
    // Quads split along a diagonal, corners off the pixel grid.
    const float quads[][8] = {{3.3f, 2.7f, 40.1f, 5.5f, 44.9f, 41.25f, 1.5f, 37.0f},
                              {10.5f, 10.5f, 30.5f, 10.5f, 30.5f, 30.5f, 10.5f, 30.5f},
                              {24.0f, 1.0f, 46.0f, 24.0f, 24.0f, 47.0f, 2.0f, 24.0f}};
    // Four vertices drawn as a fan make two triangles that meet along the diagonal from corner 0
    // to corner 2, so the counting done for the fans above applies to that edge too.
    for (const float* q : quads)
    {
        Fill(target, 0);
        TLVertex v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = {q[2 * i], q[2 * i + 1], 0.5f, 1.0f, 0xFF010101, 0, 0, 0};
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 4, 0), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        int lit = 0;
        for (uint32_t p : Read(target))
        {
            ASSERT_LE(p & 0xFF, 1u);
            lit += int(p & 0xFF);
        }
        // Guards against passing on an almost empty picture. The smallest of the three, from 10.5
        // to 30.5 each way, covers 20 * 20 = 400 pixels.
        EXPECT_GT(lit, 300);
    }
}

// Pre-transformed vertices are given in pixels, with pixel centres at whole numbers. The rectangle
// from (2,3) to (10,7) must light columns 2 to 9 and rows 3 to 6, 32 pixels, so that a neighbour
// starting at x = 10 or y = 7 would neither overlap it nor leave a gap.
TEST_F(DxTest, TopLeftRuleOnPixelCentres)
{
    // A rectangle with edges exactly on pixel centres: left and top columns in, right and bottom out.
    MakeDevice(16, 16);
    SetBlend(1);
    Fill(target, 0);
    TLVertex q[4] = {{2, 3, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {10, 3, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {10, 7, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {2, 7, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> px = Read(target);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(px[size_t(y) * 16 + x] != 0, x >= 2 && x < 10 && y >= 3 && y < 7) << x << "," << y;
}

// The parameter is the number handed to SetBlend. As the expectations below spell out, 0 mixes by
// source alpha, 1 replaces, 2 adds the source scaled by its alpha, 3 scales the destination by the
// inverse source colour and 4 by the source colour.
class BlendModes : public DxTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(BlendModes, GiveTheBlendFactorsOn32BitTargets)
{
    int mode = GetParam();
    MakeDevice(8, 8, dxtest::Argb8888());
    // Channels are kept in the order of their bytes from the lowest up, so channel c sits at bit 8
    // * c both when the colours are packed here and when the result is taken apart below.
    const int s[4] = {40, 200, 100, 128}; // b, g, r, a
    const int d[4] = {50, 100, 200, 255};
    DWORD src = DWORD(s[3]) << 24 | DWORD(s[2]) << 16 | DWORD(s[1]) << 8 | DWORD(s[0]);
    DWORD dst = DWORD(d[3]) << 24 | DWORD(d[2]) << 16 | DWORD(d[1]) << 8 | DWORD(d[0]);
    Fill(target, dst);
    SetBlend(mode);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(Quad(2, 2, 6, 6, src), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> px = Read(target);
    // Alpha is blended by the same factors as the colours. In mode 0 it becomes (128 * 128 + 255 *
    // 127) / 255 = 191.25, so 191, rather than staying at either input.
    for (int c = 0; c < 4; ++c)
    {
        int want;
        switch (mode)
        {
        case 0:
            want = Expected(s[c], s[3], d[c], 255 - s[3]);
            break;
        case 1:
            want = s[c];
            break;
        case 2:
            want = Expected(s[c], s[3], d[c], 255);
            break;
        // The source itself adds nothing here; it decides how much of the destination is kept.
        // Blue gives 50 * (255 - 40) / 255 = 42.16, so 42.
        case 3:
            want = Expected(s[c], 0, d[c], 255 - s[c]);
            break;
        // Mode 4, a plain multiplication: blue gives 50 * 40 / 255 = 7.84, so 8.
        default:
            want = Expected(s[c], 0, d[c], s[c]);
            break;
        }
        // Pixel (3,3) lies inside the quad from 2 to 6, and pixel (0,0) outside it must still hold
        // the fill colour.
        EXPECT_EQ(int((px[3 * 8 + 3] >> (8 * c)) & 0xFF), want) << "mode " << mode << " channel " << c;
        EXPECT_EQ(int((px[0] >> (8 * c)) & 0xFF), d[c]) << "outside the quad";
    }
}

// The same five modes on 5-6-5 pixels. The blend is expected to be worked out at 8 bits per
// channel and cut down to the channel's width only when stored, which is why Expected serves here
// as well.
TEST_P(BlendModes, GiveTheBlendFactorsOn16BitTargets)
{
    int mode = GetParam();
    MakeDevice(8, 8, dxtest::Rgb565());
    const int s[3] = {40, 200, 100}; // b, g, r; alpha 128
    const int a = 128;
    Fill(target, 0xFFFF); // white reads back as 255 in every channel
    SetBlend(mode);
    DWORD src = DWORD(a) << 24 | DWORD(s[2]) << 16 | DWORD(s[1]) << 8 | DWORD(s[0]);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(Quad(0, 0, 8, 8, src), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    uint32_t word = Read(target)[4 * 8 + 4];
    // Widths and positions of blue, green and red within the 16-bit word, in the same order as the
    // source channels.
    const int bits[3] = {5, 6, 5}, shift[3] = {0, 5, 11};
    for (int c = 0; c < 3; ++c)
    {
        int want;
        switch (mode)
        {
        case 0:
            want = Expected(s[c], a, 255, 255 - a);
            break;
        case 1:
            want = s[c];
            break;
        case 2:
            want = Expected(s[c], a, 255, 255);
            break;
        case 3:
            want = Expected(s[c], 0, 255, 255 - s[c]);
            break;
        default:
            want = Expected(s[c], 0, 255, s[c]);
            break;
        }
        int got = int((word >> shift[c]) & ((1u << bits[c]) - 1));
        // The low bits are dropped, not rounded: in mode 1 green 200 is stored as 200 >> 2 = 50,
        // where scaling by 63 / 255 and rounding would give 49. In mode 0 blue comes to 147 and is
        // stored as 147 >> 3 = 18.
        EXPECT_EQ(got, want >> (8 - bits[c])) << "mode " << mode << " channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(AllFive, BlendModes, ::testing::Values(0, 1, 2, 3, 4));

// The pixel-offset calibration of the display code, run directly against the stand-in.
TEST_F(DxTest, PixelOffsetCalibrationFindsMinusOneHalf)
{
    MakeDevice(800, 600);
    // Small 16x16 texture without alpha: white with black corners (0,0) and (15,15).
    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 16, h = 16;
    D3DX_SURFACEFORMAT f = D3DX_SF_X8R8G8B8;
    IDirectDrawSurface7* small = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &small, nullptr), S_OK);
    // D3DXCreateTexture may change the size and format it is asked for, writing its choice back.
    // The texels are written below as 32-bit words, so a 16-bit format must stop the test here.
    ASSERT_EQ(f, D3DX_SF_X8R8G8B8);
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    ASSERT_EQ(small->GetPixelFormat(&pf), DD_OK);
    // White is put together from the surface's own channel masks, which sets every colour bit and
    // leaves the unused byte at 0.
    DWORD white = pf.dwRBitMask | pf.dwGBitMask | pf.dwBBitMask;
    Fill(small, white);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(small->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<uint32_t*>(d.lpSurface)[0] = 0;
    // Rows are lPitch bytes apart, which may be more than 16 texels, so the last row is reached in
    // bytes before indexing its texel 15.
    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.lpSurface) + 15 * d.lPitch)[15] = 0;
    small->Unlock(nullptr);
    // Large 1024x512 texture with alpha; its left half red.
    flags = D3DX_TEXTURE_NOMIPMAP;
    // Size and format are set anew, since the call for the small texture had pointers to these
    // variables and could write to them.
    w = 1024;
    h = 512;
    f = D3DX_SF_A8R8G8B8;
    IDirectDrawSurface7* large = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &large, nullptr), S_OK);
    ASSERT_EQ(w, 1024u);
    ASSERT_EQ(h, 512u);
    RECT half{0, 0, 512, 512};
    Fill(large, 0xFFFF0000, &half);
    // Drawn in the back buffer's top-left region, viewport clamped to the display.
    D3DVIEWPORT7 vp{0, 0, 800, 512, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    SetFilter(false);
    ASSERT_EQ(dev->SetTexture(0, small), D3D_OK);
    // Ten candidate offsets are tried side by side, one 16-pixel tile each: tile 0 at x = 0 uses
    // -0.5, tile 5 at x = 80 uses 0.0 and tile 9 at x = 144 uses 0.4. The projection is set before
    // each quad, so it must take effect from one draw to the next within the scene.
    for (int i = 0; i < 10; ++i)
    {
        float p = float(i * 0.1 - 0.5);
        SetOrtho(p);
        float x = float(16 * i);
        ASSERT_EQ(Quad(x, 0, x + 16, 16, 0xFFFFFFFF), D3D_OK);
    }
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    RECT region{0, 0, 800, 512};
    // The result is judged from the large texture, not from the back buffer, so this copy has to
    // come after EndScene. From here on rows are 1024 texels long, although only the first 800
    // columns were copied.
    ASSERT_EQ(large->Blt(&region, target, &region, DDBLT_WAIT, nullptr), DD_OK);
    std::vector<uint32_t> px = Read(large);
    double found = -0.5;
    for (int j = 0; j < 10; ++j)
    {
        // The tile's first and last pixel, for j = 2 at (32,0) and (47,15). A tile matches when
        // both of the texture's black corners land there; a shift by a pixel in either direction
        // would push at least one of them out. Alpha is left out of the comparison.
        uint32_t a = px[size_t(0) * 1024 + 16 * j] & 0xFFFFFF,
                 b = px[size_t(15) * 1024 + 16 * j + 15] & 0xFFFFFF;
        if (a == 0 && b == 0)
        {
            found = j * 0.1 - 0.5;
            EXPECT_EQ(j, 0);
            break;
        }
    }
    EXPECT_FLOAT_EQ(float(found), -0.5f);
    dev->SetTexture(0, nullptr);
    small->Release();
    large->Release();
}

// A row of four texels is stretched over u from 0 to 3 on 12 pixels, so pixel x samples u = (x +
// 0.5) / 4. Pixel 5 has u = 1.375: wrapping leaves 0.375, texel 1; mirroring gives 2 - 1.375 =
// 0.625, texel 2; clamping stays on texel 3. These are the entries at index 5 of the table.
TEST_F(DxTest, WrapMirrorAndClampAddressing)
{
    MakeDevice(16, 4);
    std::vector<uint32_t> tex = {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0};
    IDirectDrawSurface7* t = MakeTexture(4, 1, tex);
    ASSERT_NE(t, nullptr);
    dev->SetTexture(0, t);
    SetBlend(1);
    struct Case
    {
        DWORD mode;
        uint32_t want[12]; // texels for pixels 0..11 of a quad spanning u 0..3
    };
    const Case cases[] = {
        {D3DTADDRESS_WRAP, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
        {D3DTADDRESS_MIRROR, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3}},
        {D3DTADDRESS_CLAMP, {0, 1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& k : cases)
    {
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, k.mode);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(Quad(0, 0, 12, 4, 0xFFFFFFFF, 0, 0, 3, 1), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        std::vector<uint32_t> px = Read(target);
        // Reads the second pixel row of the 16 wide target; the last four columns lie beyond the
        // quad and are not looked at.
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(px[size_t(16) + x] & 0xFFFFFF, tex[k.want[x]] & 0xFFFFFF)
                << "mode " << k.mode << " x " << x;
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(DxTest, AlphaTestSkipsTransparentPixels)
{
    MakeDevice(4, 1, dxtest::Argb8888());
    std::vector<uint32_t> tex = {0x00FF0000, 0x01FF0000, 0x80FF0000, 0xFFFF0000};
    IDirectDrawSurface7* t = MakeTexture(4, 1, tex);
    dev->SetTexture(0, t);
    // Blend 1 stores the texel together with its alpha, even an alpha of 1, so a pixel that passes
    // the test differs clearly from the green beneath it and a rejected one keeps that green
    // whole.
    SetBlend(1);
    Fill(target, 0xFF00FF00);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(Quad(0, 0, 4, 1, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> px = Read(target);
    EXPECT_EQ(px[0], 0xFF00FF00u); // alpha 0 fails ALPHAREF 1 with GREATEREQUAL
    EXPECT_EQ(px[1], 0x01FF0000u);
    EXPECT_EQ(px[2], 0x80FF0000u);
    EXPECT_EQ(px[3], 0xFFFF0000u);
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(DxTest, AlphaRenderTargetStagesWriteSourceAlphaIntoColour)
{
    // The display code's mask target: colour = texture alpha replicated, alpha = 1,
    // blended SRCALPHA, ONE over a zeroed region.
    MakeDevice(4, 1, dxtest::Argb8888());
    // Colour and alpha are deliberately at odds: white with alpha 0, black with alpha 255. If the
    // texture's colour reached the output instead of its alpha, the first pixel would read 0xFF
    // and the last 0.
    std::vector<uint32_t> tex = {0x00FFFFFF, 0x40FFFFFF, 0x80123456, 0xFF000000};
    IDirectDrawSurface7* t = MakeTexture(4, 1, tex);
    dev->SetTexture(0, t);
    dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The stage's alpha comes from the texture factor because the blend multiplies by it once
    // more. With the texture's alpha here as well, 0x40 would be weighted by itself and end as 64
    // * 64 / 255 = 16; the values below need a factor alpha of 255.
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Fill(target, 0);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(Quad(0, 0, 4, 1, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> px = Read(target);
    EXPECT_EQ(px[0] & 0xFF, 0x00u);
    EXPECT_EQ(px[1] & 0xFF, 0x40u);
    EXPECT_EQ(px[2] & 0xFF, 0x80u);
    EXPECT_EQ(px[3] & 0xFF, 0xFFu);
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Pre-transformed vertices skip the viewport's scaling but not its bounds. The quad reaches far
// past the target on every side, yet just the 8 by 8 pixels from (4,4) to (11,11) may be lit.
TEST_F(DxTest, ViewportScissorsPreTransformedVertices)
{
    MakeDevice(16, 16);
    SetBlend(1);
    Fill(target, 0);
    D3DVIEWPORT7 vp{4, 4, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    TLVertex q[4] = {{-10, -10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {30, -10, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {30, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {-10, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> px = Read(target);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(px[size_t(y) * 16 + x] != 0, x >= 4 && x < 12 && y >= 4 && y < 12);
}

// Two spans meet at x = 9. The red one lights pixels 3 to 8 and leaves out its end, the green one
// 9 to 11, so a row put together from such spans has no gap and no pixel drawn by both. The row
// above must stay empty: the line is one pixel thick.
TEST_F(DxTest, OnePixelLineSpansLightTheirPixels)
{
    // Horizontal line spans at a row centre light [start, end) under the diamond-exit rule.
    MakeDevice(32, 8);
    SetBlend(1);
    Fill(target, 0);
    TLVertex l[4] = {{3.0f, 2.0f, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                     {9.0f, 2.0f, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                     {9.0f, 2.0f, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                     {12.0f, 2.0f, 0.5f, 1, 0xFF00FF00, 0, 0, 0}};
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, l, 4, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> px = Read(target);
    for (int x = 0; x < 32; ++x)
    {
        uint32_t want = x >= 3 && x < 9 ? 0xFFFF0000 : (x >= 9 && x < 12 ? 0xFF00FF00 : 0);
        EXPECT_EQ(px[2 * 32 + x], want) << x;
        EXPECT_EQ(px[1 * 32 + x], 0u);
    }
}

TEST_F(DxTest, DepthTestKeepsTheNearerTriangle)
{
    // A target with a 16-bit depth buffer attached; the nearer quad wins whatever the order.
    target = MakeSurface(8, 8, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    // The depth surface has to be attached before the device is created on the target, so this
    // test builds its target and device by hand and sets the lighting, culling and depth states
    // itself.
    DDPIXELFORMAT zf{};
    zf.dwSize = sizeof zf;
    zf.dwFlags = DDPF_ZBUFFER;
    zf.dwZBufferBitDepth = 16;
    zf.dwZBitMask = 0xFFFF;
    IDirectDrawSurface7* z = MakeSurface(8, 8, zf, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev), D3D_OK);
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // Depth is cleared to 1.0, the far end, so that the first quad at 0.25 finds something farther
    // away to be compared with.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    auto quad = [&](float depth, DWORD colour)
    {
        TLVertex q[4] = {{0, 0, depth, 1, colour, 0, 0, 0},
                         {8, 0, depth, 1, colour, 0, 0, 0},
                         {8, 8, depth, 1, colour, 0, 0, 0},
                         {0, 8, depth, 1, colour, 0, 0, 0}};
        return dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0);
    };
    // The nearer blue quad is drawn first: without a depth test the red one after it would simply
    // cover it. Pixel index 9, read below, is (1,1) on this 8 wide target.
    ASSERT_EQ(quad(0.25f, 0xFF0000FF), D3D_OK);
    ASSERT_EQ(quad(0.75f, 0xFFFF0000), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    EXPECT_EQ(Read(target)[9] & 0xFFFFFF, 0x0000FFu);
    z->Release();
}

TEST_F(DxTest, UntransformedVerticesFollowTheViewportMapping)
{
    // World, view and projection identity: clip space maps onto the viewport.
    MakeDevice(20, 10);
    D3DMATRIX id{};
    id._11 = id._22 = id._33 = id._44 = 1.0f;
    // With an identity projection the corners are already in clip space, from -1 to 1 with y
    // pointing up. On the 20 by 10 viewport x = -1 and 0 become pixels 0 and 10, and y = 1 and 0
    // become rows 0 and 5, which gives the bounds checked below.
    dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &id);
    SetBlend(1);
    Fill(target, 0);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // x from -1 to 0 covers the left half, y from 0 to 1 the upper half.
    LVertex q[4] = {{-1, 1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                    {0, 1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                    {0, 0, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                    {-1, 0, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> px = Read(target);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(px[size_t(y) * 20 + x] != 0, x < 10 && y < 5) << x << "," << y;
}

// The specialised span loops must give exactly the pixels of the general path.
TEST_F(DxTest, FastPathsMatchTheGeneralPath)
{
    MakeDevice(96, 96, dxtest::Argb8888());
    std::vector<uint32_t> texA = Pattern(32, 32, 3);
    // Every third texel gets an alpha of its own, i * 37 cut to 8 bits: 0 for texel 0, 111 for
    // texel 3, 77 for texel 9. The others stay opaque, so a single span runs over invisible,
    // translucent and solid texels.
    for (size_t i = 0; i < texA.size(); i += 3)
        texA[i] &= 0x00FFFFFF | (uint32_t(i * 37) << 24);
    IDirectDrawSurface7* t = MakeTexture(32, 32, texA);
    // Draws the whole scene with the chosen loops and returns its pixels. The generator starts
    // from the same seed on each call and no random choice depends on the arguments, so the
    // renderings differ in nothing but the loops that made them. A draw added here must keep to
    // that.
    auto render = [&](bool fast, bool wide)
    {
        compat::raster::Rasterizer::SetFastPaths(fast, wide);
        std::mt19937 r2(5);
        Fill(target, 0x80402010);
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        for (int i = 0; i < 60; ++i)
        {
            SetBlend(int(r2() % 5));
            SetFilter(r2() % 2 == 0);
            dev->SetTexture(0, r2() % 4 == 0 ? nullptr : t);
            // Corners may lie outside the 96 by 96 target and texture coordinates outside 0 to 1,
            // so clipped spans and the addressing at the texture's borders are compared too.
            std::uniform_real_distribution<float> p(-10.0f, 100.0f), uv(-0.3f, 1.3f);
            TLVertex v[3];
            for (TLVertex& k : v)
                k = {p(r2), p(r2), 0.5f, 1.0f, DWORD(r2()), 0, uv(r2), uv(r2)};
            // About half of the triangles get one colour at all corners; the rest keep three
            // different ones, whose diffuse colour changes along the span.
            if (r2() % 2)
                v[1].diffuse = v[2].diffuse = v[0].diffuse;
            EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), D3D_OK);
        }
        // Texel-aligned 1:1 quads: the row-copy loops.
        dev->SetTexture(0, t);
        for (int i = 0; i < 30; ++i)
        {
            SetBlend(int(r2() % 5));
            SetFilter(r2() % 2 == 0);
            // Whole-number positions from -8 to 71: with a side of 32 some quads are cut at the
            // left or top and some at the right or bottom, so row copies also have to start or
            // stop inside a texture row.
            float x = float(int(r2() % 80) - 8), y = float(int(r2() % 80) - 8);
            DWORD tint = r2() % 2 ? 0xFFFFFFFF : DWORD(r2());
            EXPECT_EQ(Quad(x, y, x + 32, y + 32, tint), D3D_OK);
        }
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        return Read(target);
    };
    std::vector<uint32_t> general = render(false, false);
    std::vector<uint32_t> narrow = render(true, false);
    std::vector<uint32_t> wide = render(true, true);
    // The switch belongs to the rasteriser class, not to this device, so it is put back for the
    // tests that run later in the same process.
    compat::raster::Rasterizer::SetFastPaths(true);
    int diffNarrow = 0, diffWide = 0;
    for (size_t i = 0; i < general.size(); ++i)
    {
        diffNarrow += general[i] != narrow[i];
        diffWide += general[i] != wide[i];
    }
    EXPECT_EQ(diffNarrow, 0);
    EXPECT_EQ(diffWide, 0);
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Pictures with invisible margins (a disc in its square, empty rows, a ring
// with an invisible middle): once a picture has been drawn unchanged, spans
// leave out the ends whose texels are all invisible. Turned, scaled and
// one-to-one, filtered or not, under each blend mode with and without the alpha
// test, the pixels stay those of the general path.
TEST_F(DxTest, SpansLeavingOutInvisibleEndsGiveTheGeneralPathsPixels)
{
    MakeDevice(128, 128, dxtest::Argb8888());
    std::vector<uint32_t> disc(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // The texture is 64 wide, so its centre lies at 31.5 between two texels. Visible
            // texels get an alpha from 40 to 255, for instance 40 + (93 + 31) % 216 = 164 at
            // (31,31), so 0 marks the invisible ones and nothing else.
            const double d = std::hypot(x - 31.5, y - 31.5);
            const uint32_t a = y < 6 || d > 30 || (d > 8 && d < 12) ? 0u : uint32_t(40 + (x * 3 + y) % 216);
            // Invisible texels keep a colour, blue being 0x5A throughout. Blend modes 1, 3 and 4
            // use the source colour whatever its alpha, so with the alpha test off such texels do
            // change the target, and a span that left them out there would show up as a
            // difference.
            disc[size_t(y) * 64 + x] = a << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x5Au;
        }
    IDirectDrawSurface7* t = MakeTexture(64, 64, disc);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(dev->SetTexture(0, t), D3D_OK);
    auto render = [&](bool fast, bool wide)
    {
        compat::raster::Rasterizer::SetFastPaths(fast, wide);
        std::mt19937 rng(11);
        Fill(target, 0x80402010);
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        for (int i = 0; i < 48; ++i)
        {
            SetBlend(int(rng() % 5));
            SetFilter(rng() % 4 != 0);
            dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, rng() % 2 ? TRUE : FALSE);
            const DWORD tint = rng() % 2 ? 0xFFFFFFFF : DWORD(rng());
            // A third of the draws, 16 of 48, are unturned quads; the other 32 are turned and
            // scaled squares.
            if (i % 3 == 0)
            {
                // One texel per pixel.
                const float x = float(int(rng() % 90) - 20), y = float(int(rng() % 90) - 20);
                EXPECT_EQ(Quad(x - 0.5f, y - 0.5f, x + 63.5f, y + 63.5f, tint), D3D_OK);
                continue;
            }
            std::uniform_real_distribution<float> pos(-10.0f, 110.0f), scale(0.4f, 1.8f), turn(0.0f, 6.2832f);
            const float cx = pos(rng), cy = pos(rng), k = scale(rng), a = turn(rng);
            // Half the side of the square times the cosine and sine of its turn. At scale 1
            // without a turn c is 32 and n is 0, so the corners lie 32 pixels either side of the
            // centre and the square is 64 wide like the texture; the scales give sides from about
            // 26 to 115 pixels.
            const float c = std::cos(a) * 32 * k, n = std::sin(a) * 32 * k;
            TLVertex q[4] = {{cx - c + n, cy - n - c, 0.5f, 1.0f, tint, 0, 0, 0},
                             {cx + c + n, cy + n - c, 0.5f, 1.0f, tint, 0, 1, 0},
                             {cx + c - n, cy + n + c, 0.5f, 1.0f, tint, 0, 1, 1},
                             {cx - c - n, cy - n + c, 0.5f, 1.0f, tint, 0, 0, 1}};
            EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
        }
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        return Read(target);
    };
    render(true, true); // the picture drawn unchanged: its visible columns are known from now on
    const std::vector<uint32_t> general = render(false, false);
    const std::vector<uint32_t> narrow = render(true, false);
    const std::vector<uint32_t> wide = render(true, true);
    compat::raster::Rasterizer::SetFastPaths(true);
    int diffNarrow = 0, diffWide = 0, touched = 0;
    for (size_t i = 0; i < general.size(); ++i)
    {
        diffNarrow += general[i] != narrow[i];
        diffWide += general[i] != wide[i];
        touched += general[i] != 0x80402010u;
    }
    EXPECT_EQ(diffNarrow, 0);
    EXPECT_EQ(diffWide, 0);
    // Two blank pictures would match as well, so at least half of the 16384 pixels must differ
    // from the fill colour.
    EXPECT_GT(touched, 128 * 128 / 2);
    dev->SetTexture(0, nullptr);
    t->Release();
}

// The primitives recorded for a benchmark's other renderer: a textured quad and
// a line list, with their corners, colours, texture pixels, blend, filter and
// target; nothing while recording is off.
TEST_F(DxTest, RecordedDrawsDescribeWhatWasDrawn)
{
    MakeDevice(32, 32, dxtest::Argb8888());
    std::vector<uint32_t> tex = Pattern(8, 8, 3);
    IDirectDrawSurface7* t = MakeTexture(8, 8, tex, false);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(dev->SetTexture(0, t), D3D_OK);
    SetBlend(2);
    SetFilter(true);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    // Drawn before recording is switched on, so it must not turn up: the list below holds two
    // draws, not three.
    ASSERT_EQ(Quad(1, 2, 9, 10, 0x80FF0000), D3D_OK);
    compat::test::RecordDraws(true);
    TLVertex q[4] = {{2, 3, 0.5f, 1, 0x80FF0000, 0, 0, 0},
                     {10, 3, 0.5f, 1, 0x80FF0000, 0, 0.5f, 0},
                     {10, 11, 0.5f, 1, 0x80FF0000, 0, 0.5f, 1},
                     {2, 11, 0.5f, 1, 0x80FF0000, 0, 0, 1}};
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
    // Texture and blend mode change between the two recorded draws. Each record must therefore
    // hold the state of its own draw, not the state in force when the list is taken.
    dev->SetTexture(0, nullptr);
    SetBlend(0);
    TLVertex lines[4] = {{1, 5, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                         {7, 5, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                         {1, 9, 0.5f, 1, 0xFF0000FF, 0, 0, 0},
                         {1, 20, 0.5f, 1, 0xFF0000FF, 0, 0, 0}};
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, lines, 4, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    const std::vector<compat::test::RecordedDraw> draws = compat::test::TakeRecordedDraws();
    compat::test::RecordDraws(false);
    ASSERT_EQ(draws.size(), 2u);
    const compat::test::RecordedDraw& quad = draws[0];
    EXPECT_EQ(quad.kind, compat::test::RecordedDraw::Kind::Polygon);
    ASSERT_EQ(quad.vertices.size(), 4u);
    // The quad is checked by its extremes, so the test does not depend on the corner at which the
    // recorded polygon starts. Positions are expected as they were passed in, without any pixel
    // offset.
    float minX = 1e9f, maxY = -1e9f, maxU = 0;
    for (const compat::test::RecordedVertex& v : quad.vertices)
    {
        minX = std::min(minX, v.x);
        maxY = std::max(maxY, v.y);
        maxU = std::max(maxU, v.u);
        EXPECT_EQ(v.diffuse, 0x80FF0000u);
    }
    EXPECT_FLOAT_EQ(minX, 2.0f);
    EXPECT_FLOAT_EQ(maxY, 11.0f);
    EXPECT_FLOAT_EQ(maxU, 0.5f);
    EXPECT_EQ(quad.blend, compat::test::RecordedBlend::Add);
    EXPECT_TRUE(quad.linear);
    EXPECT_EQ(quad.targetWidth, 32);
    ASSERT_TRUE(quad.texture);
    ASSERT_EQ(quad.texture->width, 8);
    ASSERT_EQ(quad.texture->argb.size(), 64u);
    // A picture without alpha reads as opaque.
    for (size_t i = 0; i < tex.size(); ++i)
        EXPECT_EQ(quad.texture->argb[i], tex[i] | 0xFF000000u) << i;
    const compat::test::RecordedDraw& list = draws[1];
    EXPECT_EQ(list.kind, compat::test::RecordedDraw::Kind::Lines);
    EXPECT_FALSE(list.texture);
    EXPECT_EQ(list.blend, compat::test::RecordedBlend::Alpha);
    EXPECT_EQ(list.target, quad.target);
    ASSERT_EQ(list.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(list.vertices[1].x, 7.0f);
    EXPECT_EQ(list.vertices[2].diffuse, 0xFF0000FFu);
    // Off: nothing more is kept.
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(Quad(1, 2, 9, 10, 0x80FF0000), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    // Being empty shows two things: that taking the list earlier removed the first two draws, and
    // that the quad just drawn was not added.
    EXPECT_TRUE(compat::test::TakeRecordedDraws().empty());
    t->Release();
}

// Every source colour against every source alpha, over destinations that vary
// per round, through each blend mode: the row loops and the filtered loops give
// the general path's pixels to the last bit, with and without the alpha test
// and under a tint. The second picture is a veil: one colour in most of its rows
// (all of the lower half, the first 200 texels of the upper half), which the row
// loops read from its alpha bytes once it has been drawn twice unchanged.
TEST_F(DxTest, SpanLoopsBlendEveryColourAndAlphaLikeTheGeneralPath)
{
    MakeDevice(256, 256, dxtest::Argb8888());
    std::vector<uint32_t> colours(256 * 256), veil(256 * 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
        {
            // Alpha is the row and red the column, so all 65536 pairs of the two occur once. Green
            // runs the other way, and since 7 is odd, blue too takes each of its 256 values once
            // per row.
            colours[y * 256 + x] = y << 24 | x << 16 | (255 - x) << 8 | ((x * 7 + y) & 255);
            veil[y * 256 + x] = ((x + y * 3) & 255) << 24 | (y < 128 && x >= 200 ? 0x102030u : 0x040814u);
        }
    IDirectDrawSurface7* pictures[2] = {MakeTexture(256, 256, colours), MakeTexture(256, 256, veil)};
    ASSERT_NE(pictures[0], nullptr);
    ASSERT_NE(pictures[1], nullptr);
    struct Case
    {
        int picture, blend;
        bool alphaTest, linear;
        DWORD tint;
        float size;
    };
    // Size 256 shows the texture one texel per pixel. Size 251.5, used with the filter, steps
    // about 1.018 texels per pixel, so the samples fall between texels. Size 203 ends a row just
    // past column 200, so three texels of the veil's second colour come at the end of its upper
    // rows.
    const Case cases[] = {
        {0, 0, true, false, 0xFFFFFFFF, 256},    {0, 0, false, false, 0xFFFFFFFF, 256},
        {0, 0, true, false, 0xC080FF40, 256},    {0, 0, true, true, 0xFFFFFFFF, 251.5f},
        {0, 0, false, true, 0x80FFFFFF, 251.5f}, {0, 1, true, false, 0xFFFFFFFF, 256},
        {0, 2, true, false, 0xFFFFFFFF, 256},    {0, 2, false, true, 0xFFFFFFFF, 251.5f},
        {0, 3, true, false, 0xFFFFFFFF, 256},    {0, 3, false, true, 0xFFFFFFFF, 251.5f},
        {0, 4, true, false, 0xFFFFFFFF, 256},    {0, 4, false, true, 0x40FF80C0, 251.5f},
        {1, 0, true, false, 0xFFFFFFFF, 256},    {1, 0, false, false, 0xFFFFFFFF, 256},
        {1, 0, true, false, 0xC080FF40, 203},    {1, 2, true, false, 0xFFFFFFFF, 256},
        {1, 3, false, false, 0xFFFFFFFF, 203},   {1, 4, true, false, 0x40FF80C0, 256},
    };
    for (const Case& k : cases)
    {
        ASSERT_EQ(dev->SetTexture(0, pictures[k.picture]), D3D_OK);
        SetBlend(k.blend);
        SetFilter(k.linear);
        dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, k.alphaTest ? TRUE : FALSE);
        auto render = [&](bool fast, bool wide, uint32_t seed)
        {
            compat::raster::Rasterizer::SetFastPaths(fast, wide);
            std::mt19937 rng(seed);
            // The destination is noise in all four channels, made from the seed alone: the three
            // renderings of a round blend over the same background, and the next round over
            // another.
            std::vector<uint32_t> dst(256 * 256);
            for (uint32_t& v : dst)
                v = rng();
            DDSURFACEDESC2 d{};
            d.dwSize = sizeof d;
            EXPECT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
            // Copied row by row, because the surface's rows may lie farther apart than 256 * 4
            // bytes.
            for (int y = 0; y < 256; ++y)
                std::memcpy(static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch, &dst[size_t(y) * 256],
                            256 * 4);
            target->Unlock(nullptr);
            EXPECT_EQ(dev->BeginScene(), D3D_OK);
            // Point sampled quads show the picture one texel per pixel, filtered ones all of it.
            const float uv = k.linear ? 1.0f : k.size / 256.0f;
            EXPECT_EQ(Quad(0, 0, k.size, k.size, k.tint, 0, 0, uv, uv), D3D_OK);
            EXPECT_EQ(dev->EndScene(), D3D_OK);
            return Read(target);
        };
        // Each case draws its unchanged picture nine times, three renderings in each of three
        // rounds, so loops that come into use after earlier draws are compared as well.
        for (uint32_t seed = 1; seed <= 3; ++seed)
        {
            const std::vector<uint32_t> general = render(false, false, seed);
            const std::vector<uint32_t> narrow = render(true, false, seed);
            const std::vector<uint32_t> wide = render(true, true, seed);
            int diffNarrow = 0, diffWide = 0;
            for (size_t i = 0; i < general.size(); ++i)
            {
                diffNarrow += general[i] != narrow[i];
                diffWide += general[i] != wide[i];
            }
            EXPECT_EQ(diffNarrow, 0) << "case " << (&k - cases) << " seed " << seed;
            EXPECT_EQ(diffWide, 0) << "case " << (&k - cases) << " seed " << seed;
        }
    }
    compat::raster::Rasterizer::SetFastPaths(true);
    dev->SetTexture(0, nullptr);
    for (IDirectDrawSurface7* t : pictures)
        t->Release();
}

TEST_F(DxTest, MipLevelsAreChosenWhenAsked)
{
    MakeDevice(32, 32);
    DWORD flags = 0, w = 32, h = 32, levels = 0;
    D3DX_SURFACEFORMAT f = D3DX_SF_X8R8G8B8;
    IDirectDrawSurface7* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &t, &levels), S_OK);
    // The full chain from 32 down to 1: 32, 16, 8, 4, 2 and 1 make six levels.
    ASSERT_EQ(levels, 6u);
    // The top level is white and the next one black, so the colour on the screen tells which was
    // sampled. Two texels per pixel ask for level log2(32 / 16) = 1 exactly: with D3DTFP_NONE the
    // top level is used all the same, with D3DTFP_POINT the black one.
    std::vector<uint32_t> white(32 * 32, 0xFFFFFFFF), black(16 * 16, 0xFF000000);
    ASSERT_EQ(D3DXLoadTextureFromMemory(dev, t, 0, white.data(), nullptr, D3DX_SF_A8R8G8B8, D3DX_DEFAULT,
                                        nullptr, D3DX_FT_POINT),
              S_OK);
    ASSERT_EQ(D3DXLoadTextureFromMemory(dev, t, 1, black.data(), nullptr, D3DX_SF_A8R8G8B8, D3DX_DEFAULT,
                                        nullptr, D3DX_FT_POINT),
              S_OK);
    dev->SetTexture(0, t);
    SetBlend(1);
    const DWORD mipFilters[2] = {D3DTFP_NONE, D3DTFP_POINT};
    const uint32_t want[2] = {0xFFFFFF, 0x000000};
    for (int k = 0; k < 2; ++k)
    {
        dev->SetTextureStageState(0, D3DTSS_MIPFILTER, mipFilters[k]);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(Quad(0, 0, 16, 16, 0xFFFFFFFF), D3D_OK); // 32 texels onto 16 pixels
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        EXPECT_EQ(Read(target)[5 * 32 + 5] & 0xFFFFFF, want[k]) << k;
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(DxTest, SixteenBitTexturesOnSixteenBitTargets)
{
    // The low-video-memory display: A4R4G4B4 textures drawn onto a 5-6-5 back buffer.
    MakeDevice(4, 1, dxtest::Rgb565());
    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 4, h = 1;
    D3DX_SURFACEFORMAT f = D3DX_SF_A4R4G4B4;
    IDirectDrawSurface7* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &t, nullptr), S_OK);
    // Every channel is either 0 or 255, values that survive the cut to 4 bits and the widening to
    // 5 or 6 exactly. The expected words therefore do not depend on how values in between are
    // rounded.
    std::vector<uint32_t> px = {0xFFFFFFFF, 0xFF000000, 0x00FFFFFF, 0xFFFF0000};
    ASSERT_EQ(D3DXLoadTextureFromMemory(dev, t, 0, px.data(), nullptr, D3DX_SF_A8R8G8B8, D3DX_DEFAULT,
                                        nullptr, D3DX_FT_POINT),
              S_OK);
    dev->SetTexture(0, t);
    SetBlend(0);
    Fill(target, 0x001F); // blue
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(Quad(0, 0, 4, 1, 0xFFFFFFFF), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    std::vector<uint32_t> out = Read(target);
    EXPECT_EQ(out[0], 0xFFFFu); // white stays white
    EXPECT_EQ(out[1], 0x0000u);
    EXPECT_EQ(out[2], 0x001Fu); // transparent: untouched
    EXPECT_EQ(out[3], 0xF800u);
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(DxTest, LightingWithoutLightsGivesEmissivePlusAmbient)
{
    // Kind-0 vertices (position, normal, texture coordinates) with the set-up's material.
    MakeDevice(8, 8);
    D3DMATRIX id{};
    id._11 = id._22 = id._33 = id._44 = 1.0f;
    dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &id);
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
    // These vertices carry a normal but no colour, so the colours entering the lighting sum are
    // taken from the material.
    dev->SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    dev->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    dev->SetRenderState(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    D3DMATERIAL7 m{};
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {0.5f, 0.5f, 0.5f, 1};
    m.emissive = {0, 0, 0, 1};
    m.power = 1;
    dev->SetMaterial(&m);
    SetBlend(1);
    // The layout must match D3DFVF_VERTEX, eight floats in this order, because DrawPrimitive gets
    // the array as raw memory and learns its layout from that flag alone.
    struct V0
    {
        float x, y, z, nx, ny, nz, u, v;
    } q[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
              {1, 1, 0.5f, 0, 0, -1, 1, 0},
              {1, -1, 0.5f, 0, 0, -1, 1, 1},
              {-1, -1, 0.5f, 0, 0, -1, 0, 1}};
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_VERTEX, q, 4, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    // No light is on, so the diffuse part adds nothing: emissive 0 plus ambient light 1 times
    // ambient material 0.5 is 127.5 of 255, rounded up to 0x80.
    EXPECT_EQ(Read(target)[3 * 8 + 3] & 0xFFFFFF, 0x808080u);
}

TEST(Win32Cursor, ColourCursorsFromBitmaps)
{
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = 32;
    // A negative height makes the bitmap top-down, so the first word of the pixel memory is the
    // top left pixel.
    h.bV5Height = -32;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0xFF0000;
    h.bV5GreenMask = 0xFF00;
    h.bV5BlueMask = 0xFF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(bits, nullptr);
    static_cast<uint32_t*>(bits)[0] = 0xFFFF0000;
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    // FALSE asks for a cursor instead of an icon, and the two numbers after it are the hot spot,
    // the pixel that does the pointing.
    ICONINFO info{FALSE, 2, 2, mask, colour};
    HCURSOR cursor = CreateIconIndirect(&info);
    ASSERT_NE(cursor, nullptr);
    SetCursor(cursor);
    EXPECT_EQ(GetCursor(), cursor);
    // SetCursor returns the cursor it replaces. Taking it off the screen has to come before
    // DestroyCursor, which must not be used on a cursor still in use.
    EXPECT_EQ(SetCursor(nullptr), cursor);
    EXPECT_TRUE(DestroyCursor(cursor));
    // CreateIconIndirect makes its own copies of both bitmaps, so the caller still owns these two
    // and has to delete them.
    EXPECT_TRUE(DeleteObject(colour));
    EXPECT_TRUE(DeleteObject(mask));
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}

// Wild coordinates, rectangles and states: every call returns, nothing is written
// outside a surface (the sanitizer watches the pixel arrays).
TEST_F(DxTest, WildInputStaysInsideTheSurfaces)
{
    MakeDevice(37, 23);
    IDirectDrawSurface7* t = MakeTexture(8, 8, Pattern(8, 8, 1));
    IDirectDrawSurface7* other = MakeSurface(13, 7, dxtest::Rgb565(), DDSCAPS_OFFSCREENPLAIN);
    std::mt19937 rng(99);
    const float wild[] = {0.0f, -0.5f, 1e30f,    -1e30f, 16383.0f, -16385.0f,
                          1e9f, NAN,   INFINITY, 36.99f, 22.5f,    3.0f};
    // Adds a whole number from -10 to 39 to one of the listed values. The huge ones, infinity and
    // NaN stay what they are, while the small ones are spread over and around the 37 by 23 target.
    // The fixed seed makes a failing run repeatable.
    auto pick = [&] { return wild[rng() % (sizeof wild / sizeof wild[0])] + float(rng() % 50) - 10.0f; };
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    for (int i = 0; i < 400; ++i)
    {
        SetBlend(int(rng() % 5));
        SetFilter(rng() % 2 == 0);
        dev->SetTexture(0, rng() % 3 ? t : nullptr);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP + rng() % 3);
        dxtest::TLVertex v[4];
        for (auto& k : v)
            k = {pick(), pick(), 0.5f, rng() % 4 ? 1.0f : pick(), DWORD(rng()), DWORD(rng()), pick(), pick()};
        // Runs through the six primitive types from point list to triangle fan with the same four
        // vertices, a count that leaves one over for a triangle list. The result is not checked,
        // since refusing the call is as good an answer as drawing.
        D3DPRIMITIVETYPE type = D3DPRIMITIVETYPE(1 + rng() % 6);
        dev->DrawPrimitive(type, D3DFVF_TLVERTEX, v, 4, 0);
        dxtest::LVertex l[3];
        for (auto& k : l)
            k = {pick(), pick(), pick(), 0, DWORD(rng()), 0, pick(), pick()};
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, l, 3, 0);
        // The edges are drawn independently, so rectangles may be empty, turned inside out or
        // wholly outside a surface. The copies run both ways between surfaces of different sizes,
        // mostly with stretching.
        RECT a{LONG(rng() % 100) - 50, LONG(rng() % 100) - 50, LONG(rng() % 100) - 50,
               LONG(rng() % 100) - 50};
        RECT b{LONG(rng() % 40) - 5, LONG(rng() % 40) - 5, LONG(rng() % 40) - 5, LONG(rng() % 40) - 5};
        target->Blt(&a, other, &b, DDBLT_WAIT, nullptr);
        other->Blt(&b, target, &a, DDBLT_WAIT, nullptr);
        // The start goes up to 19 in both directions while the destination is 13 by 7, so many
        // copies begin beyond its edge.
        other->BltFast(DWORD(rng() % 20), DWORD(rng() % 20), target, &b, DDBLTFAST_WAIT);
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = rng();
        target->Blt(&a, nullptr, nullptr, DDBLT_COLORFILL, &fx);
        // The viewport may have no width or height, or reach past the target. It stays set for the
        // next round, so the following draws are clipped by it, or by the one before if this one
        // was refused.
        D3DVIEWPORT7 vp{
            DWORD(rng() % 40), DWORD(rng() % 30), DWORD(rng() % 40), DWORD(rng() % 30), 0.0f, 1.0f};
        dev->SetViewport(&vp);
    }
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    dev->SetTexture(0, nullptr);
    t->Release();
    other->Release();
}
