// The display handler's side of the renderer's calls: each passes its
// arguments to the handler unchanged.
#include "render/rendererlink.h"

#include "win32/dxdisplayhandler.h"

namespace rendererlink
{

// The caller owns the result and must hand it to DestroyDisplayHandler, as no smart pointer holds
// it.
TDxDisplayHandler* CreateDisplayHandler()
{
    return new TDxDisplayHandler();
}

// Null is accepted here, since deleting null does nothing. The other functions call through the
// handler and need a live one.
void DestroyDisplayHandler(TDxDisplayHandler* handler)
{
    delete handler;
}

TTextureData* CreateTextureData(TDxDisplayHandler* handler)
{
    return handler->CreateTextureData();
}

// The region goes on as a pointer, so a null one reaches the handler as null.
bool BeginDraw(TDxDisplayHandler* handler, bool copyFront, const TRect* region)
{
    return handler->BeginDraw(copyFront, region);
}

int EndDraw(TDxDisplayHandler* handler, bool present)
{
    return handler->EndDraw(present);
}

// The queries take a const handler, so asking them cannot go through the calls that change drawing
// state.
bool IsFrameUnchanged(const TDxDisplayHandler* handler)
{
    return handler->IsFrameUnchanged();
}

uint64_t GetScreenEpoch(const TDxDisplayHandler* handler)
{
    return handler->GetScreenEpoch();
}

bool Begin2d(TDxDisplayHandler* handler)
{
    return handler->Begin2d();
}

void End2d(TDxDisplayHandler* handler)
{
    handler->End2d();
}

bool Begin3d(TDxDisplayHandler* handler)
{
    return handler->Begin3d();
}

void End3d(TDxDisplayHandler* handler)
{
    handler->End3d();
}

// The shared pointer travels by reference, so no share in the target is taken at this level;
// whether one is kept is up to the handler.
bool BeginRenderTarget(TDxDisplayHandler* handler, const std::shared_ptr<TTexture>& target, int mode)
{
    return handler->BeginRenderTarget(target, mode);
}

void EndRenderTarget(TDxDisplayHandler* handler)
{
    handler->EndRenderTarget();
}

void DrawVertices(TDxDisplayHandler* handler, int primitiveType, const TVertexSet& vertices)
{
    handler->DrawVertices(primitiveType, vertices);
}

// Nothing here checks the count against the array: indices must point to at least indexCount
// 16-bit values.
void DrawIndexedVertices(TDxDisplayHandler* handler, int primitiveType, const TVertexSet& vertices,
                         const uint16_t* indices, int indexCount)
{
    handler->DrawIndexedVertices(primitiveType, vertices, indices, indexCount);
}

void FillRect(TDxDisplayHandler* handler, const TRect& rect, const TVec4& colour,
              const std::shared_ptr<TTexture>& target)
{
    handler->FillRect(rect, colour, target);
}

void SetTexture(TDxDisplayHandler* handler, const std::shared_ptr<TTexture>& texture)
{
    handler->SetTexture(texture);
}

void SetBlendMode(TDxDisplayHandler* handler, int mode)
{
    handler->SetBlendMode(mode);
}

void SetCullMode(TDxDisplayHandler* handler, int mode)
{
    handler->SetCullMode(mode);
}

void SetTextureFilter(TDxDisplayHandler* handler, int mode)
{
    handler->SetTextureFilter(mode);
}

bool NeedsSquareTextures(const TDxDisplayHandler* handler)
{
    return handler->NeedsSquareTextures();
}

// The rectangle is the output. Its four edges are passed one by one, in the order left, top,
// right, bottom, and PushViewport uses the same order.
void GetViewport(const TDxDisplayHandler* handler, TRect& rect)
{
    handler->GetViewport(rect.left, rect.top, rect.right, rect.bottom);
}

void PushViewport(TDxDisplayHandler* handler, const TRect& rect)
{
    handler->PushViewport(rect.left, rect.top, rect.right, rect.bottom);
}

void PopViewport(TDxDisplayHandler* handler)
{
    handler->PopViewport();
}

// Unlike the viewport calls, this one passes the rectangle whole.
void SetClipRect(TDxDisplayHandler* handler, const TRect& rect)
{
    handler->SetClipRect(rect);
}

void SetRenderOption(TDxDisplayHandler* handler, const TString& name, const TString& value)
{
    handler->SetRenderOption(name, value);
}

// Returns the text by value, so the caller holds its own string.
TString GetRenderOption(const TDxDisplayHandler* handler, const TString& name)
{
    return handler->GetRenderOption(name);
}

} // namespace rendererlink
