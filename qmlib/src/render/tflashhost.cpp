/*
 * Plays a Flash movie in an ActiveX control laid over the game window. Start hides the mouse,
 * creates the child windows, fetches the control's IDispatch and lets LoadMovie set the file and
 * its texts; on success it suspends the window manager's drawing. Every request to the control is
 * late bound: a name goes through GetDispId to an id, then through Invoke. Stop takes down the
 * windows and flags in any state, so the destructor and a Start that finds the display broken can
 * both call it. The host setup and the replaced window procedure are shared by the whole process.
 */
#include "render/tflashhost.h"

#include <cstring>
#include <vector>

#include "app/tplatform.h"
#include "base/log.h"
#include "data/stringtable.h"
#include "files/assetindex.h"
#include "files/platformutil.h"
#include "render/trenderer.h"
#include "ui/twindowmanager.h"
#include "compat/window/winmessages.h"
#include "win32/dxdisplayhandler.h"

namespace
{
const char kBlockerClass[] = "QuillmoorBlockerWindowClass";
const char kControlClassId[] = "{d27cdb6e-ae6d-11cf-96b8-444553540000}";

// The control host library, set up once for the process.
struct HostLibrary
{
    bool loaded = false;
    BOOL (*winInit)() = nullptr;
    HRESULT (*getControl)(HWND, IUnknown**) = nullptr;
};
HostLibrary gHost;
// The window procedure the right-click filter replaced.
WNDPROC gReplacedProc = nullptr;

HWND AppWindow()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->GetWindow() : nullptr;
}

bool MouseShown()
{
    TPlatform* platform = TPlatform::Get();
    return platform ? platform->IsMouseVisible() : true;
}

void ShowMouse(bool show)
{
    if (TPlatform* platform = TPlatform::Get())
        platform->ShowMouse(show);
}

// The setting is read anew on each call, so Start can notice a change between its steps.
bool DisplayBroken()
{
    return TPlatform::GetSetting("dxbroken").ToInt() != 0;
}

VARIANT TextValue(const char* text)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = Utf8ToUtf16(TString(text ? text : ""));
    return v;
}

// One frame of the base screen's colour stands where the movie was. The base
// screen covers the viewport and keeps the colour it was made with, clear black.
void DrawBaseScreenFrame()
{
    TWindowManager* manager = TWindowManager::Get();
    TRenderer* renderer = TRenderer::Get();
    if (!manager || !manager->GetBaseScreen() || !renderer)
        return;
    // EndDraw is reached only after a BeginDraw that succeeded; a refused frame is skipped.
    if (renderer->BeginDraw(false))
    {
        renderer->FillRect(renderer->GetViewport(), TVec4(0, 0, 0, 0));
        renderer->EndDraw(true);
    }
}

void ResetDisplayMouse()
{
    if (TDxDisplayHandler* display = TDxDisplayHandler::Get())
        display->ResetMouse();
}
} // namespace

TFlashHost::TFlashHost(const char* moviePath) : mMoviePath(nullptr), mState(new State)
{
    // The host keeps its own copy of the path, so the caller's buffer may go away. A null path
    // becomes an empty string.
    const size_t length = moviePath ? std::strlen(moviePath) : 0;
    mMoviePath = new char[length + 1];
    if (length)
        std::memcpy(mMoviePath, moviePath, length);
    mMoviePath[length] = 0;
    mState->mouseShown = MouseShown();
}

TFlashHost::~TFlashHost()
{
    Stop();
    delete mState;
    delete[] mMoviePath;
}

