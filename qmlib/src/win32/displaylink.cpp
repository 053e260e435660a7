/*
 * Stateless forwarding functions between platform code and the display. Apart from the renderer's
 * creation and shutdown, they look up their target on each call and keep no pointer, so they
 * follow the display handler or renderer as it comes and goes. Without a target, actions do
 * nothing and queries give a fixed answer.
 */
#include "win32/displaylink.h"

#include "win32/platformdeps.h"

namespace displaylink
{

bool Exists()
{
    return TDxDisplayHandler::Get() != nullptr;
}

bool IsDeviceValid()
{
    TDxDisplayHandler* d = TDxDisplayHandler::Get();
    return d && d->IsDeviceValid();
}

bool IsFullscreen()
{
    TDxDisplayHandler* d = TDxDisplayHandler::Get();
    return d && d->IsFullscreen();
}

bool SetFullscreen(bool on)
{
    TDxDisplayHandler* d = TDxDisplayHandler::Get();
    // False covers both a missing handler and a handler that reports false; Exists tells the two
    // apart.
    return d ? d->SetFullscreen(on) : false;
}

void SetDisplay(int width, int height, bool fullscreen, bool childOfHost)
{
    // The two arguments before childOfHost are fixed to false here, so callers of this function
    // cannot set them.
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->SetDisplay(width, height, fullscreen, false, false, childOfHost);
}

void Restore()
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->Restore();
}

void ResetWorkingCount()
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->ResetWorkingCount();
}

void OnDisplayChange()
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->OnDisplayChange();
}

POINT GetMousePosition()
{
    TDxDisplayHandler* d = TDxDisplayHandler::Get();
    return d ? d->GetMousePosition() : POINT{0, 0};
}

POINT GetClientOrigin()
{
    TDxDisplayHandler* d = TDxDisplayHandler::Get();
    // The fallback equals a real origin at the screen's corner, so it does not prove that a
    // display is missing.
    return d ? d->GetClientOrigin() : POINT{0, 0};
}

void ApplyCursor()
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->ApplyCursor();
}

void UpdateWindowBounds()
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->UpdateWindowBounds();
}

void DrawMouseImage(int x, int y)
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->DrawMouseImage(x, y);
}

void RestoreMouseImage()
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->RestoreMouseImage();
}

void SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware)
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->SetMouseImage(texture, hotX, hotY, hardware);
}

void ShowCursor(bool show)
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->ShowCursor(show);
}

void SetVsync(bool on)
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->SetVsync(on);
}

bool IsFrameDone()
{
    TDxDisplayHandler* d = TDxDisplayHandler::Get();
    // With no display the frame counts as done, so a caller waiting for it is not held up.
    return d ? d->IsFrameDone() : true;
}

void OnOutOfVideoMemory()
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->OnOutOfVideoMemory();
}

void CalibratePixelOffset()
{
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->CalibratePixelOffset();
}

void ToggleDebugOverlay()
{
    if (TRenderer* r = TRenderer::Peek())
        r->ToggleDebugOverlay();
}

void GetDisplaySize(int* width, int* height, bool* fullscreen)
{
    // The locals start at zero so that a missing handler yields 0 x 0, not full screen. Each
    // output may be null if the caller does not want it.
    int w = 0, h = 0;
    bool fs = false;
    if (TDxDisplayHandler* d = TDxDisplayHandler::Get())
        d->GetDisplaySize(w, h, fs);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (fullscreen)
        *fullscreen = fs;
}

bool GetViewportSize(int* width, int* height)
{
    // Equal edges give 0 x 0 without a handler; edges 100 and 740 give a width of 640. Unlike in
    // GetDisplaySize, both pointers must be valid.
    int left = 0, top = 0, right = 0, bottom = 0;
    TDxDisplayHandler* d = TDxDisplayHandler::Get();
    if (d)
        d->GetViewport(left, top, right, bottom);
    *width = right - left;
    *height = bottom - top;
    return d != nullptr;
}

void ResetClipRect(int width, int height)
{
    if (TRenderer* r = TRenderer::Get())
    {
        // Popping first replaces the top rectangle instead of stacking another, so the pushes and
        // pops of other code stay balanced.
        r->PopClipRect();
        r->PushClipRect(TRect{0, 0, width, height});
    }
}

void CreateRenderer()
{
    TRenderer::Get();
}

void ShutdownRenderer()
{
    TRenderer::Shutdown();
}

} // namespace displaylink
