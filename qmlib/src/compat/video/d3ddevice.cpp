// Direct3D 7 stand-in: the Direct3D object (device and depth-format
// enumeration) and the device: states, transforms, viewport, lighting of
// untransformed vertices, clipping, primitive assembly and the hand-over to the
// software rasteriser.
#include "compat/video/dxinternal.h"
#include "compat/video/rasterqueue.h"
#include "compat/window/videointernal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Offers a Direct3D 7 object that lists devices and depth formats and creates a device drawing
// onto one surface through a raster queue. The device stores states, transforms, textures and the
// viewport as they are set, and reads them only when a draw arrives. Draw checks its input,
// snapshots the state with BuildState, opens a batch on the queue, then fetches, transforms,
// lights, clips and culls vertices before queueing screen-space shapes. Draws are accepted only
// between BeginScene and EndScene, and EndScene flushes the queue. A clear of the whole depth
// buffer is held back until a draw uses depth or a partial depth clear follows.
const IID IID_IDirect3D7 = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 4}};
const IID IID_IDirect3DDevice7 = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 5}};
const CLSID IID_IDirect3DRGBDevice = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 6}};
const CLSID IID_IDirect3DHALDevice = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 7}};
const CLSID IID_IDirect3DTnLHalDevice = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 8}};

namespace compat::dx
{
namespace
{
// Value-initialisation zeroes the sixteen elements, so only the diagonal has to be set.
D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Reads both matrices as sixteen consecutive floats, row by row. Vertices are row vectors here, so
// the product applies a first and b second; swapping the arguments changes the result.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    const float* pa = &a._11;
    const float* pb = &b._11;
    D3DMATRIX r;
    float* pr = &r._11;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += pa[i * 4 + k] * pb[k * 4 + j];
            pr[i * 4 + j] = s;
        }
    return r;
}

// Both kinds of device share this description and the same configured texture limits. Hardware
// only adds two capability bits and reports a different GUID.
D3DDEVICEDESC7 DescribeDevice(bool hardware, const DeviceConfig& cfg)
{
    D3DDEVICEDESC7 d{};
    d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY |
                  D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                  D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                  D3DDEVCAPS_DRAWPRIMITIVES2EX;
    if (hardware)
        d.dwDevCaps |= D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
    for (D3DPRIMCAPS* p : {&d.dpcLineCaps, &d.dpcTriCaps})
    {
        p->dwSize = sizeof(D3DPRIMCAPS);
        p->dwZCmpCaps = 0xFF;
        p->dwAlphaCmpCaps = 0xFF;
        p->dwSrcBlendCaps = 0x7FF;
        p->dwDestBlendCaps = 0x7FF;
        p->dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB |
                         D3DPSHADECAPS_SPECULARFLATRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                         D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
        p->dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                           (cfg.squareOnly ? D3DPTEXTURECAPS_SQUAREONLY : 0);
        p->dwTextureFilterCaps = 0x3F;
        p->dwTextureAddressCaps = 0x07;
    }
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_32;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = cfg.maxTexture;
    d.dwMaxTextureRepeat = 8192;
    // Keeps the ratio in step with the size limits: square textures allow only 1, otherwise a
    // strip of maxTexture by 1 is permitted.
    d.dwMaxTextureAspectRatio = cfg.squareOnly ? 1 : cfg.maxTexture;
    // The reported band of 16384 is slightly wider than kGuard, the limit at which shapes are
    // really cut.
    d.dvGuardBandLeft = -16384;
    d.dvGuardBandTop = -16384;
    d.dvGuardBandRight = 16384;
    d.dvGuardBandBottom = 16384;
    d.dwFVFCaps = 1;
    d.wMaxTextureBlendStages = 1;
    d.wMaxSimultaneousTextures = 1;
    d.dvMaxVertexW = 1e10f;
    // The caller passes only a flag, so a device created through the TnL identifier also reports
    // the HAL one.
    d.deviceGUID = hardware ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice;
    return d;
}

// Where the parts of a vertex are, from its flexible vertex format.
struct FvfLayout
{
    // The position is always at offset 0, so it has no field. The stride and offsets are in bytes,
    // and -1 marks a part the format lacks, which readers must test before using the offset.
    bool rhw = false;
    int stride = 0;
    int diffuse = -1, specular = -1, tex = -1;
};

