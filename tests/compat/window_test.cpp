// The Win32 window stand-in (geometry, styles, parents, desktop, monitors, metrics,
// message boxes, mutexes) and presentation of the primary surface to the window.
#include "dxtestutil.h"

#include "compat/window/videointernal.h"
#include "compat/window/winmessages.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using dxtest::DxTest;

namespace
{
// An ordinary resizable framed window. WS_VISIBLE is left out, so windows made with this style
// start hidden until a test shows them.
constexpr DWORD kWindowed = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// Fixture for window behaviour without DirectDraw: a known desktop and one hidden framed window,
// 480 x 360 outside.
class WindowTest : public ::testing::Test
{
protected:
    HWND app = nullptr;
    void SetUp() override
    {
        // The window layer's state is global, so it is reset before the desktop is set up and
        // again once the window is gone.
        compat::test::Reset();
        // A 1024 x 768 desktop at 32 bits. The -1 is the colour count GetDeviceCaps reports for
        // NUMCOLORS, checked further down.
        compat::test::SetDesktop(1024, 768, -1, 32);
        app = CreateWindowExA(WS_EX_APPWINDOW, "QuillmoorWindowClass", "Quillmoor", kWindowed, 0, 0, 480, 360,
                              nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(app);
        compat::test::Reset();
    }
};
} // namespace

TEST_F(WindowTest, ClientAreaFollowsStyleAndAdjustedSize)
{
    RECT outer, client;
    ASSERT_TRUE(GetWindowRect(app, &outer));
    // CreateWindowExA takes the outer size, so 480 x 360 includes the frame and the caption.
    EXPECT_EQ(outer.right - outer.left, 480);
    EXPECT_EQ(outer.bottom - outer.top, 360);
    // The outer size AdjustWindowRectEx gives for an 800x600 client area yields exactly that.
    RECT want{0, 0, 800, 600};
    // The rectangle grows outward from the client area, so its left and top may go negative. The
    // size is therefore taken as right minus left and bottom minus top.
    ASSERT_TRUE(AdjustWindowRectEx(&want, DWORD(GetWindowLongA(app, GWL_STYLE)), FALSE,
                                   DWORD(GetWindowLongA(app, GWL_EXSTYLE))));
    // SWP_NOMOVE makes the two zeros for the position ignored, so this only resizes.
    ASSERT_TRUE(SetWindowPos(app, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(GetClientRect(app, &client));
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    // Guards the checks above: with a frame of no width, a mistake in handling the frame would go
    // unnoticed.
    EXPECT_GT(want.right - want.left, 800);
    // A popup has no frame: client and window agree.
    SetWindowLongA(app, GWL_STYLE, LONG(WS_POPUP));
    SetWindowLongA(app, GWL_EXSTYLE, LONG(WS_EX_APPWINDOW | WS_EX_TOPMOST));
    // With no frame, the outer position given here is also the client origin, which the
    // conversions below rely on.
    ASSERT_TRUE(MoveWindow(app, 10, 20, 640, 480, TRUE));
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(app, &origin));
    EXPECT_EQ(origin.x, 10);
    EXPECT_EQ(origin.y, 20);
    ASSERT_TRUE(GetClientRect(app, &client));
    EXPECT_EQ(client.right, 640);
    // The inverse conversion: (15, 25) on the screen less the origin (10, 20) gives (5, 5).
    POINT back{15, 25};
    ASSERT_TRUE(ScreenToClient(app, &back));
    EXPECT_EQ(back.x, 5);
    EXPECT_EQ(back.y, 5);
}

TEST_F(WindowTest, ReparentedWindowMeasuresFromItsHost)
{
    HWND host = CreateWindowExA(0, "Host", "host", WS_POPUP | WS_VISIBLE, 100, 50, 1000, 700, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(IsWindow(host));
    // SetParent returns the previous parent, which is the desktop window for a top-level window.
    // GetParent reports the same state as null, as the end of this test shows.
    EXPECT_EQ(SetParent(app, host), GetDesktopWindow());
    SetWindowLongA(app, GWL_EXSTYLE, 0);
    // Reparenting does not change the style, so WS_CHILD is set separately, as Win32 expects of
    // callers.
    SetWindowLongA(app, GWL_STYLE, LONG(WS_CHILD | WS_VISIBLE));
    RECT hostClient;
    ASSERT_TRUE(GetClientRect(host, &hostClient));
    // A child's position counts from its host's client area. (0, 0) therefore lands on the host's
    // own origin, (100, 50), as the conversion below confirms.
    ASSERT_TRUE(MoveWindow(app, 0, 0, hostClient.right, hostClient.bottom, TRUE));
    EXPECT_EQ(GetParent(app), host);
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(app, &origin));
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 50);
    EXPECT_TRUE(IsWindowVisible(app));
    ShowWindow(host, SW_HIDE);
    // The child still has its own WS_VISIBLE, but a window counts as visible only while its
    // parents are too.
    EXPECT_FALSE(IsWindowVisible(app));
    // Detached before the host is destroyed, because destroying a window takes its children with
    // it. The last check shows that app outlives the host.
    EXPECT_EQ(SetParent(app, nullptr), host);
    EXPECT_EQ(GetParent(app), nullptr);
    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(host));
    EXPECT_TRUE(IsWindow(app));
}

