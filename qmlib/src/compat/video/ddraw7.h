// DirectDraw 7 as the display back end uses it: a software implementation whose
// surfaces are system-memory pixel arrays. Interfaces are plain C++ classes with
// the method names and arguments the engine calls; result codes and flag values
// are the real ones, because the engine logs and compares them.
#pragma once

#include "compat/window/windows.h"

// ---- Result codes ------------------------------------------------------------------

constexpr HRESULT MakeDDHResult(unsigned code)
{
    // The code fills the low 16 bits, below a base whose top bit marks failure in an HRESULT. For
    // example, 225 is 0xE1 and gives 0x887600E1. The sum is unsigned, so the cast gives the
    // failure value its signed form.
    return static_cast<HRESULT>(0x88760000u + code);
}

constexpr HRESULT DD_OK = S_OK;
// A success code that is not zero: a test for failure lets it pass, while a comparison with DD_OK
// does not.
constexpr HRESULT DD_FALSE = S_FALSE;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
// This and the three codes above reuse general COM values, so a logged number alone does not tell
// whether DirectDraw or another component returned it.
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
// Arguments are decimal from here on: 100 is 0x64, so the result is 0x88760064.
constexpr HRESULT DDERR_INVALIDCAPS = MakeDDHResult(100);
constexpr HRESULT DDERR_INVALIDMODE = MakeDDHResult(120);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDHResult(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDHResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDHResult(150);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDDHResult(225); // 0x887600E1
constexpr HRESULT DDERR_NOTFOUND = MakeDDHResult(255);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDDHResult(380); // 0x8876017C
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDHResult(430);
constexpr HRESULT DDERR_SURFACELOST = MakeDDHResult(450);     // 0x887601C2
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDDHResult(540); // 0x8876021C
constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = MakeDDHResult(561);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDDHResult(572);       // 0x8876023C
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDDHResult(581); // 0x88760245
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDDHResult(582);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDHResult(584);
constexpr HRESULT DDERR_WRONGMODE = MakeDDHResult(587);       // 0x8876024B
constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDDHResult(590); // 0x8876024E
constexpr HRESULT DDERR_DCALREADYCREATED = MakeDDHResult(620);

// ---- Flags -------------------------------------------------------------------------

// Surface capabilities (DDSCAPS2::dwCaps).
constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_VISIBLE = 0x00008000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
constexpr DWORD DDSCAPS_MIPMAP = 0x00400000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
// Second capabilities word (DDSCAPS2::dwCaps2).
constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x00000010;
// The two capability words number their bits separately. 0x00000010 is DDSCAPS_FLIP in dwCaps but
// DDSCAPS2_TEXTUREMANAGE in dwCaps2, so a constant put in the wrong word silently means something
// else.
constexpr DWORD DDSCAPS2_HINTANTIALIASING = 0x00000100;
constexpr DWORD DDSCAPS2_MIPMAPSUBLEVEL = 0x00010000;
constexpr DWORD DDSCAPS2_ENABLEALPHACHANNEL = 0x00800000;

// Valid fields of DDSURFACEDESC2.
constexpr DWORD DDSD_CAPS = 0x00000001;
// A field without its bit in dwFlags is to be taken as unset, whatever value it holds, so code
// that fills a field must also set its bit.
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
// dwRefreshRate shares storage with dwMipMapCount, so this bit and DDSD_MIPMAPCOUNT must not both
// be set: the descriptor holds a single number for the two.
constexpr DWORD DDSD_REFRESHRATE = 0x00040000;
constexpr DWORD DDSD_TEXTURESTAGE = 0x00100000;

// Pixel format flags.
constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
constexpr DWORD DDPF_ALPHA = 0x00000002;
// MakePixelInfo turns down a format with this bit, DDPF_PALETTEINDEXED8 or DDPF_LUMINANCE, even
// when DDPF_RGB is set too.
constexpr DWORD DDPF_FOURCC = 0x00000004;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
// Makes the unions of DDPIXELFORMAT hold depth values instead of colour masks. MakePixelInfo
// therefore tests this bit before it looks at DDPF_RGB.
constexpr DWORD DDPF_ZBUFFER = 0x00000400;
constexpr DWORD DDPF_STENCILBUFFER = 0x00004000;
constexpr DWORD DDPF_LUMINANCE = 0x00020000;

// Cooperative levels.
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
// DirectDraw takes this together with DDSCL_FULLSCREEN, and as the alternative to DDSCL_NORMAL.
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
constexpr DWORD DDSCL_MULTITHREADED = 0x00000400;
constexpr DWORD DDSCL_FPUSETUP = 0x00000800;
constexpr DWORD DDSCL_FPUPRESERVE = 0x00001000;

// Blt flags.
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
// The Blt flags select which DDBLTFX field counts: this one dwDDFX, DDBLT_COLORFILL dwFillColor,
// DDBLT_ROP dwROP and DDBLT_DEPTHFILL dwFillDepth.
constexpr DWORD DDBLT_DDFX = 0x00000800;
constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_ROP = 0x00020000;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDBLT_DEPTHFILL = 0x02000000;
constexpr DWORD DDBLT_DONOTWAIT = 0x08000000;
// DDBLTFX::dwDDFX.
constexpr DWORD DDBLTFX_MIRRORLEFTRIGHT = 0x00000002;
constexpr DWORD DDBLTFX_MIRRORUPDOWN = 0x00000004;
constexpr DWORD DDBLTFX_NOTEARING = 0x00000008;
// BltFast flags.
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x00000000;
// DDBLTFAST_NOCOLORKEY is zero, so it cannot be found with a bit test; it is the absence of this
// bit and of DDBLTFAST_DESTCOLORKEY.
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x00000001;
constexpr DWORD DDBLTFAST_DESTCOLORKEY = 0x00000002;
// Wait flags differ from call to call: 0x10 here, 0x01000000 for Blt, and 1 for Lock and Flip.
// Passing one call's flag to another sets an unrelated bit or none that is known.
constexpr DWORD DDBLTFAST_WAIT = 0x00000010;
constexpr DWORD DDBLTFAST_DONOTWAIT = 0x00000020;
// Lock flags.
constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDLOCK_READONLY = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
constexpr DWORD DDLOCK_NOSYSLOCK = 0x00000800;
constexpr DWORD DDLOCK_DISCARDCONTENTS = 0x00002000;
constexpr DWORD DDLOCK_DONOTWAIT = 0x00004000;
// Flip flags.
constexpr DWORD DDFLIP_WAIT = 0x00000001;
constexpr DWORD DDFLIP_NOVSYNC = 0x00000008;
constexpr DWORD DDFLIP_DONOTWAIT = 0x00000020;
// Status queries.
constexpr DWORD DDGFS_CANFLIP = 0x00000001;
constexpr DWORD DDGFS_ISFLIPDONE = 0x00000002;
// Has the same value as DDGFS_CANFLIP, but goes to GetBltStatus; the DDGFS values go to
// GetFlipStatus.
constexpr DWORD DDGBS_CANBLT = 0x00000001;
constexpr DWORD DDGBS_ISBLTDONE = 0x00000002;
// Vertical blank.
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;
constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x00000002;
constexpr DWORD DDWAITVB_BLOCKEND = 0x00000004;
// Device enumeration.
constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002;
constexpr DWORD DDENUM_NONDISPLAYDEVICES = 0x00000004;
constexpr HRESULT DDENUMRET_CANCEL = 0;
// Enumeration callbacks use these two values the other way round from result codes. DD_OK is 0,
// the same as DDENUMRET_CANCEL, so a callback that returns DD_OK ends the enumeration.
constexpr HRESULT DDENUMRET_OK = 1;
// EnumDisplayModes flags.
constexpr DWORD DDEDM_REFRESHRATES = 0x00000001;
// GetDeviceIdentifier flags.
constexpr DWORD DDGDI_GETHOSTIDENTIFIER = 0x00000001;

// Driver capability bits (DDCAPS::dwCaps) that the stand-in reports.
constexpr DWORD DDCAPS_3D = 0x00000001;
constexpr DWORD DDCAPS_BLT = 0x00000040;
constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
// Belongs in DDCAPS::dwCaps2, unlike the DDCAPS_ bits above, which go in dwCaps.
constexpr DWORD DDCAPS2_CANRENDERWINDOWED = 0x00080000;

// ---- Structures --------------------------------------------------------------------
// As with DirectDraw itself, DDSURFACEDESC2, DDPIXELFORMAT, DDCAPS and DDBLTFX passed
// to a call carry their own size in dwSize; any other value is DDERR_INVALIDPARAMS.

typedef struct _DDSCAPS2
{
    // Takes the DDSCAPS_ bits, while dwCaps2 takes the DDSCAPS2_ bits. This structure has no
    // dwSize, so there is no size for a call to check.
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
} DDSCAPS2, *LPDDSCAPS2;

// dwFlags decides which member of each union is meaningful, so it has to be read first. The
// members overlay one another and setting one overwrites its neighbours.
typedef struct _DDPIXELFORMAT
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union
    {
        // The four counts share one DWORD. Fill in dxformat.cpp relies on this when it reads
        // dwRGBBitCount to get the pixel size of depth formats as well.
        DWORD dwRGBBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwLuminanceBitCount;
        DWORD dwAlphaBitDepth;
    };
    union
    {
        DWORD dwRBitMask;
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
    };
    union
    {
        DWORD dwGBitMask;
        // The depth mask lies where the green mask does, and the stencil mask where the blue one
        // does. Code that read a depth format as RGB would take the depth bits for green.
        DWORD dwZBitMask;
    };
    union
    {
        DWORD dwBBitMask;
        DWORD dwStencilBitMask;
    };
    union
    {
        DWORD dwRGBAlphaBitMask;
        DWORD dwRGBZBitMask;
        DWORD dwLuminanceAlphaBitMask;
    };
} DDPIXELFORMAT, *LPDDPIXELFORMAT;
// Three plain DWORDs and five unions of one DWORD make 8 x 4 = 32 bytes. It fails if DWORD is
// wider than four bytes or a union gains a larger member.
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");

