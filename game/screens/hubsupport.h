// What the city map and the room hub share: reading their level lists against
// the player's progress and making their place buttons; and the name the
// screens log their level table's faults under.
#pragma once

#include <memory>

#include "base/tstring.h"
#include "base/tvec.h"

class HudButton;
class TLuaTable;
class TWindow;
struct TWindowPoint;

// The first level of the list the current player has not completed; empty
// when every one is, or without a list.
// `key` names the list in the log line of one too long.
TString FirstUnfinished(const TLuaTable* levels, const char* key = "destlevels");
// Whether the current player has completed every level of the list; true for
// an empty list, false without one.
bool AllFinished(const TLuaTable* levels, const char* key = "requires");
// A place button of layer 10 from four texture names (an empty or missing
// name leaves that image empty), at the point (truncated to whole pixels; a
// point read with ContentCoord).
std::shared_ptr<HudButton> MakePlaceButton(const TString& up, const TString& down, const TString& over,
                                           const TString& disabled, float x, float y);
// The current level's name, as a level table's faults are logged under it.
TString CurrentLevelName();
TVec2 SpritePoint(const TWindowPoint& p);
