/*
 * Checks that one call to RegisterWindowTypes gives the window script the expected creator for
 * each listed type name and leaves a Lua function among the globals.
 */
#include <gtest/gtest.h>

#include "game/framework/customtextedit.h"
#include "game/framework/hiscore.h"
#include "game/framework/rolloverwindow.h"
#include "game/framework/serversubmit.h"
#include "game/framework/tutorialpopup.h"
#include "game/framework/windowtypes.h"
#include "game/hidden/hiddengame.h"
#include "game/hidden/hiddengameover.h"
#include "game/screens/demomenu.h"
#include "game/screens/mainmenu.h"
#include "lua/lua.h"
#include "tests/game/screenfixture.h"
#include "ui/twindowscript.h"

namespace
{

// The one entry point reaches every folder's types, the scene's result
// screen and the menus among them, and the game's "TextEdit" wins over the engine's.
TEST_F(GameScreenTest, RegisterWindowTypesRegistersEveryFolderType)
{
    TWindowScript* script = mManager->GetWindowScript();
    ASSERT_TRUE(script);
    RegisterWindowTypes();
    struct Case
    {
        // The name layouts use, which can differ from the class: "SubmitWindow" is made by
        // ServerSubmit.
        const char* type;
        TWindow* (*creator)();
    } cases[] = {
        {"HiscoreWindow", &Hiscore::Create},
        {"TextEdit", &CustomTextEdit::Create},
        {"RolloverWindow", &RolloverWindow::Create},
        {"TutorialPopup", &TutorialPopup::Create},
        {"HiddenGame", &HiddenGame::Create},
        {"HiddenGameOver", &HiddenGameOver::Create},
        {"SubmitWindow", &ServerSubmit::Create},
        {"HiddenGameOverView", &HiddenGameOverView::Create},
        {"MainMenu", &MainMenu::Create},
        {"MainMenuView", &MainMenuView::Create},
        {"DemoMenu", &DemoMenu::Create},
        {"DemomenuView", &DemomenuView::Create},
    };
    // Creators are compared as function pointers, so no window is built; a "TextEdit" still bound
    // to another creator fails here.
    for (const Case& c : cases)
        EXPECT_EQ(script->GetWindowCreator(c.type), c.creator) << c.type;
    lua_State* L = script->GetState();
    lua_pushstring(L, "GetLuaServerSubmitSetupVars");
    // Replaces the pushed name with the global's value, or nil when it is absent, so one pop
    // afterwards leaves the Lua stack as it was.
    lua_gettable(L, LUA_GLOBALSINDEX);
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 1);
}

} // namespace
