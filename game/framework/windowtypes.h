// The game's window types by name. Each folder of the game registers the
// window classes it holds through one function of its own, declared here;
// RegisterWindowTypes calls them in turn. A later registration of a name
// replaces the earlier one, which is how the game's "TextEdit" takes over the
// engine's.
#pragma once

// The classes of game/framework: the score and submission dialogs, the text
// widgets and the tutorial popup.
void RegisterFrameworkWindowTypes();

// The hidden-object scene classes of game/hidden.
void RegisterHiddenWindowTypes();

// The game's screens: menus, map, hubs, story screens, dossiers, case file
// and tallies.
void RegisterScreensWindowTypes();

// The mini-games: the nine controllers, their views and the shared result
// screen.
void RegisterMinigamesWindowTypes();

// Every window type of the game, folder by folder.
void RegisterWindowTypes();
