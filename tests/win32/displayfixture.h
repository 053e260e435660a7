// A platform with one window, a log in a temporary folder and the data roots
// below it, for the tests of the renderer facade and the display back end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compat/testhooks.h"
#include "data/asset.h"
#include "online/hostmessaging.h"
#include "files/assetindex.h"
#include "base/log.h"
#include "app/tplatform.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "win32/dxcontext.h"
#include "win32/dxdisplayhandler.h"
#include "win32/tplatformwin32.h"
#include "tests/support/platformaccess.h"

// The texture's pixels as ARGB words, read through its lock; empty when the
// lock fails.
inline std::vector<uint32_t> ReadTexture(const std::shared_ptr<TTexture>& texture, int width, int height)
{
    std::vector<uint32_t> out;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!texture->Lock(pixels, pitch))
    {
        return out;
    }
    for (int y = 0; y < height; ++y)
    {
        out.insert(out.end(), pixels + y * pitch, pixels + y * pitch + width);
    }
    texture->Unlock();
    return out;
}

// One pixel of the display's back buffer as the surface stores it;
// 0xDEADBEEF when the buffer cannot be locked.
inline uint32_t BackPixel(TDxDisplayHandler* display, int x, int y)
{
    IDirectDrawSurface7* back = display->GetContext()->GetBackBuffer();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    if (!back || FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
    {
        return 0xDEADBEEF;
    }
    const auto* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    back->Unlock(nullptr);
    return pixel;
}

// An asset that counts how often the display had it release and restore its
// device surfaces.
class CountingAsset : public TAsset
{
public:
    void ReleaseSurface() override { ++mReleased; }
    void RestoreSurface() override { ++mRestored; }
    int mReleased = 0;
    int mRestored = 0;
};

class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qmdisplayXXXXXX";
        mRoot = mkdtemp(pattern);
        for (const char* sub : {"user", "common", "desktop"})
            std::filesystem::create_directories(mRoot / sub);
        SetFileRoots(Path("user"), Path("common"), Path("desktop"));
        InitLog(Path("user"));
        compat::test::Reset();
        compat::test::KeepPresentedFrames(true);
        StartPlatform();
    }

    void TearDown() override
    {
        StopPlatform();
        InitLog(TString());
        SetFileRoots(TString(), TString(), TString());
        TPlatform::ClearSettings();
        compat::test::Reset();
        std::filesystem::remove_all(mRoot);
    }

    // A platform object with its window, as the run routine leaves it before
    // the game asks for its display.
    void StartPlatform()
    {
        auto platformObject = std::make_unique<TPlatformWin32>(nullptr, nullptr, "", 0, true);
        mPlatformObject = platformObject.get();
        // The platform object owns its asset manager; the facade sets the data
        // roots from the platform object's folders, so the test's come back after.
        mAssets = PlatformState(mPlatformObject).AssetManager().get();
        mPlatform = new TPlatform(std::move(platformObject));
        SetFileRoots(Path("user"), Path("common"), Path("desktop"));
        mWindow = CreateWindowExA(WS_EX_APPWINDOW, "test", "Quillmoor",
                                  WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, 0, 480, 360,
                                  nullptr, nullptr, nullptr, nullptr);
        PlatformState(mPlatformObject).Window() = mWindow;
        compat::test::SetForegroundWindow(mWindow);
    }

    void StopPlatform()
    {
        TRenderer::Shutdown();
        if (mWindow)
            DestroyWindow(mWindow);
        mWindow = nullptr;
        delete mPlatform;
        mPlatform = nullptr;
        mPlatformObject = nullptr;
        mAssets = nullptr;
    }

    TString Path(const char* sub) const { return TString((mRoot / sub).c_str()); }

    std::string LogText() const
    {
        std::ifstream in(mRoot / "user" / "logfile.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int LogCount(const std::string& line) const
    {
        const std::string text = LogText();
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }

    bool LogHas(const std::string& line) const { return LogCount(line) > 0; }

    TRenderer* Renderer() { return TRenderer::Get(); }
    TDxDisplayHandler* Display() { return Renderer()->GetDisplayHandler(); }

    // The display as the platform sets it up: the device, then the clip stack's
    // screen rectangle.
    void SetDisplay(int width, int height, bool fullscreen)
    {
        Display()->SetDisplay(width, height, fullscreen, false, false, false);
        Renderer()->PopClipRect();
        Renderer()->PushClipRect(TRect(0, 0, width, height));
    }

    // Device tests wait for the stand-in's DirectDraw objects.
    static bool StandInCreatesDevices()
    {
        IDirectDraw7* directDraw = nullptr;
        if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&directDraw), IID_IDirectDraw7,
                                      nullptr)) ||
            !directDraw)
            return false;
        directDraw->Release();
        return true;
    }

    std::filesystem::path mRoot;
    TAssetManager* mAssets = nullptr;
    TPlatformWin32* mPlatformObject = nullptr;
    TPlatform* mPlatform = nullptr;
    HWND mWindow = nullptr;
};

#define REQUIRE_STAND_IN_DEVICES()                                                                           \
    do                                                                                                       \
    {                                                                                                        \
        if (!StandInCreatesDevices())                                                                        \
            GTEST_SKIP() << "waits for the DirectDraw stand-in to create devices";                           \
    } while (0)
