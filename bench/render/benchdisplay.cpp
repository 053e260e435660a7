/*
 * Builds one platform, asset manager, window and 800 x 600 display on first use and keeps them for
 * the rest of the process; later calls find the work done. Callers get nothing back and reach the
 * display through the renderer's global accessor. ShowBenchDisplay runs the same setup first, then
 * shows that window and sets the display again, but only under a real video driver.
 */
#include "bench/render/benchdisplay.h"

#include <cstdlib>
#include <string>

#include "app/tplatform.h"
#include "compat/testhooks.h"
#include "data/asset.h"
#include "files/assetindex.h"
#include "render/trenderer.h"
#include "win32/dxdisplayhandler.h"
#include "win32/tplatformwin32.h"
#include "tests/support/platformaccess.h"

void EnsureBenchDisplay()
{
    static bool ready = []
    {
        // The final 0 keeps a driver already set in the environment, so x11 chosen outside wins
        // over dummy.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SetFileRoots("/tmp", "/tmp", "/tmp");
        auto platformObject = std::make_unique<TPlatformWin32>(nullptr, nullptr, "", 0, true);
        auto* assets = new TAssetManager();
        PlatformState(platformObject.get()).AssetManager().reset(assets);
        SetAssetManager(assets);
        // Taken before the move below empties platformObject, as the window is stored through it
        // afterwards.
        TPlatformWin32* object = platformObject.get();
        new TPlatform(std::move(platformObject));
        HWND window = CreateWindowExA(WS_EX_APPWINDOW, "bench", "bench", WS_CAPTION | WS_SYSMENU, 0, 0, 800,
                                      600, nullptr, nullptr, nullptr, nullptr);
        PlatformState(object).Window() = window;
        compat::test::SetForegroundWindow(window);
        TRenderer::Get()->GetDisplayHandler()->SetDisplay(800, 600, false, false, false, false);
        return true;
    }();
    (void)ready;
}

bool ShowBenchDisplay(bool fullScreen)
{
    EnsureBenchDisplay();
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) == "dummy" || std::string(driver) == "offscreen")
        return false;
    HWND window = PlatformState(PlatformObjectOf(TPlatform::Get())).Window();
    ShowWindow(window, SW_SHOW);
    TRenderer::Get()->GetDisplayHandler()->SetDisplay(800, 600, fullScreen, false, false, false);
    return true;
}
