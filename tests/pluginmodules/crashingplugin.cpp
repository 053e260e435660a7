// A plug-in module whose loading ends the process on a fault: its constructor
// writes to a page that may not be written, inside the loader. It must be
// refused, the refusal must name the signal, and the game must run on.
#include <sys/mman.h>

__attribute__((constructor)) static void WriteToAReadOnlyPage()
{
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return;
    *static_cast<volatile int*>(page) = 1;
}
