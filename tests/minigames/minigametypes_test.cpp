// The mini-game window types by name: the nine controllers and the result
// screen are made by the window manager's registry under their class names.
#include <gtest/gtest.h>

#include "game/framework/windowtypes.h"
#include "game/minigames/minigame.h"
#include "game/minigames/minigameover.h"
#include "tests/screens/screensfixture.h"
#include "ui/twindowscript.h"

namespace
{

class MiniGameTypesTest : public ScreensTest
{
};

TEST_F(MiniGameTypesTest, EveryControllerAndTheResultScreenAreRegisteredByName)
{
    RegisterWindowTypes();
    TWindowScript* script = mManager->GetWindowScript();
    ASSERT_TRUE(script);
    const struct
    {
        const char* type;
        TWindow* (*creator)();
    } types[] = {{"EquipmentGame", &EquipmentGame::Create},
                 {"HeadlineGame", &HeadlineGame::Create},
                 {"LineGame", &LineGame::Create},
                 {"PhotoExposeGame", &PhotoExposeGame::Create},
                 {"PhotoPourGame", &PhotoPourGame::Create},
                 {"PhotoShakeGame", &PhotoShakeGame::Create},
                 {"TornPictureGame", &TornPictureGame::Create},
                 {"WordSearchGame", &WordSearchGame::Create},
                 {"WriteGame", &WriteGame::Create},
                 {"MiniGameOver", &MiniGameOver::Create}};
    for (const auto& t : types)
        EXPECT_EQ(script->GetWindowCreator(t.type), t.creator) << t.type;
}

} // namespace
