// The mouse cursor of the display context: the software cursor composed into
// each presented frame under the mouse, its saved background, the hardware
// cursor made from a 32 x 32 image, and the rebuild after lost surfaces.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/system/threadstart.h"
#include "displayfixture.h"

namespace
{
constexpr uint32_t kBackground = 0xFF0000FFu; // blue
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// A size x size image: an opaque square of `colour` in its top-left quarter,
// the rest transparent.
std::shared_ptr<TTexture> MakeCursorImage(int size, uint32_t colour)
{
    std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(size, size, true);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!texture || !texture->Lock(pixels, pitch))
        return nullptr;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            pixels[y * pitch + x] = (x < size / 2 && y < size / 2) ? colour : 0x00FFFFFFu;
    texture->Unlock();
    return texture;
}

uint32_t FramePixel(int x, int y)
{
    int width = 0, height = 0;
    const std::vector<uint32_t> frame = compat::test::LastPresentedFrame(&width, &height);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xDEADBEEF;
    return frame[static_cast<size_t>(y) * width + x] | 0xFF000000u;
}

class CursorTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        if (!StandInCreatesDevices())
            GTEST_SKIP() << "waits for the DirectDraw stand-in to create devices";
        SetAssetManager(mAssets);
        SetDisplay(800, 600, false);
        mContext = Display()->GetContext();
    }

    void TearDown() override
    {
        compat::test::ClearMousePosition();
        SetAssetManager(nullptr);
        DisplayTest::TearDown();
    }

    // Puts the mouse at client pixel (x, y).
    void MoveMouse(int x, int y)
    {
        const POINT origin = mContext->GetClientOrigin();
        compat::test::SetMousePosition(origin.x + x, origin.y + y);
    }

    // A frame; with `fill` the whole back buffer is painted blue first.
    void Frame(bool fill)
    {
        TRenderer* renderer = Renderer();
        ASSERT_TRUE(renderer->BeginDraw(false));
        if (fill)
            renderer->FillRect(TRect(0, 0, 800, 600), TVec4(0, 0, 1, 1));
        renderer->EndDraw(true);
    }

    TDXContext* mContext = nullptr;
};
} // namespace

TEST_F(CursorTest, SoftwareCursorIsDrawnAtTheMouseWithItsHotSpot)
{
    std::shared_ptr<TTexture> image = MakeCursorImage(8, kRed);
    ASSERT_TRUE(image);
    ASSERT_TRUE(mContext->SetMouseImage(image, 2, 3, false));
    MoveMouse(100, 50);
    Frame(true);

    // The red quarter covers (98..101, 47..50); the hot spot is at the mouse.
    EXPECT_EQ(FramePixel(98, 47), kRed);
    EXPECT_EQ(FramePixel(101, 50), kRed);
    EXPECT_EQ(FramePixel(102, 50), kBackground) << "transparent pixels leave the frame as it was";
    EXPECT_EQ(FramePixel(97, 47), kBackground);
    EXPECT_EQ(FramePixel(98, 46), kBackground);
    EXPECT_FALSE(mContext->mSoftwareRuns.empty());
}

TEST_F(CursorTest, NextFramePutsTheBackgroundBackWhereTheCursorWas)
{
    ASSERT_TRUE(mContext->SetMouseImage(MakeCursorImage(8, kRed), 0, 0, false));
    MoveMouse(100, 100);
    Frame(true);
    EXPECT_EQ(FramePixel(101, 101), kRed);

    // Nothing of the frame is redrawn: the cursor alone moves.
    MoveMouse(300, 200);
    Frame(false);
    EXPECT_EQ(FramePixel(101, 101), kBackground);
    EXPECT_EQ(FramePixel(301, 201), kRed);

    // Overlapping moves keep no trace of the old cursor either.
    MoveMouse(302, 202);
    Frame(false);
    EXPECT_EQ(FramePixel(300, 200), kBackground);
    EXPECT_EQ(FramePixel(303, 203), kRed);
}

TEST_F(CursorTest, TranslucentPixelsBlendPremultipliedOverTheFrame)
{
    // Half-transparent red over blue: red 255 x 128 / 255, blue 255 x 127 / 256.
    ASSERT_TRUE(mContext->SetMouseImage(MakeCursorImage(4, 0x80FF0000u), 0, 0, false));
    MoveMouse(10, 10);
    Frame(true);
    EXPECT_EQ(FramePixel(10, 10), 0xFF80007Eu);
}