// Walks the parts in their fixed memory order, using the running stride as the offset of the next
// part. XYZRHW with diffuse, specular and one texture set gives diffuse 16, specular 20, tex 24
// and stride 32. On failure the layout may be half filled and must not be used.
bool ParseFvf(DWORD fvf, FvfLayout* l)
{
    DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                  D3DFVF_TEXCOUNT_MASK;
    // A part not accounted for here would shift the offsets behind it, so a format with unknown
    // bits is refused outright.
    if (fvf & ~known)
        return false;
    DWORD pos = fvf & D3DFVF_POSITION_MASK;
    if (pos == D3DFVF_XYZ)
        l->stride = 12;
    else if (pos == D3DFVF_XYZRHW)
    {
        l->stride = 16;
        l->rhw = true;
    }
    else
        return false;
    // Normals and the reserved word are not read later, but their bytes still count, or the
    // offsets that follow would be wrong.
    if (fvf & D3DFVF_NORMAL)
        l->stride += 12;
    if (fvf & D3DFVF_RESERVED1)
        l->stride += 4;
    if (fvf & D3DFVF_DIFFUSE)
    {
        l->diffuse = l->stride;
        l->stride += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
    {
        l->specular = l->stride;
        l->stride += 4;
    }
    DWORD tc = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (tc > 8)
        return false;
    // Only the first coordinate set gets an offset. Further sets just widen the stride, by two
    // floats or 8 bytes each.
    if (tc)
        l->tex = l->stride;
    l->stride += int(tc) * 8;
    return true;
}

// A vertex in clip space (untransformed input) or screen space (pre-transformed).
struct ClipVertex
{
    float x, y, z, w;
    uint32_t diffuse, specular;
    float u, v;
};

// Copying the bytes avoids any demand on the alignment or declared type of the caller's vertex
// memory.
float ReadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

uint32_t ReadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A pre-transformed vertex as the rasteriser takes it.
raster::Vertex ReadScreen(const uint8_t* p, const FvfLayout& l)
{
    // A missing diffuse colour becomes opaque white and a missing specular one becomes zero, so
    // later stages need no case for absent parts.
    return {ReadFloat(p),
            ReadFloat(p + 4),
            ReadFloat(p + 8),
            ReadFloat(p + 12),
            l.diffuse >= 0 ? ReadWord(p + l.diffuse) : 0xFFFFFFFF,
            l.specular >= 0 ? ReadWord(p + l.specular) : 0,
            l.tex >= 0 ? ReadFloat(p + l.tex) : 0.0f,
            l.tex >= 0 ? ReadFloat(p + l.tex + 4) : 0.0f};
}

// Clamps first, so the cast cannot leave the byte range, then rounds to nearest: 0.5 gives 127.5 +
// 0.5 = 128, and 1.0 gives 255.5, cut to 255.
uint8_t ToByte(float v)
{
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t PackColour(const D3DCOLORVALUE& c)
{
    return uint32_t(ToByte(c.a)) << 24 | uint32_t(ToByte(c.r)) << 16 | uint32_t(ToByte(c.g)) << 8 |
           ToByte(c.b);
}

// D3DCOLORVALUE is ordered r, g, b, a while the packed word has alpha on top, so the top byte goes
// last. PackColour turns the result back into the same word.
D3DCOLORVALUE Unpack(uint32_t c)
{
    return {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
            float(c >> 24) / 255.0f};
}

// Largest distance from the origin, in pixels along either axis, for shapes that ClipGuard,
// DrawQuad and DrawLine limit.
constexpr float kGuard = 16000.0f;

// Interpolates two screen vertices at parameter f; attributes perspective-correct.
raster::Vertex LerpScreen(const raster::Vertex& a, const raster::Vertex& b, float f)
{
    raster::Vertex r;
    r.x = a.x + (b.x - a.x) * f;
    r.y = a.y + (b.y - a.y) * f;
    r.z = a.z + (b.z - a.z) * f;
    r.rhw = a.rhw + (b.rhw - a.rhw) * f;
    // The weights must be positive, or the division by q could hit zero. A vertex with an rhw of
    // zero or less therefore counts with weight 1, while r.rhw still follows the original values.
    float qa = a.rhw > 0 ? a.rhw : 1.0f, qb = b.rhw > 0 ? b.rhw : 1.0f;
    float q = qa + (qb - qa) * f;
    // Interpolates value times rhw and divides by the interpolated rhw. For values 0 and 1 with
    // weights 1 and 0.5 at f = 0.5 this gives 0.25 / 0.75, about 0.33, where a plain blend would
    // give 0.5.
    auto attr = [&](float va, float vb) { return (va * qa + (vb * qb - va * qa) * f) / q; };
    r.u = attr(a.u, b.u);
    r.v = attr(a.v, b.v);
    auto colour = [&](uint32_t ca, uint32_t cb)
    {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i)
        {
            // Each byte is blended by itself, so no carry passes between channels; the clamp keeps
            // rounding errors from spilling into the neighbouring byte.
            float x = attr(float((ca >> (8 * i)) & 0xFF), float((cb >> (8 * i)) & 0xFF));
            out |= uint32_t(std::clamp(int(std::lround(x)), 0, 255)) << (8 * i);
        }
        return out;
    };
    r.diffuse = colour(a.diffuse, b.diffuse);
    r.specular = colour(a.specular, b.specular);
    return r;
}

// Clips a screen-space polygon to the guard band so that fixed-point set-up never overflows.
int ClipGuard(raster::Vertex* poly, int n, raster::Vertex* scratch)
{
    // Cuts against one side of the band after the other, feeding each result into the next pass. A
    // convex polygon gains at most one corner per side, so both arrays need room for n + 4
    // corners.
    for (int plane = 0; plane < 4 && n > 0; ++plane)
    {
        // Signed distance to the current side: zero or more is inside, so a corner exactly on the
        // limit is kept.
        auto dist = [&](const raster::Vertex& v)
        {
            switch (plane)
            {
            case 0:
                return v.x + kGuard;
            case 1:
                return kGuard - v.x;
            case 2:
                return v.y + kGuard;
            default:
                return kGuard - v.y;
            }
        };
        int m = 0;
        for (int i = 0; i < n; ++i)
        {
            const raster::Vertex& a = poly[i];
            const raster::Vertex& b = poly[(i + 1) % n];
            float da = dist(a), db = dist(b);
            if (da >= 0)
                scratch[m++] = a;
            // Both tests use the same comparison, so the distances differ here and the division is
            // defined. With x going from 12000 to 20000 against the right side, da is 4000 and db
            // is -4000, so f = 0.5 and the new corner is at 16000.
            if ((da >= 0) != (db >= 0))
                scratch[m++] = LerpScreen(a, b, da / (da - db));
        }
        // The next pass reads poly again, so the result must be copied back. If nothing survived,
        // n becomes 0 and the loop ends.
        std::copy(scratch, scratch + m, poly);
        n = m;
    }
    return n;
}
} // namespace

class Device;

// Keeps a reference on its DirectDraw for its whole life. CreateDevice is defined further down
// because it needs the complete Device class.
class Direct3D final : public RefCounted<IDirect3D7>
{
public:
    explicit Direct3D(DirectDraw* dd) : mDirectDraw(dd) { dd->AddRef(); }
    ~Direct3D() override
    {
        // The owner has to be told before the reference is given up, because Release may destroy
        // it.
        mDirectDraw->Direct3DGone();
        mDirectDraw->Release();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryOwn(iid, IID_IDirect3D7, object);
    }

    // Offers the software device first and the hardware one only when the configuration has it.
    // The names and descriptions are locals, so a callback that wants to keep them must copy them.
    // A cancel still counts as success.
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override
    {
        if (!callback)
            return DDERR_INVALIDPARAMS;
        DeviceConfig cfg = GetDeviceConfig();
        char rgbName[] = "RGB Emulation", rgbDesc[] = "Software rasteriser";
        D3DDEVICEDESC7 soft = DescribeDevice(false, cfg);
        if (callback(rgbDesc, rgbName, &soft, context) == D3DENUMRET_CANCEL)
            return D3D_OK;
        if (cfg.hardware)
        {
            char halName[] = "Direct3D HAL", halDesc[] = "Hardware rasterisation";
            D3DDEVICEDESC7 hal = DescribeDevice(true, cfg);
            callback(halDesc, halName, &hal, context);
        }
        return D3D_OK;
    }

    HRESULT CreateDevice(REFCLSID device, LPDIRECTDRAWSURFACE7 renderTarget,
                         LPDIRECT3DDEVICE7* result) override;

    HRESULT EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback,
                               LPVOID context) override
    {
        if (!callback)
            return DDERR_INVALIDPARAMS;
        if (device != IID_IDirect3DHALDevice && device != IID_IDirect3DRGBDevice &&
            device != IID_IDirect3DTnLHalDevice)
            return DDERR_INVALIDPARAMS;
        // Clear and BuildState treat any layout other than Z16 as 32 bits wide, so a format added
        // here would need handling there too.
        for (Layout l : {Layout::Z16, Layout::Z32})
        {
            DDPIXELFORMAT pf = MakePixelInfo(l).pf;
            if (callback(&pf, context) == D3DENUMRET_CANCEL)
                break;
        }
        return D3D_OK;
    }

    HRESULT EvictManagedTextures() override { return D3D_OK; }

    // Returns a borrowed pointer without adding a reference.
    DirectDraw* Owner() const { return mDirectDraw; }

private:
    DirectDraw* mDirectDraw;
};

// The new object takes its own reference on directDraw. The cast goes through IDirect3D7 to reach
// the IUnknown base.
IUnknown* CreateDirect3D(DirectDraw* directDraw)
{
    return static_cast<IDirect3D7*>(new Direct3D(directDraw));
}