TEST_F(WindowTest, ShowActivateAndMinimise)
{
    EXPECT_FALSE(IsWindowVisible(app));
    ShowWindow(app, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(app));
    SetActiveWindow(app);
    EXPECT_EQ(GetActiveWindow(), app);
    ShowWindow(app, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(app));
    ShowWindow(app, SW_RESTORE);
    EXPECT_FALSE(IsIconic(app));
    // The test hook puts no window of the program in the foreground, as when the user switches to
    // another program.
    compat::test::SetForegroundWindow(nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    compat::test::SetForegroundWindow(app);
    EXPECT_EQ(GetForegroundWindow(), app);
}

TEST_F(WindowTest, DesktopMonitorAndMetrics)
{
    // 40 rows shorter than the desktop, so a mix-up of the work area with the full monitor
    // rectangle shows in the bottom edge.
    compat::test::SetWorkArea(RECT{0, 0, 1024, 728});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    // The sizes of the frame parts are only required to be positive, as their exact values depend
    // on the look being imitated.
    for (int m : {SM_CXEDGE, SM_CYEDGE, SM_CXFRAME, SM_CYFRAME, SM_CYCAPTION})
        EXPECT_GT(GetSystemMetrics(m), 0) << m;
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.bottom, 728);
    // Lies wholly outside the 1024 x 768 desktop, so the two flags must differ: one finds no
    // monitor, the other falls back to the nearest.
    RECT r{2000, 2000, 2100, 2100};
    EXPECT_EQ(MonitorFromRect(&r, MONITOR_DEFAULTTONULL), nullptr);
    HMONITOR m = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(m, nullptr);
    MONITORINFO info{};
    // Win32 reads cbSize to tell which version of the structure it was given, so it has to be set
    // before the call.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(m, &info));
    EXPECT_EQ(info.rcMonitor.right, 1024);
    EXPECT_EQ(info.rcWork.bottom, 728);
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    HDC screen = GetDC(nullptr);
    // Windows reports -1 for displays deeper than 8 bits per pixel, where there is no palette to
    // count.
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 768);
    ReleaseDC(nullptr, screen);
    // Switches to a palette display of 256 colours. A new device context is fetched so that the
    // answer comes from the changed desktop.
    compat::test::SetDesktop(800, 600, 256, 8);
    screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 256);
    ReleaseDC(nullptr, screen);
}

