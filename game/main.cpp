// The game's process entry: the game's engine settings, then the engine with
// the game's main function.
#include <new>
#include <string>

#include "base/log.h"
#include "compat/system/hostprocess.h"
#include "compat/system/processlimits.h"
#include "game/framework/gamemain.h"
#include "win32/tplatformwin32.h"

int main(int argc, char** argv)
{
    // The memory and CPU-time limits are the game's own to answer from the
    // start: where one is reached, its main loop keeps the progress and ends.
    compat::FitAllocatorToLimits();
    compat::WatchCpuLimit();
    std::string line = compat::BuildCommandLine(argc, argv);
    ConfigureEngineSettings();
    try
    {
        EngineMain(nullptr, nullptr, line.c_str(), 1, GameMain, false);
    }
    catch (const std::bad_alloc&)
    {
        // Memory refused before the main loop ran (the loop ends the game
        // itself on one): there is no progress yet to keep.
        WriteLogAndTell("The game cannot start: %s", compat::MemoryRefusalText().c_str());
        return 1;
    }
    // The engine returns without running the game when it could not start;
    // a game driven by an input script that failed reports that too.
    return GameMainResult() == 0 ? 0 : 1;
}
