// What the letter-puzzle views share: the random numbers they deal and lay
// out their boards with, the HUD codes they act on and the yellow win
// banner. Their hand and arrow cursors are the carrying puzzles' ones
// (puzzlesupport.h).
#pragma once

#include <functional>
#include <memory>

#include "base/tvec.h"

class ExtendedText;
class Feedback;
class GameHud;
class TLuaTable;
class TWindow;
struct TWindowPoint;

// A uniform number in [0, 1) of 53 bits from two draws of the game's
// generator; `reseed` seeds the generator from the platform first.
double MiniGameUniform(bool reseed);
// min + the integer part of a uniform number times (max - min + 1).
int MiniGameRandomInt(int min, int max, bool reseed);

// Acts on a HUD code as every letter-puzzle view does: 0 the pause screen
// over the view, 1 the parent level, 4 the case file in a new layer, 9 the
// overlay's last message again, 10 the view's own hint, 11 a battery.
void DispatchMiniGameHudCode(TWindow* view, int code, GameHud* hud, Feedback* overlay,
                             const std::function<void()>& hint);

// The centred yellow "win_game_congratulations" banner, 800 x 50, on layer
// 1000 at (400, 300) unless the view has a clearer place for it, scaled to
// nothing; the view zooms it in.
std::shared_ptr<ExtendedText> MakeWinBanner(const TVec2& at = TVec2(400, 300));
// Grows the banner's scale by ms / 1500 on both axes, up to its full size.
void ZoomWinBanner(ExtendedText& banner, unsigned ms);
float WinBannerScale(const ExtendedText& banner);

TVec2 MiniGamePoint(const TWindowPoint& p);

// How many entries of the level's list `key` to read: its length held to
// [0, max], a longer list logged with the current level's name.
int MiniGameListCount(const TLuaTable* list, int max, const char* key);
