// The application window, display-mode and full-screen requests, the two cursor
// slots, web pages, the clipboard and the platform's reactions to settings.
#include "win32/tplatformwin32.h"

#include "compat/system/hostprocess.h"
#include "compat/window/winmessages.h"
#include "app/enginecmdline.h"
#include "base/log.h"
#include "files/platformutil.h"
#include "app/tplatform.h"
#include "base/tvec.h"
#include "ui/twindowmanager.h"
#include "win32/displaylink.h"
#include "win32/platformdeps.h"

#include <cstdlib>
#include <string>

namespace
{

// Set by CreateAppWindow from the finished window, so it stays null before that call and for a
// top-level window. SetFullscreen then falls back to mExternalWindowParent.
HWND gAppParent = nullptr;
// The last full-screen state asked of the host under "-pq=". IsFullscreen reports it because the
// display itself is kept windowed there, and OpenURL uses it to decide whether the host must be
// minimised.
bool gHostFullscreenRequest = false;

bool HasPq()
{
    return FindOption(GetPlatformCommandLine(), "-pq=") != nullptr;
}

} // namespace

// Needs the constructor to have run, since the window class name is built there. SetDisplayMode
// and SetWindowTitle work on the mWindow made here.
void TPlatformWin32::CreateAppWindow()
{
    // The constructor has read this setting once already. Reading it again catches a setting
    // switched on since then, but one switched off in between does not clear mUnicode.
    if (GetSettingBool("utf8mode"))
        mUnicode = true;
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PlatformWindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = mInstance;
    wc.lpszClassName = GetPlatformWindowClassName();
    RegisterClassA(&wc);

    // A host handle can outlive its window, and a child cannot be created under a dead parent, so
    // the process ends here with -1. A null parent is no error: it selects the top-level window
    // below.
    if (mExternalWindowParent && !IsWindow(mExternalWindowParent))
    {
        WriteLog("Error: mExternalWindowParent is lost, exiting!");
        compat::ExitProcessNow(-1);
    }

    // The child window is visible from the start. The top-level one is created without WS_VISIBLE
    // and stays hidden; in this method only the mAxTest branch shows it.
    if (mExternalWindowParent)
        mWindow = CreateWindowExA(0, GetPlatformWindowClassName(), "Quillmoor", WS_CHILD | WS_VISIBLE, 0, 0,
                                  480, 360, mExternalWindowParent, nullptr, mInstance, nullptr);
    else
        mWindow = CreateWindowExA(WS_EX_APPWINDOW, GetPlatformWindowClassName(), "Quillmoor",
                                  WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, 0, 480, 360,
                                  nullptr, nullptr, mInstance, nullptr);
    compat::BindWindowClass(mWindow, GetPlatformWindowClassName());
    gAppParent = GetParent(mWindow);
    TPlatform::SetSetting("hwnd",
                          TString::Format("%ld", static_cast<long>(reinterpret_cast<intptr_t>(mWindow))));

    if (mAxTest)
    {
        RECT client;
        RECT outer;
        GetClientRect(mWindow, &client);
        GetWindowRect(mWindow, &outer);
        // CreateWindowExA took 480 by 360 as the outer size, so the borders have eaten into the
        // client area. The shortfall is added back: with a client area of 464 by 321 the outer
        // size becomes 496 by 399, which leaves 480 by 360 inside.
        int w = (outer.right - outer.left) + (480 - (client.right - client.left));
        int h = (outer.bottom - outer.top) + (360 - (client.bottom - client.top));
        SetWindowPos(mWindow, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
        ShowWindow(mWindow, SW_SHOWNORMAL);
    }

    // No system menu exists here, so there are no Size, Restore, Move or Minimise
    // items to grey out.
    SetWindowLongPtrA(mWindow, 0, reinterpret_cast<LONG_PTR>(TPlatform::Get()));
    SetActiveWindow(mWindow);
}

void TPlatformWin32::SetDisplayMode(int width, int height, bool fullscreen)
{
    // The request goes to the host through SetFullscreen, and the local flag is cleared so that
    // displaylink sets up a windowed display.
    if (HasPq())
    {
        SetFullscreen(fullscreen);
        fullscreen = false;
    }
    mViewportScaleX = 1.0f;
    // A hosted child fills the host's width, so the factor is the host's client width over the
    // game's width: 960 over 640 gives 1.5. Full screen is dropped because the window lives inside
    // another one.
    if (mActiveX && mExternalWindowParent)
    {
        RECT client;
        GetClientRect(mExternalWindowParent, &client);
        float scale =
            static_cast<float>(client.right - client.left) / static_cast<float>(static_cast<unsigned>(width));
        mViewportScaleX = mViewportScaleY = scale;
        fullscreen = false;
    }
    displaylink::SetDisplay(width, height, fullscreen, mExternalWindowParent != nullptr);
    // Runs on the first call only, after SetDisplay. The flag is set before the renderer and base
    // screen are checked, so if either is absent the clearing is skipped and not tried again.
    if (!mFirstDisplayModeDone)
    {
        mFirstDisplayModeDone = true;
        mVecDraw = std::make_unique<TQmMiniVecDraw>();
        mVecDraw->CalibrateOffsets();
        TRenderer* renderer = TRenderer::Get();
        if (renderer && mWindowManager && mWindowManager->GetBaseScreen())
            renderer->FillRect(mWindowManager->GetBaseScreen()->GetRect(), TVec4(0, 0, 0, 0));
    }
    displaylink::CalibratePixelOffset();
    // With no callback given, the ticks reach the window procedure as WM_TIMER. The same window
    // and id replace the earlier timer, so repeated mode changes do not pile timers up.
    SetTimer(mWindow, 0, 250, nullptr);
    // Hands the remembered cursor images to the display again after it has been set up.
    RestoreCursors();
}

bool TPlatformWin32::SetFullscreen(bool on)
{
    if (HasPq())
    {
        // The host page owns full screen: ask it, and stay windowed here.
        HWND parent = gAppParent ? gAppParent : mExternalWindowParent;
        // SendMessageA returns only when the host's window procedure has handled the message. Its
        // answer is ignored: the request is recorded and true returned even when there is no
        // parent to ask.
        if (parent)
            SendMessageA(parent, WM_USER, on ? 1 : 0, 0);
        gHostFullscreenRequest = on;
        displaylink::SetFullscreen(false);
        return true;
    }
    return displaylink::SetFullscreen(on);
}

bool TPlatformWin32::IsFullscreen()
{
    if (HasPq())
        return gHostFullscreenRequest;
    return displaylink::IsFullscreen();
}

bool TPlatformWin32::GetViewportScale(float* scale) const
{
    // The factor is written whatever the result, and a null pointer is allowed. The result only
    // tells whether the game is hosted.
    if (scale)
        *scale = mViewportScaleX;
    return mActiveX;
}

bool TPlatformWin32::IsForeground()
{
    HWND fg = GetForegroundWindow();
    if (!HasPq())
        return fg == mWindow;
    // A child window is not itself the foreground window; its top-level ancestor is. Walking up
    // the parents therefore counts the game as in front when the window around it is.
    for (HWND w = mWindow; w; w = GetParent(w))
        if (w == fg)
            return true;
    return false;
}

// The slot is filled before anything is drawn, so RestoreCursors can repeat the call later with
// the same image and hot spot.
void TPlatformWin32::SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool hardware)
{
    std::shared_ptr<TTexture> image = texture;
    if (hardware)
    {
        mHardwareCursor = texture;
        mHardwareHotSpot[0] = hotX;
        mHardwareHotSpot[1] = hotY;
    }
    else
    {
        mSoftwareCursor = texture;
        mSoftwareHotSpot[0] = hotX;
        mSoftwareHotSpot[1] = hotY;
        // While the mouse is hidden only the slot changes; the display keeps the image it had.
        if (!mMouseVisible)
            return;
        if (!image)
        {
            if (!mSystemCursorImage)
                mSystemCursorImage = TTexture::GetSurfaceImage("__systemcursor__.png");
            image = mSystemCursorImage;
        }
    }
    displaylink::SetMouseImage(image, hotX, hotY, hardware);
    // Windows puts a class cursor back whenever the mouse moves over the window, which would
    // override the image set above. Clearing it affects every window of this class.
    SetClassLongPtrA(mWindow, GCLP_HCURSOR, 0);
}

