// A plug-in module whose loading never ends: its constructor waits for ever
// inside the loader. It must be refused without holding start-up.
#include <unistd.h>

__attribute__((constructor)) static void WaitForEver()
{
    for (;;)
        pause();
}