// A range with both ends included; a key for a single colour has the same value in both fields.
// The values are raw pixels in the surface's own format.
typedef struct _DDCOLORKEY
{
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
} DDCOLORKEY;

// The size depends on the pointer width because of lpSurface: 124 bytes with 4-byte pointers, 136
// with 8-byte ones, padding included. Callers must set dwSize from sizeof and not from a fixed
// number.
typedef struct _DDSURFACEDESC2
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union
    {
        // Bytes, not pixels, from the start of one row to the next. It can be larger than the
        // width times the pixel size, so rows must be stepped by it.
        LONG lPitch;
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    union
    {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    // Filled in by Lock; in DirectDraw the address holds until the matching Unlock and must not be
    // kept beyond it.
    void* lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    // The key that a Blt with DDBLT_KEYSRC compares source pixels with; matching pixels are not
    // copied.
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
} DDSURFACEDESC2, *LPDDSURFACEDESC2;

// Driver capabilities. Laid out as 380 bytes so that hex dumps of it have the
// size the engine's driver report expects.
typedef struct _DDCAPS
{
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    // Eight DWORDs give 256 bits, one for each possible ternary raster operation code.
    DWORD dwRops[8];
    DWORD ddsOldCaps; // the old one-word capabilities
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
    DWORD dwMinLiveVideoStretch;
    DWORD dwMaxLiveVideoStretch;
    DWORD dwMinHwCodecStretch;
    DWORD dwMaxHwCodecStretch;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    DWORD dwSVBCaps;
    DWORD dwSVBCKeyCaps;
    DWORD dwSVBFXCaps;
    DWORD dwSVBRops[8];
    DWORD dwVSBCaps;
    DWORD dwVSBCKeyCaps;
    DWORD dwVSBFXCaps;
    DWORD dwVSBRops[8];
    DWORD dwSSBCaps;
    DWORD dwSSBCKeyCaps;
    DWORD dwSSBFXCaps;
    DWORD dwSSBRops[8];
    DWORD dwMaxVideoPorts;
    DWORD dwCurrVideoPorts;
    DWORD dwSVBCaps2;
    DWORD dwNLVBCaps;
    DWORD dwNLVBCaps2;
    DWORD dwNLVBCKeyCaps;
    DWORD dwNLVBFXCaps;
    DWORD dwNLVBRops[8];
    // The four-word form of ddsOldCaps. It takes the last 16 bytes, from offset 364.
    DDSCAPS2 ddsCaps;
} DDCAPS, *LPDDCAPS;
// 380 bytes are 95 DWORDs. Adding, removing or widening a field stops the build here instead of
// shifting what a hex dump shows.
static_assert(sizeof(DDCAPS) == 380, "DDCAPS is 380 bytes");

typedef struct _DDBLTFX
{
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    union
    {
        DWORD dwZDestConst;
        // Overlays dwZDestConst, so one DDBLTFX cannot carry both values.
        DWORD dwFillDepth;
    };
    DWORD dwZSrcConstBitDepth;
    DWORD dwZSrcConst;
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    DWORD dwAlphaDestConst;
    DWORD dwAlphaSrcConstBitDepth;
    DWORD dwAlphaSrcConst;
    union
    {
        // A raw pixel value in the destination's format, not ARGB: full red is 0xF800 on a 5-6-5
        // surface and 0xFF0000 on a 32-bit one.
        DWORD dwFillColor;
        DWORD dwFillPixel;
    };
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
} DDBLTFX, *LPDDBLTFX;

// Counts the terminating null, so a driver name or description has at most 511 characters.
constexpr int MAX_DDDEVICEID_STRING = 512;

typedef struct tagDDDEVICEIDENTIFIER2
{
    char szDriver[MAX_DDDEVICEID_STRING];
    char szDescription[MAX_DDDEVICEID_STRING];
    LARGE_INTEGER liDriverVersion;
    DWORD dwVendorId;
    DWORD dwDeviceId;
    DWORD dwSubSysId;
    DWORD dwRevision;
    GUID guidDeviceIdentifier;
    DWORD dwWHQLLevel;
} DDDEVICEIDENTIFIER2, *LPDDDEVICEIDENTIFIER2;

// ---- Interfaces ----------------------------------------------------------------------

struct IDirectDrawSurface7;
struct IDirectDrawClipper;
struct IDirectDraw7;
// These pointer names must come before the interfaces, whose methods refer to one another: a
// surface takes clippers and other surfaces, and IDirectDraw7 hands out both.
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;
typedef IDirectDraw7* LPDIRECTDRAW7;

// Reference counting as COM does it: a new object starts at 1 and frees itself
// when Release brings it to 0.
struct IUnknown
{
    // By COM rules a successful call adds a reference for the caller, who has to give it back with
    // Release.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so delete through an IUnknown pointer does not compile and holders have to call
    // Release. Virtual, so that destruction reaches the implementing class.
    virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

struct IDirectDrawClipper : IUnknown
{
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;
};

struct IDirectDrawSurface7 : IUnknown
{
    virtual HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE7 surface) = 0;
    virtual HRESULT DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE7 surface) = 0;
    // In DirectDraw a null rectangle means the whole surface, rectangles of different sizes
    // stretch the picture, and fills need no source.
    virtual HRESULT Blt(LPRECT destRect, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD flags,
                        LPDDBLTFX fx) = 0;
    // Takes a position and no destination rectangle, so the copy has the size of the source
    // rectangle and cannot stretch.
    virtual HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect,
                            DWORD flags) = 0;
    // In DirectDraw a null target means the next buffer of the chain. The surfaces exchange their
    // pixel memory, so the caller's interface pointers stay the same.
    virtual HRESULT Flip(LPDIRECTDRAWSURFACE7 target, DWORD flags) = 0;
    // In DirectDraw the surface found comes with an added reference, which the caller must
    // release.
    virtual HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7* surface) = 0;
    virtual HRESULT GetBltStatus(DWORD flags) = 0;
    virtual HRESULT GetCaps(LPDDSCAPS2 caps) = 0;
    virtual HRESULT GetClipper(LPDIRECTDRAWCLIPPER* clipper) = 0;
    // Must be paired with ReleaseDC; DirectDraw keeps the surface locked in between.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT GetFlipStatus(DWORD flags) = 0;
    virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT format) = 0;
    virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) = 0;
    virtual HRESULT IsLost() = 0;
    // Set desc->dwSize before the call. The pixel address and pitch come back in desc, and Unlock
    // must follow, with the same rectangle if one was given.
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    // In DirectDraw this brings back a lost surface's memory but not its picture, which has to be
    // drawn or loaded again.
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) = 0;
    virtual HRESULT Unlock(LPRECT rect) = 0;
};

