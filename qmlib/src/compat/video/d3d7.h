// Direct3D 7 as the display back end uses it, over a software rasteriser:
// Direct3D 7's rules (pixel centres on integer coordinates, top-left fill rule),
// the stage-0 texture combiner, alpha test, blending and depth. States, formats
// and result codes keep their real numbers.
#pragma once

#include "compat/video/ddraw7.h"

typedef float D3DVALUE;
typedef DWORD D3DCOLOR;

// ---- Result codes ------------------------------------------------------------------

constexpr HRESULT D3D_OK = S_OK;
// The argument becomes the low part of the code: 705 is 0x2C1, which gives 0x887602C1, just as 747
// is 0x2EB in the value noted below.
constexpr HRESULT D3DERR_INVALID_DEVICE = MakeDDHResult(705);
constexpr HRESULT D3DERR_INITFAILED = MakeDDHResult(706);
constexpr HRESULT D3DERR_SURFACENOTINVIDMEM = MakeDDHResult(747); // 0x887602EB
// Scenes do not nest: this answers a second BeginScene, the next one an EndScene or a draw without
// a scene.
constexpr HRESULT D3DERR_SCENE_IN_SCENE = MakeDDHResult(760);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = MakeDDHResult(761);
constexpr HRESULT D3DERR_SCENE_BEGIN_FAILED = MakeDDHResult(762);
constexpr HRESULT D3DERR_SCENE_END_FAILED = MakeDDHResult(763); // 0x887602FB

// ---- Enumerations --------------------------------------------------------------------

typedef enum _D3DPRIMITIVETYPE
{
    // The type decides how many primitives a vertex count makes. Six vertices are 6 points, 3
    // separate lines, 5 strip lines, 2 separate triangles, or 4 triangles as a strip or a fan.
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
} D3DPRIMITIVETYPE;

typedef enum _D3DTRANSFORMSTATETYPE
{
    // Untransformed vertices go through world, view and projection in that order. Vertices with
    // D3DFVF_XYZRHW are already in screen space and skip all three.
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
} D3DTRANSFORMSTATETYPE;

typedef enum _D3DRENDERSTATETYPE
{
    D3DRENDERSTATE_ANTIALIAS = 2,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_LINEPATTERN = 10,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_LASTPIXEL = 16,
    // The two blend factors work as a pair: result = source * SRCBLEND + target * DESTBLEND. They
    // count only while ALPHABLENDENABLE is on.
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    // The alpha test puts the pixel's alpha on the left and this value, 0 to 255, on the right.
    // With D3DCMP_GREATER and 0x80, alpha 0x80 is dropped and 0x81 is kept.
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_STIPPLEDALPHA = 33,
    D3DRENDERSTATE_FOGCOLOR = 34,
    D3DRENDERSTATE_COLORKEYENABLE = 41,
    D3DRENDERSTATE_ZBIAS = 47,
    D3DRENDERSTATE_STENCILENABLE = 52,
    // The constant colour that a texture stage reads through D3DTA_TFACTOR.
    D3DRENDERSTATE_TEXTUREFACTOR = 60,
    // First of eight consecutive states, one for each texture coordinate set, so 128 to 135 are
    // taken and CLIPPING follows at 136.
    D3DRENDERSTATE_WRAP0 = 128,
    D3DRENDERSTATE_CLIPPING = 136,
    D3DRENDERSTATE_LIGHTING = 137,
    D3DRENDERSTATE_EXTENTS = 138,
    D3DRENDERSTATE_AMBIENT = 139,
    D3DRENDERSTATE_FOGVERTEXMODE = 140,
    D3DRENDERSTATE_COLORVERTEX = 141,
    D3DRENDERSTATE_LOCALVIEWER = 142,
    D3DRENDERSTATE_NORMALIZENORMALS = 143,
    D3DRENDERSTATE_DIFFUSEMATERIALSOURCE = 145,
    D3DRENDERSTATE_SPECULARMATERIALSOURCE = 146,
    D3DRENDERSTATE_AMBIENTMATERIALSOURCE = 147,
    D3DRENDERSTATE_EMISSIVEMATERIALSOURCE = 148,
    D3DRENDERSTATE_VERTEXBLEND = 151,
    D3DRENDERSTATE_CLIPPLANEENABLE = 152,
} D3DRENDERSTATETYPE;
// Bound for tables indexed by the state number. The highest state listed is 152, and the list has
// gaps, so a number in range need not be a known state.
constexpr DWORD D3D_MAXRENDERSTATES = 256;

