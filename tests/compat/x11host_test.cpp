// The application window embedded in a host program's X11 window: any client of
// the display may destroy it there, the host's window staying or going with it.
#include "compat/testhooks.h"
#include "compat/window/windows.h"
#include "compat/window/x11host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Last: its macros (None, Bool, Status) clash with names of the headers above.
#include <X11/Xlib.h>

namespace
{

// The one window inside the host's, as another client of the display sees it.
Window OnlyChild(Display* d, Window host)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, host, &root, &parent, &children, &count))
        return 0;
    Window child = count == 1 ? children[0] : 0;
    if (children)
        XFree(children);
    return child;
}

// Whether the window stops being a window within two seconds: its destruction
// comes as an event, which may still be on its way when first asked.
bool GoesAway(HWND window)
{
    for (int i = 0; i < 200 && IsWindow(window); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !IsWindow(window);
}

} // namespace

// Needs a real display (run under xvfb-run with SDL_VIDEODRIVER=x11); skipped headless.
// The host program is another client of the display here: it destroys the
// game's window alone, then (with a second game window inside) its own.
TEST(X11HostTest, RealEmbeddedWindowDestroyedByAnotherClientIsNoLongerAWindow)
{
    if (compat::IsHeadless())
        GTEST_SKIP() << "no display";
    compat::test::Reset();
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window hostX = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(other, hostX);
    XSync(other, False);
    HWND host = compat::AdoptForeignWindow(hostX);
    ASSERT_NE(host, nullptr);

    for (bool hostGoes : {false, true})
    {
        SCOPED_TRACE(hostGoes ? "the host's window goes" : "the game's window goes alone");
        HWND app = CreateWindowExA(0, "QuillmoorWindowClass", "Quillmoor", WS_CHILD | WS_VISIBLE, 0, 0, 480,
                                   360, host, nullptr, nullptr, nullptr);
        ASSERT_NE(app, nullptr);
        Window appX = OnlyChild(other, hostX);
        ASSERT_NE(appX, 0u);
        // A window made after one was destroyed is a window.
        EXPECT_TRUE(IsWindow(app));
        XDestroyWindow(other, hostGoes ? hostX : appX);
        XSync(other, False);
        EXPECT_TRUE(GoesAway(app));
        EXPECT_EQ(IsWindow(host) != FALSE, !hostGoes);
        // Its record is let go of without waiting on the dead window.
        EXPECT_TRUE(DestroyWindow(app));
    }
    XCloseDisplay(other);
    compat::test::Reset();
}
