// A game screen as the event loop runs it, headless: the platform with its
// window, an 800 x 600 display, the window manager and script, the sound
// manager on the stand-in's test device, the engine clock stepped by hand,
// and the transition pictures in a temporary "assets" folder. Layers and
// controllers are built by the tests; frames are drawn and read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tplatform.h"
#include "base/tclock.h"
#include "compat/sound/soundtesthooks.h"
#include "compat/window/winmessages.h"
#include "files/assetindex.h"
#include "game/framework/basewindow.h"
#include "game/framework/service.h"
#include "render/trenderer.h"
#include "tests/support/filetree.h"
#include "tests/support/pngreference.h"
#include "tests/win32/displayfixture.h"
#include "ui/timage.h"
#include "ui/tmodalwindow.h"
#include "ui/twindowmanager.h"
#include "win32/tplatformwin32.h"
#include "tests/support/platformaccess.h"

// A controller that counts its exit calls and lets tests set its play time.
class CountingController : public BaseWindow
{
public:
    static TWindow* Make() { return new CountingController; }
    void OnScreenExit() override { ++exits; }
    void SetPlayTime(int ms) { mPlayTime = ms; }
    int exits = 0;
};

class GameScreenTest : public FileTree
{
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        compat::ClearMessageQueue();
        compat::test::ResetSound();
        compat::test::SetSoundDevice(compat::test::SoundDeviceKind::Test);
        std::unique_ptr<TPlatformWin32> platformObject =
            CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true);
        mPlatformObject = platformObject.get();
        mPlatform = new TPlatform(std::move(platformObject));
        // The platform works in the program's folder; the test in its own.
        std::filesystem::current_path(mRoot);
        SetFileRoots(Root("home/user"), Root("home/common"), Root("home/desktop"));
        const std::filesystem::path assets = std::filesystem::path(QM_TEST_DATA) / "../../assets";
        for (const char* picture : {"fade.png", "transition_circle_shrink.png"})
            Put(std::string("assets/ui/common/bg/") + picture, Read(assets / "ui/common/bg" / picture));
        PutPicture("assets/ui/common/cursors/genericcursorsoftware.png", 8, 8, 0xFFFFFFFF);
        PutPicture("assets/ui/common/cursors/genericcursorhardware.png", 8, 8, 0xFFFFFFFF);
        for (const char* sound : {"audio/a.ogg", "audio/b.ogg", "audio/c.ogg"})
            Put(std::string("assets/") + sound,
                Read(std::filesystem::path(QM_TEST_DATA) / "sound/tone_3s_mono44.ogg"));
        ClearAssetIndex();
        BuildAssetIndex();
        SetEngineTimeSource(nullptr);
        SetManualTime(1000);
        mWindow = CreateWindowExA(WS_EX_APPWINDOW, "test", "test", WS_CAPTION, 0, 0, 800, 600, nullptr,
                                  nullptr, nullptr, nullptr);
        PlatformState(mPlatformObject).Window() = mWindow;
        compat::test::SetForegroundWindow(mWindow);
        mPlatform->InitSound();
        mPlatform->SetDisplayMode(800, 600, false);
        mManager = TWindowManager::Get();
        mManager->RegisterWindowType("CountingController", &CountingController::Make);
    }
    void TearDown() override
    {
        ShutdownAllServices();
        DestroyPlatform(mPlatform);
        if (mWindow)
            DestroyWindow(mWindow);
        compat::ClearMessageQueue();
        compat::test::ResetSound();
        FileTree::TearDown();
    }

    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A picture of one colour (0xAARRGGBB) written below the working folder.
    void PutPicture(const std::string& path, int width, int height, uint32_t colour)
    {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.argb.assign(static_cast<size_t>(width) * height, colour);
        std::filesystem::create_directories((mRoot / path).parent_path());
        ASSERT_TRUE(WritePng((mRoot / path).string(), picture));
    }

    // A new layer on top, screen-sized, named as given.
    TModalWindow* PushLayer(const char* name)
    {
        auto* layer = new TModalWindow;
        layer->SetName(name);
        mManager->PushModal(layer);
        return layer;
    }
    // A layer whose whole surface is one picture of one colour.
    TModalWindow* PushPage(const char* name, uint32_t colour)
    {
        const std::string file = std::string("assets/pages/") + name + ".png";
        PutPicture(file, 800, 600, colour);
        ClearAssetIndex();
        BuildAssetIndex();
        TModalWindow* layer = PushLayer(name);
        auto* image = new TImage;
        layer->AddChild(image, false);
        image->SetTexture(TTexture::Get(TString(file.substr(7).c_str())), 1.0f);
        return layer;
    }
    // A controller named "basewindow" in the layer, initialised as a script
    // would, with the given children.
    template <class T = CountingController> T* AddController(TWindow* parent, const char* name = "basewindow")
    {
        auto* controller = new T;
        controller->SetName(name);
        controller->SetSize(800, 600);
        parent->AddChild(controller, true);
        return controller;
    }

    // Draws the layers and the overlay into the back buffer, as a frame does.
    void DrawFrame(TWindow* overlay)
    {
        TRenderer* renderer = TRenderer::Get();
        ASSERT_TRUE(renderer->BeginDraw(false));
        for (TModalWindow* layer : mManager->GetModalStack())
            layer->DrawTree(0);
        if (overlay)
            overlay->DrawTree(0);
        renderer->EndDraw(false);
    }
    uint32_t Pixel(int x, int y) { return BackPixel(TRenderer::Get()->GetDisplayHandler(), x, y) & 0xFFFFFF; }
    // The back buffer, kept when QM_SCREENSHOT_DIR names a folder.
    void KeepScreenshot(const char* name)
    {
        ::KeepScreenshot(name, [this](int x, int y) { return Pixel(x, y); });
    }

    TPlatformWin32* mPlatformObject = nullptr;
    TPlatform* mPlatform = nullptr;
    HWND mWindow = nullptr;
    TWindowManager* mManager = nullptr;
};

// Channels of a 0xRRGGBB pixel.
inline int Red(uint32_t p)
{
    return static_cast<int>((p >> 16) & 0xFF);
}
inline int Green(uint32_t p)
{
    return static_cast<int>((p >> 8) & 0xFF);
}
inline int Blue(uint32_t p)
{
    return static_cast<int>(p & 0xFF);
}