typedef enum _D3DTEXTURESTAGESTATETYPE
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    // Sets both directions at once; ADDRESSU and ADDRESSV set one each, so the later call wins for
    // its direction.
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
} D3DTEXTURESTAGESTATETYPE;
constexpr DWORD D3DTSS_MAXSTATES = 32;
constexpr DWORD D3DMAXTEXTURESTAGES = 8;

// Texture operations.
typedef enum _D3DTEXTUREOP
{
    // As a stage's colour operation this ends the chain: that stage and those after it add
    // nothing, whatever their other states say.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    // Multiplies the arguments as fractions of 255, so 128 by 128 gives about 64. The 2X and 4X
    // forms then scale this to about 128 and 255, the last one clamped.
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
} D3DTEXTUREOP;

// Texture arguments.
constexpr DWORD D3DTA_SELECTMASK = 0x0000000F;
// The low four bits select the source, so compare them after masking with D3DTA_SELECTMASK;
// DIFFUSE is 0 and cannot be tested as a bit.
constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
// The result of the stage before; at stage 0, where there is none, it means the diffuse colour.
constexpr DWORD D3DTA_CURRENT = 0x00000001;
constexpr DWORD D3DTA_TEXTURE = 0x00000002;
constexpr DWORD D3DTA_TFACTOR = 0x00000003;
constexpr DWORD D3DTA_SPECULAR = 0x00000004;
// Modifiers sit above the selector and are combined with it: 0x12 is D3DTA_TEXTURE inverted, and
// masking it with 0xF gives 2 again.
constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

typedef enum _D3DTEXTUREMAGFILTER
{
    D3DTFG_POINT = 1,
    D3DTFG_LINEAR = 2,
    D3DTFG_FLATCUBIC = 3,
    D3DTFG_GAUSSIANCUBIC = 4,
    // Anisotropic is 5 here but 3 for the minifying filter, so a value cannot be copied from one
    // filter state to the other.
    D3DTFG_ANISOTROPIC = 5,
} D3DTEXTUREMAGFILTER;

typedef enum _D3DTEXTUREMINFILTER
{
    D3DTFN_POINT = 1,
    D3DTFN_LINEAR = 2,
    D3DTFN_ANISOTROPIC = 3,
} D3DTEXTUREMINFILTER;

typedef enum _D3DTEXTUREMIPFILTER
{
    D3DTFP_NONE = 1,
    D3DTFP_POINT = 2,
    // The numbers are shifted against the other two filters: linear is 3 here and 2 there, because
    // 1 means no mipmaps rather than point sampling.
    D3DTFP_LINEAR = 3,
} D3DTEXTUREMIPFILTER;

typedef enum _D3DTEXTUREADDRESS
{
    // Decides where a coordinate outside 0 to 1 lands: 1.25 reads 0.25 with WRAP, 0.75 with MIRROR
    // and the edge at 1 with CLAMP, while BORDER takes D3DTSS_BORDERCOLOR.
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
} D3DTEXTUREADDRESS;

typedef enum _D3DBLEND
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    // With INVSRCALPHA as the target factor this is ordinary transparency: source 200 at half
    // alpha over 100 gives 100 + 50 = 150.
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    // The colour factor is the smaller of source alpha and one minus target alpha; the alpha
    // factor is 1.
    D3DBLEND_SRCALPHASAT = 11,
} D3DBLEND;

typedef enum _D3DCMPFUNC
{
    // Shared by ZFUNC and ALPHAFUNC. The new pixel's value is on the left, and the stored depth or
    // the reference is on the right.
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
} D3DCMPFUNC;