// Holds one reference each on the Direct3D object, the render target and every bound texture.
// Shapes pass through mQueue, which is flushed before the target is replaced or released.
class Device final : public RefCounted<IDirect3DDevice7>
{
public:
    Device(Direct3D* d3d, Surface* target, bool hardware)
        : mDirect3D(d3d), mTarget(target), mHardware(hardware)
    {
        d3d->AddRef();
        target->AddRef();
        // Must come after the target is set, since the defaults depend on its size and on whether
        // it has a depth buffer.
        SetDefaults();
    }
    ~Device() override
    {
        // Queued draws were given raw pointers to surface pixels, so they have to finish before
        // the surfaces are released.
        mQueue.Flush();
        for (Surface*& t : mTextures)
            if (t)
                t->Release();
        mTarget->Release();
        mDirect3D->Release();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return QueryOwn(iid, IID_IDirect3DDevice7, object);
    }

    // Builds the description anew on each call, so it follows the configuration in force at that
    // moment.
    HRESULT GetCaps(LPD3DDEVICEDESC7 desc) override
    {
        if (!desc)
            return DDERR_INVALIDPARAMS;
        *desc = DescribeDevice(mHardware, GetDeviceConfig());
        return D3D_OK;
    }

    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override
    {
        if (!callback)
            return DDERR_INVALIDPARAMS;
        for (Layout l : {Layout::Xrgb8888, Layout::Argb8888, Layout::Rgb565, Layout::Xrgb1555,
                         Layout::Argb1555, Layout::Argb4444})
        {
            DDPIXELFORMAT pf = MakePixelInfo(l).pf;
            if (callback(&pf, context) == D3DENUMRET_CANCEL)
                break;
        }
        return D3D_OK;
    }

    // The flag is set only after every check has passed, so a failed call leaves the scene closed
    // and can be repeated.
    HRESULT BeginScene() override
    {
        if (mInScene)
            return D3DERR_SCENE_IN_SCENE;
        if (mTarget->Lost())
            return DDERR_SURFACELOST;
        if (HRESULT hr = Injected(test::DxCall::BeginScene); FAILED(hr))
            return hr;
        mInScene = true;
        return D3D_OK;
    }

    HRESULT EndScene() override
    {
        if (!mInScene)
            return D3DERR_SCENE_NOT_IN_SCENE;
        // Closing the scene and flushing come before the failure checks, so the scene is over and
        // its draws are finished even when an error is returned. Calling again after such an error
        // gives D3DERR_SCENE_NOT_IN_SCENE.
        mInScene = false;
        mQueue.Flush();
        if (mTarget->Lost())
            return DDERR_SURFACELOST;
        if (HRESULT hr = Injected(test::DxCall::EndScene); FAILED(hr))
            return hr;
        return D3D_OK;
    }

    // The caller receives its own reference and must release it; GetRenderTarget works the same
    // way.
    HRESULT GetDirect3D(LPDIRECT3D7* direct3D) override
    {
        if (!direct3D)
            return DDERR_INVALIDPARAMS;
        mDirect3D->AddRef();
        *direct3D = mDirect3D;
        return D3D_OK;
    }

    HRESULT SetRenderTarget(LPDIRECTDRAWSURFACE7 surface, DWORD) override
    {
        if (!surface)
            return DDERR_INVALIDPARAMS;
        Surface* s = AsSurface(surface);
        if (!(s->Caps().dwCaps & DDSCAPS_3DDEVICE))
            return DDERR_INVALIDCAPS;
        // What is queued so far belongs to the old target and must reach it before that surface is
        // released.
        mQueue.Flush();
        // Adding before releasing matters when the same surface is set again: the other order
        // could drop its last reference.
        s->AddRef();
        mTarget->Release();
        mTarget = s;
        // The old viewport may not fit the new surface, so it is reset to the full area with the
        // depth range 0 to 1.
        mViewport = {0, 0, DWORD(s->Width()), DWORD(s->Height()), 0.0f, 1.0f};
        return D3D_OK;
    }

    HRESULT GetRenderTarget(LPDIRECTDRAWSURFACE7* surface) override
    {
        if (!surface)
            return DDERR_INVALIDPARAMS;
        mTarget->AddRef();
        *surface = mTarget;
        return D3D_OK;
    }

    HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD) override
    {
        // At least one known flag is required, and a rectangle count needs a rectangle array. The
        // stencil flag is accepted, but nothing is filled for it.
        if (!flags || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || (count && !rects))
            return DDERR_INVALIDPARAMS;
        if (mTarget->Lost())
            return DDERR_SURFACELOST;
        // Clears are held to the same area as draws: the viewport within the frame clip.
        const RECT vp = DrawableRect();
        std::vector<RECT> areas;
        // A count of zero means the whole drawable area. Rectangles that all lie outside it are a
        // different case: the list stays empty and nothing is cleared.
        if (count == 0 && vp.right > vp.left && vp.bottom > vp.top)
            areas.push_back(vp);
        for (DWORD i = 0; i < count; ++i)
        {
            // Intersects with the drawable area: x from 600 to 700 in a 640 wide viewport becomes
            // 600 to 640. A rectangle that misses it ends up with right <= left or bottom <= top
            // and is skipped.
            RECT r{std::max<LONG>(rects[i].x1, vp.left), std::max<LONG>(rects[i].y1, vp.top),
                   std::min<LONG>(rects[i].x2, vp.right), std::min<LONG>(rects[i].y2, vp.bottom)};
            if (r.right > r.left && r.bottom > r.top)
                areas.push_back(r);
        }
        for (const RECT& r : areas)
        {
            DDBLTFX fx{};
            fx.dwSize = sizeof fx;
            RECT rr = r;
            if (flags & D3DCLEAR_TARGET)
            {
                // FillRect wants the raw pixel value, so the colour is written as one pixel in the
                // target's format and read back as a number.
                uint8_t word[4];
                WriteArgb(word, color, mTarget->Format());
                fx.dwFillColor = ReadRaw(word, mTarget->Format().bytes);
                mTarget->FillRect(rr, fx.dwFillColor);
            }
            if ((flags & D3DCLEAR_ZBUFFER) && mTarget->ZBuffer())
            {
                Surface* zb = mTarget->ZBuffer();
                // Spreads 0 to 1 over the full integer range, so 0.5 becomes 32768 in 16 bits. The
                // 32-bit case needs double: as a float, 4294967295 rounds up to 4294967296, and a
                // depth of 1 would wrap to 0.
                uint32_t zv = zb->Format().layout == Layout::Z16
                                  ? uint32_t(std::lround(std::clamp(z, 0.0f, 1.0f) * 65535.0f))
                                  : uint32_t(std::llround(double(std::clamp(z, 0.0f, 1.0f)) * 4294967295.0));
                if (rr.left == 0 && rr.top == 0 && rr.right >= zb->Width() && rr.bottom >= zb->Height())
                {
                    // The whole buffer: cleared when a draw first tests depth.
                    mPendingZ = zb;
                    // Another full clear before any draw with depth just replaces this value, so
                    // the buffer is filled once.
                    mPendingZValue = zv;
                }
                else
                {
                    // The held-back full clear is older than this partial one. Applied later, it
                    // would wipe out the rectangle filled here.
                    FlushDepthClear();
                    zb->FillRect(rr, zv);
                }
            }
        }
        return D3D_OK;
    }

    // The accepted types run from 1 (world) over view to 3 (projection), hence the index type - 1.
    // The product is rebuilt by the next Draw that gets that far, so setting several matrices in a
    // row costs one rebuild.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) override
    {
        if (!matrix || type < D3DTRANSFORMSTATE_WORLD || type > D3DTRANSFORMSTATE_PROJECTION)
            return DDERR_INVALIDPARAMS;
        mTransforms[type - 1] = *matrix;
        mCombinedDirty = true;
        return D3D_OK;
    }

    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) override
    {
        if (!matrix || type < D3DTRANSFORMSTATE_WORLD || type > D3DTRANSFORMSTATE_PROJECTION)
            return DDERR_INVALIDPARAMS;
        *matrix = mTransforms[type - 1];
        return D3D_OK;
    }

    HRESULT SetViewport(LPD3DVIEWPORT7 viewport) override
    {
        if (!viewport)
            return DDERR_INVALIDPARAMS;
        if (HRESULT hr = Injected(test::DxCall::SetViewport); FAILED(hr))
            return hr;
        // Added in 64 bits because a 32-bit sum can wrap: x = 0xFFFFFFFF with width 2 would give 1
        // and pass as fitting.
        uint64_t right = uint64_t(viewport->dwX) + viewport->dwWidth;
        uint64_t bottom = uint64_t(viewport->dwY) + viewport->dwHeight;
        // The depth test is written as a negated condition so that a NaN, for which every
        // comparison is false, is refused too. On refusal the previous viewport stays in force.
        if (right > uint64_t(mTarget->Width()) || bottom > uint64_t(mTarget->Height()) ||
            !(viewport->dvMinZ >= 0.0f && viewport->dvMaxZ <= 1.0f && viewport->dvMinZ <= viewport->dvMaxZ))
            return DDERR_INVALIDPARAMS;
        mViewport = *viewport;
        return D3D_OK;
    }

    HRESULT GetViewport(LPD3DVIEWPORT7 viewport) override
    {
        if (!viewport)
            return DDERR_INVALIDPARAMS;
        *viewport = mViewport;
        return D3D_OK;
    }

    HRESULT SetMaterial(LPD3DMATERIAL7 material) override
    {
        if (!material)
            return DDERR_INVALIDPARAMS;
        mMaterial = *material;
        return D3D_OK;
    }

    HRESULT GetMaterial(LPD3DMATERIAL7 material) override
    {
        if (!material)
            return DDERR_INVALIDPARAMS;
        *material = mMaterial;
        return D3D_OK;
    }

    // The value is stored unchecked; BuildState, Fetch, Culled and the clipping code interpret it
    // when a draw comes. State 0 is refused, and the upper bound protects the array index.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        if (DWORD(state) >= D3D_MAXRENDERSTATES || state <= 0)
            return DDERR_INVALIDPARAMS;
        mRenderStates[state] = value;
        return D3D_OK;
    }

    HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override
    {
        if (!value || DWORD(state) >= D3D_MAXRENDERSTATES || state <= 0)
            return DDERR_INVALIDPARAMS;
        *value = mRenderStates[state];
        return D3D_OK;
    }

    // An empty stage gives a null pointer and still succeeds; otherwise the caller gets a
    // reference it must release.
    HRESULT GetTexture(DWORD stage, LPDIRECTDRAWSURFACE7* texture) override
    {
        if (!texture || stage >= D3DMAXTEXTURESTAGES)
            return DDERR_INVALIDPARAMS;
        *texture = mTextures[stage];
        if (*texture)
            (*texture)->AddRef();
        return D3D_OK;
    }

    HRESULT SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture) override
    {
        if (stage >= D3DMAXTEXTURESTAGES)
            return DDERR_INVALIDPARAMS;
        Surface* s = texture ? AsSurface(texture) : nullptr;
        if (s && !(s->Caps().dwCaps & DDSCAPS_TEXTURE))
            return DDERR_INVALIDPARAMS;
        // As in SetRenderTarget, the new reference is taken before the old one is dropped, so
        // rebinding the same texture cannot destroy it. A null texture just empties the stage.
        if (s)
            s->AddRef();
        if (mTextures[stage])
            mTextures[stage]->Release();
        mTextures[stage] = s;
        return D3D_OK;
    }

    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) override
    {
        if (!value || stage >= D3DMAXTEXTURESTAGES || DWORD(state) >= D3DTSS_MAXSTATES || state <= 0)
            return DDERR_INVALIDPARAMS;
        *value = mStageStates[stage][state];
        return D3D_OK;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override
    {
        if (stage >= D3DMAXTEXTURESTAGES || DWORD(state) >= D3DTSS_MAXSTATES || state <= 0)
            return DDERR_INVALIDPARAMS;
        mStageStates[stage][state] = value;
        // The combined mode overwrites both axes. BuildState reads only the two axis entries, so
        // without this copy D3DTSS_ADDRESS would have no effect.
        if (state == D3DTSS_ADDRESS)
            mStageStates[stage][D3DTSS_ADDRESSU] = mStageStates[stage][D3DTSS_ADDRESSV] = value;
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                          DWORD flags) override
    {
        // A null index array makes Draw take the vertices in their stored order, which is why the
        // count is the vertex count.
        return Draw(type, fvf, vertices, vertexCount, nullptr, vertexCount, flags);
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                 LPWORD indices, DWORD indexCount, DWORD flags) override
    {
        // Has to be caught here, since Draw would take null as a request for unindexed drawing.
        if (!indices)
            return DDERR_INVALIDPARAMS;
        return Draw(type, fvf, vertices, vertexCount, indices, indexCount, flags);
    }

private:
    void SetDefaults()
    {
        // States not named below start at zero, which leaves alpha test, blending and specular
        // off.
        std::fill(std::begin(mRenderStates), std::end(mRenderStates), 0);
        // Decided once, at creation: a depth buffer attached later is not used until the caller
        // enables the state.
        mRenderStates[D3DRENDERSTATE_ZENABLE] = mTarget->ZBuffer() ? D3DZB_TRUE : D3DZB_FALSE;
        mRenderStates[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
        mRenderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
        mRenderStates[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
        mRenderStates[D3DRENDERSTATE_LASTPIXEL] = TRUE;
        mRenderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
        mRenderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
        mRenderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
        mRenderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
        mRenderStates[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
        mRenderStates[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
        mRenderStates[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
        mRenderStates[D3DRENDERSTATE_CLIPPING] = TRUE;
        mRenderStates[D3DRENDERSTATE_LIGHTING] = TRUE;
        mRenderStates[D3DRENDERSTATE_COLORVERTEX] = TRUE;
        mRenderStates[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
        mRenderStates[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
        mRenderStates[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
        mRenderStates[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
        for (DWORD s = 0; s < D3DMAXTEXTURESTAGES; ++s)
        {
            DWORD* t = mStageStates[s];
            std::fill(t, t + D3DTSS_MAXSTATES, 0);
            // Only the first stage starts active; the later ones are disabled. BuildState reads
            // stage 0 alone.
            t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
            t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            t[D3DTSS_TEXCOORDINDEX] = s;
            t[D3DTSS_ADDRESS] = t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
            t[D3DTSS_MAGFILTER] = D3DTFG_POINT;
            t[D3DTSS_MINFILTER] = D3DTFN_POINT;
            t[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        }
        for (D3DMATRIX& m : mTransforms)
            m = Identity();
        mViewport = {0, 0, DWORD(mTarget->Width()), DWORD(mTarget->Height()), 0.0f, 1.0f};
        // With a zero material, zero ambient light and the default colour sources, lit vertices
        // come out black until the caller changes one of these.
        std::memset(&mMaterial, 0, sizeof mMaterial);
    }

    // Carries out the clear that Clear held back. mPendingZ holds no reference, so it is compared
    // with the current target's depth buffer before being used, and it is forgotten afterwards in
    // either case.
    void FlushDepthClear()
    {
        if (!mPendingZ)
            return;
        if (mPendingZ == mTarget->ZBuffer() && !mPendingZ->Lost())
            mPendingZ->FillRect(RECT{0, 0, mPendingZ->Width(), mPendingZ->Height()}, mPendingZValue);
        mPendingZ = nullptr;
    }

    // The state the rasteriser needs for this draw.
    void BuildState(raster::State* st, raster::Target* tg)
    {
        const DWORD* rs = mRenderStates;
        const DWORD* ts = mStageStates[0];
        // The rasteriser decides each pixel from the primitive alone, so the
        // pixels inside a frame clip are those of drawing everything.
        st->scissor = DrawableRect();
        st->texture = nullptr;
        // A lost texture is treated like none at all, and the draw goes on untextured.
        if (mTextures[0] && !mTextures[0]->Lost())
        {
            // The level list is rebuilt for each textured draw. It lives in a member because the
            // state keeps a pointer to it after this function has returned.
            mTexture.levels.clear();
            for (Surface* s = mTextures[0]; s; s = s->NextMip())
            {
                // Drawing from the target itself: it must hold what was drawn before.
                if (s == mTarget)
                    raster::FlushPendingDraws();
                raster::TextureLevel lv;
                lv.argb = s->ArgbPixels(&lv.pitch);
                lv.width = s->Width();
                lv.height = s->Height();
                // Not while drawing into it: the alpha bytes would lag behind the pixels.
                raster::AlphaRows& rows = lv.alphaRows;
                if (s == mTarget || !s->AlphaRowsForSampling(&rows.alpha, &rows.rgb, &rows.run))
                    rows = raster::AlphaRows{};
                if (s == mTarget || !s->LiveColumnsForSampling(&lv.live))
                    lv.live = nullptr;
                // Empty levels are left out, and if none remain the texture pointer stays null.
                if (lv.width > 0 && lv.height > 0)
                    mTexture.levels.push_back(lv);
            }
            mTexture.alphaOr = mTextures[0]->AlphaOr();
            if (!mTexture.levels.empty())
                st->texture = &mTexture;
        }
        st->magFilter = ts[D3DTSS_MAGFILTER];
        st->minFilter = ts[D3DTSS_MINFILTER];
        st->mipFilter = ts[D3DTSS_MIPFILTER];
        st->addressU = ts[D3DTSS_ADDRESSU];
        st->addressV = ts[D3DTSS_ADDRESSV];
        st->colorOp = ts[D3DTSS_COLOROP];
        st->colorArg1 = ts[D3DTSS_COLORARG1];
        st->colorArg2 = ts[D3DTSS_COLORARG2];
        st->alphaOp = ts[D3DTSS_ALPHAOP];
        st->alphaArg1 = ts[D3DTSS_ALPHAARG1];
        st->alphaArg2 = ts[D3DTSS_ALPHAARG2];
        st->textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
        st->alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
        st->alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
        st->alphaRef = rs[D3DRENDERSTATE_ALPHAREF];
        st->blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
        st->srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
        st->destBlend = rs[D3DRENDERSTATE_DESTBLEND];
        st->flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
        st->specular = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
        st->perspective = rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
        Surface* zb = mTarget->ZBuffer();
        // Depth needs both the state and an attached buffer, and writing depends on testing: with
        // testing off, the depth buffer is not written either.
        st->zTest = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE && zb;
        st->zWrite = st->zTest && rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
        st->zFunc = rs[D3DRENDERSTATE_ZFUNC];
        tg->bits = mTarget->DrawBits();
        tg->pitch = mTarget->Pitch();
        tg->width = mTarget->Width();
        tg->height = mTarget->Height();
        tg->format = &mTarget->Format();
        tg->z = nullptr;
        tg->z32 = nullptr;
        // Depth is used only with a buffer that is present, not lost and exactly the size of the
        // target. In any other case the draw continues with testing and writing switched off.
        if (st->zTest && zb && !zb->Lost() && zb->Width() == tg->width && zb->Height() == tg->height)
        {
            // This draw is about to read depth, so the pending clear must happen now. Draws
            // without depth leave it pending.
            FlushDepthClear();
            if (zb->Format().layout == Layout::Z16)
            {
                tg->z = reinterpret_cast<uint16_t*>(zb->DrawBits());
                // The depth pitch counts elements and not bytes: 1280 bytes per row are 640 values
                // of 16 bits. The 32-bit branch divides by 4 for the same reason.
                tg->zPitch = zb->Pitch() / 2;
            }
            else
            {
                tg->z32 = reinterpret_cast<uint32_t*>(zb->DrawBits());
                tg->zPitch = zb->Pitch() / 4;
            }
            zb->Touch();
        }
        else
            st->zTest = st->zWrite = false;
    }

    // Reads and, for untransformed formats, transforms and lights vertex i.
    ClipVertex Fetch(const uint8_t* base, const FvfLayout& l, DWORD i, bool light)
    {
        const uint8_t* p = base + size_t(i) * l.stride;
        // Pre-transformed vertices pass through unchanged, with rhw kept in the w field. Whether w
        // means w or 1/w thus depends on the format, and the drawing methods carry the rhw flag
        // along to tell them apart.
        if (l.rhw)
        {
            raster::Vertex s = ReadScreen(p, l);
            return {s.x, s.y, s.z, s.rhw, s.diffuse, s.specular, s.u, s.v};
        }
        ClipVertex v;
        float x = ReadFloat(p), y = ReadFloat(p + 4), z = ReadFloat(p + 8);
        uint32_t dif = l.diffuse >= 0 ? ReadWord(p + l.diffuse) : 0xFFFFFFFF;
        uint32_t spec = l.specular >= 0 ? ReadWord(p + l.specular) : 0;
        v.u = l.tex >= 0 ? ReadFloat(p + l.tex) : 0.0f;
        v.v = l.tex >= 0 ? ReadFloat(p + l.tex + 4) : 0.0f;
        const D3DMATRIX& m = mCombined;
        // Multiplies the row vector (x, y, z, 1) by the combined matrix, so the translation comes
        // from the fourth row. Draw must have refreshed mCombined before this.
        v.x = x * m._11 + y * m._21 + z * m._31 + m._41;
        v.y = x * m._12 + y * m._22 + z * m._32 + m._42;
        v.z = x * m._13 + y * m._23 + z * m._33 + m._43;
        v.w = x * m._14 + y * m._24 + z * m._34 + m._44;
        if (light)
        {
            // No lights are ever set, so lighting gives emissive plus ambient.
            const DWORD* rs = mRenderStates;
            bool cv = rs[D3DRENDERSTATE_COLORVERTEX] != 0;
            // Chooses a vertex colour only if colour vertices are enabled and the format really
            // contains that colour. Otherwise the material's value is used.
            auto source = [&](DWORD state, const D3DCOLORVALUE& mat)
            {
                DWORD src = rs[state];
                if (cv && src == D3DMCS_COLOR1 && l.diffuse >= 0)
                    return Unpack(dif);
                if (cv && src == D3DMCS_COLOR2 && l.specular >= 0)
                    return Unpack(spec);
                return mat;
            };
            D3DCOLORVALUE amb = Unpack(rs[D3DRENDERSTATE_AMBIENT]);
            D3DCOLORVALUE ma = source(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, mMaterial.ambient);
            D3DCOLORVALUE me = source(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, mMaterial.emissive);
            D3DCOLORVALUE md = source(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, mMaterial.diffuse);
            // With ambient light 0x808080, an ambient colour of 1 and no emission, each channel
            // becomes 128 / 255 and packs to 128. Sums above 1 are clamped by PackColour. Alpha
            // comes from the diffuse source alone.
            D3DCOLORVALUE out{me.r + amb.r * ma.r, me.g + amb.g * ma.g, me.b + amb.b * ma.b, md.a};
            v.diffuse = PackColour(out);
            v.specular = 0;
        }
        else
        {
            v.diffuse = dif;
            v.specular = spec;
        }
        return v;
    }

    // Divides by w, so callers must have made sure that w is above zero. Clip y points up and
    // screen y down, hence the minus sign. In a 640 by 480 viewport at the origin, x = y = 0.5
    // with w = 1 lands at (480, 120).
    raster::Vertex ToScreen(const ClipVertex& c) const
    {
        raster::Vertex r;
        float iw = 1.0f / c.w;
        float W = float(mViewport.dwWidth), H = float(mViewport.dwHeight);
        r.x = float(mViewport.dwX) + (1.0f + c.x * iw) * W * 0.5f;
        r.y = float(mViewport.dwY) + (1.0f - c.y * iw) * H * 0.5f;
        r.z = mViewport.dvMinZ + c.z * iw * (mViewport.dvMaxZ - mViewport.dvMinZ);
        r.rhw = iw;
        r.diffuse = c.diffuse;
        r.specular = c.specular;
        r.u = c.u;
        r.v = c.v;
        return r;
    }

    // The w field already holds rhw for these vertices, so the fields are only copied and nothing
    // is divided.
    static raster::Vertex FromTransformed(const ClipVertex& c)
    {
        return {c.x, c.y, c.z, c.w, c.diffuse, c.specular, c.u, c.v};
    }

    bool Culled(const raster::Vertex& a, const raster::Vertex& b, const raster::Vertex& c) const
    {
        DWORD cull = mRenderStates[D3DRENDERSTATE_CULLMODE];
        // With any other mode, such as D3DCULL_NONE, both sides are drawn.
        if (cull != D3DCULL_CW && cull != D3DCULL_CCW)
            return false;
        // Twice the signed area. For (0,0), (10,0), (0,10) it is 10 * 10 - 0 * 0 = 100, which
        // D3DCULL_CW removes and D3DCULL_CCW keeps. A zero area is culled by neither mode.
        double area = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
        // Screen y grows downwards: a positive area is clockwise on the screen.
        return cull == D3DCULL_CW ? area > 0 : area < 0;
    }

    // Expects a convex polygon in an array with spare room, since clipping writes its extra
    // corners back into poly.
    void EmitPolygon(raster::Vertex* poly, int n)
    {
        raster::Vertex scratch[24];
        bool inside = true;
        for (int i = 0; i < n; ++i)
            inside &= std::fabs(poly[i].x) <= kGuard && std::fabs(poly[i].y) <= kGuard;
        if (!inside)
            n = ClipGuard(poly, n, scratch);
        // Splits the polygon into a fan around the first corner, giving n - 2 triangles in the
        // same winding. With fewer than three corners left, nothing is queued.
        for (int i = 1; i + 1 < n; ++i)
            mQueue.Triangle(poly[0], poly[i], poly[i + 1]);
    }

    void DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, bool rhw)
    {
        raster::Vertex poly[24];
        int n = 3;
        if (rhw)
        {
            poly[0] = FromTransformed(a);
            poly[1] = FromTransformed(b);
            poly[2] = FromTransformed(c);
        }
        else
        {
            const ClipVertex* in[3] = {&a, &b, &c};
            bool clipping = mRenderStates[D3DRENDERSTATE_CLIPPING] != 0;
            // Common case: every corner can be divided by w directly, and none lies before the
            // near plane unless clipping is off, when z is ignored.
            bool front = a.w > 1e-6f && b.w > 1e-6f && c.w > 1e-6f &&
                         (!clipping || (a.z >= 0 && b.z >= 0 && c.z >= 0));
            if (front)
                for (int i = 0; i < 3; ++i)
                    poly[i] = ToScreen(*in[i]);
            else
            {
                // Without clipping a triangle that has a corner with too small a w cannot be
                // projected, so it is dropped whole.
                if (!clipping)
                    return;
                // Near plane (z >= 0) and w > 0, in clip space.
                ClipVertex cp[8], tmp[8];
                // Each of the two planes adds at most one corner, so three grow to five at most
                // and fit the arrays. The sides of the view are not cut here; they are left to the
                // guard band and the scissor.
                int m = 3;
                for (int i = 0; i < 3; ++i)
                    cp[i] = *in[i];
                for (int plane = 0; plane < 2 && m > 0; ++plane)
                {
                    // The small offset keeps w clearly above zero for the surviving corners, so
                    // the division in ToScreen stays finite.
                    auto dist = [&](const ClipVertex& v) { return plane == 0 ? v.z : v.w - 1e-5f; };
                    int k = 0;
                    for (int i = 0; i < m; ++i)
                    {
                        const ClipVertex& p = cp[i];
                        const ClipVertex& q = cp[(i + 1) % m];
                        float dp = dist(p), dq = dist(q);
                        if (dp >= 0)
                            tmp[k++] = p;
                        if ((dp >= 0) != (dq >= 0) && k < 8)
                        {
                            // Fraction of the way from p to q at which the plane is met: distances
                            // 1 and -3 give 0.25. The signs differ here, so the divisor is not
                            // zero.
                            float f = dp / (dp - dq);
                            ClipVertex r;
                            r.x = p.x + (q.x - p.x) * f;
                            r.y = p.y + (q.y - p.y) * f;
                            r.z = p.z + (q.z - p.z) * f;
                            r.w = p.w + (q.w - p.w) * f;
                            // Before the division by w, attributes vary linearly, so a plain blend
                            // is right here, unlike in LerpScreen.
                            r.u = p.u + (q.u - p.u) * f;
                            r.v = p.v + (q.v - p.v) * f;
                            auto mix = [&](uint32_t x, uint32_t y)
                            {
                                uint32_t o = 0;
                                for (int ch = 0; ch < 4; ++ch)
                                {
                                    float vx = float((x >> (8 * ch)) & 0xFF),
                                          vy = float((y >> (8 * ch)) & 0xFF);
                                    o |= uint32_t(std::clamp(int(std::lround(vx + (vy - vx) * f)), 0, 255))
                                         << (8 * ch);
                                }
                                return o;
                            };
                            r.diffuse = mix(p.diffuse, q.diffuse);
                            r.specular = mix(p.specular, q.specular);
                            tmp[k++] = r;
                        }
                    }
                    std::copy(tmp, tmp + k, cp);
                    m = k;
                }
                // Less than a triangle remains, so it lies behind the planes or only touches them.
                if (m < 3)
                    return;
                n = m;
                for (int i = 0; i < m; ++i)
                    poly[i] = ToScreen(cp[i]);
            }
        }
        // Facing is judged on the screen from the first three corners. Clipping keeps the winding
        // of the corners, so this also answers for a clipped polygon.
        if (Culled(poly[0], poly[1], poly[2]))
            return;
        EmitPolygon(poly, n);
    }

    // Two triangles (a, b, c) and (a, c, d) sharing a diagonal, drawn as one quad
    // when they face the same way: one span per row instead of two.
    void DrawQuad(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const ClipVertex& d,
                  bool rhw)
    {
        const ClipVertex* in[4] = {&a, &b, &c, &d};
        raster::Vertex poly[4];
        bool ok = true;
        bool clipping = mRenderStates[D3DRENDERSTATE_CLIPPING] != 0;
        // Tries to project all four corners and stops at the first that is behind the viewer,
        // before the near plane while clipping is on, or outside the guard band. The quad path
        // does no clipping, so one such corner rules it out.
        for (int i = 0; i < 4 && ok; ++i)
        {
            if (rhw)
                poly[i] = FromTransformed(*in[i]);
            else if (in[i]->w > 1e-6f && (!clipping || in[i]->z >= 0))
                poly[i] = ToScreen(*in[i]);
            else
                ok = false;
            ok = ok && std::fabs(poly[i].x) <= kGuard && std::fabs(poly[i].y) <= kGuard;
        }
        auto area = [](const raster::Vertex& p, const raster::Vertex& q, const raster::Vertex& r)
        { return double(q.x - p.x) * (r.y - p.y) - double(r.x - p.x) * (q.y - p.y); };
        double a1 = ok ? area(poly[0], poly[1], poly[2]) : 0, a2 = ok ? area(poly[0], poly[2], poly[3]) : 0;
        // Both halves must have a non-zero area of the same sign. For the square (0,0), (10,0),
        // (10,10), (0,10) both come to 100. A folded or degenerate quad, or one with an unsuitable
        // corner, goes through DrawTriangle, which clips and culls each half by itself.
        if (!ok || !((a1 > 0 && a2 > 0) || (a1 < 0 && a2 < 0)))
        {
            DrawTriangle(a, b, c, rhw);
            DrawTriangle(a, c, d, rhw);
            return;
        }
        // Both halves face the same way, so testing the first settles it for the quad.
        if (Culled(poly[0], poly[1], poly[2]))
            return;
        const raster::Vertex* corners[4] = {&poly[0], &poly[1], &poly[2], &poly[3]};
        mQueue.Polygon(corners, 4);
    }

    void DrawLine(const ClipVertex& a, const ClipVertex& b, bool rhw)
    {
        if (rhw)
        {
            mQueue.Line(FromTransformed(a), FromTransformed(b));
            return;
        }
        // Untransformed lines are not clipped: if either end cannot be projected, or falls outside
        // the guard band below, the whole line is left out.
        if (a.w <= 1e-6f || b.w <= 1e-6f)
            return;
        raster::Vertex sa = ToScreen(a), sb = ToScreen(b);
        if (std::fabs(sa.x) > kGuard || std::fabs(sa.y) > kGuard || std::fabs(sb.x) > kGuard ||
            std::fabs(sb.y) > kGuard)
            return;
        mQueue.Line(sa, sb);
    }

    // Pre-transformed line lists (text drawn as spans) go to the rasteriser
    // whole, read straight from the caller's vertices.
    void DrawScreenLines(const uint8_t* base, const FvfLayout& l, const WORD* indices, DWORD count)
    {
        // Clearing the lowest bit drops a last vertex without a partner: 7 vertices give three
        // lines from 6.
        const DWORD end = count & ~DWORD(1);
        // The member vector keeps its storage between calls, so repeated text draws need not
        // allocate each time.
        mScreen.resize(end);
        for (DWORD k = 0; k < end; ++k)
            mScreen[k] = ReadScreen(base + size_t(indices ? indices[k] : k) * l.stride, l);
        mQueue.LineList(mScreen.data(), int(end));
    }

    HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount, const WORD* indices,
                 DWORD count, DWORD)
    {
        FvfLayout layout;
        // The checks run cheapest and most basic first, and nothing is changed until they have
        // passed. Both counts are limited to 0xFFFF.
        if (!vertices || !ParseFvf(fvf, &layout) || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN ||
            vertexCount > 0xFFFF || count > 0xFFFF)
            return DDERR_INVALIDPARAMS;
        // Every index is checked before anything is drawn, because the fetching code below uses
        // them without a test. One bad index refuses the whole call.
        if (indices)
            for (DWORD i = 0; i < count; ++i)
                if (indices[i] >= vertexCount)
                    return DDERR_INVALIDPARAMS;
        if (!mInScene)
            return D3DERR_SCENE_NOT_IN_SCENE;
        if (mTarget->Lost())
            return DDERR_SURFACELOST;
        if (HRESULT hr = Injected(test::DxCall::DrawPrimitive); FAILED(hr))
            return hr;
        // An empty draw succeeds, but only after the parameter, scene and lost-surface checks, so
        // those errors are still reported.
        if (count == 0)
            return D3D_OK;
        if (mCombinedDirty)
        {
            // World, then view, then projection, matching the row vectors in Fetch. The result is
            // kept until a transform is set again.
            mCombined = Multiply(Multiply(mTransforms[0], mTransforms[1]), mTransforms[2]);
            mCombinedDirty = false;
        }
        raster::State st;
        raster::Target tg;
        // Must come before Begin, which takes the finished state and target. It also carries out a
        // pending depth clear if this draw uses depth.
        BuildState(&st, &tg);
        mQueue.Begin(st, tg);
        const uint8_t* base = static_cast<const uint8_t*>(vertices);
        if (type == D3DPT_LINELIST && layout.rhw)
        {
            DrawScreenLines(base, layout, indices, count);
            mTarget->Touch();
            return D3D_OK;
        }
        // Pre-transformed vertices are never lit, whatever the lighting state says.
        bool light = !layout.rhw && mRenderStates[D3DRENDERSTATE_LIGHTING] != 0;
        // Each referenced vertex is processed once.
        mProcessed.resize(vertexCount);
        // The marks are reset for every draw, since mProcessed may still hold vertices of an
        // earlier one.
        mDone.assign(vertexCount, 0);
        // Returns references into mProcessed, which is not resized again during this draw, so
        // several results can be held at once, as the calls below do. A vertex shared by several
        // triangles is transformed and lit on first use only.
        auto vert = [&](DWORD k) -> const ClipVertex&
        {
            DWORD i = indices ? indices[k] : k;
            if (!mDone[i])
            {
                mProcessed[i] = Fetch(base, layout, i, light);
                mDone[i] = 1;
            }
            return mProcessed[i];
        };
        switch (type)
        {
        case D3DPT_POINTLIST:
            for (DWORD k = 0; k < count; ++k)
            {
                const ClipVertex& v = vert(k);
                if (layout.rhw)
                    mQueue.Point(FromTransformed(v));
                else if (v.w > 1e-6f)
                    mQueue.Point(ToScreen(v));
            }
            break;
        case D3DPT_LINELIST:
            // The bound k + 1 < count ignores an unpaired last vertex.
            for (DWORD k = 0; k + 1 < count; k += 2)
                DrawLine(vert(k), vert(k + 1), layout.rhw);
            break;
        case D3DPT_LINESTRIP:
            for (DWORD k = 0; k + 1 < count; ++k)
                DrawLine(vert(k), vert(k + 1), layout.rhw);
            break;
        case D3DPT_TRIANGLELIST:
            // The step is taken inside the loop, by six indices for a quad or three for a
            // triangle. Leftover indices that make no full triangle are ignored.
            for (DWORD k = 0; k + 2 < count;)
            {
                // Indexed quads as (a, b, c), (a, c, d).
                if (indices && k + 5 < count && indices[k + 3] == indices[k] &&
                    indices[k + 4] == indices[k + 2])
                {
                    // For the indices 0, 1, 2, 0, 2, 3 the corners are 0, 1, 2 and 3: the fourth
                    // is the sixth index, as the two before it repeat the diagonal.
                    DrawQuad(vert(k), vert(k + 1), vert(k + 2), vert(k + 5), layout.rhw);
                    k += 6;
                    continue;
                }
                DrawTriangle(vert(k), vert(k + 1), vert(k + 2), layout.rhw);
                k += 3;
            }
            break;
        case D3DPT_TRIANGLESTRIP:
            for (DWORD k = 0; k + 2 < count; ++k)
            {
                // In a strip every second triangle winds the other way. Swapping its first two
                // corners evens that out, so culling treats the strip as one surface: vertices 0
                // to 3 give (0, 1, 2) and (2, 1, 3).
                if (k % 2 == 0)
                    DrawTriangle(vert(k), vert(k + 1), vert(k + 2), layout.rhw);
                else
                    DrawTriangle(vert(k + 1), vert(k), vert(k + 2), layout.rhw);
            }
            break;
        case D3DPT_TRIANGLEFAN:
            // A fan of four is two triangles sharing the diagonal from 0 to 2, just what DrawQuad
            // expects.
            if (count == 4)
            {
                DrawQuad(vert(0), vert(1), vert(2), vert(3), layout.rhw);
                break;
            }
            for (DWORD k = 1; k + 1 < count; ++k)
                DrawTriangle(vert(0), vert(k), vert(k + 1), layout.rhw);
            break;
        }
        mTarget->Touch();
        return D3D_OK;
    }

public:
    DirectDraw* Owner() const { return mDirect3D->Owner(); }
    bool Hardware() const { return mHardware; }
    // Copies the rectangle, so the caller's need not stay alive. Null switches the clip off. Clear
    // and BuildState both see the change at their next call.
    void SetFrameClip(const RECT* clip)
    {
        mFrameClipOn = clip != nullptr;
        if (clip)
            mFrameClip = *clip;
    }

private:
    // The viewport, within the frame clip when one is set; an empty result
    // has right == left or bottom == top.
    RECT DrawableRect() const
    {
        RECT r{LONG(mViewport.dwX), LONG(mViewport.dwY), LONG(mViewport.dwX + mViewport.dwWidth),
               LONG(mViewport.dwY + mViewport.dwHeight)};
        if (mFrameClipOn)
            r = RECT{std::max(r.left, mFrameClip.left), std::max(r.top, mFrameClip.top),
                     std::min(r.right, mFrameClip.right), std::min(r.bottom, mFrameClip.bottom)};
        // Areas that do not meet would give a negative size. A viewport from 0 to 100 and a clip
        // from 200 to 300 give left 200 and right 100, and right is raised to 200, an empty width.
        r.right = std::max(r.right, r.left);
        r.bottom = std::max(r.bottom, r.top);
        return r;
    }

    Direct3D* mDirect3D;
    Surface* mTarget;
    // Affects only what GetCaps and DeviceIsHardware report; drawing goes through the same queue
    // either way.
    bool mHardware;
    bool mInScene = false;
    DWORD mRenderStates[D3D_MAXRENDERSTATES];
    DWORD mStageStates[D3DMAXTEXTURESTAGES][D3DTSS_MAXSTATES];
    // Each entry is null or a surface on which this device holds a reference.
    Surface* mTextures[D3DMAXTEXTURESTAGES] = {};
    // World, view and projection, in that order.
    D3DMATRIX mTransforms[3];
    D3DMATRIX mCombined = Identity();
    // Starts true so that the first draw computes mCombined from the matrices.
    bool mCombinedDirty = true;
    D3DVIEWPORT7 mViewport{};
    RECT mFrameClip{0, 0, 0, 0};
    bool mFrameClipOn = false;
    D3DMATERIAL7 mMaterial{};
    // Depth buffer waiting for a full clear to mPendingZValue, or null when none is due.
    Surface* mPendingZ = nullptr;
    uint32_t mPendingZValue = 0;
    raster::DrawQueue mQueue;
    raster::Texture mTexture;
    // Together with mDone, the per-draw vertex cache, indexed by vertex number; kept as members to
    // reuse their storage.
    std::vector<ClipVertex> mProcessed;
    std::vector<raster::Vertex> mScreen;
    std::vector<uint8_t> mDone;
};

// Gives null for a null device and otherwise a borrowed pointer. The cast is unchecked, so the
// argument must be a device created by this code.
DirectDraw* DeviceDirectDraw(IDirect3DDevice7* device)
{
    return device ? static_cast<Device*>(device)->Owner() : nullptr;
}

bool DeviceIsHardware(IDirect3DDevice7* device)
{
    return device && static_cast<Device*>(device)->Hardware();
}

// Result is set to null once the pointers are known to be valid, so later failures leave no stale
// device behind. The target must not be lost and must carry DDSCAPS_3DDEVICE, the same capability
// SetRenderTarget demands.
HRESULT Direct3D::CreateDevice(REFCLSID device, LPDIRECTDRAWSURFACE7 renderTarget, LPDIRECT3DDEVICE7* result)
{
    if (!result || !renderTarget)
        return DDERR_INVALIDPARAMS;
    *result = nullptr;
    DeviceConfig cfg = GetDeviceConfig();
    // HAL and TnL are treated alike: both need hardware in the configuration and fail with
    // D3DERR_INVALID_DEVICE without it. An identifier that is none of the three is a parameter
    // error instead.
    bool hardware = device == IID_IDirect3DHALDevice || device == IID_IDirect3DTnLHalDevice;
    if (!hardware && device != IID_IDirect3DRGBDevice)
        return DDERR_INVALIDPARAMS;
    if (hardware && !cfg.hardware)
        return D3DERR_INVALID_DEVICE;
    Surface* target = AsSurface(renderTarget);
    if (target->Lost())
        return DDERR_SURFACELOST;
    if (!(target->Caps().dwCaps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    if (HRESULT hr = Injected(test::DxCall::CreateDevice); FAILED(hr))
        return hr;
    *result = new Device(this, target, hardware);
    return D3D_OK;
}
} // namespace compat::dx

void compat::SetDeviceFrameClip(IDirect3DDevice7* device, const RECT* clip)
{
    // The checked cast makes a null pointer or another implementation of the interface a silent
    // no-op.
    if (auto* d = dynamic_cast<dx::Device*>(device))
        d->SetFrameClip(clip);
}
