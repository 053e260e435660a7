// Lays out arbitrary mark-up in a box with the default font, queries it, and
// draws it, turned and unturned, into a small texture: the path every text
// from outside the game's content takes when it is shown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "app/tplatform.h"
#include "compat/testhooks.h"
#include "data/asset.h"
#include "files/assetindex.h"
#include "render/qmminivecdraw.h"
#include "render/trenderer.h"
#include "render/ttexture.h"
#include "ui/ttextlayout.h"
#include "win32/dxdisplayhandler.h"
#include "win32/tplatformwin32.h"
#include "tests/support/platformaccess.h"

namespace
{
// Never destroyed: the display's surfaces go before static destructors run.
std::shared_ptr<TTexture>* gTarget = nullptr;
} // namespace

// One platform with its display and rasteriser for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The platform moves to the program's folder; the corpus paths are relative.
    const std::filesystem::path folder = std::filesystem::current_path();
    SetFileRoots("/tmp", "/tmp", "/tmp");
    auto owned = std::make_unique<TPlatformWin32>(nullptr, nullptr, "", 0, true);
    TPlatformWin32* platformObject = owned.get();
    SetAssetManager(PlatformState(platformObject).AssetManager().get());
    new TPlatform(std::move(owned));
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, "fuzz", "fuzz", WS_CAPTION | WS_SYSMENU, 0, 0, 320, 240,
                                  nullptr, nullptr, nullptr, nullptr);
    PlatformState(platformObject).Window() = window;
    compat::test::SetForegroundWindow(window);
    TRenderer::Get()->GetDisplayHandler()->SetDisplay(320, 240, false, false, false, false);
    PlatformState(platformObject).VecDraw() = std::make_unique<TQmMiniVecDraw>();
    gTarget = new std::shared_ptr<TTexture>(TTexture::CreateEmpty(64, 48, true));
    std::filesystem::current_path(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::shared_ptr<TTexture>& target = *gTarget;
    if (size > 4096)
        return 0;
    const int flags = size > 0 ? data[0] & 15 : 0;
    const TString text(reinterpret_cast<const char*>(data), int(size));
    TTextLayout* layout = TTextLayout::Create(text, 120, 60, flags, nullptr, 12, TVec4(0, 0, 0, 1));
    TRect bounds;
    layout->GetBounds(bounds, 1.5f);
    layout->GetMaxFirstLine(1.0f, 2);
    const TVec2 point(20, 10);
    layout->SetHoverLink(&point, 1);
    layout->SetFirstLine(0.5f);
    layout->Draw(TVec2(-3, 2), 48, 1.0f, 1, 1.0f, target);
    layout->SetRotation(30.0f, 10, 10);
    layout->Draw(TVec2(5, 5), 0xFFFFFFFFu, 0.75f, 0, 0.5f, target);
    TTextLayout::Delete(layout);
    return 0;
}
