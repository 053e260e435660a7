// The game's process entry: the game's engine settings, then the engine with
// the game's main function.
#include <string>

#include "compat/system/hostprocess.h"
#include "game/framework/gamemain.h"
#include "win32/tplatformwin32.h"

int main(int argc, char** argv)
{
    std::string line = compat::BuildCommandLine(argc, argv);
    ConfigureEngineSettings();
    EngineMain(nullptr, nullptr, line.c_str(), 1, GameMain, false);
    // The engine returns without running the game when it could not start;
    // a game driven by an input script that failed reports that too.
    return GameMainResult() == 0 ? 0 : 1;
}
