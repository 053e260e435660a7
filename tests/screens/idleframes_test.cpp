// The idle main menu as the game's loop runs it: an idle event about every
// millisecond, drawing through the real renderer. A frame that would show the
// picture already on screen is neither drawn nor presented, while a button lit
// by the mouse, and each new picture of the menu's movie, still is.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/tclock.h"
#include "compat/window/windows.h"
#include "game/framework/hudbutton.h"
#include "render/tanimatedsprite.h"
#include "tests/screens/menufixture.h"
#include "ui/twindowhost.h"

namespace
{

class IdleFramesTest : public MenuTest
{
protected:
    // The frames handed to the window, and of those the ones that changed it.
    static int Presented() { return compat::GetPresentCounts().handed; }
    static int Shown() { return compat::GetPresentCounts().shown; }

    // The loop idling for `ms` milliseconds; `each` runs after every turn
    // with the time idled so far. The frames are paced by the platform's
    // clock, which is the real one, and the animations by the engine clock,
    // which the fixture steps by hand: the two are kept together here, as
    // they are one clock in the game. (Stepped ahead of the real clock, the
    // movie would move on several times between two frames the pace allows.)
    void Idle(uint32_t ms, const std::function<void(uint32_t)>& each = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        uint32_t idled = 0;
        while (idled < ms)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const uint32_t real = std::min<uint32_t>(
                ms, static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count()));
            const uint32_t step = real > idled ? real - idled : 1;
            idled += step;
            Tick(step);
            if (each)
                each(idled);
        }
    }
};

// A still menu (its movie held) draws nothing; the mouse coming over a
// button lights it, and that is drawn at once.
TEST_F(IdleFramesTest, AButtonLitByTheMouseIsDrawnOnAStillMenu)
{
    OpenMenu();
    TAnimatedSprite* movie = View() ? View()->GetMovie() : nullptr;
    ASSERT_TRUE(movie);
    movie->Pause(true, -1);
    Idle(1100);
    int presented = Presented();
    int shown = Shown();
    Idle(900);
    // At most the frame drawn once a second whatever the probes say, and it
    // changes nothing on screen.
    EXPECT_LE(Presented(), presented + 1);
    EXPECT_EQ(Shown(), shown);
    presented = Presented();
    shown = Shown();

    // The lit button is on screen with the next frame the pace allows.
    Send(kEventMouseMove, 0, 180, 349);
    ASSERT_EQ(View()->GetButton(0)->GetState(), HudButton::kHover);
    Idle(13);
    EXPECT_GE(Presented(), presented + 1);
    EXPECT_EQ(Shown(), shown + 1);
    // Then still again: a frame that finds the picture unchanged, and the one
    // a second, at most.
    presented = Presented();
    Idle(900);
    EXPECT_LE(Presented(), presented + 2);
    EXPECT_EQ(Shown(), shown + 1);
}

// The menu's movie is drawn at its own pace on an otherwise still menu:
// every new picture of it is presented soon after it comes, and nothing is
// presented between two of them.
TEST_F(IdleFramesTest, EachPictureOfTheMenuMovieIsPresented)
{
    OpenMenu();
    TAnimatedSprite* movie = View() ? View()->GetMovie() : nullptr;
    ASSERT_TRUE(movie);
    Idle(1500);
    std::vector<uint32_t> changes, presents;
    int frame = movie->GetCurrentFrame();
    int presented = Presented();
    Idle(3000, [&](uint32_t t) {
        if (movie->GetCurrentFrame() != frame)
        {
            frame = movie->GetCurrentFrame();
            changes.push_back(t);
        }
        if (Presented() != presented)
        {
            presented = Presented();
            presents.push_back(t);
        }
    });
    std::string trace;
    for (uint32_t t : changes)
        trace += " c" + std::to_string(t);
    for (uint32_t t : presents)
        trace += " p" + std::to_string(t);
    SCOPED_TRACE(trace);
    // The movie moves on about every 150 ms.
    ASSERT_GE(changes.size(), 15u);
    for (size_t i = 0; i + 1 < changes.size(); ++i)
    {
        // Each picture is presented before the next one comes.
        auto next = std::lower_bound(presents.begin(), presents.end(), changes[i]);
        ASSERT_NE(next, presents.end()) << changes[i];
        EXPECT_LT(*next, changes[i + 1]) << changes[i];
    }
    // One frame per picture, besides the one a second drawn whatever the
    // probes say.
    EXPECT_LE(presents.size(), changes.size() + 4);
}

} // namespace
