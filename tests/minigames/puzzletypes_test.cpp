// The assembly, persuasion and torn-picture views are made by the window
// manager's registry under their class names, so the screen scripts build
// them.
#include <gtest/gtest.h>

#include "game/framework/windowtypes.h"
#include "game/minigames/equipmentview.h"
#include "game/minigames/lineview.h"
#include "game/minigames/tornpictureview.h"
#include "tests/screens/screensfixture.h"
#include "ui/twindowscript.h"

namespace
{

class PuzzleTypesTest : public ScreensTest
{
};

TEST_F(PuzzleTypesTest, ThePuzzleViewsAreRegisteredByName)
{
    RegisterWindowTypes();
    TWindowScript* script = mManager->GetWindowScript();
    ASSERT_TRUE(script);
    EXPECT_EQ(script->GetWindowCreator("EquipmentView"), &EquipmentView::Create);
    EXPECT_EQ(script->GetWindowCreator("LineView"), &LineView::Create);
    EXPECT_EQ(script->GetWindowCreator("TornPictureView"), &TornPictureView::Create);
}

} // namespace
