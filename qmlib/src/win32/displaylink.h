// The platform's calls into the display handler and the renderer, in one place.
// Every call is safe while no display handler exists (before the renderer is
// created, after it is shut down): queries answer as for no display.
#pragma once

#include "compat/window/windows.h"

#include <memory>

class TTexture;

namespace displaylink
{
bool Exists();
bool IsDeviceValid();
bool IsFullscreen();
bool SetFullscreen(bool on);
void SetDisplay(int width, int height, bool fullscreen, bool childOfHost);
void Restore();
void ResetWorkingCount();
void OnDisplayChange();
POINT GetMousePosition();
POINT GetClientOrigin();
void ApplyCursor();
void UpdateWindowBounds();
void DrawMouseImage(int x, int y);
void RestoreMouseImage();
void SetMouseImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware);
void ShowCursor(bool show);
void SetVsync(bool on);
bool IsFrameDone();
void OnOutOfVideoMemory();
void CalibratePixelOffset();
void ToggleDebugOverlay();
void GetDisplaySize(int* width, int* height, bool* fullscreen);
// The display handler's viewport size; false (and 0 x 0) without a display.
bool GetViewportSize(int* width, int* height);
// The renderer's clip rectangle becomes the whole display.
void ResetClipRect(int width, int height);
// The renderer: created on first use, shut down with the platform.
void CreateRenderer();
void ShutdownRenderer();
} // namespace displaylink
