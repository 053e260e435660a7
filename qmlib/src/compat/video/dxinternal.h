// Internal classes of the DirectDraw / Direct3D stand-in: pixel formats,
// surfaces, the DirectDraw object, and the injected-failure state.
#pragma once

#include "compat/testhooks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace compat::raster
{
namespace detail
{
extern std::atomic<bool> gDrawsWaiting;
void FlushWaitingDraws();
} // namespace detail

// Rasterises the device draws that wait in a queue (see rasterqueue.h). Called
// before anything else touches a surface's pixels; one load when nothing waits.
inline void FlushPendingDraws()
{
    if (detail::gDrawsWaiting.load(std::memory_order_acquire))
        detail::FlushWaitingDraws();
}
} // namespace compat::raster

namespace compat::dx
{
// ---- Pixel formats ------------------------------------------------------------------

enum class Layout : uint8_t
{
    Argb8888,
    Xrgb8888,
    Rgb888,
    Rgb565,
    Xrgb1555,
    Argb1555,
    Argb4444,
    Xrgb4444,
    Z16,
    Z32,
    Unknown
};

// A pixel format with its channel positions precomputed.
struct PixelInfo
{
    DDPIXELFORMAT pf{};
    Layout layout = Layout::Unknown;
    int bytes = 4;
    bool hasAlpha = false;
    // Per channel (0 blue, 1 green, 2 red, 3 alpha): mask, lowest bit, bit count.
    uint32_t mask[4]{};
    int shift[4]{};
    int bits[4]{};
};

PixelInfo MakePixelInfo(Layout layout);
// Info for a DirectDraw pixel format; layout Unknown when the stand-in cannot store it.
PixelInfo MakePixelInfo(const DDPIXELFORMAT& pf);
int PopCount(uint32_t m);
int LowBit(uint32_t m);

// Pixel <-> 32-bit ARGB (blue in bits 0-7). A format without alpha reads alpha 255.
// Narrower channels are widened by replicating their top bits (sampling and
// blending, so that full channels read 255) or with zero low bits (copies, as
// the engine's own conversions do).
uint32_t ReadArgb(const uint8_t* p, const PixelInfo& f, bool replicate = true);
void WriteArgb(uint8_t* p, uint32_t argb, const PixelInfo& f);
uint32_t ReadRaw(const uint8_t* p, int bytes);
void WriteRaw(uint8_t* p, uint32_t v, int bytes);

// ---- Failure injection -----------------------------------------------------------------

// S_OK unless a test made this call fail (then the injected result, consumed).
HRESULT Injected(test::DxCall call);
// Result TestCooperativeLevel answers now (S_OK normally).
HRESULT InjectedCooperativeLevel();
void ClearCooperativeLevelInjection();
// True (consuming one) when a flip or blit status query must answer still drawing.
bool TakeStillDrawing();
// True (consuming one) when the host is to refuse a surface's pixels.
bool TakeSurfaceMemoryRefusal();

struct DeviceConfig
{
    bool hardware = true;
    DWORD maxTexture = 4096;
    bool squareOnly = false;
    std::string description;
    int displayDevices = 1;
    D3DX_SURFACEFORMAT forcedFormat = D3DX_SF_UNKNOWN;
    std::vector<test::DisplayMode> modes;
};
DeviceConfig GetDeviceConfig();

// The video-memory budget.
DWORD VideoMemoryTotal();
DWORD VideoMemoryFree();
bool ChargeVideoMemory(DWORD bytes);
void ReturnVideoMemory(DWORD bytes);

// ---- Objects -----------------------------------------------------------------------------

class DirectDraw;
class Clipper;

// Reference counting shared by all stand-in objects.
template <class Interface> class RefCounted : public Interface
{
public:
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override
    {
        ULONG n = --mRefs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    // Answers a query for the object's own interface, `own`; any other is refused.
    HRESULT QueryOwn(REFIID iid, REFIID own, void** object)
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != own)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }

    std::atomic<ULONG> mRefs{1};
};