void TPlatformWin32::RestoreCursors()
{
    if (mSoftwareCursor)
        SetCursor(mSoftwareCursor, mSoftwareHotSpot[0], mSoftwareHotSpot[1], false);
    if (mHardwareCursor)
        SetCursor(mHardwareCursor, mHardwareHotSpot[0], mHardwareHotSpot[1], true);
}

void TPlatformWin32::ShowMouse(bool show)
{
    if (show == mMouseVisible)
        return;
    mMouseVisible = show;
    displaylink::ShowCursor(show);
}

void TPlatformWin32::SetMousePosition(const TVec2& point)
{
    POINT origin = displaylink::GetClientOrigin();
    // Game coordinates are scaled to client pixels, cut to whole numbers and then moved by the
    // client origin: x 100 at factor 1.5 with origin 200 gives 350. The horizontal factor serves
    // both axes.
    SetCursorPos(static_cast<int>(point.x * mViewportScaleX) + origin.x,
                 static_cast<int>(point.y * mViewportScaleX) + origin.y);
}

void TPlatformWin32::OpenURL(const char* address)
{
    std::string url = address ? address : "";
    // Only web addresses are opened, and never through a shell.
    if (!compat::IsWebAddress(url))
        return;
    // A full-screen host would cover the page, so its outermost window is minimised first.
    // GetParent returns null at the top, which ends the climb.
    if (HasPq() && gHostFullscreenRequest && mExternalWindowParent)
    {
        HWND top = mExternalWindowParent;
        while (GetParent(top))
            top = GetParent(top);
        ShowWindow(top, SW_MINIMIZE);
    }
    if (mActiveX)
    {
        // A hosted game opens the page in the program named on the command line, and falls back to
        // the desktop's opener when none is named.
        std::string program = ReadHostProgram(GetPlatformCommandLine());
        compat::StartProgram(program.empty() ? "xdg-open" : program, url);
        return;
    }
    compat::StartProgram("xdg-open", url);
}