TEST_F(CursorTest, TransparentImageHasNoRunsAndDrawsNothing)
{
    std::shared_ptr<TTexture> image = TTexture::CreateEmpty(8, 8, true);
    ASSERT_TRUE(image);
    ASSERT_TRUE(mContext->SetMouseImage(image, 0, 0, false));
    EXPECT_TRUE(mContext->mSoftwareRuns.empty());
    MoveMouse(40, 40);
    Frame(true);
    int width = 0, height = 0;
    const std::vector<uint32_t> frame = compat::test::LastPresentedFrame(&width, &height);
    ASSERT_EQ(width, 800);
    for (int y = 40; y < 48; ++y)
        for (int x = 40; x < 48; ++x)
            ASSERT_EQ(frame[static_cast<size_t>(y) * width + x] | 0xFF000000u, kBackground) << x << "," << y;
}

TEST_F(CursorTest, CursorNearTheEdgeIsCutToTheFrame)
{
    ASSERT_TRUE(mContext->SetMouseImage(MakeCursorImage(8, kRed), 2, 2, false));
    MoveMouse(0, 0);
    Frame(true);
    EXPECT_EQ(FramePixel(0, 0), kRed);
    EXPECT_EQ(FramePixel(1, 1), kRed);
    EXPECT_EQ(FramePixel(2, 2), kBackground);
    MoveMouse(799, 599);
    Frame(false);
    EXPECT_EQ(FramePixel(0, 0), kBackground);
    EXPECT_EQ(FramePixel(797, 597), kRed);
}

TEST_F(CursorTest, HardwareCursorTakesTheTopLeft32x32OfALargerImage)
{
    std::shared_ptr<TTexture> image = TTexture::CreateEmpty(40, 40, true);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(image->Lock(pixels, pitch));
    pixels[31 * pitch + 31] = kGreen;
    pixels[35 * pitch + 35] = kRed;
    image->Unlock();

    ASSERT_TRUE(mContext->SetMouseImage(image, 5, 6, true));
    HCURSOR cursor = mContext->GetHardwareCursor();
    ASSERT_NE(cursor, nullptr);
    std::vector<uint32_t> argb;
    int width = 0, height = 0, hotX = 0, hotY = 0;
    ASSERT_TRUE(compat::test::ReadCursorImage(cursor, &argb, &width, &height, &hotX, &hotY));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(hotX, 5);
    EXPECT_EQ(hotY, 6);
    EXPECT_EQ(argb[31 * 32 + 31], kGreen);
    EXPECT_EQ(GetCursor(), cursor);

    // Windowed, the system draws it: frames hold no software cursor.
    ASSERT_TRUE(mContext->SetMouseImage(MakeCursorImage(8, kRed), 0, 0, false));
    MoveMouse(100, 100);
    Frame(true);
    EXPECT_EQ(FramePixel(101, 101), kBackground);

    // An empty hardware slot goes back to the software image.
    ASSERT_TRUE(mContext->SetMouseImage(nullptr, 0, 0, true));
    EXPECT_EQ(mContext->GetHardwareCursor(), nullptr);
    Frame(true);
    EXPECT_EQ(FramePixel(101, 101), kRed);
}

TEST_F(CursorTest, HardwareSlotDrawnInSoftwareWinsUntilCleared)
{
    // Inside a host control the hardware slot is composed like the software image.
    TPlatform::SetSetting("activex", "1");
    ASSERT_TRUE(mContext->SetMouseImage(MakeCursorImage(8, kRed), 0, 0, false));
    ASSERT_TRUE(mContext->SetMouseImage(MakeCursorImage(8, kGreen), 0, 0, true));
    EXPECT_EQ(mContext->GetHardwareCursor(), nullptr);
    MoveMouse(50, 60);
    Frame(true);
    EXPECT_EQ(FramePixel(51, 61), kGreen);

    ASSERT_TRUE(mContext->SetMouseImage(nullptr, 0, 0, true));
    Frame(true);
    EXPECT_EQ(FramePixel(51, 61), kRed);
}