class Surface final : public RefCounted<IDirectDrawSurface7>
{
public:
    Surface(DirectDraw* owner, int width, int height, const PixelInfo& format, const DDSCAPS2& caps);
    ~Surface() override;

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override;
    // IDirectDrawSurface7
    HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE7 surface) override;
    HRESULT DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE7 surface) override;
    HRESULT Blt(LPRECT destRect, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD flags,
                LPDDBLTFX fx) override;
    HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD flags) override;
    HRESULT Flip(LPDIRECTDRAWSURFACE7 target, DWORD flags) override;
    HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* surface) override;
    HRESULT GetBltStatus(DWORD flags) override;
    HRESULT GetCaps(LPDDSCAPS2 caps) override;
    HRESULT GetClipper(LPDIRECTDRAWCLIPPER* clipper) override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT GetFlipStatus(DWORD flags) override;
    HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override;
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT IsLost() override;
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT Restore() override;
    HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
    HRESULT Unlock(LPRECT rect) override;

    // For the rasteriser and the other stand-in parts.
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int Pitch() const { return mPitch; }
    // A new surface reads as zero: its memory is cleared on first use, unless
    // that use overwrites every pixel (BitsToOverwrite).
    uint8_t* Bits()
    {
        raster::FlushPendingDraws();
        return DrawBits();
    }
    // The pixels for the device recording a draw into this surface or from it:
    // what waits to be drawn stays waiting.
    uint8_t* DrawBits()
    {
        if (mClearPending)
            ClearStore();
        return mStore.get();
    }
    // The pixels for a caller that writes every one of them before anything
    // reads them: a new surface skips its clearing.
    uint8_t* BitsToOverwrite();
    const PixelInfo& Format() const { return mFormat; }
    const DDSCAPS2& Caps() const { return mCaps; }
    bool Lost() const { return mLost || mOrphan; }
    void MarkLost() { mLost = true; }
    void Touch() { ++mVersion; }
    uint32_t Version() const { return mVersion; }
    Surface* Attached(DWORD caps) const;
    Surface* ZBuffer() const { return Attached(DDSCAPS_ZBUFFER); }
    Surface* NextMip() const { return mMipNext; }
    int MipCount() const;
    DirectDraw* Owner() const { return mOwner; }
    // ARGB words of the whole surface for sampling: the pixels themselves for
    // 32-bit ARGB/XRGB surfaces, else a converted copy kept until the next write.
    // For the device recording a draw: this and the two below read the pixels
    // as they are, without waiting for queued draws (see DrawBits).
    const uint32_t* ArgbPixels(int* pitchInPixels);
    // The surface's one-colour rows as alpha bytes (see raster::AlphaRows), for a
    // 32-bit surface with alpha whose pixels have stayed the same since the last
    // call; made when most of its texels lie in such rows, else false.
    bool AlphaRowsForSampling(const uint8_t** alpha, const uint32_t** rgb, const int32_t** run);
    // Per row of a 32-bit surface with alpha, the first and last column whose
    // alpha is not 0 (first > last: none), for a surface whose pixels have
    // stayed the same since the last call; else false.
    bool LiveColumnsForSampling(const int32_t** live);
    // Alpha forced into sampled words (formats without alpha read alpha 255).
    uint32_t AlphaOr() const { return mFormat.hasAlpha ? 0u : 0xFF000000u; }

    // Set-up helpers used when creating complex surfaces.
    void AttachImplicit(Surface* child); // takes over the creation reference
    void SetMipNext(Surface* next);      // takes over the creation reference
    void SetPrimary(bool windowed) { mPrimary = true, mWindowedPrimary = windowed; }
    bool IsPrimary() const { return mPrimary; }
    void SetVideoMemory(DWORD bytes) { mVideoBytes = bytes; }
    // The DirectDraw object is gone: the pixels go, every call answers lost.
    void Orphan();
    // Writes through a DC end here: BitBlt and StretchBlt.
    HRESULT CopyFrom(const RECT& dest, Surface* src, const RECT& srcRect);
    // Presents the windowed primary's part under its clipper window (or `dest`).
    void PresentPrimary(const RECT* dest);

    // Fills a rectangle (clipped) with a raw pixel word.
    HRESULT FillRect(const RECT& r, uint32_t word);