bool TFlashHost::Start(bool loop, bool textVariables, bool interactive)
{
    if (interactive)
        ReleaseCapture();
    if (DisplayBroken())
        return false;

    // Taken again at each start, just before hiding, because this is the state that a failure or
    // Stop brings back.
    mState->mouseShown = MouseShown();
    ShowMouse(false);
    HWND app = AppWindow();
    if (interactive && app)
        SetClassLongPtrA(app, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorA(nullptr, IDC_ARROW)));

    if (!gHost.loaded)
    {
        // Marked before the work, so the setup is attempted once per process and later starts go
        // straight to the check below.
        gHost.loaded = true;
        CoInitialize(nullptr);
        gHost.winInit = AtlAxWinInit;
        gHost.getControl = AtlAxGetControl;
        if (gHost.winInit)
            gHost.winInit();
        // The blocker class has no background brush, so its window paints nothing over the movie
        // beneath it.
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kBlockerClass;
        RegisterClassA(&wc);
    }
    if (!gHost.winInit || !gHost.getControl || DisplayBroken())
    {
        ShowMouse(mState->mouseShown);
        return false;
    }

    RECT client = {0, 0, 0, 0};
    if (app)
        GetClientRect(app, &client);
    mState->clientWidth = client.right - client.left;
    mState->clientHeight = client.bottom - client.top;

    // Text variables raise the lowest accepted major version from 4 to 6. The setting can only
    // raise it further: with text variables, 5 leaves 6 in force and 8 demands 8.
    int required = textVariables ? 6 : 4;
    const int configured = TPlatform::GetSetting("flashmajorversion").ToInt();
    if (configured > required)
        required = configured;

    // A new child window goes to the bottom of the Z order, so the blocker must be created before
    // the control to lie above it. There it receives the clicks meant for a movie that is not
    // interactive.
    if (!interactive)
        mState->blockerWindow = CreateWindowExA(0, kBlockerClass, "", WS_CHILD | WS_VISIBLE, 0, 0,
                                                mState->clientWidth, mState->clientHeight, app, nullptr, nullptr,
                                                nullptr);
    // AtlAxWin reads the window text as the class id of the control to create. The window class
    // exists only once AtlAxWinInit has run.
    mState->controlWindow = CreateWindowExA(0, "AtlAxWin", kControlClassId, WS_CHILD | WS_VISIBLE, 0, 0,
                                            mState->clientWidth, mState->clientHeight, app, nullptr, nullptr,
                                            nullptr);

    bool result = false;
    if (mState->controlWindow)
    {
        IUnknown* control = nullptr;
        // The control comes back with a reference of its own, released below; the IDispatch
        // pointer holds a separate one that lasts until Stop or a failed start.
        if (SUCCEEDED(gHost.getControl(mState->controlWindow, &control)) && control)
        {
            void* dispatch = nullptr;
            if (SUCCEEDED(control->QueryInterface(IID_IDispatch, &dispatch)))
                mState->dispatch = static_cast<IDispatch*>(dispatch);
            // The order matters: the version and movie calls go through the dispatch pointer, and
            // a control that is too old is turned away before any file is set.
            result = mState->dispatch && GetFlashVersion() >= required && LoadMovie(loop, textVariables);
            control->Release();
        }
    }

    if (!result)
    {
        WriteLog("TFlashHost::Start: movie %s did not start", mMoviePath);
        // The interface is released while its window still exists, then the windows go and the
        // mouse returns to its earlier state. Clearing the pointers lets a later Stop see that
        // nothing played.
        if (mState->dispatch)
            mState->dispatch->Release();
        mState->dispatch = nullptr;
        if (mState->controlWindow)
            DestroyWindow(mState->controlWindow);
        if (mState->blockerWindow)
            DestroyWindow(mState->blockerWindow);
        mState->controlWindow = mState->blockerWindow = nullptr;
        ShowMouse(mState->mouseShown);
    }
    else
    {
        TWindowManager* manager = TWindowManager::Get();
        if (manager)
            manager->mDrawingSuspended = true;
        if (interactive)
        {
            mState->interactive = true;
            if (manager)
                manager->mMouseSuspended = true;
            // Mouse messages go to the control's own window inside the host window, so that child
            // is the one to subclass. Without interaction the blocker already covers it.
            if (HWND child = GetWindow(mState->controlWindow, GW_CHILD))
                gReplacedProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                    child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TFlashHost::RightClickFilter)));
        }
        if (TDxDisplayHandler* display = TDxDisplayHandler::Get())
            display->FlipToGDISurface();
    }

    // The display may have broken while the movie was starting, so the setting is checked once
    // more and a movie already running is taken down.
    if (DisplayBroken())
    {
        Stop();
        return false;
    }
    return result;
}