TEST_F(CursorTest, LostSurfacesRebuildTheCursorImages)
{
    // An image from a file, which comes back with the restore (the built-in arrow).
    RegisterSystemCursorImage();
    std::shared_ptr<TTexture> arrow = TTexture::GetSurfaceImage("__systemcursor__.png");
    ASSERT_TRUE(arrow);
    ASSERT_TRUE(mContext->SetMouseImage(arrow, 0, 0, false));
    ASSERT_NE(mContext->mMouseListener, nullptr) << "a listener waits for restores";
    ASSERT_FALSE(mContext->mSoftwareRuns.empty());
    const CursorRun first = mContext->mSoftwareRuns.front();
    const size_t runs = mContext->mSoftwareRuns.size();
    MoveMouse(200, 200);
    Frame(true);
    const uint32_t drawn = FramePixel(200 + first.x, 200 + first.y);
    EXPECT_NE(drawn, kBackground);

    compat::test::LoseAllSurfaces();
    // The frame notices the loss; the restore rebuilds the display and runs the
    // restore tasks, whose cursor listener makes new cursor surfaces.
    EXPECT_FALSE(Renderer()->BeginDraw(false));
    Display()->Restore();
    ASSERT_TRUE(Display()->IsReady());
    EXPECT_FALSE(mContext->mSurfacesLost);
    EXPECT_NE(mContext->mCursorSurfaces[2], nullptr);
    EXPECT_EQ(mContext->mSoftwareRuns.size(), runs);
    Frame(true);
    EXPECT_EQ(FramePixel(200 + first.x, 200 + first.y), drawn);
}

TEST_F(CursorTest, SecondConcurrentRebuildIsRefusedWithItsLogLine)
{
    ASSERT_TRUE(mContext->SetMouseImage(MakeCursorImage(8, kRed), 0, 0, false));
    mContext->mRebuildingMouseImages = true;
    mContext->RebuildMouseImages();
    mContext->mRebuildingMouseImages = false;
    EXPECT_TRUE(LogHas("Second concurrent call to RestoreMouseImage"));
}

// Under a real X server: the pointer moved by xdotool, the window's picture
// shows the cursor there.
TEST_F(CursorTest, RealWindowShowsTheCursorUnderThePointer)
{
    if (compat::IsHeadless())
        GTEST_SKIP() << "needs a real display";
    if (std::system("command -v import >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ImageMagick's import and xdotool for the screenshot";
    compat::test::ClearMousePosition();
    ASSERT_TRUE(mContext->SetMouseImage(MakeCursorImage(16, kRed), 0, 0, false));
    const std::string window = "\"$(xdotool search --name '^Quillmoor$' | head -n 1)\"";
    ASSERT_EQ(std::system(("xdotool mousemove --window " + window + " 300 200").c_str()), 0);

    const std::filesystem::path shot = mRoot / "cursor.rgb";
    const std::string command = "import -window " + window + " -depth 8 rgb:" + shot.string();
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt)
    {
        // The event fetch would pump SDL's events; here the mouse state is read directly.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        Frame(true);
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(shot, std::ios::binary);
        std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(rgb.size(), 800u * 600u * 3u);
        auto at = [&](int x, int y)
        {
            const size_t i = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
            return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
        };
        seen = at(303, 203) == (kRed & 0xFFFFFF) && at(320, 220) == (kBackground & 0xFFFFFF);
        if (!seen)
            mPlatformObject->Sleep(100);
    }
    EXPECT_TRUE(seen) << "no cursor under the pointer at 300,200";
}

namespace
{
std::vector<std::string> gRefusals;

int ThreadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}
} // namespace

// On a system that cannot show the software cursor between frames a thread
// redraws it; where that thread is refused the platform starts all the same
// (the cursor is drawn with the frames), tells why once, and ends cleanly.
TEST(CursorThread, APlatformWhoseCursorThreadIsRefusedStartsAndEnds)
{
    gRefusals.clear();
    compat::SetRefusalLog([](const char* line) { gRefusals.push_back(line); });
    compat::test::SetWindowsVersion(6, 0);
    const int threads = ThreadCount();
    compat::test::RefuseThreadStarts(EAGAIN);
    std::unique_ptr<TPlatformWin32> platform = CreatePlatformWin32(nullptr, nullptr, "--multiple", 0, true);
    compat::test::RefuseThreadStarts(0);
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(ThreadCount(), threads);
    platform.reset();
    compat::test::SetWindowsVersion(6, 1);
    compat::SetRefusalLog(nullptr);
    const std::vector<std::string> told = {"No thread could be started for the software cursor (Resource "
                                           "temporarily unavailable): the cursor is "
                                           "drawn with the frames"};
    EXPECT_EQ(gRefusals, told);
}