typedef enum _D3DCULL
{
    D3DCULL_NONE = 1,
    // Names the winding that is thrown away, not the one that is kept.
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
} D3DCULL;

typedef enum _D3DSHADEMODE
{
    // Flat shading takes one vertex's colour for the whole primitive; Gouraud blends the colours
    // between the corners.
    D3DSHADE_FLAT = 1,
    D3DSHADE_GOURAUD = 2,
    D3DSHADE_PHONG = 3,
} D3DSHADEMODE;

typedef enum _D3DFILLMODE
{
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
} D3DFILLMODE;

typedef enum _D3DANTIALIASMODE
{
    D3DANTIALIAS_NONE = 0,
    D3DANTIALIAS_SORTDEPENDENT = 1,
    D3DANTIALIAS_SORTINDEPENDENT = 2,
} D3DANTIALIASMODE;

typedef enum _D3DMATERIALCOLORSOURCE
{
    D3DMCS_MATERIAL = 0,
    // COLOR1 is the vertex's diffuse colour and COLOR2 its specular one.
    D3DMCS_COLOR1 = 1,
    D3DMCS_COLOR2 = 2,
} D3DMATERIALCOLORSOURCE;

typedef enum _D3DZBUFFERTYPE
{
    D3DZB_FALSE = 0,
    D3DZB_TRUE = 1,
    D3DZB_USEW = 2,
} D3DZBUFFERTYPE;

// Flexible vertex format bits.
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
// The position is a number within D3DFVF_POSITION_MASK, not a set of independent flags, so compare
// the masked value instead of testing one bit.
constexpr DWORD D3DFVF_XYZ = 0x002;
// Four floats: x and y in screen pixels, z, and the reciprocal of w.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_RESERVED1 = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
// Shifts the masked count down to a plain number: 0x1C4 & 0xF00 is 0x100, and shifted by 8 that is
// one coordinate set.
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
// The bits also fix the layout, in the order position, normal, diffuse, specular, texture
// coordinates. Here that is 12 + 12 + 8 = 32 bytes.
constexpr DWORD D3DFVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 0x112
// The reserved DWORD keeps this at 12 + 4 + 4 + 4 + 8 = 32 bytes; without that bit the colours
// would be read four bytes too early.
constexpr DWORD D3DFVF_LVERTEX =
    D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;               // 0x1E2
// 16 + 4 + 4 + 8 = 32 bytes, as large as the other two formats, so a wrong format does not show in
// the stride.
constexpr DWORD D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1; // 0x1C4

// Clear flags.
constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

// Device capabilities (D3DDEVICEDESC7::dwDevCaps).
constexpr DWORD D3DDEVCAPS_FLOATTLVERTEX = 0x00000001;
constexpr DWORD D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x00000010;
constexpr DWORD D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x00000040;
constexpr DWORD D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x00000100;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x00000200;
constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x00000400;
constexpr DWORD D3DDEVCAPS_CANRENDERAFTERFLIP = 0x00000800;
constexpr DWORD D3DDEVCAPS_DRAWPRIMITIVES2 = 0x00002000;
constexpr DWORD D3DDEVCAPS_SEPARATETEXTUREMEMORIES = 0x00004000;
constexpr DWORD D3DDEVCAPS_DRAWPRIMITIVES2EX = 0x00008000;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x00080000;

// Shading capabilities (D3DPRIMCAPS::dwShadeCaps).
constexpr DWORD D3DPSHADECAPS_COLORFLATRGB = 0x00000002;
constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008;
constexpr DWORD D3DPSHADECAPS_SPECULARFLATRGB = 0x00000080;
constexpr DWORD D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x00000200;
constexpr DWORD D3DPSHADECAPS_ALPHAFLATBLEND = 0x00001000;
constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000;

// Texture capabilities (D3DPRIMCAPS::dwTextureCaps).
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
// A restriction, not an ability, as is SQUAREONLY: when set, texture sizes have to be rounded to
// fit.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;