bool TPlatformWin32::SetClipboardText(const char* text)
{
    return compat::SetClipboardUtf8(text ? text : "");
}

TString TPlatformWin32::GetClipboardText()
{
    std::string text;
    if (!compat::GetClipboardUtf8(&text))
        return TString();
    return TString(text.c_str());
}

void TPlatformWin32::SetWindowTitle(const char* text)
{
    SetWindowTextA(mWindow, text ? text : "");
}

void TPlatformWin32::OnSettingChanged(const TString& key, const TString& value)
{
    // Other keys are ignored. A "viewportscale" value lasts only until the next SetDisplayMode or
    // ResumeViewportScale, as both write mViewportScaleX again.
    if (key == "vsync")
        displaylink::SetVsync(value.ToInt() != 0);
    else if (key == "memorymax")
        InitLog(TString::Format("__MEMORYMAX__=%d", value.ToInt()));
    else if (key == "viewportscale")
        mViewportScaleX = value.ToFloat();
}

bool TPlatformWin32::IsDisplayReady()
{
    return displaylink::IsDeviceValid();
}

bool TPlatformWin32::IsFrameDone()
{
    return displaylink::IsFrameDone();
}

void TPlatformWin32::OnOutOfVideoMemory()
{
    displaylink::OnOutOfVideoMemory();
}
