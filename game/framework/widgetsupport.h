// What the game's sprite widgets share: the game frame time they advance by,
// the interface sounds they play, the texts they show, the draw state
// their owner's points are measured in, and the drawing of a view's sprites.
#pragma once

#include <cstdint>

#include "base/tstring.h"
#include "render/tdrawspec.h"

class TSprite;

// The game frame time in milliseconds: 0 while the frame is paused or when
// the settings service does not exist.
uint32_t GameFrameTime();
// The last frame's time in milliseconds, counted while the game frame is
// paused too (0 without the settings service): popups and bubbles fade by it.
uint32_t RealFrameTime();

// Plays an interface sound through the settings service, when there is one.
void PlayWidgetSound(const TString& name);

// The string table's text for a label with up to two arguments; "#####", the
// table's answer for a missing label, when there is no table. The arguments
// are the game's values (numbers, the player's name, words the player chose)
// and show as they stand, whatever characters they hold.
TString GameText(const TString& label, const TString& a1 = TString(), const TString& a2 = TString());

// The draw state of the sprite's parent (identity without one): a widget
// hit-tested under it answers for points in its owner's coordinates.
TDrawSpec ParentSpec(const TSprite& sprite);

// Draws a view's sprite tree in 2-D, inside a 2-D pass of its own unless one
// is already open; nothing without a renderer.
void DrawSpriteTree(TSprite& root);
