// Draws that wait in the device's queue and are rasterised in bands on several
// threads must give the pixels of drawing each at once, whatever touches the
// surfaces between them: a texture rewritten or released while a draw of it
// waits, a target read in the middle of a scene, a draw from the target
// itself, another target drawn into and then sampled, clears, depth, and the
// scissor of a smaller viewport.
#include "compat/system/threadstart.h"
#include "compat/video/rasterqueue.h"
#include "dxtestutil.h"
#include "forkedrun.h"

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <random>
#include <string>

using dxtest::DxTest;
using dxtest::TLVertex;

namespace
{
constexpr int kW = 320, kH = 240;

std::vector<uint32_t> Disc(int size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> p(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float dx = x - size / 2.0f + 0.5f, dy = y - size / 2.0f + 0.5f;
            float d = std::sqrt(dx * dx + dy * dy) / (size / 2.0f);
            uint32_t a = d >= 1 ? 0 : uint32_t(255 * (1 - d * d));
            p[size_t(y) * size + x] = a << 24 | (rng() & 0xFFFFFF);
        }
    return p;
}

class QueuedDraws : public DxTest
{
protected:
    IDirectDrawSurface7* zbuffer = nullptr;

    void TearDown() override
    {
        compat::raster::DrawQueue::SetThreads(0);
        if (zbuffer)
            zbuffer->Release();
        DxTest::TearDown();
    }

