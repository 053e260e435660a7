// The quit check's way in from the window's close box.
#pragma once

class TWindowScript;

// Asks whether to quit ("scripts/quitverify.lua"). Where the question
// cannot be put (its script or one it needs cannot be read: too many files
// open, a damaged file), the game quits as the question's Yes does, keeping
// the scene for later, so that the close box always ends the game.
void AskToQuit(TWindowScript* script);

// Keeps the scene in play for later, as the quit question's Yes does (the
// scene takes its saving away once saved, or while it may not be saved):
// an end the level has reached is recorded first (RecordReachedEnd).
void KeepSceneForLater(TWindowScript* script);

// Records the end each open level has reached, its result decided, before
// its closing timer has run out (BaseWindow::RecordEndBeforeLeaving): the
// player is leaving the game. Also the script global "RecordReachedEnd",
// which the scripts' own KeepSceneForLater calls.
void RecordReachedEnd();
void RegisterQuitCheck();
