// Win32 services around the window: the stand-ins' log line, message boxes,
// the quit request, cursors and bitmaps, named mutexes and the version query.
#include "compat/testhooks.h"
#include "compat/window/videointernal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Pixels take one 32-bit word each whatever bitCount says, so every row is width words long and
// needs no stride.
struct HBITMAP__
{
    int width = 0;
    int height = 0;
    int bitCount = 32;
    // False means the first stored row is the bottom of the image. CreateIconIndirect reads this
    // to turn the rows over.
    bool topDown = true;
    std::vector<uint32_t> pixels; // 32-bit: ARGB words; 1-bit: one word per pixel, 0 or 1
};

// A cursor's stored image and its optional SDL cursor. sdl stays null when the cursor was made
// headless or off the video thread, so code must test it before use. system marks the shared
// arrow, which has no stored image and must not be deleted.
struct HCURSOR__
{
    SDL_Cursor* sdl = nullptr;
    bool system = false;
    // The image as ARGB rows and its hot spot, kept so tests can read them back.
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    int hotX = 0;
    int hotY = 0;
};

namespace compat
{
namespace
{
std::mutex gLogMutex;
LogSink gLogSink = nullptr;

std::mutex gBoxMutex;
std::vector<test::MessageBoxCall> gBoxes;

std::atomic<bool> gQuitPosted{false};
std::atomic<int> gQuitCode{0};

// Guards the current cursor, the show count, the test position and the arrow's late SDL creation.
std::mutex gCursorMutex;
HCURSOR gCurrentCursor = nullptr;
// The pointer is visible only while this is 0 or more and a cursor is set.
int gShowCount = 0;

// A mouse position set by a test, in screen pixels, used instead of SDL's.
bool gTestCursorSet = false;
POINT gTestCursor = {0, 0};

// ResetSystemTestHooks repeats these two defaults, so change them together.
std::atomic<DWORD> gVersionMajor{6};
std::atomic<DWORD> gVersionMinor{1};

// An unset, empty or "0" variable leaves dialogs on; any other value, such as "1", turns them into
// log lines. Headless runs log them regardless.
bool BoxesAreLogged()
{
    const char* env = std::getenv("QM_NO_MESSAGEBOXES");
    return IsHeadless() || (env && *env && std::strcmp(env, "0") != 0);
}
} // namespace

void SetLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogSink = sink;
}

void LogLine(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Text past 2047 characters is cut off, with the terminator kept.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The sink runs with this lock held, so it must not call LogLine or SetLogSink itself.
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (gLogSink)
        gLogSink(buffer);
    else
        std::fprintf(stderr, "%s\n", buffer);
}

bool TakeQuitRequest(int* exitCode)
{
    // The exchange reads and clears the flag in one step, so a request is reported once. Several
    // posts before a take count as one, with the last code.
    if (!gQuitPosted.exchange(false))
        return false;
    if (exitCode)
        *exitCode = gQuitCode.load();
    return true;
}

namespace test
{
std::vector<MessageBoxCall> TakeMessageBoxes()
{
    std::lock_guard<std::mutex> lock(gBoxMutex);
    std::vector<MessageBoxCall> out;
    out.swap(gBoxes);
    return out;
}

void SetWindowsVersion(DWORD major, DWORD minor)
{
    gVersionMajor = major;
    gVersionMinor = minor;
}

void SetMousePosition(int x, int y)
{
    std::lock_guard<std::mutex> lock(gCursorMutex);
    gTestCursorSet = true;
    gTestCursor = {x, y};
}

void ClearMousePosition()
{
    std::lock_guard<std::mutex> lock(gCursorMutex);
    gTestCursorSet = false;
}

bool ReadCursorImage(HCURSOR cursor, std::vector<uint32_t>* pixels, int* width, int* height, int* hotX,
                     int* hotY)
{
    // The arrow has no stored image to give back. The outputs are left untouched on failure.
    if (!cursor || cursor->system)
        return false;
    *pixels = cursor->pixels;
    *width = cursor->width;
    *height = cursor->height;
    *hotX = cursor->hotX;
    *hotY = cursor->hotY;
    return true;
}
} // namespace test

void ResetSystemTestHooks()
{
    gVersionMajor = 6;
    gVersionMinor = 1;
    {
        std::lock_guard<std::mutex> lock(gCursorMutex);
        gTestCursorSet = false;
    }
    std::lock_guard<std::mutex> lock(gBoxMutex);
    gBoxes.clear();
}
} // namespace compat