    void MakeTarget()
    {
        target = MakeSurface(kW, kH, dxtest::Argb8888(),
                             DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE);
        DDPIXELFORMAT zf{};
        zf.dwSize = sizeof zf;
        zf.dwFlags = DDPF_ZBUFFER;
        zf.dwZBufferBitDepth = 16;
        zf.dwZBitMask = 0xFFFF;
        zbuffer = MakeSurface(kW, kH, zf, DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
        ASSERT_EQ(target->AddAttachedSurface(zbuffer), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev), D3D_OK);
        dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
        dev->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    void DropTarget()
    {
        for (IUnknown** u : {reinterpret_cast<IUnknown**>(&dev), reinterpret_cast<IUnknown**>(&zbuffer),
                             reinterpret_cast<IUnknown**>(&target)})
        {
            (*u)->Release();
            *u = nullptr;
        }
    }

    void Turned(std::mt19937& rng, float size, bool gouraud)
    {
        std::uniform_real_distribution<float> px(-20, kW), py(-20, kH), sc(0.5f, 2.5f), an(0, 6.2831853f);
        float cx = px(rng), cy = py(rng), s = sc(rng) * size / 2, a = an(rng);
        float c = std::cos(a) * s, n = std::sin(a) * s;
        const float local[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        TLVertex q[4];
        for (int i = 0; i < 4; ++i)
        {
            DWORD colour = gouraud ? DWORD(rng() | 0x40000000u) : 0xFFFFFFFFu;
            q[i] = {cx + local[i][0] * c - local[i][1] * n, cy + local[i][0] * n + local[i][1] * c, 0.5f, 1,
                    colour, 0, (local[i][0] + 1) / 2, (local[i][1] + 1) / 2};
        }
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
    }

    // The whole scene; returns the target read in its middle and at its end.
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>> Scene(int threads)
    {
        compat::raster::DrawQueue::SetThreads(threads);
        MakeTarget();
        std::mt19937 rng(77);
        IDirectDrawSurface7* back = MakeTexture(64, 64, Disc(64, 1), false);
        IDirectDrawSurface7* disc = MakeTexture(32, 32, Disc(32, 2));
        IDirectDrawSurface7* spark = MakeTexture(16, 16, Disc(16, 3));
        IDirectDrawSurface7* offscreen =
            MakeSurface(64, 64, dxtest::Argb8888(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE);
        std::pair<std::vector<uint32_t>, std::vector<uint32_t>> out;

        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
        // The background, point sampled, and turned sprites, filtered.
        SetBlend(1);
        dev->SetTexture(0, back);
        TLVertex full[4] = {{-0.5f, -0.5f, 0.9f, 1, 0xFFFFFFFF, 0, 0, 0},
                            {kW - 0.5f, -0.5f, 0.9f, 1, 0xFFFFFFFF, 0, 3, 0},
                            {kW - 0.5f, kH - 0.5f, 0.9f, 1, 0xFFFFFFFF, 0, 3, 2},
                            {-0.5f, kH - 0.5f, 0.9f, 1, 0xFFFFFFFF, 0, 0, 2}};
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, full, 4, 0), D3D_OK);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        SetBlend(0);
        SetFilter(true);
        dev->SetTexture(0, disc);
        for (int i = 0; i < 60; ++i)
            Turned(rng, 32, i % 3 == 0);
        // The sprite's picture changes while those draws wait: they keep the old one.
        dxtest::DxTest::Fill(disc, 0x8000FF00);
        for (int i = 0; i < 20; ++i)
            Turned(rng, 32, false);
        // Shaded triangles behind and before each other.
        dev->SetTexture(0, nullptr);
        dev->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
        std::uniform_real_distribution<float> x(-10, kW + 10), y(-10, kH + 10), z(0, 1);
        for (int i = 0; i < 40; ++i)
        {
            TLVertex t[3];
            for (TLVertex& v : t)
                v = {x(rng), y(rng), z(rng), 1, DWORD(rng() | 0xFF000000u), 0, 0, 0};
            EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, t, 3, 0), D3D_OK);
        }
        dev->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        out.first = Read(target);
        // Text-like spans, slanted lines and points.
        std::vector<TLVertex> lines;
        for (int i = 0; i < 300; ++i)
        {
            float ly = std::floor(y(rng)), lx = std::floor(x(rng));
            DWORD c = DWORD(rng() | 0x80000000u);
            lines.push_back({lx, ly, 0.5f, 1, c, 0, 0, 0});
            lines.push_back({lx + float(rng() % 40), i % 5 == 0 ? y(rng) : ly, 0.5f, 1, c, 0, 0, 0});
        }
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, lines.data(), DWORD(lines.size()), 0),
                  D3D_OK);
        std::vector<TLVertex> points;
        for (int i = 0; i < 100; ++i)
            points.push_back({x(rng), y(rng), 0.5f, 1, DWORD(rng() | 0xFF000000u), 0, 0, 0});
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, points.data(), DWORD(points.size()), 0),
                  D3D_OK);
        // Particles through a smaller viewport; their texture goes before the scene ends.
        D3DVIEWPORT7 vp{30, 20, 200, 150, 0, 1};
        EXPECT_EQ(dev->SetViewport(&vp), D3D_OK);
        SetBlend(2);
        dev->SetTexture(0, spark);
        std::vector<TLVertex> pv;
        std::vector<WORD> pi;
        for (int i = 0; i < 150; ++i)
        {
            float px = x(rng), py = y(rng);
            DWORD c = DWORD(rng() | 0xC0000000u);
            WORD b = WORD(pv.size());
            pv.push_back({px, py, 0.5f, 1, c, 0, 0, 0});
            pv.push_back({px + 16, py, 0.5f, 1, c, 0, 1, 0});
            pv.push_back({px + 16, py + 16, 0.5f, 1, c, 0, 1, 1});
            pv.push_back({px, py + 16, 0.5f, 1, c, 0, 0, 1});
            for (WORD k : {0, 1, 2, 0, 2, 3})
                pi.push_back(WORD(b + k));
        }
        EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, pv.data(), DWORD(pv.size()),
                                            pi.data(), DWORD(pi.size()), 0),
                  D3D_OK);
        dev->SetTexture(0, nullptr);
        spark->Release();
        vp = {0, 0, kW, kH, 0, 1};
        EXPECT_EQ(dev->SetViewport(&vp), D3D_OK);
        // A corner of the target drawn again from the target itself.
        SetBlend(0);
        dev->SetTexture(0, target);
        TLVertex self[4] = {{100, 60, 0.5f, 1, 0xC0FFFFFF, 0, 0, 0},
                            {260, 90, 0.5f, 1, 0xC0FFFFFF, 0, 0.5f, 0},
                            {230, 230, 0.5f, 1, 0xC0FFFFFF, 0, 0.5f, 0.5f},
                            {70, 200, 0.5f, 1, 0xC0FFFFFF, 0, 0, 0.5f}};
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, self, 4, 0), D3D_OK);
        // Another target drawn into, then drawn from.
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        EXPECT_EQ(dev->SetRenderTarget(offscreen, 0), D3D_OK);
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40FF8000, 1.0f, 0), D3D_OK);
        dev->SetTexture(0, disc);
        for (int i = 0; i < 10; ++i)
            Turned(rng, 24, true);
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        EXPECT_EQ(dev->SetRenderTarget(target, 0), D3D_OK);
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        dev->SetTexture(0, offscreen);
        for (int i = 0; i < 10; ++i)
            Turned(rng, 64, false);
        RECT part{10, 100, 90, 130};
        D3DRECT clear{part.left, part.top, part.right, part.bottom};
        EXPECT_EQ(dev->Clear(1, &clear, D3DCLEAR_TARGET, 0xFF00FFFF, 1.0f, 0), D3D_OK);
        for (int i = 0; i < 10; ++i)
            Turned(rng, 64, true);
        EXPECT_EQ(dev->EndScene(), D3D_OK);
        dev->SetTexture(0, nullptr);
        out.second = Read(target);
        for (IDirectDrawSurface7* s : {back, disc, offscreen})
            s->Release();
        return out;
    }
};
} // namespace

