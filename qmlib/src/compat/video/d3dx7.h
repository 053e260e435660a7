// The D3DX utility calls the texture code uses: texture creation (which may
// enlarge the size or change the format, as the real library may), loading ARGB
// pixels into a texture with its mip chain, and the orthographic matrix.
#pragma once

#include "compat/video/d3d7.h"

constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFF;

// D3DXCreateTexture flags.
constexpr DWORD D3DX_TEXTURE_NOMIPMAP = 0x00000100;

typedef enum _D3DX_SURFACEFORMAT
{
    D3DX_SF_UNKNOWN = 0,
    D3DX_SF_R8G8B8 = 1,
    D3DX_SF_A8R8G8B8 = 2,
    D3DX_SF_X8R8G8B8 = 3,
    D3DX_SF_R5G6B5 = 4,
    D3DX_SF_R5G5B5 = 5,
    D3DX_SF_PALETTE4 = 6,
    D3DX_SF_PALETTE8 = 7,
    D3DX_SF_A1R5G5B5 = 8,
    D3DX_SF_X4R4G4B4 = 9,
    D3DX_SF_A4R4G4B4 = 10,
} D3DX_SURFACEFORMAT;

typedef enum _D3DX_FILTERTYPE
{
    D3DX_FT_POINT = 0x01,
    D3DX_FT_LINEAR = 0x02,
    D3DX_FT_DEFAULT = static_cast<int>(D3DX_DEFAULT),
} D3DX_FILTERTYPE;

struct D3DXMATRIX : D3DMATRIX
{
};

HRESULT D3DXInitialize();
HRESULT D3DXUninitialize();

// Creates a texture of at least width x height in (close to) the requested
// format. flags: 0 or D3DX_TEXTURE_NOMIPMAP, in and out (out: what was made);
// width, height and format are in and out; mipLevels (may be null) receives the
// number of levels. Without D3DX_TEXTURE_NOMIPMAP the whole mip chain is made.
HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE7 device, LPDWORD flags, LPDWORD width, LPDWORD height,
                          D3DX_SURFACEFORMAT* format, LPPALETTEENTRY palette, LPDIRECTDRAWSURFACE7* texture,
                          LPDWORD mipLevels);

// Loads pixels of srcFormat (the engine passes A8R8G8B8) into one mip level of
// the texture, or into every level when mipLevel is D3DX_DEFAULT (each further
// level filtered down from the one above). srcPitch D3DX_DEFAULT means
// destRect's width in pixels times the source pixel size. destRect null means
// the whole level.
HRESULT D3DXLoadTextureFromMemory(LPDIRECT3DDEVICE7 device, LPDIRECTDRAWSURFACE7 texture, DWORD mipLevel,
                                  LPVOID srcData, LPPALETTEENTRY palette, D3DX_SURFACEFORMAT srcFormat,
                                  DWORD srcPitch, LPRECT destRect, D3DX_FILTERTYPE filter);

// Left-handed off-centre orthographic projection.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom, float top,
                                       float zNear, float zFar);
