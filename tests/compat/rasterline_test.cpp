// Line lists of pre-transformed vertices: horizontal one-colour lines are blended
// straight into their rows, and must light the pixels, with the colours, that
// the general line path gives.
#include "compat/video/raster.h"
#include "dxtestutil.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>

using dxtest::DxTest;
using dxtest::TLVertex;

namespace
{
// Line ends on and between pixel centres, half-way points and their neighbours.
float Coordinate(std::mt19937& rng, int lo, int hi)
{
    static const float kFractions[] = {0.0f, 0.25f, 0.5f, 0.75f, -0.25f, 0.49f, 0.51f, 0.499999f};
    return float(lo + int(rng() % unsigned(hi - lo))) + kFractions[rng() % 8];
}

DWORD Colour(std::mt19937& rng)
{
    static const DWORD kAlphas[] = {0, 1, 127, 128, 254, 255};
    return (rng() & 0x00FFFFFF) | kAlphas[rng() % 6] << 24;
}

struct Blend
{
    DWORD src, dest;
    BOOL on;
};

// Blend factors of the five display modes, one plus one, and one pair no fast loop takes.
const Blend kBlends[] = {
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TRUE}, {D3DBLEND_ONE, D3DBLEND_ZERO, FALSE},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, TRUE},         {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, TRUE},
    {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, TRUE},        {D3DBLEND_ONE, D3DBLEND_ONE, TRUE},
    {D3DBLEND_DESTALPHA, D3DBLEND_INVSRCALPHA, TRUE}};

// Alpha test: off, the display code's "alpha >= 1", and "alpha > 128".
struct AlphaTest
{
    BOOL on;
    DWORD func, ref;
};
const AlphaTest kAlphaTests[] = {
    {FALSE, D3DCMP_ALWAYS, 0}, {TRUE, D3DCMP_GREATEREQUAL, 1}, {TRUE, D3DCMP_GREATER, 128}};
} // namespace

class LineLists : public DxTest
{
protected:
    static constexpr int kWidth = 40, kHeight = 12;

    // A background with every channel different from pixel to pixel.
    void Background()
    {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        std::mt19937 rng(11);
        int bytes = int(d.ddpfPixelFormat.dwRGBBitCount / 8);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                uint32_t v = rng();
                std::memcpy(static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch + size_t(x) * bytes, &v,
                            size_t(bytes));
            }
        target->Unlock(nullptr);
    }

    // Lines over the whole target and beyond its edges: mostly horizontal and of one
    // colour, some of two colours or slanted, some of no length; half drawn indexed.
    void DrawLines(uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::vector<TLVertex> v;
        for (int i = 0; i < 200; ++i)
        {
            float y = Coordinate(rng, -2, kHeight + 2);
            float x0 = Coordinate(rng, -6, kWidth + 6), x1 = Coordinate(rng, -6, kWidth + 6);
            DWORD c0 = Colour(rng), c1 = rng() % 8 == 0 ? Colour(rng) : c0;
            float y1 = rng() % 10 == 0 ? Coordinate(rng, -2, kHeight + 2) : y;
            if (rng() % 20 == 0)
                x1 = x0;
            DWORD s0 = rng() % 4 == 0 ? DWORD(rng()) : 0;
            v.push_back({x0, y, 0.5f, 1.0f, c0, s0, 0.1f, 0.2f});
            v.push_back({x1, y1, 0.5f, 1.0f, c1, s0, 0.7f, 0.2f});
        }
        const DWORD half = DWORD(v.size() / 2) & ~1u;
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, v.data(), half, 0), D3D_OK);
        std::vector<WORD> indices;
        for (DWORD k = half; k < v.size(); ++k)
            indices.push_back(WORD(k));
        EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, v.data(), DWORD(v.size()),
                                            indices.data(), DWORD(indices.size()), 0),
                  D3D_OK);
    }

    // The picture with the fast span loops on, and with the general path only.
    void ExpectSamePixels(const std::function<void()>& draw, const std::string& what)
    {
        std::vector<uint32_t> pictures[2];
        for (int fast = 0; fast < 2; ++fast)
        {
            compat::raster::Rasterizer::SetFastPaths(fast == 1);
            Background();
            ASSERT_EQ(dev->BeginScene(), D3D_OK);
            draw();
            ASSERT_EQ(dev->EndScene(), D3D_OK);
            pictures[fast] = Read(target);
        }
        compat::raster::Rasterizer::SetFastPaths(true);
        int differing = 0;
        for (size_t i = 0; i < pictures[0].size(); ++i)
            differing += pictures[0][i] != pictures[1][i];
        EXPECT_EQ(differing, 0) << what;
    }

    void SetStates(const Blend& b, const AlphaTest& t)
    {
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, b.src);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, b.dest);
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, b.on);
        dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, t.on);
        dev->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, t.func);
        dev->SetRenderState(D3DRENDERSTATE_ALPHAREF, t.ref);
    }
};

// Every blend and alpha test, with the target's edges and a smaller viewport as the clip.
TEST_F(LineLists, HorizontalSpansMatchTheGeneralPath)
{
    MakeDevice(kWidth, kHeight, dxtest::Argb8888());
    const D3DVIEWPORT7 viewports[] = {{0, 0, kWidth, kHeight, 0.0f, 1.0f}, {3, 2, 30, 7, 0.0f, 1.0f}};
    uint32_t seed = 1;
    for (const D3DVIEWPORT7& vp : viewports)
        for (const Blend& b : kBlends)
            for (const AlphaTest& t : kAlphaTests)
            {
                D3DVIEWPORT7 view = vp;
                ASSERT_EQ(dev->SetViewport(&view), D3D_OK);
                SetStates(b, t);
                ++seed;
                ExpectSamePixels([&] { DrawLines(seed); },
                                 "viewport x " + std::to_string(vp.dwX) + ", blend " + std::to_string(b.src) +
                                     "/" + std::to_string(b.dest) + ", alpha test " + std::to_string(t.func));
            }
}

// States beyond the display code's plain one: a bound texture, specular colours and a
// 16-bit target send the lines to the general path; flat shading (two-colour lines
// take their first colour) and an alpha from the texture factor keep the fast one.
TEST_F(LineLists, OtherStatesGiveTheGeneralPathsPixels)
{
    struct Case
    {
        const char* name;
        bool sixteenBit, texture, flat, specular, factorAlpha;
    };
    const Case cases[] = {
        {"texture", false, true, false, false, false},
        {"flat", false, false, true, false, false},
        {"specular", false, false, false, true, false},
        {"factor alpha", false, false, false, false, true},
        {"16-bit target", true, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        if (dev)
            dev->Release(), dev = nullptr;
        if (target)
            target->Release(), target = nullptr;
        MakeDevice(kWidth, kHeight, c.sixteenBit ? dxtest::Rgb565() : dxtest::Argb8888());
        SetStates(kBlends[0], kAlphaTests[1]);
        IDirectDrawSurface7* t = nullptr;
        if (c.texture)
        {
            std::vector<uint32_t> texels(64);
            for (size_t i = 0; i < texels.size(); ++i)
                texels[i] = uint32_t(i * 0x01030507u) | 0x80000000u;
            t = MakeTexture(8, 8, texels);
            dev->SetTexture(0, t);
        }
        dev->SetRenderState(D3DRENDERSTATE_SHADEMODE, c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
        dev->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, c.specular);
        if (c.factorAlpha)
        {
            dev->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0x80FFFFFF);
            dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        }
        ExpectSamePixels([&] { DrawLines(7); }, c.name);
        dev->SetTexture(0, nullptr);
        if (t)
            t->Release();
    }
}
