// What the display back end needs from the asset registry, the display
// settings file and the textures, each kept in one place.
#pragma once

#include <memory>

#include "compat/video/ddraw7.h"

class TTexture;

// Every live asset releases / restores its device surfaces.
void DxReleaseAllAssets();
void DxRestoreAllAssets();
// The asset manager exists and holds at least one name.
bool DxHasAssets();

// "common:display.xml": whether it switches low-video-memory mode on, and
// writing it with LowMemoryVideo="1".
bool DxReadLowMemoryVideo();
void DxWriteLowMemoryVideo();

// Plain surface images are not drawable.
bool DxTextureIsSurface(const TTexture* texture);
// The device surface of a texture, or null.
IDirectDrawSurface7* DxTextureSurface(const TTexture* texture);
int DxTextureWidth(const TTexture* texture);
int DxTextureHeight(const TTexture* texture);

// The end of a render target: the region of the back buffer into the texture
// (through GDI, else locked and converted), the texture made opaque, or one
// channel of the back buffer into the texture's alpha.
void DxCopyTargetToTexture(IDirectDrawSurface7* backBuffer, TTexture* texture, const RECT& region);
void DxMakeTextureOpaque(TTexture* texture);
void DxCopyTargetAlpha(IDirectDrawSurface7* backBuffer, TTexture* texture);