typedef BOOL (*LPDDENUMCALLBACKEXA)(GUID* guid, LPSTR description, LPSTR name, LPVOID context,
                                    HMONITOR monitor);
// Returns DDENUMRET_OK to go on or DDENUMRET_CANCEL to stop, not an ordinary result code.
typedef HRESULT (*LPDDENUMMODESCALLBACK2)(LPDDSURFACEDESC2 mode, LPVOID context);

struct IDirectDraw7 : IUnknown
{
    virtual HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) = 0;
    // The new surface carries one reference that belongs to the caller. The outer argument is for
    // COM aggregation, which DirectDraw does not support, so null is passed.
    virtual HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* surface, IUnknown* outer) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) = 0;
    virtual HRESULT FlipToGDISurface() = 0;
    virtual HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) = 0;
    virtual HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) = 0;
    virtual HRESULT GetMonitorFrequency(LPDWORD frequency) = 0;
    virtual HRESULT GetAvailableVidMem(LPDDSCAPS2 caps, LPDWORD total, LPDWORD free) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    // DirectDraw expects this before surfaces are created or the display mode is changed.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                   DWORD flags) = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    virtual HRESULT RestoreAllSurfaces() = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 identifier, DWORD flags) = 0;
};

// Interface identifiers. The values are the stand-in's own.
extern const IID IID_IDirectDraw7;
// Compare and pass these constants themselves; an identifier copied from the platform's own
// headers would not match.
extern const IID IID_IDirectDrawSurface7;
extern const IID IID_IDirectDrawClipper;

// Creates the DirectDraw object of the default device (guid null) or of the
// device with the given GUID; iid must be IID_IDirectDraw7.
HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer);
// Lists the default device (null GUID) and then each display device.
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