// Render target depths (D3DDEVICEDESC7::dwDeviceRenderBitDepth).
constexpr DWORD DDBD_1 = 0x00004000;
// The bits run backwards, a greater depth having a smaller value (16 bits is 0x400, 32 bits is
// 0x100), so test them with & and do not compare their size.
constexpr DWORD DDBD_2 = 0x00002000;
constexpr DWORD DDBD_4 = 0x00001000;
constexpr DWORD DDBD_8 = 0x00000800;
constexpr DWORD DDBD_16 = 0x00000400;
constexpr DWORD DDBD_24 = 0x00000200;
constexpr DWORD DDBD_32 = 0x00000100;

constexpr HRESULT D3DENUMRET_CANCEL = DDENUMRET_CANCEL;
constexpr HRESULT D3DENUMRET_OK = DDENUMRET_OK;

// ---- Structures -----------------------------------------------------------------------

typedef struct _D3DCOLORVALUE
{
    float r, g, b, a;
} D3DCOLORVALUE;

typedef struct _D3DMATRIX
{
    // Vectors are rows multiplied from the left, so a translation sits in _41, _42 and _43.
    D3DVALUE _11, _12, _13, _14;
    D3DVALUE _21, _22, _23, _24;
    D3DVALUE _31, _32, _33, _34;
    D3DVALUE _41, _42, _43, _44;
} D3DMATRIX, *LPD3DMATRIX;

typedef struct _D3DVIEWPORT7
{
    DWORD dwX;
    DWORD dwY;
    DWORD dwWidth;
    DWORD dwHeight;
    D3DVALUE dvMinZ;
    D3DVALUE dvMaxZ;
} D3DVIEWPORT7, *LPD3DVIEWPORT7;

typedef struct _D3DMATERIAL7
{
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    D3DVALUE power;
} D3DMATERIAL7, *LPD3DMATERIAL7;

typedef struct _D3DRECT
{
    // x2 and y2 lie just outside the area: 0, 0, 10, 10 covers 100 pixels.
    LONG x1, y1, x2, y2;
} D3DRECT, *LPD3DRECT;

typedef struct _D3DPRIMCAPS
{
    // Fourteen DWORDs, 56 bytes; the device description holds two of these, so a field added here
    // moves all that follows them by twice its size.
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;
    DWORD dwTextureFilterCaps;
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
    DWORD dwStippleWidth;
    DWORD dwStippleHeight;
} D3DPRIMCAPS;

// Device description. Laid out as 236 bytes so that hex dumps of it have the
// size the engine's driver report expects.
typedef struct _D3DDeviceDesc7
{
    DWORD dwDevCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    // A combination of the DDBD_ bits, not a number of bits per pixel.
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMinTextureWidth, dwMinTextureHeight;
    DWORD dwMaxTextureWidth, dwMaxTextureHeight;
    DWORD dwMaxTextureRepeat;
    DWORD dwMaxTextureAspectRatio;
    DWORD dwMaxAnisotropy;
    D3DVALUE dvGuardBandLeft;
    D3DVALUE dvGuardBandTop;
    D3DVALUE dvGuardBandRight;
    D3DVALUE dvGuardBandBottom;
    D3DVALUE dvExtentsAdjust;
    DWORD dwStencilCaps;
    DWORD dwFVFCaps;
    DWORD dwTextureOpCaps;
    // Two WORDs together fill four bytes, so no padding arises and deviceGUID starts at offset
    // 196.
    WORD wMaxTextureBlendStages;
    WORD wMaxSimultaneousTextures;
    DWORD dwMaxActiveLights;
    D3DVALUE dvMaxVertexW;
    GUID deviceGUID;
    WORD wMaxUserClipPlanes;
    WORD wMaxVertexBlendMatrices;
    DWORD dwVertexProcessingCaps;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    DWORD dwReserved4;
} D3DDEVICEDESC7, *LPD3DDEVICEDESC7;
// Stops the build when a field or a base type changes the size, for example a DWORD that is 64
// bits wide.
static_assert(sizeof(D3DDEVICEDESC7) == 236, "D3DDEVICEDESC7 is 236 bytes");

