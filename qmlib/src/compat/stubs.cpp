// Temporary definitions so that the interfaces link before their implementation lands.
#include "compat/testhooks.h"

#include <cstdio>

// The ids differ only in their last byte, 1 to 8, so a new one needs an unused value there and
// comparisons must cover the whole structure. A namespace-scope const is local to its file in C++
// unless an extern declaration comes before it.
const IID IID_IDirectDraw7 = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 1}};
const IID IID_IDirectDrawSurface7 = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 2}};
const IID IID_IDirectDrawClipper = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 3}};
const IID IID_IDirect3D7 = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 4}};
const IID IID_IDirect3DDevice7 = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 5}};
const CLSID IID_IDirect3DRGBDevice = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 6}};
const CLSID IID_IDirect3DHALDevice = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 7}};
const CLSID IID_IDirect3DTnLHalDevice = {0x51a1e001, 0x0001, 0x4d37, {0x9a, 0x10, 0, 0, 0, 0, 0, 8}};

// Null is the Win32 failure result, and it agrees with IsWindow below, which accepts no handle.
HWND CreateWindowExA(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID)
{
    return nullptr;
}
BOOL DestroyWindow(HWND)
{
    return FALSE;
}
BOOL IsWindow(HWND)
{
    return FALSE;
}
BOOL IsWindowVisible(HWND)
{
    return FALSE;
}
BOOL IsIconic(HWND)
{
    return FALSE;
}
HWND SetParent(HWND, HWND)
{
    return nullptr;
}
HWND GetParent(HWND)
{
    return nullptr;
}
// In Win32 zero can be a stored value as well as a failure, and no error code is set here to tell
// them apart.
LONG GetWindowLongA(HWND, int)
{
    return 0;
}
LONG SetWindowLongA(HWND, int, LONG)
{
    return 0;
}
LONG_PTR GetWindowLongPtrA(HWND, int)
{
    return 0;
}
LONG_PTR SetWindowLongPtrA(HWND, int, LONG_PTR)
{
    return 0;
}
DWORD SetClassLongA(HWND, int, LONG)
{
    return 0;
}
ULONG_PTR SetClassLongPtrA(HWND, int, LONG_PTR)
{
    return 0;
}
BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT)
{
    return FALSE;
}
BOOL MoveWindow(HWND, int, int, int, int, BOOL)
{
    return FALSE;
}
BOOL ShowWindow(HWND, int)
{
    return FALSE;
}
HWND SetActiveWindow(HWND)
{
    return nullptr;
}
HWND GetActiveWindow()
{
    return nullptr;
}
HWND GetForegroundWindow()
{
    return nullptr;
}
BOOL SetForegroundWindow(HWND)
{
    return FALSE;
}
HWND SetFocus(HWND)
{
    return nullptr;
}
HWND GetDesktopWindow()
{
    return nullptr;
}
// The rectangle is left unwritten, so a caller must check the result before reading it. The same
// holds for the other calls here that fill a caller's structure.
BOOL GetClientRect(HWND, LPRECT)
{
    return FALSE;
}
BOOL GetWindowRect(HWND, LPRECT)
{
    return FALSE;
}
BOOL ClientToScreen(HWND, LPPOINT)
{
    return FALSE;
}
BOOL ScreenToClient(HWND, LPPOINT)
{
    return FALSE;
}
BOOL AdjustWindowRectEx(LPRECT, DWORD, BOOL, DWORD)
{
    return FALSE;
}
BOOL AdjustWindowRect(LPRECT, DWORD, BOOL)
{
    return FALSE;
}
BOOL InvalidateRect(HWND, const RECT*, BOOL)
{
    return FALSE;
}
BOOL SetWindowTextA(HWND, LPCSTR)
{
    return FALSE;
}
// Not even a terminator is written, so the caller's buffer keeps its old contents.
int GetWindowTextA(HWND, LPSTR, int)
{
    return 0;
}
HMENU GetMenu(HWND)
{
    return nullptr;
}
// Zero also answers for screen sizes, so a caller must not divide by it.
int GetSystemMetrics(int)
{
    return 0;
}
BOOL SystemParametersInfoA(UINT, UINT, LPVOID, UINT)
{
    return FALSE;
}
// Null comes back even for the flags that make Win32 fall back to the primary or nearest monitor.
HMONITOR MonitorFromRect(LPCRECT, DWORD)
{
    return nullptr;
}
HMONITOR MonitorFromWindow(HWND, DWORD)
{
    return nullptr;
}
HMONITOR MonitorFromPoint(POINT, DWORD)
{
    return nullptr;
}
BOOL GetMonitorInfoA(HMONITOR, LPMONITORINFO)
{
    return FALSE;
}
HDC GetDC(HWND)
{
    return nullptr;
}
int ReleaseDC(HWND, HDC)
{
    return 0;
}
int GetDeviceCaps(HDC, int)
{
    return 0;
}
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD)
{
    return FALSE;
}
BOOL StretchBlt(HDC, int, int, int, int, HDC, int, int, int, int, DWORD)
{
    return FALSE;
}
// The pointer to the pixel bits is not set either, so the null handle is the only sign of failure.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD)
{
    return nullptr;
}
HBITMAP CreateBitmap(int, int, UINT, UINT, const void*)
{
    return nullptr;
}
BOOL DeleteObject(HGDIOBJ)
{
    return FALSE;
}
HCURSOR LoadCursorA(HINSTANCE, LPCSTR)
{
    return nullptr;
}
HICON CreateIconIndirect(PICONINFO)
{
    return nullptr;
}
BOOL DestroyCursor(HCURSOR)
{
    return FALSE;
}
HCURSOR SetCursor(HCURSOR)
{
    return nullptr;
}
HCURSOR GetCursor()
{
    return nullptr;
}
int ShowCursor(BOOL)
{
    // The display count never moves, so a loop that hides the cursor until the count drops below
    // zero would not end.
    return 0;
}
BOOL GetCursorPos(LPPOINT)
{
    return FALSE;
}
BOOL SetCursorPos(int, int)
{
    return FALSE;
}
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    // Caption goes first, the reverse of the parameter order. Both strings must be non-null for
    // %s.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // Answers at once whatever buttons were asked for, so a yes/no question gets neither IDYES nor
    // IDNO.
    return IDOK;
}
// The exit code is dropped, and TakeQuitRequest below does not report the request.
void PostQuitMessage(int) {}
HANDLE CreateMutexA(void*, BOOL, LPCSTR)
{
    return nullptr;
}
BOOL ReleaseMutex(HANDLE)
{
    return FALSE;
}
DWORD WaitForSingleObject(HANDLE, DWORD)
{
    // Returned without waiting, even for an infinite timeout, and distinct from WAIT_OBJECT_0, so
    // a caller must not assume it owns the object.
    return WAIT_FAILED;
}
BOOL CloseHandle(HANDLE)
{
    return FALSE;
}
BOOL GetVersionExA(LPOSVERSIONINFOA)
{
    return FALSE;
}