TEST_F(WindowTest, MessageBoxesAreLoggedHeadlessAndQuitIsRecorded)
{
    // With a real display and no setting that suppresses them, the calls below would open dialogs
    // and wait for somebody to click.
    if (!compat::IsHeadless() && !std::getenv("QM_NO_MESSAGEBOXES"))
        GTEST_SKIP() << "message boxes would be shown";
    std::vector<std::string> lines;
    // The sink is a lambda without captures, so it can reach the local vector only through a
    // static pointer.
    static std::vector<std::string>* sink;
    sink = &lines;
    compat::SetLogSink([](const char* line) { sink->push_back(line); });
    // With nobody to ask, the box answers at once with the affirmative button: OK here, Yes for
    // the question after it.
    EXPECT_EQ(MessageBoxA(app, "Failed to initialize window.", "Error", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Continue?", "Question", MB_YESNO), IDYES);
    // Removes the sink before lines goes out of scope, so that later log output cannot write into
    // a destroyed vector.
    compat::SetLogSink(nullptr);
    std::vector<compat::test::MessageBoxCall> boxes = compat::test::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Failed to initialize window.");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Failed to initialize window."), std::string::npos);
    // Starts at 7 so that the later 0 proves that the code was written by TakeQuitRequest.
    int code = 7;
    EXPECT_FALSE(compat::TakeQuitRequest(&code));
    PostQuitMessage(0);
    EXPECT_TRUE(compat::TakeQuitRequest(&code));
    EXPECT_EQ(code, 0);
    // A quit request is handed out once; taking it clears it.
    EXPECT_FALSE(compat::TakeQuitRequest(&code));
}

TEST(Win32Kernel, NamedMutexesAreRecursiveAndTimed)
{
    HANDLE a = CreateMutexA(nullptr, FALSE, "TDXContextMouseMutex:1:2:3:4");
    HANDLE b = CreateMutexA(nullptr, FALSE, "TDXContextMouseMutex:1:2:3:4");
    ASSERT_NE(a, nullptr);
    // The second call opens the existing mutex of that name, and here that means the same handle
    // value. It still counts as a handle of its own to close.
    EXPECT_EQ(a, b);
    EXPECT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
    // The owning thread may wait again without blocking, even with a timeout of zero. The mutex is
    // now held twice and needs two releases.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    // Both variables start with the opposite of what is expected: 0 equals WAIT_OBJECT_0, and TRUE
    // would mean that the other thread could release it. The join makes them readable afterwards.
    DWORD other = 0;
    BOOL foreignRelease = TRUE;
    std::thread(
        [&]
        {
            other = WaitForSingleObject(a, 5);
            foreignRelease = ReleaseMutex(a);
        })
        .join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_FALSE(foreignRelease);
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(ReleaseMutex(a));
    // The two waits have been paid back, so a third release fails because the thread no longer
    // owns the mutex.
    EXPECT_FALSE(ReleaseMutex(a));
    // Ownership is now free, so the same wait from another thread succeeds. That thread releases
    // it before ending and does not leave it abandoned.
    std::thread(
        [&]
        {
            other = WaitForSingleObject(a, 5);
            ReleaseMutex(a);
        })
        .join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
    // Two creations needed two closes. After the second the handle is no longer valid, which gives
    // WAIT_FAILED and not a timeout.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_FAILED);
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    // Version 6.1 is what Windows 7 reports.
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
}

// ---- Presentation -----------------------------------------------------------------------------

