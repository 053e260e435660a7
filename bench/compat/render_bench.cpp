// The reference frame of the software rasteriser at 800x600, drawn by the
// Direct3D 7 stand-in and, for comparison, by SDL2's software renderer with
// SDL_RenderGeometry from the same triangles:
//   an opaque full-screen textured background,
//   200 alpha-blended 64x64 sprites, half of them scaled and rotated with bilinear filtering,
//   300 additive 16x16 particles (one indexed triangle list),
//   a multiplicative shadow quad,
//   2,000 one-pixel pre-transformed line spans (line lists of 256 vertices).
// Goal: under 2 ms and at most 0.2 of SDL2's time. The stand-in rasterises a
// frame in bands on up to four threads: its figures are wall-clock time, with
// the CPU time of the whole process (every thread) beside them, and the same
// frame on one thread for comparison. BM_FrameMemoryFloor gives
// the memory-bandwidth floor beside it, in the same run: one 800x600 frame
// written (memset) and copied (memcpy).
#include "compat/video/rasterqueue.h"
#include "compat/testhooks.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kW = 800, kH = 600;

// Handed to the device as raw memory, so order and sizes must match D3DFVF_TLVERTEX: four position
// floats, two colours and one pair of texture coordinates, 32 bytes in all.
struct TL
{
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};

// x and y are the top left corner before scaling and turning, which both happen about the centre.
// The angle is in radians.
struct Sprite
{
    float x, y, scale, angle;
    bool transformed;
};

struct Particle
{
    float x, y;
    DWORD colour;
};

// x1 is exclusive: a span from 10 to 15 covers the five pixels 10 to 14.
struct Span
{
    float x0, x1, y;
};

// The scene: fixed by a seed so that both renderers draw the same thing.
struct Scene
{
    std::vector<uint32_t> background, sprite, particle;
    std::vector<Sprite> sprites;
    std::vector<Particle> particles;
    std::vector<Span> spans;

    Scene()
    {
        // One generator feeds everything below in sequence. Adding, dropping or reordering a draw
        // changes every value after it, and so the scene that earlier timings were taken on.
        std::mt19937 rng(2026);
        background.resize(1024 * 1024);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
                background[size_t(y) * 1024 + x] = 0xFF000000u | uint32_t((x * 7) & 255) << 16 |
                                                   uint32_t((y * 5) & 255) << 8 | uint32_t((x + y) & 255);
        sprite.resize(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                float dx = x - 31.5f, dy = y - 31.5f;
                float d = std::sqrt(dx * dx + dy * dy);
                uint32_t a = d > 31 ? 0 : uint32_t(255 - d * 6 < 40 ? 40 : 255 - d * 6);
                sprite[size_t(y) * 64 + x] = a << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80;
            }
        particle.resize(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                float dx = x - 7.5f, dy = y - 7.5f;
                float d = std::sqrt(dx * dx + dy * dy);
                // Fades evenly to the rim: distance 4 gives 127. The test for d >= 8 also keeps a
                // negative value, which the corners would give, from being converted to unsigned.
                uint32_t a = d >= 8 ? 0 : uint32_t(255 * (1 - d / 8));
                particle[size_t(y) * 16 + x] = a << 24 | 0xFFFFFF;
            }
        // The upper bounds keep an unscaled 64x64 sprite wholly on the screen. A turned one may
        // still cross the edge: at scale 1.25 its corners lie about 57 pixels from the centre
        // instead of 45.
        std::uniform_real_distribution<float> px(0, kW - 64), py(0, kH - 64), sc(0.75f, 1.25f),
            an(0, 6.2831853f);
        for (int i = 0; i < 200; ++i)
        {
            bool t = i % 2 == 1;
            // Odd entries are turned, even ones plain, 100 of each. Plain sprites sit on whole
            // pixels at scale 1, so their texels fall exactly on pixels. They take no scale or
            // angle from the generator.
            sprites.push_back(
                {std::floor(px(rng)), std::floor(py(rng)), t ? sc(rng) : 1.0f, t ? an(rng) : 0.0f, t});
        }
        std::uniform_real_distribution<float> qx(0, kW - 16), qy(0, kH - 16);
        // Positions keep their fractions, unlike those of the sprites, so texels fall between
        // pixels. The top byte gives every particle the same alpha, 0xC0; the low three bytes are
        // a random colour.
        for (int i = 0; i < 300; ++i)
            particles.push_back({qx(rng), qy(rng), DWORD(0xC0000000u | (rng() & 0xFFFFFF))});
        std::uniform_real_distribution<float> lx(0, kW - 40), len(3, 30);
        std::uniform_int_distribution<int> ly(0, kH - 1);
        for (int i = 0; i < 2000; ++i)
        {
            // Whole start and length, so a span covers complete pixels. Starts reach 759 and
            // lengths 29, which ends the rightmost span at 788, still inside the 800 pixels.
            float x = std::floor(lx(rng));
            spans.push_back({x, x + std::floor(len(rng)), float(ly(rng))});
        }
    }
};

