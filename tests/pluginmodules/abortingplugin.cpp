// A plug-in module whose loading ends the process: its constructor aborts
// inside the loader. It must be refused, and the game must run on.
#include <cstdlib>

__attribute__((constructor)) static void EndTheProcess()
{
    std::abort();
}
