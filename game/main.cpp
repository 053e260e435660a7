// The game's process entry: the game's engine settings, then the engine with
// the game's main function, on the stack its main loop needs.
#include <new>
#include <string>

#include "base/log.h"
#include "compat/system/hostprocess.h"
#include "compat/system/mainstack.h"
#include "compat/system/processlimits.h"
#include "game/framework/gamemain.h"
#include "win32/tplatformwin32.h"

namespace
{

// The stack the main loop needs. Measured at its deepest 24 kB in the
// optimised build, playing the whole chapter with and without worker threads
// (then it draws every band and fills the sound itself), the sanitized
// build several times that; the margin is for the scripts, whose calls
// through the engine nest up to the script runtime's 200 levels.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMainLoopStackBytes = size_t{8} << 20;
#else
constexpr size_t kMainLoopStackBytes = size_t{1} << 20;
#endif

struct Start
{
    int argc;
    char** argv;
};

int RunGame(void* argument)
{
    const Start& start = *static_cast<const Start*>(argument);
    std::string line = compat::BuildCommandLine(start.argc, start.argv);
    ConfigureEngineSettings();
    try
    {
        EngineMain(nullptr, nullptr, line.c_str(), 1, GameMain, false);
    }
    catch (const std::bad_alloc&)
    {
        // Memory refused before the main loop ran (the loop ends the game
        // itself on one): there is no progress yet to keep.
        compat::ReleaseEndReserve();
        WriteLogAndTell("The game cannot start: %s", compat::MemoryRefusalText().c_str());
        return 1;
    }
    // The engine returns without running the game when it could not start;
    // a game driven by an input script that failed reports that too.
    return GameMainResult() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The memory and CPU-time limits are the game's own to answer from the
    // start: where one is reached, its main loop keeps the progress and ends.
    compat::FitAllocatorToLimits();
    compat::WatchCpuLimit();
    Start start{argc, argv};
    compat::RunMainWithStack(kMainLoopStackBytes, RunGame, &start);
}
