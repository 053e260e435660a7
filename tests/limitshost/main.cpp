// Runs under the address-space limit it was started with, on the system's own
// allocator, as the game starts: the allocator fitted to the limit first.
//   arenas  worker threads allocate, all at once; prints how many arenas the
//           allocator holds then ("arenas 1").
//   end     takes memory until the system refuses it, then gives back what was
//           held for the end (twice, as an end refused memory twice does),
//           takes what the end needs and prints the refusal's text, or
//           "refused" where that memory or making the text was refused too.
#include "compat/system/processlimits.h"

#include <malloc.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{

void Say(const std::string& text)
{
    const std::string line = text + "\n";
    ssize_t written = write(STDOUT_FILENO, line.data(), line.size());
    (void)written;
}

int CountArenas()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int arenas = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; at += 9)
        ++arenas;
    std::free(text);
    return arenas;
}

constexpr int kWorkers = 4;

int Arenas()
{
    std::barrier meet(kWorkers + 1);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back(
            [&meet]
            {
                // Held through a volatile, so that the allocation is made.
                void* volatile block = std::malloc(1000);
                meet.arrive_and_wait(); // all hold memory at once
                meet.arrive_and_wait(); // counted
                std::free(block);
            });
    meet.arrive_and_wait();
    const int arenas = CountArenas();
    meet.arrive_and_wait();
    for (std::thread& worker : workers)
        worker.join();
    Say("arenas " + std::to_string(arenas));
    return 0;
}

// What the game's end takes once the limit is reached: its words, the
// scene's save, the store's last commit and the shutdown. Measured on the
// game ended in the study with every byte of its address space taken, it
// went through with 64 kB given back and aborted with 48 kB. Taken here in
// small pieces.
constexpr size_t kEndNeeds = size_t{64} << 10;
constexpr size_t kEndPiece = 256;

int End()
{
    // Everything the limit leaves, in ever smaller blocks, kept.
    void* volatile kept = nullptr;
    for (size_t size : {size_t{1} << 20, size_t{1} << 16, size_t{1} << 12, size_t{256}, size_t{16}})
        do
            kept = std::malloc(size);
        while (kept);
    compat::ReleaseEndReserve();
    compat::ReleaseEndReserve();
    for (size_t taken = 0; taken < kEndNeeds; taken += kEndPiece)
    {
        kept = std::malloc(kEndPiece);
        if (!kept)
        {
            Say("refused");
            return 0;
        }
    }
    try
    {
        Say(compat::MemoryRefusalText());
    }
    catch (const std::bad_alloc&)
    {
        Say("refused");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    compat::FitAllocatorToLimits();
    if (argc == 2 && std::strcmp(argv[1], "arenas") == 0)
        return Arenas();
    if (argc == 2 && std::strcmp(argv[1], "end") == 0)
        return End();
    Say("usage: qmlimitshost arenas|end");
    return 2;
}
