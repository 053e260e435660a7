/*
 * Draws a software frame into an SDL window's surface and sends the changed window pixels to the
 * screen. Present fits the picture into the surface, then either rescales just the changed area or
 * redraws bars and picture in full. The short path relies on the surface still holding the
 * previous picture, so the members record what was drawn last and where. They are filled in only
 * after SDL accepts the update.
 */
#include "compat/window/surfacepresent.h"

#include "compat/window/picturescale.h"

#include <SDL2/SDL.h>

namespace compat
{
bool SurfaceIsXrgb(const SDL_Surface* surface)
{
    // Scaling copies whole 32-bit words without conversion, so any other layout has to be refused;
    // the top byte may be unused or alpha.
    const Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

bool SurfacePresenter::Present(SDL_Window* window, const uint32_t* pixels, int width, int height,
                               int pitchInPixels, const PictureRect* changed)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || !surface->pixels || !SurfaceIsXrgb(surface) || surface->w <= 0 || surface->h <= 0)
        return false;
    const PictureRect fit = FitPicture(width, height, surface->w, surface->h);
    if (fit.w <= 0 || fit.h <= 0)
        return false;
    // SDL makes a new surface after a resize or a mode change, possibly at the
    // address of the old one: ours carry a mark that a new one lacks.
    const bool sameSurface = surface->userdata == this && window == window_ && surface == surface_ &&
                             surface->pixels == surfacePixels_ && surface->w == surfaceW_ &&
                             surface->h == surfaceH_;
    const bool samePlace = fit.x == fit_.x && fit.y == fit_.y && fit.w == fit_.w && fit.h == fit_.h &&
                           width == pictureW_ && height == pictureH_;
    // Forgotten until the surface shows this picture.
    window_ = nullptr;
    // For 640x480 in a 1920x1080 surface, fit is 1440x1080 at (240, 0), so origin lies 960 bytes
    // into the first row.
    auto* origin = static_cast<uint8_t*>(surface->pixels) + size_t(fit.y) * surface->pitch + size_t(fit.x) * 4;
    SDL_Rect update{0, 0, surface->w, surface->h};
    if (changed && sameSurface && samePlace)
    {
        const PictureRect area = ScaledArea(*changed, width, height, fit.w, fit.h);
        if (area.w > 0 && area.h > 0)
            ScalePictureArea(pixels, width, height, pitchInPixels, origin, fit.w, fit.h, size_t(surface->pitch),
                             area);
        // The area is relative to the fitted picture, hence the shift: there, changed column 10
        // gives area.x 21 and update.x 261. An empty area sends nothing, yet the call still
        // succeeds.
        update = SDL_Rect{fit.x + area.x, fit.y + area.y, area.w, area.h};
    }
    else
    {
        // The bars only: the picture covers the rest.
        const SDL_Rect bars[4] = {{0, 0, surface->w, fit.y},
                                  {0, fit.y + fit.h, surface->w, surface->h - fit.y - fit.h},
                                  {0, fit.y, fit.x, fit.h},
                                  {fit.x + fit.w, fit.y, surface->w - fit.x - fit.w, fit.h}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0)
                SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 0, 0, 0));
        ScalePicture(pixels, width, height, pitchInPixels, origin, fit.w, fit.h, size_t(surface->pitch));
    }
    // On failure window_ stays null, so the next call redraws everything.
    if (update.w > 0 && update.h > 0 && SDL_UpdateWindowSurfaceRects(window, &update, 1) != 0)
        return false;
    surface->userdata = this;
    window_ = window;
    surface_ = surface;
    surfacePixels_ = surface->pixels;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    pictureW_ = width;
    pictureH_ = height;
    fit_ = fit;
    updated_ = PictureRect{update.x, update.y, update.w, update.h};
    return true;
}
} // namespace compat