private:
    bool ClipDest(RECT* dest, RECT* src, bool scale) const;

    DirectDraw* mOwner;
    int mWidth, mHeight, mPitch;
    PixelInfo mFormat;
    DDSCAPS2 mCaps;
    void ClearStore();

    std::unique_ptr<uint8_t[]> mStore;
    size_t mStoreSize = 0;
    bool mClearPending = false;
    uint32_t mVersion = 1;
    bool mLost = false;
    bool mOrphan = false;
    bool mPrimary = false;
    bool mWindowedPrimary = false;
    int mLocks = 0;
    HDC mDC = nullptr;
    DWORD mVideoBytes = 0;
    Clipper* mClipper = nullptr;
    std::vector<Surface*> mAttached; // back buffer, depth buffer: one reference each
    std::vector<Surface*> mImplicit; // attached surfaces created with this one
    Surface* mMipNext = nullptr;     // next smaller mip level (one reference)
    std::vector<uint32_t> mArgbCache;
    uint32_t mCacheVersion = 0;
    // The one-colour rows: made for mAlphaVersion (empty when not worth it), and
    // only once a version has been asked for twice, so that pictures redrawn
    // every frame are never scanned.
    std::vector<uint8_t> mAlphaBytes;
    std::vector<uint32_t> mAlphaRgb;
    std::vector<int32_t> mAlphaRun;
    uint32_t mAlphaVersion = 0, mAlphaAsked = 0;
    // The visible columns of each row, made on the same terms.
    std::vector<int32_t> mLive;
    uint32_t mLiveVersion = 0, mLiveAsked = 0;
};

class Clipper final : public RefCounted<IDirectDrawClipper>
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT SetHWnd(DWORD flags, HWND window) override;
    HRESULT GetHWnd(HWND* window) override;
    HWND Window() const { return mWindow; }

private:
    HWND mWindow = nullptr;
};

class DirectDraw final : public RefCounted<IDirectDraw7>
{
public:
    DirectDraw();
    ~DirectDraw() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) override;
    HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) override;
    HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                             LPDDENUMMODESCALLBACK2 callback) override;
    HRESULT FlipToGDISurface() override;
    HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) override;
    HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) override;
    HRESULT GetMonitorFrequency(LPDWORD frequency) override;
    HRESULT GetAvailableVidMem(LPDDSCAPS2 caps, LPDWORD total, LPDWORD free) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                           DWORD flags) override;
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
    HRESULT RestoreAllSurfaces() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 identifier, DWORD flags) override;

    // The current display format (the exclusive mode's, else the desktop's).
    PixelInfo DisplayFormat() const;
    HWND Window() const { return mWindow; }
    bool Exclusive() const { return mExclusive; }
    // Makes a surface from a description (shared by CreateSurface and D3DX).
    HRESULT MakeSurface(const DDSURFACEDESC2& desc, Surface** out, bool chargeVideo);
    // Called by the Direct3D object when it goes away.
    void Direct3DGone() { mDirect3D = nullptr; }

private:
    HWND mWindow = nullptr;
    DWORD mLevel = 0;
    bool mExclusive = false;
    bool mModeSet = false;
    int mModeBpp = 32;
    IUnknown* mDirect3D = nullptr; // not owned: it holds a reference to this object
};

// Every live surface, so that tests can lose them all and a dying DirectDraw
// object can orphan its own.
void RegisterSurface(Surface* s);
void UnregisterSurface(Surface* s);
void ForEachSurface(void (*fn)(Surface*, void*), void* context);

// Creates the Direct3D object for a DirectDraw object (QueryInterface).
IUnknown* CreateDirect3D(DirectDraw* directDraw);
// The DirectDraw object behind a device (for D3DX), or null.
DirectDraw* DeviceDirectDraw(IDirect3DDevice7* device);
bool DeviceIsHardware(IDirect3DDevice7* device);

// Casts an interface pointer from the engine back to the stand-in's class.
inline Surface* AsSurface(IDirectDrawSurface7* s)
{
    return static_cast<Surface*>(s);
}
} // namespace compat::dx
