// The game's sprite widgets on a platform with an 800 x 600 display (pixel hit
// tests draw through it), the settings and profile services over a fresh
// store with one player, a string table, the manual engine clock and a log
// that tells which interface sounds were played: the sample sounds are not
// there, so every play leaves its name in the log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tplatform.h"
#include "base/log.h"
#include "base/tclock.h"
#include "compat/testhooks.h"
#include "compat/window/winmessages.h"
#include "data/stringtable.h"
#include "game/framework/curprofile.h"
#include "game/framework/settings.h"
#include "render/qmminivecdraw.h"
#include "render/trenderer.h"
#include "render/tsprite.h"
#include "render/ttexture.h"
#include "tests/support/filetree.h"
#include "tests/support/pngreference.h"
#include "win32/dxdisplayhandler.h"
#include "win32/tplatformwin32.h"
#include "tests/support/platformaccess.h"

class HudTest : public FileTree
{
protected:
    // Labels the widgets look up, as the sample game's table has them.
    static constexpr const char* kStrings =
        "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n"
        "<Row><Cell><Data>mil_delimiter</Data></Cell><Cell><Data>,</Data></Cell></Row>\n"
        "<Row><Cell><Data>hint</Data></Cell><Cell><Data>Hint</Data></Cell></Row>\n"
        "<Row><Cell><Data>bellbar_of</Data></Cell><Cell><Data>of</Data></Cell></Row>\n"
        "<Row><Cell><Data>bellbar_found</Data></Cell><Cell><Data>found</Data></Cell></Row>\n"
        "<Row><Cell><Data>menu</Data></Cell><Cell><Data>Menu</Data></Cell></Row>\n"
        "<Row><Cell><Data>map</Data></Cell><Cell><Data>Map</Data></Cell></Row>\n"
        "<Row><Cell><Data>hud_list</Data></Cell><Cell><Data>List</Data></Cell></Row>\n"
        "<Row><Cell><Data>hud_inventory</Data></Cell><Cell><Data>Items</Data></Cell></Row>\n"
        "<Row><Cell><Data>hud_recap</Data></Cell><Cell><Data>Case File</Data></Cell></Row>\n"
        "<Row><Cell><Data>hud_chapter</Data></Cell><Cell><Data>Chapter</Data></Cell></Row>\n"
        "<Row><Cell><Data>hud_game</Data></Cell><Cell><Data>Game</Data></Cell></Row>\n"
        "<Row><Cell><Data>hud_activities_completed</Data></Cell>"
        "<Cell><Data>Activities %1% / %2%</Data></Cell></Row>\n"
        "<Row><Cell><Data>hud_chapters_completed</Data></Cell>"
        "<Cell><Data>Chapter %1% / %2%</Data></Cell></Row>\n"
        "<Row><Cell><Data>hud_bells_found</Data></Cell><Cell><Data>Bells %1% / %2%</Data></Cell></Row>\n"
        "<Row><Cell><Data>look_here</Data></Cell><Cell><Data>Find the objects</Data></Cell></Row>\n"
        "</Table></Worksheet></Workbook>\n";

    void SetUp() override
    {
        FileTree::SetUp();
        Put("assets/strings.xml", kStrings);
        compat::ClearMessageQueue();
        compat::test::Reset();
        TPlatform::SetSetting("encryptionkey", "TestKey-only");
        std::unique_ptr<TPlatformWin32> platformObject =
            CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true);
        mPlatformObject = platformObject.get();
        mPlatform = new TPlatform(std::move(platformObject));
        // The platform works in the program's folder; the test keeps its own.
        std::filesystem::current_path(mRoot);
        SetFileRoots(Root("home/user"), Root("home/common"), Root("home/desktop"));
        InitLog(Root("home/user"));
        ClearAssetIndex();
        BuildAssetIndex();
        mPlatform->GetStringTable()->ClearAndLoad("strings.xml");
        // As the game sets it: sprites without an image answer for their children.
        TPlatform::SetSetting("hittestchildren", "1");
        SetEngineTimeSource(nullptr);
        SetManualTime(1000);

        mWindow = CreateWindowExA(WS_EX_APPWINDOW, "test", "hud",
                                  WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, 0, 480, 360,
                                  nullptr, nullptr, nullptr, nullptr);
        PlatformState(mPlatformObject).Window() = mWindow;
        compat::test::SetForegroundWindow(mWindow);
        TRenderer* renderer = TRenderer::Get();
        renderer->GetDisplayHandler()->SetDisplay(800, 600, false, false, false, false);
        renderer->PopClipRect();
        renderer->PushClipRect(TRect(0, 0, 800, 600));
        // As the platform's first display mode makes it; the platform deletes it.
        PlatformState(mPlatformObject).VecDraw() = std::make_unique<TQmMiniVecDraw>();
        PlatformState(mPlatformObject).VecDraw()->CalibrateOffsets();