using namespace compat;

// ---- Message boxes ----------------------------------------------------------------------

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    std::string t = text ? text : "", c = caption ? caption : "Error";
    {
        // Recorded before the choice between dialog and log, so tests see the box either way.
        std::lock_guard<std::mutex> lock(gBoxMutex);
        gBoxes.push_back({t, c, type});
    }
    // The low four bits choose the buttons and the next four the icon: MB_YESNO | MB_ICONERROR is
    // 0x14, which gives 4 here and 0x10 below.
    UINT buttons = type & 0xF;
    int first = buttons == MB_YESNO ? IDYES : IDOK;
    // Without a dialog the answer is the affirmative button, IDYES or IDOK, so callers go on
    // without waiting for anybody.
    if (BoxesAreLogged() || !IsVideoThread())
    {
        LogLine("MessageBox \"%s\": %s", c.c_str(), t.c_str());
        return first;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    UINT icon = type & 0xF0;
    if (icon == MB_ICONERROR)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (icon == MB_ICONWARNING)
        flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxButtonData data[2];
    int count = 1;
    if (buttons == MB_YESNO)
    {
        data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
        data[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
        count = 2;
    }
    else if (buttons == MB_OKCANCEL)
    {
        data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
        data[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
        count = 2;
    }
    else
    {
        // Any other button set is shown as a single OK, which both Return and Escape press.
        data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK,
                   "OK"};
    }
    SDL_MessageBoxData box{flags, nullptr, c.c_str(), t.c_str(), count, data, nullptr};
    int pressed = first;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
    {
        LogLine("MessageBox \"%s\": %s", c.c_str(), t.c_str());
        return first;
    }
    // SDL gives -1 when the box is closed without a button. That counts as the second button, IDNO
    // or IDCANCEL, or as IDOK when there is only one.
    return pressed < 0 ? (count == 2 ? data[1].buttonid : IDOK) : pressed;
}

void PostQuitMessage(int exitCode)
{
    // The code is stored before the flag, so whoever sees the flag in TakeQuitRequest also reads a
    // code that belongs to a post.
    gQuitCode = exitCode;
    gQuitPosted = true;
}

// ---- Bitmaps and cursors ------------------------------------------------------------------

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD)
{
    // Cleared first, so each failure below leaves the caller a null pointer and not an old one.
    if (bits)
        *bits = nullptr;
    if (!info)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The lower bound on biHeight also keeps the negation below from overflowing.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 4096 || h.biHeight > 4096 || h.biHeight < -4096 ||
        h.biBitCount != 32)
        return nullptr;
    HBITMAP b = new HBITMAP__;
    b->width = h.biWidth;
    // A negative height means top-down rows: -32 gives height 32 with topDown true, and 32 gives
    // the same height with topDown false.
    b->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    b->topDown = h.biHeight < 0;
    b->pixels.assign(size_t(b->width) * b->height, 0);
    // The caller draws straight into the vector's memory, so pixels must not be resized while the
    // bitmap lives. The pointer ends with DeleteObject.
    if (bits)
        *bits = b->pixels.data();
    return b;
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitCount, const void* bits)
{
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (bitCount != 1 && bitCount != 32))
        return nullptr;
    HBITMAP b = new HBITMAP__;
    b->width = width;
    b->height = height;
    b->bitCount = int(bitCount);
    b->pixels.assign(size_t(width) * height, 0);
    if (bits)
    {
        // 32-bit input must be packed, width * 4 bytes a row, as it is copied in one piece.
        if (bitCount == 32)
            std::memcpy(b->pixels.data(), bits, b->pixels.size() * 4);
        else
        {
            // Monochrome rows are padded to 16 bits.
            const BYTE* src = static_cast<const BYTE*>(bits);
            // A width of 17 gives 4 bytes a row and a width of 8 gives 2. The leftmost pixel is
            // the highest bit: x = 10 reads byte 1 shifted right by 5.
            int stride = ((width + 15) / 16) * 2;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    b->pixels[size_t(y) * width + x] = (src[y * stride + x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return b;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    // The cast is unchecked, so only handles from CreateDIBSection or CreateBitmap may come here.
    delete static_cast<HBITMAP>(object);
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    // IDC_ARROW is compared as a pointer value; a name string is not read.
    if (name != IDC_ARROW)
        return nullptr;
    static HCURSOR__ arrow = []
    {
        HCURSOR__ c;
        c.system = true;
        return c;
    }();
    std::lock_guard<std::mutex> lock(gCursorMutex);
    // Retried on each call while sdl is null, so an arrow first loaded off the video thread gets
    // its SDL cursor from a later call on it. EnsureVideo runs under gCursorMutex here and must
    // not call back into the cursor functions.
    if (!arrow.sdl && EnsureVideo() && !IsHeadless() && IsVideoThread())
        arrow.sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    return &arrow;
}

// Builds a cursor from the colour bitmap alone; the mask is not looked at. The pixels are copied,
// so the caller still owns its bitmap and may delete it afterwards.
HICON CreateIconIndirect(PICONINFO info)
{
    if (!info || !info->hbmColor || info->hbmColor->bitCount != 32)
        return nullptr;
    HBITMAP c = info->hbmColor;
    HCURSOR cursor = new HCURSOR__;
    cursor->width = c->width;
    cursor->height = c->height;
    cursor->hotX = int(info->xHotspot);
    cursor->hotY = int(info->yHotspot);
    cursor->pixels.resize(c->pixels.size());
    for (int y = 0; y < c->height; ++y)
    {
        // Stored cursor rows are always top-down: for a bottom-up bitmap 32 rows high, row 0 comes
        // from row 31.
        int sy = c->topDown ? y : c->height - 1 - y;
        std::memcpy(&cursor->pixels[size_t(y) * c->width], &c->pixels[size_t(sy) * c->width],
                    size_t(c->width) * 4);
    }
    if (EnsureVideo() && !IsHeadless() && IsVideoThread())
    {
        // The surface borrows cursor->pixels without copying. It can be freed once the SDL cursor
        // is made.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(cursor->pixels.data(), c->width, c->height, 32,
                                                            c->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (s)
        {
            cursor->sdl = SDL_CreateColorCursor(s, cursor->hotX, cursor->hotY);
            SDL_FreeSurface(s);
        }
    }
    return cursor;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    // The shared arrow is static, so destroying it succeeds without freeing anything. Null fails.
    if (!cursor || cursor->system)
        return cursor ? TRUE : FALSE;
    std::lock_guard<std::mutex> lock(gCursorMutex);
    // Forgotten before the delete, so GetCursor and SetCursor cannot hand out a dead handle.
    if (gCurrentCursor == cursor)
        gCurrentCursor = nullptr;
    if (cursor->sdl && IsVideoThread())
        SDL_FreeCursor(cursor->sdl);
    delete cursor;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    std::lock_guard<std::mutex> lock(gCursorMutex);
    HCURSOR old = gCurrentCursor;
    gCurrentCursor = cursor;
    if (IsVideoThread() && !IsHeadless())
    {
        // A cursor without an SDL image leaves the earlier shape in place; a null cursor hides the
        // pointer.
        if (cursor && cursor->sdl)
            SDL_SetCursor(cursor->sdl);
        SDL_ShowCursor(cursor && gShowCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return old;
}

HCURSOR GetCursor()
{
    std::lock_guard<std::mutex> lock(gCursorMutex);
    return gCurrentCursor;
}

int ShowCursor(BOOL show)
{
    std::lock_guard<std::mutex> lock(gCursorMutex);
    // Calls are counted: after two hides the count is -2, and two shows are needed to see the
    // pointer again.
    gShowCount += show ? 1 : -1;
    if (IsVideoThread() && !IsHeadless())
        SDL_ShowCursor(gShowCount >= 0 && gCurrentCursor ? SDL_ENABLE : SDL_DISABLE);
    return gShowCount;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    // Over the application window: its client origin in the desktop model plus SDL's
    // window-relative position, so that client coordinates come out exact. Elsewhere
    // SDL's global position.
    point->x = point->y = 0;
    {
        // Checked before EnsureVideo, so a test position works without video.
        std::lock_guard<std::mutex> lock(gCursorMutex);
        if (gTestCursorSet)
        {
            *point = gTestCursor;
            return TRUE;
        }
    }
    // Without video the call still succeeds, with the point at 0, 0.
    if (!EnsureVideo())
        return TRUE;
    HWND app = AppWindow();
    RECT c;
    int x = 0, y = 0;
    if (app && SDL_GetMouseFocus() && GetClientScreenRect(app, &c))
    {
        SDL_GetMouseState(&x, &y);
        ClientFromSdl(&x, &y);
        // With the client area's left edge at 100, a converted x of 20 gives 120 on the desktop.
        point->x = c.left + x;
        point->y = c.top + y;
    }
    else
    {
        SDL_GetGlobalMouseState(&x, &y);
        point->x = x;
        point->y = y;
    }
    return TRUE;
}

// ---- Named mutexes ----------------------------------------------------------------------------

namespace
{
// A recursive mutex that can be shared by name. handles belongs to gMutexRegistry, owner and depth
// to guard; depth 0 means free.
struct MutexObject
{
    std::string name;
    int handles = 0;
    std::mutex guard;
    std::condition_variable freed;
    std::thread::id owner;
    int depth = 0;
};

std::mutex gMutexRegistry;
std::map<std::string, MutexObject*> gNamedMutexes;
std::vector<MutexObject*> gAllMutexes;

// Compares addresses without following the handle, so an unknown one is simply refused. The caller
// must hold gMutexRegistry.
bool IsMutex(HANDLE h)
{
    for (MutexObject* m : gAllMutexes)
        if (m == h)
            return true;
    return false;
}
} // namespace

HANDLE CreateMutexA(void*, BOOL initialOwner, LPCSTR name)
{
    MutexObject* m = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutexRegistry);
        if (name && *name)
        {
            auto it = gNamedMutexes.find(name);
            if (it != gNamedMutexes.end())
                m = it->second;
        }
        if (!m)
        {
            m = new MutexObject;
            m->name = name ? name : "";
            gAllMutexes.push_back(m);
            if (!m->name.empty())
                gNamedMutexes[m->name] = m;
        }
        // Opening an existing name returns the same object: two creations of "x" make handles 2
        // and need two CloseHandle calls.
        ++m->handles;
    }
    // Done after the registry lock is released, because WaitForSingleObject takes that lock again
    // and std::mutex is not recursive.
    if (initialOwner)
        WaitForSingleObject(m, INFINITE);
    return m;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    MutexObject* m;
    {
        // Held for the lookup only. Keeping it through the wait would block the ReleaseMutex call
        // that ends the wait.
        std::lock_guard<std::mutex> lock(gMutexRegistry);
        if (!IsMutex(handle))
            return WAIT_FAILED;
        m = static_cast<MutexObject*>(handle);
    }
    std::unique_lock<std::mutex> lock(m->guard);
    auto self = std::this_thread::get_id();
    // The owner passes at once and only deepens its hold, so it cannot block on itself.
    auto free = [&] { return m->depth == 0 || m->owner == self; };
    // INFINITE has its own branch, since as a number of milliseconds it would run out. A timeout
    // of 0 just tries.
    if (milliseconds == INFINITE)
        m->freed.wait(lock, free);
    else if (!m->freed.wait_for(lock, std::chrono::milliseconds(milliseconds), free))
        return WAIT_TIMEOUT;
    m->owner = self;
    ++m->depth;
    return WAIT_OBJECT_0;
}

BOOL ReleaseMutex(HANDLE handle)
{
    MutexObject* m;
    {
        std::lock_guard<std::mutex> lock(gMutexRegistry);
        if (!IsMutex(handle))
            return FALSE;
        m = static_cast<MutexObject*>(handle);
    }
    std::lock_guard<std::mutex> lock(m->guard);
    // Only the owning thread may release, once for each successful wait.
    if (m->depth == 0 || m->owner != std::this_thread::get_id())
        return FALSE;
    if (--m->depth == 0)
    {
        m->owner = std::thread::id();
        // One waiter is enough to wake, as only one can take the mutex.
        m->freed.notify_one();
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(gMutexRegistry);
    if (!IsMutex(handle))
        return FALSE;
    MutexObject* m = static_cast<MutexObject*>(handle);
    if (--m->handles == 0)
    {
        // With the name gone, the next CreateMutexA for it starts a new object.
        if (!m->name.empty())
            gNamedMutexes.erase(m->name);
        gAllMutexes.erase(std::find(gAllMutexes.begin(), gAllMutexes.end(), m));
        delete m;
    }
    return TRUE;
}

// ---- Version --------------------------------------------------------------------------------

BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    // The caller must fill in the size field before the call.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA))
        return FALSE;
    info->dwMajorVersion = gVersionMajor;
    info->dwMinorVersion = gVersionMinor;
    // Stays the same whatever version SetWindowsVersion has set.
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = 0;
    return TRUE;
}