HRESULT DirectDrawCreateEx(GUID*, LPVOID* out, REFIID, IUnknown*)
{
    // Clearing the result keeps a caller that tests the pointer instead of the HRESULT from using
    // a stale one.
    if (out)
        *out = nullptr;
    return E_FAIL;
}
// The callback is not invoked, so the caller's device list stays as it was.
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA, LPVOID, DWORD)
{
    return E_FAIL;
}
// Succeeds, unlike the texture calls below, so start-up code gets past this step and meets failure
// later.
HRESULT D3DXInitialize()
{
    return S_OK;
}
HRESULT D3DXUninitialize()
{
    return S_OK;
}
// The surface pointer is not cleared here, unlike in DirectDrawCreateEx, so only the HRESULT may
// be relied on.
HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE7, LPDWORD, LPDWORD, LPDWORD, D3DX_SURFACEFORMAT*, LPPALETTEENTRY,
                          LPDIRECTDRAWSURFACE7*, LPDWORD)
{
    return E_FAIL;
}
HRESULT D3DXLoadTextureFromMemory(LPDIRECT3DDEVICE7, LPDIRECTDRAWSURFACE7, DWORD, LPVOID, LPPALETTEENTRY,
                                  D3DX_SURFACEFORMAT, DWORD, LPRECT, D3DX_FILTERTYPE)
{
    return E_FAIL;
}
// Handing back the argument lets the call be nested in an expression, but the matrix keeps
// whatever it held before.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float, float, float, float, float, float)
{
    return out;
}

namespace compat
{
void SetLogSink(LogSink) {}
bool IsHeadless()
{
    return true;
}
// The exit code argument stays unwritten, so it has meaning only after a true result.
bool TakeQuitRequest(int*)
{
    return false;
}
} // namespace compat
namespace compat::test
{
// The request is discarded, so a test that arms a failure still sees the fixed results above.
void FailNext(DxCall, HRESULT, int) {}
void LoseAllSurfaces() {}
void LoseSurface(IDirectDrawSurface7*) {}
void SetCooperativeLevelResult(HRESULT, int) {}
void SetStillDrawing(int) {}
void ForceTextureFormat(D3DX_SURFACEFORMAT) {}
void SetHardwareDevice(bool) {}
void SetMaxTextureSize(DWORD) {}
void SetSquareTexturesOnly(bool) {}
void SetDeviceDescription(const char*) {}
void SetDisplayDeviceCount(int) {}
void SetVideoMemory(DWORD, DWORD) {}
DWORD VideoMemoryInUse()
{
    return 0;
}
void SetDisplayModes(const std::vector<DisplayMode>&) {}
void SetDesktop(int, int, int, int) {}
void SetWorkArea(const RECT&) {}
void SetWindowsVersion(DWORD, DWORD) {}
// Same name and parameter as the global function; a using-directive for this namespace would make
// unqualified calls ambiguous.
void SetForegroundWindow(HWND) {}
// Empty even after MessageBoxA has run, because that function prints its text and records nothing.
std::vector<MessageBoxCall> TakeMessageBoxes()
{
    return {};
}
int PresentedFrameCount()
{
    return 0;
}
// Width and height are not written, so callers must check for an empty vector first.
std::vector<uint32_t> LastPresentedFrame(int*, int*)
{
    return {};
}
int LiveSurfaceCount()
{
    return 0;
}
// Nothing to undo, since no hook above stores any state.
void Reset() {}
} // namespace compat::test