class PresentTest : public DxTest
{
protected:
    // The window frames are presented to; the DirectDraw object dd used with it comes from the
    // base fixture.
    HWND app = nullptr;
    void SetUp() override
    {
        // The base is set up first, and the desktop and window settings are applied on top of it.
        DxTest::SetUp();
        // Asks for presented frames to be kept, so that a test can read back the last one without
        // a real display.
        compat::test::KeepPresentedFrames(true);
        compat::test::SetDesktop(1024, 768, -1, 32);
        app = CreateWindowExA(WS_EX_APPWINDOW, "QuillmoorWindowClass", "Quillmoor", kWindowed, 40, 30, 480,
                              360, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the DirectDraw side goes down while the window it may present to
        // still exists.
        DxTest::TearDown();
        DestroyWindow(app);
    }
    // Sizes the window so its client area is width x height, and shows it.
    void ShowClientSized(int width, int height)
    {
        RECT want{0, 0, width, height};
        AdjustWindowRectEx(&want, kWindowed, FALSE, WS_EX_APPWINDOW);
        SetWindowPos(app, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        ShowWindow(app, SW_SHOW);
    }
    // The description carries no size because a primary surface takes that of the display. The
    // caller releases the surface.
    HRESULT CreatePrimary(IDirectDrawSurface7** primary)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        return dd->CreateSurface(&d, primary, nullptr);
    }
    // A full-screen primary with one back buffer, as the game flips it.
    HRESULT CreateFlipChain(IDirectDrawSurface7** front)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        // DirectDraw wants FLIP and COMPLEX together for a primary with back buffers. The whole
        // chain is created by this one call, and the back buffer is then fetched as an attached
        // surface.
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        return dd->CreateSurface(&d, front, nullptr);
    }
    // The shown window in the 800 x 600 mode, exclusive, with its flip chain.
    void EnterFullScreen(IDirectDrawSurface7** front)
    {
        // The order matters: DirectDraw changes the display mode for an exclusive owner, and the
        // chain is made last so that it has the size and format of the new mode.
        ShowWindow(app, SW_SHOW);
        // A failed ASSERT returns from this helper only, not from the test that called it. Callers
        // therefore check HasFatalFailure before using the surface.
        ASSERT_EQ(dd->SetCooperativeLevel(app, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);
        SetWindowLongA(app, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
        ASSERT_EQ(CreateFlipChain(front), DD_OK);
    }
};

// A small frame, and a whole 800 x 600 one at a client origin that is not 16-byte
// aligned in the primary's rows (the copy of a large frame takes streaming stores).
TEST_F(PresentTest, WindowedBltReachesTheWindow)
{
    const struct
    {
        // Client width and height, and the x position of the window's outer edge. The client
        // origin lies further right by the width of the frame.
        int w, h, x;
    } sizes[] = {{64, 48, 40}, {800, 600, 41}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.w);
        ShowClientSized(size.w, size.h);
        SetWindowPos(app, nullptr, size.x, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ASSERT_EQ(dd->SetCooperativeLevel(app, DDSCL_NORMAL), DD_OK);
        IDirectDrawSurface7* primary = nullptr;
        ASSERT_EQ(CreatePrimary(&primary), DD_OK);
        IDirectDrawClipper* clipper = nullptr;
        ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
        ASSERT_EQ(clipper->SetHWnd(0, app), DD_OK);
        ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
        // The primary keeps its own reference to the clipper, so the local one can be given up at
        // once.
        clipper->Release();
        IDirectDrawSurface7* back =
            MakeSurface(size.w, size.h, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        DDSURFACEDESC2 l{};
        l.dwSize = sizeof l;
        ASSERT_EQ(back->Lock(nullptr, &l, DDLOCK_WAIT, nullptr), DD_OK);
        // Each pixel holds its own index, so one that is moved, skipped or repeated is
        // recognisable. In the 64-wide frame, x = 5 and y = 2 gives 2 * 64 + 5 = 133. The largest
        // index, 479999, still fits in the 24 colour bits. Rows are stepped by lPitch, which may
        // be more than the width.
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch)[x] =
                    uint32_t(y * size.w + x);
        back->Unlock(nullptr);
        RECT client;
        GetClientRect(app, &client);
        // A blit to the primary takes desktop coordinates, so both corners of the client area are
        // converted to the screen.
        POINT tl{0, 0}, br{client.right, client.bottom};
        ClientToScreen(app, &tl);
        ClientToScreen(app, &br);
        RECT screen{tl.x, tl.y, br.x, br.y};
        int before = compat::test::PresentedFrameCount();
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        // These effects are read only because DDBLT_DDFX is passed to the blit as well.
        fx.dwDDFX = DDBLTFX_NOTEARING;
        ASSERT_EQ(primary->Blt(&screen, back, nullptr, DDBLT_WAIT | DDBLT_DDFX, &fx), DD_OK);
        EXPECT_EQ(compat::test::PresentedFrameCount(), before + 1);
        int w = 0, h = 0;
        std::vector<uint32_t> frame = compat::test::LastPresentedFrame(&w, &h);
        ASSERT_EQ(w, size.w);
        ASSERT_EQ(h, size.h);
        // The top byte carries no colour in this format, so it is masked off before comparing.
        for (int i = 0; i < size.w * size.h; ++i)
            ASSERT_EQ(frame[size_t(i)] & 0xFFFFFF, uint32_t(i)) << i;
        // The primary is the desktop: the frame sits at the client's screen position,
        // and the desktop beside it is untouched.
        std::vector<uint32_t> desktop = Read(primary);
        // Runs from one column left of the frame to one column right of it. Those two must still
        // be 0, which catches a copy that spills over its edges. The desktop is 1024 pixels wide,
        // hence the row step in the index.
        for (int y = 0; y < size.h; ++y)
            for (int x = -1; x <= size.w; ++x)
            {
                const uint32_t want = x < 0 || x == size.w ? 0u : uint32_t(y * size.w + x);
                ASSERT_EQ(desktop[size_t(tl.y + y) * 1024 + size_t(tl.x + x)] & 0xFFFFFF, want)
                    << x << "," << y;
            }
        back->Release();
        primary->Release();
    }
}

TEST_F(PresentTest, FullScreenFlipSwapsAndPresents)
{
    ASSERT_EQ(dd->SetCooperativeLevel(app, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    // The reported screen size follows the mode that was set, not the desktop's 1024.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    DDSURFACEDESC2 mode{};
    mode.dwSize = sizeof mode;
    ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
    IDirectDrawSurface7* front = nullptr;
    ASSERT_EQ(CreateFlipChain(&front), DD_OK);
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    IDirectDrawSurface7* back = nullptr;
    // GetAttachedSurface adds a reference, so back is released separately from front.
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    Fill(front, 0);
    // 0xF800 is full red in the 5-6-5 format of a 16-bit mode, with black in the front buffer to
    // tell them apart.
    Fill(back, 0xF800);
    int before = compat::test::PresentedFrameCount();
    ASSERT_EQ(front->Flip(nullptr, 0), DD_OK);
    // The flip exchanges the contents, while the interface pointers keep their roles: front is
    // still what is shown and now reads red.
    EXPECT_EQ(Read(front)[0], 0xF800u);
    EXPECT_EQ(Read(back)[0], 0u); // the back buffer keeps the previous front
    EXPECT_EQ(compat::test::PresentedFrameCount(), before + 1);
    int w = 0, h = 0;
    std::vector<uint32_t> frame = compat::test::LastPresentedFrame(&w, &h);
    EXPECT_EQ(w, 640);
    // Presented frames are 32-bit. The five red bits, all set, widen to 0xFF, and alpha is filled
    // in as opaque.
    EXPECT_EQ(frame[0], 0xFFFF0000u);
    // Another DirectDraw object cannot take the display while this one holds it.
    IDirectDraw7* other = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&other), IID_IDirectDraw7, nullptr),
              DD_OK);
    // Exclusive mode is held by one DirectDraw object at a time, even when a second one asks for
    // the same window.
    EXPECT_EQ(other->SetCooperativeLevel(app, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_EXCLUSIVEMODEALREADYSET);
    other->Release();
    back->Release();
    front->Release();
    ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
    // Restoring brings back the size of the desktop set in SetUp.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

// The exclusive window covers the mode from the screen's origin, wherever the
// window stood before (as after going windowed and back): the client origin the
// mouse is read against is the one the display uses in full screen, (0, 0).
TEST_F(PresentTest, ExclusiveModeMovesTheWindowToTheScreensOrigin)
{
    ShowClientSized(800, 600);
    // Away from the origin on both axes and by different amounts, so an axis left unmoved or
    // swapped would show.
    SetWindowPos(app, nullptr, 112, 93, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_EQ(dd->SetCooperativeLevel(app, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DD_OK);
    // Removes the frame, as the game does in full screen. Client and outer rectangle then agree,
    // and the size check below can use the outer one.
    SetWindowLongA(app, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
    POINT origin{0, 0};
    ClientToScreen(app, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    RECT outer{};
    GetWindowRect(app, &outer);
    EXPECT_EQ(outer.right - outer.left, 800);
    EXPECT_EQ(outer.bottom - outer.top, 600);
    dd->RestoreDisplayMode();
}

TEST(FitPicture, LargestCentredRectangleWithTheAspectKept)
{
    // A picture of pw x ph, an output of ow x oh and the rectangle expected in it. For 1280 x 1024
    // the scales are 1.6 across and about 1.71 down. The smaller one is used, giving 1280 x 960,
    // and the 64 rows left over are split into 32 above and 32 below. An output of no size gives
    // an empty rectangle instead of a division by zero.
    struct Case
    {
        int pw, ph, ow, oh;
        compat::PictureRect want;
    } cases[] = {
        {800, 600, 800, 600, {0, 0, 800, 600}},       // same size: the whole output
        {800, 600, 1280, 1024, {0, 32, 1280, 960}},   // bars above and below
        {800, 600, 1920, 1080, {240, 0, 1440, 1080}}, // bars left and right
        {800, 600, 1000, 600, {100, 0, 800, 600}},    // a window stretched only sideways
        {800, 600, 400, 400, {0, 50, 400, 300}},      // smaller than the picture
        {800, 600, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Names the output size in a failure message, as the picture is 800 x 600 in all the
        // cases.
        SCOPED_TRACE(std::to_string(c.ow) + "x" + std::to_string(c.oh));
        compat::PictureRect r = compat::FitPicture(c.pw, c.ph, c.ow, c.oh);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

// The real-display tests below run through either way to the screen: the
// window's own surface and an SDL renderer's streaming texture.
class PresentPathTest : public PresentTest, public ::testing::WithParamInterface<compat::test::PresentPath>
{
protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        // Chosen after the base SetUp, so that nothing done there can replace the choice, and
        // before the test presents a frame.
        compat::test::SetPresentPath(GetParam());
    }
};

// Needs a real display (run under xvfb-run with SDL_VIDEODRIVER=x11); skipped headless.
TEST_P(PresentPathTest, RealWindowShowsThePresentedFrame)
{
    if (compat::IsHeadless())
        GTEST_SKIP() << "no display";
    ShowClientSized(800, 600);
    ASSERT_EQ(dd->SetCooperativeLevel(app, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(CreatePrimary(&primary), DD_OK);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, app);
    primary->SetClipper(clipper);
    clipper->Release();
    // Makes the device whose render target, target, is cleared and drawn to below, in the same
    // size as the client area so that no scaling is involved.
    MakeDevice(800, 600);
    SetBlend(1);
    Fill(target, 0);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(Quad(100, 100, 300, 250, 0xFFFF8000), D3D_OK);
    ASSERT_EQ(Quad(400, 300, 700, 550, 0xFF0080FF), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    RECT client;
    GetClientRect(app, &client);
    POINT tl{0, 0}, br{client.right, client.bottom};
    ClientToScreen(app, &tl);
    ClientToScreen(app, &br);
    // The client area in desktop coordinates, which is what the primary is addressed in.
    RECT screen{tl.x, tl.y, br.x, br.y};
    ASSERT_EQ(primary->Blt(&screen, target, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    int w = 0, h = 0;
    std::vector<uint32_t> shown = compat::test::ReadWindowPixels(&w, &h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    std::vector<uint32_t> drawn = Read(target);
    int diff = 0;
    // Counts the differing pixels instead of stopping at the first, so a failure tells a stray
    // pixel from a wrong frame.
    for (size_t i = 0; i < drawn.size(); ++i)
        diff += (shown[i] & 0xFFFFFF) != (drawn[i] & 0xFFFFFF);
    EXPECT_EQ(diff, 0);
    // Pixel (150, 150) lies inside the first quad. Without this check, two frames that were both
    // black would also match.
    EXPECT_EQ(shown[150 * 800 + 150] & 0xFFFFFF, 0xFF8000u);
    primary->Release();
}

// Needs a real display; skipped headless. A frame that differs from the one on
// screen in a small rectangle is sent as that rectangle only: the window then
// shows the whole new frame.
TEST_P(PresentPathTest, RealWindowShowsAFrameChangedInARectangle)
{
    if (compat::IsHeadless())
        GTEST_SKIP() << "no display";
    ShowClientSized(800, 600);
    std::vector<uint32_t> frame(800 * 600);
    // Multiplying by this large odd constant scatters the values, so neighbouring pixels differ
    // and a frame shifted by a pixel or a row cannot pass.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    // The first call puts the whole frame on screen, for the second to be compared with. The last
    // argument is the row length in pixels.
    compat::PresentToWindow(app, frame.data(), 800, 600, 800);
    // Changes 360 x 260 pixels starting at (221, 171). The exclusive or alters each of them for
    // certain, and the odd edges would show a rectangle that was rounded inwards.
    for (int y = 171; y < 431; ++y)
        for (int x = 221; x < 581; ++x)
            frame[size_t(y) * 800 + x] ^= 0x00A5A5A5;
    compat::PresentToWindow(app, frame.data(), 800, 600, 800);
    int w = 0, h = 0;
    std::vector<uint32_t> shown = compat::test::ReadWindowPixels(&w, &h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    int diff = 0;
    // The frame's values were cut to 24 bits and the exclusive or keeps them there, so only the
    // window's side needs masking.
    for (size_t i = 0; i < frame.size(); ++i)
        diff += (shown[i] & 0xFFFFFF) != frame[i];
    EXPECT_EQ(diff, 0);
}

// Needs a real display; skipped headless. Full screen: the flipped frame fills the screen.
TEST_P(PresentPathTest, RealFullScreenShowsTheFlippedFrame)
{
    if (compat::IsHeadless())
        GTEST_SKIP() << "no display";
    IDirectDrawSurface7* front = nullptr;
    EnterFullScreen(&front);
    // EnterFullScreen may have stopped halfway, leaving front null.
    ASSERT_FALSE(HasFatalFailure());
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    // The X server resizes the window to the screen asynchronously: present again
    // until the change has arrived.
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    // At most 40 tries with pauses of 50 ms, so about two seconds of waiting before the checks
    // below decide.
    for (int tries = 0; tries < 40; ++tries)
    {
        // Filled again on each try, because the flip leaves the previous front's contents in the
        // back buffer.
        Fill(back, 0x00FF0000);
        ASSERT_EQ(front->Flip(nullptr, 0), DD_OK);
        shown = compat::test::ReadWindowPixels(&w, &h);
        // The size is tested before indexing, since an unready window may give no pixels. The
        // centre is read because it belongs to the picture even where scaling leaves bars at the
        // edges.
        if (w > 0 && h > 0 && (shown[size_t(h / 2) * w + w / 2] & 0xFFFFFF) == 0xFF0000u)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(shown[size_t(h / 2) * w + w / 2] & 0xFFFFFF, 0xFF0000u);
    back->Release();
    front->Release();
    dd->RestoreDisplayMode();
}

// Runs each PresentPathTest twice, once for either way to the screen.
INSTANTIATE_TEST_SUITE_P(SurfaceAndTexture, PresentPathTest,
                         ::testing::Values(compat::test::PresentPath::WindowSurface,
                                           compat::test::PresentPath::StreamingTexture));

// Needs a real display; skipped headless. Full screen on a larger screen: the
// mode's picture is scaled onto it, and the mouse reads in the picture's pixels.
TEST_F(PresentTest, RealFullScreenMouseReadsTheModesPixels)
{
    if (compat::IsHeadless())
        GTEST_SKIP() << "no display";
    IDirectDrawSurface7* front = nullptr;
    EnterFullScreen(&front);
    ASSERT_FALSE(HasFatalFailure());
    POINT origin{0, 0};
    ClientToScreen(app, &origin);
    POINT read{-1, -1};
    for (int tries = 0; tries < 40; ++tries)
    {
        ASSERT_EQ(front->Flip(nullptr, 0), DD_OK);
        // Aims at picture pixel (600, 450), and does so again on each try, as a resize still under
        // way can change the mapping.
        SetCursorPos(origin.x + 600, origin.y + 450);
        MSG msg;
        // Empties the message queue, so that pending pointer and window events are handled before
        // the position is read.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        GetCursorPos(&read);
        // Two pixels of tolerance, because going to screen pixels and back rounds when the mode is
        // scaled.
        if (std::abs(read.x - origin.x - 600) <= 2 && std::abs(read.y - origin.y - 450) <= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NEAR(read.x - origin.x, 600, 2);
    EXPECT_NEAR(read.y - origin.y, 450, 2);
    front->Release();
    dd->RestoreDisplayMode();
}

// Needs a real display; skipped headless. A window manager that ignores the size
// hints makes the window wider than its client area: the picture keeps its aspect
// between black bars, and the mouse reads in the picture's pixels.
TEST_F(PresentTest, RealStretchedWindowKeepsTheAspectAndMapsTheMouse)
{
    if (compat::IsHeadless())
        GTEST_SKIP() << "no display";
    ShowClientSized(800, 600);
    ASSERT_EQ(dd->SetCooperativeLevel(app, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(CreatePrimary(&primary), DD_OK);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, app);
    primary->SetClipper(clipper);
    clipper->Release();
    IDirectDrawSurface7* back = MakeSurface(800, 600, dxtest::Xrgb8888(), DDSCAPS_OFFSCREENPLAIN);
    Fill(back, 0x00FF0000);
    POINT origin{0, 0};
    ClientToScreen(app, &origin);
    // Keeps to 800 x 600 although the window is about to grow: the program still believes in the
    // client area it asked for.
    RECT screen{origin.x, origin.y, origin.x + 800, origin.y + 600};

    // The X server applies the new size some time later: present until it shows.
    SDL_Window* window = compat::AppSdlWindow();
    ASSERT_NE(window, nullptr);
    // Resizes through SDL directly and not through SetWindowPos, so the change comes from outside
    // as it would from a window manager.
    SDL_SetWindowSize(window, 1000, 600);
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    // A deadline instead of a fixed wait: the loop ends as soon as the size is there, and a slow
    // display gets up to 20 seconds.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        // Presents on each round, so the frame read back was drawn for the window's current size.
        ASSERT_EQ(primary->Blt(&screen, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        shown = compat::test::ReadWindowPixels(&w, &h);
        if (w == 1000 && h == 600)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    ASSERT_EQ(w, 1000);
    ASSERT_EQ(h, 600);
    // Bars of 100 pixels each side, the picture unscaled between them.
    for (int x : {0, 99, 900, 999})
        EXPECT_EQ(shown[size_t(300) * 1000 + size_t(x)] & 0xFFFFFF, 0u) << x;
    // The spare width, 1000 - 800 = 200, gives 100 on each side. Columns 99 and 100, and 899 and
    // 900, are the pixels on either side of the two edges, so a bar that is off by one fails.
    for (int x : {100, 500, 899})
        EXPECT_EQ(shown[size_t(300) * 1000 + size_t(x)] & 0xFFFFFF, 0xFF0000u) << x;

    // The pointer 700 window pixels in is picture pixel 600.
    POINT read{-1, -1};
    until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
    {
        // SDL counts window pixels. Taking off the left bar gives 700 - 100 = 600, and y stays 450
        // because there are no bars above or below.
        SDL_WarpMouseInWindow(window, 700, 450);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        GetCursorPos(&read);
        // An exact match is possible here, since the picture is shown unscaled.
        if (read.x - origin.x == 600 && read.y - origin.y == 450)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_EQ(read.x - origin.x, 600);
    EXPECT_EQ(read.y - origin.y, 450);
    // And back: the pointer put on picture pixel 200 lands 300 window pixels in.
    SetCursorPos(origin.x + 200, origin.y + 100);
    until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // -1 lies outside the window, so a position never filled in cannot pass as a match.
    int sx = -1, sy = -1;
    do
    {
        // SDL_GetMouseState returns the position SDL last heard of, relative to the window, so
        // events have to be pumped before it can change.
        SDL_PumpEvents();
        SDL_GetMouseState(&sx, &sy);
        if (sx == 300 && sy == 100)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_EQ(sx, 300);
    EXPECT_EQ(sy, 100);
    back->Release();
    primary->Release();
}
