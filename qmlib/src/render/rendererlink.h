// The renderer's and the textures' calls into the display handler. The renderer
// owns the handler but sees it only as an opaque object: the display back end
// defines these calls, so the portable drawing code needs none of its headers.
#pragma once

#include <cstdint>
#include <memory>

#include "base/tstring.h"

class TDxDisplayHandler;
class TTexture;
class TTextureData;
class TVertexSet;
struct TRect;
struct TVec4;

namespace rendererlink
{
// Life cycle: the renderer creates its handler with itself and deletes it
// first when it shuts down (the handler's destructor releases the device).
TDxDisplayHandler* CreateDisplayHandler();
void DestroyDisplayHandler(TDxDisplayHandler* handler);

// The platform's texture factory: a new back-end object for one texture.
TTextureData* CreateTextureData(TDxDisplayHandler* handler);

// With a region, the frame changes no pixel outside it.
bool BeginDraw(TDxDisplayHandler* handler, bool copyFront, const TRect* region);
int EndDraw(TDxDisplayHandler* handler, bool present);
// The last frame presented was the same as the picture on screen.
bool IsFrameUnchanged(const TDxDisplayHandler* handler);
// A number that changes whenever the screen's picture may have changed
// other than by a frame presented (a new display, a window event).
uint64_t GetScreenEpoch(const TDxDisplayHandler* handler);
bool Begin2d(TDxDisplayHandler* handler);
void End2d(TDxDisplayHandler* handler);
bool Begin3d(TDxDisplayHandler* handler);
void End3d(TDxDisplayHandler* handler);
bool BeginRenderTarget(TDxDisplayHandler* handler, const std::shared_ptr<TTexture>& target, int mode);
void EndRenderTarget(TDxDisplayHandler* handler);

void DrawVertices(TDxDisplayHandler* handler, int primitiveType, const TVertexSet& vertices);
void DrawIndexedVertices(TDxDisplayHandler* handler, int primitiveType, const TVertexSet& vertices,
                         const uint16_t* indices, int indexCount);
void FillRect(TDxDisplayHandler* handler, const TRect& rect, const TVec4& colour,
              const std::shared_ptr<TTexture>& target);
void SetTexture(TDxDisplayHandler* handler, const std::shared_ptr<TTexture>& texture);
void SetBlendMode(TDxDisplayHandler* handler, int mode);
void SetCullMode(TDxDisplayHandler* handler, int mode);
void SetTextureFilter(TDxDisplayHandler* handler, int mode);
bool NeedsSquareTextures(const TDxDisplayHandler* handler);

void GetViewport(const TDxDisplayHandler* handler, TRect& rect);
void PushViewport(TDxDisplayHandler* handler, const TRect& rect);
void PopViewport(TDxDisplayHandler* handler);
void SetClipRect(TDxDisplayHandler* handler, const TRect& rect);

void SetRenderOption(TDxDisplayHandler* handler, const TString& name, const TString& value);
TString GetRenderOption(const TDxDisplayHandler* handler, const TString& name);
} // namespace rendererlink