bool TFlashHost::LoadMovie(bool loop, bool textVariables)
{
    char name[261] = {};
    // Longer paths are cut to 260 characters; the zeroed array has one more place for the
    // terminator.
    std::strncat(name, mMoviePath, 260);
    // Both places are relative to the working folder; the control gets the full path.
    TString relative = TString("assets/") + name;
    if (!FileExists(TString("::") + relative))
    {
        relative = TString(name);
        if (!FileExists(TString("::") + relative))
            return false;
    }
    const TString path = GetFullPath(relative);
    if (path.Length() == 0)
        return false;

    bool looping = loop;
    if (!AccessProperty("Movie", true, path.CStr(), nullptr, nullptr) ||
        !AccessProperty("Loop", true, nullptr, &looping, nullptr))
        return false;
    // Without text variables the work ends here, with no explicit Play call.
    if (!textVariables)
        return true;

    // The movie is halted so that it does not run on before its texts are in place; the Play call
    // at the end resumes it.
    CallMethod("Stop", nullptr, nullptr, nullptr);
    TPlatform* platform = TPlatform::Get();
    TStringTable* table = platform ? platform->GetStringTable() : nullptr;
    char* names = nullptr;
    if (CallMethod("GetVariable", "textvarnames", nullptr, &names) && names && names[0])
    {
        // Each name ends with ";"; a last name without one is left out.
        const char* start = names;
        // For "title;hint;" the loop sets "title" and then "hint". Without a string table each
        // listed variable receives an empty text.
        for (const char* end = std::strchr(start, ';'); end; end = std::strchr(start, ';'))
        {
            const TString variable(start, static_cast<int>(end - start));
            const TString text = table ? table->GetString(variable) : TString();
            CallMethod("SetVariable", variable.CStr(), text.CStr(), nullptr);
            start = end + 1;
        }
    }
    // CallMethod leaves either null or an array made with new[], so this is right on both paths.
    delete[] names;

    if (table)
    {
        // The second pass takes the variable name from the label itself: "FLASH_TITLE" sets
        // "TITLE". It runs after the list above, so its text wins where both name the same
        // variable.
        std::vector<TString> labels;
        table->ForEachFlashString(labels);
        for (const TString& label : labels)
        {
            if (std::strncmp(label.CStr(), "FLASH_", 6) != 0)
                continue;
            CallMethod("SetVariable", label.CStr() + 6, table->GetString(label).CStr(), nullptr);
        }
    }
    // Only this call decides the result; a variable that could not be set does not stop the movie.
    return CallMethod("Play", nullptr, nullptr, nullptr);
}

// Besides answering, each call restores a fullscreen game window that has shrunk since Start, so
// polling it has a side effect.
bool TFlashHost::IsPlaying()
{
    bool playing = false;
    if (!AccessProperty("Playing", false, nullptr, &playing, nullptr))
        return false;

    TPlatform* platform = TPlatform::Get();
    HWND app = AppWindow();
    if (mState->clientWidth > 0 && mState->clientHeight > 0 && platform && app && platform->IsFullscreen() &&
        !platform->HasHostWindow() && platform->IsAppActive())
    {
        RECT client = {0, 0, 0, 0};
        GetClientRect(app, &client);
        const int width = client.right - client.left, height = client.bottom - client.top;
        // The window is only ever enlarged. After a start at 800x600, a client area of 640x600
        // triggers a move back to 800x600, while a larger one is left alone.
        if (width < mState->clientWidth || height < mState->clientHeight)
        {
            WriteLog("TFlashHost::IsPlaying: Resizing platform hwnd to %dx%d from %dx%d", mState->clientWidth,
                     mState->clientHeight, width, height);
            POINT origin = {0, 0};
            ClientToScreen(app, &origin);
            MoveWindow(app, origin.x, origin.y, mState->clientWidth, mState->clientHeight, TRUE);
        }
    }
    return playing;
}

void TFlashHost::Stop()
{
    if (mState->dispatch)
        mState->dispatch->Release();
    mState->dispatch = nullptr;

    // Must be read before the handle is cleared, because the black frame and the mouse state below
    // depend on it.
    const bool wasPlaying = mState->controlWindow != nullptr;
    TWindowManager* manager = TWindowManager::Get();
    if (mState->controlWindow)
        DestroyWindow(mState->controlWindow);
    mState->controlWindow = nullptr;
    if (manager)
        manager->mDrawingSuspended = false;
    if (mState->blockerWindow)
        DestroyWindow(mState->blockerWindow);
    mState->blockerWindow = nullptr;
    if (HWND app = AppWindow())
        SetFocus(app);
    // Cleared only after DestroyWindow, since the filter still forwards the child's closing
    // messages to this procedure.
    gReplacedProc = nullptr;

    ResetDisplayMouse();
    // Only a movie that played covered the game; after a refused start the
    // game's own frame is still on screen and a frame of black would flash.
    if (wasPlaying)
        DrawBaseScreenFrame();
    ResetDisplayMouse();

    // The manager's mouse flag is lifted only if this movie had set it.
    if (mState->interactive && manager)
        manager->mMouseSuspended = false;
    mState->interactive = false;
    // A start that failed has already put the mouse back, so only a movie that played restores it
    // here.
    if (wasPlaying)
        ShowMouse(mState->mouseShown);
}