        mSettings = Settings::Create();
        mProfile = CurProfile::Create();
        mSettings->CreateNewUser("Ann");
        MarkLog();
    }

    void TearDown() override
    {
        // Sprites stop their animation scripts while the platform still
        // holds its task list.
        ReleaseSprites();
        ShutdownAllServices();
        TRenderer::Shutdown();
        if (mWindow)
            DestroyWindow(mWindow);
        DestroyPlatform(mPlatform);
        InitLog(TString());
        TPlatform::ClearSettings();
        compat::ClearMessageQueue();
        compat::test::Reset();
        FileTree::TearDown();
    }

    // Derived fixtures drop the sprites they hold.
    virtual void ReleaseSprites() {}

    // Links in the sample game's pictures and fonts (not its sounds, whose
    // plays the log shows while they are missing) and indexes them; a folder
    // linked before stays as it is.
    void LinkSampleContent()
    {
        for (const char* folder : {"ui", "minigames", "fonts"})
        {
            std::filesystem::path from = std::filesystem::path(QM_SOURCE_DIR) / "assets" / folder;
            if (std::filesystem::exists(from) &&
                !std::filesystem::exists(std::filesystem::symlink_status(mRoot / "assets" / folder)))
            {
                std::filesystem::create_directories(mRoot / "assets");
                std::filesystem::create_directory_symlink(from, mRoot / "assets" / folder);
            }
        }
        ClearAssetIndex();
        BuildAssetIndex();
    }

    // The sample game's own files in place of the fixture's: folders are
    // linked, single files copied. Then the HUD's content as above.
    void UseSampleFiles(std::initializer_list<const char*> items)
    {
        for (const char* item : items)
        {
            std::filesystem::remove_all(mRoot / "assets" / item);
            const std::filesystem::path from = std::filesystem::path(QM_SOURCE_DIR) / "assets" / item;
            if (std::filesystem::is_directory(from))
                std::filesystem::create_directory_symlink(from, mRoot / "assets" / item);
            else
                std::filesystem::copy_file(from, mRoot / "assets" / item);
        }
        LinkSampleContent();
    }

    // The next frame of the game clock: `ms` milliseconds later.
    void Frame(uint32_t ms)
    {
        StepManualTime(ms);
        mSettings->UpdateFrameTime();
    }

    // An image of one colour; columns left of `clearColumns` are transparent.
    static std::shared_ptr<TTexture> Image(int width, int height, uint32_t argb = 0xFFFFFFFFu,
                                           int clearColumns = 0)
    {
        std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(width, height, true);
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!texture || !texture->Lock(pixels, pitch))
            return texture;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[y * pitch + x] = x < clearColumns ? 0u : argb;
        texture->Unlock();
        return texture;
    }

    std::string Log() const { return Get("home/user/logfile.txt"); }
    // From now on, Sounds() lists what was played.
    void MarkLog() { mLogMark = Log().size(); }
    // The interface sounds played since the mark, in order.
    std::vector<std::string> Sounds()
    {
        const std::string marker = "No valid sound file found: ";
        std::string text = Log();
        std::vector<std::string> names;
        for (size_t at = text.find(marker, mLogMark); at != std::string::npos; at = text.find(marker, at + 1))
        {
            size_t start = at + marker.size();
            names.push_back(text.substr(start, text.find('\n', start) - start));
        }
        MarkLog();
        return names;
    }

    TPlatformWin32* mPlatformObject = nullptr;
    TPlatform* mPlatform = nullptr;
    HWND mWindow = nullptr;
    Settings* mSettings = nullptr;
    CurProfile* mProfile = nullptr;
    size_t mLogMark = 0;
};

using Names = std::vector<std::string>;

// The screen as a render target shows it after drawing a sprite tree over black.
inline Picture DrawScreen(TSprite& root)
{
    Picture screen;
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(800, 600, true);
    TRenderer* renderer = TRenderer::Get();
    if (!target || !renderer->BeginRenderTarget(target, 0))
        return screen;
    renderer->Begin2d();
    renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 0, 1));
    renderer->SetBlendMode(TRenderer::kBlendNormal);
    root.Draw(TDrawSpec(), -1);
    renderer->End2d();
    renderer->EndRenderTarget();
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!target->Lock(pixels, pitch))
        return screen;
    screen.width = 800;
    screen.height = 600;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            screen.argb.push_back(pixels[y * pitch + x] | 0xFF000000u);
    target->Unlock();
    return screen;
}
