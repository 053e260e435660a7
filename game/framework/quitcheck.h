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

// The player is leaving the game: records the end each open level has
// reached, its result decided, before its closing timer has run out
// (BaseWindow::RecordEndBeforeLeaving), and stores the level the game leads
// on to as the position to resume, where waiting for it to open would have
// stored it: the level an end leads on to, or the one a screen change under
// way opens. One commit. Also the script global "RecordReachedEnd", which
// the scripts' own KeepSceneForLater calls.
void RecordReachedEnd();
void RegisterQuitCheck();
