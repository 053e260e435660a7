// The kinds of level. A level name begins with its kind's prefix, four
// characters compared exactly (case included), and the kind decides the screen
// script that plays the level and how the game treats it while it is current.
// A new kind of level is one more row here.
#pragma once

#include <span>

#include "base/tstring.h"

struct LevelKind
{
    const char* prefix;
    const char* script;
    // Losing the window's activation opens the pause screen.
    bool pausable;
    // Skipping the mini-game counts as solving it: its view plays out the
    // solution and finishes the level itself.
    bool solvesOnSkip;
    // Opening the level stores it as the position the main menu's Play
    // resumes: a player who leaves while a screen change leads to it is
    // resumed there too, as waiting for it to open would have.
    bool keepsPosition;
};

// Every kind, by prefix.
std::span<const LevelKind> LevelKinds();
// The kind the name begins with, or null.
const LevelKind* FindLevelKind(const TString& name);
// Whether opening the level stores it as the position to resume.
bool KeepsPosition(const TString& name);
