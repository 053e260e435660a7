// When the event loop reads the window system's connection.
#include "compat/window/pumpgate.h"
#include "compat/window/winmessages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PumpDue, ReadsTheConnectionOnlyWhenItHasSomethingOrUpkeepIsDue)
{
    using compat::PumpSignals;
    auto make = [](bool watched, DWORD since)
    {
        PumpSignals s;
        s.pumpedBefore = true;
        s.watched = watched;
        s.sinceLastPump = since;
        return s;
    };
    struct Case
    {
        const char* name;
        PumpSignals signals;
        bool due;
    };
    std::vector<Case> cases = {
        {"first look", PumpSignals{}, true},
        {"watched, idle", make(true, 99), false},
        {"watched, upkeep", make(true, 100), true},
        {"other driver, within the interval", make(false, 7), false},
        {"other driver, interval passed", make(false, 8), true},
    };
    PumpSignals readable = make(true, 1), queued = make(true, 1), calls = make(true, 1);
    readable.readable = true;
    queued.queued = true;
    calls.windowCalls = true;
    cases.push_back({"socket readable", readable, true});
    cases.push_back({"queued in Xlib", queued, true});
    cases.push_back({"frame shown or window call", calls, true});
    // Without a watched connection the X11 answers are not asked for, nor count.
    PumpSignals unwatched = make(false, 1);
    unwatched.windowCalls = true;
    cases.push_back({"other driver, window call", unwatched, false});
    for (const Case& c : cases)
        EXPECT_EQ(compat::PumpDue(c.signals), c.due) << c.name;
}

// Headless (SDL's dummy driver) and without a window there is no connection to
// watch: the interval rule holds.
TEST(X11ConnectionWatch, OnlyAnX11WindowIsWatched)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    compat::X11ConnectionWatch watch;
    EXPECT_FALSE(watch.Watch(nullptr));
    EXPECT_FALSE(watch.Queued());
    EXPECT_FALSE(watch.Readable());
    SDL_Window* window = SDL_CreateWindow("watch", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const bool x11 = SDL_GetCurrentVideoDriver() && std::string(SDL_GetCurrentVideoDriver()) == "x11";
    EXPECT_EQ(watch.Watch(window), x11);
    if (!x11)
    {
        EXPECT_FALSE(watch.Queued());
        EXPECT_FALSE(watch.Readable());
    }
    // Asked again for the same window it keeps its answer; without a window
    // it lets the connection go.
    EXPECT_EQ(watch.Watch(window), x11);
    EXPECT_FALSE(watch.Watch(nullptr));
    EXPECT_FALSE(watch.Queued());
    EXPECT_FALSE(watch.Readable());
    EXPECT_EQ(watch.Wait(0), -1);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The event loop's idle wait answers a timeout once its time has passed; an
// unwatched connection cannot be waited on, and its wait is a plain sleep.
TEST(X11ConnectionWatch, TheIdleWaitLastsItsTimeWithoutAConnection)
{
    compat::X11ConnectionWatch watch;
    EXPECT_EQ(watch.Wait(1), -1);
    const Uint64 start = SDL_GetTicks64();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, 0), WAIT_TIMEOUT);
    EXPECT_GE(SDL_GetTicks64() - start, 20u);
}
