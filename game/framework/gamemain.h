// The game's outermost layer: the engine settings written before the engine
// starts, the game's main function the engine calls once its platform exists,
// and the rules of the game's event loop.
#pragma once

#include <functional>

#include "base/tstring.h"

class TPlatform;
struct TPlatformEvent;

// The game's engine settings, in order. The preferences cipher key is not
// among them: "encryptionkey" comes from the installation's
// "::assets/settings.xml", which the engine applies before the game's main
// function opens the preferences store.
void ConfigureEngineSettings();
// The session-statistics schema, written to the game state for the host
// handlers.
void DeclareSessionStats();
// The software and the hardware mouse cursor pictures, as at start-up; a
// picture that cannot be loaded leaves its cursor as it was.
void SetGameCursors(TPlatform* platform);
// The game's services (player profile, level manager, particle manager,
// settings, screen transitions), made and started in order.
void CreateGameServices();
// The loop's own rules for one event, then the window manager: a close
// request runs the quit check, a full-screen toggle is stored, losing the
// activation pauses the pausable levels. While a screen change runs, the
// mouse and keys are not passed on, except to the quit check.
void HandleGameEvent(TPlatformEvent& event);
// Runs a step of the game (its start, a turn of its event loop): the reason
// the game cannot go on after it, empty while it can. It cannot once the
// system refused it memory that no part could do without (a std::bad_alloc
// that reached this far) or its CPU-time limit is reached (SIGXCPU came).
TString LimitReachedIn(const std::function<void()>& step);
// Ends the game at a limit reached: says why on the terminal and in the log,
// keeps the progress as the quit check's Yes does (the scene in play kept
// for later, the services shut down, the store committed), says there
// whether that kept it, and answers the game's exit status, which is not 0.
int EndAtLimit(const TString& reason);
// Ends the game at its quit, once the loop has ended: keeps the progress as
// EndAtLimit does, says on the terminal and in the log when that did not
// keep it, and answers the game's exit status: not 0 then, nor for a quit
// posted with a code not 0 or an input script that failed.
int EndAtQuit(int quitCode);
// Start-up, the event loop until the quit event, shutdown. 0 when the game
// ran, non-zero when it could not start, its input script failed, a limit
// of its own ended it or its last save did not keep the progress (which it
// says on the terminal and in the log).
int GameMain(TPlatform* platform, const char* commandLine);
// The exit code GameMain gave (-1 before it ran): main reports a failed start.
int GameMainResult();
