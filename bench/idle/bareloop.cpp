// The floor for the idle measurement (idlecpu.sh): a bare SDL program with one
// 800 x 600 window that only takes its events, at the game's frame cap of 12 ms,
// drawing nothing. What the game spends beyond this is its own. With a second
// argument it waits that many milliseconds every turn instead (SDL_Delay): the
// plain form of the game's 1 ms idle wait, and the floor such a wait sets.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const bool fullScreen = argc > 1 && std::atoi(argv[1]) != 0;
    const int turnWait = argc > 2 ? std::atoi(argv[2]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare event loop", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          800, 600, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!window)
    {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return 1;
    }
    bool running = true;
    while (running)
    {
        const Uint32 start = SDL_GetTicks();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT)
                running = false;
        const Uint32 spent = SDL_GetTicks() - start;
        if (turnWait > 0)
            SDL_Delay(Uint32(turnWait));
        else if (spent < 12)
            SDL_Delay(12 - spent);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