const Scene& GetScene()
{
    // Built on the first call and then shared. Both renderers' constructors call this, so the
    // building is over before a timed loop starts.
    static Scene s;
    return s;
}

// Quad corners (TL, TR, BR, BL) of a sprite of size w x h at (x, y), scaled and turned about its centre.
void Corners(const Sprite& s, float w, float h, float* out)
{
    // Each corner offset from the centre is turned and scaled, then added to the centre. With
    // angle 0 and scale 1, a 64x64 sprite at (10, 20) has its centre at (42, 52) and gives (10,
    // 20), (74, 20), (74, 84), (10, 84). As y grows downwards, a positive angle turns clockwise on
    // the screen.
    float cx = s.x + w / 2, cy = s.y + h / 2, c = std::cos(s.angle) * s.scale,
          n = std::sin(s.angle) * s.scale;
    const float local[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    for (int i = 0; i < 4; ++i)
    {
        out[2 * i] = cx + local[i][0] * c - local[i][1] * n;
        out[2 * i + 1] = cy + local[i][0] * n + local[i][1] * c;
    }
}

// ---- The stand-in -------------------------------------------------------------------------

struct StandIn
{
    // Each of these pointers holds one reference, which the destructor gives back.
    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* dev = nullptr;
    IDirectDrawSurface7 *bg = nullptr, *sprite = nullptr, *particle = nullptr;

    // Needs `dev`, so it can run only once the device exists. The caller owns the returned
    // reference. The source pixels are described as A8R8G8B8 in both cases; without `alpha` the
    // texture itself has no alpha channel and reads as opaque.
    IDirectDrawSurface7* Texture(int w, int h, const std::vector<uint32_t>& px, bool alpha)
    {
        DWORD flags = D3DX_TEXTURE_NOMIPMAP, tw = DWORD(w), th = DWORD(h);
        D3DX_SURFACEFORMAT f = alpha ? D3DX_SF_A8R8G8B8 : D3DX_SF_X8R8G8B8;
        IDirectDrawSurface7* t = nullptr;
        D3DXCreateTexture(dev, &flags, &tw, &th, &f, nullptr, &t, nullptr);
        D3DXLoadTextureFromMemory(dev, t, 0, const_cast<uint32_t*>(px.data()), nullptr, D3DX_SF_A8R8G8B8,
                                  D3DX_DEFAULT, nullptr, D3DX_FT_POINT);
        return t;
    }

    StandIn()
    {
        // The final 0 leaves a driver already set in the environment alone; the dummy one is only
        // the fallback that lets the benchmark run without a display.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
        dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d));
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = kW;
        d.dwHeight = kH;
        d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = 32;
        d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        d.ddpfPixelFormat.dwGBitMask = 0xFF00;
        d.ddpfPixelFormat.dwBBitMask = 0xFF;
        // DDSCAPS_3DDEVICE is what allows the surface to be a render target; CreateDevice below
        // draws into it.
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        dd->CreateSurface(&d, &target, nullptr);
        d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev);
        const Scene& s = GetScene();
        bg = Texture(1024, 1024, s.background, false);
        sprite = Texture(64, 64, s.sprite, true);
        particle = Texture(16, 16, s.particle, true);
        // The display code's 2-D state.
        dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        // With no depth test the drawing order alone decides what lies on top, which is why all
        // vertices can share the depth 0.1.
        dev->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
        // Together with the reference value 1 and GREATEREQUAL this drops exactly the pixels whose
        // alpha is 0, such as the corners of the sprite picture.
        dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
        dev->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // In stage 0 the current colour is the vertex's diffuse colour, so texture and vertex
        // colour are multiplied. White, 0xFFFFFFFF, leaves the texture as it is.
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        // Clamping keeps bilinear filtering at a picture's border from mixing in texels of the
        // opposite edge.
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    }

    ~StandIn()
    {
        // Unbinding makes the device let go of its texture. The list then releases in reverse
        // order of dependence: textures, device, its target, and last the two interfaces they were
        // made from.
        dev->SetTexture(0, nullptr);
        for (IUnknown* u : std::initializer_list<IUnknown*>{bg, sprite, particle, dev, target, d3d, dd})
            u->Release();
    }

    // `mode` indexes the table unchecked and must be 0 to 4: 0 blends by alpha, 1 overwrites, 2
    // adds the source weighted by its alpha, 3 multiplies by the inverted source colour, 4 by the
    // source colour. In mode 4 a source of 0x80 turns 200 into about 100.
    void Blend(int mode)
    {
        static const DWORD table[5][3] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TRUE},
                                          {D3DBLEND_ONE, D3DBLEND_ZERO, FALSE},
                                          {D3DBLEND_SRCALPHA, D3DBLEND_ONE, TRUE},
                                          {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, TRUE},
                                          {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, TRUE}};
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, table[mode][0]);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, table[mode][1]);
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, table[mode][2]);
    }

    // Pixel-centre convention: a quad from x to x + w covers pixels x .. x + w - 1.
    void Quad(const float* c, DWORD colour, float u0, float v0, float u1, float v1)
    {
        // `c` holds the corners in the order Corners writes them, so the fan splits into the
        // triangles 0-1-2 and 0-2-3. Taking off half a pixel makes 0 to 800 run from -0.5 to
        // 799.5, which encloses the pixel centres 0 to 799.
        TL q[4] = {{c[0] - 0.5f, c[1] - 0.5f, 0.1f, 1, colour, 0, u0, v0},
                   {c[2] - 0.5f, c[3] - 0.5f, 0.1f, 1, colour, 0, u1, v0},
                   {c[4] - 0.5f, c[5] - 0.5f, 0.1f, 1, colour, 0, u1, v1},
                   {c[6] - 0.5f, c[7] - 0.5f, 0.1f, 1, colour, 0, u0, v1}};
        dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0);
    }

    // parts: bit 0 background, 1 plain sprites, 2 turned sprites, 3 particles, 4 shadow, 5 lines.
    void Frame(int parts = 63)
    {
        // `parts` holds back only the drawing calls. The state changes, the walk over the sprites
        // and the filling of the particle lists happen in any case, so the time of a single part
        // includes them.
        const Scene& s = GetScene();
        dev->BeginScene();
        Blend(1);
        dev->SetTexture(0, bg);
        const float full[8] = {0, 0, kW, 0, kW, kH, 0, kH};
        // The texture is 1024 wide and 1024 high; ending at 800/1024 = 0.78125 and 600/1024 =
        // 0.5859375 puts one texel on each pixel.
        if (parts & 1)
            Quad(full, 0xFFFFFFFF, 0, 0, kW / 1024.0f, kH / 1024.0f);
        Blend(0);
        dev->SetTexture(0, sprite);
        for (const Sprite& sp : s.sprites)
        {
            if (!(parts & (sp.transformed ? 4 : 2)))
                continue;
            float c[8];
            Corners(sp, 64, 64, c);
            Quad(c, 0xFFFFFFFF, 0, 0, 1, 1);
        }
        Blend(2);
        dev->SetTexture(0, particle);
        // Static so that the memory is kept between frames: clear() leaves the capacity, and after
        // the first frame the lists no longer allocate. Frame must therefore not run on two
        // threads at once.
        static std::vector<TL> pv;
        static std::vector<WORD> pi;
        pv.clear();
        pi.clear();
        for (const Particle& p : s.particles)
        {
            // Indices are 16 bits wide. 300 particles need 1,200 vertices; beyond 16,384 particles
            // the base would wrap round.
            WORD b = WORD(pv.size());
            pv.push_back({p.x - 0.5f, p.y - 0.5f, 0.1f, 1, p.colour, 0, 0, 0});
            pv.push_back({p.x + 15.5f, p.y - 0.5f, 0.1f, 1, p.colour, 0, 1, 0});
            pv.push_back({p.x + 15.5f, p.y + 15.5f, 0.1f, 1, p.colour, 0, 1, 1});
            pv.push_back({p.x - 0.5f, p.y + 15.5f, 0.1f, 1, p.colour, 0, 0, 1});
            // Two triangles for each particle: for the second one b is 4 and the indices are 4, 5,
            // 6, 4, 6, 7.
            for (WORD k : {0, 1, 2, 0, 2, 3})
                pi.push_back(WORD(b + k));
        }
        if (parts & 8)
            dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, pv.data(), DWORD(pv.size()),
                                      pi.data(), DWORD(pi.size()), 0);
        Blend(4);
        // The shadow and the lines have no picture; the particle texture must not stay bound for
        // them.
        dev->SetTexture(0, nullptr);
        const float shadow[8] = {200, 150, 600, 150, 600, 450, 200, 450};
        if (parts & 16)
            Quad(shadow, 0xFF808080, 0, 0, 1, 1);
        Blend(0);
        static std::vector<TL> lv;
        // 128 spans give the 256 vertices of one call. The 2,000 spans make 15 full batches and a
        // last one of 80, 16 calls in all. Testing `parts` in the condition skips the whole loop.
        for (size_t i = 0; i < s.spans.size() && (parts & 32); i += 128)
        {
            lv.clear();
            for (size_t k = i; k < std::min(s.spans.size(), i + 128); ++k)
            {
                const Span& sp = s.spans[k];
                // No half pixel is taken off here: whole coordinates are already pixel centres in
                // this convention, and a line should run through them.
                lv.push_back({sp.x0, sp.y, 0.1f, 1, 0xFFFFFFFF, 0, 0, 0});
                lv.push_back({sp.x1, sp.y, 0.1f, 1, 0xFFFFFFFF, 0, 0, 0});
            }
            dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, lv.data(), DWORD(lv.size()), 0);
        }
        dev->EndScene();
    }
};

