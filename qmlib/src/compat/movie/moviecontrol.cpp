/*
 * Keeps one control per window for AtlAxGetControl, made on demand by a factory that is installed
 * from outside. The factory and the window table share one mutex. The table holds a reference to
 * each control until its window is found gone or the factory is replaced.
 */
#include "compat/movie/moviecontrol.h"

#include <map>
#include <mutex>

#include "compat/window/winmessages.h"

const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace
{
std::mutex gMovieMutex;
compat::test::MovieControlFactory gFactory;
// The control made for each control window, holding one reference.
std::map<HWND, IUnknown*> gControls;
} // namespace

namespace compat::test
{
void SetMovieControlFactory(MovieControlFactory factory)
{
    std::lock_guard<std::mutex> lock(gMovieMutex);
    gFactory = std::move(factory);
    for (auto& [window, control] : gControls)
        control->Release();
    gControls.clear();
}
} // namespace compat::test

HRESULT CoInitialize(void*)
{
    return S_OK;
}

BOOL AtlAxWinInit()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "AtlAxWin";
    RegisterClassA(&wc);
    return TRUE;
}

HRESULT AtlAxGetControl(HWND window, IUnknown** control)
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    if (!IsWindow(window))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(gMovieMutex);
    // Controls of windows that are gone are released first.
    for (auto it = gControls.begin(); it != gControls.end();)
    {
        if (!IsWindow(it->first))
        {
            it->second->Release();
            it = gControls.erase(it);
        }
        else
            ++it;
    }
    auto it = gControls.find(window);
    if (it == gControls.end())
    {
        char text[128] = {};
        GetWindowTextA(window, text, sizeof(text));
        // Runs with the mutex held, so the factory must not call back into AtlAxGetControl or
        // SetMovieControlFactory. A null result is not stored, so the next call tries again.
        IUnknown* made = gFactory ? gFactory(window, text) : nullptr;
        if (!made)
            return REGDB_E_CLASSNOTREG;
        it = gControls.emplace(window, made).first;
    }
    // This reference is the caller's to release; the table keeps its own.
    it->second->AddRef();
    *control = it->second;
    return S_OK;
}
