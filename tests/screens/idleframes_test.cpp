// The idle main menu as the game's loop runs it, an idle event every
// millisecond on the manual clock, drawing through the real renderer: a frame
// that would show the picture already on screen is neither drawn nor
// presented, while a button lit by the mouse still is.
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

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

    // The loop idling for `ms` milliseconds; `each` runs after every one.
    void Idle(uint32_t ms, const std::function<void(uint32_t)>& each = nullptr)
    {
        for (uint32_t t = 0; t < ms; ++t)
        {
            Tick(1);
            if (each)
                each(t);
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
    Idle(900);
    EXPECT_EQ(Presented(), presented);

    const int shown = Shown();
    Send(kEventMouseMove, 0, 180, 349);
    ASSERT_EQ(View()->GetButton(0)->GetState(), HudButton::kHover);
    Tick(1);
    EXPECT_EQ(Presented(), presented + 1);
    EXPECT_EQ(Shown(), shown + 1);
    presented = Presented();
    Idle(900);
    EXPECT_LE(Presented(), presented + 1);
}

} // namespace
