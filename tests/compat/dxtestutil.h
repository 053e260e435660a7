// Shared set-up for the DirectDraw / Direct3D stand-in tests: a windowless
// DirectDraw object, an off-screen render target, a device in the 2-D state the
// display code uses, and helpers to draw quads and read pixels.
#pragma once

#include "compat/testhooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dxtest
{
// Vertex of FVF 0x1E2: position, reserved, diffuse, specular, texture coordinates.
struct LVertex
{
    // Direct3D reads the vertex by the offsets its FVF code implies, so the order and size of
    // these fields must not change. These positions still go through the transforms.
    float x, y, z;
    DWORD reserved;
    DWORD diffuse, specular;
    float u, v;
};

// Vertex of FVF 0x1C4: screen position, depth, 1/w, colours, texture coordinates.
struct TLVertex
{
    // Already in screen space, so the projection set by `SetOrtho` has no effect on such a vertex.
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};

// Builds an RGB pixel format from bit masks. A nonzero alpha mask also sets the alpha flag; with a
// mask of 0 the format has no alpha, which is the one difference between the two 32-bit formats
// below.
inline DDPIXELFORMAT Format(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a)
{
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    pf.dwRGBBitCount = bits;
    pf.dwRBitMask = r;
    pf.dwGBitMask = g;
    pf.dwBBitMask = b;
    pf.dwRGBAlphaBitMask = a;
    return pf;
}
inline DDPIXELFORMAT Xrgb8888()
{
    return Format(32, 0xFF0000, 0xFF00, 0xFF, 0);
}
inline DDPIXELFORMAT Argb8888()
{
    return Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
}
inline DDPIXELFORMAT Rgb565()
{
    return Format(16, 0xF800, 0x07E0, 0x001F, 0);
}

// SetUp makes only the DirectDraw and Direct3D objects. A test that draws calls `MakeDevice`
// first, since the state, quad and texture helpers use `dev`; then it typically makes a texture,
// draws and reads `target` back. The fixture releases its four members, while surfaces returned by
// `MakeSurface` and `MakeTexture` belong to the test.
class DxTest : public ::testing::Test
{
protected:
    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* dev = nullptr;

    void SetUp() override
    {
        compat::test::Reset();
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr),
                  DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)), DD_OK);
    }

    void TearDown() override
    {
        // Released in the reverse order of creation. The members can be null when a test needs no
        // device or when the set-up failed part way.
        if (dev)
            dev->Release();
        if (target)
            target->Release();
        if (d3d)
            d3d->Release();
        if (dd)
            dd->Release();
        compat::test::Reset();
        EXPECT_EQ(compat::test::LiveSurfaceCount(), 0);
    }

    // Returns null after a recorded failure, so a caller that goes on to use the surface must
    // check it.
    IDirectDrawSurface7* MakeSurface(int w, int h, const DDPIXELFORMAT& pf, DWORD caps)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = DWORD(w);
        d.dwHeight = DWORD(h);
        d.ddpfPixelFormat = pf;
        d.ddsCaps.dwCaps = caps;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }

    // An off-screen render target and a device set to the engine's 2-D state.
    void MakeDevice(int w, int h, const DDPIXELFORMAT& pf = Xrgb8888())
    {
        // The results go into the fixture's members, so call this once a test: a second call would
        // overwrite references that are still held.
        target = MakeSurface(w, h, pf, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev), D3D_OK);
        // With lighting off, the colour comes from the vertices and not from lights and a
        // material.
        dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
        // Pixels with alpha 0 are dropped and those with alpha 1 or more pass, whatever blend mode
        // is set.
        dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
        dev->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        dev->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFFFFFF);
        // In stage 0 the current colour is the vertex diffuse, so a quad's colour tints the
        // texture and its alpha fades it; white leaves the texture unchanged.
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        SetBlend(0);
        SetFilter(false);
        SetOrtho(-0.5f);
    }

    // The five blend modes of the display code on an ordinary target.
    void SetBlend(int mode)
    {
        // `mode` picks a row and must be 0 to 4: alpha blend, plain copy, add scaled by alpha,
        // darken by the inverse source, multiply by the source. With source 200 at alpha 128 over
        // 100, mode 0 gives about 150 and mode 2 about 200.
        static const DWORD table[5][3] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TRUE},
                                          {D3DBLEND_ONE, D3DBLEND_ZERO, FALSE},
                                          {D3DBLEND_SRCALPHA, D3DBLEND_ONE, TRUE},
                                          {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, TRUE},
                                          {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, TRUE}};
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, table[mode][0]);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, table[mode][1]);
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, table[mode][2]);
    }

    void SetFilter(bool linear)
    {
        // Magnification, minification and mip selection have enumerations of their own, so the
        // three values are not interchangeable.
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, linear ? D3DTFN_LINEAR : D3DTFN_POINT);
        dev->SetTextureStageState(0, D3DTSS_MIPFILTER, linear ? D3DTFP_LINEAR : D3DTFP_POINT);
    }

    // The display code's 2-D projection over the whole viewport with sub-pixel offset p.
    void SetOrtho(float p)
    {
        D3DVIEWPORT7 vp{};
        ASSERT_EQ(dev->GetViewport(&vp), D3D_OK);
        D3DXMATRIX m;
        // The bounds move a point x to x + p on the screen. With p = -0.5 a quad from 0 to 4 spans
        // -0.5 to 3.5 and covers the pixel centres 0 to 3, which lines texels up with pixels.
        D3DXMatrixOrthoOffCenterLH(&m, -p, float(vp.dwWidth) - p, float(vp.dwHeight) - p, -p, 0.1f, 1000.0f);
        // Overwriting these terms lets z through unchanged with w at 1, so the near and far values
        // above have no effect and a vertex at 0.1 has depth 0.1.
        m._33 = 1.0f;
        m._44 = 1.0f;
        m._34 = 0.0f;
        m._43 = 0.0f;
        ASSERT_EQ(dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m), D3D_OK);
    }

    // A quad (triangle fan TL, TR, BR, BL) in game pixels through the 2-D projection.
    HRESULT Quad(float x0, float y0, float x1, float y1, DWORD colour, float u0 = 0, float v0 = 0,
                 float u1 = 1, float v1 = 1)
    {
        LVertex q[4] = {{x0, y0, 0.1f, 0, colour, 0xFF000000, u0, v0},
                        {x1, y0, 0.1f, 0, colour, 0xFF000000, u1, v0},
                        {x1, y1, 0.1f, 0, colour, 0xFF000000, u1, v1},
                        {x0, y1, 0.1f, 0, colour, 0xFF000000, u0, v1}};
        return dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0);
    }

    // A texture made by D3DX and loaded with ARGB words.
    IDirectDrawSurface7* MakeTexture(int w, int h, const std::vector<uint32_t>& argb, bool alpha = true,
                                     bool mips = false)
    {
        // D3DX takes the flags, size and format by pointer and may adjust them, so it gets local
        // copies. Flags of 0 ask for a mip chain.
        DWORD flags = mips ? 0 : D3DX_TEXTURE_NOMIPMAP, tw = DWORD(w), th = DWORD(h);
        D3DX_SURFACEFORMAT f = alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8;
        IDirectDrawSurface7* t = nullptr;
        EXPECT_EQ(D3DXCreateTexture(dev, &flags, &tw, &th, &f, nullptr, &t, nullptr), S_OK);
        if (!t)
            return nullptr;
        RECT r{0, 0, w, h};
        // `argb` must hold w * h words, row after row without gaps. Point filtering keeps the
        // texels exact on a single level; with mips, all levels are loaded and the smaller ones
        // are filtered linearly.
        EXPECT_EQ(D3DXLoadTextureFromMemory(dev, t, mips ? D3DX_DEFAULT : 0,
                                            const_cast<uint32_t*>(argb.data()), nullptr, D3DX_SF_A8R8G8B8,
                                            D3DX_DEFAULT, &r, mips ? D3DX_FT_LINEAR : D3DX_FT_POINT),
                  S_OK);
        return t;
    }

    // Pixels of a 32-bit surface as ARGB words, or raw 16-bit words widened.
    static std::vector<uint32_t> Read(IDirectDrawSurface7* s)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        std::vector<uint32_t> out(size_t(d.dwWidth) * d.dwHeight);
        // Rounds bits up to whole bytes: 32 gives 4 and 16 gives 2.
        int bpp = int(d.ddpfPixelFormat.dwRGBBitCount + 7) / 8;
        for (DWORD y = 0; y < d.dwHeight; ++y)
            for (DWORD x = 0; x < d.dwWidth; ++x)
            {
                // Rows are stepped by the pitch, which may be larger than the width in bytes.
                const uint8_t* p =
                    static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch + size_t(x) * bpp;
                // Cleared first, because a 16-bit pixel fills only the low two bytes on a
                // little-endian machine.
                uint32_t v = 0;
                std::memcpy(&v, p, size_t(bpp));
                out[size_t(y) * d.dwWidth + x] = v;
            }
        s->Unlock(nullptr);
        return out;
    }

    // `word` is a raw pixel in the surface's own format and is not converted: full red is 0xF800
    // on a 565 surface and 0xFF0000 on a 32-bit one. A null rectangle fills the whole surface.
    static void Fill(IDirectDrawSurface7* s, DWORD word, RECT* r = nullptr)
    {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = word;
        EXPECT_EQ(s->Blt(r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }
};
} // namespace dxtest
