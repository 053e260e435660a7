// How the game shows a name the player typed in a text window: as plain text
// (mark-up characters escaped), on one line, in type lowered from the
// window's own size as far as 10 pixels, and cut short with an ellipsis where
// even that is too wide (which no name the name field takes needs in the
// player list or the main menu's greeting).
#pragma once

#include <functional>

#include "base/tstring.h"

class TText;

// Makes the window's text from the name as mark-up (escaped, perhaps cut).
using NameComposer = std::function<TString(const TString& escapedName)>;

// Shows the name in the window, starting from the font size `size` (the
// window's own, which the caller keeps: the window's current size may be one
// lowered for an earlier name). Without a composer the window shows the name
// alone. Answers whether the name shows whole.
bool ShowNameOnOneLine(TText* window, int size, const TString& name, const NameComposer& compose = nullptr);