// ---- Interfaces -----------------------------------------------------------------------

struct IDirect3DDevice7;
typedef IDirect3DDevice7* LPDIRECT3DDEVICE7;

// The answer steers the listing: D3DENUMRET_OK asks for the next entry, D3DENUMRET_CANCEL ends it.
// The context is the pointer given to EnumDevices.
typedef HRESULT (*LPD3DENUMDEVICESCALLBACK7)(LPSTR description, LPSTR name, LPD3DDEVICEDESC7 desc,
                                             LPVOID context);
typedef HRESULT (*LPD3DENUMPIXELFORMATSCALLBACK)(LPDDPIXELFORMAT format, LPVOID context);

// The way to a device: EnumDevices names the choices, and CreateDevice takes one of their GUIDs
// with the surface to draw into.
struct IDirect3D7 : IUnknown
{
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) = 0;
    virtual HRESULT CreateDevice(REFCLSID device, LPDIRECTDRAWSURFACE7 renderTarget,
                                 LPDIRECT3DDEVICE7* result) = 0;
    virtual HRESULT EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                       LPVOID context) = 0;
    virtual HRESULT EvictManagedTextures() = 0;
};
typedef IDirect3D7* LPDIRECT3D7;

// The device keeps its state between calls: transforms, render states, stage states and textures
// set once hold for later draws. Drawing belongs between BeginScene and EndScene.
struct IDirect3DDevice7 : IUnknown
{
    virtual HRESULT GetCaps(LPD3DDEVICEDESC7 desc) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT GetDirect3D(LPDIRECT3D7* direct3D) = 0;
    virtual HRESULT SetRenderTarget(LPDIRECTDRAWSURFACE7 surface, DWORD flags) = 0;
    // By the COM rule a getter that hands out an interface adds a reference, which the caller must
    // release; the same goes for GetDirect3D and GetTexture.
    virtual HRESULT GetRenderTarget(LPDIRECTDRAWSURFACE7* surface) = 0;
    // A count of 0 with null rects clears the whole viewport. The flags choose which of color, z
    // and stencil are used.
    virtual HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) = 0;
    virtual HRESULT SetViewport(LPD3DVIEWPORT7 viewport) = 0;
    virtual HRESULT GetViewport(LPD3DVIEWPORT7 viewport) = 0;
    virtual HRESULT SetMaterial(LPD3DMATERIAL7 material) = 0;
    virtual HRESULT GetMaterial(LPD3DMATERIAL7 material) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) = 0;
    // No stride is passed: it follows from fvf, so the vertices must match it byte for byte. Four
    // D3DFVF_TLVERTEX vertices are read as 128 bytes.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                  DWORD flags) = 0;
    // Indices are 16 bits wide, so they reach vertex 65535 at most. A rectangle as a triangle list
    // takes 4 vertices and 6 indices.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertexCount,
                                         LPWORD indices, DWORD indexCount, DWORD flags) = 0;
    virtual HRESULT GetTexture(DWORD stage, LPDIRECTDRAWSURFACE7* texture) = 0;
    // Null takes the texture off the stage.
    virtual HRESULT SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
};

// Identifiers (the stand-in's own values). QueryInterface of the DirectDraw
// object with IID_IDirect3D7 gives the Direct3D object; the device GUIDs name
// what EnumDevices lists.
extern const IID IID_IDirect3D7;
extern const IID IID_IDirect3DDevice7;
// Despite the IID_ prefix, these three are device classes, the kind of value CreateDevice takes as
// its first argument.
extern const CLSID IID_IDirect3DRGBDevice;
extern const CLSID IID_IDirect3DHALDevice;
extern const CLSID IID_IDirect3DTnLHalDevice;

namespace compat
{
// The stand-in's own: while a clip is set, the device's draws and clears
// change only the target's pixels inside it, and those exactly as drawing
// without it would (for frames that redraw only the part of the screen that
// changed). Null removes it.
void SetDeviceFrameClip(IDirect3DDevice7* device, const RECT* clip);
} // namespace compat
