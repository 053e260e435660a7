// Showing frames through a window's own surface (shared memory with the X
// server): only the window pixels that show what changed are scaled and sent.
#pragma once

#include "compat/window/videointernal.h"

#include <cstdint>

struct SDL_Window;
struct SDL_Surface;

namespace compat
{
// Whether the surface's pixels are 32-bit words of 0xXXRRGGBB, as the frames are.
bool SurfaceIsXrgb(const SDL_Surface* surface);

class SurfacePresenter
{
public:
    // The picture into the window's surface, fitted as the renderer would place it
    // (nearest pixel when scaled, black bars beside it), and shown. `changed`
    // holds every picture pixel that differs from the picture presented here
    // before; null when any may. Everything is drawn again, bars included, when
    // the surface or the picture's place in it is not the one drawn last. False
    // when the window has no surface of a format taken here.
    bool Present(SDL_Window* window, const uint32_t* pixels, int width, int height, int pitchInPixels,
                 const PictureRect* changed);

    // Where the last picture was placed, and the window pixels it updated.
    PictureRect Placed() const { return fit_; }
    PictureRect Updated() const { return updated_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    void* surfacePixels_ = nullptr;
    int surfaceW_ = 0, surfaceH_ = 0, pictureW_ = 0, pictureH_ = 0;
    PictureRect fit_{0, 0, 0, 0};
    PictureRect updated_{0, 0, 0, 0};
};
} // namespace compat