TEST_F(QueuedDraws, BandsOnSeveralThreadsGiveThePixelsOfDrawingAtOnce)
{
    const auto once = Scene(1);
    DropTarget();
    for (int threads : {2, 3, 4})
    {
        SCOPED_TRACE(threads);
        const auto banded = Scene(threads);
        EXPECT_TRUE(banded.first == once.first) << "the target read in the middle of the scene differs";
        EXPECT_TRUE(banded.second == once.second) << "the finished scene differs";
        DropTarget();
    }
    // The scene draws something everywhere it should (not a blank that matches a blank).
    size_t lit = 0;
    for (uint32_t p : once.second)
        lit += (p & 0xFFFFFF) != 0x102030;
    EXPECT_GT(lit, once.second.size() / 2);
}

namespace
{
std::vector<std::string>* gRefusals = nullptr;

uint64_t Digest(const std::pair<std::vector<uint32_t>, std::vector<uint32_t>>& scene)
{
    uint64_t h = 1469598103934665603ull;
    for (const std::vector<uint32_t>* v : {&scene.first, &scene.second})
        for (uint32_t p : *v)
            h = (h ^ p) * 1099511628211ull;
    return h;
}

// The scene drawn with four threads asked for in a fork of the test, whose
// band workers are its own, with the refusals it logged after the digest.
std::string ForkedScene(const std::function<void()>& limit, const std::function<std::string()>& scene)
{
    std::string text;
    const bool ran = forkedrun::RunForked(
        [&]
        {
            static std::vector<std::string> lines;
            gRefusals = &lines;
            compat::SetRefusalLog([](const char* line) { gRefusals->push_back(line); });
            limit();
            std::string out = scene();
            for (const std::string& line : lines)
                out += "\n" + line;
            return out;
        },
        text, 120, true);
    return ran ? text : "(" + text + ")";
}
} // namespace

// Where the system gives the rasteriser none or only some of the threads it
// asks for, it draws the same picture with those there are (the calling
// thread at the least), tells the refusal once, and asks no more.
TEST_F(QueuedDraws, ThreadsTheSystemRefusesLeaveThePictureAsItIs)
{
    const std::string once = std::to_string(Digest(Scene(1)));
    DropTarget();
    const std::string told =
        "No thread could be started for the rasteriser's band workers (Resource temporarily "
        "unavailable): drawing goes on with the threads there are";
    struct Case
    {
        const char* what;
        std::function<void()> limit;
    } cases[] = {
        {"no helper", [] { compat::test::RefuseThreadStarts(EAGAIN, 0); }},
        {"one helper of three", [] { compat::test::RefuseThreadStarts(EAGAIN, 1); }},
        {"two helpers, the third refused once", [] { compat::test::RefuseThreadStarts(EAGAIN, 2, 1); }},
        // The system's own refusal: no new process or thread for the user.
        {"a process limit of 0",
         []
         {
             const rlimit none{0, 0};
             setrlimit(RLIMIT_NPROC, &none);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string got = ForkedScene(c.limit, [&] { return std::to_string(Digest(Scene(4))); });
        EXPECT_EQ(got, once + "\n" + told);
    }
    compat::test::RefuseThreadStarts(0);
}