void BM_ReferenceFrameStandIn(benchmark::State& state)
{
    StandIn s;
    // The thread count is shared by the whole process, hence the reset to 0 after the loop;
    // otherwise the benchmarks that follow would inherit it. The label asks for the count in use,
    // because an argument of 0 does not tell it.
    compat::raster::DrawQueue::SetThreads(int(state.range(0)));
    state.SetLabel("threads: " + std::to_string(compat::raster::DrawQueue::Threads()));
    for (auto _ : state)
        s.Frame();
    compat::raster::DrawQueue::SetThreads(0);
}
// 0: as many threads as the device takes by itself; then 1 to 4.
BENCHMARK(BM_ReferenceFrameStandIn)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// One part of the frame at a time (see StandIn::Frame), to show where the time goes.
void BM_FramePartStandIn(benchmark::State& state)
{
    // Set up outside the loop, so creating the device and textures is not timed.
    StandIn s;
    for (auto _ : state)
        s.Frame(int(state.range(0)));
}
// Each argument is a single bit of `parts`: 1 for the background up to 32 for the lines.
BENCHMARK(BM_FramePartStandIn)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMicrosecond);

// The floor no renderer goes below: an 800x600 frame filled (0) or copied (1).
void BM_FrameMemoryFloor(benchmark::State& state)
{
    // Both buffers are filled here, so their memory pages are already in place when timing starts.
    // A frame is 800 * 600 * 4 = 1,920,000 bytes.
    std::vector<uint32_t> from(size_t(kW) * kH, 0x80402010u), to(size_t(kW) * kH);
    const bool copy = state.range(0) != 0;
    for (auto _ : state)
    {
        if (copy)
            std::memcpy(to.data(), from.data(), to.size() * 4);
        else
            std::memset(to.data(), 0x40, to.size() * 4);
        // Nothing reads the buffer afterwards; these two calls keep the compiler from dropping the
        // writes.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemoryFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- SDL2's software renderer ------------------------------------------------------------

struct SdlSoftware
{
    // The renderer draws into this surface but does not own it, so the surface has to outlive the
    // renderer.
    SDL_Surface* surface = nullptr;
    SDL_Renderer* r = nullptr;
    SDL_Texture *bg = nullptr, *sprite = nullptr, *particle = nullptr;

    // The temporary surface only borrows `px`, while the texture takes a copy; so the surface can
    // be freed at once and `px` is needed only during the call. The blend mode belongs to the
    // texture here, which is why Frame does not switch modes between sprites and particles.
    SDL_Texture* Texture(int w, int h, const std::vector<uint32_t>& px, SDL_BlendMode mode)
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(px.data()), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
        SDL_FreeSurface(s);
        SDL_SetTextureBlendMode(t, mode);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        return t;
    }

    SdlSoftware()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        r = SDL_CreateSoftwareRenderer(surface);
        const Scene& s = GetScene();
        bg = Texture(1024, 1024, s.background, SDL_BLENDMODE_NONE);
        sprite = Texture(64, 64, s.sprite, SDL_BLENDMODE_BLEND);
        particle = Texture(16, 16, s.particle, SDL_BLENDMODE_ADD);
    }

    ~SdlSoftware()
    {
        // Textures go before their renderer, since destroying the renderer frees those still left
        // and a later call would use a dead pointer. The surface comes last.
        SDL_DestroyTexture(bg);
        SDL_DestroyTexture(sprite);
        SDL_DestroyTexture(particle);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(surface);
    }

    // Splits a colour packed as alpha, red, green, blue into SDL's order with alpha last:
    // 0x80FF4020 becomes red 0xFF, green 0x40, blue 0x20, alpha 0x80.
    static SDL_Vertex V(float x, float y, DWORD c, float u, float v)
    {
        return SDL_Vertex{{x, y}, {Uint8(c >> 16), Uint8(c >> 8), Uint8(c), Uint8(c >> 24)}, {u, v}};
    }

    void Quad(SDL_Texture* t, const float* c, DWORD colour, float u0, float v0, float u1, float v1)
    {
        SDL_Vertex q[4] = {V(c[0], c[1], colour, u0, v0), V(c[2], c[3], colour, u1, v0),
                           V(c[4], c[5], colour, u1, v1), V(c[6], c[7], colour, u0, v1)};
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(r, t, q, 4, idx, 6);
    }

    void Frame()
    {
        const Scene& s = GetScene();
        const float full[8] = {0, 0, kW, 0, kW, kH, 0, kH};
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        Quad(bg, full, 0xFFFFFFFF, 0, 0, kW / 1024.0f, kH / 1024.0f);
        for (const Sprite& sp : s.sprites)
        {
            float c[8];
            Corners(sp, 64, 64, c);
            Quad(sprite, c, 0xFFFFFFFF, 0, 0, 1, 1);
        }
        static std::vector<SDL_Vertex> pv;
        static std::vector<int> pi;
        pv.clear();
        pi.clear();
        for (const Particle& p : s.particles)
        {
            int b = int(pv.size());
            pv.push_back(V(p.x, p.y, p.colour, 0, 0));
            pv.push_back(V(p.x + 16, p.y, p.colour, 1, 0));
            pv.push_back(V(p.x + 16, p.y + 16, p.colour, 1, 1));
            pv.push_back(V(p.x, p.y + 16, p.colour, 0, 1));
            for (int k : {0, 1, 2, 0, 2, 3})
                pi.push_back(b + k);
        }
        // One call for all 300 particles, to match the single indexed list on the other side.
        SDL_RenderGeometry(r, particle, pv.data(), int(pv.size()), pi.data(), int(pi.size()));
        // The multiplicative shadow: an untextured quad in modulate mode.
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_MOD);
        const float shadow[8] = {200, 150, 600, 150, 600, 450, 200, 450};
        SDL_Vertex q[4] = {
            V(shadow[0], shadow[1], 0xFF808080, 0, 0), V(shadow[2], shadow[3], 0xFF808080, 0, 0),
            V(shadow[4], shadow[5], 0xFF808080, 0, 0), V(shadow[6], shadow[7], 0xFF808080, 0, 0)};
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(r, nullptr, q, 4, idx, 6);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
        // SDL draws both end points, so the exclusive end x1 is reduced by one.
        for (const Span& sp : s.spans)
            SDL_RenderDrawLineF(r, sp.x0, sp.y, sp.x1 - 1, sp.y);
        // SDL may queue drawing commands. Flushing carries them out inside the timed iteration;
        // without it the loop could measure little more than the queueing.
        SDL_RenderFlush(r);
    }
};

void BM_ReferenceFrameSdlSoftware(benchmark::State& state)
{
    SdlSoftware s;
    for (auto _ : state)
        s.Frame();
}
BENCHMARK(BM_ReferenceFrameSdlSoftware)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The 128-bit span loops alone, as on processors without AVX2.
void BM_ReferenceFrameStandIn128Bit(benchmark::State& state)
{
    StandIn s;
    // The switch is static and outlives `s`, so it is set back after the loop; otherwise later
    // benchmarks would run on the narrower loops too.
    compat::raster::Rasterizer::SetFastPaths(true, false);
    for (auto _ : state)
        s.Frame();
    compat::raster::Rasterizer::SetFastPaths(true);
}
BENCHMARK(BM_ReferenceFrameStandIn128Bit)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The general per-pixel path alone, to show what the specialised span loops buy.
void BM_ReferenceFrameStandInGeneralPath(benchmark::State& state)
{
    StandIn s;
    compat::raster::Rasterizer::SetFastPaths(false);
    for (auto _ : state)
        s.Frame();
    compat::raster::Rasterizer::SetFastPaths(true);
}
BENCHMARK(BM_ReferenceFrameStandInGeneralPath)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