bool TFlashHost::ControlAlive() const
{
    // The rectangle itself is not used; the call fails once the window handle is gone, which
    // catches a control window destroyed from outside.
    RECT rect;
    return mState->controlWindow && mState->dispatch && GetWindowRect(mState->controlWindow, &rect);
}

bool TFlashHost::GetDispId(const char* name, DISPID* id)
{
    if (!ControlAlive() || !name)
        return false;
    // The wide string must stay alive through the lookup, as the names array only points into it.
    const std::u16string wide = Utf8ToUtf16(TString(name));
    const char16_t* names[1] = {wide.c_str()};
    return SUCCEEDED(mState->dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id));
}

bool TFlashHost::Invoke(DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result)
{
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = count;
    DISPID putId = DISPID_PROPERTYPUT;
    // COM expects the new value of a property put to be marked as a named argument with this
    // special id.
    if (flags == DISPATCH_PROPERTYPUT)
    {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    return SUCCEEDED(mState->dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result));
}

bool TFlashHost::CallMethod(const char* method, const char* first, const char* second, char** result)
{
    // Cleared before the first exit, so a caller may delete[] the result even after a failure.
    if (result)
        *result = nullptr;
    DISPID id = DISPID_UNKNOWN;
    if (!GetDispId(method, &id))
        return false;
    // Arguments go in reverse order: the first string is the method's first argument.
    VARIANT args[2];
    UINT count = 0;
    if (first)
    {
        // SetVariable("title", "Hello") fills args[0] with "Hello" and args[1] with "title". A
        // second string without a first is ignored.
        if (second)
            args[count++] = TextValue(second);
        args[count++] = TextValue(first);
    }
    VARIANT value;
    if (!Invoke(id, DISPATCH_METHOD, count ? args : nullptr, count, &value))
        return false;
    // Only a string answer is copied, and the caller frees it with delete[]. Any other type leaves
    // null while the call still reports success.
    if (result && value.vt == VT_BSTR)
    {
        const TString text = Utf16ToUtf8(value.bstrVal.c_str());
        *result = new char[text.Length() + 1];
        std::memcpy(*result, text.CStr(), static_cast<size_t>(text.Length()) + 1);
    }
    return true;
}

bool TFlashHost::AccessProperty(const char* property, bool put, const char* text, bool* flag, int* number)
{
    DISPID id = DISPID_UNKNOWN;
    if (!GetDispId(property, &id))
        return false;
    if (put)
    {
        VARIANT value;
        // The first pointer that is not null picks the type, in the order text, flag, number, so
        // callers pass just one.
        if (text)
            value = TextValue(text);
        else if (flag)
        {
            value.vt = VT_BOOL;
            value.boolVal = *flag;
        }
        else if (number)
        {
            value.vt = VT_I4;
            value.lVal = *number;
        }
        return Invoke(id, DISPATCH_PROPERTYPUT, &value, 1, nullptr);
    }
    VARIANT value;
    if (!Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, &value))
        return false;
    // An answer of another type leaves the output untouched and still returns true, so callers
    // must initialise their variable first.
    if (value.vt == VT_I4 && number)
        *number = value.lVal;
    if (value.vt == VT_BOOL && flag)
        *flag = value.boolVal;
    return true;
}

int TFlashHost::GetFlashVersion()
{
    DISPID id = DISPID_UNKNOWN;
    if (!GetDispId("FlashVersion", &id))
        return 0;
    VARIANT value;
    if (!Invoke(id, DISPATCH_METHOD, nullptr, 0, &value) || value.vt != VT_I4)
        return 0;
    // The major version sits in bits 16 to 23: 0x00080016 gives 8. Failures return 0, which is
    // below every minimum Start asks for.
    return (value.lVal >> 16) & 0xFF;
}

LRESULT TFlashHost::RightClickFilter(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The movie shows no menu of its own.
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP)
        return 0;
    // Everything else goes on to the control's own procedure, or to the system default while none
    // is stored.
    return gReplacedProc ? gReplacedProc(window, message, wParam, lParam)
                         : DefWindowProcA(window, message, wParam, lParam);
}
